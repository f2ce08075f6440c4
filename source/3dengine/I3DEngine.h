/// \file I3DEngine.h
/// The engine as a game sees it. Include this header only: it brings in every interface class,
/// the enumerations, CVelaException and New3DEngine.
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
#include "VelaExport.h"

/// The engine interface: the only names a game needs.
namespace vel {

/// One engine: a window, the scene drawn in it, and the keyboard and mouse read from it.
///
/// Made by New3DEngine, started once with StartWindowed (or StartFullscreen), then driven by a
/// loop of IsRunning, DrawScene and the game's own work, and ended with Delete. The engine owns
/// everything it hands out (meshes, models, cameras, lights, fonts, sprites): a program never
/// deletes them, it removes them through the matching Remove operation or deletes the engine.
///
/// Errors: misuse raises CVelaException (for example "Engine not started" from an operation
/// that needs a started engine); a failure
/// inside the engine crosses the interface as CVelaException "Unknown exception". A file that is
/// not found or not readable is no error: the operation returns null and the engine says which
/// file and why on standard error (VELA_LOG sets where its messages go). An operation a back end
/// cannot carry out shows a "Vela-Engine Error" box and ends the process with exit code -1.
///
/// Positions and distances are world units, angles degrees, screen positions pixels from the
/// top left corner of the window's client area. Colours are 0xAARRGGBB.
class VELA_API I3DEngine {
public:
  virtual ~I3DEngine() {}

  /// Opens a full-screen display in the 32-bit mode whose area is nearest to width x height (the
  /// first of equally near ones). Core back end only; the Irrlicht back end ends the process
  /// ("Fullscreen not supported for Irrlicht devices", exit code -1).
  /// \return false, with nothing started, when the adapter has no 32-bit mode.
  /// Raises "Engine already started" on a second start of the same engine.
  virtual bool StartFullscreen(int width, int height) = 0;
  /// Opens a window whose client area is width x height pixels, with the engine's built-in font.
  /// Raises "Engine already started" on a second start of the same engine; on the core back end
  /// "The engine window could not be created" while another engine's window is open, and "The
  /// render device could not be started (result N)" when the graphics device cannot start.
  virtual void StartWindowed(int width, int height) = 0;
  /// Destroys the engine and everything it handed out; the pointer is invalid afterwards.
  virtual void Delete() = 0;
  /// Closes the window; IsRunning then turns false. Later DrawScene calls draw nothing, and
  /// LoadMesh, CreateFont and CreateSprite raise "Engine stopped".
  virtual void Stop() = 0;
  /// Processes the window's messages (keyboard, mouse, closing); call it once a frame.
  /// \return false once the window was closed (Stop or its close box) or was never opened.
  virtual bool IsRunning() = 0;
  /// \return true when the engine's window is the one receiving keyboard input.
  virtual bool HasWindowFocus() = 0;
  /// \return the platform's handle of the engine window, null before the start. On the core back
  /// end the window stand-in's HWND; on the Irrlicht back end null unless Irrlicht draws with
  /// Direct3D.
  virtual void* GetNativeWindowHandle() = 0;
  /// \return the width in pixels of the picture the engine draws (the client area), 0 before the start.
  virtual int GetViewportWidth() = 0;
  /// \return the height in pixels of the picture the engine draws, 0 before the start.
  virtual int GetViewportHeight() = 0;

  /// Adds a folder to the search path for mesh, picture and font files, after the folders added
  /// before. A file is looked for as given (relative to the working folder), then in each
  /// folder in turn. Windows-style names (".\\Media") work. Raises "Engine not started".
  virtual void AddMediaFolder(const std::string& folder) = 0;
  /// Removes a folder added before (given with or without its trailing separator).
  /// \return false when it was not in the search path. Raises "Engine not started".
  virtual bool RemoveMediaFolder(const std::string& folder) = 0;
  /// Empties the search path. Raises "Engine not started".
  virtual void ClearMediaFolders() = 0;

  /// Loads a mesh file, found as AddMediaFolder describes; the pictures its materials name are
  /// looked for the same way. Every call loads a mesh of its own, even for the same file.
  /// Core back end: DirectX X files (text, binary and compressed). Irrlicht back end: whatever
  /// Irrlicht reads (X, MD2, a Quake 3 level in a .pk3 archive, ...).
  /// \return the mesh, or null when the file is missing, not a mesh the back end reads or
  /// damaged; the engine then writes one line naming the file and the reason on standard error.
  /// Raises "Engine not started", and "Engine stopped" once the window is closed.
  virtual IMesh* LoadMesh(const std::string& file) = 0;
  /// Destroys a mesh and every model made from it. Raises "Attempt to remove null mesh" for null
  /// and "Mesh not found" for a mesh this engine does not hold (one removed before included).
  virtual void RemoveMesh(IMesh* pMesh) = 0;

  /// Makes a camera at (x, y, z) looking along +Z, with a field of view of 52.9 degrees across the
  /// shorter side of the window and a near and far plane of 0.1 and 10 000 units (Irrlicht back
  /// end: 1 and 3000). kind is an ECameraKind. The core back end treats an unknown kind
  /// as kStillCamera; the Irrlicht back end ends the process ("Invalid camera type", exit code -1).
  /// \return the camera; null only when the back end cannot make one. Raises "Engine not started".
  virtual ICamera* CreateCamera(int kind, float x, float y, float z) = 0;
  /// Destroys a camera. Raises "Attempt to remove null camera" and "Camera not found".
  virtual void RemoveCamera(ICamera* pCamera) = 0;

  /// Sets the ambient light colour, each component 0 to 1. The core back end draws no lighting
  /// and ignores it; the Irrlicht back end lights with it (nothing happens before the start).
  virtual void SetAmbientLight(float r, float g, float b) = 0;
  /// Makes a point light at (x, y, z) with colour components 0 to 1 and a radius in world units.
  /// The core back end draws no lighting: its light is a scene node at the origin that keeps no
  /// settings, made even before the start. The Irrlicht back end lights the scene with it and
  /// raises "Engine not started" before the start.
  /// \return the light (kind kPointLight).
  virtual ILight* CreatePointLight(float x, float y, float z, float r, float g, float b, float radius) = 0;
  /// Destroys a light. Raises "Attempt to remove null light" and "Light not found".
  virtual void RemoveLight(ILight* pLight) = 0;

  /// Makes a sprite: the picture file (JPEG, PNG, BMP or TGA, found as AddMediaFolder describes)
  /// drawn over the scene with its top left corner at pixel (x, y). Sprites are drawn in order of
  /// their depth z, so one of larger z covers one of smaller z. Pictures with alpha are blended. Core back end only: the Irrlicht back end ends the
  /// process ("Sprites are not supported for Irrlicht devices", exit code -1).
  /// \return the sprite, or null when the picture is missing or unreadable; one line on standard
  /// error names the file and the reason. Raises "Engine not started" and "Engine stopped".
  virtual ISprite* CreateSprite(const std::string& file, float x, float y, float z) = 0;
  /// Destroys a sprite. Raises "Attempt to remove null sprite" and "Sprite not found" (Irrlicht
  /// back end: ends the process as CreateSprite does).
  virtual void RemoveSprite(ISprite* pSprite) = 0;

  /// Draws one frame and shows it: the models as the camera sees them, over a grey background
  /// (core 192, Irrlicht 200), then the sprites, then the text printed since the last frame.
  /// Core back end: through the given camera, or with null through the oldest camera (or a still
  /// camera at the origin for this frame only when there is none); raises "Camera not found" for
  /// a camera this engine does not hold. A kFlyingCamera is steered here by the held arrow keys
  /// and the cursor's motion. Irrlicht back end: through the camera made last; the argument is
  /// not used. Once the window is closed nothing is drawn and the queued text is dropped.
  /// Raises "Engine not started".
  virtual void DrawScene(ICamera* pCamera) = 0;
  /// Sets the window caption; does nothing before the start.
  virtual void SetWindowTitle(const std::string& title) = 0;

  /// \return the font the engine makes at the start; null before the start and after it was
  /// removed with RemoveFont. Core back end: "Arial" at 12 pixels (fontconfig's stand-in for
  /// Arial where it is missing). Irrlicht back end: Irrlicht's own small font.
  virtual IFont* GetBuiltInFont() = 0;
  /// Makes a font of the face at size pixels (the height of a line).
  /// Core back end: any face name, found through fontconfig or stood in for by a similar face;
  /// 0 gives 16, a negative size is the height of the characters instead, and characters over
  /// 4096 pixels high are refused. Irrlicht back end: a font file of that name, else the bitmap
  /// font "<face>-<size>.png" from a media folder or the engine's own folder (the engine brings
  /// Arial at 12, 36 and 82 pixels), found as AddMediaFolder describes.
  /// \return the font, or null when it cannot be made; one line on standard error says why.
  /// Raises "Engine not started" and "Engine stopped".
  virtual IFont* CreateFont(const std::string& face, int size) = 0;
  /// Destroys a font, the built-in one included (GetBuiltInFont then returns null); its queued
  /// text is not drawn. Raises "Attempt to remove null font" and "Font not found".
  virtual void RemoveFont(IFont* pFont) = 0;

  /// \return true when the key went down since it was last reported by WasKeyPressed or
  /// IsKeyDown; the press counts as reported from then on. Keys are Windows virtual-key codes
  /// 0 to 255 (27 Escape, 32 Space, 37 to 40 the arrows, 65 to 90 the letters); the mouse
  /// buttons are keys 1 (left), 2 (right) and 4 (middle). Other codes answer false.
  virtual bool WasKeyPressed(int key) = 0;
  /// \return true when the key is down now (reporting its press, as WasKeyPressed does).
  virtual bool IsKeyDown(int key) = 0;
  /// \return true when some key went down since last reported. Core back end only: the Irrlicht
  /// back end ends the process ("AnyKey is not supported for Irrlicht devices", exit code -1).
  virtual bool WasAnyKeyPressed() = 0;
  /// \return true when some key is down now. Core back end only, as WasAnyKeyPressed.
  virtual bool IsAnyKeyDown() = 0;
  /// \return the cursor's x in client-area pixels at the last IsRunning; 0 before the start.
  virtual int GetCursorX() = 0;
  /// \return the cursor's y in client-area pixels at the last IsRunning; 0 before the start.
  virtual int GetCursorY() = 0;
  /// \return the wheel notches turned since the start, away from the user positive.
  virtual float GetWheelPosition() = 0;
  /// \return the cursor's x movement in pixels since the previous call, which resets it.
  virtual int TakeCursorMotionX() = 0;
  /// \return the cursor's y movement in pixels (down positive) since the previous call.
  virtual int TakeCursorMotionY() = 0;
  /// \return the wheel notches turned since the previous call, which resets it.
  virtual float TakeWheelMotion() = 0;
  /// Hides the cursor and captures the mouse; the cursor is put back in the middle of the window
  /// at every IsRunning, so that its motion can steer without limit. Nothing before the start.
  virtual void CaptureCursor() = 0;
  /// Undoes CaptureCursor: the cursor shows again (on the Irrlicht back end where it was).
  virtual void ReleaseCursor() = 0;

  /// \return the seconds since the previous call (since the start, on the first call); 0 before
  /// the start.
  virtual float TakeElapsedTime() = 0;
};

/// Makes an engine of the given EEngineKind; nothing is opened until it is started. The caller
/// ends it with I3DEngine::Delete. kNoxLegacyEngine is the core back end with turns about parent
/// axes kept as three angles (so the order of turns does not matter) and turns about own axes
/// refused; the mode holds for the whole process until the next New3DEngine of kind 0 or 1.
/// Raises "Unsupported engine type" for any other kind. On the GNU C library it also lets the
/// process keep up to 32 MB of freed memory rather than return it to the system at once
/// (mallopt's M_TRIM_THRESHOLD), since the renderer takes and frees its scene memory every frame,
/// and has the first 30 MB the heap grows into backed by transparent huge pages where the system
/// offers them (madvise), which saves thousands of page faults while a scene loads.
VELA_API I3DEngine* New3DEngine(int kind);

} // namespace vel
