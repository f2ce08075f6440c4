/*
 * Builds render process keys from a material spec and the layout of a bucket's first vertex
 * stream, and shares one process per key and one bucket per process, stream and surface set
 * through two hash tables, while the manager's vectors own every process and bucket.
 * GetRenderBucket calls GetRenderProcess, which calls CreateRenderProcessSpec; each returns 0 on
 * success, passes a non-zero code upward, or raises through the guard macros. SortBuckets orders
 * buckets by blend mode, Render draws the opaque ones near to far and then the blended ones, and
 * DeleteBuckets drops buckets that draw from given root buffers.
 */
#include "CRenderManager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>

#include "Common.h"
#include "IBuffer.h"

namespace nox {

namespace {

// The bits of the material part that a field names; everything else in bytes 0 to 36 is left
// zero in a process key, so that keys equal field by field are equal byte by byte.
void CopyMaterialFields(const SRenderProcessSpec& from, SRenderProcessSpec* pTo) {
  // The stage count is in this list too, but the loop below reads it from the source, so the order
  // of the list does not matter.
  const SSpecField kFields[] = {kSpecDiffuseMode, kSpecSpecularMode, kSpecLighting,   kSpecLightingBeside,
                                kSpecSpecularPower, kSpecCullMode,   kSpecFillMode,   kSpecFlatShading,
                                kSpecAlphaTest,   kSpecAlphaRef,     kSpecBlendMode, {3, 3, 2},
                                kSpecStageCount};
  for (const SSpecField& field : kFields) SetSpecField(pTo, field, GetSpecField(from, field));
  const uint32_t iStages = GetSpecField(from, kSpecStageCount);
  // Only the first iStages stages are copied; later stage fields stay zero, and MaterialSpecEqual
  // likewise compares only those stages.
  for (uint32_t k = 0; k < iStages; ++k) {
    SetSpecField(pTo, SpecStageTexCoordSet(k), GetSpecField(from, SpecStageTexCoordSet(k)));
    SetSpecField(pTo, SpecStageFlag(k), GetSpecField(from, SpecStageFlag(k)));
    SetSpecField(pTo, SpecStageSecond(k), GetSpecField(from, SpecStageSecond(k)));
  }
}

// An element is found when FindMeshDataStructElt returns 0; pType is passed through to it, and
// callers read the element's type from it.
bool HasElement(const TMeshDataStruct& layout, uint32_t iUsage, uint32_t* pType = nullptr) {
  return FindMeshDataStructElt(layout, iUsage, pType, nullptr, 0) == 0;
}

// Bucket keys hash whole: what lies beyond the counts must not tell equal keys apart.
void ClearUnusedSlots(SRenderBucketSpec* pSpec) {
  // For example, a key with one stream has streams[1] onward nulled, so two copies of it that
  // differed in leftover pointers hash alike.
  for (uint32_t i = pSpec->streamCount; i < kMaxBucketStreams; ++i) pSpec->streams[i] = nullptr;
  for (uint32_t i = pSpec->surfaceCount; i < kMaxBucketSurfaces; ++i) pSpec->surfaces[i] = nullptr;
}

// A bucket whose process is null counts as kBlendNone, so it sorts and draws with the opaque
// buckets.
uint32_t BlendModeOf(const CRenderBucket* pBucket) {
  CRenderProcess* pProcess = pBucket->GetProcess();
  return pProcess ? GetSpecField(*pProcess->GetRenderProcessSpec(), kSpecBlendMode) : uint32_t(kBlendNone);
}

} // namespace

bool operator==(const SRenderBucketSpec& a, const SRenderBucketSpec& b) {
  // Processes are compared by pointer, and slots only up to the counts, bounded by the array
  // sizes.
  if (a.streamCount != b.streamCount || a.surfaceCount != b.surfaceCount || a.process != b.process) return false;
  for (uint32_t i = 0; i < a.streamCount && i < kMaxBucketStreams; ++i)
    if (a.streams[i] != b.streams[i]) return false;
  for (uint32_t i = 0; i < a.surfaceCount && i < kMaxBucketSurfaces; ++i)
    if (a.surfaces[i] != b.surfaces[i]) return false;
  return true;
}

bool MaterialSpecEqual(const SRenderProcessSpec& a, const SRenderProcessSpec& b) {
  // Bytes 0 to 4 hold every field of the material's render state but the stages.
  const uint8_t kMasks[5] = {0x7F, 0x7F, 0xFF, 0x1F, 0x0F};
  // Bits outside each mask are ignored, so two specs that differ only there compare equal.
  for (uint32_t i = 0; i < 5; ++i)
    if ((a.bytes[i] & kMasks[i]) != (b.bytes[i] & kMasks[i])) return false;
  const uint32_t iStages = GetSpecField(a, kSpecStageCount);
  for (uint32_t k = 0; k < iStages; ++k) {
    // Stage k keeps its two bytes at 5 + 2k and 6 + 2k; stage 1, for example, is read from bytes 7
    // and 8.
    if ((a.bytes[5 + 2 * k] & 0x1F) != (b.bytes[5 + 2 * k] & 0x1F)) return false;
    if ((a.bytes[6 + 2 * k] & 0x0F) != (b.bytes[6 + 2 * k] & 0x0F)) return false;
  }
  return true;
}

bool operator==(const SRenderProcessSpec& a, const SRenderProcessSpec& b) {
  // Process keys add to the material part the fields that CreateRenderProcessSpec derives from the
  // vertex layout.
  if (!MaterialSpecEqual(a, b)) return false;
  const SSpecField kFields[] = {kSpecPositionKind, kSpecSkinning,       kSpecWeightCount,    kSpecHasNormal,
                                kSpecNormalKind,   kSpecTangentFrame,   kSpecDiffuseColour,  kSpecSpecularColour,
                                kSpecVertexConstant, kSpecDepthMode,    kSpecTexturedPair};
  for (const SSpecField& field : kFields)
    if (GetSpecField(a, field) != GetSpecField(b, field)) return false;
  return true;
}

CRenderManager::CRenderManager()
    : m_ProcessTable(kRenderTableSlots, OneAtATimeHash, kRenderTableLoadFactor),
      m_BucketTable(kRenderTableSlots, OneAtATimeHash, kRenderTableLoadFactor) {}

CRenderManager::~CRenderManager() noexcept(false) {
  NOX_GUARD
  for (CRenderProcess* pProcess : m_Processes) delete pProcess;
  m_Processes.clear();
  for (CRenderBucket* pBucket : m_Buckets) delete pBucket;
  m_Buckets.clear();
  NOX_GUARD_END("nox::CRenderManager::~CRenderManager")
}

int32_t CRenderManager::CreateRenderProcessSpec(const SRenderProcessSpec& materialSpec,
                                                const SRenderBucketSpec& bucketSpec,
                                                SRenderProcessSpec* pProcessSpec) {
  NOX_GUARD
  if (!pProcessSpec || bucketSpec.streamCount == 0 || !bucketSpec.streams[0]) NOX_RAISE("Invalid parameter");
  SRenderProcessSpec& spec = *pProcessSpec;
  // Starting from a fresh spec leaves every field that is not copied or derived below at its
  // default, so that equal keys hash alike.
  spec = SRenderProcessSpec();
  CopyMaterialFields(materialSpec, &spec);
  const TMeshDataStruct& layout = bucketSpec.streams[0]->GetDataType();

  uint32_t iPositionKind = 0;
  while (iPositionKind < 4 && !HasElement(layout, iPositionKind)) ++iPositionKind;
  if (iPositionKind == 4) NOX_RAISE("No vertex coordinates in vertex data");
  SetSpecField(&spec, kSpecPositionKind, iPositionKind);

  uint32_t iWeightType = 0;
  // No usage-4 element gives skinning 0; weights without a usage-5 element give skinning 2 with
  // weight count 0; both give skinning 1, and the index type must then suit the weight count.
  if (!HasElement(layout, 4, &iWeightType)) {
    SetSpecField(&spec, kSpecSkinning, 0);
  } else {
    switch (iWeightType) {
      case 1: case 5: case 22: case 38: SetSpecField(&spec, kSpecWeightCount, 2); break;
      case 2: case 6: case 23: case 39: SetSpecField(&spec, kSpecWeightCount, 3); break;
      case 3: case 7: case 24: case 40: SetSpecField(&spec, kSpecWeightCount, 4); break;
      // Any other weight type leaves the count unset, so with an index element present the check
      // below fails.
      default: break;
    }
    uint32_t iIndexType = 0;
    if (!HasElement(layout, 5, &iIndexType)) {
      SetSpecField(&spec, kSpecSkinning, 2);
      SetSpecField(&spec, kSpecWeightCount, 0);
    } else {
      SetSpecField(&spec, kSpecSkinning, 1);
      bool bMatch = false;
      switch (GetSpecField(spec, kSpecWeightCount)) {
        case 2: bMatch = iIndexType == 13 || iIndexType == 30; break;
        case 3: bMatch = iIndexType == 14 || iIndexType == 31; break;
        case 4: bMatch = iIndexType == 15 || iIndexType == 32; break;
        default: break;
      }
      // Returned rather than raised; GetRenderProcess and GetRenderBucket pass it straight back
      // without making anything.
      if (!bMatch) return 12;
    }
  }

  if (HasElement(layout, kUsageNormal)) {
    SetSpecField(&spec, kSpecHasNormal, 1);
    // Position kind 3 gives normal kind 2; kinds 0 to 2 are copied across.
    SetSpecField(&spec, kSpecNormalKind, iPositionKind == 3 ? 2 : iPositionKind);
  }
  // Usage 7 with usage 8 gives 1, usage 7 alone gives 2, and without usage 7 the field keeps its
  // default.
  if (HasElement(layout, 7)) SetSpecField(&spec, kSpecTangentFrame, HasElement(layout, 8) ? 1 : 2);
  SetSpecField(&spec, kSpecDiffuseColour, HasElement(layout, kUsageDiffuse) ? 2 : 0);
  SetSpecField(&spec, kSpecSpecularColour, HasElement(layout, 11) ? 2 : 0);
  SetSpecField(&spec, kSpecVertexConstant, 1);
  const uint32_t iBlend = GetSpecField(spec, kSpecBlendMode);
  SetSpecField(&spec, kSpecDepthMode,
               iBlend == kBlendMultiply2 || iBlend == kBlendMultiply || iBlend == kBlendAdditive ? 2 : 0);
  SetSpecField(&spec, kSpecTexturedPair, bucketSpec.surfaceCount != 0 ? 1 : 0);
  return 0;
  NOX_GUARD_END("nox::CRenderManager::CreateRenderProcessSpec")
}

int32_t CRenderManager::GetRenderProcess(const SRenderProcessSpec& materialSpec, const SRenderBucketSpec& bucketSpec,
                                         CRenderProcess** ppProcess) {
  NOX_GUARD
  if (!ppProcess) NOX_RAISE("Invalid parameter");
  SRenderProcessSpec spec;
  const int32_t iResult = CreateRenderProcessSpec(materialSpec, bucketSpec, &spec);
  if (iResult != 0) return iResult;
  // Two requests whose derived keys are equal under operator== get the same process.
  if (CRenderProcess** ppFound = m_ProcessTable.Find(spec)) {
    *ppProcess = *ppFound;
    return 0;
  }
  // May be null; it is listed, keyed and shared like any other process.
  CRenderProcess* pProcess = MakeCRenderProcess(spec, bucketSpec);
  // Listed before it is keyed, so that the manager deletes it even if keying fails.
  m_Processes.push_back(pProcess);
  m_ProcessTable.SetKeyValue(spec, pProcess);
  *ppProcess = pProcess;
  return 0;
  NOX_GUARD_END("nox::CRenderManager::GetRenderProcess")
}

int32_t CRenderManager::GetRenderBucket(const SRenderProcessSpec& materialSpec, const SRenderBucketSpec& bucketSpec,
                                        CRenderBucket** ppBucket) {
  NOX_GUARD
  if (!ppBucket || bucketSpec.streamCount > kMaxBucketStreams || bucketSpec.surfaceCount > kMaxBucketSurfaces)
    NOX_RAISE("Invalid parameter");
  CRenderProcess* pProcess = nullptr;
  const int32_t iResult = GetRenderProcess(materialSpec, bucketSpec, &pProcess);
  if (iResult != 0) return iResult;
  // The key is the caller's spec with the shared process filled in and the unused slots cleared,
  // so equal requests find the same bucket.
  SRenderBucketSpec key = bucketSpec;
  key.process = pProcess;
  ClearUnusedSlots(&key);
  if (CRenderBucket** ppFound = m_BucketTable.Find(key)) {
    *ppBucket = *ppFound;
    return 0;
  }
  CRenderBucket* pBucket = new CRenderBucket(this, key);
  m_Buckets.push_back(pBucket);
  m_BucketTable.SetKeyValue(key, pBucket);
  *ppBucket = pBucket;
  return 0;
  NOX_GUARD_END("nox::CRenderManager::GetRenderBucket")
}

void CRenderManager::SortBuckets() {
  NOX_GUARD
  std::stable_sort(m_Buckets.begin(), m_Buckets.end(), [](const CRenderBucket* a, const CRenderBucket* b) {
    return BlendModeOf(a) < BlendModeOf(b);
  });
  NOX_GUARD_END("nox::CRenderManager::SortBuckets")
}

void CRenderManager::Render(const CMatrix4x4& cameraMatrix, const CMatrix4x4& projectionMatrix) {
  NOX_GUARD
  SRenderContext context;
  context.cameraMatrix = cameraMatrix;
  context.viewMatrix = cameraMatrix.RigidInverse();
  context.projectionMatrix = projectionMatrix;
  // Projection is applied after view, so a point is taken into camera space first.
  context.viewProjectionMatrix = projectionMatrix * context.viewMatrix;
  // A bucket that raises empties itself; the ones after it are never reached.
  struct SDiscardOnExit {
    CRenderManager* pManager;
    // Runs when the guarded scope exits normally or by exception, so the queues are emptied either
    // way.
    ~SDiscardOnExit() { pManager->DiscardQueues(); }
  } discardOnExit{this};
  // Opaque buckets near to far by their nearest primitive, each drawing its own near to far, so
  // that what is hidden is mostly rejected by the depth test before it is shaded; blended ones
  // after them in the sorted order, where they must blend over what is behind them.
  m_DrawOrder.clear();
  for (CRenderBucket* pBucket : m_Buckets) {
    // Buckets with empty queues are left out; SortNearToFar both orders a bucket's queue and gives
    // the key it is placed by.
    if (BlendModeOf(pBucket) == kBlendNone && !pBucket->GetQueue().empty())
      m_DrawOrder.emplace_back(pBucket->SortNearToFar(context.viewMatrix), pBucket);
  }
  std::stable_sort(m_DrawOrder.begin(), m_DrawOrder.end(),
                   [](const std::pair<float, CRenderBucket*>& a, const std::pair<float, CRenderBucket*>& b) {
                     // Keys 5.0, 1.5 and 3.0 are drawn as 1.5, 3.0, 5.0; ties keep the bucket
                     // order.
                     return a.first < b.first;
                   });
  for (const auto& entry : m_DrawOrder) entry.second->Render(&context);
  for (CRenderBucket* pBucket : m_Buckets) {
    // Blended buckets draw in m_Buckets order, which is the blend order once SortBuckets has run.
    if (BlendModeOf(pBucket) != kBlendNone) pBucket->Render(&context);
  }
  NOX_GUARD_END("nox::CRenderManager::Render")
}

// Noexcept, so that it can run from the exit guard in Render while an exception is in flight.
void CRenderManager::DiscardQueues() noexcept {
  for (CRenderBucket* pBucket : m_Buckets) pBucket->DiscardQueue();
}

void CRenderManager::DeleteBuckets(const std::vector<IBuffer*>& rootBuffers) {
  NOX_GUARD
  if (rootBuffers.empty()) return;
  const std::unordered_set<const IBuffer*> roots(rootBuffers.begin(), rootBuffers.end());
  auto drawsFromRoots = [&roots](const CRenderBucket* pBucket) {
    const SRenderBucketSpec& spec = pBucket->GetSpec();
    for (uint32_t i = 0; i < spec.streamCount; ++i)
      if (roots.count(spec.streams[i]->GetRootBuffer())) return true;
    return false;
  };
  // The rest keep their order, so that the sorted order holds without sorting again.
  std::vector<CRenderBucket*> kept, doomed;
  kept.reserve(m_Buckets.size());
  for (CRenderBucket* pBucket : m_Buckets) (drawsFromRoots(pBucket) ? doomed : kept).push_back(pBucket);
  m_Buckets.swap(kept);
  for (CRenderBucket* pBucket : doomed) {
    // The key is read from the bucket, so it must leave the table before the bucket is deleted.
    m_BucketTable.Remove(pBucket->GetSpec());
    delete pBucket;
  }
  NOX_GUARD_END("nox::CRenderManager::DeleteBuckets")
}

} // namespace nox
