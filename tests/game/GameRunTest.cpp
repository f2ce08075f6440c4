// The game program itself, started as a person starts it: its command line, and a game played
// by the built-in player on the core back end without a display, to its screenshot.
#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
