// The worm game as a benchmark: the built-in player plays a fixed number of frames in a
// 1280 x 720 window on each engine kind asked for, each in a process of its own, and the
// program prints per kind the time from launch to the first frame shown, the median and 90th
// percentile frame times, frames per second and the peak resident memory.
//
//   bench_game [--frames N] [kind ...]     kinds: 0 (core back end, the default), 2 (Irrlicht)
//
// The Irrlicht back end needs an X server (xvfb-run); the core one runs without a display.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AutoPlayer.h"
#include "I3DEngine.h"
#include "PlaySession.h"
#include "WormGame.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The frame times of one run, measured from DrawScene to DrawScene.
class CTimedSession : public worms::CPlaySession {
public:
  CTimedSession(vel::I3DEngine* pEngine, Clock::time_point launch) : CPlaySession(pEngine), m_Launch(launch) {}
  void DrawScene(vel::ICamera* pCamera) override {
    CPlaySession::DrawScene(pCamera);
    const Clock::time_point now = Clock::now();
    if (m_FrameTimes.empty() && m_fFirstFrameMs < 0) m_fFirstFrameMs = Milliseconds(now - m_Launch);
    else m_FrameTimes.push_back(Milliseconds(now - m_Last));
    m_Last = now;
  }
  double FirstFrameMs() const { return m_fFirstFrameMs; }
  std::vector<double> FrameTimes() const { return m_FrameTimes; }

private:
  Clock::time_point m_Launch, m_Last;
  double m_fFirstFrameMs = -1;
  std::vector<double> m_FrameTimes;
};

double Percentile(std::vector<double> values, double fFraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(fFraction * values.size()))];
}

// One kind, in this (child) process: prints its table row, returns the exit code.
int RunKind(int iKind, int iFrames) {
  const Clock::time_point launch = Clock::now();
  try {
    vel::I3DEngine* pEngine = vel::New3DEngine(iKind);
    CTimedSession session(pEngine, launch);
    worms::CWormGame game(&session);
    worms::CAutoPlayer player(game);
    session.SetAutoPlayer(&player);
    game.Start();
    while (game.RunFrame()) {
      if (session.FrameCount() == iFrames) session.Stop();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::vector<double> times = session.FrameTimes();
    const double fMedian = Percentile(times, 0.5);
    std::printf("| %-9s | %6d | %8.1f | %8.2f | %8.2f | %6.1f | %7ld | %5d | %4d |\n",
                iKind == 0 ? "core" : iKind == 2 ? "Irrlicht" : "other", session.FrameCount(), session.FirstFrameMs(),
                fMedian, Percentile(times, 0.9), fMedian > 0 ? 1000.0 / fMedian : 0.0, usage.ru_maxrss / 1024,
                game.ShotsFired(), game.CountHits());
    std::fflush(stdout);
    return 0;
  } catch (const vel::CVelaException& e) {
    std::fprintf(stderr, "bench_game: kind %d: %s\n", iKind, e.ReportText().c_str());
    return 1;
  }
}

} // namespace

int main(int argc, char** argv) {
  int iFrames = 600;
  std::vector<int> kinds;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) iFrames = std::max(2, std::atoi(argv[++i]));
    else kinds.push_back(std::atoi(argv[i]));
  }
  if (kinds.empty()) kinds.push_back(0);
  // The game reads Media/ and the shaders from the folder the build put them in.
  if (chdir(VELA_GAME_DIR) != 0) {
    std::perror("bench_game: " VELA_GAME_DIR);
    return 1;
  }
  std::printf("| engine    | frames | first ms | median ms | p90 ms  |  fps   | peak MB | shots | hits |\n");
  std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
  std::fflush(stdout);
  int iFailures = 0;
  for (int iKind : kinds) {
    // A process per kind: each engine starts from a clean slate, as when the game is launched.
    const pid_t child = fork();
    if (child == 0) std::_Exit(RunKind(iKind, iFrames));
    int iStatus = 0;
    waitpid(child, &iStatus, 0);
    if (!WIFEXITED(iStatus) || WEXITSTATUS(iStatus) != 0) ++iFailures;
  }
  return iFailures ? 1 : 0;
}
