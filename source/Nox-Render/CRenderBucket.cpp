#include "CRenderBucket.h"

#include "CRenderProcess.h"
#include "Common.h"
#include "IBuffer.h"
#include "ITextureSurface.h"

namespace nox {

CRenderBucket::CRenderBucket(IRenderManager* pManager, const SRenderBucketSpec& spec)
    : m_pManager(pManager), m_Spec(spec) {}

void CRenderBucket::AddPrimitive(TMatrixArrayRef pMatrices, const SRenderRecord& record) {
  NOX_GUARD
  m_Queue.push_back(SRenderPrimitive{pMatrices, &record});
  NOX_GUARD_END("nox::CRenderBucket::AddPrimitive")
}

void CRenderBucket::Render(const SRenderContext* pContext) {
  NOX_GUARD
  if (m_Queue.empty()) return;
  // The queue holds references into this frame's instances: it never outlives the frame, even
  // when drawing fails.
  struct SEmptyOnExit {
    std::vector<SRenderPrimitive>& queue;
    ~SEmptyOnExit() { queue.clear(); }
  } emptyOnExit{m_Queue};
  if (m_Spec.streamCount == 0) NOX_RAISE("No buffer data");
  if (!m_Spec.process) NOX_RAISE("No render process");
  if (!pContext) NOX_RAISE("Invalid parameter");
  // A process that could not get its shaders was reported when it was made; drawing with it
  // would show whatever the device was left with.
  if (!m_Spec.process->CanDraw()) return;

  for (uint32_t i = 0; i < m_Spec.streamCount; ++i) m_Spec.streams[i]->UseAsDataSource(i, kDefaultStride, 0);
  for (uint32_t i = 0; i < m_Spec.surfaceCount; ++i) m_Spec.surfaces[i]->UseAsTextureSource(i);
  m_Spec.process->Start(pContext);
  for (const SRenderPrimitive& primitive : m_Queue) {
    m_Spec.process->SetPrimitiveData(primitive.matrices, *primitive.record);
    if (primitive.record->indexCount != 0) {
      m_pManager->DrawIndexedPrimitive(*primitive.record);
    } else {
      m_pManager->DrawPrimitive(*primitive.record);
    }
  }
  m_Spec.process->Finish();
  NOX_GUARD_END("nox::CRenderBucket::Render")
}

} // namespace nox
