// ID3DXFont on FreeType and fontconfig: the face is fontconfig's best match for the name
// (metric-compatible stand-ins included, and a substitute for any name), every character of the
// code page has its place in an 8-bit coverage atlas and is rendered into it when first drawn,
// and text is drawn as blended quads whose texels land on whole pixels.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "d3dx9.h"
#include "device.h"
#include "draw2d.h"
#include "textures.h"

namespace d3dximpl {

namespace {

// Narrow strings are Windows-1252; these are the characters of 0x80 to 0x9F (0 = unassigned).
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

FT_ULong CodePointOf(unsigned char c) {
  if (c >= 0x80 && c < 0xA0) return kWindows1252High[c - 0x80];
  return c;
}

struct SFaceFile {
  std::string path;
  int index = 0;
  bool embolden = false;
  bool transform = false;
  FT_Matrix matrix = {0x10000, 0, 0, 0x10000};
};

// A pattern for a family (none: fontconfig's default) at a weight and slant, completed as
// fontconfig does before matching. Null when there is no memory for it.
FcPattern* FacePattern(const char* family, UINT weight, BOOL italic) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return nullptr;
  if (family && *family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(int(weight == 0 ? FW_NORMAL : std::min(weight, 1000u))));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  return pattern;
}

// The file of a prepared match, with the emboldening and slant fontconfig advises for a family
// without the asked weight or slant.
bool FaceFileOf(FcPattern* match, SFaceFile* out) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return false;
  *out = SFaceFile{};
  out->path = reinterpret_cast<const char*>(file);
  FcPatternGetInteger(match, FC_INDEX, 0, &out->index);
  FcBool embolden = FcFalse;
  if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) out->embolden = embolden != FcFalse;
  FcMatrix* matrix = nullptr;
  if (FcPatternGetMatrix(match, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
    out->transform = true;
    out->matrix = {FT_Fixed(matrix->xx * 65536.0), FT_Fixed(matrix->xy * 65536.0), FT_Fixed(matrix->yx * 65536.0),
                   FT_Fixed(matrix->yy * 65536.0)};
  }
  return true;
}

// Offers faces to `open` until it takes one: fontconfig's best match for the name (any name
// gets one, as a face is always substituted), then, should that file not open, the installed
// sans-serif faces in fontconfig's order. False when none is taken.
template <typename Open>
bool FindFace(const char* faceName, UINT weight, BOOL italic, Open open) {
  if (!FcInit()) return false;
  SFaceFile file;
  if (FcPattern* pattern = FacePattern(faceName, weight, italic)) {
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    const bool taken = match && FaceFileOf(match, &file) && open(file);
    if (match) FcPatternDestroy(match);
    if (taken) return true;
  }

  FcPattern* pattern = FacePattern("sans-serif", weight, italic);
  if (!pattern) return false;
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  bool taken = false;
  for (int i = 0; sorted && i < sorted->nfont && !taken; ++i) {
    FcPattern* match = FcFontRenderPrepare(nullptr, pattern, sorted->fonts[i]);
    taken = match && FaceFileOf(match, &file) && open(file);
    if (match) FcPatternDestroy(match);
  }
  if (sorted) FcFontSetDestroy(sorted);
  FcPatternDestroy(pattern);
  return taken;
}

struct SGlyph {
  int x = 0, y = 0;           // place in the atlas
  int width = 0, height = 0;  // of the coverage bitmap
  int left = 0, top = 0;      // bitmap offset from the pen position on the baseline (top upwards)
  int advance = 0;            // whole pixels
  bool drawn = false;         // its coverage is in the atlas (or it has none)
};

struct SLine {
  const char* text;
  size_t length;
  int64_t width;
};

// Rectangles may hold any LONG values: edges are worked out in 64 bits and those handed back
// stop at the ends of the LONG range rather than wrap around.
LONG ClampToLong(int64_t value) {
  return LONG(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

class CFont final : public ID3DXFont {
public:
  explicit CFont(d3d9impl::CDevice* device) : m_pDevice(device) { m_pDevice->AddRef(); }

  // D3D_OK, or the code D3DXCreateFontA returns.
  HRESULT Create(INT height, UINT weight, BOOL italic, LPCSTR faceName) {
    if (FT_Init_FreeType(&m_Library) != 0) return E_FAIL;
    SFaceFile file;
    const bool found = FindFace(faceName, weight, italic, [&](const SFaceFile& candidate) {
      FT_Face face = nullptr;
      if (FT_New_Face(m_Library, candidate.path.c_str(), candidate.index, &face) != 0) return false;
      if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        FT_Done_Face(face);
        return false;
      }
      m_Face = face;
      file = candidate;
      return true;
    });
    if (!found) return D3DERR_NOTAVAILABLE;
    FT_Select_Charmap(m_Face, FT_ENCODING_UNICODE);

    // Windows measures the cell from the OS/2 table's Windows ascent and descent.
    double ascentUnits = m_Face->ascender, descentUnits = -m_Face->descender;
    if (const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m_Face, FT_SFNT_OS2))) {
      if (os2->usWinAscent + os2->usWinDescent > 0) {
        ascentUnits = os2->usWinAscent;
        descentUnits = os2->usWinDescent;
      }
    }
    const double cellUnits = std::max(1.0, ascentUnits + descentUnits);
    const double units = m_Face->units_per_EM;
    // Positive heights are cell heights, negative ones character (em) heights, as in LOGFONT.
    const int cell = height > 0 ? height : height < 0 ? 0 : 16;
    const double em = height < 0 ? -double(height) : double(cell) * units / cellUnits;
    if (em > 4096.0) return D3DERR_INVALIDCALL;
    m_iAscent = int(std::lround(ascentUnits * em / units));
    m_iCellHeight = cell > 0 ? cell : m_iAscent + int(std::lround(descentUnits * em / units));
    if (FT_Set_Char_Size(m_Face, 0, FT_F26Dot6(std::lround(em * 64.0)), 72, 72) != 0) return D3DERR_INVALIDCALL;
    if (file.transform) FT_Set_Transform(m_Face, &file.matrix, nullptr);
    m_bEmbolden = file.embolden;
    const HRESULT result = LayOutAtlas();
    // So that a frame's first text does not wait for the renderer to make the code for it.
    if (result == D3D_OK) m_Renderer.Prepare(m_pDevice, m_iTexture, true);
    return result;
  }

  ULONG AddRef() override { return ++m_iRefCount; }

  ULONG Release() override {
    const ULONG left = --m_iRefCount;
    if (left == 0) delete this;
    return left;
  }

  INT DrawTextA(ID3DXSprite* sprite, LPCSTR string, INT count, LPRECT rect, DWORD format, D3DCOLOR color) override {
    if (!string || !rect) return 0;
    const size_t length = count < 0 ? std::strlen(string) : strnlen(string, size_t(count));
    std::vector<SLine> lines;
    int64_t widest = 0;
    try {
      lines = Lines(string, length, (format & DT_SINGLELINE) != 0);
    } catch (const std::bad_alloc&) {
      return 0;
    }
    for (const SLine& line : lines) widest = std::max(widest, line.width);
    if (!(format & DT_CALCRECT)) DrawGlyphsOf(string, length);
    const int64_t textHeight = int64_t(lines.size()) * m_iCellHeight;
    const INT result = INT(std::min<int64_t>(textHeight, INT32_MAX));

    if (format & DT_CALCRECT) {
      rect->right = ClampToLong(int64_t(rect->left) + widest);
      rect->bottom = ClampToLong(int64_t(rect->top) + textHeight);
      return result;
    }

    const int64_t left = rect->left, top0 = rect->top, right = rect->right, bottom = rect->bottom;
    int64_t top = top0;
    if (format & DT_BOTTOM) top = bottom - textHeight;
    else if (format & DT_VCENTER) top = top0 + (bottom - top0 - textHeight) / 2;
    const bool clip = (format & DT_NOCLIP) == 0;
    std::vector<SQuad> quads;
    try {
      for (size_t i = 0; i < lines.size(); ++i) {
        const SLine& line = lines[i];
        int64_t pen = left;
        if (format & DT_RIGHT) pen = right - line.width;
        else if (format & DT_CENTER) pen = left + (right - left - line.width) / 2;
        const int64_t baseline = top + int64_t(i) * m_iCellHeight + m_iAscent;
        for (size_t c = 0; c < line.length; ++c) {
          const SGlyph& glyph = m_Glyphs[static_cast<unsigned char>(line.text[c])];
          if (glyph.width > 0 && glyph.height > 0) {
            SQuad quad = {float(pen + glyph.left), float(baseline - glyph.top),
                          float(pen + glyph.left + glyph.width), float(baseline - glyph.top + glyph.height),
                          float(glyph.x) / float(m_iAtlasWidth), float(glyph.y) / float(m_iAtlasHeight),
                          float(glyph.x + glyph.width) / float(m_iAtlasWidth),
                          float(glyph.y + glyph.height) / float(m_iAtlasHeight), color};
            if (!clip || ClipTo(*rect, &quad)) quads.push_back(quad);
          }
          pen += glyph.advance;
        }
      }
    } catch (const std::bad_alloc&) {
      return 0;
    }
    if (!quads.empty() && !(sprite && QueueIntoSprite(sprite, m_iTexture, quads)))
      m_Renderer.Draw(m_pDevice, quads, {{m_iTexture, 0, quads.size()}}, true);
    return result;
  }

  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

private:
  ~CFont() override {
    m_Renderer.Destroy(m_pDevice);
    if (m_iTexture && m_pDevice->MakeCurrent()) {
      m_pDevice->GL().ForgetTexture(m_iTexture);
      glDeleteTextures(1, &m_iTexture);
    }
    if (m_Face) FT_Done_Face(m_Face);
    if (m_Library) FT_Done_FreeType(m_Library);
    m_pDevice->Release();
  }

  // Loads a character's outline into the face's glyph slot, as it is rendered; false when the
  // face has no outline for it.
  bool LoadGlyph(int c) {
    const FT_ULong codePoint = CodePointOf((unsigned char)c);
    if (c < 32 || c == 127 || codePoint == 0) return false;
    if (FT_Load_Char(m_Face, codePoint, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
    if (m_bEmbolden) FT_GlyphSlot_Embolden(m_Face->glyph);
    return m_Face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
  }

  // Gives every character of the code page its place in the atlas, from the size its coverage
  // will have, and makes the atlas texture; the characters are rendered when first drawn. The
  // places never change, so text queued in a sprite batch stays valid until the batch is drawn.
  // Loading an outline presets the size of its coverage bitmap; an emboldened outline's size is
  // only known once rendered.
  HRESULT LayOutAtlas() {
    int64_t area = 0;
    int widest = 1;
    for (int c = 32; c < 256; ++c) {
      SGlyph& glyph = m_Glyphs[c];
      glyph.drawn = true;
      if (!LoadGlyph(c)) continue;
      FT_GlyphSlot slot = m_Face->glyph;
      if (m_bEmbolden && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
      glyph.advance = int((slot->advance.x + 32) >> 6);
      glyph.width = int(slot->bitmap.width);
      glyph.height = int(slot->bitmap.rows);
      glyph.left = slot->bitmap_left;
      glyph.top = slot->bitmap_top;
      glyph.drawn = glyph.width == 0 || glyph.height == 0;
      area += int64_t(glyph.width + 1) * (glyph.height + 1);
      widest = std::max(widest, glyph.width + 1);
    }

    if (!m_pDevice->MakeCurrent()) return D3DERR_INVALIDCALL;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Shelf packing into a width near the square root of the area, one texel apart. Characters
    // too large for the biggest texture refuse the font.
    int64_t width = 64;
    while ((width * width < area || width < widest) && width <= maxSize) width *= 2;
    if (width > maxSize) return D3DERR_INVALIDCALL;
    m_iAtlasWidth = int(width);
    int x = 0, y = 0, shelf = 0;
    for (SGlyph& glyph : m_Glyphs) {
      if (glyph.drawn) continue;
      if (x + glyph.width > m_iAtlasWidth) {
        x = 0;
        y += shelf + 1;
        shelf = 0;
      }
      glyph.x = x;
      glyph.y = y;
      x += glyph.width + 1;
      shelf = std::max(shelf, glyph.height);
    }
    m_iAtlasHeight = std::max(1, y + shelf);
    if (m_iAtlasHeight > maxSize) return D3DERR_INVALIDCALL;
    glGenTextures(1, &m_iTexture);
    d3d9impl::CTextureUploadScope scope(m_iTexture);
    // No texels yet: each glyph brings its own, with the gap to its right and below it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, m_iAtlasWidth, m_iAtlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // White with the coverage as alpha: the quad colour then gives the text its colour.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return D3D_OK;
  }

  // Renders into the atlas the characters of the text not drawn before. Writing into an atlas
  // that earlier draws of the frame sample may make the renderer finish those draws first: once
  // per character for the life of the font.
  void DrawGlyphsOf(const char* text, size_t length) {
    std::optional<d3d9impl::CTextureUploadScope> scope;
    std::vector<unsigned char> coverage;
    for (size_t i = 0; i < length; ++i) {
      SGlyph& glyph = m_Glyphs[static_cast<unsigned char>(text[i])];
      if (glyph.drawn) continue;
      if (!scope) {
        if (!m_pDevice->MakeCurrent()) return;
        scope.emplace(m_iTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      }
      glyph.drawn = true;  // once, whether it renders or not
      if (!LoadGlyph(static_cast<unsigned char>(text[i]))) continue;
      FT_GlyphSlot slot = m_Face->glyph;
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0 || slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
      // The bitmap has the size laid out; what could differ is cut to it.
      const int width = std::min(glyph.width, int(slot->bitmap.width));
      const int height = std::min(glyph.height, int(slot->bitmap.rows));
      const int stride = glyph.width + 1;
      const int rows = std::min(glyph.height + 1, m_iAtlasHeight - glyph.y);
      const int columns = std::min(stride, m_iAtlasWidth - glyph.x);
      coverage.assign(size_t(stride) * size_t(glyph.height + 1), 0);
      for (int y = 0; y < height; ++y)
        std::memcpy(&coverage[size_t(y) * stride], slot->bitmap.buffer + y * slot->bitmap.pitch, size_t(width));
      glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
      glTexSubImage2D(GL_TEXTURE_2D, 0, glyph.x, glyph.y, columns, rows, GL_RED, GL_UNSIGNED_BYTE, coverage.data());
    }
  }

  std::vector<SLine> Lines(const char* text, size_t length, bool singleLine) const {
    std::vector<SLine> lines;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
      const bool end = i == length;
      if (!end && (singleLine || text[i] != '\n')) continue;
      size_t stop = i;
      if (stop > start && text[stop - 1] == '\r') --stop;
      // A final line break ends the last line rather than starting an empty one.
      if (!(end && start == length && !lines.empty())) {
        int64_t width = 0;
        for (size_t c = start; c < stop; ++c) width += m_Glyphs[static_cast<unsigned char>(text[c])].advance;
        lines.push_back({text + start, stop - start, width});
      }
      start = i + 1;
    }
    if (length == 0) lines.clear();
    return lines;
  }

  // Cuts a quad to the rectangle, its texture coordinates along with it; false when nothing is left.
  static bool ClipTo(const RECT& r, SQuad* q) {
    const float left = std::max(q->left, float(r.left)), right = std::min(q->right, float(r.right));
    const float top = std::max(q->top, float(r.top)), bottom = std::min(q->bottom, float(r.bottom));
    if (left >= right || top >= bottom) return false;
    const float du = (q->u1 - q->u0) / (q->right - q->left), dv = (q->v1 - q->v0) / (q->bottom - q->top);
    q->u0 += (left - q->left) * du;
    q->u1 -= (q->right - right) * du;
    q->v0 += (top - q->top) * dv;
    q->v1 -= (q->bottom - bottom) * dv;
    q->left = left;
    q->right = right;
    q->top = top;
    q->bottom = bottom;
    return true;
  }

  ULONG m_iRefCount = 1;
  d3d9impl::CDevice* m_pDevice;
  FT_Library m_Library = nullptr;
  FT_Face m_Face = nullptr;
  bool m_bEmbolden = false;
  int m_iAscent = 0;
  int m_iCellHeight = 0;
  std::array<SGlyph, 256> m_Glyphs = {};
  int m_iAtlasWidth = 0, m_iAtlasHeight = 0;
  GLuint m_iTexture = 0;
  CQuadRenderer m_Renderer;
};

} // namespace

} // namespace d3dximpl

HRESULT WINAPI D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT /*width*/, UINT weight, UINT /*mipLevels*/,
                               BOOL italic, DWORD /*charSet*/, DWORD /*outputPrecision*/, DWORD /*quality*/,
                               DWORD /*pitchAndFamily*/, LPCSTR faceName, ID3DXFont** font) {
  if (!font) return D3DERR_INVALIDCALL;
  *font = nullptr;
  d3d9impl::CDevice* owner = dynamic_cast<d3d9impl::CDevice*>(device);
  if (!owner) return D3DERR_INVALIDCALL;
  d3dximpl::CFont* created = nullptr;
  HRESULT result;
  try {
    created = new d3dximpl::CFont(owner);
    result = created->Create(height, weight, italic, faceName);
  } catch (const std::bad_alloc&) {
    result = E_OUTOFMEMORY;
  }
  if (result != D3D_OK) {
    if (created) created->Release();
    return result;
  }
  *font = created;
  return D3D_OK;
}
