// Helpers shared by the test areas.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Common.h"

// Runs the statement and expects a nox::CFatalException with the given message.
#define EXPECT_FATAL(statement, message)                                            \
  do {                                                                              \
    bool bThrown_ = false;                                                          \
    try {                                                                           \
      statement;                                                                    \
    } catch (const ::nox::CFatalException& e_) {                                    \
      bThrown_ = true;                                                              \
      EXPECT_EQ(std::string(message), e_.GetMessage()) << "call stack: " << e_.GetCallStack(); \
    }                                                                               \
    EXPECT_TRUE(bThrown_) << "no CFatalException from " #statement;                \
  } while (0)

// Runs the statement in a child process (a death test) that may use at most the given seconds of
// CPU time: a generous bound on work that must grow with its input, never a timing. Expectations
// inside the statement still count: a failed one ends the child with code 1. CPU time, not wall
// time, so that a busy machine does not fail it.
#define EXPECT_WITHIN_CPU_SECONDS(seconds, statement)                                          \
  EXPECT_EXIT(                                                                                  \
      {                                                                                         \
        ::vela_test::LimitCpuSeconds(seconds);                                                  \
        statement;                                                                              \
        std::fflush(stdout);                                                                    \
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);                                      \
      },                                                                                        \
      ::testing::ExitedWithCode(0), "")

namespace vela_test {
// Limits this process's CPU time; past it the process gets SIGXCPU and ends.
void LimitCpuSeconds(unsigned iSeconds);
} // namespace vela_test
#include "Log.h"

// The lines the engine log ends while it lives: its warnings (the messages a user sees), or with
// bEverything every line.
class CLogRecorder : public nox::CLogStream {
public:
  explicit CLogRecorder(bool bEverything = false) : nox::CLogStream(&nox::gLog), m_bEverything(bEverything) {}
  void WriteText(const char* sText, int32_t iCount) override { m_sLine.append(sText, size_t(iCount)); }
  void EndLine() override {
    if (m_bEverything || GetLog()->WarningInProgress() >= 0) m_sText += m_sLine + '\n';
    m_sLine.clear();
  }
  void FlushOutput() override {}
  const std::string& Text() const { return m_sText; }

private:
  bool m_bEverything;
  std::string m_sLine;
  std::string m_sText;
};

#include "CLogOutput.h"

// VELA_LOG as given (null: unset) for the engine log's output while it lives; then as it was.
class CScopedLogSetting {
public:
  explicit CScopedLogSetting(const char* sValue) {
    if (const char* sOld = std::getenv("VELA_LOG")) m_sOld = sOld, m_bHadOld = true;
    Apply(sValue);
  }
  ~CScopedLogSetting() { Apply(m_bHadOld ? m_sOld.c_str() : nullptr); }

private:
  static void Apply(const char* sValue) {
    if (sValue) setenv("VELA_LOG", sValue, 1);
    else unsetenv("VELA_LOG");
    nox::ConfigureLogOutput();
  }
  std::string m_sOld;
  bool m_bHadOld = false;
};
