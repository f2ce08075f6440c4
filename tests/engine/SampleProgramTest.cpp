// The example program, run as a user runs it: from another folder, headless, for a few frames.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <string>

#include "EngineFixture.h"

namespace {

// Runs the command in the folder; its exit code, or -1 when it did not exit normally.
int RunIn(const std::filesystem::path& folder, const std::string& sCommand) {
  const int iStatus = std::system(("cd '" + folder.string() + "' && " + sCommand + " >/dev/null 2>&1").c_str());
  return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

} // namespace

using SampleProgramTest = EngineTest;

TEST_F(SampleProgramTest, HelloDrawsItsCratesSpriteAndTextAndSavesTheLastFrame) {
  const std::string sHello = VELA_HELLO;
  ASSERT_EQ(0, RunIn(m_Folder, "'" + sHello + "' --frames 5 --screenshot shot.png"));
  int iWidth = 0, iHeight = 0, iChannels = 0;
  ASSERT_TRUE(ReadPng(PathOf("shot.png"), &iWidth, &iHeight, &iChannels)) << "the screenshot is where it was asked for";
  EXPECT_EQ(1280, iWidth);
  EXPECT_EQ(720, iHeight);

  SFrame frame;
  frame.width = iWidth;
  frame.height = iHeight;
  frame.rgba = ReadPngPixels(PathOf("shot.png"));
  ASSERT_EQ(size_t(iWidth) * size_t(iHeight) * 4, frame.rgba.size());
  // The crates fill the middle of the window, the text its top left, the badge its top right.
  const SInkBox crates = [&] {
    SInkBox box;
    for (int y = 200; y < 520; ++y) {
      for (int x = 0; x < iWidth; ++x) {
        const std::array<int, 4> p = frame.At(x, y);
        if (p[0] == 0xC0 && p[1] == 0xC0 && p[2] == 0xC0) continue;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x);
        ++box.count;
      }
    }
    return box;
  }();
  EXPECT_GT(crates.count, 20000);
  EXPECT_LT(crates.left, 400);
  EXPECT_GT(crates.right, 880);
  std::set<uint32_t> colours;
  for (int y = 200; y < 520; y += 2) {
    for (int x = 0; x < iWidth; x += 2) {
      const std::array<int, 4> p = frame.At(x, y);
      colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]));
    }
  }
  EXPECT_GT(colours.size(), 20u) << "textured crates, not flat shapes";
  EXPECT_GT(InkOf(frame, 0xC0C0C0).count, crates.count) << "text and badge besides";
  EXPECT_PIXEL(frame, 1224, 44, 250, 210, 40, 8);  // the middle of the badge
}

TEST_F(SampleProgramTest, HelloRefusesOptionsItDoesNotKnow) {
  const std::string sHello = "'" + std::string(VELA_HELLO) + "'";
  for (const char* sOptions : {"--frames 0", "--screenshot a.png", "--engine other", "--fast"}) {
    EXPECT_EQ(2, RunIn(m_Folder, sHello + " " + sOptions)) << sOptions;
  }
}
