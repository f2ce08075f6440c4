#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameFixture.h"

namespace {

using worms::kKeyC;
using worms::kKeyComma;
using worms::kKeyDown;
using worms::kKeyEscape;
using worms::kKeyP;
using worms::kKeySpace;
using worms::kKeyUp;
using worms::kKeyZ;

// The engine-level calls of the log, in order: what the game asked of the engine itself.
std::vector<std::string> EngineCalls(const scripted::CEngine& engine, const std::string& sPrefix) {
  std::vector<std::string> calls;
  for (const std::string& sCall : engine.Calls()) {
    if (sCall.rfind(sPrefix, 0) == 0) calls.push_back(sCall);
  }
  return calls;
}

void ExpectAt(vel::IModel* pModel, float fX, float fY, float fZ) {
  ASSERT_NE(nullptr, pModel);
  EXPECT_NEAR(fX, pModel->GetWorldX(), 1e-3f);
  EXPECT_NEAR(fY, pModel->GetWorldY(), 1e-3f);
  EXPECT_NEAR(fZ, pModel->GetWorldZ(), 1e-3f);
}

// --- start-up -----------------------------------------------------------------------------------

TEST_F(GameTest, StartUpBuildsTheSceneInOrder) {
  const std::vector<std::string> expected = {
      "engine.StartWindowed(1280, 720)",
      "engine.AddMediaFolder(.\\Media)",
      "engine.CreateFont(Arial, 82) -> font1",
      "engine.CreateFont(Arial, 36) -> font2",
      "engine.CreateFont(Arial, 36) -> font3",
      "engine.CreateFont(Arial, 36) -> font4",
      "engine.CreateCamera(0, 0, 75, -75) -> camera0",
      "engine.LoadMesh(Ground.x)",
      "engine.LoadMesh(Skybox_SciFi.x)",
      "engine.LoadMesh(Marble.x)",
      "engine.LoadMesh(Dummy.x)",
      "engine.LoadMesh(Arrow.x)",
      "engine.LoadMesh(Segment.x)",
      "engine.LoadMesh(Bush.x)",
      "engine.LoadMesh(Mushroom.x)",
      "engine.LoadMesh(Barrier.x)",
  };
  EXPECT_EQ(expected, EngineCalls(engine, "engine."));
  EXPECT_NEAR(25.0f, Camera()->TiltDegrees(), 1e-3f);
  ExpectAt(engine.Mesh("Ground.x")->Models()[0], 0, 0, 0);
  ExpectAt(engine.Mesh("Skybox_SciFi.x")->Models()[0], 0, -1000, 0);
  ExpectAt(game.Marble(), 0, 2, 0);
  ExpectAt(game.Launcher(), 0, 2, 0);
  // The arrow hangs 10 behind the launcher.
  EXPECT_EQ(Scripted(game.Launcher()), Scripted(game.Arrow())->ParentNode());
  ExpectAt(game.Arrow(), 0, 2, -10);
}

TEST_F(GameTest, StartUpPlacesWormMushroomsBushesAndBarriers) {
  for (int k = 0; k < worms::kNumSegments; ++k) {
    ExpectAt(game.Segment(k), 15.0f - 10.0f * k, 10, 200);
    EXPECT_EQ(std::vector<std::string>{"wormskin.jpg"}, Scripted(game.Segment(k))->SkinHistory());
  }
  const float kMushrooms[10][2] = {{44.1f, 19.1f},  {-44.1f, 49.1f},  {-14.1f, 59.1f}, {74.1f, 69.1f},
                                   {34.1f, 89.1f},  {-64.1f, 89.1f},  {-24.1f, 139.1f}, {14.1f, 159.1f},
                                   {54.1f, 189.1f}, {-54.1f, 189.1f}};
  for (int i = 0; i < 10; ++i) {
    ExpectAt(game.Mushroom(i), kMushrooms[i][0], -8, kMushrooms[i][1]);
    EXPECT_EQ("mushroom.png", Scripted(game.Mushroom(i))->Skin());
    EXPECT_EQ(nullptr, game.Mushroom(10 + i));
    EXPECT_EQ(worms::kEmptySlot, game.MushroomState(10 + i));
  }
  const std::vector<scripted::CModel*> bushes = engine.Mesh("Bush.x")->Models();
  ASSERT_EQ(6u, bushes.size());
  EXPECT_EQ("Bush.x#5.TurnY(250)", EngineCalls(engine, "Bush.x#5.").back());
  EXPECT_EQ("Bush.x#5.MultiplyScale(47)", EngineCalls(engine, "Bush.x#5.").front());
  ExpectAt(bushes[1], 0, 0, 210);
  for (int i = 0; i < worms::kNumBarriers; ++i) {
    const float fZ = 18.0f * (i <= 10 ? i : i - 11);
    ExpectAt(game.Barrier(i), i <= 10 ? 84.0f : -84.0f, 0, fZ);
    EXPECT_EQ(fZ <= 54.0f ? "barrier1.bmp" : "barrier1a.bmp", Scripted(game.Barrier(i))->Skin()) << "barrier " << i;
  }
}

TEST(GameStartTest, AMissingMeshIsReportedByName) {
  scripted::CEngine engine;
  engine.FailMesh("Mushroom.x");
  worms::CWormGame game(&engine);
  try {
    game.Start();
    FAIL() << "no exception";
  } catch (const vel::CVelaException& e) {
    EXPECT_NE(std::string::npos, e.GetMessage().find("Mushroom.x")) << e.GetMessage();
  }
}

TEST(GameStartTest, WithoutTheFaceTheTextsUseTheBuiltInFont) {
  scripted::CEngine engine;
  engine.FailFonts();
  worms::CWormGame game(&engine);
  game.Start();
  ASSERT_TRUE(game.RunFrame());
  const std::vector<scripted::SPrintedText> texts = engine.PendingTexts();
  ASSERT_EQ(3u, texts.size());
  for (const scripted::SPrintedText& text : texts) EXPECT_EQ(0, text.iFont);
}

// --- the frame loop -----------------------------------------------------------------------------

TEST_F(GameTest, EachFrameTakesTheTimeDrawsThenPrintsTheCountersForTheNextFrame) {
  engine.ClearCalls();
  Run(1);
  const std::vector<std::string> calls = EngineCalls(engine, "engine.");
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ("engine.IsRunning()", calls[0]);
  EXPECT_EQ("engine.TakeElapsedTime()", calls[1]);
  EXPECT_EQ("engine.DrawScene(null)", calls[2]);
  EXPECT_EQ("engine.WasKeyPressed(27)", calls[3]);

  // Printed after the first DrawScene: the first frame shows no text.
  const std::vector<scripted::SPrintedText> texts = engine.PendingTexts();
  ASSERT_EQ(3u, texts.size());
  const char* kTexts[3] = {"Shots Fired: 0", "Mushrooms Destroyed: 0", "Worm Segments Destroyed: 0"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(kTexts[i], texts[i].sText);
    EXPECT_EQ(2 + i, texts[i].iFont);
    EXPECT_EQ(800, texts[i].iX);
    EXPECT_EQ(50 + 30 * i, texts[i].iY);
    EXPECT_EQ(0xFFFFFFFFu, texts[i].uColour);
    EXPECT_EQ(vel::kAlignLeft, texts[i].iHorizAlign);
    EXPECT_EQ(vel::kAlignMiddle, texts[i].iVertAlign);
  }
  EXPECT_EQ(1, texts[0].iFrame);
}

TEST_F(GameTest, EscapeStopsTheEngineAndTheNextFrameDeletesIt) {
  Run(2);
  Tap(kKeyEscape);
  EXPECT_TRUE(engine.WasStopped());
  EXPECT_FALSE(engine.WasDeleted());
  EXPECT_FALSE(game.RunFrame());
  EXPECT_TRUE(engine.WasDeleted());
}

TEST_F(GameTest, ClosingTheWindowEndsTheLoop) {
  Run(1);
  engine.CloseWindow();
  EXPECT_FALSE(game.RunFrame());
  EXPECT_TRUE(engine.WasDeleted());
  EXPECT_FALSE(engine.WasStopped());
}

TEST_F(GameTest, ASlowStartGivesTheFirstFrameALargeStep) {
  engine.QueueElapsed(2.5f);
  Run(1);
  EXPECT_FLOAT_EQ(1250.0f, game.FrameStep());
  // The worm stepped at once, and the mushrooms rose 12.5 in one go.
  EXPECT_EQ(1000, game.MoveCountdown());
  EXPECT_NEAR(-8.0f + 12.5f, game.Mushroom(0)->GetWorldY(), 1e-4f);
}

TEST_F(GameTest, TheCameraRisesToJustAbove80SinksToJustBelow70AndCResetsIt) {
  engine.SetElapsed(0.1f);  // the camera moves 1 unit and turns 1 degree a frame
  engine.KeyDown(kKeyUp);
  Run(20);
  engine.KeyUp(kKeyUp);
  EXPECT_NEAR(81.0f, game.Camera()->GetWorldY(), 1e-3f);
  EXPECT_NEAR(31.0f, Camera()->TiltDegrees(), 1e-2f);

  engine.KeyDown(kKeyDown);
  Run(30);
  engine.KeyUp(kKeyDown);
  EXPECT_NEAR(69.0f, game.Camera()->GetWorldY(), 1e-3f);
  EXPECT_NEAR(19.0f, Camera()->TiltDegrees(), 1e-2f);

  game.Camera()->TurnY(30);  // whatever happened to it
  Tap(kKeyC);
  EXPECT_NEAR(0.0f, game.Camera()->GetWorldX(), 1e-4f);
  EXPECT_NEAR(75.0f, game.Camera()->GetWorldY(), 1e-4f);
  EXPECT_NEAR(-75.0f, game.Camera()->GetWorldZ(), 1e-4f);
  EXPECT_NEAR(25.0f, Camera()->TiltDegrees(), 1e-3f);
  EXPECT_NEAR(0.0f, Camera()->HeadingDegrees(), 1e-3f);
}

TEST_F(GameTest, HoldingPPausesOnceAndTheWormCatchesUpOnResuming) {
  engine.SetElapsed(1.0f);
  Run(1);  // first step: every segment placed where it stands
  ExpectAt(game.Segment(0), 15, 10, 200);

  engine.SetElapsed(0.25f);
  engine.KeyDown(kKeyP);
  Run(8);  // two seconds with P held
  EXPECT_TRUE(game.IsPaused());
  engine.KeyUp(kKeyP);
  Run(2);
  EXPECT_TRUE(game.IsPaused());
  // The countdown kept falling; the worm did not move.
  EXPECT_EQ(1000 - 10 * 250, game.MoveCountdown());
  ExpectAt(game.Segment(0), 15, 10, 200);
  const float fMushroomY = game.Mushroom(0)->GetWorldY();

  Tap(kKeyP);
  EXPECT_FALSE(game.IsPaused());
  // The pending step happened in the frame that resumed.
  ExpectAt(game.Segment(0), 25, 10, 200);
  EXPECT_EQ(1000, game.MoveCountdown());
  EXPECT_GT(game.Mushroom(0)->GetWorldY(), fMushroomY);
}

// --- the worm -----------------------------------------------------------------------------------

TEST_F(GameTest, TheHeadReachesTheRightEdgeAndTurnsDownAtItsEighthStep) {
  engine.SetElapsed(1.0f);  // one step a frame
  for (int iStep = 1; iStep <= 7; ++iStep) {
    Run(1);
    ExpectAt(game.Segment(0), 15.0f + 10.0f * (iStep - 1), 10, 200);
  }
  EXPECT_EQ(16, game.SegmentColumn(0));
  Run(1);
  ExpectAt(game.Segment(0), 75, 10, 190);
  EXPECT_EQ(0, game.SegmentHeading(0));
  EXPECT_EQ(1, game.SegmentRow(0));
  // The tail went right from the start, never down.
  EXPECT_EQ(0, game.SegmentRow(9));
  EXPECT_EQ(1, game.SegmentHeading(9));
  ExpectAt(game.Segment(9), -75.0f + 10.0f * 7, 10, 200);
  // Left along row 1, then down at column 0 and right again on row 2.
  Run(15);
  ExpectAt(game.Segment(0), -75, 10, 190);
  Run(1);
  ExpectAt(game.Segment(0), -75, 10, 180);
  EXPECT_EQ(1, game.SegmentHeading(0));
}

// The loss, its display, and the end of all movement. One mushroom was hit once beforehand, so
// both purple skins show.
TEST_F(GameTest, ReachingTheNearLeftCornerLosesAndTurnsTheMushroomsPurple) {
  engine.SetElapsed(0.01f);
  SlideTo(14.1f);
  Fire();
  ASSERT_EQ(1, game.MushroomState(7));

  engine.SetElapsed(1.0f);
  int iFrames = 0;
  while (game.GameState() != worms::kGameOver && iFrames < 1000) {
    Run(1);
    ++iFrames;
  }
  ASSERT_EQ(worms::kGameOver, game.GameState());
  EXPECT_EQ(19, game.SegmentRow(0));
  EXPECT_EQ(0, game.SegmentColumn(0));
  ExpectAt(game.Segment(0), -75, 10, 10);

  const std::vector<scripted::SPrintedText> texts = engine.PendingTexts();
  const auto lost = std::find_if(texts.begin(), texts.end(), [](const scripted::SPrintedText& t) { return t.sText == "You lost!"; });
  ASSERT_NE(texts.end(), lost);
  EXPECT_EQ(1, lost->iFont);
  EXPECT_EQ(650, lost->iX);
  EXPECT_EQ(50, lost->iY);
  EXPECT_EQ(0xFFFF0000u, lost->uColour);
  EXPECT_EQ(vel::kAlignCentre, lost->iHorizAlign);
  EXPECT_EQ(vel::kAlignTop, lost->iVertAlign);
  EXPECT_EQ("glass_red.jpg", Scripted(game.Marble())->Skin());
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(i == 7 ? "purple_mushroom_hot.png" : "purple_mushroom.png", Scripted(game.Mushroom(i))->Skin()) << i;
  }
  ExpectEndScreenSkinsOnce("You lost!", {game.Marble(), game.Mushroom(0), game.Mushroom(7)});

  // Nothing moves any more, whatever the keys say.
  std::vector<float> before;
  for (int k = 0; k < worms::kNumSegments; ++k) before.push_back(game.Segment(k)->GetWorldX());
  engine.KeyDown(kKeyZ);
  Tap(kKeySpace);
  Run(5);
  for (int k = 0; k < worms::kNumSegments; ++k) EXPECT_EQ(before[k], game.Segment(k)->GetWorldX());
  ExpectAt(game.Marble(), 0, 2, 0);
  EXPECT_EQ(1, game.ShotsFired());
  EXPECT_EQ(worms::kGameOver, game.GameState());
}

// --- shots --------------------------------------------------------------------------------------

TEST_F(GameTest, AMissCountsReArmsTheLauncherAndChangesNoSkin) {
  engine.SetElapsed(0.01f);
  SlideTo(25.0f);
  const float fLaunchX = game.Marble()->GetWorldX();
  Tap(kKeySpace);
  EXPECT_EQ(worms::kInFlight, game.GameState());
  // The launcher slides during the flight; the marble keeps its course.
  engine.KeyDown(kKeyZ);
  Run(10);
  engine.KeyUp(kKeyZ);
  EXPECT_NEAR(fLaunchX, game.Marble()->GetWorldX(), 1e-3f);
  EXPECT_NEAR(fLaunchX - 2.5f, game.Launcher()->GetWorldX(), 1e-3f);
  EXPECT_NEAR(55.0f, game.Marble()->GetWorldZ(), 1e-3f);

  // 5 units a frame: the flight ends in its 42nd frame, when the marble reaches z = 210.
  int iFrames = 11;
  for (; iFrames < 100 && game.GameState() != worms::kAiming; ++iFrames) Run(1);
  EXPECT_EQ(42, iFrames);
  EXPECT_EQ(worms::kAiming, game.GameState());
  EXPECT_EQ(1, game.ShotsFired());
  ExpectAt(game.Marble(), 0, 2, 0);
  ExpectAt(game.Launcher(), 0, 2, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(1u, Scripted(game.Mushroom(i))->SkinHistory().size());
  for (int k = 0; k < worms::kNumSegments; ++k) EXPECT_EQ(1u, Scripted(game.Segment(k))->SkinHistory().size());
  EXPECT_EQ("Shots Fired: 1", engine.PendingTexts()[0].sText);
}

TEST_F(GameTest, ThreeHitsMakeAMushroomHotThenVeryHotThenSinkAway) {
  engine.SetElapsed(0.01f);
  const char* kSkins[2] = {"mushroom_hot.png", "mushroom_very_hot.png"};
  for (int iShot = 0; iShot < 3; ++iShot) {
    SlideTo(14.1f);
    Fire();
    EXPECT_EQ(iShot + 1, game.MushroomState(7));
    if (iShot < 2) {
      EXPECT_EQ(kSkins[iShot], Scripted(game.Mushroom(7))->Skin());
    }
    EXPECT_EQ(iShot == 2 ? 1 : 0, game.MushroomsDestroyed());
  }
  EXPECT_EQ(3, game.ShotsFired());
  EXPECT_EQ(3, game.CountHits());
  EXPECT_EQ(3u, Scripted(game.Mushroom(7))->SkinHistory().size());  // no skin for the last stage

  Run(1);
  EXPECT_EQ(worms::kSinking, game.MushroomPosition(7));
  float fY = game.Mushroom(7)->GetWorldY();
  for (int i = 0; i < 1000 && game.Mushroom(7); ++i) {
    Run(1);
    if (game.Mushroom(7)) {
      EXPECT_LT(game.Mushroom(7)->GetWorldY(), fY);
      fY = game.Mushroom(7)->GetWorldY();
    }
  }
  EXPECT_EQ(nullptr, game.Mushroom(7));
  EXPECT_EQ(worms::kGone, game.MushroomPosition(7));
  EXPECT_EQ(1, engine.Mesh("Mushroom.x")->DestroyedCount());
  EXPECT_EQ("Mushrooms Destroyed: 1", engine.PendingTexts()[1].sText);
  Run(10);  // the empty slot is left alone
}

TEST_F(GameTest, OneShotTurnsTwoUntouchedMushroomsInRangeHot) {
  engine.SetElapsed(0.01f);
  game.Mushroom(4)->SetWorldPosition(3.0f, -8.0f, 100.0f);
  game.Mushroom(5)->SetWorldPosition(-3.0f, -8.0f, 100.0f);
  Fire();
  EXPECT_EQ("mushroom_hot.png", Scripted(game.Mushroom(4))->Skin());
  EXPECT_EQ("mushroom_hot.png", Scripted(game.Mushroom(5))->Skin());
  EXPECT_EQ(worms::kHitOnce, game.MushroomState(4));
  EXPECT_EQ(worms::kHitOnce, game.MushroomState(5));
  // The second shot: the first one in range advances, and that ends the shot for the other.
  Fire();
  EXPECT_EQ(worms::kHitTwice, game.MushroomState(4));
  EXPECT_EQ(worms::kHitOnce, game.MushroomState(5));
}

// Hits count within 6.1 of a mushroom and 7.0 of a segment, on the ground plane.
TEST_F(GameTest, HitsCountWithinTheRadiusOfEachKind) {
  engine.SetElapsed(0.01f);  // the marble passes z = 100 exactly
  struct SCase {
    bool bSegment;
    float fOffset;
    bool bHit;
  };
  const SCase cases[] = {{false, 6.05f, true}, {false, -6.15f, false}, {true, 6.95f, true}, {true, -7.05f, false}};
  for (const SCase& c : cases) {
    if (game.MoveCountdown() < 400) WaitForWormStep();
    vel::IModel* pTarget = c.bSegment ? game.Segment(0) : game.Mushroom(4);
    const int iBefore = c.bSegment ? game.SegmentState(0) : game.MushroomState(4);
    pTarget->SetWorldPosition(c.fOffset, c.bSegment ? 10.0f : -8.0f, 100.0f);
    Fire();
    const int iAfter = c.bSegment ? game.SegmentState(0) : game.MushroomState(4);
    EXPECT_EQ(c.bHit ? iBefore + 1 : iBefore, iAfter) << (c.bSegment ? "segment " : "mushroom ") << c.fOffset;
  }
}

TEST_F(GameTest, HoldingCommaStopsOneStepPast50AndTheArrowTurnsWithTheLauncher) {
  engine.SetElapsed(0.1f);  // 2.5 degrees a frame
  engine.KeyDown(kKeyComma);
  Run(40);
  engine.KeyUp(kKeyComma);
  EXPECT_FLOAT_EQ(52.5f, game.AimAngle());
  EXPECT_NEAR(52.5f, Scripted(game.Launcher())->HeadingDegrees(), 1e-3f);
  EXPECT_NEAR(52.5f, Scripted(game.Marble())->HeadingDegrees(), 1e-3f);
  EXPECT_NEAR(52.5f, Scripted(game.Arrow())->HeadingDegrees(), 1e-3f);
  const float fRadians = 52.5f * 3.1415927f / 180.0f;
  ExpectAt(game.Arrow(), -10.0f * std::sin(fRadians), 2, -10.0f * std::cos(fRadians));
}

TEST_F(GameTest, AMarbleAtTheSideWallTurnsBackByTheAimAngleEachFrameItIsBeyond) {
  engine.SetElapsed(0.01f);  // the marble moves 5 units a frame
  game.Mushroom(3)->SetWorldPosition(300.0f, -8.0f, 300.0f);  // out of the way at the wall
  engine.KeyDown(kKeyComma);
  while (game.AimAngle() <= 50.0f) Run(1);
  engine.KeyUp(kKeyComma);
  const float fAim = game.AimAngle();
  Tap(kKeySpace);
  scripted::CModel* pMarble = Scripted(game.Marble());
  while (game.GameState() == worms::kInFlight && pMarble->GetWorldX() < 82.0f) Run(1);
  ASSERT_EQ(worms::kInFlight, game.GameState());
  // The frame that crossed the wall turned it back by the aim angle, straight up the field.
  EXPECT_NEAR(0.0f, pMarble->HeadingDegrees(), 1e-3f);
  Run(1);  // still beyond the wall: turned again, now heading back in
  EXPECT_NEAR(-fAim, pMarble->HeadingDegrees(), 1e-3f);
  const float fX = pMarble->GetWorldX();
  Run(1);
  EXPECT_LT(pMarble->GetWorldX(), fX);
  EXPECT_NEAR(-fAim, pMarble->HeadingDegrees(), 1e-3f);
}

// Every segment is brought in front of the launcher and shot three times. Each leaves a mushroom
// that rises where it died; the tenth win the game.
TEST_F(GameTest, DestroyingTheTenthSegmentWins) {
  engine.SetElapsed(0.01f);
  engine.SetRecording(false);
  for (int k = 0; k < worms::kNumSegments; ++k) {
    for (int iHit = 0; iHit < 3; ++iHit) {
      if (game.MoveCountdown() < 400) WaitForWormStep();  // the worm must not step mid-shot
      game.Segment(k)->SetWorldPosition(0.0f, 10.0f, 100.0f);
      Fire();
      ASSERT_EQ(iHit + 1, game.SegmentState(k)) << "segment " << k;
    }
    EXPECT_EQ(nullptr, game.Segment(k));
    EXPECT_EQ(k + 1, game.WormsDestroyed());
    // Its mushroom rises from y = -8 where the segment was; moved aside for the next shots.
    vel::IModel* pMushroom = game.Mushroom(10 + k);
    ASSERT_NE(nullptr, pMushroom);
    EXPECT_NEAR(0.0f, pMushroom->GetWorldX(), 1e-3f);
    EXPECT_NEAR(100.0f, pMushroom->GetWorldZ(), 1e-3f);
    EXPECT_GE(pMushroom->GetWorldY(), -8.0f);
    EXPECT_LT(pMushroom->GetWorldY(), -7.0f);
    EXPECT_EQ("", Scripted(pMushroom)->Skin());  // the mesh's own texture
    pMushroom->SetWorldX(-200.0f - 10.0f * k);
  }
  EXPECT_EQ(worms::kGameOver, game.GameState());
  EXPECT_EQ(30, game.ShotsFired());
  EXPECT_EQ(30, game.CountHits());
  EXPECT_EQ(10, engine.Mesh("Segment.x")->DestroyedCount());

  // The counters were printed before the last hit; the next frame shows ten.
  std::vector<scripted::SPrintedText> texts = engine.PendingTexts();
  ASSERT_EQ(4u, texts.size());
  EXPECT_EQ("Worm Segments Destroyed: 9", texts[2].sText);
  Run(1);
  texts = engine.PendingTexts();
  ASSERT_EQ(4u, texts.size());
  EXPECT_EQ("Worm Segments Destroyed: 10", texts[2].sText);
  EXPECT_EQ("You won!", texts[3].sText);
  EXPECT_EQ(1, texts[3].iFont);
  EXPECT_EQ(650, texts[3].iX);
  EXPECT_EQ(50, texts[3].iY);
  EXPECT_EQ(0xFF00FFFFu, texts[3].uColour);
  EXPECT_EQ(vel::kAlignCentre, texts[3].iHorizAlign);
  EXPECT_EQ(vel::kAlignTop, texts[3].iVertAlign);
  EXPECT_EQ("glass_green.jpg", Scripted(game.Marble())->Skin());
  ExpectEndScreenSkinsOnce("You won!", {game.Marble()});
  // The marble stays where the last hit left it; nothing is reset for another shot.
  EXPECT_GT(game.Marble()->GetWorldZ(), 50.0f);
}

} // namespace
