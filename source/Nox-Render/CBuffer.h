// The buffer hierarchy: a root buffer holds sub-buffers placed one after another; a sub-buffer
// forwards allocation, locking and binding to its root.
#pragma once

#include <cstdint>
#include <vector>

#include "IBuffer.h"

namespace nox {

class CBuffer : public IBuffer {
public:
  // A root buffer.
  CBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements);
  // A sub-buffer at iOffset of the parent, counted in the sub-buffer's own elements.
  CBuffer(CBuffer* pParent, uint32_t iOffset, const TMeshDataStruct& dataType, uint32_t iNumElements);
  ~CBuffer() noexcept(false) override;

  uint32_t GetCaps() const override { return m_iCaps; }
  const TMeshDataStruct& GetDataType() const override { return m_DataType; }
  uint32_t GetElementSize() const override { return m_iElementSize; }
  uint32_t GetNumElements() const override { return m_iNumElements; }
  IBuffer* GetRootBuffer() override;
  uint32_t GetRootOffset() const override { return m_iRootOffset; }

  // As a sub-buffer implements them; Direct3D roots override them all.
  bool IsAllocated() override;
  int32_t AllocateResources() override;
  void ReleaseResources() override;
  void* Lock(uint32_t iFirst, uint32_t iCount) override;
  const void* ReadLock(uint32_t iFirst, uint32_t iCount) override;
  void Unlock() override;
  void* DynamicWriteLock(uint32_t iCount, bool bAllowDiscard) override;
  void DynamicUnlock(uint32_t iElementsUsed) override;
  void UseAsDataSource(uint32_t iStream, uint32_t iStride, uint32_t iByteOffset) override;

  // Whether a root takes a sub-buffer of this kind; a generic buffer takes none.
  virtual bool CanHoldSubBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iCount);

  // Root operations. AddSubBuffer: 0, 27 (does not fit and may not grow), or Resize's code.
  int32_t AddSubBuffer(const TMeshDataStruct& dataType, uint32_t iCount, IBuffer** ppBuffer, bool bAllowResize);
  // 0, or 2 when the buffer is not held here. Later sub-buffers slide down over the hole.
  int32_t DeleteSubBuffer(IBuffer* pBuffer, bool bCompact);
  int32_t Compact();
  // 0, 22 (no room to keep the contents) or 23 (device storage lost).
  int32_t Resize(uint32_t iCount);

  uint32_t GetOffset() const { return m_iOffset; }
  uint32_t GetUsedElements() const { return m_iUsedElements; }
  uint32_t GetNumSubBuffers() const { return uint32_t(m_SubBuffers.size()); }
  void SetOffset(uint32_t iOffset);
  void ShiftRootOffset(int64_t iDelta);

  CBuffer(const CBuffer&) = delete;
  CBuffer& operator=(const CBuffer&) = delete;

protected:
  // Deletes the sub-buffers front to back; roots call it before giving their storage back.
  void DeleteSubBuffers();

  uint32_t m_iCaps;
  TMeshDataStruct m_DataType;
  uint32_t m_iElementSize;
  uint32_t m_iNumElements;
  CBuffer* m_pParent;
  uint32_t m_iOffset;
  uint32_t m_iRootOffset;
  std::vector<CBuffer*> m_SubBuffers;
  uint32_t m_iUsedElements;
};

} // namespace nox
