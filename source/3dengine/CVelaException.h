// The one exception type that leaves the engine interface.
#pragma once

#include <cstdint>
#include <string>

namespace vel {

class CVelaException {
public:
  CVelaException(const std::string& sMessage, const std::string& sFile, int32_t iLine);

  // Appends the entry followed by "<-": entries run from the innermost operation outwards.
  void AddCallStackEntry(const std::string& sEntry);

  // Message, "\nIn " and the file name, " at line " and the line when known, "\nCall stack: ".
  std::string ReportText() const;
  // Shows the report in a modal "Vela-Engine Error" box.
  void ShowErrorBox() const;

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

} // namespace vel
