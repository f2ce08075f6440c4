// ID3DXFont on FreeType and fontconfig: faces by name and weight, the measured rectangle, and
// the text as it appears on the presented frame.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TexturesFixture.h"
#include "d3d9.h"
#include "d3d9sim.h"
#include "d3dx9.h"

namespace {

class Fonts : public TexturesFixture {
protected:
  void TearDown() override {
    for (ID3DXFont* font : m_Fonts) font->Release();
    TexturesFixture::TearDown();
  }

  // As the engine makes its fonts, with the height and weight given; released in TearDown.
  ID3DXFont* MakeFont(INT height, UINT weight = FW_SEMIBOLD, const char* face = "Arial") {
    ID3DXFont* font = nullptr;
    EXPECT_EQ(D3D_OK, D3DXCreateFontA(m_pDevice, height, 0, weight, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face, &font))
        << face;
    if (font) m_Fonts.push_back(font);
    return font;
  }

  // The text's rectangle measured from (left, top).
  static RECT Measure(ID3DXFont* font, const char* text, LONG left = 0, LONG top = 0, INT count = -1) {
    RECT rect = {left, top, left, top};
    font->DrawTextA(nullptr, text, count, &rect, DT_CALCRECT, 0);
    return rect;
  }

  // The file fontconfig picks for a family name at normal weight, upright.
  static std::string MatchedFile(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return "";
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_NORMAL);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string sFile;
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) sFile = reinterpret_cast<char*>(file);
    if (match) FcPatternDestroy(match);
    return sFile;
  }

  // The first family name of a font file.
  static std::string FamilyOfFile(const std::string& sFile) {
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(sFile.c_str()), 0, nullptr, &count);
    std::string sFamily;
    FcChar8* family = nullptr;
    if (pattern && FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch)
      sFamily = reinterpret_cast<char*>(family);
    if (pattern) FcPatternDestroy(pattern);
    return sFamily;
  }

  std::vector<ID3DXFont*> m_Fonts;
};

int Ink(const SFrame& frame) {
  int count = 0;
  for (size_t i = 0; i < frame.rgba.size(); i += 4) count += frame.rgba[i] > 64;
  return count;
}

TEST_F(Fonts, RedTextColoursItsRectangleAndNothingElse) {
  ID3DXFont* font = MakeFont(24);
  ASSERT_NE(nullptr, font);
  const RECT measured = Measure(font, "Vela 42", 40, 60);
  EXPECT_EQ(24, measured.bottom - measured.top) << "a positive height is the cell height";
  INT height = 0;
  const SFrame frame = Render(0xFF000000, [&] {
    RECT rect = {40, 60, 0, 0};
    height = font->DrawTextA(nullptr, "Vela 42", -1, &rect, DT_NOCLIP, 0xFFFF0000);
  });
  EXPECT_EQ(24, height);
  const RECT ink = InkBounds(frame, 0x000000, 40);
  ASSERT_LT(ink.left, ink.right) << "nothing drawn";
  EXPECT_TRUE(OnlyInside(frame, measured, 0x000000, 0));
  // The ink spans the measured width and sits inside its height.
  EXPECT_LE(ink.left - measured.left, 3);
  EXPECT_LE(measured.right - ink.right, 4);
  EXPECT_GE(ink.top, measured.top + 2);
  EXPECT_LE(ink.bottom, measured.bottom);
  int red = 0;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x) {
      const std::array<int, 4> p = frame.At(x, y);
      EXPECT_EQ(0, p[1] + p[2]) << "only red at (" << x << ", " << y << ")";
      red += p[0] > 250;
    }
  EXPECT_GT(red, 40) << "strokes are solid red inside";
}

TEST_F(Fonts, MeasuredRectangleGrowsWithTheText) {
  ID3DXFont* font = MakeFont(20);
  ASSERT_NE(nullptr, font);
  const RECT one = Measure(font, "H"), two = Measure(font, "HH"), four = Measure(font, "HHHH");
  EXPECT_GT(one.right, 5);
  EXPECT_EQ(2 * one.right, two.right);
  EXPECT_EQ(4 * one.right, four.right);
  EXPECT_EQ(two.right, Measure(font, "HHHH", 0, 0, 2).right) << "count limits the characters";

  const RECT lines = Measure(font, "HH\nHHHH", 7, 9);
  EXPECT_EQ(7, lines.left);
  EXPECT_EQ(9, lines.top);
  EXPECT_EQ(7 + four.right, lines.right) << "the widest line";
  EXPECT_EQ(9 + 2 * 20, lines.bottom) << "two cells";
  EXPECT_EQ(20, Measure(font, "HH\n").bottom) << "a final line break starts no line";
  const RECT empty = Measure(font, "", 5, 5);
  EXPECT_EQ(5, empty.right);
  EXPECT_EQ(5, empty.bottom);
  RECT rect = {0, 0, 0, 0};
  EXPECT_EQ(40, font->DrawTextA(nullptr, "a\nb", -1, &rect, DT_CALCRECT, 0)) << "returns the text height";
}

TEST_F(Fonts, NegativeHeightIsTheCharacterHeight) {
  ID3DXFont* cell = MakeFont(24);
  ID3DXFont* character = MakeFont(-24);
  ASSERT_NE(nullptr, cell);
  ASSERT_NE(nullptr, character);
  // Liberation Sans, like Arial, has a cell of 2288/2048 em.
  EXPECT_EQ(27, Measure(character, "H").bottom);
  EXPECT_GT(Measure(character, "HHHH").right, Measure(cell, "HHHH").right);
}

TEST_F(Fonts, AlignmentPlacesTheTextBlockInTheRectangle) {
  ID3DXFont* font = MakeFont(24);
  ASSERT_NE(nullptr, font);
  const RECT size = Measure(font, "Align\nme");
  const LONG w = size.right, h = size.bottom;
  const struct {
    const char* what;
    DWORD format;
    RECT rect;
    RECT block;
  } cases[] = {
      // The engine's degenerate rectangles: x and y are the left, centre or right / top, middle or bottom.
      {"left top", DT_LEFT | DT_TOP, {30, 20, 0, 0}, {30, 20, 30 + w, 20 + h}},
      {"centre middle", DT_CENTER | DT_VCENTER, {128, 96, 128, 96}, {128 - w / 2, 96 - h / 2, 128 - w / 2 + w, 96 - h / 2 + h}},
      {"right bottom", DT_RIGHT | DT_BOTTOM, {0, 0, 230, 180}, {230 - w, 180 - h, 230, 180}},
  };
  for (const auto& c : cases) {
    RECT rect = c.rect;
    const SFrame frame = Render(0xFF000000, [&] {
      EXPECT_EQ(h, font->DrawTextA(nullptr, "Align\nme", -1, &rect, c.format | DT_NOCLIP, 0xFFFFFFFF)) << c.what;
    });
    const RECT ink = InkBounds(frame, 0x000000, 40);
    EXPECT_TRUE(OnlyInside(frame, c.block, 0x000000, 0)) << c.what;
    EXPECT_LE(std::abs(ink.left - c.block.left), 4) << c.what;
    EXPECT_LE(std::abs(ink.right - c.block.right), 4) << c.what;
    EXPECT_LE(ink.bottom, c.block.bottom) << c.what;
    EXPECT_GE(ink.bottom, c.block.bottom - 8) << c.what;
  }
}

TEST_F(Fonts, ExtremeRectanglesNeitherWrapAroundNorMisplaceTheText) {
  ID3DXFont* font = MakeFont(24);
  ASSERT_NE(nullptr, font);
  // A measured edge beyond the range of a LONG stops at its largest value.
  const RECT far = Measure(font, "HH\nHH", INT32_MAX - 5, INT32_MAX - 30);
  EXPECT_EQ(INT32_MAX, far.right);
  EXPECT_EQ(INT32_MAX, far.bottom);

  // A rectangle whose width and height do not fit in 32 bits, centred on (128, 96): clipped to
  // it, the text is centred there.
  const RECT size = Measure(font, "Align");
  const LONG w = size.right, h = size.bottom;
  const LONG kReach = INT32_MAX - 1000;
  RECT rect = {128 - kReach, 96 - kReach, 128 + kReach, 96 + kReach};
  const SFrame frame = Render(0xFF000000, [&] {
    EXPECT_EQ(h, font->DrawTextA(nullptr, "Align", -1, &rect, DT_CENTER | DT_VCENTER, 0xFFFFFFFF));
  });
  const RECT block = {128 - (w + 1) / 2, 96 - h / 2, 128 - (w + 1) / 2 + w, 96 - h / 2 + h};
  const RECT ink = InkBounds(frame, 0x000000, 40);
  ASSERT_LT(ink.left, ink.right) << "nothing drawn";
  EXPECT_TRUE(OnlyInside(frame, block, 0x000000, 0));
  EXPECT_LE(std::abs(ink.left - block.left), 4);
  EXPECT_LE(std::abs(ink.right - block.right), 4);
}

TEST_F(Fonts, WithoutNoClipTextIsCutToTheRectangle) {
  ID3DXFont* font = MakeFont(24);
  ASSERT_NE(nullptr, font);
  const RECT clip = {20, 20, 60, 60};
  for (bool noClip : {false, true}) {
    const SFrame frame = Render(0xFF000000, [&] {
      RECT rect = clip;
      font->DrawTextA(nullptr, "HHHHHHHHHH", -1, &rect, noClip ? DT_NOCLIP : DT_LEFT, 0xFFFFFFFF);
    });
    EXPECT_EQ(!noClip, bool(OnlyInside(frame, clip, 0x000000, 0))) << (noClip ? "no clip" : "clipped");
    EXPECT_GT(Ink(frame), 50) << (noClip ? "no clip" : "clipped");
  }
}

TEST_F(Fonts, TextColourAlphaBlends) {
  ID3DXFont* font = MakeFont(64, FW_BOLD);
  ASSERT_NE(nullptr, font);
  const SFrame frame = Render(0xFF0000FF, [&] {
    RECT rect = {20, 20, 0, 0};
    font->DrawTextA(nullptr, "H", -1, &rect, DT_NOCLIP, 0x80FF0000);
  });
  // Inside a stroke of a 64-pixel bold H the coverage is complete.
  int strongest = 0, x = 0, y = 0;
  for (int j = 0; j < frame.height; ++j)
    for (int i = 0; i < frame.width; ++i)
      if (frame.At(i, j)[0] > strongest) {
        strongest = frame.At(i, j)[0];
        x = i;
        y = j;
      }
  EXPECT_PIXEL(frame, x, y, 128, 0, 127, 2);
}

TEST_F(Fonts, FacesAreFoundByNameOrAliasAndWeightMakesThemBold) {
  for (const char* face : {"Arial", "Liberation Sans", "Times New Roman", "Courier New"})
    EXPECT_NE(nullptr, MakeFont(16, FW_NORMAL, face)) << face;
  ID3DXFont* font = reinterpret_cast<ID3DXFont*>(1);
  EXPECT_LT(D3DXCreateFontA(nullptr, 16, 0, FW_NORMAL, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH, "Arial", &font),
            0);

  // Heavier faces put down more ink for the same text.
  int ink[2] = {0, 0};
  const UINT weights[2] = {FW_NORMAL, FW_SEMIBOLD};
  for (int i = 0; i < 2; ++i) {
    ID3DXFont* weighted = MakeFont(32, weights[i]);
    ASSERT_NE(nullptr, weighted);
    ink[i] = Ink(Render(0xFF000000, [&] {
      RECT rect = {10, 10, 0, 0};
      weighted->DrawTextA(nullptr, "Illumination", -1, &rect, DT_NOCLIP, 0xFFFFFFFF);
    }));
  }
  EXPECT_GT(ink[1], ink[0] * 6 / 5);
}

TEST_F(Fonts, UnknownFacesBecomeFontconfigsBestMatch) {
  const std::string sBest = MatchedFile("No Such Face Anywhere");
  ASSERT_FALSE(sBest.empty());
  ID3DXFont* unknown = MakeFont(20, FW_NORMAL, "No Such Face Anywhere");
  ASSERT_NE(nullptr, unknown);
  // Text measures as in the face fontconfig chose, asked for by its own name.
  ID3DXFont* chosen = MakeFont(20, FW_NORMAL, FamilyOfFile(sBest).c_str());
  ASSERT_NE(nullptr, chosen);
  const RECT a = Measure(unknown, "Illumination 42"), b = Measure(chosen, "Illumination 42");
  EXPECT_EQ(b.right, a.right);
  EXPECT_EQ(b.bottom, a.bottom);
  EXPECT_GT(Ink(Render(0xFF000000, [&] {
              RECT rect = {10, 10, 0, 0};
              unknown->DrawTextA(nullptr, "Illumination", -1, &rect, DT_NOCLIP, 0xFFFFFFFF);
            })),
            50);
}

TEST_F(Fonts, ABestMatchThatCannotBeOpenedGivesASansSerifFace) {
  // A copy of a face under a family name of its own, made known to fontconfig and then deleted:
  // fontconfig still matches the name to the file, which is gone.
  const std::string sSource = MatchedFile("Liberation Serif");
  ASSERT_FALSE(sSource.empty());
  std::ifstream in(sSource, std::ios::binary);
  std::string sBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(sBytes.empty());
  const std::string sFrom = "Liberation", sTo = "Vanishedxx";  // same length: no offsets move
  std::string sFrom16, sTo16;  // the UTF-16BE names of the Windows platform
  for (size_t i = 0; i < sFrom.size(); ++i) {
    sFrom16 += std::string(1, '\0') + sFrom[i];
    sTo16 += std::string(1, '\0') + sTo[i];
  }
  for (const auto& names : {std::make_pair(sFrom, sTo), std::make_pair(sFrom16, sTo16)})
    for (size_t at = sBytes.find(names.first); at != std::string::npos; at = sBytes.find(names.first, at))
      sBytes.replace(at, names.first.size(), names.second);
  const std::string sCopy = PathOf("vanished.ttf");
  std::ofstream(sCopy, std::ios::binary) << sBytes;
  ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(sCopy.c_str())));
  struct SForget {
    ~SForget() { FcConfigAppFontClear(nullptr); }
  } forget;  // later tests of this process see the installed faces only
  ASSERT_EQ(sCopy, MatchedFile("Vanishedxx Serif"));
  std::filesystem::remove(sCopy);

  ID3DXFont* fallback = MakeFont(20, FW_NORMAL, "Vanishedxx Serif");
  ASSERT_NE(nullptr, fallback);
  ID3DXFont* sans = MakeFont(20, FW_NORMAL, "sans-serif");
  ASSERT_NE(nullptr, sans);
  EXPECT_EQ(Measure(sans, "Illumination 42").right, Measure(fallback, "Illumination 42").right);
}

TEST_F(Fonts, TextInASpriteBatchIsDrawnInItsTurn) {
  ID3DXFont* font = MakeFont(32);
  ID3DXSprite* sprite = nullptr;
  ASSERT_EQ(D3D_OK, D3DXCreateSprite(m_pDevice, &sprite));
  IDirect3DTexture9* white = MakeTexture(64, 64, D3DFMT_X8R8G8B8, {0xFFFFFFFF});
  const SFrame frame = Render(0xFF000000, [&] {
    ASSERT_EQ(D3D_OK, sprite->Begin(D3DXSPRITE_ALPHABLEND));
    const D3DXVECTOR3 position = {10, 10, 0};
    EXPECT_EQ(D3D_OK, sprite->Draw(white, nullptr, nullptr, &position, 0xFFFFFFFF));
    RECT rect = {12, 12, 0, 0};
    font->DrawTextA(sprite, "HH", -1, &rect, DT_NOCLIP, 0xFFFF0000);
    EXPECT_EQ(D3D_OK, sprite->End());
  });
  // Red strokes on the white square: the text came after it.
  int red = 0;
  for (int y = 10; y < 74; ++y)
    for (int x = 10; x < 74; ++x) red += frame.At(x, y)[0] > 240 && frame.At(x, y)[1] < 20;
  EXPECT_GT(red, 30);
  white->Release();
  EXPECT_EQ(0u, sprite->Release());
}

// Each character shows FreeType's own coverage of it, whole: nothing cut, shifted or spread over
// other rows of the atlas, also when first drawn after others.
TEST_F(Fonts, CharactersShowTheFacesCoverage) {
  ID3DXFont* font = MakeFont(-32, FW_NORMAL, "Arial");  // 32 pixels to the em
  ASSERT_NE(nullptr, font);
  FT_Library library = nullptr;
  ASSERT_EQ(0, FT_Init_FreeType(&library));
  FT_Face face = nullptr;
  ASSERT_EQ(0, FT_New_Face(library, MatchedFile("Arial").c_str(), 0, &face));
  ASSERT_EQ(0, FT_Set_Char_Size(face, 0, 32 * 64, 72, 72));
  for (const char c : std::string("Hg@%j")) {
    const SFrame frame = Render(0xFF000000, [&] {
      RECT rect = {20, 20, 0, 0};
      const char text[2] = {c, 0};
      font->DrawTextA(nullptr, text, -1, &rect, DT_NOCLIP, 0xFFFF0000);
    });
    ASSERT_EQ(0, FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP));
    ASSERT_EQ(0, FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL));
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // The frame's red from the top left of the text's ink against the bitmap's from its own.
    auto inkBox = [](int width, int height, auto value) {
      int left = width, top = height;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          if (value(x, y) > 0) left = std::min(left, x), top = std::min(top, y);
      return std::make_pair(left, top);
    };
    const auto [fx, fy] = inkBox(frame.width, frame.height, [&](int x, int y) { return frame.At(x, y)[0]; });
    const auto [bx, by] = inkBox(int(bitmap.width), int(bitmap.rows),
                                 [&](int x, int y) { return int(bitmap.buffer[y * bitmap.pitch + x]); });
    int worst = 0, ink = 0;
    for (int y = 0; y + by < int(bitmap.rows) + 1; ++y)
      for (int x = 0; x + bx < int(bitmap.width) + 1; ++x) {
        const bool inside = y + by < int(bitmap.rows) && x + bx < int(bitmap.width);
        const int expected = inside ? bitmap.buffer[(y + by) * bitmap.pitch + x + bx] : 0;
        const int shown = fy + y < frame.height && fx + x < frame.width ? frame.At(fx + x, fy + y)[0] : 0;
        worst = std::max(worst, std::abs(shown - expected));
        ink += expected > 0;
      }
    EXPECT_GT(ink, 20) << c;
    EXPECT_LE(worst, 2) << "character " << c;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// Up to the largest character height a font is made, or refused when its characters cannot fit
// the largest texture; it never hangs.
TEST_F(Fonts, TheTallestFontsAreMadeOrRefused) {
  const struct {
    INT height;
    bool fits;  // into an atlas 8192 texels wide, as llvmpipe and current GPUs offer
  } kCases[] = {{-600, true}, {-4096, false}, {4096, false}};
  for (const auto& [height, fits] : kCases) {
    ID3DXFont* font = nullptr;
    const HRESULT result = D3DXCreateFontA(m_pDevice, height, 0, FW_NORMAL, 1, FALSE, DEFAULT_CHARSET,
                                           OUT_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial", &font);
    if (fits) EXPECT_EQ(D3D_OK, result) << height;
    EXPECT_TRUE(result == D3D_OK || result == D3DERR_INVALIDCALL) << height;
    EXPECT_EQ(result == D3D_OK, font != nullptr) << height;
    if (!font) continue;
    const SFrame frame = Render(0xFF000000, [&] {
      RECT rect = {-100, -100, 0, 0};
      font->DrawTextA(nullptr, "Hg", -1, &rect, DT_NOCLIP, 0xFFFF0000);
    });
    EXPECT_GT(Ink(frame), 1000) << height;
    font->Release();
  }
}

// Text and sprites are drawn with the device's one quad program: fonts and sprites made later
// link or load no program of their own.
TEST_F(Fonts, FontsAndSpritesOfADeviceShareOneProgram) {
  ID3DXFont* first = MakeFont(20);
  ID3DXFont* second = MakeFont(30);
  ID3DXSprite* sprite = nullptr;
  ASSERT_EQ(D3D_OK, D3DXCreateSprite(m_pDevice, &sprite));
  IDirect3DTexture9* white = MakeTexture(16, 16, D3DFMT_X8R8G8B8, {0xFFFFFFFF});
  auto programsMade = [] {
    const d3d9sim::SProgramCacheStats stats = d3d9sim::ProgramCacheStats();
    return stats.linked + stats.loaded;
  };
  Render(0xFF000000, [&] {
    RECT rect = {0, 0, 0, 0};
    first->DrawTextA(nullptr, "A", -1, &rect, DT_NOCLIP, 0xFFFF0000);
  });
  const unsigned made = programsMade();
  const SFrame frame = Render(0xFF000000, [&] {
    RECT rect = {0, 0, 0, 0};
    second->DrawTextA(nullptr, "B", -1, &rect, DT_NOCLIP, 0xFFFF0000);
    ASSERT_EQ(D3D_OK, sprite->Begin(0));
    const D3DXVECTOR3 position = {100, 100, 0};
    EXPECT_EQ(D3D_OK, sprite->Draw(white, nullptr, nullptr, &position, 0xFFFFFFFF));
    EXPECT_EQ(D3D_OK, sprite->End());
  });
  EXPECT_EQ(made, programsMade());
  EXPECT_GT(Ink(frame), 16 * 16);
  white->Release();
  EXPECT_EQ(0u, sprite->Release());
}

// A font prepares its drawing when it is made, with a draw that covers no pixel, in the middle of
// a frame too: what was drawn stays, and later draws keep their own state (an opaque sprite of
// transparent texels shows them, which blending left on by the font would hide).
TEST_F(Fonts, MakingAFontInAFrameChangesNothingDrawn) {
  ID3DXSprite* sprite = nullptr;
  ASSERT_EQ(D3D_OK, D3DXCreateSprite(m_pDevice, &sprite));
  IDirect3DTexture9* transparentWhite = MakeTexture(16, 16, D3DFMT_A8R8G8B8, {0x00FFFFFF});
  auto draw = [&](bool bMakeFont) {
    return Render(0xFF000080, [&] {
      const D3DXVECTOR3 first = {10, 10, 0}, second = {100, 100, 0};
      ASSERT_EQ(D3D_OK, sprite->Begin(0));
      EXPECT_EQ(D3D_OK, sprite->Draw(transparentWhite, nullptr, nullptr, &first, 0xFFFFFFFF));
      EXPECT_EQ(D3D_OK, sprite->End());
      if (bMakeFont) ASSERT_NE(nullptr, MakeFont(24));
      ASSERT_EQ(D3D_OK, sprite->Begin(0));
      EXPECT_EQ(D3D_OK, sprite->Draw(transparentWhite, nullptr, nullptr, &second, 0xFFFFFFFF));
      EXPECT_EQ(D3D_OK, sprite->End());
    });
  };
  const SFrame expected = draw(false);
  const SFrame frame = draw(true);
  EXPECT_EQ(2 * 16 * 16, Ink(frame));
  EXPECT_PIXEL(frame, 108, 108, 255, 255, 255, 0);
  EXPECT_TRUE(frame.rgba == expected.rgba) << "making a font changed the frame";
  transparentWhite->Release();
  EXPECT_EQ(0u, sprite->Release());
}

// Characters are rendered into the font's atlas when first drawn: those first drawn while text of
// the same font waits in a sprite batch leave that text alone, and look as they do once the font
// has drawn them before.
TEST_F(Fonts, CharactersFirstDrawnInABatchLookAsOnceDrawnBefore) {
  ID3DXFont* seasoned = MakeFont(32);
  ID3DXFont* fresh = MakeFont(32);
  ID3DXSprite* sprite = nullptr;
  ASSERT_EQ(D3D_OK, D3DXCreateSprite(m_pDevice, &sprite));
  auto draw = [&](ID3DXFont* font) {
    return Render(0xFF000000, [&] {
      ASSERT_EQ(D3D_OK, sprite->Begin(D3DXSPRITE_ALPHABLEND));
      RECT first = {10, 10, 0, 0}, second = {10, 60, 0, 0};
      font->DrawTextA(sprite, "Hi", -1, &first, DT_NOCLIP, 0xFFFF0000);
      font->DrawTextA(sprite, "High: 4 @ 2%", -1, &second, DT_NOCLIP, 0xFFFF0000);
      EXPECT_EQ(D3D_OK, sprite->End());
    });
  };
  Render(0xFF000000, [&] {
    RECT rect = {0, 0, 0, 0};
    seasoned->DrawTextA(nullptr, "High: 4 @ 2%", -1, &rect, DT_NOCLIP, 0xFFFF0000);
  });
  const SFrame expected = draw(seasoned);
  const SFrame frame = draw(fresh);
  EXPECT_GT(Ink(frame), 300);
  EXPECT_TRUE(frame.rgba == expected.rgba) << "the text differs from the font's that had drawn it before";
  EXPECT_EQ(0u, sprite->Release());
}

} // namespace
