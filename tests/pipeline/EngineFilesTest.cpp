// Where the engine finds the files it brings along: its own folders, and for the render processes'
// shader files the working folder first, so that a program needs no copy of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "EngineFiles.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

class EngineFilesTest : public testing::Test {
protected:
  void SetUp() override {
    m_Previous = fs::current_path();
    m_Root = fs::path(testing::TempDir()) / ("vela-engine-files-" + std::to_string(getpid()));
    for (const char* sFolder : {"work", "share", "libraries"}) fs::create_directories(m_Root / sFolder);
    fs::current_path(m_Root / "work");
  }
  void TearDown() override {
    nox::SetEngineFolders();
    fs::current_path(m_Previous);
    fs::remove_all(m_Root);
  }
  void Write(const fs::path& path) { std::ofstream(path) << "// " << path.string() << "\n"; }

  fs::path m_Previous;
  fs::path m_Root;
};

} // namespace

TEST_F(EngineFilesTest, TheWorkingFolderWinsThenTheFoldersInTheirOrder) {
  const std::vector<std::string> folders = {(m_Root / "share").string(), (m_Root / "libraries").string()};
  nox::SetEngineFolders(&folders);
  // In no folder: the name as given, for the compiler to report as missing.
  EXPECT_EQ("Diffuse.vsh", nox::FindShaderFile("Diffuse.vsh"));
  EXPECT_EQ("", nox::FindEngineFile("Diffuse.vsh"));
  Write(m_Root / "libraries" / "Diffuse.vsh");
  EXPECT_EQ((m_Root / "libraries" / "Diffuse.vsh").string(), nox::FindShaderFile("Diffuse.vsh"));
  Write(m_Root / "share" / "Diffuse.vsh");
  EXPECT_EQ((m_Root / "share" / "Diffuse.vsh").string(), nox::FindShaderFile("Diffuse.vsh"));
  Write("Diffuse.vsh");
  EXPECT_EQ("Diffuse.vsh", nox::FindShaderFile("Diffuse.vsh"));
  // Other files of the engine are its own: the working folder has no say.
  EXPECT_EQ((m_Root / "share" / "Diffuse.vsh").string(), nox::FindEngineFile("Diffuse.vsh"));
  // A folder, not a file, of that name is passed over.
  fs::create_directories(m_Root / "share" / "Col.psh");
  Write(m_Root / "libraries" / "Col.psh");
  EXPECT_EQ((m_Root / "libraries" / "Col.psh").string(), nox::FindShaderFile("Col.psh"));
}

TEST_F(EngineFilesTest, TheEnginesFoldersAreItsDataFolderThenItsLibrariesFolder) {
  // The test program lies in the build folder beside the shader compiler's library, as the build
  // keeps the shader files.
  const fs::path build = fs::canonical("/proc/self/exe").parent_path();
  const std::vector<std::string> folders = nox::EngineFolders();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ((build.parent_path() / "share" / "vela").string(), folders.front());
  EXPECT_EQ(build.string(), folders.back());
  for (const char* sFile : {"Diffuse.vsh", "DiffuseTex.vsh", "Col.psh", "ColTex.psh"})
    EXPECT_EQ((build / sFile).string(), nox::FindShaderFile(sFile));
}

TEST_F(EngineFilesTest, AllNamesTheFolderEachFileCameFromOnce) {
  const std::vector<std::string> folders = {(m_Root / "share").string()};
  nox::SetEngineFolders(&folders);
  Write(m_Root / "share" / "ColTex.psh");
  CLogRecorder log(true);
  nox::FindShaderFile("ColTex.psh");
  nox::FindShaderFile("ColTex.psh");
  nox::FindShaderFile("Nowhere.psh");
  Write("Col.psh");
  nox::FindShaderFile("Col.psh");
  EXPECT_EQ("Shader file ColTex.psh: from " + folders[0] +
                "\nShader file Nowhere.psh: in no folder\nShader file Col.psh: from the working folder\n",
            log.Text());
}
