#include "CIrrlichtEngine.h"

#include <d3dx9.h>
#include <dlfcn.h>
#include <epoxy/gl.h>
#include <link.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>

#include "CImportXFile.h"
#include "CIrrlichtCamera.h"
#include "CIrrlichtFont.h"
#include "CIrrlichtLight.h"
#include "CIrrlichtMesh.h"
#include "CLogOutput.h"
#include "EngineFiles.h"
#include "Errors.h"
#include "IrrlichtContainedReads.h"
#include "IrrlichtMeshCheck.h"
#include "IrrlichtSupport.h"
#include "VelaGuard.h"

namespace vel {

namespace {

// Field of view of every camera: the float with bits 0x3F6C8956 (0.923970580 radians).
float CameraFieldOfView() {
  const uint32_t iBits = 0x3F6C8956u;
  float fFieldOfView;
  std::memcpy(&fFieldOfView, &iBits, sizeof fFieldOfView);
  return fFieldOfView;
}

bool EndsWithSeparator(const std::string& sFolder) {
  return !sFolder.empty() && (sFolder.back() == '\\' || sFolder.back() == '/');
}

// Every library loaded so far (the GL driver that the device's window loaded among them) stays for
// the rest of the process, as the core's GL library does. Irrlicht closes its display with the
// device, and the driver would be unloaded with it, leaving memory of its own behind at every
// unload; a later device would load it all again.
void KeepLoadedLibraries() {
  dl_iterate_phdr(
      [](dl_phdr_info* pInfo, size_t, void*) {
        if (pInfo->dlpi_name && pInfo->dlpi_name[0]) dlopen(pInfo->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

// Folders are kept with a trailing backslash; one written with a slash already has its end.
std::string NormaliseFolder(const std::string& sFolder) {
  return EndsWithSeparator(sFolder) ? sFolder : sFolder + "\\";
}

bool OpensForReading(const std::string& sPath) {
  if (sPath.empty()) return false;
  const std::string sNative = IrrlichtNativePath(sPath);
  std::error_code error;
  if (!std::filesystem::is_regular_file(sNative, error)) return false;
  std::ifstream file(sNative, std::ios::binary);
  return file.is_open();
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool EndsWithIgnoringCase(const std::string& sText, const char* sEnd) {
  const size_t iLength = std::strlen(sEnd);
  return sText.size() >= iLength && EqualsIgnoringCase(sText.substr(sText.size() - iLength), sEnd);
}

// The picture's file holds 32-bit pixels with alpha, by the core back end's own test.
bool IsPictureWithAlpha(const std::string& sPath) {
  D3DXIMAGE_INFO info;
  return D3DXGetImageInfoFromFileA(sPath.c_str(), &info) == D3D_OK && info.Format == D3DFMT_A8R8G8B8;
}

void SetBlend(irr::video::SMaterial& material, irr::video::E_BLEND_FACTOR eSource,
              irr::video::E_BLEND_FACTOR eDestination) {
  material.MaterialType = irr::video::EMT_ONETEXTURE_BLEND;
  material.MaterialTypeParam = irr::video::pack_textureBlendFunc(eSource, eDestination);
  material.BackfaceCulling = false;
}

// The texture-name keywords that give the core back end's materials their alpha test, culling
// and blending, tested in the same order, and without one the blending by alpha of a picture
// that has it: so that media made for the engine look alike on both back ends. Blended
// materials are transparent to Irrlicht, which draws them after the solid ones without
// writing depth, as the core back end draws its blended buckets.
void ApplyTextureKeywords(irr::scene::IAnimatedMesh* pMesh) {
  irr::scene::IMesh* pFrame = pMesh->getMesh(0);
  if (!pFrame) return;
  for (irr::u32 i = 0; i < pFrame->getMeshBufferCount(); ++i) {
    irr::video::SMaterial& material = pFrame->getMeshBuffer(i)->getMaterial();
    const irr::video::ITexture* pTexture = material.getTexture(0);
    if (!pTexture) continue;
    const std::string sPath = pTexture->getName().getPath().c_str();
    const std::string::size_type iSlash = sPath.find_last_of("\\/");
    const std::string sName = iSlash == std::string::npos ? sPath : sPath.substr(iSlash + 1);
    if (sName.find("noxdecal") != std::string::npos) {
      material.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
    } else if (sName.find("noxcutout") != std::string::npos) {
      material.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF;
      material.BackfaceCulling = false;
    } else if (sName.find("noxadd") != std::string::npos) {
      SetBlend(material, irr::video::EBF_ONE, irr::video::EBF_ONE);
    } else if (sName.find("noxmul2") != std::string::npos) {
      SetBlend(material, irr::video::EBF_DST_COLOR, irr::video::EBF_SRC_COLOR);
    } else if (sName.find("noxmul") != std::string::npos) {
      SetBlend(material, irr::video::EBF_DST_COLOR, irr::video::EBF_ZERO);
    } else if (IsPictureWithAlpha(sPath)) {
      // Blended by alpha; what is nearly clear is not drawn at all (alpha above 16 passes).
      material.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
      material.MaterialTypeParam = 16.0f / 255.0f;
      material.BackfaceCulling = false;
    }
  }
}

// Larger mesh files than this are refused rather than read whole for their check.
const long kMaxCheckedMeshFile = 256L * 1024 * 1024;

// MD2 models and Quake 3 levels are checked before Irrlicht's loaders see them (see
// IrrlichtMeshCheck.h); X files are read by the core's own importer first, and what it refuses
// (damaged data, references that multiply a file beyond its bounds) is refused here too; other
// formats go to Irrlicht as they are. The file is read through Irrlicht's file system, so a level
// inside an archive is checked as well.
bool IsSoundMeshFile(irr::io::IFileSystem* pFileSystem, const std::string& sNativePath) {
  if (EndsWithIgnoringCase(sNativePath, ".x")) {
    try {
      return nox::CImportXFile(nullptr).ImportFile(sNativePath) == 0;
    } catch (const nox::CFatalException&) {
      return false;
    }
  }
  const bool bMD2 = EndsWithIgnoringCase(sNativePath, ".md2");
  const bool bLevel = EndsWithIgnoringCase(sNativePath, ".bsp");
  if (!bMD2 && !bLevel) return true;
  irr::io::IReadFile* pFile = pFileSystem->createAndOpenFile(sNativePath.c_str());
  if (!pFile) return true;  // Irrlicht finds nothing either and says so
  const long iSize = pFile->getSize();
  bool bSound = false;
  if (iSize > 0 && iSize <= kMaxCheckedMeshFile) {
    std::vector<uint8_t> bytes(static_cast<size_t>(iSize));
    if (pFile->read(bytes.data(), static_cast<irr::u32>(iSize)) == iSize) {
      bSound = bMD2 ? IsSoundMD2(bytes.data(), bytes.size()) : IsSoundQuake3Level(bytes.data(), bytes.size());
    }
  }
  pFile->drop();
  return bSound;
}

// One removal rule for the engine's four lists: null and unknown objects raise, a known one is
// taken out and deleted.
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

} // namespace

// --- event receiver ---------------------------------------------------------------------------

CIrrlichtEventReceiver::CIrrlichtEventReceiver()
    : m_pCursorControl(nullptr),
      m_aiKeyState(),
      m_iLastX(0),
      m_iLastY(0),
      m_iMotionX(0),
      m_iMotionY(0),
      m_bCaptured(false),
      m_fWheelPosition(0.0f),
      m_fWheelMotion(0.0f) {}

void CIrrlichtEventReceiver::Start(irr::gui::ICursorControl* pCursorControl) {
  m_pCursorControl = pCursorControl;
  for (int32_t& iState : m_aiKeyState) iState = kKeyUp;
  if (m_pCursorControl) {
    const irr::core::position2d<irr::s32> position = m_pCursorControl->getPosition();
    m_iLastX = position.X;
    m_iLastY = position.Y;
  } else {
    m_iLastX = m_iLastY = 0;
  }
  m_iMotionX = m_iMotionY = 0;
  m_bCaptured = false;
  m_fWheelPosition = m_fWheelMotion = 0.0f;
}

void CIrrlichtEventReceiver::Press(int iKey) {
  if (!IsKeyCode(iKey)) return;
  m_aiKeyState[iKey] = m_aiKeyState[iKey] != kKeyUp ? kKeyDownReported : kKeyDownUnreported;
}

void CIrrlichtEventReceiver::MouseMoved(int iX, int iY) {
  const int iDX = iX - m_iLastX;
  const int iDY = iY - m_iLastY;
  m_iMotionX += iDX;
  m_iMotionY += iDY;
  if (!m_bCaptured) {
    m_iLastX = iX;
    m_iLastY = iY;
  } else if (iDX != 0 || iDY != 0) {
    if (!m_pCursorControl) VEL_UNSUPPORTED("Attempt to capture mouse without initialising event receiver");
    // Back to the capture centre, which stays the last position.
    m_pCursorControl->setPosition(static_cast<irr::s32>(m_iLastX), static_cast<irr::s32>(m_iLastY));
  }
}

bool CIrrlichtEventReceiver::OnEvent(const irr::SEvent& event) {
  if (event.EventType == irr::EET_MOUSE_INPUT_EVENT) {
    switch (event.MouseInput.Event) {
    case irr::EMIE_LMOUSE_PRESSED_DOWN: Press(1); break;
    case irr::EMIE_RMOUSE_PRESSED_DOWN: Press(2); break;
    case irr::EMIE_MMOUSE_PRESSED_DOWN: Press(4); break;
    case irr::EMIE_LMOUSE_LEFT_UP: m_aiKeyState[1] = kKeyUp; break;
    case irr::EMIE_RMOUSE_LEFT_UP: m_aiKeyState[2] = kKeyUp; break;
    case irr::EMIE_MMOUSE_LEFT_UP: m_aiKeyState[4] = kKeyUp; break;
    case irr::EMIE_MOUSE_MOVED: MouseMoved(event.MouseInput.X, event.MouseInput.Y); break;
    case irr::EMIE_MOUSE_WHEEL:
      m_fWheelPosition += event.MouseInput.Wheel;
      m_fWheelMotion += event.MouseInput.Wheel;
      break;
    default: break;
    }
  } else if (event.EventType == irr::EET_KEY_INPUT_EVENT) {
    const int iKey = static_cast<int>(event.KeyInput.Key);
    if (IsKeyCode(iKey)) {
      if (event.KeyInput.PressedDown) Press(iKey);
      else m_aiKeyState[iKey] = kKeyUp;
    }
  }
  // Not consumed, so that Irrlicht's own cameras and GUI go on working.
  return false;
}

bool CIrrlichtEventReceiver::WasKeyPressed(int iKey) {
  if (!IsKeyCode(iKey) || m_aiKeyState[iKey] != kKeyDownUnreported) return false;
  m_aiKeyState[iKey] = kKeyDownReported;
  return true;
}

bool CIrrlichtEventReceiver::IsKeyDown(int iKey) {
  if (!IsKeyCode(iKey) || m_aiKeyState[iKey] == kKeyUp) return false;
  m_aiKeyState[iKey] = kKeyDownReported;
  return true;
}

int CIrrlichtEventReceiver::TakeCursorMotionX() {
  const int iMotion = m_iMotionX;
  m_iMotionX = 0;
  return iMotion;
}

int CIrrlichtEventReceiver::TakeCursorMotionY() {
  const int iMotion = m_iMotionY;
  m_iMotionY = 0;
  return iMotion;
}

float CIrrlichtEventReceiver::TakeWheelMotion() {
  const float fMotion = m_fWheelMotion;
  m_fWheelMotion = 0.0f;
  return fMotion;
}

// --- engine -----------------------------------------------------------------------------------

CIrrlichtEngine::CIrrlichtEngine()
    : m_pDevice(nullptr),
      m_pDriver(nullptr),
      m_ExposedData(),
      m_pSceneManager(nullptr),
      m_pGUIEnvironment(nullptr),
      m_iSavedCursorX(0),
      m_iSavedCursorY(0),
      m_bHighResTimer(false),
      m_iCounterFrequency(0),
      m_iLastCounter(0),
      m_pBuiltInFont(nullptr),
      m_bStopped(false),
      m_bKeepFrames(false),
      m_pLastFrame(nullptr) {}

CIrrlichtEngine::~CIrrlichtEngine() {
  // Wrappers first: each takes its node out of the scene the device still holds.
  DeleteAll(m_Fonts);
  m_pBuiltInFont = nullptr;
  DeleteAll(m_Cameras);
  DeleteAll(m_Lights);
  DeleteAll(m_Meshes);
  if (m_pLastFrame) {
    m_pLastFrame->drop();
    m_pLastFrame = nullptr;
  }
  if (m_pDevice) {
    m_pDevice->drop();
    m_pDevice = nullptr;
  }
}

bool CIrrlichtEngine::StartFullscreen(int, int) {
  VEL_GUARD("StartFullscreen")
  VEL_UNSUPPORTED("Fullscreen not supported for Irrlicht devices");
  VEL_GUARD_END
}

void CIrrlichtEngine::RequireStarted() const {
  if (!m_pDevice) throw CVelaException("Engine not started", __FILE__, __LINE__);
}

void CIrrlichtEngine::RequireOpenWindow() const {
  if (m_bStopped) throw CVelaException("Engine stopped", __FILE__, __LINE__);
}

void CIrrlichtEngine::StartWindowed(int width, int height) {
  VEL_GUARD("StartWindowed")
  // A second device would leave the first one, its window and everything made in it behind.
  if (m_pDevice) throw CVelaException("Engine already started", __FILE__, __LINE__);
  // The Direct3D drivers come first where they exist; elsewhere OpenGL, and the software
  // renderer when there is no OpenGL either.
  const irr::video::E_DRIVER_TYPE aeDrivers[] = {irr::video::EDT_DIRECT3D9, irr::video::EDT_DIRECT3D8,
                                                 irr::video::EDT_OPENGL, irr::video::EDT_BURNINGSVIDEO};
  for (irr::video::E_DRIVER_TYPE eDriver : aeDrivers) {
    m_pDevice = irr::createDevice(eDriver, irr::core::dimension2d<irr::u32>(width, height), 16, false, false,
                                  false, &m_EventReceiver);
    if (m_pDevice) break;
  }
  if (!m_pDevice) VEL_UNSUPPORTED("No Irrlicht video driver could open a window");
  KeepLoadedLibraries();

  m_pDevice->setWindowCaption(L"Vela-Engine (Irrlicht)");
  m_pDriver = m_pDevice->getVideoDriver();
  m_ExposedData = m_pDriver->getExposedVideoData();
  m_pSceneManager = m_pDevice->getSceneManager();
  m_pGUIEnvironment = m_pDevice->getGUIEnvironment();

  m_pBuiltInFont = new CIrrlichtFont(m_pGUIEnvironment->getBuiltInFont());
  m_Fonts.push_back(m_pBuiltInFont);

  m_EventReceiver.Start(m_pDevice->getCursorControl());
  m_pDriver->setTextureCreationFlag(irr::video::ETCF_ALWAYS_32_BIT, true);

  LARGE_INTEGER frequency;
  m_bHighResTimer = QueryPerformanceFrequency(&frequency) != FALSE;
  if (m_bHighResTimer) {
    m_iCounterFrequency = frequency.QuadPart;
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    m_iLastCounter = counter.QuadPart;
  }
  VEL_GUARD_END
}

void CIrrlichtEngine::Delete() {
  delete this;
}

void CIrrlichtEngine::Stop() {
  if (!m_pDevice) return;
  m_pDevice->closeDevice();
  m_bStopped = true;
}

bool CIrrlichtEngine::IsRunning() {
  if (!m_pDevice || m_bStopped) return false;
  if (!m_pDevice->run()) m_bStopped = true;
  return !m_bStopped;
}

bool CIrrlichtEngine::HasWindowFocus() {
  return m_pDevice && m_pDevice->isWindowActive();
}

void* CIrrlichtEngine::GetNativeWindowHandle() {
  VEL_GUARD("GetNativeWindowHandle")
  if (!m_pDriver) return nullptr;
  switch (m_pDriver->getDriverType()) {
  case irr::video::EDT_DIRECT3D9: return m_ExposedData.D3D9.HWnd;
  case irr::video::EDT_DIRECT3D8: return m_ExposedData.D3D8.HWnd;
  default: return nullptr;
  }
  VEL_GUARD_END
}

int CIrrlichtEngine::GetViewportWidth() {
  return m_pDriver ? static_cast<int>(m_pDriver->getScreenSize().Width) : 0;
}

int CIrrlichtEngine::GetViewportHeight() {
  return m_pDriver ? static_cast<int>(m_pDriver->getScreenSize().Height) : 0;
}

// --- media folders ----------------------------------------------------------------------------

void CIrrlichtEngine::AddMediaFolder(const std::string& folder) {
  VEL_GUARD("AddMediaFolder")
  // The core back end keeps its folders in the device; both answer alike before the start.
  RequireStarted();
  // An empty name would become the root folder; it names no folder at all.
  if (folder.empty()) return;
  m_MediaFolders.push_back(NormaliseFolder(folder));
  VEL_GUARD_END
}

bool CIrrlichtEngine::RemoveMediaFolder(const std::string& folder) {
  VEL_GUARD("RemoveMediaFolder")
  RequireStarted();
  if (folder.empty()) return false;
  const std::string sFolder = NormaliseFolder(folder);
  for (auto it = m_MediaFolders.begin(); it != m_MediaFolders.end(); ++it) {
    if (*it == sFolder) {
      m_MediaFolders.erase(it);
      return true;
    }
  }
  return false;
  VEL_GUARD_END
}

void CIrrlichtEngine::ClearMediaFolders() {
  VEL_GUARD("ClearMediaFolders")
  RequireStarted();
  m_MediaFolders.clear();
  VEL_GUARD_END
}

std::string CIrrlichtEngine::FindFile(const std::string& sFile) const {
  if (sFile.empty()) return std::string();
  if (OpensForReading(sFile)) return sFile;
  for (const std::string& sFolder : m_MediaFolders) {
    const std::string sPath = sFolder + sFile;
    if (OpensForReading(sPath)) return sPath;
  }
  return std::string();
}

// --- meshes, cameras, lights ------------------------------------------------------------------

IMesh* CIrrlichtEngine::LoadMesh(const std::string& file) {
  VEL_GUARD("LoadMesh")
  RequireStarted();
  RequireOpenWindow();
  nox::CLogRequest request("load mesh", file);
  const std::string sPath = FindFile(file);
  if (sPath.empty()) {
    request.Refuse("no such file in the working folder or the media folders");
    return nullptr;
  }

  // Folder up to the last separator (or, without one, the last colon), then base name and
  // extension from the last full stop after the folder.
  std::string::size_type iFolderEnd = sPath.find_last_of("\\/");
  if (iFolderEnd == std::string::npos) iFolderEnd = sPath.find_last_of(':');
  const std::string sFolder = iFolderEnd == std::string::npos ? std::string() : sPath.substr(0, iFolderEnd + 1);
  const std::string sName = sPath.substr(sFolder.size());
  const std::string::size_type iDot = sName.find_last_of('.');
  const std::string sBaseName = iDot == std::string::npos ? sName : sName.substr(0, iDot);
  const std::string sExtension = iDot == std::string::npos ? std::string() : sName.substr(iDot);

  std::string sMeshPath = IrrlichtNativePath(sPath);
  if (EqualsIgnoringCase(sExtension, ".pk3")) {
    // A level archive: the level inside it has the archive's name.
    m_pDevice->getFileSystem()->addFileArchive(sMeshPath.c_str(), true, true);
    sMeshPath = IrrlichtNativePath(sFolder + sBaseName + ".bsp");
  }
  if (!IsSoundMeshFile(m_pDevice->getFileSystem(), sMeshPath)) {
    request.Refuse("the file is damaged");
    return nullptr;
  }
  irr::scene::IAnimatedMesh* pMesh = nullptr;
  if (EndsWithIgnoringCase(sMeshPath, ".x")) {
    // Irrlicht's X loader opens the texture names the file writes wherever they lead: while it
    // reads, files open only in the media folders and the model's own folder (the program's
    // choices), as the core back end's names reach only into the media folders.
    std::vector<std::string> folders;
    for (const std::string& sMediaFolder : m_MediaFolders) folders.push_back(IrrlichtNativePath(sMediaFolder));
    folders.push_back(std::filesystem::path(sMeshPath).parent_path().string());
    CContainedReads contained(m_pDevice->getFileSystem(), folders);
    pMesh = m_pSceneManager->getMesh(sMeshPath.c_str());
  } else {
    pMesh = m_pSceneManager->getMesh(sMeshPath.c_str());
  }
  if (!pMesh) {
    request.Refuse("Irrlicht could not read it as a mesh");
    return nullptr;
  }
  ApplyTextureKeywords(pMesh);

  CIrrlichtMesh* pWrapper = new CIrrlichtMesh(m_pDriver, m_pSceneManager, pMesh, sBaseName, sFolder);
  m_Meshes.push_back(pWrapper);
  return pWrapper;
  VEL_GUARD_END
}

void CIrrlichtEngine::RemoveMesh(IMesh* pMesh) {
  VEL_GUARD("RemoveMesh")
  RemoveFromList(m_Meshes, pMesh, "Attempt to remove null mesh", "Mesh not found");
  VEL_GUARD_END
}

ICamera* CIrrlichtEngine::CreateCamera(int kind, float x, float y, float z) {
  VEL_GUARD("CreateCamera")
  RequireStarted();
  const irr::core::vector3df position(x, y, z);
  irr::scene::ICameraSceneNode* pNode = nullptr;
  switch (kind) {
  case kStillCamera:
    pNode = m_pSceneManager->addCameraSceneNode(nullptr, position, irr::core::vector3df(x, y, z + 100.0f), -1);
    break;
  case kFlyingCamera:
    // Irrlicht takes the move speed in units per millisecond: 200 units per second.
    pNode = m_pSceneManager->addCameraSceneNodeFPS(nullptr, 100.0f, 0.2f, -1, nullptr, 0);
    if (pNode) pNode->setPosition(position);
    break;
  case kOrbitCamera:
    pNode = m_pSceneManager->addCameraSceneNodeMaya(nullptr, -150.0f, 20.0f, 150.0f, -1);
    if (pNode) pNode->setPosition(position);
    break;
  default: VEL_UNSUPPORTED("Invalid camera type");
  }
  if (!pNode) return nullptr;
  pNode->setFOV(CameraFieldOfView());
  CIrrlichtCamera* pCamera = new CIrrlichtCamera(kind, m_pSceneManager, pNode);
  m_Cameras.push_back(pCamera);
  return pCamera;
  VEL_GUARD_END
}

void CIrrlichtEngine::RemoveCamera(ICamera* pCamera) {
  VEL_GUARD("RemoveCamera")
  RemoveFromList(m_Cameras, pCamera, "Attempt to remove null camera", "Camera not found");
  VEL_GUARD_END
}

void CIrrlichtEngine::SetAmbientLight(float r, float g, float b) {
  VEL_GUARD("SetAmbientLight")
  // Nothing to light before the start, as on the core back end, which lights nothing.
  if (!m_pSceneManager) return;
  // The scene manager hands its ambient colour to the driver at every frame.
  m_pSceneManager->setAmbientLight(irr::video::SColorf(r, g, b));
  VEL_GUARD_END
}

ILight* CIrrlichtEngine::CreatePointLight(float x, float y, float z, float r, float g, float b, float radius) {
  VEL_GUARD("CreatePointLight")
  RequireStarted();
  irr::scene::ILightSceneNode* pNode = m_pSceneManager->addLightSceneNode(
      nullptr, irr::core::vector3df(x, y, z), irr::video::SColorf(r, g, b), radius, -1);
  if (!pNode) return nullptr;
  pNode->getLightData().SpecularColor = irr::video::SColorf(r, g, b);
  CIrrlichtLight* pLight = new CIrrlichtLight(kPointLight, m_pSceneManager, pNode);
  m_Lights.push_back(pLight);
  return pLight;
  VEL_GUARD_END
}

void CIrrlichtEngine::RemoveLight(ILight* pLight) {
  VEL_GUARD("RemoveLight")
  RemoveFromList(m_Lights, pLight, "Attempt to remove null light", "Light not found");
  VEL_GUARD_END
}

ISprite* CIrrlichtEngine::CreateSprite(const std::string&, float, float, float) {
  VEL_GUARD("CreateSprite")
  VEL_UNSUPPORTED("Sprites are not supported for Irrlicht devices");
  VEL_GUARD_END
}

void CIrrlichtEngine::RemoveSprite(ISprite*) {
  VEL_GUARD("RemoveSprite")
  VEL_UNSUPPORTED("Sprites are not supported for Irrlicht devices");
  VEL_GUARD_END
}

// --- frame ------------------------------------------------------------------------------------

void CIrrlichtEngine::DrawScene(ICamera*) {
  VEL_GUARD("DrawScene")
  RequireStarted();
  if (m_bStopped) {
    // Stopped: no frame to show, and the text waiting for one goes, as on the core back end.
    for (CIrrlichtFont* pFont : m_Fonts) pFont->DiscardQueue();
    return;
  }
  for (CIrrlichtCamera* pCamera : m_Cameras) {
    if (pCamera->GetCameraKind() == kStillCamera) pCamera->UpdateStill();
  }
  m_pDriver->beginScene(true, true, irr::video::SColor(0, 200, 200, 200));
  m_pSceneManager->drawAll();
  m_pGUIEnvironment->drawAll();
  for (CIrrlichtFont* pFont : m_Fonts) pFont->Flush();
  if (m_bKeepFrames) KeepFrame();
  m_pDriver->endScene();
  VEL_GUARD_END
}

void CIrrlichtEngine::SetWindowTitle(const std::string& title) {
  VEL_GUARD("SetWindowTitle")
  if (!m_pDevice) return;
  m_pDevice->setWindowCaption(IrrlichtWiden(title).c_str());
  VEL_GUARD_END
}

bool CIrrlichtEngine::SaveScreenshot(const std::string& sFile) {
  if (!m_pDriver) return false;
  irr::video::IImage* pImage = m_pLastFrame;
  if (pImage) {
    pImage->grab();
  } else {
    pImage = m_pDriver->createScreenShot();
    if (!pImage) return false;
  }
  const bool bWritten = m_pDriver->writeImageToFile(pImage, IrrlichtNativePath(sFile).c_str());
  pImage->drop();
  return bWritten;
}

void CIrrlichtEngine::KeepFrame() {
  const irr::core::dimension2d<irr::u32> size = m_pDriver->getScreenSize();
  if (m_pDriver->getDriverType() != irr::video::EDT_OPENGL) {
    // The software drivers read their own buffers.
    if (m_pLastFrame) m_pLastFrame->drop();
    m_pLastFrame = m_pDriver->createScreenShot();
    return;
  }
  // The driver's own screenshot reads the front buffer, so the frame is read here from the back
  // buffer before it is presented.
  if (m_pLastFrame && m_pLastFrame->getDimension() != size) {
    m_pLastFrame->drop();
    m_pLastFrame = nullptr;
  }
  if (!m_pLastFrame) m_pLastFrame = m_pDriver->createImage(irr::video::ECF_A8R8G8B8, size);
  if (!m_pLastFrame || size.Width == 0 || size.Height == 0) return;
  uint8_t* pPixels = static_cast<uint8_t*>(m_pLastFrame->lock());
  const size_t iPitch = m_pLastFrame->getPitch();
  GLint iReadBuffer = 0, iPackAlignment = 0;
  glGetIntegerv(GL_READ_BUFFER, &iReadBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &iPackAlignment);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Bytes B, G, R, A in memory: Irrlicht's A8R8G8B8 on a little-endian machine.
  glReadPixels(0, 0, GLsizei(size.Width), GLsizei(size.Height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pPixels);
  glReadBuffer(GLenum(iReadBuffer));
  glPixelStorei(GL_PACK_ALIGNMENT, iPackAlignment);
  // GL's rows run bottom to top; the frame is cleared with alpha 0, which a picture file would
  // keep as transparency.
  std::vector<uint8_t> row(iPitch);
  for (irr::u32 y = 0; y < size.Height / 2; ++y) {
    uint8_t* pTop = pPixels + y * iPitch;
    uint8_t* pBottom = pPixels + (size.Height - 1 - y) * iPitch;
    std::memcpy(row.data(), pTop, iPitch);
    std::memcpy(pTop, pBottom, iPitch);
    std::memcpy(pBottom, row.data(), iPitch);
  }
  for (irr::u32 y = 0; y < size.Height; ++y) {
    for (irr::u32 x = 0; x < size.Width; ++x) pPixels[y * iPitch + 4 * x + 3] = 0xFF;
  }
  m_pLastFrame->unlock();
}

void CIrrlichtEngine::KeepFramesForScreenshots(bool bKeep) {
  m_bKeepFrames = bKeep;
  if (!bKeep && m_pLastFrame) {
    m_pLastFrame->drop();
    m_pLastFrame = nullptr;
  }
}

// --- fonts ------------------------------------------------------------------------------------

IFont* CIrrlichtEngine::GetBuiltInFont() {
  return m_pBuiltInFont;
}

IFont* CIrrlichtEngine::CreateFont(const std::string& face, int size) {
  VEL_GUARD("CreateFont")
  RequireStarted();
  RequireOpenWindow();
  // A font file by its name; else the bitmap font the build made of that face at that size
  // ("Arial-36.png", drawn from the face the core back end uses), so that text comes out as
  // large here as there: a program's own in its media folders, else the engine's.
  nox::CLogRequest request("make font", face);
  const std::string sBitmap = face + "-" + std::to_string(size) + ".png";
  std::string sPath = FindFile(face);
  if (sPath.empty() && size > 0) sPath = FindFile(sBitmap);
  if (sPath.empty() && size > 0) sPath = nox::FindEngineFile(sBitmap);
  if (sPath.empty()) {
    request.Refuse("no font file of that name in the working folder or the media folders" +
                   (size > 0 ? ", nor a bitmap font " + sBitmap + " there or in the engine's folders" : std::string()));
    return nullptr;
  }
  irr::gui::IGUIFont* pIrrlichtFont = m_pGUIEnvironment->getFont(IrrlichtNativePath(sPath).c_str());
  if (!pIrrlichtFont) {
    request.Refuse("Irrlicht could not read " + sPath + " as a font");
    return nullptr;
  }
  CIrrlichtFont* pFont = new CIrrlichtFont(pIrrlichtFont);
  m_Fonts.push_back(pFont);
  return pFont;
  VEL_GUARD_END
}

void CIrrlichtEngine::RemoveFont(IFont* pFont) {
  VEL_GUARD("RemoveFont")
  const bool bBuiltIn = pFont && pFont == static_cast<IFont*>(m_pBuiltInFont);
  RemoveFromList(m_Fonts, pFont, "Attempt to remove null font", "Font not found");
  // GetBuiltInFont answers null from now on rather than a deleted font.
  if (bBuiltIn) m_pBuiltInFont = nullptr;
  VEL_GUARD_END
}

// --- input and time ---------------------------------------------------------------------------

bool CIrrlichtEngine::WasAnyKeyPressed() {
  VEL_GUARD("WasAnyKeyPressed")
  VEL_UNSUPPORTED("AnyKey is not supported for Irrlicht devices");
  VEL_GUARD_END
}

bool CIrrlichtEngine::IsAnyKeyDown() {
  VEL_GUARD("IsAnyKeyDown")
  VEL_UNSUPPORTED("AnyKey is not supported for Irrlicht devices");
  VEL_GUARD_END
}

void CIrrlichtEngine::CaptureCursor() {
  VEL_GUARD("CaptureCursor")
  if (m_EventReceiver.IsCaptured()) return;
  irr::gui::ICursorControl* pCursor = m_EventReceiver.GetCursorControl();
  // Before the start there is no window to capture the cursor in: nothing is done, as on the
  // core back end.
  if (!pCursor) return;
  const irr::core::position2d<irr::s32> saved = pCursor->getPosition();
  m_iSavedCursorX = saved.X;
  m_iSavedCursorY = saved.Y;
  pCursor->setVisible(false);
  pCursor->setPosition(0.5f, 0.5f);
  const irr::core::position2d<irr::s32> centre = pCursor->getPosition();
  m_EventReceiver.SetLastCursor(centre.X, centre.Y);
  m_EventReceiver.ClearMotion();
  m_EventReceiver.SetCaptured(true);
  VEL_GUARD_END
}

void CIrrlichtEngine::ReleaseCursor() {
  VEL_GUARD("ReleaseCursor")
  if (!m_EventReceiver.IsCaptured()) return;
  irr::gui::ICursorControl* pCursor = m_EventReceiver.GetCursorControl();
  pCursor->setPosition(static_cast<irr::s32>(m_iSavedCursorX), static_cast<irr::s32>(m_iSavedCursorY));
  pCursor->setVisible(true);
  m_EventReceiver.SetCaptured(false);
  VEL_GUARD_END
}

float CIrrlichtEngine::TakeElapsedTime() {
  VEL_GUARD("TakeElapsedTime")
  if (!m_bHighResTimer) return 0.0f;
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const double dSeconds =
      static_cast<double>(counter.QuadPart - m_iLastCounter) / static_cast<double>(m_iCounterFrequency);
  m_iLastCounter = counter.QuadPart;
  return static_cast<float>(dSeconds);
  VEL_GUARD_END
}

} // namespace vel
