// Textures of the Direct3D 9 stand-in: creation rules, levels, locks, references, texture
// stages, generated mipmaps, and texels kept in the precision of their format.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "TexturesFixture.h"
#include "d3d9.h"
#include "d3d9sim.h"
#include "d3dx9.h"
#include "device.h"
#include "textures.h"

namespace {

using Textures = TexturesFixture;

// ---- creation ----------------------------------------------------------------------------------

TEST_F(Textures, CreationFollowsUsageAndPoolRules) {
  const struct {
    const char* what;
    UINT width, height, levels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT result;
    DWORD levelCount;
  } cases[] = {
      {"full chain", 64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK, 7},
      {"three levels", 64, 32, 3, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, D3D_OK, 3},
      {"generated levels show as one", 64, 32, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3D_OK, 1},
      {"dynamic", 100, 60, 1, D3DUSAGE_DYNAMIC, D3DFMT_A1R5G5B5, D3DPOOL_DEFAULT, D3D_OK, 1},
      {"render target", 100, 60, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3D_OK, 1},
      {"every engine format", 16, 16, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, D3D_OK, 1},
      {"alpha only", 16, 16, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, D3D_OK, 1},
      {"dynamic outside the default pool", 64, 64, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL, 0},
      {"render target outside the default pool", 64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL, 0},
      {"dynamic render target", 64, 64, 1, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
       D3DPOOL_DEFAULT, D3DERR_INVALIDCALL, 0},
      {"system memory pool", 64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL, 0},
      {"more levels than the chain", 64, 32, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},
      {"generated with several levels", 64, 32, 2, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL, 0},
      {"depth format", 64, 64, 1, 0, D3DFMT_D24S8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},
      {"no width", 0, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL, 0},
  };
  for (const auto& c : cases) {
    // The pointer starts as a non-null dummy value, so a failing case proves CreateTexture wrote
    // nullptr into it.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(c.result, m_pDevice->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool, &texture,
                                                 nullptr))
        << c.what;
    if (c.result != D3D_OK) {
      EXPECT_EQ(nullptr, texture) << c.what;
      continue;
    }
    ASSERT_NE(nullptr, texture) << c.what;
    // 64 x 32 with 0 levels gives a chain of 7, with the larger side going 64, 32, 16, 8, 4, 2, 1.
    // An AUTOGENMIPMAP texture reports one level. Asking for 8 levels on 64 x 32, or for 2 with
    // AUTOGENMIPMAP, is refused.
    EXPECT_EQ(c.levelCount, texture->GetLevelCount()) << c.what;
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, texture->GetLevelDesc(0, &desc)) << c.what;
    EXPECT_EQ(c.format, desc.Format) << c.what;
    EXPECT_EQ(c.pool, desc.Pool) << c.what;
    EXPECT_EQ(c.usage, desc.Usage) << c.what;
    EXPECT_EQ(D3DRTYPE_SURFACE, desc.Type) << c.what;
    EXPECT_EQ(c.width, desc.Width) << c.what;
    EXPECT_EQ(c.height, desc.Height) << c.what;
    // The level one past the last is always invalid.
    EXPECT_EQ(D3DERR_INVALIDCALL, texture->GetLevelDesc(c.levelCount, &desc)) << c.what;
    // A return of 0 shows the test held the only reference.
    EXPECT_EQ(0u, texture->Release()) << c.what;
  }
}

TEST_F(Textures, LevelsHalveDownToOneTexel) {
  IDirect3DTexture9* texture = nullptr;
  // 0 levels asks for the whole chain. Each level halves both sides, dropping any fraction and
  // never going below 1: 6 becomes 3, then 1, and stays 1 while 100 goes down to 1 over 7 levels.
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(100, 6, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  const UINT expected[][2] = {{100, 6}, {50, 3}, {25, 1}, {12, 1}, {6, 1}, {3, 1}, {1, 1}};
  ASSERT_EQ(7u, texture->GetLevelCount());
  for (UINT level = 0; level < 7; ++level) {
    D3DSURFACE_DESC desc;
    ASSERT_EQ(D3D_OK, texture->GetLevelDesc(level, &desc));
    EXPECT_EQ(expected[level][0], desc.Width) << "level " << level;
    EXPECT_EQ(expected[level][1], desc.Height) << "level " << level;
  }
  texture->Release();
}

TEST_F(Textures, SizesMustSuitTheAdapterCaps) {
  // Copies the default adapter and limits it to 256 texels and to square powers of two. The cases
  // expect CreateTexture to check sizes against these caps.
  d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
  adapter.halCaps.MaxTextureWidth = adapter.halCaps.MaxTextureHeight = 256;
  adapter.halCaps.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY;
  d3d9sim::SetAdapter(adapter);
  const struct {
    UINT width, height;
    HRESULT result;
  } cases[] = {
      {128, 128, D3D_OK},
      {256, 256, D3D_OK},
      {512, 512, D3DERR_INVALIDCALL},  // above the maximum
      {100, 100, D3DERR_INVALIDCALL},  // not a power of two
      {128, 64, D3DERR_INVALIDCALL},   // not square
  };
  for (const auto& c : cases) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(c.result, m_pDevice->CreateTexture(c.width, c.height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                                 nullptr))
        << c.width << " x " << c.height;
    // A failed call may leave texture null, so only textures that were created are released.
    if (texture) texture->Release();
  }
}

TEST_F(Textures, DefaultPoolTexturesCountAgainstTheVideoMemoryBudget) {
  // The budget is measured on top of what is already in use, so memory the fixture holds does not
  // upset the sums.
  const uint64_t before = d3d9sim::VideoMemoryInUse();
  d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
  // 256 x 256 x 4 is 262144 bytes, or 256 KiB, so 300 KiB holds one such texture but not two.
  adapter.videoMemoryBytes = before + 300 * 1024;  // room for one 256 x 256 x 4 texture, not two
  d3d9sim::SetAdapter(adapter);

  IDirect3DTexture9* first = nullptr;
  IDirect3DTexture9* second = nullptr;
  IDirect3DTexture9* managed = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(256, 256, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &first,
                                             nullptr));
  EXPECT_EQ(before + 256 * 256 * 4, d3d9sim::VideoMemoryInUse());
  // A second default-pool texture would need 512 KiB in all, so it fails and the out pointer stays
  // null.
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, m_pDevice->CreateTexture(256, 256, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                                              D3DPOOL_DEFAULT, &second, nullptr));
  EXPECT_EQ(nullptr, second);
  // The managed pool lives in system memory as far as the budget is concerned.
  EXPECT_EQ(D3D_OK, m_pDevice->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr));
  first->Release();
  managed->Release();
  // Releasing both textures hands back the 256 KiB that the default-pool one was charged.
  EXPECT_EQ(before, d3d9sim::VideoMemoryInUse());
}

TEST_F(Textures, InjectedFaultFailsTheNextCreationOnly) {
  for (HRESULT fault : {E_OUTOFMEMORY, D3DERR_OUTOFVIDEOMEMORY}) {
    d3d9sim::FailNext(d3d9sim::ECall::kCreateTexture, fault);
    IDirect3DTexture9* texture = nullptr;
    // The injected result comes back unchanged and the out pointer stays null. The very next call
    // succeeds, so each fault is used once.
    EXPECT_EQ(fault, m_pDevice->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    EXPECT_EQ(nullptr, texture);
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    texture->Release();
  }
}

// ---- references ----------------------------------------------------------------------------

TEST_F(Textures, TexturesSurfacesAndStagesHoldReferences) {
  // AddRef returns the new count, so subtracting 1 gives the count before the test's own
  // reference, which Release then gives back.
  const ULONG deviceRefs = m_pDevice->AddRef() - 1;
  m_pDevice->Release();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  // AddRef's result includes its own reference, so the texture's hold on the device shows as the
  // second one added.
  EXPECT_EQ(deviceRefs + 2, m_pDevice->AddRef()) << "a texture holds its device";
  m_pDevice->Release();

  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3D_OK, texture->GetSurfaceLevel(0, &surface));
  // A one-level texture has no level 1.
  EXPECT_EQ(D3DERR_INVALIDCALL, texture->GetSurfaceLevel(1, &surface));
  // The count of 3 is the application's reference, the surface's reference and this AddRef.
  EXPECT_EQ(3u, texture->AddRef()) << "the surface holds its texture";
  texture->Release();

  ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(3, texture));
  EXPECT_EQ(D3D_OK, m_pDevice->SetTexture(3, texture)) << "setting it again adds nothing";
  // The count is still 3 after two SetTexture calls, so the stage adds no reference.
  EXPECT_EQ(3u, texture->AddRef()) << "the stage keeps its texture without counting";
  texture->Release();
  // Stages run from 0 to 15, so 16 is refused.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetTexture(16, texture));
  EXPECT_EQ(texture, static_cast<d3d9impl::CDevice*>(m_pDevice)->StageTexture(3));
  // StageGLTexture gives the GL texture name bound on the stage, which is nonzero while a texture
  // is set.
  EXPECT_NE(0u, static_cast<d3d9impl::CDevice*>(m_pDevice)->StageGLTexture(3));

  // Releasing the application's references keeps it alive on the stage alone.
  EXPECT_EQ(1u, texture->Release());
  D3DSURFACE_DESC desc;
  EXPECT_EQ(D3D_OK, surface->GetDesc(&desc));
  EXPECT_EQ(8u, desc.Width);
  // Releasing the surface drops the last counted reference, after which the device count shows the
  // texture's hold is gone.
  EXPECT_EQ(0u, surface->Release());
  EXPECT_EQ(deviceRefs + 1, m_pDevice->AddRef()) << "the texture gave its device reference back";
  m_pDevice->Release();
  EXPECT_NE(0u, static_cast<d3d9impl::CDevice*>(m_pDevice)->StageGLTexture(3)) << "still bound";
  // Setting nullptr on the stage clears it to GL name 0.
  EXPECT_EQ(D3D_OK, m_pDevice->SetTexture(3, nullptr));
  EXPECT_EQ(0u, static_cast<d3d9impl::CDevice*>(m_pDevice)->StageGLTexture(3));
}

TEST_F(Textures, ResetEmptiesTheStages) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(0, texture));
  // Reset with the fixture's windowed parameters empties stage 0, so the device no longer lists
  // the texture there.
  D3DPRESENT_PARAMETERS pp = Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24S8, kWidth, kHeight);
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  EXPECT_EQ(nullptr, static_cast<d3d9impl::CDevice*>(m_pDevice)->StageTexture(0));
  // A count of 0 shows that the reset left no other reference behind.
  EXPECT_EQ(0u, texture->Release());
}

// ---- locks ---------------------------------------------------------------------------------

TEST_F(Textures, LocksFollowDirect3DRules) {
  IDirect3DTexture9* managed = nullptr;
  IDirect3DTexture9* generated = nullptr;
  IDirect3DTexture9* staticDefault = nullptr;
  IDirect3DTexture9* target = nullptr;
  // Only this two-level R8G8B8 texture, 3 bytes per texel, can be locked; the other three are the
  // kinds that refuse locks.
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(20, 10, 2, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &managed, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(32, 32, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             &generated, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &staticDefault, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                             &target, nullptr));
  D3DLOCKED_RECT locked;
  const RECT inside = {2, 3, 12, 7};
  ASSERT_EQ(D3D_OK, managed->LockRect(0, &locked, nullptr, 0));
  // The pitch may include padding but always holds at least 20 texels of 3 bytes.
  EXPECT_GE(locked.Pitch, 20 * 3);
  uint8_t* const whole = static_cast<uint8_t*>(locked.pBits);
  // A level holds one lock at a time, while another level can be locked on its own.
  EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, nullptr, 0)) << "locked twice";
  EXPECT_EQ(D3D_OK, managed->LockRect(1, &locked, nullptr, 0)) << "another level is free";
  EXPECT_EQ(D3D_OK, managed->UnlockRect(1));
  EXPECT_EQ(D3D_OK, managed->UnlockRect(0));
  EXPECT_EQ(D3DERR_INVALIDCALL, managed->UnlockRect(0)) << "not locked";

  // A rectangle's lock points at its top-left texel, rows a pitch apart.
  ASSERT_EQ(D3D_OK, managed->LockRect(0, &locked, &inside, 0));
  // For rectangle {2, 3, 12, 7} the pointer moves 3 rows of Pitch bytes plus 2 texels of 3 bytes.
  // The test relies on the level's memory not moving between locks.
  EXPECT_EQ(whole + 3 * locked.Pitch + 2 * 3, static_cast<uint8_t*>(locked.pBits));
  EXPECT_EQ(D3D_OK, managed->UnlockRect(0));

  // Each rectangle is refused: the right edge passes the width of 20, the left is negative, the
  // width is zero, or left is past right.
  const RECT outside[] = {{0, 0, 21, 10}, {-1, 0, 5, 5}, {5, 5, 5, 6}, {6, 5, 5, 6}};
  for (const RECT& r : outside)
    EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, &r, 0)) << r.left << "," << r.top << "," << r.right
                                                                          << "," << r.bottom;
  EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(2, &locked, nullptr, 0)) << "no such level";
  // An AUTOGENMIPMAP texture's lower levels cannot be locked. A default-pool texture without
  // DYNAMIC, and a render target, cannot be locked at all.
  EXPECT_EQ(D3DERR_INVALIDCALL, generated->LockRect(1, &locked, nullptr, 0)) << "generated levels are GL's";
  EXPECT_EQ(D3DERR_INVALIDCALL, staticDefault->LockRect(0, &locked, nullptr, 0));
  EXPECT_EQ(D3DERR_INVALIDCALL, target->LockRect(0, &locked, nullptr, 0));

  // What is written comes back, through the surface as through the texture.
  IDirect3DSurface9* surface = nullptr;
  ASSERT_EQ(D3D_OK, managed->GetSurfaceLevel(0, &surface));
  // The surface's lock covers level 0, so a texture lock on that level fails until the surface
  // unlocks.
  ASSERT_EQ(D3D_OK, surface->LockRect(&locked, &inside, 0));
  std::memcpy(locked.pBits, "\x11\x22\x33", 3);
  EXPECT_EQ(D3DERR_INVALIDCALL, managed->LockRect(0, &locked, nullptr, 0)) << "the surface holds the lock";
  EXPECT_EQ(D3D_OK, surface->UnlockRect());
  // The three bytes written at texel (2, 3) read back as one value with the first byte lowest.
  EXPECT_EQ(0x332211u, ReadTexel(managed, 0, 2, 3));
  surface->Release();

  // Now that the surface is released, each texture's only reference is the test's.
  for (IDirect3DTexture9* t : {managed, generated, staticDefault, target}) EXPECT_EQ(0u, t->Release());
}

// ---- what is sampled ---------------------------------------------------------------------------

// Reads a level of the GL texture as RGBA bytes (what shaders sample, swizzles aside).
std::vector<uint8_t> ReadGLLevel(IDirect3DDevice9* device, IDirect3DBaseTexture9* texture, int level, int* width,
                                 int* height) {
  // GL calls act on the current context, so the device's context is made current first.
  static_cast<d3d9impl::CDevice*>(device)->MakeCurrent();
  GLint previous = 0;
  // The previous binding is saved and restored at the end, so the device's GL state is left as it
  // was found.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, d3d9impl::GLTextureOf(texture));
  // The sizes come from GL, so the buffer matches the level as GL holds it; level 0 is the top
  // level.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, height);
  std::vector<uint8_t> rgba(size_t(*width) * size_t(*height) * 4);
  // Rows are packed with no padding, so the read fills exactly width x height x 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, GLuint(previous));
  return rgba;
}

TEST_F(Textures, GeneratedMipmapsFollowTheTopLevel) {
  // A one-texel checkerboard averages to grey in every smaller level.
  std::vector<uint32_t> checker(64 * 64);
  // A texel is white when x + y is odd, so texel (0, 0) is black and texel (1, 0) is white.
  for (int i = 0; i < 64 * 64; ++i) checker[i] = ((i % 64) + (i / 64)) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(64, 64, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                             &texture, nullptr));
  D3DLOCKED_RECT locked;
  ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
  for (int y = 0; y < 64; ++y) std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &checker[y * 64], 256);
  ASSERT_EQ(D3D_OK, texture->UnlockRect(0));

  int width = 0, height = 0;
  std::vector<uint8_t> top = ReadGLLevel(m_pDevice, texture, 0, &width, &height);
  ASSERT_EQ(64, width);
  // Byte 0 is the red of texel (0, 0) and byte 4 is the red of texel (1, 0).
  EXPECT_EQ(0, top[0]);
  EXPECT_EQ(255, top[4]);
  // Each 2 x 2 block holds two black and two white texels, so every generated level averages near
  // 128. Levels 1, 3 and 6 are 32, 8 and 1 wide.
  for (int level : {1, 3, 6}) {
    std::vector<uint8_t> small = ReadGLLevel(m_pDevice, texture, level, &width, &height);
    EXPECT_EQ(64 >> level, width);
    ASSERT_FALSE(small.empty());
    EXPECT_NEAR(128, small[0], 2) << "level " << level;
    // small.size() - 4 is the last texel's red channel; at level 6 it is the same texel as
    // small[0].
    EXPECT_NEAR(128, small[small.size() - 4], 2) << "level " << level;
  }

  // A change of the top level reaches the smallest one.
  const RECT all = {0, 0, 64, 64};
  // Locks the whole level through a rectangle. The smallest level must show the new colour once
  // this unlock is done.
  ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, &all, 0));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, "\x00\x00\xFF\xFF", 4);
  ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
  std::vector<uint8_t> smallest = ReadGLLevel(m_pDevice, texture, 6, &width, &height);
  EXPECT_EQ(255, smallest[0]);
  EXPECT_EQ(0, smallest[1]);
  EXPECT_EQ(0, smallest[2]);
  texture->Release();
}

// Every smaller level of a generated chain averages the texels above it channel by channel, in
// the format's own precision: columns of two texels alternating on an 8 x 4 texture, down to 1 x 1
// through a level one texel high.
TEST_F(Textures, GeneratedMipmapsAverageEachChannelOfEveryFormat) {
  // Worked averages for the table. In R5G6B5, red values 31 and 0 average 15.5, kept as 16 of 31;
  // GL widens that to 16 * 255 / 31, about 132. In A8R8G8B8, alphas 255 and 128 give about 192. In
  // A4R4G4B4, 15 and 0 give 8 of 15, and 8 * 17 = 136.
  const struct {
    D3DFORMAT format;
    UINT bytes;
    uint32_t a, b;                // the two texels, in the format's layout
    std::array<int, 4> average;   // the smaller levels' texels as GL reads them back in RGBA
  } cases[] = {
      {D3DFMT_A8R8G8B8, 4, 0xFF000000, 0x80FFFFFF, {128, 128, 128, 192}},
      {D3DFMT_X8R8G8B8, 4, 0xFFFF0000, 0xFF0000FF, {128, 0, 128, 255}},
      {D3DFMT_R8G8B8, 3, 0xFF0000, 0x00FF00, {128, 128, 0, 255}},
      {D3DFMT_R5G6B5, 2, 0xF800, 0x001F, {132, 0, 132, 255}},          // 16 of 31
      {D3DFMT_A1R5G5B5, 2, 0xFFFF, 0x0000, {132, 132, 132, 255}},      // half of the 1-bit alpha rounds up
      {D3DFMT_A4R4G4B4, 2, 0xFF00, 0x00FF, {136, 136, 136, 136}},      // 8 of 15
      {D3DFMT_L8, 1, 0x00, 0xFF, {128, 0, 0, 255}},
  };
  // Each format gets its own texture, and SCOPED_TRACE tags any failure with the format's number.
  for (const auto& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 4, 0, D3DUSAGE_AUTOGENMIPMAP, c.format, D3DPOOL_MANAGED, &texture,
                                               nullptr));
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        // Even columns get a and odd columns get b, so every 2 x 2 block of level 0 holds two of
        // each.
        const uint32_t texel = x % 2 ? c.b : c.a;
        // Copies the first c.bytes bytes of texel as they lie in memory into the texel's place in
        // the row.
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * int(c.bytes), &texel, c.bytes);
      }
    ASSERT_EQ(D3D_OK, texture->UnlockRect(0));
    // Level sizes are 8 x 4, 4 x 2, 2 x 1 and 1 x 1. Row 0 is never read, because level 0 is
    // written rather than generated.
    const int sizes[4][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    for (int level = 1; level < 4; ++level) {
      int width = 0, height = 0;
      const std::vector<uint8_t> texels = ReadGLLevel(m_pDevice, texture, level, &width, &height);
      EXPECT_EQ(sizes[level][0], width) << "level " << level;
      EXPECT_EQ(sizes[level][1], height) << "level " << level;
      // Every texel of every checked level must show the same average, with a tolerance of 2 for
      // rounding.
      for (size_t i = 0; i + 4 <= texels.size(); i += 4)
        for (int channel = 0; channel < 4; ++channel)
          EXPECT_NEAR(c.average[size_t(channel)], texels[i + size_t(channel)], 2)
              << "level " << level << " texel " << i / 4 << " channel " << channel;
    }
    texture->Release();
  }
}

// Pre-transformed, textured vertex, drawn with texture stage 0 in its initial setting.
struct STexVertex {
  // The offsets match DrawSquare's declaration: x, y, z and rhw fill bytes 0 to 15 as POSITIONT,
  // and u, v start at byte 16.
  float x, y, z, rhw, u, v;
};

class TextureSampling : public TexturesFixture {
protected:
  // Draws `texture` from stage 0 over the square of pixels [left, left + size) x [top, top + size)
  // with the given filters, and returns the frame.
  SFrame DrawSquare(IDirect3DTexture9* texture, DWORD minFilter, DWORD mipFilter, DWORD magFilter, float left,
                    float top, float size) {
    // Direct3D's pixel centres are whole numbers: pixel i spans i - 0.5 to i + 0.5.
    const float l = left - 0.5f, t = top - 0.5f, r = l + size, b = t + size;
    // Four corners in strip order: top-left, top-right, bottom-left, bottom-right. Texture
    // coordinates run from 0 to 1 across the square, with z 0.5 and rhw 1 at every corner.
    const STexVertex square[4] = {{l, t, 0.5f, 1, 0, 0}, {r, t, 0.5f, 1, 1, 0}, {l, b, 0.5f, 1, 0, 1}, {r, b, 0.5f, 1, 1, 1}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    EXPECT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizeof(square), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr));
    void* data = nullptr;
    EXPECT_EQ(D3D_OK, buffer->Lock(0, 0, &data, 0));
    std::memcpy(data, square, sizeof(square));
    EXPECT_EQ(D3D_OK, buffer->Unlock());
    // POSITIONT marks positions as already transformed, so x and y are pixel coordinates.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &declaration));
    // The fixture's Render clears to grey 64, runs the lambda within the frame and returns the
    // pixels.
    const SFrame frame = Render(D3DCOLOR_XRGB(0x40, 0x40, 0x40), [&] {
      EXPECT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(declaration));
      EXPECT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, buffer, 0, sizeof(STexVertex)));
      EXPECT_EQ(D3D_OK, m_pDevice->SetTexture(0, texture));
      // Culling is off, so the strip's winding never hides it.
      EXPECT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
      EXPECT_EQ(D3D_OK, m_pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter));
      EXPECT_EQ(D3D_OK, m_pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, mipFilter));
      EXPECT_EQ(D3D_OK, m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter));
      EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    });
    // The declaration and buffer are released only after the frame has been read back.
    declaration->Release();
    buffer->Release();
    return frame;
  }
};

TEST_F(TextureSampling, MagnificationFilterPointPicksATexelLinearBlends) {
  // 2 x 2 black and white, magnified 32 times; pixel (32, 16) lies just past the middle of the
  // top row, a quarter texel from the centre of the white texel.
  IDirect3DTexture9* checker = MakeTexture(2, 2, D3DFMT_X8R8G8B8, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000});
  // 64 pixels for 2 texels gives each texel 32 pixels, so pixel (16, 16) lies in the middle of the
  // black top-left texel.
  SFrame frame = DrawSquare(checker, D3DTEXF_POINT, D3DTEXF_NONE, D3DTEXF_POINT, 0, 0, 64);
  EXPECT_PIXEL(frame, 32, 16, 255, 255, 255, 3);
  EXPECT_PIXEL(frame, 16, 16, 0, 0, 0, 3);
  frame = DrawSquare(checker, D3DTEXF_POINT, D3DTEXF_NONE, D3DTEXF_LINEAR, 0, 0, 64);
  // Linear filtering blends black and white at the border between the texels, and the tolerance of
  // 24 allows for where the sample falls.
  EXPECT_PIXEL(frame, 32, 16, 128, 128, 128, 24);
  checker->Release();
}

TEST_F(TextureSampling, MinificationFilterPointPicksATexelLinearBlends) {
  // A one-texel checker at half size: every pixel centre falls on a corner of four texels.
  std::vector<uint32_t> texels(16 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) texels[size_t(y) * 16 + x] = (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000;
  IDirect3DTexture9* checker = MakeTexture(16, 16, D3DFMT_X8R8G8B8, texels);
  // 8 pixels for 16 texels means each pixel covers 2 x 2 texels.
  const SFrame point = DrawSquare(checker, D3DTEXF_POINT, D3DTEXF_NONE, D3DTEXF_POINT, 8, 8, 8);
  const SFrame linear = DrawSquare(checker, D3DTEXF_LINEAR, D3DTEXF_NONE, D3DTEXF_POINT, 8, 8, 8);
  // Pixels 9 to 14 leave out the square's edge pixels.
  for (int y = 9; y < 15; ++y)
    for (int x = 9; x < 15; ++x) {
      const int red = point.At(x, y)[0];
      // Point sampling takes a single texel, so red is near 0 or near 255, never in between.
      EXPECT_TRUE(red <= 3 || red >= 252) << "point sampling blended at (" << x << ", " << y << "): " << red;
      // Linear filtering averages two black and two white texels to about 128.
      EXPECT_PIXEL(linear, x, y, 128, 128, 128, 8);
    }
  checker->Release();
}

TEST_F(TextureSampling, MipFilterChoosesAndBlendsLevels) {
  // Each level one colour: red, green, blue, white, white.
  const uint32_t kLevelColours[5] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF};
  IDirect3DTexture9* levels = nullptr;
  // Five explicit levels of 16, 8, 4, 2 and 1 texels, each filled by hand rather than generated.
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(16, 16, 5, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &levels, nullptr));
  for (UINT level = 0; level < 5; ++level) {
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, levels->LockRect(level, &locked, nullptr, 0));
    // Each level's side is 16 shifted right by the level number.
    const UINT size = 16u >> level;
    for (UINT y = 0; y < size; ++y)
      for (UINT x = 0; x < size; ++x)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4, &kLevelColours[level], 4);
    ASSERT_EQ(D3D_OK, levels->UnlockRect(level));
  }
  // Half size: level 1 exactly.
  // No mip filter: the top level only.
  EXPECT_PIXEL(DrawSquare(levels, D3DTEXF_POINT, D3DTEXF_NONE, D3DTEXF_POINT, 8, 8, 8), 12, 12, 255, 0, 0, 3);
  // An 8-pixel square for 16 texels is a ratio of 2, exactly level 1, so point mip filtering reads
  // green.
  EXPECT_PIXEL(DrawSquare(levels, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 8, 8, 8), 12, 12, 0, 255, 0, 3);
  // 6 pixels for 16 texels: between levels 1 and 2, nearer 1.
  EXPECT_PIXEL(DrawSquare(levels, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, 8, 8, 6), 11, 11, 0, 255, 0, 3);
  // 16 / 6 is about 2.67, a level of log2(2.67), about 1.42. Point mip filtering picks level 1.
  // Linear filtering blends levels 1 and 2 with weights of about 0.58 and 0.42, giving green near
  // 149 and blue near 107, inside the ranges checked below.
  const SFrame blended = DrawSquare(levels, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_POINT, 8, 8, 6);
  const std::array<int, 4> pixel = blended.At(11, 11);
  EXPECT_NEAR(0, pixel[0], 3);
  EXPECT_TRUE(pixel[1] > 128 && pixel[1] < 210) << "green " << pixel[1];
  EXPECT_TRUE(pixel[2] > 45 && pixel[2] < 128) << "blue " << pixel[2];
  levels->Release();
}

} // namespace
