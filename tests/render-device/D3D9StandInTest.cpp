// The Direct3D 9 stand-in on a real (offscreen) window and OpenGL context: the adapter it
// describes, device creation and its failures, loss and Reset, and the pixels it presents.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "D3D9Fixture.h"
#include "d3d9.h"
#include "d3d9sim.h"
#include "gl_context.h"
#include "win32sim.h"

namespace {

// ---- creation ---------------------------------------------------------------------------------

TEST(D3D9Create, AcceptsOnlyTheSdkVersionWithOrWithoutTheDebugBit) {
  // Each case pairs a version passed to Direct3DCreate9 with whether an object must come back: the
  // exact SDK version is accepted with or without the debug flag ORed on, while its neighbours and
  // the flag alone are refused.
  const struct {
    UINT version;
    bool accepted;
  } cases[] = {
      {D3D_SDK_VERSION, true},
      {D3D_SDK_VERSION | D3D_DEBUG_INFO_FLAG, true},
      {D3D_SDK_VERSION - 1, false},
      {D3D_SDK_VERSION + 1, false},
      {D3D_DEBUG_INFO_FLAG, false},
  };
  // A refused version must give null, so the check is only whether a pointer came back, and the
  // version is printed in hex to match how the flag is combined.
  for (const auto& c : cases) {
    IDirect3D9* d3d = Direct3DCreate9(c.version);
    EXPECT_EQ(c.accepted, d3d != nullptr) << "version " << std::hex << c.version;
    if (d3d) {
      // A count of 0 from this one Release means the new object held a single reference, so each
      // accepted creation leaves nothing alive.
      EXPECT_EQ(0u, d3d->Release());
    }
  }
}

// ---- the adapter ------------------------------------------------------------------------------

using D3D9Adapter = D3D9Fixture;

TEST_F(D3D9Adapter, DefaultDescriptionComesFromGlAndTheDisplay) {
  // The default description is what the adapter reports before any test replaces it; the checks
  // below tie the COM queries back to its fields.
  const d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
  EXPECT_FALSE(adapter.description.empty());
  // rfind starting at position 0 only matches at the start, so a result of 0 means the driver
  // string begins with "vela-gl".
  EXPECT_EQ(0u, adapter.driver.rfind("vela-gl", 0)) << adapter.driver;
  // The identifier must not be all zero bytes, and a second DefaultAdapter call must return the
  // same bytes, so it is filled in and repeatable between calls.
  const uint8_t zero[16] = {};
  EXPECT_NE(0, std::memcmp(zero, adapter.identifier, 16));
  EXPECT_EQ(0, std::memcmp(d3d9sim::DefaultAdapter().identifier, adapter.identifier, 16)) << "not stable";

  // The identifier reported through IDirect3D9 must match the description's 16 bytes exactly;
  // DeviceIdentifier is a GUID, compared here as raw memory.
  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(D3D_OK, m_pD3D->GetAdapterIdentifier(0, 0, &id));
  EXPECT_EQ(0, std::memcmp(adapter.identifier, &id.DeviceIdentifier, 16));
  EXPECT_EQ(adapter.description, id.Description);
  EXPECT_STREQ("\\\\.\\DISPLAY1", id.DeviceName);

  // Modes under the X formats only, the 32- and 16-bit lists alike.
  const UINT count = m_pD3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
  // The mode list is shared by the two X formats: X8R8G8B8 and R5G6B5 report the same count, while
  // A8R8G8B8 and X1R5G5B5 report none.
  EXPECT_GT(count, 0u);
  EXPECT_EQ(count, m_pD3D->GetAdapterModeCount(0, D3DFMT_R5G6B5));
  EXPECT_EQ(0u, m_pD3D->GetAdapterModeCount(0, D3DFMT_A8R8G8B8));
  EXPECT_EQ(0u, m_pD3D->GetAdapterModeCount(0, D3DFMT_X1R5G5B5));
  // Every enumerated mode needs a positive size and refresh rate and must report the format it was
  // asked under.
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE mode;
    ASSERT_EQ(D3D_OK, m_pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode));
    EXPECT_GT(mode.Width, 0u);
    EXPECT_GT(mode.Height, 0u);
    EXPECT_GT(mode.RefreshRate, 0u);
    EXPECT_EQ(D3DFMT_X8R8G8B8, mode.Format);
  }
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(D3D_OK, m_pD3D->GetAdapterDisplayMode(0, &desktop));
  EXPECT_EQ(D3DFMT_X8R8G8B8, desktop.Format);
  // A product above 0 needs both the width and the height to be non-zero.
  EXPECT_GT(desktop.Width * desktop.Height, 0u);

  D3DCAPS9 hal, ref;
  ASSERT_EQ(D3D_OK, m_pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &hal));
  ASSERT_EQ(D3D_OK, m_pD3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &ref));
  EXPECT_EQ(D3DDEVTYPE_HAL, hal.DeviceType);
  EXPECT_EQ(D3DDEVTYPE_REF, ref.DeviceType);
  // The HAL device advertises hardware transform and lighting and the REF device does not, which
  // is what lets creation tell the two apart later.
  EXPECT_TRUE(hal.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_FALSE(ref.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  // Neither texture restriction is set, so textures of any size and shape are allowed.
  EXPECT_FALSE(hal.TextureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY));
  EXPECT_GE(hal.MaxTextureWidth, 1024u);  // GL guarantees that much
}

TEST_F(D3D9Adapter, AdvertisesTheDepthFormatsGlRendersWith) {
  const d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
  ASSERT_FALSE(adapter.depthFormats.empty());
  // Candidates cover the usual Direct3D 9 depth formats; each one is either in the description's
  // list or must be refused.
  const D3DFORMAT kCandidates[] = {D3DFMT_D16_LOCKABLE, D3DFMT_D15S1, D3DFMT_D16,     D3DFMT_D32,
                                   D3DFMT_D24S8,        D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D32F_LOCKABLE,
                                   D3DFMT_D24FS8};
  for (D3DFORMAT depth : kCandidates) {
    SCOPED_TRACE(depth);
    const bool advertised =
        std::find(adapter.depthFormats.begin(), adapter.depthFormats.end(), depth) != adapter.depthFormats.end();
    // CheckDeviceFormat on a depth-stencil surface must agree with the description's depthFormats
    // list: D3D_OK when listed, D3DERR_NOTAVAILABLE otherwise.
    const HRESULT check =
        m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth);
    EXPECT_EQ(advertised ? D3D_OK : D3DERR_NOTAVAILABLE, check);
    if (!advertised) continue;
    // What is advertised really makes a device whose depth buffer clears.
    D3DPRESENT_PARAMETERS pp = Windowed(D3DFMT_X8R8G8B8, depth);
    IDirect3DDevice9* device = nullptr;
    // An advertised depth format must really make a device, and its depth buffer must clear, so
    // the list never names a format the device then rejects.
    ASSERT_EQ(D3D_OK, Create(&pp, &device));
    EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
    // Each device is released at once so the next candidate starts with no device holding video
    // memory.
    EXPECT_EQ(0u, device->Release());
  }
}

// A small adapter unlike the default one in every respect the checks look at.
d3d9sim::SAdapterDescription SmallAdapter() {
  // Starting from the default keeps every field not set below, such as the video memory budget, at
  // its default value.
  d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
  adapter.description = "Test adapter";
  adapter.driver = "test driver";
  // Bytes 0xA0 up to 0xAF give each position a distinct value, so a shifted or reordered copy
  // shows up in the byte-by-byte check.
  for (int i = 0; i < 16; ++i) adapter.identifier[i] = uint8_t(0xA0 + i);
  // Two X8R8G8B8 modes and one R5G6B5 mode: counts and indices are per format, so the 16-bit mode
  // is index 0 of its own list though third in this vector.
  adapter.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}};
  adapter.desktopMode = {800, 600, 75, D3DFMT_X8R8G8B8};
  // With the reference rasteriser unavailable, REF caps queries and REF device types must be
  // refused.
  adapter.referenceAvailable = false;
  adapter.backBufferFormats = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};
  adapter.depthFormats = {D3DFMT_D16};
  // Only A8R8G8B8 is a texture format here, so any other texture format check fails.
  adapter.textureFormats = {D3DFMT_A8R8G8B8};
  return adapter;
}

TEST_F(D3D9Adapter, ReplacedDescriptionDrivesModesAndIdentifier) {
  // The fixture's TearDown calls ResetAdapter, so this replacement does not carry over into later
  // tests.
  d3d9sim::SetAdapter(SmallAdapter());

  // Counts come straight from the modes vector filtered by format: 2 for X8R8G8B8, 1 for R5G6B5, 0
  // for a format with no modes, and 0 for adapter 1, since there is only one adapter.
  EXPECT_EQ(2u, m_pD3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8));
  EXPECT_EQ(1u, m_pD3D->GetAdapterModeCount(0, D3DFMT_R5G6B5));
  EXPECT_EQ(0u, m_pD3D->GetAdapterModeCount(0, D3DFMT_X1R5G5B5));
  EXPECT_EQ(0u, m_pD3D->GetAdapterModeCount(1, D3DFMT_X8R8G8B8));
  EXPECT_EQ(1u, m_pD3D->GetAdapterCount());
  D3DDISPLAYMODE mode;
  // Index 1 under X8R8G8B8 is the second matching mode, 800x600 at 75 Hz.
  ASSERT_EQ(D3D_OK, m_pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode));
  EXPECT_EQ(800u, mode.Width);
  EXPECT_EQ(600u, mode.Height);
  EXPECT_EQ(75u, mode.RefreshRate);
  // Index 0 under R5G6B5 is the third entry of the vector, the first one with that format.
  ASSERT_EQ(D3D_OK, m_pD3D->EnumAdapterModes(0, D3DFMT_R5G6B5, 0, &mode));
  EXPECT_EQ(640u, mode.Width);
  EXPECT_EQ(D3DFMT_R5G6B5, mode.Format);
  // An index past the end (2 of 2), a null output and a nonexistent adapter are all invalid calls
  // rather than empty results.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pD3D->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 0, &mode));
  // The desktop mode comes from desktopMode, 800x600, not from the first listed mode, which is
  // 640x480.
  ASSERT_EQ(D3D_OK, m_pD3D->GetAdapterDisplayMode(0, &mode));
  EXPECT_EQ(800u, mode.Width);

  D3DADAPTER_IDENTIFIER9 id;
  ASSERT_EQ(D3D_OK, m_pD3D->GetAdapterIdentifier(0, 0, &id));
  uint8_t bytes[16];
  // The GUID is copied into plain bytes so each position can be compared with 0xA0 + i.
  std::memcpy(bytes, &id.DeviceIdentifier, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0xA0 + i, bytes[i]) << "byte " << i;
  EXPECT_STREQ("Test adapter", id.Description);
  EXPECT_STREQ("test driver", id.Driver);

  D3DCAPS9 caps;
  // referenceAvailable is false, so even the caps query for REF reports not available.
  EXPECT_EQ(D3DERR_NOTAVAILABLE, m_pD3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps));

  // Back to the default description.
  d3d9sim::ResetAdapter();
  // After ResetAdapter the identifier is the default one again and REF caps answer D3D_OK, so the
  // whole description, not just some fields, is restored.
  ASSERT_EQ(D3D_OK, m_pD3D->GetAdapterIdentifier(0, 0, &id));
  EXPECT_EQ(0, std::memcmp(d3d9sim::DefaultAdapter().identifier, &id.DeviceIdentifier, 16));
  EXPECT_EQ(D3D_OK, m_pD3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps));
}

TEST_F(D3D9Adapter, FormatChecksFollowTheDescription) {
  d3d9sim::SetAdapter(SmallAdapter());
  // Full screen needs a display format that has modes and a listed back buffer format; windowed
  // needs the display format to equal the desktop's X8R8G8B8, and then any listed back buffer
  // format will do.
  const struct {
    const char* what;
    D3DDEVTYPE type;
    D3DFORMAT display;
    D3DFORMAT backBuffer;
    BOOL windowed;
    HRESULT expected;
  } deviceTypes[] = {
      {"full screen, listed", D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, FALSE, D3D_OK},
      {"full screen 16-bit", D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE, D3D_OK},
      {"display format without modes", D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_X8R8G8B8, FALSE, D3DERR_NOTAVAILABLE},
      {"back buffer not listed", D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, FALSE, D3DERR_NOTAVAILABLE},
      {"windowed on the desktop format", D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, TRUE, D3D_OK},
      {"windowed on another format", D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE, D3DERR_NOTAVAILABLE},
      {"reference rasteriser withdrawn", D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE, D3DERR_NOTAVAILABLE},
  };
  // Each case prints its label so a failing combination names itself.
  for (const auto& c : deviceTypes)
    EXPECT_EQ(c.expected, m_pD3D->CheckDeviceType(0, c.type, c.display, c.backBuffer, c.windowed)) << c.what;

  // Depth-stencil surfaces follow depthFormats and textures follow textureFormats; a depth format
  // used as a plain texture and a depth-stencil volume are both refused.
  const struct {
    DWORD usage;
    D3DRESOURCETYPE resource;
    D3DFORMAT format;
    HRESULT expected;
  } formats[] = {
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, D3D_OK},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
      {0, D3DRTYPE_TEXTURE, D3DFMT_L8, D3DERR_NOTAVAILABLE},
      {0, D3DRTYPE_TEXTURE, D3DFMT_D16, D3DERR_NOTAVAILABLE},
      {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_VOLUME, D3DFMT_D16, D3DERR_NOTAVAILABLE},
  };
  for (const auto& c : formats)
    EXPECT_EQ(c.expected, m_pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.resource, c.format))
        << "usage " << c.usage << ", resource " << c.resource << ", format " << c.format;

  // Only D16 is a listed depth format, so it matches the X8R8G8B8 target and D24S8 does not.
  EXPECT_EQ(D3D_OK, m_pD3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16));
  EXPECT_EQ(D3DERR_NOTAVAILABLE,
            m_pD3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8));
}

// ---- device creation ----------------------------------------------------------------------------

using D3D9Device = D3D9Fixture;

TEST_F(D3D9Device, WindowedCreationFillsInWhatDirect3DFillsIn) {
  // A back buffer format of D3DFMT_UNKNOWN and a count of 0 ask creation to choose; Direct3D
  // writes its choices back into the parameters, which the checks read.
  D3DPRESENT_PARAMETERS pp = Windowed(D3DFMT_UNKNOWN);
  pp.BackBufferCount = 0;
  ASSERT_EQ(D3D_OK, Create(&pp, &m_pDevice));
  EXPECT_EQ(UINT(kClientWidth), pp.BackBufferWidth);
  EXPECT_EQ(UINT(kClientHeight), pp.BackBufferHeight);
  EXPECT_EQ(1u, pp.BackBufferCount);
  // Windowed creation takes the desktop format, X8R8G8B8, for the unknown back buffer format.
  EXPECT_EQ(D3DFMT_X8R8G8B8, pp.BackBufferFormat);  // the desktop's

  // The initial viewport covers the whole back buffer, here the 64x48 client area.
  D3DVIEWPORT9 viewport;
  ASSERT_EQ(D3D_OK, m_pDevice->GetViewport(&viewport));
  EXPECT_EQ(UINT(kClientWidth), viewport.Width);
  EXPECT_EQ(UINT(kClientHeight), viewport.Height);
}

TEST_F(D3D9Device, InvalidCreationsFailWithoutLeakingAnything) {
  // notAWindow serves as a handle that is not a window and, through its address, as a non-null
  // value to preset the output pointer with.
  int notAWindow = 0;
  const struct {
    const char* what;
    // Each change edits one thing of an otherwise valid creation: the parameters, the creation
    // flags or the device type.
    std::function<void(D3DPRESENT_PARAMETERS*, DWORD*, D3DDEVTYPE*)> change;
    HRESULT expected;
  } cases[] = {
      {"not a window", [&](D3DPRESENT_PARAMETERS* pp, DWORD*, D3DDEVTYPE*) { pp->hDeviceWindow = reinterpret_cast<HWND>(&notAWindow); },
       D3DERR_INVALIDCALL},
      {"unsupported back buffer", [](D3DPRESENT_PARAMETERS* pp, DWORD*, D3DDEVTYPE*) { pp->BackBufferFormat = D3DFMT_A2B10G10R10; },
       D3DERR_NOTAVAILABLE},
      {"unsupported depth", [](D3DPRESENT_PARAMETERS* pp, DWORD*, D3DDEVTYPE*) { pp->AutoDepthStencilFormat = D3DFMT_D15S1; },
       D3DERR_NOTAVAILABLE},
      {"full screen size without a mode",
       [](D3DPRESENT_PARAMETERS* pp, DWORD*, D3DDEVTYPE*) {
         // 123x45 matches none of the adapter's modes, so a full-screen device of that size must
         // be refused.
         pp->Windowed = FALSE;
         pp->BackBufferWidth = 123;
         pp->BackBufferHeight = 45;
       },
       D3DERR_NOTAVAILABLE},
      {"multisampling", [](D3DPRESENT_PARAMETERS* pp, DWORD*, D3DDEVTYPE*) { pp->MultiSampleType = D3DMULTISAMPLE_TYPE(4); },
       D3DERR_INVALIDCALL},
      {"no vertex processing", [](D3DPRESENT_PARAMETERS*, DWORD* flags, D3DDEVTYPE*) { *flags = 0; }, D3DERR_INVALIDCALL},
      {"hardware vertex processing on the reference rasteriser",
       [](D3DPRESENT_PARAMETERS*, DWORD*, D3DDEVTYPE* type) { *type = D3DDEVTYPE_REF; }, D3DERR_INVALIDCALL},
  };
  // Each case starts again from valid windowed parameters, HAL and hardware vertex processing, so
  // exactly one thing is wrong at a time.
  for (const auto& c : cases) {
    D3DPRESENT_PARAMETERS pp = Windowed();
    DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    c.change(&pp, &flags, &type);
    // The output starts as a non-null pointer, so the next check proves that a failed creation
    // writes null rather than leaving the old value.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(&notAWindow);
    EXPECT_EQ(c.expected, Create(&pp, &device, flags, type)) << c.what;
    EXPECT_EQ(nullptr, device) << c.what;
    // No video memory stays reserved after any failure, whatever step it failed at.
    EXPECT_EQ(0u, d3d9sim::VideoMemoryInUse()) << c.what;
  }
  D3DPRESENT_PARAMETERS pp = Windowed();
  // A null parameter block and a null output pointer are both invalid calls.
  EXPECT_EQ(D3DERR_INVALIDCALL, Create(nullptr, &m_pDevice));
  EXPECT_EQ(D3DERR_INVALIDCALL, Create(&pp, nullptr));
  // Only the fixture's reference is left.
  m_pD3D->AddRef();
  EXPECT_EQ(1u, m_pD3D->Release());
}

TEST_F(D3D9Device, TooManyBackBuffersLowersTheCountAndFails) {
  D3DPRESENT_PARAMETERS pp = Windowed();
  // Asking for 4 back buffers fails, but the call writes the highest count it allows, 3, back into
  // the parameters.
  pp.BackBufferCount = 4;
  EXPECT_EQ(D3DERR_INVALIDCALL, Create(&pp, &m_pDevice));
  EXPECT_EQ(3u, pp.BackBufferCount);
  EXPECT_EQ(nullptr, m_pDevice);
  // The lowered parameters are accepted as they are, by CreateDevice and by Reset.
  ASSERT_EQ(D3D_OK, Create(&pp, &m_pDevice));
  pp.BackBufferCount = 5;
  // Reset follows the same rule as creation: 5 is refused and lowered to 3, and the lowered
  // parameters are then accepted.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&pp));
  EXPECT_EQ(3u, pp.BackBufferCount);
  EXPECT_EQ(D3D_OK, m_pDevice->Reset(&pp));
}

TEST_F(D3D9Device, BackBuffersCountAgainstTheVideoMemoryBudget) {
  // 64x48 pixels, two 32-bit back buffers and a 32-bit depth buffer.
  const uint64_t bytes = 64 * 48 * (4 * 2 + 4);
  d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
  // One byte short of what the device needs makes creation fail with out-of-video-memory and
  // reserve nothing.
  adapter.videoMemoryBytes = bytes - 1;
  d3d9sim::SetAdapter(adapter);
  D3DPRESENT_PARAMETERS pp = Windowed();
  pp.BackBufferCount = 2;
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, Create(&pp, &m_pDevice));
  EXPECT_EQ(0u, d3d9sim::VideoMemoryInUse());

  // Exactly the needed amount fits, and the reservation equals the computed bytes, so nothing
  // beyond the back buffers and depth buffer is counted.
  adapter.videoMemoryBytes = bytes;
  d3d9sim::SetAdapter(adapter);
  ASSERT_EQ(D3D_OK, Create(&pp, &m_pDevice));
  EXPECT_EQ(bytes, d3d9sim::VideoMemoryInUse());

  // A Reset that no longer fits fails and keeps the old reservation; a smaller one fits.
  D3DPRESENT_PARAMETERS bigger = Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24S8, 128, 96);
  // 128x96 with one back buffer and D24S8 needs 12288 * 8 = 98304 bytes, over the 36864 budget, so
  // Reset fails and the old reservation stays.
  EXPECT_EQ(D3DERR_OUTOFVIDEOMEMORY, m_pDevice->Reset(&bigger));
  EXPECT_EQ(bytes, d3d9sim::VideoMemoryInUse());
  // R5G6B5 with D16 takes 2 + 2 bytes per pixel: 3072 * 4 = 12288 bytes, which fits.
  D3DPRESENT_PARAMETERS smaller = Windowed(D3DFMT_R5G6B5, D3DFMT_D16);
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&smaller));
  EXPECT_EQ(uint64_t(64 * 48 * (2 + 2)), d3d9sim::VideoMemoryInUse());

  // Release returning 0 destroys the device, and its reservation drops back to 0.
  EXPECT_EQ(0u, m_pDevice->Release());
  m_pDevice = nullptr;
  EXPECT_EQ(0u, d3d9sim::VideoMemoryInUse());
}

TEST_F(D3D9Device, ReferenceCounts) {
  CreateDevice(Windowed());
  // The device holds the Direct3D object: its count is the fixture's plus the device's.
  EXPECT_EQ(3u, m_pD3D->AddRef());
  EXPECT_EQ(2u, m_pD3D->Release());
  // The device itself starts with the single reference CreateDevice gave it.
  EXPECT_EQ(2u, m_pDevice->AddRef());
  EXPECT_EQ(1u, m_pDevice->Release());

  // Releasing the Direct3D object first leaves the device's reference: that is what the engine
  // reports as a reference left at destruction.
  EXPECT_EQ(1u, m_pD3D->Release());
  // Nulled so TearDown does not release the Direct3D object a second time.
  m_pD3D = nullptr;
  // Nulled after the last Release so TearDown does not touch the destroyed device.
  EXPECT_EQ(0u, m_pDevice->Release());
  m_pDevice = nullptr;
}

// ---- injected faults ------------------------------------------------------------------------------

TEST_F(D3D9Device, InjectedFaultsFailTheNextCallOnly) {
  CreateDevice(Windowed());
  using d3d9sim::ECall;
  // Each case names the call to fault, the code it must return and a lambda that makes that call
  // once.
  const struct {
    const char* what;
    ECall call;
    HRESULT code;
    std::function<HRESULT()> run;
  } cases[] = {
      {"CreateDevice", ECall::kCreateDevice, D3DERR_OUTOFVIDEOMEMORY,
       [this]() {
         D3DPRESENT_PARAMETERS pp = Windowed();
         IDirect3DDevice9* device = nullptr;
         const HRESULT result = Create(&pp, &device);
         // Any device the lambda makes is released at once, so the successful second run leaves no
         // extra device behind.
         if (device) device->Release();
         return result;
       }},
      {"Reset", ECall::kReset, D3DERR_DEVICELOST,
       [this]() {
         D3DPRESENT_PARAMETERS pp = Windowed();
         return m_pDevice->Reset(&pp);
       }},
      {"Present", ECall::kPresent, D3DERR_DEVICELOST,
       [this]() { return m_pDevice->Present(nullptr, nullptr, nullptr, nullptr); }},
      {"dither enable", ECall::kDitherEnable, D3DERR_INVALIDCALL,
       [this]() { return m_pDevice->SetRenderState(D3DRS_DITHERENABLE, TRUE); }},
      {"adapter identifier", ECall::kGetAdapterIdentifier, D3DERR_INVALIDCALL,
       [this]() {
         D3DADAPTER_IDENTIFIER9 id;
         return m_pD3D->GetAdapterIdentifier(0, 0, &id);
       }},
      {"Direct3D caps", ECall::kGetDeviceCaps, D3DERR_NOTAVAILABLE,
       [this]() {
         D3DCAPS9 caps;
         return m_pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
       }},
      {"device caps", ECall::kGetDeviceCaps, D3DERR_NOTAVAILABLE,
       [this]() {
         D3DCAPS9 caps;
         return m_pDevice->GetDeviceCaps(&caps);
       }},
  };
  // FailNext arms a single failure: the first run must return the given code and the second must
  // succeed, so the fault is used up by one call.
  for (const auto& c : cases) {
    d3d9sim::FailNext(c.call, c.code);
    EXPECT_EQ(c.code, c.run()) << c.what;
    EXPECT_EQ(D3D_OK, c.run()) << c.what << " failed twice";
  }

  // A failed dither enable leaves the state as it was.
  d3d9sim::FailNext(ECall::kDitherEnable, D3DERR_INVALIDCALL);
  // The armed dither fault lets a FALSE value through and stays pending, so the TRUE set that
  // follows is the one that fails.
  ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_DITHERENABLE, FALSE));  // not the faulted call
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetRenderState(D3DRS_DITHERENABLE, TRUE));
  // Preset to 7 so the Get must overwrite it; reading FALSE then shows the failed TRUE set changed
  // nothing.
  DWORD dither = 7;
  ASSERT_EQ(D3D_OK, m_pDevice->GetRenderState(D3DRS_DITHERENABLE, &dither));
  EXPECT_EQ(DWORD(FALSE), dither);

  // ResetAdapter drops faults still pending.
  d3d9sim::FailNext(ECall::kPresent, D3DERR_DEVICELOST);
  // Without ResetAdapter dropping the armed fault, this Present would return device lost.
  d3d9sim::ResetAdapter();
  EXPECT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
}

// ---- loss and Reset -----------------------------------------------------------------------------

TEST_F(D3D9Device, LostDeviceRecoversOnlyThroughResetOnceResettable) {
  // The same parameters serve for creation and every Reset, so only the loss state changes between
  // calls.
  D3DPRESENT_PARAMETERS pp = Windowed();
  CreateDevice(pp);
  EXPECT_EQ(D3D_OK, m_pDevice->TestCooperativeLevel());

  // A loss that is not yet resettable refuses everything: the cooperative level, Present and even
  // Reset report device lost.
  d3d9sim::LoseDevice(false);
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->TestCooperativeLevel());
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->Reset(&pp));

  // Once resettable, the cooperative level says not reset, Present stays lost and only Reset
  // brings the device back.
  d3d9sim::LoseDevice(true);
  EXPECT_EQ(D3DERR_DEVICENOTRESET, m_pDevice->TestCooperativeLevel());
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  EXPECT_EQ(D3D_OK, m_pDevice->TestCooperativeLevel());
  EXPECT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));

  // ResetAdapter ends a loss too.
  d3d9sim::LoseDevice(false);
  // ResetAdapter clears a pending loss without any Reset of the device.
  d3d9sim::ResetAdapter();
  EXPECT_EQ(D3D_OK, m_pDevice->TestCooperativeLevel());
}

TEST_F(D3D9Device, ResetChangesThePresentedSizeAndRestoresDefaults) {
  CreateDevice(Windowed());
  // Culling, a sampler filter and the viewport are moved off their defaults so the Reset below can
  // be seen to restore them.
  ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
  ASSERT_EQ(D3D_OK, m_pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR));
  const D3DVIEWPORT9 part = {1, 2, 3, 4, 0.0f, 1.0f};
  ASSERT_EQ(D3D_OK, m_pDevice->SetViewport(&part));

  // A 32x20 back buffer on the 64x48 window: the presented frame takes the back buffer size, not
  // the window size.
  D3DPRESENT_PARAMETERS pp = Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24S8, 32, 20);
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0));
  SFrame frame = PresentFrame();
  EXPECT_EQ(32, frame.width);
  EXPECT_EQ(20, frame.height);
  // The centre (16, 10) of the cleared back buffer must be blue within 1.
  EXPECT_PIXEL(frame, 16, 10, 0, 0, 255, 1);

  DWORD value;
  // After Reset culling is back to CCW, the min filter back to point, and the viewport covers the
  // whole new 32x20 back buffer from (0, 0).
  ASSERT_EQ(D3D_OK, m_pDevice->GetRenderState(D3DRS_CULLMODE, &value));
  EXPECT_EQ(DWORD(D3DCULL_CCW), value);
  ASSERT_EQ(D3D_OK, m_pDevice->GetSamplerState(0, D3DSAMP_MINFILTER, &value));
  EXPECT_EQ(DWORD(D3DTEXF_POINT), value);
  D3DVIEWPORT9 viewport;
  ASSERT_EQ(D3D_OK, m_pDevice->GetViewport(&viewport));
  EXPECT_EQ(0u, viewport.X);
  EXPECT_EQ(0u, viewport.Y);
  EXPECT_EQ(32u, viewport.Width);
  EXPECT_EQ(20u, viewport.Height);

  // Size 0 goes back to the window's client area, written back into the parameters.
  pp = Windowed();
  // Size 0 takes the client area again, and Reset writes 64x48 back into the parameters.
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  EXPECT_EQ(UINT(kClientWidth), pp.BackBufferWidth);
  EXPECT_EQ(UINT(kClientHeight), pp.BackBufferHeight);
  frame = PresentFrame();
  EXPECT_EQ(kClientWidth, frame.width);
  EXPECT_EQ(kClientHeight, frame.height);
}

TEST_F(D3D9Device, StrictResetRefusesWhileTheApplicationHoldsDefaultPoolResources) {
  CreateDevice(Windowed());
  IDirect3DVertexBuffer9* defaultVertices = nullptr;
  IDirect3DIndexBuffer9* managedIndices = nullptr;
  IDirect3DTexture9* defaultTexture = nullptr;
  // Two default-pool resources and one managed one, so that the strict Reset can be shown to count
  // only the default pool.
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &defaultVertices, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &managedIndices, nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &defaultTexture, nullptr));
  D3DPRESENT_PARAMETERS pp = Windowed();
  EXPECT_EQ(D3D_OK, m_pDevice->Reset(&pp)) << "lenient by default: default-pool resources survive";

  // In strict mode Reset refuses while the application still holds any default-pool resource.
  d3d9sim::SetStrictReset(true);
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&pp));
  EXPECT_EQ(D3DERR_DEVICENOTRESET, m_pDevice->TestCooperativeLevel()) << "a failed Reset leaves it to be reset";
  // A failed Reset leaves the device needing a reset, so Present reports it lost.
  EXPECT_EQ(D3DERR_DEVICELOST, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  // Releasing the managed index buffer does not change the outcome, since managed resources are
  // not counted.
  EXPECT_EQ(0u, managedIndices->Release());
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&pp)) << "managed resources never counted";
  // Bound but released: the application holds it no more, and Reset unbinds it.
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, defaultVertices, 0, 16));
  EXPECT_EQ(0u, defaultVertices->Release());
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Reset(&pp)) << "the texture is still held";
  // With the texture gone too, nothing of the default pool is held, so Reset succeeds and the
  // device is usable again.
  EXPECT_EQ(0u, defaultTexture->Release());
  EXPECT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  EXPECT_EQ(D3D_OK, m_pDevice->TestCooperativeLevel());

  // After ResetAdapter the lenient default returns: a held default-pool texture no longer blocks
  // Reset.
  d3d9sim::ResetAdapter();  // switches strictness off again
  ASSERT_EQ(D3D_OK, m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &defaultTexture, nullptr));
  EXPECT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  EXPECT_EQ(0u, defaultTexture->Release());
}

TEST_F(D3D9Device, LongRunFaultsLoseTheDeviceAndRefuseCreationsPeriodically) {
  CreateDevice(Windowed());
  D3DPRESENT_PARAMETERS pp = Windowed();
  // The long-run counters accumulate across tests, so only their growth since this snapshot is
  // checked.
  const d3d9sim::SLongRunCounts before = d3d9sim::LongRunCounts();
  auto present = [&] { return m_pDevice->Present(nullptr, nullptr, nullptr, nullptr); };

  // Every third Present loses the device until it is reset; the frame after the reset counts it
  // as survived.
  d3d9sim::LoseDeviceEvery(3);
  EXPECT_EQ(D3D_OK, present());
  EXPECT_EQ(D3D_OK, present());
  EXPECT_EQ(D3DERR_DEVICELOST, present());
  EXPECT_EQ(D3DERR_DEVICENOTRESET, m_pDevice->TestCooperativeLevel());
  EXPECT_EQ(D3DERR_DEVICELOST, present()) << "lost until reset, and not counted as a frame";
  // Reset restarts the count: two more successes, then the third Present loses it again.
  EXPECT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  EXPECT_EQ(D3D_OK, present());
  EXPECT_EQ(D3D_OK, present());
  EXPECT_EQ(D3DERR_DEVICELOST, present());
  EXPECT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  // 0 turns periodic losses off, so five Presents in a row all succeed.
  d3d9sim::LoseDeviceEvery(0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(D3D_OK, present());
  d3d9sim::SLongRunCounts counts = d3d9sim::LongRunCounts();
  // Two losses and two survived resets; presents counts only the 9 successful calls (2 + 2 + 5),
  // while the three that returned device lost are not counted.
  EXPECT_EQ(2u, counts.losses - before.losses);
  EXPECT_EQ(2u, counts.resetsSurvived - before.resetsSurvived);
  EXPECT_EQ(9u, counts.presents - before.presents);

  // Creations are refused only once a frame was presented after asking, then every second one
  // of any kind; the ones let through work.
  d3d9sim::RefuseVideoMemoryEvery(2);
  // Each successful creation adds a closure that releases it, so the test can free everything it
  // made and check each count.
  std::vector<std::function<ULONG()>> made;  // releases what was made
  // One managed vertex buffer, index buffer and texture per call, results appended in that order,
  // so two calls give six results.
  auto createAll = [&](std::vector<HRESULT>* pResults) {
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DTexture9* texture = nullptr;
    pResults->push_back(m_pDevice->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr));
    pResults->push_back(m_pDevice->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr));
    pResults->push_back(m_pDevice->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    if (vertices) made.push_back([vertices] { return vertices->Release(); });
    if (indices) made.push_back([indices] { return indices->Release(); });
    if (texture) made.push_back([texture] { return texture->Release(); });
  };
  std::vector<HRESULT> results;
  // No frame was presented since the request, so all three creations succeed.
  createAll(&results);
  EXPECT_EQ(std::vector<HRESULT>(3, D3D_OK), results) << "nothing presented since";
  EXPECT_EQ(D3D_OK, present());
  results.clear();
  // After the Present, six creations of mixed kinds alternate OK and refused, so one counter runs
  // across vertex buffers, index buffers and textures alike.
  createAll(&results);
  createAll(&results);
  const std::vector<HRESULT> kExpected = {D3D_OK, D3DERR_OUTOFVIDEOMEMORY, D3D_OK, D3DERR_OUTOFVIDEOMEMORY,
                                          D3D_OK, D3DERR_OUTOFVIDEOMEMORY};
  EXPECT_EQ(kExpected, results);
  // The three refusals are counted, and the six handles kept are the three from the first round
  // plus the three let through.
  EXPECT_EQ(3u, d3d9sim::LongRunCounts().refusals - before.refusals);
  EXPECT_EQ(6u, made.size());
  // Each release returns 0, so the creations that were let through produce ordinary objects.
  for (const auto& release : made) EXPECT_EQ(0u, release());
  d3d9sim::ResetAdapter();  // back to what the environment asks for: nothing here
  results.clear();
  // After ResetAdapter no refusals come, even after a Present between the two rounds.
  createAll(&results);
  EXPECT_EQ(D3D_OK, present());
  createAll(&results);
  EXPECT_EQ(std::vector<HRESULT>(6, D3D_OK), results);
  // The first six entries were released above; only the six made after ResetAdapter are released
  // here.
  for (size_t i = 6; i < made.size(); ++i) EXPECT_EQ(0u, made[i]());
}

// ---- states -----------------------------------------------------------------------------------------

TEST_F(D3D9Device, StatesStartAtDirect3DDefaultsAndKeepWhatIsSet) {
  // The initial ZENABLE follows whether the device has a depth buffer: D24S8 gives TRUE, and
  // D3DFMT_UNKNOWN, which turns the automatic depth buffer off in Windowed, gives FALSE.
  const struct {
    D3DFORMAT depth;
    DWORD zEnable;
  } depthCases[] = {{D3DFMT_D24S8, D3DZB_TRUE}, {D3DFMT_UNKNOWN, D3DZB_FALSE}};
  for (const auto& c : depthCases) {
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS pp = Windowed(D3DFMT_X8R8G8B8, c.depth);
    ASSERT_EQ(D3D_OK, Create(&pp, &device));
    // Preset to 99 so the value read must come from the device.
    DWORD value = 99;
    EXPECT_EQ(D3D_OK, device->GetRenderState(D3DRS_ZENABLE, &value));
    EXPECT_EQ(c.zEnable, value) << "depth format " << c.depth;
    EXPECT_EQ(0u, device->Release());
  }

  CreateDevice(Windowed());
  const struct {
    D3DRENDERSTATETYPE state;
    DWORD initial;
  } renderStates[] = {
      {D3DRS_FILLMODE, D3DFILL_SOLID},     {D3DRS_ZWRITEENABLE, TRUE},     {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},    {D3DRS_CULLMODE, D3DCULL_CCW},  {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
      {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},    {D3DRS_DITHERENABLE, FALSE},    {D3DRS_LIGHTING, TRUE},
      {D3DRS_ALPHABLENDENABLE, FALSE},     {D3DRS_STENCILENABLE, FALSE},   {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
      {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILMASK, 0xFFFFFFFF},
  };
  // Each state first reads its Direct3D default, then any value set, here 42, is accepted and read
  // back unchanged.
  for (const auto& c : renderStates) {
    DWORD value = 99;
    ASSERT_EQ(D3D_OK, m_pDevice->GetRenderState(c.state, &value));
    EXPECT_EQ(c.initial, value) << "state " << c.state;
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(c.state, 42));
    ASSERT_EQ(D3D_OK, m_pDevice->GetRenderState(c.state, &value));
    EXPECT_EQ(42u, value) << "state " << c.state;
  }

  // Samplers 0 and 15 are the ends of the accepted range; 16 is refused below for both Set and
  // Get.
  for (DWORD sampler : {0u, 15u}) {
    DWORD value = 99;
    ASSERT_EQ(D3D_OK, m_pDevice->GetSamplerState(sampler, D3DSAMP_MAGFILTER, &value));
    EXPECT_EQ(DWORD(D3DTEXF_POINT), value);
    ASSERT_EQ(D3D_OK, m_pDevice->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR));
    ASSERT_EQ(D3D_OK, m_pDevice->GetSamplerState(sampler, D3DSAMP_MAGFILTER, &value));
    EXPECT_EQ(DWORD(D3DTEXF_LINEAR), value);
  }
  DWORD value;
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetSamplerState(16, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->GetSamplerState(16, D3DSAMP_MAGFILTER, &value));
  // An unknown render state number and a null output are invalid calls.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetRenderState(D3DRENDERSTATETYPE(100000), 1));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->GetRenderState(D3DRS_ZENABLE, nullptr));
}

TEST_F(D3D9Device, ShowCursorReportsThePreviousVisibility) {
  CreateDevice(Windowed());
  // Showing the cursor first fixes the starting state; the return value of this call is not
  // checked.
  m_pDevice->ShowCursor(TRUE);
  // Each call returns the visibility before it: TRUE, then FALSE twice in a row once hidden.
  EXPECT_EQ(TRUE, m_pDevice->ShowCursor(FALSE));
  EXPECT_EQ(FALSE, m_pDevice->ShowCursor(FALSE));
  EXPECT_EQ(FALSE, m_pDevice->ShowCursor(TRUE));
}

// ---- scenes, viewport and Clear -------------------------------------------------------------------

TEST_F(D3D9Device, SceneAndClearMisuseIsRejected) {
  // D24X8 has no stencil bits, which the stencil Clear case below relies on.
  CreateDevice(Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24X8));
  // Scenes must pair: EndScene without BeginScene and a second BeginScene are invalid calls.
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->EndScene());
  EXPECT_EQ(D3D_OK, m_pDevice->BeginScene());
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->BeginScene());
  EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->EndScene());

  // An 8x8 rectangle at the top left, used for the one case that passes rectangles.
  const D3DRECT rect = {0, 0, 8, 8};
  const struct {
    const char* what;
    DWORD count;
    const D3DRECT* rects;
    DWORD flags;
    float z;
    HRESULT expected;
  } clears[] = {
      {"z below 0", 0, nullptr, D3DCLEAR_ZBUFFER, -0.01f, D3DERR_INVALIDCALL},
      {"z above 1", 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.01f, D3DERR_INVALIDCALL},
      {"z not a number", 0, nullptr, D3DCLEAR_ZBUFFER, std::nanf(""), D3DERR_INVALIDCALL},
      {"stencil without stencil bits", 0, nullptr, D3DCLEAR_STENCIL, 1.0f, D3DERR_INVALIDCALL},
      {"rectangles missing", 1, nullptr, D3DCLEAR_TARGET, 1.0f, D3DERR_INVALIDCALL},
      {"z at the limits", 0, nullptr, D3DCLEAR_ZBUFFER, 0.0f, D3D_OK},
      {"with a rectangle", 1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 1.0f, D3D_OK},
  };
  // Clear refuses a z outside 0 to 1 or NaN, a stencil clear without stencil bits and a rectangle
  // count with no rectangles; 0 and 1 themselves are accepted.
  for (const auto& c : clears)
    EXPECT_EQ(c.expected, m_pDevice->Clear(c.count, c.rects, c.flags, 0, c.z, 0)) << c.what;

  // Without a depth buffer there is nothing to clear z in either.
  EXPECT_EQ(0u, m_pDevice->Release());
  m_pDevice = nullptr;
  CreateDevice(Windowed(D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
  EXPECT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
}

TEST_F(D3D9Device, ViewportMustLieInsideTheBackBuffer) {
  CreateDevice(Windowed());  // 64x48
  // X + Width must not pass 64 and Y + Height must not pass 48: 10 + 54 = 64 fits, 10 + 55 = 65
  // does not, and 20 + 29 = 49 does not; MinZ above MaxZ or MaxZ above 1 are refused too.
  const struct {
    D3DVIEWPORT9 viewport;
    HRESULT expected;
  } cases[] = {
      {{0, 0, 64, 48, 0.0f, 1.0f}, D3D_OK},
      {{10, 20, 54, 28, 0.25f, 0.75f}, D3D_OK},
      {{10, 20, 55, 28, 0.0f, 1.0f}, D3DERR_INVALIDCALL},
      {{10, 20, 54, 29, 0.0f, 1.0f}, D3DERR_INVALIDCALL},
      {{0, 0, 64, 48, 0.6f, 0.5f}, D3DERR_INVALIDCALL},
      {{0, 0, 64, 48, 0.0f, 1.5f}, D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, m_pDevice->SetViewport(&c.viewport))
        << c.viewport.X << "," << c.viewport.Y << " " << c.viewport.Width << "x" << c.viewport.Height << " z "
        << c.viewport.MinZ << ".." << c.viewport.MaxZ;
  }
  // The last accepted one is in force.
  D3DVIEWPORT9 viewport;
  // Refused viewports leave the last accepted one, (10, 20) 54x28 with z 0.25 to 0.75, in force.
  ASSERT_EQ(D3D_OK, m_pDevice->GetViewport(&viewport));
  EXPECT_EQ(10u, viewport.X);
  EXPECT_EQ(54u, viewport.Width);
  EXPECT_FLOAT_EQ(0.75f, viewport.MaxZ);
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetViewport(nullptr));
}

// ---- pixels --------------------------------------------------------------------------------------

TEST_F(D3D9Device, ClearedFrameIsPresentedInEveryPixel) {
  // Before any Present there is no captured frame, and the call takes null outputs.
  EXPECT_FALSE(d3d9sim::GetPresentedFrame(nullptr, nullptr, nullptr)) << "a frame before any Present";
  CreateDevice(Windowed());
  // 0x00C0C0C0 is 192 in each channel with alpha 0, yet X8R8G8B8 has no alpha bits, so every pixel
  // must be presented opaque.
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00C0C0C0, 1.0f, 0));
  ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
  ASSERT_EQ(D3D_OK, m_pDevice->EndScene());
  const SFrame frame = PresentFrame();
  ASSERT_EQ(kClientWidth, frame.width);
  ASSERT_EQ(kClientHeight, frame.height);
  // The captured frame is the client size with 4 bytes per pixel.
  ASSERT_EQ(size_t(kClientWidth * kClientHeight * 4), frame.rgba.size());
  // Counting wrong pixels, rather than failing on the first, reports how much of the frame is
  // wrong in one message.
  int wrong = 0;
  for (size_t i = 0; i < frame.rgba.size(); i += 4)
    if (frame.rgba[i] != 192 || frame.rgba[i + 1] != 192 || frame.rgba[i + 2] != 192 || frame.rgba[i + 3] != 255)
      ++wrong;
  EXPECT_EQ(0, wrong) << "pixels other than opaque (192, 192, 192)";
}

// The context that read the adapter's description becomes the next device's, which then draws
// over the whole of its own window; the device after it makes a context of its own.
TEST_F(D3D9Device, TheFirstDeviceAfterTheAdapterProbeTakesOverItsContext) {
  d3d9gl::SGLInfo info;
  // ProbeGL reads the GL information and leaves a context; the number of contexts made so far is
  // taken after it.
  ASSERT_TRUE(d3d9gl::ProbeGL(&info));
  const unsigned made = d3d9sim::GLContextsMade();
  CreateDevice(Windowed());
  // The first device after the probe makes no context of its own.
  EXPECT_EQ(made, d3d9sim::GLContextsMade()) << "the device made a context of its own";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the probe's context" : "a context of its own");
    ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0));
    const SFrame frame = PresentFrame();
    // Both opposite corners must be red, so the device draws over the whole window and not just
    // part of it.
    for (const auto& corner : {std::array<int, 2>{0, 0}, {kClientWidth - 1, kClientHeight - 1}})
      EXPECT_PIXEL(frame, corner[0], corner[1], 0xFF, 0, 0, 0);
    if (round == 1) break;
    // Releasing the first device and creating another must make exactly one new context.
    m_pDevice->Release();
    m_pDevice = nullptr;
    CreateDevice(Windowed());
    EXPECT_EQ(made + 1, d3d9sim::GLContextsMade());
  }
}

// True when `value` is what an n-bit channel expands to in 8 bits.
bool IsLevelOf(int bits, int value) {
  // top is the highest n-bit value, and level * 255 / top is what each level expands to; 128 lies
  // 1.5 from 6-bit level 32 (129.5) and 4.4 from 5-bit level 16 (131.6), so it is no level of
  // either.
  const int top = (1 << bits) - 1;
  for (int level = 0; level <= top; ++level)
    if (std::abs(level * 255.0 / top - value) <= 1.0) return true;
  return false;
}

TEST_F(D3D9Device, BackBufferKeepsThePrecisionOfItsFormat) {
  const struct {
    D3DFORMAT format;
    int bits[3];  // red, green, blue
    int alpha;    // formats without alpha bits present opaque
  } cases[] = {
      {D3DFMT_X8R8G8B8, {8, 8, 8}, 255},
      {D3DFMT_A8R8G8B8, {8, 8, 8}, 0x80},
      {D3DFMT_R5G6B5, {5, 6, 5}, 255},
      {D3DFMT_X1R5G5B5, {5, 5, 5}, 255},
  };
  // Green 0x80 and blue 0x40 fall between the levels of 5 and 6 bits.
  const D3DCOLOR colour = 0x80FF8040;
  const int wanted[3] = {0xFF, 0x80, 0x40};
  for (const auto& c : cases) {
    D3DPRESENT_PARAMETERS pp = Windowed(c.format);
    // The first case creates the device and later cases Reset it to the next format.
    if (m_pDevice) {
      ASSERT_EQ(D3D_OK, m_pDevice->Reset(&pp)) << "format " << c.format;
    } else {
      CreateDevice(pp);
    }
    ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0));
    const SFrame frame = PresentFrame();
    const std::array<int, 4> pixel = frame.At(kClientWidth / 2, kClientHeight / 2);
    for (int channel = 0; channel < 3; ++channel) {
      const int bits = c.bits[channel];
      // step is the spacing of levels: 255 / 31 + 1 = 9 for 5 bits, 255 / 63 + 1 = 5 for 6 bits
      // and 2 for 8 bits, giving tolerances of 5, 3 and 2.
      const int step = 255 / ((1 << bits) - 1) + 1;
      EXPECT_NEAR(wanted[channel], pixel[channel], step / 2 + 1) << "format " << c.format << " channel " << channel;
      // The channel must also land on a level of its own width, so a 16-bit back buffer really
      // loses precision instead of keeping the 8-bit value.
      EXPECT_TRUE(IsLevelOf(bits, pixel[channel]))
          << "format " << c.format << " channel " << channel << " = " << pixel[channel] << " is no " << bits
          << "-bit level";
    }
    // Only A8R8G8B8 keeps the 0x80 alpha; the other formats present 255.
    EXPECT_EQ(c.alpha, pixel[3]) << "format " << c.format;
  }
}

TEST_F(D3D9Device, ClearFillsOnlyTheViewportCountedFromTheTopLeft) {
  // An 80x64 back buffer on the 64x48 window, so the captured frame is 80x64 as checked below.
  CreateDevice(Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24S8, 80, 64));
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(128, 128, 128), 1.0f, 0));
  // The viewport covers x from 10 to 39 and y from 20 to 59 inclusive, counted from the top.
  const D3DVIEWPORT9 viewport = {10, 20, 30, 40, 0.0f, 1.0f};
  ASSERT_EQ(D3D_OK, m_pDevice->SetViewport(&viewport));
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0));
  const SFrame frame = PresentFrame();
  ASSERT_EQ(80, frame.width);
  ASSERT_EQ(64, frame.height);

  // Corners (10, 20) and (39, 59) are inside while one step past them is outside, so the
  // viewport's edges are exact and its origin is at the top left.
  const struct {
    int x, y;
    bool inside;
  } probes[] = {
      {25, 40, true},   // middle of the viewport
      {10, 20, true},   // its corners
      {39, 59, true},
      {25, 10, false},  // above, below, left, right
      {25, 62, false},
      {5, 40, false},
      {60, 40, false},
      {9, 20, false},   // just outside its corners
      {10, 19, false},
      {40, 59, false},
      {39, 60, false},
  };
  for (const auto& p : probes) {
    if (p.inside) EXPECT_PIXEL(frame, p.x, p.y, 255, 0, 0, 1);
    else EXPECT_PIXEL(frame, p.x, p.y, 128, 128, 128, 1);
  }
}

TEST_F(D3D9Device, ClearRectanglesAreCutToTheViewport) {
  CreateDevice(Windowed());  // 64x48
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0));
  // This viewport spans x 16 to 47 and y 16 to 31.
  const D3DVIEWPORT9 viewport = {16, 16, 32, 16, 0.0f, 1.0f};
  ASSERT_EQ(D3D_OK, m_pDevice->SetViewport(&viewport));
  // Cut to the viewport, the first rectangle leaves x and y 16 to 23, the second x 40 to 47 and y
  // 28 to 31.
  const D3DRECT rects[] = {{0, 0, 24, 24}, {40, 28, 64, 48}};
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(2, rects, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.0f, 0));
  const SFrame frame = PresentFrame();
  EXPECT_PIXEL(frame, 20, 20, 0, 255, 0, 1);  // first rectangle within the viewport
  EXPECT_PIXEL(frame, 44, 30, 0, 255, 0, 1);  // second one within it
  EXPECT_PIXEL(frame, 8, 8, 0, 0, 0, 1);      // first rectangle outside the viewport
  EXPECT_PIXEL(frame, 56, 40, 0, 0, 0, 1);    // second one outside it
  // (32, 24) lies inside the viewport but in neither rectangle, so Clear with rectangles touches
  // only their intersections with it.
  EXPECT_PIXEL(frame, 32, 24, 0, 0, 0, 1);    // viewport outside both rectangles
}

// A program that uses stencil: a Clear without the stencil flag leaves the stencil as it was, in
// the window and in the back buffer alike. Shown by a white square drawn only where the stencil
// holds 7.
TEST_F(D3D9Device, ClearKeepsTheStencilUnlessItIsNamed) {
  // Pretransformed vertices: x and y are pixels, with rhw 1.
  struct SVertex {
    float x, y, z, rhw;
  };
  // The four corners, drawn as a strip of two triangles, cover the whole 64x48 back buffer.
  const SVertex square[4] = {{0, 0, 0.5f, 1}, {64, 0, 0.5f, 1}, {0, 48, 0.5f, 1}, {64, 48, 0.5f, 1}};
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
                                        D3DDECL_END()};
  // The same three cases run once drawing in the window and once with presented frames kept in the
  // back buffer.
  for (bool keepFrames : {false, true}) {
    SCOPED_TRACE(keepFrames ? "drawn in the back buffer" : "drawn in the window");
    // A new device per round, so the second round starts from fresh state.
    if (m_pDevice) m_pDevice->Release();
    m_pDevice = nullptr;
    CreateDevice(Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24S8));
    d3d9sim::KeepPresentedFrames(m_pDevice, keepFrames);
    IDirect3DVertexBuffer9* pSquare = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(sizeof(square), 0, 0, D3DPOOL_MANAGED, &pSquare, nullptr));
    void* pData = nullptr;
    ASSERT_EQ(D3D_OK, pSquare->Lock(0, 0, &pData, 0));
    std::memcpy(pData, square, sizeof(square));
    ASSERT_EQ(D3D_OK, pSquare->Unlock());
    IDirect3DVertexDeclaration9* pDeclaration = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &pDeclaration));
    ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(pDeclaration));
    ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, pSquare, 0, sizeof(SVertex)));
    // Both are released once bound; the draws below use them through the stream and declaration
    // bindings.
    pDeclaration->Release();
    pSquare->Release();
    // Without culling the strip is drawn whatever its winding.
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    // With the stencil test on, EQUAL and reference 7, the square shows only where the stencil
    // still holds 7.
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_STENCILENABLE, TRUE));
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL));
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_STENCILREF, 7));

    const struct {
      DWORD flags;  // of the second Clear
      int centre;   // what the square leaves in the middle
    } cases[] = {
        {D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 255},
        {D3DCLEAR_TARGET, 255},
        {D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0},
    };
    for (const auto& c : cases) {
      // Each case starts by setting the stencil to 7 everywhere with a stencil-only Clear.
      ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 7));
      // Only a second Clear naming D3DCLEAR_STENCIL resets the stencil, to 0, so the square fails
      // the test and the centre stays black.
      ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, c.flags, 0, 1.0f, 0));
      ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
      ASSERT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
      ASSERT_EQ(D3D_OK, m_pDevice->EndScene());
      const SFrame frame = PresentFrame();
      SCOPED_TRACE("second Clear with flags " + std::to_string(c.flags));
      EXPECT_PIXEL(frame, 32, 24, c.centre, c.centre, c.centre, 1);
    }
  }
}

// A format without stencil may sit on a GL buffer with stencil bits (the window's): clearing
// depth clears those too, so that the renderer fills the buffer rather than rewriting depth
// around them pixel by pixel.
TEST_F(D3D9Device, DepthClearTakesTheHiddenStencilBitsAlong) {
  CreateDevice(Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24X8));
  // The device's context must be current on its window so the GL calls below look at the device's
  // buffers.
  ASSERT_EQ(SDL_GL_GetCurrentWindow(), win32sim::GetSDLWindow(m_hWindow));
  GLint stencilBits = 0;
  // The default framebuffer's stencil size is asked for; a window without stencil bits has nothing
  // to test, so the test is skipped.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                        &stencilBits);
  if (stencilBits == 0) GTEST_SKIP() << "the window has no stencil bits";
  // Stencil bits left at 5 behind the device's back, before it has set any GL state.
  glDisable(GL_SCISSOR_TEST);
  glStencilMask(0xFF);
  glClearStencil(5);
  glClear(GL_STENCIL_BUFFER_BIT);
  // The clear value goes back to 0, so the only state left changed is the stencil contents of 5.
  glClearStencil(0);

  // A Clear of target and z only, with D24X8 having no stencil to name.
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // Prefilled with 0xAA so that bytes glReadPixels does not write are not counted as zero.
  std::vector<uint8_t> stencil(size_t(kClientWidth * kClientHeight), 0xAA);
  // One byte per pixel, so rows are read tightly packed.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kClientWidth, kClientHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
  // Every pixel must read 0: the depth Clear cleared the hidden stencil bits as well.
  EXPECT_EQ(size_t(kClientWidth * kClientHeight), size_t(std::count(stencil.begin(), stencil.end(), 0)))
      << "stencil bits not cleared with depth";
}

TEST_F(D3D9Device, PresentShowsThePictureUprightAndScaledInTheWindow) {
  // A 32x24 back buffer on the 64x48 window: red top-left quadrant, blue elsewhere.
  CreateDevice(Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24S8, 32, 24));
  // The whole 32x24 back buffer is blue, then the 16x12 rectangle at its top left is red.
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0));
  const D3DRECT quadrant = {0, 0, 16, 12};
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(1, &quadrant, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0));
  // A plain Present without capturing, so what is checked is what reached the window itself.
  ASSERT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));

  // The device's context is still current. The offscreen driver keeps the window's surface after
  // the swap, so what was shown can be read back; GL counts its rows from the bottom.
  ASSERT_EQ(SDL_GL_GetCurrentWindow(), win32sim::GetSDLWindow(m_hWindow));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // After the swap the front buffer holds what was shown.
  glReadBuffer(GL_FRONT);
  SFrame window;
  window.width = kClientWidth;
  window.height = kClientHeight;
  window.rgba.resize(size_t(kClientWidth * kClientHeight * 4));
  glReadPixels(0, 0, kClientWidth, kClientHeight, GL_RGBA, GL_UNSIGNED_BYTE, window.rgba.data());
  ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
  // window.At(x, y) is now counted from the bottom.
  EXPECT_PIXEL(window, 16, 36, 255, 0, 0, 1);  // top left
  EXPECT_PIXEL(window, 48, 36, 0, 0, 255, 1);  // top right
  EXPECT_PIXEL(window, 16, 12, 0, 0, 255, 1);  // bottom left
  EXPECT_PIXEL(window, 48, 12, 0, 0, 255, 1);  // bottom right
}

// A swap on an offscreen surface hands nothing to the renderer: without a limit, frames piled up
// undrawn (the game grew by a megabyte a frame, then stalled for seconds when something waited).
// Present lets at most one earlier frame wait behind the renderer: with two, a wait found both to
// draw at once, and that frame took twice the usual time.
TEST_F(D3D9Device, PresentLeavesAtMostOneFrameUndrawn) {
  CreateDevice(Windowed());
  std::vector<GLsync> frameEnds;
  for (int i = 0; i < 6; ++i) {
    // Each frame clears to a different blue so every frame has its own work.
    ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, i * 40), 1.0f, 0));
    ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
    ASSERT_EQ(D3D_OK, m_pDevice->EndScene());
    ASSERT_EQ(SDL_GL_GetCurrentWindow(), win32sim::GetSDLWindow(m_hWindow));
    // The fence goes in after the frame's commands and before Present, so it signals once that
    // frame is drawn.
    frameEnds.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    ASSERT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
    // After frame i is presented every earlier frame must be complete: a zero-timeout wait must
    // not time out, so only the frame just presented may still be pending.
    for (int j = 0; j + 1 <= i; ++j) {
      EXPECT_NE(GLenum(GL_TIMEOUT_EXPIRED), glClientWaitSync(frameEnds[size_t(j)], 0, 0))
          << "frame " << j << " still undrawn after frame " << i << " was presented";
    }
  }
  // The fences belong to the test and are deleted once all checks are done.
  for (GLsync fence : frameEnds) glDeleteSync(fence);
}

TEST_F(D3D9Device, FullScreenDeviceTakesAModeAndGivesItBack) {
  D3DDISPLAYMODE mode;
  // The first X8R8G8B8 mode gives a size and refresh rate the adapter lists, so full-screen
  // creation is accepted.
  ASSERT_EQ(D3D_OK, m_pD3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &mode));
  D3DPRESENT_PARAMETERS pp = Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24S8, mode.Width, mode.Height);
  pp.Windowed = FALSE;
  pp.FullScreen_RefreshRateInHz = mode.RefreshRate;
  CreateDevice(pp);
  SDL_Window* window = win32sim::GetSDLWindow(m_hWindow);
  // The device window's full-screen flag shows that the mode was taken.
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.0f, 0));
  const SFrame frame = PresentFrame();
  // The presented frame takes the mode's size and the clear colour fills its centre.
  EXPECT_EQ(int(mode.Width), frame.width);
  EXPECT_EQ(int(mode.Height), frame.height);
  EXPECT_PIXEL(frame, frame.width / 2, frame.height / 2, 0, 255, 0, 1);

  // Reset to windowed leaves full screen; so does releasing a full-screen device.
  D3DPRESENT_PARAMETERS windowed = Windowed();
  // Reset to windowed clears the full-screen flag, and a Reset back to the full-screen parameters
  // sets it again.
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&windowed));
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
  // Releasing the full-screen device also gives the mode back; the pointer is nulled so TearDown
  // does not release it again.
  EXPECT_EQ(0u, m_pDevice->Release());
  m_pDevice = nullptr;
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
}

} // namespace
