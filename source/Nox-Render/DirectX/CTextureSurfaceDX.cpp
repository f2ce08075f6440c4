/*
 * Implements texture surfaces as Direct3D 9 textures and decides which sizes and formats the
 * device can take. The static CheckDimensions fits a size to the 2048 limit, to 16-pixel steps on
 * mipmapped surfaces, and to the device's power-of-two, square-only and maximum-size caps, under a
 * rounding method. CheckFormat adds a format check and then lets D3DX adjust the result.
 * CreationParameters derives usage, pool and mip levels from the capability flags in the same way
 * for checks and for allocation, so a checked spec is created as checked. AllocateDeviceResources
 * creates the texture and ReleaseDeviceResources drops it; LoadFileSource raises unless the
 * texture exists. The results are 0, 1 when adjusted, 18 when unsupported, 22 or 23 when memory
 * runs out, 26 when no surface fits an area, and 33 when a file fails to load.
 */
#include "CTextureSurfaceDX.h"

#include <d3dx9.h>

#include <algorithm>
#include <cmath>

#include "CRenderDeviceDX.h"
#include "Common.h"
#include "D3DFormats.h"

namespace nox {

namespace {

// Larger surfaces are never made, whatever the device takes.
const uint32_t kMaxSurfaceSize = 2048;
// Mipmapped surfaces have sides that are multiples of this; GetAreaAlignment reports it.
const uint32_t kMipmapAlignment = 16;

// Gives 256 for 300 and 1 for both 1 and 0. Halving the value, rather than doubling the power in
// the test, keeps the loop from overflowing near 2^32.
uint32_t LargestPowerOfTwoNotAbove(uint32_t iValue) {
  uint32_t iPower = 1;
  while (iPower <= iValue / 2) iPower *= 2;
  return iPower;
}

} // namespace

CTextureSurfaceDX::CTextureSurfaceDX(IDirect3DDevice9* pDevice, const D3DCAPS9& deviceCaps, ETextureCaps iCaps,
                                     const SSurfaceSpec& spec)
    : CTextureSurface(iCaps, spec), m_pDevice(pDevice), m_pDeviceCaps(&deviceCaps), m_Pool(D3DPOOL_MANAGED),
      m_pTexture(nullptr) {
  // The pool stays managed until allocation records the one actually used.
  NOX_GUARD
  if (!pDevice) NOX_RAISE("Invalid parameter");
  NOX_GUARD_END("nox::CTextureSurfaceDX::CTextureSurfaceDX")
}

CTextureSurfaceDX::~CTextureSurfaceDX() noexcept(false) {
  NOX_GUARD
  m_bAllocated = false;
  ReleaseDeviceResources();
  NOX_GUARD_END("nox::CTextureSurfaceDX::~CTextureSurfaceDX")
}

void CTextureSurfaceDX::CreationParameters(ETextureCaps iCaps, DWORD* pUsage, D3DPOOL* pPool, UINT* pLevels) {
  DWORD iUsage = 0;
  D3DPOOL pool = D3DPOOL_MANAGED;
  // Zero levels asks Direct3D for the full mip chain.
  UINT iLevels = 0;
  // Dynamic wins over render target when both are set. Either one means the default pool and a
  // single level.
  if (iCaps & kTexDynamic) {
    iUsage = D3DUSAGE_DYNAMIC;
    pool = D3DPOOL_DEFAULT;
    iLevels = 1;
  } else if (iCaps & kTexRenderTarget) {
    iUsage = D3DUSAGE_RENDERTARGET;
    pool = D3DPOOL_DEFAULT;
    iLevels = 1;
  }
  if (iCaps & kTexNoMipmaps) iLevels = 1;
  // Automatic mipmaps are asked for only when more than one level may exist, which leaves managed
  // textures without kTexNoMipmaps. For example, caps 0 give D3DUSAGE_AUTOGENMIPMAP, a managed
  // pool and 0 levels.
  if (iLevels != 1) iUsage |= D3DUSAGE_AUTOGENMIPMAP;
  *pUsage = iUsage;
  *pPool = pool;
  *pLevels = iLevels;
}

int32_t CTextureSurfaceDX::CheckDimensions(const D3DCAPS9& deviceCaps, ETextureCaps iCaps, uint32_t* pWidth,
                                           uint32_t* pHeight, ERoundingMethod eMethod) {
  NOX_GUARD
  if (!pWidth || !pHeight) NOX_RAISE("Invalid parameter");
  // Exact rounding rejects both zero and oversized sides. Down rejects only zero and clamps
  // oversized sides; up rejects only oversized and lifts zero to 1. Any other method does neither
  // and simply clamps.
  const bool bExactOrDown = eMethod == kRoundExact || eMethod == kRoundDown;
  const bool bExactOrUp = eMethod == kRoundExact || eMethod == kRoundUp;
  uint32_t iWidth = *pWidth;
  uint32_t iHeight = *pHeight;

  // Under kRoundUp a width of 0 becomes 1, and then 16 with mipmaps.
  if (bExactOrDown && (iWidth == 0 || iHeight == 0)) return 18;
  iWidth = std::max(iWidth, 1u);
  iHeight = std::max(iHeight, 1u);
  // A width of 3000 fails under kRoundUp but becomes 2048 under kRoundDown.
  if (bExactOrUp && (iWidth > kMaxSurfaceSize || iHeight > kMaxSurfaceSize)) return 18;
  iWidth = std::min(iWidth, kMaxSurfaceSize);
  iHeight = std::min(iHeight, kMaxSurfaceSize);

  if (!(iCaps & kTexNoMipmaps)) {
    iWidth = Round(iWidth, kMipmapAlignment, eMethod);
    iHeight = Round(iHeight, kMipmapAlignment, eMethod);
    // Any side that Round reports as kRoundNotExact ends the check with 18.
    if (iWidth == kRoundNotExact || iHeight == kRoundNotExact) return 18;
    // Rounding down or to the nearest takes sizes below one step to 0; one step is the least.
    if (iWidth == 0) iWidth = kMipmapAlignment;
    if (iHeight == 0) iHeight = kMipmapAlignment;
  }

  // The power found is never larger than the side, and the rest is below it. Rounding the rest to
  // a multiple of that power leaves the side at the power or twice it: 300 becomes 512 when
  // rounding up and 256 when rounding down.
  if (deviceCaps.TextureCaps & D3DPTEXTURECAPS_POW2) {
    for (uint32_t* pSize : {&iWidth, &iHeight}) {
      const uint32_t iPower = LargestPowerOfTwoNotAbove(*pSize);
      const uint32_t iRest = Round(*pSize - iPower, iPower, eMethod);
      if (iRest == kRoundNotExact) return 18;
      *pSize = iPower + iRest;
    }
  }

  // A square-only device takes the longer side when rounding up and the shorter one otherwise:
  // 512x256 becomes 512x512 or 256x256.
  if ((deviceCaps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && iWidth != iHeight) {
    if (eMethod == kRoundExact) return 18;
    const uint32_t iSide = eMethod == kRoundUp ? std::max(iWidth, iHeight) : std::min(iWidth, iHeight);
    iWidth = iSide;
    iHeight = iSide;
  }

  // Exact and upward rounding fail beyond the device maximum; the other methods clamp to it.
  if (bExactOrUp && (iWidth > deviceCaps.MaxTextureWidth || iHeight > deviceCaps.MaxTextureHeight)) return 18;
  iWidth = std::min<uint32_t>(iWidth, deviceCaps.MaxTextureWidth);
  iHeight = std::min<uint32_t>(iHeight, deviceCaps.MaxTextureHeight);

  *pWidth = iWidth;
  *pHeight = iHeight;
  return 0;
  NOX_GUARD_END("nox::CTextureSurfaceDX::CheckDimensions")
}

int32_t CTextureSurfaceDX::CheckFormat(IDirect3DDevice9* pDevice, const D3DCAPS9& deviceCaps, ETextureCaps iCaps,
                                       SSurfaceSpec* pSpec, ERoundingMethod eMethod) {
  NOX_GUARD
  if (!pSpec) NOX_RAISE("Invalid parameter");
  const SSurfaceSpec original = *pSpec;
  uint32_t iWidth = pSpec->width;
  uint32_t iHeight = pSpec->height;
  // Any failure of the size check is reported as 18.
  if (CheckDimensions(deviceCaps, iCaps, &iWidth, &iHeight, eMethod) != 0) return 18;
  D3DFORMAT format = SurfaceFormatToD3D(pSpec->format);
  if (format == D3DFMT_UNKNOWN) return 18;

  DWORD iUsage;
  D3DPOOL pool;
  UINT iLevels;
  // These are the same parameters allocation will use, so the check matches what will be created.
  CreationParameters(iCaps, &iUsage, &pool, &iLevels);
  UINT iD3DWidth = iWidth;
  UINT iD3DHeight = iHeight;
  // D3DX may change width, height and format further to ones the device supports; the adjusted
  // level count is not used.
  gLastD3DResult = D3DXCheckTextureRequirements(pDevice, &iD3DWidth, &iD3DHeight, &iLevels, iUsage, &format, pool);
  // Only D3DERR_NOTAVAILABLE counts as unsupported; any other failure raises.
  if (gLastD3DResult == D3DERR_NOTAVAILABLE) return 18;
  if (FAILED(gLastD3DResult)) NOX_RAISE("Invalid call to D3DXCheckTextureRequirements");
  // A format the engine has no name for could never be allocated.
  const ESurfaceFormat iFormat = SurfaceFormatFromD3D(format);
  if (iFormat == kFormatUnknown) return 18;

  pSpec->width = iD3DWidth;
  pSpec->height = iD3DHeight;
  pSpec->format = iFormat;
  // A format substituted by D3DX also counts as a change.
  const bool bChanged =
      pSpec->width != original.width || pSpec->height != original.height || pSpec->format != original.format;
  return bChanged ? 1 : 0;
  NOX_GUARD_END("nox::CTextureSurfaceDX::CheckFormat")
}

int32_t CTextureSurfaceDX::CheckDimensions(uint32_t* pWidth, uint32_t* pHeight, ERoundingMethod eMethod) {
  NOX_GUARD
  return CheckDimensions(*m_pDeviceCaps, m_iCaps, pWidth, pHeight, eMethod);
  NOX_GUARD_END("nox::CTextureSurfaceDX::CheckDimensions")
}

uint32_t CTextureSurfaceDX::GetAreaAlignment() {
  // Surfaces without mipmaps can place areas at any pixel.
  return (m_iCaps & kTexNoMipmaps) ? 1 : kMipmapAlignment;
}

bool CTextureSurfaceDX::CanHoldTexture(ETextureCaps iCaps, const SSurfaceSpec& textureSpec) {
  NOX_GUARD
  if (m_iCaps & kTexRenderTarget) return false;
  const bool bWidthFixed = m_Spec.width != kSizeNotFixed;
  const bool bHeightFixed = m_Spec.height != kSizeNotFixed;
  // A fixed side must be at least the texture's: a fixed 256-wide surface refuses a 300-wide
  // texture.
  if (bWidthFixed && m_Spec.width < textureSpec.width) return false;
  if (bHeightFixed && m_Spec.height < textureSpec.height) return false;
  // An open side only needs the texture's size to pass CheckDimensions when rounding up, meaning
  // the device could make a surface that large.
  if (!bWidthFixed || !bHeightFixed) {
    uint32_t iWidth = textureSpec.width;
    uint32_t iHeight = textureSpec.height;
    if (CheckDimensions(&iWidth, &iHeight, kRoundUp) != 0) return false;
  }
  // Format and capability flags must match exactly.
  return textureSpec.format == m_Spec.format && iCaps == m_iCaps;
  NOX_GUARD_END("nox::CTextureSurfaceDX::CanHoldTexture")
}

int32_t CTextureSurfaceDX::DimensionsFromArea(uint64_t iArea, uint32_t* pWidth, uint32_t* pHeight) {
  NOX_GUARD
  if (!pWidth || !pHeight) NOX_RAISE("Invalid parameter");
  // Adding 0.99 takes the square root up to a whole side without lifting perfect squares: an area
  // of 1000 gives 32.61, so 32, and 1024 gives 32.99, so 32. The clamp is the largest float below
  // 2^32, so the conversion cannot overflow.
  const uint32_t iSide = uint32_t(std::min(std::sqrt(float(iArea)) + 0.99f, 4294967040.0f));
  uint32_t iWidth = iSide;
  uint32_t iHeight = iSide;
  // An area needing a side beyond 2048, such as 5,000,000 (side 2237), gives 26.
  if (CheckDimensions(&iWidth, &iHeight, kRoundUp) != 0) return 26;
  const DWORD iTextureCaps = m_pDeviceCaps->TextureCaps;
  // A power-of-two square can be twice the area needed; half of it may do.
  if ((iTextureCaps & D3DPTEXTURECAPS_POW2) && !(iTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) &&
      uint64_t(iWidth) * iHeight >= 2 * iArea)
    iHeight /= 2;
  *pWidth = iWidth;
  *pHeight = iHeight;
  return 0;
  NOX_GUARD_END("nox::CTextureSurfaceDX::DimensionsFromArea")
}

int32_t CTextureSurfaceDX::AllocateDeviceResources() {
  NOX_GUARD
  const D3DFORMAT format = SurfaceFormatToD3D(m_Spec.format);
  // A format with no Direct3D equivalent is refused before anything is created.
  if (format == D3DFMT_UNKNOWN) return 18;
  DWORD iUsage;
  D3DPOOL pool;
  UINT iLevels;
  CreationParameters(m_iCaps, &iUsage, &pool, &iLevels);
  IDirect3DTexture9* pTexture = nullptr;
  gLastD3DResult = m_pDevice->CreateTexture(m_Spec.width, m_Spec.height, iLevels, iUsage, format, pool, &pTexture, nullptr);
  // 22 when system memory runs out and 23 when video memory does; every other failure raises.
  if (gLastD3DResult == E_OUTOFMEMORY) return 22;
  if (gLastD3DResult == D3DERR_OUTOFVIDEOMEMORY) return 23;
  if (FAILED(gLastD3DResult) || !pTexture) NOX_RAISE("Invalid call to DirectX CreateTexture");
  m_pTexture = pTexture;
  // The pool actually used is recorded only after creation succeeds.
  m_Pool = pool;
  return 0;
  NOX_GUARD_END("nox::CTextureSurfaceDX::AllocateDeviceResources")
}

void CTextureSurfaceDX::ReleaseDeviceResources() {
  NOX_GUARD
  if (!m_pTexture) return;
  const ULONG iReferences = m_pTexture->Release();
  // The pointer is cleared before the reference check, so the surface holds no texture even when
  // the check raises.
  m_pTexture = nullptr;
  if (iReferences != 0) NOX_RAISE("D3D texture has reference on destruction");
  NOX_GUARD_END("nox::CTextureSurfaceDX::ReleaseDeviceResources")
}

int32_t CTextureSurfaceDX::LoadFileSource(const std::string& sFileName, int32_t iX, int32_t iY, uint32_t iWidth,
                                          uint32_t iHeight) {
  NOX_GUARD
  if (!m_pTexture) NOX_RAISE("Texture surface is not allocated");
  // kWholeSurface takes the surface's own size. The rectangle is computed in 64 bits before
  // narrowing, so iX 32, iY 0 with 64x64 gives {32, 0, 96, 64}.
  if (iWidth == kWholeSurface) iWidth = m_Spec.width;
  if (iHeight == kWholeSurface) iHeight = m_Spec.height;
  IDirect3DSurface9* pLevel = nullptr;
  gLastD3DResult = m_pTexture->GetSurfaceLevel(0, &pLevel);
  if (FAILED(gLastD3DResult) || !pLevel) NOX_RAISE("Cannot get top level D3D surface of texture");
  const RECT destination = {iX, iY, LONG(iX + int64_t(iWidth)), LONG(iY + int64_t(iHeight))};
  // With no source rectangle the whole image is loaded, and D3DX_DEFAULT filtering scales it into
  // the destination; a colour key of 0 disables keying.
  gLastD3DResult = D3DXLoadSurfaceFromFileA(pLevel, nullptr, &destination, sFileName.c_str(), nullptr, D3DX_DEFAULT,
                                            0, nullptr);
  // The load result is saved before the level is released, so the level is released on both
  // success and failure.
  const HRESULT hLoad = gLastD3DResult;
  pLevel->Release();
  return FAILED(hLoad) ? 33 : 0;
  NOX_GUARD_END("nox::CTextureSurfaceDX::LoadFileSource")
}

void CTextureSurfaceDX::UseAsTextureSource(uint32_t iStage) {
  NOX_GUARD
  gLastD3DResult = m_pDevice->SetTexture(iStage, m_pTexture);
  NOX_GUARD_END("nox::CTextureSurfaceDX::UseAsTextureSource")
}

} // namespace nox
