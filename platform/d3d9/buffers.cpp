// Vertex and index buffers, vertex declarations and their vertex arrays, and the bindings of all
// three on the device.
#include "buffers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "d3d9sim.h"

namespace {

// Flags of the last lock that passed every check in CBufferStore::Lock, whichever buffer took it;
// a refused lock leaves the earlier value in place.
DWORD gLastLockFlags = 0;

} // namespace

// Returns 0 until some buffer has been locked successfully.
DWORD d3d9sim::LastBufferLockFlags() {
  return gLastLockFlags;
}

namespace d3d9impl {

namespace {

// Longer buffers are refused as memory that cannot be had: nothing this engine draws comes near,
// and a stray length must not take the machine's memory with it.
constexpr UINT kMaxBufferBytes = 256u << 20;

// Any other usage bit, such as D3DUSAGE_RENDERTARGET, makes CBufferStore::Create return
// D3DERR_INVALIDCALL.
constexpr DWORD kBufferUsages = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING;
// Stream value of the element that ends a declaration; CVertexDeclaration::Create stops reading
// there.
constexpr WORD kEndStream = 0xFF;
// Streams 0 to 15 exist, which bounds stream numbers in SetStreamSource and BoundStream, element
// streams in declarations, and the stream bit masks of vertex arrays.
constexpr UINT kMaxStreams = 16;
constexpr BYTE kMaxUsageIndex = 15;
constexpr GLuint kMaxInputs = 16;  // GL's guaranteed number of vertex attributes
// With 16-bit indices, a 1000-byte buffer holds 500 indices and so keeps two blocks of bounds, the
// second covering indices 256 to 499.
constexpr UINT kIndexBlock = 256;  // indices per block of the kept index ranges

// Starts at 1 so that serial 0 can stand for no buffer in SVertexArray.
uint64_t gNextSerial = 1;

// Clears errors left by earlier GL calls, so that the glGetError check after glBufferData reports
// only that call; at most 16 are read, so the loop always ends.
void DrainGLErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Indexed by the D3DDECLTYPE value, so the rows must stay in enum order from FLOAT1 to FLOAT16_4.
// Each row holds the GL component count, type, normalise flag and byte size. The D3DCOLOR row
// passes GL_BGRA as the size, so GL swaps the red and blue bytes as it reads.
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

// A type at or past D3DDECLTYPE_UNUSED reads the FLOAT4 row instead of indexing past the table;
// CVertexDeclaration::Create already refuses such types.
const SAttribFormat& AttribFormat(BYTE declType) {
  return kAttribFormats[declType < D3DDECLTYPE_UNUSED ? declType : BYTE(D3DDECLTYPE_FLOAT4)];
}

// ---- storage ---------------------------------------------------------------------------------

HRESULT CBufferStore::Create(CDevice* device, UINT length, DWORD usage, D3DPOOL pool) {
  // Checks run from cheapest to costliest, and each runs before anything is reserved, so an early
  // refusal needs no undoing.
  if (length == 0 || (usage & ~kBufferUsages)) return D3DERR_INVALIDCALL;
  // D3DPOOL_SYSTEMMEM and D3DPOOL_SCRATCH are refused.
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  // The runtime keeps no managed copy of data that is rewritten all the time.
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  // Tested before ReserveVideoMemory, so an oversized length changes no count.
  if (length > kMaxBufferBytes) return E_OUTOFMEMORY;

  // Only the default pool lives in video memory; managed buffers are paged in by the runtime.
  // Both survive a Reset here, as GL does not lose them. Direct3D wants default-pool resources
  // released before a Reset; the stand-in insists on it only under d3d9sim::SetStrictReset.
  const uint64_t video = pool == D3DPOOL_DEFAULT ? length : 0;
  // Managed buffers reserve 0 bytes, so only default-pool lengths are counted; a refusal is
  // returned unchanged.
  HRESULT result = ReserveVideoMemory(video);
  if (result != D3D_OK) return result;
  // The CPU copy starts as zeros, and the GL buffer is filled from it below, so the two copies
  // start out equal.
  try {
    m_Data.assign(length, 0);
  } catch (const std::bad_alloc&) {
    // Gives back the reservation taken above, so a failed allocation leaves the count as it was.
    FreeVideoMemory(video);
    return E_OUTOFMEMORY;
  }
  // Preset so that a device whose context cannot be made current fails the call and goes through
  // the cleanup below.
  result = D3DERR_INVALIDCALL;
  if (device->MakeCurrent()) {
    DrainGLErrors();
    // Binding through GL_COPY_WRITE_BUFFER leaves the array and element-array bindings alone; the
    // element-array binding belongs to whichever vertex array is bound.
    glGenBuffers(1, &m_iName);
    glBindBuffer(GL_COPY_WRITE_BUFFER, m_iName);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), m_Data.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // Any GL error at this point is reported as D3DERR_OUTOFVIDEOMEMORY.
    result = glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
    if (result != D3D_OK) {
      glDeleteBuffers(1, &m_iName);
      m_iName = 0;
    }
  }
  if (result != D3D_OK) {
    // Swapping with an empty vector frees the allocation, which clear would keep; Length() then
    // returns 0.
    std::vector<uint8_t>().swap(m_Data);
    FreeVideoMemory(video);
    return result;
  }
  // The device is recorded only on success. The destructor treats a null device as nothing to
  // free, so a store whose Create failed releases nothing twice.
  m_pDevice = device;
  // Each successful Create takes the next serial, so a GL name that is reused after deletion still
  // gets a new serial.
  m_iSerial = gNextSerial++;
  m_iUsage = usage;
  m_Pool = pool;
  // Kept so that the destructor frees exactly what Create reserved.
  m_iVideoMemory = video;
  return D3D_OK;
}

// The video memory is freed even when the context is gone.
CBufferStore::~CBufferStore() {
  if (!m_pDevice) return;
  // Without the window the GL buffer has gone with the context already.
  if (m_pDevice->MakeCurrent()) {
    // The device's GL wrapper is told first, because GL may hand the same name out again after
    // deletion.
    m_pDevice->GL().ForgetBuffer(m_iName);
    glDeleteBuffers(1, &m_iName);
  }
  FreeVideoMemory(m_iVideoMemory);
}

// One lock at a time: a second Lock before Unlock fails.
HRESULT CBufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags) {
  if (!data || m_bLocked) return D3DERR_INVALIDCALL;
  const UINT length = Length();
  // Comparing size with length - offset cannot overflow, since offset <= length by then. With
  // length 100 and offset 60, size 50 is refused because 50 > 40. Offset 100 with size 0 is
  // allowed and locks nothing.
  if (offset > length || size > length - offset) return D3DERR_INVALIDCALL;
  // Only dynamic buffers have fresh storage to hand out.
  if ((flags & D3DLOCK_DISCARD) && !(m_iUsage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
  // Discard and no-overwrite are promises about writing, which a read-only lock rules out.
  if ((flags & D3DLOCK_READONLY) && (flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE))) return D3DERR_INVALIDCALL;
  // Recorded only once every check has passed.
  gLastLockFlags = flags;
  m_bLocked = true;
  m_iLockOffset = offset;
  // Size 0 runs to the end: with length 100 and offset 60 the lock covers 40 bytes.
  m_iLockSize = size != 0 ? size : length - offset;
  m_iLockFlags = flags;
  *data = m_Data.data() + offset;
  return D3D_OK;
}

// Without a lock there is nothing to write back; the flag is cleared before the GL work, so a
// failed upload still ends the lock.
HRESULT CBufferStore::Unlock(UINT* writtenOffset, UINT* writtenSize) {
  if (!m_bLocked) return D3DERR_INVALIDCALL;
  m_bLocked = false;
  // A read-only lock reports 0 bytes written, so CIndexBuffer::Unlock rescans no blocks for it.
  const bool readOnly = (m_iLockFlags & D3DLOCK_READONLY) != 0;
  if (writtenOffset) *writtenOffset = m_iLockOffset;
  if (writtenSize) *writtenSize = readOnly ? 0 : m_iLockSize;
  // The CPU copy is what locks hand out; without a context nothing draws from the GL copy.
  if (readOnly || !m_pDevice->MakeCurrent()) return D3D_OK;

  // The same bind target as in Create, for the same reason.
  glBindBuffer(GL_COPY_WRITE_BUFFER, m_iName);
  // Orphaning gives fresh storage at once; draws still reading the old one keep it until done.
  if (m_iLockFlags & D3DLOCK_DISCARD)
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(Length()), nullptr, GL_DYNAMIC_DRAW);
  // A lock at the very end of the buffer has size 0 and nothing to copy.
  if (m_iLockSize != 0) {
    const uint8_t* source = m_Data.data() + m_iLockOffset;
    bool written = false;
    // Unsynchronised mapping skips waiting for draws in flight; invalidating the range lets GL
    // drop its old bytes.
    if (m_iLockFlags & D3DLOCK_NOOVERWRITE) {
      // The caller promised to leave alone what pending draws read, so there is nothing to wait for.
      void* target = glMapBufferRange(GL_COPY_WRITE_BUFFER, GLintptr(m_iLockOffset), GLsizeiptr(m_iLockSize),
                                      GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
      if (target) {
        std::memcpy(target, source, m_iLockSize);
        // GL_FALSE from glUnmapBuffer means the mapped bytes were lost, so the copy counts as not
        // written and the fallback below runs.
        written = glUnmapBuffer(GL_COPY_WRITE_BUFFER) == GL_TRUE;
      }
    }
    // The fallback path, also used when mapping fails: glBufferSubData is ordered after pending
    // draws.
    if (!written) glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(m_iLockOffset), GLsizeiptr(m_iLockSize), source);
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return D3D_OK;
}

// ---- vertex buffers ----------------------------------------------------------------------------

HRESULT CVertexBuffer::Create(CDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                              IDirect3DVertexBuffer9** buffer) {
  // Nothrow new turns a failed allocation into E_OUTOFMEMORY instead of an exception.
  CVertexBuffer* created = new (std::nothrow) CVertexBuffer(device);
  if (!created) return E_OUTOFMEMORY;
  const HRESULT result = created->m_Store.Create(device, length, usage, pool);
  if (result != D3D_OK) {
    // The destructor is private, so a half-made buffer goes through Release; its store, which
    // never got a device, frees nothing.
    created->Release();
    return result;
  }
  // The FVF is only stored for GetDesc; drawing reads the vertex declaration.
  created->m_iFVF = fvf;
  // Counted only after creation succeeds, so a failed buffer is never counted as default-pool.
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
  // Checked before any allocation, so a bad format costs nothing.
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  CIndexBuffer* created = new (std::nothrow) CIndexBuffer(device);
  if (!created) return E_OUTOFMEMORY;
  const HRESULT result = created->m_Store.Create(device, length, usage, pool);
  if (result != D3D_OK) {
    created->Release();
    return result;
  }
  created->m_Format = format;
  // A new buffer holds zeros.
  const size_t blocks = (created->IndexCount() + kIndexBlock - 1) / kIndexBlock;
  // The count rounds up, so trailing indices get a block: 500 indices give (500 + 255) / 256 = 2
  // blocks.
  created->m_BlockLowest.assign(blocks, 0);
  created->m_BlockHighest.assign(blocks, 0);
  if (pool == D3DPOOL_DEFAULT) created->CountAsDefaultPool();
  *buffer = created;
  return D3D_OK;
}

HRESULT CIndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
  return m_Store.Lock(offsetToLock, sizeToLock, data, flags);
}

// Only bytes that a non-read-only lock may have changed lead to a rescan.
HRESULT CIndexBuffer::Unlock() {
  UINT offset = 0, size = 0;
  const HRESULT result = m_Store.Unlock(&offset, &size);
  if (result == D3D_OK) UpdateRange(offset, size);
  return result;
}

// memcpy reads the index without needing an aligned address. i must be below IndexCount().
UINT CIndexBuffer::IndexAt(UINT i) const {
  const uint8_t* data = m_Store.Data() + size_t(i) * IndexSize();
  if (m_Format == D3DFMT_INDEX32) {
    uint32_t value;
    std::memcpy(&value, data, 4);
    return value;
  }
  uint16_t value;
  std::memcpy(&value, data, 2);
  return value;
}

// Whole blocks touched by the write are rescanned from the CPU copy. Example with 16-bit indices,
// offset 1000 and 600 bytes: first = 1000 / 2 / 256 = 1 and last = (1600 + 1) / 2 = 800, so blocks
// 1, 2 and 3 are rescanned, because 3 * 256 = 768 < 800 and 4 * 256 = 1024 is not.
void CIndexBuffer::UpdateRange(UINT byteOffset, UINT bytes) {
  if (bytes == 0) return;
  const UINT first = byteOffset / IndexSize() / kIndexBlock;
  // Rounding up counts an index that is only partly written; the cap stops trailing bytes that do
  // not make a whole index from reaching past IndexCount.
  const UINT last = std::min(IndexCount(), (byteOffset + bytes + IndexSize() - 1) / IndexSize());
  for (UINT block = first; block * kIndexBlock < last; ++block) {
    const UINT end = std::min(IndexCount(), (block + 1) * kIndexBlock);
    // Every block scanned here holds at least one index, since block * 256 < last <= IndexCount(),
    // so the starting low and high never survive.
    UINT low = ~0u, high = 0;
    for (UINT i = block * kIndexBlock; i < end; ++i) {
      const UINT index = IndexAt(i);
      low = std::min(low, index);
      high = std::max(high, index);
    }
    m_BlockLowest[block] = low;
    m_BlockHighest[block] = high;
  }
}

// The block path takes the union of every block the run overlaps. For example, start 300 with
// count 100 reads only block 1, so the bounds cover indices 256 to 511.
void CIndexBuffer::IndexRange(UINT start, UINT count, bool exact, UINT* lowest, UINT* highest) const {
  UINT low = ~0u, high = 0;
  if (exact) {
    for (UINT i = start; i < start + count; ++i) {
      const UINT index = IndexAt(i);
      low = std::min(low, index);
      high = std::max(high, index);
    }
  } else {
    for (UINT block = start / kIndexBlock; block * kIndexBlock < start + count; ++block) {
      low = std::min(low, m_BlockLowest[block]);
      high = std::max(high, m_BlockHighest[block]);
    }
  }
  *lowest = low;
  *highest = high;
}

HRESULT CIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {m_Format, D3DRTYPE_INDEXBUFFER, m_Store.Usage(), m_Store.Pool(), m_Store.Length()};
  return D3D_OK;
}

// ---- vertex declarations -----------------------------------------------------------------------

HRESULT CVertexDeclaration::Create(CDevice* device, const D3DVERTEXELEMENT9* elements,
                                   IDirect3DVertexDeclaration9** declaration) {
  // Elements are copied up to the end marker, so the caller's array need not outlive the call.
  std::vector<D3DVERTEXELEMENT9> list;
  for (const D3DVERTEXELEMENT9* element = elements; element->Stream != kEndStream; ++element) {
    // Refused as soon as one element too many appears.
    if (list.size() == MAXD3DDECLLENGTH) return D3DERR_INVALIDCALL;
    const D3DVERTEXELEMENT9& e = *element;
    // A type below D3DDECLTYPE_UNUSED keeps AttribFormat inside its table, and a stream below 16
    // fits the stream masks of vertex arrays.
    if (e.Stream >= kMaxStreams || e.Type >= D3DDECLTYPE_UNUSED || e.Method != D3DDECLMETHOD_DEFAULT ||
        e.Usage > D3DDECLUSAGE_SAMPLE || e.UsageIndex > kMaxUsageIndex || e.Offset % 4 != 0)
      return D3DERR_INVALIDCALL;
    // Inputs are matched by semantic and Find returns the first match, so a second TEXCOORD with
    // index 0 could never be read; such a declaration is refused.
    for (const D3DVERTEXELEMENT9& seen : list)
      if (seen.Usage == e.Usage && seen.UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
    list.push_back(e);
  }
  // The object is made only after every element has passed, so a refusal needs no cleanup.
  CVertexDeclaration* created = new (std::nothrow) CVertexDeclaration(device);
  if (!created) return E_OUTOFMEMORY;
  created->m_Elements = std::move(list);
  // A declaration counts as transformed when it has POSITIONT with usage index 0.
  created->m_bTransformed = created->Find(D3DDECLUSAGE_POSITIONT, 0) != nullptr;
  *declaration = created;
  return D3D_OK;
}

CVertexDeclaration::~CVertexDeclaration() {
  // No arrays means nothing to delete; without a context the arrays have gone with it.
  if (m_Arrays.empty() || !Device()->MakeCurrent()) return;  // gone with the context otherwise
  for (SVertexArray& array : m_Arrays) {
    Device()->GL().ForgetVertexArray(array.name);
    glDeleteVertexArrays(1, &array.name);
  }
}

// Arrays are looked up by the layout's address, which works because each distinct layout is kept
// once per device.
SVertexArray& CVertexDeclaration::ArrayFor(const SInputLayout& layout) {
  for (SVertexArray& array : m_Arrays)
    if (array.layout == &layout) return array;
  SVertexArray array;
  array.layout = &layout;
  uint32_t fed = 0;  // locations with an element (two semantics may share one, as positions do)
  for (const SInputLayout::SInput& input : layout.inputs) {
    // Each location goes to the first input, in layout order, that has an element; later inputs at
    // the same location, and locations 16 or higher, are skipped.
    const D3DVERTEXELEMENT9* e = Find(input.usage, input.usageIndex);
    if (input.location >= kMaxInputs || (fed & (1u << input.location))) continue;
    if (!e) continue;
    fed |= 1u << input.location;
    array.attributes.push_back({input.location, e, input.integer});
    array.streams |= 1u << e->Stream;
  }
  // Locations with no element take the first input at that location as their fallback, each
  // location once.
  for (const SInputLayout::SInput& input : layout.inputs)
    if (input.location < kMaxInputs && !(fed & (1u << input.location))) {
      fed |= 1u << input.location;
      array.unfed.push_back(&input);
    }
  glGenVertexArrays(1, &array.name);
  // The array is bound through the device's GL wrapper and is left bound when this returns.
  Device()->GL().BindVertexArray(array.name);
  // Only fed locations are enabled; unfed ones stay disabled, so GL gives them a constant
  // attribute value instead of reading a buffer.
  for (const SVertexArray::SAttribute& attribute : array.attributes) glEnableVertexAttribArray(attribute.location);
  // The returned reference points into m_Arrays, so a later ArrayFor call that grows the vector
  // makes earlier references invalid.
  m_Arrays.push_back(array);
  return m_Arrays.back();
}

// With 3 elements, needed is 4. A *count of 2 copies the first two elements without the end marker
// and still sets *count to 4; null elements only reports 4.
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

// The returned pointer stays valid for the declaration's life, because m_Elements is never changed
// after Create.
const D3DVERTEXELEMENT9* CVertexDeclaration::Find(BYTE usage, BYTE usageIndex) const {
  for (const D3DVERTEXELEMENT9& e : m_Elements)
    if (e.Usage == usage && e.UsageIndex == usageIndex) return &e;
  return nullptr;
}

// ---- the device's vertex state -----------------------------------------------------------------

CDevice::SVertexState& CDevice::VertexState() {
  // Made on first use, so a device that never touches vertex data never allocates this state.
  if (!m_pVertexState) m_pVertexState.reset(new SVertexState);
  return *m_pVertexState;
}

void CDevice::SVertexStateDeleter::operator()(SVertexState* state) const {
  // The device dropped its bindings first; the GL objects have gone with its context.
  delete state;
}

// A device whose vertex state was never made has nothing to clear.
void CDevice::ResetVertexState() {
  // Reset leaves nothing bound, as every other state goes back to its default.
  if (!m_pVertexState) return;
  SVertexState& state = *m_pVertexState;
  // Every binding is cleared through Rebind, as the setters clear theirs, and the stream offsets
  // and strides go back to 0.
  for (SVertexState::SStream& stream : state.streams) {
    Rebind(&stream.buffer, static_cast<CVertexBuffer*>(nullptr));
    stream.offset = stream.stride = 0;
  }
  Rebind(&state.indices, static_cast<CIndexBuffer*>(nullptr));
  Rebind(&state.declaration, static_cast<CVertexDeclaration*>(nullptr));
}

// A stream number of 16 or more returns null and leaves *offset and *stride as they were.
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

// ---- creation and bindings ---------------------------------------------------------------------

HRESULT CDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                    IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
  // Shared handles belong to Direct3D 9Ex.
  if (!vertexBuffer || sharedHandle) return D3DERR_INVALIDCALL;
  *vertexBuffer = nullptr;
  // When TakeFault reports a fault for this call, that result is returned and no buffer is made;
  // the output stays null.
  HRESULT fault;
  if (TakeFault(d3d9sim::ECall::kCreateVertexBuffer, &fault)) return fault;
  return CVertexBuffer::Create(this, length, usage, fvf, pool, vertexBuffer);
}

HRESULT CDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                   IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) {
  if (!indexBuffer || sharedHandle) return D3DERR_INVALIDCALL;
  *indexBuffer = nullptr;
  // As in CreateVertexBuffer: a fault reported for this call is returned in place of creating.
  HRESULT fault;
  if (TakeFault(d3d9sim::ECall::kCreateIndexBuffer, &fault)) return fault;
  return CIndexBuffer::Create(this, length, usage, format, pool, indexBuffer);
}

// Unlike the buffer calls, this call has no fault check.
HRESULT CDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
  if (!elements || !declaration) return D3DERR_INVALIDCALL;
  *declaration = nullptr;
  return CVertexDeclaration::Create(this, elements, declaration);
}

// A null buffer unbinds the stream and skips the checks, but its offset and stride are still
// stored. The stride limit is MaxStreamStride from the caps of the device's type, and the offset
// must be a multiple of 4.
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
  // A buffer made by another device is refused; null unbinds the indices.
  if (buffer && buffer->Device() != this) return D3DERR_INVALIDCALL;
  Rebind(&VertexState().indices, buffer);
  return D3D_OK;
}

HRESULT CDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  CVertexDeclaration* own = static_cast<CVertexDeclaration*>(declaration);
  // Declarations are tied to the device that made them, as buffers are.
  if (own && own->Device() != this) return D3DERR_INVALIDCALL;
  Rebind(&VertexState().declaration, own);
  return D3D_OK;
}

} // namespace d3d9impl
