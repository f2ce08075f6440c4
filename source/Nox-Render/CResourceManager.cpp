/*
 * Keeps, per registered type name, a factory, a default extension, search folders and the
 * resources made so far, so that requests for the same file, flags and group share one object.
 * GetResource resolves the name through FindFile (as given, then the type's folders, then the
 * global folders), looks the resulting SResourceSpec up in the type's map and calls the factory
 * only on a miss. ReleaseResource counts down and deletes at zero. Resources of kReservedGroupID
 * bypass the map and sit in the type's unshared list, one object per request. Removing a type by
 * force, or destroying the manager, deletes whatever the type still holds.
 */
#include "CResourceManager.h"

#include <climits>

#include <algorithm>
#include <tuple>

#include "Common.h"
#include "IOSWindow.h"
#include "paths.h"

namespace nox {

// Orders the per-type map keys by file name, then flags, then group. The type member is left out
// because each map already belongs to a single type; equality below compares the same three
// fields, so the two agree.
bool operator<(const SResourceSpec& a, const SResourceSpec& b) {
  return std::tie(a.fileName, a.flags, a.group) < std::tie(b.fileName, b.flags, b.group);
}

bool operator==(const SResourceSpec& a, const SResourceSpec& b) {
  return a.fileName == b.fileName && a.flags == b.flags && a.group == b.group;
}

namespace {

// Longer names name no file here; looking them up would only cost time.
constexpr size_t kMaxPathBytes = PATH_MAX;

// Appends the separator only when it is missing, so a folder given with or without a trailing
// separator is stored and matched in one form, and FindFile can join folder and name by plain
// concatenation. An empty folder becomes just the separator.
std::string WithSeparator(const std::string& sFolder) {
  if (!sFolder.empty() && sFolder.back() == kPathSeparator[0]) return sFolder;
  return sFolder + kPathSeparator;
}

} // namespace

CResourceManager::CResourceManager(CRenderDevice* pDevice) : m_pDevice(pDevice) {}

// Always removes the first remaining type, because RemoveResourceType erases the entry and would
// invalidate a range-for iterator.
CResourceManager::~CResourceManager() {
  // Types still registered give their resources back with the manager.
  while (!m_Types.empty()) RemoveResourceType(m_Types.begin()->first, true);
}

// A duplicate name returns false before either map is touched, so the existing factory and its
// cached resources stay as they were.
bool CResourceManager::AddResourceType(const std::string& sTypeName, const std::string& sDefaultExtension,
                                       TFactory factory) {
  NOX_GUARD
  if (m_Types.count(sTypeName)) return false;
  m_Types[sTypeName].defaultExtension = sDefaultExtension;
  m_Factories[sTypeName] = std::move(factory);
  return true;
  NOX_GUARD_END("nox::CResourceManager::AddResourceType")
}

bool CResourceManager::RemoveResourceType(const std::string& sTypeName, bool bForce) {
  NOX_GUARD
  auto itType = m_Types.find(sTypeName);
  if (itType == m_Types.end()) return false;
  SResourceType& type = itType->second;
  // Entries in the shared map and in the unshared list both count as resources still held.
  if (!type.resources.empty() || !type.unshared.empty()) {
    if (!bForce) return false;
    // Erasing from the front one entry at a time keeps the iterator valid while deleting.
    // Reference counts are ignored, so callers still holding these resources must not use them
    // afterwards.
    while (!type.resources.empty()) {
      delete type.resources.begin()->second.resource;
      type.resources.erase(type.resources.begin());
    }
    for (CResource* pResource : type.unshared) delete pResource;
    type.unshared.clear();
  }
  m_Factories.erase(sTypeName);
  m_Types.erase(itType);
  return true;
  NOX_GUARD_END("nox::CResourceManager::RemoveResourceType")
}

// An empty name selects the global list. An unknown type gives null, which each folder method
// turns into false.
std::list<std::string>* CResourceManager::FolderList(const std::string& sTypeName) {
  if (sTypeName.empty()) return &m_Folders;
  auto itType = m_Types.find(sTypeName);
  return itType == m_Types.end() ? nullptr : &itType->second.folders;
}

bool CResourceManager::AddResourceFolder(const std::string& sFolder, const std::string& sTypeName) {
  NOX_GUARD
  if (sFolder.empty()) NOX_RAISE("Invalid parameter");
  std::list<std::string>* pFolders = FolderList(sTypeName);
  if (!pFolders) return false;
  // Duplicates are not checked, so the same folder can be searched twice, and RemoveResourceFolder
  // then takes out only the first copy.
  pFolders->push_back(WithSeparator(sFolder));
  return true;
  NOX_GUARD_END("nox::CResourceManager::AddResourceFolder")
}

bool CResourceManager::RemoveResourceFolder(const std::string& sFolder, const std::string& sTypeName) {
  NOX_GUARD
  std::list<std::string>* pFolders = FolderList(sTypeName);
  if (!pFolders) return false;
  // The argument is normalised as on insert, so the match works whether or not the caller wrote
  // the trailing separator.
  auto itFolder = std::find(pFolders->begin(), pFolders->end(), WithSeparator(sFolder));
  if (itFolder == pFolders->end()) return false;
  pFolders->erase(itFolder);
  return true;
  NOX_GUARD_END("nox::CResourceManager::RemoveResourceFolder")
}

bool CResourceManager::RemoveAllResourceFolders(const std::string& sTypeName) {
  NOX_GUARD
  std::list<std::string>* pFolders = FolderList(sTypeName);
  if (!pFolders) return false;
  pFolders->clear();
  return true;
  NOX_GUARD_END("nox::CResourceManager::RemoveAllResourceFolders")
}

// The first existing path wins and is written to pFound. Example: with default extension ".tex"
// and one type folder "a" plus separator, the name "wood" tries "wood.tex" (only when bAsGiven),
// then "a" plus separator plus "wood.tex", then each global folder. An unknown type, an empty name
// or one reaching kMaxPathBytes fails before any file is checked.
bool CResourceManager::FindFile(const std::string& sTypeName, const std::string& sFileName, bool bAsGiven,
                                std::string* pFound) {
  auto itType = m_Types.find(sTypeName);
  if (itType == m_Types.end() || sFileName.empty() || sFileName.size() >= kMaxPathBytes) return false;
  const SResourceType& type = itType->second;

  const std::string::size_type iSeparator = sFileName.find_last_of(kPathSeparator);
  const std::string sLast = iSeparator == std::string::npos ? sFileName : sFileName.substr(iSeparator + 1);
  // The extension is added only when the last component has no dot. A dot in a folder part does
  // not count, so "dir.v2" plus separator plus "wood" still gets the extension.
  const std::string sName = sLast.find('.') == std::string::npos ? sFileName + type.defaultExtension : sFileName;

  if (bAsGiven && FileExists(sName)) {
    *pFound = sName;
    return true;
  }
  const std::list<std::string>* searchOrder[] = {&type.folders, &m_Folders};
  for (const std::list<std::string>* pFolders : searchOrder) {
    for (const std::string& sFolder : *pFolders) {
      // A joined path that would reach the limit skips only this folder; later, shorter folders
      // are still tried.
      if (sFolder.size() + sName.size() >= kMaxPathBytes) continue;
      if (FileExists(sFolder + sName)) {
        *pFound = sFolder + sName;
        return true;
      }
    }
  }
  return false;
}

std::string CResourceManager::FindResourceFile(const std::string& sTypeName, const std::string& sFileName) {
  NOX_GUARD
  std::string sFound;
  return FindFile(sTypeName, sFileName, true, &sFound) ? sFound : std::string();
  NOX_GUARD_END("nox::CResourceManager::FindResourceFile")
}

std::string CResourceManager::FindContainedResourceFile(const std::string& sTypeName, const std::string& sFileName) {
  NOX_GUARD
  std::string sContained, sFound;
  if (!ContainedName(sFileName, &sContained)) return std::string();
  // bAsGiven is false, so a name read from inside a file is resolved only under the registered
  // folders, never relative to the working directory.
  return FindFile(sTypeName, sContained, false, &sFound) ? sFound : std::string();
  NOX_GUARD_END("nox::CResourceManager::FindContainedResourceFile")
}

// FollowContainedName does the component handling; its components are rejoined with
// kPathSeparator, and an empty result counts as failure. Example: "tex" and "wood.bmp" become
// "tex" plus separator plus "wood.bmp".
bool CResourceManager::ContainedName(const std::string& sFileName, std::string* pContained) {
  if (sFileName.empty() || sFileName.size() >= kMaxPathBytes) return false;
  std::vector<std::string> components;
  if (!win32sim::FollowContainedName(sFileName, &components)) return false;
  if (components.empty()) return false;
  std::string sContained = components[0];
  for (size_t i = 1; i < components.size(); ++i) sContained += kPathSeparator + components[i];
  *pContained = sContained;
  return true;
}

CResource* CResourceManager::GetResource(const std::string& sTypeName, const std::string& sFileName,
                                         int32_t iFlags, uint32_t iGroup) {
  NOX_GUARD
  SResourceSpec spec;
  // The resolved path, not the caller's text, becomes the key, so two spellings that resolve to
  // the same file share one resource.
  if (!FindFile(sTypeName, sFileName, true, &spec.fileName)) return nullptr;
  spec.type = sTypeName;
  spec.flags = iFlags;
  spec.group = iGroup;

  // This cannot insert a new type, because FindFile has already failed for unknown types.
  SResourceType& type = m_Types[sTypeName];
  // The reserved group skips the lookup, so every request for it makes a fresh object.
  if (iGroup != kReservedGroupID) {
    auto itResource = type.resources.find(spec);
    if (itResource != type.resources.end()) {
      ++itResource->second.refCount;
      return itResource->second.resource;
    }
  }

  CResource* pResource = nullptr;
  try {
    pResource = m_Factories[sTypeName](m_pDevice, spec);
  } catch (...) {
    return nullptr;  // a resource that cannot be made is reported as none
  }
  // A null factory result (the template factory uses nothrow new) is not cached, so a later
  // request tries again.
  if (!pResource) return nullptr;
  if (iGroup == kReservedGroupID) type.unshared.push_back(pResource);
  else type.resources[spec] = SResourceInfo{1, pResource};
  return pResource;
  NOX_GUARD_END("nox::CResourceManager::GetResource")
}

// Finds the entry through the spec the resource carries. Example: two GetResource calls with one
// spec give count 2; the first release returns true and keeps the resource, the second deletes it
// and erases the entry. A reserved-group resource is deleted on its single release.
bool CResourceManager::ReleaseResource(CResource* pResource) {
  NOX_GUARD
  if (!pResource) return false;
  // Copied, because the spec belongs to the resource, which may be deleted below.
  const SResourceSpec spec = *pResource->GetResourceSpec();
  auto itType = m_Types.find(spec.type);
  if (itType == m_Types.end()) return false;
  SResourceType& type = itType->second;

  if (spec.group == kReservedGroupID) {
    auto itUnshared = std::find(type.unshared.begin(), type.unshared.end(), pResource);
    if (itUnshared == type.unshared.end()) return false;
    type.unshared.erase(itUnshared);
    delete pResource;
    return true;
  }

  auto itResource = type.resources.find(spec);
  if (itResource == type.resources.end()) return false;
  if (--itResource->second.refCount > 0) return true;
  if (itResource->second.resource != pResource) NOX_RAISE("Data structure error");
  delete pResource;
  type.resources.erase(itResource);
  return true;
  NOX_GUARD_END("nox::CResourceManager::ReleaseResource")
}

// Only the shared map is scanned. The scan is linear because the map is ordered by file name
// first.
bool CResourceManager::HoldsGroup(const std::string& sTypeName, uint32_t iGroup) const {
  auto itType = m_Types.find(sTypeName);
  if (itType == m_Types.end()) return false;
  for (const auto& entry : itType->second.resources)
    if (entry.first.group == iGroup) return true;
  return false;
}

void CResourceManager::RemoveGroupResources(const std::string& sTypeName, uint32_t iGroup,
                                            const std::function<bool(const CResource*)>& keep) {
  NOX_GUARD
  auto itType = m_Types.find(sTypeName);
  if (itType == m_Types.end()) return;
  auto& resources = itType->second.resources;
  // erase hands back the next iterator, and the resource is deleted only after its entry is gone,
  // so the loop never touches a removed node.
  for (auto itResource = resources.begin(); itResource != resources.end();) {
    if (itResource->first.group != iGroup || (keep && keep(itResource->second.resource))) {
      ++itResource;
      continue;
    }
    CResource* pResource = itResource->second.resource;
    itResource = resources.erase(itResource);
    delete pResource;
  }
  NOX_GUARD_END("nox::CResourceManager::RemoveGroupResources")
}

size_t CResourceManager::GetNumResources(const std::string& sTypeName) const {
  auto itType = m_Types.find(sTypeName);
  // Shared and unshared resources are counted together.
  return itType == m_Types.end() ? 0 : itType->second.resources.size() + itType->second.unshared.size();
}

// Only shared entries carry counts, so a reserved-group spec reads 0.
uint32_t CResourceManager::GetRefCount(const SResourceSpec& spec) const {
  auto itType = m_Types.find(spec.type);
  if (itType == m_Types.end()) return 0;
  auto itResource = itType->second.resources.find(spec);
  return itResource == itType->second.resources.end() ? 0 : itResource->second.refCount;
}

} // namespace nox
