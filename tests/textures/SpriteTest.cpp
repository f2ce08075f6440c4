// ID3DXSprite on the presented frame: texels on exact pixels, blending, sorting, the viewport,
// and the GL state around a batch.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "TexturesFixture.h"
#include "d3d9.h"
#include "d3dx9.h"
#include "device.h"
#include "textures.h"

namespace {

// These are the flags the engine begins its batches with: alpha blending, sorting by texture and
// sorting by depth front to back.
constexpr DWORD kEngineFlags = D3DXSPRITE_ALPHABLEND | D3DXSPRITE_SORT_TEXTURE | D3DXSPRITE_SORT_DEPTH_FRONTTOBACK;

// The sprite made in SetUp must drop to zero references in TearDown, so each test has to leave its
// own AddRef and Release calls balanced.
class Sprites : public TexturesFixture {
protected:
  void SetUp() override {
    TexturesFixture::SetUp();
    // After a fatal failure in the base SetUp no sprite is created, and TearDown's null check then
    // skips its Release.
    if (HasFatalFailure()) return;
    ASSERT_EQ(D3D_OK, D3DXCreateSprite(m_pDevice, &m_pSprite));
  }
  void TearDown() override {
    if (m_pSprite) {
      EXPECT_EQ(0u, m_pSprite->Release());
    }
    TexturesFixture::TearDown();
  }

  // One batch as the engine draws it: begin with `flags`, no world or view, draws, end.
  SFrame DrawBatch(D3DCOLOR clear, DWORD flags, const std::function<void()>& draws) {
    // An ASSERT inside a lambda returns only from that lambda. A failed Begin therefore skips the
    // draws and End, and control goes back to Render.
    return Render(clear, [&] {
      ASSERT_EQ(D3D_OK, m_pSprite->Begin(flags));
      ASSERT_EQ(D3D_OK, m_pSprite->SetWorldViewLH(nullptr, nullptr));
      draws();
      ASSERT_EQ(D3D_OK, m_pSprite->End());
    });
  }

  ID3DXSprite* m_pSprite = nullptr;
};

// Every texel a colour of its own, with all channels far apart.
SPicture DistinctTexels(int width, int height) {
  // Red rises 17 per column and green falls 25 per row, with blue mixing both, so in 12 by 8 no
  // channel wraps: at x = 11, y = 7 they are 217, 75 and 176.
  SPicture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.Set(x, y, 0xFF000000u | uint32_t(30 + x * 17) << 16 | uint32_t(250 - y * 25) << 8 | uint32_t(x * 9 + y * 11));
  return picture;
}

TEST_F(Sprites, TopLeftTexelLandsOnThePositionWithColoursUnchanged) {
  const SPicture picture = DistinctTexels(12, 8);
  ASSERT_TRUE(WritePicture(PathOf("distinct.png"), picture, EFileKind::kPng, 3));
  // On a larger surface, as the engine rounds it; and on one of the picture's own size.
  IDirect3DTexture9* padded = LoadTexture(PathOf("distinct.png"), D3DFMT_X8R8G8B8, 16, 16);
  IDirect3DTexture9* exact = LoadTexture(PathOf("distinct.png"), D3DFMT_A8R8G8B8);
  ASSERT_NE(nullptr, padded);
  ASSERT_NE(nullptr, exact);
  const RECT source = {0, 0, 12, 8};
  // Every case puts texel (0, 0) at pixel (100, 50): the position minus the centre, e.g. (104, 52)
  // - (4, 2). A z of 0.5 must not move it.
  const struct {
    const char* what;
    IDirect3DTexture9* texture;
    const RECT* source;
    D3DXVECTOR3 centre, position;
    bool nullCentre;
  } cases[] = {
      {"engine call", padded, &source, {0, 0, 0}, {100, 50, 0.5f}, false},
      {"no centre, whole texture", exact, nullptr, {0, 0, 0}, {100, 50, 0}, true},
      {"centre subtracted", exact, &source, {4, 2, 0}, {104, 52, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SFrame frame = DrawBatch(0xFF000000, kEngineFlags, [&] {
      EXPECT_EQ(D3D_OK, m_pSprite->Draw(c.texture, c.source, c.nullCentre ? nullptr : &c.centre, &c.position,
                                        0xFFFFFFFF));
    });
    // Neighbouring texels differ by 17 in red across and 25 in green down, so any blending between
    // them would show at these pixels.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        const uint32_t texel = picture.At(x, y);
        EXPECT_PIXEL(frame, 100 + x, 50 + y, int((texel >> 16) & 0xFF), int((texel >> 8) & 0xFF), int(texel & 0xFF), 1);
      }
    // Outside the sprite's 12 by 8 rectangle the frame must keep the black clear colour.
    EXPECT_TRUE(OnlyInside(frame, {100, 50, 112, 58}, 0x000000, 0)) << c.what;
  }
  padded->Release();
  exact->Release();
}

TEST_F(Sprites, TexelsAndColourBlendOverTheClearColour) {
  // Expected values are source-over blending on the blue clear. Alpha 0x80 keeps 128 of the
  // source, so red 255 gives 128 and leaves 127 of blue. The 4-bit alpha 8 widens to 136, leaving
  // 119, and R5G6B5 blue 16 of 31 widens to 132.
  const struct {
    const char* what;
    D3DFORMAT format;
    uint32_t texel;
    D3DCOLOR colour;
    DWORD flags;
    int r, g, b;
  } cases[] = {
      {"half-transparent texel", D3DFMT_A8R8G8B8, 0x80FF0000, 0xFFFFFFFF, kEngineFlags, 128, 0, 127},
      {"half-transparent colour", D3DFMT_A8R8G8B8, 0xFFFFFFFF, 0x8000FF00, kEngineFlags, 0, 128, 127},
      {"colour modulates", D3DFMT_A8R8G8B8, 0xFF80FF40, 0xFFFF8000, kEngineFlags, 128, 128, 0},
      {"no blending asked", D3DFMT_A8R8G8B8, 0x80FF0000, 0xFFFFFFFF, 0, 255, 0, 0},
      {"X formats read alpha as 1", D3DFMT_X8R8G8B8, 0x00FF0000, 0xFFFFFFFF, kEngineFlags, 255, 0, 0},
      {"16-bit colour", D3DFMT_R5G6B5, 0xF800 | 0x0010, 0xFFFFFFFF, kEngineFlags, 255, 0, 132},
      {"4-bit alpha", D3DFMT_A4R4G4B4, 0x8F00, 0xFFFFFFFF, kEngineFlags, 136, 0, 119},
      {"1-bit alpha clear", D3DFMT_A1R5G5B5, 0x7C00, 0xFFFFFFFF, kEngineFlags, 0, 0, 255},
      {"1-bit alpha set", D3DFMT_A1R5G5B5, 0xFC00, 0xFFFFFFFF, kEngineFlags, 255, 0, 0},
      {"X1 ignores the top bit", D3DFMT_X1R5G5B5, 0x03E0, 0xFFFFFFFF, kEngineFlags, 0, 255, 0},
      {"24-bit colour", D3DFMT_R8G8B8, 0x00C08040, 0xFFFFFFFF, kEngineFlags, 192, 128, 64},
      {"luminance", D3DFMT_L8, 0x80, 0xFFFFFFFF, kEngineFlags, 128, 128, 128},
      {"alpha only is black", D3DFMT_A8, 0x80, 0xFFFFFFFF, kEngineFlags, 0, 0, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IDirect3DTexture9* texture = MakeTexture(16, 16, c.format, {c.texel});
    ASSERT_NE(nullptr, texture) << c.what;
    const D3DXVECTOR3 position = {40, 30, 0};
    const SFrame frame = DrawBatch(0xFF0000FF, c.flags, [&] {
      EXPECT_EQ(D3D_OK, m_pSprite->Draw(texture, nullptr, nullptr, &position, c.colour));
    });
    // (48, 38) is eight pixels into the 16 by 16 sprite at (40, 30), away from its edges; (20, 20)
    // lies outside it and must keep the blue clear exactly.
    EXPECT_PIXEL(frame, 48, 38, c.r, c.g, c.b, 3);
    EXPECT_PIXEL(frame, 20, 20, 0, 0, 255, 0);
    texture->Release();
  }
}

TEST_F(Sprites, BatchOrderFollowsTheSortFlags) {
  // Three overlapping sprites; whichever is drawn last shows in the overlap.
  IDirect3DTexture9* white = MakeTexture(16, 16, D3DFMT_X8R8G8B8, {0xFFFFFFFF});
  // This texture has the same contents as the white one, so only the texture sort tells its draw
  // apart from the other two.
  IDirect3DTexture9* other = MakeTexture(16, 16, D3DFMT_X8R8G8B8, {0xFFFFFFFF});
  const struct {
    const char* what;
    DWORD flags;
    int r, g, b;
  } cases[] = {
      {"call order", 0, 0, 0, 255},                                          // the third, blue
      {"by texture", D3DXSPRITE_SORT_TEXTURE, 0, 255, 0},                    // the other texture's green after both
      {"front to back", D3DXSPRITE_SORT_DEPTH_FRONTTOBACK, 255, 0, 0},       // the deepest, red, last
      {"back to front", D3DXSPRITE_SORT_DEPTH_BACKTOFRONT, 0, 255, 0},       // the nearest, green, last
      {"engine flags", kEngineFlags, 255, 0, 0},                             // depth first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SFrame frame = DrawBatch(0xFF000000, c.flags, [&] {
      // Each sprite is 16 by 16, so (72, 72) lies in all three, covering 60-75, 64-79 and 68-83 on
      // both axes. The draw colour alone gives each sprite its colour.
      const D3DXVECTOR3 deep = {60, 60, 0.9f}, nearest = {64, 64, 0.1f}, middle = {68, 68, 0.5f};
      EXPECT_EQ(D3D_OK, m_pSprite->Draw(white, nullptr, nullptr, &deep, 0xFFFF0000));
      EXPECT_EQ(D3D_OK, m_pSprite->Draw(other, nullptr, nullptr, &nearest, 0xFF00FF00));
      EXPECT_EQ(D3D_OK, m_pSprite->Draw(white, nullptr, nullptr, &middle, 0xFF0000FF));
    });
    EXPECT_PIXEL(frame, 72, 72, c.r, c.g, c.b, 0);
  }
  white->Release();
  other->Release();
}

TEST_F(Sprites, PositionsAreRenderTargetPixelsClippedToTheViewport) {
  IDirect3DTexture9* texture = MakeTexture(16, 16, D3DFMT_X8R8G8B8, {0xFFFFFFFF});
  // The viewport covers x 64-191 and y 48-143.
  const D3DVIEWPORT9 viewport = {64, 48, 128, 96, 0.0f, 1.0f};
  // The clear runs before SetViewport so that it is not limited to the new viewport, and the
  // pixels checked outside it are black.
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0));
  ASSERT_EQ(D3D_OK, m_pDevice->SetViewport(&viewport));
  // Positions are not moved by the viewport origin: the sprite drawn at (100, 50) is checked at
  // pixel (100, 50), not (164, 98).
  const SFrame frame = DrawBatch(0xFF000000, kEngineFlags, [&] {
    const D3DXVECTOR3 inside = {100, 50, 0}, outside = {10, 10, 0}, across = {184, 130, 0};
    EXPECT_EQ(D3D_OK, m_pSprite->Draw(texture, nullptr, nullptr, &inside, 0xFFFFFFFF));
    EXPECT_EQ(D3D_OK, m_pSprite->Draw(texture, nullptr, nullptr, &outside, 0xFFFFFFFF));
    EXPECT_EQ(D3D_OK, m_pSprite->Draw(texture, nullptr, nullptr, &across, 0xFFFFFFFF));
  });
  EXPECT_PIXEL(frame, 100, 50, 255, 255, 255, 0);
  // (115, 65) is the sprite's last pixel, so all 16 by 16 pixels are drawn inside the viewport.
  EXPECT_PIXEL(frame, 115, 65, 255, 255, 255, 0);
  // (188, 135) is inside both the third sprite and the viewport; the sprite's columns from 192 on
  // are cut.
  EXPECT_PIXEL(frame, 188, 135, 255, 255, 255, 0);
  // The sprite at (10, 10) lies wholly outside the viewport.
  EXPECT_PIXEL(frame, 15, 15, 0, 0, 0, 0);
  EXPECT_PIXEL(frame, 196, 135, 0, 0, 0, 0);  // right of the viewport
  texture->Release();
}

TEST_F(Sprites, ExtremeSourceRectanglesSpanTheirFullWidth) {
  // Right minus left of this rectangle is 2^32 - 1: a sprite reaching far past the screen, not
  // one of a wrapped-around width of -1.
  IDirect3DTexture9* texture = MakeTexture(4, 4, D3DFMT_X8R8G8B8, {0xFFFF0000});
  const RECT source = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  const SFrame frame = DrawBatch(0xFF000000, kEngineFlags, [&] {
    const D3DXVECTOR3 position = {20, 30, 0};
    EXPECT_EQ(D3D_OK, m_pSprite->Draw(texture, &source, nullptr, &position, 0xFFFFFFFF));
  });
  EXPECT_PIXEL(frame, 21, 31, 255, 0, 0, 0);
  EXPECT_PIXEL(frame, frame.width - 2, frame.height - 2, 255, 0, 0, 0);
  // (10, 10) is above and left of the position, so the sprite must not reach it.
  EXPECT_PIXEL(frame, 10, 10, 0, 0, 0, 0);
  texture->Release();
}

TEST_F(Sprites, BatchMisuseIsRejectedAndReferencesAreKept) {
  IDirect3DTexture9* texture = MakeTexture(8, 8, D3DFMT_A8R8G8B8, {0xFFFFFFFF});
  const D3DXVECTOR3 position = {0, 0, 0};
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pSprite->Draw(texture, nullptr, nullptr, &position, 0xFFFFFFFF)) << "not begun";
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pSprite->End());
  ASSERT_EQ(D3D_OK, m_pSprite->Begin(kEngineFlags));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pSprite->Begin(kEngineFlags)) << "begun twice";
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pSprite->Draw(nullptr, nullptr, nullptr, &position, 0xFFFFFFFF));
  ASSERT_EQ(D3D_OK, m_pSprite->Draw(texture, nullptr, nullptr, &position, 0xFFFFFFFF));
  // The batch keeps a queued texture alive until it is drawn.
  EXPECT_EQ(1u, texture->Release());
  EXPECT_EQ(D3D_OK, m_pSprite->End());

  // The fixture's single reference plus this one makes 2; releasing it must return 1 so TearDown's
  // final Release reaches 0.
  EXPECT_EQ(2u, m_pSprite->AddRef());
  EXPECT_EQ(1u, m_pSprite->Release());
  // The sentinel is non-null, so the check below shows that a failed create writes null to its
  // output.
  ID3DXSprite* none = reinterpret_cast<ID3DXSprite*>(1);
  EXPECT_EQ(D3DERR_INVALIDCALL, D3DXCreateSprite(nullptr, &none));
  EXPECT_EQ(nullptr, none);
}

// Pre-transformed, textured vertex for the device's own draws around a batch.
struct STexVertex {
  // Matches the declaration below: a FLOAT4 pre-transformed position at offset 0 and a FLOAT2
  // texture coordinate at offset 16.
  float x, y, z, rhw, u, v;
};

// The batch sets GL state of its own (program, texture unit 0, sampler, blending, depth) and puts
// none of it back; the device's draws afterwards must still get theirs.
TEST_F(Sprites, DeviceDrawsAfterABatchKeepTheirOwnState) {
  IDirect3DTexture9* red = MakeTexture(8, 8, D3DFMT_A8R8G8B8, {0xFFFF0000});
  IDirect3DTexture9* white = MakeTexture(8, 8, D3DFMT_A8R8G8B8, {0xFFFFFFFF});
  // Squares at x 0-39 (near), 100-139 (near) and 100-139 again (far, so hidden by the second).
  const auto square = [](float left, float z) {
    // The half-pixel shift makes each square cover columns left to left + 39 and rows 0 to 39
    // under D3D9's pixel-centre rules; u and v span the whole texture.
    const float l = left - 0.5f, t = -0.5f, r = l + 40, b = t + 40;
    return std::vector<STexVertex>{{l, t, z, 1, 0, 0}, {r, t, z, 1, 1, 0}, {l, b, z, 1, 0, 1}, {r, b, z, 1, 1, 1}};
  };
  std::vector<STexVertex> vertices = square(0, 0.2f);
  // Vertices 4-7 are the near square at x 100 and 8-11 the far one behind it, matching the start
  // vertices 4 and 8 of the later DrawPrimitive calls.
  for (const std::vector<STexVertex>& more : {square(100, 0.2f), square(100, 0.8f)})
    vertices.insert(vertices.end(), more.begin(), more.end());
  IDirect3DVertexBuffer9* buffer = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(UINT(vertices.size() * sizeof(STexVertex)), 0, 0, D3DPOOL_MANAGED,
                                                  &buffer, nullptr));
  void* data = nullptr;
  ASSERT_EQ(D3D_OK, buffer->Lock(0, 0, &data, 0));
  std::memcpy(data, vertices.data(), vertices.size() * sizeof(STexVertex));
  ASSERT_EQ(D3D_OK, buffer->Unlock());
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
      {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &declaration));

  const SFrame frame = Render(0xFF000000, [&] {
    ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(declaration));
    ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, buffer, 0, sizeof(STexVertex)));
    ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(0, red));
    // Culling is off, so the strips draw whichever way their triangles wind.
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    ASSERT_EQ(D3D_OK, m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR));
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    ASSERT_EQ(D3D_OK, m_pSprite->Begin(kEngineFlags));
    const D3DXVECTOR3 position = {50, 50, 0};
    // The sprite at (50, 50) lies between the square at x 0-39 and those at 100-139, so it
    // overlaps none of them.
    EXPECT_EQ(D3D_OK, m_pSprite->Draw(white, nullptr, nullptr, &position, 0x80FFFFFF));
    ASSERT_EQ(D3D_OK, m_pSprite->End());
    // No state is set again after End, so this square depends entirely on what the device had
    // before the batch.
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2));
    ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(0, white));
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 8, 2));
  });
  EXPECT_PIXEL(frame, 20, 20, 255, 0, 0, 3);
  EXPECT_PIXEL(frame, 54, 54, 128, 128, 128, 3);  // the sprite, half blended over black
  // After the batch: stage 0's texture again, not blended, and depth-tested, so the white square
  // behind stays hidden.
  EXPECT_PIXEL(frame, 120, 20, 255, 0, 0, 3);
  declaration->Release();
  buffer->Release();
  red->Release();
  white->Release();
}

} // namespace
