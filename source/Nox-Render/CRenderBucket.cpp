#include "CRenderBucket.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

namespace {

// The depth in view space of the far side of a primitive's bound, as placed by its node matrix.
float FarDepth(const SRenderPrimitive& primitive, const CMatrix4x4& view) {
  const SRenderRecord& record = *primitive.record;
  const float* m = (*primitive.matrices)[record.nodeIndex].e;
  const float* c = record.boundCentre;
  float world[3];
  for (int i = 0; i < 3; ++i) world[i] = m[i] * c[0] + m[4 + i] * c[1] + m[8 + i] * c[2] + m[12 + i];
  const float* v = view.e;
  const float depth = v[2] * world[0] + v[6] * world[1] + v[10] * world[2] + v[14];
  if (!(record.boundRadius > 0.0f)) return depth;
  // The node may scale: the sphere grows by its longest axis.
  float scale = 0.0f;
  for (int j = 0; j < 3; ++j)
    scale = std::max(scale, m[4 * j] * m[4 * j] + m[4 * j + 1] * m[4 * j + 1] + m[4 * j + 2] * m[4 * j + 2]);
  return depth + record.boundRadius * std::sqrt(scale);
}

} // namespace

float CRenderBucket::SortNearToFar(const CMatrix4x4& viewMatrix) {
  NOX_GUARD
  float fNearest = std::numeric_limits<float>::max();
  m_SortScratch.clear();
  for (const SRenderPrimitive& primitive : m_Queue) {
    const float fDepth = FarDepth(primitive, viewMatrix);
    m_SortScratch.emplace_back(fDepth, primitive);
    fNearest = std::min(fNearest, fDepth);
  }
  std::stable_sort(m_SortScratch.begin(), m_SortScratch.end(),
                   [](const std::pair<float, SRenderPrimitive>& a, const std::pair<float, SRenderPrimitive>& b) {
                     return a.first < b.first;
                   });
  for (size_t i = 0; i < m_Queue.size(); ++i) m_Queue[i] = m_SortScratch[i].second;
  return fNearest;
  NOX_GUARD_END("nox::CRenderBucket::SortNearToFar")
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
