// Irrlicht's X loader looks a material's texture names up itself, as the file writes them (as
// given, beside the model, then in the working folder), so a model naming "/etc/passwd" or
// "../../../secret.png" would have it open that file. While such a model loads, the back end puts
// this guard in front of Irrlicht's file system: a file may be opened only inside the given
// folders (the media folders and the model's own); any other is answered with an empty file,
// which no picture loader takes, so the disk is never asked and the material stays untextured.
#pragma once

#include <irrlicht.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vel {

// True when the file the name leads to (relative to the working folder, "." and ".." and links
// followed) lies inside one of the folders, also named with links followed.
bool LiesInside(const std::string& sNativePath, const std::vector<std::filesystem::path>& canonicalFolders);

// Installed for its lifetime; every open of a file outside the folders is refused, with
// "Can't find/load texture: <name>" on standard output when such a file exists.
class CContainedReads {
public:
  CContainedReads(irr::io::IFileSystem* pFileSystem, const std::vector<std::string>& nativeFolders);
  ~CContainedReads();
  CContainedReads(const CContainedReads&) = delete;
  CContainedReads& operator=(const CContainedReads&) = delete;

private:
  irr::io::IFileSystem* m_pFileSystem;
  irr::io::IFileArchive* m_pGuard;
};

} // namespace vel
