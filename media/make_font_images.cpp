// Writes bitmap fonts for the Irrlicht back end: one picture per face and size, named
// "<face>-<size>.png", in the form Irrlicht's GUI environment reads as a font (getFont on an
// image file). Run by the build, so that the Irrlicht back end shows text at the size a game
// asks for, drawn from the same TrueType face and at the same size as the core back end's fonts.
//
// The face and its size are chosen as the core back end's font (D3DXCreateFontA with weight
// 600, upright) chooses them: fontconfig's best match for the name at that weight, the height a
// cell height measured with the face's Windows ascent and descent, glyphs rendered in grey
// levels, emboldened where fontconfig advises it. The test that compares the two back ends'
// text on screen keeps the two in step.
//
// The picture: pixel (0, 0) has the colour that marks every character box's top-left corner,
// pixel (1, 0) the colour of the lower-right corners, pixel (2, 0) the background. Box i holds
// character 32 + i; Irrlicht pairs the corners in scanning order, so the boxes stand in rows of
// one height, a free column and row after each. A box is as wide as the character's advance and
// as tall as the font's cell; the glyph is white, its coverage in the alpha channel.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

const int kFirstCharacter = 32;
const int kEndCharacter = 256;
const int kMaxRowWidth = 2048;
const int kWeight = 600;  // the core back end's fonts are all semi-bold

// Narrow text is Windows-1252 on the core back end; its characters 0x80 to 0x9F (0: unassigned).
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

FT_ULong CodePointOf(int c) {
  if (c >= 0x80 && c < 0xA0) return kWindows1252High[c - 0x80];
  return FT_ULong(c);
}

// RGBA bytes.
struct SColour {
  uint8_t r, g, b, a;
};
const SColour kTopLeftMark = {255, 0, 0, 255};
const SColour kLowerRightMark = {0, 0, 255, 255};
const SColour kBackground = {0, 0, 0, 0};

struct SFace {
  std::string sPath;
  int iIndex = 0;
  bool bEmbolden = false;
  bool bTransform = false;
  FT_Matrix matrix = {0x10000, 0, 0, 0x10000};
};

// fontconfig's best match for the family at the weight, upright and scalable.
bool MatchFace(const std::string& sFamily, SFace* pFace) {
  if (!FcInit()) return false;
  FcPattern* pPattern = FcPatternCreate();
  if (!pPattern) return false;
  FcPatternAddString(pPattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(sFamily.c_str()));
  FcPatternAddInteger(pPattern, FC_WEIGHT, FcWeightFromOpenType(kWeight));
  FcPatternAddInteger(pPattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pPattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pPattern, FcMatchPattern);
  FcDefaultSubstitute(pPattern);
  FcResult result = FcResultNoMatch;
  FcPattern* pMatch = FcFontMatch(nullptr, pPattern, &result);
  FcPatternDestroy(pPattern);
  if (!pMatch) return false;
  FcChar8* sFile = nullptr;
  const bool bFound = FcPatternGetString(pMatch, FC_FILE, 0, &sFile) == FcResultMatch;
  if (bFound) {
    pFace->sPath = reinterpret_cast<const char*>(sFile);
    FcPatternGetInteger(pMatch, FC_INDEX, 0, &pFace->iIndex);
    FcBool bEmbolden = FcFalse;
    if (FcPatternGetBool(pMatch, FC_EMBOLDEN, 0, &bEmbolden) == FcResultMatch) pFace->bEmbolden = bEmbolden != FcFalse;
    FcMatrix* pMatrix = nullptr;
    if (FcPatternGetMatrix(pMatch, FC_MATRIX, 0, &pMatrix) == FcResultMatch && pMatrix) {
      pFace->bTransform = true;
      pFace->matrix = {FT_Fixed(pMatrix->xx * 65536.0), FT_Fixed(pMatrix->xy * 65536.0),
                       FT_Fixed(pMatrix->yx * 65536.0), FT_Fixed(pMatrix->yy * 65536.0)};
    }
  }
  FcPatternDestroy(pMatch);
  return bFound;
}

struct SGlyph {
  int iAdvance = 0;                       // whole pixels: the box's width
  int iLeft = 0, iTop = 0;                // bitmap offset from the pen on the baseline (top upwards)
  int iWidth = 0, iHeight = 0;            // of the coverage bitmap
  std::vector<uint8_t> coverage;
};

class CPicture {
public:
  CPicture(int iWidth, int iHeight) : m_iWidth(iWidth), m_iHeight(iHeight), m_Bytes(size_t(iWidth) * iHeight * 4, 0) {}
  void Set(int x, int y, SColour colour) {
    if (x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight) return;
    uint8_t* p = &m_Bytes[(size_t(y) * m_iWidth + x) * 4];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = colour.a;
  }
  bool Save(const std::string& sFile) const {
    return stbi_write_png(sFile.c_str(), m_iWidth, m_iHeight, 4, m_Bytes.data(), m_iWidth * 4) != 0;
  }

private:
  int m_iWidth, m_iHeight;
  std::vector<uint8_t> m_Bytes;
};

// The font of the face at the cell height, as a picture file; false with a message on failure.
bool WriteFontImage(FT_Library library, const SFace& face, int iCellHeight, const std::string& sFile) {
  FT_Face pFace = nullptr;
  if (FT_New_Face(library, face.sPath.c_str(), face.iIndex, &pFace) != 0 || !FT_IS_SCALABLE(pFace) ||
      pFace->units_per_EM == 0) {
    std::cerr << "make_font_images: cannot open the face " << face.sPath << "\n";
    if (pFace) FT_Done_Face(pFace);
    return false;
  }
  FT_Select_Charmap(pFace, FT_ENCODING_UNICODE);
  // The cell is measured from the OS/2 table's Windows ascent and descent, as on Windows.
  double dAscentUnits = pFace->ascender, dDescentUnits = -pFace->descender;
  if (const TT_OS2* pOS2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(pFace, FT_SFNT_OS2))) {
    if (pOS2->usWinAscent + pOS2->usWinDescent > 0) {
      dAscentUnits = pOS2->usWinAscent;
      dDescentUnits = pOS2->usWinDescent;
    }
  }
  const double dUnits = pFace->units_per_EM;
  const double dEm = double(iCellHeight) * dUnits / std::max(1.0, dAscentUnits + dDescentUnits);
  const int iAscent = int(std::lround(dAscentUnits * dEm / dUnits));
  if (FT_Set_Char_Size(pFace, 0, FT_F26Dot6(std::lround(dEm * 64.0)), 72, 72) != 0) {
    std::cerr << "make_font_images: the face has no size " << iCellHeight << "\n";
    FT_Done_Face(pFace);
    return false;
  }
  if (face.bTransform) FT_Set_Transform(pFace, const_cast<FT_Matrix*>(&face.matrix), nullptr);

  std::vector<SGlyph> glyphs(kEndCharacter - kFirstCharacter);
  for (int c = kFirstCharacter; c < kEndCharacter; ++c) {
    const FT_ULong iCodePoint = CodePointOf(c);
    // DEL and unassigned characters take no room, as on the core back end.
    if (c == 127 || iCodePoint == 0) continue;
    if (FT_Load_Char(pFace, iCodePoint, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) continue;
    FT_GlyphSlot pSlot = pFace->glyph;
    if (face.bEmbolden) FT_GlyphSlot_Embolden(pSlot);
    if (FT_Render_Glyph(pSlot, FT_RENDER_MODE_NORMAL) != 0 || pSlot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
    SGlyph& glyph = glyphs[c - kFirstCharacter];
    glyph.iAdvance = int((pSlot->advance.x + 32) >> 6);
    glyph.iLeft = pSlot->bitmap_left;
    glyph.iTop = pSlot->bitmap_top;
    glyph.iWidth = int(pSlot->bitmap.width);
    glyph.iHeight = int(pSlot->bitmap.rows);
    glyph.coverage.resize(size_t(glyph.iWidth) * glyph.iHeight);
    for (int y = 0; y < glyph.iHeight; ++y) {
      std::copy_n(pSlot->bitmap.buffer + y * pSlot->bitmap.pitch, glyph.iWidth, &glyph.coverage[size_t(y) * glyph.iWidth]);
    }
  }
  FT_Done_Face(pFace);
  // The first box carries the three colours of the key in its top row.
  glyphs[0].iAdvance = std::max(glyphs[0].iAdvance, 3);

  // Boxes in rows, each followed by a free column that takes its lower-right mark.
  struct SBox {
    int x, y;
  };
  std::vector<SBox> boxes(glyphs.size());
  int x = 0, y = 0, iWidest = 0;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const int iStep = glyphs[i].iAdvance + 1;
    if (x > 0 && x + iStep > kMaxRowWidth) {
      x = 0;
      y += iCellHeight + 1;
    }
    boxes[i] = {x, y};
    x += iStep;
    iWidest = std::max(iWidest, x);
  }
  CPicture picture(iWidest, y + iCellHeight + 1);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const SGlyph& glyph = glyphs[i];
    const SBox& box = boxes[i];
    for (int gy = 0; gy < glyph.iHeight; ++gy) {
      const int py = iAscent - glyph.iTop + gy;
      if (py < 0 || py >= iCellHeight) continue;
      for (int gx = 0; gx < glyph.iWidth; ++gx) {
        const int px = glyph.iLeft + gx;
        if (px < 0 || px >= glyph.iAdvance) continue;
        const uint8_t iCoverage = glyph.coverage[size_t(gy) * glyph.iWidth + gx];
        if (iCoverage) picture.Set(box.x + px, box.y + py, SColour{255, 255, 255, iCoverage});
      }
    }
    picture.Set(box.x, box.y, kTopLeftMark);
    picture.Set(box.x + glyph.iAdvance, box.y + iCellHeight, kLowerRightMark);
  }
  picture.Set(1, 0, kLowerRightMark);
  picture.Set(2, 0, kBackground);
  if (!picture.Save(sFile)) {
    std::cerr << "make_font_images: cannot write " << sFile << "\n";
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: make_font_images FOLDER FACE SIZE...\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::string sFace = argv[2];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "make_font_images: cannot make " << folder << ": " << error.message() << "\n";
    return 1;
  }
  SFace face;
  const bool bMatched = MatchFace(sFace, &face);
  // Nothing of fontconfig is needed once the file is known; a build with the leak checker on
  // runs this program too.
  FcFini();
  if (!bMatched) {
    std::cerr << "make_font_images: no face for " << sFace << "\n";
    return 1;
  }
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 1;
  int iFailures = 0;
  for (int i = 3; i < argc; ++i) {
    const int iSize = std::atoi(argv[i]);
    if (iSize <= 0 || iSize > 1024) {
      std::cerr << "make_font_images: not a size: " << argv[i] << "\n";
      ++iFailures;
      continue;
    }
    const std::string sFile = (folder / (sFace + "-" + std::to_string(iSize) + ".png")).string();
    if (!WriteFontImage(library, face, iSize, sFile)) ++iFailures;
  }
  FT_Done_FreeType(library);
  return iFailures ? 1 : 0;
}
