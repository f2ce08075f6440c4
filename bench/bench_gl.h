// What the benchmarks that hold raw GL against the engine share: the clocks they read, the
// median of their runs, and the linking of the raw side's programs.
#pragma once

#include <epoxy/gl.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace bench {

inline double WallMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU time of the calling thread only: what submitting a frame costs, without the renderer's
// own threads.
inline double ThreadCpuMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The upper median of an odd or even number of runs; 0 for none.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// A program of one vertex and one pixel stage; 0 when it does not link.
inline GLuint LinkProgram(const char* vertex, const char* pixel) {
  const GLuint vs = glCreateShader(GL_VERTEX_SHADER), ps = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(vs, 1, &vertex, nullptr);
  glShaderSource(ps, 1, &pixel, nullptr);
  glCompileShader(vs);
  glCompileShader(ps);
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, ps);
  glLinkProgram(program);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  glDeleteShader(vs);
  glDeleteShader(ps);
  return ok ? program : 0;
}

} // namespace bench
