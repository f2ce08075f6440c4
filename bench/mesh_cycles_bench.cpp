// Load, draw and remove one small mesh over and over, as a game that brings models in and out
// does: each cycle loads the sample crate (a textured cube of 12 triangles, a group of its own),
// spawns a model of it, draws one frame and removes the mesh again. What a cycle leaves behind
// shows as resident memory that keeps growing and as frames that get slower.
//
//   bench_mesh_cycles [--engine nox|irrlicht] [--cycles N] [--warmup W] [--every K]
//
// Prints, every K cycles, the resident and peak memory and the median DrawScene time of the
// last K cycles, then one summary line: the growth of the peak and of the resident memory from
// the end of the warm-up to the end, and the median DrawScene time of the W cycles after the
// warm-up against the last W, as wall time and as CPU time of the calling thread (which a busy
// machine disturbs less). The Irrlicht back end needs an X server (xvfb-run).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "I3DEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double ThreadCpuMs() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return double(time.tv_sec) * 1000.0 + double(time.tv_nsec) / 1.0e6;
}

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double ResidentMb() {
  long iPages = 0, iResident = 0;
  FILE* pFile = std::fopen("/proc/self/statm", "r");
  if (!pFile) return 0;
  const int iRead = std::fscanf(pFile, "%ld %ld", &iPages, &iResident);
  std::fclose(pFile);
  return iRead == 2 ? double(iResident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0.0;
}

int Usage() {
  std::fprintf(stderr, "usage: bench_mesh_cycles [--engine nox|irrlicht] [--cycles N] [--warmup W] [--every K]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  int iKind = vel::kNoxEngine;
  int iCycles = 400, iWarmup = 50, iEvery = 50;
  for (int i = 1; i < argc; ++i) {
    const std::string sArg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string sValue = argv[++i];
    if (sArg == "--engine" && (sValue == "nox" || sValue == "irrlicht")) {
      iKind = sValue == "nox" ? vel::kNoxEngine : vel::kIrrlichtEngine;
    } else if (sArg == "--cycles") {
      iCycles = std::atoi(sValue.c_str());
    } else if (sArg == "--warmup") {
      iWarmup = std::atoi(sValue.c_str());
    } else if (sArg == "--every") {
      iEvery = std::atoi(sValue.c_str());
    } else {
      return Usage();
    }
  }
  if (iCycles < 1 || iWarmup < 1 || iEvery < 1 || iWarmup * 2 > iCycles) return Usage();

  vel::I3DEngine* pEngine = vel::New3DEngine(iKind);
  pEngine->StartWindowed(1280, 720);
  pEngine->AddMediaFolder(VELA_BENCH_MEDIA);
  vel::ICamera* pCamera = pEngine->CreateCamera(vel::kStillCamera, 0.0f, 30.0f, -60.0f);
  pCamera->FacePoint(0.0f, 0.0f, 0.0f);

  std::vector<double> drawMs, drawCpuMs;
  drawMs.reserve(size_t(iCycles));
  drawCpuMs.reserve(size_t(iCycles));
  double fPeakAfterWarmup = 0, fResidentAfterWarmup = 0;
  for (int iCycle = 1; iCycle <= iCycles && pEngine->IsRunning(); ++iCycle) {
    vel::IMesh* pMesh = pEngine->LoadMesh("Crate.x");
    if (!pMesh) {
      std::fprintf(stderr, "bench_mesh_cycles: cannot load Crate.x from %s\n", VELA_BENCH_MEDIA);
      pEngine->Delete();
      return 1;
    }
    pMesh->SpawnModel(0.0f, 0.0f, 0.0f)->TurnY(float(iCycle));
    const Clock::time_point start = Clock::now();
    const double fCpuStart = ThreadCpuMs();
    pEngine->DrawScene(pCamera);
    drawCpuMs.push_back(ThreadCpuMs() - fCpuStart);
    drawMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    pEngine->RemoveMesh(pMesh);

    if (iCycle == iWarmup) {
      fPeakAfterWarmup = PeakRssMb();
      fResidentAfterWarmup = ResidentMb();
    }
    if (iCycle % iEvery == 0) {
      const std::vector<double> last(drawMs.end() - iEvery, drawMs.end());
      std::printf("cycle %4d  resident %7.1f MB  peak %7.1f MB  DrawScene median %6.2f ms\n", iCycle, ResidentMb(),
                  PeakRssMb(), Median(last));
    }
  }
  const double fPeakGrowth = PeakRssMb() - fPeakAfterWarmup;
  const double fResidentGrowth = ResidentMb() - fResidentAfterWarmup;
  pEngine->Delete();
  if (int(drawMs.size()) < iCycles) {
    std::fprintf(stderr, "bench_mesh_cycles: the engine stopped after %zu cycles\n", drawMs.size());
    return 1;
  }

  auto early = [iWarmup](const std::vector<double>& v) {
    return Median(std::vector<double>(v.begin() + iWarmup, v.begin() + 2 * iWarmup));
  };
  auto late = [iWarmup](const std::vector<double>& v) { return Median(std::vector<double>(v.end() - iWarmup, v.end())); };
  std::printf("engine=%s cycles=%d peak_growth_mb=%.1f resident_growth_mb=%.1f draw_ms_early=%.2f draw_ms_late=%.2f "
              "draw_cpu_ms_early=%.3f draw_cpu_ms_late=%.3f\n",
              iKind == vel::kNoxEngine ? "nox" : "irrlicht", iCycles, fPeakGrowth, fResidentGrowth, early(drawMs),
              late(drawMs), early(drawCpuMs), late(drawCpuMs));
  return 0;
}
