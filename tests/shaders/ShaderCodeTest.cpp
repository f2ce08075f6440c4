// The shader code buffer: what goes in comes out, damage is refused, and the GLSL of two stages
// links in GL.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "GLProgramCheck.h"
#include "shader_code.h"

using shadercode::EClass;
using shadercode::EStage;
using shadercode::EType;
using shadercode::SConstant;
using shadercode::SInput;
using shadercode::SSampler;
using shadercode::SShaderCode;

namespace {

// Vertex inputs must each carry a distinct attribute location, since Parse refuses a repeated one.
// Outputs and pixel inputs keep the default 0.
SInput Semantic(BYTE usage, BYTE index, uint8_t components, const std::string& name, uint16_t location = 0) {
  SInput v;
  v.usage = usage;
  v.usageIndex = index;
  v.components = components;
  v.location = location;
  v.name = name;
  return v;
}

// registerCount must fit the shape. The 4x4 matrices below take 4 registers each, and Parse
// refuses such a matrix given 1.
SConstant Constant(const std::string& name, uint16_t reg, uint16_t count, EClass cls, uint8_t rows, uint8_t columns,
                   uint16_t elements = 1) {
  SConstant c;
  c.name = name;
  c.registerIndex = reg;
  c.registerCount = count;
  c.cls = cls;
  c.rows = rows;
  c.columns = columns;
  c.elements = elements;
  return c;
}

// Written by hand as the compiler writes it: a world and view-projection transform passing a colour
// and a float2 texture coordinate.
SShaderCode VertexCode() {
  SShaderCode code;
  code.stage = EStage::kVertex;
  code.profile = "vs_2_0";
  code.header = "#version 410\n";
  code.registersName = "vela_VSC";
  // Nine registers: WorldMatrix in 0 to 3, ViewProjMatrix in 4 to 7 and Brightness in 8, which is
  // exactly what vela_load_constants reads from vela_VSC.
  code.registerCount = 9;
  // The GLSL reads its constants only through the vela_VSC array named in registersName.
  // vela_load_constants rebuilds each matrix from its four consecutive registers before vela_main
  // uses them.
  code.body = R"(struct vela_VSConstants { mat4 m0; mat4 m1; float m2; };
uniform vec4 vela_VSC[9];
vela_VSConstants vela_vk;
layout(location = 0) in vec3 vela_in_POSITION0;
layout(location = 1) in vec4 vela_in_COLOR0;
vec4 vela_out_POSITION0;
vec4 vela_out_COLOR0;
vec2 vela_out_TEXCOORD0;
void vela_load_constants()
{
    vela_vk.m0 = transpose(mat4(vela_VSC[0], vela_VSC[1], vela_VSC[2], vela_VSC[3]));
    vela_vk.m1 = transpose(mat4(vela_VSC[4], vela_VSC[5], vela_VSC[6], vela_VSC[7]));
    vela_vk.m2 = vela_VSC[8].x;
}
void vela_main()
{
    vela_out_POSITION0 = vela_vk.m1 * (vela_vk.m0 * vec4(vela_in_POSITION0, 1.0));
    vela_out_COLOR0 = vela_in_COLOR0 * vela_vk.m2;
    vela_out_TEXCOORD0 = vela_in_POSITION0.xy;
}
)";
  // Locations 0 and 1 match the layout(location = ...) qualifiers in the body. Components give the
  // declared widths: vec3 and vec4.
  code.inputs = {Semantic(D3DDECLUSAGE_POSITION, 0, 3, "vela_in_POSITION0", 0),
                 Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_in_COLOR0", 1)};
  // TEXCOORD0 leaves as 2 components while PixelCode reads it as 4, so a program built from the
  // two stages has to reconcile the widths.
  code.outputs = {Semantic(D3DDECLUSAGE_POSITION, 0, 4, "vela_out_POSITION0"),
                  Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_out_COLOR0"),
                  Semantic(D3DDECLUSAGE_TEXCOORD, 0, 2, "vela_out_TEXCOORD0")};
  code.constants = {Constant("WorldMatrix", 0, 4, EClass::kMatrixColumns, 4, 4),
                    Constant("ViewProjMatrix", 4, 4, EClass::kMatrixColumns, 4, 4),
                    Constant("Brightness", 8, 1, EClass::kScalar, 1, 1)};
  return code;
}

// Samples stage 3 at a float4 TEXCOORD0 (wider than the vertex stage writes) and reads TEXCOORD5,
// which the vertex stage does not write.
SShaderCode PixelCode() {
  SShaderCode code;
  code.stage = EStage::kPixel;
  code.profile = "ps_2_0";
  // The #ifdef guard enables 420pack only where the driver offers it. The body's layout(binding =
  // 3) on a sampler needs it under version 410.
  code.header = "#version 410\n#ifdef GL_ARB_shading_language_420pack\n"
                "#extension GL_ARB_shading_language_420pack : require\n#endif\n";
  code.registersName = "vela_PSC";
  code.registerCount = 1;
  // vela_in_TEXCOORD5 is declared vec2, matching the 2 components given for it in inputs below.
  code.body = R"(uniform vec4 vela_PSC[1];
layout(binding = 3) uniform sampler2D vela_s3;
vec4 vela_in_COLOR0;
vec4 vela_in_TEXCOORD0;
vec2 vela_in_TEXCOORD5;
vec4 vela_out_COLOR0;
vec4 vela_tint;
void vela_load_constants()
{
    vela_tint = vela_PSC[0];
}
void vela_main()
{
    vela_out_COLOR0 = texture(vela_s3, vela_in_TEXCOORD0.xy + vela_in_TEXCOORD5) * vela_in_COLOR0 * vela_tint;
}
)";
  code.inputs = {Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_in_COLOR0"),
                 Semantic(D3DDECLUSAGE_TEXCOORD, 0, 4, "vela_in_TEXCOORD0"),
                 Semantic(D3DDECLUSAGE_TEXCOORD, 5, 2, "vela_in_TEXCOORD5")};
  code.outputs = {Semantic(D3DDECLUSAGE_COLOR, 0, 4, "vela_out_COLOR0")};
  code.constants = {Constant("Tint", 0, 1, EClass::kVector, 1, 4)};
  // The sampler's stage 3 agrees with binding = 3 and the GLSL name vela_s3. Parse refuses stage
  // 16 and a second sampler on the same stage.
  SSampler sampler;
  sampler.name = "Skin";
  sampler.glslName = "vela_s3";
  sampler.stage = 3;
  code.samplers = {sampler};
  return code;
}

// The error pointer may be left null where only acceptance matters, as in the random-damage test.
bool ParseBytes(const std::vector<uint8_t>& bytes, SShaderCode* code, std::string* error = nullptr) {
  return shadercode::Parse(bytes.data(), bytes.size(), code, error);
}

} // namespace

TEST(ShaderCode, RoundTripsBothStagesAndStatesItsSizeInTheHeader) {
  for (const SShaderCode& code : {VertexCode(), PixelCode()}) {
    // Serialise writes a checksum and size for the code, so the result is expected to parse
    // cleanly.
    const std::vector<uint8_t> bytes = shadercode::Serialise(code);
    // The buffer is handed to the device as a DWORD stream, so its length has to be a whole number
    // of 4-byte tokens.
    ASSERT_EQ(0u, bytes.size() % 4);
    // The device gets only the pointer: the size has to come from the header.
    EXPECT_EQ(bytes.size(), shadercode::ClaimedSize(bytes.data()));
    // The first DWORD is the ordinary D3D9 version token, 0xFFFE0200 for vs_2_0 and 0xFFFF0200 for
    // ps_2_0. Code reading the token first sees a normal shader function.
    DWORD token;
    std::memcpy(&token, bytes.data(), 4);
    EXPECT_EQ(code.stage == EStage::kVertex ? D3DVS_VERSION(2, 0) : D3DPS_VERSION(2, 0), token);
    SShaderCode parsed;
    std::string error;
    ASSERT_TRUE(ParseBytes(bytes, &parsed, &error)) << error;
    // Equality here means every field came back, including inputs, outputs, constants and
    // samplers.
    EXPECT_TRUE(parsed == code) << code.profile;
  }
}

// Each damage is applied to a fresh copy of good. The offsets follow the header layout the other
// tests rely on: token at 0, magic at 4, format version at 8, size at 12 and checksum at 16.
TEST(ShaderCode, RefusesDamagedBytes) {
  const std::vector<uint8_t> good = shadercode::Serialise(VertexCode());
  struct SCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const SCase cases[] = {
      {"a flipped bit in the GLSL", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x10; }},
      {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 8); }},
      {"only a header", [](std::vector<uint8_t>& b) { b.resize(shadercode::kHeaderBytes); }},
      {"a size larger than the bytes", [](std::vector<uint8_t>& b) { b[12] += 4; }},
      {"another magic", [](std::vector<uint8_t>& b) { b[4] ^= 1; }},
      {"another format version", [](std::vector<uint8_t>& b) { b[8] += 1; }},
      {"a vs_3_0 token", [](std::vector<uint8_t>& b) { b[1] = 3; }},
      {"a pixel token on vertex code", [](std::vector<uint8_t>& b) { b[2] = 0xFF; }},
      {"no bytes", [](std::vector<uint8_t>& b) { b.clear(); }},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    SShaderCode parsed;
    std::string error;
    EXPECT_FALSE(ParseBytes(bytes, &parsed, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // ClaimedSize has to tolerate a null pointer and a buffer whose first word is not a version
  // token, answering 0 to both.
  EXPECT_EQ(0u, shadercode::ClaimedSize(nullptr));
  // Five words are enough to cover offsets 0 through 19, where the size and checksum fields lie.
  const uint32_t notCode[5] = {0x12345678, 0, 0, 0, 0};
  EXPECT_EQ(0u, shadercode::ClaimedSize(notCode));
}

// Sound checksums over unsound contents: what a buggy or hostile writer could produce.
TEST(ShaderCode, RefusesFieldsTheDeviceCouldNotUse) {
  struct SCase {
    const char* what;
    bool vertex;
    std::function<void(SShaderCode&)> change;
  };
  const SCase cases[] = {
      {"profile of the other stage", true, [](SShaderCode& c) { c.profile = "ps_2_0"; }},
      {"no #version", true, [](SShaderCode& c) { c.header = "#extension x : enable\n"; }},
      {"empty body", true, [](SShaderCode& c) { c.body.clear(); }},
      {"NUL in the body", true, [](SShaderCode& c) { c.body[5] = '\0'; }},
      {"pixel registers beyond 32", false, [](SShaderCode& c) { c.registerCount = 33; }},
      {"register array without a name", true, [](SShaderCode& c) { c.registersName.clear(); }},
      {"register array name not an identifier", true, [](SShaderCode& c) { c.registersName = "c[0]"; }},
      {"constant beyond the registers", true, [](SShaderCode& c) { c.constants[2].registerIndex = 9; }},
      {"overlapping constants", true, [](SShaderCode& c) { c.constants[1].registerIndex = 2; }},
      {"matrix with the register count of a vector", true, [](SShaderCode& c) { c.constants[0].registerCount = 1; }},
      {"scalar with two columns", true, [](SShaderCode& c) { c.constants[2].columns = 2; }},
      {"unknown class", true, [](SShaderCode& c) { c.constants[2].cls = EClass(9); }},
      {"repeated constant name", true, [](SShaderCode& c) { c.constants[1].name = "WorldMatrix"; }},
      {"repeated semantic", true, [](SShaderCode& c) { c.inputs[1].usage = D3DDECLUSAGE_POSITION; }},
      {"repeated attribute location", true, [](SShaderCode& c) { c.inputs[1].location = 0; }},
      {"attribute location 16", true, [](SShaderCode& c) { c.inputs[1].location = 16; }},
      {"unknown usage", true, [](SShaderCode& c) { c.inputs[1].usage = 14; }},
      {"five components", true, [](SShaderCode& c) { c.inputs[1].components = 5; }},
      {"input name that is not GLSL", true, [](SShaderCode& c) { c.inputs[0].name = "in put"; }},
      {"a built-in as a varying", true, [](SShaderCode& c) { c.outputs[1].name = "gl_FrontColor"; }},
      {"vertex output NORMAL", true, [](SShaderCode& c) { c.outputs[1].usage = D3DDECLUSAGE_NORMAL; }},
      {"vertex output TEXCOORD8", true, [](SShaderCode& c) { c.outputs[2].usageIndex = 8; }},
      {"no POSITION output", true, [](SShaderCode& c) { c.outputs.erase(c.outputs.begin()); }},
      {"integer varying", true, [](SShaderCode& c) { c.outputs[2].type = EType::kInt; }},
      {"sampler in the vertex stage", true, [](SShaderCode& c) { c.samplers = PixelCode().samplers; }},
      {"pixel input POSITION", false, [](SShaderCode& c) { c.inputs[0].usage = D3DDECLUSAGE_POSITION; }},
      {"no COLOR0 output", false, [](SShaderCode& c) { c.outputs[0].usageIndex = 1; }},
      {"sampler stage 16", false, [](SShaderCode& c) { c.samplers[0].stage = 16; }},
      {"two samplers on one stage", false, [](SShaderCode& c) {
         SSampler second = c.samplers[0];
         second.glslName = "vela_s3b";
         c.samplers.push_back(second);
       }},
  };
  for (const SCase& c : cases) {
    SShaderCode code = c.vertex ? VertexCode() : PixelCode();
    c.change(code);
    SShaderCode parsed;
    std::string error;
    EXPECT_FALSE(ParseBytes(shadercode::Serialise(code), &parsed, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

// Random damage with the checksum and size made to match again, as a writer with a bug could
// produce: Parse either refuses or returns code that survives another round trip and linking.
TEST(ShaderCode, RandomDamageBehindASoundChecksumIsRefusedOrSound) {
  // A fixed seed makes every run draw the same edits, so a failing round can be repeated.
  std::mt19937 random(20260513);
  const SShaderCode pixel = PixelCode();
  for (const SShaderCode& original : {VertexCode(), pixel}) {
    const std::vector<uint8_t> good = shadercode::Serialise(original);
    for (int round = 0; round < 1500; ++round) {
      std::vector<uint8_t> bytes = good;
      const int edits = 1 + int(random() % 4);
      for (int e = 0; e < edits; ++e) {
        // Edits fall only after the header, so the token, magic and version stay intact. The size
        // and checksum are rewritten below.
        const size_t at = shadercode::kHeaderBytes + random() % (bytes.size() - shadercode::kHeaderBytes);
        switch (random() % 4) {
          case 0: bytes[at] ^= uint8_t(1u << (random() % 8)); break;
          case 1: bytes[at] = uint8_t(random()); break;
          // Truncation keeps at least one byte past the header, so the contents are never empty.
          case 2: bytes.resize(std::max(at, shadercode::kHeaderBytes + 1)); break;
          // Insertion adds four bytes of one random value, shifting everything after them.
          default: bytes.insert(bytes.begin() + long(at), 4, uint8_t(random())); break;
        }
      }
      // Padding with zeros restores a whole number of tokens, for example 101 bytes becoming 104.
      bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
      const uint32_t size = uint32_t(bytes.size());
      // The checksum is the zlib crc32 of everything past the header. Writing it and the new size
      // back means the damage reaches Parse's field checks instead of being stopped by the
      // checksum.
      const uint32_t crc = uint32_t(crc32(0L, bytes.data() + shadercode::kHeaderBytes, uInt(size - shadercode::kHeaderBytes)));
      std::memcpy(&bytes[12], &size, 4);
      std::memcpy(&bytes[16], &crc, 4);
      SShaderCode parsed;
      // A refusal is an acceptable outcome.
      if (!ParseBytes(bytes, &parsed)) continue;
      SShaderCode again;
      // Whatever Parse accepts must serialise into bytes it accepts again and must compare equal,
      // so no accepted field is lost or altered on the way.
      ASSERT_TRUE(ParseBytes(shadercode::Serialise(parsed), &again)) << "round " << round;
      EXPECT_TRUE(again == parsed) << "round " << round;
      shadercode::SProgramSources sources;
      // The result is not checked here. Accepted vertex code is passed through the program builder
      // against the intact pixel stage.
      if (parsed.stage == EStage::kVertex)
        shadercode::BuildProgramSources(parsed, &pixel, {}, &sources);
    }
  }
}

// The pixel stage in the vertex place and a vertex stage in the pixel place are both refused.
TEST(ShaderCode, ProgramSourcesRefuseStagesInTheWrongPlaceAndUnknownAlphaFunctions) {
  const SShaderCode vertex = VertexCode();
  const SShaderCode pixel = PixelCode();
  shadercode::SProgramSources sources;
  EXPECT_FALSE(shadercode::BuildProgramSources(pixel, &vertex, {}, &sources));
  EXPECT_FALSE(shadercode::BuildProgramSources(vertex, &vertex, {}, &sources));
  shadercode::SProgramOptions options;
  // Alpha functions run from D3DCMP_NEVER (1) to D3DCMP_ALWAYS (8), so 0 and 9 fall just outside
  // on either side.
  options.alphaFunc = 0;
  EXPECT_FALSE(shadercode::BuildProgramSources(vertex, &pixel, options, &sources));
  options.alphaFunc = D3DCMP_ALWAYS + 1;
  EXPECT_FALSE(shadercode::BuildProgramSources(vertex, &pixel, options, &sources));
}

// Every alpha function and shading mode, and a vertex stage on its own, give GLSL that GL links:
// the widths of the two sides differ and one input is not written at all.
TEST(ShaderCode, ProgramSourcesLinkInGL) {
  GLProgramCheck gl;
  // GL has to be ready before any source can be linked.
  ASSERT_TRUE(gl.Ready()) << "no GL context";
  const SShaderCode vertex = VertexCode();
  const SShaderCode pixel = PixelCode();
  // Eight alpha functions, two shading modes and two pixel choices give 32 builds, each of which
  // must both build and link.
  for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func) {
    for (bool flat : {false, true}) {
      shadercode::SProgramOptions options;
      options.alphaFunc = func;
      options.flatShading = flat;
      // Even with null pixel code, sources.pixel is passed to Links. The builder therefore has to
      // supply a pixel source of its own for the link to pass.
      for (const SShaderCode* pixelCode : {&pixel, static_cast<const SShaderCode*>(nullptr)}) {
        shadercode::SProgramSources sources;
        std::string error;
        ASSERT_TRUE(shadercode::BuildProgramSources(vertex, pixelCode, options, &sources, &error)) << error;
        EXPECT_TRUE(gl.Links(sources.vertex, sources.pixel, &error))
            << "alpha function " << func << (flat ? ", flat" : "") << (pixelCode ? "" : ", no pixel code") << "\n"
            << error;
      }
    }
  }
}
