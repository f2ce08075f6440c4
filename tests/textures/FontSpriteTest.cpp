// Fonts and sprites of the Direct3D texture manager, drawn on the stand-in and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CFontDX.h"
#include "CSpriteDX.h"
#include "EngineTexturesFixture.h"
#include "TestSupport.h"
#include "d3d9sim.h"

namespace {

namespace fs = std::filesystem;

// Opaque red as RGBA floats; the text tests look for a high red channel and near-zero green and
// blue.
const float kRedText[4] = {1.0f, 0.0f, 0.0f, 1.0f};

// An IFont that the manager never created, so RemoveFont must refuse it. Its OutputText draws
// nothing and returns 0, and CalcTextSize leaves its outputs untouched.
class ForeignFont : public nox::IFont {
public:
  int32_t OutputText(const std::string&, int32_t, int32_t, const float*, int32_t, int32_t) override { return 0; }
  void CalcTextSize(const std::string&, int32_t*, int32_t*) override {}
};

// The pixels that differ from the background, as an inclusive box.
struct SInkBox {
  // left and top start at the largest int and right and bottom at -1, so the first counted pixel
  // sets all four edges. count, not the edges, tells whether anything was found.
  int left = std::numeric_limits<int>::max();
  int top = std::numeric_limits<int>::max();
  int right = -1;
  int bottom = -1;
  int count = 0;
  bool IsEmpty() const { return count == 0; }
};

class FontSpriteTest : public EngineTexturesTest {
protected:
  // The base fixture's SetUp runs before StartDevice, so the device starts on a prepared fixture.
  void SetUp() override {
    EngineTexturesTest::SetUp();
    StartDevice();
  }

  // 16 x 12 texels: red, green, blue and white quarters of 8 x 6.
  std::string WriteQuarters() const {
    // The top half is y 0–5 and the left half is x 0–7. For example, texel (12, 3) is green and
    // texel (3, 9) is blue.
    return WritePicture("quarters.png", 16, 12, [](int x, int y) -> uint32_t {
      if (y < 6) return x < 8 ? 0xFF0000 : 0x00FF00;
      return x < 8 ? 0x0000FF : 0xFFFFFF;
    });
  }

  SFrame SpriteFrame() {
    // The clear colour reads back as (64, 64, 64), which the sprite tests expect wherever no
    // sprite covers a pixel.
    return Frame(0x404040, [this] { m_pManager->RenderSprites(); });
  }
  SFrame TextFrame(nox::IFont* pFont, const std::string& sText, int iX, int iY, int iHoriz, int iVert) {
    // The lambda captures by reference and runs inside Frame, so pFont and sText must outlive the
    // call. A black clear lets InkOf find the text.
    return Frame(0x000000, [&] { EXPECT_GT(pFont->OutputText(sText, iX, iY, kRedText, iHoriz, iVert), 0); });
  }

  // Pixels of a black frame that anything was drawn on.
  static SInkBox InkOf(const SFrame& frame) {
    SInkBox box;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        const std::array<int, 4> p = frame.At(x, y);
        // A pixel counts only when R+G+B reaches 48, so faint antialiased fringes are ignored. For
        // example, (40, 5, 2) sums to 47 and is skipped.
        if (p[0] + p[1] + p[2] < 48) continue;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x);
        box.bottom = std::max(box.bottom, y);
        ++box.count;
      }
    }
    return box;
  }

};

} // namespace

// ---- fonts -----------------------------------------------------------------------------------

TEST(FontColour, ChannelsAreClampedAndRounded) {
  // A NaN channel must come out as 0, as the last case expects for red.
  const float kNaN = std::nanf("");
  const struct {
    float colour[4];
    D3DCOLOR expected;
  } cases[] = {
      {{1.0f, 0.0f, 0.0f, 0.5f}, 0x80FF0000},
      {{2.0f, -1.0f, 0.2f, 1.0f}, 0xFFFF0033},  // 0.2 x 255 + 0.5 = 51.5, truncated
      {{1.0f / 255.0f, 0.0f, 0.0f, 1.0f}, 0xFF010000},
      {{0.5f, 0.25f, 0.75f, 0.0f}, 0x008040BF},
      {{kNaN, 0.0f, 0.0f, 1.0f}, 0xFF000000},
  };
  for (const auto& c : cases) {
    // The packing is ARGB with alpha in the top byte. An alpha of 0.5 gives 0.5 × 255 + 0.5 = 128,
    // which is 0x80, and 2.0 and -1.0 are clamped to 255 and 0.
    EXPECT_EQ(c.expected, nox::CFontDX::ColourFromFloats(c.colour))
        << c.colour[0] << ", " << c.colour[1] << ", " << c.colour[2] << ", " << c.colour[3];
  }
}

// The point (400, 300) becomes the left/top corner, a zero-size centre, or the right/bottom corner
// of a rectangle from the origin. DT_NOCLIP is set every time, so the rectangle never has to hold
// the text.
TEST(FontPlacement, AlignmentChoosesTheEdgesOfAnUnclippedRectangle) {
  const struct {
    int32_t horizontal, vertical;
    RECT rect;
    DWORD format;
  } cases[] = {
      {0, 0, {400, 300, 0, 0}, DT_NOCLIP},
      {1, 1, {400, 300, 400, 300}, DT_NOCLIP | DT_CENTER | DT_VCENTER},
      {2, 2, {0, 0, 400, 300}, DT_NOCLIP | DT_RIGHT | DT_BOTTOM},
      {2, 0, {0, 300, 400, 0}, DT_NOCLIP | DT_RIGHT},
      {7, -1, {400, 300, 0, 0}, DT_NOCLIP},  // unknown alignments: left, top
  };
  for (const auto& c : cases) {
    // The sentinel values mean every RECT field and the format must be written by TextPlacement
    // for the case to pass.
    RECT rect = {-9, -9, -9, -9};
    DWORD iFormat = 0xFFFF;
    nox::CFontDX::TextPlacement(400, 300, c.horizontal, c.vertical, &rect, &iFormat);
    const std::vector<LONG> expected = {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom};
    EXPECT_EQ(expected, (std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom}))
        << c.horizontal << ", " << c.vertical;
    EXPECT_EQ(c.format, iFormat) << c.horizontal << ", " << c.vertical;
  }
}

TEST_F(FontSpriteTest, TextIsDrawnInItsColourWhereItIsPlaced) {
  nox::IFont* pFont = m_pManager->CreateFont("Arial", 24);
  ASSERT_NE(nullptr, pFont);
  int32_t iWidth = 0, iHeight = 0;
  pFont->CalcTextSize("HELLO", &iWidth, &iHeight);
  ASSERT_GT(iWidth, 20);
  ASSERT_GT(iHeight, 10);

  const SFrame frame = TextFrame(pFont, "HELLO", 40, 60, 0, 0);
  const SInkBox ink = InkOf(frame);
  ASSERT_FALSE(ink.IsEmpty());
  // A 2-pixel margin allows for glyph bearings and antialiasing around the measured box.
  EXPECT_GE(ink.left, 40 - 2);
  EXPECT_GE(ink.top, 60 - 2);
  EXPECT_LE(ink.right, 40 + iWidth + 2);
  EXPECT_LE(ink.bottom, 60 + iHeight + 2);
  EXPECT_GT(ink.count, 50);
  // Red, never another hue: full red in the strokes, no green or blue anywhere.
  int iFullRed = 0;
  for (int y = ink.top; y <= ink.bottom; ++y) {
    for (int x = ink.left; x <= ink.right; ++x) {
      const std::array<int, 4> p = frame.At(x, y);
      // Green and blue must stay low across the whole ink box, edges included, not only in the
      // strokes.
      EXPECT_LT(p[1], 24) << x << ", " << y;
      EXPECT_LT(p[2], 24) << x << ", " << y;
      // Pixels above 230 red are taken as full stroke coverage rather than blended edges.
      if (p[0] > 230) ++iFullRed;
    }
  }
  EXPECT_GT(iFullRed, 10);
}

TEST_F(FontSpriteTest, AlignmentPutsTheTextAroundThePoint) {
  nox::IFont* pFont = m_pManager->CreateFont("Arial", 20);
  ASSERT_NE(nullptr, pFont);
  int32_t iWidth = 0, iHeight = 0;
  pFont->CalcTextSize("HHHH", &iWidth, &iHeight);
  const int kX = 160, kY = 120;
  // The same value sets both alignments, so 1 centres the text on the point in both axes.
  for (int iAlign = 0; iAlign < 3; ++iAlign) {
    const SInkBox ink = InkOf(TextFrame(pFont, "HHHH", kX, kY, iAlign, iAlign));
    ASSERT_FALSE(ink.IsEmpty()) << iAlign;
    const int iCentreX = (ink.left + ink.right) / 2;
    const int iCentreY = (ink.top + ink.bottom) / 2;
    switch (iAlign) {
      case 0:  // left, top
        // A left-aligned H starts about 2 pixels right of the point because of its side bearing.
        EXPECT_NEAR(kX + 2, ink.left, 3);
        EXPECT_GE(ink.top, kY - 1);
        EXPECT_LT(ink.top, kY + iHeight / 2);
        break;
      case 1:  // centre, middle
        EXPECT_NEAR(kX, iCentreX, 3);
        // The tolerance is a quarter of the height, because the ink of capitals is not centred in
        // the text cell.
        EXPECT_NEAR(kY, iCentreY, iHeight / 4);
        break;
      case 2:  // right, bottom
        EXPECT_NEAR(kX - 2, ink.right, 3);
        EXPECT_LE(ink.bottom, kY + 1);
        EXPECT_GT(ink.bottom, kY - iHeight / 2);
        break;
    }
  }
}

TEST_F(FontSpriteTest, TextSizeGrowsWithTheTextAndFillsOnlyWhatIsAskedFor) {
  nox::IFont* pFont = m_pManager->CreateFont("Arial", 16);
  ASSERT_NE(nullptr, pFont);
  int32_t iShortWidth = 0, iShortHeight = 0, iLongWidth = 0, iLongHeight = 0;
  pFont->CalcTextSize("ab", &iShortWidth, &iShortHeight);
  pFont->CalcTextSize("abcdefgh", &iLongWidth, &iLongHeight);
  EXPECT_GT(iShortWidth, 0);
  // Eight letters must measure wider than twice two letters, while the height stays the same for
  // any text.
  EXPECT_GT(iLongWidth, iShortWidth * 2);
  EXPECT_GT(iShortHeight, 0);
  EXPECT_EQ(iShortHeight, iLongHeight);

  // CalcTextSize accepts a null output. The -7 sentinels show that the non-null output is still
  // written.
  int32_t iWidth = -7, iHeight = -7;
  pFont->CalcTextSize("abcdefgh", &iWidth, nullptr);
  EXPECT_EQ(iLongWidth, iWidth);
  pFont->CalcTextSize("abcdefgh", nullptr, &iHeight);
  EXPECT_EQ(iLongHeight, iHeight);

  // A larger font makes larger text.
  nox::IFont* pLarge = m_pManager->CreateFont("Arial", 32);
  ASSERT_NE(nullptr, pLarge);
  pLarge->CalcTextSize("abcdefgh", &iWidth, &iHeight);
  EXPECT_GT(iWidth, iLongWidth);
  EXPECT_GT(iHeight, iLongHeight);
}

TEST_F(FontSpriteTest, FontsAreRemovedOnce) {
  nox::IFont* pFont = m_pManager->CreateFont("Arial", 12);
  ASSERT_NE(nullptr, pFont);
  ForeignFont foreign;
  EXPECT_EQ(1u, m_pManager->GetNumFonts());
  // Null and a foreign font are refused without touching the count. A second removal of the same
  // font is refused too.
  EXPECT_FALSE(m_pManager->RemoveFont(nullptr));
  EXPECT_FALSE(m_pManager->RemoveFont(&foreign));
  EXPECT_TRUE(m_pManager->RemoveFont(pFont));
  EXPECT_FALSE(m_pManager->RemoveFont(pFont));
  EXPECT_EQ(0u, m_pManager->GetNumFonts());
}

// ---- sprites ---------------------------------------------------------------------------------

TEST_F(FontSpriteTest, SpriteShowsItsPictureWithItsTopLeftTexelAtItsPosition) {
  nox::ISprite* pSprite = m_pManager->CreateSprite(WriteQuarters(), nox::CVector3(100.0f, 50.0f, 0.5f));
  ASSERT_NE(nullptr, pSprite);
  EXPECT_EQ(100.0f, pSprite->GetPositionX());
  EXPECT_EQ(50.0f, pSprite->GetPositionY());

  SFrame frame = SpriteFrame();
  // The sprite maps one texel to one pixel, with texel (x, y) at pixel (100 + x, 50 + y). So (104,
  // 53) shows texel (4, 3) in red, and (115, 61) shows the last texel (15, 11).
  EXPECT_PIXEL(frame, 100, 50, 255, 0, 0, 3);  // the top-left texel
  EXPECT_PIXEL(frame, 104, 53, 255, 0, 0, 3);
  EXPECT_PIXEL(frame, 112, 53, 0, 255, 0, 3);
  EXPECT_PIXEL(frame, 104, 59, 0, 0, 255, 3);
  EXPECT_PIXEL(frame, 112, 59, 255, 255, 255, 3);
  EXPECT_PIXEL(frame, 115, 61, 255, 255, 255, 3);  // the bottom-right texel
  // These pixels lie one step outside the 16 × 12 box, on its left, top, right and bottom.
  for (const std::array<int, 2>& outside : {std::array<int, 2>{99, 50}, {100, 49}, {116, 56}, {108, 62}})
    EXPECT_PIXEL(frame, outside[0], outside[1], 64, 64, 64, 3);

  // The offset moves the sprite to (110, 45) and keeps z at 0.5. Pixel (122, 54) then shows texel
  // (12, 9) in white, and (104, 53) falls left of the sprite.
  pSprite->OffsetXY(10.0f, -5.0f);
  EXPECT_EQ(110.0f, pSprite->GetPositionX());
  EXPECT_EQ(45.0f, pSprite->GetPositionY());
  EXPECT_EQ(0.5f, dynamic_cast<nox::CSpriteDX*>(pSprite)->GetPosition().z);
  frame = SpriteFrame();
  EXPECT_PIXEL(frame, 110, 45, 255, 0, 0, 3);
  EXPECT_PIXEL(frame, 122, 54, 255, 255, 255, 3);
  EXPECT_PIXEL(frame, 104, 53, 64, 64, 64, 3);

  // After these calls the sprite sits at (201, 152), so pixel (205, 155) shows texel (4, 3) in
  // red.
  pSprite->SetPositionXY(200.0f, 150.0f);
  pSprite->OffsetX(1.0f);
  pSprite->OffsetY(2.0f);
  EXPECT_PIXEL(SpriteFrame(), 205, 155, 255, 0, 0, 3);
}

TEST_F(FontSpriteTest, SpritesOfOneFileShareOneTextureAndSurface) {
  const std::string sFile = WriteQuarters();
  auto* pFirst = dynamic_cast<nox::CSpriteDX*>(m_pManager->CreateSprite(sFile, nox::CVector3(10.0f, 10.0f, 0.0f)));
  auto* pSecond = dynamic_cast<nox::CSpriteDX*>(m_pManager->CreateSprite(sFile, nox::CVector3(60.0f, 10.0f, 0.0f)));
  ASSERT_TRUE(pFirst && pSecond);
  // Both sprites hold the same texture pointer, and the manager keeps one surface for the file.
  EXPECT_EQ(pFirst->GetTexture(), pSecond->GetTexture());
  EXPECT_EQ(1u, m_pManager->GetNumTextureSurfaces());
  EXPECT_EQ(2u, m_pManager->GetNumSprites());
  const SFrame frame = SpriteFrame();
  EXPECT_PIXEL(frame, 14, 13, 255, 0, 0, 3);
  EXPECT_PIXEL(frame, 64, 13, 255, 0, 0, 3);
}

TEST_F(FontSpriteTest, SpriteWithoutAPictureIsRefusedAndRemovalIsChecked) {
  // A missing file yields no sprite, and the sprite count stays at zero.
  EXPECT_EQ(nullptr, m_pManager->CreateSprite((m_Folder / "nowhere.png").string(), nox::CVector3(0, 0, 0)));
  EXPECT_EQ(0u, m_pManager->GetNumSprites());
  EXPECT_FALSE(m_pManager->RemoveSprite(nullptr));

  nox::ISprite* pSprite = m_pManager->CreateSprite(WriteQuarters(), nox::CVector3(0, 0, 0));
  ASSERT_NE(nullptr, pSprite);
  EXPECT_TRUE(m_pManager->RemoveSprite(pSprite));
  EXPECT_FALSE(m_pManager->RemoveSprite(pSprite));
  EXPECT_EQ(0u, m_pManager->GetNumSprites());
}

TEST_F(FontSpriteTest, SpritesBelongToGroupZero) {
  const std::string sFile = WriteQuarters();
  ASSERT_NE(nullptr, m_pManager->CreateSprite(sFile, nox::CVector3(100.0f, 50.0f, 0.0f)));

  // Released with the group, the sprite draws nothing; allocated again, it is back.
  m_pManager->ReleaseGroupResources(0);
  // With group 0 released, the pixel shows the grey clear colour. Reallocating returns 0 and
  // brings the red texel back.
  EXPECT_PIXEL(SpriteFrame(), 104, 53, 64, 64, 64, 3);
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(0));
  EXPECT_PIXEL(SpriteFrame(), 104, 53, 255, 0, 0, 3);

  // Deleting the group's surfaces leaves the sprite with nothing to draw; a new sprite of the
  // file places the picture again.
  m_pManager->ReleaseGroupResources(0);
  // Deleting the surfaces empties the manager's surface count, so the old sprite draws nothing. A
  // new sprite of the same file at (20, 20) shows texel (4, 3) at (24, 23).
  m_pManager->DeleteGroupTextureSurfaces(0);
  EXPECT_EQ(0u, m_pManager->GetNumTextureSurfaces());
  EXPECT_PIXEL(SpriteFrame(), 104, 53, 64, 64, 64, 3);
  ASSERT_NE(nullptr, m_pManager->CreateSprite(sFile, nox::CVector3(20.0f, 20.0f, 0.0f)));
  EXPECT_PIXEL(SpriteFrame(), 24, 23, 255, 0, 0, 3);
}
