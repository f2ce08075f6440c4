// The engine as a game sees it. Include this header only: it brings in every interface class,
// the enumerations, CVelaException and New3DEngine.
#pragma once

#include <string>

#include "CVelaException.h"
#include "EngineEnums.h"
#include "ICamera.h"
#include "IFont.h"
#include "ILight.h"
#include "IMesh.h"
#include "IModel.h"
#include "ISceneNode.h"
#include "ISprite.h"

namespace vel {

class I3DEngine {
public:
  virtual ~I3DEngine() {}

  // A full-screen display in the 32-bit mode nearest in area; false if there is none.
  virtual bool StartFullscreen(int width, int height) = 0;
  // A window whose client area is width x height.
  virtual void StartWindowed(int width, int height) = 0;
  // Destroys the engine and everything it handed out.
  virtual void Delete() = 0;
  // Closes the window; IsRunning then turns false.
  virtual void Stop() = 0;
  // Processes the window's messages; false once the window was closed or never opened.
  virtual bool IsRunning() = 0;
  virtual bool HasWindowFocus() = 0;
  virtual void* GetNativeWindowHandle() = 0;
  virtual int GetViewportWidth() = 0;
  virtual int GetViewportHeight() = 0;

  virtual void AddMediaFolder(const std::string& folder) = 0;
  virtual bool RemoveMediaFolder(const std::string& folder) = 0;
  virtual void ClearMediaFolders() = 0;

  // Null when loading fails.
  virtual IMesh* LoadMesh(const std::string& file) = 0;
  // Also destroys every model made from the mesh.
  virtual void RemoveMesh(IMesh* pMesh) = 0;

  // At the position, looking along +Z.
  virtual ICamera* CreateCamera(int kind, float x, float y, float z) = 0;
  virtual void RemoveCamera(ICamera* pCamera) = 0;

  virtual void SetAmbientLight(float r, float g, float b) = 0;
  virtual ILight* CreatePointLight(float x, float y, float z, float r, float g, float b, float radius) = 0;
  virtual void RemoveLight(ILight* pLight) = 0;

  // A screen-space picture at pixel (x, y), depth z.
  virtual ISprite* CreateSprite(const std::string& file, float x, float y, float z) = 0;
  virtual void RemoveSprite(ISprite* pSprite) = 0;

  // Renders one frame and presents it; the camera may be null.
  virtual void DrawScene(ICamera* pCamera) = 0;
  virtual void SetWindowTitle(const std::string& title) = 0;

  // "Arial", size 12, made at start.
  virtual IFont* GetBuiltInFont() = 0;
  virtual IFont* CreateFont(const std::string& face, int size) = 0;
  virtual void RemoveFont(IFont* pFont) = 0;

  // Keys are Windows virtual-key codes 0 to 255; mouse buttons are keys 1, 2 and 4.
  virtual bool WasKeyPressed(int key) = 0;
  virtual bool IsKeyDown(int key) = 0;
  virtual bool WasAnyKeyPressed() = 0;
  virtual bool IsAnyKeyDown() = 0;
  virtual int GetCursorX() = 0;
  virtual int GetCursorY() = 0;
  virtual float GetWheelPosition() = 0;
  virtual int TakeCursorMotionX() = 0;
  virtual int TakeCursorMotionY() = 0;
  virtual float TakeWheelMotion() = 0;
  // Hides the cursor and captures the mouse; the cursor is recentred at every message pump.
  virtual void CaptureCursor() = 0;
  virtual void ReleaseCursor() = 0;

  // Seconds since the previous call (since the start, on the first call).
  virtual float TakeElapsedTime() = 0;
};

// Makes an engine of the given EEngineKind; the caller ends it with Delete.
I3DEngine* New3DEngine(int kind);

} // namespace vel
