// Helpers shared by the test areas.
#pragma once

#include <gtest/gtest.h>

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
