/*
 * Builds materials and the test importer, and runs the mesh fixture's life. SetUp makes a scratch
 * folder named for this process and test and remembers the working folder. StartDevice opens the
 * window and device and makes the folder a resource folder. NewMesh keeps each mesh it makes so
 * that StopDevice can delete them before the device and window go. TearDown stops the device,
 * restores the working folder, resets the simulated adapter and removes the folder. Frame captures
 * what one cleared, drawn and flipped frame presents.
 */
#include "MeshFixture.h"

#include <unistd.h>

#include <cstring>
#include <fstream>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace pipelinetest {

nox::SMaterial MakeMaterial(const std::string& sName, const std::string& sTexture, uint32_t iBlendMode) {
  nox::SMaterial material;
  material.name = sName;
  nox::SetSpecField(&material.renderSettings, nox::kSpecLighting, 1);
  nox::SetSpecField(&material.renderSettings, nox::kSpecLightingBeside, 1);
  nox::SetSpecField(&material.renderSettings, nox::kSpecBlendMode, iBlendMode);
  // Opaque materials cull counter-clockwise faces; blended ones draw both sides.
  nox::SetSpecField(&material.renderSettings, nox::kSpecCullMode,
                    iBlendMode == nox::kBlendNone ? nox::kCullCCW : nox::kCullNone);
  // Only a non-empty texture name gives the material a stage and a first texture file; otherwise
  // it keeps the render settings set above.
  if (!sTexture.empty()) {
    nox::SetSpecField(&material.renderSettings, nox::kSpecStageCount, 1);
    nox::SetSpecField(&material.renderSettings, nox::SpecStageSecond(0), 2);
    material.textures[0].fileName = sTexture;
  }
  return material;
}

uint32_t CModelImporter::GetNumNodes() {
  // A model without nodes still reports one node, the root that GetNode builds.
  return m_Model.nodes.empty() ? 1 : uint32_t(m_Model.nodes.size());
}

void CModelImporter::GetNode(uint32_t iIndex, nox::SMeshNode* pNode) {
  // With no nodes every index gets the same identity-matrix root.
  if (m_Model.nodes.empty()) {
    *pNode = nox::SMeshNode();
    pNode->name = "Root";
    pNode->matrix = nox::IdentityMatrix();
    pNode->secondMatrix = nox::IdentityMatrix();
    return;
  }
  *pNode = m_Model.nodes[iIndex];
}

int32_t CModelImporter::GetSubMesh(uint32_t iIndex, nox::SSubMesh* pSubMesh) {
  const SModelPart& part = m_Model.parts[iIndex];
  pSubMesh->node = part.node;
  pSubMesh->dataStruct = {{nox::kTypeFloat3, nox::kUsagePosition}};
  if (!part.uvs.empty()) pSubMesh->dataStruct.push_back({nox::kTypeFloat2, nox::kUsageTexCoords});
  // Three floats per vertex: 9 positions make 3 vertices, and uvs, when present, must hold 6
  // floats.
  pSubMesh->vertexCount = uint32_t(part.positions.size() / 3);
  // The copies below put the position at byte 0 and the uv at byte 12, so the layout pushed above
  // must match.
  const uint32_t iSize = nox::MeshDataStructSize(pSubMesh->dataStruct);
  pSubMesh->vertexData.reset(new uint8_t[size_t(pSubMesh->vertexCount) * iSize]);
  for (uint32_t v = 0; v < pSubMesh->vertexCount; ++v) {
    uint8_t* pVertex = pSubMesh->vertexData.get() + size_t(v) * iSize;
    std::memcpy(pVertex, &part.positions[v * 3], 12);
    if (!part.uvs.empty()) std::memcpy(pVertex + 12, &part.uvs[v * 2], 8);
  }
  pSubMesh->primitiveType = nox::kTriangleList;
  pSubMesh->faces = part.faces;
  // The faces carry their materials; no face blocks are handed over.
  pSubMesh->faceBlocks.clear();
  return 0;
}

void MeshFixture::SetUp() {
  // The process id and test name keep the folders of parallel processes and of different tests
  // apart.
  m_Folder = std::filesystem::temp_directory_path() /
             ("nox-pipeline-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(m_Folder);
  // TearDown restores this, since a test may change the working folder.
  m_OldWorkingFolder = std::filesystem::current_path();
}

void MeshFixture::TearDown() {
  // Stopping first deletes the meshes while their device still exists, and releases the device
  // before the scratch folder is removed.
  StopDevice();
  std::filesystem::current_path(m_OldWorkingFolder);
  d3d9sim::CapturePresentedFrames(false);
  d3d9sim::ResetAdapter();
  std::filesystem::remove_all(m_Folder);
}

void MeshFixture::StartDevice() {
  m_pWindow.reset(nox::CreateOSWindow("Pipeline test", &m_Input, &m_Receiver, kWidth, kHeight));
  ASSERT_NE(nullptr, m_pWindow);
  m_pDevice = std::make_unique<nox::CRenderDeviceDX>("");
  ASSERT_EQ(0, m_pDevice->Start(m_pWindow.get(), nox::kWindowedMode, nox::kHardwareDevice, 0, 1));
  ASSERT_NE(nullptr, m_pDevice->GetRenderManager());
  ASSERT_NE(nullptr, m_pDevice->GetMeshManager());
  m_pDevice->AddResourceFolder(m_Folder.string());
}

void MeshFixture::StopDevice() {
  for (nox::CMesh* pMesh : m_Meshes) delete pMesh;
  m_Meshes.clear();
  m_pDevice.reset();
  m_pWindow.reset();
}

std::string MeshFixture::WritePicture(const std::string& sName, int iWidth, int iHeight,
                                      const std::function<uint32_t(int, int)>& colour) const {
  // Pictures whose texels are all opaque are saved without alpha, as a painter would: the X
  // importer blends materials whose pictures carry alpha.
  bool bOpaque = true;
  // The channel count must be known before any byte is written, so colour is called twice per
  // texel and must give the same answer both times.
  for (int y = 0; y < iHeight; ++y)
    for (int x = 0; x < iWidth; ++x) bOpaque = bOpaque && (colour(x, y) >> 24) == 0xFF;
  const int iChannels = bOpaque ? 3 : 4;
  std::vector<uint8_t> pixels;
  pixels.reserve(size_t(iWidth) * size_t(iHeight) * iChannels);
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      const uint32_t c = colour(x, y);
      // 0x80FF0000 gives the bytes FF 00 00, then 80 as alpha since that texel is not opaque.
      pixels.insert(pixels.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
      if (!bOpaque) pixels.push_back(uint8_t(c >> 24));
    }
  }
  const std::string sPath = PathOf(sName);
  // The row stride is iWidth * iChannels: 8 texels of RGB give 24 bytes.
  EXPECT_NE(0, stbi_write_png(sPath.c_str(), iWidth, iHeight, iChannels, pixels.data(), iWidth * iChannels));
  return sPath;
}

std::string MeshFixture::WriteText(const std::string& sName, const std::string& sText) const {
  const std::string sPath = PathOf(sName);
  // Binary mode writes the text byte for byte, without newline translation.
  std::ofstream(sPath, std::ios::binary) << sText;
  return sPath;
}

nox::CMesh* MeshFixture::NewMesh(const std::string& sName) {
  nox::SResourceSpec spec;
  spec.type = nox::kMeshType;
  spec.fileName = PathOf(sName);
  spec.group = kGroup;
  // The fixture owns the mesh until StopDevice deletes it.
  m_Meshes.push_back(new nox::CMesh(m_pDevice.get(), spec));
  return m_Meshes.back();
}

int32_t MeshFixture::Import(nox::CMesh* pMesh, const SModel& model) {
  // The importer keeps its own copy of the model and lives only for this import.
  CModelImporter importer(model);
  return pMesh->Import(&importer);
}

SFrame MeshFixture::Frame(uint32_t iBackground, const std::function<void()>& draw) {
  // Capture is on before the flip so that its frame is kept; TearDown turns it off.
  d3d9sim::CapturePresentedFrames(true);
  m_pDevice->ClearBackBuffer(true, iBackground, true, 1.0f);
  EXPECT_EQ(0, m_pDevice->StartRender());
  draw();
  m_pDevice->FinishRender();
  EXPECT_EQ(0, m_pDevice->FlipBackBuffer());
  SFrame frame;
  EXPECT_TRUE(d3d9sim::GetPresentedFrame(&frame.width, &frame.height, &frame.rgba));
  return frame;
}

} // namespace pipelinetest
