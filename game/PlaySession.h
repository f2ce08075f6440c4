// The engine as the game sees it during one run of the program: every call goes to the real
// engine, with additions that the game itself knows nothing about. The built-in player's keys
// are added to the person's; a hook runs once the engine has started, and one just before it
// stops, while the last frame is still on screen (used to save it as a picture).
#pragma once

#include <functional>

#include "AutoPlayer.h"
#include "I3DEngine.h"

namespace worms {

class CPlaySession : public vel::I3DEngine {
public:
  explicit CPlaySession(vel::I3DEngine* pEngine);

  // The player decides after every DrawScene; null leaves the keys to the person.
  void SetAutoPlayer(CAutoPlayer* pPlayer) { m_pPlayer = pPlayer; }
  // Runs once, before Stop or when the window was closed, while the engine still has its window.
  void SetStopHook(std::function<void()> hook) { m_StopHook = std::move(hook); }

  // Runs after the engine has started, before anything is drawn.
  void SetStartHook(std::function<void()> hook) { m_StartHook = std::move(hook); }

  bool StartFullscreen(int width, int height) override {
    const bool bStarted = m_pEngine->StartFullscreen(width, height);
    if (bStarted && m_StartHook) m_StartHook();
    return bStarted;
  }
  void StartWindowed(int width, int height) override {
    m_pEngine->StartWindowed(width, height);
    if (m_StartHook) m_StartHook();
  }
  // Deletes the engine; the session itself belongs to whoever made it.
  void Delete() override;
  void Stop() override;
  bool IsRunning() override;
  bool HasWindowFocus() override { return m_pEngine->HasWindowFocus(); }
  void* GetNativeWindowHandle() override { return m_pEngine->GetNativeWindowHandle(); }
  int GetViewportWidth() override { return m_pEngine->GetViewportWidth(); }
  int GetViewportHeight() override { return m_pEngine->GetViewportHeight(); }

  void AddMediaFolder(const std::string& folder) override { m_pEngine->AddMediaFolder(folder); }
  bool RemoveMediaFolder(const std::string& folder) override { return m_pEngine->RemoveMediaFolder(folder); }
  void ClearMediaFolders() override { m_pEngine->ClearMediaFolders(); }

  vel::IMesh* LoadMesh(const std::string& file) override { return m_pEngine->LoadMesh(file); }
  void RemoveMesh(vel::IMesh* pMesh) override { m_pEngine->RemoveMesh(pMesh); }
  vel::ICamera* CreateCamera(int kind, float x, float y, float z) override {
    return m_pEngine->CreateCamera(kind, x, y, z);
  }
  void RemoveCamera(vel::ICamera* pCamera) override { m_pEngine->RemoveCamera(pCamera); }
  void SetAmbientLight(float r, float g, float b) override { m_pEngine->SetAmbientLight(r, g, b); }
  vel::ILight* CreatePointLight(float x, float y, float z, float r, float g, float b, float radius) override {
    return m_pEngine->CreatePointLight(x, y, z, r, g, b, radius);
  }
  void RemoveLight(vel::ILight* pLight) override { m_pEngine->RemoveLight(pLight); }
  vel::ISprite* CreateSprite(const std::string& file, float x, float y, float z) override {
    return m_pEngine->CreateSprite(file, x, y, z);
  }
  void RemoveSprite(vel::ISprite* pSprite) override { m_pEngine->RemoveSprite(pSprite); }

  void DrawScene(vel::ICamera* pCamera) override;
  void SetWindowTitle(const std::string& title) override { m_pEngine->SetWindowTitle(title); }

  vel::IFont* GetBuiltInFont() override { return m_pEngine->GetBuiltInFont(); }
  vel::IFont* CreateFont(const std::string& face, int size) override { return m_pEngine->CreateFont(face, size); }
  void RemoveFont(vel::IFont* pFont) override { m_pEngine->RemoveFont(pFont); }

  // The person's keys, or the player's.
  bool WasKeyPressed(int key) override;
  bool IsKeyDown(int key) override;
  bool WasAnyKeyPressed() override { return m_pEngine->WasAnyKeyPressed(); }
  bool IsAnyKeyDown() override { return m_pEngine->IsAnyKeyDown(); }
  int GetCursorX() override { return m_pEngine->GetCursorX(); }
  int GetCursorY() override { return m_pEngine->GetCursorY(); }
  float GetWheelPosition() override { return m_pEngine->GetWheelPosition(); }
  int TakeCursorMotionX() override { return m_pEngine->TakeCursorMotionX(); }
  int TakeCursorMotionY() override { return m_pEngine->TakeCursorMotionY(); }
  float TakeWheelMotion() override { return m_pEngine->TakeWheelMotion(); }
  void CaptureCursor() override { m_pEngine->CaptureCursor(); }
  void ReleaseCursor() override { m_pEngine->ReleaseCursor(); }

  float TakeElapsedTime() override { return m_pEngine->TakeElapsedTime(); }

  // Frames drawn so far.
  int FrameCount() const { return m_iFrames; }

private:
  void RunStopHook();

  vel::I3DEngine* m_pEngine;
  CAutoPlayer* m_pPlayer;
  std::function<void()> m_StartHook;
  std::function<void()> m_StopHook;
  bool m_bStopHookRun;
  bool m_bDrawn;  // a frame is on screen for the hook to see
  int m_iFrames;
};

} // namespace worms
