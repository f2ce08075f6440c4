// What the benchmarks that run a program on both engine kinds share: setting both to the same
// texture filtering, counting the pixels each one shades, the process's CPU time and percentiles.
#pragma once

#include <epoxy/gl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CIrrlichtEngine.h"
#include "I3DEngine.h"

namespace benchengines {

// "bilinear" (linear within the nearest mip level), "trilinear" (linear between two levels) or
// "shipped" (each kind as it comes: the core trilinear, Irrlicht bilinear).
inline bool IsFilterName(const std::string& sFilter) {
  return sFilter == "bilinear" || sFilter == "trilinear" || sFilter == "shipped";
}

// Before New3DEngine: the core back end reads its setting when its device starts.
inline void SetCoreFilter(const std::string& sFilter) {
  if (sFilter == "shipped") unsetenv("VELA_TEXTURE_FILTER");
  else setenv("VELA_TEXTURE_FILTER", sFilter.c_str(), 1);
}

// After the engine has started: Irrlicht's materials take their filtering from the driver's
// override material in every scene pass.
inline void SetIrrlichtFilter(vel::I3DEngine* pEngine, const std::string& sFilter) {
  vel::CIrrlichtEngine* pIrrlicht = dynamic_cast<vel::CIrrlichtEngine*>(pEngine);
  if (!pIrrlicht || sFilter == "shipped") return;
  irr::video::SOverrideMaterial& override = pIrrlicht->GetDevice()->getVideoDriver()->getOverrideMaterial();
  override.Material.TextureLayer[0].BilinearFilter = true;
  override.Material.TextureLayer[0].TrilinearFilter = sFilter == "trilinear";
  override.EnableFlags |= irr::video::EMF_BILINEAR_FILTER | irr::video::EMF_TRILINEAR_FILTER;
  override.EnablePasses |= irr::scene::ESNRP_SKY_BOX | irr::scene::ESNRP_SOLID | irr::scene::ESNRP_TRANSPARENT |
                           irr::scene::ESNRP_TRANSPARENT_EFFECT;
}

// Counts the pixels that pass the depth test between Begin and End (an occlusion query of
// whatever GL context is current: both engine kinds draw on the calling thread): the pixels
// shaded and written, which a rasteriser that tests depth before shading pays for, while
// fragments hidden by what was drawn before are rejected at little cost. The result of a frame is
// read a frame later, when the renderer has finished it, so that counting does not wait.
class CShadedPixels {
public:
  void Begin() {
    if (!m_bStarted) {
      m_bStarted = true;
      glGenQueries(2, m_aiQueries);
    }
    glBeginQuery(GL_SAMPLES_PASSED, m_aiQueries[m_iCurrent]);
  }
  void End() {
    glEndQuery(GL_SAMPLES_PASSED);
    const GLuint iPrevious = m_aiQueries[1 - m_iCurrent];
    if (m_bPending) {
      GLuint64 iCount = 0;
      glGetQueryObjectui64v(iPrevious, GL_QUERY_RESULT, &iCount);
      m_Counts.push_back(double(iCount));
    }
    m_bPending = true;
    m_iCurrent = 1 - m_iCurrent;
  }
  // Median pixels a frame, 0 when not counted.
  double MedianPerFrame() const;

private:
  bool m_bStarted = false, m_bPending = false;
  GLuint m_aiQueries[2] = {0, 0};
  int m_iCurrent = 0;
  std::vector<double> m_Counts;
};

// The value below which the given fraction of the values lies (the largest for 1).
inline double Percentile(std::vector<double> values, double fFraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(fFraction * double(values.size())))];
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

inline double CShadedPixels::MedianPerFrame() const {
  return Median(m_Counts);
}

// CPU time of the whole process, every thread (the software renderer rasterises on threads of
// its own), in milliseconds; a busy machine disturbs it less than wall time.
inline double ProcessCpuMs() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return double(time.tv_sec) * 1000.0 + double(time.tv_nsec) / 1.0e6;
}

inline double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

} // namespace benchengines
