// A render bucket: the primitives of one frame that share streams, texture surfaces and a render
// process, drawn together.
#pragma once

#include <utility>
#include <vector>

#include "IRenderManager.h"

namespace nox {

class CRenderBucket {
public:
  // The spec has its process filled in.
  CRenderBucket(IRenderManager* pManager, const SRenderBucketSpec& spec);

  // Queues a primitive for the next Render; the matrices and the record must stay valid until then.
  void AddPrimitive(TMatrixArrayRef pMatrices, const SRenderRecord& record);
  // Binds the streams and surfaces, starts the process and draws every queued primitive in the
  // order queued, then empties the queue. Without primitives it does nothing at all.
  void Render(const SRenderContext* pContext);
  // Forgets the queued primitives without drawing them.
  void DiscardQueue() noexcept { m_Queue.clear(); }

  // Puts the queue in order of each primitive's farthest depth in view space (the far side of
  // its bound) and returns the smallest, or a huge value when nothing is queued. Drawn in this
  // order, opaque primitives hide what lies behind them before it is shaded, and the largest ones
  // (ground, sky), which reach farthest, come last.
  float SortNearToFar(const CMatrix4x4& viewMatrix);

  const SRenderBucketSpec& GetSpec() const { return m_Spec; }
  CRenderProcess* GetProcess() const { return m_Spec.process; }
  const std::vector<SRenderPrimitive>& GetQueue() const { return m_Queue; }

private:
  IRenderManager* m_pManager;
  SRenderBucketSpec m_Spec;
  std::vector<SRenderPrimitive> m_Queue;
  std::vector<std::pair<float, SRenderPrimitive>> m_SortScratch;  // kept to spare an allocation a frame
};

} // namespace nox
