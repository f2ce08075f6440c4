// A simple built-in player for demos and long unattended runs. It looks at the game once per
// frame and decides which keys a person would hold or press: slide the launcher when the
// nearest segment is too far to the side, turn towards it, fire when the aim is good.
#pragma once

#include "WormGame.h"

namespace worms {

class CAutoPlayer {
public:
  explicit CAutoPlayer(const CWormGame& game);

  // Chooses this frame's keys from the game as it stands.
  void Decide();

  bool IsKeyDown(int iKey) const;
  // A press is reported once, like a key that went down.
  bool TakePress(int iKey);

private:
  const CWormGame& m_Game;
  bool m_bLeft, m_bRight, m_bTurnLeft, m_bTurnRight, m_bFire;
};

} // namespace worms
