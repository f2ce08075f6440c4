/*
 * Builds a marble-shooting scene through the engine interface and advances it one frame per
 * RunFrame call. Start must run first: it creates every model, font and camera that RunFrame and
 * its helpers use without null checks. Each frame reads keys, then hands control along the game
 * state: Aim until Space, Fly until a hit or the marble leaves the field, EndShot back to aiming,
 * or game over once every segment is destroyed or one reaches the last cell. Segments and
 * mushrooms share the hit levels, and mushroom slot 10 + k belongs to segment k once that segment
 * is destroyed.
 */
#include "WormGame.h"

#include <cmath>
#include <string>

namespace worms {

namespace {

// A first hit gives a model its hot skin and a second its very hot one; the purple mushroom skins
// and the marble colours are used only by the end screen.
const char kMarbleGreenSkin[] = "glass_green.jpg";
const char kMarbleRedSkin[] = "glass_red.jpg";
const char kBarrierSkin1[] = "barrier1.bmp";
const char kBarrierSkin2[] = "barrier1a.bmp";
const char kMushroomSkin[] = "mushroom.png";
const char kMushroomSkinHot[] = "mushroom_hot.png";
const char kMushroomSkinVeryHot[] = "mushroom_very_hot.png";
const char kMushroomSkinPurple[] = "purple_mushroom.png";
const char kMushroomSkinPurpleHot[] = "purple_mushroom_hot.png";
const char kWormSkin[] = "wormskin.jpg";
const char kWormSkinHot[] = "wormskin_hot.jpg";
const char kWormSkinVeryHot[] = "wormskin_very_hot.jpg";

const unsigned kWhite = 0xFFFFFFFF;
const unsigned kCyan = 0xFF00FFFF;
const unsigned kRed = 0xFFFF0000;

struct SBushPlacement {
  float fX, fY, fZ, fScale, fTurn;
};
// Position, MultiplyScale factor and TurnY amount for each bush, all on the far edge at z 210,
// where a marble's shot ends.
const SBushPlacement kBushes[] = {
    {-20, 0, 210, 30, 25}, {0, 0, 210, 35, -120}, {20, 0, 210, 40, 50},
    {40, 0, 210, 45, 60},  {60, 0, 210, 50, 190}, {-40, 0, 210, 47, 250},
};

// The x and z of the mushrooms in slots 0-9; each starts buried at kMushroomLow and rises.
const float kStartMushrooms[10][2] = {
    {44.1f, 19.1f},  {-44.1f, 49.1f}, {-14.1f, 59.1f}, {74.1f, 69.1f},  {34.1f, 89.1f},
    {-64.1f, 89.1f}, {-24.1f, 139.1f}, {14.1f, 159.1f}, {54.1f, 189.1f}, {-54.1f, 189.1f},
};

// Ground distances below which the marble hits a mushroom or a segment.
const float kMushroomHitRadius = 6.1f;
const float kSegmentHitRadius = 7.0f;
// A marble whose x is at or beyond plus or minus this value is turned; the barriers stand at plus
// and minus 84.
const float kSideWall = 82.0f;
const float kFieldEnd = 210.0f;
// Buried height: mushrooms spawn here and rise to 0, and destroyed ones sink back to it before
// their model is removed.
const float kMushroomLow = -8.0f;

// Excludes kEmptySlot (-1), so slots 10-19 are skipped until a segment leaves a mushroom in them.
bool IsMushroom(int iState) { return iState >= kUntouched && iState <= kDestroyed; }

} // namespace

void ResetModelPlacement(vel::IModel* pModel, float fX, float fY, float fZ) {
  pModel->SetWorldPosition(fX, fY, fZ);
  // Clearing the rotation undoes the turns made while aiming.
  pModel->ClearRotation();
}

void ResetCameraPlacement(vel::ICamera* pCamera, float fX, float fY, float fZ, float fTilt) {
  pCamera->SetWorldPosition(fX, fY, fZ);
  // Clearing first makes the tilt absolute rather than added to what MoveCamera already turned.
  pCamera->ClearRotation();
  pCamera->TurnX(fTilt);
}

float GroundDistance(vel::IModel* pA, vel::IModel* pB) {
  const float fDX = pA->GetWorldX() - pB->GetWorldX();
  const float fDZ = pA->GetWorldZ() - pB->GetWorldZ();
  // For example, models at x 3, z 4 and at x 0, z 0 are 5 apart, which is inside
  // kMushroomHitRadius.
  return std::sqrt(fDX * fDX + fDZ * fDZ);
}

void SpawnBeneath(vel::IModel* pModel, vel::IModel*& pSlot, vel::IMesh* pMesh, float fY) {
  // Unlike Spawn, a null model from the mesh is stored as it is.
  pSlot = pMesh->SpawnModel(pModel->GetWorldX(), fY, pModel->GetWorldZ());
}

CWormGame::CWormGame(vel::I3DEngine* pEngine)
    : m_pEngine(pEngine),
      m_iGameState(kAiming),
      m_iShotsFired(0),
      m_iMushroomsDestroyed(0),
      m_iWormsDestroyed(0),
      m_bPaused(false),
      m_iMoveCountdown(1000),
      m_fFrameStep(0.0f),
      m_fAimAngle(0.0f),
      m_afCameraPosition{0.0f, 75.0f, -75.0f, 25.0f},
      m_afBulletPosition{0.0f, 2.0f, 0.0f},
      m_pWinFont(nullptr),
      m_apHudFonts{nullptr, nullptr, nullptr},
      m_pCamera(nullptr),
      m_pMarbleMesh(nullptr),
      m_pSegmentMesh(nullptr),
      m_pMushroomMesh(nullptr),
      m_pMarble(nullptr),
      m_pLauncher(nullptr),
      m_pArrow(nullptr),
      m_bLeft(false),
      m_bRight(false),
      m_bFire(false),
      m_bTurnLeft(false),
      m_bTurnRight(false),
      m_bCameraUp(false),
      m_bCameraDown(false),
      m_bCameraReset(false),
      m_bPause(false) {
  // Column c lies at x = -75 + 10c, so 16 columns span -75 to 75; row r lies at z = 200 - 10r,
  // from 200 down to 10 on row 19.
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kGridColumns; ++c) {
      m_aiXGrid[r][c] = -75 + 10 * c;
      m_aiZGrid[r][c] = 200 - 10 * r;
    }
  }
  for (int k = 0; k < kNumSegments; ++k) {
    m_apWorms[k] = nullptr;
    m_aiWormState[k] = kUntouched;
    // Segment 0 leads at column 9 and segment 9 trails at column 0, all on row 0 heading right.
    m_aiSegmentColumn[k] = 9 - k;
    m_aiSegmentRow[k] = 0;
    m_aiSegmentHeading[k] = 1;
  }
  for (int i = 0; i < kNumMushroomSlots; ++i) {
    m_apMushrooms[i] = nullptr;
    // Slots 0-9 hold the starting mushrooms; slots 10-19 stay empty until a segment dies.
    m_aiMushroomState[i] = i < 10 ? kUntouched : kEmptySlot;
    m_aiMushroomPosition[i] = i < 10 ? static_cast<int>(kRising) : static_cast<int>(kEmptySlot);
  }
  for (SBarrier& barrier : m_aBarriers) barrier = SBarrier{nullptr, false};
}

// A missing or broken media file would otherwise surface as a null model and a crash far from
// its cause; the exception names the file.
vel::IMesh* CWormGame::LoadMesh(const std::string& sFile) {
  vel::IMesh* pMesh = m_pEngine->LoadMesh(sFile);
  if (!pMesh) throw vel::CVelaException("Can't load mesh " + sFile + " from the Media folder", __FILE__, __LINE__);
  return pMesh;
}

// A back end that has no such face (the Irrlicht one reads fonts from files) still shows the
// texts, in its built-in font.
vel::IFont* CWormGame::CreateFont(int iSize) {
  vel::IFont* pFont = m_pEngine->CreateFont("Arial", iSize);
  if (!pFont) pFont = m_pEngine->GetBuiltInFont();
  if (!pFont) throw vel::CVelaException("Can't create the font Arial", __FILE__, __LINE__);
  return pFont;
}

vel::IModel* CWormGame::Spawn(vel::IMesh* pMesh, float fX, float fY, float fZ) {
  vel::IModel* pModel = pMesh->SpawnModel(fX, fY, fZ);
  // Every model the game keeps is made here, so later code can use it without null checks.
  if (!pModel) throw vel::CVelaException("The engine made no model", __FILE__, __LINE__);
  return pModel;
}

int CWormGame::CountHits() const {
  int iHits = 0;
  // Each level counts as that many stages: a destroyed segment (3) plus a mushroom hit once (1)
  // gives 4. Empty mushroom slots (-1) are skipped.
  for (int iState : m_aiWormState) iHits += iState;
  for (int iState : m_aiMushroomState) {
    if (IsMushroom(iState)) iHits += iState;
  }
  return iHits;
}

void CWormGame::Start() {
  // The engine is started first; everything below is created through it.
  m_pEngine->StartWindowed(1280, 720);
  m_pEngine->AddMediaFolder(".\\Media");

  m_pWinFont = CreateFont(82);
  // One font per counter line printed by ShowCounters.
  for (vel::IFont*& pFont : m_apHudFonts) pFont = CreateFont(36);

  m_pCamera = m_pEngine->CreateCamera(vel::kStillCamera, m_afCameraPosition[0], m_afCameraPosition[1],
                                      m_afCameraPosition[2]);
  if (!m_pCamera) throw vel::CVelaException("The engine made no camera", __FILE__, __LINE__);
  m_pCamera->TurnX(m_afCameraPosition[3]);

  // The ground and skybox are never touched again, so their models are not kept.
  Spawn(LoadMesh("Ground.x"), 0, 0, 0);
  Spawn(LoadMesh("Skybox_SciFi.x"), 0, -1000, 0);

  m_pMarbleMesh = LoadMesh("Marble.x");
  m_pMarble = Spawn(m_pMarbleMesh, m_afBulletPosition[0], m_afBulletPosition[1], m_afBulletPosition[2]);
  m_pLauncher = Spawn(LoadMesh("Dummy.x"), m_afBulletPosition[0], m_afBulletPosition[1], m_afBulletPosition[2]);
  // The arrow keeps its offset from the launcher, so it slides and turns with it.
  m_pArrow = Spawn(LoadMesh("Arrow.x"), 0, 0, -10);
  m_pArrow->SetParent(m_pLauncher);

  m_pSegmentMesh = LoadMesh("Segment.x");
  for (int k = 0; k < kNumSegments; ++k) {
    // x = 15 - 10k is grid column 9 - k and z 200 is row 0, matching the cells set in the
    // constructor.
    m_apWorms[k] = Spawn(m_pSegmentMesh, 15.0f - 10.0f * k, 10, 200);
    m_apWorms[k]->ApplySkin(kWormSkin, 0);
  }

  vel::IMesh* pBushMesh = LoadMesh("Bush.x");
  for (const SBushPlacement& bush : kBushes) {
    vel::IModel* pBush = Spawn(pBushMesh, bush.fX, bush.fY, bush.fZ);
    pBush->MultiplyScale(bush.fScale);
    pBush->TurnY(bush.fTurn);
  }

  m_pMushroomMesh = LoadMesh("Mushroom.x");
  for (int i = 0; i < 10; ++i) {
    m_apMushrooms[i] = Spawn(m_pMushroomMesh, kStartMushrooms[i][0], kMushroomLow, kStartMushrooms[i][1]);
    m_apMushrooms[i]->ApplySkin(kMushroomSkin, 0);
  }

  vel::IMesh* pBarrierMesh = LoadMesh("Barrier.x");
  for (int i = 0; i < kNumBarriers; ++i) {
    // Barriers 0-10 stand on the right at z 0, 18, ..., 180, and 11-21 on the left at the same
    // depths. Those with z up to 54 (four per side) wear the near skin.
    const bool bRight = i <= 10;
    const float fZ = 18.0f * (bRight ? i : i - 11);
    m_aBarriers[i].pModel = Spawn(pBarrierMesh, bRight ? 84.0f : -84.0f, 0, fZ);
    m_aBarriers[i].bNearSkin = fZ <= 54.0f;
  }
  for (SBarrier& barrier : m_aBarriers) barrier.pModel->ApplySkin(barrier.bNearSkin ? kBarrierSkin1 : kBarrierSkin2, 0);

  m_bPaused = false;
  m_bLeft = m_bRight = m_bFire = m_bTurnLeft = m_bTurnRight = false;
  m_bCameraUp = m_bCameraDown = m_bCameraReset = m_bPause = false;
}

bool CWormGame::RunFrame() {
  // The engine is deleted and nulled here, so no call may reach it after RunFrame returns false.
  if (!m_pEngine->IsRunning()) {
    m_pEngine->Delete();
    m_pEngine = nullptr;
    return false;
  }
  // All movement scales from this step: the marble moves by the whole step, the launcher by a
  // twentieth, the camera by a fiftieth and mushrooms by a hundredth.
  m_fFrameStep = static_cast<float>(m_pEngine->TakeElapsedTime() * 500.0);
  m_pEngine->DrawScene(nullptr);

  // Computed in float and truncated towards zero. The countdown keeps falling while the worm
  // cannot move (paused, game over); holding it above the int's range keeps the conversion
  // defined however long that lasts, and changes nothing else.
  const float fCountdown = static_cast<float>(m_iMoveCountdown) - 2.0f * m_fFrameStep;
  // For example, a step of 5 takes 10 off each frame, so the worm moves about once every 100
  // frames, after which StepWorm resets the countdown to 1000.
  m_iMoveCountdown = fCountdown < -1.0e9f ? -1000000000 : static_cast<int>(fCountdown);

  // Escape only asks the engine to stop; this frame still runs to its end.
  if (m_pEngine->WasKeyPressed(kKeyEscape)) m_pEngine->Stop();
  ReadKeys();
  // Counters and camera keep working while paused; only the play below stops.
  if (m_bPause) m_bPaused = !m_bPaused;

  ShowCounters();
  MoveCamera();

  // The states are tested one after another, not as alternatives, so a change made by one handler
  // lets the next run in the same frame, for example Fly ending a shot and EndShot resetting the
  // marble.
  if (!m_bPaused) {
    StepWorm();
    if (m_iGameState == kAiming) Aim();
    if (m_iGameState == kInFlight) Fly();
    if (m_iGameState == kShotOver) EndShot();
    if (m_iGameState == kGameOver) ShowGameOver();
    RiseAndSink();
  }
  return true;
}

void CWormGame::ReadKeys() {
  m_bLeft = m_pEngine->IsKeyDown(kKeyZ);
  m_bRight = m_pEngine->IsKeyDown(kKeyX);
  // Fire and pause are taken once per press; the other keys act for as long as they are held.
  m_bFire = m_pEngine->WasKeyPressed(kKeySpace);
  m_bTurnLeft = m_pEngine->IsKeyDown(kKeyComma);
  m_bTurnRight = m_pEngine->IsKeyDown(kKeyFullStop);
  m_bCameraUp = m_pEngine->IsKeyDown(kKeyUp);
  m_bCameraDown = m_pEngine->IsKeyDown(kKeyDown);
  m_bCameraReset = m_pEngine->IsKeyDown(kKeyC);
  m_bPause = m_pEngine->WasKeyPressed(kKeyP);
}

void CWormGame::ShowCounters() {
  const std::string asTexts[3] = {
      "Shots Fired: " + std::to_string(m_iShotsFired),
      "Mushrooms Destroyed: " + std::to_string(m_iMushroomsDestroyed),
      "Worm Segments Destroyed: " + std::to_string(m_iWormsDestroyed),
  };
  for (int i = 0; i < 3; ++i) {
    // Lines at y 50, 80 and 110.
    m_apHudFonts[i]->PrintText(asTexts[i], 800, 50 + 30 * i, kWhite, vel::kAlignLeft, vel::kAlignMiddle);
  }
}

void CWormGame::MoveCamera() {
  const float fStep = m_fFrameStep / 50.0f;
  // The height is tested before the move, so the camera can pass 80 or 70 by up to one step. Each
  // move also tilts it by the same amount.
  if (m_bCameraUp && m_pCamera->GetWorldY() <= 80.0f) {
    m_pCamera->TranslateY(fStep);
    m_pCamera->TurnX(fStep);
  }
  if (m_bCameraDown && m_pCamera->GetWorldY() >= 70.0f) {
    m_pCamera->TranslateY(-fStep);
    m_pCamera->TurnX(-fStep);
  }
  if (m_bCameraReset) {
    ResetCameraPlacement(m_pCamera, m_afCameraPosition[0], m_afCameraPosition[1], m_afCameraPosition[2],
                         m_afCameraPosition[3]);
  }
}

int StepSegment(int* pRow, int* pColumn, int* pHeading) {
  // At the left edge heading left, the segment turns right and drops a row, then is placed on
  // column 0 of the new row.
  if (*pColumn == 0 && *pHeading == 0) {
    *pHeading = 1;
    ++*pRow;
  }
  // Heading right, the column holds one past the cell last placed, so reaching 16 means the right
  // edge was filled; the segment drops a row and the next test places it on column 15.
  if (*pHeading == 1 && *pColumn == kGridColumns) {
    ++*pRow;
    *pHeading = 0;
  }
  // Heading right returns the column before incrementing it; heading left returns it after
  // decrementing, so there it equals the placed cell.
  if (*pHeading == 1 && *pColumn < kGridColumns) return (*pColumn)++;
  if (*pHeading == 0 && *pColumn > 0) return --*pColumn;
  return -1;
}

void CWormGame::StepWorm() {
  // The worm moves only once the countdown has run out, which also spaces its steps out.
  if (m_iGameState == kGameOver || m_iMoveCountdown > 0) return;
  for (int k = 0; k < kNumSegments; ++k) {
    if (m_aiWormState[k] == kDestroyed) continue;
    int& iColumn = m_aiSegmentColumn[k];
    int& iRow = m_aiSegmentRow[k];
    int& iHeading = m_aiSegmentHeading[k];
    vel::IModel* pSegment = m_apWorms[k];
    const int iPlaced = StepSegment(&iRow, &iColumn, &iHeading);
    if (iPlaced >= 0) {
      pSegment->SetWorldX(static_cast<float>(m_aiXGrid[iRow][iPlaced]));
      pSegment->SetWorldZ(static_cast<float>(m_aiZGrid[iRow][iPlaced]));
    }
  }
  // Destroyed segments keep their last cell and still count.
  for (int k = 0; k < kNumSegments; ++k) {
    // Row 19 is crossed heading left, so a segment ends the game when it is placed on the last
    // row's column 0.
    if (m_aiSegmentRow[k] == kGridRows - 1 && m_aiSegmentColumn[k] == 0) m_iGameState = kGameOver;
  }
  m_iMoveCountdown = 1000;
}

void CWormGame::Aim() {
  const float fStep = m_fFrameStep / 20.0f;
  // The bounds are tested before the move, so the launcher may end slightly past them.
  if (m_bLeft && m_pMarble->GetWorldX() > -80.0f) {
    m_pLauncher->TranslateX(-fStep);
    m_pMarble->TranslateX(-fStep);
  }
  if (m_bRight && m_pMarble->GetWorldX() < 80.0f) {
    m_pLauncher->TranslateX(fStep);
    m_pMarble->TranslateX(fStep);
  }
  // The angle limits are tested before the change, so the angle can reach 50 plus one step.
  if (m_bTurnLeft && m_fAimAngle <= 50.0f) {
    m_fAimAngle += fStep;
    m_pMarble->TurnY(fStep);
    m_pLauncher->TurnY(fStep);
  }
  if (m_bTurnRight && m_fAimAngle >= -50.0f) {
    m_fAimAngle -= fStep;
    m_pMarble->TurnY(-fStep);
    m_pLauncher->TurnY(-fStep);
  }
  if (m_bFire) {
    // The shot is counted now, and Fly runs later in this same frame.
    ++m_iShotsFired;
    m_iGameState = kInFlight;
  }
}

void CWormGame::Fly() {
  const float fStep = m_fFrameStep / 20.0f;
  // The marble moves along its own facing, so the turn given while aiming sets its course.
  m_pMarble->TranslateLocalZ(m_fFrameStep);

  // The launcher can be moved and turned while the marble flies; the marble keeps its course.
  if (m_bLeft) m_pLauncher->TranslateX(-fStep);
  // Unlike Aim, the launcher's slide is not bounded here.
  if (m_bRight) m_pLauncher->TranslateX(fStep);
  if (m_bTurnLeft && m_fAimAngle <= 50.0f) {
    m_fAimAngle += fStep;
    m_pLauncher->TurnY(fStep);
  }
  if (m_bTurnRight && m_fAimAngle >= -50.0f) {
    m_fAimAngle -= fStep;
    m_pLauncher->TurnY(-fStep);
  }

  const float fMarbleX = m_pMarble->GetWorldX();
  // Each frame the marble's x is at or past a side wall, it turns by minus the current aim angle.
  if (fMarbleX >= kSideWall || fMarbleX <= -kSideWall) m_pMarble->TurnY(-m_fAimAngle);

  // A hit ends the shot (gameState 2); the tests of gameState keep any one object from
  // advancing more than one stage per frame.
  for (int i = 0; i < kNumMushroomSlots; ++i) {
    int& iState = m_aiMushroomState[i];
    // Empty and destroyed slots are skipped.
    if (iState < kUntouched || iState > kHitTwice) continue;
    if (GroundDistance(m_apMushrooms[i], m_pMarble) >= kMushroomHitRadius) continue;
    // The first-hit tests do not check the game state, so every untouched object within range is
    // hit in the same frame.
    if (iState == kUntouched) {
      m_apMushrooms[i]->ApplySkin(kMushroomSkinHot, 0);
      iState = kHitOnce;
      m_iGameState = kShotOver;
    }
    if (iState == kHitOnce && m_iGameState == kInFlight) {
      m_apMushrooms[i]->ApplySkin(kMushroomSkinVeryHot, 0);
      iState = kHitTwice;
      m_iGameState = kShotOver;
    }
    if (iState == kHitTwice && m_iGameState == kInFlight) {
      ++m_iMushroomsDestroyed;
      iState = kDestroyed;
      m_iGameState = kShotOver;
    }
  }

  for (int k = 0; k < kNumSegments; ++k) {
    int& iState = m_aiWormState[k];
    if (iState == kDestroyed) continue;
    if (GroundDistance(m_apWorms[k], m_pMarble) >= kSegmentHitRadius) continue;
    if (iState == kUntouched) {
      m_apWorms[k]->ApplySkin(kWormSkinHot, 0);
      iState = kHitOnce;
      m_iGameState = kShotOver;
    }
    if (iState == kHitOnce && m_iGameState == kInFlight) {
      m_apWorms[k]->ApplySkin(kWormSkinVeryHot, 0);
      iState = kHitTwice;
      m_iGameState = kShotOver;
    }
    if (iState == kHitTwice && m_iGameState == kInFlight) {
      // The segment leaves a mushroom that rises where it died.
      SpawnBeneath(m_apWorms[k], m_apMushrooms[10 + k], m_pMushroomMesh, kMushroomLow);
      m_aiMushroomState[10 + k] = kUntouched;
      m_aiMushroomPosition[10 + k] = kRising;
      // The segment's row and column stay behind, so StepWorm's game-over test still sees it.
      m_pSegmentMesh->DestroyModel(m_apWorms[k]);
      m_apWorms[k] = nullptr;
      ++m_iWormsDestroyed;
      iState = kDestroyed;
      m_iGameState = kShotOver;
    }
  }

  const float fMarbleZ = m_pMarble->GetWorldZ();
  // The shot also ends when the marble reaches the near edge at z 0 or the far one at 210.
  if (!(fMarbleZ > 0.0f && fMarbleZ < kFieldEnd)) m_iGameState = kShotOver;
}

void CWormGame::EndShot() {
  // After the last segment the marble is left where it stopped.
  if (m_iWormsDestroyed == kNumSegments) {
    m_iGameState = kGameOver;
    return;
  }
  // The arrow follows the launcher as its child, so both return to the start and point straight
  // ahead.
  ResetModelPlacement(m_pMarble, m_afBulletPosition[0], m_afBulletPosition[1], m_afBulletPosition[2]);
  ResetModelPlacement(m_pLauncher, m_afBulletPosition[0], m_afBulletPosition[1], m_afBulletPosition[2]);
  m_fAimAngle = 0.0f;
  m_iGameState = kAiming;
}

void CWormGame::ShowGameOver() {
  if (m_iWormsDestroyed == kNumSegments) {
    // Printed on every frame of the end screen; only the skins are applied just once.
    m_pWinFont->PrintText("You won!", 650, 50, kCyan, vel::kAlignCentre, vel::kAlignTop);
    SkinOnce(&m_MarbleEndSkin, m_pMarble, kMarbleGreenSkin);
    return;
  }
  m_pWinFont->PrintText("You lost!", 650, 50, kRed, vel::kAlignCentre, vel::kAlignTop);
  SkinOnce(&m_MarbleEndSkin, m_pMarble, kMarbleRedSkin);
  // Mushrooms hit once or twice turn purple-hot, untouched ones purple; destroyed and empty slots
  // keep their look.
  for (int i = 0; i < kNumMushroomSlots; ++i) {
    if (m_aiMushroomState[i] == kUntouched) {
      SkinOnce(&m_aMushroomEndSkins[i], m_apMushrooms[i], kMushroomSkinPurple);
    } else if (m_aiMushroomState[i] == kHitOnce || m_aiMushroomState[i] == kHitTwice) {
      SkinOnce(&m_aMushroomEndSkins[i], m_apMushrooms[i], kMushroomSkinPurpleHot);
    }
  }
}

// The end screen shows every frame, but a skin goes on only when it changes: applying one
// searches the media folders and re-sorts what the engine draws.
void CWormGame::SkinOnce(SWornSkin* pWorn, vel::IModel* pModel, const char* sSkin) {
  // The skin is compared by pointer, which matches because callers pass the same constant arrays.
  // A new SWornSkin holds nulls, so its first call always applies the skin.
  if (pWorn->pModel == pModel && pWorn->sSkin == sSkin) return;
  pModel->ApplySkin(sSkin, 0);
  *pWorn = SWornSkin{pModel, sSkin};
}

void CWormGame::RiseAndSink() {
  // With a frame step of 5 this is 0.05, so a mushroom rises from -8 to 0 in about 160 frames.
  const float fStep = m_fFrameStep / 100.0f;
  for (int i = 0; i < kNumMushroomSlots; ++i) {
    const int iState = m_aiMushroomState[i];
    int& iPosition = m_aiMushroomPosition[i];
    if (!IsMushroom(iState) || iPosition == kGone) continue;
    vel::IModel* pMushroom = m_apMushrooms[i];
    // A mushroom may rise past 0 by up to one step; one hit while rising keeps rising until then.
    if (iPosition == kRising && pMushroom->GetWorldY() <= 0.0f) pMushroom->TranslateY(fStep);
    if (iState == kUntouched && pMushroom->GetWorldY() >= 0.0f) iPosition = kRisen;
    // A destroyed mushroom sinks each frame until it is at or below kMushroomLow.
    if (iState == kDestroyed && pMushroom->GetWorldY() >= kMushroomLow) {
      iPosition = kSinking;
      pMushroom->TranslateY(-fStep);
    }
    if (iPosition == kSinking && iState == kDestroyed && pMushroom->GetWorldY() <= kMushroomLow) {
      // The state stays kDestroyed, so CountHits still counts its three stages, and kGone keeps
      // the null model from being used again.
      iPosition = kGone;
      m_pMushroomMesh->DestroyModel(pMushroom);
      m_apMushrooms[i] = nullptr;
    }
  }
}

} // namespace worms
