// The game program itself, started as a person starts it: its command line, and a game played
// by the built-in player on the core back end without a display, to its screenshot.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "GameProgram.h"

namespace {

TEST(GameProgram, AnswersItsCommandLine) {
  struct SCase {
    std::vector<std::string> args;
    int iExitCode;
    const char* szSays;
  };
  const SCase cases[] = {
      {{"--help"}, 0, "--screenshot FILE"},
      {{"--frames", "0"}, 2, "--frames needs a whole number"},
      {{"--engine", "dx9"}, 2, "--engine takes nox or irrlicht"},
      {{"--fast"}, 2, "unknown option --fast"},
  };
  for (const SCase& c : cases) {
    const gametest::SGameRun run = gametest::RunGame(VELA_WORMS_PROGRAM, c.args);
    EXPECT_EQ(c.iExitCode, run.iExitCode) << c.args[0];
    EXPECT_NE(std::string::npos, run.sOutput.find(c.szSays)) << run.sOutput;
  }
}

TEST(GameProgram, AutoplayedGameShowsTheSceneAndItsCounters) {
  const std::string sShot = (std::filesystem::temp_directory_path() / "vela-game.png").string();
  gametest::ExpectAutoplayedGameShowsTheScene(VELA_WORMS_PROGRAM, "nox", 600, sShot);
}

// The shipped program under the stand-in's long-run faults: the device lost every 60 frames
// (with Direct3D's strict Reset) and every second texture or buffer made during play refused.
TEST(GameProgram, APlayedGameSurvivesLostDevicesAndRefusedVideoMemory) {
  setenv("VELA_D3D9_LOSE_EVERY", "60", 1);
  setenv("VELA_D3D9_STRICT_RESET", "1", 1);
  setenv("VELA_D3D9_REFUSE_EVERY", "2", 1);
  const gametest::SGameRun run = gametest::RunGame(VELA_WORMS_PROGRAM, {"--autoplay", "--frames", "200"});
  unsetenv("VELA_D3D9_LOSE_EVERY");
  unsetenv("VELA_D3D9_STRICT_RESET");
  unsetenv("VELA_D3D9_REFUSE_EVERY");
  EXPECT_EQ(0, run.iExitCode) << run.sOutput;
  EXPECT_EQ(200, run.iFrames);
  const size_t iAt = run.sOutput.find("Direct3D 9 stand-in: ");
  ASSERT_NE(std::string::npos, iAt) << run.sOutput;
  unsigned long long iPresented = 0, iLosses = 0, iSurvived = 0, iRefused = 0;
  ASSERT_EQ(4, std::sscanf(run.sOutput.c_str() + iAt,
                           "Direct3D 9 stand-in: %llu frames presented, %llu device losses, %llu resets survived, "
                           "%llu allocations refused",
                           &iPresented, &iLosses, &iSurvived, &iRefused))
      << run.sOutput;
  EXPECT_EQ(3u, iLosses);
  EXPECT_EQ(3u, iSurvived);
  EXPECT_EQ(197u, iPresented) << "every frame but the three that found the device lost";
}

} // namespace
