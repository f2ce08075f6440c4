// HLSL to shader code through glslang and SPIRV-Cross.
//
// glslang reads Direct3D 9 style HLSL (tex2D, sampler2D, POSITION and COLOR outputs) with its DX9
// compatibility switch and writes SPIR-V with the HLSL semantics kept as decorations. SPIRV-Cross
// writes GLSL 4.10 from it with the global constants as one plain struct, and with the variables
// this file needs to find again renamed to names of its own. The GLSL text is then edited in a
// few exactly known places (each must match once, or the compile fails rather than produce code
// that is subtly wrong):
// - the struct of global constants stops being a uniform; a vec4 register array takes its place
//   and vela_load_constants() fills the struct from it with Direct3D's register layout;
// - stage outputs and pixel-stage inputs become plain globals (shader_code.h says why);
// - the generated main() becomes vela_main().
#define ENABLE_HLSL 1  // declares the HLSL-only parts of glslang's interface
#include "hlsl_compiler.h"

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/build_info.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

namespace hlsl {

using shadercode::EClass;
using shadercode::EStage;
using shadercode::EType;
using shadercode::SConstant;
using shadercode::SInput;
using shadercode::SShaderCode;

namespace {

// A vs_2_0 shader reads at most 16 vertex registers.
constexpr size_t kMaxAttributes = 16;

std::once_flag gInitOnce;
// Set once an allocation has failed inside glslang (see Compile).
std::atomic<bool> gOutOfMemory{false};
// What glslang may need at most: a base for its tables and about 180 bytes a byte of source,
// measured on sources of 1 MB.
constexpr size_t kRoomBytes = size_t(32) << 20;
// Scales the probe allocation in Compile with the source: a 10,240-byte source asks for 33,554,432
// + 2,048,000 = 35,602,432 bytes before glslang is entered.
constexpr size_t kRoomPerSourceByte = 200;

// ---- messages ----------------------------------------------------------------------------------

// glslang writes "ERROR: K:line: text", where K numbers the file as the preprocessor's #line
// markers do; Direct3D's tools and IDEs expect "file(line): error: text".
std::string FormatInfoLog(const std::string& log, const std::vector<std::string>& files) {
  // files must not be empty; its first entry names messages that carry no position and is where
  // attribution starts for messages without a file of their own.
  const std::string& fileName = files.front();
  // Carries the file of the previous located message over to the next one whose prefix is empty.
  std::string lastFile = fileName;
  std::istringstream in(log);
  std::string line;
  std::string out;
  // Each log line is handled alone: trailing spaces and carriage returns are trimmed and blank
  // lines are dropped.
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    std::string severity;
    // The severity prefix is cut off here and written back later in Direct3D's position.
    if (line.compare(0, 7, "ERROR: ") == 0) {
      severity = "error";
      line.erase(0, 7);
    } else if (line.compare(0, 9, "WARNING: ") == 0) {
      severity = "warning";
      line.erase(0, 9);
    }
    // Lines with neither prefix, such as continuation text, are passed on unchanged.
    if (severity.empty()) {
      out += line + "\n";
      continue;
    }
    // The summary ("3 compilation errors.  No code generated.") adds nothing.
    if (line.find("compilation errors") != std::string::npos && line.find("No code generated") != std::string::npos)
      continue;
    // "name:line: text", where the name may itself hold colons.
    size_t colon = std::string::npos;
    // Stops at the first colon that is followed by one or more digits and then ": ", which marks
    // the line number. Earlier colons inside a file name are skipped, so "C:/a.hlsl:12: bad" stops
    // at the colon before 12 and not at the one after C.
    for (size_t i = line.find(':'); i != std::string::npos; i = line.find(':', i + 1)) {
      size_t j = i + 1;
      while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
      if (j > i + 1 && line.compare(j, 2, ": ") == 0) {
        colon = i;
        break;
      }
    }
    // No line number was found, so the message goes to the main file with no position.
    if (colon == std::string::npos) {
      out += fileName + ": " + severity + ": " + line + "\n";
    } else {
      // This search always succeeds, because the loop above only stops where ": " follows the
      // digits.
      const size_t end = line.find(": ", colon + 1);
      const std::string number = line.substr(0, colon);
      // A message with no file belongs with the one before it.
      std::string file = lastFile;
      // A purely numeric prefix under nine digits that indexes files is replaced by that file's
      // name. For example, "1:7: x" with files {main.hlsl, inc.h} becomes "inc.h(7): error: x".
      // Any other non-empty prefix is used as the file name itself.
      if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos && number.size() < 9 &&
          size_t(std::stoul(number)) < files.size())
        file = files[std::stoul(number)];
      else if (!number.empty())
        file = number;
      lastFile = file;
      // The digits between the colon and ": " become the parenthesised line number.
      out += file + "(" + line.substr(colon + 1, end - colon - 1) + "): " + severity + ": " + line.substr(end + 2) + "\n";
    }
  }
  return out;
}

// ---- semantics ---------------------------------------------------------------------------------

bool ParseSemantic(const std::string& semantic, BYTE* usage, BYTE* usageIndex) {
  // Semantics are matched without regard to case, with any trailing number taken as the index:
  // "texcoord3" gives TEXCOORD and 3, and "COLOR" gives COLOR and 0.
  std::string upper;
  for (char c : semantic) upper += char(std::toupper(static_cast<unsigned char>(c)));
  size_t digits = upper.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(upper[digits - 1]))) --digits;
  const std::string base = upper.substr(0, digits);
  const std::string number = upper.substr(digits);
  // More than two index digits, or an index above 15, refuses the semantic, as with "COLOR007" or
  // "TEXCOORD16".
  if (number.size() > 2) return false;
  const int index = number.empty() ? 0 : std::stoi(number);
  if (index > 15) return false;
  // The SV_ names map onto their Direct3D 9 usages, so SV_Target and COLOR0 are the same semantic
  // and collide in the duplicate checks of MapInputs and MapOutputs.
  static const std::map<std::string, BYTE> kUsages = {
      {"POSITION", D3DDECLUSAGE_POSITION},     {"SV_POSITION", D3DDECLUSAGE_POSITION},
      {"BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT}, {"BLENDINDICES", D3DDECLUSAGE_BLENDINDICES},
      {"NORMAL", D3DDECLUSAGE_NORMAL},         {"PSIZE", D3DDECLUSAGE_PSIZE},
      {"TEXCOORD", D3DDECLUSAGE_TEXCOORD},     {"TANGENT", D3DDECLUSAGE_TANGENT},
      {"BINORMAL", D3DDECLUSAGE_BINORMAL},     {"TESSFACTOR", D3DDECLUSAGE_TESSFACTOR},
      {"POSITIONT", D3DDECLUSAGE_POSITIONT},   {"COLOR", D3DDECLUSAGE_COLOR},
      {"SV_TARGET", D3DDECLUSAGE_COLOR},       {"FOG", D3DDECLUSAGE_FOG},
      {"DEPTH", D3DDECLUSAGE_DEPTH},           {"SV_DEPTH", D3DDECLUSAGE_DEPTH},
      {"SAMPLE", D3DDECLUSAGE_SAMPLE},
  };
  // A base name not in the table refuses the whole semantic, and neither output is written.
  const auto it = kUsages.find(base);
  if (it == kUsages.end()) return false;
  *usage = it->second;
  *usageIndex = BYTE(index);
  return true;
}

// The names are in D3DDECLUSAGE order, so the usage indexes the table. The index is always
// appended, so POSITION with index 0 reads "POSITION0". These strings build the vela_in_ and
// vela_out_ variable names and the error texts.
std::string SemanticName(BYTE usage, BYTE usageIndex) {
  static const char* const kNames[] = {"POSITION", "BLENDWEIGHT", "BLENDINDICES", "NORMAL", "PSIZE",
                                       "TEXCOORD", "TANGENT",     "BINORMAL",     "TESSFACTOR", "POSITIONT",
                                       "COLOR",    "FOG",         "DEPTH",        "SAMPLE"};
  return std::string(usage < 14 ? kNames[usage] : "?") + std::to_string(usageIndex);
}

// ---- the glslang side --------------------------------------------------------------------------

// The block of globals as the HLSL declared it. It tells what SPIR-V no longer does: where
// `register(cN)` put a constant, and whether a value was declared bool.
const glslang::TType* FindGlobalBlock(const glslang::TIntermediate& ast) {
  // The tree root holds, beside the function bodies, linker-object aggregates that list the global
  // symbols; this search and the one in SamplersWithRegisters walk those lists.
  glslang::TIntermAggregate* root = ast.getTreeRoot() ? ast.getTreeRoot()->getAsAggregate() : nullptr;
  if (!root) return nullptr;
  for (TIntermNode* node : root->getSequence()) {
    glslang::TIntermAggregate* objects = node->getAsAggregate();
    if (!objects || objects->getOp() != glslang::EOpLinkerObjects) continue;
    for (TIntermNode* object : objects->getSequence()) {
      glslang::TIntermSymbol* symbol = object->getAsSymbolNode();
      // glslang collects loose HLSL globals into a uniform block typed "$Global"; MapConstants
      // refuses any block other than this one.
      if (symbol && symbol->getType().getBasicType() == glslang::EbtBlock &&
          symbol->getType().getQualifier().storage == glslang::EvqUniform &&
          symbol->getType().getTypeName() == "$Global")
        return &symbol->getType();
    }
  }
  return nullptr;
}

// The samplers that `register(sN)` placed. SPIR-V for OpenGL gives every sampler a binding, 0 when
// the source named none, so only the source tells a chosen s0 from none at all.
std::set<std::string> SamplersWithRegisters(const glslang::TIntermediate& ast) {
  // The names come from the source and are compared in MapSamplers with SPIRV-Cross's resource
  // names, before MapSamplers renames the samplers.
  std::set<std::string> names;
  glslang::TIntermAggregate* root = ast.getTreeRoot() ? ast.getTreeRoot()->getAsAggregate() : nullptr;
  if (!root) return names;
  for (TIntermNode* node : root->getSequence()) {
    glslang::TIntermAggregate* objects = node->getAsAggregate();
    if (!objects || objects->getOp() != glslang::EOpLinkerObjects) continue;
    for (TIntermNode* object : objects->getSequence()) {
      glslang::TIntermSymbol* symbol = object->getAsSymbolNode();
      if (symbol && symbol->getType().getBasicType() == glslang::EbtSampler &&
          symbol->getType().getQualifier().hasBinding())
        names.insert(symbol->getName().c_str());
    }
  }
  return names;
}

// Finds a member by field name. It returns null for a null or non-struct type or for an unknown
// name; its callers check for null before use.
const glslang::TType* MemberOf(const glslang::TType* type, const std::string& name) {
  if (!type || !type->isStruct()) return nullptr;
  for (const glslang::TTypeLoc& member : *type->getStruct())
    if (member.type->getFieldName().c_str() == name) return member.type;
  return nullptr;
}

// ---- the SPIRV-Cross side ----------------------------------------------------------------------

class CTranslator {
public:
  // Both arguments are held by reference, so the request and the syntax tree must outlive the
  // translator.
  CTranslator(const SRequest& request, const glslang::TIntermediate& ast) : m_Request(request), m_Ast(ast) {
    spvc_context_create(&m_pContext);
  }
  ~CTranslator() {
    if (m_pContext) spvc_context_destroy(m_pContext);
  }
  CTranslator(const CTranslator&) = delete;
  CTranslator& operator=(const CTranslator&) = delete;

  // Accumulates into m_Code and m_Unpack and renames inside the compiler's IR; nothing resets
  // these between calls.
  bool Translate(const std::vector<unsigned>& spirv, SShaderCode* code);
  const std::string& Error() const { return m_sError; }
  bool OutOfMemory() const { return m_bOutOfMemory; }

private:
  // Only the first failure is kept, prefixed with the main file's name. Fail always returns false,
  // so callers can return it directly.
  bool Fail(const std::string& text) {
    if (m_sError.empty()) m_sError = m_Request.files.front() + ": error: " + text + "\n";
    return false;
  }
  bool Vertex() const { return m_Request.stage == EStage::kVertex; }

  bool MapInputs(spvc_resources resources);
  bool MapOutputs(spvc_resources resources);
  bool MapConstants(spvc_resources resources);
  bool MapSamplers(spvc_resources resources);
  bool EditText(std::string text);

  // Registers taken by one value of the type (all elements of an array).
  bool RegistersOf(spvc_type_id typeId, bool rowMajor, uint32_t* count);
  // Emits the copy of a value from the registers at `reg`, and its constant-table entries.
  bool Unpack(const std::string& path, const std::string& hlslName, spvc_type_id typeId, bool rowMajor,
              const glslang::TType* declared, uint32_t reg);
  bool UnpackElement(const std::string& path, const std::string& hlslName, spvc_type type, spvc_type_id baseId,
                     bool rowMajor, const glslang::TType* declared, uint32_t reg);
  std::string Register(uint32_t reg, unsigned components) const;
  // The source's name of a structure member, as it was before this file renamed the members.
  const std::string& MemberName(spvc_type_id structId, unsigned member);

  const SRequest& m_Request;
  // Set only when SPIRV-Cross's compile error text mentions bad_alloc.
  bool m_bOutOfMemory = false;
  const glslang::TIntermediate& m_Ast;
  spvc_context m_pContext = nullptr;
  spvc_compiler m_pCompiler = nullptr;
  std::string m_sError;

  SShaderCode m_Code;
  // m_sConstantsVar, declared below, names the variable of this struct; the lines in m_Unpack
  // assign to its members.
  std::string m_sConstantsType;  // the renamed struct of globals, empty when there is none
  std::string m_sConstantsVar;
  // Holds one assignment for each register-backed value, in the order the constants are unpacked;
  // it becomes the body of vela_load_constants().
  std::ostringstream m_Unpack;
  // Filled by MapInputs and MapOutputs and rewritten by EditText.
  std::vector<std::string> m_PlainGlobals;  // interface variables that become plain globals
  // Original member names for each struct type, read before any renaming.
  std::map<spvc_type_id, std::vector<std::string>> m_MemberNames;
};

// Reads all member names of a struct on the first request and keeps them. Names asked for after
// UnpackElement or MapConstants has renamed the members to m0, m1, ... are therefore still the
// source's. at() throws for an out-of-range member.
const std::string& CTranslator::MemberName(spvc_type_id structId, unsigned member) {
  std::vector<std::string>& names = m_MemberNames[structId];
  if (names.empty()) {
    spvc_type type = spvc_compiler_get_type_handle(m_pCompiler, structId);
    for (unsigned m = 0; m < spvc_type_get_num_member_types(type); ++m)
      names.push_back(spvc_compiler_get_member_name(m_pCompiler, structId, m));
  }
  return names.at(member);
}

// Reads part of register reg: Register(5, 3) gives "vela_VSC[5].xyz", and four components give the
// whole vec4, as in "vela_PSC[0]". components must be 1 to 4.
std::string CTranslator::Register(uint32_t reg, unsigned components) const {
  static const char* const kSwizzles[] = {".x", ".xy", ".xyz", ""};
  return m_Code.registersName + "[" + std::to_string(reg) + "]" + kSwizzles[components - 1];
}

// Order matters here. Every rename and decoration made by the Map steps must happen before
// spvc_compiler_compile, which writes GLSL from the IR as it then stands, and EditText searches
// for those names. The compiler takes ownership of the parsed IR.
bool CTranslator::Translate(const std::vector<unsigned>& spirv, SShaderCode* code) {
  spvc_parsed_ir ir = nullptr;
  if (spvc_context_parse_spirv(m_pContext, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
      spvc_context_create_compiler(m_pContext, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                   &m_pCompiler) != SPVC_SUCCESS)
    return Fail(std::string("SPIR-V not readable: ") + spvc_context_get_last_error_string(m_pContext));

  m_Code.stage = m_Request.stage;
  // Always the 2.0 profiles; the register and semantic limits checked below are theirs.
  m_Code.profile = Vertex() ? "vs_2_0" : "ps_2_0";

  spvc_resources resources = nullptr;
  if (spvc_compiler_create_shader_resources(m_pCompiler, &resources) != SPVC_SUCCESS)
    return Fail(spvc_context_get_last_error_string(m_pContext));
  // Stops at the first failing step; Fail has already recorded the reason.
  if (!MapInputs(resources) || !MapOutputs(resources) || !MapConstants(resources) || !MapSamplers(resources))
    return false;

  spvc_compiler_options options = nullptr;
  spvc_compiler_create_compiler_options(m_pCompiler, &options);
  spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 410);
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
  // Makes $Global come out as a plain struct uniform, the line "uniform <type> <var>;" that
  // EditText replaces.
  spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
  spvc_compiler_install_compiler_options(m_pCompiler, options);
  const char* text = nullptr;
  if (spvc_compiler_compile(m_pCompiler, &text) != SPVC_SUCCESS) {
    const std::string why = spvc_context_get_last_error_string(m_pContext);
    // SPIRV-Cross catches its own exceptions and keeps their text.
    m_bOutOfMemory = why.find("bad_alloc") != std::string::npos;
    return Fail("no GLSL for this shader: " + why);
  }
  if (!EditText(text)) return false;
  *code = std::move(m_Code);
  return true;
}

bool CTranslator::MapInputs(spvc_resources resources) {
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
  // Pixel-stage inputs are bounded by the interpolator check further down instead.
  if (Vertex() && count > kMaxAttributes) return Fail("more than 16 vertex inputs");
  // Keys on usage and index, so "TEXCOORD" and "TEXCOORD0" count as the same semantic.
  std::set<std::pair<BYTE, BYTE>> seen;
  for (size_t i = 0; i < count; ++i) {
    const char* semantic = spvc_compiler_get_decoration_string(m_pCompiler, list[i].id, SpvDecorationHlslSemanticGOOGLE);
    SInput input;
    if (!semantic || !ParseSemantic(semantic, &input.usage, &input.usageIndex))
      return Fail(std::string("input '") + list[i].name + "' has no semantic this system knows");
    const std::string name = SemanticName(input.usage, input.usageIndex);
    if (!seen.insert({input.usage, input.usageIndex}).second) return Fail("two inputs with semantic " + name);
    spvc_type type = spvc_compiler_get_type_handle(m_pCompiler, list[i].type_id);
    // Refuses matrices, arrays and structs, so each input semantic is one scalar or vector.
    if (spvc_type_get_num_array_dimensions(type) != 0 || spvc_type_get_columns(type) != 1)
      return Fail("input " + name + " is not a scalar or vector");
    const spvc_basetype base = spvc_type_get_basetype(type);
    if (base != SPVC_BASETYPE_FP32 && base != SPVC_BASETYPE_INT32 && base != SPVC_BASETYPE_UINT32)
      return Fail("input " + name + " has a type this system cannot feed");
    input.components = uint8_t(spvc_type_get_vector_size(type));
    // Signed and unsigned integer inputs are both recorded as kInt.
    input.type = base == SPVC_BASETYPE_FP32 ? EType::kFloat : EType::kInt;
    input.name = "vela_in_" + name;
    if (Vertex()) {
      // A vertex input keeps its SPIR-V location, which EditText later checks is still declared in
      // the GLSL; locations of 16 and above fail.
      input.location = uint16_t(spvc_compiler_get_decoration(m_pCompiler, list[i].id, SpvDecorationLocation));
      if (input.location >= kMaxAttributes) return Fail("input " + name + " beyond the 16 vertex registers");
    } else {
      // ps_2_0 inputs are limited to COLOR0 and COLOR1 and to TEXCOORD0 through TEXCOORD7.
      const bool varying = (input.usage == D3DDECLUSAGE_COLOR && input.usageIndex < 2) ||
                           (input.usage == D3DDECLUSAGE_TEXCOORD && input.usageIndex < 8);
      if (!varying) return Fail("input semantic " + name + " is not available in ps_2_0");
      if (input.type != EType::kFloat) return Fail("input " + name + " is not float");
      // Only pixel inputs become plain globals; vertex inputs keep their layout(location)
      // declarations.
      m_PlainGlobals.push_back(input.name);
    }
    // The new name is what the GLSL calls the variable, and it matches SInput::name.
    spvc_compiler_set_name(m_pCompiler, list[i].id, input.name.c_str());
    m_Code.inputs.push_back(input);
  }
  return true;
}

bool CTranslator::MapOutputs(spvc_resources resources) {
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
  std::set<std::pair<BYTE, BYTE>> seen;
  for (size_t i = 0; i < count; ++i) {
    const char* semantic = spvc_compiler_get_decoration_string(m_pCompiler, list[i].id, SpvDecorationHlslSemanticGOOGLE);
    SInput output;
    if (!semantic || !ParseSemantic(semantic, &output.usage, &output.usageIndex))
      return Fail(std::string("output '") + list[i].name + "' has no semantic this system knows");
    const std::string name = SemanticName(output.usage, output.usageIndex);
    if (!seen.insert({output.usage, output.usageIndex}).second) return Fail("two outputs with semantic " + name);
    spvc_type type = spvc_compiler_get_type_handle(m_pCompiler, list[i].type_id);
    if (spvc_type_get_num_array_dimensions(type) != 0 || spvc_type_get_columns(type) != 1 ||
        spvc_type_get_basetype(type) != SPVC_BASETYPE_FP32)
      return Fail("output " + name + " is not a float scalar or vector");
    output.components = uint8_t(spvc_type_get_vector_size(type));
    output.name = "vela_out_" + name;
    // listed decides only whether the output enters m_Code.outputs. An accepted unlisted output,
    // which is FOG0, is still renamed and made a plain global.
    bool listed;
    if (Vertex()) {
      // The vs_2_0 outputs are POSITION0, PSIZE0, COLOR0 and COLOR1, and TEXCOORD0 through
      // TEXCOORD7.
      listed = (output.usage == D3DDECLUSAGE_POSITION && output.usageIndex == 0) ||
               (output.usage == D3DDECLUSAGE_PSIZE && output.usageIndex == 0) ||
               (output.usage == D3DDECLUSAGE_COLOR && output.usageIndex < 2) ||
               (output.usage == D3DDECLUSAGE_TEXCOORD && output.usageIndex < 8);
      // Fog is the fixed-function pixel stage's; the value is computed and goes nowhere.
      if (!listed && !(output.usage == D3DDECLUSAGE_FOG && output.usageIndex == 0))
        return Fail("output semantic " + name + " is not available in vs_2_0");
    } else {
      // The ps_2_0 outputs are COLOR0 through COLOR3 and DEPTH0.
      listed = (output.usage == D3DDECLUSAGE_COLOR && output.usageIndex < 4) ||
               (output.usage == D3DDECLUSAGE_DEPTH && output.usageIndex == 0);
      if (!listed) return Fail("output semantic " + name + " is not available in ps_2_0");
    }
    spvc_compiler_set_name(m_pCompiler, list[i].id, output.name.c_str());
    m_PlainGlobals.push_back(output.name);
    if (listed) m_Code.outputs.push_back(output);
  }

  // Outputs that glslang made GL built-ins are written by the body itself.
  spvc_compiler_update_active_builtins(m_pCompiler);
  struct SBuiltIn {
    SpvBuiltIn builtIn;
    BYTE usage;
    uint8_t components;
    const char* name;
    bool vertex;
  };
  // A written built-in counts as its semantic at index 0. It collides in seen with a decorated
  // output of the same semantic.
  static const SBuiltIn kBuiltIns[] = {
      {SpvBuiltInPosition, D3DDECLUSAGE_POSITION, 4, "gl_Position", true},
      {SpvBuiltInPointSize, D3DDECLUSAGE_PSIZE, 1, "gl_PointSize", true},
      {SpvBuiltInFragDepth, D3DDECLUSAGE_DEPTH, 1, "gl_FragDepth", false},
  };
  // Built-ins of the other stage are skipped, so gl_FragDepth is never looked for in a vertex
  // shader.
  for (const SBuiltIn& b : kBuiltIns) {
    if (b.vertex != Vertex() || !spvc_compiler_has_active_builtin(m_pCompiler, b.builtIn, SpvStorageClassOutput))
      continue;
    if (!seen.insert({b.usage, 0}).second) return Fail("two outputs with semantic " + SemanticName(b.usage, 0));
    SInput output;
    output.usage = b.usage;
    output.components = b.components;
    output.name = b.name;
    m_Code.outputs.push_back(output);
  }
  // Either route satisfies these checks: a decorated output or an active built-in.
  if (Vertex() && !seen.count({BYTE(D3DDECLUSAGE_POSITION), BYTE(0)}))
    return Fail("the vertex shader must write a POSITION output");
  if (!Vertex() && !seen.count({BYTE(D3DDECLUSAGE_COLOR), BYTE(0)}))
    return Fail("the pixel shader must write a COLOR0 output");
  return true;
}

// Every scalar or vector takes a whole register, and struct members take consecutive registers. An
// array of 3 float4 takes 3 registers. A struct of a float4 and a 4-column matrix takes 1 + 4 = 5
// registers, or 10 for two elements.
bool CTranslator::RegistersOf(spvc_type_id typeId, bool rowMajor, uint32_t* count) {
  spvc_type type = spvc_compiler_get_type_handle(m_pCompiler, typeId);
  uint32_t elements = 1;
  // Each dimension multiplies the element count. A size that is not a literal fails, as does a
  // running product of 0 or above 4096.
  for (unsigned d = 0; d < spvc_type_get_num_array_dimensions(type); ++d) {
    if (!spvc_type_array_dimension_is_literal(type, d)) return Fail("array sizes must be literal");
    elements *= spvc_type_get_array_dimension(type, d);
    if (elements == 0 || elements > 4096) return Fail("array size out of range");
  }
  uint32_t perElement = 0;
  if (spvc_type_get_basetype(type) == SPVC_BASETYPE_STRUCT) {
    const spvc_type_id baseId = spvc_type_get_base_type_id(type);
    for (unsigned m = 0; m < spvc_type_get_num_member_types(type); ++m) {
      uint32_t member = 0;
      // Row-major is a member decoration on the struct type, so each member's packing is read from
      // its parent and passed down.
      const bool memberRowMajor = spvc_compiler_has_member_decoration(m_pCompiler, baseId, m, SpvDecorationRowMajor);
      if (!RegistersOf(spvc_type_get_member_type(type, m), memberRowMajor, &member)) return false;
      perElement += member;
    }
  } else if (spvc_type_get_columns(type) > 1) {
    // A matrix takes one register per packed vector: one per component of a column when RowMajor
    // (vecsize), otherwise one per column. With 3 columns of 4 components, that is 4 registers or
    // 3.
    perElement = rowMajor ? spvc_type_get_vector_size(type) : spvc_type_get_columns(type);
  } else {
    perElement = 1;
  }
  *count = elements * perElement;
  // Keeps the counts within the 16-bit register fields of SConstant.
  if (*count > 65535) return Fail("constant too large");
  return true;
}

// path is the GLSL lvalue that is assigned, hlslName is the name in the constant table, declared
// is glslang's type (possibly null) for telling bools apart, and reg is the first register.
bool CTranslator::Unpack(const std::string& path, const std::string& hlslName, spvc_type_id typeId, bool rowMajor,
                         const glslang::TType* declared, uint32_t reg) {
  spvc_type type = spvc_compiler_get_type_handle(m_pCompiler, typeId);
  const spvc_type_id baseId = spvc_type_get_base_type_id(type);
  const unsigned dimensions = spvc_type_get_num_array_dimensions(type);
  const bool isStruct = spvc_type_get_basetype(type) == SPVC_BASETYPE_STRUCT;
  // UnpackElement handles scalars, vectors, matrices, their arrays, and single structs; only
  // arrays of structs are expanded here.
  if (dimensions == 0 || !isStruct) return UnpackElement(path, hlslName, type, baseId, rowMajor, declared, reg);

  // Arrays of structures: each member of each element is a constant of its own, elements in
  // order with the last index varying fastest. SPIRV-Cross keeps the outermost size last.
  std::vector<uint32_t> sizes;
  uint32_t elements = 1;
  // Walking from the last dimension down leaves sizes ordered outermost first.
  for (unsigned d = dimensions; d-- > 0;) {
    sizes.push_back(spvc_type_get_array_dimension(type, d));
    elements *= sizes.back();
  }
  uint32_t total = 0;
  if (!RegistersOf(typeId, rowMajor, &total)) return false;
  // Every element takes the same number of registers, so the total divides evenly.
  const uint32_t perElement = total / elements;
  for (uint32_t e = 0; e < elements; ++e) {
    std::string index;
    // Builds the index from the innermost size outwards. For S a[2][3], sizes is {2, 3}, and
    // element 4 gets "[1][1]" at reg + 4 * perElement.
    for (size_t d = sizes.size(), rest = e; d-- > 0; rest /= sizes[d]) index = "[" + std::to_string(rest % sizes[d]) + "]" + index;
    // The same array type is passed for each element; UnpackElement's struct branch walks only the
    // members and ignores the dimensions.
    if (!UnpackElement(path + index, hlslName + index, type, baseId, rowMajor, declared, reg + e * perElement))
      return false;
  }
  return true;
}

bool CTranslator::UnpackElement(const std::string& path, const std::string& hlslName, spvc_type type,
                                spvc_type_id baseId, bool rowMajor, const glslang::TType* declared, uint32_t reg) {
  const spvc_basetype base = spvc_type_get_basetype(type);
  // Members follow one another in the registers, each starting where the previous one ends; small
  // members never share a register.
  if (base == SPVC_BASETYPE_STRUCT) {
    for (unsigned m = 0; m < spvc_type_get_num_member_types(type); ++m) {
      const std::string memberName = MemberName(baseId, m);
      const bool memberRowMajor = spvc_compiler_has_member_decoration(m_pCompiler, baseId, m, SpvDecorationRowMajor);
      const spvc_type_id memberType = spvc_type_get_member_type(type, m);
      // Members get names of this file's own, so that GLSL's reserved words never get in the way.
      const std::string glslMember = "m" + std::to_string(m);
      // The rename changes the struct type in the IR, so every GLSL use of the type gets the new
      // member name. MemberName still returns the source's name from its cache.
      spvc_compiler_set_member_name(m_pCompiler, baseId, m, glslMember.c_str());
      // Going back through Unpack lets a member be an array of structs too.
      if (!Unpack(path + "." + glslMember, hlslName + "." + memberName, memberType, memberRowMajor,
                  MemberOf(declared, memberName), reg))
        return false;
      uint32_t used = 0;
      if (!RegistersOf(memberType, memberRowMajor, &used)) return false;
      reg += used;
    }
    return true;
  }

  const unsigned vecsize = spvc_type_get_vector_size(type);
  const unsigned columns = spvc_type_get_columns(type);
  SConstant constant;
  constant.name = hlslName;
  constant.registerIndex = uint16_t(reg);
  // Registers are float vec4s that carry raw 32-bit patterns, so integer and bool values are read
  // back with floatBitsToInt or floatBitsToUint. Whoever fills the registers must store integer
  // bit patterns there.
  std::string convert;  // from the float register bits to the member's type
  switch (base) {
    case SPVC_BASETYPE_FP32: constant.type = EType::kFloat; break;
    case SPVC_BASETYPE_INT32: constant.type = EType::kInt; convert = "floatBitsToInt"; break;
    case SPVC_BASETYPE_UINT32:
    case SPVC_BASETYPE_BOOLEAN:
      // Blocks hold bools as uints; what the source declared tells the two apart.
      constant.type = base == SPVC_BASETYPE_BOOLEAN || (declared && declared->getBasicType() == glslang::EbtBool)
                          ? EType::kBool
                          : EType::kInt;
      convert = "floatBitsToUint";
      break;
    // Any other base type fails, with no constant recorded.
    default: return Fail("constant '" + hlslName + "' has a type the 2.0 profiles do not have");
  }
  // Only float matrices reach the matrix constructors below.
  if (columns > 1 && base != SPVC_BASETYPE_FP32) return Fail("constant '" + hlslName + "' is a matrix of integers");

  uint32_t elements = 1;
  std::vector<uint32_t> sizes;
  // Same outermost-first order as in Unpack.
  for (unsigned d = spvc_type_get_num_array_dimensions(type); d-- > 0;) {
    sizes.push_back(spvc_type_get_array_dimension(type, d));
    elements *= sizes.back();
  }
  uint32_t perElement;
  // For example, a SPIR-V type of 3 columns of 4 components is HLSL float3x4 and is recorded as 3
  // rows by 4 columns. It takes 4 registers when RowMajor (HLSL column-major) and 3 otherwise.
  if (columns > 1) {
    // HLSL's floatRxC is SPIR-V's C-column matrix turned around: R columns of C components.
    // Column-major packing (HLSL's default) shows in SPIR-V as RowMajor.
    constant.rows = uint8_t(columns);
    constant.columns = uint8_t(vecsize);
    // A RowMajor decoration, which is HLSL column-major packing, is recorded as kMatrixColumns.
    constant.cls = rowMajor ? EClass::kMatrixColumns : EClass::kMatrixRows;
    perElement = rowMajor ? vecsize : columns;
  } else {
    constant.rows = 1;
    constant.columns = uint8_t(vecsize);
    constant.cls = vecsize == 1 ? EClass::kScalar : EClass::kVector;
    perElement = 1;
  }
  constant.elements = uint16_t(elements);
  // elements is the product of all dimensions, or 1 for a value that is not an array.
  constant.registerCount = uint16_t(perElement * elements);

  for (uint32_t e = 0; e < elements; ++e) {
    std::string index;
    for (size_t d = sizes.size(), rest = e; d-- > 0; rest /= sizes[d]) index = "[" + std::to_string(rest % sizes[d]) + "]" + index;
    // Array elements lie one after another in the registers, perElement apart.
    const uint32_t r = reg + e * perElement;
    std::string value;
    if (columns > 1) {
      // Each register holds one row (RowMajor) or one column of the GLSL matrix.
      std::ostringstream m;
      // With RowMajor and 3 columns of 4 components this emits transpose(mat4x3(R[r].xyz,
      // R[r+1].xyz, R[r+2].xyz, R[r+3].xyz)), turning four three-component registers into the
      // member's three columns of four. Otherwise it builds mat3x4 from three whole registers.
      const unsigned vectors = rowMajor ? vecsize : columns;
      const unsigned width = rowMajor ? columns : vecsize;
      m << (rowMajor ? "transpose(" : "") << "mat" << (rowMajor ? vecsize : columns) << "x"
        << (rowMajor ? columns : vecsize) << "(";
      for (unsigned v = 0; v < vectors; ++v) m << (v ? ", " : "") << Register(r + v, width);
      m << ")" << (rowMajor ? ")" : "");
      value = m.str();
    } else if (base == SPVC_BASETYPE_BOOLEAN) {
      // A bool is true for any nonzero bit pattern in its register component.
      value = vecsize == 1 ? "floatBitsToUint(" + Register(r, 1) + ") != 0u"
                           : "notEqual(floatBitsToUint(" + Register(r, vecsize) + "), uvec" + std::to_string(vecsize) + "(0u))";
    } else {
      value = convert.empty() ? Register(r, vecsize) : convert + "(" + Register(r, vecsize) + ")";
    }
    // The struct is a plain global that holds nothing until vela_load_constants() has run these
    // assignments.
    m_Unpack << "    " << path << index << " = " << value << ";\n";
  }
  // Each leaf value gets one table entry, with elements counting its array: float4 a[3] gives one
  // entry of 3 elements and 3 registers. An array of structs gives one entry per member of each
  // element.
  m_Code.constants.push_back(constant);
  return true;
}

bool CTranslator::MapConstants(spvc_resources resources) {
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STORAGE_BUFFER, &list, &count);
  // Any storage buffer refuses the whole shader before the globals are looked at.
  if (count != 0) return Fail("buffers are not available in the 2.0 profiles");
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
  if (count == 0) return true;
  const glslang::TType* globals = FindGlobalBlock(m_Ast);
  // Only the loose globals can be constants. A cbuffer shows up as a second block or as a block of
  // another name.
  if (count > 1 || !globals || std::string(spvc_compiler_get_name(m_pCompiler, list[0].base_type_id)) != "$Global")
    return Fail("constant buffers are not available in the 2.0 profiles");

  const spvc_type_id blockId = list[0].base_type_id;
  spvc_type block = spvc_compiler_get_type_handle(m_pCompiler, blockId);
  const unsigned members = spvc_type_get_num_member_types(block);

  // Direct3D gives each global its own registers, in order of declaration, around those that
  // `register(cN)` placed.
  struct SPlaced {
    uint32_t first = 0;
    uint32_t count = 0;
    bool fixed = false;
  };
  std::vector<SPlaced> placed(members);
  for (unsigned m = 0; m < members; ++m) {
    const bool rowMajor = spvc_compiler_has_member_decoration(m_pCompiler, blockId, m, SpvDecorationRowMajor);
    if (!RegistersOf(spvc_type_get_member_type(block, m), rowMajor, &placed[m].count)) return false;
    const glslang::TType* declared = MemberOf(globals, MemberName(blockId, m));
    // The chosen register reaches glslang as a byte offset of 16 bytes per register, so an offset
    // of 80 gives register 5. Any other multiple fails.
    if (declared && declared->getQualifier().hasOffset()) {
      const int offset = declared->getQualifier().layoutOffset;
      if (offset % 16 != 0) return Fail(std::string("constant '") + declared->getFieldName().c_str() +
                                        "' does not start at a register");
      placed[m].first = uint32_t(offset / 16);
      placed[m].fixed = true;
    }
  }
  std::vector<std::pair<uint32_t, uint32_t>> taken;  // [first, end) of fixed constants
  for (unsigned m = 0; m < members; ++m)
    if (placed[m].fixed) taken.push_back({placed[m].first, placed[m].first + placed[m].count});
  std::sort(taken.begin(), taken.end());
  // After sorting by first register, only neighbours need comparing: [0,4) and [2,3) collide.
  for (size_t i = 1; i < taken.size(); ++i)
    if (taken[i].first < taken[i - 1].second) return Fail("two constants are bound to the same register");
  uint32_t next = 0;
  for (unsigned m = 0; m < members; ++m) {
    if (placed[m].fixed) continue;
    // An unfixed constant goes at the lowest register from next that clears every fixed range,
    // retried until no range moves it. With [2,4) fixed, a 1-register a goes at 0, and a
    // 3-register b would cover 1 to 3, so it moves to 4 and takes 4 to 6, making end 7.
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& range : taken)
        if (next < range.second && next + placed[m].count > range.first) {
          next = range.second;
          moved = true;
        }
    }
    placed[m].first = next;
    next += placed[m].count;
  }
  // end is one past the highest register used, counting fixed constants; gaps below it count
  // toward the limit.
  uint32_t end = 0;
  for (const SPlaced& p : placed) end = std::max(end, p.first + p.count);
  const uint32_t limit = Vertex() ? shadercode::kMaxVertexRegisters : shadercode::kMaxPixelRegisters;
  if (end > limit)
    return Fail("the constants need " + std::to_string(end) + " registers; " + m_Code.profile + " has " +
                std::to_string(limit));
  m_Code.registerCount = uint16_t(end);
  // With no registers at all, the array gets no name and EditText declares no array.
  if (end != 0) m_Code.registersName = Vertex() ? "vela_VSC" : "vela_PSC";

  // These names are set whenever a $Global block exists, even at zero registers, and EditText then
  // still rewrites its uniform line.
  m_sConstantsType = Vertex() ? "vela_VSConstants" : "vela_PSConstants";
  m_sConstantsVar = Vertex() ? "vela_vk" : "vela_pk";
  for (unsigned m = 0; m < members; ++m) {
    const std::string name = MemberName(blockId, m);
    const bool rowMajor = spvc_compiler_has_member_decoration(m_pCompiler, blockId, m, SpvDecorationRowMajor);
    const std::string glslMember = "m" + std::to_string(m);
    // The same renaming as in UnpackElement, for the block's top-level members; the first loop has
    // already cached their original names.
    spvc_compiler_set_member_name(m_pCompiler, blockId, m, glslMember.c_str());
    if (!Unpack(m_sConstantsVar + "." + glslMember, name, spvc_type_get_member_type(block, m), rowMajor,
                MemberOf(globals, name), placed[m].first))
      return false;
  }
  // These are the type and variable names that EditText expects in the line "uniform
  // vela_VSConstants vela_vk;" or its pixel counterpart.
  spvc_compiler_set_name(m_pCompiler, blockId, m_sConstantsType.c_str());
  spvc_compiler_set_name(m_pCompiler, list[0].id, m_sConstantsVar.c_str());
  return true;
}

bool CTranslator::MapSamplers(spvc_resources resources) {
  const spvc_reflected_resource* list = nullptr;
  size_t count = 0;
  for (spvc_resource_type other : {SPVC_RESOURCE_TYPE_SEPARATE_IMAGE, SPVC_RESOURCE_TYPE_SEPARATE_SAMPLERS,
                                   SPVC_RESOURCE_TYPE_STORAGE_IMAGE}) {
    spvc_resources_get_resource_list_for_type(resources, other, &list, &count);
    // sampler2D arrives as combined sampled images, so any separate image, separate sampler or
    // storage image is refused.
    if (count != 0) return Fail("textures and samplers must be declared as sampler2D in the 2.0 profiles");
  }
  spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
  if (count == 0) return true;
  if (Vertex()) return Fail("vs_2_0 cannot sample textures");
  // Only samplers that the source placed keep their binding; the others have binding 0 from
  // glslang.
  const std::set<std::string> withRegisters = SamplersWithRegisters(m_Ast);
  std::set<uint8_t> used;
  std::vector<size_t> unbound;
  // Holds the stage of each listed sampler, by its index in list.
  std::vector<uint8_t> stages(count, 0);
  for (size_t i = 0; i < count; ++i) {
    spvc_type type = spvc_compiler_get_type_handle(m_pCompiler, list[i].type_id);
    if (spvc_type_get_image_dimension(type) != SpvDim2D || spvc_type_get_image_arrayed(type) ||
        spvc_type_get_num_array_dimensions(type) != 0)
      return Fail(std::string("sampler '") + list[i].name + "' is not a single sampler2D");
    if (withRegisters.count(list[i].name) &&
        spvc_compiler_has_decoration(m_pCompiler, list[i].id, SpvDecorationBinding)) {
      const unsigned stage = spvc_compiler_get_decoration(m_pCompiler, list[i].id, SpvDecorationBinding);
      if (stage >= shadercode::kMaxSamplers) return Fail(std::string("sampler '") + list[i].name + "' beyond s15");
      if (!used.insert(uint8_t(stage)).second) return Fail("two samplers are bound to the same stage");
      stages[i] = uint8_t(stage);
    } else {
      unbound.push_back(i);
    }
  }
  // Unplaced samplers take the lowest free stages in list order: with s1 placed, two unplaced
  // samplers take s0 and s2.
  uint8_t next = 0;
  for (size_t i : unbound) {
    while (used.count(next)) ++next;
    if (next >= shadercode::kMaxSamplers) return Fail("more than 16 samplers");
    stages[i] = next;
    used.insert(next);
  }
  for (size_t i = 0; i < count; ++i) {
    shadercode::SSampler sampler;
    sampler.name = list[i].name;
    sampler.stage = stages[i];
    sampler.glslName = "vela_s" + std::to_string(stages[i]);
    // The binding becomes the stage, and the descriptor set is removed so that only the binding
    // remains.
    spvc_compiler_set_decoration(m_pCompiler, list[i].id, SpvDecorationBinding, stages[i]);
    spvc_compiler_unset_decoration(m_pCompiler, list[i].id, SpvDecorationDescriptorSet);
    // The GLSL names each sampler after its stage, such as vela_s2, while SSampler::name keeps the
    // source's name.
    spvc_compiler_set_name(m_pCompiler, list[i].id, sampler.glslName.c_str());
    m_Code.samplers.push_back(sampler);
  }
  // m_Code.samplers is listed by stage, whatever the declaration order.
  std::sort(m_Code.samplers.begin(), m_Code.samplers.end(),
            [](const shadercode::SSampler& a, const shadercode::SSampler& b) { return a.stage < b.stage; });
  return true;
}

// Replaces the one line that is exactly `line`; false when there is not exactly one.
bool ReplaceLine(std::string* text, const std::string& line, const std::string& replacement) {
  // The newlines on both sides make the whole line match, not part of one. EditText starts the
  // body with a newline so that its first line can match, and the matched line must end in a
  // newline.
  const std::string needle = "\n" + line + "\n";
  const size_t at = text->find(needle);
  // A second match fails just as no match does.
  if (at == std::string::npos || text->find(needle, at + 1) != std::string::npos) return false;
  // Only the line's own text is replaced; both newlines stay.
  text->replace(at + 1, line.size(), replacement);
  return true;
}

// Turns the interface declaration of `name` ("layout(location = 2) out vec2 name;", possibly with
// interpolation qualifiers) into a plain global of the same type.
bool MakePlainGlobal(std::string* text, const std::string& name) {
  // For vela_out_TEXCOORD0, this turns "layout(location = 2) out vec2 vela_out_TEXCOORD0;" into
  // "vec2 vela_out_TEXCOORD0;".
  const std::string tail = " " + name + ";\n";
  size_t found = std::string::npos;
  // Lines that end with the name but do not start with "layout(" are skipped; two layout lines for
  // the name fail.
  for (size_t at = text->find(tail); at != std::string::npos; at = text->find(tail, at + 1)) {
    const size_t start = text->rfind('\n', at) + 1;
    if (text->compare(start, 7, "layout(") != 0) continue;
    if (found != std::string::npos) return false;
    found = at;
  }
  if (found == std::string::npos) return false;
  const size_t start = text->rfind('\n', found) + 1;
  // found is the space before the name, so searching back from one character earlier finds the
  // space before the type.
  const size_t typeStart = text->rfind(' ', found - 1) + 1;
  const std::string declaration = text->substr(start, found - start);
  // A layout line that declares neither in nor out is left unchanged and reported as a failure.
  if (declaration.find(" in ") == std::string::npos && declaration.find(" out ") == std::string::npos) return false;
  const std::string type = text->substr(typeStart, found - typeStart);
  // Replaces the line up to, but not including, its newline.
  text->replace(start, found + tail.size() - 1 - start, type + " " + name + ";");
  return true;
}

bool CTranslator::EditText(std::string text) {
  // The directives at the top become the header.
  size_t bodyStart = 0;
  // Leading lines that start with '#', such as #version, together with blank lines, form the
  // header.
  while (bodyStart < text.size() && (text[bodyStart] == '#' || text[bodyStart] == '\n')) {
    const size_t end = text.find('\n', bodyStart);
    bodyStart = end == std::string::npos ? text.size() : end + 1;
  }
  // The header is trimmed and then given exactly one trailing newline.
  m_Code.header = text.substr(0, bodyStart);
  while (!m_Code.header.empty() && m_Code.header.back() == '\n') m_Code.header.pop_back();
  m_Code.header += "\n";
  std::string body = "\n" + text.substr(bodyStart);
  // Every edit below depends on SPIRV-Cross's 4.10 output, so any other version stops the compile
  // here.
  if (m_Code.header.compare(0, 13, "#version 410\n") != 0) return Fail("unexpected GLSL version from SPIRV-Cross");

  const char* failure = nullptr;
  // m_sConstantsType is set only when MapConstants found a $Global block.
  if (!m_sConstantsType.empty()) {
    std::string registers;
    if (m_Code.registerCount != 0)
      registers = "uniform vec4 " + m_Code.registersName + "[" + std::to_string(m_Code.registerCount) + "];\n";
    // "uniform T v;" becomes the register array, when there is one, followed by "T v;".
    if (!ReplaceLine(&body, "uniform " + m_sConstantsType + " " + m_sConstantsVar + ";",
                     registers + m_sConstantsType + " " + m_sConstantsVar + ";"))
      failure = "the constants";
  }
  // failure names the first edit that failed, and later edits are skipped once it is set.
  for (const std::string& name : m_PlainGlobals)
    if (!failure && !MakePlainGlobal(&body, name)) failure = "a stage input or output";
  // Vertex inputs are not edited, only looked for: each location must still appear as an input
  // declaration.
  if (Vertex())
    for (const SInput& input : m_Code.inputs)
      if (!failure && body.find("\nlayout(location = " + std::to_string(input.location) + ") in ") == std::string::npos)
        failure = "a vertex input";
  // Exactly one line must read "void main()".
  if (!failure && !ReplaceLine(&body, "void main()", "void vela_main()")) failure = "main()";
  if (failure) return Fail(std::string("the GLSL from SPIRV-Cross declares ") + failure + " in an unexpected way");

  // The leading newline added for ReplaceLine is dropped again, and vela_load_constants() is
  // appended even when it has no lines.
  m_Code.body = body.substr(1) + "\nvoid vela_load_constants()\n{\n" + m_Unpack.str() + "}\n";
  return true;
}

} // namespace

// Returns kCompiled with any warnings in messages, kFailed with diagnostics, or kOutOfMemory.
// messages is cleared first, and code is written only when the translation succeeds.
EResult Compile(const SRequest& request, SShaderCode* code, std::string* messages) {
  messages->clear();
  const std::string& fileName = request.files.front();
  // Once an allocation has failed inside glslang, every later call is refused without entering it.
  if (gOutOfMemory) {
    *messages = fileName + ": error: the compiler ran out of memory earlier in this run\n";
    return EResult::kOutOfMemory;
  }
  {
    // Enough room for what glslang will ask, or it is not entered at all.
    const std::unique_ptr<char[]> room(new (std::nothrow) char[kRoomBytes + kRoomPerSourceByte * request.source.size()]);
    if (!room) {
      *messages = fileName + ": error: not enough memory to compile\n";
      return EResult::kOutOfMemory;
    }
  }
  const EShLanguage language = request.stage == EStage::kVertex ? EShLangVertex : EShLangFragment;
  // The same rules are passed to both parse and link.
  const EShMessages rules = EShMessages(EShMsgReadHlsl | EShMsgSpvRules | EShMsgHlslDX9Compatible);
  std::unique_ptr<glslang::TShader> shader;
  std::unique_ptr<glslang::TProgram> program;
  std::vector<unsigned> spirv;
  std::string warnings;
  try {
    std::call_once(gInitOnce, [] { glslang::InitializeProcess(); });
    shader.reset(new glslang::TShader(language));
    const char* text = request.source.c_str();
    const int length = int(request.source.size());
    shader->setStringsWithLengths(&text, &length, 1);
    // The source's entry function, whatever its name, is compiled as "main", which EditText later
    // renames to vela_main().
    shader->setEntryPoint("main");
    shader->setSourceEntryPoint(request.entryPoint.c_str());
    shader->setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
    // With an OpenGL client, samplers stay combined and get OpenGL bindings, which MapSamplers
    // reads.
    shader->setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader->setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Keeps each input's and output's HLSL semantic in the SPIR-V.
    shader->setEnvTargetHlslFunctionality1();
    // The text comes preprocessed: an #include left in it is refused.
    glslang::TShader::ForbidIncluder includer;
    // On a parse failure only diagnostics come back, formatted against request.files.
    if (!shader->parse(GetDefaultResources(), 100, false, rules, includer)) {
      *messages = FormatInfoLog(shader->getInfoLog(), request.files);
      return EResult::kFailed;
    }
    program.reset(new glslang::TProgram);
    program->addShader(shader.get());
    // Link errors may be in either log, so both are formatted together.
    if (!program->link(rules)) {
      *messages = FormatInfoLog(std::string(shader->getInfoLog()) + program->getInfoLog(), request.files);
      return EResult::kFailed;
    }
    // A successful compile still hands back its warnings in messages.
    warnings = FormatInfoLog(shader->getInfoLog(), request.files);
    const glslang::TIntermediate* ast = program->getIntermediate(language);
    // An intermediate with no entry point means the requested function was not found.
    if (!ast || ast->getNumEntryPoints() == 0) {
      *messages = fileName + ": error: there is no function '" + request.entryPoint + "'\n";
      return EResult::kFailed;
    }
    spv::SpvBuildLogger logger;
    // A failed conversion shows up as an empty SPIR-V vector, with the logger's text as the
    // reason.
    glslang::GlslangToSpv(*ast, spirv, &logger);
    if (spirv.empty()) {
      *messages = fileName + ": error: no SPIR-V: " + logger.getAllMessages() + "\n";
      return EResult::kFailed;
    }
  } catch (const std::bad_alloc&) {
    // glslang is built without exception handling: an allocation that fails inside it leaves its
    // global lock taken and its shared tables half made. It is not entered again in this run, and
    // what it left half made is not destroyed.
    gOutOfMemory = true;
    (void)shader.release();
    (void)program.release();
    *messages = fileName + ": error: out of memory\n";
    return EResult::kOutOfMemory;
  }
  try {
    // The program and its intermediate stay alive until Compile returns, which outlives the
    // translator.
    CTranslator translator(request, *program->getIntermediate(language));
    if (!translator.Translate(spirv, code)) {
      *messages = translator.Error();
      // Running out of memory inside SPIRV-Cross reports kOutOfMemory but does not set
      // gOutOfMemory, so later compiles still run.
      return translator.OutOfMemory() ? EResult::kOutOfMemory : EResult::kFailed;
    }
  } catch (const std::bad_alloc&) {
    *messages = fileName + ": error: out of memory\n";
    return EResult::kOutOfMemory;
  }
  *messages = warnings;
  return EResult::kCompiled;
}

// Joins this compiler's own format number, the shader code format version and both libraries'
// versions, so the string changes whenever any of them does.
std::string CompilerVersion() {
  unsigned major = 0, minor = 0, patch = 0;
  spvc_get_version(&major, &minor, &patch);
  std::ostringstream version;
  // glslang's version comes from the headers built against, while SPIRV-Cross's version is read
  // from the library at run time.
  version << "hlsl 2; shader code " << shadercode::kFormatVersion << "; glslang " << GLSLANG_VERSION_MAJOR << "."
          << GLSLANG_VERSION_MINOR << "." << GLSLANG_VERSION_PATCH << GLSLANG_VERSION_FLAVOR << "; SPIRV-Cross C API "
          << major << "." << minor << "." << patch;
  return version.str();
}

} // namespace hlsl
