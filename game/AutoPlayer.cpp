#include "AutoPlayer.h"

#include <algorithm>
#include <cmath>

namespace worms {

namespace {

const float kPi = 3.1415927f;
const float kMarbleSpeed = 500.0f;    // units per second
const float kAimLimit = 45.0f;        // beyond this the launcher slides instead of turning further
const float kAimTolerance = 2.5f;     // units of sideways miss accepted at the target

float Degrees(float fRadians) { return fRadians * 180.0f / kPi; }

// The cell a segment will be placed on at its next step, by the worm's own rules.
void NextCell(int iRow, int iColumn, int iHeading, int* pRow, int* pColumn) {
  const int iPlaced = StepSegment(&iRow, &iColumn, &iHeading);
  *pRow = std::min(iRow, kGridRows - 1);
  *pColumn = std::min(iPlaced < 0 ? iColumn : iPlaced, kGridColumns - 1);
}

} // namespace

CAutoPlayer::CAutoPlayer(const CWormGame& game)
    : m_Game(game), m_bLeft(false), m_bRight(false), m_bTurnLeft(false), m_bTurnRight(false), m_bFire(false) {}

void CAutoPlayer::Decide() {
  m_bLeft = m_bRight = m_bTurnLeft = m_bTurnRight = m_bFire = false;
  if (m_Game.GameState() != kAiming || m_Game.IsPaused()) return;

  vel::IModel* pMarble = m_Game.Marble();
  const float fMarbleX = pMarble->GetWorldX();
  const float fMarbleZ = pMarble->GetWorldZ();

  // The nearest segment still alive.
  int iTarget = -1;
  float fBest = 0.0f;
  for (int k = 0; k < kNumSegments; ++k) {
    if (m_Game.SegmentState(k) == kDestroyed) continue;
    const float fDistance = GroundDistance(m_Game.Segment(k), pMarble);
    if (iTarget < 0 || fDistance < fBest) {
      iTarget = k;
      fBest = fDistance;
    }
  }
  if (iTarget < 0) return;

  float fTargetX = m_Game.Segment(iTarget)->GetWorldX();
  float fTargetZ = m_Game.Segment(iTarget)->GetWorldZ();
  // Lead the target when the worm will step before the marble gets there.
  const float fFlight = fBest / kMarbleSpeed;
  if (m_Game.MoveCountdown() / 1000.0f < fFlight + 0.05f) {
    int iRow, iColumn;
    NextCell(m_Game.SegmentRow(iTarget), m_Game.SegmentColumn(iTarget), m_Game.SegmentHeading(iTarget), &iRow,
             &iColumn);
    fTargetX = -75.0f + 10.0f * iColumn;
    fTargetZ = 200.0f - 10.0f * iRow;
  }

  const float fDX = fTargetX - fMarbleX;
  const float fDZ = std::max(fTargetZ - fMarbleZ, 1.0f);
  const float fWanted = Degrees(std::atan2(fDX, fDZ));
  if (fWanted > kAimLimit) m_bRight = true;
  if (fWanted < -kAimLimit) m_bLeft = true;

  const float fAim = std::max(-kAimLimit, std::min(kAimLimit, fWanted));
  const float fError = fAim - m_Game.AimAngle();
  const float fTolerance =
      std::max(Degrees(std::atan2(kAimTolerance, std::hypot(fDX, fDZ))), m_Game.FrameStep() / 20.0f);
  if (fError > fTolerance) m_bTurnLeft = true;
  else if (fError < -fTolerance) m_bTurnRight = true;
  else if (!m_bLeft && !m_bRight) m_bFire = true;
}

bool CAutoPlayer::IsKeyDown(int iKey) const {
  switch (iKey) {
    case kKeyZ: return m_bLeft;
    case kKeyX: return m_bRight;
    case kKeyComma: return m_bTurnLeft;
    case kKeyFullStop: return m_bTurnRight;
    default: return false;
  }
}

bool CAutoPlayer::TakePress(int iKey) {
  if (iKey != kKeySpace || !m_bFire) return false;
  m_bFire = false;
  return true;
}

} // namespace worms
