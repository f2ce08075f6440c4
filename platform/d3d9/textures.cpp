// IDirect3DTexture9 and its level surfaces over GL textures, and the device's texture stages.
//
// Lockable textures keep a system-memory copy of each level in the Direct3D layout (the managed
// pool does the same); LockRect hands out that copy and UnlockRect uploads the locked rectangle.
// GL storage keeps each format's own precision, so a 16-bit texture looks like one.
#include "textures.h"

#include <algorithm>
#include <new>
#include <vector>

#include "d3d9_internal.h"
#include "device.h"

namespace d3d9impl {

namespace {

// Sampler-state indices and values this header does not name.
constexpr DWORD kSampAddressW = 3;
constexpr DWORD kSampBorderColour = 4;
constexpr DWORD kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3, kAddressBorder = 4, kAddressMirrorOnce = 5;

struct SField {
  uint8_t shift, bits;  // within the texel read as a little-endian number
};

struct SFormat {
  D3DFORMAT format;
  UINT bytes;  // per texel
  GLenum storage;
  GLenum uploadFormat;
  GLenum uploadType;
  GLint swizzle[4];
  SField fields[4];  // the channels, each averaged on its own for the smaller mip levels
  UINT fieldCount;
};

// Packed GL types chosen so that the texel bits in memory are exactly Direct3D's. Formats
// without alpha (X, L) read alpha as 1 through the swizzle; A8 reads as black with alpha.
const SFormat kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     {{0, 8}, {8, 8}, {16, 8}, {24, 8}}, 4},
    {D3DFMT_X8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     {{0, 8}, {8, 8}, {16, 8}, {24, 8}}, 4},
    {D3DFMT_R8G8B8, 3, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     {{0, 8}, {8, 8}, {16, 8}}, 3},
    {D3DFMT_R5G6B5, 2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     {{0, 5}, {5, 6}, {11, 5}}, 3},
    {D3DFMT_X1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     {{0, 5}, {5, 5}, {10, 5}, {15, 1}}, 4},
    {D3DFMT_A1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     {{0, 5}, {5, 5}, {10, 5}, {15, 1}}, 4},
    {D3DFMT_A4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     {{0, 4}, {4, 4}, {8, 4}, {12, 4}}, 4},
    {D3DFMT_X4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     {{0, 4}, {4, 4}, {8, 4}, {12, 4}}, 4},
    {D3DFMT_L8, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, {{0, 8}}, 1},
    {D3DFMT_A8, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, {{0, 8}}, 1},
    {D3DFMT_A8L8, 2, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, {{0, 8}, {8, 8}}, 2},
};

const SFormat* FindFormat(D3DFORMAT format) {
  for (const SFormat& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

bool IsPowerOfTwo(UINT value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// Rows are padded to 4 bytes, which is also what GL_UNPACK_ALIGNMENT 4 expects.
UINT PitchOf(UINT width, UINT bytes) {
  return (width * bytes + 3u) & ~3u;
}

uint32_t ReadTexel(const uint8_t* p, UINT bytes) {
  uint32_t value = 0;
  for (UINT i = 0; i < bytes; ++i) value |= uint32_t(p[i]) << (8 * i);
  return value;
}

void WriteTexel(uint8_t* p, UINT bytes, uint32_t value) {
  for (UINT i = 0; i < bytes; ++i) p[i] = uint8_t(value >> (8 * i));
}

// True when every byte of a texel is one 8-bit channel of its own (the 32-bit, 24-bit and 8-bit
// formats): the bytes can then be averaged one by one.
bool IsBytewise(const SFormat& format) {
  if (format.fieldCount != format.bytes) return false;
  for (UINT f = 0; f < format.fieldCount; ++f)
    if (format.fields[f].bits != 8 || format.fields[f].shift != 8 * f) return false;
  return true;
}

// HalveLevel of a bytewise format with both sides above 1, in a form the compiler turns into
// vector code: the common case (the game's textures), several times as fast as the general one.
template <UINT kBytes>
void HalveBytewise(const uint8_t* source, UINT width, UINT height, UINT pitch, uint8_t* target, UINT targetPitch) {
  const UINT newWidth = width / 2, newHeight = height / 2;
  for (UINT y = 0; y < newHeight; ++y) {
    const uint8_t* top = source + 2 * size_t(y) * pitch;
    const uint8_t* bottom = top + pitch;
    uint8_t* out = target + size_t(y) * targetPitch;
    for (UINT x = 0; x < newWidth; ++x)
      for (UINT c = 0; c < kBytes; ++c) {
        const size_t i = 2 * size_t(x) * kBytes + c;
        out[size_t(x) * kBytes + c] = uint8_t((top[i] + top[i + kBytes] + bottom[i] + bottom[i + kBytes] + 2u) >> 2);
      }
  }
}

// The next mip level of a picture (width x height texels, rows `pitch` bytes apart): each texel the
// rounded average of the 2 x 2 texels above it, channel by channel, as Direct3D's generated
// mipmaps are; an odd last row or column is left out, and a side of 1 averages 2 texels.
void HalveLevel(const SFormat& format, const uint8_t* source, UINT width, UINT height, UINT pitch, uint8_t* target,
                UINT targetPitch) {
  if (width > 1 && height > 1 && IsBytewise(format)) {
    switch (format.bytes) {
      case 4: return HalveBytewise<4>(source, width, height, pitch, target, targetPitch);
      case 3: return HalveBytewise<3>(source, width, height, pitch, target, targetPitch);
      case 2: return HalveBytewise<2>(source, width, height, pitch, target, targetPitch);
      case 1: return HalveBytewise<1>(source, width, height, pitch, target, targetPitch);
      default: break;
    }
  }
  const UINT bytes = format.bytes;
  const UINT newWidth = std::max(1u, width / 2), newHeight = std::max(1u, height / 2);
  const UINT dx = width > 1 ? bytes : 0;
  const size_t dy = height > 1 ? pitch : 0;
  const uint32_t samples = (width > 1 ? 2u : 1u) * (height > 1 ? 2u : 1u);
  for (UINT y = 0; y < newHeight; ++y) {
    const uint8_t* row = source + size_t(y) * (height > 1 ? 2 * size_t(pitch) : 0);
    uint8_t* out = target + size_t(y) * targetPitch;
    for (UINT x = 0; x < newWidth; ++x) {
      const uint8_t* p = row + size_t(x) * (width > 1 ? 2 * bytes : 0);
      const uint32_t t[4] = {ReadTexel(p, bytes), ReadTexel(p + dx, bytes), ReadTexel(p + dy, bytes),
                             ReadTexel(p + dy + dx, bytes)};
      uint32_t value = 0;
      for (UINT f = 0; f < format.fieldCount; ++f) {
        const SField field = format.fields[f];
        const uint32_t mask = (1u << field.bits) - 1u;
        uint32_t sum = 0;
        for (uint32_t i = 0; i < samples; ++i) sum += (t[i] >> field.shift) & mask;
        value |= ((sum + samples / 2) / samples) << field.shift;
      }
      WriteTexel(out + size_t(x) * bytes, bytes, value);
    }
  }
}

class CTexture;

class CSurface final : public IDirect3DSurface9 {
public:
  CSurface(CTexture* texture, UINT level);
  ULONG AddRef() override { return ++m_iRefCount; }
  ULONG Release() override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

private:
  ~CSurface() override;
  ULONG m_iRefCount = 1;
  CTexture* m_pTexture;  // holds a reference
  UINT m_iLevel;
};

class CTexture final : public IDirect3DTexture9, public CDeviceChild {
public:
  CTexture(CDevice* device, UINT width, UINT height, UINT levels, DWORD usage, const SFormat& format, D3DPOOL pool)
      : CDeviceChild(device), m_pDevice(device), m_iUsage(usage), m_Format(format), m_Pool(pool) {
    m_Levels.resize(levels);
    for (UINT i = 0; i < levels; ++i) {
      SLevel& level = m_Levels[i];
      level.width = std::max(1u, width >> i);
      level.height = std::max(1u, height >> i);
      level.pitch = PitchOf(level.width, format.bytes);
    }
  }

  // Creates the GL storage; D3D_OK or the code CreateTexture returns.
  HRESULT Allocate(UINT glLevels, uint64_t videoMemory) {
    if (videoMemory) {
      const HRESULT result = ReserveVideoMemory(videoMemory);
      if (result != D3D_OK) return result;
      m_iVideoMemory = videoMemory;
    }
    if (!m_pDevice->MakeCurrent()) return D3DERR_INVALIDCALL;
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glGenTextures(1, &m_iName);
    {
      CTextureUploadScope scope(m_iName);
      const UINT width = m_Levels[0].width, height = m_Levels[0].height;
      if (epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage")) {
        // All levels in one allocation, made once: levels specified one by one are stored apart
        // and copied into one texture again when it is first used.
        glTexStorage2D(GL_TEXTURE_2D, GLsizei(glLevels), m_Format.storage, GLsizei(width), GLsizei(height));
      } else {
        for (UINT i = 0; i < glLevels; ++i)
          glTexImage2D(GL_TEXTURE_2D, GLint(i), GLint(m_Format.storage), GLsizei(std::max(1u, width >> i)),
                       GLsizei(std::max(1u, height >> i)), 0, m_Format.uploadFormat, m_Format.uploadType, nullptr);
      }
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(glLevels - 1));
      glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, m_Format.swizzle);
      // Sampler objects decide filtering; these only matter where none is bound.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    const GLenum error = glGetError();
    if (error == GL_OUT_OF_MEMORY) return D3DERR_OUTOFVIDEOMEMORY;
    return error == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
  }

  ULONG AddRef() override { return AddRefChild(); }
  ULONG Release() override { return ReleaseChild(); }

  DWORD GetLevelCount() override {
    // Direct3D shows an automatically mipmapped texture as its top level only.
    return IsAutoGen() ? 1 : DWORD(m_Levels.size());
  }

  void GenerateMipSubLevels() override {
    if (!IsAutoGen() || !m_pDevice->MakeCurrent()) return;
    CTextureUploadScope scope(m_iName);
    GenerateMipLevels();
  }

  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
    if (!desc || level >= GetLevelCount()) return D3DERR_INVALIDCALL;
    desc->Format = m_Format.format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_iUsage;
    desc->Pool = m_Pool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = m_Levels[level].width;
    desc->Height = m_Levels[level].height;
    return D3D_OK;
  }

  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override {
    if (!surface || level >= GetLevelCount()) return D3DERR_INVALIDCALL;
    try {
      *surface = new CSurface(this, level);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return D3D_OK;
  }

  HRESULT LockRect(UINT levelIndex, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override {
    if (!lockedRect || levelIndex >= GetLevelCount()) return D3DERR_INVALIDCALL;
    // Direct3D only lets the CPU at managed and dynamic textures.
    const bool lockable = m_Pool == D3DPOOL_MANAGED || (m_iUsage & D3DUSAGE_DYNAMIC);
    if (!lockable && !(flags & kLockInternalWrite)) return D3DERR_INVALIDCALL;
    SLevel& level = m_Levels[levelIndex];
    if (level.locked) return D3DERR_INVALIDCALL;
    RECT area = {0, 0, LONG(level.width), LONG(level.height)};
    if (rect) {
      if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
          rect->right > area.right || rect->bottom > area.bottom)
        return D3DERR_INVALIDCALL;
      area = *rect;
    }
    try {
      if (level.shadow.empty()) level.shadow.assign(size_t(level.pitch) * level.height, 0);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    level.locked = true;
    level.readOnly = (flags & D3DLOCK_READONLY) != 0;
    level.lockRect = area;
    lockedRect->Pitch = INT(level.pitch);
    lockedRect->pBits = level.shadow.data() + size_t(area.top) * level.pitch + size_t(area.left) * m_Format.bytes;
    return D3D_OK;
  }

  HRESULT UnlockRect(UINT levelIndex) override {
    if (levelIndex >= GetLevelCount() || !m_Levels[levelIndex].locked) return D3DERR_INVALIDCALL;
    SLevel& level = m_Levels[levelIndex];
    level.locked = false;
    if (level.readOnly || !m_pDevice->MakeCurrent()) return D3D_OK;
    const RECT& r = level.lockRect;
    CTextureUploadScope scope(m_iName);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(level.width));
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, GLint(r.left));
    glPixelStorei(GL_UNPACK_SKIP_ROWS, GLint(r.top));
    glTexSubImage2D(GL_TEXTURE_2D, GLint(levelIndex), r.left, r.top, r.right - r.left, r.bottom - r.top,
                    m_Format.uploadFormat, m_Format.uploadType, level.shadow.data());
    if (IsAutoGen()) GenerateMipLevels();
    return D3D_OK;
  }

  GLuint Name() const { return m_iName; }

private:
  struct SLevel {
    UINT width = 0, height = 0, pitch = 0;
    std::vector<uint8_t> shadow;  // made on the first lock
    bool locked = false;
    bool readOnly = false;
    RECT lockRect = {0, 0, 0, 0};
  };

  ~CTexture() override {
    if (m_iName && m_pDevice->MakeCurrent()) {
      m_pDevice->GL().ForgetTexture(m_iName);
      glDeleteTextures(1, &m_iName);
    }
    FreeVideoMemory(m_iVideoMemory);
  }

  bool IsAutoGen() const { return (m_iUsage & D3DUSAGE_AUTOGENMIPMAP) != 0; }

  // The smaller levels of an automatically mipmapped texture, from the top level. Built here from
  // the copy of the top level the texture keeps: GL's own generation runs as draws on a software
  // renderer, which first compiles code for them (a fifth of the game's start-up). Without that
  // copy (the top level was never locked) GL generates them. Needs the texture bound for upload.
  void GenerateMipLevels() {
    const SLevel& top = m_Levels[0];
    if (top.shadow.empty()) {
      glGenerateMipmap(GL_TEXTURE_2D);
      return;
    }
    std::vector<uint8_t> source, target;
    const uint8_t* pSource = top.shadow.data();
    UINT width = top.width, height = top.height, pitch = top.pitch;
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    for (GLint level = 1; width > 1 || height > 1; ++level) {
      const UINT newWidth = std::max(1u, width / 2), newHeight = std::max(1u, height / 2);
      const UINT newPitch = PitchOf(newWidth, m_Format.bytes);
      target.resize(size_t(newPitch) * newHeight);
      HalveLevel(m_Format, pSource, width, height, pitch, target.data(), newPitch);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(newWidth));
      glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, GLsizei(newWidth), GLsizei(newHeight), m_Format.uploadFormat,
                      m_Format.uploadType, target.data());
      source.swap(target);
      pSource = source.data();
      width = newWidth;
      height = newHeight;
      pitch = newPitch;
    }
  }

  CDevice* m_pDevice;
  DWORD m_iUsage;
  const SFormat& m_Format;
  D3DPOOL m_Pool;
  std::vector<SLevel> m_Levels;  // autogen textures: the top level only, GL holds the rest
  GLuint m_iName = 0;
  uint64_t m_iVideoMemory = 0;
};

CSurface::CSurface(CTexture* texture, UINT level) : m_pTexture(texture), m_iLevel(level) {
  m_pTexture->AddRef();
}

CSurface::~CSurface() {
  m_pTexture->Release();
}

ULONG CSurface::Release() {
  const ULONG left = --m_iRefCount;
  if (left == 0) delete this;
  return left;
}

HRESULT CSurface::GetDesc(D3DSURFACE_DESC* desc) {
  return m_pTexture->GetLevelDesc(m_iLevel, desc);
}

HRESULT CSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
  return m_pTexture->LockRect(m_iLevel, lockedRect, rect, flags);
}

HRESULT CSurface::UnlockRect() {
  return m_pTexture->UnlockRect(m_iLevel);
}

GLint AddressMode(DWORD mode, int glVersion) {
  switch (mode) {
    case kAddressMirror: return GL_MIRRORED_REPEAT;
    case kAddressClamp: return GL_CLAMP_TO_EDGE;
    case kAddressBorder: return GL_CLAMP_TO_BORDER;
    case kAddressMirrorOnce: return glVersion >= 44 ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    case kAddressWrap:
    default: return GL_REPEAT;
  }
}

bool IsLinear(DWORD filter) {
  return filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC;
}

} // namespace

GLuint GLTextureOf(IDirect3DBaseTexture9* texture) {
  const CTexture* t = dynamic_cast<const CTexture*>(texture);
  return t ? t->Name() : 0;
}

IDirect3DDevice9* DeviceOf(IDirect3DBaseTexture9* texture) {
  const CTexture* t = dynamic_cast<const CTexture*>(texture);
  return t ? t->Device() : nullptr;
}

namespace {

CDeviceChild* ChildOf(IDirect3DBaseTexture9* texture) {
  return dynamic_cast<CTexture*>(texture);
}

} // namespace

// ---- the device's side ---------------------------------------------------------------------

HRESULT CDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                               IDirect3DTexture9** texture, HANDLE* sharedHandle) {
  if (!texture || sharedHandle) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  HRESULT result;
  if (TakeFault(d3d9sim::ECall::kCreateTexture, &result)) return result;

  const DWORD knownUsage = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
  if (usage & ~knownUsage) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && (usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;

  const SFormat* pFormat = FindFormat(format);
  if (!pFormat || !Contains(Adapter().textureFormats, format)) return D3DERR_INVALIDCALL;

  const D3DCAPS9 caps = CapsOf(m_Type);
  if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
    return D3DERR_INVALIDCALL;
  const UINT chain = d3d9impl::MipChainLength(width, height);
  if (!(caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)) levels = 1;
  if (!(caps.Caps2 & D3DCAPS2_CANAUTOGENMIPMAP) && (usage & D3DUSAGE_AUTOGENMIPMAP)) {
    // Without the cap Direct3D makes the texture anyway, just without the generated levels.
    usage &= ~DWORD(D3DUSAGE_AUTOGENMIPMAP);
    levels = 1;
  }
  const bool autoGen = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
  if (autoGen && levels > 1) return D3DERR_INVALIDCALL;
  if (levels > chain) return D3DERR_INVALIDCALL;
  const UINT glLevels = (autoGen || levels == 0) ? chain : levels;
  const UINT d3dLevels = autoGen ? 1 : glLevels;

  if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) &&
      !((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) && glLevels == 1))
    return D3DERR_INVALIDCALL;
  if ((caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) && width != height) return D3DERR_INVALIDCALL;

  uint64_t bytes = 0;
  for (UINT i = 0; i < glLevels; ++i)
    bytes += uint64_t(std::max(1u, width >> i)) * std::max(1u, height >> i) * pFormat->bytes;

  CTexture* pTexture;
  try {
    pTexture = new CTexture(this, width, height, d3dLevels, usage, *pFormat, pool);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  result = pTexture->Allocate(glLevels, pool == D3DPOOL_DEFAULT ? bytes : 0);
  if (result != D3D_OK) {
    pTexture->Release();
    return result;
  }
  if (pool == D3DPOOL_DEFAULT) pTexture->CountAsDefaultPool();
  *texture = pTexture;
  return D3D_OK;
}

HRESULT CDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= kSamplerCount) return D3DERR_INVALIDCALL;
  if (texture && DeviceOf(texture) != this) return D3DERR_INVALIDCALL;
  if (texture == m_pTextures[stage]) return D3D_OK;
  // Binding first: the stage may be all that keeps the old texture alive.
  if (texture) ChildOf(texture)->AddBinding();
  IDirect3DBaseTexture9* old = m_pTextures[stage];
  m_pTextures[stage] = texture;
  if (old) ChildOf(old)->ReleaseBinding();
  // GL sees the stage when a draw samples it.
  return D3D_OK;
}

GLuint CDevice::StageGLTexture(DWORD stage) const {
  return stage < kSamplerCount ? GLTextureOf(m_pTextures[stage]) : 0;
}

void CDevice::ApplyTextureStage(DWORD stage) {
  if (stage >= kSamplerCount) return;
  d3d9gl::CGLState& gl = GL();
  if ((m_iDirtySamplers & (1u << stage)) || !gl.Caching()) {
    if (m_iSamplers[stage] == 0) glGenSamplers(1, &m_iSamplers[stage]);
    const GLuint sampler = m_iSamplers[stage];
    const auto& states = m_SamplerStates[stage];
    const bool linearMin = IsLinear(states[D3DSAMP_MINFILTER]);
    GLint minFilter;
    switch (states[D3DSAMP_MIPFILTER]) {
      case D3DTEXF_NONE: minFilter = linearMin ? GL_LINEAR : GL_NEAREST; break;
      case D3DTEXF_POINT: minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
      default: minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
    }
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, IsLinear(states[D3DSAMP_MAGFILTER]) ? GL_LINEAR : GL_NEAREST);
    const int version = m_pContext->Version();
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(states[D3DSAMP_ADDRESSU], version));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(states[D3DSAMP_ADDRESSV], version));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(states[kSampAddressW], version));
    const D3DCOLOR border = states[kSampBorderColour];
    const GLfloat borderColour[4] = {float((border >> 16) & 0xFF) / 255.0f, float((border >> 8) & 0xFF) / 255.0f,
                                     float(border & 0xFF) / 255.0f, float((border >> 24) & 0xFF) / 255.0f};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, borderColour);
    m_iDirtySamplers &= ~(1u << stage);
  }
  gl.BindSampler(stage, m_iSamplers[stage]);
  gl.BindTexture(stage, GLTextureOf(m_pTextures[stage]));
}

void CDevice::ResetTextureStages() {
  for (IDirect3DBaseTexture9*& texture : m_pTextures) {
    IDirect3DBaseTexture9* old = texture;
    texture = nullptr;
    if (old) ChildOf(old)->ReleaseBinding();
  }
  m_iDirtySamplers = ~0u;
}

} // namespace d3d9impl
