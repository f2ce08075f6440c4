#include "IrrlichtContainedReads.h"

#include <climits>
#include <system_error>
#include <utility>

#include "Log.h"

namespace vel {

namespace fs = std::filesystem;

namespace {

// Where a name leads, links followed; empty when it cannot be told (a name past the path limit
// names no file anyway).
fs::path Destination(const std::string& sNativePath) {
  if (sNativePath.size() >= PATH_MAX) return fs::path();
  std::error_code error;
  const fs::path absolute = fs::absolute(sNativePath.empty() ? std::string(".") : sNativePath, error);
  if (error) return fs::path();
  fs::path where = fs::weakly_canonical(absolute, error);
  if (error) return fs::path();
  // "/media/" and "/media" are one folder.
  if (!where.has_filename() && where.has_parent_path()) where = where.parent_path();
  return where;
}

// Put in front of the file system's own lookup, which asks its archives first: a name that lies
// inside the folders is left to the disk (no answer here), any other gets an empty file.
class CGuardArchive : public irr::io::IFileArchive {
public:
  CGuardArchive(irr::io::IFileSystem* pFileSystem, std::vector<fs::path> folders)
      : m_pFileSystem(pFileSystem), m_Folders(std::move(folders)),
        m_pNoFiles(pFileSystem->createEmptyFileList("", true, true)) {}
  ~CGuardArchive() override {
    if (m_pNoFiles) m_pNoFiles->drop();
  }

  irr::io::IReadFile* createAndOpenFile(const irr::io::path& filename) override {
    const std::string sName = filename.c_str();
    if (sName.empty() || LiesInside(sName, m_Folders)) return nullptr;
    std::error_code error;
    if (fs::exists(sName, error))
      nox::gLog.Warn(2, ("Can't find/load texture: " + sName + " (outside the media folders)").c_str());
    // A file that no picture loader takes. Not an empty one: the TGA loader looks for its footer
    // 26 bytes before the end, and Irrlicht's memory file reads from before its start when asked
    // to seek there.
    static char s_Nothing[64] = {};
    return m_pFileSystem->createMemoryReadFile(s_Nothing, sizeof s_Nothing, filename, false);
  }
  irr::io::IReadFile* createAndOpenFile(irr::u32) override { return nullptr; }
  // Lists nothing, so the file system's existence test still asks the disk (a test, not an open).
  const irr::io::IFileList* getFileList() const override { return m_pNoFiles; }

private:
  irr::io::IFileSystem* m_pFileSystem;
  std::vector<fs::path> m_Folders;
  irr::io::IFileList* m_pNoFiles;
};

} // namespace

bool LiesInside(const std::string& sNativePath, const std::vector<fs::path>& canonicalFolders) {
  const fs::path where = Destination(sNativePath);
  if (where.empty()) return false;
  for (const fs::path& folder : canonicalFolders) {
    if (folder.empty()) continue;
    auto itFolder = folder.begin();
    auto itWhere = where.begin();
    for (; itFolder != folder.end() && itWhere != where.end() && *itFolder == *itWhere; ++itFolder, ++itWhere) {
    }
    if (itFolder == folder.end()) return true;
  }
  return false;
}

CContainedReads::CContainedReads(irr::io::IFileSystem* pFileSystem, const std::vector<std::string>& nativeFolders)
    : m_pFileSystem(pFileSystem), m_pGuard(nullptr) {
  std::vector<fs::path> folders;
  for (const std::string& sFolder : nativeFolders) {
    const fs::path folder = Destination(sFolder);
    if (!folder.empty()) folders.push_back(folder);
  }
  // The first reference goes to the file system, which takes an archive without grabbing it and
  // drops it on removal; the second is ours.
  m_pGuard = new CGuardArchive(pFileSystem, std::move(folders));
  m_pGuard->grab();
  // Last of the archives: what an archive the program added holds is still found there; only
  // the disk is fenced.
  if (!m_pFileSystem->addFileArchive(m_pGuard)) m_pGuard->drop();
}

CContainedReads::~CContainedReads() {
  m_pFileSystem->removeFileArchive(m_pGuard);
  m_pGuard->drop();
}

} // namespace vel
