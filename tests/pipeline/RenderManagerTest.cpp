#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PipelineFakes.h"
#include "TestSupport.h"

namespace {

using namespace pipelinetest;
using nox::SMeshDataType;
using nox::SRenderBucketSpec;
using nox::SRenderProcessSpec;
using nox::TMeshDataStruct;

const TMeshDataStruct kPositionNormalUV = {{2, 0}, {2, 6}, {1, 9}};
const TMeshDataStruct kIndices = {{nox::kTypeIndex16, nox::kUsageIndex}};

SRenderProcessSpec Material(uint32_t iBlendMode, uint32_t iCullMode = nox::kCullCCW, uint32_t iStages = 0) {
  SRenderProcessSpec spec;
  nox::SetSpecField(&spec, nox::kSpecLighting, 1);
  nox::SetSpecField(&spec, nox::kSpecBlendMode, iBlendMode);
  nox::SetSpecField(&spec, nox::kSpecCullMode, iCullMode);
  nox::SetSpecField(&spec, nox::kSpecStageCount, iStages);
  return spec;
}

class RenderManagerTest : public ::testing::Test {
protected:
  // A vertex and an index stream with the surfaces given.
  SRenderBucketSpec Spec(nox::IBuffer* pVertices, std::initializer_list<nox::ITextureSurface*> surfaces) {
    SRenderBucketSpec spec;
    spec.streamCount = 2;
    spec.streams[0] = pVertices;
    spec.streams[1] = &m_Indices;
    for (nox::ITextureSurface* pSurface : surfaces) spec.surfaces[spec.surfaceCount++] = pSurface;
    return spec;
  }

  nox::CRenderBucket* Bucket(const SRenderProcessSpec& material, const SRenderBucketSpec& spec) {
    nox::CRenderBucket* pBucket = nullptr;
    EXPECT_EQ(0, m_Manager.GetRenderBucket(material, spec, &pBucket));
    return pBucket;
  }

  SRenderProcessSpec ProcessSpec(const SRenderProcessSpec& material, const TMeshDataStruct& layout,
                                 int32_t* pResult = nullptr) {
    CFakeBuffer vertices(layout, &m_Log);
    SRenderProcessSpec spec;
    const int32_t iResult = m_Manager.CreateRenderProcessSpec(material, Spec(&vertices, {}), &spec);
    if (pResult) *pResult = iResult;
    return spec;
  }

  TCallLog m_Log;
  // Held apart: its destructor may raise, which a fixture's destructor must not.
  std::unique_ptr<CFakeRenderManager> m_pManager = std::make_unique<CFakeRenderManager>(&m_Log);
  CFakeRenderManager& m_Manager = *m_pManager;
  CFakeBuffer m_Vertices{kPositionNormalUV, &m_Log};
  CFakeBuffer m_Indices{kIndices, &m_Log};
  CFakeSurface m_Surface{&m_Log};
  CFakeSurface m_OtherSurface{&m_Log};
};

TEST_F(RenderManagerTest, BucketsAreSharedByEqualStreamsSurfacesAndProcess) {
  const SRenderProcessSpec material = Material(nox::kBlendNone, nox::kCullCCW, 1);
  const SRenderBucketSpec request = Spec(&m_Vertices, {&m_Surface});
  nox::CRenderBucket* pFirst = Bucket(material, request);
  ASSERT_NE(nullptr, pFirst);
  EXPECT_EQ(nullptr, request.process) << "the caller's spec is not changed";
  EXPECT_EQ(pFirst, Bucket(material, Spec(&m_Vertices, {&m_Surface})));

  // Another surface: another bucket, the same process.
  nox::CRenderBucket* pOtherSurface = Bucket(material, Spec(&m_Vertices, {&m_OtherSurface}));
  EXPECT_NE(pFirst, pOtherSurface);
  EXPECT_EQ(pFirst->GetProcess(), pOtherSurface->GetProcess());
  // Other streams of the same layout: the same again.
  CFakeBuffer otherVertices(kPositionNormalUV, &m_Log);
  nox::CRenderBucket* pOtherStreams = Bucket(material, Spec(&otherVertices, {&m_Surface}));
  EXPECT_NE(pFirst, pOtherStreams);
  EXPECT_EQ(pFirst->GetProcess(), pOtherStreams->GetProcess());
  // Another render state: another process.
  nox::CRenderBucket* pTwoSided = Bucket(Material(nox::kBlendNone, nox::kCullNone, 1), Spec(&m_Vertices, {&m_Surface}));
  EXPECT_NE(pFirst->GetProcess(), pTwoSided->GetProcess());

  EXPECT_EQ(2u, m_Manager.GetProcesses().size());
  EXPECT_EQ(4u, m_Manager.GetBuckets().size());
  EXPECT_EQ(2, m_Manager.m_iMade);
}

// A process draws with a textured or an untextured shader pair, chosen by the bucket it is made
// for: a bucket without surfaces must not draw with the textured pair of a bucket that had one.
TEST_F(RenderManagerTest, BucketsWithAndWithoutSurfacesGetTheirOwnProcesses) {
  const SRenderProcessSpec material = Material(nox::kBlendNone);
  nox::CRenderBucket* pTextured = Bucket(material, Spec(&m_Vertices, {&m_Surface}));
  nox::CRenderBucket* pPlain = Bucket(material, Spec(&m_Vertices, {}));
  ASSERT_NE(pTextured->GetProcess(), pPlain->GetProcess());
  EXPECT_EQ(1u, static_cast<CFakeProcess*>(pTextured->GetProcess())->m_iSurfaceCount);
  EXPECT_EQ(0u, static_cast<CFakeProcess*>(pPlain->GetProcess())->m_iSurfaceCount);
  // Two surfaces use the same textured pair as one.
  nox::CRenderBucket* pTwo = Bucket(material, Spec(&m_Vertices, {&m_Surface, &m_OtherSurface}));
  EXPECT_EQ(pTextured->GetProcess(), pTwo->GetProcess());
}

struct SLayoutCase {
  const char* name;
  TMeshDataStruct layout;
  // Position kind, skinning, weight count, normal, normal kind, tangent frame, diffuse, specular.
  uint32_t fields[8];
};

TEST_F(RenderManagerTest, TheVertexPartOfTheProcessKeyDescribesTheLayout) {
  const SLayoutCase kCases[] = {
      {"position", {{2, 0}}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"position of usage 1", {{2, 1}}, {1, 0, 0, 0, 0, 0, 0, 0}},
      {"usage 0 before usage 1", {{2, 1}, {2, 0}}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"usage 3 with a normal", {{3, 3}, {2, 6}}, {3, 0, 0, 1, 2, 0, 0, 0}},
      {"usage 2 with a normal", {{3, 2}, {2, 6}}, {2, 0, 0, 1, 2, 0, 0, 0}},
      {"normal, uv and colours", {{2, 0}, {2, 6}, {1, 9}, {16, 10}, {16, 11}}, {0, 0, 0, 1, 0, 0, 2, 2}},
      {"tangent only", {{2, 0}, {2, 7}}, {0, 0, 0, 0, 0, 2, 0, 0}},
      {"tangent and binormal", {{2, 0}, {2, 7}, {2, 8}}, {0, 0, 0, 0, 0, 1, 0, 0}},
      {"two weights, two indices", {{2, 0}, {1, 4}, {13, 5}}, {0, 1, 2, 0, 0, 0, 0, 0}},
      {"three weights, three indices", {{2, 0}, {2, 4}, {14, 5}}, {0, 1, 3, 0, 0, 0, 0, 0}},
      {"four weights, four short indices", {{2, 0}, {3, 4}, {32, 5}}, {0, 1, 4, 0, 0, 0, 0, 0}},
      {"weights without indices", {{2, 0}, {2, 4}}, {0, 2, 0, 0, 0, 0, 0, 0}},
  };
  const nox::SSpecField kFields[8] = {nox::kSpecPositionKind, nox::kSpecSkinning,       nox::kSpecWeightCount,
                                      nox::kSpecHasNormal,    nox::kSpecNormalKind,     nox::kSpecTangentFrame,
                                      nox::kSpecDiffuseColour, nox::kSpecSpecularColour};
  for (const SLayoutCase& c : kCases) {
    int32_t iResult = -1;
    const SRenderProcessSpec spec = ProcessSpec(Material(nox::kBlendNone), c.layout, &iResult);
    ASSERT_EQ(0, iResult) << c.name;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c.fields[i], nox::GetSpecField(spec, kFields[i])) << c.name << ", field " << i;
    EXPECT_EQ(1u, spec.bytes[57]) << c.name;
    EXPECT_EQ(0u, spec.bytes[58]) << c.name;
    EXPECT_EQ(0u, spec.bytes[59]) << c.name;
  }
}

TEST_F(RenderManagerTest, DepthWritesStopForMultiplyingAndAdditiveBlending) {
  const uint32_t kDepthModes[5] = {0, 0, 2, 2, 2};
  for (uint32_t iBlend = 0; iBlend < 5; ++iBlend)
    EXPECT_EQ(kDepthModes[iBlend], nox::GetSpecField(ProcessSpec(Material(iBlend), {{2, 0}}), nox::kSpecDepthMode))
        << "blend mode " << iBlend;
}

TEST_F(RenderManagerTest, BlendIndicesThatDoNotMatchTheWeightsMakeNothing) {
  // Three float weights need indices of three components; four bytes do not do.
  const TMeshDataStruct layout = {{2, 0}, {2, 4}, {15, 5}};
  int32_t iResult = 0;
  ProcessSpec(Material(nox::kBlendNone), layout, &iResult);
  EXPECT_EQ(12, iResult);
  CFakeBuffer vertices(layout, &m_Log);
  nox::CRenderProcess* pProcess = nullptr;
  EXPECT_EQ(12, m_Manager.GetRenderProcess(Material(nox::kBlendNone), Spec(&vertices, {}), &pProcess));
  nox::CRenderBucket* pBucket = nullptr;
  EXPECT_EQ(12, m_Manager.GetRenderBucket(Material(nox::kBlendNone), Spec(&vertices, {}), &pBucket));
  EXPECT_EQ(nullptr, pBucket);
  EXPECT_EQ(0, m_Manager.m_iMade);
  EXPECT_TRUE(m_Manager.GetBuckets().empty());
}

TEST_F(RenderManagerTest, ALayoutWithoutPositionsIsRefused) {
  CFakeBuffer vertices({{2, 6}, {1, 9}}, &m_Log);
  nox::CRenderBucket* pBucket = nullptr;
  EXPECT_FATAL(m_Manager.GetRenderBucket(Material(nox::kBlendNone), Spec(&vertices, {}), &pBucket),
               "No vertex coordinates in vertex data");
}

// Keys are hashed whole: bits of the material's bytes that no field names, and the bytes no rule
// writes, must not tell equal keys apart.
TEST_F(RenderManagerTest, ProcessKeysKeepOnlyTheNamedFields) {
  SRenderProcessSpec noisy;
  for (uint8_t& byte : noisy.bytes) byte = 0xFF;
  nox::SetSpecField(&noisy, nox::kSpecBlendMode, nox::kBlendAlpha);
  nox::SetSpecField(&noisy, nox::kSpecStageCount, 1);
  const SRenderProcessSpec spec = ProcessSpec(noisy, {{2, 0}});
  const uint8_t kExpected[8] = {0x7F, 0x7F, 0xFF, 0x19, 0x01, 0x1F, 0x0F, 0x00};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(kExpected[i], spec.bytes[i]) << "byte " << i;
  for (int i = 8; i < 53; ++i) EXPECT_EQ(0, spec.bytes[i]) << "byte " << i;

  SRenderProcessSpec quiet;
  for (int i = 0; i < 8; ++i) quiet.bytes[i] = kExpected[i];
  nox::CRenderProcess* pNoisy = nullptr;
  nox::CRenderProcess* pQuiet = nullptr;
  ASSERT_EQ(0, m_Manager.GetRenderProcess(noisy, Spec(&m_Vertices, {&m_Surface}), &pNoisy));
  ASSERT_EQ(0, m_Manager.GetRenderProcess(quiet, Spec(&m_Vertices, {&m_Surface}), &pQuiet));
  EXPECT_EQ(pNoisy, pQuiet);
  // Two buckets of one key made through different material bytes are one bucket.
  EXPECT_EQ(Bucket(noisy, Spec(&m_Vertices, {&m_Surface})), Bucket(quiet, Spec(&m_Vertices, {&m_Surface})));
}

TEST_F(RenderManagerTest, SortingPutsOpaqueFirstAndKeepsTheOrderOfEqualModes) {
  CFakeBuffer a(kPositionNormalUV, &m_Log), b(kPositionNormalUV, &m_Log);
  nox::CRenderBucket* pAdditive = Bucket(Material(nox::kBlendAdditive), Spec(&m_Vertices, {}));
  nox::CRenderBucket* pOpaque1 = Bucket(Material(nox::kBlendNone), Spec(&a, {}));
  nox::CRenderBucket* pAlpha = Bucket(Material(nox::kBlendAlpha), Spec(&m_Vertices, {}));
  nox::CRenderBucket* pOpaque2 = Bucket(Material(nox::kBlendNone), Spec(&b, {}));
  m_Manager.SortBuckets();
  const std::vector<nox::CRenderBucket*> kExpected = {pOpaque1, pOpaque2, pAlpha, pAdditive};
  EXPECT_EQ(kExpected, m_Manager.GetBuckets());
  // Sorting again changes nothing; a later bucket joins at the end until the next sort.
  nox::CRenderBucket* pMultiply = Bucket(Material(nox::kBlendMultiply), Spec(&m_Vertices, {}));
  m_Manager.SortBuckets();
  const std::vector<nox::CRenderBucket*> kResorted = {pOpaque1, pOpaque2, pAlpha, pMultiply, pAdditive};
  EXPECT_EQ(kResorted, m_Manager.GetBuckets());
}

TEST_F(RenderManagerTest, BucketsOfDeletedBuffersGoAndTheRestKeepTheirOrder) {
  CFakeBuffer a(kPositionNormalUV, &m_Log), b(kPositionNormalUV, &m_Log);
  nox::CRenderBucket* pAdditiveA = Bucket(Material(nox::kBlendAdditive), Spec(&a, {}));
  nox::CRenderBucket* pOpaqueB = Bucket(Material(nox::kBlendNone), Spec(&b, {}));
  nox::CRenderBucket* pOpaqueA = Bucket(Material(nox::kBlendNone), Spec(&a, {&m_Surface}));
  nox::CRenderBucket* pAlphaB = Bucket(Material(nox::kBlendAlpha), Spec(&b, {}));
  m_Manager.SortBuckets();
  ASSERT_EQ((std::vector<nox::CRenderBucket*>{pOpaqueB, pOpaqueA, pAlphaB, pAdditiveA}), m_Manager.GetBuckets());
  const size_t iProcesses = m_Manager.GetProcesses().size();

  m_Manager.DeleteBuckets({});
  EXPECT_EQ(4u, m_Manager.GetBuckets().size());
  m_Manager.DeleteBuckets({&a});
  EXPECT_EQ((std::vector<nox::CRenderBucket*>{pOpaqueB, pAlphaB}), m_Manager.GetBuckets());
  EXPECT_EQ(2u, m_Manager.GetNumKeyedBuckets());
  EXPECT_EQ(iProcesses, m_Manager.GetProcesses().size()) << "processes stay for later buckets";
  // The kept ones are still found; a key of a deleted one makes a new bucket.
  EXPECT_EQ(pAlphaB, Bucket(Material(nox::kBlendAlpha), Spec(&b, {})));
  nox::CRenderBucket* pAgain = Bucket(Material(nox::kBlendAdditive), Spec(&a, {}));
  EXPECT_EQ(3u, m_Manager.GetBuckets().size());
  EXPECT_EQ(pAgain, m_Manager.GetBuckets().back());
  EXPECT_EQ(iProcesses, m_Manager.GetProcesses().size());
}

class RenderTest : public RenderManagerTest {
protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      m_Matrices[i] = nox::IdentityMatrix();
      m_Matrices[i].e[0] = float(10 * (i + 1));
    }
  }

  nox::CMatrix4x4 m_Matrices[3];
  const nox::CMatrix4x4* m_pMatrices = m_Matrices;  // what an instance holds
};

TEST_F(RenderTest, BucketsBindStartDrawEachPrimitiveWithItsMatrixAndFinish) {
  nox::CRenderBucket* pTextured = Bucket(Material(nox::kBlendNone, nox::kCullCCW, 1), Spec(&m_Vertices, {&m_Surface}));
  nox::CRenderBucket* pAlpha = Bucket(Material(nox::kBlendAlpha), Spec(&m_Vertices, {}));
  m_Manager.SortBuckets();
  nox::SRenderRecord first, second, strip;
  first.indexCount = 15;
  first.nodeIndex = 0;
  second.indexCount = 9;
  second.nodeIndex = 2;
  strip.indexCount = 0;
  strip.vertexCount = 6;
  strip.nodeIndex = 1;
  pAlpha->AddPrimitive(&m_pMatrices, strip);
  pTextured->AddPrimitive(&m_pMatrices, first);
  pTextured->AddPrimitive(&m_pMatrices, second);

  const nox::CMatrix4x4 camera = nox::TranslationMatrix(nox::CVector3(1, 2, 3)) * nox::RotationMatrixY(0.5f);
  const nox::CMatrix4x4 projection = nox::ScalingMatrix(nox::CVector3(2, 3, 1));
  m_Manager.Render(camera, projection);
  const TCallLog kExpected = {"stream 0", "stream 1", "surface 0", "start 1", "world 10", "drawindexed 15",
                              "world 30", "drawindexed 9", "finish 1", "stream 0", "stream 1", "start 2",
                              "world 20", "draw 6", "finish 2"};
  EXPECT_EQ(kExpected, m_Log);

  const nox::SRenderContext& context = static_cast<CFakeProcess*>(pTextured->GetProcess())->m_Context;
  EXPECT_EQ(camera, context.cameraMatrix);
  EXPECT_EQ(camera.RigidInverse(), context.viewMatrix);
  EXPECT_EQ(projection, context.projectionMatrix);
  EXPECT_EQ(projection * camera.RigidInverse(), context.viewProjectionMatrix);

  // The queues are empty again: the next frame draws nothing and sets no state.
  m_Log.clear();
  m_Manager.Render(camera, projection);
  EXPECT_TRUE(m_Log.empty());
}

// Opaque buckets are drawn near to far by the far side of their nearest primitive's bound, each
// with its primitives near to far; blended buckets follow in their sorted order whatever their
// depth. The camera looks along +z from z = -100; each matrix names itself in e[0] and places its
// primitive at the depth in e[14]; its scale (1 here) would stretch the bound's radius.
TEST_F(RenderTest, OpaqueBucketsDrawNearToFarAndBlendedOnesAfterThem) {
  CFakeBuffer a(kPositionNormalUV, &m_Log), b(kPositionNormalUV, &m_Log), c(kPositionNormalUV, &m_Log);
  nox::CRenderBucket* pGround = Bucket(Material(nox::kBlendNone), Spec(&a, {}));
  nox::CRenderBucket* pAlpha = Bucket(Material(nox::kBlendAlpha), Spec(&m_Vertices, {}));
  nox::CRenderBucket* pCrates = Bucket(Material(nox::kBlendNone), Spec(&b, {}));
  nox::CRenderBucket* pRocks = Bucket(Material(nox::kBlendNone), Spec(&c, {}));
  m_Manager.SortBuckets();
  const struct {
    int name;
    float z;
    float radius;  // below 0: not known
  } kPlaces[] = {{1, 0, 500}, {2, 50, 10}, {3, -80, 1}, {4, -50, 1}, {5, 20, -1}, {6, -95, 1}};
  nox::CMatrix4x4 matrices[6];
  nox::SRenderRecord records[6];
  for (int i = 0; i < 6; ++i) {
    matrices[i] = nox::IdentityMatrix();
    matrices[i].e[0] = float(kPlaces[i].name);
    matrices[i].e[14] = kPlaces[i].z;
    records[i].nodeIndex = uint32_t(i);
    records[i].indexCount = 3;
    records[i].boundRadius = kPlaces[i].radius;
  }
  const nox::CMatrix4x4* pMatrices = matrices;
  pGround->AddPrimitive(&pMatrices, records[0]);  // reaches to 600 in front of the camera
  pCrates->AddPrimitive(&pMatrices, records[1]);  // to 160
  pCrates->AddPrimitive(&pMatrices, records[2]);  // to 21
  pRocks->AddPrimitive(&pMatrices, records[4]);   // 120, its origin
  pRocks->AddPrimitive(&pMatrices, records[3]);   // to 51
  pAlpha->AddPrimitive(&pMatrices, records[5]);   // nearest of all, but blended
  m_Manager.Render(nox::TranslationMatrix(nox::CVector3(0, 0, -100)), nox::IdentityMatrix());
  std::vector<std::string> worlds;
  for (const std::string& sCall : m_Log)
    if (sCall.rfind("world ", 0) == 0) worlds.push_back(sCall.substr(6));
  const std::vector<std::string> kExpected = {"3", "2", "4", "5", "1", "6"};
  EXPECT_EQ(kExpected, worlds);
}

TEST_F(RenderTest, QueuedPrimitivesReadTheMatricesAsTheyAreWhenDrawn) {
  nox::CRenderBucket* pBucket = Bucket(Material(nox::kBlendNone), Spec(&m_Vertices, {}));
  nox::SRenderRecord record;
  record.nodeIndex = 1;
  pBucket->AddPrimitive(&m_pMatrices, record);
  nox::CMatrix4x4 moved[2] = {nox::IdentityMatrix(), nox::IdentityMatrix()};
  moved[1].e[0] = 77;
  m_pMatrices = moved;
  m_Manager.Render(nox::IdentityMatrix(), nox::IdentityMatrix());
  EXPECT_NE(m_Log.end(), std::find(m_Log.begin(), m_Log.end(), "world 77"));
}

TEST_F(RenderTest, BucketsThatCannotDrawRaiseOrStayQuietAndAlwaysEmpty) {
  nox::SRenderRecord record;
  // A process that could not be made: raised when there is something to draw.
  m_Manager.m_bMakeNullProcess = true;
  nox::CRenderBucket* pNoProcess = Bucket(Material(nox::kBlendNone), Spec(&m_Vertices, {}));
  ASSERT_EQ(nullptr, pNoProcess->GetProcess());
  m_Manager.Render(nox::IdentityMatrix(), nox::IdentityMatrix());
  pNoProcess->AddPrimitive(&m_pMatrices, record);
  EXPECT_FATAL(m_Manager.Render(nox::IdentityMatrix(), nox::IdentityMatrix()), "No render process");
  EXPECT_TRUE(pNoProcess->GetQueue().empty());
  m_Manager.Render(nox::IdentityMatrix(), nox::IdentityMatrix());
  // The buckets after the one that raised are never drawn, and emptied all the same.
  m_Manager.m_bMakeNullProcess = false;
  nox::CRenderBucket* pAfter = Bucket(Material(nox::kBlendAlpha), Spec(&m_Vertices, {}));
  pNoProcess->AddPrimitive(&m_pMatrices, record);
  pAfter->AddPrimitive(&m_pMatrices, record);
  EXPECT_FATAL(m_Manager.Render(nox::IdentityMatrix(), nox::IdentityMatrix()), "No render process");
  EXPECT_TRUE(pAfter->GetQueue().empty());
  // A frame that is not drawn empties them without drawing.
  pNoProcess->AddPrimitive(&m_pMatrices, record);
  pAfter->AddPrimitive(&m_pMatrices, record);
  m_Log.clear();
  m_Manager.DiscardQueues();
  EXPECT_TRUE(m_Log.empty());
  EXPECT_TRUE(pNoProcess->GetQueue().empty());
  EXPECT_TRUE(pAfter->GetQueue().empty());

  // A bucket without streams.
  nox::CRenderBucket empty(m_pManager.get(), SRenderBucketSpec());
  empty.AddPrimitive(&m_pMatrices, record);
  EXPECT_FATAL(empty.Render(nullptr), "No buffer data");

  // A process whose shaders failed draws nothing and sets nothing.
  m_Manager.m_bMakeNullProcess = false;
  nox::CRenderBucket* pBroken = Bucket(Material(nox::kBlendNone), Spec(&m_Vertices, {&m_Surface}));
  static_cast<CFakeProcess*>(pBroken->GetProcess())->m_bCanDraw = false;
  pBroken->AddPrimitive(&m_pMatrices, record);
  m_Log.clear();
  m_Manager.Render(nox::IdentityMatrix(), nox::IdentityMatrix());
  EXPECT_TRUE(m_Log.empty());
  EXPECT_TRUE(pBroken->GetQueue().empty());
}

} // namespace
