// What a mesh reads from an importer: nodes, sub-meshes and materials of one model file.
#pragma once

#include <cstdint>
#include <string>

#include "MeshTypes.h"

namespace nox {

class IImportMesh {
public:
  virtual ~IImportMesh() {}
  virtual bool IsImported() = 0;
  // Reads the whole file; 0 on success.
  virtual int32_t ImportFile(const std::string& sPath) = 0;
  // Nodes, root included; a parent comes before its children.
  virtual uint32_t GetNumNodes() = 0;
  virtual void GetNode(uint32_t iIndex, SMeshNode* pNode) = 0;
  virtual uint32_t GetNumSubMeshes() = 0;
  // Builds one sub-mesh; its vertex block then belongs to the sub-mesh. 22 when out of memory.
  virtual int32_t GetSubMesh(uint32_t iIndex, SSubMesh* pSubMesh) = 0;
  virtual uint32_t GetNumMaterials() = 0;
  virtual void GetMaterial(uint32_t iIndex, SMaterial* pMaterial) = 0;
};

} // namespace nox
