#include "EngineFiles.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "Log.h"

// The data folder as seen from the library folder, set by the build from the install layout.
#ifndef VELA_DATA_FROM_LIBRARIES
#define VELA_DATA_FROM_LIBRARIES "../share"
#endif

namespace nox {

namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The folders of the engine's own libraries: the object this code is linked into (the shared
// engine library, or the program when the engine is linked statically) and the shader compiler's
// library, which is shared in every build and lies beside the engine library when installed.
std::vector<fs::path> LibraryFolders() {
  std::vector<fs::path> folders;
  const auto add = [&folders](const char* sObject) {
    if (!sObject || !*sObject) return;
    std::error_code error;
    fs::path folder = fs::canonical(fs::path(sObject), error).parent_path();
    if (error || folder.empty()) return;
    for (const fs::path& known : folders)
      if (known == folder) return;
    folders.push_back(folder);
  };
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&LibraryFolders), &info) != 0) add(info.dli_fname);
  dl_iterate_phdr(
      [](dl_phdr_info* pInfo, size_t, void* pAdd) {
        const char* sName = pInfo->dlpi_name;
        const char* sBase = sName ? std::strrchr(sName, '/') : nullptr;
        if (sBase && std::strncmp(sBase + 1, "libvela_hlsl.so", 15) == 0)
          (*static_cast<decltype(add)*>(pAdd))(sName);
        return 0;
      },
      const_cast<void*>(static_cast<const void*>(&add)));
  return folders;
}

std::vector<std::string> OwnFolders() {
  const std::vector<fs::path> libraries = LibraryFolders();
  std::vector<std::string> folders;
  for (const fs::path& library : libraries)
    folders.push_back((library / VELA_DATA_FROM_LIBRARIES / "vela").lexically_normal().string());
  for (const fs::path& library : libraries) folders.push_back(library.string());
  return folders;
}

std::vector<std::string>& Folders() {
  static std::vector<std::string> folders = OwnFolders();
  return folders;
}

} // namespace

std::vector<std::string> EngineFolders() {
  return Folders();
}

void SetEngineFolders(const std::vector<std::string>* pFolders) {
  Folders() = pFolders ? *pFolders : OwnFolders();
}

std::string FindEngineFile(const std::string& sName) {
  for (const std::string& sFolder : Folders()) {
    const fs::path path = fs::path(sFolder) / sName;
    if (IsFile(path)) return path.string();
  }
  return std::string();
}

std::string FindShaderFile(const std::string& sName) {
  std::string sFound = IsFile(sName) ? sName : FindEngineFile(sName);
  // Which folder won, once per file and place, for VELA_LOG=all.
  static std::set<std::pair<std::string, std::string>> said;
  if (said.insert({sName, sFound}).second) {
    if (sFound.empty()) gLog.Printf("Shader file %s: in no folder\n", sName.c_str());
    else if (sFound == sName) gLog.Printf("Shader file %s: from the working folder\n", sName.c_str());
    else gLog.Printf("Shader file %s: from %s\n", sName.c_str(), fs::path(sFound).parent_path().c_str());
  }
  return sFound.empty() ? sName : sFound;
}

} // namespace nox
