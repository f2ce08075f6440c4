// Picture files: their description, the texture a device can make for them, and loading them
// into a surface with scaling. Decoding is stb_image's, scaling stb_image_resize's; both are
// compiled here with internal linkage so that nothing else in the program sees their symbols.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "d3d9_internal.h"
#include "d3dx9.h"
#include "paths.h"
#include "textures.h"

// Larger pictures are refused from their header, before anything is allocated for them.
#define VELA_MAX_IMAGE_SIDE 16384

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_MAX_DIMENSIONS VELA_MAX_IMAGE_SIDE
#include <stb_image.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

namespace {

// A picture file bigger than this is not one this system reads.
constexpr size_t kMaxFileBytes = size_t(512) << 20;

bool ReadWholeFile(const char* path, std::vector<unsigned char>* data) {
  FILE* file = std::fopen(win32sim::HostPath(path).c_str(), "rb");
  if (!file) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  ok = ok && size > 0 && size_t(size) <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    try {
      data->resize(size_t(size));
      ok = std::fread(data->data(), 1, data->size(), file) == data->size();
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  std::fclose(file);
  return ok;
}

uint32_t Le32(const std::vector<unsigned char>& d, size_t at) {
  return at + 4 <= d.size() ? uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
                                  uint32_t(d[at + 3]) << 24
                            : 0;
}

uint32_t Le16(const std::vector<unsigned char>& d, size_t at) {
  return at + 2 <= d.size() ? uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 : 0;
}

uint32_t Be32(const std::vector<unsigned char>& d, size_t at) {
  return at + 4 <= d.size() ? uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 |
                                  uint32_t(d[at + 3])
                            : 0;
}

bool EndsWithNoCase(const char* text, const char* suffix) {
  const size_t n = std::strlen(text), m = std::strlen(suffix);
  if (n < m) return false;
  for (size_t i = 0; i < m; ++i)
    if (std::tolower(static_cast<unsigned char>(text[n - m + i])) != suffix[i]) return false;
  return true;
}

// The format each kind of file loads as. Grey pictures report X8R8G8B8 (with alpha A8R8G8B8)
// rather than L8: the engine knows only the 16- to 32-bit colour formats. Palette pictures
// report P8, which the engine reads as A8R8G8B8.
D3DFORMAT PngFormat(const std::vector<unsigned char>& d) {
  const unsigned colourType = d.size() > 25 ? d[25] : 0;
  if (colourType == 3) return D3DFMT_P8;
  if (colourType == 4 || colourType == 6) return D3DFMT_A8R8G8B8;
  // Grey and RGB pictures have alpha only through a transparency chunk ahead of the data.
  for (size_t at = 8; at + 8 <= d.size();) {
    const uint32_t length = Be32(d, at);
    if (std::memcmp(&d[at + 4], "tRNS", 4) == 0) return D3DFMT_A8R8G8B8;
    if (std::memcmp(&d[at + 4], "IDAT", 4) == 0 || length > d.size()) break;
    at += size_t(length) + 12;
  }
  return D3DFMT_X8R8G8B8;
}

D3DFORMAT BmpFormat(const std::vector<unsigned char>& d) {
  const uint32_t headerSize = Le32(d, 14);
  const uint32_t bits = headerSize == 12 ? Le16(d, 24) : Le16(d, 28);
  const uint32_t compression = headerSize == 12 ? 0 : Le32(d, 30);
  // Version 3 and later headers carry an alpha mask, as does the ALPHABITFIELDS variant.
  const uint32_t alphaMask = (headerSize >= 56 || (headerSize == 40 && compression == 6)) ? Le32(d, 66) : 0;
  switch (bits) {
    case 32: return alphaMask ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    case 24: return D3DFMT_R8G8B8;
    case 16:
      if (alphaMask) return D3DFMT_A1R5G5B5;
      return compression == 3 && Le32(d, 58) == 0x7E0 ? D3DFMT_R5G6B5 : D3DFMT_X1R5G5B5;
    default: return D3DFMT_P8;
  }
}

D3DFORMAT TgaFormat(const std::vector<unsigned char>& d) {
  const unsigned imageType = d[2] & 7, bits = d[16], alphaBits = d[17] & 15;
  if (imageType == 1) return D3DFMT_P8;
  if (imageType == 3) return bits == 16 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  switch (bits) {
    case 32: return alphaBits ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    case 24: return D3DFMT_R8G8B8;
    default: return alphaBits ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
  }
}

// stb_image reads past the end of an uncompressed BMP or TGA as zeros; such a file is truncated.
bool UncompressedDataPresent(const std::vector<unsigned char>& d, D3DXIMAGE_FILEFORMAT type, int width,
                             int height) {
  if (type == D3DXIFF_BMP) {
    const uint32_t headerSize = Le32(d, 14);
    const uint32_t bits = headerSize == 12 ? Le16(d, 24) : Le16(d, 28);
    const uint32_t compression = headerSize == 12 ? 0 : Le32(d, 30);
    if (compression != 0 && compression != 3 && compression != 6) return true;  // run-length coded
    const uint64_t row = (uint64_t(width) * bits + 31) / 32 * 4;
    return uint64_t(Le32(d, 10)) + row * uint64_t(height) <= d.size();
  }
  if (type == D3DXIFF_TGA && (d[2] & 8) == 0) {
    const uint64_t paletteBytes = d[1] ? uint64_t(Le16(d, 5)) * ((d[7] + 7u) / 8u) : 0;
    const uint64_t pixelBytes = uint64_t(width) * uint64_t(height) * ((d[16] + 7u) / 8u);
    return 18u + uint64_t(d[0]) + paletteBytes + pixelBytes <= d.size();
  }
  return true;
}

// Reads the file and describes the picture from its header. D3DXERR_INVALIDDATA for anything
// that is not a readable picture of a sane size.
HRESULT ReadImage(const char* path, std::vector<unsigned char>* file, D3DXIMAGE_INFO* info) {
  if (!path || !ReadWholeFile(path, file)) return D3DXERR_INVALIDDATA;
  const std::vector<unsigned char>& d = *file;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  D3DXIMAGE_FILEFORMAT type;
  D3DFORMAT format;
  if (d.size() >= 33 && std::memcmp(d.data(), kPng, 8) == 0) {
    type = D3DXIFF_PNG;
    format = PngFormat(d);
  } else if (d.size() >= 4 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
    type = D3DXIFF_JPG;
    format = D3DFMT_X8R8G8B8;
  } else if (d.size() >= 26 && d[0] == 'B' && d[1] == 'M') {
    type = D3DXIFF_BMP;
    format = BmpFormat(d);
  } else if (d.size() >= 18 && EndsWithNoCase(path, ".tga")) {
    // TGA has no signature; going by the name keeps noise from passing for a picture.
    type = D3DXIFF_TGA;
    format = TgaFormat(d);
  } else {
    return D3DXERR_INVALIDDATA;
  }
  if (d.size() > size_t(std::numeric_limits<int>::max())) return D3DXERR_INVALIDDATA;
  int width = 0, height = 0, components = 0;
  if (!stbi_info_from_memory(d.data(), int(d.size()), &width, &height, &components)) return D3DXERR_INVALIDDATA;
  if (width <= 0 || height <= 0 || width > VELA_MAX_IMAGE_SIDE || height > VELA_MAX_IMAGE_SIDE)
    return D3DXERR_INVALIDDATA;
  if (!UncompressedDataPresent(d, type, width, height)) return D3DXERR_INVALIDDATA;
  // The decoders allocate the whole picture from the header. A header claiming far more pixels
  // than any compression could pack into the file is refused before that happens; the bound is
  // loose enough for a 1-bit PNG of one colour at the largest size.
  const uint64_t claimedBytes = uint64_t(width) * uint64_t(height) * 4;
  if (claimedBytes > uint64_t(d.size()) * 65536 + (uint64_t(64) << 20)) return D3DXERR_INVALIDDATA;
  info->Width = UINT(width);
  info->Height = UINT(height);
  info->Depth = 1;
  info->MipLevels = 1;
  info->Format = format;
  info->ResourceType = D3DRTYPE_TEXTURE;
  info->ImageFileFormat = type;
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

// Scales an RGBA8 picture. Equal sizes are copied whatever the filter.
bool Scale(const std::vector<unsigned char>& source, int sourceWidth, int sourceHeight, DWORD filter,
           std::vector<unsigned char>* target, int width, int height) {
  target->assign(size_t(width) * size_t(height) * 4, 0);
  if (width == sourceWidth && height == sourceHeight) {
    *target = source;
    return true;
  }
  switch (filter) {
    case D3DX_FILTER_NONE:
      // No scaling: what lies outside the source stays transparent black.
      for (int y = 0; y < std::min(height, sourceHeight); ++y)
        std::memcpy(&(*target)[size_t(y) * width * 4], &source[size_t(y) * sourceWidth * 4],
                    size_t(std::min(width, sourceWidth)) * 4);
      return true;
    case D3DX_FILTER_POINT:
      for (int y = 0; y < height; ++y) {
        const int sy = int((int64_t(y) * 2 + 1) * sourceHeight / (int64_t(height) * 2));
        for (int x = 0; x < width; ++x) {
          const int sx = int((int64_t(x) * 2 + 1) * sourceWidth / (int64_t(width) * 2));
          std::memcpy(&(*target)[(size_t(y) * width + x) * 4], &source[(size_t(sy) * sourceWidth + sx) * 4], 4);
        }
      }
      return true;
    default:
      return stbir_resize_uint8_generic(source.data(), sourceWidth, sourceHeight, 0, target->data(), width, height, 0,
                                        4, 3, 0, STBIR_EDGE_CLAMP,
                                        filter == D3DX_FILTER_BOX ? STBIR_FILTER_BOX : STBIR_FILTER_TRIANGLE,
                                        STBIR_COLORSPACE_LINEAR, nullptr) != 0;
  }
}

bool ValidRect(const RECT& r, LONG width, LONG height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width && r.bottom <= height;
}

} // namespace

// ---- the API -----------------------------------------------------------------------------------

HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* srcInfo) {
  if (!srcFile || !srcInfo) return D3DERR_INVALIDCALL;
  std::vector<unsigned char> file;
  return ReadImage(srcFile, &file, srcInfo);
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
  std::vector<unsigned char> file;
  HRESULT result = ReadImage(srcFile, &file, &info);
  if (result != D3D_OK) return result;
  RECT source = {0, 0, LONG(info.Width), LONG(info.Height)};
  if (srcRect) {
    if (!ValidRect(*srcRect, source.right, source.bottom)) return D3DERR_INVALIDCALL;
    source = *srcRect;
  }

  try {
    int width = 0, height = 0, components = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
        stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &components, 4), stbi_image_free);
    if (!decoded || UINT(width) != info.Width || UINT(height) != info.Height) return D3DXERR_INVALIDDATA;
    file = std::vector<unsigned char>();
    const int sourceWidth = source.right - source.left, sourceHeight = source.bottom - source.top;
    std::vector<unsigned char> pixels(size_t(sourceWidth) * size_t(sourceHeight) * 4);
    for (int y = 0; y < sourceHeight; ++y)
      std::memcpy(&pixels[size_t(y) * sourceWidth * 4],
                  decoded.get() + (size_t(source.top + y) * width + source.left) * 4, size_t(sourceWidth) * 4);
    decoded.reset();

    // The key is compared with the whole ARGB colour; hits become transparent black before
    // filtering, so that they do not bleed into their neighbours.
    if (colorKey != 0)
      for (size_t i = 0; i < pixels.size(); i += 4) {
        const D3DCOLOR argb = D3DCOLOR_ARGB(pixels[i + 3], pixels[i], pixels[i + 1], pixels[i + 2]);
        if (argb == colorKey) std::memset(&pixels[i], 0, 4);
      }

    const int targetWidth = target.right - target.left, targetHeight = target.bottom - target.top;
    std::vector<unsigned char> scaled;
    if (!Scale(pixels, sourceWidth, sourceHeight, filter, &scaled, targetWidth, targetHeight))
      return D3DXERR_INVALIDDATA;

    D3DLOCKED_RECT locked;
    result = destSurface->LockRect(&locked, &target, d3d9impl::kLockInternalWrite);
    if (result != D3D_OK) return result;
    const UINT bytes = BytesOf(desc.Format);
    for (int y = 0; y < targetHeight; ++y) {
      unsigned char* row = static_cast<unsigned char*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
      const unsigned char* in = &scaled[size_t(y) * targetWidth * 4];
      for (int x = 0; x < targetWidth; ++x) StorePixel(desc.Format, in + size_t(x) * 4, row + size_t(x) * bytes);
    }
    result = destSurface->UnlockRect();
    if (result != D3D_OK) return result;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  if (srcInfo) *srcInfo = info;
  return D3D_OK;
}
