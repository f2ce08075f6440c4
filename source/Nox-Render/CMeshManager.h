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

  // Drops one request for a mesh that was imported, or tried to be. When that was the last mesh
  // of its group, the group goes with it: the buckets that draw from its buffers, its buffers and
  // their device storage, its surfaces and textures. Otherwise every load and removal would
  // leave them behind, and each frame would walk the buckets of meshes long gone.
  void ReleaseMesh(CMesh* pMesh);

  CResourceManager* m_pResourceManager;
};

// The type name of meshes in the resource cache.
extern const char kMeshType[];  // "Mesh"

} // namespace nox
