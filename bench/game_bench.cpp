// The worm game as a benchmark: the built-in player plays a fixed number of frames in a
// 1280 x 720 window on each engine kind asked for, each run in a process of its own, the kinds
// alternating round after round so that a slow spell of a shared machine hits both alike.
//
//   bench_game [--frames N] [--rounds R] [--filter bilinear|trilinear|shipped] [--shaded] [--startup S] [kind ...]
//       kinds: 0 (the core back end), 2 (Irrlicht); both when none is named
//
// Per run it prints the time from New3DEngine to the first frame shown, the frame times (from one
// DrawScene to the next) at the 50th, 90th and 99th percentile and the longest, how many frames
// took over twice the median, frames per second, the process's CPU time a frame (all threads),
// with --shaded the pixels shaded a frame (those passing the depth test) as layers of the window
// (counting them costs the renderer: leave it out of timed runs), and the peak resident memory;
// then the medians of the rounds per kind and core / Irrlicht. Both kinds use
// the same texture filtering: bilinear unless --filter says otherwise ("shipped": each as it
// comes). --startup S also starts the game program itself S times per kind for one frame
// (`worms --frames 1`), alternating, and prints the median wall and CPU time of the whole process.
//
// Run it under a virtual X server, where both kinds present into an X window the same way:
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" build/bench/bench_game
// (Irrlicht needs the X server; with SDL_VIDEODRIVER=offscreen the core back end runs alone.)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AutoPlayer.h"
#include "I3DEngine.h"
#include "PlaySession.h"
#include "WormGame.h"
#include "bench_engines.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchengines::Percentile;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr double kWindowPixels = 1280.0 * 720.0;

// The frame times of one run, measured from DrawScene to DrawScene, and the pixels each shades.
class CTimedSession : public worms::CPlaySession {
public:
  CTimedSession(vel::I3DEngine* pEngine, Clock::time_point launch, bool bCountShaded)
      : CPlaySession(pEngine), m_Launch(launch), m_bCountShaded(bCountShaded) {}
  void DrawScene(vel::ICamera* pCamera) override {
    if (m_bCountShaded) m_Shaded.Begin();
    CPlaySession::DrawScene(pCamera);
    if (m_bCountShaded) m_Shaded.End();
    const Clock::time_point now = Clock::now();
    if (m_fFirstFrameMs < 0) {
      m_fFirstFrameMs = Milliseconds(now - m_Launch);
      m_fCpuStartMs = benchengines::ProcessCpuMs();
    } else {
      m_FrameTimes.push_back(Milliseconds(now - m_Last));
    }
    m_Last = now;
  }
  double FirstFrameMs() const { return m_fFirstFrameMs; }
  const std::vector<double>& FrameTimes() const { return m_FrameTimes; }
  double CpuMsPerFrame() const {
    return m_FrameTimes.empty() ? 0 : (benchengines::ProcessCpuMs() - m_fCpuStartMs) / double(m_FrameTimes.size());
  }
  double LayersPerFrame() const { return m_Shaded.MedianPerFrame() / kWindowPixels; }

private:
  Clock::time_point m_Launch, m_Last;
  bool m_bCountShaded;
  double m_fFirstFrameMs = -1, m_fCpuStartMs = 0;
  std::vector<double> m_FrameTimes;
  benchengines::CShadedPixels m_Shaded;
};

struct SResult {
  double firstMs = 0, p50 = 0, p90 = 0, p99 = 0, max = 0, cpuMs = 0, layers = 0, peakMb = 0;
  int frames = 0, slow = 0, shots = 0, hits = 0;
};

const char* KindName(int iKind) {
  return iKind == vel::kNoxEngine ? "core" : iKind == vel::kIrrlichtEngine ? "Irrlicht" : "other";
}

void PrintRow(int iKind, const std::string& sFilter, const SResult& r) {
  std::printf("| %-8s | %-9s | %6d | %8.1f | %6.2f | %6.2f | %6.2f | %6.2f | %4d | %6.1f | %6.2f | %5.2f | %5.0f | %4d | %4d |\n",
              KindName(iKind), sFilter.c_str(), r.frames, r.firstMs, r.p50, r.p90, r.p99, r.max, r.slow,
              r.p50 > 0 ? 1000.0 / r.p50 : 0.0, r.cpuMs, r.layers, r.peakMb, r.shots, r.hits);
}

// One run in this (child) process; writes its figures to `fd`, returns the exit code.
int RunKind(int iKind, int iFrames, const std::string& sFilter, bool bCountShaded, int fd) {
  const Clock::time_point launch = Clock::now();
  try {
    if (iKind == vel::kNoxEngine) benchengines::SetCoreFilter(sFilter);
    vel::I3DEngine* pEngine = vel::New3DEngine(iKind);
    CTimedSession session(pEngine, launch, bCountShaded);
    session.SetStartHook([&] { benchengines::SetIrrlichtFilter(pEngine, sFilter); });
    worms::CWormGame game(&session);
    worms::CAutoPlayer player(game);
    session.SetAutoPlayer(&player);
    game.Start();
    while (game.RunFrame()) {
      if (session.FrameCount() == iFrames) session.Stop();
    }
    SResult r;
    const std::vector<double>& times = session.FrameTimes();
    r.frames = session.FrameCount();
    r.firstMs = session.FirstFrameMs();
    r.p50 = Percentile(times, 0.5);
    r.p90 = Percentile(times, 0.9);
    r.p99 = Percentile(times, 0.99);
    r.max = Percentile(times, 1.0);
    r.slow = int(std::count_if(times.begin(), times.end(), [&](double t) { return t > 2.0 * r.p50; }));
    // Which frames they were (1 is the second frame drawn, the first timed one).
    for (size_t i = 0; i < times.size(); ++i)
      if (times[i] > 2.0 * r.p50)
        std::fprintf(stderr, "bench_game: %s frame %zu took %.2f ms\n", iKind == vel::kNoxEngine ? "core" : "Irrlicht",
                     i + 1, times[i]);
    r.cpuMs = session.CpuMsPerFrame();
    r.layers = session.LayersPerFrame();
    r.peakMb = benchengines::PeakRssMb();
    r.shots = game.ShotsFired();
    r.hits = game.CountHits();
    return write(fd, &r, sizeof r) == ssize_t(sizeof r) ? 0 : 1;
  } catch (const vel::CVelaException& e) {
    std::fprintf(stderr, "bench_game: kind %d: %s\n", iKind, e.ReportText().c_str());
    return 1;
  }
}

// One run in a child process: each engine starts from a clean slate, as when the game is launched.
bool RunChild(int iKind, int iFrames, const std::string& sFilter, bool bCountShaded, SResult* pResult) {
  int aiPipe[2];
  if (pipe(aiPipe) != 0) return false;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(aiPipe[0]);
    std::_Exit(RunKind(iKind, iFrames, sFilter, bCountShaded, aiPipe[1]));
  }
  close(aiPipe[1]);
  const ssize_t iRead = read(aiPipe[0], pResult, sizeof *pResult);
  close(aiPipe[0]);
  int iStatus = 0;
  waitpid(child, &iStatus, 0);
  return iRead == ssize_t(sizeof *pResult) && WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}

// Starts the game program for one frame; its wall time from the start to its exit and its CPU time.
bool TimeStartup(int iKind, const std::string& sFilter, double* pWallMs, double* pCpuMs) {
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (iKind == vel::kNoxEngine) benchengines::SetCoreFilter(sFilter);
    const int iNull = open("/dev/null", O_WRONLY);
    if (iNull >= 0) dup2(iNull, STDOUT_FILENO);
    execl("./worms", "worms", "--frames", "1", "--engine", iKind == vel::kIrrlichtEngine ? "irrlicht" : "nox",
          static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int iStatus = 0;
  rusage usage{};
  if (wait4(child, &iStatus, 0, &usage) != child) return false;
  *pWallMs = Milliseconds(Clock::now() - start);
  *pCpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  return WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0;
}

} // namespace

int main(int argc, char** argv) {
  int iFrames = 600, iRounds = 1, iStartups = 0;
  bool bCountShaded = false;
  std::string sFilter = "bilinear";
  std::vector<int> kinds;
  for (int i = 1; i < argc; ++i) {
    const bool bValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--frames") == 0 && bValue) iFrames = std::max(2, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--rounds") == 0 && bValue) iRounds = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--startup") == 0 && bValue) iStartups = std::max(0, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--shaded") == 0) bCountShaded = true;
    else if (std::strcmp(argv[i], "--filter") == 0 && bValue && benchengines::IsFilterName(argv[i + 1])) sFilter = argv[++i];
    else if (argv[i][0] != '-') kinds.push_back(std::atoi(argv[i]));
    else {
      std::fprintf(stderr, "usage: bench_game [--frames N] [--rounds R] [--filter bilinear|trilinear|shipped] "
                           "[--shaded] [--startup S] [kind ...]\n");
      return 2;
    }
  }
  if (kinds.empty()) kinds = {vel::kNoxEngine, vel::kIrrlichtEngine};
  // The game reads Media/ and the shaders from the folder the build put them in.
  if (chdir(VELA_GAME_DIR) != 0) {
    std::perror("bench_game: " VELA_GAME_DIR);
    return 1;
  }
  std::printf("| engine   | filter    | frames | first ms | p50 ms | p90 ms | p99 ms | max ms | >2x p50 | fps | CPU ms a frame "
              "| layers | peak MB | shots | hits |\n");
  std::printf("| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
  std::map<int, std::vector<SResult>> results;
  int iFailures = 0;
  for (int iRound = 0; iRound < iRounds; ++iRound) {
    for (int iKind : kinds) {
      SResult r;
      if (!RunChild(iKind, iFrames, sFilter, bCountShaded, &r)) {
        std::fprintf(stderr, "bench_game: the %s run failed\n", KindName(iKind));
        ++iFailures;
        continue;
      }
      PrintRow(iKind, sFilter, r);
      std::fflush(stdout);
      results[iKind].push_back(r);
    }
  }

  if (iRounds > 1 || kinds.size() > 1) {
    std::printf("\nMedians of %d rounds:\n\n", iRounds);
    std::printf("| engine | first ms | p50 ms | p99 ms | max ms | CPU ms a frame | layers |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    std::map<int, SResult> medians;
    for (const auto& entry : results) {
      auto median = [&](double SResult::*pField) {
        std::vector<double> values;
        for (const SResult& r : entry.second) values.push_back(r.*pField);
        return benchengines::Median(values);
      };
      SResult& m = medians[entry.first];
      m.firstMs = median(&SResult::firstMs);
      m.p50 = median(&SResult::p50);
      m.p99 = median(&SResult::p99);
      m.max = median(&SResult::max);
      m.cpuMs = median(&SResult::cpuMs);
      m.layers = median(&SResult::layers);
      std::printf("| %s | %.1f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", KindName(entry.first), m.firstMs, m.p50, m.p99,
                  m.max, m.cpuMs, m.layers);
    }
    if (medians.count(vel::kNoxEngine) && medians.count(vel::kIrrlichtEngine)) {
      const SResult& c = medians[vel::kNoxEngine];
      const SResult& i = medians[vel::kIrrlichtEngine];
      std::printf("| core / Irrlicht | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", c.firstMs / i.firstMs, c.p50 / i.p50,
                  c.p99 / i.p99, c.max / i.max, c.cpuMs / i.cpuMs, i.layers > 0 ? c.layers / i.layers : 0.0);
    }
  }

  if (iStartups > 0) {
    std::map<int, std::vector<double>> wall, cpu;
    for (int iRun = 0; iRun < iStartups; ++iRun) {
      for (int iKind : kinds) {
        double fWall = 0, fCpu = 0;
        if (!TimeStartup(iKind, sFilter, &fWall, &fCpu)) {
          std::fprintf(stderr, "bench_game: starting the game on %s failed\n", KindName(iKind));
          ++iFailures;
          continue;
        }
        wall[iKind].push_back(fWall);
        cpu[iKind].push_back(fCpu);
      }
    }
    std::printf("\nThe game program started for one frame (`worms --frames 1`), medians of %d starts:\n\n", iStartups);
    std::printf("| engine | wall ms | CPU ms |\n| --- | ---: | ---: |\n");
    for (int iKind : kinds)
      std::printf("| %s | %.0f | %.0f |\n", KindName(iKind), benchengines::Median(wall[iKind]),
                  benchengines::Median(cpu[iKind]));
    if (wall.count(vel::kNoxEngine) && wall.count(vel::kIrrlichtEngine))
      std::printf("| core / Irrlicht | %.2f | %.2f |\n",
                  benchengines::Median(wall[vel::kNoxEngine]) / benchengines::Median(wall[vel::kIrrlichtEngine]),
                  benchengines::Median(cpu[vel::kNoxEngine]) / benchengines::Median(cpu[vel::kIrrlichtEngine]));
  }
  return iFailures ? 1 : 0;
}
