// Meshes drawn through their buckets and the device's render processes, read back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CCamera.h"
#include "CMeshManager.h"
#include "CRenderManager.h"
#include "IMeshManager.h"
#include "MeshFixture.h"
#include "TestSupport.h"

namespace {

using namespace pipelinetest;
using nox::CMatrix4x4;
using nox::CVector3;

const uint32_t kClear = 0xFF000000;
const float kPi = 3.14159265f;

// Where the camera looks from and what it sees through.
struct SView {
  CMatrix4x4 camera;
  CMatrix4x4 projection;
};

// Red, green, blue and white quarters, red at the top left.
uint32_t Quarters(int x, int y) {
  const uint32_t kColours[2][2] = {{0xFFFF0000, 0xFF00FF00}, {0xFF0000FF, 0xFFFFFFFF}};
  return kColours[y < 8 ? 0 : 1][x < 8 ? 0 : 1];
}

// A square of side 2 about the origin at depth z, its corners clockwise seen from -Z, with
// texture coordinates (0, 0) at its top left.
SModelPart Square(float z, float fHalf = 1.0f) {
  SModelPart part;
  part.positions = {-fHalf, fHalf, z, fHalf, fHalf, z, fHalf, -fHalf, z, -fHalf, -fHalf, z};
  part.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  part.faces = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
  return part;
}

class RenderPixelTest : public MeshFixture {
protected:
  void SetUp() override {
    MeshFixture::SetUp();
    StartDevice();
    m_pDevice->AddResourceFolder(VELA_PIPELINE_FIXTURES);
  }

  // An orthographic camera 4 units wide and 3 high (40 pixels a unit on the 160 x 120 frame),
  // 5 units in front of the origin looking along +Z, or behind it looking back.
  static SView View(bool bFromBehind = false) {
    const CMatrix4x4 placement = bFromBehind
                                     ? nox::TranslationMatrix(CVector3(0, 0, 5)) * nox::RotationMatrixY(kPi)
                                     : nox::TranslationMatrix(CVector3(0, 0, -5));
    nox::CCamera camera(placement, 1.0f, 20.0f, 4.0f / 3.0f, 1.0f, 4.0f, true);
    camera.Render(nox::IdentityMatrix());
    return {camera.AbsMatrix(), camera.GetProjectionMatrix()};
  }

  // The pixel of a point of the plane z = 0 seen by View ().
  static int PixelX(float x) { return int(std::lround(80 + 40 * x)); }
  static int PixelY(float y) { return int(std::lround(60 - 40 * y)); }

  // A mesh of the device's mesh manager, allocated and its buckets sorted.
  nox::CMesh* ImportFile(const std::string& sFile) {
    nox::CMesh* pMesh = nullptr;
    EXPECT_EQ(0, m_pDevice->GetMeshManager()->ImportMesh(sFile, kGroup, &pMesh));
    if (!pMesh) return nullptr;
    EXPECT_EQ(0, pMesh->AllocateResources());
    RenderManager()->SortBuckets();
    return pMesh;
  }

  // A model described in code, allocated and its buckets sorted.
  nox::CMesh* ImportModel(const SModel& model, const std::string& sName = "model") {
    nox::CMesh* pMesh = NewMesh(sName);
    EXPECT_EQ(0, Import(pMesh, model));
    EXPECT_EQ(0, pMesh->AllocateResources());
    RenderManager()->SortBuckets();
    return pMesh;
  }

  // The absolute matrices of the mesh's nodes with node 0 at the placement, as an instance
  // keeps them; they must stay where they are until the frame is drawn.
  std::vector<CMatrix4x4>& NodeMatrices(nox::CMesh* pMesh, const CMatrix4x4& placement) {
    m_Matrices.emplace_back(pMesh->GetNumNodes());
    std::vector<CMatrix4x4>& matrices = m_Matrices.back();
    matrices[0] = placement;
    for (uint32_t i = 1; i < pMesh->GetNumNodes(); ++i)
      matrices[i] = matrices[pMesh->GetNode(i)->parent] * pMesh->GetNode(i)->matrix;
    return matrices;
  }

  // Queues the mesh at the placement, for the next Draw.
  void Queue(nox::CMesh* pMesh, const CMatrix4x4& placement) {
    m_Arrays.push_back(NodeMatrices(pMesh, placement).data());
    pMesh->Render(&m_Arrays.back());
  }

  // One frame of what was queued, seen through the view.
  SFrame Draw(const SView& view, uint32_t iBackground = kClear) {
    SFrame frame = Frame(iBackground, [&] { RenderManager()->Render(view.camera, view.projection); });
    m_Matrices.clear();
    m_Arrays.clear();
    return frame;
  }

  // Deques, so that what buckets hold references to stays put while more is queued.
  std::deque<std::vector<CMatrix4x4>> m_Matrices;
  std::deque<const CMatrix4x4*> m_Arrays;
};

TEST_F(RenderPixelTest, ATexturedModelShowsItsTextureWhereItIsPlacedAndTheClearColourAround) {
  WritePicture("quad.png", 16, 16, Quarters);
  nox::CMesh* pMesh = ImportFile("quad.x");
  ASSERT_NE(nullptr, pMesh);
  struct SPlace {
    float x, y;
  };
  // At the origin, then moved right and up, then left and down: +X is right and +Y up on screen.
  const SPlace kPlaces[] = {{0, 0}, {0.75f, 0.25f}, {-0.75f, -0.25f}};
  for (const SPlace& place : kPlaces) {
    SCOPED_TRACE(std::to_string(place.x) + ", " + std::to_string(place.y));
    Queue(pMesh, nox::TranslationMatrix(CVector3(place.x, place.y, 0)));
    const SFrame frame = Draw(View());
    // The middle of each quarter of the square.
    EXPECT_PIXEL(frame, PixelX(place.x - 0.5f), PixelY(place.y + 0.5f), 255, 0, 0, 8);
    EXPECT_PIXEL(frame, PixelX(place.x + 0.5f), PixelY(place.y + 0.5f), 0, 255, 0, 8);
    EXPECT_PIXEL(frame, PixelX(place.x - 0.5f), PixelY(place.y - 0.5f), 0, 0, 255, 8);
    EXPECT_PIXEL(frame, PixelX(place.x + 0.5f), PixelY(place.y - 0.5f), 255, 255, 255, 8);
    // Just outside each side.
    EXPECT_PIXEL(frame, PixelX(place.x - 1.2f), PixelY(place.y), 0, 0, 0, 0);
    EXPECT_PIXEL(frame, PixelX(place.x + 1.2f), PixelY(place.y), 0, 0, 0, 0);
    EXPECT_PIXEL(frame, PixelX(place.x), PixelY(place.y + 1.2f), 0, 0, 0, 0);
    EXPECT_PIXEL(frame, PixelX(place.x), PixelY(place.y - 1.2f), 0, 0, 0, 0);
  }
  // Nothing queued: the frame is the clear colour.
  const SFrame empty = Draw(View(), 0xFF808080);
  EXPECT_PIXEL(empty, 80, 60, 128, 128, 128, 1);
}

// A working folder whose shader files are broken or missing: every process that needs them says
// so once, with the compiler's words, and draws nothing.
TEST_F(RenderPixelTest, BrokenOrMissingShaderFilesAreReportedOnceAndDrawNothing) {
  for (const char* sFile : {"Col.psh", "ColTex.psh"})
    std::filesystem::copy_file(m_OldWorkingFolder / sFile, m_Folder / sFile);
  WriteText("Diffuse.vsh", "float4x4 WorldMatrix;\nfloat4x4 ViewProjMatrix;\nthis is not a shader\n");
  std::filesystem::current_path(m_Folder);
  WriteFlatPicture("skin.png", 0xFFFFFFFF);

  SModel model;
  // Two untextured render states (two processes of one broken pair) and a textured one whose
  // vertex shader file is missing.
  model.materials = {MakeMaterial("one"), MakeMaterial("two", "", nox::kBlendAdditive), MakeMaterial("skin", "skin.png")};
  model.parts = {Square(0)};
  model.parts[0].faces = {{{0, 1, 2}, 0}, {{0, 2, 3}, 1}, {{0, 1, 2}, 2}};
  testing::internal::CaptureStdout();
  nox::CMesh* pMesh = ImportModel(model);
  const std::string sOutput = testing::internal::GetCapturedStdout();
  ASSERT_EQ(3u, pMesh->GetPrimitives().size());
  EXPECT_EQ(3u, RenderManager()->GetProcesses().size());

  const auto count = [&sOutput](const std::string& sText) {
    size_t n = 0;
    for (size_t at = sOutput.find(sText); at != std::string::npos; at = sOutput.find(sText, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(1u, count("Can't compile shader: Diffuse.vsh\n")) << sOutput;
  EXPECT_EQ(1u, count("Can't compile shader: DiffuseTex.vsh\nDiffuseTex.vsh: error: the file cannot be read\n"))
      << sOutput;
  EXPECT_EQ(0u, count("Col.psh")) << sOutput;
  // The compiler's own message follows the line that names the file.
  const size_t iAfter = sOutput.find("Can't compile shader: Diffuse.vsh\n") + 34;
  EXPECT_NE(std::string::npos, sOutput.find("Diffuse.vsh", iAfter)) << sOutput;
  for (nox::CRenderProcess* pProcess : RenderManager()->GetProcesses()) EXPECT_FALSE(pProcess->CanDraw());

  Queue(pMesh, nox::IdentityMatrix());
  const SFrame frame = Draw(View(), 0xFF808080);
  EXPECT_PIXEL(frame, 80, 60, 128, 128, 128, 1);
  EXPECT_PIXEL(frame, 70, 50, 128, 128, 128, 1);
}

} // namespace
