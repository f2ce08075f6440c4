// The mesh manager: meshes as the resource type "Mesh", imported through the importer of the
// file's format and shared by file and group.
#pragma once

#include "CMesh.h"
#include "IMeshManager.h"

namespace nox {

class CResourceManager;

class CMeshManager : public IMeshManager {
public:
  // Registers the type "Mesh" with the cache.
  explicit CMeshManager(CResourceManager* pResourceManager);
  // Deletes every cached mesh, whatever its count.
  ~CMeshManager() noexcept(false) override;

  int32_t LoadMesh(const std::string& sFileName, uint32_t iGroup, CMesh** ppMesh) override;
  int32_t ImportMesh(const std::string& sFileName, uint32_t iGroup, CMesh** ppMesh) override;
  void RemoveMesh(IMesh* pMesh) override;

  CMeshManager(const CMeshManager&) = delete;
  CMeshManager& operator=(const CMeshManager&) = delete;

protected:
  // An importer that has read the file at the path, or null when none can read it.
  virtual IImportMesh* MakeIImportMesh(CResourceManager* pResourceManager, const std::string& sFileName);

  // The cached mesh of the request, made when needed; null when there is none. A code raised by
  // the cache comes back in *pResult.
  CMesh* FindMesh(const std::string& sFileName, uint32_t iGroup, int32_t* pResult);

  CResourceManager* m_pResourceManager;
};

// The type name of meshes in the resource cache.
extern const char kMeshType[];  // "Mesh"

} // namespace nox
