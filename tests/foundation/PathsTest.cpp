// Windows file names on a case-sensitive file system: which file each spelling opens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "paths.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

// A tree as a game made on Windows might ship it: names in several cases, two files that differ
// only in case, and two folders that do, of which only the second holds the shader.
class HostPaths : public ::testing::Test {
protected:
  void SetUp() override {
    m_Root = fs::temp_directory_path() / ("vela-paths-" + std::to_string(::getpid()));
    for (const char* sFile : {"Media/F15.BMP", "Media/Ground.x", "Media/ground.X", "SHADERS/Other.txt",
                              "Shaders/Diffuse.vsh", "Media/Sub/Deep.png"}) {
      fs::create_directories((m_Root / sFile).parent_path());
      std::ofstream(m_Root / sFile) << sFile;
    }
  }
  void TearDown() override { fs::remove_all(m_Root); }

  fs::path m_Root;
};

TEST_F(HostPaths, EachComponentFallsBackToACaseInsensitiveMatch) {
  const struct {
    const char* given;
    const char* found;
  } cases[] = {
      {"Media\\F15.BMP", "Media/F15.BMP"},                    // exact
      {"Media\\F15.bmp", "Media/F15.BMP"},                    // the file's case
      {"MEDIA\\f15.Bmp", "Media/F15.BMP"},                    // the folder's as well
      {"media/sub\\DEEP.PNG", "Media/Sub/Deep.png"},          // either separator
      {"Media\\ground.X", "Media/ground.X"},                  // an exact name wins over its twin
      {"Media\\Ground.x", "Media/Ground.x"},
      {"Media\\GROUND.X", "Media/Ground.x"},                  // twins: the byte-wise smallest
      {"shaders\\diffuse.VSH", "Shaders/Diffuse.vsh"},        // the first folder lacks it: the next
      {"Media\\.\\f15.bmp", "Media/F15.BMP"},               // "." components go
      {"Media\\..\\media\\f15.bmp", "Media/F15.BMP"},      // ".." takes back the one before
      {"MEDIA\\", "Media/"},                                  // a folder
      {"media\\New.txt", "Media/New.txt"},                    // to be made: its folder is resolved
      {"Missing\\f15.bmp", "Missing/f15.bmp"},                // nothing to resolve
      {"Media\\F15.BMP\\x", "Media/F15.BMP/x"},               // a file is no folder
  };
  const std::string sRoot = m_Root.string();
  for (const auto& c : cases)
    EXPECT_EQ(sRoot + "/" + c.found, win32sim::HostPath(sRoot + "\\" + c.given)) << c.given;
  EXPECT_EQ("", win32sim::HostPath(""));
}

TEST_F(HostPaths, RelativeNamesResolveFromTheWorkingDirectory) {
  const fs::path old = fs::current_path();
  fs::current_path(m_Root);
  EXPECT_EQ("Media/F15.BMP", win32sim::HostPath("media\\f15.bmp"));
  EXPECT_EQ("Media/F15.BMP", win32sim::HostPath(".\\MEDIA\\F15.bmp"));
  // More ".." than the working folder is deep climb no higher than the root.
  std::string climb, up;
  for (int i = 0; i < 100; ++i) climb += "..\\";
  for (const fs::path& part : m_Root.relative_path())
    if (!part.empty()) up += "../";
  EXPECT_EQ(up + m_Root.relative_path().string() + "/Media/F15.BMP",
            win32sim::HostPath(climb + m_Root.relative_path().string() + "\\media\\f15.bmp"));
  EXPECT_TRUE(PathFileExistsA(".\\media\\SUB\\deep.png"));
  EXPECT_FALSE(PathFileExistsA(".\\media\\deep.png"));
  fs::current_path(old);
}

TEST_F(HostPaths, PathFileExistsMatchesAsWindowsDoes) {
  const std::string sRoot = m_Root.string();
  EXPECT_TRUE(PathFileExistsA((sRoot + "\\MEDIA\\f15.bmp").c_str()));
  EXPECT_TRUE(PathFileExistsA((sRoot + "\\media").c_str()));
  EXPECT_FALSE(PathFileExistsA((sRoot + "\\media\\f16.bmp").c_str()));
  EXPECT_FALSE(PathFileExistsA(nullptr));
}

// Names are read as Windows reads them, on the name alone, before any file is looked at; a name
// as long as the platform's limit is not looked up at all.
TEST_F(HostPaths, DotsAreReadOnTheNameAndLongNamesAreNotLookedUp) {
  const std::string sRoot = m_Root.string();
  std::string dots;
  for (int i = 0; i < 1900; ++i) dots += ".\\";
  const struct {
    std::string given;
    std::string found;
  } cases[] = {
      {sRoot + "\\Media\\.\\.\\F15.BMP", sRoot + "/Media/F15.BMP"},
      {sRoot + "\\Media\\Missing\\..\\f15.bmp", sRoot + "/Media/F15.BMP"},      // a folder that is not there
      {sRoot + "\\Media\\F15.BMP\\..\\Ground.x", sRoot + "/Media/Ground.x"},     // nor one that is a file
      {sRoot + "\\" + dots + "media\\f15.bmp", sRoot + "/Media/F15.BMP"},           // 3.8 kB of "./"
      {"/../../.." + sRoot + "/Media/F15.BMP", sRoot + "/Media/F15.BMP"},            // nothing above the root
      {sRoot + "\\" + std::string(5000, 'a'), sRoot + "/" + std::string(5000, 'a')},  // no such name
  };
  for (const auto& c : cases) EXPECT_EQ(c.found, win32sim::HostPath(c.given)) << c.given.substr(0, 200);
  EXPECT_FALSE(PathFileExistsA((sRoot + "\\" + dots + dots + "media\\f15.bmp").c_str()));  // past the limit
}

} // namespace
