// Runs this program again in a child process, with the given arguments, and keeps what it wrote
// on standard output, how it ended and what it cost: the benches that measure each input in a
// process of its own (its peak memory is then the input's alone) share it.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace benchchild {

struct SChildRun {
  bool started = false;
  std::string output;  // standard output
  int status = 0;      // as wait4 gives it
  rusage usage{};
  double seconds = 0;  // wall time from the start to the end of the child

  double CpuSeconds() const {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  double PeakMB() const { return double(usage.ru_maxrss) / 1024.0; }
};

inline SChildRun RunSelf(const std::vector<std::string>& arguments) {
  SChildRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return run;
  }
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, size_t(n));
  close(out[0]);
  wait4(child, &run.status, 0, &run.usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.started = true;
  return run;
}

} // namespace benchchild
