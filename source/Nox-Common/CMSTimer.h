#pragma once

#include <cstdint>

#include "IOSWindow.h"

namespace nox {

// Prefers the high-resolution counter; the millisecond clock is the fallback, chosen once.
class CMSTimer : public IOSTimer {
public:
  CMSTimer();

  void Start() override;
  void Stop() override;
  void Reset() override;
  float GetFrequency() override;
  float GetTime() override;
  float GetLapTime() override;

private:
  int64_t NowCount() const;
  uint32_t NowMs() const;

  uint8_t m_bRunning;
  uint8_t m_bUsesCounter;
  int64_t m_iFrequency;
  int64_t m_iBaseCount, m_iLapCount, m_iStopCount;
  uint32_t m_iBaseMs, m_iLapMs, m_iStopMs;
};

} // namespace nox
