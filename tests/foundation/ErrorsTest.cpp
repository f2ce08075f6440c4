/*
 * Checks nox's fatal exceptions and guard macros. NOX_GUARD ... NOX_GUARD_END(name) appends name
 * to a CFatalException that passes outward, so the stack is read innermost first. Any other
 * exception becomes "Unhandled Exception" at the first guard it meets. Innermost and Outer form a
 * two-level chain, and Catch returns what comes out of Outer. NOX_GUARD_OUTERMOST_END prints a
 * report and ends the process with code 1, instead of rethrowing.
 */
#include <gtest/gtest.h>

#include "Common.h"
#include "TestSupport.h"

namespace {

int Innermost(int iLine) {
  NOX_GUARD
  if (iLine >= 0) throw nox::CFatalException("Invalid parameter", "source\\Nox-Common\\Inner.cpp", iLine);
  // Reached when iLine is negative. CErrorException is treated as foreign here, so Innermost's
  // guard replaces it, and Outer's guard still adds its entry afterwards.
  throw nox::CErrorException(31);
  NOX_GUARD_END("nox::CInner::Innermost")
}

int Outer(int iLine) {
  NOX_GUARD
  return Innermost(iLine);
  NOX_GUARD_END("nox::COuter::Outer")
}

// Returns the fatal exception that leaves Outer; if none is thrown, it records a failure and
// returns an empty one.
nox::CFatalException Catch(int iLine) {
  try {
    Outer(iLine);
  } catch (const nox::CFatalException& e) {
    return e;
  }
  ADD_FAILURE() << "nothing thrown";
  return nox::CFatalException(std::string(), std::string(), 0);
}

// Declared noreturn because the outermost guard exits the process; the abort after it is only
// reached if that guard ever returns.
[[noreturn]] void OutermostEntry(bool bFatal) {
  NOX_GUARD
  if (bFatal) Outer(12);
  // A plain int, to exercise the handler's path for exceptions it does not know.
  throw 42;
  NOX_GUARD_OUTERMOST_END("nox::CreateRenderDevice")
  std::abort();
}

} // namespace

TEST(FatalException, CallStackGrowsInnermostFirst) {
  const nox::CFatalException e = Catch(7);
  EXPECT_EQ("Invalid parameter", e.GetMessage());
  EXPECT_EQ(7, e.GetLine());
  // Entries are joined by " <- " and, when appended by the guards, also end with it.
  EXPECT_EQ("nox::CInner::Innermost <- nox::COuter::Outer <- ", e.GetCallStack());
}

TEST(FatalException, ForeignExceptionBecomesUnhandledAtFirstGuard) {
  const nox::CFatalException e = Catch(-1);
  EXPECT_EQ("Unhandled Exception", e.GetMessage());
  EXPECT_EQ(-1, e.GetLine());
  // The replacement takes this file's name from the guard in Innermost, with line -1.
  EXPECT_NE(std::string::npos, e.GetFile().find("ErrorsTest.cpp"));
  EXPECT_EQ("nox::CInner::Innermost <- nox::COuter::Outer <- ", e.GetCallStack());
}

TEST(FatalException, AppendToCallStackFormsAndNoDeduplication) {
  nox::CFatalException e("m", "f", 1);
  // Appending the same name twice keeps both. With false, a trailing " <- " follows the entry.
  e.AppendToCallStack("nox::A", "", false);
  e.AppendToCallStack("nox::A", "", false);
  // With true, no separator follows, and the second argument is shown in brackets: "nox::B[i=3]".
  e.AppendToCallStack("nox::B", "i=3", true);
  EXPECT_EQ("nox::A <- nox::A <- nox::B[i=3]", e.GetCallStack());
}

TEST(FatalException, ReportText) {
  struct Case {
    const char* file;
    int line;
    const char* expected;
  };
  // The file name is cut after the last backslash or slash. ", Line: n" appears for 0 and positive
  // lines and is left out for -1.
  const Case cases[] = {
      {"source\\Nox-Render\\CRenderDevice.cpp", 120,
       "Unsupported API\n\nFile: CRenderDevice.cpp,  Line: 120\n\nCall stack: nox::CreateRenderDevice"},
      {"a\\b\\c.cpp", -1, "Unsupported API\n\nFile: c.cpp\n\nCall stack: nox::CreateRenderDevice"},
      {"c.cpp", 0, "Unsupported API\n\nFile: c.cpp,  Line: 0\n\nCall stack: nox::CreateRenderDevice"},
      {"source/Nox-Common/Log.cpp", 3, "Unsupported API\n\nFile: Log.cpp,  Line: 3\n\nCall stack: nox::CreateRenderDevice"},
  };
  for (const Case& c : cases) {
    nox::CFatalException e("Unsupported API", c.file, c.line);
    e.AppendToCallStack("nox::CreateRenderDevice", "", true);
    EXPECT_EQ(c.expected, e.ReportText()) << c.file;
  }
}

TEST(ErrorException, CarriesItsCode) {
  EXPECT_EQ(31, nox::CErrorException(31).GetCode());
}

TEST(OutermostHandlerDeathTest, ReportsFatalExceptionAndExitsWithOne) {
  EXPECT_EXIT(OutermostEntry(true), ::testing::ExitedWithCode(1),
              "Noxium: Exception\nInvalid parameter\n\nFile: Inner.cpp,  Line: 12\n\n"
              "Call stack: nox::CInner::Innermost <- nox::COuter::Outer <- nox::CreateRenderDevice\n");
}

TEST(OutermostHandlerDeathTest, ReportsForeignExceptionAsUnknown) {
  // A foreign exception gets the message "Unknown Exception" and the file and line of this test's
  // outermost guard.
  EXPECT_EXIT(OutermostEntry(false), ::testing::ExitedWithCode(1),
              "Unknown Exception\n\nFile: ErrorsTest.cpp,  Line: [0-9]+\n\nCall stack: nox::CreateRenderDevice\n");
}
