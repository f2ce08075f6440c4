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
