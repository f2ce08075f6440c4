// A root vertex buffer on a Direct3D 9 vertex buffer.
#pragma once

#include <d3d9.h>

#include "CBuffer.h"

namespace nox {

// Largest vertex root that takes another sub-buffer once it has to grow.
const uint32_t kMaxVertexRootBytes = 0x400000;

class CVertexBufferDX : public CBuffer {
public:
  CVertexBufferDX(IDirect3DDevice9* pDevice, uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements);
  ~CVertexBufferDX() noexcept(false) override;

  bool IsAllocated() override { return m_bAllocated; }
  int32_t AllocateResources() override;
  void ReleaseResources() override;
  void* Lock(uint32_t iFirst, uint32_t iCount) override;
  const void* ReadLock(uint32_t iFirst, uint32_t iCount) override;
  void Unlock() override;
  void* DynamicWriteLock(uint32_t iCount, bool bAllowDiscard) override;
  void DynamicUnlock(uint32_t iElementsUsed) override;
  void UseAsDataSource(uint32_t iStream, uint32_t iStride, uint32_t iByteOffset) override;
  bool CanHoldSubBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iCount) override;

  // Plain 4-byte fields of the same total size (rounded down to a multiple of 4), so that every
  // layout of that size shares one root; the count is unchanged.
  static void GeneraliseSpec(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements,
                             TMeshDataStruct* pGeneralised, uint32_t* pNumElements);

  uint32_t GetFVF() const { return m_iFVF; }
  // The device object while allocated, else null; the buffer keeps its reference.
  IDirect3DVertexBuffer9* GetD3DBuffer() const { return m_pBuffer; }

private:
  // The range checks of Lock and ReadLock, then the device lock.
  void* LockElements(uint32_t iFirst, uint32_t iCount, DWORD iFlags);
  void* LockBytes(uint32_t iOffset, uint32_t iSize, DWORD iFlags);

  bool m_bAllocated;
  uint32_t m_iDynamicPosition;
  IDirect3DDevice9* m_pDevice;
  D3DPOOL m_Pool;
  IDirect3DVertexBuffer9* m_pBuffer;
  uint32_t m_iFVF;
};

} // namespace nox
