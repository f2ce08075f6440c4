/*
 * Wraps a Direct3D 9 vertex buffer as a root buffer. The constructor derives the FVF from the data
 * layout. AllocateResources creates the device buffer and ReleaseResources drops it. Plain locks
 * go through the range checks of LockElements, then LockBytes. The dynamic pair appends behind
 * m_iDynamicPosition: DynamicUnlock advances it and a discard resets it to 0. Each device call's
 * result is stored in gLastD3DResult through Keep.
 */
#include "CVertexBufferDX.h"

#include <climits>

#include "CRenderDeviceDX.h"
#include "Common.h"

namespace nox {

namespace {

// Records the result and passes it on, so a device call can be wrapped where it stands.
HRESULT Keep(HRESULT hResult) {
  gLastD3DResult = hResult;
  return hResult;
}

} // namespace

CVertexBufferDX::CVertexBufferDX(IDirect3DDevice9* pDevice, uint32_t iCaps, const TMeshDataStruct& dataType,
                                 uint32_t iNumElements)
    : CBuffer(iCaps, dataType, iNumElements), m_bAllocated(false), m_iDynamicPosition(0), m_pDevice(pDevice),
      m_Pool(D3DPOOL_MANAGED), m_pBuffer(nullptr), m_iFVF(0) {
  NOX_GUARD
  if (!pDevice) NOX_RAISE("Invalid Direct3D device");
  m_iFVF = FVFFromDataStruct(m_DataType);
  NOX_GUARD_END("nox::CVertexBufferDX::CVertexBufferDX")
}

CVertexBufferDX::~CVertexBufferDX() noexcept(false) {
  NOX_GUARD
  DeleteSubBuffers();
  // Only an allocated buffer is released, because ReleaseResources raises otherwise.
  if (m_bAllocated) ReleaseResources();
  NOX_GUARD_END("nox::CVertexBufferDX::~CVertexBufferDX")
}

int32_t CVertexBufferDX::AllocateResources() {
  NOX_GUARD
  if (m_bAllocated) NOX_RAISE("Buffer is already allocated");
  DWORD iUsage = 0;
  if (m_iCaps & kDynamic) iUsage |= D3DUSAGE_DYNAMIC;
  if (m_iCaps & kWriteOnly) iUsage |= D3DUSAGE_WRITEONLY;
  // Dynamic data is rewritten every frame: no managed copy for it.
  const D3DPOOL pool = (m_iCaps & kDynamic) ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
  // The length is computed in 64 bits so it cannot wrap. For example, 2^20 elements of 8192 bytes
  // is 2^33 bytes, which is over UINT_MAX and is reported as 22 instead of being truncated.
  const uint64_t iLength = uint64_t(m_iNumElements) * m_iElementSize;
  if (iLength > UINT_MAX) return 22;
  IDirect3DVertexBuffer9* pBuffer = nullptr;
  const HRESULT hResult = Keep(m_pDevice->CreateVertexBuffer(UINT(iLength), iUsage, m_iFVF, pool, &pBuffer, nullptr));
  if (FAILED(hResult)) {
    // Memory shortages come back as codes the caller can act on; any other failure raises.
    if (hResult == E_OUTOFMEMORY) return 22;
    if (hResult == D3DERR_OUTOFVIDEOMEMORY) return 23;
    NOX_RAISE("Invalid call to CreateVertexBuffer");
  }
  // State changes only after a successful create, so a failed one leaves the buffer unallocated.
  m_pBuffer = pBuffer;
  m_Pool = pool;
  m_iDynamicPosition = 0;
  m_bAllocated = true;
  return 0;
  NOX_GUARD_END("nox::CVertexBufferDX::AllocateResources")
}

void CVertexBufferDX::ReleaseResources() {
  NOX_GUARD
  if (!m_bAllocated) NOX_RAISE("Buffer is not allocated");
  // This must drop the last reference; if anything else still holds the buffer, it raises.
  if (m_pBuffer->Release() != 0) NOX_RAISE("D3D vertex buffer has reference on destruction");
  m_pBuffer = nullptr;
  m_bAllocated = false;
  NOX_GUARD_END("nox::CVertexBufferDX::ReleaseResources")
}

void* CVertexBufferDX::LockBytes(uint32_t iOffset, uint32_t iSize, DWORD iFlags) {
  NOX_GUARD
  void* pData = nullptr;
  if (FAILED(Keep(m_pBuffer->Lock(iOffset, iSize, &pData, iFlags)))) NOX_RAISE("Failure locking vertex buffer");
  return pData;
  NOX_GUARD_END("nox::CVertexBufferDX::LockBytes")
}

void* CVertexBufferDX::LockElements(uint32_t iFirst, uint32_t iCount, DWORD iFlags) {
  NOX_GUARD
  if (iFirst >= m_iNumElements) NOX_RAISE("Invalid first element parameter");
  // The sum is taken in 64 bits so it cannot wrap. With 10 elements, first 8 and count 3 give 11,
  // which is over 10, so it raises.
  if (uint64_t(iFirst) + iCount > m_iNumElements) NOX_RAISE("Invalid number of elements parameter");
  if (!m_bAllocated) NOX_RAISE("Cannot lock unallocated buffer");
  // A count of 0 reaches the end: first 4 of 10 elements locks 6.
  const uint32_t iElements = iCount != 0 ? iCount : m_iNumElements - iFirst;
  return LockBytes(iFirst * m_iElementSize, iElements * m_iElementSize, iFlags);
  NOX_GUARD_END("nox::CVertexBufferDX::LockElements")
}

void* CVertexBufferDX::Lock(uint32_t iFirst, uint32_t iCount) {
  NOX_GUARD
  return LockElements(iFirst, iCount, D3DLOCK_NOSYSLOCK);
  NOX_GUARD_END("nox::CVertexBufferDX::Lock")
}

const void* CVertexBufferDX::ReadLock(uint32_t iFirst, uint32_t iCount) {
  NOX_GUARD
  return LockElements(iFirst, iCount, D3DLOCK_NOSYSLOCK | D3DLOCK_READONLY);
  NOX_GUARD_END("nox::CVertexBufferDX::ReadLock")
}

void CVertexBufferDX::Unlock() {
  NOX_GUARD
  if (!m_pBuffer || FAILED(Keep(m_pBuffer->Unlock()))) NOX_RAISE("Failure unlocking vertex buffer");
  NOX_GUARD_END("nox::CVertexBufferDX::Unlock")
}

void* CVertexBufferDX::DynamicWriteLock(uint32_t iCount, bool bAllowDiscard) {
  NOX_GUARD
  if (!(m_iCaps & kDynamic)) NOX_RAISE("Attempt to dynamically lock a static buffer");
  if (iCount > m_iNumElements) NOX_RAISE("Invalid number of elements parameter");
  if (!m_bAllocated) NOX_RAISE("Cannot lock unallocated buffer");
  // With 100 elements, position 90 and a count of 20, the sum is 110, which does not fit. The call
  // then returns null or, if allowed, discards and writes from element 0.
  if (uint64_t(m_iDynamicPosition) + iCount > m_iNumElements) {
    if (!bAllowDiscard) return nullptr;
    // Start again in fresh storage rather than wait for draws still reading the old data.
    void* pData = LockBytes(0, iCount * m_iElementSize, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK);
    // After a discard the write starts at 0, and DynamicUnlock advances from there.
    m_iDynamicPosition = 0;
    return pData;
  }
  // Behind everything written since the last discard: nothing a pending draw reads is touched.
  return LockBytes(m_iDynamicPosition * m_iElementSize, iCount * m_iElementSize,
                   D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK);
  NOX_GUARD_END("nox::CVertexBufferDX::DynamicWriteLock")
}

void CVertexBufferDX::DynamicUnlock(uint32_t iElementsUsed) {
  NOX_GUARD
  if (uint64_t(m_iDynamicPosition) + iElementsUsed > m_iNumElements) NOX_RAISE("Invalid elements used parameter");
  if (!m_bAllocated) NOX_RAISE("Cannot lock unallocated buffer");
  if (FAILED(Keep(m_pBuffer->Unlock()))) NOX_RAISE("Failure unlocking vertex buffer");
  // The count used may be below the count locked; only the used elements are skipped by the next
  // append.
  m_iDynamicPosition += iElementsUsed;
  NOX_GUARD_END("nox::CVertexBufferDX::DynamicUnlock")
}

void CVertexBufferDX::UseAsDataSource(uint32_t iStream, uint32_t iStride, uint32_t) {
  NOX_GUARD
  // Sub-buffers are reached through the base vertex index of the draw, so the offset stays 0.
  Keep(m_pDevice->SetStreamSource(iStream, m_pBuffer, 0, iStride == kDefaultStride ? m_iElementSize : iStride));
  NOX_GUARD_END("nox::CVertexBufferDX::UseAsDataSource")
}

bool CVertexBufferDX::CanHoldSubBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iCount) {
  NOX_GUARD
  if (MeshDataStructSize(dataType) != m_iElementSize) return false;
  // The sub-buffer fits if there are enough free elements, or if the root may grow to hold it
  // within kMaxVertexRootBytes. For example, with 32-byte elements, 100000 used plus 20000 gives
  // 3840000 bytes, which is within 4194304. The caps must then match exactly.
  const bool bFits = m_iNumElements - m_iUsedElements >= iCount ||
                     (uint64_t(m_iUsedElements) + iCount) * m_iElementSize <= kMaxVertexRootBytes;
  return bFits && iCaps == m_iCaps;
  NOX_GUARD_END("nox::CVertexBufferDX::CanHoldSubBuffer")
}

void CVertexBufferDX::GeneraliseSpec(uint32_t, const TMeshDataStruct& dataType, uint32_t iNumElements,
                                     TMeshDataStruct* pGeneralised, uint32_t* pNumElements) {
  NOX_GUARD
  if (!pGeneralised || !pNumElements) NOX_RAISE("Invalid parameter");
  // One generic field per 4 bytes, with the remainder dropped: 36 and 38 bytes both give 9 fields.
  pGeneralised->assign(MeshDataStructSize(dataType) / 4, SMeshDataType{kTypeGeneric, kUsageGeneric});
  *pNumElements = iNumElements;
  NOX_GUARD_END("nox::CVertexBufferDX::GeneraliseSpec")
}

} // namespace nox
