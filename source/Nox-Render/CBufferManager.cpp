/*
 * Keeps the root buffers as a list of pairs of root and group ID, in order of creation.
 * CreateBuffer places a sub-buffer in the first root of its group that accepts it; when none does,
 * it makes a new root through the virtual MakeRootCBuffer and adds it to the list. Roots made
 * through CreateRootBuffer are filed under the reserved group, which CreateBuffer refuses as a
 * group, so they never receive sub-buffers. Group operations walk the list and allocate, release
 * or delete the matching roots. Deleting a root deletes its sub-buffers with it.
 */
#include "CBufferManager.h"

#include "CResource.h"
#include "Common.h"

namespace nox {

CBufferManager::CBufferManager() {}

CBufferManager::~CBufferManager() noexcept(false) {
  NOX_GUARD
  while (!m_RootBuffers.empty()) {
    CBuffer* pRoot = m_RootBuffers.front().first;
    // The entry is removed from the list before the root is deleted, so a delete that raises does
    // not leave a freed pointer in the list.
    m_RootBuffers.pop_front();
    delete pRoot;
  }
  NOX_GUARD_END("nox::CBufferManager::~CBufferManager")
}

int32_t CBufferManager::CreateBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements,
                                     uint32_t iGroup, IBuffer** ppBuffer) {
  NOX_GUARD
  if (iGroup == kReservedGroupID) NOX_RAISE("Reserved group ID");
  // Dynamic buffers need the dynamic locks, which only a root implements.
  if (iCaps & kDynamic) NOX_RAISE("Must use a root buffer for kDynamic caps");
  if (!ppBuffer) NOX_RAISE("Invalid parameter");
  CBuffer* pRoot = nullptr;
  for (const auto& entry : m_RootBuffers)
    if (entry.second == iGroup && entry.first->CanHoldSubBuffer(iCaps, dataType, iNumElements)) {
      pRoot = entry.first;
      break;
    }
  if (!pRoot) {
    // Made with room for exactly this sub-buffer; it grows with the ones that follow.
    pRoot = MakeRootCBuffer(iCaps, dataType, iNumElements, true);
    m_RootBuffers.emplace_back(pRoot, iGroup);
  }
  // Resizing is allowed, so a full root grows instead of returning 27.
  return pRoot->AddSubBuffer(dataType, iNumElements, ppBuffer, true);
  NOX_GUARD_END("nox::CBufferManager::CreateBuffer")
}

int32_t CBufferManager::DeleteBuffer(IBuffer* pBuffer, bool bCompact) {
  NOX_GUARD
  for (auto itRoot = m_RootBuffers.begin(); itRoot != m_RootBuffers.end(); ++itRoot) {
    CBuffer* pRoot = itRoot->first;
    // A root about to lose its last sub-buffer is not compacted first: that would ask the device
    // for storage of no length, which it refuses, for a root that is deleted anyway.
    const bool bLast = pRoot->GetNumSubBuffers() == 1;
    // Every root is asked in turn; a non-zero result, normally 2, means the sub-buffer was not in
    // that root.
    if (pRoot->DeleteSubBuffer(pBuffer, bCompact && !bLast) != 0) continue;
    // An empty root is dropped only when compaction was asked for; without it, the empty root
    // stays and can take later sub-buffers of its group.
    if (bCompact && pRoot->GetNumSubBuffers() == 0) {
      m_RootBuffers.erase(itRoot);
      delete pRoot;
    }
    // Returns 0 once the sub-buffer is found, even if the root was kept.
    return 0;
  }
  // No root held the sub-buffer.
  return 2;
  NOX_GUARD_END("nox::CBufferManager::DeleteBuffer")
}

int32_t CBufferManager::CreateRootBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements,
                                         IBuffer** ppBuffer) {
  NOX_GUARD
  if (!ppBuffer) NOX_RAISE("Invalid parameter");
  CBuffer* pRoot = MakeRootCBuffer(iCaps, dataType, iNumElements, false);
  m_RootBuffers.emplace_back(pRoot, kReservedGroupID);
  *ppBuffer = pRoot;
  return 0;
  NOX_GUARD_END("nox::CBufferManager::CreateRootBuffer")
}

int32_t CBufferManager::DeleteRootBuffer(IBuffer* pBuffer) {
  NOX_GUARD
  for (auto itRoot = m_RootBuffers.begin(); itRoot != m_RootBuffers.end(); ++itRoot) {
    if (itRoot->first != pBuffer) continue;
    CBuffer* pRoot = itRoot->first;
    m_RootBuffers.erase(itRoot);
    delete pRoot;
    return 0;
  }
  return 2;
  NOX_GUARD_END("nox::CBufferManager::DeleteRootBuffer")
}

int32_t CBufferManager::AllocateGroupResources(uint32_t iGroup) {
  NOX_GUARD
  for (const auto& entry : m_RootBuffers) {
    // Roots that already have storage are skipped, so calling this again after a partial failure
    // only allocates what is missing.
    if (entry.second != iGroup || entry.first->IsAllocated()) continue;
    const int32_t iResult = entry.first->AllocateResources();
    if (iResult != 0) {
      // All or nothing: the caller can free other groups and try the whole group again.
      ReleaseGroupResources(iGroup);
      return iResult;
    }
  }
  return 0;
  NOX_GUARD_END("nox::CBufferManager::AllocateGroupResources")
}

void CBufferManager::ReleaseGroupResources(uint32_t iGroup) {
  NOX_GUARD
  for (const auto& entry : m_RootBuffers)
    if (entry.second == iGroup && entry.first->IsAllocated()) entry.first->ReleaseResources();
  NOX_GUARD_END("nox::CBufferManager::ReleaseGroupResources")
}

void CBufferManager::DeleteGroupBuffers(uint32_t iGroup) {
  NOX_GUARD
  for (auto itRoot = m_RootBuffers.begin(); itRoot != m_RootBuffers.end();) {
    if (itRoot->second != iGroup) {
      ++itRoot;
      continue;
    }
    CBuffer* pRoot = itRoot->first;
    // erase returns the next entry, so the walk continues past the removed root without reading a
    // freed iterator.
    itRoot = m_RootBuffers.erase(itRoot);
    delete pRoot;
  }
  NOX_GUARD_END("nox::CBufferManager::DeleteGroupBuffers")
}

std::vector<IBuffer*> CBufferManager::GetGroupRootBuffers(uint32_t iGroup) {
  NOX_GUARD
  std::vector<IBuffer*> roots;
  for (const auto& entry : m_RootBuffers)
    if (entry.second == iGroup) roots.push_back(entry.first);
  return roots;
  NOX_GUARD_END("nox::CBufferManager::GetGroupRootBuffers")
}

} // namespace nox
