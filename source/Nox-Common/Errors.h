// The core's two exception classes and the guard that wraps every core operation.
//
// A CFatalException ends the current operation and collects the qualified name of every guarded
// function it leaves (innermost first). A CErrorException is a light, recoverable failure that
// carries a result code; the resource managers catch it near the raise.
#pragma once

#include <cstdint>
#include <string>

namespace nox {

class CFatalException {
public:
  CFatalException(const std::string& sMessage, const std::string& sFile, int32_t iLine);
  // For anything that is not a core exception: "Unhandled Exception", line -1, and the
  // function (with detail) as the first call-stack entry.
  CFatalException(const char* sFile, const char* sFunction, const char* sDetail);
  CFatalException(const CFatalException&) = default;
  CFatalException& operator=(const CFatalException&) = default;

  // Appends the function, "[detail]" when detail is not empty, and " <- " unless last is set.
  void AppendToCallStack(const char* sFunction, const char* sDetail, bool bLast);

  // The text shown by Report: message, file name, line and call stack.
  std::string ReportText() const;
  // Shows the report in a "Noxium: Exception" box; returns when the box is closed.
  void Report() const;

  const std::string& GetMessage() const { return m_sMessage; }
  const std::string& GetFile() const { return m_sFile; }
  int32_t GetLine() const { return m_iLine; }
  const std::string& GetCallStack() const { return m_sCallStack; }

private:
  std::string m_sMessage;
  std::string m_sFile;
  int32_t m_iLine;
  std::string m_sCallStack;
};

class CErrorException {
public:
  explicit CErrorException(int32_t iCode) : m_iCode(iCode) {}
  int32_t GetCode() const { return m_iCode; }

private:
  int32_t m_iCode;
};

// Ends the process after a fatal exception reached an outermost core entry point: appends the
// entry point as the last call-stack entry, shows the report, exits with code 1.
[[noreturn]] void ReportAndExit(CFatalException& exception, const char* sFunction);

} // namespace nox

// Raises a fatal exception at this line of this file.
#define NOX_RAISE(message) throw ::nox::CFatalException((message), __FILE__, __LINE__)

// The standard guard. The name is the function's qualified name as a literal
// ("nox::CLog::Print", "nox::CLog::operator <<"), never derived from compiler macros.
//   NOX_GUARD
//     ... body ...
//   NOX_GUARD_END("nox::CLog::Print")
#define NOX_GUARD try {
#define NOX_GUARD_END(name)                                                  \
  }                                                                          \
  catch (::nox::CFatalException & noxFatal_) {                               \
    noxFatal_.AppendToCallStack((name), "", false);                          \
    throw ::nox::CFatalException(noxFatal_);                                 \
  }                                                                          \
  catch (...) {                                                              \
    throw ::nox::CFatalException(__FILE__, (name), "");                      \
  }

// The outermost handler, for a core entry point that must not let a fatal exception escape.
#define NOX_GUARD_OUTERMOST_END(name)                                        \
  }                                                                          \
  catch (::nox::CFatalException & noxFatal_) {                               \
    ::nox::ReportAndExit(noxFatal_, (name));                                 \
  }                                                                          \
  catch (...) {                                                              \
    ::nox::CFatalException noxUnknown_("Unknown Exception", __FILE__, __LINE__); \
    ::nox::ReportAndExit(noxUnknown_, (name));                               \
  }
