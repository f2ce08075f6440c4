// Hands out vertex and index storage as sub-buffers of shared root buffers, by group.
#pragma once

#include <cstdint>
#include <vector>

#include "IBuffer.h"

namespace nox {

// The render device owns one of these while it is started and deletes it through this interface.
class IBufferManager {
public:
  // Deleting the roots gives their device storage back, which may fail.
  virtual ~IBufferManager() noexcept(false) {}

  // Places a sub-buffer in a root of the group: 0, 22, 23 or 27.
  virtual int32_t CreateBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements,
                               uint32_t iGroup, IBuffer** ppBuffer) = 0;
  // 0, or 2 when no root holds the buffer. With compact a root left empty is deleted too.
  virtual int32_t DeleteBuffer(IBuffer* pBuffer, bool bCompact) = 0;
  // A root of exactly this description and size, for the dynamic locks: 0.
  virtual int32_t CreateRootBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements,
                                   IBuffer** ppBuffer) = 0;
  // 0, or 2 when the root is not held here.
  virtual int32_t DeleteRootBuffer(IBuffer* pBuffer) = 0;
  // Allocates every root of the group; on a failure releases the whole group and returns its code.
  virtual int32_t AllocateGroupResources(uint32_t iGroup) = 0;
  virtual void ReleaseGroupResources(uint32_t iGroup) = 0;
  virtual void DeleteGroupBuffers(uint32_t iGroup) = 0;
  // The roots of the group, in creation order.
  virtual std::vector<IBuffer*> GetGroupRootBuffers(uint32_t iGroup) = 0;
};

} // namespace nox
