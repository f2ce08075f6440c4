// D3DXCompileShaderFromFileA: what the code buffer maps, where constants go, how failures are
// reported, and the disk cache.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>

#include "GLProgramCheck.h"
#include "ShaderFilesFixture.h"
#include "shader_constants.h"

using shadercode::EClass;
using shadercode::EType;
using shadercode::SConstant;
using shadercode::SInput;

namespace {

// A world and view-projection transform with a little lighting, in the style the engine's shaders
// are written in: structures for the stage interfaces, semantics on their members.
const char kTransformVS[] = R"(float4x4 ViewProjMatrix;
float4x4 WorldMatrix;

struct VS_INPUT {
  float3 Position : POSITION;
  float3 Normal : NORMAL;
  float4 Colour : COLOR0;
  float2 UV : TEXCOORD0;
};

struct VS_OUTPUT {
  float4 Position : POSITION;
  float4 Colour : COLOR0;
  float2 UV : TEXCOORD0;
};

VS_OUTPUT main(VS_INPUT i) {
  VS_OUTPUT o;
  o.Position = mul(mul(float4(i.Position, 1.0), WorldMatrix), ViewProjMatrix);
  o.Colour = i.Colour * saturate(dot(normalize(i.Normal), float3(0, 0, -1)) * 0.5 + 0.5);
  o.UV = i.UV;
  return o;
}
)";

const char kTexturePS[] = R"(sampler2D Skin;

float4 main(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR {
  return tex2D(Skin, uv) * colour;
}
)";

const SInput* Find(const std::vector<SInput>& list, BYTE usage, BYTE index) {
  for (const SInput& v : list)
    if (v.usage == usage && v.usageIndex == index) return &v;
  return nullptr;
}

const SConstant* FindConstant(const shadercode::SShaderCode& code, const std::string& name) {
  for (const SConstant& c : code.constants)
    if (c.name == name) return &c;
  return nullptr;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

} // namespace

class HlslCompile : public ShaderFilesFixture {};

TEST_F(HlslCompile, CodeBufferMapsSemanticsConstantsAndSamplers) {
  const SCompiled vs = Compile(Write("Transform.vsh", kTransformVS), "vs_2_0");
  ASSERT_EQ(D3D_OK, vs.hr) << vs.messages;
  ASSERT_TRUE(vs.parsed);
  EXPECT_TRUE(vs.hasTable);
  EXPECT_EQ("vs_2_0", vs.code.profile);

  // Every vertex input by semantic, at the attribute location the GLSL declares for it.
  struct SExpectedInput {
    BYTE usage;
    uint8_t components;
    const char* glslType;
  };
  const SExpectedInput kInputs[] = {{D3DDECLUSAGE_POSITION, 3, "vec3"},
                                    {D3DDECLUSAGE_NORMAL, 3, "vec3"},
                                    {D3DDECLUSAGE_COLOR, 4, "vec4"},
                                    {D3DDECLUSAGE_TEXCOORD, 2, "vec2"}};
  ASSERT_EQ(4u, vs.code.inputs.size());
  for (const SExpectedInput& e : kInputs) {
    const SInput* input = Find(vs.code.inputs, e.usage, 0);
    ASSERT_NE(nullptr, input) << "usage " << int(e.usage);
    EXPECT_EQ(e.components, input->components);
    EXPECT_TRUE(Contains(vs.code.body, "layout(location = " + std::to_string(input->location) + ") in " + e.glslType +
                                           " " + input->name + ";"))
        << input->name << "\n" << vs.code.body;
  }
  ASSERT_NE(nullptr, Find(vs.code.outputs, D3DDECLUSAGE_POSITION, 0));
  ASSERT_NE(nullptr, Find(vs.code.outputs, D3DDECLUSAGE_COLOR, 0));
  ASSERT_NE(nullptr, Find(vs.code.outputs, D3DDECLUSAGE_TEXCOORD, 0));
  EXPECT_EQ(2, Find(vs.code.outputs, D3DDECLUSAGE_TEXCOORD, 0)->components);

  // The two matrices in declaration order, a column per register.
  EXPECT_EQ(8, vs.code.registerCount);
  ASSERT_EQ(2u, vs.code.constants.size());
  const SConstant* viewProj = FindConstant(vs.code, "ViewProjMatrix");
  const SConstant* world = FindConstant(vs.code, "WorldMatrix");
  ASSERT_TRUE(viewProj && world);
  EXPECT_EQ(0, viewProj->registerIndex);
  EXPECT_EQ(4, world->registerIndex);
  EXPECT_EQ(4, world->registerCount);
  EXPECT_EQ(EClass::kMatrixColumns, world->cls);
  EXPECT_TRUE(Contains(vs.code.body, "uniform vec4 " + vs.code.registersName + "[8];"));

  const SCompiled ps = Compile(Write("Texture.psh", kTexturePS), "ps_2_0");
  ASSERT_EQ(D3D_OK, ps.hr) << ps.messages;
  ASSERT_TRUE(ps.parsed);
  EXPECT_EQ("ps_2_0", ps.code.profile);
  ASSERT_EQ(2u, ps.code.inputs.size());
  EXPECT_NE(nullptr, Find(ps.code.inputs, D3DDECLUSAGE_COLOR, 0));
  EXPECT_NE(nullptr, Find(ps.code.inputs, D3DDECLUSAGE_TEXCOORD, 0));
  ASSERT_EQ(1u, ps.code.outputs.size());
  EXPECT_EQ(D3DDECLUSAGE_COLOR, ps.code.outputs[0].usage);
  EXPECT_EQ(0, ps.code.registerCount);
  ASSERT_EQ(1u, ps.code.samplers.size());
  EXPECT_EQ("Skin", ps.code.samplers[0].name);
  EXPECT_EQ(0, ps.code.samplers[0].stage);
  EXPECT_TRUE(Contains(ps.code.body, "layout(binding = 0) uniform sampler2D " + ps.code.samplers[0].glslName + ";"))
      << ps.code.body;
}

// Samplers without a register take the lowest stages that none placed by register(sN) holds, as
// many as there are, each once.
TEST_F(HlslCompile, SamplersWithoutARegisterTakeTheFreeStages) {
  struct SCase {
    const char* what;
    const char* declarations;
    std::vector<std::pair<const char*, int>> stages;  // by name
  };
  const SCase kCases[] = {
      {"none placed", "sampler2D A;\nsampler2D B;\n", {{"A", 0}, {"B", 1}}},
      {"one at s0", "sampler2D A : register(s0);\nsampler2D B;\nsampler2D C;\n", {{"A", 0}, {"B", 1}, {"C", 2}}},
      {"one at s1 declared last", "sampler2D A;\nsampler2D B;\nsampler2D C : register(s1);\n",
       {{"A", 0}, {"B", 2}, {"C", 1}}},
      {"all placed", "sampler2D A : register(s3);\nsampler2D B : register(s0);\n", {{"A", 3}, {"B", 0}}},
  };
  for (const SCase& c : kCases) {
    std::string sum = "float4 main(float2 uv : TEXCOORD0) : COLOR {\n  return 0";
    for (const auto& [name, stage] : c.stages) sum += std::string(" + tex2D(") + name + ", uv)";
    const SCompiled ps = Compile(Write("Samplers.psh", std::string(c.declarations) + sum + ";\n}\n"), "ps_2_0");
    ASSERT_EQ(D3D_OK, ps.hr) << c.what << ": " << ps.messages;
    ASSERT_TRUE(ps.parsed) << c.what;
    ASSERT_EQ(c.stages.size(), ps.code.samplers.size()) << c.what;
    for (const auto& [name, stage] : c.stages) {
      const auto found = std::find_if(ps.code.samplers.begin(), ps.code.samplers.end(),
                                      [&](const shadercode::SSampler& s) { return s.name == name; });
      ASSERT_NE(ps.code.samplers.end(), found) << c.what << ": " << name;
      EXPECT_EQ(stage, found->stage) << c.what << ": " << name;
    }
  }
  const SCompiled twice =
      Compile(Write("Twice.psh", "sampler2D A : register(s2);\nsampler2D B : register(s2);\n"
                                 "float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(A, uv) + tex2D(B, uv); }\n"),
              "ps_2_0");
  EXPECT_EQ(E_FAIL, twice.hr);
  EXPECT_TRUE(Contains(twice.messages, "same stage")) << twice.messages;
}

// Each global gets registers of its own in declaration order, around those placed by register(cN);
// matrices take a register per column (or per row when row_major); structures are flattened into
// their members.
TEST_F(HlslCompile, ConstantsTakeDirect3DRegisters) {
  const char kSource[] = R"(float A;
float B;
float4x3 Bones;
row_major float4x4 Rows;
float4 Lights[3];
float4x4 Fixed : register(c20);
int Count;
bool Enabled;
struct SLight { float3 Dir; float Power; };
SLight Sun;
SLight Lamps[2];
float2x2 Small;

float4 main(float4 p : POSITION) : POSITION {
  float4 r = mul(p, Fixed) + mul(Rows, p) + float4(mul(p, Bones), A * B) + Lights[Count];
  r.xy += mul(p.xy, Small);
  r.xyz += Sun.Dir * Sun.Power + Lamps[0].Dir * Lamps[1].Power + Lamps[1].Dir * Lamps[0].Power;
  return Enabled ? r : p;
}
)";
  const SCompiled vs = Compile(Write("Constants.vsh", kSource), "vs_2_0");
  ASSERT_EQ(D3D_OK, vs.hr) << vs.messages;
  ASSERT_TRUE(vs.parsed);
  struct SExpected {
    const char* name;
    uint16_t reg;
    uint16_t count;
    EClass cls;
    EType type;
    uint8_t rows, columns;
    uint16_t elements;
  };
  const SExpected kExpected[] = {
      {"A", 0, 1, EClass::kScalar, EType::kFloat, 1, 1, 1},
      {"B", 1, 1, EClass::kScalar, EType::kFloat, 1, 1, 1},
      {"Bones", 2, 3, EClass::kMatrixColumns, EType::kFloat, 4, 3, 1},
      {"Rows", 5, 4, EClass::kMatrixRows, EType::kFloat, 4, 4, 1},
      {"Lights", 9, 3, EClass::kVector, EType::kFloat, 1, 4, 3},
      {"Fixed", 20, 4, EClass::kMatrixColumns, EType::kFloat, 4, 4, 1},
      {"Count", 12, 1, EClass::kScalar, EType::kInt, 1, 1, 1},
      {"Enabled", 13, 1, EClass::kScalar, EType::kBool, 1, 1, 1},
      {"Sun.Dir", 14, 1, EClass::kVector, EType::kFloat, 1, 3, 1},
      {"Sun.Power", 15, 1, EClass::kScalar, EType::kFloat, 1, 1, 1},
      {"Lamps[0].Dir", 16, 1, EClass::kVector, EType::kFloat, 1, 3, 1},
      {"Lamps[0].Power", 17, 1, EClass::kScalar, EType::kFloat, 1, 1, 1},
      {"Lamps[1].Dir", 18, 1, EClass::kVector, EType::kFloat, 1, 3, 1},
      {"Lamps[1].Power", 19, 1, EClass::kScalar, EType::kFloat, 1, 1, 1},
      {"Small", 24, 2, EClass::kMatrixColumns, EType::kFloat, 2, 2, 1},
  };
  EXPECT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), vs.code.constants.size());
  for (const SExpected& e : kExpected) {
    const SConstant* c = FindConstant(vs.code, e.name);
    ASSERT_NE(nullptr, c) << e.name;
    EXPECT_EQ(e.reg, c->registerIndex) << e.name;
    EXPECT_EQ(e.count, c->registerCount) << e.name;
    EXPECT_EQ(e.cls, c->cls) << e.name;
    EXPECT_EQ(e.type, c->type) << e.name;
    EXPECT_EQ(e.rows, c->rows) << e.name;
    EXPECT_EQ(e.columns, c->columns) << e.name;
    EXPECT_EQ(e.elements, c->elements) << e.name;
  }
  EXPECT_EQ(26, vs.code.registerCount);
}

TEST_F(HlslCompile, FailuresGiveACodeAndAMessageNamingTheFileAndLine) {
  struct SCase {
    const char* what;
    const char* file;
    std::string source;  // empty: no such file
    const char* profile;
    HRESULT hr;
    const char* message;
  };
  const SCase kCases[] = {
      {"syntax error", "Syntax.vsh", "float4x4 M;\nfloat4 main(float4 p : POSITION) : POSITION {\n  return mul(p, M) +;\n}\n",
       "vs_2_0", E_FAIL, "Syntax.vsh(3): error"},
      {"unknown name", "Unknown.psh", "float4 main() : COLOR {\n  return Colour;\n}\n", "ps_2_0", E_FAIL,
       "Unknown.psh(2): error"},
      {"missing file", "Missing.vsh", "", "vs_2_0", D3DERR_NOTFOUND, "Missing.vsh"},
      {"no main", "NoMain.vsh", "float4 other(float4 p : POSITION) : POSITION { return p; }\n", "vs_2_0", E_FAIL,
       "NoMain.vsh: error: there is no function 'main'"},
      {"profile not supported", "Three.vsh", "float4 main(float4 p : POSITION) : POSITION { return p; }\n", "vs_3_0",
       E_FAIL, "vs_3_0"},
      {"no position written", "NoPosition.vsh", "float4 main(float4 p : POSITION) : COLOR0 { return p; }\n", "vs_2_0",
       E_FAIL, "POSITION"},
      {"pixel input a vertex stage cannot pass", "Normal.psh",
       "float4 main(float3 n : NORMAL) : COLOR { return float4(n, 1); }\n", "ps_2_0", E_FAIL, "NORMAL0"},
      {"sampling in the vertex stage", "Sample.vsh",
       "sampler2D S;\nfloat4 main(float4 p : POSITION) : POSITION { return p + tex2Dlod(S, p); }\n", "vs_2_0", E_FAIL,
       "vs_2_0"},
      {"more constants than ps_2_0 has", "Many.psh", "float4 K[33];\nint I;\nfloat4 main() : COLOR { return K[I]; }\n",
       "ps_2_0", E_FAIL, "registers"},
      {"not text", "Binary.vsh", std::string("float4 main(\0)", 14), "vs_2_0", E_FAIL, "Binary.vsh"},
  };
  for (const SCase& c : kCases) {
    const std::string path = c.source.empty() ? (m_Folder / c.file).string() : Write(c.file, c.source);
    ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
    ID3DXBuffer* errors = nullptr;
    ID3DXConstantTable* table = reinterpret_cast<ID3DXConstantTable*>(1);
    const HRESULT hr = D3DXCompileShaderFromFileA(path.c_str(), nullptr, nullptr, "main", c.profile, 0, &code, &errors,
                                                  &table);
    EXPECT_EQ(c.hr, hr) << c.what;
    EXPECT_EQ(nullptr, code) << c.what;
    EXPECT_EQ(nullptr, table) << c.what;
    ASSERT_NE(nullptr, errors) << c.what;
    const std::string text = static_cast<const char*>(errors->GetBufferPointer());
    EXPECT_EQ(text.size() + 1, errors->GetBufferSize()) << c.what;
    EXPECT_TRUE(Contains(text, c.message)) << c.what << ": " << text;
    EXPECT_EQ(0u, errors->Release());
  }
  // Failures are never cached.
  EXPECT_EQ(0u, d3dx9sim::ShaderCacheStats().stored);
}

TEST_F(HlslCompile, IncludesAreFoundBesideTheIncludingFileInAnyCase) {
  Write("shaders/lib/Lighting.HLSL", "float4 Light(float4 c) { return c * 0.5; }\n");
  Write("shaders/Common.hlsl", "#include \"lib/lighting.hlsl\"\nfloat4x4 WorldMatrix;\n");
  const std::string main = Write("shaders/Lit.vsh",
                                 "#include \"common.hlsl\"\n"
                                 "float4 main(float4 p : POSITION, inout float4 c : COLOR0) : POSITION {\n"
                                 "  c = Light(c);\n  return mul(p, WorldMatrix);\n}\n");
  // As the engine names files: backslashes, relative to the working folder.
  std::string windowsName = main;
  std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
  const SCompiled vs = Compile(windowsName, "vs_2_0");
  EXPECT_EQ(D3D_OK, vs.hr) << vs.messages;
  EXPECT_NE(nullptr, FindConstant(vs.code, "WorldMatrix"));

  std::filesystem::remove(m_Folder / "shaders/lib/Lighting.HLSL");
  const SCompiled missing = Compile(main, "vs_2_0");
  EXPECT_EQ(E_FAIL, missing.hr);
  EXPECT_TRUE(Contains(missing.messages, "lib/lighting.hlsl")) << missing.messages;
}

TEST_F(HlslCompile, ASecondProcessFindsTheDiskCache) {
  const std::string path = Write("Cached.vsh", kTransformVS);
  // Another process compiles first and leaves the result in the cache.
  const pid_t child = fork();
  ASSERT_NE(-1, child);
  if (child == 0) {
    const SCompiled first = Compile(path, "vs_2_0");
    const d3dx9sim::SShaderCacheStats stats = d3dx9sim::ShaderCacheStats();
    _exit(first.hr == D3D_OK && stats.compiled == 1 && stats.stored == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first process did not compile and store";
  ASSERT_EQ(1u, CacheEntries().size());

  d3dx9sim::ResetShaderCacheStats();
  const SCompiled second = Compile(path, "vs_2_0");
  EXPECT_EQ(D3D_OK, second.hr);
  EXPECT_TRUE(second.parsed);
  EXPECT_EQ(0u, d3dx9sim::ShaderCacheStats().compiled);
  EXPECT_EQ(1u, d3dx9sim::ShaderCacheStats().loaded);
}

TEST_F(HlslCompile, ADamagedCacheEntryIsRecompiledAndRewritten) {
  const std::string path = Write("Damaged.vsh", kTransformVS);
  const SCompiled original = Compile(path, "vs_2_0");
  ASSERT_EQ(D3D_OK, original.hr);
  ASSERT_EQ(1u, CacheEntries().size());
  const std::filesystem::path entry = CacheEntries()[0];
  std::vector<char> good;
  {
    std::ifstream in(entry, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  struct SCase {
    const char* what;
    std::function<void(std::vector<char>&)> damage;
  };
  const SCase kCases[] = {
      {"a flipped bit in the code", [](std::vector<char>& b) { b[b.size() - 40] ^= 0x04; }},
      {"cut short", [](std::vector<char>& b) { b.resize(b.size() / 2); }},
      {"empty", [](std::vector<char>& b) { b.clear(); }},
      {"another magic", [](std::vector<char>& b) { b[0] = 'X'; }},
      // What a hash collision would look like: the entry is for another source.
      {"another key", [](std::vector<char>& b) { b[20] ^= 0x01; }},
      {"bytes appended", [](std::vector<char>& b) { b.push_back(0); }},
  };
  for (const SCase& c : kCases) {
    std::vector<char> bytes = good;
    c.damage(bytes);
    std::ofstream(entry, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    d3dx9sim::ResetShaderCacheStats();
    const SCompiled again = Compile(path, "vs_2_0");
    EXPECT_EQ(D3D_OK, again.hr) << c.what;
    EXPECT_EQ(original.bytes, again.bytes) << c.what;
    const d3dx9sim::SShaderCacheStats stats = d3dx9sim::ShaderCacheStats();
    EXPECT_EQ(1u, stats.rejected) << c.what;
    EXPECT_EQ(1u, stats.compiled) << c.what;
    EXPECT_EQ(1u, stats.stored) << c.what;
  }
  // The rewritten entry is sound again.
  d3dx9sim::ResetShaderCacheStats();
  EXPECT_EQ(D3D_OK, Compile(path, "vs_2_0").hr);
  EXPECT_EQ(1u, d3dx9sim::ShaderCacheStats().loaded);
  EXPECT_EQ(0u, d3dx9sim::ShaderCacheStats().compiled);
}

TEST_F(HlslCompile, CacheKeyFollowsEverythingTheCodeDependsOn) {
  Write("Tint.hlsl", "float4 Tint(float4 c) { return c; }\n");
  const char kSource[] =
      "#include \"Tint.hlsl\"\nfloat4 main(float4 c : COLOR0) : COLOR {\n#ifdef DARK\n  c *= 0.5;\n#endif\n"
      "  return Tint(c);\n}\n";
  const std::string path = Write("Keyed.psh", kSource);
  ASSERT_EQ(D3D_OK, Compile(path, "ps_2_0").hr);

  const D3DXMACRO kDark[] = {{"DARK", "1"}, {nullptr, nullptr}};
  struct SCase {
    const char* what;
    std::function<std::string()> change;  // returns the file to compile
    const D3DXMACRO* macros;
    bool compiles;
  };
  const SCase kCases[] = {
      {"nothing changed", [&] { return path; }, nullptr, false},
      {"the same source under another name", [&] { return Write("Copy.psh", kSource); }, nullptr, false},
      {"a macro", [&] { return path; }, kDark, true},
      {"the included file", [&] { Write("Tint.hlsl", "float4 Tint(float4 c) { return c.bgra; }\n"); return path; },
       nullptr, true},
      // The key is the text the compiler reads: comments and layout are not in it.
      {"a comment", [&] { return Write("Keyed.psh", std::string(kSource) + "// edited\n"); }, nullptr, false},
      {"the source", [&] { return Write("Keyed.psh", std::string(kSource) + "float4 Unused;\n"); }, nullptr, true},
  };
  for (const SCase& c : kCases) {
    const std::string file = c.change();
    d3dx9sim::ResetShaderCacheStats();
    EXPECT_EQ(D3D_OK, Compile(file, "ps_2_0", c.macros).hr) << c.what;
    EXPECT_EQ(c.compiles ? 1u : 0u, d3dx9sim::ShaderCacheStats().compiled) << c.what;
  }
}

// The GLSL of compiled code links, for the engine-style pair and for a vertex stage whose
// constants use every layout.
TEST_F(HlslCompile, CompiledCodeLinksInGL) {
  GLProgramCheck gl;
  ASSERT_TRUE(gl.Ready()) << "no GL context";
  const SCompiled vs = Compile(Write("Transform.vsh", kTransformVS), "vs_2_0");
  const SCompiled ps = Compile(Write("Texture.psh", kTexturePS), "ps_2_0");
  ASSERT_TRUE(vs.parsed && ps.parsed) << vs.messages << ps.messages;
  shadercode::SProgramSources sources;
  std::string error;
  ASSERT_TRUE(shadercode::BuildProgramSources(vs.code, &ps.code, {}, &sources, &error)) << error;
  EXPECT_TRUE(gl.Links(sources.vertex, sources.pixel, &error)) << error;
}

// The matrices reach the shader as Direct3D's constant table writes them: a triangle moved by the
// world matrix and then squeezed by the view-projection matrix lands where that order of products
// puts it, whichever packing the shader declares its matrices with, and a pixel-stage constant
// tints it.
TEST_F(HlslCompile, TranslatedTriangleLandsWhereTheMatricesSay) {
  GLProgramCheck gl;
  ASSERT_TRUE(gl.Ready()) << "no GL context";
  const std::string pixelPath =
      Write("Tint.psh", "float4 Tint;\nfloat4 main(float4 c : COLOR0) : COLOR { return c * Tint; }\n");
  const SCompiled ps = Compile(pixelPath, "ps_2_0");
  ASSERT_TRUE(ps.parsed) << ps.messages;

  struct SVariant {
    const char* what;
    const char* source;
  };
  const SVariant kVariants[] = {
      {"column-major (HLSL's default)",
       "float4x4 WorldMatrix;\nfloat4x4 ViewProjMatrix;\n"
       "void main(float3 p : POSITION, float4 c : COLOR0, out float4 o : POSITION, out float4 oc : COLOR0) {\n"
       "  o = mul(mul(float4(p, 1), WorldMatrix), ViewProjMatrix);\n  oc = c;\n}\n"},
      {"row_major",
       "row_major float4x4 ViewProjMatrix;\nrow_major float4x4 WorldMatrix;\n"
       "struct O { float4 p : POSITION; float4 c : COLOR0; };\n"
       "O main(float3 p : POSITION, float4 c : COLOR0) {\n"
       "  O o;\n  o.p = mul(mul(float4(p, 1), WorldMatrix), ViewProjMatrix);\n  o.c = c;\n  return o;\n}\n"},
      {"matrices multiplied first",
       "float4x4 ViewProjMatrix;\nfloat4x4 WorldMatrix;\n"
       "float4 main(float3 p : POSITION, inout float4 c : COLOR0) : POSITION {\n"
       "  return mul(float4(p, 1), mul(WorldMatrix, ViewProjMatrix));\n}\n"},
  };

  D3DXMATRIX world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}}};
  D3DXMATRIX viewProj = {{{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
  const std::vector<float> pixelRegisters = {0, 1, 1, 1};  // Tint: keeps green
  const std::vector<GLProgramCheck::SVertex> triangle = {
      {-0.3f, -0.3f, 0.5f, 1, 1, 0, 1}, {0.3f, -0.3f, 0.5f, 1, 1, 0, 1}, {0, 0.3f, 0.5f, 1, 1, 0, 1}};
  for (const SVariant& v : kVariants) {
    const SCompiled vs = Compile(Write(std::string("Variant") + std::to_string(&v - kVariants) + ".vsh", v.source),
                                 "vs_2_0");
    ASSERT_TRUE(vs.parsed) << v.what << ": " << vs.messages;
    std::vector<float> registers(size_t(vs.code.registerCount) * 4, 0.0f);
    for (const auto& [name, matrix] : {std::make_pair("WorldMatrix", &world), std::make_pair("ViewProjMatrix", &viewProj)}) {
      const SConstant* c = FindConstant(vs.code, name);
      ASSERT_NE(nullptr, c) << v.what << ": " << name;
      float values[4][4];
      UINT count = 0;
      ASSERT_TRUE(d3dximpl::EncodeMatrix(*c, *matrix, values, &count));
      ASSERT_EQ(c->registerCount, count);
      std::memcpy(&registers[size_t(c->registerIndex) * 4], values, count * 16);
    }
    std::vector<uint8_t> rgba;
    std::string log;
    ASSERT_TRUE(gl.Draw(vs.code, ps.code, registers, pixelRegisters, triangle, &rgba, &log)) << v.what << "\n" << log;
    auto at = [&](int x, int y) {
      const uint8_t* p = &rgba[(size_t(y) * GLProgramCheck::kSize + size_t(x)) * 4];
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Moved to (0.5, 0.5), then x halved: the middle of the triangle is at (0.25, 0.4) in clip
    // space, pixel (40, 19) with y down. Not at (48, 19), where the other order of products puts
    // it, nor at (40, 45), where a flip of y would.
    EXPECT_EQ((std::array<int, 3>{0, 255, 0}), at(40, 19)) << v.what;
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), at(48, 19)) << v.what;
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), at(40, 45)) << v.what;
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), at(20, 32)) << v.what;
  }
}
