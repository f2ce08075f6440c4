// D3DXCompileShaderFromFileA, ID3DXBuffer and ID3DXConstantTable.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "d3dx9.h"
#include "hlsl_compiler.h"
#include "paths.h"
#include "shader_cache.h"
#include "shader_code.h"
#include "shader_constants.h"

namespace d3dximpl {

namespace {

// Shader sources and the files they include are small; anything larger is not one.
constexpr size_t kMaxSourceBytes = size_t(1) << 20;
constexpr int kMaxIncludeDepth = 32;

class CBuffer final : public ID3DXBuffer {
public:
  explicit CBuffer(std::vector<uint8_t>&& data) : m_Data(std::move(data)) {}

  ULONG AddRef() override { return ++m_iRefCount; }
  ULONG Release() override {
    const ULONG left = --m_iRefCount;
    if (left == 0) delete this;
    return left;
  }
  LPVOID GetBufferPointer() override { return m_Data.data(); }
  DWORD GetBufferSize() override { return DWORD(m_Data.size()); }

private:
  ~CBuffer() override = default;
  ULONG m_iRefCount = 1;
  std::vector<uint8_t> m_Data;
};

ID3DXBuffer* TextBuffer(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return new (std::nothrow) CBuffer(std::move(bytes));
}

enum class ERead { kOk, kMissing, kTooLarge, kNotText };

ERead ReadSource(const std::string& windowsPath, std::string* text) {
  const std::string path = win32sim::HostPath(windowsPath);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return ERead::kMissing;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return ERead::kMissing;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  if (ok && size >= 0 && size_t(size) > kMaxSourceBytes) {
    std::fclose(file);
    return ERead::kTooLarge;
  }
  ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    text->resize(size_t(size));
    ok = std::fread(&(*text)[0], 1, text->size(), file) == text->size();
  }
  std::fclose(file);
  if (!ok) return ERead::kMissing;
  // The compiler reads text; a NUL would cut it short.
  return text->find('\0') == std::string::npos ? ERead::kOk : ERead::kNotText;
}

// An #include names a file beside the one that includes it, unless it names a full path.
std::string IncludedPath(const std::string& name, const std::string& includer) {
  if (!name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))) return name;
  const size_t slash = includer.find_last_of("\\/");
  return slash == std::string::npos ? name : includer.substr(0, slash + 1) + name;
}

bool ReadInclude(const std::string& name, const std::string& includer, std::string* resolved, std::string* text) {
  *resolved = IncludedPath(name, includer);
  return ReadSource(*resolved, text) == ERead::kOk;
}

// The names of the files the text includes, found by their #include lines whether or not the
// preprocessor would take them: a superset is all the cache key needs.
std::vector<std::string> IncludeNames(const std::string& text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t i = text.find_first_not_of(" \t", at);
    if (i < end && text[i] == '#') {
      i = text.find_first_not_of(" \t", i + 1);
      if (i < end && text.compare(i, 7, "include") == 0) {
        i = text.find_first_not_of(" \t", i + 7);
        if (i < end && (text[i] == '"' || text[i] == '<')) {
          const size_t close = text.find(text[i] == '"' ? '"' : '>', i + 1);
          if (close < end) names.push_back(text.substr(i + 1, close - i - 1));
        }
      }
    }
    at = end + 1;
  }
  return names;
}

void AddIncludesToKey(const std::string& text, const std::string& fileName, int depth, std::set<std::string>* seen,
                      std::string* key) {
  if (depth > kMaxIncludeDepth) return;
  for (const std::string& name : IncludeNames(text)) {
    std::string resolved, included;
    const bool found = ReadInclude(name, fileName, &resolved, &included);
    key->append("\ninclude ").append(resolved).append(found ? " " + std::to_string(included.size()) + "\n" : " missing\n");
    if (!found || !seen->insert(resolved + '\0' + included).second) continue;
    key->append(included);
    AddIncludesToKey(included, resolved, depth + 1, seen, key);
  }
}

std::string CacheKey(const hlsl::SRequest& request, const std::string& profile, DWORD flags) {
  std::string key = hlsl::CompilerVersion();
  key.append("\nprofile ").append(profile).append("\nentry ").append(request.entryPoint);
  key.append("\nflags ").append(std::to_string(flags));
  for (const hlsl::SMacro& macro : request.macros)
    key.append("\ndefine ").append(std::to_string(macro.name.size())).append(" ").append(macro.name).append(" ")
        .append(std::to_string(macro.definition.size())).append(" ").append(macro.definition);
  key.append("\nsource ").append(std::to_string(request.source.size()));
  key.append("\n").append(request.source);
  std::set<std::string> seen;
  AddIncludesToKey(request.source, request.fileName, 1, &seen, &key);
  return key;
}

bool IsIdentifier(const char* name) {
  if (!name || !*name || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (const char* c = name; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  return true;
}

// ---- constant table ------------------------------------------------------------------------------

class CConstantTable final : public ID3DXConstantTable {
public:
  CConstantTable(shadercode::EStage stage, std::vector<shadercode::SConstant>&& constants)
      : m_Stage(stage), m_Constants(std::move(constants)) {}

  ULONG AddRef() override { return ++m_iRefCount; }
  ULONG Release() override {
    const ULONG left = --m_iRefCount;
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXMATRIX* matrix) override {
    const shadercode::SConstant* c = Find(constant);
    float registers[4][4];
    UINT count = 0;
    if (!device || !matrix || !c || !EncodeMatrix(*c, *matrix, registers, &count)) return D3DERR_INVALIDCALL;
    return m_Stage == shadercode::EStage::kVertex
               ? device->SetVertexShaderConstantF(c->registerIndex, &registers[0][0], count)
               : device->SetPixelShaderConstantF(c->registerIndex, &registers[0][0], count);
  }

private:
  ~CConstantTable() override = default;

  const shadercode::SConstant* Find(D3DXHANDLE name) const {
    if (!name) return nullptr;
    for (const shadercode::SConstant& c : m_Constants)
      if (c.name == name) return &c;
    return nullptr;
  }

  ULONG m_iRefCount = 1;
  shadercode::EStage m_Stage;
  std::vector<shadercode::SConstant> m_Constants;
};

} // namespace

bool EncodeMatrix(const shadercode::SConstant& constant, const D3DXMATRIX& matrix, float registers[4][4], UINT* count) {
  const bool byColumn = constant.cls == shadercode::EClass::kMatrixColumns;
  if (!byColumn && constant.cls != shadercode::EClass::kMatrixRows) return false;
  *count = byColumn ? constant.columns : constant.rows;
  const UINT width = byColumn ? constant.rows : constant.columns;
  for (UINT r = 0; r < *count; ++r)
    for (UINT k = 0; k < 4; ++k) {
      float value = k < width ? (byColumn ? matrix.m[k][r] : matrix.m[r][k]) : 0.0f;
      if (constant.type == shadercode::EType::kInt) {
        const int32_t bits = int32_t(value);
        std::memcpy(&value, &bits, 4);
      } else if (constant.type == shadercode::EType::kBool) {
        const uint32_t bits = value != 0.0f ? 1u : 0u;
        std::memcpy(&value, &bits, 4);
      }
      registers[r][k] = value;
    }
  return true;
}

} // namespace d3dximpl

HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR srcFile, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                                          LPCSTR functionName, LPCSTR profile, DWORD flags, LPD3DXBUFFER* shader,
                                          LPD3DXBUFFER* errorMsgs, ID3DXConstantTable** constantTable) {
  using namespace d3dximpl;
  if (shader) *shader = nullptr;
  if (errorMsgs) *errorMsgs = nullptr;
  if (constantTable) *constantTable = nullptr;
  auto fail = [errorMsgs](HRESULT code, const std::string& text) {
    if (errorMsgs) *errorMsgs = TextBuffer(text);
    return code;
  };
  if (!srcFile || !*srcFile || !shader) return D3DERR_INVALIDCALL;
  const std::string fileName = srcFile;
  if (include) return fail(D3DERR_INVALIDCALL, fileName + ": error: include handlers are not supported\n");
  if (!IsIdentifier(functionName))
    return fail(D3DERR_INVALIDCALL, fileName + ": error: the function name is not an identifier\n");
  const std::string profileName = profile ? profile : "";
  hlsl::SRequest request;
  if (profileName == "vs_2_0") {
    request.stage = shadercode::EStage::kVertex;
  } else if (profileName == "ps_2_0") {
    request.stage = shadercode::EStage::kPixel;
  } else {
    return fail(E_FAIL, fileName + ": error: profile '" + profileName + "' is not supported (vs_2_0 and ps_2_0 are)\n");
  }
  request.fileName = fileName;
  request.entryPoint = functionName;
  for (const D3DXMACRO* d = defines; d && d->Name; ++d)
    request.macros.push_back({d->Name, d->Definition ? d->Definition : ""});
  switch (ReadSource(fileName, &request.source)) {
    case ERead::kOk: break;
    case ERead::kMissing: return fail(D3DERR_NOTFOUND, fileName + ": error: the file cannot be read\n");
    case ERead::kTooLarge: return fail(E_FAIL, fileName + ": error: the file is too large for a shader source\n");
    case ERead::kNotText: return fail(E_FAIL, fileName + ": error: the file is not text\n");
  }
  request.include = ReadInclude;

  const std::string key = CacheKey(request, profileName, flags);
  std::vector<uint8_t> bytes;
  std::string messages;
  if (!LoadCachedShader(key, &bytes)) {
    shadercode::SShaderCode code;
    CountShaderCompiled();
    if (!hlsl::Compile(request, &code, &messages)) return fail(E_FAIL, messages);
    bytes = shadercode::Serialise(code);
    StoreCachedShader(key, bytes);
  }

  // The table comes from the code buffer itself, so a cached and a fresh compile agree.
  shadercode::SShaderCode code;
  std::string why;
  if (!shadercode::Parse(bytes.data(), bytes.size(), &code, &why))
    return fail(E_FAIL, fileName + ": error: the compiled code is not sound (" + why + ")\n");
  ID3DXConstantTable* table = nullptr;
  if (constantTable) {
    table = new (std::nothrow) CConstantTable(code.stage, std::move(code.constants));
    if (!table) return E_OUTOFMEMORY;
  }
  ID3DXBuffer* buffer = new (std::nothrow) CBuffer(std::move(bytes));
  ID3DXBuffer* warnings = messages.empty() || !errorMsgs ? nullptr : TextBuffer(messages);
  if (!buffer) {
    if (table) table->Release();
    if (warnings) warnings->Release();
    return E_OUTOFMEMORY;
  }
  *shader = buffer;
  if (constantTable) *constantTable = table;
  if (errorMsgs) *errorMsgs = warnings;
  return D3D_OK;
}
