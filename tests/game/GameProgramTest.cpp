// The program around the game: its command line, the play session and the built-in player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AutoPlayer.h"
#include "GameOptions.h"
#include "PlaySession.h"
#include "ScriptedEngine.h"
#include "WormGame.h"

namespace {

TEST(GameOptionsTest, ReadsEveryOption) {
  worms::SGameOptions options;
  std::string sError;
  ASSERT_TRUE(worms::ParseGameOptions(
      {"--frames", "600", "--screenshot", "shot.png", "--autoplay", "--engine", "irrlicht"}, &options, &sError))
      << sError;
  EXPECT_EQ(600, options.iFrames);
  EXPECT_EQ("shot.png", options.sScreenshotFile);
  EXPECT_TRUE(options.bAutoPlay);
  EXPECT_EQ(vel::kIrrlichtEngine, options.iEngineKind);
  EXPECT_FALSE(options.bHelp);

  // The same options struct is parsed again here, so these checks pass only if ParseGameOptions
  // resets every field to its default first: with no arguments that is 0 frames, the nox engine
  // and no autoplay.
  ASSERT_TRUE(worms::ParseGameOptions({}, &options, &sError));
  EXPECT_EQ(0, options.iFrames);
  EXPECT_EQ(vel::kNoxEngine, options.iEngineKind);
  EXPECT_FALSE(options.bAutoPlay);
  ASSERT_TRUE(worms::ParseGameOptions({"--engine", "nox", "--help"}, &options, &sError));
  EXPECT_TRUE(options.bHelp);
}

// Each case fails a different way: a value is missing, zero, negative, trailing junk, too big for
// an int, an empty file name, an unknown engine, an unknown option, or a word with no dashes.
TEST(GameOptionsTest, RefusesWhatMakesNoSense) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frames"},         {"--frames", "0"},  {"--frames", "-3"},          {"--frames", "12x"},
      {"--frames", "99999999999"}, {"--screenshot"}, {"--screenshot", ""},   {"--engine"},
      {"--engine", "dx9"},  {"--fast"},         {"frames"},
  };
  for (const std::vector<std::string>& args : cases) {
    worms::SGameOptions options;
    std::string sError;
    // Several cases share the same first word, so args[0] only narrows down which case failed.
    EXPECT_FALSE(worms::ParseGameOptions(args, &options, &sError)) << args[0];
    EXPECT_FALSE(sError.empty());
  }
}

TEST(GameOptionsTest, UsageNamesEveryOptionAndTheKeys) {
  const std::string sUsage = worms::GameUsage();
  for (const char* szWord : {"--frames N", "--screenshot FILE", "--autoplay", "--engine nox|irrlicht", "--help",
                             "Space", "Escape"}) {
    EXPECT_NE(std::string::npos, sUsage.find(szWord)) << szWord;
  }
}

class SessionTest : public ::testing::Test {
protected:
  // The hook records whether the engine had already stopped and how many frames it had drawn when
  // the hook ran.
  void SetUp() override {
    session.SetStopHook([this] {
      ++iHookRuns;
      bStoppedAtHook = engine.WasStopped();
      iFramesAtHook = engine.FramesDrawn();
    });
    game.Start();
  }

  // The declaration order is also the construction order: the session needs the engine and the
  // game needs the session, so reordering these members would hand out pointers to unbuilt
  // objects.
  scripted::CEngine engine;
  worms::CPlaySession session{&engine};
  worms::CWormGame game{&session};
  int iHookRuns = 0;
  // These start opposite to the expected values, so a hook that never ran cannot pass.
  bool bStoppedAtHook = true;
  int iFramesAtHook = -1;
};

TEST_F(SessionTest, TheStopHookSeesTheLastFrameBeforeTheEngineStops) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(game.RunFrame());
  session.Stop();
  // A second Stop must not run the hook again.
  session.Stop();
  EXPECT_FALSE(game.RunFrame());
  EXPECT_EQ(1, iHookRuns);
  EXPECT_FALSE(bStoppedAtHook);
  EXPECT_EQ(3, iFramesAtHook);
  EXPECT_EQ(3, session.FrameCount());
  EXPECT_TRUE(engine.WasDeleted());
}

TEST_F(SessionTest, TheStopHookAlsoRunsWhenTheWindowIsClosedOrEscapeIsPressed) {
  ASSERT_TRUE(game.RunFrame());
  engine.CloseWindow();
  EXPECT_FALSE(game.RunFrame());
  EXPECT_EQ(1, iHookRuns);

  // A fresh engine and session, because the first pair is already stopped.
  scripted::CEngine engine2;
  worms::CPlaySession session2(&engine2);
  int iRuns = 0;
  session2.SetStopHook([&] { ++iRuns; });
  worms::CWormGame game2(&session2);
  game2.Start();
  session2.Stop();  // nothing drawn yet: nothing to save
  EXPECT_EQ(0, iRuns);
}

// The player adds its keys to the person's, through the same queries the game makes; the
// person can still quit.
TEST_F(SessionTest, ThePersonsKeysStillWorkWhileThePlayerPlays) {
  // The player reads the game it is given, and the session merges its keys with the engine's.
  worms::CAutoPlayer player(game);
  session.SetAutoPlayer(&player);
  ASSERT_TRUE(game.RunFrame());
  engine.KeyDown(worms::kKeyEscape);
  ASSERT_TRUE(game.RunFrame());
  EXPECT_TRUE(engine.WasStopped());
  EXPECT_FALSE(game.RunFrame());
}

// A minute of play at 60 frames a second: the player aims, fires and hits, and the counters show it.
TEST(AutoPlayerTest, AMinuteOfAutoplayFiresAndHits) {
  scripted::CEngine engine;
  // A fixed step of 1/60 s makes 3600 frames exactly one minute of game time.
  engine.SetElapsed(1.0f / 60.0f);
  worms::CPlaySession session(&engine);
  worms::CWormGame game(&session);
  worms::CAutoPlayer player(game);
  session.SetAutoPlayer(&player);
  game.Start();
  engine.SetRecording(false);
  int iFramesTurning = 0;
  // The loop ends early if the game is over before the minute is up.
  for (int i = 0; i < 3600 && game.GameState() != worms::kGameOver; ++i) {
    ASSERT_TRUE(game.RunFrame());
    // Counts frames where the player holds comma or full stop, which shows that it turns and does
    // not only fire.
    if (player.IsKeyDown(worms::kKeyComma) || player.IsKeyDown(worms::kKeyFullStop)) ++iFramesTurning;
  }
  int iSegmentHits = 0;
  // Adds up each segment's state across all kNumSegments.
  for (int k = 0; k < worms::kNumSegments; ++k) iSegmentHits += game.SegmentState(k);
  EXPECT_GE(game.ShotsFired(), 10);
  EXPECT_GT(iFramesTurning, 0);
  EXPECT_GE(iSegmentHits, 9) << "shots " << game.ShotsFired();
  EXPECT_GE(game.WormsDestroyed(), 3);
}

} // namespace
