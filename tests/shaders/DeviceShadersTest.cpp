// The device's side of programmable shading, with code written by hand: shader objects and their
// references, constant registers, the render states the programs take in (alpha test, shading),
// sampling, and the same pixels whether the GL state cache is on and whether the frame goes
// straight into the window.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "DeviceShaderFixture.h"
#include "device.h"
#include "disk_cache.h"
#include "win32sim.h"

namespace shadertest {
namespace {

template <class T>
ULONG RefCount(T* object) {
  object->AddRef();
  return object->Release();
}

using DeviceShaders = DeviceShaderFixture;

// ---- shader objects --------------------------------------------------------------------------------

TEST_F(DeviceShaders, CreationRefusesCodeItCannotUse) {
  CreateDevice(Windowed());
  const std::vector<uint8_t> vertex = Bytes(TransformVertexCode());
  const std::vector<uint8_t> pixel = Bytes(TintPixelCode());
  std::vector<uint8_t> damaged = vertex;
  damaged[damaged.size() / 2] ^= 0x40;
  const std::vector<uint8_t> garbage(64, 0x5A);
  const struct {
    const char* what;
    const DWORD* function;
    bool vertexShader;
    HRESULT result;
  } cases[] = {
      {"vertex code", Function(vertex), true, D3D_OK},
      {"pixel code", Function(pixel), false, D3D_OK},
      {"pixel code as a vertex shader", Function(pixel), true, D3DERR_INVALIDCALL},
      {"vertex code as a pixel shader", Function(vertex), false, D3DERR_INVALIDCALL},
      {"damaged code", Function(damaged), true, D3DERR_INVALIDCALL},
      {"not code at all", Function(garbage), false, D3DERR_INVALIDCALL},
      {"no code", nullptr, true, D3DERR_INVALIDCALL},
  };
  for (const auto& c : cases) {
    if (c.vertexShader) {
      IDirect3DVertexShader9* shader = reinterpret_cast<IDirect3DVertexShader9*>(1);
      EXPECT_EQ(c.result, m_pDevice->CreateVertexShader(c.function, &shader)) << c.what;
      EXPECT_EQ(c.result == D3D_OK, shader != nullptr) << c.what;
      if (shader) {
        EXPECT_EQ(0u, shader->Release()) << c.what;
      }
    } else {
      IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(1);
      EXPECT_EQ(c.result, m_pDevice->CreatePixelShader(c.function, &shader)) << c.what;
      EXPECT_EQ(c.result == D3D_OK, shader != nullptr) << c.what;
      if (shader) {
        EXPECT_EQ(0u, shader->Release()) << c.what;
      }
    }
  }
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->CreateVertexShader(Function(vertex), nullptr));
}

TEST_F(DeviceShaders, BindingsKeepShadersAliveWithoutCountingAndEndWithTheDevice) {
  CreateDevice(Windowed());
  const ULONG alone = RefCount(m_pDevice);
  const std::vector<uint8_t> vertexBytes = Bytes(TransformVertexCode());
  const std::vector<uint8_t> pixelBytes = Bytes(TintPixelCode());
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexShader(Function(vertexBytes), &vertexShader));
  ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(Function(pixelBytes), &pixelShader));
  EXPECT_EQ(alone + 2, RefCount(m_pDevice)) << "a shader holds its device";
  Use(vertexShader, pixelShader, Vertices(UnitSquare(0xFFFFFFFF)));
  EXPECT_EQ(1u, RefCount(vertexShader)) << "binding is not counted";
  EXPECT_EQ(1u, RefCount(pixelShader));

  // Released while bound: they still draw, and no longer hold the device.
  EXPECT_EQ(0u, vertexShader->Release());
  EXPECT_EQ(0u, pixelShader->Release());
  EXPECT_EQ(alone + 2, RefCount(m_pDevice)) << "the buffer and declaration of Use";
  SetMatrix(UnitSquareToViewport());
  SetTint(0, 1, 0, 1);
  const SFrame frame = Frame(0, [&] { EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2)); });
  EXPECT_PIXEL(frame, 32, 24, 0, 255, 0, 2);

  // A shader of another device is refused.
  HWND other = MakeWindow(16, 16);
  D3DPRESENT_PARAMETERS pp = Windowed();
  pp.hDeviceWindow = other;
  IDirect3DDevice9* otherDevice = nullptr;
  ASSERT_EQ(D3D_OK, m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, other,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &otherDevice));
  IDirect3DVertexShader9* foreign = nullptr;
  ASSERT_EQ(D3D_OK, otherDevice->CreateVertexShader(Function(vertexBytes), &foreign));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetVertexShader(foreign));
  // Bound and released, it goes with its device: the device's last release is its end.
  ASSERT_EQ(D3D_OK, otherDevice->SetVertexShader(foreign));
  EXPECT_EQ(0u, foreign->Release());
  EXPECT_EQ(0u, otherDevice->Release());
}

// Shader objects made from equal code share one GL program, which stays while any of them does;
// the last one takes it along. Other code gets a program of its own.
TEST_F(DeviceShaders, ShadersOfEqualCodeShareOneProgram) {
  CreateDevice(Windowed());
  const std::vector<uint8_t> vertexBytes = Bytes(TransformVertexCode());
  const std::vector<uint8_t> pixelBytes = Bytes(TintPixelCode());
  IDirect3DVertexShader9* vertexShaders[2] = {};
  IDirect3DPixelShader9* pixelShaders[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexShader(Function(vertexBytes), &vertexShaders[i]));
    ASSERT_EQ(D3D_OK, m_pDevice->CreatePixelShader(Function(pixelBytes), &pixelShaders[i]));
  }
  IDirect3DVertexBuffer9* square = Vertices(UnitSquare(0xFFFFFFFF));
  // Draws with the pair, green through the tint; the program that drew, and the centre's colour.
  auto draw = [&](IDirect3DVertexShader9* vertexShader, IDirect3DPixelShader9* pixelShader) {
    Use(vertexShader, pixelShader, square);
    SetMatrix(UnitSquareToViewport());
    SetTint(0, 1, 0, 1);
    GLint program = 0;
    const SFrame frame = Frame(0, [&] {
      EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
      glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    });
    EXPECT_PIXEL(frame, 32, 24, 0, 255, 0, 2);
    return GLuint(program);
  };
  const GLuint first = draw(vertexShaders[0], pixelShaders[0]);
  ASSERT_NE(0u, first);
  EXPECT_EQ(first, draw(vertexShaders[1], pixelShaders[1])) << "equal code linked twice";
  EXPECT_EQ(first, draw(vertexShaders[0], pixelShaders[1]));

  EXPECT_EQ(0u, vertexShaders[0]->Release());
  EXPECT_EQ(0u, pixelShaders[0]->Release());
  EXPECT_EQ(first, draw(vertexShaders[1], pixelShaders[1])) << "the program went with one of its shaders";
  EXPECT_TRUE(glIsProgram(first));

  // Other pixel code: a program of its own.
  IDirect3DPixelShader9* textured = PixelShader(TintPixelCode(0));
  ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(0, Texture(1, 1, {0xFFFFFFFF})));
  EXPECT_NE(first, draw(vertexShaders[1], textured));

  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShader(nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->SetPixelShader(nullptr));
  EXPECT_EQ(0u, vertexShaders[1]->Release());
  EXPECT_EQ(0u, pixelShaders[1]->Release());
  EXPECT_FALSE(glIsProgram(first)) << "the program outlived every shader of its code";
}

TEST_F(DeviceShaders, ResetUnbindsShadersAndClearsConstants) {
  CreateDevice(Windowed());
  IDirect3DVertexShader9* vertexShader = VertexShader(TransformVertexCode());
  IDirect3DPixelShader9* pixelShader = PixelShader(TintPixelCode());
  // Clip-space positions, so that the fixed-function stand-in draws them in the same place.
  const std::vector<SVertex> quad = {{-1, 1, 0.5f, 0xFFFF0000, 0, 0}, {1, 1, 0.5f, 0xFFFF0000, 1, 0},
                                     {-1, -1, 0.5f, 0xFFFF0000, 0, 1}, {1, -1, 0.5f, 0xFFFF0000, 1, 1}};
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  auto draw = [&] {
    EXPECT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(Declaration()));
    EXPECT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, Vertices(quad), 0, sizeof(SVertex)));
    EXPECT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
    return Frame(0xFF0000FF, [&] { EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2)); });
  };
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShader(vertexShader));
  ASSERT_EQ(D3D_OK, m_pDevice->SetPixelShader(pixelShader));
  SetMatrix(identity);
  SetTint(0, 1, 1, 1);  // red vertices through a cyan tint: black
  EXPECT_PIXEL(draw(), 32, 24, 0, 0, 0, 2);

  D3DPRESENT_PARAMETERS pp = Windowed();
  ASSERT_EQ(D3D_OK, m_pDevice->Reset(&pp));
  EXPECT_PIXEL(draw(), 32, 24, 255, 0, 0, 2);  // the fixed-function stand-in: the vertex colour
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShader(vertexShader));
  ASSERT_EQ(D3D_OK, m_pDevice->SetPixelShader(pixelShader));
  SetMatrix(identity);
  EXPECT_PIXEL(draw(), 32, 24, 0, 0, 0, 2);  // the tint register is back at 0
}

// ---- constants ---------------------------------------------------------------------------------------

TEST_F(DeviceShaders, ConstantsStayInsideTheRegistersAndPlaceTheGeometry) {
  CreateDevice(Windowed());
  const float data[4 * 8] = {};
  EXPECT_EQ(D3D_OK, m_pDevice->SetVertexShaderConstantF(252, data, 4));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetVertexShaderConstantF(253, data, 4));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetVertexShaderConstantF(0, nullptr, 1));
  EXPECT_EQ(D3D_OK, m_pDevice->SetPixelShaderConstantF(28, data, 4));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetPixelShaderConstantF(30, data, 4));
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->SetPixelShaderConstantF(0xFFFFFFFFu, data, 2));

  Use(VertexShader(TransformVertexCode()), PixelShader(TintPixelCode()), Vertices(UnitSquare(0xFFFFFFFF)));
  SetTint(1, 1, 1, 1);
  // The unit square scaled to the right half of the target's top half: x from 0 to 1 in clip
  // space, y from 1 to 0.
  const std::vector<float> topRight = {1, 0, 0, 0,  //
                                       0, -1, 0, 1, //
                                       0, 0, 1, 0,  //
                                       0, 0, 0, 1};
  const SFrame frame = Frame(0xFF000000, [&] {
    SetMatrix(topRight);
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
  });
  EXPECT_PIXEL(frame, 48, 12, 255, 255, 255, 2);
  EXPECT_PIXEL(frame, 16, 12, 0, 0, 0, 2);
  EXPECT_PIXEL(frame, 48, 36, 0, 0, 0, 2);
}

// ---- render states in the program -----------------------------------------------------------------

TEST_F(DeviceShaders, AlphaTestComparesThePixelAlphaWithTheReference) {
  CreateDevice(Windowed());
  Use(VertexShader(TransformVertexCode()), PixelShader(TintPixelCode()), Vertices(UnitSquare(0xFFFFFFFF)));
  SetMatrix(UnitSquareToViewport());
  const struct {
    DWORD enable, func, reference;
    float alpha;  // 0.6 is 153 as a byte, 0.4 is 102
    bool drawn;
  } cases[] = {
      {FALSE, D3DCMP_NEVER, 255, 0.6f, true},  // off: the function does not matter
      {TRUE, D3DCMP_GREATER, 127, 0.6f, true},    {TRUE, D3DCMP_GREATER, 127, 0.4f, false},
      {TRUE, D3DCMP_LESS, 127, 0.4f, true},       {TRUE, D3DCMP_LESS, 127, 0.6f, false},
      {TRUE, D3DCMP_EQUAL, 153, 0.6f, true},      {TRUE, D3DCMP_NOTEQUAL, 153, 0.6f, false},
      {TRUE, D3DCMP_GREATEREQUAL, 153, 0.6f, true}, {TRUE, D3DCMP_LESSEQUAL, 101, 0.4f, false},
      {TRUE, D3DCMP_NEVER, 0, 1.0f, false},       {TRUE, D3DCMP_ALWAYS, 255, 0.0f, true},
      {TRUE, D3DCMP_GREATER, 0x17F, 0.6f, true},  // only the low byte of the reference counts
  };
  for (const auto& c : cases) {
    const SFrame frame = Frame(0xFF000000, [&] {
      SetTint(1, 1, 1, c.alpha);
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, c.enable));
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, c.func));
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_ALPHAREF, c.reference));
      EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
    });
    const int expected = c.drawn ? 255 : 0;
    EXPECT_EQ(expected, frame.At(32, 24)[0]) << "function " << c.func << " reference " << c.reference << " alpha "
                                             << c.alpha;
  }
}

TEST_F(DeviceShaders, FlatShadingTakesTheFirstVertexColourSmoothBlends) {
  CreateDevice(Windowed());
  // One triangle over the whole target, red, green and blue at its corners.
  const std::vector<SVertex> triangle = {
      {0, 0, 0, 0xFFFF0000, 0, 0}, {2, 0, 0, 0xFF00FF00, 0, 0}, {0, 2, 0, 0xFF0000FF, 0, 0}};
  Use(VertexShader(TransformVertexCode()), PixelShader(TintPixelCode()), Vertices(triangle));
  SetMatrix(UnitSquareToViewport());
  SetTint(1, 1, 1, 1);
  for (DWORD mode : {DWORD(D3DSHADE_FLAT), DWORD(D3DSHADE_GOURAUD)}) {
    const SFrame frame = Frame(0, [&] {
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_SHADEMODE, mode));
      EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    });
    const std::array<int, 4> middle = frame.At(32, 24);
    if (mode == D3DSHADE_FLAT) {
      EXPECT_PIXEL(frame, 32, 24, 255, 0, 0, 1);
      EXPECT_PIXEL(frame, 60, 2, 255, 0, 0, 1);
    } else {
      // A quarter of the way to green and to blue.
      EXPECT_NEAR(128, middle[0], 8);
      EXPECT_NEAR(64, middle[1], 8);
      EXPECT_NEAR(64, middle[2], 8);
    }
  }
  // The fixed-function stand-in shades the same way.
  ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShader(nullptr));
  ASSERT_EQ(D3D_OK, m_pDevice->SetPixelShader(nullptr));
  const std::vector<SVertex> clipTriangle = {
      {-1, 1, 0, 0xFFFF0000, 0, 0}, {3, 1, 0, 0xFF00FF00, 0, 0}, {-1, -3, 0, 0xFF0000FF, 0, 0}};
  ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, Vertices(clipTriangle), 0, sizeof(SVertex)));
  const SFrame frame = Frame(0, [&] {
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT));
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
  });
  EXPECT_PIXEL(frame, 32, 24, 255, 0, 0, 1);
}

TEST_F(DeviceShaders, PixelShaderSamplesItsStageWithThatStagesFilter) {
  CreateDevice(Windowed());
  // 2 x 2 black and white over the whole target. Pixel (34, 12) samples the top row at u = 34/64,
  // just past its middle: point sampling gives the white texel, linear 56% of it.
  IDirect3DTexture9* checker = Texture(2, 2, {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000});
  Use(VertexShader(TransformVertexCode()), PixelShader(TintPixelCode(5)), Vertices(UnitSquare(0xFFFFFFFF)));
  SetMatrix(UnitSquareToViewport());
  SetTint(1, 1, 1, 1);
  ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(5, checker));
  const struct {
    DWORD stage5, stage0;
    int expected;
  } cases[] = {
      {D3DTEXF_POINT, D3DTEXF_LINEAR, 255},
      {D3DTEXF_LINEAR, D3DTEXF_POINT, 143},
  };
  for (const auto& c : cases) {
    const SFrame frame = Frame(0, [&] {
      ASSERT_EQ(D3D_OK, m_pDevice->SetSamplerState(5, D3DSAMP_MAGFILTER, c.stage5));
      ASSERT_EQ(D3D_OK, m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, c.stage0));
      EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
    });
    EXPECT_NEAR(c.expected, frame.At(34, 12)[0], 12) << "stage 5 filter " << c.stage5;
  }
  // Without its texture the stage reads black.
  ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(5, nullptr));
  const SFrame empty = Frame(0xFF808080, [&] { EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2)); });
  EXPECT_PIXEL(empty, 34, 12, 0, 0, 0, 2);
}

// A linked program is kept as the driver's binary, and a device made later (here or in another
// run) loads it instead of compiling and linking. An entry that is damaged, or whose binary the
// driver refuses, costs a link and is written again; the pixels never change.
TEST_F(DeviceShaders, LinkedProgramsAreKeptAndLoadedAgainUnlessDamaged) {
  namespace fs = std::filesystem;
  const fs::path cacheHome = fs::temp_directory_path() / ("vela-programs-" + std::to_string(getpid()));
  const fs::path folder = cacheHome / "vela" / "programs";
  fs::remove_all(cacheHome);
  const char* previous = std::getenv("XDG_CACHE_HOME");
  const std::string saved = previous ? previous : "";
  setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);

  auto entryFile = [&] {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    EXPECT_EQ(1u, files.size());
    return files.empty() ? fs::path() : files[0];
  };
  // An entry is the magic, the key and the payload (each after its 32-bit length); the payload is
  // the binary's format, the binary's checksum and the binary.
  auto damage = [&](bool keepChecksum) {
    const fs::path file = entryFile();
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    uint32_t keyBytes;
    std::memcpy(&keyBytes, &bytes[8], 4);
    const size_t binary = 8 + 4 + keyBytes + 4 + 4 + 8;
    ASSERT_LT(binary + 64, bytes.size());
    for (size_t i = binary; i < bytes.size(); i += 7) bytes[i] ^= 0x5A;
    if (keepChecksum) {
      const uint64_t checksum = win32sim::CacheHash(&bytes[binary], bytes.size() - binary);
      std::memcpy(&bytes[binary - 8], &checksum, 8);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   std::streamsize(bytes.size()));
  };
  // A new device each round, drawing green through the shader pair.
  auto round = [&](const char* what, unsigned linked, unsigned loaded, unsigned rejected) {
    SCOPED_TRACE(what);
    d3d9sim::ResetProgramCacheStats();
    CreateDevice(Windowed());
    Use(VertexShader(TransformVertexCode()), PixelShader(TintPixelCode()), Vertices(UnitSquare(0xFFFFFFFF)));
    SetMatrix(UnitSquareToViewport());
    SetTint(0, 1, 0, 1);
    const SFrame frame =
        Frame(0, [&] { EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2)); });
    EXPECT_PIXEL(frame, 32, 24, 0, 255, 0, 2);
    const d3d9sim::SProgramCacheStats stats = d3d9sim::ProgramCacheStats();
    EXPECT_EQ(linked, stats.linked);
    EXPECT_EQ(loaded, stats.loaded);
    EXPECT_EQ(rejected, stats.rejected);
    EXPECT_EQ(linked, stats.stored);
    for (auto& release : m_Releases) release();
    m_Releases.clear();
    EXPECT_EQ(0u, m_pDevice->Release());
    m_pDevice = nullptr;
  };
  round("nothing kept yet", 1, 0, 0);
  round("kept", 0, 1, 0);
  damage(false);
  round("damaged entry", 1, 0, 1);
  damage(true);
  round("a binary the driver refuses", 1, 0, 1);
  round("kept again", 0, 1, 0);

  if (previous) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CACHE_HOME");
  fs::remove_all(cacheHome);
}

TEST_F(DeviceShaders, PixelShaderWithoutVertexShaderIsRefused) {
  CreateDevice(Windowed());
  Use(nullptr, PixelShader(TintPixelCode()), Vertices(UnitSquare(0xFFFFFFFF)));
  ASSERT_EQ(D3D_OK, m_pDevice->BeginScene());
  EXPECT_EQ(D3DERR_INVALIDCALL, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
  EXPECT_EQ(D3D_OK, m_pDevice->EndScene());
}

// ---- the same pixels by every path -------------------------------------------------------------------

// A frame with what a game changes between draws: shaders and the fixed-function stand-in,
// textures, blending, depth, culling and the viewport.
class SamePixels : public DeviceShaderFixture {
protected:
  SFrame BusyFrame(IDirect3DDevice9* device) {
    IDirect3DVertexShader9* vertexShader = VertexShader(TransformVertexCode(), device);
    IDirect3DPixelShader9* tinted = PixelShader(TintPixelCode(), device);
    IDirect3DPixelShader9* textured = PixelShader(TintPixelCode(0), device);
    IDirect3DTexture9* stripes = Texture(4, 1, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF}, device);
    IDirect3DTexture9* plain = Texture(1, 1, {0xFFFFFF00}, device);
    IDirect3DVertexBuffer9* near = Vertices(UnitSquare(0xFFFFFFFF, 0.25f), device);
    IDirect3DVertexBuffer9* far = Vertices(UnitSquare(0xC0FF8040, 0.75f), device);
    const std::vector<SVertex> clip = {{-0.5f, 0.5f, 0.5f, 0xFF20C020, 0, 0}, {0.5f, 0.5f, 0.5f, 0xFF20C020, 1, 0},
                                       {-0.5f, -0.5f, 0.5f, 0xFF20C020, 0, 1}};
    IDirect3DVertexBuffer9* fixed = Vertices(clip, device);
    const std::vector<float> left = {1, 0, 0, -1, 0, -2, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<float> right = {1, 0, 0, 0, 0, -2, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<float> all = UnitSquareToViewport();
    const D3DVIEWPORT9 inner = {8, 4, 48, 40, 0.0f, 1.0f};
    const D3DVIEWPORT9 whole = {0, 0, 64, 48, 0.0f, 1.0f};
    // The clear covers the viewport: all of it, whatever the last frame left.
    EXPECT_EQ(D3D_OK, device->SetViewport(&whole));
    return Frame(0xFF303030, [&] {
      // Every state set here, so that each frame is the same whatever the last one left.
      ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE));
      ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
      ASSERT_EQ(D3D_OK, device->SetVertexDeclaration(Declaration(device)));
      ASSERT_EQ(D3D_OK, device->SetVertexShader(vertexShader));
      for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(D3D_OK, device->SetViewport(pass ? &inner : &whole));
        // Near, textured, opaque; then far, tinted, alpha-blended (hidden where the near one is).
        ASSERT_EQ(D3D_OK, device->SetPixelShader(textured));
        ASSERT_EQ(D3D_OK, device->SetTexture(0, pass ? plain : stripes));
        ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE));
        ASSERT_EQ(D3D_OK, device->SetStreamSource(0, near, 0, sizeof(SVertex)));
        SetMatrix(pass ? right : left, device);
        SetTint(1, 1, 1, 1, device);
        EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
        ASSERT_EQ(D3D_OK, device->SetPixelShader(tinted));
        ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE));
        ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA));
        ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA));
        ASSERT_EQ(D3D_OK, device->SetStreamSource(0, far, 0, sizeof(SVertex)));
        SetMatrix(all, device);
        SetTint(1, 0.5f, 1, 1, device);
        EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
      }
      // The fixed-function stand-in, untextured, additive, culled when it faces away.
      ASSERT_EQ(D3D_OK, device->SetVertexShader(nullptr));
      ASSERT_EQ(D3D_OK, device->SetPixelShader(nullptr));
      ASSERT_EQ(D3D_OK, device->SetTexture(0, nullptr));
      ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE));
      ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE));
      ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE));
      ASSERT_EQ(D3D_OK, device->SetStreamSource(0, fixed, 0, sizeof(SVertex)));
      ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW));
      EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));  // clockwise: culled
      ASSERT_EQ(D3D_OK, device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW));
      EXPECT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    }, device);
  }

  // Expects equal frames, every pixel within `tolerance`.
  static void ExpectSame(const SFrame& a, const SFrame& b, int tolerance) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    int differing = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
      if (std::abs(int(a.rgba[i]) - int(b.rgba[i])) > tolerance && ++differing <= 5)
        ADD_FAILURE() << "byte " << i << " (pixel " << (i / 4) % size_t(a.width) << ", " << (i / 4) / size_t(a.width)
                      << "): " << int(a.rgba[i]) << " against " << int(b.rgba[i]);
    EXPECT_EQ(0, differing);
  }
};

TEST_F(SamePixels, StateCacheOnAndOff) {
  CreateDevice(Windowed());
  const SFrame cached = BusyFrame(m_pDevice);
  // The switch is read when a device is made.
  setenv("VELA_GL_STATE_CACHE", "0", 1);
  HWND window = MakeWindow(kClientWidth, kClientHeight);
  D3DPRESENT_PARAMETERS pp = Windowed();
  pp.hDeviceWindow = window;
  IDirect3DDevice9* uncached = nullptr;
  const HRESULT created = m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &uncached);
  unsetenv("VELA_GL_STATE_CACHE");
  ASSERT_EQ(D3D_OK, created);
  EXPECT_FALSE(static_cast<d3d9impl::CDevice*>(uncached)->GL().Caching());
  EXPECT_TRUE(static_cast<d3d9impl::CDevice*>(m_pDevice)->GL().Caching());
  // Twice each: the second frame runs on what the first left behind.
  const SFrame again = BusyFrame(m_pDevice);
  const SFrame plain = BusyFrame(uncached);
  const SFrame plainAgain = BusyFrame(uncached);
  ExpectSame(cached, plain, 0);
  ExpectSame(again, plainAgain, 0);
  ExpectSame(cached, again, 0);
  // The frame is what was drawn: stripes on the left, the inner viewport's yellow on the right,
  // the fixed-function triangle added over the yellow near the middle.
  EXPECT_PIXEL(cached, 4, 40, 255, 0, 0, 2);
  EXPECT_PIXEL(cached, 50, 20, 255, 255, 0, 2);
  EXPECT_PIXEL(cached, 34, 16, 255, 255, 32, 2);
  EXPECT_PIXEL(cached, 50, 40, 255, 255, 0, 2);
  for (auto& release : m_Releases) release();
  m_Releases.clear();
  EXPECT_EQ(0u, uncached->Release());
}

TEST_F(SamePixels, StraightIntoTheWindowAndThroughTheBackBufferCopy) {
  // The window's size: drawn into the window itself.
  CreateDevice(Windowed());
  d3d9impl::CDevice* direct = static_cast<d3d9impl::CDevice*>(m_pDevice);
  const SFrame intoWindow = BusyFrame(m_pDevice);
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
  EXPECT_TRUE(direct->DrawsIntoWindow());
  ASSERT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(direct->BackBuffer().Valid()) << "a back buffer made for a device that draws into its window";

  // The same device keeping its frames: drawn into a back buffer made when first needed.
  d3d9sim::KeepPresentedFrames(m_pDevice, true);
  const SFrame kept = BusyFrame(m_pDevice);
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
  EXPECT_FALSE(direct->DrawsIntoWindow());
  EXPECT_TRUE(direct->BackBuffer().Valid());
  ASSERT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  ExpectSame(intoWindow, kept, 0);
  d3d9sim::KeepPresentedFrames(m_pDevice, false);

  // The same back buffer on a window twice as large: drawn into the FBO, copied at Present.
  HWND large = MakeWindow(kClientWidth * 2, kClientHeight * 2);
  D3DPRESENT_PARAMETERS pp = Windowed(D3DFMT_X8R8G8B8, D3DFMT_D24S8, kClientWidth, kClientHeight);
  pp.hDeviceWindow = large;
  IDirect3DDevice9* copied = nullptr;
  ASSERT_EQ(D3D_OK, m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, large,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &copied));
  const SFrame throughCopy = BusyFrame(copied);
  ASSERT_EQ(D3D_OK, copied->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0));
  EXPECT_FALSE(static_cast<d3d9impl::CDevice*>(copied)->DrawsIntoWindow());
  ASSERT_EQ(D3D_OK, copied->Present(nullptr, nullptr, nullptr, nullptr));
  ExpectSame(intoWindow, throughCopy, 0);
  for (auto& release : m_Releases) release();
  m_Releases.clear();
  EXPECT_EQ(0u, copied->Release());
}

TEST_F(DeviceShaders, FrameDrawnIntoTheWindowIsUpright) {
  CreateDevice(Windowed());
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 255), 1.0f, 0));
  EXPECT_TRUE(static_cast<d3d9impl::CDevice*>(m_pDevice)->DrawsIntoWindow());
  const D3DRECT quadrant = {0, 0, 32, 24};
  ASSERT_EQ(D3D_OK, m_pDevice->Clear(1, &quadrant, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0));
  ASSERT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
  // The offscreen driver keeps the window's surface after the swap; GL counts rows from the bottom.
  ASSERT_EQ(SDL_GL_GetCurrentWindow(), win32sim::GetSDLWindow(m_hWindow));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_FRONT);
  SFrame window;
  window.width = kClientWidth;
  window.height = kClientHeight;
  window.rgba.resize(size_t(kClientWidth * kClientHeight * 4));
  glReadPixels(0, 0, kClientWidth, kClientHeight, GL_RGBA, GL_UNSIGNED_BYTE, window.rgba.data());
  ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
  static_cast<d3d9impl::CDevice*>(m_pDevice)->GL().Forget();  // the test bound GL state itself
  EXPECT_PIXEL(window, 16, 36, 255, 0, 0, 1);  // top left
  EXPECT_PIXEL(window, 48, 36, 0, 0, 255, 1);  // top right
  EXPECT_PIXEL(window, 16, 12, 0, 0, 255, 1);  // bottom left
}

} // namespace
} // namespace shadertest
