// A render process turns one process spec into device state for the buckets that use it: it is
// started once per bucket and frame, and told the matrices of every primitive drawn.
#pragma once

#include "IRenderManager.h"

namespace nox {

class CRenderProcess {
public:
  virtual ~CRenderProcess() noexcept(false) = 0;
  virtual const SRenderProcessSpec* GetRenderProcessSpec() = 0;
  virtual void Start(const SRenderContext* pContext) { (void)pContext; }
  virtual void Finish() {}
  virtual void SetPrimitiveData(TMatrixArrayRef pMatrices, const SRenderRecord& record) = 0;
  // False when the process lacks what it needs to draw (a shader that did not compile): its
  // buckets then draw nothing rather than something wrong.
  virtual bool CanDraw() { return true; }
};

inline CRenderProcess::~CRenderProcess() noexcept(false) {}

} // namespace nox
