// A started game on the scripted engine, with the moves a player makes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ScriptedEngine.h"
#include "WormGame.h"

class GameTest : public ::testing::Test {
protected:
  void SetUp() override { game.Start(); }

  static scripted::CModel* Scripted(vel::IModel* pModel) { return dynamic_cast<scripted::CModel*>(pModel); }
  scripted::CCamera* Camera() { return dynamic_cast<scripted::CCamera*>(game.Camera()); }

  void Run(int iFrames) {
    for (int i = 0; i < iFrames; ++i) ASSERT_TRUE(game.RunFrame());
  }
  // Down for one frame, then up: one press.
  void Tap(int iKey) {
    engine.KeyDown(iKey);
    Run(1);
    engine.KeyUp(iKey);
  }
  // Holds Z or X until the marble has passed x.
  void SlideTo(float fX) {
    const bool bRight = fX > game.Marble()->GetWorldX();
    const int iKey = bRight ? worms::kKeyX : worms::kKeyZ;
    engine.KeyDown(iKey);
    for (int i = 0; i < 10000 && (bRight ? game.Marble()->GetWorldX() < fX : game.Marble()->GetWorldX() > fX); ++i) Run(1);
    engine.KeyUp(iKey);
  }
  // Fires and runs until the launcher is ready again or the game is over.
  void Fire() {
    ASSERT_EQ(worms::kAiming, game.GameState());
    Tap(worms::kKeySpace);
    for (int i = 0; i < 10000 && game.GameState() != worms::kAiming && game.GameState() != worms::kGameOver; ++i) {
      Run(1);
    }
  }
  // Runs until the worm has just stepped, so that it stands still for the next second.
  void WaitForWormStep() {
    for (int i = 0; i < 100000; ++i) {
      const int iLast = game.MoveCountdown();
      Run(1);
      if (game.MoveCountdown() > iLast) return;
    }
    FAIL() << "the worm never stepped";
  }

  // Once the game is over, its text is printed every frame but the end screen's skins went on
  // once: more frames add no ApplySkin to the models.
  void ExpectEndScreenSkinsOnce(const std::string& sText, std::initializer_list<vel::IModel*> models) {
    std::vector<size_t> applied;
    for (vel::IModel* pModel : models) applied.push_back(Scripted(pModel)->SkinHistory().size());
    Run(30);
    size_t i = 0;
    for (vel::IModel* pModel : models) EXPECT_EQ(applied[i++], Scripted(pModel)->SkinHistory().size());
    const std::vector<scripted::SPrintedText> texts = engine.PendingTexts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const scripted::SPrintedText& t) { return t.sText == sText; }));
  }

  scripted::CEngine engine;
  worms::CWormGame game{&engine};
};
