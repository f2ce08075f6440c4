// Picture files: their description, the texture a device can make for them, and loading them
// into a surface with scaling. The readers are in picture*.cpp; scaling is stb_image_resize's,
// compiled here with internal linkage so that nothing else in the program sees its symbols.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "d3d9_internal.h"
#include "d3dx9.h"
#include "paths.h"
#include "picture.h"
#include "textures.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

namespace {

// A picture file bigger than this is not one this system reads.
constexpr size_t kMaxFileBytes = size_t(512) << 20;

// The file's bytes, mapped rather than copied: a large picture is then held once, decoded.
class CMappedFile {
public:
  CMappedFile() = default;
  CMappedFile(const CMappedFile&) = delete;
  CMappedFile& operator=(const CMappedFile&) = delete;
  ~CMappedFile() { Close(); }

  void Close() {
    if (m_pData) munmap(m_pData, m_Size);
    m_pData = nullptr;
    m_Size = 0;
  }

  // Only regular files: a pipe or a device would block or never end.
  bool Open(const char* path) {
    const int fd = open(win32sim::HostPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
        uint64_t(status.st_size) <= kMaxFileBytes) {
      void* data = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        m_pData = data;
        m_Size = size_t(status.st_size);
      }
    }
    close(fd);
    return m_pData != nullptr;
  }

  const uint8_t* Data() const { return static_cast<const uint8_t*>(m_pData); }
  size_t Size() const { return m_Size; }

private:
  void* m_pData = nullptr;
  size_t m_Size = 0;
};

bool EndsWithNoCase(const char* text, const char* suffix) {
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  if (n < m) return false;
  for (size_t i = 0; i < m; ++i)
    if (std::tolower(static_cast<unsigned char>(text[n - m + i])) != suffix[i]) return false;
  return true;
}

// Maps the file and describes the picture from its headers. D3DXERR_INVALIDDATA for anything
// that is not a readable picture of a sane size.
HRESULT ReadImage(const char* path, CMappedFile* file, D3DXIMAGE_INFO* info, d3dximpl::SPictureInfo* picture) {
  if (!path || !file->Open(path)) return D3DXERR_INVALIDDATA;
  const HRESULT result = d3dximpl::ReadPictureInfo(file->Data(), file->Size(), EndsWithNoCase(path, ".tga"), picture);
  if (result != D3D_OK) return result;
  info->Width = picture->width;
  info->Height = picture->height;
  info->Depth = 1;
  info->MipLevels = 1;
  info->Format = picture->format;
  info->ResourceType = D3DRTYPE_TEXTURE;
  info->ImageFileFormat = picture->fileFormat;
  return D3D_OK;
}

// ---- format choice -------------------------------------------------------------------------

struct SChannels {
  D3DFORMAT format;
  int alpha, red, green, blue;
  bool grey;  // one value for all three colour channels
};

const SChannels kChannels[] = {
    {D3DFMT_A8R8G8B8, 8, 8, 8, 8, false}, {D3DFMT_X8R8G8B8, 0, 8, 8, 8, false},
    {D3DFMT_R8G8B8, 0, 8, 8, 8, false},   {D3DFMT_R5G6B5, 0, 5, 6, 5, false},
    {D3DFMT_X1R5G5B5, 0, 5, 5, 5, false}, {D3DFMT_A1R5G5B5, 1, 5, 5, 5, false},
    {D3DFMT_A4R4G4B4, 4, 4, 4, 4, false}, {D3DFMT_X4R4G4B4, 0, 4, 4, 4, false},
    {D3DFMT_L8, 0, 8, 8, 8, true},        {D3DFMT_A8L8, 8, 8, 8, 8, true},
    {D3DFMT_A8, 8, 0, 0, 0, false},
};

const SChannels* ChannelsOf(D3DFORMAT format) {
  // Palette pictures are expanded to 32-bit colour with alpha.
  if (format == D3DFMT_P8 || format == D3DFMT_A8P8) format = D3DFMT_A8R8G8B8;
  for (const SChannels& c : kChannels)
    if (c.format == format) return &c;
  return nullptr;
}

// The offered format closest to the wanted one: colour must survive, then alpha, then as many
// bits as possible; spare bits cost a little. D3DFMT_UNKNOWN when nothing can hold the picture.
D3DFORMAT NearestTextureFormat(D3DFORMAT wanted, const std::vector<D3DFORMAT>& offered) {
  if (d3d9impl::Contains(offered, wanted)) return wanted;
  const SChannels* w = ChannelsOf(wanted);
  if (!w) return D3DFMT_UNKNOWN;
  const bool wantsColour = w->red + w->green + w->blue > 0;
  D3DFORMAT best = D3DFMT_UNKNOWN;
  int bestCost = std::numeric_limits<int>::max();
  for (D3DFORMAT candidate : offered) {
    const SChannels* c = ChannelsOf(candidate);
    if (!c || candidate == D3DFMT_P8 || candidate == D3DFMT_A8P8) continue;
    const bool hasColour = c->red + c->green + c->blue > 0;
    if (wantsColour && (!hasColour || (c->grey && !w->grey))) continue;
    if (!wantsColour && c->alpha == 0) continue;
    int cost = (w->alpha > 0 && c->alpha == 0) ? 1000 : 0;
    // A lost alpha bit weighs more than a lost colour bit: smooth edges matter more than shades.
    const int wanted4[4] = {w->alpha, w->red, w->green, w->blue}, have4[4] = {c->alpha, c->red, c->green, c->blue};
    for (int i = 0; i < 4; ++i)
      cost += wanted4[i] > have4[i] ? (i == 0 ? 20 : 10) * (wanted4[i] - have4[i]) : have4[i] - wanted4[i];
    if (cost < bestCost) {
      bestCost = cost;
      best = candidate;
    }
  }
  return best;
}

UINT NextPowerOfTwo(UINT value) {
  UINT p = 1;
  while (p < value && p < 0x80000000u) p <<= 1;
  return p;
}

UINT PreviousPowerOfTwo(UINT value) {
  UINT p = 1;
  while (p <= value / 2) p <<= 1;
  return p;
}

// ---- pixel conversion ----------------------------------------------------------------------

// Rounds an 8-bit channel to `bits` bits (nearest, not truncated).
inline uint32_t Quantise(uint32_t value, uint32_t bits) {
  const uint32_t top = (1u << bits) - 1;
  return (value * top + 127) / 255;
}

inline uint32_t Luminance(const unsigned char* p) {
  return (uint32_t(p[0]) * 77 + uint32_t(p[1]) * 150 + uint32_t(p[2]) * 29 + 128) >> 8;
}

UINT BytesOf(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R8G8B8: return 3;
    case D3DFMT_R5G6B5: case D3DFMT_X1R5G5B5: case D3DFMT_A1R5G5B5: case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: case D3DFMT_A8L8: return 2;
    case D3DFMT_L8: case D3DFMT_A8: return 1;
    default: return 0;
  }
}

// One RGBA8 pixel in the surface format, little-endian as Direct3D lays texels out.
void StorePixel(D3DFORMAT format, const unsigned char* p, unsigned char* out) {
  const uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
  uint32_t v = 0;
  switch (format) {
    case D3DFMT_A8R8G8B8: v = a << 24 | r << 16 | g << 8 | b; break;
    case D3DFMT_X8R8G8B8: v = 0xFF000000u | r << 16 | g << 8 | b; break;
    case D3DFMT_R8G8B8: v = r << 16 | g << 8 | b; break;
    case D3DFMT_R5G6B5: v = Quantise(r, 5) << 11 | Quantise(g, 6) << 5 | Quantise(b, 5); break;
    case D3DFMT_X1R5G5B5: v = 0x8000u | Quantise(r, 5) << 10 | Quantise(g, 5) << 5 | Quantise(b, 5); break;
    case D3DFMT_A1R5G5B5:
      v = (a >= 128 ? 0x8000u : 0u) | Quantise(r, 5) << 10 | Quantise(g, 5) << 5 | Quantise(b, 5);
      break;
    case D3DFMT_A4R4G4B4: v = Quantise(a, 4) << 12 | Quantise(r, 4) << 8 | Quantise(g, 4) << 4 | Quantise(b, 4); break;
    case D3DFMT_X4R4G4B4: v = 0xF000u | Quantise(r, 4) << 8 | Quantise(g, 4) << 4 | Quantise(b, 4); break;
    case D3DFMT_A8L8: v = a << 8 | Luminance(p); break;
    case D3DFMT_L8: v = Luminance(p); break;
    case D3DFMT_A8: v = a; break;
    default: break;
  }
  for (UINT i = 0, n = BytesOf(format); i < n; ++i) out[i] = (unsigned char)(v >> (8 * i));
}

// A row of RGBA8 pixels in the surface format. The 32-bit colour formats, which nearly every
// picture is loaded into, get loops of their own that the compiler vectorises.
void StoreRow(D3DFORMAT format, const unsigned char* p, int count, unsigned char* out) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      for (int x = 0; x < count; ++x, p += 4, out += 4) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = p[3];
      }
      return;
    case D3DFMT_X8R8G8B8:
      for (int x = 0; x < count; ++x, p += 4, out += 4) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = 0xFF;
      }
      return;
    default: {
      const UINT bytes = BytesOf(format);
      for (int x = 0; x < count; ++x, p += 4, out += bytes) StorePixel(format, p, out);
      return;
    }
  }
}

// A rectangle of an RGBA8 picture: its first pixel, its size and the bytes from row to row.
struct SView {
  unsigned char* pixels;
  int width, height;
  size_t pitch;
  unsigned char* At(int x, int y) const { return pixels + size_t(y) * pitch + size_t(x) * 4; }
};

// Scales the view to the locked rectangle and stores it in the surface format. Equal sizes are
// copied whatever the filter, and only the filters that blend need a scaled copy (of the
// rectangle's size, not the picture's).
bool StoreScaled(const SView& source, DWORD filter, D3DFORMAT format, const D3DLOCKED_RECT& locked, int width,
                 int height) {
  const UINT bytes = BytesOf(format);
  auto row = [&](int y) { return static_cast<unsigned char*>(locked.pBits) + size_t(y) * size_t(locked.Pitch); };
  if (width == source.width && height == source.height) filter = D3DX_FILTER_NONE;
  switch (filter) {
    case D3DX_FILTER_NONE: {
      // No scaling: what lies outside the source is transparent black.
      static const unsigned char kClear[4] = {0, 0, 0, 0};
      for (int y = 0; y < height; ++y) {
        const int stored = y < source.height ? std::min(width, source.width) : 0;
        if (stored > 0) StoreRow(format, source.At(0, y), stored, row(y));
        for (int x = stored; x < width; ++x) StorePixel(format, kClear, row(y) + size_t(x) * bytes);
      }
      return true;
    }
    case D3DX_FILTER_POINT:
      for (int y = 0; y < height; ++y) {
        const int sy = int((int64_t(y) * 2 + 1) * source.height / (int64_t(height) * 2));
        for (int x = 0; x < width; ++x) {
          const int sx = int((int64_t(x) * 2 + 1) * source.width / (int64_t(width) * 2));
          StorePixel(format, source.At(sx, sy), row(y) + size_t(x) * bytes);
        }
      }
      return true;
    default: {
      std::vector<unsigned char> scaled(size_t(width) * size_t(height) * 4);
      if (!stbir_resize_uint8_generic(source.pixels, source.width, source.height, int(source.pitch), scaled.data(),
                                      width, height, 0, 4, 3, 0, STBIR_EDGE_CLAMP,
                                      filter == D3DX_FILTER_BOX ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE,
                                      STBIR_COLORSPACE_LINEAR, nullptr))
        return false;
      for (int y = 0; y < height; ++y) StoreRow(format, &scaled[size_t(y) * width * 4], width, row(y));
      return true;
    }
  }
}

bool ValidRect(const RECT& r, LONG width, LONG height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width && r.bottom <= height;
}

} // namespace

// ---- the API -----------------------------------------------------------------------------------

HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* srcInfo) {
  if (!srcFile || !srcInfo) return D3DERR_INVALIDCALL;
  CMappedFile file;
  d3dximpl::SPictureInfo picture;
  return ReadImage(srcFile, &file, srcInfo, &picture);
}

HRESULT WINAPI D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* numMipLevels,
                                            DWORD usage, D3DFORMAT* format, D3DPOOL pool) {
  if (!device) return D3DERR_INVALIDCALL;
  if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  D3DCAPS9 caps;
  const HRESULT result = device->GetDeviceCaps(&caps);
  if (result != D3D_OK) return result;

  D3DFORMAT wanted = format ? *format : D3DFMT_UNKNOWN;
  if (wanted == D3DFMT_UNKNOWN || DWORD(wanted) == D3DX_DEFAULT) wanted = D3DFMT_A8R8G8B8;
  const D3DFORMAT chosen = NearestTextureFormat(wanted, d3d9impl::Adapter().textureFormats);
  if (chosen == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;

  // Absent, 0 and D3DX_DEFAULT sizes mean 256, as for D3DX's texture makers.
  UINT w = width ? *width : 256, h = height ? *height : 256;
  if (w == 0 || w == D3DX_DEFAULT) w = 256;
  if (h == 0 || h == D3DX_DEFAULT) h = 256;
  const bool pow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  if (pow2) {
    w = NextPowerOfTwo(w);
    h = NextPowerOfTwo(h);
  }
  UINT maxWidth = std::max<UINT>(1, caps.MaxTextureWidth), maxHeight = std::max<UINT>(1, caps.MaxTextureHeight);
  if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) {
    w = h = std::max(w, h);
    maxWidth = maxHeight = std::min(maxWidth, maxHeight);
  }
  w = std::min(w, maxWidth);
  h = std::min(h, maxHeight);
  if (pow2) {
    w = PreviousPowerOfTwo(w);
    h = PreviousPowerOfTwo(h);
  }

  if (width) *width = w;
  if (height) *height = h;
  if (format) *format = chosen;
  if (numMipLevels) {
    const UINT chain = (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) ? d3d9impl::MipChainLength(w, h) : 1;
    if (*numMipLevels == 0 || *numMipLevels == D3DX_DEFAULT || *numMipLevels > chain) *numMipLevels = chain;
  }
  return D3D_OK;
}

HRESULT WINAPI D3DXLoadSurfaceFromFileA(IDirect3DSurface9* destSurface, const PALETTEENTRY* /*destPalette*/,
                                        const RECT* destRect, LPCSTR srcFile, const RECT* srcRect, DWORD filter,
                                        D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo) {
  if (!destSurface || !srcFile) return D3DERR_INVALIDCALL;
  if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_TRIANGLE;
  filter &= 0xFF;  // the higher bits (dither, mirror, sRGB) change nothing here
  if (filter < D3DX_FILTER_NONE || filter > D3DX_FILTER_BOX) return D3DERR_INVALIDCALL;

  D3DSURFACE_DESC desc;
  if (destSurface->GetDesc(&desc) != D3D_OK || BytesOf(desc.Format) == 0) return D3DERR_INVALIDCALL;
  RECT target = {0, 0, LONG(desc.Width), LONG(desc.Height)};
  if (destRect) {
    if (!ValidRect(*destRect, target.right, target.bottom)) return D3DERR_INVALIDCALL;
    target = *destRect;
  }

  D3DXIMAGE_INFO info;
  d3dximpl::SPictureInfo picture;
  CMappedFile file;
  HRESULT result = ReadImage(srcFile, &file, &info, &picture);
  if (result != D3D_OK) return result;
  RECT source = {0, 0, LONG(info.Width), LONG(info.Height)};
  if (srcRect) {
    if (!ValidRect(*srcRect, source.right, source.bottom)) return D3DERR_INVALIDCALL;
    source = *srcRect;
  }

  try {
    d3dximpl::CPixels decoded;
    result = d3dximpl::DecodePicture(file.Data(), file.Size(), picture, &decoded);
    if (result != D3D_OK) return result;
    file.Close();
    const SView view = {decoded.Data() + (size_t(source.top) * info.Width + size_t(source.left)) * 4,
                        int(source.right - source.left), int(source.bottom - source.top), size_t(info.Width) * 4};

    // The key is compared with the whole ARGB colour; hits become transparent black before
    // filtering, so that they do not bleed into their neighbours.
    if (colorKey != 0)
      for (int y = 0; y < view.height; ++y) {
        unsigned char* p = view.At(0, y);
        for (int x = 0; x < view.width; ++x, p += 4)
          if (D3DCOLOR_ARGB(p[3], p[0], p[1], p[2]) == colorKey) std::memset(p, 0, 4);
      }

    D3DLOCKED_RECT locked;
    result = destSurface->LockRect(&locked, &target, d3d9impl::kLockInternalWrite);
    if (result != D3D_OK) return result;
    const bool stored = StoreScaled(view, filter, desc.Format, locked, int(target.right - target.left),
                                    int(target.bottom - target.top));
    result = destSurface->UnlockRect();
    if (!stored) return D3DXERR_INVALIDDATA;
    if (result != D3D_OK) return result;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (srcInfo) *srcInfo = info;
  return D3D_OK;
}
