// Windows file names on a case-sensitive file system.
#include "paths.h"

#include <dirent.h>

#include <climits>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxPathBytes = PATH_MAX;

// Folder listings one resolution may make. Real names need one per component; the bound only
// matters for a tree that offers many case variants of every folder.
constexpr int kMaxListings = 64;

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// `a` is as long as `b`.
bool SameIgnoringCase(const char* a, const std::string& b) {
  for (size_t i = 0; i < b.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::string Join(const std::string& prefix, const std::string& name) {
  if (prefix.empty()) return name;
  if (prefix.back() == '/') return prefix + name;
  return prefix + "/" + name;
}

// How many folders the working folder is below the root: more ".." than that stay at the root.
size_t WorkingFolderDepth() {
  std::error_code error;
  const fs::path current = fs::current_path(error);
  size_t depth = 0;
  if (!error)
    for (const fs::path& part : current.relative_path()) depth += part.empty() ? 0 : 1;
  return depth;
}

bool Exists(const std::string& path, bool wantFolder) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return false;
  return !wantFolder || fs::is_directory(status);
}

class CResolver {
public:
  explicit CResolver(const std::vector<std::string>& components) : m_Components(components) {}

  // Depth first over the candidates of each component, exact name first, so that a folder that
  // matches but lacks the rest of the path does not hide a sibling that has it.
  bool Resolve(const std::string& prefix, size_t index, size_t end, bool lastIsFolder, std::string* found) {
    if (index == end) {
      *found = prefix;
      return true;
    }
    const std::string& name = m_Components[index];
    const bool wantFolder = index + 1 < end || lastIsFolder;
    const std::string exact = Join(prefix, name);
    if (Exists(exact, wantFolder) && Resolve(exact, index + 1, end, lastIsFolder, found)) return true;
    if (name == "..") return false;
    if (++m_Listings > kMaxListings) return false;

    // Read with the C library's own calls: a game's folder is listed for every name looked up
    // in it that is not there as spelt, and a path object per entry made that cost several
    // times as much.
    std::vector<std::string> candidates;
    if (DIR* folder = opendir(prefix.empty() ? "." : prefix.c_str())) {
      while (const dirent* entry = readdir(folder)) {
        const size_t length = std::strlen(entry->d_name);
        if (length == name.size() && name.compare(entry->d_name) != 0 && SameIgnoringCase(entry->d_name, name))
          candidates.emplace_back(entry->d_name, length);
      }
      closedir(folder);
    }
    std::sort(candidates.begin(), candidates.end());
    for (const std::string& candidate : candidates) {
      const std::string path = Join(prefix, candidate);
      if (Exists(path, wantFolder) && Resolve(path, index + 1, end, lastIsFolder, found)) return true;
    }
    return false;
  }

private:
  const std::vector<std::string>& m_Components;
  int m_Listings = 0;
};

} // namespace

std::string win32sim::HostPath(const std::string& windowsPath) {
  std::string path(windowsPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  // No file has a longer name: nothing to look up, and the work below stays linear in the name.
  if (path.empty() || path.size() >= kMaxPathBytes) return path;

  // The name as Windows reads it: "." components dropped and ".." taken back on the name itself,
  // not through links on the disk; above the root (or as far up as the working folder goes) there
  // is nothing more to climb.
  const bool absolute = path.front() == '/';
  const bool trailingSlash = path.back() == '/';
  std::vector<std::string> components;
  size_t climbs = 0;  // leading ".." of a relative name
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, slash - start);
    start = slash + 1;
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      components.push_back(name);
    } else if (components.size() > climbs) {
      components.pop_back();
    } else if (!absolute) {
      components.push_back(name);
      ++climbs;
    }
  }
  if (climbs > 0) {
    const size_t depth = WorkingFolderDepth();
    if (climbs > depth) components.erase(components.begin(), components.begin() + long(climbs - depth));
  }
  const std::string root = absolute ? "/" : "";
  std::string normal = root;
  for (size_t i = 0; i < components.size(); ++i) normal += (i ? "/" : "") + components[i];
  if (normal.empty()) normal = ".";
  if (trailingSlash && normal.back() != '/') normal += '/';
  if (components.empty() || Exists(normal, false)) return normal;

  std::string found;
  if (CResolver(components).Resolve(root, 0, components.size(), trailingSlash, &found))
    return trailingSlash ? found + "/" : found;
  // A name that does not exist yet: its folders may still be spelt in another case.
  if (components.size() > 1 && CResolver(components).Resolve(root, 0, components.size() - 1, true, &found))
    return Join(found, components.back()) + (trailingSlash ? "/" : "");
  return normal;
}

bool win32sim::FollowContainedName(const std::string& name, std::vector<std::string>* components) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))) return false;
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find_first_of("\\/", start), name.size());
    const std::string part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (components->empty()) return false;
      components->pop_back();
      continue;
    }
    components->push_back(part);
  }
  return true;
}
