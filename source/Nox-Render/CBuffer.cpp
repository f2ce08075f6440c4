/*
 * Implements the buffer tree. A root owns its sub-buffers and lays them out one after another in
 * its own element units, tracked by m_iUsedElements. A sub-buffer has no storage of its own: it
 * turns its element range into the parent's units and forwards allocation, locking and binding to
 * the parent, up to the root. Adding a sub-buffer may grow the root through Resize. Deleting one
 * slides the later sub-buffers down over the hole and updates their offsets, and the offsets of
 * every buffer nested below them.
 */
#include "CBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "Common.h"

namespace nox {

namespace {

// Elements of one size per element of another; never 0, so that placement always advances.
uint32_t ElementRatio(uint32_t iSize, uint32_t iUnitSize) {
  // Example: a 32-byte element over 4-byte units gives 8; a 2-byte element over 4-byte units gives
  // 0, which is raised to 1; a unit size of 0 also gives 1.
  return iUnitSize == 0 ? 1 : std::max<uint32_t>(1, iSize / iUnitSize);
}

// Computed in 64 bits so that values near UINT32_MAX do not wrap; iMultiple must not be 0, which
// ElementRatio guarantees. Example: RoundUp(10, 4) = 12.
uint32_t RoundUp(uint32_t iValue, uint32_t iMultiple) {
  return uint32_t((uint64_t(iValue) + iMultiple - 1) / iMultiple * iMultiple);
}

} // namespace

CBuffer::CBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements)
    : m_iCaps(iCaps), m_DataType(dataType), m_iElementSize(0), m_iNumElements(iNumElements), m_pParent(nullptr),
      m_iOffset(0), m_iRootOffset(0), m_iUsedElements(0) {
  // The element size comes from the layout's description and is the unit for every count and
  // offset of this buffer.
  NOX_GUARD
  m_iElementSize = MeshDataStructSize(m_DataType);
  NOX_GUARD_END("nox::CBuffer::CBuffer")
}

CBuffer::CBuffer(CBuffer* pParent, uint32_t iOffset, const TMeshDataStruct& dataType, uint32_t iNumElements)
    : m_iCaps(0), m_DataType(dataType), m_iElementSize(0), m_iNumElements(iNumElements), m_pParent(pParent),
      m_iOffset(iOffset), m_iRootOffset(0), m_iUsedElements(0) {
  NOX_GUARD
  if (!pParent) NOX_RAISE("Invalid parent buffer");
  // Sub-buffers inherit the caps of the parent rather than taking their own.
  m_iCaps = pParent->GetCaps();
  m_iElementSize = MeshDataStructSize(m_DataType);
  // The root offset is the sum of the offsets along the chain of parents, so nested sub-buffers
  // are addressed directly in the root.
  m_iRootOffset = pParent->GetRootOffset() + iOffset;
  NOX_GUARD_END("nox::CBuffer::CBuffer")
}

CBuffer::~CBuffer() noexcept(false) {
  NOX_GUARD
  DeleteSubBuffers();
  NOX_GUARD_END("nox::CBuffer::~CBuffer")
}

void CBuffer::DeleteSubBuffers() {
  NOX_GUARD
  for (CBuffer* pSubBuffer : m_SubBuffers) delete pSubBuffer;
  // Cleared so that a later call, or the destructor after a root's own call, does not delete the
  // same pointers twice.
  m_SubBuffers.clear();
  NOX_GUARD_END("nox::CBuffer::DeleteSubBuffers")
}

IBuffer* CBuffer::GetRootBuffer() {
  NOX_GUARD
  return m_pParent ? m_pParent->GetRootBuffer() : this;
  NOX_GUARD_END("nox::CBuffer::GetRootBuffer")
}

// ---- forwarded to the root ---------------------------------------------------------------------

bool CBuffer::IsAllocated() {
  NOX_GUARD
  if (!m_pParent) NOX_RAISE("Cannot use CBuffer for root buffers");
  // Allocation is a property of the root's storage, so every buffer below the root reports the
  // same state.
  return m_pParent->IsAllocated();
  NOX_GUARD_END("nox::CBuffer::IsAllocated")
}

int32_t CBuffer::AllocateResources() {
  NOX_GUARD
  if (!m_pParent) NOX_RAISE("Cannot use CBuffer for root buffers");
  return m_pParent->AllocateResources();
  NOX_GUARD_END("nox::CBuffer::AllocateResources")
}

void CBuffer::ReleaseResources() {
  NOX_GUARD
  if (!m_pParent) NOX_RAISE("Cannot use generic CBuffer for root buffers");
  m_pParent->ReleaseResources();
  NOX_GUARD_END("nox::CBuffer::ReleaseResources")
}

void* CBuffer::Lock(uint32_t iFirst, uint32_t iCount) {
  NOX_GUARD
  if (!m_pParent) NOX_RAISE("Cannot use generic CBuffer for root buffers");
  // The range is given in this buffer's elements and converted to parent elements. Example:
  // element size 32, parent element size 4, offset 3, iFirst 1 gives ratio 8, so the parent locks
  // from element 32 for iCount * 8 elements.
  const uint32_t iRatio = ElementRatio(m_iElementSize, m_pParent->GetElementSize());
  return m_pParent->Lock((iFirst + m_iOffset) * iRatio, iCount * iRatio);
  NOX_GUARD_END("nox::CBuffer::Lock")
}

const void* CBuffer::ReadLock(uint32_t iFirst, uint32_t iCount) {
  NOX_GUARD
  if (!m_pParent) NOX_RAISE("Cannot use generic CBuffer for root buffers");
  const uint32_t iRatio = ElementRatio(m_iElementSize, m_pParent->GetElementSize());
  return m_pParent->ReadLock((iFirst + m_iOffset) * iRatio, iCount * iRatio);
  NOX_GUARD_END("nox::CBuffer::ReadLock")
}

void CBuffer::Unlock() {
  NOX_GUARD
  if (!m_pParent) NOX_RAISE("Cannot use generic CBuffer for root buffers");
  m_pParent->Unlock();
  NOX_GUARD_END("nox::CBuffer::Unlock")
}

// Only a root manages the rotating space that dynamic locks hand out, so a sub-buffer refuses both
// dynamic calls.
void* CBuffer::DynamicWriteLock(uint32_t, bool) {
  NOX_GUARD
  NOX_RAISE("Dynamic locks can only be used on root buffers");
  NOX_GUARD_END("nox::CBuffer::DynamicWriteLock")
}

void CBuffer::DynamicUnlock(uint32_t) {
  NOX_GUARD
  NOX_RAISE("Dynamic locks can only be used on root buffers");
  NOX_GUARD_END("nox::CBuffer::DynamicUnlock")
}

void CBuffer::UseAsDataSource(uint32_t iStream, uint32_t iStride, uint32_t iByteOffset) {
  NOX_GUARD
  if (!m_pParent) NOX_RAISE("Cannot use generic CBuffer for root buffers");
  // kDefaultStride means one of this buffer's own elements. The byte offset of this buffer within
  // the parent is added to the caller's offset.
  m_pParent->UseAsDataSource(iStream, iStride == kDefaultStride ? m_iElementSize : iStride,
                             iByteOffset + m_iOffset * m_iElementSize);
  NOX_GUARD_END("nox::CBuffer::UseAsDataSource")
}

bool CBuffer::CanHoldSubBuffer(uint32_t, const TMeshDataStruct&, uint32_t) {
  // The base class takes no sub-buffers, so AddSubBuffer on it always raises; roots that accept
  // sub-buffers override this.
  return false;
}

// ---- root operations ---------------------------------------------------------------------------

int32_t CBuffer::AddSubBuffer(const TMeshDataStruct& dataType, uint32_t iCount, IBuffer** ppBuffer,
                              bool bAllowResize) {
  NOX_GUARD
  if (!ppBuffer) NOX_RAISE("Invalid parameter");
  if (!CanHoldSubBuffer(m_iCaps, dataType, iCount)) NOX_RAISE("Sub-buffer cannot be held by this buffer");
  // Ratio of the new layout's element size to this root's element size, in root elements per
  // sub-buffer element.
  const uint32_t iRatio = ElementRatio(MeshDataStructSize(dataType), m_iElementSize);
  // The start is rounded to a multiple of the ratio so that the offset can be stored as a whole
  // number of the sub-buffer's elements. Example: 10 used, ratio 4, 5 elements requested gives
  // start 12, end 32 and offset 3.
  const uint64_t iStart = RoundUp(m_iUsedElements, iRatio);
  const uint64_t iEnd = iStart + uint64_t(iCount) * iRatio;
  if (iEnd > m_iNumElements) {
    // The end is held in 64 bits, so a range past UINT32_MAX is reported as 27 instead of
    // wrapping.
    if (!bAllowResize || iEnd > UINT32_MAX) return 27;
    const int32_t iResult = Resize(uint32_t(iEnd));
    if (iResult != 0) return iResult;
  }
  CBuffer* pSubBuffer = new CBuffer(this, uint32_t(iStart / iRatio), dataType, iCount);
  m_SubBuffers.push_back(pSubBuffer);
  // Any padding added by the rounding counts as used, so the next sub-buffer starts after this
  // one.
  m_iUsedElements = uint32_t(iEnd);
  *ppBuffer = pSubBuffer;
  return 0;
  NOX_GUARD_END("nox::CBuffer::AddSubBuffer")
}

int32_t CBuffer::DeleteSubBuffer(IBuffer* pBuffer, bool bCompact) {
  NOX_GUARD
  auto itSubBuffer = std::find(m_SubBuffers.begin(), m_SubBuffers.end(), pBuffer);
  // Code 2 tells the manager to try its next root.
  if (itSubBuffer == m_SubBuffers.end()) return 2;
  const size_t iIndex = size_t(itSubBuffer - m_SubBuffers.begin());

  uint32_t iFree = 0;
  // iFree is the end of the previous sub-buffer in root elements; with no previous sub-buffer, the
  // hole starts at 0.
  if (iIndex > 0 && m_iElementSize != 0) {
    const CBuffer* pPrevious = m_SubBuffers[iIndex - 1];
    iFree = uint32_t((uint64_t(pPrevious->GetOffset()) + pPrevious->GetNumElements()) * pPrevious->GetElementSize() /
                     m_iElementSize);
  }
  delete *itSubBuffer;
  m_SubBuffers.erase(itSubBuffer);

  // Only the sub-buffers behind the hole move; with none there, nothing is locked.
  const bool bMove = iIndex < m_SubBuffers.size() && m_iUsedElements > iFree && IsAllocated();
  // One lock covers everything from the hole to the end of the used range, and all moves happen
  // inside it.
  uint8_t* pData = bMove ? static_cast<uint8_t*>(Lock(iFree, m_iUsedElements - iFree)) : nullptr;
  uint32_t iCursor = iFree;
  // Sub-buffers are moved front to back. Each new start is at or below its old one, so memmove,
  // which handles the overlap, never writes over data it has not yet moved.
  for (size_t i = iIndex; i < m_SubBuffers.size(); ++i) {
    CBuffer* pSubBuffer = m_SubBuffers[i];
    const uint32_t iRatio = ElementRatio(pSubBuffer->GetElementSize(), m_iElementSize);
    const uint32_t iOldStart = pSubBuffer->GetOffset() * iRatio;
    // Each moved sub-buffer is aligned to its own element size again, just as AddSubBuffer aligned
    // it.
    const uint32_t iNewStart = RoundUp(iCursor, iRatio);
    const uint32_t iLength = pSubBuffer->GetNumElements() * iRatio;
    if (pData)
      std::memmove(pData + size_t(iNewStart - iFree) * m_iElementSize, pData + size_t(iOldStart - iFree) * m_iElementSize,
                   size_t(iLength) * m_iElementSize);
    // SetOffset also shifts the root offsets of buffers nested in the moved sub-buffer.
    pSubBuffer->SetOffset(iNewStart / iRatio);
    iCursor = iNewStart + iLength;
  }
  if (pData) Unlock();
  // The used range now ends after the last sub-buffer, or at the hole when nothing followed it.
  m_iUsedElements = iCursor;
  if (bCompact) Compact();
  return 0;
  NOX_GUARD_END("nox::CBuffer::DeleteSubBuffer")
}

int32_t CBuffer::Compact() {
  NOX_GUARD
  return Resize(m_iUsedElements);
  NOX_GUARD_END("nox::CBuffer::Compact")
}

int32_t CBuffer::Resize(uint32_t iCount) {
  NOX_GUARD
  if (iCount < m_iUsedElements) NOX_RAISE("Buffer cannot be smaller than contained sub-buffers");
  // With no storage on the device yet, only the count is recorded; the storage is made at that
  // size when it is next allocated.
  if (!IsAllocated()) {
    m_iNumElements = iCount;
    return 0;
  }
  // The device storage is made anew, so the contents wait in system memory meanwhile.
  const size_t iOldBytes = size_t(m_iNumElements) * m_iElementSize;
  std::unique_ptr<uint8_t[]> pSaved(new (std::nothrow) uint8_t[iOldBytes]);
  if (!pSaved) return 22;
  // ReadLock(0, 0) is read here as covering the whole buffer: the copy takes m_iNumElements
  // elements.
  std::memcpy(pSaved.get(), ReadLock(0, 0), iOldBytes);
  Unlock();
  ReleaseResources();
  // The count is changed between release and allocation, so the new storage is made at the new
  // size.
  m_iNumElements = iCount;
  if (AllocateResources() != 0) return 23;
  const size_t iNewBytes = size_t(iCount) * m_iElementSize;
  // Only the smaller of the old and new sizes is copied back; when the buffer grows, the space
  // past the old contents is left as the allocation leaves it.
  std::memcpy(Lock(0, 0), pSaved.get(), std::min(iOldBytes, iNewBytes));
  Unlock();
  return 0;
  NOX_GUARD_END("nox::CBuffer::Resize")
}

void CBuffer::SetOffset(uint32_t iOffset) {
  NOX_GUARD
  ShiftRootOffset(int64_t(iOffset) - int64_t(m_iOffset));
  m_iOffset = iOffset;
  NOX_GUARD_END("nox::CBuffer::SetOffset")
}

void CBuffer::ShiftRootOffset(int64_t iDelta) {
  NOX_GUARD
  m_iRootOffset = uint32_t(int64_t(m_iRootOffset) + iDelta);
  for (CBuffer* pSubBuffer : m_SubBuffers) pSubBuffer->ShiftRootOffset(iDelta);
  NOX_GUARD_END("nox::CBuffer::ShiftRootOffset")
}

} // namespace nox
