// Textures and texture surfaces on the Direct3D stand-in: the size rules, sharing through the
// resource cache, group allocation, loading pictures and mapping texture coordinates.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CResourceManager.h"
#include "EngineTexturesFixture.h"

// The picture writer the texture tests share is compiled here.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include "CTextureSurfaceDX.h"
#include "TestSupport.h"
#include "d3d9sim.h"

namespace {

namespace fs = std::filesystem;

// Colours are 0xRRGGBB values for the picture writer. kBackground is what DrawSprites clears to,
// so a pixel outside every sprite must read back as 64, 64, 64.
const uint32_t kRed = 0xFF0000;
const uint32_t kBlue = 0x0000FF;
const uint32_t kBackground = 0x404040;

// The simulated hardware device's caps with the power-of-two and square rules as given.
D3DCAPS9 CapsWith(DWORD iRules, DWORD iMaxSize = 0) {
  // The caps start from the default adapter's hardware caps, so every other cap stays as the
  // device would report it. Both shape bits are cleared before iRules is ORed in, so the result
  // depends on iRules alone. An iMaxSize of 0 keeps the adapter's own maximum width and height.
  D3DCAPS9 caps = d3d9sim::DefaultAdapter().halCaps;
  caps.TextureCaps &= ~DWORD(D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY);
  caps.TextureCaps |= iRules;
  if (iMaxSize != 0) {
    caps.MaxTextureWidth = iMaxSize;
    caps.MaxTextureHeight = iMaxSize;
  }
  return caps;
}

class TextureManagerTest : public EngineTexturesTest {
protected:
  // A device on an adapter with the given texture rules.
  void StartDevice(DWORD iRules = 0, DWORD iMaxSize = 0) {
    // The caps are built on the stack and their address goes to the fixture's StartDevice. Tests
    // that loop over cases call StopDevice before the next StartDevice.
    const D3DCAPS9 caps = CapsWith(iRules, iMaxSize);
    EngineTexturesTest::StartDevice(&caps);
  }

  std::string WriteSolid(const std::string& sName, int iWidth, int iHeight, uint32_t iColour = kRed) const {
    // A solid picture is a WritePicture whose colour function ignores x and y; the default colour
    // is kRed.
    return WritePicture(sName, iWidth, iHeight, [iColour](int, int) { return iColour; });
  }
  std::string WriteBytes(const std::string& sName, const std::vector<uint8_t>& bytes) const {
    // The bytes are written as they are, with no picture encoding, so malformed or empty files can
    // be put on disk. An empty vector leaves an empty file. Returns the full path for
    // CreateTexture.
    const std::string sPath = PathOf(sName);
    std::ofstream(sPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return sPath;
  }

  nox::CTexture* Create(const std::string& sFile, uint32_t iGroup, nox::ETextureCaps iCaps = 0,
                        int32_t iExpected = 0) {
    nox::ITexture* pTexture = nullptr;
    // The return code is checked against iExpected: 0 for a plain success, 1 in the cases where
    // the picture is larger than the size allowed. The file name is attached to any failure
    // message.
    EXPECT_EQ(iExpected, m_pManager->CreateTexture(iCaps, sFile, iGroup, &pTexture)) << sFile;
    // dynamic_cast gives nullptr both when creation left pTexture null and when the object is not
    // a CTexture, so callers ASSERT_NE on the result before using it.
    return dynamic_cast<nox::CTexture*>(pTexture);
  }
  static nox::CTextureSurfaceDX* SurfaceOf(nox::ITexture* pTexture) {
    // pTexture must not be null. The result is null when the texture sits on no surface, as after
    // DeleteGroupTextureSurfaces.
    return dynamic_cast<nox::CTextureSurfaceDX*>(pTexture->GetSurface());
  }

  // One frame cleared to the background with the sprites drawn, read back.
  SFrame DrawSprites() {
    // Frame clears to kBackground, runs the lambda inside the frame and returns the pixels read
    // back. RenderSprites draws the sprites the manager holds.
    return Frame(kBackground, [this] { m_pManager->RenderSprites(); });
  }
};

} // namespace

// ---- size rules --------------------------------------------------------------------------------

TEST(TextureSizeRule, SizesFollowTheDeviceRules) {
  // kSquare includes POW2 as well, so square-only cases also round to powers of two.
  const DWORD kPow2 = D3DPTEXTURECAPS_POW2;
  const DWORD kSquare = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
  const struct {
    DWORD rules;
    DWORD maxSize;
    nox::ETextureCaps caps;
    nox::ERoundingMethod method;
    uint32_t width, height;
    int32_t code;
    uint32_t expectedWidth, expectedHeight;  // unchanged on failure
  } cases[] = {
      {0, 0, 0, nox::kRoundUp, 100, 60, 0, 112, 64},
      {kPow2, 0, 0, nox::kRoundUp, 100, 60, 0, 128, 64},
      {kSquare, 0, 0, nox::kRoundUp, 100, 60, 0, 128, 128},
      {0, 0, nox::kTexNoMipmaps, nox::kRoundUp, 100, 60, 0, 100, 60},
      {kPow2, 0, nox::kTexNoMipmaps, nox::kRoundUp, 100, 60, 0, 128, 64},
      {0, 0, 0, nox::kRoundNearest, 100, 60, 0, 96, 64},
      {kPow2, 0, 0, nox::kRoundNearest, 100, 60, 0, 128, 64},  // 96 is nearer 128 than 64 (a tie)
      {kSquare, 0, 0, nox::kRoundDown, 100, 60, 0, 32, 32},
      {kPow2, 0, 0, nox::kRoundExact, 128, 64, 0, 128, 64},
      {kPow2, 0, 0, nox::kRoundExact, 96, 64, 18, 96, 64},
      {kSquare, 0, 0, nox::kRoundExact, 128, 64, 18, 128, 64},
      {0, 0, 0, nox::kRoundExact, 100, 60, 18, 100, 60},
      {0, 0, 0, nox::kRoundDown, 0, 10, 18, 0, 10},
      {0, 0, 0, nox::kRoundUp, 0, 10, 0, 16, 16},
      // Rounding never reaches 0: one step is the smallest surface.
      {0, 0, 0, nox::kRoundDown, 10, 40, 0, 16, 32},
      {0, 0, 0, nox::kRoundNearest, 5, 5, 0, 16, 16},
      {0, 0, 0, nox::kRoundUp, 3000, 3000, 18, 3000, 3000},
      {0, 0, 0, nox::kRoundDown, 3000, 3000, 0, 2048, 2048},
      {0, 1024, 0, nox::kRoundUp, 2048, 16, 18, 2048, 16},
      {0, 1024, 0, nox::kRoundDown, 3000, 3000, 0, 1024, 1024},
  };
  // Worked cases from the table. With no rules, sizes go to multiples of 16: 100 goes up to 112 or
  // nearest to 96, and 60 goes to 64. POW2 sends 100 up to 128. SQUAREONLY then uses one side for
  // both: rounding up gives 128 x 128, rounding down gives 64 and 32, so 32 x 32. kRoundExact
  // fails with 18 unless the size already obeys the rules. 3000 fails when rounded up but lands on
  // 2048 when rounded down; with a 1024 maximum it lands on 1024.
  for (const auto& c : cases) {
    const D3DCAPS9 caps = CapsWith(c.rules, c.maxSize);
    // CheckDimensions works in place on these copies, so each case starts from its own width and
    // height.
    uint32_t iWidth = c.width;
    uint32_t iHeight = c.height;
    EXPECT_EQ(c.code, nox::CTextureSurfaceDX::CheckDimensions(caps, c.caps, &iWidth, &iHeight, c.method))
        << c.width << " x " << c.height << " method " << c.method << " rules " << c.rules;
    EXPECT_EQ(c.expectedWidth, iWidth) << c.width << " x " << c.height << " method " << c.method;
    EXPECT_EQ(c.expectedHeight, iHeight) << c.width << " x " << c.height << " method " << c.method;
  }
}

TEST(TextureSizeRule, CreationParametersFollowTheCaps) {
  const struct {
    nox::ETextureCaps caps;
    DWORD usage;
    D3DPOOL pool;
    UINT levels;
  } cases[] = {
      {0, D3DUSAGE_AUTOGENMIPMAP, D3DPOOL_MANAGED, 0},
      {nox::kTexDynamic, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, 1},
      {nox::kTexRenderTarget, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 1},
      {nox::kTexDynamic | nox::kTexRenderTarget, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, 1},
      {nox::kTexNoMipmaps, 0, D3DPOOL_MANAGED, 1},
  };
  // A render target that is also dynamic keeps only D3DUSAGE_DYNAMIC. Mipmapped textures get
  // AUTOGENMIPMAP in the managed pool with 0 levels; every other combination has one level.
  for (const auto& c : cases) {
    // These starting values match no expected result, so a passing case proves CreationParameters
    // wrote all three outputs.
    DWORD iUsage = 0xDEAD;
    D3DPOOL pool = D3DPOOL_SCRATCH;
    UINT iLevels = 99;
    nox::CTextureSurfaceDX::CreationParameters(c.caps, &iUsage, &pool, &iLevels);
    EXPECT_EQ(c.usage, iUsage) << "caps " << c.caps;
    EXPECT_EQ(c.pool, pool) << "caps " << c.caps;
    EXPECT_EQ(c.levels, iLevels) << "caps " << c.caps;
  }
}

TEST_F(TextureManagerTest, SurfaceOfAPictureFollowsTheDeviceRules) {
  const struct {
    DWORD rules;
    nox::ETextureCaps caps;
    uint32_t width, height;
  } cases[] = {
      {0, 0, 112, 64},
      {D3DPTEXTURECAPS_POW2, 0, 128, 64},
      {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 0, 128, 128},
      {0, nox::kTexNoMipmaps, 100, 60},
  };
  // The picture is written once and reused by every case. Each case gets a fresh device and gives
  // it back with StopDevice at the end of the loop.
  const std::string sFile = WriteSolid("picture.png", 100, 60);
  for (const auto& c : cases) {
    StartDevice(c.rules);
    // Creation only registers the texture in group 1. The surface size depends on the device rules
    // and the caps, while the texture keeps the picture's 100 x 60.
    nox::CTexture* pTexture = Create(sFile, 1, c.caps);
    ASSERT_NE(nullptr, pTexture);
    nox::CTextureSurfaceDX* pSurface = SurfaceOf(pTexture);
    ASSERT_NE(nullptr, pSurface);
    EXPECT_FALSE(pSurface->IsAllocated());  // nothing reaches the device before the group is allocated

    // Allocating group 1 makes the device texture, and only then is the surface's rounded size
    // known: 112 x 64 with no rules, 128 x 64 under POW2, 128 x 128 when square, and 100 x 60
    // without mipmaps.
    ASSERT_EQ(0, m_pManager->AllocateGroupResources(1));
    EXPECT_TRUE(pSurface->IsAllocated());
    EXPECT_NE(nullptr, pSurface->GetD3DTexture());
    EXPECT_EQ(c.width, pSurface->GetWidth()) << "rules " << c.rules << " caps " << c.caps;
    EXPECT_EQ(c.height, pSurface->GetHeight()) << "rules " << c.rules << " caps " << c.caps;
    EXPECT_EQ(100u, pTexture->GetWidth());
    EXPECT_EQ(60u, pTexture->GetHeight());
    int32_t iX = -1, iY = -1;
    // The texture is alone on its surface, so it sits at the surface's top-left corner.
    pTexture->GetSurfacePosition(&iX, &iY);
    EXPECT_EQ(0, iX);
    EXPECT_EQ(0, iY);
    StopDevice();
  }
}

TEST_F(TextureManagerTest, PictureTooLargeForAnySurfaceIsReduced) {
  // Only the header is read when the texture is made, so the 3000 x 3000 picture is not drawn.
  std::vector<uint8_t> pixels(3000 * 3000 * 3, 0x80);
  const std::string sHuge = PathOf("huge.bmp");
  // stbi_write_bmp returns 0 on failure, so a nonzero result means the file is on disk.
  ASSERT_NE(0, stbi_write_bmp(sHuge.c_str(), 3000, 3000, 3, pixels.data()));
  StartDevice();
  // The call returns code 1 even with the adapter's own maximum. The picture is above the 2048
  // that the size rules reach, so the texture's own size becomes 2048 x 2048.
  nox::CTexture* pTexture = Create(sHuge, 1, 0, 1);
  ASSERT_NE(nullptr, pTexture);
  EXPECT_EQ(2048u, pTexture->GetWidth());
  EXPECT_EQ(2048u, pTexture->GetHeight());
  // Once placed, the same request is a plain success.
  EXPECT_EQ(pTexture, Create(sHuge, 1, 0, 0));
}

TEST_F(TextureManagerTest, PictureAboveTheDeviceMaximumIsScaledIntoIt) {
  // This device's maximum texture width and height are cut to 256.
  StartDevice(0, 256);
  // Left half red, right half blue: the halves must stay halves when scaled down.
  const std::string sFile = WritePicture("wide.png", 300, 300, [](int x, int) { return x < 150 ? kRed : kBlue; });
  // The texture goes in group 0, the group the sprite below uses for the same file. The code is 1
  // because 300 is above the 256 maximum.
  nox::CTexture* pTexture = Create(sFile, 0, 0, 1);
  ASSERT_NE(nullptr, pTexture);
  EXPECT_EQ(256u, pTexture->GetWidth());
  EXPECT_EQ(256u, pTexture->GetHeight());

  // After CreateSprite the texture's surface is allocated without any AllocateGroupResources call,
  // so the sprite's request reached this same texture.
  ASSERT_NE(nullptr, m_pManager->CreateSprite(sFile, nox::CVector3(0.0f, 0.0f, 0.0f)));
  ASSERT_TRUE(SurfaceOf(pTexture)->IsAllocated());
  EXPECT_EQ(256u, SurfaceOf(pTexture)->GetWidth());
  const SFrame frame = DrawSprites();
  // Pixel 64 falls in the left half of the 256 scaled columns and pixel 192 in the right half,
  // each checked with a small tolerance.
  EXPECT_PIXEL(frame, 64, 120, 255, 0, 0, 3);
  EXPECT_PIXEL(frame, 192, 120, 0, 0, 255, 3);
  EXPECT_PIXEL(frame, 290, 120, 64, 64, 64, 3);  // the picture ends at 256
}

// ---- texture coordinates -----------------------------------------------------------------------

TEST_F(TextureManagerTest, TextureCoordinatesMapOntoTheAreaHalfATexelInside) {
  // Under POW2 the 100 x 60 picture lands on a 128 x 64 surface. Its texels fill only part of the
  // surface, so the coordinates must be scaled.
  StartDevice(D3DPTEXTURECAPS_POW2);
  const std::string sFile = WriteSolid("picture.png", 100, 60);
  nox::CTexture* pOnLarger = Create(sFile, 1);
  nox::CTexture* pExact = Create(sFile, 1, nox::kTexNoMipmaps);
  ASSERT_NE(nullptr, pOnLarger);
  ASSERT_NE(nullptr, pExact);
  float uv[2] = {0.0f, 0.0f};
  // AdjustUVData needs the surface's size, which exists only after allocation. The two arguments
  // after the pointer are the byte stride between pairs and the number of pairs.
  EXPECT_FATAL(pOnLarger->AdjustUVData(uv, 8, 1), "Texture surface is not allocated");  // no size to map onto yet
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(1));
  ASSERT_EQ(128u, SurfaceOf(pOnLarger)->GetWidth());
  ASSERT_EQ(64u, SurfaceOf(pOnLarger)->GetHeight());
  ASSERT_EQ(128u, SurfaceOf(pExact)->GetWidth());  // powers of two even without mipmaps

  // Pairs 12 bytes apart; the float between them must not be touched.
  struct SVertex {
    float u, v, other;
  };
  SVertex vertices[] = {{0.0f, 0.0f, 7.0f}, {1.0f, 1.0f, 7.0f}, {0.5f, 0.5f, 7.0f}};
  // u maps to (0.5 + u * 99) / 128 and v to (0.5 + v * 59) / 64. For example, u = 0.5 gives (0.5 +
  // 49.5) / 128 = 50 / 128, and v = 1 gives 59.5 / 64. So 0 and 1 land on the centres of the
  // picture's first and last texels.
  pOnLarger->AdjustUVData(&vertices[0].u, sizeof(SVertex), 3);
  EXPECT_FLOAT_EQ(0.5f / 128, vertices[0].u);
  EXPECT_FLOAT_EQ(0.5f / 64, vertices[0].v);
  EXPECT_FLOAT_EQ(99.5f / 128, vertices[1].u);
  EXPECT_FLOAT_EQ(59.5f / 64, vertices[1].v);
  EXPECT_FLOAT_EQ(50.0f / 128, vertices[2].u);
  EXPECT_FLOAT_EQ(30.0f / 64, vertices[2].v);
  // The 12-byte stride steps over other, which keeps its 7.
  for (const SVertex& vertex : vertices) EXPECT_EQ(7.0f, vertex.other);
}

TEST_F(TextureManagerTest, TextureCoordinatesStayInsideASurfaceOfTheTexturesSize) {
  StartDevice();
  // With no rules and no mipmaps the surface keeps the picture's 100 x 60, so only the half-texel
  // inset remains.
  nox::CTexture* pTexture = Create(WriteSolid("picture.png", 100, 60), 1, nox::kTexNoMipmaps);
  ASSERT_NE(nullptr, pTexture);
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(1));
  ASSERT_EQ(100u, SurfaceOf(pTexture)->GetWidth());
  float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // A stride of 8 packs the pairs back to back. 1 maps to 99.5 / 100, not 1.
  pTexture->AdjustUVData(uv, 8, 2);
  EXPECT_FLOAT_EQ(0.5f / 100, uv[0]);
  EXPECT_FLOAT_EQ(0.5f / 60, uv[1]);
  EXPECT_FLOAT_EQ(99.5f / 100, uv[2]);
  EXPECT_FLOAT_EQ(59.5f / 60, uv[3]);
}

// ---- sharing and groups ------------------------------------------------------------------------

TEST_F(TextureManagerTest, IdenticalRequestsShareOneTexture) {
  // A 256 maximum makes every new texture of the 300 x 300 picture a reduction returning 1, while
  // a shared one returns 0.
  StartDevice(0, 256);
  const std::string sFile = WriteSolid("big.png", 300, 300);
  nox::CTexture* pFirst = Create(sFile, 3, 0, 1);  // reduced to the device maximum
  ASSERT_NE(nullptr, pFirst);
  // The same file, group and caps give back the same texture, and the cache counts two references
  // on its spec.
  EXPECT_EQ(pFirst, Create(sFile, 3, 0, 0));
  EXPECT_EQ(2u, m_pDevice->GetResourceManager()->GetRefCount(*pFirst->GetResourceSpec()));
  EXPECT_EQ(1u, m_pManager->GetNumTextureSurfaces());

  // Changing either the group or the caps makes another texture on another surface, three surfaces
  // in all.
  nox::CTexture* pOtherGroup = Create(sFile, 4, 0, 1);
  nox::CTexture* pOtherCaps = Create(sFile, 3, nox::kTexNoMipmaps, 1);
  ASSERT_NE(nullptr, pOtherGroup);
  ASSERT_NE(nullptr, pOtherCaps);
  EXPECT_NE(pFirst, pOtherGroup);
  EXPECT_NE(pFirst, pOtherCaps);
  EXPECT_NE(pFirst->GetSurface(), pOtherGroup->GetSurface());
  EXPECT_NE(pFirst->GetSurface(), pOtherCaps->GetSurface());
  EXPECT_EQ(3u, m_pManager->GetNumTextureSurfaces());
  EXPECT_EQ(sFile, pFirst->GetFileSource());
  EXPECT_TRUE(pFirst->HasFileSource());
}

TEST_F(TextureManagerTest, GroupsAreAllocatedReleasedAndDeletedTogether) {
  StartDevice();
  // Group 5 holds two textures and group 6 holds one.
  nox::CTexture* pA = Create(WriteSolid("a.png", 20, 20), 5);
  nox::CTexture* pB = Create(WriteSolid("b.png", 40, 20), 5);
  nox::CTexture* pOther = Create(WriteSolid("c.png", 20, 40), 6);
  ASSERT_TRUE(pA && pB && pOther);
  EXPECT_NE(pA->GetSurface(), pB->GetSurface());  // one texture per surface

  // Allocation touches only the named group, so group 6 stays unallocated.
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(5));
  EXPECT_TRUE(pA->GetSurface()->IsAllocated());
  EXPECT_TRUE(pB->GetSurface()->IsAllocated());
  EXPECT_FALSE(pOther->GetSurface()->IsAllocated());
  EXPECT_EQ(0, m_pManager->AllocateGroupResources(5));  // allocated surfaces are skipped

  // Releasing frees the device texture but keeps the surfaces and the textures on them.
  m_pManager->ReleaseGroupResources(5);
  EXPECT_FALSE(pA->GetSurface()->IsAllocated());
  EXPECT_EQ(nullptr, SurfaceOf(pA)->GetD3DTexture());
  // Released surfaces keep their textures and can be allocated again.
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(5));
  EXPECT_TRUE(pB->GetSurface()->IsAllocated());
  m_pManager->ReleaseGroupResources(5);

  // Deleting group 5's surfaces leaves only group 6's. The textures stay in the cache but have no
  // surface and report a width of 0.
  m_pManager->DeleteGroupTextureSurfaces(5);
  EXPECT_EQ(1u, m_pManager->GetNumTextureSurfaces());
  // The cache keeps the textures; off their surfaces they are no longer placed ...
  EXPECT_EQ(nullptr, pA->GetSurface());
  EXPECT_EQ(0u, pA->GetWidth());
  EXPECT_FATAL(pA->LoadFileSource(), "Texture is not placed on a surface");
  // ... and the next request places the same texture again.
  EXPECT_EQ(pA, Create(pA->GetFileSource(), 5));
  ASSERT_NE(nullptr, pA->GetSurface());
  EXPECT_EQ(20u, pA->GetWidth());
  EXPECT_EQ(0, m_pManager->AllocateGroupResources(5));
}

TEST_F(TextureManagerTest, TexturesAreDeletedOnlyFromUnallocatedSurfaces) {
  StartDevice();
  // An allocated surface of another group, ahead in the list, is none of the deletion's business.
  ASSERT_NE(nullptr, Create(WriteSolid("drawing.png", 20, 20), 1));
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(1));
  const std::string sFirst = WriteSolid("first.png", 20, 20);
  nox::CTexture* pFirst = Create(sFirst, 2);
  ASSERT_NE(nullptr, pFirst);
  nox::ITextureSurface* pSurface = pFirst->GetSurface();
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(2));
  // DeleteTexture is fatal while the texture's surface holds a device texture, so the group must
  // be released first.
  EXPECT_FATAL(m_pManager->DeleteTexture(pFirst), "Deletion of textures from allocated surfaces is not supported");

  m_pManager->ReleaseGroupResources(2);
  // The first deletion returns 0. Deleting again returns 2 once the texture is off its surface,
  // and nullptr also returns 2.
  EXPECT_EQ(0, m_pManager->DeleteTexture(pFirst));
  EXPECT_EQ(nullptr, pFirst->GetSurface());
  EXPECT_EQ(2, m_pManager->DeleteTexture(pFirst));
  EXPECT_EQ(2, m_pManager->DeleteTexture(nullptr));

  // The emptied surface takes the next texture of its group with the same caps and format; a
  // texture that asks for other caps gets a surface of its own.
  nox::CTexture* pNoMipmaps = Create(WriteSolid("nomip.png", 30, 30), 2, nox::kTexNoMipmaps);
  ASSERT_NE(nullptr, pNoMipmaps);
  // kTexNoMipmaps differs from the emptied surface's caps, so this texture does not reuse that
  // surface.
  EXPECT_NE(pSurface, pNoMipmaps->GetSurface());
  nox::CTexture* pNext = Create(WriteSolid("next.png", 40, 24), 2);
  ASSERT_NE(nullptr, pNext);
  EXPECT_EQ(pSurface, pNext->GetSurface());
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(2));
  // The reused surface is sized again for 40 x 24, giving 48 x 32 at multiples of 16. That is not
  // the 32 x 32 a 20 x 20 picture gets.
  EXPECT_EQ(48u, pSurface->GetWidth());  // packed for its new texture
  EXPECT_EQ(32u, pSurface->GetHeight());

  // The deleted texture is still the cache's; asked for again, it is placed anew.
  EXPECT_EQ(pFirst, Create(sFirst, 2));
  ASSERT_NE(nullptr, pFirst->GetSurface());
  EXPECT_NE(pSurface, pFirst->GetSurface());
  EXPECT_EQ(0, m_pManager->AllocateGroupResources(2));
  EXPECT_EQ(32u, pFirst->GetSurface()->GetWidth());
}

TEST_F(TextureManagerTest, SurfacesAreMadeAndDeletedByTheCaller) {
  StartDevice();
  nox::ITextureSurface* pSurface = nullptr;
  nox::SSurfaceSpec spec;
  spec.width = 100;
  spec.height = 60;
  spec.format = nox::kFormatA8R8G8B8;
  // Returns 1 because the size changed: 100 becomes 96 and 60 becomes 64. The caller holds the
  // surface until DeleteTextureSurface.
  ASSERT_EQ(1, m_pManager->CreateTextureSurface(0, spec, 9, &pSurface));  // nearest multiples of 16
  ASSERT_NE(nullptr, pSurface);
  EXPECT_EQ(96u, pSurface->GetWidth());
  EXPECT_EQ(64u, pSurface->GetHeight());
  EXPECT_EQ(nox::kFormatA8R8G8B8, pSurface->GetFormat());

  // A surface made this way holds no textures, so allocating it makes only the device texture. A
  // second allocation is fatal.
  ASSERT_EQ(0, pSurface->AllocateResources());  // no textures: only the device texture
  EXPECT_FATAL(pSurface->AllocateResources(), "Buffer is already allocated");
  // Stages hold references on their textures; releasing the surface takes it off them first.
  pSurface->UseAsTextureSource(0);
  EXPECT_EQ(D3D_OK, nox::gLastD3DResult);
  pSurface->UseAsTextureSource(3);
  EXPECT_EQ(D3D_OK, nox::gLastD3DResult);
  // ReleaseResources must succeed while stages 0 and 3 still use the surface. Releasing twice is
  // fatal.
  pSurface->ReleaseResources();
  EXPECT_FATAL(pSurface->ReleaseResources(), "Texture surface is not allocated");

  spec.format = nox::kFormatUnknown;
  nox::ITextureSurface* pRefused = nullptr;
  // kFormatUnknown is refused with 18, and the out pointer is left as nullptr.
  EXPECT_EQ(18, m_pManager->CreateTextureSurface(0, spec, 9, &pRefused));
  EXPECT_EQ(nullptr, pRefused);

  // The first deletion returns 0 and the second returns 2; the manager then holds no surfaces.
  EXPECT_EQ(0, m_pManager->DeleteTextureSurface(pSurface));
  EXPECT_EQ(2, m_pManager->DeleteTextureSurface(pSurface));
  EXPECT_EQ(0u, m_pManager->GetNumTextureSurfaces());
}

TEST_F(TextureManagerTest, PackingHelpersAnswerForOneSurface) {
  StartDevice(D3DPTEXTURECAPS_POW2);
  nox::SSurfaceSpec open;
  open.width = nox::kSizeNotFixed;
  open.height = nox::kSizeNotFixed;
  open.format = nox::kFormatA8R8G8B8;
  // Each helper surface is held by a unique_ptr, so it is deleted when the test ends. pOpen has no
  // fixed size; pFixed is bounded to 64 x 64.
  std::unique_ptr<nox::CTextureSurface> pOpen(m_pManager->MakeCTextureSurface(0, open));
  nox::SSurfaceSpec fixed = open;
  fixed.width = 64;
  fixed.height = 64;
  std::unique_ptr<nox::CTextureSurface> pFixed(m_pManager->MakeCTextureSurface(0, fixed));
  std::unique_ptr<nox::CTextureSurface> pTarget(m_pManager->MakeCTextureSurface(nox::kTexRenderTarget, open));

  auto Spec = [](uint32_t w, uint32_t h, nox::ESurfaceFormat f) {
    nox::SSurfaceSpec s;
    s.width = w;
    s.height = h;
    s.format = f;
    return s;
  };
  // A texture fits only with the surface's format and caps and within the size limit. The
  // 3000-wide request fails on size alone.
  EXPECT_TRUE(pOpen->CanHoldTexture(0, Spec(100, 60, nox::kFormatA8R8G8B8)));
  EXPECT_FALSE(pOpen->CanHoldTexture(0, Spec(100, 60, nox::kFormatX8R8G8B8)));
  EXPECT_FALSE(pOpen->CanHoldTexture(nox::kTexNoMipmaps, Spec(100, 60, nox::kFormatA8R8G8B8)));
  EXPECT_FALSE(pOpen->CanHoldTexture(0, Spec(3000, 60, nox::kFormatA8R8G8B8)));
  EXPECT_TRUE(pFixed->CanHoldTexture(0, Spec(64, 60, nox::kFormatA8R8G8B8)));
  EXPECT_FALSE(pFixed->CanHoldTexture(0, Spec(100, 60, nox::kFormatA8R8G8B8)));
  // A render-target surface refuses even a render-target request.
  EXPECT_FALSE(pTarget->CanHoldTexture(nox::kTexRenderTarget, Spec(10, 10, nox::kFormatA8R8G8B8)));
  EXPECT_EQ(16u, pOpen->GetAreaAlignment());

  // 6000 texels: an 80 x 80 square rounds up to 128 x 128, of which half is enough.
  uint32_t iWidth = 0, iHeight = 0;
  EXPECT_EQ(0, pOpen->DimensionsFromArea(6000, &iWidth, &iHeight));
  EXPECT_EQ(128u, iWidth);
  EXPECT_EQ(64u, iHeight);
  // 25 million texels cannot be laid out within sides of at most 2048, so the call fails with 26.
  EXPECT_EQ(26, pOpen->DimensionsFromArea(5000u * 5000u, &iWidth, &iHeight));
}

// ---- files ---------------------------------------------------------------------------------

TEST_F(TextureManagerTest, BadPicturesAreRefusedOrNeverLoad) {
  StartDevice();
  std::vector<uint8_t> png;
  {
    const std::string sGood = WriteSolid("good.png", 32, 32);
    std::ifstream in(sGood, std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GT(png.size(), 60u);
  }
  // Keeps the first 60 bytes of the valid PNG; the assertion above makes sure there were more than
  // 60.
  std::vector<uint8_t> truncated(png.begin(), png.begin() + 60);  // header and a little of the data
  // The same cut in a picture without alpha: its texels, never loaded, would show if drawn.
  std::vector<uint8_t> truncatedOpaque;
  {
    const std::vector<uint8_t> rgb(32 * 32 * 3, 0xFF);
    const std::string sOpaque = PathOf("opaque.png");
    ASSERT_NE(0, stbi_write_png(sOpaque.c_str(), 32, 32, 3, rgb.data(), 32 * 3));
    std::ifstream in(sOpaque, std::ios::binary);
    truncatedOpaque.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GT(truncatedOpaque.size(), 60u);
    // Three channels with a row stride of 96 bytes, then cut to 60 bytes like the first picture.
    truncatedOpaque.resize(60);
  }
  std::vector<uint8_t> corrupt = png;
  // Flips bits in every byte from offset 40 on and leaves the start of the file intact.
  for (size_t i = 40; i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
  // Bitmap headers claiming 10000 x 10000 and 50000 x 50000 texels, followed by no pixels.
  auto BitmapHeader = [](uint8_t iLow, uint8_t iHigh) {
    std::vector<uint8_t> header = {'B', 'M', 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                   iLow, iHigh, 0, 0, iLow, iHigh, 0, 0, 1, 0, 24, 0};
    // resize pads the listed bytes with zeros up to 54, and no pixel data is written after them.
    header.resize(54, 0);
    return header;
  };

  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"missing", PathOf("nowhere.png")},
      {"empty", WriteBytes("empty.png", {})},
      {"not a picture", WriteBytes("text.png", {'h', 'e', 'l', 'l', 'o'})},
      {"truncated", WriteBytes("truncated.png", truncated)},
      {"truncated opaque", WriteBytes("truncated-opaque.png", truncatedOpaque)},
      {"corrupt", WriteBytes("corrupt.png", corrupt)},
      {"large header", WriteBytes("large.bmp", BitmapHeader(0x10, 0x27))},
      {"enormous header", WriteBytes("enormous.bmp", BitmapHeader(0x50, 0xC3))},
  };
  // Each case gets its own group from 10 upward, so allocating one case's group never touches
  // another case's texture.
  uint32_t iGroup = 10;
  uint32_t iSprites = 0;
  for (const auto& c : cases) {
    // Made or not, a picture that cannot be decoded never counts as loaded.
    nox::ITexture* pTexture = nullptr;
    int32_t iResult = m_pManager->CreateTexture(0, c.path, iGroup, &pTexture);
    // Codes 0 and 1 mean a texture exists. A case may be refused at creation, or be made from its
    // header and fail only when allocation reads its pixels.
    const bool bMade = iResult == 0 || iResult == 1;
    if (bMade) {
      ASSERT_NE(nullptr, pTexture) << c.name;
      iResult = m_pManager->AllocateGroupResources(iGroup);
    } else {
      EXPECT_EQ(nullptr, pTexture) << c.name;
    }
    // Whichever stage the case stopped at, creation or allocation, its code must be 33 or 18.
    EXPECT_TRUE(iResult == 33 || iResult == 18) << c.name << ": " << iResult;
    // A sprite needs its texture made; whether the picture then loads is not its concern.
    const bool bSprite = m_pManager->CreateSprite(c.path, nox::CVector3(8.0f, 8.0f, 0.0f)) != nullptr;
    EXPECT_EQ(bMade, bSprite) << c.name;
    // Counts the sprites to check that the manager holds exactly one per texture that was made.
    iSprites += bSprite;
    ++iGroup;
  }
  EXPECT_EQ(iSprites, m_pManager->GetNumSprites());
  // At least one case must get past creation, or the drawing check below proves nothing.
  EXPECT_GT(iSprites, 0u) << "no case reached the picture's pixels";
  // Sprites of pictures that did not load draw nothing.
  const SFrame frame = DrawSprites();
  // Both pixels lie where a 32 x 32 sprite placed at 8, 8 would draw. A tolerance of 0 demands the
  // bare background.
  EXPECT_PIXEL(frame, 9, 9, 64, 64, 64, 0);
  EXPECT_PIXEL(frame, 30, 30, 64, 64, 64, 0);
}

TEST_F(TextureManagerTest, MemoryShortageLeavesTheSurfaceUnallocated) {
  StartDevice();
  nox::CTexture* pTexture = Create(WriteSolid("picture.png", 32, 32), 1);
  ASSERT_NE(nullptr, pTexture);
  const struct {
    HRESULT failure;
    int32_t code;
  } cases[] = {{D3DERR_OUTOFVIDEOMEMORY, 23}, {E_OUTOFMEMORY, 22}};
  for (const auto& c : cases) {
    // FailNext makes only the next device texture creation fail with the given result.
    // AllocateGroupResources reports it as 23 or 22.
    d3d9sim::FailNext(d3d9sim::ECall::kCreateTexture, c.failure);
    EXPECT_EQ(c.code, m_pManager->AllocateGroupResources(1));
    EXPECT_FALSE(pTexture->GetSurface()->IsAllocated());
  }
  // With no failure armed, the same group now allocates.
  EXPECT_EQ(0, m_pManager->AllocateGroupResources(1));

  // A sprite whose picture finds no memory is still made; it draws nothing.
  const std::string sSprite = WriteSolid("sprite.png", 32, 32);
  // The failure hits the sprite's texture creation, yet CreateSprite still returns a sprite.
  d3d9sim::FailNext(d3d9sim::ECall::kCreateTexture, D3DERR_OUTOFVIDEOMEMORY);
  ASSERT_NE(nullptr, m_pManager->CreateSprite(sSprite, nox::CVector3(10.0f, 10.0f, 0.0f)));
  // Pixel 26, 26 lies inside the 32 x 32 sprite at 10, 10. While its surface is unallocated, only
  // the background shows there.
  EXPECT_PIXEL(DrawSprites(), 26, 26, 64, 64, 64, 3);
  // Allocating group 0, the sprites' group, creates the device texture again, and the sprite then
  // draws red.
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(0));
  EXPECT_PIXEL(DrawSprites(), 26, 26, 255, 0, 0, 3);
}

TEST_F(TextureManagerTest, FileSourceCanBeReplacedAndReloaded) {
  StartDevice();
  const std::string sRed = WriteSolid("red.png", 32, 32, kRed);
  const std::string sBlue = WriteSolid("blue.png", 32, 32, kBlue);
  ASSERT_NE(nullptr, m_pManager->CreateSprite(sRed, nox::CVector3(10.0f, 10.0f, 0.0f)));
  // This is the same file, group 0 and caps 0 as the sprite's request, so the cache returns the
  // sprite's texture, already allocated.
  nox::CTexture* pTexture = Create(sRed, 0);  // the sprite's own texture
  ASSERT_NE(nullptr, pTexture);
  ASSERT_TRUE(pTexture->GetSurface()->IsAllocated());
  EXPECT_PIXEL(DrawSprites(), 26, 26, 255, 0, 0, 3);

  // The next frame draws blue with no allocation call in between, so the new picture reaches the
  // surface that is already allocated.
  EXPECT_EQ(0, pTexture->SetFileSource(sBlue));
  EXPECT_EQ(sBlue, pTexture->GetFileSource());
  EXPECT_PIXEL(DrawSprites(), 26, 26, 0, 0, 255, 3);

  // A missing file gives 33 and an empty name gives 32. After the empty name the texture has no
  // source.
  EXPECT_EQ(33, pTexture->SetFileSource(PathOf("nowhere.png")));
  EXPECT_EQ(32, pTexture->SetFileSource(""));
  EXPECT_FALSE(pTexture->HasFileSource());
}

TEST_F(TextureManagerTest, RequestsThatCannotBeServedAreFatal) {
  StartDevice();
  const std::string sFile = WriteSolid("picture.png", 16, 16);
  nox::ITexture* pTexture = nullptr;
  // kReservedGroupID cannot be used as a texture's group.
  EXPECT_FATAL(m_pManager->CreateTexture(0, sFile, nox::kReservedGroupID, &pTexture),
               "A valid group ID must be specified for a texture");
  nox::SSurfaceSpec spec;
  // Creating a texture from a surface spec is fatal rather than returning a code.
  EXPECT_FATAL(m_pManager->CreateTexture(0, spec, 1, &pTexture), "Function unimplemented");
  nox::CTexture* pPlaced = Create(sFile, 1);
  ASSERT_NE(nullptr, pPlaced);
  // Setting a null surface is fatal.
  EXPECT_FATAL(pPlaced->SetSurface(nullptr, nullptr), "Invalid texture surface");
}

TEST_F(TextureManagerTest, StoppingTheDeviceGivesEverythingBack) {
  StartDevice();
  const std::string sFile = WriteSolid("picture.png", 24, 24);
  ASSERT_NE(nullptr, m_pManager->CreateSprite(sFile, nox::CVector3(0.0f, 0.0f, 0.0f)));
  ASSERT_NE(nullptr, m_pManager->CreateFont("Arial", 12));
  ASSERT_NE(nullptr, Create(WriteSolid("other.png", 24, 24), 1));
  ASSERT_EQ(0, m_pManager->AllocateGroupResources(1));
  // A drawn frame puts the sprite's texture to use on the device before the stop.
  DrawSprites();

  // The device reports any Direct3D object left behind; the "Texture" type leaves the cache.
  nox::CResourceManager* pCache = m_pDevice->GetResourceManager();
  m_pDevice->Stop();
  EXPECT_EQ(nullptr, pCache->GetResource("Texture", sFile, 0, 0));
  // No "Texture" folder is left to remove, so the call returns false.
  EXPECT_FALSE(pCache->RemoveAllResourceFolders("Texture"));
}
