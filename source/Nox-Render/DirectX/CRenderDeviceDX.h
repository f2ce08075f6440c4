#pragma once

#include <d3d9.h>

#include "CRenderDevice.h"

namespace nox {

// Every Direct3D result of the device, buffer and texture classes, kept for inspection.
extern HRESULT gLastD3DResult;

// The render device over Direct3D 9, adapter 0.
class CRenderDeviceDX : public CRenderDevice {
public:
  explicit CRenderDeviceDX(const std::string& sProfilePath);
  ~CRenderDeviceDX() noexcept(false) override;

  bool IsDeviceCreated() override { return m_pDevice != nullptr; }
  bool IsDeviceBusy() override;
  bool IsResetPending() override { return m_bResetPending; }
  bool IsWindowed() override { return m_bWindowed; }
  int32_t GetHardwareID(SHardwareID* pHardwareID) override;
  int32_t GetDesktopProfile(EDeviceType iType, SDisplayModeProfile* pProfile) override;
  uint32_t GetBackBufferWidth() override { return m_iBackBufferWidth; }
  uint32_t GetBackBufferHeight() override { return m_iBackBufferHeight; }
  float GetBackBufferRatio() override;
  int32_t SetViewport(uint32_t iX, uint32_t iY, uint32_t iWidth, uint32_t iHeight, float fMinZ, float fMaxZ) override;
  int32_t StartRender() override;
  void FinishRender() override;
  int32_t FlipBackBuffer() override;
  void ClearBackBuffer(bool bTarget, uint32_t iColour, bool bDepth, float fZ) override;

  void ProfileFormat(D3DFORMAT format);
  int32_t CreateModeProfile(D3DDEVTYPE type, const D3DDISPLAYMODE& mode);
  bool CheckModeSupport(D3DDEVTYPE type, D3DFORMAT format, bool bWindowed);
  // The first usable depth format for the back buffer, from the given zero-terminated list or
  // the default one for its colour depth; D3DFMT_UNKNOWN when none is.
  D3DFORMAT GetMatchingDepthBuffer(D3DDEVTYPE type, D3DFORMAT backBufferFormat, const D3DFORMAT* pCandidates = nullptr);
  EDeviceCaps GetModeCaps(D3DDEVTYPE type, D3DFORMAT format);
  bool CheckTextureSupport(D3DFORMAT textureFormat, D3DDEVTYPE type, D3DFORMAT adapterFormat);
  static D3DDEVTYPE DeviceTypeToD3D(int32_t iType);
  static int32_t DeviceTypeFromD3D(D3DDEVTYPE type);

  IDirect3DDevice9* GetD3DDevice() { return m_pDevice; }
  const D3DCAPS9& GetD3DCaps() const { return m_DeviceCaps; }
  int32_t GetDepthBits() const { return m_iDepthBits; }
  int32_t GetStencilBits() const { return m_iStencilBits; }
  uint32_t GetBackBufferCount() const { return m_iBackBufferCount; }
  ESurfaceFormat GetBackBufferFormat() const { return m_iBackBufferFormat; }

protected:
  int32_t StartDevice(IOSWindow* pWindow, uint32_t iModeIndex, EDeviceType iType, EDeviceCaps iWantedCaps,
                      uint32_t iBackBufferCount) override;
  int32_t ResetDevice(uint32_t iModeIndex, uint32_t iWantedCaps, uint32_t iBackBufferCount) override;
  void StopDevice() override;
  void BuildSystemProfile() override;
  IBufferManager* CreateBufferManager() override;
  ITextureManager* CreateTextureManager() override;
  IRenderManager* CreateRenderManager() override;
  IMeshManager* CreateMeshManager() override;

private:
  // Builds a profile of the mode without adding it: 0, or 18, 16 or 25.
  int32_t MakeModeProfile(D3DDEVTYPE type, const D3DDISPLAYMODE& mode, int32_t iDeviceType, bool bWindowed,
                          SDisplayModeProfile* pProfile);
  // Reads the window and client rectangles; a zero-sized client area grows by a pixel.
  void ReadWindowRectangles();
  // Steps shared by start and reset: presentation parameters from the profile and settings.
  int32_t FillPresentParameters(const SDisplayModeProfile& profile, D3DPRESENT_PARAMETERS* pParameters);
  // Dithering, cursor and sampler states after a creation or reset; 0 or 15.
  int32_t ApplyDeviceStates(bool bReleaseOnDitherFailure);
  void ReadDeviceCaps();

  bool m_bResetPending;
  HWND m_hWindow;
  bool m_bWindowed;
  uint32_t m_iModeIndex;
  uint32_t m_iWantedCaps;
  uint32_t m_iBackBufferCount;
  RECT m_WindowRect;
  RECT m_ClientRect;
  bool m_bWasWindowed;
  IDirect3D9* m_pD3D;
  IDirect3DDevice9* m_pDevice;
  D3DDEVTYPE m_D3DDeviceType;
  D3DCAPS9 m_DeviceCaps;
  DWORD m_iBehaviourFlags;
  D3DVIEWPORT9 m_Viewport;
  uint32_t m_iBackBufferWidth;
  uint32_t m_iBackBufferHeight;
  ESurfaceFormat m_iBackBufferFormat;
  int32_t m_iDepthBits;
  int32_t m_iStencilBits;
};

} // namespace nox
