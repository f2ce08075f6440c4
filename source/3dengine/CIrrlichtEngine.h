// The engine interface over the Irrlicht library: a window opened through Irrlicht, the engine's
// own lists of what it handed out, its own media folders, and Irrlicht's input events turned
// into the key, cursor and wheel state the interface reports.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <list>
#include <string>

#include "I3DEngine.h"

namespace vel {

class CIrrlichtCamera;
class CIrrlichtFont;
class CIrrlichtLight;
class CIrrlichtMesh;

// Receives every Irrlicht event of the device. Mouse buttons are keys 1 (left), 2 (right) and
// 4 (middle); Irrlicht's key codes are the Windows virtual-key codes already.
class CIrrlichtEventReceiver : public irr::IEventReceiver {
public:
  static constexpr const char* kClassPart = "CIrrlichtEventReceiver";

  // Key states.
  enum { kKeyUp = 0, kKeyDownUnreported = 1, kKeyDownReported = 2 };
  static const int kNumKeys = 256;

  CIrrlichtEventReceiver();

  // Nothing is consumed: Irrlicht's GUI and cameras see every event as well.
  bool OnEvent(const irr::SEvent& event) override;

  // Takes the device's cursor control and starts from a clean state: keys up, the cursor
  // where it is now, no motion, not captured, wheel at 0.
  void Start(irr::gui::ICursorControl* pCursorControl);
  irr::gui::ICursorControl* GetCursorControl() const { return m_pCursorControl; }

  // True only for a key that went down and was not reported yet; it is reported then.
  bool WasKeyPressed(int iKey);
  // True while the key is down; reports it.
  bool IsKeyDown(int iKey);
  int GetKeyState(int iKey) const { return IsKeyCode(iKey) ? m_aiKeyState[iKey] : kKeyUp; }

  int GetCursorX() const { return m_iLastX; }
  int GetCursorY() const { return m_iLastY; }
  void SetLastCursor(int iX, int iY) {
    m_iLastX = iX;
    m_iLastY = iY;
  }
  int TakeCursorMotionX();
  int TakeCursorMotionY();
  void ClearMotion() { m_iMotionX = m_iMotionY = 0; }

  float GetWheelPosition() const { return m_fWheelPosition; }
  float TakeWheelMotion();

  bool IsCaptured() const { return m_bCaptured; }
  void SetCaptured(bool bCaptured) { m_bCaptured = bCaptured; }

private:
  static bool IsKeyCode(int iKey) { return iKey >= 0 && iKey < kNumKeys; }
  void Press(int iKey);
  void MouseMoved(int iX, int iY);

  irr::gui::ICursorControl* m_pCursorControl;
  int32_t m_aiKeyState[kNumKeys];
  int32_t m_iLastX, m_iLastY;
  int32_t m_iMotionX, m_iMotionY;
  bool m_bCaptured;
  float m_fWheelPosition, m_fWheelMotion;
};

class CIrrlichtEngine : public I3DEngine {
public:
  static constexpr const char* kClassPart = "CIrrlichtEngine";

  // Opens nothing: the window comes with StartWindowed.
  CIrrlichtEngine();
  ~CIrrlichtEngine() override;

  bool StartFullscreen(int width, int height) override;
  void StartWindowed(int width, int height) override;
  void Delete() override;
  void Stop() override;
  bool IsRunning() override;
  bool HasWindowFocus() override;
  void* GetNativeWindowHandle() override;
  int GetViewportWidth() override;
  int GetViewportHeight() override;

  void AddMediaFolder(const std::string& folder) override;
  bool RemoveMediaFolder(const std::string& folder) override;
  void ClearMediaFolders() override;

  IMesh* LoadMesh(const std::string& file) override;
  void RemoveMesh(IMesh* pMesh) override;

  ICamera* CreateCamera(int kind, float x, float y, float z) override;
  void RemoveCamera(ICamera* pCamera) override;

  void SetAmbientLight(float r, float g, float b) override;
  ILight* CreatePointLight(float x, float y, float z, float r, float g, float b, float radius) override;
  void RemoveLight(ILight* pLight) override;

  ISprite* CreateSprite(const std::string& file, float x, float y, float z) override;
  void RemoveSprite(ISprite* pSprite) override;

  void DrawScene(ICamera* pCamera) override;
  void SetWindowTitle(const std::string& title) override;

  IFont* GetBuiltInFont() override;
  IFont* CreateFont(const std::string& face, int size) override;
  void RemoveFont(IFont* pFont) override;

  bool WasKeyPressed(int key) override { return m_EventReceiver.WasKeyPressed(key); }
  bool IsKeyDown(int key) override { return m_EventReceiver.IsKeyDown(key); }
  bool WasAnyKeyPressed() override;
  bool IsAnyKeyDown() override;
  int GetCursorX() override { return m_EventReceiver.GetCursorX(); }
  int GetCursorY() override { return m_EventReceiver.GetCursorY(); }
  float GetWheelPosition() override { return m_EventReceiver.GetWheelPosition(); }
  int TakeCursorMotionX() override { return m_EventReceiver.TakeCursorMotionX(); }
  int TakeCursorMotionY() override { return m_EventReceiver.TakeCursorMotionY(); }
  float TakeWheelMotion() override { return m_EventReceiver.TakeWheelMotion(); }
  void CaptureCursor() override;
  void ReleaseCursor() override;

  float TakeElapsedTime() override;

  // Writes what the last DrawScene presented to a picture file (PNG, BMP, ... by extension),
  // through the driver's screenshot; false when there is no device or the file was not written.
  bool SaveScreenshot(const std::string& sFile);
  // Every DrawScene then copies its frame before presenting it, and SaveScreenshot writes that
  // copy: some GL drivers (Mesa's llvmpipe on an X server without GLX acceleration) give the
  // window's front buffer back black once it is presented.
  void KeepFramesForScreenshots(bool bKeep);

  // The file as given when it opens for reading, else the first media folder in which it does;
  // empty when none.
  std::string FindFile(const std::string& sFile) const;

  // For tests and tools that look past the interface.
  CIrrlichtEventReceiver& GetEventReceiver() { return m_EventReceiver; }
  irr::IrrlichtDevice* GetDevice() const { return m_pDevice; }
  const std::list<std::string>& GetMediaFolders() const { return m_MediaFolders; }

private:
  // Raises "Engine not started" before StartWindowed, as the core back end does.
  void RequireStarted() const;
  // Raises "Engine stopped" once the window was closed (Stop, or its close box), as the core
  // back end does, whose device cannot make anything without its window.
  void RequireOpenWindow() const;
  // Copies the frame in the back buffer for SaveScreenshot.
  void KeepFrame();

  irr::IrrlichtDevice* m_pDevice;
  irr::video::IVideoDriver* m_pDriver;
  irr::video::SExposedVideoData m_ExposedData;
  irr::scene::ISceneManager* m_pSceneManager;
  irr::gui::IGUIEnvironment* m_pGUIEnvironment;
  CIrrlichtEventReceiver m_EventReceiver;
  int32_t m_iSavedCursorX, m_iSavedCursorY;
  bool m_bHighResTimer;
  int64_t m_iCounterFrequency, m_iLastCounter;
  std::list<CIrrlichtMesh*> m_Meshes;
  std::list<CIrrlichtCamera*> m_Cameras;
  std::list<CIrrlichtLight*> m_Lights;
  std::list<CIrrlichtFont*> m_Fonts;
  std::list<std::string> m_MediaFolders;
  CIrrlichtFont* m_pBuiltInFont;
  bool m_bStopped;  // the window was closed
  bool m_bKeepFrames;
  irr::video::IImage* m_pLastFrame;  // the copy of the frame presented last, when kept
};

} // namespace vel
