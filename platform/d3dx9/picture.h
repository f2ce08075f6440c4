// Picture files read from memory: what a file says it holds, checked against what its bytes can
// encode, and its pixels as 8-bit RGBA. Apart from the D3DX calls (image.cpp) so that the readers
// can be fuzzed without a device. JPEG is libjpeg-turbo's, PNG libspng's; BMP and TGA are ours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3dx9.h"

namespace d3dximpl {

// The largest picture read (8192 x 8192, beyond any texture the engine makes). A header claiming
// more is refused before anything is allocated for it, as picture readers guard against files
// made to exhaust memory.
constexpr uint64_t kMaxPicturePixels = uint64_t(8192) * 8192;
// Nor is either side longer than the largest texture side a device offers.
constexpr uint32_t kMaxPictureSide = 16384;

struct SPictureInfo {
  D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
  D3DFORMAT format = D3DFMT_UNKNOWN;  // what the pixels load as
  uint32_t width = 0;
  uint32_t height = 0;
};

// Describes the picture held by `data` from its headers alone. TGA has no signature: it is tried
// only when `maybeTga` (the file is named so), which keeps noise from passing for a picture.
// D3DXERR_INVALIDDATA for anything that is no picture, is larger than the limits above, or claims
// more pixels than its bytes could encode.
HRESULT ReadPictureInfo(const uint8_t* data, size_t size, bool maybeTga, SPictureInfo* info);

// Decoded pixels: red, green, blue and alpha bytes, top row first. The memory comes zeroed
// from the system, so the texels a file leaves out (run-length skips) cost no time to clear.
class CPixels {
public:
  CPixels() = default;
  CPixels(const CPixels&) = delete;
  CPixels& operator=(const CPixels&) = delete;
  ~CPixels() { Free(); }
  bool Allocate(size_t bytes);  // transparent black
  void Free();
  uint8_t* Data() const { return m_pData; }
  size_t Size() const { return m_Size; }

private:
  uint8_t* m_pData = nullptr;
  size_t m_Size = 0;
};

// Decodes the picture that ReadPictureInfo described into `rgba`, width x height pixels.
// D3DXERR_INVALIDDATA when the data is damaged or runs out before the last pixel; E_OUTOFMEMORY
// when the pixels cannot be held.
HRESULT DecodePicture(const uint8_t* data, size_t size, const SPictureInfo& info, CPixels* rgba);

// ---- one reader per format (picture_*.cpp) ---------------------------------------------------
// Each Read*Info takes a file whose signature matched; each Decode* the info its Read*Info gave,
// and an `rgba` buffer of its size cleared to transparent black.
HRESULT ReadBmpInfo(const uint8_t* data, size_t size, SPictureInfo* info);
HRESULT DecodeBmp(const uint8_t* data, size_t size, const SPictureInfo& info, uint8_t* rgba);
HRESULT ReadTgaInfo(const uint8_t* data, size_t size, SPictureInfo* info);
HRESULT DecodeTga(const uint8_t* data, size_t size, const SPictureInfo& info, uint8_t* rgba);
HRESULT ReadJpegInfo(const uint8_t* data, size_t size, SPictureInfo* info);
HRESULT DecodeJpeg(const uint8_t* data, size_t size, const SPictureInfo& info, uint8_t* rgba);
HRESULT ReadPngInfo(const uint8_t* data, size_t size, SPictureInfo* info);
HRESULT DecodePng(const uint8_t* data, size_t size, const SPictureInfo& info, uint8_t* rgba);

// Little- and big-endian fields; the caller has checked that the bytes are there.
inline uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
inline uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
inline uint32_t Be32(const uint8_t* p) { return Be16(p) << 16 | Be16(p + 2); }

} // namespace d3dximpl
