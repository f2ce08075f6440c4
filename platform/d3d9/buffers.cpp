// Vertex and index buffers, vertex declarations, their bindings on the device, and the draws.
#include "buffers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "d3d9sim.h"

namespace {

DWORD gLastLockFlags = 0;

} // namespace

DWORD d3d9sim::LastBufferLockFlags() {
  return gLastLockFlags;
}

namespace d3d9impl {

namespace {

// Longer buffers are refused as memory that cannot be had: nothing this engine draws comes near,
// and a stray length must not take the machine's memory with it.
constexpr UINT kMaxBufferBytes = 256u << 20;

constexpr DWORD kBufferUsages = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING;
constexpr WORD kEndStream = 0xFF;
constexpr UINT kMaxStreams = 16;
constexpr BYTE kMaxUsageIndex = 15;
constexpr GLuint kMaxInputs = 16;  // GL's guaranteed number of vertex attributes

void DrainGLErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// How GL reads each D3DDECLTYPE, and its size in bytes.
struct SAttribFormat {
  GLint size;
  GLenum type;
  GLboolean normalised;
  UINT bytes;
};

const SAttribFormat kAttribFormats[D3DDECLTYPE_UNUSED] = {
    {1, GL_FLOAT, GL_FALSE, 4},                                // FLOAT1
    {2, GL_FLOAT, GL_FALSE, 8},                                // FLOAT2
    {3, GL_FLOAT, GL_FALSE, 12},                               // FLOAT3
    {4, GL_FLOAT, GL_FALSE, 16},                               // FLOAT4
    {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4},                   // D3DCOLOR: B, G, R, A in memory
    {4, GL_UNSIGNED_BYTE, GL_FALSE, 4},                        // UBYTE4
    {2, GL_SHORT, GL_FALSE, 4},                                // SHORT2
    {4, GL_SHORT, GL_FALSE, 8},                                // SHORT4
    {4, GL_UNSIGNED_BYTE, GL_TRUE, 4},                         // UBYTE4N
    {2, GL_SHORT, GL_TRUE, 4},                                 // SHORT2N
    {4, GL_SHORT, GL_TRUE, 8},                                 // SHORT4N
    {2, GL_UNSIGNED_SHORT, GL_TRUE, 4},                        // USHORT2N
    {4, GL_UNSIGNED_SHORT, GL_TRUE, 8},                        // USHORT4N
    // GL wants four components of the packed types; w then comes from the two spare bits
    // where Direct3D gives 1.
    {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 4},          // UDEC3
    {4, GL_INT_2_10_10_10_REV, GL_TRUE, 4},                    // DEC3N
    {2, GL_HALF_FLOAT, GL_FALSE, 4},                           // FLOAT16_2
    {4, GL_HALF_FLOAT, GL_FALSE, 8},                           // FLOAT16_4
};

} // namespace

// ---- storage ---------------------------------------------------------------------------------

HRESULT CBufferStore::Create(CDevice* device, UINT length, DWORD usage, D3DPOOL pool) {
  if (length == 0 || (usage & ~kBufferUsages)) return D3DERR_INVALIDCALL;
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  // The runtime keeps no managed copy of data that is rewritten all the time.
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if (length > kMaxBufferBytes) return E_OUTOFMEMORY;

  // Only the default pool lives in video memory; managed buffers are paged in by the runtime.
  // Both survive a Reset here, as GL does not lose them. Direct3D wants default-pool resources
  // released before a Reset; the stand-in insists on it only under d3d9sim::SetStrictReset.
  const uint64_t video = pool == D3DPOOL_DEFAULT ? length : 0;
  HRESULT result = ReserveVideoMemory(video);
  if (result != D3D_OK) return result;
  try {
    m_Data.assign(length, 0);
  } catch (const std::bad_alloc&) {
    FreeVideoMemory(video);
    return E_OUTOFMEMORY;
  }
  result = D3DERR_INVALIDCALL;
  if (device->MakeCurrent()) {
    DrainGLErrors();
    glGenBuffers(1, &m_iName);
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_iName);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), m_Data.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    result = glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
    if (result != D3D_OK) {
      glDeleteBuffers(1, &m_iName);
      m_iName = 0;
    }
  }
  if (result != D3D_OK) {
    std::vector<uint8_t>().swap(m_Data);
    FreeVideoMemory(video);
    return result;
  }
  m_pDevice = device;
  m_iUsage = usage;
  m_Pool = pool;
  m_iVideoMemory = video;
  return D3D_OK;
}

CBufferStore::~CBufferStore() {
  if (!m_pDevice) return;
  // Without the window the GL buffer has gone with the context already.
  if (m_pDevice->MakeCurrent()) glDeleteBuffers(1, &m_iName);
  FreeVideoMemory(m_iVideoMemory);
}

HRESULT CBufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (!data || m_bLocked) return D3DERR_INVALIDCALL;
  const UINT length = Length();
  if (offset > length || size > length - offset) return D3DERR_INVALIDCALL;
  // Only dynamic buffers have fresh storage to hand out.
  if ((flags & D3DLOCK_DISCARD) && !(m_iUsage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
  // Discard and no-overwrite are promises about writing, which a read-only lock rules out.
  if ((flags & D3DLOCK_READONLY) && (flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE))) return D3DERR_INVALIDCALL;
  gLastLockFlags = flags;
  m_bLocked = true;
  m_iLockOffset = offset;
  m_iLockSize = size != 0 ? size : length - offset;
  m_iLockFlags = flags;
  *data = m_Data.data() + offset;
  return D3D_OK;
}

HRESULT CBufferStore::Unlock() {
  if (!m_bLocked) return D3DERR_INVALIDCALL;
  m_bLocked = false;
  // The CPU copy is what locks hand out; without a context nothing draws from the GL copy.
  if ((m_iLockFlags & D3DLOCK_READONLY) || !m_pDevice->MakeCurrent()) return D3D_OK;

  glBindBuffer(GL_COPY_WRITE_BUFFER, m_iName);
  // Orphaning gives fresh storage at once; draws still reading the old one keep it until done.
  if (m_iLockFlags & D3DLOCK_DISCARD)
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(Length()), nullptr, GL_DYNAMIC_DRAW);
  if (m_iLockSize != 0) {
    const uint8_t* source = m_Data.data() + m_iLockOffset;
    bool written = false;
    if (m_iLockFlags & D3DLOCK_NOOVERWRITE) {
      // The caller promised to leave alone what pending draws read, so there is nothing to wait for.
      void* target = glMapBufferRange(GL_COPY_WRITE_BUFFER, GLintptr(m_iLockOffset), GLsizeiptr(m_iLockSize),
                                      GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
      if (target) {
        std::memcpy(target, source, m_iLockSize);
        written = glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_TRUE;
      }
    }
    if (!written) glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(m_iLockOffset), GLsizeiptr(m_iLockSize), source);
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return D3D_OK;
}

// ---- vertex buffers ----------------------------------------------------------------------------

HRESULT CVertexBuffer::Create(CDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                              IDirect3DVertexBuffer9** buffer) {
  CVertexBuffer* created = new (std::nothrow) CVertexBuffer(device);
  if (!created) return E_OUTOFMEMORY;
  const HRESULT result = created->m_Store.Create(device, length, usage, pool);
  if (result != D3D_OK) {
    created->Release();
    return result;
  }
  created->m_iFVF = fvf;
  if (pool == D3DPOOL_DEFAULT) created->CountAsDefaultPool();
  *buffer = created;
  return D3D_OK;
}

HRESULT CVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
  return m_Store.Lock(offsetToLock, sizeToLock, data, flags);
}

HRESULT CVertexBuffer::Unlock() {
  return m_Store.Unlock();
}

HRESULT CVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_Store.Usage(), m_Store.Pool(), m_Store.Length(), m_iFVF};
  return D3D_OK;
}

// ---- index buffers -----------------------------------------------------------------------------

HRESULT CIndexBuffer::Create(CDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                             IDirect3DIndexBuffer9** buffer) {
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  CIndexBuffer* created = new (std::nothrow) CIndexBuffer(device);
  if (!created) return E_OUTOFMEMORY;
  const HRESULT result = created->m_Store.Create(device, length, usage, pool);
  if (result != D3D_OK) {
    created->Release();
    return result;
  }
  created->m_Format = format;
  if (pool == D3DPOOL_DEFAULT) created->CountAsDefaultPool();
  *buffer = created;
  return D3D_OK;
}

HRESULT CIndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
  return m_Store.Lock(offsetToLock, sizeToLock, data, flags);
}

HRESULT CIndexBuffer::Unlock() {
  return m_Store.Unlock();
}

HRESULT CIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {m_Format, D3DRTYPE_INDEXBUFFER, m_Store.Usage(), m_Store.Pool(), m_Store.Length()};
  return D3D_OK;
}

// ---- vertex declarations -----------------------------------------------------------------------

HRESULT CVertexDeclaration::Create(CDevice* device, const D3DVERTEXELEMENT9* elements,
                                   IDirect3DVertexDeclaration9** declaration) {
  std::vector<D3DVERTEXELEMENT9> list;
  for (const D3DVERTEXELEMENT9* element = elements; element->Stream != kEndStream; ++element) {
    if (list.size() == MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
    const D3DVERTEXELEMENT9& e = *element;
    if (e.Stream >= kMaxStreams || e.Type >= D3DDECLTYPE_UNUSED || e.Method != D3DDECLMETHOD_DEFAULT ||
        e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex > kMaxUsageIndex || e.Offset % 4 != 0)
      return D3DERR_INVALIDCALL;
    for (const D3DVERTEXELEMENT9& seen : list)
      if (seen.Usage == e.Usage && seen.UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
    list.push_back(e);
  }
  CVertexDeclaration* created = new (std::nothrow) CVertexDeclaration(device);
  if (!created) return E_OUTOFMEMORY;
  created->m_Elements = std::move(list);
  *declaration = created;
  return D3D_OK;
}

HRESULT CVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  const UINT needed = UINT(m_Elements.size()) + 1;
  if (elements) {
    const D3DVERTEXELEMENT9 end = D3DDECL_END();
    for (UINT i = 0; i < std::min(*count, needed); ++i) elements[i] = i < m_Elements.size() ? m_Elements[i] : end;
  }
  *count = needed;
  return D3D_OK;
}

const D3DVERTEXELEMENT9* CVertexDeclaration::Find(BYTE usage, BYTE usageIndex) const {
  for (const D3DVERTEXELEMENT9& e : m_Elements)
    if (e.Usage == usage && e.UsageIndex == usageIndex) return &e;
  return nullptr;
}

// ---- the device's vertex state -----------------------------------------------------------------

namespace {

// The stand-in for the fixed-function pipeline until shaders are set: identity transforms, no
// lighting, the vertex colour (white without one), and texture stage 0 in its initial setting:
// colour = texture x diffuse, alpha = texture's, when a texture is set and the vertices have
// coordinates for it. POSITION is taken as clip space; POSITIONT as render-target pixels with
// depth and 1/w, which the viewport clips but does not move or scale.
const char kBuiltInVertexShader[] = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aTexCoord;
uniform bool uTransformed;
uniform vec4 uViewport;    // x, y, width, height in pixels
uniform vec2 uDepthRange;  // min z, max z
uniform bool uFlipY;
out vec4 vColour;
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
  // Direct3D 9 puts pixel centres on whole coordinates, GL half a pixel right of and below them.
  p.xy += vec2(1.0 / uViewport.z, -1.0 / uViewport.w) * p.w;
  if (uFlipY) p = vec4(p.x, -p.y, 2.0 * p.z - p.w, p.w);
  gl_Position = p;
  vColour = aColour;
  vTexCoord = aTexCoord;
}
)";

const char kBuiltInPixelShader[] = R"(#version 330 core
in vec4 vColour;
in vec2 vTexCoord;
uniform bool uTextured;
uniform sampler2D uStage0;
uniform int uAlphaFunc;  // a D3DCMPFUNC; ALWAYS while the alpha test is off
uniform float uAlphaRef; // 0 to 255
out vec4 fColour;
bool PassesAlphaTest(float a) {
  switch (uAlphaFunc) {
    case 1: return false;
    case 2: return a < uAlphaRef;
    case 3: return a == uAlphaRef;
    case 4: return a <= uAlphaRef;
    case 5: return a > uAlphaRef;
    case 6: return a != uAlphaRef;
    case 7: return a >= uAlphaRef;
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

struct SBuiltInProgram {
  SDrawProgram draw;
  GLint transformed = -1, viewport = -1, depthRange = -1, flipY = -1, textured = -1, alphaFunc = -1, alphaRef = -1;
  bool failed = false;
};

GLuint CompileShader(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  glDeleteShader(shader);
  return 0;
}

bool BuildBuiltIn(SBuiltInProgram* builtIn) {
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, kBuiltInVertexShader);
  const GLuint pixel = CompileShader(GL_FRAGMENT_SHADER, kBuiltInPixelShader);
  GLint linked = GL_FALSE;
  GLuint program = 0;
  if (vertex && pixel) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
  }
  if (vertex) glDeleteShader(vertex);
  if (pixel) glDeleteShader(pixel);
  if (!linked) {
    if (program) glDeleteProgram(program);
    return false;
  }
  builtIn->draw.program = program;
  builtIn->transformed = glGetUniformLocation(program, "uTransformed");
  builtIn->viewport = glGetUniformLocation(program, "uViewport");
  builtIn->depthRange = glGetUniformLocation(program, "uDepthRange");
  builtIn->flipY = glGetUniformLocation(program, "uFlipY");
  builtIn->textured = glGetUniformLocation(program, "uTextured");
  builtIn->alphaFunc = glGetUniformLocation(program, "uAlphaFunc");
  builtIn->alphaRef = glGetUniformLocation(program, "uAlphaRef");
  return true;
}

DWORD RenderState(CDevice& device, D3DRENDERSTATETYPE state) {
  DWORD value = 0;
  device.GetRenderState(state, &value);
  return value;
}

const SDrawProgram* PrepareBuiltIn(CDevice& device, SBuiltInProgram* builtIn, const CVertexDeclaration& declaration) {
  if (builtIn->failed) return nullptr;
  if (!builtIn->draw.program && !BuildBuiltIn(builtIn)) {
    builtIn->failed = true;
    return nullptr;
  }
  const bool transformed = declaration.Find(D3DDECLUSAGE_POSITIONT, 0) != nullptr;
  if (!transformed && !declaration.Find(D3DDECLUSAGE_POSITION, 0)) return nullptr;
  D3DVIEWPORT9 viewport = {};
  device.GetViewport(&viewport);
  const DWORD alphaFunc = RenderState(device, D3DRS_ALPHATESTENABLE) ? RenderState(device, D3DRS_ALPHAFUNC)
                                                                     : DWORD(D3DCMP_ALWAYS);
  glUseProgram(builtIn->draw.program);
  glUniform1i(builtIn->transformed, transformed ? 1 : 0);
  glUniform4f(builtIn->viewport, float(viewport.X), float(viewport.Y), float(viewport.Width), float(viewport.Height));
  glUniform2f(builtIn->depthRange, viewport.MinZ, viewport.MaxZ);
  glUniform1i(builtIn->flipY, device.Context()->HasClipControl() ? 0 : 1);
  const bool textured = device.StageTexture(0) && declaration.Find(D3DDECLUSAGE_TEXCOORD, 0);
  glUniform1i(builtIn->textured, textured ? 1 : 0);
  glUniform1i(builtIn->alphaFunc, GLint(alphaFunc));
  glUniform1f(builtIn->alphaRef, float(RenderState(device, D3DRS_ALPHAREF) & 0xFF));
  const BYTE position = transformed ? D3DDECLUSAGE_POSITIONT : D3DDECLUSAGE_POSITION;
  builtIn->draw.inputs = {{position, 0, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
                          {D3DDECLUSAGE_COLOR, 0, 1, {1.0f, 1.0f, 1.0f, 1.0f}},
                          {D3DDECLUSAGE_TEXCOORD, 0, 2, {0.0f, 0.0f, 0.0f, 0.0f}}};
  return &builtIn->draw;
}

} // namespace

struct CDevice::SVertexState {
  struct SStream {
    CVertexBuffer* buffer = nullptr;
    UINT offset = 0;
    UINT stride = 0;
  };
  std::array<SStream, kMaxStreams> streams;
  CIndexBuffer* indices = nullptr;
  CVertexDeclaration* declaration = nullptr;
  IDrawProgramSource* source = nullptr;
  GLuint vertexArray = 0;
  uint32_t enabledInputs = 0;  // bit per attribute location enabled in the vertex array
  SBuiltInProgram builtIn;
};

CDevice::SVertexState& CDevice::VertexState() {
  if (!m_pVertexState) m_pVertexState.reset(new SVertexState);
  return *m_pVertexState;
}

void CDevice::SVertexStateDeleter::operator()(SVertexState* state) const {
  // The device dropped its bindings first; the GL objects have gone with its context.
  delete state;
}

void CDevice::ResetVertexState() {
  // Reset leaves nothing bound, as every other state goes back to its default.
  if (!m_pVertexState) return;
  SVertexState& state = *m_pVertexState;
  for (SVertexState::SStream& stream : state.streams) {
    Rebind(&stream.buffer, static_cast<CVertexBuffer*>(nullptr));
    stream.offset = stream.stride = 0;
  }
  Rebind(&state.indices, static_cast<CIndexBuffer*>(nullptr));
  Rebind(&state.declaration, static_cast<CVertexDeclaration*>(nullptr));
}

IDirect3DVertexBuffer9* CDevice::BoundStream(UINT stream, UINT* offset, UINT* stride) {
  if (stream >= kMaxStreams) return nullptr;
  const SVertexState::SStream& bound = VertexState().streams[stream];
  if (offset) *offset = bound.offset;
  if (stride) *stride = bound.stride;
  return bound.buffer;
}

IDirect3DIndexBuffer9* CDevice::BoundIndices() {
  return VertexState().indices;
}

IDirect3DVertexDeclaration9* CDevice::BoundDeclaration() {
  return VertexState().declaration;
}

void SetDrawProgramSource(CDevice& device, IDrawProgramSource* source) {
  device.VertexState().source = source;
}

// ---- creation and bindings ---------------------------------------------------------------------

HRESULT CDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                    IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
  // Shared handles belong to Direct3D 9Ex.
  if (!vertexBuffer || sharedHandle) return D3DERR_INVALIDCALL;
  *vertexBuffer = nullptr;
  HRESULT fault;
  if (TakeFault(d3d9sim::ECall::kCreateVertexBuffer, &fault)) return fault;
  return CVertexBuffer::Create(this, length, usage, fvf, pool, vertexBuffer);
}

HRESULT CDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) {
  if (!indexBuffer || sharedHandle) return D3DERR_INVALIDCALL;
  *indexBuffer = nullptr;
  HRESULT fault;
  if (TakeFault(d3d9sim::ECall::kCreateIndexBuffer, &fault)) return fault;
  return CIndexBuffer::Create(this, length, usage, format, pool, indexBuffer);
}

HRESULT CDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
  if (!elements || !declaration) return D3DERR_INVALIDCALL;
  *declaration = nullptr;
  return CVertexDeclaration::Create(this, elements, declaration);
}

HRESULT CDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                 UINT stride) {
  if (streamNumber >= kMaxStreams) return D3DERR_INVALIDCALL;
  CVertexBuffer* buffer = static_cast<CVertexBuffer*>(streamData);
  if (buffer && (buffer->Device() != this || stride > CapsOf(m_Type).MaxStreamStride || offsetInBytes % 4 != 0))
    return D3DERR_INVALIDCALL;
  SVertexState::SStream& stream = VertexState().streams[streamNumber];
  Rebind(&stream.buffer, buffer);
  stream.offset = offsetInBytes;
  stream.stride = stride;
  return D3D_OK;
}

HRESULT CDevice::SetIndices(IDirect3DIndexBuffer9* indexData) {
  CIndexBuffer* buffer = static_cast<CIndexBuffer*>(indexData);
  if (buffer && buffer->Device() != this) return D3DERR_INVALIDCALL;
  Rebind(&VertexState().indices, buffer);
  return D3D_OK;
}

HRESULT CDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  CVertexDeclaration* own = static_cast<CVertexDeclaration*>(declaration);
  if (own && own->Device() != this) return D3DERR_INVALIDCALL;
  Rebind(&VertexState().declaration, own);
  return D3D_OK;
}

// ---- draws -------------------------------------------------------------------------------------

namespace {

struct SDraw {
  GLenum mode = GL_TRIANGLES;
  UINT count = 0;  // vertices or indices
  bool indexed = false;
  UINT startVertex = 0;
  INT baseVertex = 0;
  UINT startIndex = 0;
};

// Mode and vertex count of a primitive run; false for an unknown type or too many primitives.
bool DescribePrimitives(D3DPRIMITIVETYPE type, UINT primitives, UINT maxPrimitives, SDraw* draw) {
  if (primitives > maxPrimitives) return false;
  switch (type) {
    case D3DPT_POINTLIST: draw->mode = GL_POINTS; draw->count = primitives; return true;
    case D3DPT_LINELIST: draw->mode = GL_LINES; draw->count = primitives * 2; return true;
    case D3DPT_LINESTRIP: draw->mode = GL_LINE_STRIP; draw->count = primitives + 1; return true;
    case D3DPT_TRIANGLELIST: draw->mode = GL_TRIANGLES; draw->count = primitives * 3; return true;
    case D3DPT_TRIANGLESTRIP: draw->mode = GL_TRIANGLE_STRIP; draw->count = primitives + 2; return true;
    case D3DPT_TRIANGLEFAN: draw->mode = GL_TRIANGLE_FAN; draw->count = primitives + 2; return true;
    default: return false;
  }
}

GLenum CompareFunc(DWORD func) {
  switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    case D3DCMP_ALWAYS: return GL_ALWAYS;
    default: return GL_LEQUAL;
  }
}

GLenum BlendFactor(DWORD blend, GLenum otherwise) {
  switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return otherwise;
  }
}

GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum PolygonMode(DWORD fill) {
  switch (fill) {
    case D3DFILL_POINT: return GL_POINT;
    case D3DFILL_WIREFRAME: return GL_LINE;
    default: return GL_FILL;
  }
}

// Render states and viewport as GL state, set afresh for every draw and taken back by
// RestoreDrawStates, so that nothing else on the context inherits them.
void ApplyDrawStates(CDevice& device) {
  glBindFramebuffer(GL_FRAMEBUFFER, device.BackBuffer().Framebuffer());
  D3DVIEWPORT9 viewport = {};
  device.GetViewport(&viewport);
  glViewport(GLint(viewport.X), GLint(viewport.Y), GLsizei(viewport.Width), GLsizei(viewport.Height));
  glDepthRange(viewport.MinZ, viewport.MaxZ);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  if (RenderState(device, D3DRS_ZENABLE) != D3DZB_FALSE) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(RenderState(device, D3DRS_ZFUNC)));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(RenderState(device, D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);

  if (RenderState(device, D3DRS_STENCILENABLE)) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(CompareFunc(RenderState(device, D3DRS_STENCILFUNC)), GLint(RenderState(device, D3DRS_STENCILREF) & 0xFF),
                  GLuint(RenderState(device, D3DRS_STENCILMASK)));
    glStencilOp(StencilOp(RenderState(device, D3DRS_STENCILFAIL)), StencilOp(RenderState(device, D3DRS_STENCILZFAIL)),
                StencilOp(RenderState(device, D3DRS_STENCILPASS)));
    glStencilMask(GLuint(RenderState(device, D3DRS_STENCILWRITEMASK)));
  } else {
    glDisable(GL_STENCIL_TEST);
  }

  if (RenderState(device, D3DRS_ALPHABLENDENABLE)) {
    glEnable(GL_BLEND);
    glBlendFunc(BlendFactor(RenderState(device, D3DRS_SRCBLEND), GL_ONE),
                BlendFactor(RenderState(device, D3DRS_DESTBLEND), GL_ZERO));
  } else {
    glDisable(GL_BLEND);
  }

  // Direct3D names the winding as seen on screen. With the upper-left clip origin GL judges
  // facing on the picture as it is shown, so clockwise stays clockwise; without clip control the
  // vertex code flips y, which mirrors every triangle in GL's window.
  const DWORD cull = RenderState(device, D3DRS_CULLMODE);
  if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
    glEnable(GL_CULL_FACE);
    glFrontFace(device.Context()->HasClipControl() ? GL_CW : GL_CCW);  // front: clockwise on screen
    glCullFace(cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
  } else {
    glDisable(GL_CULL_FACE);
  }
  glPolygonMode(GL_FRONT_AND_BACK, PolygonMode(RenderState(device, D3DRS_FILLMODE)));
}

void RestoreDrawStates() {
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glStencilMask(0xFF);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glBindVertexArray(0);
  glUseProgram(0);
}

// Lowest and highest index of a run of indices.
void IndexRange(const CIndexBuffer& indices, UINT start, UINT count, UINT* lowest, UINT* highest) {
  const uint8_t* data = indices.Store().Data() + size_t(start) * indices.IndexSize();
  UINT low = ~0u, high = 0;
  for (UINT i = 0; i < count; ++i) {
    UINT index;
    if (indices.Format() == D3DFMT_INDEX32) {
      uint32_t value;
      std::memcpy(&value, data + size_t(i) * 4, 4);
      index = value;
    } else {
      uint16_t value;
      std::memcpy(&value, data + size_t(i) * 2, 2);
      index = value;
    }
    low = std::min(low, index);
    high = std::max(high, index);
  }
  *lowest = low;
  *highest = high;
}

HRESULT RunDraw(CDevice& device, CDevice::SVertexState& state, const SDraw& draw) {
  const CVertexDeclaration* declaration = state.declaration;
  if (!declaration) return D3DERR_INVALIDCALL;

  // Everything the draw reads must lie inside the buffers: GL gives no such promise of its own.
  int64_t lastVertex;
  if (draw.indexed) {
    const CIndexBuffer* indices = state.indices;
    if (!indices || uint64_t(draw.startIndex) + draw.count > indices->Store().Length() / indices->IndexSize())
      return D3DERR_INVALIDCALL;
    UINT lowest, highest;
    IndexRange(*indices, draw.startIndex, draw.count, &lowest, &highest);
    if (int64_t(draw.baseVertex) + lowest < 0) return D3DERR_INVALIDCALL;
    lastVertex = int64_t(draw.baseVertex) + highest;
  } else {
    lastVertex = int64_t(draw.startVertex) + draw.count - 1;
  }
  for (const D3DVERTEXELEMENT9& e : declaration->Elements()) {
    const CDevice::SVertexState::SStream& stream = state.streams[e.Stream];
    if (!stream.buffer) return D3DERR_INVALIDCALL;
    const uint64_t end = uint64_t(stream.offset) + uint64_t(lastVertex) * stream.stride + e.Offset +
                         kAttribFormats[e.Type].bytes;
    if (end > stream.buffer->Store().Length()) return D3DERR_INVALIDCALL;
  }

  // A lost device drops its draws, as Direct3D's does.
  if (device.IsLost()) return D3D_OK;
  if (!device.MakeCurrent()) return D3DERR_INVALIDCALL;
  device.BindTextureStages();
  const SDrawProgram* program =
      state.source ? state.source->Prepare(device, *declaration) : PrepareBuiltIn(device, &state.builtIn, *declaration);
  if (!program) {
    glUseProgram(0);
    return D3DERR_INVALIDCALL;
  }

  // One vertex array per device, pointed anew at every draw: inputs are found by semantic.
  if (!state.vertexArray) glGenVertexArrays(1, &state.vertexArray);
  glBindVertexArray(state.vertexArray);
  for (GLuint location = 0; location < kMaxInputs; ++location)
    if (state.enabledInputs & (1u << location)) glDisableVertexAttribArray(location);
  state.enabledInputs = 0;
  for (const SDrawProgram::SInput& input : program->inputs) {
    if (input.location >= kMaxInputs) continue;
    const D3DVERTEXELEMENT9* e = declaration->Find(input.usage, input.usageIndex);
    if (!e) {
      glVertexAttrib4fv(input.location, input.constant);
      continue;
    }
    const CDevice::SVertexState::SStream& stream = state.streams[e->Stream];
    const SAttribFormat& format = kAttribFormats[e->Type];
    glBindBuffer(GL_ARRAY_BUFFER, stream.buffer->Store().Name());
    glVertexAttribPointer(input.location, format.size, format.type, format.normalised, GLsizei(stream.stride),
                          reinterpret_cast<const void*>(uintptr_t(stream.offset) + e->Offset));
    // A stride of 0 gives every vertex the first one's data, as an attribute per instance does
    // in a draw of one instance.
    glVertexAttribDivisor(input.location, stream.stride == 0 ? 1 : 0);
    glEnableVertexAttribArray(input.location);
    state.enabledInputs |= 1u << input.location;
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);

  ApplyDrawStates(device);
  if (draw.indexed) {
    const CIndexBuffer* indices = state.indices;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->Store().Name());
    glDrawElementsBaseVertex(draw.mode, GLsizei(draw.count),
                             indices->Format() == D3DFMT_INDEX32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(draw.startIndex) * indices->IndexSize()),
                             draw.baseVertex);
  } else {
    glDrawArrays(draw.mode, GLint(draw.startVertex), GLsizei(draw.count));
  }
  RestoreDrawStates();
  return D3D_OK;
}

} // namespace

HRESULT CDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) {
  if (!m_bInScene) return D3DERR_INVALIDCALL;
  SDraw draw;
  if (!DescribePrimitives(primitiveType, primitiveCount, CapsOf(m_Type).MaxPrimitiveCount, &draw))
    return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  draw.startVertex = startVertex;
  return RunDraw(*this, VertexState(), draw);
}

HRESULT CDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT /*minVertexIndex*/,
                                      UINT /*numVertices*/, UINT startIndex, UINT primitiveCount) {
  // The vertex range is only a hint; the indices themselves are checked against the buffers.
  if (!m_bInScene) return D3DERR_INVALIDCALL;
  SDraw draw;
  if (!DescribePrimitives(primitiveType, primitiveCount, CapsOf(m_Type).MaxPrimitiveCount, &draw))
    return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  draw.indexed = true;
  draw.baseVertex = baseVertexIndex;
  draw.startIndex = startIndex;
  return RunDraw(*this, VertexState(), draw);
}

} // namespace d3d9impl
