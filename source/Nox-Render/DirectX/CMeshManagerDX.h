// The mesh manager of the Direct3D 9 device: X files are read by the X file importer.
#pragma once

#include "CMeshManager.h"

namespace nox {

class CMeshManagerDX : public CMeshManager {
public:
  explicit CMeshManagerDX(CResourceManager* pResourceManager) : CMeshManager(pResourceManager) {}

protected:
  // An X file importer that has read the file; null for anything else, or when the import failed.
  IImportMesh* MakeIImportMesh(CResourceManager* pResourceManager, const std::string& sFileName) override;
};

} // namespace nox
