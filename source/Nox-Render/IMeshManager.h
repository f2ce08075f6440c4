// Meshes as a resource type of the resource cache: found in the media folders, shared by file and
// group, imported through an importer of the file's format.
#pragma once

#include <cstdint>
#include <string>

namespace nox {

class CMesh;
class IMesh;

// The render device owns one of these while it is started and deletes it through this interface.
class IMeshManager {
public:
  virtual ~IMeshManager() noexcept(false) {}
  // A mesh imported before for the same file and group: 0, or 31 when there is none.
  virtual int32_t LoadMesh(const std::string& sFileName, uint32_t iGroup, CMesh** ppMesh) = 0;
  // The mesh of the file, imported on the first request: 0, 31 (no such file, with a message on
  // standard output), 33 (no importer for the file), or the import's code.
  virtual int32_t ImportMesh(const std::string& sFileName, uint32_t iGroup, CMesh** ppMesh) = 0;
  // Drops one request; the last one deletes the mesh.
  virtual void RemoveMesh(IMesh* pMesh) = 0;
};

} // namespace nox
