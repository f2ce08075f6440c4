/*
 * Wraps a Direct3D 9 index buffer for the generic buffer base. The constructor only records the
 * device; AllocateResources creates the Direct3D buffer, with a pool and index format taken from
 * the caps and data type, and ReleaseResources drops it. Plain locks go through LockElements,
 * which turns an element range into a byte range for LockBytes. Dynamic buffers instead append
 * through DynamicWriteLock and DynamicUnlock, which keep a running write position and discard the
 * contents when the end is reached. Every Direct3D result passes through Keep, so gLastD3DResult
 * holds the latest one.
 */
#include "CIndexBufferDX.h"

#include <climits>

#include "CRenderDeviceDX.h"
#include "Common.h"

namespace nox {

namespace {

// Stores the result globally before returning it, so a caller can test it now and the last
// Direct3D result can still be read later.
HRESULT Keep(HRESULT hResult) {
  gLastD3DResult = hResult;
  return hResult;
}

} // namespace

// Creates no Direct3D resource: AllocateResources must run before any lock. The managed pool set
// here is replaced by the pool chosen at allocation.
CIndexBufferDX::CIndexBufferDX(IDirect3DDevice9* pDevice, uint32_t iCaps, const TMeshDataStruct& dataType,
                               uint32_t iNumElements)
    : CBuffer(iCaps, dataType, iNumElements), m_bAllocated(false), m_iDynamicPosition(0), m_pDevice(pDevice),
      m_Pool(D3DPOOL_MANAGED), m_pBuffer(nullptr) {
  NOX_GUARD
  if (!pDevice) NOX_RAISE("Invalid Direct3D device");
  NOX_GUARD_END("nox::CIndexBufferDX::CIndexBufferDX")
}

// Sub-buffers are deleted first, then the Direct3D buffer, which is released only if one was
// allocated.
CIndexBufferDX::~CIndexBufferDX() noexcept(false) {
  NOX_GUARD
  DeleteSubBuffers();
  if (m_bAllocated) ReleaseResources();
  NOX_GUARD_END("nox::CIndexBufferDX::~CIndexBufferDX")
}

int32_t CIndexBufferDX::AllocateResources() {
  NOX_GUARD
  if (m_bAllocated) NOX_RAISE("Buffer is already allocated");
  DWORD iUsage = 0;
  // D3DUSAGE_DYNAMIC is not allowed in the managed pool, so dynamic buffers go to the default pool
  // while static ones stay managed.
  if (m_iCaps & kDynamic) iUsage |= D3DUSAGE_DYNAMIC;
  if (m_iCaps & kWriteOnly) iUsage |= D3DUSAGE_WRITEONLY;
  const D3DPOOL pool = (m_iCaps & kDynamic) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  // Only the first element of the data type decides the format, which is either 16-bit or 32-bit
  // indices; anything else raises.
  if (!m_DataType.empty() && m_DataType[0].type == kTypeIndex16) format = D3DFMT_INDEX16;
  else if (!m_DataType.empty() && m_DataType[0].type == kTypeIndex32) format = D3DFMT_INDEX32;
  else NOX_RAISE("Invalid index buffer data syntax");
  // The size is computed in 64 bits so it cannot wrap. For example, 2^30 elements of 4 bytes make
  // 2^32 bytes, which is above UINT_MAX and returns 22 instead.
  const uint64_t iLength = uint64_t(m_iNumElements) * m_iElementSize;
  if (iLength > UINT_MAX) return 22;
  IDirect3DIndexBuffer9* pBuffer = nullptr;
  const HRESULT hResult = Keep(m_pDevice->CreateIndexBuffer(UINT(iLength), iUsage, format, pool, &pBuffer, nullptr));
  if (FAILED(hResult)) {
    // Out of system memory returns 22 and out of video memory returns 23; any other creation
    // failure raises.
    if (hResult == E_OUTOFMEMORY) return 22;
    if (hResult == D3DERR_OUTOFVIDEOMEMORY) return 23;
    NOX_RAISE("Invalid call to CreateIndexBuffer");
  }
  // State changes only after a successful creation, so a failed allocation leaves the object
  // unallocated and it can be tried again.
  m_pBuffer = pBuffer;
  m_Pool = pool;
  m_iDynamicPosition = 0;
  m_bAllocated = true;
  return 0;
  NOX_GUARD_END("nox::CIndexBufferDX::AllocateResources")
}

void CIndexBufferDX::ReleaseResources() {
  NOX_GUARD
  if (!m_bAllocated) NOX_RAISE("Buffer is not allocated");
  // This buffer must hold the last reference; a count above zero after Release raises.
  if (m_pBuffer->Release() != 0) NOX_RAISE("D3D index buffer has reference on destruction");
  m_pBuffer = nullptr;
  m_bAllocated = false;
  NOX_GUARD_END("nox::CIndexBufferDX::ReleaseResources")
}

void* CIndexBufferDX::LockBytes(uint32_t iOffset, uint32_t iSize, DWORD iFlags) {
  NOX_GUARD
  void* pData = nullptr;
  if (FAILED(Keep(m_pBuffer->Lock(iOffset, iSize, &pData, iFlags)))) NOX_RAISE("Failure locking index buffer");
  return pData;
  NOX_GUARD_END("nox::CIndexBufferDX::LockBytes")
}

void* CIndexBufferDX::LockElements(uint32_t iFirst, uint32_t iCount, DWORD iFlags) {
  NOX_GUARD
  if (iFirst >= m_iNumElements) NOX_RAISE("Invalid first element parameter");
  if (uint64_t(iFirst) + iCount > m_iNumElements) NOX_RAISE("Invalid number of elements parameter");
  if (!m_bAllocated) NOX_RAISE("Cannot lock unallocated buffer");
  const uint32_t iElements = iCount != 0 ? iCount : m_iNumElements - iFirst;
  return LockBytes(iFirst * m_iElementSize, iElements * m_iElementSize, iFlags);
  NOX_GUARD_END("nox::CIndexBufferDX::LockElements")
}

void* CIndexBufferDX::Lock(uint32_t iFirst, uint32_t iCount) {
  NOX_GUARD
  return LockElements(iFirst, iCount, D3DLOCK_NOSYSLOCK);
  NOX_GUARD_END("nox::CIndexBufferDX::Lock")
}

const void* CIndexBufferDX::ReadLock(uint32_t iFirst, uint32_t iCount) {
  NOX_GUARD
  return LockElements(iFirst, iCount, D3DLOCK_NOSYSLOCK | D3DLOCK_READONLY);
  NOX_GUARD_END("nox::CIndexBufferDX::ReadLock")
}

void CIndexBufferDX::Unlock() {
  NOX_GUARD
  if (!m_pBuffer || FAILED(Keep(m_pBuffer->Unlock()))) NOX_RAISE("Failure unlocking index buffer");
  NOX_GUARD_END("nox::CIndexBufferDX::Unlock")
}

// With 100 elements, a position of 90 and iCount 20, the request does not fit. It then discards
// and writes from 0, or returns null when bAllowDiscard is false. A request that fits locks with
// NOOVERWRITE just past the elements already written.
void* CIndexBufferDX::DynamicWriteLock(uint32_t iCount, bool bAllowDiscard) {
  NOX_GUARD
  if (!(m_iCaps & kDynamic)) NOX_RAISE("Attempt to dynamically lock a static buffer");
  if (iCount > m_iNumElements) NOX_RAISE("Invalid number of elements parameter");
  if (!m_bAllocated) NOX_RAISE("Cannot lock unallocated buffer");
  if (uint64_t(m_iDynamicPosition) + iCount > m_iNumElements) {
    if (!bAllowDiscard) return nullptr;
    void* pData = LockBytes(0, iCount * m_iElementSize, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
    // The position restarts here; DynamicUnlock then advances it only by what the caller reports
    // using.
    m_iDynamicPosition = 0;
    return pData;
  }
  return LockBytes(m_iDynamicPosition * m_iElementSize, iCount * m_iElementSize,
                   D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK);
  NOX_GUARD_END("nox::CIndexBufferDX::DynamicWriteLock")
}

void CIndexBufferDX::DynamicUnlock(uint32_t iElementsUsed) {
  NOX_GUARD
  if (uint64_t(m_iDynamicPosition) + iElementsUsed > m_iNumElements) NOX_RAISE("Invalid elements used parameter");
  // Unlocking an index buffer that was never allocated fails like any other failed unlock.
  if (!m_pBuffer || FAILED(Keep(m_pBuffer->Unlock()))) NOX_RAISE("Failure unlocking index buffer");
  m_iDynamicPosition += iElementsUsed;
  NOX_GUARD_END("nox::CIndexBufferDX::DynamicUnlock")
}

void CIndexBufferDX::UseAsDataSource(uint32_t, uint32_t iStride, uint32_t) {
  NOX_GUARD
  // Direct3D has one index stream and no index offset: draws reach sub-buffers by start index.
  if (iStride != m_iElementSize && iStride != kDefaultStride)
    NOX_RAISE("Must use default stride (1 element) for index buffers in DirectX");
  Keep(m_pDevice->SetIndices(m_pBuffer));
  NOX_GUARD_END("nox::CIndexBufferDX::UseAsDataSource")
}

bool CIndexBufferDX::CanHoldSubBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iCount) {
  NOX_GUARD
  if (dataType.size() != 1 || m_DataType.empty() || dataType[0].type != m_DataType[0].type ||
      dataType[0].usage != m_DataType[0].usage)
    return false;
  // A sub-buffer fits if the unused elements can hold it, or if the total stays within
  // kMaxIndexRootBytes. The caps must match exactly.
  const bool bFits = m_iNumElements - m_iUsedElements >= iCount ||
                     (uint64_t(m_iUsedElements) + iCount) * m_iElementSize <= kMaxIndexRootBytes;
  return bFits && iCaps == m_iCaps;
  NOX_GUARD_END("nox::CIndexBufferDX::CanHoldSubBuffer")
}

// Index buffers take the requested layout and count unchanged.
void CIndexBufferDX::GeneraliseSpec(uint32_t, const TMeshDataStruct& dataType, uint32_t iNumElements,
                                    TMeshDataStruct* pGeneralised, uint32_t* pNumElements) {
  NOX_GUARD
  if (!pGeneralised || !pNumElements) NOX_RAISE("Invalid parameter");
  *pGeneralised = dataType;
  *pNumElements = iNumElements;
  NOX_GUARD_END("nox::CIndexBufferDX::GeneraliseSpec")
}

} // namespace nox
