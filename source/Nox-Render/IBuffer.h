// Vertex and index storage as the core hands it out: root buffers on the device, and sub-buffers,
// ranges of elements inside a root that many clients share.
#pragma once

#include <cstdint>

#include "MeshDataType.h"

namespace nox {

// Buffer cap bits.
enum : uint32_t {
  kDynamic = 1,    // written every frame through the dynamic locks
  kWriteOnly = 2,  // never read back by the client
};

// The stride argument of UseAsDataSource that means "the buffer's element size".
const uint32_t kDefaultStride = 0x7FFFFFFF;

class IBuffer {
public:
  // Root buffers give their device storage back here, which may fail.
  virtual ~IBuffer() noexcept(false) {}

  virtual uint32_t GetCaps() const = 0;
  virtual const TMeshDataStruct& GetDataType() const = 0;
  virtual uint32_t GetElementSize() const = 0;
  virtual uint32_t GetNumElements() const = 0;
  // The root of the chain: itself for a root buffer.
  virtual IBuffer* GetRootBuffer() = 0;
  // First element inside the root, in this buffer's elements; 0 for a root.
  virtual uint32_t GetRootOffset() const = 0;

  virtual bool IsAllocated() = 0;
  // 0, 22 (out of memory) or 23 (out of video memory).
  virtual int32_t AllocateResources() = 0;
  virtual void ReleaseResources() = 0;

  // A count of 0 reaches to the end of the root buffer.
  virtual void* Lock(uint32_t iFirst, uint32_t iCount) = 0;
  virtual const void* ReadLock(uint32_t iFirst, uint32_t iCount) = 0;
  virtual void Unlock() = 0;
  // Appends behind the previous dynamic writes; null when they do not fit and discarding is not
  // allowed, else the buffer starts again from element 0.
  virtual void* DynamicWriteLock(uint32_t iCount, bool bAllowDiscard) = 0;
  virtual void DynamicUnlock(uint32_t iElementsUsed) = 0;
  // Binds the buffer for drawing; a stride of kDefaultStride means the element size.
  virtual void UseAsDataSource(uint32_t iStream, uint32_t iStride, uint32_t iByteOffset) = 0;
};

} // namespace nox
