// Fault injection, device loss, frame capture and video-memory accounting of the stand-in.
#include <map>
#include <utility>

#include "d3d9_internal.h"
#include "d3d9sim.h"

namespace {

struct SSimulation {
  std::map<d3d9sim::ECall, HRESULT> faults;
  uint64_t iLossEpoch = 0;      // number of LoseDevice calls
  uint64_t iForgivenEpoch = 0;  // losses up to this one were cleared by ResetAdapter
  bool bLossResettable = true;
  bool bStrictReset = false;
  bool bCapture = false;
  bool bHaveFrame = false;
  int iFrameWidth = 0;
  int iFrameHeight = 0;
  std::vector<uint8_t> frame;
  uint64_t iVideoMemoryInUse = 0;
};

SSimulation& Sim() {
  static SSimulation sim;
  return sim;
}

} // namespace

bool d3d9impl::TakeFault(d3d9sim::ECall call, HRESULT* code) {
  auto it = Sim().faults.find(call);
  if (it == Sim().faults.end()) return false;
  *code = it->second;
  Sim().faults.erase(it);
  return true;
}

uint64_t d3d9impl::CurrentLossEpoch() {
  return Sim().iLossEpoch;
}

bool d3d9impl::LostSince(uint64_t epoch) {
  return Sim().iLossEpoch > epoch && Sim().iLossEpoch > Sim().iForgivenEpoch;
}

bool d3d9impl::LossResettable() {
  return Sim().bLossResettable;
}

bool d3d9impl::StrictReset() {
  return Sim().bStrictReset;
}

bool d3d9impl::CapturingFrames() {
  return Sim().bCapture;
}

void d3d9impl::StorePresentedFrame(int width, int height, std::vector<uint8_t>&& rgba) {
  SSimulation& sim = Sim();
  sim.bHaveFrame = true;
  sim.iFrameWidth = width;
  sim.iFrameHeight = height;
  sim.frame = std::move(rgba);
}

HRESULT d3d9impl::ReserveVideoMemory(uint64_t bytes) {
  SSimulation& sim = Sim();
  const uint64_t budget = Adapter().videoMemoryBytes;
  if (budget != 0 && (sim.iVideoMemoryInUse > budget || bytes > budget - sim.iVideoMemoryInUse))
    return D3DERR_OUTOFVIDEOMEMORY;
  sim.iVideoMemoryInUse += bytes;
  return D3D_OK;
}

void d3d9impl::FreeVideoMemory(uint64_t bytes) {
  SSimulation& sim = Sim();
  sim.iVideoMemoryInUse = bytes > sim.iVideoMemoryInUse ? 0 : sim.iVideoMemoryInUse - bytes;
}

HRESULT d3d9impl::ResizeVideoMemory(uint64_t oldBytes, uint64_t newBytes) {
  FreeVideoMemory(oldBytes);
  const HRESULT result = ReserveVideoMemory(newBytes);
  // The old size was granted once; it stays granted even if the budget shrank meanwhile.
  if (result != D3D_OK) Sim().iVideoMemoryInUse += oldBytes;
  return result;
}

void d3d9impl::ClearSimulationState() {
  SSimulation& sim = Sim();
  sim.faults.clear();
  sim.iForgivenEpoch = sim.iLossEpoch;
  sim.bLossResettable = true;
  sim.bStrictReset = false;
  sim.bCapture = false;
  sim.bHaveFrame = false;
  sim.iFrameWidth = sim.iFrameHeight = 0;
  sim.frame.clear();
}

// ---- the control API -------------------------------------------------------------------------

void d3d9sim::FailNext(ECall call, HRESULT code) {
  Sim().faults[call] = code;
}

void d3d9sim::LoseDevice(bool resettable) {
  Sim().iLossEpoch++;
  Sim().bLossResettable = resettable;
}

void d3d9sim::SetStrictReset(bool strict) {
  Sim().bStrictReset = strict;
}

void d3d9sim::CapturePresentedFrames(bool capture) {
  Sim().bCapture = capture;
}

bool d3d9sim::GetPresentedFrame(int* width, int* height, std::vector<uint8_t>* rgba) {
  const SSimulation& sim = Sim();
  if (!sim.bHaveFrame) return false;
  if (width) *width = sim.iFrameWidth;
  if (height) *height = sim.iFrameHeight;
  if (rgba) *rgba = sim.frame;
  return true;
}

uint64_t d3d9sim::VideoMemoryInUse() {
  return Sim().iVideoMemoryInUse;
}
