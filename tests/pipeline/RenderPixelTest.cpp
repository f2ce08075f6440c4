// Meshes drawn through their buckets and the device's render processes, read back as pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CCamera.h"
#include "CMeshManager.h"
#include "CRenderBucket.h"
#include "IBufferManager.h"
#include "CRenderManager.h"
#include "HostileXFiles.h"
#include "IMeshManager.h"
#include "MeshFixture.h"
#include "PipelineFakes.h"
#include "EngineFiles.h"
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

// A material that names a picture, on a mesh without texture coordinates: other readers draw the
// mesh, and so does this one, untextured, in its (red) vertex colours.
TEST_F(RenderPixelTest, ATexturedMaterialOnAMeshWithoutCoordinatesDrawsUntextured) {
  WritePicture("quad.png", 16, 16, Quarters);
  WriteText("uncoordinated.x", xfiletest::TexturedWithoutCoordinates("quad.png"));
  nox::CMesh* pMesh = ImportFile("uncoordinated.x");
  ASSERT_NE(nullptr, pMesh);
  Queue(pMesh, nox::IdentityMatrix());
  const SFrame frame = Draw(View());
  EXPECT_PIXEL(frame, PixelX(0.25f), PixelY(0.75f), 255, 0, 0, 8);
  EXPECT_PIXEL(frame, PixelX(0.75f), PixelY(0.25f), 255, 0, 0, 8);
  EXPECT_PIXEL(frame, PixelX(-0.25f), PixelY(0.5f), 0, 0, 0, 0);
}

// The square's corners run clockwise seen from the front (-Z) and counter-clockwise from behind.
TEST_F(RenderPixelTest, CullingKeepsTheFacesTheMaterialAsksFor) {
  struct SCase {
    const char* name;
    uint32_t cull;
    bool front, back;
  };
  const SCase kCases[] = {{"counter-clockwise culled", nox::kCullCCW, true, false},
                          {"clockwise culled", nox::kCullCW, false, true},
                          {"none culled", nox::kCullNone, true, true}};
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SModel model;
    model.materials = {MakeMaterial(c.name)};
    nox::SetSpecField(&model.materials[0].renderSettings, nox::kSpecCullMode, c.cull);
    model.parts = {Square(0)};
    nox::CMesh* pMesh = ImportModel(model, c.name);
    for (bool bBehind : {false, true}) {
      Queue(pMesh, nox::IdentityMatrix());
      const SFrame frame = Draw(View(bBehind));
      // Untextured and without vertex colours: white.
      SCOPED_TRACE(bBehind ? "from behind" : "from the front");
      const int iShown = (bBehind ? c.back : c.front) ? 255 : 0;
      EXPECT_PIXEL(frame, 80, 60, iShown, iShown, iShown, 2);
      EXPECT_PIXEL(frame, 65, 75, iShown, iShown, iShown, 2);
    }
  }
}

// A blended square of side 1 in front of an opaque red one of side 3.
TEST_F(RenderPixelTest, BlendedMaterialsMixWithWhatIsBehindAsTheirModesSay) {
  WriteFlatPicture("red.png", 0xFFFF0000);
  struct SCase {
    const char* name;
    uint32_t mode;
    uint32_t texel;
    int r, g, b;
  };
  const SCase kCases[] = {
      {"alpha", nox::kBlendAlpha, 0x800000FF, 127, 0, 128},      // blue over red, half and half
      {"double multiply", nox::kBlendMultiply2, 0xFF404040, 128, 0, 0},  // twice a quarter of red
      {"multiply", nox::kBlendMultiply, 0xFF404040, 64, 0, 0},   // a quarter of red
      {"additive", nox::kBlendAdditive, 0xFF00FF00, 255, 255, 0}, // green added to red
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string sPicture = std::string(c.name) + ".png";
    WritePicture(sPicture, 8, 8, [&c](int, int) { return c.texel; });
    SModel model;
    model.materials = {MakeMaterial("red", "red.png"), MakeMaterial(c.name, sPicture, c.mode)};
    model.parts = {Square(1, 1.5f), Square(0, 0.5f)};
    model.parts[1].faces = {{{0, 1, 2}, 1}, {{0, 2, 3}, 1}};
    nox::CMesh* pMesh = ImportModel(model, c.name);
    Queue(pMesh, nox::IdentityMatrix());
    const SFrame frame = Draw(View());
    EXPECT_PIXEL(frame, 80, 60, c.r, c.g, c.b, 3);
    EXPECT_PIXEL(frame, PixelX(1), 60, 255, 0, 0, 2);
    EXPECT_PIXEL(frame, PixelX(1.8f), 60, 0, 0, 0, 0);
  }
}

// Two copies of a square, the near one queued first and the far one overlapping it: blending
// that writes depth hides the far copy where they overlap, blending that does not shows both.
TEST_F(RenderPixelTest, MultiplyingAndAdditiveGeometryDoesNotWriteDepth) {
  struct SCase {
    const char* name;
    uint32_t mode;
    uint32_t texel;
    int single, overlap;
  };
  const SCase kCases[] = {
      {"opaque", nox::kBlendNone, 0xFF404040, 64, 64},
      {"alpha", nox::kBlendAlpha, 0x80FFFFFF, 128, 128},
      {"additive", nox::kBlendAdditive, 0xFF404040, 64, 128},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string sPicture = std::string(c.name) + ".png";
    WritePicture(sPicture, 8, 8, [&c](int, int) { return c.texel; });
    SModel model;
    model.materials = {MakeMaterial(c.name, sPicture, c.mode)};
    model.parts = {Square(0)};
    nox::CMesh* pMesh = ImportModel(model, c.name);
    Queue(pMesh, nox::TranslationMatrix(CVector3(-0.5f, 0, 0)));
    Queue(pMesh, nox::TranslationMatrix(CVector3(0.5f, 0, 1)));
    const SFrame frame = Draw(View());
    EXPECT_PIXEL(frame, PixelX(-1), 60, c.single, c.single, c.single, 3);
    EXPECT_PIXEL(frame, PixelX(0), 60, c.overlap, c.overlap, c.overlap, 3);
    EXPECT_PIXEL(frame, PixelX(1), 60, c.single, c.single, c.single, 3);
  }
}

// quad.x with another picture: left half mostly opaque green, right half mostly transparent.
// Named "noxcutout", it is alpha-tested at 127 and not blended; otherwise its alpha blends it.
TEST_F(RenderPixelTest, CutoutTexturesDiscardTheirTransparentTexelsAndDrawTheRestWhole) {
  std::ifstream fixture(std::string(VELA_PIPELINE_FIXTURES) + "/quad.x", std::ios::binary);
  std::stringstream quad;
  quad << fixture.rdbuf();
  struct SCase {
    const char* picture;
    int left, right;  // green
  };
  const SCase kCases[] = {{"leaf_noxcutout.png", 255, 0}, {"leaf.png", 192, 64}};
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.picture);
    WritePicture(c.picture, 16, 16, [](int x, int) { return x < 8 ? 0xC000FF00 : 0x4000FF00; });
    std::string sModel = quad.str();
    for (size_t at = sModel.find("\"quad.png\""); at != std::string::npos; at = sModel.find("\"quad.png\""))
      sModel.replace(at, 10, std::string("\"") + c.picture + "\"");
    const std::string sFile = std::string(c.picture) + ".x";
    WriteText(sFile, sModel);
    nox::CMesh* pMesh = ImportFile(sFile);
    ASSERT_NE(nullptr, pMesh);
    Queue(pMesh, nox::IdentityMatrix());
    const SFrame frame = Draw(View());
    EXPECT_PIXEL(frame, PixelX(-0.5f), 60, 0, c.left, 0, 3);
    EXPECT_PIXEL(frame, PixelX(0.5f), 60, 0, c.right, 0, 3);
  }
}

// Render states no device has: the bucket that starts such a process raises, and its queue is
// emptied all the same.
TEST_F(RenderPixelTest, RenderStatesOutOfRangeAreRefusedWhenTheProcessStarts) {
  struct SCase {
    const char* name;
    nox::SSpecField field;
    uint32_t value;
  };
  const SCase kCases[] = {{"cull mode 3", nox::kSpecCullMode, 3},
                          {"fill mode 3", nox::kSpecFillMode, 3},
                          {"alpha test 3", nox::kSpecAlphaTest, 3},
                          {"blend mode 5", nox::kSpecBlendMode, 5},
                          {"blend mode 7", nox::kSpecBlendMode, 7}};
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.name);
    SModel model;
    model.materials = {MakeMaterial(c.name)};
    nox::SetSpecField(&model.materials[0].renderSettings, c.field, c.value);
    model.parts = {Square(0)};
    nox::CMesh* pMesh = ImportModel(model, c.name);
    Queue(pMesh, nox::IdentityMatrix());
    const SView view = View();
    Frame(kClear, [&] { EXPECT_FATAL(RenderManager()->Render(view.camera, view.projection), "Invalid parameter"); });
    EXPECT_TRUE(pMesh->GetPrimitives()[0].buckets[0]->GetQueue().empty());
    m_Matrices.clear();
    m_Arrays.clear();
  }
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
  // Only the working folder: the engine's own copies would stand in for the missing file.
  const std::vector<std::string> noFolders;
  nox::SetEngineFolders(&noFolders);
  CLogRecorder log;
  nox::CMesh* pMesh = ImportModel(model);
  nox::SetEngineFolders();
  const std::string sOutput = log.Text();
  ASSERT_EQ(3u, pMesh->GetPrimitives().size());
  EXPECT_EQ(3u, RenderManager()->GetProcesses().size());

  const auto count = [&sOutput](const std::string& sText) {
    size_t n = 0;
    for (size_t at = sOutput.find(sText); at != std::string::npos; at = sOutput.find(sText, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(1u, count("Warning level 2: Can't compile shader: Diffuse.vsh\n")) << sOutput;
  EXPECT_EQ(1u, count("Can't compile shader: DiffuseTex.vsh\nDiffuseTex.vsh: error: the file cannot be read\n"))
      << sOutput;
  EXPECT_EQ(0u, count("shader: Col.psh")) << sOutput;
  // The compiler's own message follows the line that names the file.
  const size_t iAfter = sOutput.find("Can't compile shader: Diffuse.vsh\n") + 34;
  EXPECT_NE(std::string::npos, sOutput.find("Diffuse.vsh", iAfter)) << sOutput;
  for (nox::CRenderProcess* pProcess : RenderManager()->GetProcesses()) EXPECT_FALSE(pProcess->CanDraw());

  Queue(pMesh, nox::IdentityMatrix());
  const SFrame frame = Draw(View(), 0xFF808080);
  EXPECT_PIXEL(frame, 80, 60, 128, 128, 128, 1);
  EXPECT_PIXEL(frame, 70, 50, 128, 128, 128, 1);
}

// A layout the device cannot take (two normals): the processes for it say so once and draw nothing.
TEST_F(RenderPixelTest, ALayoutWithoutADeviceFormIsReportedOnceAndNotDrawn) {
  TCallLog log;
  CFakeBuffer vertices({{nox::kTypeFloat3, nox::kUsagePosition}, {nox::kTypeFloat3, 6}, {nox::kTypeFloat3, 6}}, &log);
  CFakeBuffer indices({{nox::kTypeIndex16, nox::kUsageIndex}}, &log);
  nox::SRenderBucketSpec spec;
  spec.streamCount = 2;
  spec.streams[0] = &vertices;
  spec.streams[1] = &indices;
  nox::CRenderBucket* pBuckets[2] = {};
  CLogRecorder warnings;
  ASSERT_EQ(0, RenderManager()->GetRenderBucket(MakeMaterial("one").renderSettings, spec, &pBuckets[0]));
  ASSERT_EQ(0, RenderManager()->GetRenderBucket(MakeMaterial("two", "", nox::kBlendAlpha).renderSettings, spec,
                                                &pBuckets[1]));
  const std::string sOutput = warnings.Text();
  EXPECT_EQ("Warning level 2: Can't make a vertex declaration for a render process: its vertex layout has no Direct3D form\n",
            sOutput);
  ASSERT_NE(pBuckets[0]->GetProcess(), pBuckets[1]->GetProcess());
  const CMatrix4x4 identity = nox::IdentityMatrix();
  const CMatrix4x4* pMatrices = &identity;
  nox::SRenderRecord record;
  record.indexCount = 3;
  record.vertexCount = 3;
  for (nox::CRenderBucket* pBucket : pBuckets) {
    EXPECT_FALSE(pBucket->GetProcess()->CanDraw());
    pBucket->AddPrimitive(&pMatrices, record);
  }
  const SView view = View();
  Frame(kClear, [&] { RenderManager()->Render(view.camera, view.projection); });
  EXPECT_TRUE(log.empty()) << "streams were bound for a bucket that cannot draw";
}

// Primitives without indices: a list draws a third of its vertices' count in triangles and a strip
// two fewer than its vertices, from the base vertex plus the minimum index; too few vertices draw
// nothing; an unknown type is refused.
TEST_F(RenderPixelTest, UnindexedPrimitivesDrawFromTheirFirstVertex) {
  // Three vertices off to the right first, then the square (-1, 1) to (1, -1).
  const float kLeftover[] = {1.6f, 1, 0, 1.9f, 1, 0, 1.6f, -1, 0};
  const float kCorners[4][3] = {{-1, 1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
  struct SCase {
    const char* name;
    uint32_t type;
    std::vector<int> corners;  // the primitive's vertices, after the leftovers
    bool drawn;
  };
  const SCase kCases[] = {{"list", nox::kTriangleList, {0, 1, 3, 0, 3, 2}, true},
                          {"strip", nox::kTriangleStrip, {0, 1, 2, 3}, true},
                          {"strip of two vertices", nox::kTriangleStrip, {0, 1}, false},
                          {"list of two vertices", nox::kTriangleList, {0, 1}, false}};
  nox::SMaterial material = MakeMaterial("two-sided");
  nox::SetSpecField(&material.renderSettings, nox::kSpecCullMode, nox::kCullNone);
  const CMatrix4x4 identity = nox::IdentityMatrix();
  const CMatrix4x4* pMatrices = &identity;
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const uint32_t iVertices = uint32_t(3 + c.corners.size());
    nox::IBuffer* pVertices = nullptr;
    ASSERT_EQ(0, m_pDevice->GetBufferManager()->CreateBuffer(nox::kWriteOnly, {{nox::kTypeFloat3, nox::kUsagePosition}},
                                                            iVertices, kGroup + 1 + uint32_t(&c - kCases), &pVertices));
    ASSERT_EQ(0, pVertices->AllocateResources());
    float* pData = static_cast<float*>(pVertices->Lock(0, 0));
    ASSERT_NE(nullptr, pData);
    std::memcpy(pData, kLeftover, sizeof(kLeftover));
    for (size_t i = 0; i < c.corners.size(); ++i) std::memcpy(pData + 9 + 3 * i, kCorners[c.corners[i]], 12);
    pVertices->Unlock();

    nox::SRenderBucketSpec spec;
    spec.streamCount = 1;
    spec.streams[0] = pVertices;
    nox::CRenderBucket* pBucket = nullptr;
    ASSERT_EQ(0, RenderManager()->GetRenderBucket(material.renderSettings, spec, &pBucket));
    nox::SRenderRecord record;
    record.primitiveType = c.type;
    record.baseVertex = pVertices->GetRootOffset();
    record.minVertexIndex = 3;
    record.vertexCount = uint32_t(c.corners.size());
    pBucket->AddPrimitive(&pMatrices, record);
    const SView view = View();
    const SFrame frame = Frame(kClear, [&] { RenderManager()->Render(view.camera, view.projection); });
    const int iShown = c.drawn ? 255 : 0;
    EXPECT_PIXEL(frame, PixelX(-0.5f), PixelY(0.5f), iShown, iShown, iShown, 2);
    EXPECT_PIXEL(frame, PixelX(0.5f), PixelY(-0.5f), iShown, iShown, iShown, 2);
    EXPECT_PIXEL(frame, PixelX(1.7f), PixelY(0.5f), 0, 0, 0, 0);
  }
  nox::SRenderRecord unknown;
  unknown.primitiveType = 2;
  unknown.vertexCount = 3;
  EXPECT_FATAL(RenderManager()->DrawPrimitive(unknown), "Invalid primitive type");
  unknown.indexCount = 3;
  EXPECT_FATAL(RenderManager()->DrawIndexedPrimitive(unknown), "Invalid primitive type");
}

// A square with normals toward the camera and a red vertex colour, untextured: lit by the
// shaders' directional light over their ambient floor, its normals turned with the world matrix.
TEST_F(RenderPixelTest, NormalsTurnedByTheWorldMatrixLightTheVertexColour) {
  WriteText("lit.x",
            "xof 0303txt 0032\nMesh Lit {\n 4;\n -1;1;0;, 1;1;0;, 1;-1;0;, -1;-1;0;;\n 2;\n 3;0,1,2;, 3;0,2,3;;\n"
            " MeshNormals {\n  4;\n  0;0;-1;, 0;0;-1;, 0;0;-1;, 0;0;-1;;\n  2;\n  3;0,1,2;, 3;0,2,3;;\n }\n"
            " MeshVertexColors {\n  4;\n  0;1;0;0;1;;, 1;1;0;0;1;;, 2;1;0;0;1;;, 3;1;0;0;1;;;\n }\n"
            " MeshMaterialList {\n  1;\n  2;\n  0, 0;;\n  Material {\n   1;1;1;1;;\n   20;\n   0;0;0;;\n   0;0;0;;\n  }\n }\n}\n");
  nox::CMesh* pMesh = ImportFile("lit.x");
  ASSERT_NE(nullptr, pMesh);
  // The way the shaders' light travels, and their ambient share.
  const CVector3 kLight(0.3713907f, -0.7427814f, 0.5570860f);
  const float kAmbient = 0.4f;
  for (float fAngle : {0.0f, kPi / 3, -kPi / 3}) {
    SCOPED_TRACE(fAngle);
    const CMatrix4x4 turn = nox::RotationMatrixY(fAngle);
    const nox::CVector4 normal = turn * nox::CVector4(0, 0, -1, 0);
    const float fDiffuse = std::max(0.0f, -(normal.x * kLight.x + normal.y * kLight.y + normal.z * kLight.z));
    const int iRed = int(std::lround(255 * (kAmbient + (1 - kAmbient) * fDiffuse)));
    Queue(pMesh, turn);
    const SFrame frame = Draw(View());
    EXPECT_PIXEL(frame, 80, 60, iRed, 0, 0, 3);
  }
}

} // namespace
