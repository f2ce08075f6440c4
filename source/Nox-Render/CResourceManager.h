// A cache of file-based resources per type, found through search folders and shared by
// (file, flags, group) with reference counts.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "CResource.h"

namespace nox {

class CRenderDevice;

class CResourceManager {
public:
  typedef std::function<CResource*(CRenderDevice*, const SResourceSpec&)> TFactory;

  explicit CResourceManager(CRenderDevice* pDevice);
  ~CResourceManager();

  // Registers a resource class constructed from (render device, spec). False, changing nothing,
  // when the name is registered already.
  template <typename TResource>
  bool AddResourceType(const std::string& sTypeName, const std::string& sDefaultExtension) {
    return AddResourceType(sTypeName, sDefaultExtension, [](CRenderDevice* pDevice, const SResourceSpec& spec) {
      return static_cast<CResource*>(new (std::nothrow) TResource(pDevice, spec));
    });
  }
  bool AddResourceType(const std::string& sTypeName, const std::string& sDefaultExtension, TFactory factory);
  // Without force, a type that still holds resources is kept; with force its resources are
  // deleted whatever their counts.
  bool RemoveResourceType(const std::string& sTypeName, bool bForce);

  // An empty type name means the global folders. Folders are stored with a trailing backslash.
  bool AddResourceFolder(const std::string& sFolder, const std::string& sTypeName);
  bool RemoveResourceFolder(const std::string& sFolder, const std::string& sTypeName);
  bool RemoveAllResourceFolders(const std::string& sTypeName);

  // The path the search finds, or the empty text. Names of the platform's path limit or longer
  // are not looked up.
  std::string FindResourceFile(const std::string& sTypeName, const std::string& sFileName);
  // For names that come from inside a file (a model's texture names): only inside the type's
  // folders and then the global ones, never as given, with "." components dropped and ".." taken
  // back on the name; the empty text when not found there, and at once when the name is absolute,
  // names a drive, climbs above its folder or is as long as the platform's path limit.
  std::string FindContainedResourceFile(const std::string& sTypeName, const std::string& sFileName);
  // The shared resource for this request, made when needed; null on any failure.
  CResource* GetResource(const std::string& sTypeName, const std::string& sFileName, int32_t iFlags,
                         uint32_t iGroup);
  // Drops one reference; the last one deletes the resource. False when it is not held here.
  bool ReleaseResource(CResource* pResource);

  // The reference count of the cached resource with this spec, 0 when there is none.
  uint32_t GetRefCount(const SResourceSpec& spec) const;
  // Whether a resource of the type and group is cached.
  bool HoldsGroup(const std::string& sTypeName, uint32_t iGroup) const;
  // Deletes every cached resource of the type and group that keep does not ask for, whatever
  // its count: for a group that is given up as a whole.
  void RemoveGroupResources(const std::string& sTypeName, uint32_t iGroup,
                            const std::function<bool(const CResource*)>& keep);
  // The number of cached resources of the type.
  size_t GetNumResources(const std::string& sTypeName) const;

  CResourceManager(const CResourceManager&) = delete;
  CResourceManager& operator=(const CResourceManager&) = delete;

private:
  struct SResourceInfo {
    uint32_t refCount;
    CResource* resource;
  };
  struct SResourceType {
    std::string defaultExtension;
    std::list<std::string> folders;
    std::map<SResourceSpec, SResourceInfo> resources;
    // Resources of the reserved group are never shared, so each one is tracked on its own.
    std::vector<CResource*> unshared;
  };

  bool FindFile(const std::string& sTypeName, const std::string& sFileName, bool bAsGiven, std::string* pFound);
  // The name contained in its folder, separated by backslashes; false when it is not.
  static bool ContainedName(const std::string& sFileName, std::string* pContained);
  std::list<std::string>* FolderList(const std::string& sTypeName);

  CRenderDevice* m_pDevice;
  std::map<std::string, TFactory> m_Factories;
  std::map<std::string, SResourceType> m_Types;
  std::list<std::string> m_Folders;
};

} // namespace nox
