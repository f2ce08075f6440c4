/*
 * Registers meshes as a resource type, then finds them in the cache and fills them, by import or
 * by load. On failure, each request gives its count back. FindMesh is the one way in and turns
 * cache errors into result codes. ImportMesh and LoadMesh hand the caller a mesh that is already
 * loaded, or they fill it first. ReleaseMesh undoes an import: it drops the cache count and, once
 * no mesh of the group is left, deletes the group's buckets, buffers and textures in that order.
 */
#include "CMeshManager.h"

#include <memory>

#include "CResourceManager.h"
#include "Common.h"
#include "IBufferManager.h"
#include "IRenderManager.h"
#include "ITextureManager.h"
#include "Log.h"

namespace nox {

const char kMeshType[] = "Mesh";

CMeshManager::CMeshManager(CResourceManager* pResourceManager) : m_pResourceManager(pResourceManager) {
  NOX_GUARD
  if (!pResourceManager) NOX_RAISE("Invalid parameter");
  m_pResourceManager->AddResourceType<CMesh>(kMeshType, "");
  NOX_GUARD_END("nox::CMeshManager::CMeshManager")
}

CMeshManager::~CMeshManager() noexcept(false) {
  NOX_GUARD
  m_pResourceManager->RemoveResourceType(kMeshType, true);
  NOX_GUARD_END("nox::CMeshManager::~CMeshManager")
}

CMesh* CMeshManager::FindMesh(const std::string& sFileName, uint32_t iGroup, int32_t* pResult) {
  NOX_GUARD
  *pResult = 0;
  try {
    // The cast gives null for a resource of another class, which callers treat as "not found".
    return dynamic_cast<CMesh*>(m_pResourceManager->GetResource(kMeshType, sFileName, 0, iGroup));
  } catch (CErrorException& error) {
    *pResult = error.GetCode();
    return nullptr;
  }
  NOX_GUARD_END("nox::CMeshManager::FindMesh")
}

int32_t CMeshManager::ImportMesh(const std::string& sFileName, uint32_t iGroup, CMesh** ppMesh) {
  NOX_GUARD
  if (!ppMesh) NOX_RAISE("Invalid parameter");
  int32_t iResult = 0;
  CMesh* pMesh = FindMesh(sFileName, iGroup, &iResult);
  // A cache error is passed on as it stands; no count was taken to give back.
  if (iResult != 0) return iResult;
  if (!pMesh) {
    gLog.Warn(2, ("Can't find/load mesh: " + sFileName).c_str());
    return 31;
  }
  // A mesh imported by an earlier request is shared as it is; this request's count stays with the
  // caller until RemoveMesh.
  if (pMesh->IsLoaded()) {
    *ppMesh = pMesh;
    return 0;
  }
  try {
    // The importer lives only for this block; Import copies its model before the unique_ptr frees
    // it.
    std::unique_ptr<IImportMesh> pImporter(MakeIImportMesh(m_pResourceManager, pMesh->GetResourceSpec()->fileName));
    if (!pImporter) {
      // Nothing was placed on the device yet, so only the count is given back, without the group
      // clean-up of ReleaseMesh.
      m_pResourceManager->ReleaseResource(pMesh);
      return 33;
    }
    iResult = pMesh->Import(pImporter.get());
  } catch (...) {
    // The request that made the mesh ends here; nobody else would give its count back.
    try {
      ReleaseMesh(pMesh);
    } catch (...) {
    }
    // An error raised by the release itself is swallowed, so the caller sees the first failure.
    throw;
  }
  if (iResult != 0) {
    // What the import placed before it failed goes with the group.
    ReleaseMesh(pMesh);
    return iResult;
  }
  *ppMesh = pMesh;
  return 0;
  NOX_GUARD_END("nox::CMeshManager::ImportMesh")
}

int32_t CMeshManager::LoadMesh(const std::string& sFileName, uint32_t iGroup, CMesh** ppMesh) {
  NOX_GUARD
  if (!ppMesh) NOX_RAISE("Invalid parameter");
  int32_t iResult = 0;
  CMesh* pMesh = FindMesh(sFileName, iGroup, &iResult);
  if (iResult != 0) return iResult;
  // Unlike ImportMesh, a missing mesh is not logged here.
  if (!pMesh) return 31;
  if (!pMesh->IsLoaded()) {
    try {
      // A nonzero result or an exception gives back this request's count before it is passed on.
      iResult = pMesh->Load(pMesh->GetResourceSpec()->fileName);
    } catch (...) {
      m_pResourceManager->ReleaseResource(pMesh);
      throw;
    }
    if (iResult != 0) {
      m_pResourceManager->ReleaseResource(pMesh);
      return iResult;
    }
  }
  *ppMesh = pMesh;
  return 0;
  NOX_GUARD_END("nox::CMeshManager::LoadMesh")
}

void CMeshManager::RemoveMesh(IMesh* pMesh) {
  NOX_GUARD
  if (!pMesh) NOX_RAISE("Invalid parameter");
  CMesh* pCMesh = dynamic_cast<CMesh*>(pMesh);
  if (!pCMesh) NOX_RAISE("Invalid parameter");
  ReleaseMesh(pCMesh);
  NOX_GUARD_END("nox::CMeshManager::RemoveMesh")
}

void CMeshManager::ReleaseMesh(CMesh* pMesh) {
  NOX_GUARD
  const uint32_t iGroup = pMesh->GetResourceSpec()->group;
  IBufferManager* pBufferManager = pMesh->GetBufferManager();
  ITextureManager* pTextureManager = pMesh->GetTextureManager();
  IRenderManager* pRenderManager = pMesh->GetRenderManager();
  m_pResourceManager->ReleaseResource(pMesh);
  // The group stays while any other mesh of it is still cached, and the reserved group is never
  // cleared.
  if (iGroup == kReservedGroupID || m_pResourceManager->HoldsGroup(kMeshType, iGroup)) return;
  // Buckets first: they are found through the buffers they draw from.
  pRenderManager->DeleteBuckets(pBufferManager->GetGroupRootBuffers(iGroup));
  pBufferManager->DeleteGroupBuffers(iGroup);
  pTextureManager->DeleteGroupTextures(iGroup);
  NOX_GUARD_END("nox::CMeshManager::ReleaseMesh")
}

// This base manager has no importer, so ImportMesh answers 33 unless a derived manager overrides
// it.
IImportMesh* CMeshManager::MakeIImportMesh(CResourceManager*, const std::string&) {
  return nullptr;
}

} // namespace nox
