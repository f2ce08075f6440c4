// The same scenes drawn through the Direct3D 9 stand-in and as hand-written OpenGL, in one run:
// an empty frame cleared with and without its stencil, one textured layer over the whole frame
// sampled bilinearly and trilinearly, then 50, 200 and 1000 meshes of 512 and of 2 triangles with
// the state changes a game makes (two vertex layouts, a texture change every four meshes, blending
// for the last quarter), at 1280 x 720. Prints the median frame time of each and the CPU time per
// draw of the submitting thread as a Markdown table.
//
//   bench_draws [frames per scene, default 40]
//
// The stand-in is driven as the engine drives it: every group of four meshes sets all of its
// render states, declaration, shaders, streams, indices and texture again, each mesh its world
// matrix; raw GL makes only the calls whose values change. Both sample the meshes' textures
// bilinearly (one level each); the layer's texture (512 x 512, repeated 8 times across the frame,
// so shrunk about 3 times) has its mip levels. Both clear colour, depth and stencil together, as the engine's frames do,
// but for the one empty frame that keeps the stencil (a depth-stencil buffer cleared without its
// stencil, which the renderer rewrites around the stencil bits pixel by pixel).
#include <SDL.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_gl.h"
#include "d3d9.h"
#include "shader_code.h"
#include "windows.h"

using bench::Median;
using bench::ThreadCpuMs;
using bench::WallMs;

namespace {

// Target size of both sides' back buffers; WorldMatrix converts pixels to clip units with these,
// so a 36-pixel square is 36 / 1280 * 2 = 0.05625 wide in clip space.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kGroup = 4;  // meshes per texture, and per state set of the engine's kind

// ---- the scene ------------------------------------------------------------------------------------

// Layout A: position, colour, texture coordinates (24 bytes); layout B: position, normal,
// texture coordinates (32 bytes).
struct SVertexA {
  // Positions lie in the unit square with z 0; WorldMatrix places and sizes them.
  float x, y, z;
  // Packed as a Direct3D colour with alpha in the top byte; the Direct3D side reads it as
  // D3DDECLTYPE_D3DCOLOR at offset 12 and the GL side as a GL_BGRA attribute, so both see the same
  // channels.
  uint32_t colour;
  float u, v;
};
struct SVertexB {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};

// A grid of cells x cells quads (2 triangles each) over the unit square.
struct SMeshShape {
  int cells;
  // Both lists hold the same positions and texture coordinates in the same order, so the one index
  // list serves either layout.
  std::vector<SVertexA> a;
  std::vector<SVertexB> b;
  std::vector<uint16_t> indices;
};

// Lays (cells + 1) x (cells + 1) vertices row by row and six 16-bit indices per cell: cells 16
// gives 289 vertices and 1536 indices (512 triangles), cells 1 gives 4 vertices and 6 indices.
// uvScale multiplies the texture coordinates, so the texture repeats that many times across the
// grid.
SMeshShape Grid(int cells, float uvScale = 1.0f) {
  SMeshShape shape;
  shape.cells = cells;
  for (int y = 0; y <= cells; ++y)
    for (int x = 0; x <= cells; ++x) {
      const float u = float(x) / cells, v = float(y) / cells;
      // Each channel darkens by 7 per column without borrowing into alpha for the grids made here:
      // at x = 16, 112 * 0x10101 = 0x707070 is taken away, leaving 0xFF8F8F8F.
      shape.a.push_back({u, v, 0.0f, 0xFFFFFFFFu - uint32_t(x * 7) * 0x10101u, u * uvScale, v * uvScale});
      shape.b.push_back({u, v, 0.0f, 0.0f, 0.0f, 1.0f, u * uvScale, v * uvScale});
    }
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      // i is the cell's top-left vertex; with cells 16, row is 17 and the cell at x 2, y 1 starts
      // at vertex 19.
      const uint16_t i = uint16_t(y * (cells + 1) + x);
      const uint16_t row = uint16_t(cells + 1);
      // Two triangles per cell, both wound the same way; both sides draw with culling off, so the
      // winding does not matter.
      shape.indices.insert(shape.indices.end(), {i, uint16_t(i + 1), uint16_t(i + row), uint16_t(i + row),
                                                 uint16_t(i + 1), uint16_t(i + row + 1)});
    }
  return shape;
}

// Where mesh i lies: a 36-pixel square on a grid over the target, a little depth apart.
void WorldMatrix(int i, float m[16]) {
  // 32 squares across and 18 down on a 40-pixel pitch, so the grid repeats after 576 meshes and
  // the 1000-mesh scenes draw over earlier squares; mesh 33 lands at pixel (42, 42). Depth grows
  // by 0.0008 per mesh, from 0.1 to 0.8992 for mesh 999, so a later mesh on an earlier square lies
  // behind it and fails the LESSEQUAL test.
  const int across = kWidth / 40;
  const float x = float((i % across) * 40 + 2), y = float((i / across % (kHeight / 40)) * 40 + 2);
  // sx and sy turn 36 pixels into clip units, where the whole width or height spans 2.
  const float sx = 36.0f / kWidth * 2.0f, sy = 36.0f / kHeight * 2.0f;
  // Rows of a row-vector transform to clip space, unit square (y down) to the pixel square.
  const float rows[16] = {sx, 0, 0, 0,  //
                          0, -sy, 0, 0, //
                          0, 0, 1, 0,   //
                          x / kWidth * 2.0f - 1.0f, 1.0f - y / kHeight * 2.0f, 0.1f + 0.0008f * float(i % 1000), 1};
  // m receives the rows; the Direct3D side transposes them into register columns and GL takes them
  // as they are.
  std::memcpy(m, rows, sizeof(rows));
}

// kNone draws the scene's meshes; the other two draw only the layer, its mip levels picked nearest
// (bilinear) or blended (trilinear).
enum class ELayer { kNone, kBilinear, kTrilinear };

// One row of the printed table; meshes 0 with kNone times clearing and presenting alone.
struct SScene {
  const char* name;
  int meshes;
  int cells;  // 16: 512 triangles; 1: 2 triangles
  bool clearStencil;
  ELayer layer;  // instead of the meshes: one textured square over the whole frame
};

// The layer's square: the unit square over the whole frame, in front of everything.
const float kLayerMatrix[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0.5f, 1};
// 512 texels repeated 8 times puts 4096 texels over 1280 pixels across (3.2 per pixel) and 720
// down (about 5.7), so the texture is minified and its higher mip levels are sampled.
constexpr int kLayerSide = 512;
constexpr float kLayerRepeats = 8.0f;

// The second half of the meshes use layout B: of 50, meshes 25 to 49.
bool LayoutB(int mesh, int meshes) { return mesh >= meshes / 2; }
// The last quarter, rounded down, blend: of 50, 50 - 12 = 38 gives meshes 38 to 49; of 1000,
// meshes 750 to 999.
bool Blended(int mesh, int meshes) { return mesh >= meshes - meshes / 4; }

// ---- shaders --------------------------------------------------------------------------------------

// As a compiler writes vs_2_0 code: x' = dot(p, c_i), world in c0-c3 and view-projection in c4-c7
// (columns of the row-vector matrices).
const char kVertexBodyA[] = R"(uniform vec4 vela_VSC[8];
layout(location = 0) in vec3 vela_in_POSITION0;
layout(location = 1) in vec4 vela_in_COLOR0;
layout(location = 2) in vec2 vela_in_TEXCOORD0;
vec4 vela_out_POSITION0;
vec4 vela_out_COLOR0;
vec2 vela_out_TEXCOORD0;
mat4 vela_world, vela_viewProj;
void vela_load_constants()
{
    vela_world = mat4(vela_VSC[0], vela_VSC[1], vela_VSC[2], vela_VSC[3]);
    vela_viewProj = mat4(vela_VSC[4], vela_VSC[5], vela_VSC[6], vela_VSC[7]);
}
void vela_main()
{
    vela_out_POSITION0 = vec4(vela_in_POSITION0, 1.0) * vela_world * vela_viewProj;
    vela_out_COLOR0 = vela_in_COLOR0;
    vela_out_TEXCOORD0 = vela_in_TEXCOORD0;
}
)";

// Layout B has no colour, so its vertex colour comes from the normal: (0, 0, 1) gives (0.5, 0.5,
// 1, 0.75), whose alpha the blended quarter uses.
const char kVertexBodyB[] = R"(uniform vec4 vela_VSC[8];
layout(location = 0) in vec3 vela_in_POSITION0;
layout(location = 1) in vec3 vela_in_NORMAL0;
layout(location = 2) in vec2 vela_in_TEXCOORD0;
vec4 vela_out_POSITION0;
vec4 vela_out_COLOR0;
vec2 vela_out_TEXCOORD0;
mat4 vela_world, vela_viewProj;
void vela_load_constants()
{
    vela_world = mat4(vela_VSC[0], vela_VSC[1], vela_VSC[2], vela_VSC[3]);
    vela_viewProj = mat4(vela_VSC[4], vela_VSC[5], vela_VSC[6], vela_VSC[7]);
}
void vela_main()
{
    vela_out_POSITION0 = vec4(vela_in_POSITION0, 1.0) * vela_world * vela_viewProj;
    vela_out_COLOR0 = vec4(vela_in_NORMAL0 * 0.5 + 0.5, 0.75);
    vela_out_TEXCOORD0 = vela_in_TEXCOORD0;
}
)";

// Modulates the vertex colour by sampler 0; the Direct3D side binds textures to stage 0 and GL to
// unit 0.
const char kPixelBody[] = R"(uniform sampler2D vela_s0;
vec4 vela_in_COLOR0;
vec2 vela_in_TEXCOORD0;
vec4 vela_out_COLOR0;
void vela_load_constants()
{
}
void vela_main()
{
    vela_out_COLOR0 = vela_in_COLOR0 * texture(vela_s0, vela_in_TEXCOORD0);
}
)";

// Fills one shader input or output record; location only matters for vertex inputs, where it
// matches the body's layout(location) attributes, and stays 0 for the rest.
shadercode::SInput Semantic(BYTE usage, BYTE index, uint8_t components, const char* name, uint16_t location = 0) {
  shadercode::SInput v;
  v.usage = usage;
  v.usageIndex = index;
  v.components = components;
  v.location = location;
  v.name = name;
  return v;
}

// Builds the blob CreateVertexShader takes as its token stream: the GLSL header and body, the 8
// constant registers the body reads as vela_VSC, and the semantics by which the declaration's
// elements reach attribute locations 0 to 2. layoutB swaps the 4-component colour input for a
// 3-component normal.
std::vector<uint8_t> VertexCode(bool layoutB) {
  shadercode::SShaderCode code;
  code.stage = shadercode::EStage::kVertex;
  code.profile = "vs_2_0";
  code.header = "#version 410\n";
  code.body = layoutB ? kVertexBodyB : kVertexBodyA;
  code.registersName = "vela_VSC";
  code.registerCount = 8;
  code.inputs = {Semantic(D3DDECLUSAGE_POSITION, 0, 3, "vela_in_POSITION0", 0),
                 layoutB ? Semantic(D3DDECLUSAGE_NORMAL, 0, 3, "vela_in_NORMAL0", 1)
                         : Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_in_COLOR0", 1),
                 Semantic(D3DDECLUSAGE_TEXCOORD, 0, 2, "vela_in_TEXCOORD0", 2)};
  code.outputs = {Semantic(D3DDECLUSAGE_POSITION, 0, 4, "vela_out_POSITION0"),
                  Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_out_COLOR0"),
                  Semantic(D3DDECLUSAGE_TEXCOORD, 0, 2, "vela_out_TEXCOORD0")};
  // viewProj, copied from world, starts at register 4, matching the SetVertexShaderConstantF calls
  // at registers 0 and 4 in CStandIn::Frame.
  shadercode::SConstant world, viewProj;
  world.name = "WorldMatrix";
  world.registerCount = 4;
  world.cls = shadercode::EClass::kMatrixColumns;
  world.rows = world.columns = 4;
  viewProj = world;
  viewProj.name = "ViewProjMatrix";
  viewProj.registerIndex = 4;
  code.constants = {world, viewProj};
  return shadercode::Serialise(code);
}

// The pixel shader's blob: no constant registers, colour and texture coordinate in, one colour
// out, and one sampler whose GLSL name matches the body's vela_s0.
std::vector<uint8_t> PixelCode() {
  shadercode::SShaderCode code;
  code.stage = shadercode::EStage::kPixel;
  code.profile = "ps_2_0";
  code.header = "#version 410\n";
  code.body = kPixelBody;
  code.inputs = {Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_in_COLOR0"),
                 Semantic(D3DDECLUSAGE_TEXCOORD, 0, 2, "vela_in_TEXCOORD0")};
  code.outputs = {Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_out_COLOR0")};
  shadercode::SSampler sampler;
  sampler.name = "Skin";
  sampler.glslName = "vela_s0";
  code.samplers = {sampler};
  return shadercode::Serialise(code);
}

// An 8-texel checkerboard of 64 x 64 ARGB texels: which shifts the squares' phase and tints the
// dark squares 0x40 in one channel, blue for 0, green for 1, red for 2, so the three textures
// differ.
std::vector<uint32_t> TextureTexels(int which) {
  std::vector<uint32_t> texels(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      texels[size_t(y) * 64 + x] = ((x / 8 + y / 8 + which) % 2) ? 0xFFFFFFFFu : 0xFF000000u | (0x40u << (8 * which));
  return texels;
}

// Fixed-seed linear congruential noise, so both sides upload the same 512 x 512 texels in every
// run; the top 24 bits of each state become the colour under an opaque alpha.
std::vector<uint32_t> LayerTexels() {
  std::vector<uint32_t> texels(size_t(kLayerSide) * kLayerSide);
  uint32_t state = 12345;
  for (uint32_t& texel : texels) {
    state = state * 1664525u + 1013904223u;
    texel = 0xFF000000u | (state >> 8);
  }
  return texels;
}

struct SResult {
  double frameMs = 0;
  double cpuUsPerDraw = 0;
};

// ---- the stand-in ---------------------------------------------------------------------------------

class CStandIn {
public:
  // Makes window, device, both declarations and vertex shaders, pixel shader, three mesh textures
  // and the layer texture; a failure returns false and leaves what was made for Close to release.
  bool Open() {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    // A lambda without captures converts to the window procedure pointer; every message gets the
    // default handling.
    windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
      return DefWindowProcA(window, message, wParam, lParam);
    };
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "BenchDraws";
    if (!RegisterClassExA(&windowClass)) return false;
    RECT rect = {0, 0, kWidth, kHeight};
    // Grows the rectangle by caption and borders so the client area stays 1280 x 720.
    AdjustWindowRect(&rect, WS_CAPTION | WS_SYSMENU, FALSE);
    m_hWindow = CreateWindowExA(0, "BenchDraws", "stand-in", WS_CAPTION | WS_SYSMENU, 0, 0, rect.right - rect.left,
                                rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_hWindow || !m_pD3D) return false;
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = m_hWindow;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    // Gives the depth buffer 8 stencil bits, which the first scene's clear leaves as they were.
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    // Present does not wait for the display's refresh, so the frame time measures rendering.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, m_hWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_pDevice) != D3D_OK)
      return false;
    // Offsets follow SVertexA (position 12 bytes, colour 4, coordinates 8); b's follow SVertexB
    // (position 12, normal 12, coordinates 8).
    const D3DVERTEXELEMENT9 a[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                   {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                   {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                   D3DDECL_END()};
    const D3DVERTEXELEMENT9 b[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                   {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                   {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                   D3DDECL_END()};
    // ok chains every step from here on, so the first failure skips every later creation.
    bool ok = m_pDevice->CreateVertexDeclaration(a, &m_pDeclarations[0]) == D3D_OK &&
              m_pDevice->CreateVertexDeclaration(b, &m_pDeclarations[1]) == D3D_OK;
    for (int layout = 0; layout < 2; ++layout) {
      const std::vector<uint8_t> code = VertexCode(layout == 1);
      ok = ok && m_pDevice->CreateVertexShader(reinterpret_cast<const DWORD*>(code.data()), &m_pVertexShaders[layout]) ==
                     D3D_OK;
    }
    // 0 levels with D3DUSAGE_AUTOGENMIPMAP asks for the whole chain, generated from level 0; only
    // level 0 is written below.
    ok = ok && m_pDevice->CreateTexture(kLayerSide, kLayerSide, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &m_pLayerTexture, nullptr) == D3D_OK;
    D3DLOCKED_RECT layerLock;
    if (ok && m_pLayerTexture->LockRect(0, &layerLock, nullptr, 0) == D3D_OK) {
      const std::vector<uint32_t> texels = LayerTexels();
      // Pitch may exceed 512 * 4 bytes, so rows are copied one at a time.
      for (int y = 0; y < kLayerSide; ++y)
        std::memcpy(static_cast<uint8_t*>(layerLock.pBits) + y * layerLock.Pitch, &texels[size_t(y) * kLayerSide],
                    kLayerSide * 4);
      m_pLayerTexture->UnlockRect(0);
    }
    // Sampled as the engine's device sets stage 0 up, and as raw GL samples.
    ok = ok && m_pDevice->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR) == D3D_OK &&
         m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR) == D3D_OK;
    const std::vector<uint8_t> pixel = PixelCode();
    ok = ok && m_pDevice->CreatePixelShader(reinterpret_cast<const DWORD*>(pixel.data()), &m_pPixelShader) == D3D_OK;
    // Three 64 x 64 single-level textures; the loop stops at the first that fails.
    for (int t = 0; t < 3 && ok; ++t) {
      ok = m_pDevice->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_pTextures[t], nullptr) == D3D_OK;
      D3DLOCKED_RECT locked;
      if (ok && m_pTextures[t]->LockRect(0, &locked, nullptr, 0) == D3D_OK) {
        const std::vector<uint32_t> texels = TextureTexels(t);
        for (int y = 0; y < 64; ++y)
          std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[size_t(y) * 64], 64 * 4);
        m_pTextures[t]->UnlockRect(0);
      }
    }
    return ok;
  }

  // One vertex buffer per layout and one index buffer, holding every mesh, as the engine's
  // shared roots do; draws reach a mesh through its base vertex.
  bool Load(const SMeshShape& shape, int meshes) {
    // Releases the previous scene's buffers first, so each scene holds only its own. The index
    // buffer holds one mesh's 16-bit indices, which reach 65535 at most; base vertices reach the
    // rest, as 1000 meshes of 289 vertices need 289000.
    Unload();
    const UINT vertices = UINT(shape.a.size());
    std::vector<SVertexA> a;
    std::vector<SVertexB> b;
    for (int i = 0; i < meshes; ++i) {
      a.insert(a.end(), shape.a.begin(), shape.a.end());
      b.insert(b.end(), shape.b.begin(), shape.b.end());
    }
    // Both layouts have the same vertex count per mesh, so A's count serves for B too.
    m_iVerticesPerMesh = vertices;
    m_iIndices = UINT(shape.indices.size());
    return Fill(&m_pVertices[0], a.data(), UINT(a.size() * sizeof(SVertexA))) &&
           Fill(&m_pVertices[1], b.data(), UINT(b.size() * sizeof(SVertexB))) &&
           FillIndices(shape.indices);
  }

  // submitUs gets the thread's CPU microseconds from the clear to EndScene, frameMs the wall time
  // from the clear until the frame has finished. The clear colour 0xFF202020 matches raw GL's
  // 0.125, as 0x20 / 255 is about 0.1255.
  void Frame(int meshes, bool clearStencil, ELayer layer, double* submitUs, double* frameMs) {
    const double wall = WallMs(), cpu = 1e3 * ThreadCpuMs();
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (clearStencil ? D3DCLEAR_STENCIL : 0), 0xFF202020,
                     1.0f, 0);
    m_pDevice->BeginScene();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The layer sets only what it needs and draws mesh 0's vertices (one cell, coordinates scaled
    // by 8) through kLayerMatrix with an identity view-projection.
    if (layer != ELayer::kNone) {
      m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
      // Layout A's declaration, shader and buffer, whose mesh 0 holds the layer's quad.
      m_pDevice->SetVertexDeclaration(m_pDeclarations[0]);
      m_pDevice->SetVertexShader(m_pVertexShaders[0]);
      m_pDevice->SetPixelShader(m_pPixelShader);
      m_pDevice->SetVertexShaderConstantF(4, identity, 4);
      m_pDevice->SetStreamSource(0, m_pVertices[0], 0, sizeof(SVertexA));
      m_pDevice->SetIndices(m_pIndexBuffer);
      m_pDevice->SetTexture(0, m_pLayerTexture);
      // MINFILTER and MAGFILTER stay LINEAR from Open, so MIPFILTER alone picks between the
      // nearest level and a blend of two, as GL_LINEAR_MIPMAP_NEAREST and GL_LINEAR_MIPMAP_LINEAR
      // do on the GL side.
      m_pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, layer == ELayer::kTrilinear ? D3DTEXF_LINEAR : D3DTEXF_POINT);
      float columns[16];
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) columns[c * 4 + r] = kLayerMatrix[r * 4 + c];
      m_pDevice->SetVertexShaderConstantF(0, columns, 4);
      m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_iVerticesPerMesh, 0, m_iIndices / 3);
      // Back to no mip filtering, the state the mesh scenes sample their one-level textures with.
      m_pDevice->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
      // Zero skips the mesh loop; the layer scenes pass 0 meshes in any case.
      meshes = 0;
    }
    for (int i = 0; i < meshes; ++i) {
      // layout is used only when a group starts, so each group's first mesh picks declaration,
      // shader and stream for all four.
      const int layout = LayoutB(i, meshes) ? 1 : 0;
      // Meshes 0, 4, 8 and on set every state again; the texture cycles 0, 1, 2, 0 from group to
      // group.
      if (i % kGroup == 0) {
        // What a render process and its bucket set, every time.
        const bool blend = Blended(i, meshes);
        m_pDevice->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pDevice->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        m_pDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
        m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        // Blend factors are set only with blending on; with it off they have no effect.
        if (blend) {
          m_pDevice->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
          m_pDevice->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        }
        m_pDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        m_pDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        m_pDevice->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        m_pDevice->SetVertexDeclaration(m_pDeclarations[layout]);
        m_pDevice->SetVertexShader(m_pVertexShaders[layout]);
        m_pDevice->SetPixelShader(m_pPixelShader);
        // View-projection is the identity, so the world matrix alone reaches clip space.
        m_pDevice->SetVertexShaderConstantF(4, identity, 4);
        m_pDevice->SetStreamSource(0, m_pVertices[layout], 0, layout ? sizeof(SVertexB) : sizeof(SVertexA));
        m_pDevice->SetIndices(m_pIndexBuffer);
        m_pDevice->SetTexture(0, m_pTextures[(i / kGroup) % 3]);
      }
      float world[16], columns[16];
      WorldMatrix(i, world);
      // The registers hold the columns, as the constant table's SetMatrix writes them.
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) columns[c * 4 + r] = world[r * 4 + c];
      m_pDevice->SetVertexShaderConstantF(0, columns, 4);
      // Mesh 10 of 289-vertex meshes starts at base vertex 2890; the primitive count is 1536 / 3 =
      // 512.
      m_pDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(UINT(i) * m_iVerticesPerMesh), 0, m_iVerticesPerMesh, 0,
                                      m_iIndices / 3);
    }
    m_pDevice->EndScene();
    *submitUs = 1e3 * ThreadCpuMs() - cpu;
    // Present falls outside the CPU span measured above but inside the frame time.
    m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    glFinish();  // the device's context is current: wait for llvmpipe's rasteriser threads
    *frameMs = WallMs() - wall;
  }

  // Whatever was made from the device is released before it, and the device before the Direct3D
  // object; null pointers from a failed Open are skipped.
  void Close() {
    Unload();
    for (auto* d : m_pDeclarations)
      if (d) d->Release();
    for (auto* s : m_pVertexShaders)
      if (s) s->Release();
    if (m_pPixelShader) m_pPixelShader->Release();
    for (auto* t : m_pTextures)
      if (t) t->Release();
    if (m_pLayerTexture) m_pLayerTexture->Release();
    if (m_pDevice) m_pDevice->Release();
    if (m_pD3D) m_pD3D->Release();
    if (m_hWindow) DestroyWindow(m_hWindow);
  }

private:
  // Lock with offset and size 0 maps the whole buffer. On a failed Lock or Unlock the buffer stays
  // in *buffer, where the next Unload releases it.
  bool Fill(IDirect3DVertexBuffer9** buffer, const void* data, UINT bytes) {
    if (m_pDevice->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, buffer, nullptr) != D3D_OK)
      return false;
    void* target = nullptr;
    if ((*buffer)->Lock(0, 0, &target, 0) != D3D_OK) return false;
    std::memcpy(target, data, bytes);
    return (*buffer)->Unlock() == D3D_OK;
  }
  bool FillIndices(const std::vector<uint16_t>& indices) {
    const UINT bytes = UINT(indices.size() * 2);
    if (m_pDevice->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &m_pIndexBuffer,
                                     nullptr) != D3D_OK)
      return false;
    void* target = nullptr;
    if (m_pIndexBuffer->Lock(0, 0, &target, 0) != D3D_OK) return false;
    std::memcpy(target, indices.data(), bytes);
    return m_pIndexBuffer->Unlock() == D3D_OK;
  }
  // Nulls each pointer after releasing it, so Load and Close can both call it without a second
  // Release.
  void Unload() {
    for (auto*& v : m_pVertices)
      if (v) {
        v->Release();
        v = nullptr;
      }
    if (m_pIndexBuffer) m_pIndexBuffer->Release();
    m_pIndexBuffer = nullptr;
  }

  HWND m_hWindow = nullptr;
  IDirect3D9* m_pD3D = nullptr;
  IDirect3DDevice9* m_pDevice = nullptr;
  IDirect3DVertexDeclaration9* m_pDeclarations[2] = {};
  IDirect3DVertexShader9* m_pVertexShaders[2] = {};
  IDirect3DPixelShader9* m_pPixelShader = nullptr;
  // Cycled every group of four meshes, as (i / 4) % 3.
  IDirect3DTexture9* m_pTextures[3] = {};
  IDirect3DTexture9* m_pLayerTexture = nullptr;
  // Index 0 is layout A, 1 layout B, as in m_pDeclarations and m_pVertexShaders.
  IDirect3DVertexBuffer9* m_pVertices[2] = {};
  IDirect3DIndexBuffer9* m_pIndexBuffer = nullptr;
  // Vertices per mesh, also the step in base vertex between meshes.
  UINT m_iVerticesPerMesh = 0;
  UINT m_iIndices = 0;
};

// ---- raw OpenGL -----------------------------------------------------------------------------------

const char kRawVertexA[] = R"(#version 410
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uWorld;
uniform mat4 uViewProj;
out vec4 vColour;
out vec2 vTexCoord;
void main() {
  gl_Position = uViewProj * (uWorld * vec4(aPosition, 1.0));
  vColour = aColour;
  vTexCoord = aTexCoord;
}
)";

// Same as layout B on the Direct3D side, but in column-vector form, uViewProj * uWorld * position,
// with matrices GL reads as columns.
const char kRawVertexB[] = R"(#version 410
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aTexCoord;
uniform mat4 uWorld;
uniform mat4 uViewProj;
out vec4 vColour;
out vec2 vTexCoord;
void main() {
  gl_Position = uViewProj * (uWorld * vec4(aPosition, 1.0));
  vColour = vec4(aNormal * 0.5 + 0.5, 0.75);
  vTexCoord = aTexCoord;
}
)";

// Same modulation as kPixelBody; uSkin is bound to unit 0 in Open.
const char kRawPixel[] = R"(#version 410
in vec4 vColour;
in vec2 vTexCoord;
uniform sampler2D uSkin;
out vec4 fColour;
void main() {
  fColour = vColour * texture(uSkin, vTexCoord);
}
)";

// Draws the same scenes in its own hidden SDL window and context on the calling thread, making
// only the GL calls whose values change; Load and Frame make its context current first, because
// the Direct3D side's device draws with a context of its own.
class CRawGL {
public:
  bool Open() {
    // 24 depth and 8 stencil bits, like the Direct3D side's D24S8, asked for before the window is
    // made.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    m_pWindow = SDL_CreateWindow("raw GL", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!m_pWindow) return false;
    // A 4.5 core context; the shaders ask only for 410.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    m_Context = SDL_GL_CreateContext(m_pWindow);
    if (!m_Context) return false;
    // Swaps do not wait for the refresh, as the Direct3D side presents immediately.
    SDL_GL_SetSwapInterval(0);
    for (int layout = 0; layout < 2; ++layout) {
      m_iPrograms[layout] = bench::LinkProgram(layout ? kRawVertexB : kRawVertexA, kRawPixel);
      if (!m_iPrograms[layout]) return false;
      // glUniform1i sets a uniform of the program in use, hence glUseProgram first; the sampler
      // reads unit 0, the only unit textures are bound to.
      glUseProgram(m_iPrograms[layout]);
      glUniform1i(glGetUniformLocation(m_iPrograms[layout], "uSkin"), 0);
      m_iWorld[layout] = glGetUniformLocation(m_iPrograms[layout], "uWorld");
      m_iViewProj[layout] = glGetUniformLocation(m_iPrograms[layout], "uViewProj");
    }
    glGenTextures(3, m_iTextures);
    for (int t = 0; t < 3; ++t) {
      const std::vector<uint32_t> texels = TextureTexels(t);
      glBindTexture(GL_TEXTURE_2D, m_iTextures[t]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, texels.data());
      // Minification is GL_LINEAR too: the default minifying filter uses mipmaps, and a
      // single-level texture would then be incomplete.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glGenTextures(1, &m_iLayerTexture);
    glBindTexture(GL_TEXTURE_2D, m_iLayerTexture);
    const std::vector<uint32_t> layerTexels = LayerTexels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kLayerSide, kLayerSide, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 layerTexels.data());
    // Builds the whole chain, 10 levels from 512 down to 1; the minifying filter is set per frame
    // in Frame.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glGenVertexArrays(2, m_iArrays);
    // Buffers 0 and 1 hold layouts A and B, buffer 2 the one mesh's indices shared by both vertex
    // arrays.
    glGenBuffers(3, m_iBuffers);
    // Depth test and blend function are set once; blending itself is switched in Frame.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
  }

  // Replaces the buffers' contents every scene and records both layouts in the two vertex arrays;
  // the GL calls need this side's context current.
  void Load(const SMeshShape& shape, int meshes) {
    MakeCurrent();
    std::vector<SVertexA> a;
    std::vector<SVertexB> b;
    for (int i = 0; i < meshes; ++i) {
      a.insert(a.end(), shape.a.begin(), shape.a.end());
      b.insert(b.end(), shape.b.begin(), shape.b.end());
    }
    m_iVerticesPerMesh = GLint(shape.a.size());
    m_iIndices = GLsizei(shape.indices.size());
    glBindVertexArray(m_iArrays[0]);
    glBindBuffer(GL_ARRAY_BUFFER, m_iBuffers[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(a.size() * sizeof(SVertexA)), a.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SVertexA), reinterpret_cast<void*>(0));
    // Size GL_BGRA with normalised unsigned bytes reads the four colour bytes in the order a
    // Direct3D colour stores them, so red and blue arrive as the Direct3D side sees them.
    glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SVertexA), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(SVertexA), reinterpret_cast<void*>(16));
    // The element array binding belongs to the bound vertex array, so each array binds buffer 2.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_iBuffers[2]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(shape.indices.size() * 2), shape.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(m_iArrays[1]);
    glBindBuffer(GL_ARRAY_BUFFER, m_iBuffers[1]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.size() * sizeof(SVertexB)), b.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SVertexB), reinterpret_cast<void*>(0));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(SVertexB), reinterpret_cast<void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(SVertexB), reinterpret_cast<void*>(24));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_iBuffers[2]);
  }

  // Both clocks are read before MakeCurrent, so switching away from the Direct3D side's context
  // counts against GL.
  void Frame(int meshes, bool clearStencil, ELayer layer, double* submitUs, double* frameMs) {
    const double wall = WallMs(), cpu = 1e3 * ThreadCpuMs();
    MakeCurrent();
    glClearColor(0.125f, 0.125f, 0.125f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (clearStencil ? GL_STENCIL_BUFFER_BIT : 0));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // -1 matches no layout or texture, so the first mesh binds program, vertex array and texture.
    int layout = -1, texture = -1;
    bool blend = false;
    // The previous frame ends with blending on whenever its scene has blended meshes.
    glDisable(GL_BLEND);
    if (layer != ELayer::kNone) {
      glUseProgram(m_iPrograms[0]);
      glUniformMatrix4fv(m_iViewProj[0], 1, GL_FALSE, identity);
      glUniformMatrix4fv(m_iWorld[0], 1, GL_FALSE, kLayerMatrix);
      glBindVertexArray(m_iArrays[0]);
      glBindTexture(GL_TEXTURE_2D, m_iLayerTexture);
      // Set every frame since both layer scenes share the texture.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      layer == ELayer::kTrilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST);
      // Draws mesh 0 from base vertex 0, with kLayerMatrix as world and identity view-projection.
      glDrawElementsBaseVertex(GL_TRIANGLES, m_iIndices, GL_UNSIGNED_SHORT, nullptr, 0);
      meshes = 0;
    }
    for (int i = 0; i < meshes; ++i) {
      const int wantedLayout = LayoutB(i, meshes) ? 1 : 0;
      // After the first mesh, changes only once, at mesh meshes / 2; uniforms belong to a program,
      // so view-projection is set again with each program.
      if (wantedLayout != layout) {
        layout = wantedLayout;
        glUseProgram(m_iPrograms[layout]);
        glUniformMatrix4fv(m_iViewProj[layout], 1, GL_FALSE, identity);
        glBindVertexArray(m_iArrays[layout]);
      }
      // Same texture order as the Direct3D side: (i / 4) % 3.
      const int wantedTexture = (i / kGroup) % 3;
      if (wantedTexture != texture) {
        texture = wantedTexture;
        glBindTexture(GL_TEXTURE_2D, m_iTextures[texture]);
      }
      // Blended turns true once, at meshes - meshes / 4, so blending goes on once and stays on for
      // the rest of the frame.
      if (Blended(i, meshes) != blend) {
        blend = !blend;
        glEnable(GL_BLEND);
      }
      float world[16];
      WorldMatrix(i, world);
      // The rows of the row-vector matrix are the columns GL reads.
      glUniformMatrix4fv(m_iWorld[layout], 1, GL_FALSE, world);
      // Base vertex as on the Direct3D side: mesh 10 of 289-vertex meshes starts at 2890.
      glDrawElementsBaseVertex(GL_TRIANGLES, m_iIndices, GL_UNSIGNED_SHORT, nullptr, i * m_iVerticesPerMesh);
    }
    *submitUs = 1e3 * ThreadCpuMs() - cpu;
    // The swap falls outside the CPU span; glFinish then waits until the frame is drawn.
    SDL_GL_SwapWindow(m_pWindow);
    glFinish();
    *frameMs = WallMs() - wall;
  }

  // The context goes before the window it was made for.
  void Close() {
    if (m_Context) SDL_GL_DeleteContext(m_Context);
    if (m_pWindow) SDL_DestroyWindow(m_pWindow);
  }

private:
  // Skips the switch when this context is already current.
  void MakeCurrent() {
    if (SDL_GL_GetCurrentContext() != m_Context) SDL_GL_MakeCurrent(m_pWindow, m_Context);
  }

  SDL_Window* m_pWindow = nullptr;
  SDL_GLContext m_Context = nullptr;
  GLuint m_iPrograms[2] = {};
  GLint m_iWorld[2] = {}, m_iViewProj[2] = {};
  GLuint m_iTextures[3] = {};
  GLuint m_iLayerTexture = 0;
  GLuint m_iArrays[2] = {};
  GLuint m_iBuffers[3] = {};
  GLint m_iVerticesPerMesh = 0;
  GLsizei m_iIndices = 0;
};

} // namespace

int main(int argc, char** argv) {
  // At least 5 frames when given: a number below 5, or text atoi reads as 0, gives 5.
  const int frames = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
  // llvmpipe bins each frame's triangles into large blocks it mallocs and frees on the drawing
  // thread. With glibc's sliding mmap threshold, whether those blocks come from fresh pages (a
  // page fault per 4 KB) depends on what was freed before, so one side or one scene could pay
  // several times over for the same draws by the order of the runs alone. Fixed thresholds keep
  // the blocks in the heap for both.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  // 64 MB and 256 MB; setting either threshold stops glibc adjusting them, so both stay fixed for
  // the whole run.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // Either side failing to open ends the run with 1 before any scene.
  CStandIn standIn;
  if (!standIn.Open()) {
    std::fprintf(stderr, "bench_draws: the stand-in's device could not be made\n");
    return 1;
  }
  CRawGL raw;
  if (!raw.Open()) {
    std::fprintf(stderr, "bench_draws: no OpenGL 4.5 context\n");
    return 1;
  }
  const SScene scenes[] = {
      {"empty frame, stencil kept", 0, 1, false, ELayer::kNone},
      {"empty frame", 0, 1, true, ELayer::kNone},
      {"one layer, bilinear", 0, 1, true, ELayer::kBilinear},
      {"one layer, trilinear", 0, 1, true, ELayer::kTrilinear},
      {"50 x 512 triangles", 50, 16, true, ELayer::kNone},
      {"200 x 512 triangles", 200, 16, true, ELayer::kNone},
      {"1000 x 512 triangles", 1000, 16, true, ELayer::kNone},
      {"50 x 2 triangles", 50, 1, true, ELayer::kNone},
      {"200 x 2 triangles", 200, 1, true, ELayer::kNone},
      {"1000 x 2 triangles", 1000, 1, true, ELayer::kNone},
  };
  std::printf("| Scene | Stand-in frame (ms) | Raw GL frame (ms) | Ratio | Stand-in CPU per draw (us) | "
              "Raw GL CPU per draw (us) | Ratio |\n");
  std::printf("| --- | --- | --- | --- | --- | --- | --- |\n");
  for (const SScene& scene : scenes) {
    // Only the layer scenes scale the texture coordinates, by 8, on their one-cell grid.
    const SMeshShape shape = Grid(scene.cells, scene.layer == ELayer::kNone ? 1.0f : kLayerRepeats);
    // Empty and layer scenes still load one mesh, so buffers and the layer's quad exist; Frame
    // still gets the scene's own count.
    if (!standIn.Load(shape, std::max(1, scene.meshes))) {
      std::fprintf(stderr, "bench_draws: the stand-in's buffers could not be made\n");
      return 1;
    }
    // CRawGL::Load reports no failure.
    raw.Load(shape, std::max(1, scene.meshes));
    std::vector<double> standInFrames, rawFrames, standInCpu, rawCpu;
    // Warm up both (programs linked, vertex arrays made), then alternate so that drift in the
    // machine's load touches both alike.
    for (int i = 0; i < 5; ++i) {
      // Warm-up results are thrown away.
      double cpu, ms;
      standIn.Frame(scene.meshes, scene.clearStencil, scene.layer, &cpu, &ms);
      raw.Frame(scene.meshes, scene.clearStencil, scene.layer, &cpu, &ms);
    }
    for (int i = 0; i < frames; ++i) {
      double cpu, ms;
      standIn.Frame(scene.meshes, scene.clearStencil, scene.layer, &cpu, &ms);
      standInFrames.push_back(ms);
      standInCpu.push_back(cpu);
      raw.Frame(scene.meshes, scene.clearStencil, scene.layer, &cpu, &ms);
      rawFrames.push_back(ms);
      rawCpu.push_back(cpu);
    }
    const double sf = Median(standInFrames), rf = Median(rawFrames);
    // Scenes without meshes have no draws to divide CPU time by, so those columns print "-".
    if (scene.meshes == 0) {
      std::printf("| %s | %.2f | %.2f | %.2f | - | - | - |\n", scene.name, sf, rf, sf / rf);
    } else {
      // Upper medians of whole-frame CPU microseconds divided by the draws: a median of 2000 us
      // over 200 meshes gives 10 us per draw. A ratio above 1 means the Direct3D side costs more.
      const double sc = Median(standInCpu) / scene.meshes, rc = Median(rawCpu) / scene.meshes;
      std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", scene.name, sf, rf, sf / rf, sc, rc, sc / rc);
    }
    // Flushed after each row so it appears once its scene is measured, also when output goes to a
    // pipe or file.
    std::fflush(stdout);
  }
  standIn.Close();
  raw.Close();
  return 0;
}
