// Which reader a file is for, and the limits every reader shares.
#include "picture.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace d3dximpl {

// Signatures are tried in a fixed order (PNG, JPEG, BMP), and TGA only when `maybeTga` is set; the
// first match picks the one reader used.
HRESULT ReadPictureInfo(const uint8_t* data, size_t size, bool maybeTga, SPictureInfo* info) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!data || !info) return D3DERR_INVALIDCALL;
  // Filled locally so that `*info` is written only once the limits below pass.
  SPictureInfo found;
  // Stays D3DXERR_INVALIDDATA when no signature matches and `maybeTga` is false.
  HRESULT result = D3DXERR_INVALIDDATA;
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
    found.fileFormat = D3DXIFF_PNG;
    result = ReadPngInfo(data, size, &found);
  } else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    found.fileFormat = D3DXIFF_JPG;
    result = ReadJpegInfo(data, size, &found);
  } else if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    found.fileFormat = D3DXIFF_BMP;
    result = ReadBmpInfo(data, size, &found);
  } else if (maybeTga) {
    found.fileFormat = D3DXIFF_TGA;
    result = ReadTgaInfo(data, size, &found);
  }
  if (result != D3D_OK) return result;
  // The product is taken in 64 bits. 16384 x 16384 passes the side checks, but its 268435456
  // pixels exceed kMaxPicturePixels (67108864).
  if (found.width == 0 || found.height == 0 || found.width > kMaxPictureSide || found.height > kMaxPictureSide ||
      uint64_t(found.width) * found.height > kMaxPicturePixels)
    return D3DXERR_INVALIDDATA;
  *info = found;
  return D3D_OK;
}

bool CPixels::Allocate(size_t bytes) {
  // Freeing first keeps a second Allocate on the same object from leaking the earlier block.
  Free();
  m_pData = static_cast<uint8_t*>(std::calloc(bytes, 1));
  m_Size = m_pData ? bytes : 0;
  return m_pData != nullptr;
}

void CPixels::Free() {
  std::free(m_pData);
  m_pData = nullptr;
  m_Size = 0;
}

HRESULT DecodePicture(const uint8_t* data, size_t size, const SPictureInfo& info, CPixels* rgba) {
  if (!data || !rgba || info.width == 0 || info.height == 0 ||
      uint64_t(info.width) * info.height > kMaxPicturePixels)
    return D3DERR_INVALIDCALL;
  // At the pixel limit this is 268435456 bytes. The zeroing from calloc is the transparent black
  // the readers rely on.
  if (!rgba->Allocate(size_t(info.width) * info.height * 4)) return E_OUTOFMEMORY;
  HRESULT result = D3DXERR_INVALIDDATA;
  // A reader's bad_alloc becomes E_OUTOFMEMORY instead of leaving the call.
  try {
    switch (info.fileFormat) {
      case D3DXIFF_BMP: result = DecodeBmp(data, size, info, rgba->Data()); break;
      case D3DXIFF_TGA: result = DecodeTga(data, size, info, rgba->Data()); break;
      case D3DXIFF_JPG: result = DecodeJpeg(data, size, info, rgba->Data()); break;
      case D3DXIFF_PNG: result = DecodePng(data, size, info, rgba->Data()); break;
      default: break;
    }
  } catch (const std::bad_alloc&) {
    result = E_OUTOFMEMORY;
  }
  // On any failure the partly decoded pixels are released, so `rgba` holds nothing.
  if (result != D3D_OK) rgba->Free();
  return result;
}

} // namespace d3dximpl
