// The render device: the core's single owner of the graphics hardware, its catalogue of
// full-screen display modes, and the managers that live while it is started.
#pragma once

#include <cstdint>
#include <string>

#include "IOSWindow.h"
#include "SurfaceFormat.h"

namespace nox {

class IBufferManager;
class ITextureManager;
class IRenderManager;
class IMeshManager;

enum EDeviceType : int32_t { kHardwareDevice = 0, kSoftwareDevice = 1, kReferenceDevice = 2 };

// Capability bit set.
typedef int32_t EDeviceCaps;
enum : int32_t { kCapVSync = 1, kCapDither = 2 };

// A Reset argument that keeps the current setting.
const uint32_t kKeepCurrent = 0x7FFFFFFD;
// The display-mode index that means "windowed".
const uint32_t kWindowedMode = 0xFFFFFFFF;

const int kMaxRefreshRates = 100;

// One catalogue entry: 107 32-bit words, copied by value.
struct SDisplayModeProfile {
  int32_t deviceType;
  uint32_t width;
  uint32_t height;
  ESurfaceFormat format;
  int32_t refreshCount;
  int32_t refreshRates[kMaxRefreshRates];
  EDeviceCaps caps;
  ESurfaceFormat textureFormats;
};
static_assert(sizeof(SDisplayModeProfile) == 107 * 4, "a profile is 107 words");

// Catalogue order: device type, width, height, format; the other fields take no part.
bool operator<(const SDisplayModeProfile& a, const SDisplayModeProfile& b);

struct SHardwareID {
  int32_t size = 0;  // identifier bytes in use; 0 = not yet queried
  uint8_t identifier[256] = {};
  std::string description;
  std::string driver;
};

// Equal when the sizes and the identifier bytes in use are equal.
bool operator==(const SHardwareID& a, const SHardwareID& b);
inline bool operator!=(const SHardwareID& a, const SHardwareID& b) { return !(a == b); }

class IRenderDevice {
public:
  // Destruction reports Direct3D objects that are still referenced, so it may raise.
  virtual ~IRenderDevice() noexcept(false) {}

  virtual bool IsDeviceCreated() = 0;
  virtual bool IsDeviceBusy() = 0;
  virtual bool IsResetPending() = 0;
  virtual bool IsWindowed() = 0;
  virtual int32_t GetHardwareID(SHardwareID* pHardwareID) = 0;
  virtual uint32_t GetNumDisplayModes() = 0;
  virtual int32_t GetDisplayModeProfile(uint32_t iIndex, SDisplayModeProfile* pProfile) = 0;
  virtual int32_t GetDesktopProfile(EDeviceType iType, SDisplayModeProfile* pProfile) = 0;
  virtual int32_t InvalidateDisplayMode(uint32_t iIndex) = 0;
  virtual int32_t InvalidateDisplayModeCaps(uint32_t iIndex, EDeviceCaps iCaps) = 0;
  virtual int32_t Start(IOSWindow* pWindow, uint32_t iModeIndex, EDeviceType iType, EDeviceCaps iWantedCaps,
                        uint32_t iBackBufferCount) = 0;
  // Each argument may be kKeepCurrent.
  virtual int32_t Reset(uint32_t iModeIndex, uint32_t iWantedCaps, uint32_t iBackBufferCount) = 0;
  virtual void Stop() = 0;
  virtual uint32_t GetBackBufferWidth() = 0;
  virtual uint32_t GetBackBufferHeight() = 0;
  // Height divided by width.
  virtual float GetBackBufferRatio() = 0;
  virtual int32_t SetViewport(uint32_t iX, uint32_t iY, uint32_t iWidth, uint32_t iHeight, float fMinZ,
                              float fMaxZ) = 0;
  virtual int32_t StartRender() = 0;
  virtual void FinishRender() = 0;
  virtual int32_t FlipBackBuffer() = 0;
  virtual void ClearBackBuffer(bool bTarget, uint32_t iColour, bool bDepth, float fZ) = 0;
  virtual IBufferManager* GetBufferManager() = 0;
  virtual ITextureManager* GetTextureManager() = 0;
  virtual IRenderManager* GetRenderManager() = 0;
  virtual IMeshManager* GetMeshManager() = 0;
  virtual void AddResourceFolder(const std::string& sFolder) = 0;
  virtual bool RemoveResourceFolder(const std::string& sFolder) = 0;
  virtual void RemoveAllResourceFolders() = 0;

protected:
  virtual int32_t StartDevice(IOSWindow* pWindow, uint32_t iModeIndex, EDeviceType iType,
                              EDeviceCaps iWantedCaps, uint32_t iBackBufferCount) = 0;
  virtual int32_t ResetDevice(uint32_t iModeIndex, uint32_t iWantedCaps, uint32_t iBackBufferCount) = 0;
  virtual void StopDevice() = 0;
  virtual void BuildSystemProfile() = 0;
  virtual IBufferManager* CreateBufferManager() = 0;
  virtual ITextureManager* CreateTextureManager() = 0;
  virtual IRenderManager* CreateRenderManager() = 0;
  virtual IMeshManager* CreateMeshManager() = 0;
};

} // namespace nox
