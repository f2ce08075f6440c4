#pragma once

#include <set>
#include <string>

#include "IEventReceiver.h"
#include "IRenderDevice.h"

namespace nox {

class CResourceManager;

// The part of the render device that does not depend on the graphics interface: the catalogue
// and its cache file, start, reset and stop, the managers and the resource folders.
class CRenderDevice : public IRenderDevice {
public:
  explicit CRenderDevice(const std::string& sProfilePath);
  ~CRenderDevice() noexcept(false) override;

  uint32_t GetNumDisplayModes() override;
  int32_t GetDisplayModeProfile(uint32_t iIndex, SDisplayModeProfile* pProfile) override;
  int32_t InvalidateDisplayMode(uint32_t iIndex) override;
  int32_t InvalidateDisplayModeCaps(uint32_t iIndex, EDeviceCaps iCaps) override;
  int32_t Start(IOSWindow* pWindow, uint32_t iModeIndex, EDeviceType iType, EDeviceCaps iWantedCaps,
                uint32_t iBackBufferCount) override;
  int32_t Reset(uint32_t iModeIndex, uint32_t iWantedCaps, uint32_t iBackBufferCount) override;
  void Stop() override;
  IBufferManager* GetBufferManager() override { return m_pBufferManager; }
  ITextureManager* GetTextureManager() override { return m_pTextureManager; }
  IRenderManager* GetRenderManager() override { return m_pRenderManager; }
  IMeshManager* GetMeshManager() override { return m_pMeshManager; }
  void AddResourceFolder(const std::string& sFolder) override;
  bool RemoveResourceFolder(const std::string& sFolder) override;
  void RemoveAllResourceFolders() override;

  CResourceManager* GetResourceManager() { return m_pResourceManager; }
  // The catalogue entry with the same device type, width, height and format, or null.
  const SDisplayModeProfile* FindDisplayModeProfile(const SDisplayModeProfile* pKey) const;
  // False, changing nothing, when an entry with the same keys exists.
  bool AddDisplayModeProfile(const SDisplayModeProfile* pProfile);
  // False when there is no such entry, the rate is known already, or the entry is full.
  bool AddRefreshRate(const SDisplayModeProfile* pKey, int32_t iRate);
  void ProfileSystem();
  bool ReadSystemProfile();
  bool WriteSystemProfile();
  CResourceManager* CreateResourceManager();

  const SHardwareID& HardwareID() const { return m_HardwareID; }

protected:
  // Empties the catalogue (before it is rebuilt).
  void ClearCatalogue() { m_Catalogue.clear(); }

private:
  std::string ProfileFileName() const;

  SHardwareID m_HardwareID;
  std::set<SDisplayModeProfile> m_Catalogue;
  bool m_bHasProfilePath;
  std::string m_sProfilePath;
  bool m_bStarted;
  CResourceManager* m_pResourceManager;
  IBufferManager* m_pBufferManager;
  ITextureManager* m_pTextureManager;
  IRenderManager* m_pRenderManager;
  IMeshManager* m_pMeshManager;
};

// Resets the device when the window's client area changes size.
class CWindowReceiver : public IEventReceiver {
public:
  explicit CWindowReceiver(CRenderDevice* pDevice) : m_pDevice(pDevice) {}
  void HandleEvent(const SOSEvent& event) override;

private:
  CRenderDevice* m_pDevice;
};

// Makes the render device of a graphics interface (0: Direct3D 9). A fatal failure is shown in
// a box and ends the process with exit code 1.
CRenderDevice* CreateRenderDevice(int32_t iApi);

} // namespace nox
