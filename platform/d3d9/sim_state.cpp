// Fault injection, device loss, frame capture and video-memory accounting of the stand-in.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "d3d9_internal.h"
#include "d3d9sim.h"

namespace {

// The long-run faults a program can be started with, so that a shipped program is soaked as it is.
struct SLongRunSettings {
  uint32_t iLoseEvery = 0;
  uint32_t iRefuseEvery = 0;
  bool bStrictReset = false;
};

uint32_t EnvironmentCount(const char* sName) {
  const char* sValue = std::getenv(sName);
  if (!sValue || !*sValue) return 0;
  char* pEnd = nullptr;
  const unsigned long iValue = std::strtoul(sValue, &pEnd, 10);
  return *pEnd == '\0' && iValue <= 0xFFFFFFFFul ? uint32_t(iValue) : 0;
}

SLongRunSettings EnvironmentSettings() {
  SLongRunSettings settings;
  settings.iLoseEvery = EnvironmentCount("VELA_D3D9_LOSE_EVERY");
  settings.iRefuseEvery = EnvironmentCount("VELA_D3D9_REFUSE_EVERY");
  settings.bStrictReset = EnvironmentCount("VELA_D3D9_STRICT_RESET") != 0;
  return settings;
}

struct SSimulation {
  SSimulation() : environment(EnvironmentSettings()) { ApplyLongRunSettings(); }
  // A program started with long-run faults says at its end what it went through.
  ~SSimulation() {
    const SLongRunSettings& e = environment;
    if (e.iLoseEvery == 0 && e.iRefuseEvery == 0 && !e.bStrictReset) return;
    std::fprintf(stderr,
                 "Direct3D 9 stand-in: %llu frames presented, %llu device losses, %llu resets survived, "
                 "%llu allocations refused\n",
                 (unsigned long long)counts.presents, (unsigned long long)counts.losses,
                 (unsigned long long)counts.resetsSurvived, (unsigned long long)counts.refusals);
  }
  void ApplyLongRunSettings() {
    iLoseEvery = environment.iLoseEvery;
    iRefuseEvery = environment.iRefuseEvery;
    bStrictReset = environment.bStrictReset;
    iPresentsSinceLoss = 0;
    iCreationsCounted = 0;
    bRefusing = false;
    bLossPending = false;
  }

  const SLongRunSettings environment;
  uint32_t iLoseEvery = 0;        // every this many Presents lose the device
  uint32_t iRefuseEvery = 0;      // every this many creations are refused, once a frame was presented
  uint64_t iPresentsSinceLoss = 0;
  uint64_t iCreationsCounted = 0;
  bool bRefusing = false;         // a frame was presented since refusals were asked for
  bool bLossPending = false;      // a periodic loss not yet followed by a presented frame
  d3d9sim::SLongRunCounts counts;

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
  SSimulation& sim = Sim();
  auto it = sim.faults.find(call);
  if (it != sim.faults.end()) {
    *code = it->second;
    sim.faults.erase(it);
    return true;
  }
  // Present is asked only while the device is not lost: a frame presented after a periodic loss
  // is a reset survived.
  if (call == d3d9sim::ECall::kPresent) {
    if (sim.bLossPending) {
      sim.bLossPending = false;
      ++sim.counts.resetsSurvived;
    }
    sim.bRefusing = sim.iRefuseEvery != 0;
    if (sim.iLoseEvery && ++sim.iPresentsSinceLoss >= sim.iLoseEvery) {
      sim.iPresentsSinceLoss = 0;
      d3d9sim::LoseDevice(true);
      sim.bLossPending = true;
      ++sim.counts.losses;
      *code = D3DERR_DEVICELOST;
      return true;
    }
    ++sim.counts.presents;
    return false;
  }
  const bool bCreation = call == d3d9sim::ECall::kCreateVertexBuffer || call == d3d9sim::ECall::kCreateIndexBuffer ||
                         call == d3d9sim::ECall::kCreateTexture;
  if (bCreation && sim.bRefusing && sim.iRefuseEvery && ++sim.iCreationsCounted % sim.iRefuseEvery == 0) {
    ++sim.counts.refusals;
    *code = D3DERR_OUTOFVIDEOMEMORY;
    return true;
  }
  return false;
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
  sim.ApplyLongRunSettings();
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

void d3d9sim::LoseDeviceEvery(uint32_t frames) {
  Sim().iLoseEvery = frames;
  Sim().iPresentsSinceLoss = 0;
}

void d3d9sim::RefuseVideoMemoryEvery(uint32_t count) {
  Sim().iRefuseEvery = count;
  Sim().iCreationsCounted = 0;
  Sim().bRefusing = false;
}

d3d9sim::SLongRunCounts d3d9sim::LongRunCounts() {
  return Sim().counts;
}
