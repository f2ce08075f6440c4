#include "CNoxEngine.h"

#include <windows.h>

#include <d3dx9.h>

#include <cstdio>
#include <memory>
#include <new>

#include "CCamera.h"
#include "CInputReceiver.h"
#include "CLogOutput.h"
#include "CMesh.h"
#include "CMeshManager.h"
#include "CNoxFont.h"
#include "CNoxMesh.h"
#include "CNoxModel.h"
#include "CNoxSceneNode.h"
#include "CNoxSprite.h"
#include "CRenderDeviceDX.h"
#include "CResourceManager.h"
#include "CTextureManager.h"
#include "IMeshManager.h"
#include "IOSWindow.h"
#include "IRenderManager.h"
#include "ISceneManager.h"
#include "ITextureManager.h"
#include "VelaGuard.h"

namespace vel {

namespace {

const char kWindowCaption[] = "Vela-Engine (Noxium)";
const uint32_t kClearColour = 0x00C0C0C0;
// Pi as the camera set-up writes it, in single precision: 60 degrees of view at creation,
// 0.92399794 radians across the shorter side of the screen afterwards.
const float kCreationFieldOfView = 3.141593f / 3.0f;
const float kScreenFieldOfView = 3.141593f / 3.4f;

// Virtual-key codes that steer a flying camera.
const int kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

// One removal rule for the engine's lists: null and unknown objects raise, a known one is taken
// out and deleted (its destructor releases the core object).
template <typename TWrapper, typename TInterface>
void RemoveFromList(std::list<TWrapper*>& list, TInterface* pObject, const char* sNullMessage,
                    const char* sNotFoundMessage) {
  if (!pObject) throw CVelaException(sNullMessage, __FILE__, __LINE__);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (static_cast<TInterface*>(*it) == pObject) {
      TWrapper* pWrapper = *it;
      list.erase(it);
      delete pWrapper;
      return;
    }
  }
  throw CVelaException(sNotFoundMessage, __FILE__, __LINE__);
}

template <typename T>
void DeleteAll(std::list<T*>& list) {
  while (!list.empty()) {
    T* pObject = list.front();
    list.pop_front();
    delete pObject;
  }
}

// Deletes what the pointer holds after forgetting it, so that a destructor that raises leaves
// nothing to be deleted twice.
template <typename T>
void DeleteAndForget(T*& pObject) {
  T* pDoomed = pObject;
  pObject = nullptr;
  delete pDoomed;
}

// Why the core refused a file, in the user's words, when it left no warning that says so.
const char kNotFound[] = "no such file in the working folder or the media folders";

std::string ResultText(int32_t iResult) {
  switch (iResult) {
  case 3: return "the X file reader could not be set up for it";
  case 12: return "its data is not as expected";
  case 18: return "the device has no texture size or format for it";
  case 22: return "out of memory";
  case 23: return "out of video memory";
  case 33: return "not a file of a kind the engine reads, or damaged";
  default: return "result code " + std::to_string(iResult);
  }
}

std::string FontFailureText(HRESULT hr, int iSize) {
  switch (hr) {
  case D3DERR_NOTAVAILABLE: return "no scalable face of that name on this system, nor one that stands in for it";
  case D3DERR_INVALIDCALL: return "size " + std::to_string(iSize) + " is out of range (at most 4096 pixels)";
  case E_OUTOFMEMORY: return "out of memory";
  default: {
    char sCode[16];
    std::snprintf(sCode, sizeof(sCode), "0x%08X", unsigned(hr));
    return std::string("the font could not be made (result ") + sCode + ")";
  }
  }
}

} // namespace

CNoxEngine::CNoxEngine()
    : m_pDevice(nullptr),
      m_pRenderManager(nullptr),
      m_pSceneManager(nullptr),
      m_pMeshManager(nullptr),
      m_pTextureManager(nullptr),
      m_iNextMeshGroup(0),
      m_pInputReceiver(nullptr),
      m_pWindowReceiver(nullptr),
      m_pWindow(nullptr),
      m_pTimer(nullptr),
      m_pBuiltInFont(nullptr),
      m_bQuitSeen(false),
      m_bHaveFlightTime(false),
      m_fPreviousFlightTime(0.0f) {}

CNoxEngine::~CNoxEngine() {
  try {
    Shutdown();
  } catch (...) {
    // Delete reports failures; a destructor reached any other way must not throw.
  }
}

void CNoxEngine::Shutdown() {
  DeleteAll(m_Fonts);
  m_pBuiltInFont = nullptr;
  DeleteAll(m_Cameras);
  DeleteAll(m_Lights);
  DeleteAll(m_Meshes);
  DeleteAll(m_Sprites);
  DeleteAndForget(m_pSceneManager);
  m_pRenderManager = nullptr;
  m_pMeshManager = nullptr;
  m_pTextureManager = nullptr;
  DeleteAndForget(m_pDevice);
  DeleteAndForget(m_pWindow);
  DeleteAndForget(m_pWindowReceiver);
  DeleteAndForget(m_pInputReceiver);
  DeleteAndForget(m_pTimer);
}

void CNoxEngine::RequireStarted() const {
  if (!m_pTextureManager) throw CVelaException("Engine not started", __FILE__, __LINE__);
}

bool CNoxEngine::IsWindowClosed() const {
  void* pHandle = m_pWindow ? m_pWindow->GetNativeHandle() : nullptr;
  return !pHandle || !IsWindow(*static_cast<HWND*>(pHandle));
}

void CNoxEngine::RequireOpenWindow() const {
  if (IsWindowClosed()) throw CVelaException("Engine stopped", __FILE__, __LINE__);
}

// --- start and stop ---------------------------------------------------------------------------

void CNoxEngine::StartWindowed(int width, int height) {
  VEL_GUARD("StartWindowed")
  if (m_pDevice) throw CVelaException("Engine already started", __FILE__, __LINE__);
  m_pDevice = nox::CreateRenderDevice(0);
  StartIn(width, height, nox::kWindowedMode);
  VEL_GUARD_END
}

bool CNoxEngine::StartFullscreen(int width, int height) {
  VEL_GUARD("StartFullscreen")
  if (m_pDevice) throw CVelaException("Engine already started", __FILE__, __LINE__);
  m_pDevice = nox::CreateRenderDevice(0);

  // The 32-bit hardware mode nearest in area; the first of equally near ones.
  bool bFound = false;
  uint32_t iBest = 0, iBestDistance = 0;
  const uint32_t iWanted = uint32_t(width) * uint32_t(height);
  const uint32_t iModes = m_pDevice->GetNumDisplayModes();
  for (uint32_t i = 0; i < iModes; ++i) {
    nox::SDisplayModeProfile profile;
    if (m_pDevice->GetDisplayModeProfile(i, &profile) != 0) continue;
    if (profile.deviceType != nox::kHardwareDevice || profile.textureFormats == 0) continue;
    if (nox::ColourDepth(profile.format) != 32) continue;
    const uint32_t iArea = profile.width * profile.height;
    const uint32_t iDistance = iWanted > iArea ? iWanted - iArea : iArea - iWanted;
    if (!bFound || iDistance < iBestDistance) {
      bFound = true;
      iBest = i;
      iBestDistance = iDistance;
    }
  }
  if (!bFound) {
    DeleteAndForget(m_pDevice);
    return false;
  }
  StartIn(600, 400, iBest);
  return true;
  VEL_GUARD_END
}

void CNoxEngine::StartIn(int iWindowWidth, int iWindowHeight, uint32_t iModeIndex) {
  try {
    m_pInputReceiver = new nox::CInputReceiver();
    m_pWindowReceiver = new nox::CWindowReceiver(m_pDevice);
    m_pWindow = nox::CreateOSWindow(kWindowCaption, m_pInputReceiver, m_pWindowReceiver, iWindowWidth, iWindowHeight);
    // Only one engine window can be open at a time.
    if (!m_pWindow) throw CVelaException("The engine window could not be created", __FILE__, __LINE__);
    m_pTimer = nox::CreateOSTimer();
    const int32_t iResult = m_pDevice->Start(m_pWindow, iModeIndex, nox::kHardwareDevice, 0, 1);
    // Without a started device there is nothing to draw with: say so now rather than fail later.
    if (iResult != 0) {
      throw CVelaException("The render device could not be started (result " + std::to_string(iResult) + ")",
                           __FILE__, __LINE__);
    }
    m_pRenderManager = m_pDevice->GetRenderManager();
    m_pMeshManager = m_pDevice->GetMeshManager();
    m_pTextureManager = m_pDevice->GetTextureManager();
    m_pSceneManager = nox::CreateSceneManager();
    m_pWindow->Show();

    nox::IFont* pCoreFont = m_pTextureManager->CreateFont("Arial", 12);
    if (pCoreFont) {
      m_pBuiltInFont = new CNoxFont(m_pTextureManager, pCoreFont);
      m_Fonts.push_back(m_pBuiltInFont);
    }
  } catch (...) {
    // Back to the state before the start: nothing half-made is left for later calls to trip on.
    try {
      Shutdown();
    } catch (...) {
    }
    throw;
  }
}

void CNoxEngine::Delete() {
  VEL_GUARD("Delete")
  // The object goes even when releasing something fails; the failure is still reported.
  std::unique_ptr<CNoxEngine> pSelf(this);
  Shutdown();
  VEL_GUARD_END
}

void CNoxEngine::Stop() {
  VEL_GUARD("Stop")
  // The window's destruction posts the quit message that the next IsRunning sees.
  if (m_pWindow) m_pWindow->Destroy();
  VEL_GUARD_END
}

bool CNoxEngine::IsRunning() {
  VEL_GUARD("IsRunning")
  if (!m_pWindow || m_bQuitSeen) return false;
  if (!m_pWindow->ProcessMessages()) m_bQuitSeen = true;
  return !m_bQuitSeen;
  VEL_GUARD_END
}

bool CNoxEngine::HasWindowFocus() {
  VEL_GUARD("HasWindowFocus")
  return m_pWindow && m_pWindow->IsForeground();
  VEL_GUARD_END
}

void* CNoxEngine::GetNativeWindowHandle() {
  VEL_GUARD("GetNativeWindowHandle")
  if (!m_pWindow) return nullptr;
  void* pHandle = m_pWindow->GetNativeHandle();
  return pHandle ? *static_cast<HWND*>(pHandle) : nullptr;
  VEL_GUARD_END
}

int CNoxEngine::GetViewportWidth() {
  VEL_GUARD("GetViewportWidth")
  return m_pTextureManager ? int(m_pDevice->GetBackBufferWidth()) : 0;
  VEL_GUARD_END
}

int CNoxEngine::GetViewportHeight() {
  VEL_GUARD("GetViewportHeight")
  return m_pTextureManager ? int(m_pDevice->GetBackBufferHeight()) : 0;
  VEL_GUARD_END
}

void CNoxEngine::SetWindowTitle(const std::string& title) {
  VEL_GUARD("SetWindowTitle")
  if (m_pWindow) m_pWindow->SetCaption(title);
  VEL_GUARD_END
}

// --- media folders ----------------------------------------------------------------------------

void CNoxEngine::AddMediaFolder(const std::string& folder) {
  VEL_GUARD("AddMediaFolder")
  RequireStarted();
  m_pDevice->AddResourceFolder(folder);
  VEL_GUARD_END
}

bool CNoxEngine::RemoveMediaFolder(const std::string& folder) {
  VEL_GUARD("RemoveMediaFolder")
  RequireStarted();
  return m_pDevice->RemoveResourceFolder(folder);
  VEL_GUARD_END
}

void CNoxEngine::ClearMediaFolders() {
  VEL_GUARD("ClearMediaFolders")
  RequireStarted();
  m_pDevice->RemoveAllResourceFolders();
  VEL_GUARD_END
}

// --- meshes -----------------------------------------------------------------------------------

IMesh* CNoxEngine::LoadMesh(const std::string& file) {
  VEL_GUARD("LoadMesh")
  RequireStarted();
  RequireOpenWindow();
  nox::CLogRequest request("load mesh", file);
  nox::CMesh* pCoreMesh = nullptr;
  const int32_t iResult = m_pMeshManager->ImportMesh(file, uint32_t(m_iNextMeshGroup), &pCoreMesh);
  if (iResult != 0 || !pCoreMesh) {
    const std::string sReason = RefusalReason(request, nox::kMeshType, file);
    request.Refuse(sReason.empty() ? ResultText(iResult) : sReason);
    return nullptr;
  }
  // Every load has a group of its own, even a second load of the same file.
  ++m_iNextMeshGroup;
  // Without its device storage the mesh cannot be drawn: its buckets would read buffers that
  // do not exist. It is not handed out.
  if (const int32_t iAllocated = pCoreMesh->AllocateResources()) {
    m_pMeshManager->RemoveMesh(pCoreMesh);
    request.Refuse("no room for its buffers on the device: " + ResultText(iAllocated));
    return nullptr;
  }
  m_pRenderManager->SortBuckets();
  CNoxMesh* pMesh = new (std::nothrow) CNoxMesh(m_pMeshManager, m_pSceneManager, m_pRenderManager, pCoreMesh);
  if (!pMesh) {
    m_pMeshManager->RemoveMesh(pCoreMesh);
    request.Refuse(ResultText(22));
    return nullptr;
  }
  try {
    m_Meshes.push_back(pMesh);
  } catch (...) {
    delete pMesh;
    throw;
  }
  return pMesh;
  VEL_GUARD_END
}

void CNoxEngine::RemoveMesh(IMesh* pMesh) {
  VEL_GUARD("RemoveMesh")
  RemoveFromList(m_Meshes, pMesh, "Attempt to remove null mesh", "Mesh not found");
  VEL_GUARD_END
}

std::string CNoxEngine::RefusalReason(const nox::CLogRequest& request, const char* sType,
                                      const std::string& sFile) const {
  if (m_pDevice->GetResourceManager()->FindResourceFile(sType, sFile).empty()) return kNotFound;
  return request.Reason();
}

// --- cameras and lights -----------------------------------------------------------------------

ICamera* CNoxEngine::CreateCamera(int kind, float x, float y, float z) {
  VEL_GUARD("CreateCamera")
  RequireStarted();
  nox::CCamera* pCoreCamera =
      m_pSceneManager->CreateCamera(nox::CVector3(x, y, z), nox::CVector3(0.0f, 0.0f, 0.0f), nox::kZXY, 0.1f,
                                    10000.0f, 1.33f, kCreationFieldOfView, 0.0f, false);
  if (!pCoreCamera) return nullptr;
  CNoxCamera* pCamera = nullptr;
  try {
    pCoreCamera->SetFOVMin(kScreenFieldOfView,
                           float(m_pDevice->GetBackBufferWidth()) / float(m_pDevice->GetBackBufferHeight()));
    pCamera = new CNoxCamera(kind, m_pSceneManager, pCoreCamera);
  } catch (...) {
    m_pSceneManager->RemoveCamera(pCoreCamera);
    throw;
  }
  m_Cameras.push_back(pCamera);
  return pCamera;
  VEL_GUARD_END
}

void CNoxEngine::RemoveCamera(ICamera* pCamera) {
  VEL_GUARD("RemoveCamera")
  RemoveFromList(m_Cameras, pCamera, "Attempt to remove null camera", "Camera not found");
  VEL_GUARD_END
}

void CNoxEngine::SetAmbientLight(float, float, float) {
  // The core draws no lighting.
}

ILight* CNoxEngine::CreatePointLight(float, float, float, float, float, float, float) {
  VEL_GUARD("CreatePointLight")
  CNoxLight* pLight = new CNoxLight();
  m_Lights.push_back(pLight);
  return pLight;
  VEL_GUARD_END
}

void CNoxEngine::RemoveLight(ILight* pLight) {
  VEL_GUARD("RemoveLight")
  RemoveFromList(m_Lights, pLight, "Attempt to remove null light", "Light not found");
  VEL_GUARD_END
}

// --- sprites and fonts ------------------------------------------------------------------------

ISprite* CNoxEngine::CreateSprite(const std::string& file, float x, float y, float z) {
  VEL_GUARD("CreateSprite")
  RequireStarted();
  RequireOpenWindow();
  nox::CLogRequest request("make sprite", file);
  nox::ISprite* pCoreSprite = m_pTextureManager->CreateSprite(file, nox::CVector3(x, y, z));
  if (!pCoreSprite) {
    std::string sReason = RefusalReason(request, nox::kTextureType, file);
    D3DXIMAGE_INFO info;
    if (sReason.empty()) {
      const std::string sPath = m_pDevice->GetResourceManager()->FindResourceFile(nox::kTextureType, file);
      sReason = FAILED(D3DXGetImageInfoFromFileA(sPath.c_str(), &info))
                    ? "not a picture the engine reads (JPEG, PNG, BMP or TGA), or damaged"
                    : "the device could not make a texture of it";
    }
    request.Refuse(sReason);
    return nullptr;
  }
  CNoxSprite* pSprite = new CNoxSprite(m_pTextureManager, pCoreSprite);
  m_Sprites.push_back(pSprite);
  return pSprite;
  VEL_GUARD_END
}

void CNoxEngine::RemoveSprite(ISprite* pSprite) {
  VEL_GUARD("RemoveSprite")
  RemoveFromList(m_Sprites, pSprite, "Attempt to remove null sprite", "Sprite not found");
  VEL_GUARD_END
}

IFont* CNoxEngine::GetBuiltInFont() {
  return m_pBuiltInFont;
}

IFont* CNoxEngine::CreateFont(const std::string& face, int size) {
  VEL_GUARD("CreateFont")
  RequireStarted();
  RequireOpenWindow();
  nox::CLogRequest request("make font", face);
  nox::IFont* pCoreFont = m_pTextureManager->CreateFont(face, size);
  if (!pCoreFont) {
    const std::string sReason = request.Reason();
    request.Refuse(sReason.empty() ? FontFailureText(nox::gLastD3DResult, size) : sReason);
    return nullptr;
  }
  CNoxFont* pFont = new CNoxFont(m_pTextureManager, pCoreFont);
  m_Fonts.push_back(pFont);
  return pFont;
  VEL_GUARD_END
}

void CNoxEngine::RemoveFont(IFont* pFont) {
  VEL_GUARD("RemoveFont")
  const bool bBuiltIn = pFont && pFont == static_cast<IFont*>(m_pBuiltInFont);
  RemoveFromList(m_Fonts, pFont, "Attempt to remove null font", "Font not found");
  // GetBuiltInFont answers null from now on rather than a deleted font.
  if (bBuiltIn) m_pBuiltInFont = nullptr;
  VEL_GUARD_END
}

// --- the frame --------------------------------------------------------------------------------

void CNoxEngine::SteerFlyingCamera(CNoxCamera* pCamera) {
  const float fNow = m_pTimer->GetTime();
  if (!m_bHaveFlightTime) {
    m_fPreviousFlightTime = fNow;
    m_bHaveFlightTime = true;
  }
  const float fFrameTime = fNow - m_fPreviousFlightTime;
  m_fPreviousFlightTime = fNow;
  const float fTravel = pCamera->GetTravelSpeed() * fFrameTime;
  const float fTurn = pCamera->GetTurnSpeed() * fFrameTime;

  // Held keys; both keys of a pair cancel.
  if (m_pInputReceiver->IsKeyDown(kKeyUp)) pCamera->TranslateLocalZ(fTravel);
  if (m_pInputReceiver->IsKeyDown(kKeyDown)) pCamera->TranslateLocalZ(-fTravel);
  if (m_pInputReceiver->IsKeyDown(kKeyRight)) pCamera->TranslateLocalX(fTravel);
  if (m_pInputReceiver->IsKeyDown(kKeyLeft)) pCamera->TranslateLocalX(-fTravel);

  pCamera->TurnY(float(m_pInputReceiver->TakeCursorMotionX()) * fTurn);
  const float fPitch = float(m_pInputReceiver->TakeCursorMotionY()) * fTurn;
  if (IsLegacyRotationMode()) pCamera->TurnX(fPitch);
  else pCamera->TurnLocalX(fPitch);

  // Placing the cursor is not motion: the receiver is told so.
  m_pWindow->SetMousePosition(int(m_pWindow->GetClientWidth() / 2), int(m_pWindow->GetClientHeight() / 2));
}

void CNoxEngine::DrawScene(ICamera* pCamera) {
  VEL_GUARD("DrawScene")
  RequireStarted();
  if (IsWindowClosed()) {
    // Stopped: no frame to show, and the text waiting for one goes.
    for (CNoxFont* pFont : m_Fonts) pFont->DiscardQueue();
    return;
  }

  // The camera: the given one, else the oldest, else a still one at the origin for this frame.
  CNoxCamera* pNoxCamera = nullptr;
  if (pCamera) {
    for (CNoxCamera* pOwn : m_Cameras) {
      if (static_cast<ICamera*>(pOwn) == pCamera) pNoxCamera = pOwn;
    }
    if (!pNoxCamera) throw CVelaException("Camera not found", __FILE__, __LINE__);
  } else if (!m_Cameras.empty()) {
    pNoxCamera = m_Cameras.front();
  }
  ICamera* pTemporary = nullptr;
  if (!pNoxCamera) {
    pTemporary = CreateCamera(kStillCamera, 0.0f, 0.0f, 0.0f);
    if (!pTemporary) throw CVelaException("No camera to draw the scene with", __FILE__, __LINE__);
    pNoxCamera = m_Cameras.back();
  }
  // The temporary camera goes at the end of the call, however the frame ends.
  struct STemporaryCamera {
    CNoxEngine* pEngine;
    ICamera* pCamera;
    ~STemporaryCamera() {
      if (!pCamera) return;
      try {
        pEngine->RemoveCamera(pCamera);
      } catch (...) {
      }
    }
  } temporary = {this, pTemporary};

  if (pNoxCamera->GetCameraKind() == kFlyingCamera) SteerFlyingCamera(pNoxCamera);

  // The traversal queues references into the instances; a frame that is not drawn (a lost
  // device, a failure on the way) must not keep them, or a model removed meanwhile would be read
  // by the next frame that is.
  struct SDiscardQueues {
    nox::IRenderManager* pRenderManager;
    ~SDiscardQueues() { pRenderManager->DiscardQueues(); }
  } discardQueues = {m_pRenderManager};
  m_pSceneManager->Update();
  // Lights hang in no scene manager; children hung on them are reached from them.
  for (CNoxLight* pLight : m_Lights) {
    nox::IPositionNode* pNode = pLight->GetPositionNode();
    if (!pNode->Parent()) pNode->Render(nox::IdentityMatrix());
  }

  m_pDevice->ClearBackBuffer(true, kClearColour, true, 1.0f);
  if (m_pDevice->StartRender() != 0) {
    // No frame this time (the device is lost or resetting): the text waited for it is dropped
    // rather than piling up until the device is back.
    for (CNoxFont* pFont : m_Fonts) pFont->DiscardQueue();
    return;
  }
  nox::CCamera* pCoreCamera = pNoxCamera->GetCoreCamera();
  m_pRenderManager->Render(pCoreCamera->AbsMatrix(), pCoreCamera->GetProjectionMatrix());
  m_pTextureManager->RenderSprites();
  for (CNoxFont* pFont : m_Fonts) pFont->Flush();
  m_pDevice->FinishRender();
  m_pDevice->FlipBackBuffer();
  VEL_GUARD_END
}

// --- input and time ---------------------------------------------------------------------------

bool CNoxEngine::WasKeyPressed(int key) {
  VEL_GUARD("WasKeyPressed")
  return m_pInputReceiver && m_pInputReceiver->WasKeyPressed(key);
  VEL_GUARD_END
}

bool CNoxEngine::IsKeyDown(int key) {
  VEL_GUARD("IsKeyDown")
  return m_pInputReceiver && m_pInputReceiver->IsKeyDown(key);
  VEL_GUARD_END
}

bool CNoxEngine::WasAnyKeyPressed() {
  VEL_GUARD("WasAnyKeyPressed")
  return m_pInputReceiver && m_pInputReceiver->WasAnyKeyPressed();
  VEL_GUARD_END
}

bool CNoxEngine::IsAnyKeyDown() {
  VEL_GUARD("IsAnyKeyDown")
  return m_pInputReceiver && m_pInputReceiver->IsAnyKeyDown();
  VEL_GUARD_END
}

int CNoxEngine::GetCursorX() {
  VEL_GUARD("GetCursorX")
  return m_pInputReceiver ? m_pInputReceiver->GetCursorX() : 0;
  VEL_GUARD_END
}

int CNoxEngine::GetCursorY() {
  VEL_GUARD("GetCursorY")
  return m_pInputReceiver ? m_pInputReceiver->GetCursorY() : 0;
  VEL_GUARD_END
}

float CNoxEngine::GetWheelPosition() {
  VEL_GUARD("GetWheelPosition")
  return m_pInputReceiver ? m_pInputReceiver->GetWheelPosition() : 0.0f;
  VEL_GUARD_END
}

int CNoxEngine::TakeCursorMotionX() {
  VEL_GUARD("TakeCursorMotionX")
  return m_pInputReceiver ? m_pInputReceiver->TakeCursorMotionX() : 0;
  VEL_GUARD_END
}

int CNoxEngine::TakeCursorMotionY() {
  VEL_GUARD("TakeCursorMotionY")
  return m_pInputReceiver ? m_pInputReceiver->TakeCursorMotionY() : 0;
  VEL_GUARD_END
}

float CNoxEngine::TakeWheelMotion() {
  VEL_GUARD("TakeWheelMotion")
  return m_pInputReceiver ? m_pInputReceiver->TakeWheelMotion() : 0.0f;
  VEL_GUARD_END
}

void CNoxEngine::CaptureCursor() {
  VEL_GUARD("CaptureCursor")
  if (m_pWindow) m_pWindow->CaptureMouse();
  VEL_GUARD_END
}

void CNoxEngine::ReleaseCursor() {
  VEL_GUARD("ReleaseCursor")
  if (m_pWindow) m_pWindow->ReleaseMouse();
  VEL_GUARD_END
}

float CNoxEngine::TakeElapsedTime() {
  VEL_GUARD("TakeElapsedTime")
  return m_pTimer ? m_pTimer->GetLapTime() : 0.0f;
  VEL_GUARD_END
}

} // namespace vel
