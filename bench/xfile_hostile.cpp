// X files built to cost rather than to crash, loaded as a game loads a model: each through
// `LoadMesh` of the core engine (started headless), then one model of it drawn. Each load runs in
// a fresh process (this program again) for its own time and memory, stopped after 120 s of CPU.
//
//   bench_xfile_hostile [case ...]     every case, or those named
//
// Prints per case: the file's size, what LoadMesh gave (a mesh with its triangle count, null, or
// how the process ended), the wall time of LoadMesh, the process's CPU time, and its peak resident
// memory with the engine's own before the load beside it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "HostileXFiles.h"
#include "I3DEngine.h"
#include "child_run.h"


namespace {

namespace fs = std::filesystem;
using namespace xfiletest;

struct SCase {
  const char* name;
  std::function<std::string()> make;
};

const std::vector<SCase>& Cases() {
  static const std::vector<SCase> cases = {
      {"material named 01_-_Default",
       [] {
         return std::string(kTextHeader) +
                "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; MeshMaterialList { 1; 1; 0;; "
                "Material 01_-_Default { 1;1;1;1;; 20; 0;0;0;; 0;0;0;; } } }\n";
       }},
      {"frames doubling 20 times, a mesh in the last",
       [] {
         std::string s = ReferenceTree(20, 2, "", false);
         return s.insert(s.size() - 2, TinyMesh());
       }},
      {"frames tripling 13 times", [] { return ReferenceTree(13, 3, "", false); }},
      {"a mesh doubling 19 times", [] { return ReferenceTree(19, 2, TinyMesh(), false); }},
      {"a mesh at each of 4 levels of 16 references", [] { return ReferenceTree(4, 16, TinyMesh(), true); }},
      {"16 384 one-triangle materials", [] { return OneMaterialPerTriangle(16384); }},
      {"50 000 one-triangle materials", [] { return OneMaterialPerTriangle(50000); }},
      {"100 000 normals on one vertex", [] { return NormalsSplittingOneVertex(100000); }},
      {"65 535 bones x 270 000 frames", [] { return BonesMatchingTheLastFrame(65535, 270000); }},
      {"blanks inflating to 1 GB", [] { return InflatingBlanks(size_t(1) << 30); }},
      {"a texture without texture coordinates", [] { return TexturedWithoutCoordinates("skin.bmp"); }},
  };
  return cases;
}

const rlim_t kCpuSeconds = 120;

// The process's peak resident memory in kB, as the kernel keeps it.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The child: starts the engine, loads the file, draws one model of it, and reports
// "result|seconds of LoadMesh|peak kB before|peak kB after" on its output.
int Load(const std::string& sFolder, const std::string& sFile) {
  // CPU time, not wall time, is what the load costs: the machine may be shared.
  const rlimit cpu = {kCpuSeconds, kCpuSeconds + 10};
  setrlimit(RLIMIT_CPU, &cpu);
  alarm(10 * kCpuSeconds);
  vel::I3DEngine* pEngine = vel::New3DEngine(vel::kNoxEngine);
  pEngine->StartWindowed(320, 240);
  pEngine->AddMediaFolder(sFolder);
  const long iBefore = PeakKilobytes();
  std::string sResult;
  const auto start = std::chrono::steady_clock::now();
  double fSeconds = 0;
  try {
    vel::IMesh* pMesh = pEngine->LoadMesh(sFile);
    fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (pMesh) {
      sResult = "mesh of " + std::to_string(pMesh->CountTriangles()) + " triangles";
      pMesh->SpawnModel(0, 0, 0);
      vel::ICamera* pCamera = pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);
      pEngine->DrawScene(pCamera);
      sResult += ", drawn";
    } else {
      sResult = "null";
    }
  } catch (const vel::CVelaException& e) {
    fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sResult = std::string("exception \"") + e.GetMessage() + "\"";
  }
  std::printf("%s|%.3f|%ld|%ld\n", sResult.c_str(), fSeconds, iBefore, PeakKilobytes());
  std::fflush(stdout);
  pEngine->Delete();
  return 0;
}

struct SOutcome {
  std::string result;
  double loadSeconds = 0;
  double cpuSeconds = 0;
  double engineMB = 0;
  double peakMB = 0;
};

SOutcome InChild(const std::string& sFolder, const std::string& sFile) {
  const benchchild::SChildRun run = benchchild::RunSelf({"bench_xfile_hostile", "--load", sFolder, sFile});
  if (!run.started) return {"not started"};
  const std::string& report = run.output;
  const int status = run.status;
  SOutcome outcome;
  outcome.cpuSeconds = run.CpuSeconds();
  outcome.peakMB = run.PeakMB();
  // The report's last line that has the four fields (the engine may print lines of its own).
  std::string sLine;
  for (size_t at = 0; at < report.size();) {
    const size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (std::count(line.begin(), line.end(), '|') == 3) sLine = line;
    at = end == std::string::npos ? report.size() : end + 1;
  }
  if (!sLine.empty()) {
    const size_t a = sLine.find('|'), b = sLine.find('|', a + 1);
    outcome.result = sLine.substr(0, a);
    outcome.loadSeconds = std::atof(sLine.c_str() + a + 1);
    outcome.engineMB = std::atof(sLine.c_str() + b + 1) / 1024.0;
  }
  if (WIFSIGNALED(status)) {
    const int iSignal = WTERMSIG(status);
    outcome.result = iSignal == SIGXCPU || (iSignal == SIGKILL && outcome.cpuSeconds >= kCpuSeconds - 5)
                         ? "still running after " + std::to_string(kCpuSeconds) + " CPU-s, stopped"
                     : iSignal == SIGALRM ? "still running after " + std::to_string(10 * kCpuSeconds) + " s, stopped"
                                          : std::string("ended by ") + strsignal(iSignal);
  } else if (sLine.empty()) {
    outcome.result = "ended with code " + std::to_string(WEXITSTATUS(status)) + " before a result";
  }
  return outcome;
}

std::string Size(size_t n) {
  char s[32];
  if (n < 10000) std::snprintf(s, sizeof s, "%zu B", n);
  else if (n < 10000000) std::snprintf(s, sizeof s, "%.1f KB", double(n) / 1e3);
  else std::snprintf(s, sizeof s, "%.1f MB", double(n) / 1e6);
  return s;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--load") == 0) return Load(argv[2], argv[3]);
  std::vector<std::string> wanted(argv + 1, argv + argc);
  const fs::path folder = fs::temp_directory_path() / ("xfile_hostile_" + std::to_string(getpid()));
  fs::create_directories(folder);
  // The picture that the textured case names: 2 x 2 pixels, 24-bit.
  const unsigned char kBmp[] = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0,
                                24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0};
  std::ofstream(folder / "skin.bmp", std::ios::binary).write(reinterpret_cast<const char*>(kBmp), sizeof kBmp);
  std::printf("| Input | Size | LoadMesh gives | LoadMesh time | CPU time | Peak memory (engine before) |\n");
  std::printf("| --- | ---: | --- | ---: | ---: | ---: |\n");
  int iIndex = 0;
  for (const SCase& c : Cases()) {
    ++iIndex;
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), c.name) == wanted.end() &&
        std::find(wanted.begin(), wanted.end(), std::to_string(iIndex)) == wanted.end())
      continue;
    const std::string sFile = "case" + std::to_string(iIndex) + ".x";
    const std::string bytes = c.make();
    std::ofstream(folder / sFile, std::ios::binary) << bytes;
    const SOutcome o = InChild(folder.string(), sFile);
    std::printf("| %s | %s | %s | %.2f s | %.2f s | %.0f MB (%.0f MB) |\n", c.name, Size(bytes.size()).c_str(),
                o.result.c_str(), o.loadSeconds, o.cpuSeconds, o.peakMB, o.engineMB);
    std::fflush(stdout);
    fs::remove(folder / sFile);
  }
  fs::remove_all(folder);
  return 0;
}
