// The render manager batches a frame's drawing by state: render buckets (one per combination of
// vertex streams, texture surfaces and render process) collect the primitives queued during the
// scene traversal and draw them in one go, opaque buckets first.
#pragma once

#include <cstdint>
#include <vector>

#include "CMatrix4x4.h"
#include "RenderProcessKey.h"

namespace nox {

class IBuffer;
class ITextureSurface;
class CRenderProcess;
class CRenderBucket;

const uint32_t kMaxBucketStreams = 4;
const uint32_t kMaxBucketSurfaces = 8;

// The key of a bucket. Keys are hashed whole, so a new spec starts all zero and slots beyond the
// counts stay null.
struct SRenderBucketSpec {
  uint32_t streamCount;
  uint32_t surfaceCount;
  IBuffer* streams[kMaxBucketStreams];            // stream 0 describes the vertex layout
  ITextureSurface* surfaces[kMaxBucketSurfaces];  // surface i is bound to texture stage i
  CRenderProcess* process;                        // filled in by GetRenderBucket

  SRenderBucketSpec() : streamCount(0), surfaceCount(0), streams(), surfaces(), process(nullptr) {}
};
static_assert(sizeof(SRenderBucketSpec) == 8 + (kMaxBucketStreams + kMaxBucketSurfaces + 1) * sizeof(void*),
              "a bucket spec has no padding bytes to hash");

// The counts, the process and the streams and surfaces below the counts.
bool operator==(const SRenderBucketSpec& a, const SRenderBucketSpec& b);

// The material part of two process specs: bytes 0 to 4 and the stages below the stage count.
bool MaterialSpecEqual(const SRenderProcessSpec& a, const SRenderProcessSpec& b);
// The material part and every field of the vertex part.
bool operator==(const SRenderProcessSpec& a, const SRenderProcessSpec& b);

// Fields of the vertex part of a process spec (bytes 53 to 59), from the vertex layout.
const SSpecField kSpecPositionKind = {53, 0, 2};  // usage of the position element, 0 to 3
const SSpecField kSpecSkinning = {53, 2, 2};      // 0 none, 1 weights and indices, 2 weights only
const SSpecField kSpecWeightCount = {53, 4, 4};   // 2 to 4; 0 without indices
const SSpecField kSpecHasNormal = {54, 6, 1};
const SSpecField kSpecNormalKind = {55, 0, 2};
const SSpecField kSpecTangentFrame = {55, 2, 2};  // 0 none, 1 tangent and binormal, 2 tangent only
const SSpecField kSpecDiffuseColour = {56, 0, 2}; // 2 present, 0 absent
const SSpecField kSpecSpecularColour = {56, 2, 2};
const SSpecField kSpecVertexConstant = {57, 0, 3};  // always 1
const SSpecField kSpecDepthMode = {59, 0, 2};     // 0 test and write, 2 test only
// Set when the bucket that asks for the process binds texture surfaces. A process draws with a
// textured or an untextured shader pair, so buckets with and without surfaces must not share one.
const SSpecField kSpecTexturedPair = {37, 0, 1};

// What a primitive hands its buckets for drawing.
struct SRenderRecord {
  uint32_t primitiveType = 1;  // 0 triangle strip, 1 triangle list
  uint32_t baseVertex = 0;     // the vertex sub-buffer's root offset
  uint32_t minVertexIndex = 0;
  uint32_t vertexCount = 0;
  uint32_t startIndex = 0;     // the index sub-buffer's root offset
  uint32_t indexOffset = 0;
  uint32_t indexCount = 0;     // 0: not indexed
  uint32_t nodeIndex = 0;      // which of the node matrices places the primitive
  // A sphere about the primitive's vertices in its node's space, by which opaque primitives are
  // drawn near to far; a radius below 0 when it is not known (the node's origin stands for it).
  float boundCentre[3] = {0.0f, 0.0f, 0.0f};
  float boundRadius = -1.0f;
};

// The address of the member that holds a pointer to an array of node matrices, so that a queued
// primitive sees the matrices as they are when the bucket draws.
typedef const CMatrix4x4* const* TMatrixArrayRef;

struct SRenderPrimitive {
  TMatrixArrayRef matrices;
  const SRenderRecord* record;
};

struct SRenderContext {
  CMatrix4x4 cameraMatrix;
  CMatrix4x4 viewMatrix;            // the camera matrix's rigid inverse
  CMatrix4x4 projectionMatrix;
  CMatrix4x4 viewProjectionMatrix;  // projection x view
};

// The render device owns one of these while it is started and deletes it through this interface.
class IRenderManager {
public:
  // Deleting the processes releases their device objects.
  virtual ~IRenderManager() noexcept(false) {}

  // The key of the process for a material drawn from the bucket's streams: 0, or 12 when the
  // layout's blend indices do not match its blend weights.
  virtual int32_t CreateRenderProcessSpec(const SRenderProcessSpec& materialSpec, const SRenderBucketSpec& bucketSpec,
                                          SRenderProcessSpec* pProcessSpec) = 0;
  // The shared process for the key, made on the first request: 0 or 12.
  virtual int32_t GetRenderProcess(const SRenderProcessSpec& materialSpec, const SRenderBucketSpec& bucketSpec,
                                   CRenderProcess** ppProcess) = 0;
  // The shared bucket for the streams, surfaces and process, made on the first request: 0 or 12.
  virtual int32_t GetRenderBucket(const SRenderProcessSpec& materialSpec, const SRenderBucketSpec& bucketSpec,
                                  CRenderBucket** ppBucket) = 0;
  // Orders the buckets by blend mode, opaque first; equal modes keep their order.
  virtual void SortBuckets() = 0;
  // Draws and empties every bucket.
  virtual void Render(const CMatrix4x4& cameraMatrix, const CMatrix4x4& projectionMatrix) = 0;
  virtual void DrawPrimitive(const SRenderRecord& record) = 0;
  virtual void DrawIndexedPrimitive(const SRenderRecord& record) = 0;
  // Empties every bucket without drawing. Queued primitives point into their instances, so a
  // frame that ends before Render (a lost device, a failure) must not leave them for the next.
  virtual void DiscardQueues() noexcept = 0;
  // Deletes every bucket that draws from a stream held in one of these root buffers, before the
  // buffers go. Their processes stay for the buckets to come.
  virtual void DeleteBuckets(const std::vector<IBuffer*>& rootBuffers) = 0;
};

} // namespace nox
