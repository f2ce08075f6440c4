// The same scene on a chosen engine kind, timed: textured crates and alpha-blended panes of glass
// on a grid, half of them turning, a camera circling over them and a line of text, at 1280 x 720
// for a fixed number of frames. It uses only the engine interface (and, to give Irrlicht the same
// texture filtering, its video driver).
//
//   bench_scene [--engine nox|irrlicht] [--models N] [--frames F] [--filter F] [--screenshot FILE]
//       one run in this process; prints one line of figures (and writes the last frame)
//   bench_scene --compare [--runs R] [--frames F] [--kinds nox,irrlicht]
//       R rounds of 50, 200 and 1000 models, the engine kinds alternating within each round,
//       every run in a process of its own (so that start-up and peak memory are per run);
//       prints a Markdown table of the medians with both kinds filtering alike (bilinear), then
//       one with each kind as it comes (the core trilinear, Irrlicht bilinear)
//
// Frame time is the median wall time of one pass of the loop (message pump, moving the camera and
// the models, the text request, DrawScene); CPU a frame is the process's CPU time over the timed
// frames, all threads, divided by their number. Start-up is from New3DEngine to the return of the first
// DrawScene: window, device, loading the two meshes, spawning the models and the first frame.
// Shaded is the pixels that passed the depth test a frame, in layers of the window. Peak memory
// is the process's peak resident set. The Irrlicht back end needs an X server (xvfb-run); the
// core one runs on any SDL video driver. Filtering (--filter): bilinear (linear within the
// nearest mip level), trilinear (between two levels) or shipped (each kind as it comes).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "I3DEngine.h"
#include "Screenshot.h"
#include "bench_engines.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SOptions {
  int engineKind = vel::kNoxEngine;
  int models = 200;
  int frames = 300;
  int runs = 3;
  bool compare = false;
  std::string filter = "shipped";
  std::vector<int> kinds = {vel::kNoxEngine, vel::kIrrlichtEngine};
  std::string screenshot;
};

struct SResult {
  double medianMs = 0;
  double cpuMs = 0;
  double fps = 0;
  double startupMs = 0;
  double peakRssMb = 0;
  double shadedLayers = 0;
};

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

using benchengines::Median;
using benchengines::PeakRssMb;
using benchengines::ProcessCpuMs;

const char* KindName(int iKind) {
  return iKind == vel::kIrrlichtEngine ? "irrlicht" : "nox";
}

// One run in this process.
int RunScene(const SOptions& options) {
  const Clock::time_point start = Clock::now();
  if (options.engineKind == vel::kNoxEngine) benchengines::SetCoreFilter(options.filter);
  vel::I3DEngine* pEngine = vel::New3DEngine(options.engineKind);
  pEngine->StartWindowed(1280, 720);
  benchengines::SetIrrlichtFilter(pEngine, options.filter);
  if (!options.screenshot.empty()) vel::KeepFramesForScreenshots(pEngine);
  pEngine->AddMediaFolder(VELA_BENCH_MEDIA);
  vel::IMesh* pCrate = pEngine->LoadMesh("Crate.x");
  vel::IMesh* pGlass = pEngine->LoadMesh("Glass.x");
  if (!pCrate || !pGlass) {
    std::fprintf(stderr, "bench_scene: cannot load Crate.x and Glass.x from %s\n", VELA_BENCH_MEDIA);
    pEngine->Delete();
    return 1;
  }

  // A square grid 40 units apart about the origin; every fourth model is a pane of glass.
  int iSide = 1;
  while (iSide * iSide < options.models) ++iSide;
  const float fExtent = 40.0f * float(iSide);
  std::vector<vel::IModel*> models;
  for (int i = 0; i < options.models; ++i) {
    const float x = 40.0f * (float(i % iSide) - 0.5f * float(iSide - 1));
    const float z = 40.0f * (float(i / iSide) - 0.5f * float(iSide - 1));
    models.push_back((i % 4 == 3 ? pGlass : pCrate)->SpawnModel(x, 0.0f, z));
  }
  // The camera circles above the grid, always looking at its middle, far enough to see it all.
  vel::ICamera* pCamera = pEngine->CreateCamera(vel::kStillCamera, 0.0f, 0.0f, 0.0f);
  pCamera->SetFarPlane(10.0f * fExtent);
  const float fRadius = 1.1f * fExtent + 60.0f, fHeight = 0.9f * fExtent + 60.0f;
  vel::IFont* pFont = pEngine->GetBuiltInFont();

  std::vector<double> frameMs;
  frameMs.reserve(size_t(options.frames));
  benchengines::CShadedPixels shaded;
  double fStartupMs = 0, fCpuStartMs = 0;
  Clock::time_point previous = Clock::now();
  for (int iFrame = 0; iFrame < options.frames && pEngine->IsRunning(); ++iFrame) {
    const float fAngle = 0.01f * float(iFrame);
    pCamera->SetWorldPosition(fRadius * std::sin(fAngle), fHeight, -fRadius * std::cos(fAngle));
    pCamera->FacePoint(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < models.size(); i += 2) models[i]->TurnY(1.0f);
    pFont->PrintText("Frame " + std::to_string(iFrame) + " of " + std::to_string(options.frames) + ", " +
                         std::to_string(options.models) + " models",
                     20, 20, 0xFF000000, vel::kAlignLeft, vel::kAlignTop);
    shaded.Begin();
    pEngine->DrawScene(pCamera);
    shaded.End();
    const Clock::time_point now = Clock::now();
    if (iFrame == 0) {
      fStartupMs = Milliseconds(now - start);
      fCpuStartMs = ProcessCpuMs();
    } else {
      frameMs.push_back(Milliseconds(now - previous));
    }
    previous = now;
  }
  const double fCpuMs = frameMs.empty() ? 0.0 : (ProcessCpuMs() - fCpuStartMs) / double(frameMs.size());
  int iResult = 0;
  if (!options.screenshot.empty() && !vel::SaveScreenshot(pEngine, options.screenshot)) {
    std::fprintf(stderr, "bench_scene: cannot write %s\n", options.screenshot.c_str());
    iResult = 1;
  }
  pEngine->Delete();

  const double fMedian = Median(frameMs);
  std::printf("engine=%s models=%d frames=%d median_ms=%.3f cpu_ms=%.3f fps=%.1f startup_ms=%.1f peak_rss_mb=%.1f "
              "shaded_layers=%.3f filter=%s\n",
              KindName(options.engineKind), options.models, options.frames, fMedian, fCpuMs,
              fMedian > 0 ? 1000.0 / fMedian : 0.0, fStartupMs, PeakRssMb(), shaded.MedianPerFrame() / (1280.0 * 720.0),
              options.filter.c_str());
  return iResult;
}

// One run in a child process; false when it failed.
bool RunChild(const SOptions& options, int iKind, int iModels, const std::string& sFilter, SResult* pResult) {
  int aiPipe[2];
  if (pipe(aiPipe) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(aiPipe[0]);
    dup2(aiPipe[1], STDOUT_FILENO);
    SOptions one = options;
    one.compare = false;
    one.engineKind = iKind;
    one.models = iModels;
    one.filter = sFilter;
    const int iResult = RunScene(one);
    std::fflush(stdout);
    std::_Exit(iResult);
  }
  close(aiPipe[1]);
  std::string sOutput;
  char acBuffer[512];
  ssize_t iRead;
  while ((iRead = read(aiPipe[0], acBuffer, sizeof acBuffer)) > 0) sOutput.append(acBuffer, size_t(iRead));
  close(aiPipe[0]);
  int iStatus = 0;
  waitpid(child, &iStatus, 0);
  if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0) return false;
  const size_t iLine = sOutput.rfind("engine=");
  if (iLine == std::string::npos) return false;
  char acEngine[32];
  int iModelsRead = 0, iFrames = 0;
  return std::sscanf(sOutput.c_str() + iLine,
                     "engine=%31s models=%d frames=%d median_ms=%lf cpu_ms=%lf fps=%lf startup_ms=%lf peak_rss_mb=%lf "
                     "shaded_layers=%lf",
                     acEngine, &iModelsRead, &iFrames, &pResult->medianMs, &pResult->cpuMs, &pResult->fps,
                     &pResult->startupMs, &pResult->peakRssMb, &pResult->shadedLayers) == 9;
}

// The medians of the rounds of each kind and size, as a Markdown table.
void PrintTable(const SOptions& options, const std::map<std::pair<int, int>, std::vector<SResult>>& results) {
  const int aiModels[] = {50, 200, 1000};
  auto median = [&](int iKind, int iModels, double SResult::*pField) {
    std::vector<double> values;
    auto it = results.find({iKind, iModels});
    if (it != results.end())
      for (const SResult& result : it->second) values.push_back(result.*pField);
    return Median(values);
  };
  const bool bBoth = options.kinds.size() == 2;
  std::printf("| Models | Engine | Frame (ms) | FPS | CPU a frame (ms) | Shaded (layers) | Start-up (ms) | Peak RSS (MB) |%s\n",
              bBoth ? " Core / Irrlicht frame time | Core / Irrlicht CPU |" : "");
  std::printf("| ---: | --- | ---: | ---: | ---: | ---: | ---: | ---: |%s\n", bBoth ? " ---: | ---: |" : "");
  for (int iModels : aiModels) {
    for (int iKind : options.kinds) {
      const double fFrame = median(iKind, iModels, &SResult::medianMs);
      const double fCpu = median(iKind, iModels, &SResult::cpuMs);
      std::printf("| %d | %s | %.2f | %.1f | %.2f | %.2f | %.0f | %.0f |", iModels,
                  iKind == vel::kIrrlichtEngine ? "Irrlicht" : "core", fFrame, fFrame > 0 ? 1000.0 / fFrame : 0.0, fCpu,
                  median(iKind, iModels, &SResult::shadedLayers), median(iKind, iModels, &SResult::startupMs),
                  median(iKind, iModels, &SResult::peakRssMb));
      if (bBoth) {
        const double fIrrlicht = median(vel::kIrrlichtEngine, iModels, &SResult::medianMs);
        const double fIrrlichtCpu = median(vel::kIrrlichtEngine, iModels, &SResult::cpuMs);
        if (iKind == vel::kNoxEngine && fIrrlicht > 0 && fIrrlichtCpu > 0) {
          std::printf(" %.2f | %.2f |", fFrame / fIrrlicht, fCpu / fIrrlichtCpu);
        } else {
          std::printf(" | |");
        }
      }
      std::printf("\n");
    }
  }
}

int Compare(const SOptions& options) {
  const int aiModels[] = {50, 200, 1000};
  // Equal work first: both kinds filter bilinearly; then each as it comes.
  const char* const asFilters[] = {"bilinear", "shipped"};
  std::map<std::string, std::map<std::pair<int, int>, std::vector<SResult>>> results;
  for (int iRun = 0; iRun < options.runs; ++iRun) {
    for (const char* sFilter : asFilters) {
      for (int iModels : aiModels) {
        // The kinds alternate, so that a slow spell of the machine hits both alike.
        for (int iKind : options.kinds) {
          SResult result;
          if (!RunChild(options, iKind, iModels, sFilter, &result)) {
            std::fprintf(stderr, "bench_scene: the %s run with %d models failed\n", KindName(iKind), iModels);
            return 1;
          }
          std::fprintf(stderr, "round %d, %s: %s, %d models: %.2f ms a frame\n", iRun + 1, sFilter, KindName(iKind),
                       iModels, result.medianMs);
          results[sFilter][{iKind, iModels}].push_back(result);
        }
      }
    }
  }
  std::printf("Both kinds filtering bilinearly:\n\n");
  PrintTable(options, results["bilinear"]);
  std::printf("\nEach kind as it comes (the core trilinear, Irrlicht bilinear):\n\n");
  PrintTable(options, results["shipped"]);
  std::printf("\nMedians of %d runs of %d frames each.\n", options.runs, options.frames);
  return 0;
}

bool ParseKinds(const std::string& sList, std::vector<int>* pKinds) {
  pKinds->clear();
  size_t iStart = 0;
  while (iStart <= sList.size()) {
    const size_t iEnd = std::min(sList.find(',', iStart), sList.size());
    const std::string sKind = sList.substr(iStart, iEnd - iStart);
    if (sKind == "nox") pKinds->push_back(vel::kNoxEngine);
    else if (sKind == "irrlicht") pKinds->push_back(vel::kIrrlichtEngine);
    else return false;
    iStart = iEnd + 1;
  }
  return !pKinds->empty();
}

bool ParseOptions(int argc, char** argv, SOptions* pOptions) {
  for (int i = 1; i < argc; ++i) {
    const std::string sOption = argv[i];
    const bool bHasValue = i + 1 < argc;
    if (sOption == "--compare") {
      pOptions->compare = true;
    } else if (sOption == "--engine" && bHasValue) {
      std::vector<int> kinds;
      if (!ParseKinds(argv[++i], &kinds) || kinds.size() != 1) return false;
      pOptions->engineKind = kinds[0];
    } else if (sOption == "--kinds" && bHasValue) {
      if (!ParseKinds(argv[++i], &pOptions->kinds)) return false;
    } else if (sOption == "--models" && bHasValue) {
      pOptions->models = std::atoi(argv[++i]);
    } else if (sOption == "--frames" && bHasValue) {
      pOptions->frames = std::atoi(argv[++i]);
    } else if (sOption == "--runs" && bHasValue) {
      pOptions->runs = std::atoi(argv[++i]);
    } else if (sOption == "--filter" && bHasValue && benchengines::IsFilterName(argv[i + 1])) {
      pOptions->filter = argv[++i];
    } else if (sOption == "--screenshot" && bHasValue) {
      pOptions->screenshot = argv[++i];
    } else {
      return false;
    }
  }
  return pOptions->models > 0 && pOptions->frames > 1 && pOptions->runs > 0;
}

} // namespace

int main(int argc, char** argv) {
  SOptions options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr,
                 "usage: bench_scene [--engine nox|irrlicht] [--models N] [--frames F] [--filter bilinear|trilinear|shipped]\n"
                 "                   [--screenshot FILE]\n"
                 "       bench_scene --compare [--runs R] [--frames F] [--kinds nox,irrlicht]\n");
    return 2;
  }
  // The core back end compiles its shaders from the working folder; the build puts them beside
  // this program. The screenshot goes where it was asked for.
  if (!options.screenshot.empty()) {
    char acFolder[4096];
    if (options.screenshot[0] != '/' && getcwd(acFolder, sizeof acFolder)) {
      options.screenshot = std::string(acFolder) + "/" + options.screenshot;
    }
  }
  if (chdir(VELA_BENCH_DIR) != 0) {
    std::perror("bench_scene: " VELA_BENCH_DIR);
    return 1;
  }
  try {
    return options.compare ? Compare(options) : RunScene(options);
  } catch (const vel::CVelaException& exception) {
    std::fprintf(stderr, "bench_scene: %s\n", exception.ReportText().c_str());
    return 1;
  }
}
