// D3DXCompileShaderFromFileA, ID3DXBuffer and ID3DXConstantTable.
#include <pthread.h>

#include <cctype>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "d3dx9.h"
#include "hlsl_compiler.h"
#include "shader_cache.h"
#include "shader_code.h"
#include "shader_constants.h"
#include "shader_preprocess.h"

namespace d3dximpl {

namespace {

// A reference-counted byte buffer that starts with one reference for its creator; the destructor
// is private, so the buffer is freed only through Release when the count reaches zero.
class CBuffer final : public ID3DXBuffer {
public:
  explicit CBuffer(std::vector<uint8_t>&& data) : m_Data(std::move(data)) {}

  ULONG AddRef() override { return ++m_iRefCount; }
  ULONG Release() override {
    const ULONG left = --m_iRefCount;
    if (left == 0) delete this;
    return left;
  }
  // The pointer and size stay valid until the last Release.
  LPVOID GetBufferPointer() override { return m_Data.data(); }
  DWORD GetBufferSize() override { return DWORD(m_Data.size()); }

private:
  ~CBuffer() override = default;
  ULONG m_iRefCount = 1;
  std::vector<uint8_t> m_Data;
};

// Copies text and adds a terminating zero byte, so the buffer can be read as a C string; returns
// null when allocation fails.
ID3DXBuffer* TextBuffer(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return new (std::nothrow) CBuffer(std::move(bytes));
}

// Everything the code depends on: the compiler, the profile, the entry point, the flags and the
// preprocessed text, which holds the shader file, what it includes and the macros as they were
// applied (and names no file, so that a copy of a shader under another name shares its entry).
std::string CacheKey(const std::string& text, const std::string& entryPoint, const std::string& profile, DWORD flags) {
  // The compiler's version comes first, so code cached by another compiler never matches.
  std::string key = hlsl::CompilerVersion();
  key.append("\nprofile ").append(profile).append("\nentry ").append(entryPoint);
  key.append("\nflags ").append(std::to_string(flags));
  key.append("\nsource ").append(std::to_string(text.size())).append("\n").append(text);
  return key;
}

// The compiler's parser recurses per level of nesting, and the preprocessor bounds the levels; a
// stack this large is a second guard, so that a construct it does not count cannot overflow the
// caller's. It costs only the pages a compile touches.
constexpr size_t kCompileStackBytes = size_t(64) << 20;

// Carries the work to the thread and carries back anything it throws.
struct SOnStack {
  std::function<void()> work;
  std::exception_ptr failure;
};

// The thread's entry point catches everything because an exception leaving a thread function ends
// the process; the stored exception is rethrown on the caller's thread.
void* RunWork(void* argument) {
  SOnStack* job = static_cast<SOnStack*>(argument);
  try {
    job->work();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

// Runs `work` on a thread of its own with the large stack and waits for it; false when no such
// thread can be made. What `work` throws is thrown here.
bool RunOnLargeStack(const std::function<void()>& work) {
  // job lives on the caller's stack, which stays valid because the caller waits in pthread_join
  // before returning.
  SOnStack job{work, nullptr};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, kCompileStackBytes) == 0 &&
                       pthread_create(&thread, &attributes, RunWork, &job) == 0;
  // The attributes are needed only for creation, so they are destroyed whether or not the thread
  // started.
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  // Waiting makes the call synchronous: when it returns, work has finished and no longer uses the
  // references it captured.
  pthread_join(thread, nullptr);
  if (job.failure) std::rethrow_exception(job.failure);
  return true;
}

bool IsIdentifier(const char* name) {
  // Null and empty names fail, as do names with a leading digit; the cast to unsigned char keeps
  // the ctype calls defined for bytes above 127.
  if (!name || !*name || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (const char* c = name; *c; ++c)
    if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  return true;
}

// ---- constant table ------------------------------------------------------------------------------

class CConstantTable final : public ID3DXConstantTable {
public:
  // Takes ownership of the constants parsed from the code buffer; stage picks the vertex or the
  // pixel register file.
  CConstantTable(shadercode::EStage stage, std::vector<shadercode::SConstant>&& constants)
      : m_Stage(stage), m_Constants(std::move(constants)) {}

  ULONG AddRef() override { return ++m_iRefCount; }
  ULONG Release() override {
    const ULONG left = --m_iRefCount;
    if (left == 0) delete this;
    return left;
  }

  // Looks the constant up by name, packs the matrix into at most four registers and writes them
  // from the constant's first register; an unknown name, a null device or matrix, or a constant
  // that is not a matrix gives D3DERR_INVALIDCALL.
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

  // A linear search in which the handle is compared as a name; the first match wins, and null
  // finds nothing.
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

// A column-major constant gets one register per column and a row-major one gets one per row, each
// padded with zeros to four lanes; float4x3 column-major (rows 4, columns 3) gives count 3, and
// register r holds m[0..3][r].
bool EncodeMatrix(const shadercode::SConstant& constant, const D3DXMATRIX& matrix, float registers[4][4], UINT* count) {
  const bool byColumn = constant.cls == shadercode::EClass::kMatrixColumns;
  if (!byColumn && constant.cls != shadercode::EClass::kMatrixRows) return false;
  *count = byColumn ? constant.columns : constant.rows;
  const UINT width = byColumn ? constant.rows : constant.columns;
  for (UINT r = 0; r < *count; ++r)
    for (UINT k = 0; k < 4; ++k) {
      float value = k < width ? (byColumn ? matrix.m[k][r] : matrix.m[r][k]) : 0.0f;
      // Integer constants get the truncated value's bits, so 2.7 is stored as the integer 2 in the
      // float slot; booleans become the bit pattern 1 or 0.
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

namespace {

// hr starts as E_FAIL, so an early return that sets only messages still reports failure.
struct SCompileResult {
  HRESULT hr = E_FAIL;
  std::vector<uint8_t> bytes;  // the code buffer, read back
  // Parsed from bytes; its stage and constants build the constant table.
  shadercode::SShaderCode code;
  std::string messages;        // the errors, or the warnings of a success
};

void CompileFile(const std::string& fileName, const std::vector<d3dximpl::SShaderMacro>& macros,
                 const std::string& entryPoint, const std::string& profileName, shadercode::EStage stage, DWORD flags,
                 SCompileResult* result) {
  using namespace d3dximpl;
  std::string source;
  // A missing file gives D3DERR_NOTFOUND; a file that is too large or is not text keeps E_FAIL.
  switch (ReadShaderFile(fileName, &source)) {
    case ERead::kOk: break;
    case ERead::kMissing:
      result->hr = D3DERR_NOTFOUND;
      result->messages = fileName + ": error: the file cannot be read\n";
      return;
    case ERead::kTooLarge:
      result->messages = fileName + ": error: the file is too large for a shader source\n";
      return;
    case ERead::kNotText:
      result->messages = fileName + ": error: the file is not text\n";
      return;
  }
  hlsl::SRequest request;
  request.entryPoint = entryPoint;
  request.stage = stage;
  SPreprocessed preprocessed;
  result->hr = PreprocessShader(fileName, source, macros, &preprocessed, &result->messages);
  if (FAILED(result->hr)) return;
  // The raw source is not needed once it is preprocessed, so it is freed rather than held during
  // the compile.
  source.clear();
  source.shrink_to_fit();
  request.source = std::move(preprocessed.text);
  request.files = std::move(preprocessed.files);

  // Built from the preprocessed text, so a change to any included file also changes the key.
  const std::string key = CacheKey(request.source, entryPoint, profileName, flags);
  const bool cached = LoadCachedShader(key, &result->bytes);
  if (!cached) {
    // Counted only on a cache miss.
    CountShaderCompiled();
    shadercode::SShaderCode code;
    // Only the compiler needs the large stack: a compile found in the cache makes no thread.
    hlsl::EResult compiled = hlsl::EResult::kFailed;
    // The lambda writes compiled and the messages through references into this frame, which
    // outlives the thread because RunOnLargeStack joins it; anything Compile throws is rethrown
    // here and caught by the exported function.
    if (!RunOnLargeStack([&] { compiled = hlsl::Compile(request, &code, &result->messages); })) {
      result->hr = E_OUTOFMEMORY;
      result->messages = fileName + ": error: no thread to compile on\n";
      return;
    }
    switch (compiled) {
      case hlsl::EResult::kCompiled: break;
      // Compile has already put its messages in result->messages.
      case hlsl::EResult::kFailed: result->hr = E_FAIL; return;
      case hlsl::EResult::kOutOfMemory: result->hr = E_OUTOFMEMORY; return;
    }
    // Fresh code is serialised so that it goes through the same Parse as cached bytes.
    result->bytes = shadercode::Serialise(code);
  }
  // The table comes from the code buffer itself, so a cached and a fresh compile agree; and only
  // code that reads back is kept for the next run.
  std::string why;
  // A cached entry that does not parse fails the call; it is not compiled again.
  if (!shadercode::Parse(result->bytes.data(), result->bytes.size(), &result->code, &why)) {
    result->hr = E_FAIL;
    result->messages = fileName + ": error: the compiled code is not sound (" + why + ")\n";
    return;
  }
  // Stored only after it parsed, so the cache holds only code that reads back.
  if (!cached) StoreCachedShader(key, result->bytes);
  result->hr = D3D_OK;
}

} // namespace

HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR srcFile, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                                          LPCSTR functionName, LPCSTR profile, DWORD flags, LPD3DXBUFFER* shader,
                                          LPD3DXBUFFER* errorMsgs, ID3DXConstantTable** constantTable) {
  using namespace d3dximpl;
  // All outputs are cleared first, so every failure leaves them null.
  if (shader) *shader = nullptr;
  if (errorMsgs) *errorMsgs = nullptr;
  if (constantTable) *constantTable = nullptr;
  // Puts the text in errorMsgs when the caller asked for it; if that allocation fails the pointer
  // stays null and the code is still returned.
  auto fail = [errorMsgs](HRESULT code, const std::string& text) {
    if (errorMsgs) *errorMsgs = TextBuffer(text);
    return code;
  };
  // A missing file name or shader output is refused without a message.
  if (!srcFile || !*srcFile || !shader) return D3DERR_INVALIDCALL;
  const std::string fileName = srcFile;
  if (include) return fail(D3DERR_INVALIDCALL, fileName + ": error: include handlers are not supported\n");
  if (!IsIdentifier(functionName))
    return fail(D3DERR_INVALIDCALL, fileName + ": error: the function name is not an identifier\n");
  // A null profile becomes empty and is then refused as unsupported.
  const std::string profileName = profile ? profile : "";
  shadercode::EStage stage;
  if (profileName == "vs_2_0") {
    stage = shadercode::EStage::kVertex;
  } else if (profileName == "ps_2_0") {
    stage = shadercode::EStage::kPixel;
  } else {
    return fail(E_FAIL, fileName + ": error: profile '" + profileName + "' is not supported (vs_2_0 and ps_2_0 are)\n");
  }

  SCompileResult result;
  try {
    std::vector<SShaderMacro> macros;
    // The macro array ends at the first entry whose Name is null; a null Definition defines the
    // macro as empty.
    for (const D3DXMACRO* d = defines; d && d->Name; ++d) macros.push_back({d->Name, d->Definition ? d->Definition : ""});
    const std::string entryPoint = functionName;
    CompileFile(fileName, macros, entryPoint, profileName, stage, flags, &result);
  } catch (const std::bad_alloc&) {
    return fail(E_OUTOFMEMORY, fileName + ": error: out of memory\n");
  } catch (...) {
    return fail(E_FAIL, fileName + ": error: the compiler failed\n");
  }
  if (FAILED(result.hr)) return fail(result.hr, result.messages);

  ID3DXConstantTable* table = nullptr;
  if (constantTable) {
    // Made only when asked for; otherwise the parsed constants are dropped with result.
    table = new (std::nothrow) CConstantTable(result.code.stage, std::move(result.code.constants));
    if (!table) return E_OUTOFMEMORY;
  }
  ID3DXBuffer* buffer = new (std::nothrow) CBuffer(std::move(result.bytes));
  // Warnings are returned only on success, and only when there are messages and errorMsgs was
  // given; if their allocation fails, no warnings are returned.
  ID3DXBuffer* warnings = result.messages.empty() || !errorMsgs ? nullptr : TextBuffer(result.messages);
  // Everything made so far is released, so the outputs stay null.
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
