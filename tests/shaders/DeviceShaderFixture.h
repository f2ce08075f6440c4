// A device of the Direct3D 9 stand-in with shader code written by hand in the compiled code's own
// format, for the device's side of programmable shading: shader objects, constants, the programs
// it links and the state it sets for them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../render-device/D3D9Fixture.h"
#include "d3d9.h"
#include "shader_code.h"

namespace shadertest {

using shadercode::EClass;
using shadercode::EStage;
using shadercode::SShaderCode;

// Builds shader code records by hand, serialises them into the bytes the device's
// CreateVertexShader and CreatePixelShader take, and pairs them with a 24-byte vertex layout and
// its matching declaration. The fixture creates shaders, buffers, declarations and textures on a
// device and queues a release callback in m_Releases for each one that comes back non-null;
// TearDown runs those callbacks before handing on to D3D9Fixture::TearDown. A test creates its
// objects, binds them with Use, fills the matrix and tint registers, then calls Frame with a draw
// callback to get the presented pixels back.
inline shadercode::SInput Semantic(BYTE usage, BYTE index, uint8_t components, const std::string& name,
                                   uint16_t location = 0) {
  shadercode::SInput v;
  v.usage = usage;
  v.usageIndex = index;
  v.components = components;
  // Location defaults to 0, which is what outputs and pixel inputs get; only the vertex inputs
  // pass 0, 1 and 2 to match the layout(location = N) lines of the body.
  v.location = location;
  v.name = name;
  return v;
}

// Position through four registers as vs_2_0's m4x4 does (x' = dot(p, c0), ...), colour and
// texture coordinates passed on.
inline SShaderCode TransformVertexCode() {
  SShaderCode code;
  code.stage = EStage::kVertex;
  code.profile = "vs_2_0";
  code.header = "#version 410\n";
  code.registersName = "vela_VSC";
  // Four registers match uniform vela_VSC[4] and the four dot products, and SetMatrix writes
  // exactly four registers from c0.
  code.registerCount = 4;
  code.body = R"(uniform vec4 vela_VSC[4];
vec4 vela_c[4];
layout(location = 0) in vec3 vela_in_POSITION0;
layout(location = 1) in vec4 vela_in_COLOR0;
layout(location = 2) in vec2 vela_in_TEXCOORD0;
vec4 vela_out_POSITION0;
vec4 vela_out_COLOR0;
vec2 vela_out_TEXCOORD0;
void vela_load_constants()
{
    for (int i = 0; i < 4; ++i) vela_c[i] = vela_VSC[i];
}
void vela_main()
{
    vec4 p = vec4(vela_in_POSITION0, 1.0);
    vela_out_POSITION0 = vec4(dot(p, vela_c[0]), dot(p, vela_c[1]), dot(p, vela_c[2]), dot(p, vela_c[3]));
    vela_out_COLOR0 = vela_in_COLOR0;
    vela_out_TEXCOORD0 = vela_in_TEXCOORD0;
}
)";
  // Usages, indices and component counts mirror kVertexElements: POSITION0 as three floats,
  // COLOR0, and TEXCOORD0 as two floats.
  code.inputs = {Semantic(D3DDECLUSAGE_POSITION, 0, 3, "vela_in_POSITION0", 0),
                 Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_in_COLOR0", 1),
                 Semantic(D3DDECLUSAGE_TEXCOORD, 0, 2, "vela_in_TEXCOORD0", 2)};
  // The pixel code's inputs carry the same usages, COLOR0 and TEXCOORD0, as these outputs.
  code.outputs = {Semantic(D3DDECLUSAGE_POSITION, 0, 4, "vela_out_POSITION0"),
                  Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_out_COLOR0"),
                  Semantic(D3DDECLUSAGE_TEXCOORD, 0, 2, "vela_out_TEXCOORD0")};
  shadercode::SConstant matrix;
  matrix.name = "Transform";
  matrix.registerCount = 4;
  matrix.cls = EClass::kMatrixColumns;
  matrix.rows = matrix.columns = 4;
  code.constants = {matrix};
  return code;
}

// COLOR0 times register c0, times the texture of `stage` when one is given (-1: none).
inline SShaderCode TintPixelCode(int stage = -1) {
  SShaderCode code;
  code.stage = EStage::kPixel;
  code.profile = "ps_2_0";
  code.header = "#version 410\n";
  code.registersName = "vela_PSC";
  code.registerCount = 1;
  // With a negative stage this stays empty, so the body multiplies colour by tint only and
  // declares no sampler.
  std::string sample = "";
  if (stage >= 0) {
    shadercode::SSampler sampler;
    sampler.name = "Skin";
    sampler.glslName = "vela_s";
    sampler.stage = uint8_t(stage);
    code.samplers = {sampler};
    sample = " * texture(vela_s, vela_in_TEXCOORD0)";
  }
  // The sampler uniform is prepended only when a stage is given, so vela_s is declared exactly
  // when the sample term names it. The raw string stops mid-statement and the sample term plus
  // ";\n}\n" closes vela_main; with stage 0 the line reads vela_out_COLOR0 = vela_in_COLOR0 *
  // vela_tint * texture(vela_s, vela_in_TEXCOORD0);.
  code.body = std::string(stage >= 0 ? "uniform sampler2D vela_s;\n" : "") + R"(uniform vec4 vela_PSC[1];
vec4 vela_tint;
vec4 vela_in_COLOR0;
vec2 vela_in_TEXCOORD0;
vec4 vela_out_COLOR0;
void vela_load_constants()
{
    vela_tint = vela_PSC[0];
}
void vela_main()
{
    vela_out_COLOR0 = vela_in_COLOR0 * vela_tint)" +
              sample + ";\n}\n";
  code.inputs = {Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_in_COLOR0"),
                 Semantic(D3DDECLUSAGE_TEXCOORD, 0, 2, "vela_in_TEXCOORD0")};
  code.outputs = {Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_out_COLOR0")};
  shadercode::SConstant tint;
  tint.name = "Tint";
  // One register, c0, which SetTint writes.
  tint.registerCount = 1;
  code.constants = {tint};
  return code;
}

// Position, diffuse colour and one set of texture coordinates: 24 bytes.
struct SVertex {
  float x, y, z;
  D3DCOLOR colour;
  float u, v;
};

// Offsets follow SVertex: three floats take bytes 0 to 11, the D3DCOLOR sits at 12 and the two
// floats at 16, giving the 24-byte stride Use passes as sizeof(SVertex).
const D3DVERTEXELEMENT9 kVertexElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END()};

// The registers of a transform from x, y in [0, 1] (y down) to the whole viewport, z kept.
inline std::vector<float> UnitSquareToViewport() {
  // Each row is dotted with (x, y, z, 1): x' = 2x - 1, y' = 1 - 2y, z' = z, w = 1. So (0, 0) maps
  // to (-1, 1), the top-left corner, and (1, 1) to (1, -1), the bottom-right.
  return {2, 0, 0, -1,  //
          0, -2, 0, 1,  //
          0, 0, 1, 0,   //
          0, 0, 0, 1};
}

class DeviceShaderFixture : public D3D9Fixture {
protected:
  void TearDown() override {
    // Callbacks run in creation order; clearing the list keeps any of them from running twice.
    for (auto& release : m_Releases) release();
    m_Releases.clear();
    D3D9Fixture::TearDown();
  }

  static std::vector<uint8_t> Bytes(const SShaderCode& code) { return shadercode::Serialise(code); }
  // The pointer aliases the vector's storage, so the bytes must stay alive across the Create call,
  // as the locals in VertexShader and PixelShader do.
  static const DWORD* Function(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const DWORD*>(bytes.data());
  }

  // Shaders, buffers and declarations of `device` (m_pDevice when null), released in TearDown.
  IDirect3DVertexShader9* VertexShader(const SShaderCode& code, IDirect3DDevice9* device = nullptr) {
    IDirect3DVertexShader9* shader = nullptr;
    const std::vector<uint8_t> bytes = Bytes(code);
    EXPECT_EQ(D3D_OK, (device ? device : m_pDevice)->CreateVertexShader(Function(bytes), &shader));
    // A release is queued only on success; a failed create fails the EXPECT and returns null.
    if (shader) m_Releases.push_back([shader] { shader->Release(); });
    return shader;
  }
  IDirect3DPixelShader9* PixelShader(const SShaderCode& code, IDirect3DDevice9* device = nullptr) {
    IDirect3DPixelShader9* shader = nullptr;
    const std::vector<uint8_t> bytes = Bytes(code);
    EXPECT_EQ(D3D_OK, (device ? device : m_pDevice)->CreatePixelShader(Function(bytes), &shader));
    if (shader) m_Releases.push_back([shader] { shader->Release(); });
    return shader;
  }
  IDirect3DVertexBuffer9* Vertices(const std::vector<SVertex>& vertices, IDirect3DDevice9* device = nullptr) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    const UINT bytes = UINT(vertices.size() * sizeof(SVertex));
    EXPECT_EQ(D3D_OK, (device ? device : m_pDevice)->CreateVertexBuffer(bytes, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr));
    // Returning here keeps Lock from being called through a null buffer.
    if (!buffer) return nullptr;
    m_Releases.push_back([buffer] { buffer->Release(); });
    void* data = nullptr;
    EXPECT_EQ(D3D_OK, buffer->Lock(0, 0, &data, 0));
    std::memcpy(data, vertices.data(), bytes);
    EXPECT_EQ(D3D_OK, buffer->Unlock());
    return buffer;
  }
  IDirect3DVertexDeclaration9* Declaration(IDirect3DDevice9* device = nullptr) {
    IDirect3DVertexDeclaration9* declaration = nullptr;
    EXPECT_EQ(D3D_OK, (device ? device : m_pDevice)->CreateVertexDeclaration(kVertexElements, &declaration));
    if (declaration) m_Releases.push_back([declaration] { declaration->Release(); });
    return declaration;
  }
  IDirect3DTexture9* Texture(UINT width, UINT height, const std::vector<D3DCOLOR>& texels,
                             IDirect3DDevice9* device = nullptr) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(D3D_OK, (device ? device : m_pDevice)
                          ->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    if (!texture) return nullptr;
    m_Releases.push_back([texture] { texture->Release(); });
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, texture->LockRect(0, &locked, nullptr, 0));
    // Rows are copied one by one because locked.Pitch can exceed width * 4; texels must hold at
    // least width * height colours. With width 2 and pitch 16, row 1 starts at byte 16 and reads
    // from texel 2.
    for (UINT y = 0; y < height; ++y)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch, &texels[size_t(y) * width],
                  size_t(width) * 4);
    EXPECT_EQ(D3D_OK, texture->UnlockRect(0));
    return texture;
  }

  // Binds the shaders, the declaration and the vertices on m_pDevice, with culling off.
  void Use(IDirect3DVertexShader9* vertexShader, IDirect3DPixelShader9* pixelShader,
           IDirect3DVertexBuffer9* vertices) {
    ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShader(vertexShader));
    ASSERT_EQ(D3D_OK, m_pDevice->SetPixelShader(pixelShader));
    // Declaration() creates a new declaration on each call, each one released in TearDown.
    ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(Declaration()));
    ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, vertices, 0, sizeof(SVertex)));
    // Culling is off so the winding of the drawn triangles does not matter.
    ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
  }
  void SetMatrix(const std::vector<float>& registers, IDirect3DDevice9* device = nullptr) {
    // registers must hold at least 16 floats, the four registers from c0.
    ASSERT_EQ(D3D_OK, (device ? device : m_pDevice)->SetVertexShaderConstantF(0, registers.data(), 4));
  }
  void SetTint(float r, float g, float b, float a, IDirect3DDevice9* device = nullptr) {
    const float tint[4] = {r, g, b, a};
    ASSERT_EQ(D3D_OK, (device ? device : m_pDevice)->SetPixelShaderConstantF(0, tint, 1));
  }

  // Clears `device` to `clear`, runs `draw` in a scene and presents with capture on.
  SFrame Frame(D3DCOLOR clear, const std::function<void()>& draw, IDirect3DDevice9* device = nullptr) {
    IDirect3DDevice9* target = device ? device : m_pDevice;
    EXPECT_EQ(D3D_OK, target->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0));
    EXPECT_EQ(D3D_OK, target->BeginScene());
    draw();
    EXPECT_EQ(D3D_OK, target->EndScene());
    SFrame frame;
    // Capture is switched on before Present so this present's pixels can be fetched right after.
    d3d9sim::CapturePresentedFrames(true);
    EXPECT_EQ(D3D_OK, target->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(d3d9sim::GetPresentedFrame(&frame.width, &frame.height, &frame.rgba));
    return frame;
  }

  // Release callbacks of every object the helpers created, run and cleared by TearDown.
  std::vector<std::function<void()>> m_Releases;
};

// Two unit-square triangles (y down) as a list, in one colour; texture coordinates span the square.
inline std::vector<SVertex> UnitSquare(D3DCOLOR colour, float z = 0.0f) {
  // Triangles (0,0),(1,0),(0,1) and (0,1),(1,0),(1,1) cover the square; through
  // UnitSquareToViewport they fill the whole viewport.
  return {{0, 0, z, colour, 0, 0}, {1, 0, z, colour, 1, 0}, {0, 1, z, colour, 0, 1},
          {0, 1, z, colour, 0, 1}, {1, 0, z, colour, 1, 0}, {1, 1, z, colour, 1, 1}};
}

} // namespace shadertest
