/// \file CVelaException.h
/// The one exception type that leaves the engine interface.
#pragma once

#include "VelaExport.h"

#include <cstdint>
#include <string>

namespace vel {

/// What every interface operation raises, and nothing else: misuse (its own message, such as
/// "Engine not started" or "Mesh not found") or a failure inside the engine ("Unknown
/// exception", line -1). Catch it by value or const reference; ShowErrorBox reports it.
class VELA_API CVelaException {
public:
  /// An exception with the message, raised in the source file at the line; no call stack yet.
  CVelaException(const std::string& sMessage, const std::string& sFile, int32_t iLine);

  /// Appends the entry followed by "<-": each interface operation the exception leaves adds its
  /// class and name ("CNoxEngine::LoadMesh"), innermost first.
  void AddCallStackEntry(const std::string& sEntry);

  /// \return the report: the message, "\nIn " and the file's name without its folders, " at line "
  /// and the line when it is 0 or more, "\nCall stack: " and the call stack.
  std::string ReportText() const;
  /// Shows the report in a modal "Vela-Engine Error" box and returns when it is closed (on
  /// standard error instead, answered at once, when there is no display or VELA_MESSAGEBOX=stderr).
  void ShowErrorBox() const;

  /// \return what went wrong.
  const std::string& GetMessage() const { return m_sMessage; }
  /// \return the source file that raised it.
  const std::string& GetFile() const { return m_sFile; }
  /// \return the line that raised it; -1 for a failure inside the engine.
  int32_t GetLine() const { return m_iLine; }
  /// \return the interface operations it left, innermost first, each followed by "<-".
  const std::string& GetCallStack() const { return m_sCallStack; }

private:
  std::string m_sMessage;
  std::string m_sFile;
  int32_t m_iLine;
  std::string m_sCallStack;
};

} // namespace vel
