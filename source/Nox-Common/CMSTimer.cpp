/*
 * Measures seconds since Reset, and laps since the last lap read. It uses the performance counter
 * when the system reports a positive frequency, and the millisecond clock otherwise. Each measure
 * keeps a base, a lap and a stop reading in the chosen unit. While stopped, reads use the stop
 * reading, and Start shifts base and lap forward by the time spent stopped.
 */
#include "CMSTimer.h"

#include <windows.h>

namespace nox {

CMSTimer::CMSTimer()
    : m_bRunning(0), m_bUsesCounter(0), m_iFrequency(0), m_iBaseCount(0), m_iLapCount(0),
      m_iStopCount(0), m_iBaseMs(0), m_iLapMs(0), m_iStopMs(0) {
  LARGE_INTEGER frequency;
  m_bUsesCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
  m_iFrequency = m_bUsesCounter ? frequency.QuadPart : 0;
  Reset();
  m_bRunning = 1;
}

int64_t CMSTimer::NowCount() const {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

uint32_t CMSTimer::NowMs() const {
  return timeGetTime();
}

void CMSTimer::Reset() {
  if (m_bUsesCounter) m_iBaseCount = m_iLapCount = m_iStopCount = NowCount();
  else m_iBaseMs = m_iLapMs = m_iStopMs = NowMs();
}

void CMSTimer::Stop() {
  m_bRunning = 0;
  if (m_bUsesCounter) m_iStopCount = NowCount();
  else m_iStopMs = NowMs();
}

void CMSTimer::Start() {
  if (m_bRunning) return;
  m_bRunning = 1;
  // Time spent stopped is removed from both measures.
  if (m_bUsesCounter) {
    const int64_t iStopped = NowCount() - m_iStopCount;
    m_iBaseCount += iStopped;
    m_iLapCount += iStopped;
  } else {
    // Unsigned subtraction gives the right difference even when the millisecond clock wraps past
    // 2^32 between readings.
    const uint32_t iStopped = NowMs() - m_iStopMs;
    m_iBaseMs += iStopped;
    m_iLapMs += iStopped;
  }
}

float CMSTimer::GetFrequency() {
  return m_bUsesCounter ? float(m_iFrequency) : 1000.0f;
}

float CMSTimer::GetTime() {
  if (m_bUsesCounter) {
    const int64_t iNow = m_bRunning ? NowCount() : m_iStopCount;
    // Counts become seconds through the frequency: 25,000,000 ticks at 10,000,000 per second give
    // 2.5.
    return float(double(iNow - m_iBaseCount) / double(m_iFrequency));
  }
  const uint32_t iNow = m_bRunning ? NowMs() : m_iStopMs;
  return float(iNow - m_iBaseMs) / 1000.0f;
}

float CMSTimer::GetLapTime() {
  if (m_bUsesCounter) {
    const int64_t iNow = m_bRunning ? NowCount() : m_iStopCount;
    const float fLap = float(double(iNow - m_iLapCount) / double(m_iFrequency));
    m_iLapCount = iNow;
    return fLap;
  }
  const uint32_t iNow = m_bRunning ? NowMs() : m_iStopMs;
  const float fLap = float(iNow - m_iLapMs) / 1000.0f;
  m_iLapMs = iNow;
  return fLap;
}

} // namespace nox
