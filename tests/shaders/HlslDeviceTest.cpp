// Compiled HLSL on the Direct3D 9 stand-in: ID3DXConstantTable::SetMatrix writes matrices by name
// where the code reads them, as Direct3D lays them out; stages meet by semantic; samplers sample
// their stage.
#include <gtest/gtest.h>

#include "DeviceShaderFixture.h"
#include "ShaderFilesFixture.h"

namespace shadertest {
namespace {

// A compiled shader's code and constant table, released by the fixture.
struct SHlsl {
  ID3DXBuffer* code = nullptr;
  ID3DXConstantTable* table = nullptr;
};

class HlslOnDevice : public ShaderFilesFixtureOn<DeviceShaderFixture> {
protected:
  SHlsl CompileFile(const std::string& name, const std::string& source, const char* profile) {
    SHlsl result;
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3D_OK, D3DXCompileShaderFromFileA(Write(name, source).c_str(), nullptr, nullptr, "main", profile, 0,
                                                 &result.code, &errors, &result.table))
        << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    if (errors) errors->Release();
    if (result.code) m_Releases.push_back([code = result.code] { code->Release(); });
    if (result.table) m_Releases.push_back([table = result.table] { table->Release(); });
    return result;
  }
  IDirect3DVertexShader9* VertexShaderOf(const SHlsl& hlsl) {
    IDirect3DVertexShader9* shader = nullptr;
    if (!hlsl.code) return nullptr;
    EXPECT_EQ(D3D_OK, m_pDevice->CreateVertexShader(static_cast<const DWORD*>(hlsl.code->GetBufferPointer()), &shader));
    if (shader) m_Releases.push_back([shader] { shader->Release(); });
    return shader;
  }
  IDirect3DPixelShader9* PixelShaderOf(const SHlsl& hlsl) {
    IDirect3DPixelShader9* shader = nullptr;
    if (!hlsl.code) return nullptr;
    EXPECT_EQ(D3D_OK, m_pDevice->CreatePixelShader(static_cast<const DWORD*>(hlsl.code->GetBufferPointer()), &shader));
    if (shader) m_Releases.push_back([shader] { shader->Release(); });
    return shader;
  }
};

// Colours turned round by a matrix that is not its own transpose: red becomes green.
const char kColourMatrixPS[] = R"(float4x4 ColourMatrix;
float4 main(float4 c : COLOR0) : COLOR {
  return mul(c, ColourMatrix);
}
)";

TEST_F(HlslOnDevice, SetMatrixPlacesTheTriangleWhereTheMatricesSay) {
  CreateDevice(Windowed());
  struct SVariant {
    const char* what;
    const char* source;
  };
  const SVariant kVariants[] = {
      {"column-major (HLSL's default)",
       "float4x4 WorldMatrix;\nfloat4x4 ViewProjMatrix;\n"
       "float4 main(float3 p : POSITION, inout float4 c : COLOR0) : POSITION {\n"
       "  return mul(mul(float4(p, 1), WorldMatrix), ViewProjMatrix);\n}\n"},
      {"row_major",
       "row_major float4x4 ViewProjMatrix;\nrow_major float4x4 WorldMatrix;\n"
       "float4 main(float3 p : POSITION, inout float4 c : COLOR0) : POSITION {\n"
       "  return mul(mul(float4(p, 1), WorldMatrix), ViewProjMatrix);\n}\n"},
      {"an affine world matrix in three registers",
       "float4x3 WorldMatrix;\nfloat4x4 ViewProjMatrix;\n"
       "float4 main(float3 p : POSITION, inout float4 c : COLOR0) : POSITION {\n"
       "  return mul(float4(mul(float4(p, 1), WorldMatrix), 1), ViewProjMatrix);\n}\n"},
  };
  const SHlsl pixel = CompileFile("ColourMatrix.psh", kColourMatrixPS, "ps_2_0");
  IDirect3DPixelShader9* pixelShader = PixelShaderOf(pixel);
  ASSERT_NE(nullptr, pixelShader);

  // Moved to (0.5, 0.5) in clip space, then x halved; red turned to green.
  const D3DXMATRIX world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
  const D3DXMATRIX viewProj = {{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  const D3DXMATRIX redToGreen = {{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
  IDirect3DVertexBuffer9* triangle = Vertices({{-0.3f, -0.3f, 0.5f, 0xFFFF0000, 0, 0},
                                               {0.3f, -0.3f, 0.5f, 0xFFFF0000, 0, 0},
                                               {0, 0.3f, 0.5f, 0xFFFF0000, 0, 0}});
  for (const SVariant& v : kVariants) {
    SCOPED_TRACE(v.what);
    const SHlsl vertex = CompileFile(std::string("Variant") + std::to_string(&v - kVariants) + ".vsh", v.source, "vs_2_0");
    IDirect3DVertexShader9* vertexShader = VertexShaderOf(vertex);
    ASSERT_NE(nullptr, vertexShader) << v.what;
    Use(vertexShader, pixelShader, triangle);
    const SFrame frame = Frame(0xFF000000, [&] {
      EXPECT_EQ(D3D_OK, vertex.table->SetMatrix(m_pDevice, "WorldMatrix", &world)) << v.what;
      EXPECT_EQ(D3D_OK, vertex.table->SetMatrix(m_pDevice, "ViewProjMatrix", &viewProj)) << v.what;
      EXPECT_EQ(D3D_OK, pixel.table->SetMatrix(m_pDevice, "ColourMatrix", &redToGreen)) << v.what;
      EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1)) << v.what;
    });
    // The middle of the triangle, (0.25, 0.4) in clip space, is pixel (40, 14) of the 64 x 48
    // frame. The other order of products would put it at (48, 14), a flip of y at (40, 34).
    EXPECT_PIXEL(frame, 40, 14, 0, 255, 0, 2);
    EXPECT_PIXEL(frame, 48, 14, 0, 0, 0, 2);
    EXPECT_PIXEL(frame, 40, 34, 0, 0, 0, 2);
    EXPECT_PIXEL(frame, 20, 24, 0, 0, 0, 2);
  }
}

TEST_F(HlslOnDevice, SetMatrixRefusesWhatIsNotAMatrixConstantAndCountsReferences) {
  CreateDevice(Windowed());
  const SHlsl vertex = CompileFile("Refuse.vsh",
                                   "float4x4 WorldMatrix;\nfloat4 Offset;\n"
                                   "float4 main(float4 p : POSITION) : POSITION { return mul(p, WorldMatrix) + Offset; }\n",
                                   "vs_2_0");
  ASSERT_NE(nullptr, vertex.table);
  const D3DXMATRIX identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  EXPECT_EQ(D3D_OK, vertex.table->SetMatrix(m_pDevice, "WorldMatrix", &identity));
  EXPECT_EQ(D3DERR_INVALIDCALL, vertex.table->SetMatrix(m_pDevice, "Offset", &identity));
  EXPECT_EQ(D3DERR_INVALIDCALL, vertex.table->SetMatrix(m_pDevice, "ViewProjMatrix", &identity));
  EXPECT_EQ(D3DERR_INVALIDCALL, vertex.table->SetMatrix(m_pDevice, nullptr, &identity));
  EXPECT_EQ(D3DERR_INVALIDCALL, vertex.table->SetMatrix(m_pDevice, "WorldMatrix", nullptr));
  EXPECT_EQ(D3DERR_INVALIDCALL, vertex.table->SetMatrix(nullptr, "WorldMatrix", &identity));
  EXPECT_EQ(2u, vertex.table->AddRef());
  EXPECT_EQ(1u, vertex.table->Release());
  EXPECT_EQ(2u, vertex.code->AddRef());
  EXPECT_EQ(1u, vertex.code->Release());
}

// Stages declared in different orders meet by semantic, widths differing (float2 out, float4 in);
// the sampler bound to s2 samples stage 2.
TEST_F(HlslOnDevice, CompiledStagesMeetBySemanticAndSampleTheirStage) {
  CreateDevice(Windowed());
  const SHlsl vertex = CompileFile("Pass.vsh",
                                   "float4x4 Transform;\n"
                                   "struct VO { float2 uv : TEXCOORD0; float4 c : COLOR0; float4 p : POSITION; };\n"
                                   "VO main(float3 p : POSITION, float4 c : COLOR0, float2 uv : TEXCOORD0) {\n"
                                   "  VO o;\n  o.p = mul(float4(p, 1), Transform);\n  o.c = c;\n  o.uv = uv;\n"
                                   "  return o;\n}\n",
                                   "vs_2_0");
  const SHlsl pixel = CompileFile("Sample.psh",
                                  "sampler2D Skin : register(s2);\n"
                                  "float4 main(float4 uv : TEXCOORD0, float4 c : COLOR0) : COLOR {\n"
                                  "  return tex2D(Skin, uv.xy) * c;\n}\n",
                                  "ps_2_0");
  Use(VertexShaderOf(vertex), PixelShaderOf(pixel), Vertices(UnitSquare(0xFF00FF00)));
  ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(0, Texture(2, 2, std::vector<D3DCOLOR>(4, 0xFFFF0000))));
  ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(2, Texture(2, 2, std::vector<D3DCOLOR>(4, 0xFFFFFFFF))));
  // The unit square, y down, onto the whole viewport.
  const D3DXMATRIX toViewport = {{{2, 0, 0, 0}, {0, -2, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}};
  const SFrame frame = Frame(0xFF000000, [&] {
    EXPECT_EQ(D3D_OK, vertex.table->SetMatrix(m_pDevice, "Transform", &toViewport));
    EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
  });
  EXPECT_PIXEL(frame, 32, 24, 0, 255, 0, 2);
  EXPECT_PIXEL(frame, 5, 5, 0, 255, 0, 2);
  EXPECT_PIXEL(frame, 58, 42, 0, 255, 0, 2);
}

// Position, normal and one set of texture coordinates: 32 bytes.
struct SLitVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};

const char kLitTexturedVS[] = R"(float4x4 WorldMatrix;
float4x4 ViewProjMatrix;
// Towards the light, unit length; the normal must go through the world matrix to face it.
static const float3 kToLight = float3(-0.6, 0.0, -0.8);
struct SVertex {
  float3 position : POSITION;
  float3 normal : NORMAL;
  float2 uv : TEXCOORD0;
};
struct SShaded {
  float4 position : POSITION;
  float4 colour : COLOR0;
  float2 uv : TEXCOORD0;
};
SShaded main(SVertex input) {
  SShaded output;
  output.position = mul(mul(float4(input.position, 1.0), WorldMatrix), ViewProjMatrix);
  float3 normal = normalize(mul(input.normal, (float3x3)WorldMatrix));
  output.colour = float4(saturate(dot(normal, kToLight)).xxx, 1.0);
  output.uv = input.uv;
  return output;
}
)";

const char kLitTexturedPS[] = R"(sampler2D Skin : register(s0);
float4 main(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR {
  return tex2D(Skin, uv) * colour;
}
)";

// The game's kind of shading end to end: a unit square turned a quarter round and moved by the
// world matrix, squeezed and moved again by the view-projection matrix, its normal turned with it
// and lit, each corner showing its texel of a 2 x 2 texture.
TEST_F(HlslOnDevice, LitTexturedSquareLandsWhereTheMatricesSayInTheTexturesColours) {
  CreateDevice(Windowed());
  const SHlsl vertex = CompileFile("LitTextured.vsh", kLitTexturedVS, "vs_2_0");
  const SHlsl pixel = CompileFile("LitTextured.psh", kLitTexturedPS, "ps_2_0");
  IDirect3DVertexShader9* vertexShader = VertexShaderOf(vertex);
  IDirect3DPixelShader9* pixelShader = PixelShaderOf(pixel);
  ASSERT_TRUE(vertexShader && pixelShader);
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
      {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexDeclaration(elements, &declaration));
  m_Releases.push_back([declaration] { declaration->Release(); });
  // Red, green on the top row; blue, white below.
  IDirect3DTexture9* skin = Texture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});

  // A quarter turn about z (x, y) -> (-y, x), then moved by (0.5, -0.5): the square covers
  // [-0.5, 0.5] in x and y. Halved and moved by (0.25, 0.25): [0, 0.5] in clip space, pixels 32
  // to 48 across and 12 to 24 down of the 64 x 48 frame.
  const D3DXMATRIX world = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0.5f, -0.5f, 0, 1}}};
  const D3DXMATRIX viewProj = {{{0.5f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0.25f, 0.25f, 0, 1}}};
  struct SCase {
    const char* what;
    float nx, ny, nz;
    int light;  // 0 to 255
  };
  // Turned with the square, (0, 0.6, -0.8) faces the light; unturned it would give 0.64.
  const SCase kCases[] = {
      {"normal turned onto the light", 0.0f, 0.6f, -0.8f, 255},
      {"normal facing the viewer", 0.0f, 0.0f, -1.0f, 204},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<SLitVertex> square = {
        {0, 0, 0.5f, c.nx, c.ny, c.nz, 0, 0}, {1, 0, 0.5f, c.nx, c.ny, c.nz, 1, 0},
        {0, 1, 0.5f, c.nx, c.ny, c.nz, 0, 1}, {1, 1, 0.5f, c.nx, c.ny, c.nz, 1, 1}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK, m_pDevice->CreateVertexBuffer(UINT(sizeof(SLitVertex) * square.size()), 0, 0, D3DPOOL_MANAGED,
                                                    &buffer, nullptr));
    m_Releases.push_back([buffer] { buffer->Release(); });
    void* data = nullptr;
    ASSERT_EQ(D3D_OK, buffer->Lock(0, 0, &data, 0));
    std::memcpy(data, square.data(), sizeof(SLitVertex) * square.size());
    ASSERT_EQ(D3D_OK, buffer->Unlock());

    const SFrame frame = Frame(0xFF000000, [&] {
      ASSERT_EQ(D3D_OK, m_pDevice->SetVertexShader(vertexShader));
      ASSERT_EQ(D3D_OK, m_pDevice->SetPixelShader(pixelShader));
      ASSERT_EQ(D3D_OK, m_pDevice->SetVertexDeclaration(declaration));
      ASSERT_EQ(D3D_OK, m_pDevice->SetStreamSource(0, buffer, 0, sizeof(SLitVertex)));
      ASSERT_EQ(D3D_OK, m_pDevice->SetTexture(0, skin));
      ASSERT_EQ(D3D_OK, m_pDevice->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT));
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE));
      EXPECT_EQ(D3D_OK, vertex.table->SetMatrix(m_pDevice, "WorldMatrix", &world));
      EXPECT_EQ(D3D_OK, vertex.table->SetMatrix(m_pDevice, "ViewProjMatrix", &viewProj));
      EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    });
    const int l = c.light;
    // The texel of the square's corner (0, 0) ends at the bottom right, (1, 0) at the top right,
    // (0, 1) at the bottom left and (1, 1) at the top left.
    EXPECT_PIXEL(frame, 44, 21, l, 0, 0, 3);  // red
    EXPECT_PIXEL(frame, 44, 15, 0, l, 0, 3);  // green
    EXPECT_PIXEL(frame, 36, 21, 0, 0, l, 3);  // blue
    EXPECT_PIXEL(frame, 36, 15, l, l, l, 3);  // white
    // Nothing outside the square.
    EXPECT_PIXEL(frame, 28, 18, 0, 0, 0, 0);
    EXPECT_PIXEL(frame, 52, 18, 0, 0, 0, 0);
    EXPECT_PIXEL(frame, 40, 8, 0, 0, 0, 0);
    EXPECT_PIXEL(frame, 40, 28, 0, 0, 0, 0);
  }
}

const char kColourVS[] = R"(float4x4 Transform;
float4 main(float3 p : POSITION, inout float4 c : COLOR0) : POSITION {
  return mul(float4(p, 1), Transform);
}
)";

const char kColourPS[] = R"(float4 main(float4 c : COLOR0) : COLOR {
  return c;
}
)";

// The blend modes and alpha tests a render process sets, over a grey target, with the colour and
// alpha a compiled pixel shader writes.
TEST_F(HlslOnDevice, AlphaTestAndEveryBlendModeOfTheEngineApplyToCompiledShaders) {
  CreateDevice(Windowed());
  const SHlsl vertex = CompileFile("Colour.vsh", kColourVS, "vs_2_0");
  const SHlsl pixel = CompileFile("Colour.psh", kColourPS, "ps_2_0");
  IDirect3DVertexShader9* vertexShader = VertexShaderOf(vertex);
  IDirect3DPixelShader9* pixelShader = PixelShaderOf(pixel);
  ASSERT_TRUE(vertexShader && pixelShader);
  const D3DXMATRIX toViewport = {{{2, 0, 0, 0}, {0, -2, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}};
  const D3DCOLOR kGrey = D3DCOLOR_XRGB(0x80, 0x80, 0x80);

  struct SCase {
    const char* what;
    D3DCOLOR source;
    DWORD blend, srcBlend, destBlend;
    DWORD alphaTest, alphaFunc;
    int r, g, b;
  };
  const D3DCOLOR orange = D3DCOLOR_ARGB(0x40, 0xFF, 0x80, 0x00);
  const SCase kCases[] = {
      {"opaque", orange, FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, FALSE, D3DCMP_ALWAYS, 255, 128, 0},
      // A quarter of the source over three quarters of the grey.
      {"alpha blending", orange, TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, FALSE, D3DCMP_ALWAYS, 160, 128, 96},
      {"double multiply", orange, TRUE, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, FALSE, D3DCMP_ALWAYS, 255, 129, 0},
      {"multiply", orange, TRUE, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, FALSE, D3DCMP_ALWAYS, 128, 64, 0},
      {"additive", orange, TRUE, D3DBLEND_ONE, D3DBLEND_ONE, FALSE, D3DCMP_ALWAYS, 255, 255, 128},
      // An alpha test of "greater than 127" passes 128 and stops 127; "less than" the other way.
      {"alpha 128 greater than 127", D3DCOLOR_ARGB(0x80, 0, 0xFF, 0), FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE,
       D3DCMP_GREATER, 0, 255, 0},
      {"alpha 127 not greater than 127", D3DCOLOR_ARGB(0x7F, 0, 0xFF, 0), FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE,
       D3DCMP_GREATER, 128, 128, 128},
      {"alpha 127 less than 128", D3DCOLOR_ARGB(0x7F, 0, 0xFF, 0), FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE, D3DCMP_LESS,
       0, 255, 0},
      {"alpha 128 not less than 128", D3DCOLOR_ARGB(0x80, 0, 0xFF, 0), FALSE, D3DBLEND_ONE, D3DBLEND_ZERO, TRUE,
       D3DCMP_LESS, 128, 128, 128},
      {"alpha test and blending together", D3DCOLOR_ARGB(0x80, 0, 0xFF, 0), TRUE, D3DBLEND_ONE, D3DBLEND_ONE, TRUE,
       D3DCMP_GREATER, 128, 255, 128},
  };
  for (const SCase& c : kCases) {
    SCOPED_TRACE(c.what);
    IDirect3DVertexBuffer9* square = Vertices(UnitSquare(c.source, 0.5f));
    Use(vertexShader, pixelShader, square);
    const SFrame frame = Frame(kGrey, [&] {
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend));
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_SRCBLEND, c.srcBlend));
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_DESTBLEND, c.destBlend));
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_ALPHATESTENABLE, c.alphaTest));
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_ALPHAFUNC, c.alphaFunc));
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_ALPHAREF, c.alphaFunc == D3DCMP_LESS ? 128 : 127));
      EXPECT_EQ(D3D_OK, vertex.table->SetMatrix(m_pDevice, "Transform", &toViewport));
      EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2));
    });
    EXPECT_PIXEL(frame, 32, 24, c.r, c.g, c.b, 2);
  }
}

// Flat shading takes the first vertex's colour over the whole triangle; smooth shading blends.
TEST_F(HlslOnDevice, FlatAndSmoothShadingOfCompiledShaders) {
  CreateDevice(Windowed());
  const SHlsl vertex = CompileFile("Colour.vsh", kColourVS, "vs_2_0");
  const SHlsl pixel = CompileFile("Colour.psh", kColourPS, "ps_2_0");
  // One triangle over the whole target, red, green and blue at its corners.
  Use(VertexShaderOf(vertex), PixelShaderOf(pixel),
      Vertices({{0, 0, 0.5f, 0xFFFF0000, 0, 0}, {2, 0, 0.5f, 0xFF00FF00, 0, 0}, {0, 2, 0.5f, 0xFF0000FF, 0, 0}}));
  const D3DXMATRIX toViewport = {{{2, 0, 0, 0}, {0, -2, 0, 0}, {0, 0, 1, 0}, {-1, 1, 0, 1}}};
  for (DWORD mode : {DWORD(D3DSHADE_FLAT), DWORD(D3DSHADE_GOURAUD)}) {
    const SFrame frame = Frame(0, [&] {
      ASSERT_EQ(D3D_OK, m_pDevice->SetRenderState(D3DRS_SHADEMODE, mode));
      EXPECT_EQ(D3D_OK, vertex.table->SetMatrix(m_pDevice, "Transform", &toViewport));
      EXPECT_EQ(D3D_OK, m_pDevice->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    });
    if (mode == D3DSHADE_FLAT) {
      EXPECT_PIXEL(frame, 32, 24, 255, 0, 0, 1);
      EXPECT_PIXEL(frame, 4, 44, 255, 0, 0, 1);
    } else {
      // A quarter of the way to green and to blue.
      EXPECT_PIXEL(frame, 32, 24, 128, 64, 64, 8);
    }
  }
}

} // namespace
} // namespace shadertest
