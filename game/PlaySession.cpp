#include "PlaySession.h"

namespace worms {

CPlaySession::CPlaySession(vel::I3DEngine* pEngine)
    : m_pEngine(pEngine), m_pPlayer(nullptr), m_bStopHookRun(false), m_bDrawn(false), m_iFrames(0) {}

void CPlaySession::RunStopHook() {
  if (m_bStopHookRun || !m_bDrawn) return;
  m_bStopHookRun = true;
  if (m_StopHook) m_StopHook();
}

void CPlaySession::Delete() {
  m_pEngine->Delete();
  m_pEngine = nullptr;
}

void CPlaySession::Stop() {
  RunStopHook();
  m_pEngine->Stop();
}

bool CPlaySession::IsRunning() {
  const bool bRunning = m_pEngine->IsRunning();
  // The window was closed from outside: the last frame is still the one presented.
  if (!bRunning) RunStopHook();
  return bRunning;
}

void CPlaySession::DrawScene(vel::ICamera* pCamera) {
  m_pEngine->DrawScene(pCamera);
  m_bDrawn = true;
  ++m_iFrames;
  if (m_pPlayer) m_pPlayer->Decide();
}

bool CPlaySession::WasKeyPressed(int key) {
  // Both are asked, so a person's press is used up either way.
  const bool bPerson = m_pEngine->WasKeyPressed(key);
  const bool bPlayer = m_pPlayer && m_pPlayer->TakePress(key);
  return bPerson || bPlayer;
}

bool CPlaySession::IsKeyDown(int key) {
  const bool bPerson = m_pEngine->IsKeyDown(key);
  return bPerson || (m_pPlayer && m_pPlayer->IsKeyDown(key));
}

} // namespace worms
