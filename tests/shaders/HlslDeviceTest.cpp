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

} // namespace
} // namespace shadertest
