// Stand-ins that record what the render manager and its buckets ask of streams, surfaces,
// processes and draws, for the tests that need no device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CRenderManager.h"
#include "IBuffer.h"
#include "ITextureSurface.h"

namespace pipelinetest {

// Everything the fakes were asked, in order, as text: "stream 0", "surface 1", "start 3",
// "world 2", "draw 6", "drawindexed 9", "finish 3".
typedef std::vector<std::string> TCallLog;

class CFakeBuffer : public nox::IBuffer {
public:
  CFakeBuffer(const nox::TMeshDataStruct& layout, TCallLog* pLog) : m_Layout(layout), m_pLog(pLog) {}
  // Nothing to give back, so fixtures may hold fakes as members.
  ~CFakeBuffer() noexcept override {}
  uint32_t GetCaps() const override { return 0; }
  const nox::TMeshDataStruct& GetDataType() const override { return m_Layout; }
  uint32_t GetElementSize() const override { return nox::MeshDataStructSize(m_Layout); }
  uint32_t GetNumElements() const override { return 0; }
  nox::IBuffer* GetRootBuffer() override { return this; }
  uint32_t GetRootOffset() const override { return 0; }
  bool IsAllocated() override { return true; }
  int32_t AllocateResources() override { return 0; }
  void ReleaseResources() override {}
  void* Lock(uint32_t, uint32_t) override { return nullptr; }
  const void* ReadLock(uint32_t, uint32_t) override { return nullptr; }
  void Unlock() override {}
  void* DynamicWriteLock(uint32_t, bool) override { return nullptr; }
  void DynamicUnlock(uint32_t) override {}
  void UseAsDataSource(uint32_t iStream, uint32_t, uint32_t) override {
    m_pLog->push_back("stream " + std::to_string(iStream));
  }

private:
  nox::TMeshDataStruct m_Layout;
  TCallLog* m_pLog;
};

class CFakeSurface : public nox::ITextureSurface {
public:
  explicit CFakeSurface(TCallLog* pLog) : m_pLog(pLog) {}
  ~CFakeSurface() noexcept override {}
  nox::ETextureCaps GetCaps() override { return 0; }
  uint32_t GetWidth() override { return 1; }
  uint32_t GetHeight() override { return 1; }
  nox::ESurfaceFormat GetFormat() override { return nox::kFormatUnknown; }
  bool IsAllocated() override { return true; }
  int32_t AllocateResources() override { return 0; }
  void ReleaseResources() override {}
  int32_t LoadFileSource(const std::string&, int32_t, int32_t, uint32_t, uint32_t) override { return 0; }
  void UseAsTextureSource(uint32_t iStage) override { m_pLog->push_back("surface " + std::to_string(iStage)); }

private:
  TCallLog* m_pLog;
};

class CFakeProcess : public nox::CRenderProcess {
public:
  CFakeProcess(int iNumber, const nox::SRenderProcessSpec& spec, const nox::SRenderBucketSpec& bucketSpec,
               TCallLog* pLog)
      : m_iNumber(iNumber), m_Spec(spec), m_iSurfaceCount(bucketSpec.surfaceCount), m_pLog(pLog) {}
  const nox::SRenderProcessSpec* GetRenderProcessSpec() override { return &m_Spec; }
  void Start(const nox::SRenderContext* pContext) override {
    m_Context = *pContext;
    m_pLog->push_back("start " + std::to_string(m_iNumber));
  }
  void Finish() override { m_pLog->push_back("finish " + std::to_string(m_iNumber)); }
  // Logs which matrix of the array the record selects, by its first element.
  void SetPrimitiveData(nox::TMatrixArrayRef pMatrices, const nox::SRenderRecord& record) override {
    m_pLog->push_back("world " + std::to_string(int((*pMatrices)[record.nodeIndex].e[0])));
  }
  bool CanDraw() override { return m_bCanDraw; }

  int m_iNumber;
  nox::SRenderProcessSpec m_Spec;
  uint32_t m_iSurfaceCount;  // of the bucket it was made for
  nox::SRenderContext m_Context;
  bool m_bCanDraw = true;

private:
  TCallLog* m_pLog;
};

// The device-independent manager with processes and draws that log.
class CFakeRenderManager : public nox::CRenderManager {
public:
  explicit CFakeRenderManager(TCallLog* pLog) : m_pLog(pLog) {}
  void DrawPrimitive(const nox::SRenderRecord& record) override {
    m_pLog->push_back("draw " + std::to_string(record.vertexCount));
  }
  void DrawIndexedPrimitive(const nox::SRenderRecord& record) override {
    m_pLog->push_back("drawindexed " + std::to_string(record.indexCount));
  }

  bool m_bMakeNullProcess = false;
  int m_iMade = 0;

protected:
  nox::CRenderProcess* MakeCRenderProcess(const nox::SRenderProcessSpec& spec,
                                          const nox::SRenderBucketSpec& bucketSpec) override {
    if (m_bMakeNullProcess) return nullptr;
    return new CFakeProcess(++m_iMade, spec, bucketSpec, m_pLog);
  }

private:
  TCallLog* m_pLog;
};

} // namespace pipelinetest
