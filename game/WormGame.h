// The worm-and-mushroom game: a worm of ten segments crawls row by row down a field of
// mushrooms while the player slides a launcher along the near edge and fires glass marbles.
//
// The game sees the engine only through its interface, so it runs the same on any back end and
// on a scripted engine in the tests. Start() builds the scene; RunFrame() is one pass of the
// frame loop.
#pragma once

#include "I3DEngine.h"

namespace worms {

const int kNumSegments = 10;
const int kNumMushroomSlots = 20;  // 0-9 placed at start, 10 + k left behind by segment k
const int kNumBarriers = 22;
const int kGridRows = 20;
const int kGridColumns = 16;

// Values of the game state.
enum EGameState { kAiming = 0, kInFlight = 1, kShotOver = 2, kGameOver = 3 };
// Hit levels of segments and mushrooms; an empty mushroom slot holds kEmptySlot.
enum EHitLevel { kUntouched = 0, kHitOnce = 1, kHitTwice = 2, kDestroyed = 3, kEmptySlot = -1 };
// Rise and sink phases of a mushroom.
enum EMushroomPosition { kRising = 0, kSinking = 1, kRisen = 2, kGone = 3 };

// Virtual-key codes the game reads.
enum EGameKey {
  kKeyEscape = 27,
  kKeySpace = 32,
  kKeyUp = 38,
  kKeyDown = 40,
  kKeyC = 67,
  kKeyP = 80,
  kKeyX = 88,
  kKeyZ = 90,
  kKeyComma = 188,
  kKeyFullStop = 190,
};

// Model at (x, y, z) with no rotation.
void ResetModelPlacement(vel::IModel* pModel, float fX, float fY, float fZ);
// Camera at (x, y, z), tilted down by the given degrees.
void ResetCameraPlacement(vel::ICamera* pCamera, float fX, float fY, float fZ, float fTilt);
// Distance of two models in the x-z plane; the height is ignored.
float GroundDistance(vel::IModel* pA, vel::IModel* pB);
// A new model of the mesh at the model's x and z and the given height.
void SpawnBeneath(vel::IModel* pModel, vel::IModel*& pSlot, vel::IMesh* pMesh, float fY);

// One step of a segment on the grid by the worm's rules. The four tests run in order, each on
// what the previous ones left, so a segment that reaches a side drops a row and is placed on it
// in the same step. Returns the column it is placed on, or -1 when it is not placed.
int StepSegment(int* pRow, int* pColumn, int* pHeading);

class CWormGame {
public:
  // The engine is made but not started; the game starts it.
  explicit CWormGame(vel::I3DEngine* pEngine);
  CWormGame(const CWormGame&) = delete;
  CWormGame& operator=(const CWormGame&) = delete;

  // Starts the engine in a 1280 x 720 window and builds the scene. A media file that cannot be
  // loaded raises a CVelaException naming it.
  void Start();

  // One pass of the frame loop. Once the engine stops running it deletes the engine and
  // returns false; the program then ends.
  bool RunFrame();

  // Read-only views for the tests and the built-in player.
  int GameState() const { return m_iGameState; }
  int ShotsFired() const { return m_iShotsFired; }
  int MushroomsDestroyed() const { return m_iMushroomsDestroyed; }
  int WormsDestroyed() const { return m_iWormsDestroyed; }
  bool IsPaused() const { return m_bPaused; }
  int MoveCountdown() const { return m_iMoveCountdown; }
  float FrameStep() const { return m_fFrameStep; }
  float AimAngle() const { return m_fAimAngle; }
  vel::ICamera* Camera() const { return m_pCamera; }
  vel::IModel* Marble() const { return m_pMarble; }
  vel::IModel* Launcher() const { return m_pLauncher; }
  vel::IModel* Arrow() const { return m_pArrow; }
  vel::IModel* Segment(int k) const { return m_apWorms[k]; }
  int SegmentState(int k) const { return m_aiWormState[k]; }
  int SegmentRow(int k) const { return m_aiSegmentRow[k]; }
  int SegmentColumn(int k) const { return m_aiSegmentColumn[k]; }
  int SegmentHeading(int k) const { return m_aiSegmentHeading[k]; }
  // Null for an empty slot and once the mushroom has sunk away.
  vel::IModel* Mushroom(int i) const { return m_apMushrooms[i]; }
  int MushroomState(int i) const { return m_aiMushroomState[i]; }
  int MushroomPosition(int i) const { return m_aiMushroomPosition[i]; }
  vel::IModel* Barrier(int i) const { return m_aBarriers[i].pModel; }
  bool BarrierNearSkin(int i) const { return m_aBarriers[i].bNearSkin; }
  // Hits so far on segments and mushrooms: every stage an object has been taken through.
  int CountHits() const;

private:
  struct SBarrier {
    vel::IModel* pModel;
    bool bNearSkin;  // the four nearest on each side wear barrierSkin1
  };

  vel::IMesh* LoadMesh(const std::string& sFile);
  vel::IModel* Spawn(vel::IMesh* pMesh, float fX, float fY, float fZ);
  vel::IFont* CreateFont(int iSize);

  void ReadKeys();
  void ShowCounters();
  void MoveCamera();
  void StepWorm();
  void Aim();
  void Fly();
  void EndShot();
  void ShowGameOver();
  // The skin the end screen gave a model, so that it is applied once, not every frame.
  struct SWornSkin {
    vel::IModel* pModel = nullptr;
    const char* sSkin = nullptr;
  };
  void SkinOnce(SWornSkin* pWorn, vel::IModel* pModel, const char* sSkin);
  void RiseAndSink();

  vel::I3DEngine* m_pEngine;

  int m_iGameState;
  int m_iShotsFired;
  int m_iMushroomsDestroyed;
  int m_iWormsDestroyed;
  bool m_bPaused;
  int m_iMoveCountdown;
  float m_fFrameStep;
  float m_fAimAngle;
  float m_afCameraPosition[4];
  float m_afBulletPosition[3];
  int m_aiXGrid[kGridRows][kGridColumns];
  int m_aiZGrid[kGridRows][kGridColumns];

  vel::IModel* m_apWorms[kNumSegments];
  int m_aiWormState[kNumSegments];
  int m_aiSegmentColumn[kNumSegments];
  int m_aiSegmentRow[kNumSegments];
  int m_aiSegmentHeading[kNumSegments];

  vel::IModel* m_apMushrooms[kNumMushroomSlots];
  int m_aiMushroomState[kNumMushroomSlots];
  int m_aiMushroomPosition[kNumMushroomSlots];

  SBarrier m_aBarriers[kNumBarriers];
  SWornSkin m_MarbleEndSkin;
  SWornSkin m_aMushroomEndSkins[kNumMushroomSlots];

  vel::IFont* m_pWinFont;
  vel::IFont* m_apHudFonts[3];
  vel::ICamera* m_pCamera;
  vel::IMesh* m_pMarbleMesh;
  vel::IMesh* m_pSegmentMesh;
  vel::IMesh* m_pMushroomMesh;
  vel::IModel* m_pMarble;
  vel::IModel* m_pLauncher;
  vel::IModel* m_pArrow;

  // This frame's keys.
  bool m_bLeft, m_bRight, m_bFire, m_bTurnLeft, m_bTurnRight, m_bCameraUp, m_bCameraDown,
      m_bCameraReset, m_bPause;
};

} // namespace worms
