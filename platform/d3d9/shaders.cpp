// Shader objects, constant registers and the program cache of the device.
#include "shaders.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "program_cache.h"

namespace d3d9impl {

namespace {

using shadercode::EStage;
using shadercode::SShaderCode;

// The stand-in for the fixed-function pipeline while no shader is set: identity transforms, no
// lighting, the vertex colour (white without one), and texture stage 0 in its initial setting:
// colour = texture x diffuse, alpha = texture's, when a texture is set and the vertices have
// coordinates for it. POSITION is taken as clip space; POSITIONT as render-target pixels with
// depth and 1/w, which the viewport clips but does not move or scale.
const char kFixedVertexShader[] = R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aTexCoord;
uniform bool uTransformed;
uniform vec4 uViewport;    // x, y, width, height in pixels
uniform vec2 uDepthRange;  // min z, max z
uniform vec4 vela_PositionScale = vec4(1.0);
uniform vec4 vela_PositionOffset = vec4(0.0);
INTERPOLATION out vec4 vColour;
out vec2 vTexCoord;
void main() {
  vec4 p = aPosition;
  if (uTransformed) {
    // Undo the viewport transform GL applies, so that the position lands on the pixel it names.
    float w = aPosition.w != 0.0 ? 1.0 / aPosition.w : 1.0;
    float range = uDepthRange.y - uDepthRange.x;
    float z = range > 0.0 ? (aPosition.z - uDepthRange.x) / range : 0.0;
    vec2 ndc = vec2((aPosition.x - uViewport.x) * 2.0 / uViewport.z - 1.0,
                    1.0 - (aPosition.y - uViewport.y) * 2.0 / uViewport.w);
    p = vec4(ndc, z, 1.0) * w;
  }
  gl_Position = p * vela_PositionScale + p.w * vela_PositionOffset;
  vColour = aColour;
  vTexCoord = aTexCoord;
}
)";

// The pixel half of the fixed-function pair. The case numbers are the D3DCMPFUNC values, NEVER (1)
// to GREATEREQUAL (7); ALWAYS (8) and anything else pass. Alpha is rounded to 0 to 255 before the
// comparison, so 0.5 becomes floor(127.5 + 0.5) = 128 and an equality test against a reference of
// 128 passes. With a texture, the colour is texel.rgb times the vertex colour and the alpha is the
// texel's alone.
const char kFixedPixelShader[] = R"(
INTERPOLATION in vec4 vColour;
in vec2 vTexCoord;
uniform bool uTextured;
uniform sampler2D uStage0;
uniform int uAlphaFunc;  // a D3DCMPFUNC; ALWAYS while the alpha test is off
uniform float vela_AlphaRef;  // 0 to 255
out vec4 fColour;
bool PassesAlphaTest(float a) {
  switch (uAlphaFunc) {
    case 1: return false;
    case 2: return a < vela_AlphaRef;
    case 3: return a == vela_AlphaRef;
    case 4: return a <= vela_AlphaRef;
    case 5: return a > vela_AlphaRef;
    case 6: return a != vela_AlphaRef;
    case 7: return a >= vela_AlphaRef;
    default: return true;
  }
}
void main() {
  vec4 colour = vColour;
  if (uTextured) {
    vec4 texel = texture(uStage0, vTexCoord);
    colour = vec4(texel.rgb * vColour.rgb, texel.a);
  }
  if (!PassesAlphaTest(floor(colour.a * 255.0 + 0.5))) discard;
  fColour = colour;
}
)";

// Every failure returns D3DERR_INVALIDCALL: a null pointer, a header ClaimedSize rejects (size 0),
// any Parse check, or code of the other stage, such as pixel code passed to CreateVertexShader.
HRESULT ParseCode(const DWORD* function, EStage stage, SShaderCode* code) {
  if (!function) return D3DERR_INVALIDCALL;
  // The code carries its own size in its header; anything else is refused unread past it.
  const size_t size = shadercode::ClaimedSize(function);
  if (size == 0 || !shadercode::Parse(function, size, code) || code->stage != stage) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// Compares in order, so layouts with the same inputs listed in a different order count as
// different. Fallbacks are compared by bytes.
bool SameInputs(const SInputLayout& a, const SInputLayout& b) {
  if (a.inputs.size() != b.inputs.size()) return false;
  for (size_t i = 0; i < a.inputs.size(); ++i) {
    const SInputLayout::SInput& x = a.inputs[i];
    const SInputLayout::SInput& y = b.inputs[i];
    if (x.usage != y.usage || x.usageIndex != y.usageIndex || x.location != y.location || x.integer != y.integer ||
        std::memcmp(x.fallback, y.fallback, sizeof(x.fallback)) != 0)
      return false;
  }
  return true;
}

// Fallbacks start as (0, 0, 0, 1), the value an input the vertices lack reads; only colours change
// to (1, 1, 1, 1).
SInputLayout::SInput Input(BYTE usage, BYTE usageIndex, GLuint location, bool integer) {
  SInputLayout::SInput input = {usage, usageIndex, location, integer, {0.0f, 0.0f, 0.0f, 1.0f}};
  // A colour the vertices do not have is white, as fixed-function lighting off gives.
  if (usage == D3DDECLUSAGE_COLOR) input.fallback[0] = input.fallback[1] = input.fallback[2] = 1.0f;
  return input;
}

// A name of 0 means the program never linked or is already deleted. Zeroing it makes a second call
// do nothing.
void DeleteProgram(CDevice& device, SProgram& program) {
  if (!program.name) return;
  device.GL().ForgetProgram(program.name);
  glDeleteProgram(program.name);
  program.name = 0;
}

// Writes `value` to GL through `set` unless GL has it already.
template <class T, class F>
void Upload(bool caching, bool known, T* cached, const T& value, F set) {
  // The upload is skipped only when caching is on, this program has had an upload before
  // (`known`), and the bytes match. Because the comparison is bytewise, 0.0 and -0.0 differ and
  // cause an upload.
  if (caching && known && std::memcmp(cached, &value, sizeof(T)) == 0) return;
  *cached = value;
  set();
}

} // namespace

// ---- objects -----------------------------------------------------------------------------------

CShaderObject::~CShaderObject() {
  // Lowers the object count of this code; the last object sharing the code also takes its
  // programs.
  Device()->ForgetShader(m_iCodeId);
}

// Lexicographic over all four fields, agreeing with operator== below, so a key lookup and the
// last-key shortcut in PrepareProgram agree on which program a state maps to.
bool CDevice::SShaderState::SKey::operator<(const SKey& o) const {
  return std::tie(vertex, pixel, alphaFunc, flat) < std::tie(o.vertex, o.pixel, o.alphaFunc, o.flat);
}

bool CDevice::SShaderState::SKey::operator==(const SKey& o) const {
  return vertex == o.vertex && pixel == o.pixel && alphaFunc == o.alphaFunc && flat == o.flat;
}

// Built on first use. The fixed-function layout is pushed first, so layouts[0] is the layout
// PrepareProgram gives LinkFixedFunction.
CDevice::SShaderState& CDevice::ShaderState() {
  if (!m_pShaderState) {
    m_pShaderState.reset(new SShaderState);
    auto fixed = std::make_unique<SInputLayout>();
    // Both position kinds feed location 0; a declaration has one of them.
    fixed->inputs = {Input(D3DDECLUSAGE_POSITIONT, 0, 0, false), Input(D3DDECLUSAGE_POSITION, 0, 0, false),
                     Input(D3DDECLUSAGE_COLOR, 0, 1, false), Input(D3DDECLUSAGE_TEXCOORD, 0, 2, false)};
    // Texture coordinates the vertices lack read (0, 0, 0, 0), like every other missing non-colour
    // input.
    fixed->inputs[3].fallback[3] = 0.0f;
    m_pShaderState->layouts.push_back(std::move(fixed));
  }
  return *m_pShaderState;
}

void CDevice::SShaderStateDeleter::operator()(SShaderState* state) const {
  // The device deleted its programs first, or they have gone with its context.
  delete state;
}

// Unbinds both shaders and zeroes every register. Bumping both versions makes each program upload
// its constants again at its next draw. GL names are deleted only when the context can be made
// current; otherwise the entries are just dropped. Clearing `last` keeps PrepareProgram from using
// a freed program, whatever lastKey still holds.
void CDevice::ResetShaderState(bool programs) {
  if (!m_pShaderState) return;
  SShaderState& state = *m_pShaderState;
  Rebind(&state.vertexShader, static_cast<CVertexShader*>(nullptr));
  Rebind(&state.pixelShader, static_cast<CPixelShader*>(nullptr));
  for (auto& r : state.vertexRegisters) r.fill(0.0f);
  for (auto& r : state.pixelRegisters) r.fill(0.0f);
  ++state.vertexVersion;
  ++state.pixelVersion;
  if (!programs) return;
  const bool current = MakeCurrent();
  for (auto& entry : state.programs)
    if (current) DeleteProgram(*this, *entry.second);
  state.programs.clear();
  state.last = nullptr;
}

// The key is the whole buffer, header included. Identical code from separate calls therefore gets
// one id and shares programs. Both callers run ParseCode first, so the claimed size has already
// been checked. Each call counts one more object for the id.
uint32_t CDevice::TakeCodeId(const DWORD* function) {
  SShaderState& state = ShaderState();
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(function);
  std::vector<uint8_t> key(bytes, bytes + shadercode::ClaimedSize(function));
  auto it = state.codes.find(key);
  if (it == state.codes.end()) it = state.codes.emplace(std::move(key), SShaderState::SCode{state.nextCodeId++, 0}).first;
  ++it->second.objects;
  return it->second.id;
}

// The search is linear over the codes. While other objects still share the id, nothing is
// released.
void CDevice::ForgetShader(uint32_t codeId) {
  if (!m_pShaderState) return;
  SShaderState& state = *m_pShaderState;
  // The programs of the code go with the last shader object that has it.
  for (auto it = state.codes.begin(); it != state.codes.end(); ++it) {
    if (it->second.id != codeId) continue;
    if (--it->second.objects != 0) return;
    state.codes.erase(it);
    break;
  }
  // Any program built from this code in either slot goes. `last` is cleared when it points at one
  // of them, so PrepareProgram cannot reuse a freed program.
  const bool current = MakeCurrent();
  for (auto it = state.programs.begin(); it != state.programs.end();) {
    if (it->first.vertex == codeId || it->first.pixel == codeId) {
      if (current) DeleteProgram(*this, *it->second);
      if (state.last == it->second.get()) state.last = nullptr;
      it = state.programs.erase(it);
    } else {
      ++it;
    }
  }
}

// The output is nulled first so that every failure leaves it null.
HRESULT CDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  SShaderCode code;
  const HRESULT result = ParseCode(function, EStage::kVertex, &code);
  if (result != D3D_OK) return result;

  // Integer and bool inputs are marked `integer`; only float inputs are not.
  SInputLayout layout;
  for (const shadercode::SInput& input : code.inputs)
    layout.inputs.push_back(Input(input.usage, input.usageIndex, input.location, input.type != shadercode::EType::kFloat));
  SShaderState& state = ShaderState();
  const SInputLayout* interned = nullptr;
  // Layouts are shared between shaders with equal inputs, the fixed-function layout included. A
  // new one is added only when none matches, so at most one ever matches. The unique_ptr storage
  // keeps earlier layout pointers valid as the list grows.
  for (const auto& known : state.layouts)
    if (SameInputs(*known, layout)) interned = known.get();
  if (!interned) {
    state.layouts.push_back(std::make_unique<SInputLayout>(std::move(layout)));
    interned = state.layouts.back().get();
  }
  CVertexShader* created = new (std::nothrow) CVertexShader(this, std::move(code), interned, TakeCodeId(function));
  if (!created) return E_OUTOFMEMORY;
  *shader = created;
  return D3D_OK;
}

HRESULT CDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
  if (!shader) return D3DERR_INVALIDCALL;
  *shader = nullptr;
  SShaderCode code;
  const HRESULT result = ParseCode(function, EStage::kPixel, &code);
  if (result != D3D_OK) return result;
  CPixelShader* created = new (std::nothrow) CPixelShader(this, std::move(code), TakeCodeId(function));
  if (!created) return E_OUTOFMEMORY;
  *shader = created;
  return D3D_OK;
}

// The cast takes the interface to be this implementation's own object. A shader from another
// device is refused, and null unbinds the stage.
HRESULT CDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  CVertexShader* own = static_cast<CVertexShader*>(shader);
  if (own && own->Device() != this) return D3DERR_INVALIDCALL;
  Rebind(&ShaderState().vertexShader, own);
  return D3D_OK;
}

HRESULT CDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  CPixelShader* own = static_cast<CPixelShader*>(shader);
  if (own && own->Device() != this) return D3DERR_INVALIDCALL;
  Rebind(&ShaderState().pixelShader, own);
  return D3D_OK;
}

// The bound is written as count > limit - start so that start + count cannot overflow. For
// example, start 250 and count 10 against 256 registers gives 10 > 6, which is refused. Bumping
// the version marks the registers for upload to any program that has older ones.
HRESULT CDevice::SetVertexShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) {
  SShaderState& state = ShaderState();
  if (!constantData || startRegister > SShaderState::kVertexRegisters ||
      vector4fCount > SShaderState::kVertexRegisters - startRegister)
    return D3DERR_INVALIDCALL;
  std::memcpy(&state.vertexRegisters[startRegister], constantData, size_t(vector4fCount) * 4 * sizeof(float));
  ++state.vertexVersion;
  return D3D_OK;
}

HRESULT CDevice::SetPixelShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) {
  SShaderState& state = ShaderState();
  if (!constantData || startRegister > SShaderState::kPixelRegisters ||
      vector4fCount > SShaderState::kPixelRegisters - startRegister)
    return D3DERR_INVALIDCALL;
  std::memcpy(&state.pixelRegisters[startRegister], constantData, size_t(vector4fCount) * 4 * sizeof(float));
  ++state.pixelVersion;
  return D3D_OK;
}

// ---- programs ----------------------------------------------------------------------------------

namespace {

// The prefix sets the GLSL version and defines INTERPOLATION as `flat` or as nothing, so flat and
// smooth shading are separate programs.
std::unique_ptr<SProgram> LinkFixedFunction(CDevice& device, const SInputLayout* layout, bool flat) {
  auto program = std::make_unique<SProgram>();
  program->layout = layout;
  program->fixedFunction = true;
  program->samplerStages = {0};
  const std::string prefix = std::string("#version 330 core\n#define INTERPOLATION ") + (flat ? "flat\n" : "\n");
  std::string log;
  program->name = LinkProgram(prefix + kFixedVertexShader, prefix + kFixedPixelShader, &log);
  // A failed link still returns a program, with name 0. It is cached like any other, so the link
  // is not retried at every draw and PrepareProgram returns null for it.
  if (!program->name) {
    std::fprintf(stderr, "Direct3D 9 stand-in: the fixed-function program did not build: %s\n", log.c_str());
    return program;
  }
  const GLuint name = program->name;
  // A uniform the GLSL compiler drops gets location -1, and GL ignores glUniform calls made with
  // -1.
  program->transformed = glGetUniformLocation(name, "uTransformed");
  program->viewport = glGetUniformLocation(name, "uViewport");
  program->depthRange = glGetUniformLocation(name, "uDepthRange");
  program->textured = glGetUniformLocation(name, "uTextured");
  program->alphaFunc = glGetUniformLocation(name, "uAlphaFunc");
  program->alphaRef = glGetUniformLocation(name, shadercode::kAlphaRef);
  program->positionScale = glGetUniformLocation(name, shadercode::kPositionScale);
  program->positionOffset = glGetUniformLocation(name, shadercode::kPositionOffset);
  // glUniform acts on the program in use, so the program must be made current before texture unit
  // 0 is bound to uStage0.
  device.GL().UseProgram(name);
  glUniform1i(glGetUniformLocation(name, "uStage0"), 0);
  return program;
}

std::unique_ptr<SProgram> LinkShaders(CDevice& device, const CShaderObject& vertex, const CShaderObject* pixel,
                                      DWORD alphaFunc, bool flat) {
  auto program = std::make_unique<SProgram>();
  program->layout = vertex.Layout();
  shadercode::SProgramOptions options;
  options.alphaFunc = alphaFunc;
  options.flatShading = flat;
  shadercode::SProgramSources sources;
  std::string log;
  // When BuildProgramSources fails, no link is attempted: the name stays 0 and `log` holds its
  // reason for the message below.
  if (shadercode::BuildProgramSources(vertex.Code(), pixel ? &pixel->Code() : nullptr, options, &sources, &log))
    program->name = LinkProgram(sources.vertex, sources.pixel, &log);
  if (!program->name) {
    // Code that parsed but does not link is the compiler's fault or a mismatched pair; say which.
    std::fprintf(stderr, "Direct3D 9 stand-in: shader pair did not link: %s\n", log.c_str());
    return program;
  }
  const GLuint name = program->name;
  device.GL().UseProgram(name);
  const SShaderCode& vs = vertex.Code();
  // The register array location is looked up only when the code declares the array, since the body
  // declares it only then.
  if (vs.registerCount) {
    program->vertexRegisters = glGetUniformLocation(name, vs.registersName.c_str());
    program->vertexRegisterCount = vs.registerCount;
  }
  if (pixel) {
    const SShaderCode& ps = pixel->Code();
    if (ps.registerCount) {
      program->pixelRegisters = glGetUniformLocation(name, ps.registersName.c_str());
      program->pixelRegisterCount = ps.registerCount;
    }
    // Bound here as well as by the code's own layout qualifiers, which older GLSL lacks.
    for (const shadercode::SSampler& sampler : ps.samplers) {
      const GLint location = glGetUniformLocation(name, sampler.glslName.c_str());
      if (location >= 0) glUniform1i(location, sampler.stage);
      // Every sampler's stage is recorded, even one whose uniform the compiler dropped.
      program->samplerStages.push_back(sampler.stage);
    }
  }
  program->positionScale = glGetUniformLocation(name, shadercode::kPositionScale);
  program->positionOffset = glGetUniformLocation(name, shadercode::kPositionOffset);
  program->alphaRef = glGetUniformLocation(name, shadercode::kAlphaRef);
  return program;
}

} // namespace

// Returns null when no usable program exists: a pixel shader without a vertex shader, or a pair
// that did not link.
SProgram* CDevice::PrepareProgram(const CVertexDeclaration& declaration) {
  SShaderState& state = ShaderState();
  CVertexShader* vertex = state.vertexShader;
  CPixelShader* pixel = state.pixelShader;
  // A pixel shader behind the fixed-function vertex stage is not offered.
  if (!vertex && pixel) return nullptr;

  const bool flat = m_RenderStates[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  // With alpha testing off, the function is ALWAYS. A value outside NEVER to ALWAYS (1 to 8) is
  // also treated as ALWAYS, so 0 or 9 never reaches the generated code.
  DWORD alphaFunc = m_RenderStates[D3DRS_ALPHATESTENABLE] ? m_RenderStates[D3DRS_ALPHAFUNC] : DWORD(D3DCMP_ALWAYS);
  if (alphaFunc < D3DCMP_NEVER || alphaFunc > D3DCMP_ALWAYS) alphaFunc = D3DCMP_ALWAYS;
  // The fixed-function programs take the alpha test as a uniform.
  const SShaderState::SKey key = {vertex ? vertex->CodeId() : 0, pixel ? pixel->CodeId() : 0, vertex ? alphaFunc : 0,
                                  flat};
  SProgram* program = state.last;
  // When the key matches the previous draw, the lookup is skipped.
  if (!program || !(state.lastKey == key)) {
    auto it = state.programs.find(key);
    if (it == state.programs.end()) {
      std::unique_ptr<SProgram> linked = vertex ? LinkShaders(*this, *vertex, pixel, alphaFunc, flat)
                                                : LinkFixedFunction(*this, state.layouts[0].get(), flat);
      it = state.programs.emplace(key, std::move(linked)).first;
    }
    program = it->second.get();
    state.lastKey = key;
    state.last = program;
  }
  if (!program->name) return nullptr;

  d3d9gl::CGLState& gl = GL();
  const bool caching = gl.Caching();
  // On a program's first use `known` is false, so every value below is uploaded once whatever the
  // cache holds.
  const bool known = program->uploaded;
  gl.UseProgram(program->name);

  std::array<float, 4> scale, offset;
  PositionTransform(scale.data(), offset.data());
  Upload(caching, known, &program->scaleValue, scale, [&] { glUniform4fv(program->positionScale, 1, scale.data()); });
  Upload(caching, known, &program->offsetValue, offset, [&] { glUniform4fv(program->positionOffset, 1, offset.data()); });
  if (program->alphaRef >= 0) {
    // Only the low byte counts: an ALPHAREF of 0x1FF gives 255.
    const float reference = float(m_RenderStates[D3DRS_ALPHAREF] & 0xFF);
    Upload(caching, known, &program->alphaRefValue, reference, [&] { glUniform1f(program->alphaRef, reference); });
  }

  if (program->fixedFunction) {
    const D3DVIEWPORT9& v = m_Viewport;
    const GLint transformed = declaration.HasTransformedPosition() ? 1 : 0;
    const std::array<float, 4> viewport = {float(v.X), float(v.Y), float(v.Width), float(v.Height)};
    const std::array<float, 2> depthRange = {v.MinZ, v.MaxZ};
    // Texturing needs both a texture on stage 0 and TEXCOORD0 in the declaration; either one alone
    // draws the vertex colour.
    const GLint textured = m_pTextures[0] && declaration.Find(D3DDECLUSAGE_TEXCOORD, 0) ? 1 : 0;
    const GLint func = GLint(alphaFunc);
    Upload(caching, known, &program->transformedValue, transformed, [&] { glUniform1i(program->transformed, transformed); });
    Upload(caching, known, &program->viewportValue, viewport, [&] { glUniform4fv(program->viewport, 1, viewport.data()); });
    Upload(caching, known, &program->depthRangeValue, depthRange,
           [&] { glUniform2fv(program->depthRange, 1, depthRange.data()); });
    Upload(caching, known, &program->texturedValue, textured, [&] { glUniform1i(program->textured, textured); });
    Upload(caching, known, &program->alphaFuncValue, func, [&] { glUniform1i(program->alphaFunc, func); });
  } else {
    // Constants go up only when written since this program last had them.
    if (program->vertexRegisters >= 0 && (!caching || program->vertexVersion != state.vertexVersion)) {
      glUniform4fv(program->vertexRegisters, program->vertexRegisterCount, state.vertexRegisters[0].data());
      program->vertexVersion = state.vertexVersion;
    }
    if (program->pixelRegisters >= 0 && (!caching || program->pixelVersion != state.pixelVersion)) {
      glUniform4fv(program->pixelRegisters, program->pixelRegisterCount, state.pixelRegisters[0].data());
      program->pixelVersion = state.pixelVersion;
    }
  }
  // Marks the program as holding the values now in GL, so the next draw can skip unchanged ones.
  program->uploaded = true;
  return program;
}

} // namespace d3d9impl
