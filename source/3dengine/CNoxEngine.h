// The engine interface over the core engine: the render device with its managers, the scene
// manager, the OS window with its receivers and timer, and the wrappers handed out to the game.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "I3DEngine.h"

namespace nox {
class CInputReceiver;
class CLogRequest;
class CRenderDevice;
class CWindowReceiver;
class IMeshManager;
class IOSTimer;
class IOSWindow;
class IRenderManager;
class ISceneManager;
class ITextureManager;
} // namespace nox

namespace vel {

class CNoxCamera;
class CNoxFont;
class CNoxLight;
class CNoxMesh;
class CNoxSprite;

class CNoxEngine : public I3DEngine {
public:
  static constexpr const char* kClassPart = "CNoxEngine";

  // Starts nothing: the window and the device come with StartWindowed or StartFullscreen.
  CNoxEngine();
  ~CNoxEngine() override;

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

  bool WasKeyPressed(int key) override;
  bool IsKeyDown(int key) override;
  bool WasAnyKeyPressed() override;
  bool IsAnyKeyDown() override;
  int GetCursorX() override;
  int GetCursorY() override;
  float GetWheelPosition() override;
  int TakeCursorMotionX() override;
  int TakeCursorMotionY() override;
  float TakeWheelMotion() override;
  void CaptureCursor() override;
  void ReleaseCursor() override;

  float TakeElapsedTime() override;

  // For tests and tools that look past the interface.
  nox::CRenderDevice* GetRenderDevice() const { return m_pDevice; }
  nox::ISceneManager* GetSceneManager() const { return m_pSceneManager; }
  nox::IOSWindow* GetWindow() const { return m_pWindow; }
  const std::list<CNoxMesh*>& GetMeshes() const { return m_Meshes; }
  const std::list<CNoxCamera*>& GetCameras() const { return m_Cameras; }
  const std::list<CNoxFont*>& GetFonts() const { return m_Fonts; }
  int32_t GetNextMeshGroup() const { return m_iNextMeshGroup; }

private:
  // Steps 2 to 9 of a start, once the device exists; iModeIndex is the display mode (or
  // windowed). Undoes everything and raises when the window or the device cannot be started.
  void StartIn(int iWindowWidth, int iWindowHeight, uint32_t iModeIndex);
  // Releases everything in the order of Delete; each step forgets its object first, so a step
  // that raises does not run twice.
  void Shutdown();
  // Raises unless the engine was started.
  void RequireStarted() const;
  // Stop, or the window's close box, destroys the window: the device has nowhere left to draw
  // and cannot make what it draws with.
  bool IsWindowClosed() const;
  // Raises "Engine stopped" once the window is closed.
  void RequireOpenWindow() const;
  // Why a file of the cache type was refused: not found, else the worst warning of the request;
  // empty when neither says.
  std::string RefusalReason(const nox::CLogRequest& request, const char* sType, const std::string& sFile) const;
  // Moves a flying camera by the held arrow keys and turns it by the cursor's motion.
  void SteerFlyingCamera(CNoxCamera* pCamera);

  nox::CRenderDevice* m_pDevice;
  nox::IRenderManager* m_pRenderManager;
  nox::ISceneManager* m_pSceneManager;
  nox::IMeshManager* m_pMeshManager;
  nox::ITextureManager* m_pTextureManager;
  int32_t m_iNextMeshGroup;
  nox::CInputReceiver* m_pInputReceiver;
  nox::CWindowReceiver* m_pWindowReceiver;
  nox::IOSWindow* m_pWindow;
  nox::IOSTimer* m_pTimer;
  std::list<CNoxMesh*> m_Meshes;
  std::list<CNoxCamera*> m_Cameras;
  std::list<CNoxLight*> m_Lights;
  std::list<CNoxFont*> m_Fonts;
  std::list<CNoxSprite*> m_Sprites;
  CNoxFont* m_pBuiltInFont;
  // The quit message was seen: IsRunning stays false.
  bool m_bQuitSeen;
  // The time of the previous flying-camera step, per engine so that a second engine in the
  // same process does not start from the first one's clock.
  bool m_bHaveFlightTime;
  float m_fPreviousFlightTime;
};

} // namespace vel
