// The timer on the platform's manual clock, so that every reading is exact.
#include <gtest/gtest.h>

#include <memory>

#include "IOSWindow.h"
#include "win32sim.h"

namespace {

// Runs every test twice: with the parameter true the platform's high-resolution counter is
// available, with false the timer has only the millisecond source to read.
class TimerTest : public ::testing::TestWithParam<bool> {
protected:
  // The counter choice and the manual clock are set before the timer is created, so each timer is
  // made under the settings its test case is named for.
  void SetUp() override {
    win32sim::SetCounterAvailable(GetParam());
    win32sim::UseManualClock(true);
    m_pTimer.reset(nox::CreateOSTimer());
  }
  // Puts the real clock and the counter back so later tests are not left on the manual clock.
  void TearDown() override {
    win32sim::UseManualClock(false);
    win32sim::SetCounterAvailable(true);
  }
  std::unique_ptr<nox::IOSTimer> m_pTimer;
};

} // namespace

TEST_P(TimerTest, MeasuresTimeAndLaps) {
  // The frequency tells which source is in use: 1e9 ticks a second with the counter, 1000 without
  // it.
  EXPECT_FLOAT_EQ(GetParam() ? 1e9f : 1000.0f, m_pTimer->GetFrequency());
  win32sim::AdvanceClock(1.5);
  EXPECT_NEAR(1.5f, m_pTimer->GetTime(), 1e-6f);
  EXPECT_NEAR(1.5f, m_pTimer->GetLapTime(), 1e-6f);
  win32sim::AdvanceClock(0.25);
  EXPECT_NEAR(0.25f, m_pTimer->GetLapTime(), 1e-6f);
  // A lap runs from the previous lap query, so asking again at once gives 0, while GetTime still
  // counts from creation: 1.5 + 0.25 = 1.75.
  EXPECT_NEAR(0.0f, m_pTimer->GetLapTime(), 1e-6f);
  EXPECT_NEAR(1.75f, m_pTimer->GetTime(), 1e-6f);
}

TEST_P(TimerTest, StoppedTimeIsRemovedFromBothMeasures) {
  win32sim::AdvanceClock(1.0);
  m_pTimer->Stop();
  win32sim::AdvanceClock(2.0);
  EXPECT_NEAR(1.0f, m_pTimer->GetTime(), 1e-6f);  // frozen while stopped
  m_pTimer->Start();
  win32sim::AdvanceClock(0.5);
  EXPECT_NEAR(1.5f, m_pTimer->GetTime(), 1e-6f);
  // The first lap query also covers the whole run since creation, and the 2 s spent stopped are
  // left out of it: 1.0 + 0.5 = 1.5.
  EXPECT_NEAR(1.5f, m_pTimer->GetLapTime(), 1e-6f);
  m_pTimer->Start();  // starting a running timer changes nothing
  EXPECT_NEAR(1.5f, m_pTimer->GetTime(), 1e-6f);
}

TEST_P(TimerTest, ResetStartsFromNow) {
  win32sim::AdvanceClock(3.0);
  // The 3 s before the reset count for neither measure.
  m_pTimer->Reset();
  win32sim::AdvanceClock(0.125);
  EXPECT_NEAR(0.125f, m_pTimer->GetTime(), 1e-6f);
  EXPECT_NEAR(0.125f, m_pTimer->GetLapTime(), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(CounterAndMilliseconds, TimerTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Counter" : "Milliseconds";
                         });
