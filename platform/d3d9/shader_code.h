// The compiled shader code that D3DXCompileShaderFromFileA produces and CreateVertexShader and
// CreatePixelShader take: GLSL 4.10 with the maps the device needs to feed it, in one buffer.
//
// The buffer layout (all fields little-endian):
//   DWORD 0  the Direct3D version token, D3DVS_VERSION(2, 0) or D3DPS_VERSION(2, 0), so the stage
//            and profile read as they do from any Direct3D 9 code
//   DWORD 1  kMagic
//   DWORD 2  kFormatVersion
//   DWORD 3  total size in bytes (header included, a multiple of 4)
//   DWORD 4  CRC-32 of every byte after the header
//   then the fields of SShaderCode in declaration order: integers as their own width, strings and
//   lists as a 32-bit count followed by their bytes or entries.
// CreateVertexShader receives no size, so the size comes from the header; Parse checks all of it
// before anything is used, and a buffer that fails any check is refused whole.
//
// What the GLSL provides. `header` is the #version line ("#version 410") and any #extension lines.
// `body` holds declarations and functions but no main():
//   - void vela_main(): the shader;
//   - void vela_load_constants(): copies the float4 registers into the variables the shader reads;
//     it reads `uniform vec4 <registersName>[registerCount]`, which the body declares when
//     registerCount is not 0, register c0 first;
//   - vertex inputs as `layout(location = L) in` attributes (SInput::location);
//   - pixel-stage inputs and every stage output as plain globals named in the maps: they are not
//     GL interface variables yet. BuildProgramSources makes them so for one pair of stages, which
//     is how outputs of the vertex stage meet inputs of the pixel stage by semantic and how
//     different widths on the two sides (float2 out, float4 in) still link;
//   - samplers as `layout(binding = stage) uniform sampler2D <SSampler::glslName>`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "d3d9.h"

namespace shadercode {

constexpr DWORD kMagic = 0x4C534C47;  // "GLSL"
constexpr DWORD kFormatVersion = 1;
constexpr size_t kHeaderBytes = 20;
// No code buffer is larger; a header claiming more is damaged.
constexpr size_t kMaxCodeBytes = size_t(4) << 20;

enum class EStage : uint8_t { kVertex = 0, kPixel = 1 };

// Float registers per stage for the 2.0 profiles, and texture stages the pixel stage samples.
constexpr uint16_t kMaxVertexRegisters = 256;
constexpr uint16_t kMaxPixelRegisters = 32;
constexpr uint8_t kMaxSamplers = 16;

// What the components of a value are. Every constant lives in the float registers; an int or bool
// constant keeps its value's bits there (ints as 32-bit integers, bools as 0 or 1), which is how
// the constant table writes them.
enum class EType : uint8_t { kFloat = 0, kInt = 1, kBool = 2 };

// How a constant fills its registers, as Direct3D lays them out: a scalar or vector takes one
// register per element from component x; a matrix takes one register per column (kMatrixColumns,
// HLSL's default packing) or per row (kMatrixRows, `row_major`), that column or row from x.
enum class EClass : uint8_t { kScalar = 0, kVector = 1, kMatrixRows = 2, kMatrixColumns = 3 };

// A vertex attribute, a value passed between the stages or a stage output, by its semantic.
struct SInput {
  BYTE usage = 0;         // D3DDECLUSAGE_POSITION, _NORMAL, _COLOR, _TEXCOORD, ...
  BYTE usageIndex = 0;    // COLOR1 is (D3DDECLUSAGE_COLOR, 1)
  uint8_t components = 4; // 1 to 4
  EType type = EType::kFloat;
  uint16_t location = 0;  // vertex inputs: the attribute location; otherwise 0
  std::string name;       // the GLSL variable ("gl_Position" for a built-in the body writes itself)

  bool operator==(const SInput& other) const;
};
using SOutput = SInput;

struct SConstant {
  // As the source names it; members of structures are "light.dir", elements of arrays of
  // structures "lights[1].dir".
  std::string name;
  uint16_t registerIndex = 0;
  uint16_t registerCount = 0;  // of all elements
  EClass cls = EClass::kVector;
  EType type = EType::kFloat;
  uint8_t rows = 1;     // HLSL's: float4x3 has 4 rows and 3 columns; a vector is 1 row
  uint8_t columns = 4;
  uint16_t elements = 1;  // array length; 1 when not an array

  bool operator==(const SConstant& other) const;
};

struct SSampler {
  std::string name;      // as the source names it
  std::string glslName;  // the uniform in the body
  uint8_t stage = 0;     // the texture stage (and GL texture unit) it samples

  bool operator==(const SSampler& other) const;
};

struct SShaderCode {
  EStage stage = EStage::kVertex;
  std::string profile;  // "vs_2_0" or "ps_2_0"
  std::string header;
  std::string body;
  std::string registersName;  // empty when registerCount is 0
  uint16_t registerCount = 0;
  // Vertex stage: attributes; pixel stage: values from the vertex stage (COLOR0-1, TEXCOORD0-7).
  std::vector<SInput> inputs;
  // Vertex stage: POSITION0 (always), COLOR0-1, TEXCOORD0-7, PSIZE0; pixel stage: COLOR0 (always)
  // to COLOR3, DEPTH0.
  std::vector<SOutput> outputs;
  std::vector<SConstant> constants;
  std::vector<SSampler> samplers;

  bool operator==(const SShaderCode& other) const;
};

// The buffer for the code; its size is a multiple of 4.
std::vector<uint8_t> Serialise(const SShaderCode& code);

// The total size the header at `data` claims (it reads kHeaderBytes), or 0 when those bytes are
// not the header of a code buffer: wrong version token, magic or format version, or a size out of
// range.
size_t ClaimedSize(const void* data);

// Reads a buffer of `size` bytes. False, with the reason in `error` when given, unless the header,
// the checksum and every field are sound: known profile matching the version token, names that
// are GLSL identifiers where they reach GLSL, semantics a stage can have, each once, constants
// inside the register array and samplers on distinct stages.
bool Parse(const void* data, size_t size, SShaderCode* code, std::string* error = nullptr);

// ---- linking a vertex and a pixel stage ---------------------------------------------------------

// Uniforms of the generated main() functions that the device sets:
// - kPositionScale and kPositionOffset (vertex): the clip-space position written is
//   p * scale + p.w * offset, which takes Direct3D's pixel centres, a y flip or a depth range
//   change; they start as (1, 1, 1, 1) and (0, 0, 0, 0);
// - kAlphaRef (pixel, only with an alpha test): the reference, 0 to 255.
constexpr const char kPositionScale[] = "vela_PositionScale";
constexpr const char kPositionOffset[] = "vela_PositionOffset";
constexpr const char kAlphaRef[] = "vela_AlphaRef";

struct SProgramOptions {
  // D3DCMP_ALWAYS: no alpha test. Otherwise pixels whose COLOR0 alpha (0 to 255) does not pass
  // the comparison with kAlphaRef are discarded.
  DWORD alphaFunc = D3DCMP_ALWAYS;
  // D3DSHADE_FLAT: colours are not interpolated (the device picks the provoking vertex).
  bool flatShading = false;
};

struct SProgramSources {
  std::string vertex;
  std::string pixel;
};

// Complete GLSL for both stages of one program. Values pass from the vertex to the pixel stage by
// semantic, always as vec4: a narrower output is widened with (0, 0, 0, 1), a colour is clamped to
// [0, 1] as Direct3D's colour outputs are, and an input the vertex stage does not write reads
// (1, 1, 1, 1) for a colour and (0, 0, 0, 0) otherwise. With no pixel code (`pixel` null), the
// pixel stage writes COLOR0 of the vertex stage. False, with the reason, when the codes are not a
// vertex and a pixel stage.
bool BuildProgramSources(const SShaderCode& vertex, const SShaderCode* pixel, const SProgramOptions& options,
                         SProgramSources* sources, std::string* error = nullptr);

} // namespace shadercode
