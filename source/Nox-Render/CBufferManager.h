// The buffer manager independent of the graphics interface: root buffers by group, sub-buffers
// placed in the first root of the group that takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>

#include "CBuffer.h"
#include "IBufferManager.h"

namespace nox {

class CBufferManager : public IBufferManager {
public:
  CBufferManager();
  // Deletes the roots front to back, and with them every sub-buffer still handed out.
  ~CBufferManager() noexcept(false) override;

  int32_t CreateBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements, uint32_t iGroup,
                       IBuffer** ppBuffer) override;
  int32_t DeleteBuffer(IBuffer* pBuffer, bool bCompact) override;
  int32_t CreateRootBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements,
                           IBuffer** ppBuffer) override;
  int32_t DeleteRootBuffer(IBuffer* pBuffer) override;
  int32_t AllocateGroupResources(uint32_t iGroup) override;
  void ReleaseGroupResources(uint32_t iGroup) override;
  void DeleteGroupBuffers(uint32_t iGroup) override;
  std::vector<IBuffer*> GetGroupRootBuffers(uint32_t iGroup) override;
  // Roots of every group, the reserved one included.
  size_t GetNumRootBuffers() const { return m_RootBuffers.size(); }

  // A new, unallocated root of the graphics interface; with generalise its description is widened
  // so that other layouts of the same size can share it.
  virtual CBuffer* MakeRootCBuffer(uint32_t iCaps, const TMeshDataStruct& dataType, uint32_t iNumElements,
                                   bool bGeneralise) = 0;

  CBufferManager(const CBufferManager&) = delete;
  CBufferManager& operator=(const CBufferManager&) = delete;

protected:
  typedef std::list<std::pair<CBuffer*, uint32_t>> TRootBuffers;  // root, group
  TRootBuffers m_RootBuffers;
};

} // namespace nox
