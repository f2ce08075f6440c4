// A started Direct3D render device with all its managers, a scratch folder for pictures and
// models, models described in code and handed over by an importer of the tests' own, and frames
// read back: what the mesh, mesh-manager and pixel tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../render-device/D3D9Fixture.h"
#include "CInputReceiver.h"
#include "CMesh.h"
#include "CMeshManager.h"
#include "CRenderDeviceDX.h"
#include "CRenderManager.h"
#include "IImportMesh.h"

namespace pipelinetest {

// One sub-mesh of a model described in code: positions (x, y, z) with optional uvs, and faces
// (three indices and the material).
struct SModelPart {
  uint32_t node = 0;
  std::vector<float> positions;  // three per vertex
  std::vector<float> uvs;        // two per vertex, or empty
  std::vector<nox::SMeshFace> faces;
};

struct SModel {
  std::vector<nox::SMeshNode> nodes;  // one root node when empty
  std::vector<SModelPart> parts;
  std::vector<nox::SMaterial> materials;
};

// A material with the given render state; with a texture file when the name is not empty.
nox::SMaterial MakeMaterial(const std::string& sName, const std::string& sTexture = "",
                            uint32_t iBlendMode = nox::kBlendNone);

// Hands a model described in code to a mesh, as an importer of a file would.
class CModelImporter : public nox::IImportMesh {
public:
  explicit CModelImporter(const SModel& model, bool bImported = true) : m_Model(model), m_bImported(bImported) {}
  bool IsImported() override { return m_bImported; }
  int32_t ImportFile(const std::string&) override { return 0; }
  uint32_t GetNumNodes() override;
  void GetNode(uint32_t iIndex, nox::SMeshNode* pNode) override;
  uint32_t GetNumSubMeshes() override { return uint32_t(m_Model.parts.size()); }
  int32_t GetSubMesh(uint32_t iIndex, nox::SSubMesh* pSubMesh) override;
  uint32_t GetNumMaterials() override { return uint32_t(m_Model.materials.size()); }
  void GetMaterial(uint32_t iIndex, nox::SMaterial* pMaterial) override { *pMaterial = m_Model.materials[iIndex]; }

private:
  SModel m_Model;
  bool m_bImported;
};

class MeshFixture : public ::testing::Test {
protected:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;
  static constexpr uint32_t kGroup = 1;

  void SetUp() override;
  void TearDown() override;

  // The device, windowed at kWidth x kHeight; the scratch folder is a resource folder.
  void StartDevice();
  void StopDevice();

  std::string PathOf(const std::string& sName) const { return (m_Folder / sName).string(); }
  // A PNG whose texel (x, y) has the colour 0xAARRGGBB the function gives; without an alpha
  // channel when every texel is opaque.
  std::string WritePicture(const std::string& sName, int iWidth, int iHeight,
                           const std::function<uint32_t(int, int)>& colour) const;
  // A one-colour PNG of 8 x 8 texels.
  std::string WriteFlatPicture(const std::string& sName, uint32_t iColour) const {
    return WritePicture(sName, 8, 8, [iColour](int, int) { return iColour; });
  }
  std::string WriteText(const std::string& sName, const std::string& sText) const;

  // A mesh of the group made by the cache as a mesh request does, and its import of the model.
  nox::CMesh* NewMesh(const std::string& sName = "model");
  int32_t Import(nox::CMesh* pMesh, const SModel& model);

  // One frame cleared to the colour, with whatever draw does between the start and the end.
  SFrame Frame(uint32_t iBackground, const std::function<void()>& draw);

  nox::CRenderManager* RenderManager() { return dynamic_cast<nox::CRenderManager*>(m_pDevice->GetRenderManager()); }

  class CNullReceiver : public nox::IEventReceiver {
  public:
    void HandleEvent(const nox::SOSEvent&) override {}
  };

  std::filesystem::path m_Folder;
  std::filesystem::path m_OldWorkingFolder;
  nox::CInputReceiver m_Input;
  CNullReceiver m_Receiver;
  std::unique_ptr<nox::IOSWindow> m_pWindow;
  std::unique_ptr<nox::CRenderDeviceDX> m_pDevice;
  std::vector<nox::CMesh*> m_Meshes;  // made by NewMesh, deleted before the device stops
};

} // namespace pipelinetest
