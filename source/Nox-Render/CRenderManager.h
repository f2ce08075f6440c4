// The part of the render manager that does not depend on the graphics interface: process and
// bucket keys, the two hash tables that share processes and buckets, the bucket order and the
// frame's drawing.
#pragma once

#include <utility>
#include <vector>

#include "CHashTable.h"
#include "CRenderBucket.h"
#include "CRenderProcess.h"
#include "IRenderManager.h"

namespace nox {

template <>
struct SHashTableName<SRenderProcessSpec, CRenderProcess*> {
  static const char* Get() { return "nox::CHashTable<struct nox::SRenderProcessSpec,class nox::CRenderProcess *>"; }
};
template <>
struct SHashTableName<SRenderBucketSpec, CRenderBucket*> {
  static const char* Get() { return "nox::CHashTable<struct nox::SRenderBucketSpec,class nox::CRenderBucket *>"; }
};

// Both tables start with this many slots and double before their load passes the factor.
const uint32_t kRenderTableSlots = 1024;
const float kRenderTableLoadFactor = 0.7f;

class CRenderManager : public IRenderManager {
public:
  CRenderManager();
  // Deletes the processes, then the buckets.
  ~CRenderManager() noexcept(false) override;

  int32_t CreateRenderProcessSpec(const SRenderProcessSpec& materialSpec, const SRenderBucketSpec& bucketSpec,
                                  SRenderProcessSpec* pProcessSpec) override;
  int32_t GetRenderProcess(const SRenderProcessSpec& materialSpec, const SRenderBucketSpec& bucketSpec,
                           CRenderProcess** ppProcess) override;
  int32_t GetRenderBucket(const SRenderProcessSpec& materialSpec, const SRenderBucketSpec& bucketSpec,
                          CRenderBucket** ppBucket) override;
  void SortBuckets() override;
  // Every bucket is empty afterwards, even when one of them raises.
  void Render(const CMatrix4x4& cameraMatrix, const CMatrix4x4& projectionMatrix) override;
  void DiscardQueues() noexcept override;
  void DeleteBuckets(const std::vector<IBuffer*>& rootBuffers) override;

  // In creation order; the buckets in drawing order once sorted.
  const std::vector<CRenderProcess*>& GetProcesses() const { return m_Processes; }
  const std::vector<CRenderBucket*>& GetBuckets() const { return m_Buckets; }
  // Keys in the tables (each process and bucket is keyed once).
  uint32_t GetNumKeyedProcesses() const { return m_ProcessTable.GetNumEntries(); }
  uint32_t GetNumKeyedBuckets() const { return m_BucketTable.GetNumEntries(); }

  CRenderManager(const CRenderManager&) = delete;
  CRenderManager& operator=(const CRenderManager&) = delete;

protected:
  // A new process for the key; null when none can be made (its buckets then refuse to draw).
  virtual CRenderProcess* MakeCRenderProcess(const SRenderProcessSpec& spec, const SRenderBucketSpec& bucketSpec) = 0;

private:
  std::vector<CRenderProcess*> m_Processes;
  std::vector<CRenderBucket*> m_Buckets;
  std::vector<std::pair<float, CRenderBucket*>> m_DrawOrder;  // the frame's opaque buckets, kept for its room
  CHashTable<SRenderProcessSpec, CRenderProcess*> m_ProcessTable;
  CHashTable<SRenderBucketSpec, CRenderBucket*> m_BucketTable;
};

} // namespace nox
