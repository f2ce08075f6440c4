// The shader code buffer: writing, checking and reading it, and the main() functions that join a
// vertex and a pixel stage into one GL program.
#include "shader_code.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>
#include <utility>

namespace shadercode {

bool SInput::operator==(const SInput& o) const {
  return usage == o.usage && usageIndex == o.usageIndex && components == o.components && type == o.type &&
         location == o.location && name == o.name;
}

bool SConstant::operator==(const SConstant& o) const {
  return name == o.name && registerIndex == o.registerIndex && registerCount == o.registerCount && cls == o.cls &&
         type == o.type && rows == o.rows && columns == o.columns && elements == o.elements;
}

bool SSampler::operator==(const SSampler& o) const {
  return name == o.name && glslName == o.glslName && stage == o.stage;
}

bool SShaderCode::operator==(const SShaderCode& o) const {
  return stage == o.stage && profile == o.profile && header == o.header && body == o.body &&
         registersName == o.registersName && registerCount == o.registerCount && inputs == o.inputs &&
         outputs == o.outputs && constants == o.constants && samplers == o.samplers;
}

namespace {

// Strings and lists larger than these are not ones the compiler writes.
constexpr uint32_t kMaxStringBytes = uint32_t(2) << 20;
// Also the length limit of IsIdentifier, and so of every GLSL name in the code.
constexpr uint32_t kMaxNameBytes = 256;
// Checked by CReader::Count before any vector is resized, so a damaged count cannot make
// ReadFields allocate huge lists.
constexpr uint32_t kMaxListEntries = 1024;
// Vertex input locations must be below this.
constexpr uint16_t kMaxAttributes = 16;

// The first DWORD of the serialised code is the Direct3D 2.0 version token of its stage.
// ClaimedSize and Parse tell a vertex stage from a pixel stage by it.
DWORD VersionToken(EStage stage) {
  return stage == EStage::kVertex ? D3DVS_VERSION(2, 0) : D3DPS_VERSION(2, 0);
}

const char* ProfileOf(EStage stage) {
  return stage == EStage::kVertex ? "vs_2_0" : "ps_2_0";
}

// Little-endian, the byte order CWriter writes.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// zlib's CRC-32, started from its initial value.
uint32_t Checksum(const uint8_t* data, size_t size) {
  return uint32_t(crc32(crc32(0L, Z_NULL, 0), data, uInt(size)));
}

// ---- writing ----------------------------------------------------------------------------------------

class CWriter {
public:
  void U8(uint8_t v) { m_Bytes.push_back(v); }
  // Low byte first. U32 writes its low half first, so every number is little-endian.
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  // A 32-bit length followed by the raw bytes, with no terminator.
  void String(const std::string& s) {
    U32(uint32_t(s.size()));
    m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
  }
  // The field order must match CReader::Input.
  void Input(const SInput& input) {
    U8(input.usage);
    U8(input.usageIndex);
    U8(input.components);
    U8(uint8_t(input.type));
    U16(input.location);
    String(input.name);
  }
  std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
  std::vector<uint8_t> m_Bytes;
};

// ---- reading ----------------------------------------------------------------------------------------

class CReader {
public:
  CReader(const uint8_t* data, size_t size) : m_pData(data), m_iSize(size) {}

  bool U8(uint8_t* v) {
    // m_iPos never passes m_iSize, so the subtraction cannot wrap.
    if (m_iSize - m_iPos < 1) return Fail("truncated");
    *v = m_pData[m_iPos++];
    return true;
  }
  bool U16(uint16_t* v) {
    uint8_t lo, hi;
    if (!U8(&lo) || !U8(&hi)) return false;
    *v = uint16_t(lo | hi << 8);
    return true;
  }
  bool U32(uint32_t* v) {
    uint16_t lo, hi;
    if (!U16(&lo) || !U16(&hi)) return false;
    *v = uint32_t(lo) | uint32_t(hi) << 16;
    return true;
  }
  bool String(std::string* s, uint32_t maxBytes) {
    uint32_t length;
    if (!U32(&length)) return false;
    // Comparing against the remaining bytes, rather than m_iPos + length, keeps a huge length from
    // wrapping the sum. With length 0xFFFFFFFF and 10 bytes left, this fails.
    if (length > maxBytes || length > m_iSize - m_iPos) return Fail("string length out of range");
    s->assign(reinterpret_cast<const char*>(m_pData + m_iPos), length);
    m_iPos += length;
    // GL takes the text as C strings.
    if (s->find('\0') != std::string::npos) return Fail("string holds a NUL");
    return true;
  }
  bool Count(uint32_t* count) {
    if (!U32(count)) return false;
    if (*count > kMaxListEntries) return Fail("list too long");
    return true;
  }
  bool Input(SInput* input) {
    uint8_t type;
    if (!U8(&input->usage) || !U8(&input->usageIndex) || !U8(&input->components) || !U8(&type) ||
        !U16(&input->location) || !String(&input->name, kMaxNameBytes))
      return false;
    // EType::kBool is taken as the highest type value. Anything above it is refused before the
    // cast.
    if (type > uint8_t(EType::kBool)) return Fail("unknown value type");
    input->type = EType(type);
    return true;
  }
  size_t Remaining() const { return m_iSize - m_iPos; }
  const uint8_t* Here() const { return m_pData + m_iPos; }

  // Keeps only the first reason, so an outer check failing after an inner one does not hide the
  // real cause. It returns false so callers can write return Fail(...).
  bool Fail(const std::string& why) {
    if (m_sError.empty()) m_sError = why;
    return false;
  }
  const std::string& Error() const { return m_sError; }

private:
  const uint8_t* m_pData;
  size_t m_iSize;
  size_t m_iPos = 0;
  std::string m_sError;
};

// ---- checks -------------------------------------------------------------------------------------------

bool IsIdentifier(const std::string& s) {
  // GLSL identifier rules: a letter or underscore first, then letters, digits and underscores. For
  // example "_a1" passes and "1a" fails.
  if (s.empty() || s.size() > kMaxNameBytes) return false;
  if (!(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// Null for any value outside the Direct3D 9 declaration usages. CheckSemantics treats null as an
// unknown semantic.
const char* UsageName(BYTE usage) {
  switch (usage) {
    case D3DDECLUSAGE_POSITION: return "POSITION";
    case D3DDECLUSAGE_BLENDWEIGHT: return "BLENDWEIGHT";
    case D3DDECLUSAGE_BLENDINDICES: return "BLENDINDICES";
    case D3DDECLUSAGE_NORMAL: return "NORMAL";
    case D3DDECLUSAGE_PSIZE: return "PSIZE";
    case D3DDECLUSAGE_TEXCOORD: return "TEXCOORD";
    case D3DDECLUSAGE_TANGENT: return "TANGENT";
    case D3DDECLUSAGE_BINORMAL: return "BINORMAL";
    case D3DDECLUSAGE_TESSFACTOR: return "TESSFACTOR";
    case D3DDECLUSAGE_POSITIONT: return "POSITIONT";
    case D3DDECLUSAGE_COLOR: return "COLOR";
    case D3DDECLUSAGE_FOG: return "FOG";
    case D3DDECLUSAGE_DEPTH: return "DEPTH";
    case D3DDECLUSAGE_SAMPLE: return "SAMPLE";
    default: return nullptr;
  }
}

std::string SemanticName(BYTE usage, BYTE usageIndex) {
  const char* name = UsageName(usage);
  // TEXCOORD with index 3 gives "TEXCOORD3". An unknown usage gives "?" followed by the index.
  return (name ? name : "?") + std::to_string(usageIndex);
}

// Values passed between the stages: COLOR0-1 and TEXCOORD0-7, each at its own location.
bool IsVarying(BYTE usage, BYTE usageIndex) {
  return (usage == D3DDECLUSAGE_COLOR && usageIndex < 2) || (usage == D3DDECLUSAGE_TEXCOORD && usageIndex < 8);
}

// COLOR0-1 take locations 0-1 and TEXCOORD0-7 take 2-9, so TEXCOORD3 is at 5. The result has
// meaning only where IsVarying holds.
int VaryingLocation(BYTE usage, BYTE usageIndex) {
  return usage == D3DDECLUSAGE_COLOR ? usageIndex : 2 + usageIndex;
}

bool IsOutputOf(EStage stage, BYTE usage, BYTE usageIndex) {
  if (stage == EStage::kVertex)
    return IsVarying(usage, usageIndex) || (usage == D3DDECLUSAGE_POSITION && usageIndex == 0) ||
           (usage == D3DDECLUSAGE_PSIZE && usageIndex == 0);
  // The pixel stage may write COLOR0-3 and DEPTH0.
  return (usage == D3DDECLUSAGE_COLOR && usageIndex < 4) || (usage == D3DDECLUSAGE_DEPTH && usageIndex == 0);
}

bool IsBuiltIn(const std::string& name) {
  // compare(0, 3, ...) also works on names shorter than three characters.
  return name.compare(0, 3, "gl_") == 0;
}

// The only GL built-ins the maps may name: outputs the body writes itself.
std::string BuiltInFor(EStage stage, bool attributes, BYTE usage) {
  // Inputs may never name a built-in. Since no gl_ name equals "", a returned "" makes
  // CheckSemantics refuse every gl_ name.
  if (attributes) return "";
  if (stage == EStage::kVertex && usage == D3DDECLUSAGE_POSITION) return "gl_Position";
  if (stage == EStage::kVertex && usage == D3DDECLUSAGE_PSIZE) return "gl_PointSize";
  if (stage == EStage::kPixel && usage == D3DDECLUSAGE_DEPTH) return "gl_FragDepth";
  return "";
}

// Checks each entry in turn and stops at the first failure. Every entry needs a known usage with
// index 15 or less, a distinct usage and index pair, 1-4 components, an identifier name, and a
// stage that allows it. `attributes` is true only for vertex inputs: their locations must be
// distinct and below kMaxAttributes. Every other entry keeps location 0 and must be float, since
// it travels as a vec4.
bool CheckSemantics(CReader& reader, const std::vector<SInput>& list, const char* what, bool attributes,
                    bool (*allowed)(EStage, BYTE, BYTE), EStage stage) {
  std::set<std::pair<BYTE, BYTE>> seen;
  std::set<uint16_t> locations;
  for (const SInput& v : list) {
    const std::string semantic = SemanticName(v.usage, v.usageIndex);
    if (!UsageName(v.usage) || v.usageIndex > 15) return reader.Fail(std::string(what) + ": unknown semantic");
    if (!seen.insert({v.usage, v.usageIndex}).second) return reader.Fail(std::string(what) + ": " + semantic + " twice");
    if (v.components < 1 || v.components > 4) return reader.Fail(std::string(what) + ": " + semantic + " width");
    if (!IsIdentifier(v.name) || (IsBuiltIn(v.name) && v.name != BuiltInFor(stage, attributes, v.usage)))
      return reader.Fail(std::string(what) + ": " + semantic + " name");
    // A null `allowed` accepts any known semantic; vertex inputs pass null.
    if (allowed && !allowed(stage, v.usage, v.usageIndex))
      return reader.Fail(std::string(what) + ": " + semantic + " not allowed here");
    if (attributes) {
      if (v.location >= kMaxAttributes || !locations.insert(v.location).second)
        return reader.Fail(std::string(what) + ": " + semantic + " location");
    } else {
      if (v.location != 0) return reader.Fail(std::string(what) + ": " + semantic + " location");
      if (v.type != EType::kFloat) return reader.Fail(std::string(what) + ": " + semantic + " is not float");
    }
  }
  return true;
}

// Adapts IsVarying to the signature CheckSemantics takes; the stage is ignored.
bool PixelInputAllowed(EStage, BYTE usage, BYTE usageIndex) {
  return IsVarying(usage, usageIndex);
}

bool OutputAllowed(EStage stage, BYTE usage, BYTE usageIndex) {
  return IsOutputOf(stage, usage, usageIndex);
}

bool HasSemantic(const std::vector<SInput>& list, BYTE usage, BYTE usageIndex) {
  for (const SInput& v : list)
    if (v.usage == usage && v.usageIndex == usageIndex) return true;
  return false;
}

// Names must be distinct and shapes must fit their class. Each element takes one register, or one
// per row or per column for a matrix. For example, a 4x4 row matrix with 2 elements needs
// registerCount 8, and at index 10 the code must have at least 18 registers.
bool CheckConstants(CReader& reader, const SShaderCode& code) {
  std::set<std::string> names;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  for (const SConstant& c : code.constants) {
    if (c.name.empty() || !names.insert(c.name).second) return reader.Fail("constant name empty or repeated");
    const std::string what = "constant " + c.name + ": ";
    // ReadFields casts cls and type without checking, so this check has to run before either is
    // used.
    if (c.cls > EClass::kMatrixColumns) return reader.Fail(what + "unknown class");
    if (c.type > EType::kBool) return reader.Fail(what + "unknown type");
    if (c.rows < 1 || c.rows > 4 || c.columns < 1 || c.columns > 4 || c.elements < 1)
      return reader.Fail(what + "shape out of range");
    if ((c.cls == EClass::kScalar && (c.rows != 1 || c.columns != 1)) || (c.cls == EClass::kVector && c.rows != 1))
      return reader.Fail(what + "shape does not fit its class");
    const uint32_t perElement = c.cls == EClass::kMatrixRows ? c.rows : c.cls == EClass::kMatrixColumns ? c.columns : 1;
    if (uint32_t(c.registerCount) != perElement * c.elements) return reader.Fail(what + "register count");
    // The sum is done in 32 bits, so 16-bit values cannot wrap past the check.
    if (uint32_t(c.registerIndex) + c.registerCount > code.registerCount) return reader.Fail(what + "outside the registers");
    ranges.push_back({c.registerIndex, uint32_t(c.registerIndex) + c.registerCount});
  }
  // Ranges are half-open and sorted by start. [0,4) then [4,8) pass; [0,4) then [3,5) fail.
  std::sort(ranges.begin(), ranges.end());
  for (size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) return reader.Fail("constants overlap");
  return true;
}

bool CheckSamplers(CReader& reader, const SShaderCode& code) {
  // Sampler stages must be below kMaxSamplers and distinct, and GLSL names must be distinct
  // identifiers. The Direct3D name only has to be non-empty.
  if (code.stage == EStage::kVertex && !code.samplers.empty()) return reader.Fail("vs_2_0 has no samplers");
  std::set<uint8_t> stages;
  std::set<std::string> names;
  for (const SSampler& s : code.samplers) {
    if (s.stage >= kMaxSamplers || !stages.insert(s.stage).second) return reader.Fail("sampler stage");
    if (s.name.empty() || !IsIdentifier(s.glslName) || !names.insert(s.glslName).second)
      return reader.Fail("sampler name");
  }
  return true;
}

// Reads the fields in exactly the order Serialise writes them. Beyond the sizes, only the stage
// and input value types are checked here; everything else is left to CheckFields.
bool ReadFields(CReader& reader, SShaderCode* code) {
  uint8_t stage;
  if (!reader.U8(&stage)) return false;
  if (stage > uint8_t(EStage::kPixel)) return reader.Fail("unknown stage");
  code->stage = EStage(stage);
  if (!reader.String(&code->profile, kMaxNameBytes) || !reader.String(&code->header, kMaxStringBytes) ||
      !reader.String(&code->body, kMaxStringBytes) || !reader.String(&code->registersName, kMaxNameBytes) ||
      !reader.U16(&code->registerCount))
    return false;

  uint32_t count;
  if (!reader.Count(&count)) return false;
  code->inputs.resize(count);
  for (SInput& input : code->inputs)
    if (!reader.Input(&input)) return false;
  if (!reader.Count(&count)) return false;
  code->outputs.resize(count);
  // Outputs use the same byte layout as inputs.
  for (SOutput& output : code->outputs)
    if (!reader.Input(&output)) return false;

  if (!reader.Count(&count)) return false;
  code->constants.resize(count);
  for (SConstant& c : code->constants) {
    uint8_t cls, type, rows, columns;
    if (!reader.String(&c.name, kMaxNameBytes) || !reader.U16(&c.registerIndex) || !reader.U16(&c.registerCount) ||
        !reader.U8(&cls) || !reader.U8(&type) || !reader.U8(&rows) || !reader.U8(&columns) || !reader.U16(&c.elements))
      return false;
    c.cls = EClass(cls);
    c.type = EType(type);
    c.rows = rows;
    c.columns = columns;
  }

  if (!reader.Count(&count)) return false;
  code->samplers.resize(count);
  for (SSampler& s : code->samplers)
    if (!reader.String(&s.name, kMaxNameBytes) || !reader.String(&s.glslName, kMaxNameBytes) || !reader.U8(&s.stage))
      return false;

  // Only the padding to a whole DWORD may follow, and it is zero.
  if (reader.Remaining() > 3) return reader.Fail("bytes after the fields");
  // Serialise pads with zeros to a multiple of four, so at most three bytes can follow the fields.
  for (size_t i = 0; i < reader.Remaining(); ++i)
    if (reader.Here()[i] != 0) return reader.Fail("bytes after the fields");
  return true;
}

// The stage must agree with the version token and the profile with the stage. The header must
// start with "#version " and the body must not be empty.
bool CheckFields(CReader& reader, const SShaderCode& code, EStage tokenStage) {
  if (code.stage != tokenStage) return reader.Fail("stage does not match the version token");
  if (code.profile != ProfileOf(code.stage)) return reader.Fail("profile does not match the version token");
  if (code.header.compare(0, 9, "#version ") != 0) return reader.Fail("GLSL header has no #version");
  if (code.body.empty()) return reader.Fail("no GLSL body");
  const uint16_t maxRegisters = code.stage == EStage::kVertex ? kMaxVertexRegisters : kMaxPixelRegisters;
  if (code.registerCount > maxRegisters) return reader.Fail("too many registers");
  // The array name is present exactly when there are registers: a count of 0 with name "c" fails,
  // and so does a count of 4 with an empty name.
  if (code.registerCount == 0 ? !code.registersName.empty() : !IsIdentifier(code.registersName))
    return reader.Fail("register array name");

  const bool vertex = code.stage == EStage::kVertex;
  // Vertex inputs are attributes with locations; pixel inputs must be varyings.
  if (!CheckSemantics(reader, code.inputs, "input", vertex, vertex ? nullptr : PixelInputAllowed, code.stage) ||
      !CheckSemantics(reader, code.outputs, "output", false, OutputAllowed, code.stage))
    return false;
  if (vertex && !HasSemantic(code.outputs, D3DDECLUSAGE_POSITION, 0)) return reader.Fail("no POSITION output");
  if (!vertex && !HasSemantic(code.outputs, D3DDECLUSAGE_COLOR, 0)) return reader.Fail("no COLOR0 output");
  return CheckConstants(reader, code) && CheckSamplers(reader, code);
}

} // namespace

// Writes five header DWORDs: token, magic, format version, then two zeros that are overwritten
// once the size is known. The fields follow, and the whole buffer is padded to a multiple of four.
// Finally the total size goes in bytes 12-15 and the CRC of everything after the header in bytes
// 16-19, both little-endian.
std::vector<uint8_t> Serialise(const SShaderCode& code) {
  CWriter w;
  w.U32(VersionToken(code.stage));
  w.U32(kMagic);
  w.U32(kFormatVersion);
  w.U32(0);  // size and checksum, filled in below
  w.U32(0);
  w.U8(uint8_t(code.stage));
  w.String(code.profile);
  w.String(code.header);
  w.String(code.body);
  w.String(code.registersName);
  w.U16(code.registerCount);
  w.U32(uint32_t(code.inputs.size()));
  for (const SInput& input : code.inputs) w.Input(input);
  w.U32(uint32_t(code.outputs.size()));
  for (const SOutput& output : code.outputs) w.Input(output);
  w.U32(uint32_t(code.constants.size()));
  for (const SConstant& c : code.constants) {
    w.String(c.name);
    w.U16(c.registerIndex);
    w.U16(c.registerCount);
    w.U8(uint8_t(c.cls));
    w.U8(uint8_t(c.type));
    w.U8(c.rows);
    w.U8(c.columns);
    w.U16(c.elements);
  }
  w.U32(uint32_t(code.samplers.size()));
  for (const SSampler& s : code.samplers) {
    w.String(s.name);
    w.String(s.glslName);
    w.U8(s.stage);
  }
  std::vector<uint8_t>& bytes = w.Bytes();
  // Rounds up to a multiple of four with zero bytes: 101 bytes become 104.
  bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
  const uint32_t size = uint32_t(bytes.size());
  const uint32_t checksum = Checksum(bytes.data() + kHeaderBytes, bytes.size() - kHeaderBytes);
  for (int i = 0; i < 4; ++i) {
    bytes[12 + i] = uint8_t(size >> (8 * i));
    bytes[16 + i] = uint8_t(checksum >> (8 * i));
  }
  return std::move(bytes);
}

// Reads the first 16 bytes without knowing the buffer's length, so the caller must have that many.
// Parse checks its size against kHeaderBytes first. Returns 0 unless token, magic and format
// version match and the size is in range and a multiple of four.
size_t ClaimedSize(const void* data) {
  if (!data) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const uint32_t token = ReadU32(p);
  if (token != VersionToken(EStage::kVertex) && token != VersionToken(EStage::kPixel)) return 0;
  if (ReadU32(p + 4) != kMagic || ReadU32(p + 8) != kFormatVersion) return 0;
  const size_t size = ReadU32(p + 12);
  if (size < kHeaderBytes || size > kMaxCodeBytes || size % 4 != 0) return 0;
  return size;
}

// Checks the length, the header, the exact size and the checksum before reading any field. The
// result is parsed into a local and moved into `code` only on success, so `code` is untouched on
// failure; `error` may be null.
bool Parse(const void* data, size_t size, SShaderCode* code, std::string* error) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!data || size < kHeaderBytes) return fail("shorter than a header");
  const size_t claimed = ClaimedSize(data);
  if (claimed == 0) return fail("not a shader code header");
  if (claimed != size) return fail("size does not match the header");
  if (Checksum(p + kHeaderBytes, size - kHeaderBytes) != ReadU32(p + 16)) return fail("checksum mismatch");

  SShaderCode parsed;
  CReader reader(p + kHeaderBytes, size - kHeaderBytes);
  // ClaimedSize has already limited the token to the two stages.
  const EStage tokenStage = ReadU32(p) == VersionToken(EStage::kVertex) ? EStage::kVertex : EStage::kPixel;
  if (!ReadFields(reader, &parsed) || !CheckFields(reader, parsed, tokenStage)) return fail(reader.Error());
  *code = std::move(parsed);
  return true;
}

// ---- linking ---------------------------------------------------------------------------------------------

namespace {

// Valid for 1-4 components only; CheckSemantics keeps parsed widths in that range.
const char* VectorType(int components) {
  static const char* const kTypes[] = {"float", "vec2", "vec3", "vec4"};
  return kTypes[components - 1];
}

// `name` of the given width as a vec4, the missing components from (0, 0, 0, 1).
std::string Widened(const std::string& name, int components) {
  switch (components) {
    case 1: return "vec4(" + name + ", 0.0, 0.0, 1.0)";
    case 2: return "vec4(" + name + ", 0.0, 1.0)";
    case 3: return "vec4(" + name + ", 1.0)";
    default: return name;
  }
}

// 3 gives ".xyz" and 4 gives nothing.
const char* Narrowing(int components) {
  static const char* const kSwizzles[] = {".x", ".xy", ".xyz", ""};
  return kSwizzles[components - 1];
}

std::string VaryingName(BYTE usage, BYTE usageIndex) {
  return "vela_v_" + SemanticName(usage, usageIndex);
}

const SInput* Find(const std::vector<SInput>& list, BYTE usage, BYTE usageIndex) {
  for (const SInput& v : list)
    if (v.usage == usage && v.usageIndex == usageIndex) return &v;
  return nullptr;
}

// Null for NEVER and ALWAYS, which BuildProgramSources handles without a comparison.
const char* AlphaComparison(DWORD func) {
  switch (func) {
    case D3DCMP_LESS: return "<";
    case D3DCMP_EQUAL: return "==";
    case D3DCMP_LESSEQUAL: return "<=";
    case D3DCMP_GREATER: return ">";
    case D3DCMP_NOTEQUAL: return "!=";
    case D3DCMP_GREATEREQUAL: return ">=";
    default: return nullptr;
  }
}

// The same qualifier is written on both stages, so the out and in declarations of a varying match.
std::string Interpolation(BYTE usage, const SProgramOptions& options) {
  return usage == D3DDECLUSAGE_COLOR && options.flatShading ? "flat " : "";
}

} // namespace

// Both bodies must define vela_load_constants and vela_main, which the generated main() functions
// call. The vertex source gets two position uniforms whose defaults leave the position unchanged.
bool BuildProgramSources(const SShaderCode& vertex, const SShaderCode* pixel, const SProgramOptions& options,
                         SProgramSources* sources, std::string* error) {
  auto fail = [error](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (vertex.stage != EStage::kVertex) return fail("the vertex code is not of the vertex stage");
  if (pixel && pixel->stage != EStage::kPixel) return fail("the pixel code is not of the pixel stage");
  if (options.alphaFunc < D3DCMP_NEVER || options.alphaFunc > D3DCMP_ALWAYS) return fail("unknown alpha function");

  // The values the pixel stage reads; without pixel code, the vertex stage's first colour.
  std::vector<SInput> passed;
  if (pixel) {
    passed = pixel->inputs;
  } else {
    SInput colour;
    colour.usage = D3DDECLUSAGE_COLOR;
    colour.name = "vela_colour";
    passed.push_back(colour);
  }

  std::ostringstream vs;
  vs << vertex.header << "uniform vec4 " << kPositionScale << " = vec4(1.0);\n"
     << "uniform vec4 " << kPositionOffset << " = vec4(0.0);\n";
  std::ostringstream vsMain;
  vsMain << "void main()\n{\n    vela_load_constants();\n    vela_main();\n";
  // A varying is made only for a semantic the pixel stage reads and the vertex stage writes.
  // Vertex outputs that nothing reads are dropped.
  for (const SInput& in : passed) {
    const SOutput* out = Find(vertex.outputs, in.usage, in.usageIndex);
    if (!out) continue;
    vs << "layout(location = " << VaryingLocation(in.usage, in.usageIndex) << ") "
       << Interpolation(in.usage, options) << "out vec4 " << VaryingName(in.usage, in.usageIndex) << ";\n";
    std::string value = Widened(out->name, out->components);
    // Direct3D's colour outputs are clamped to [0, 1].
    if (in.usage == D3DDECLUSAGE_COLOR) value = "clamp(" + value + ", 0.0, 1.0)";
    vsMain << "    " << VaryingName(in.usage, in.usageIndex) << " = " << value << ";\n";
  }
  for (const SOutput& out : vertex.outputs) {
    // A body that names a built-in output has written it already; other outputs are copied to it
    // here.
    if (IsBuiltIn(out.name)) continue;
    if (out.usage == D3DDECLUSAGE_POSITION)
      vsMain << "    gl_Position = " << Widened(out.name, out.components) << ";\n";
    else if (out.usage == D3DDECLUSAGE_PSIZE)
      vsMain << "    gl_PointSize = " << out.name << Narrowing(1) << ";\n";
  }
  // Applied in clip space: the offset is scaled by w so it stays the same after the divide. An x
  // offset of 0.1 at w = 2 adds 0.2 here and 0.1 on screen.
  vsMain << "    gl_Position = gl_Position * " << kPositionScale << " + gl_Position.w * " << kPositionOffset
         << ";\n}\n";
  vs << vertex.body << "\n" << vsMain.str();

  std::ostringstream ps;
  std::ostringstream psMain;
  // Without pixel code, only the vertex header's first line is used: the #version line CheckFields
  // requires.
  ps << (pixel ? pixel->header : vertex.header.substr(0, vertex.header.find('\n') + 1));
  if (options.alphaFunc != D3DCMP_ALWAYS && options.alphaFunc != D3DCMP_NEVER)
    ps << "uniform float " << kAlphaRef << ";\n";
  psMain << "void main()\n{\n";
  if (!pixel) ps << "layout(location = 0) out vec4 vela_target0;\n";
  for (const SInput& in : passed) {
    std::string value;
    if (Find(vertex.outputs, in.usage, in.usageIndex)) {
      ps << "layout(location = " << VaryingLocation(in.usage, in.usageIndex) << ") "
         << Interpolation(in.usage, options) << "in vec4 " << VaryingName(in.usage, in.usageIndex) << ";\n";
      value = VaryingName(in.usage, in.usageIndex) + Narrowing(in.components);
    } else {
      // A value the vertex stage does not write reads 1.0 for colours and 0.0 otherwise, for
      // example vec2(0.0).
      value = std::string(VectorType(in.components)) + (in.usage == D3DDECLUSAGE_COLOR ? "(1.0)" : "(0.0)");
    }
    // With pixel code the value goes to the input variable named in its map; without it, straight
    // to target 0.
    psMain << "    " << (pixel ? in.name : "vela_target0") << " = " << value << ";\n";
  }
  if (pixel) {
    psMain << "    vela_load_constants();\n    vela_main();\n";
    for (const SOutput& out : pixel->outputs) {
      if (IsBuiltIn(out.name)) continue;
      if (out.usage == D3DDECLUSAGE_COLOR) {
        const std::string target = "vela_target" + std::to_string(out.usageIndex);
        // Colour output n is written at location n.
        ps << "layout(location = " << int(out.usageIndex) << ") out vec4 " << target << ";\n";
        psMain << "    " << target << " = " << Widened(out.name, out.components) << ";\n";
      } else if (out.usage == D3DDECLUSAGE_DEPTH) {
        psMain << "    gl_FragDepth = " << out.name << Narrowing(1) << ";\n";
      }
    }
  }
  // Direct3D compares the colour's alpha as a byte.
  if (options.alphaFunc == D3DCMP_NEVER) {
    psMain << "    discard;\n";
  } else if (options.alphaFunc != D3DCMP_ALWAYS) {
    // Alpha is turned into a byte before the comparison: 0.5 becomes floor(127.5 + 0.5) = 128. So
    // kAlphaRef holds a value from 0 to 255. CheckFields guarantees a COLOR0 output, so
    // vela_target0 exists.
    psMain << "    if (!(floor(clamp(vela_target0.a, 0.0, 1.0) * 255.0 + 0.5) " << AlphaComparison(options.alphaFunc)
           << " " << kAlphaRef << "))\n        discard;\n";
  }
  psMain << "}\n";
  // The body goes after the declarations and before main(), so main() can call its functions.
  if (pixel) ps << pixel->body << "\n";
  ps << psMain.str();

  sources->vertex = vs.str();
  sources->pixel = ps.str();
  return true;
}

} // namespace shadercode
