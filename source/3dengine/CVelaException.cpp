/*
 * Builds the report of the engine's exception. Call-stack entries are appended one by one,
 * ReportText joins the message, bare file name, line and stack into one text, and ShowErrorBox
 * shows that text in a Windows message box.
 */
#include "CVelaException.h"

#include <windows.h>

namespace vel {

CVelaException::CVelaException(const std::string& sMessage, const std::string& sFile, int32_t iLine)
    : m_sMessage(sMessage), m_sFile(sFile), m_iLine(iLine) {}

void CVelaException::AddCallStackEntry(const std::string& sEntry) {
  m_sCallStack += sEntry;
  m_sCallStack += "<-";
}

std::string CVelaException::ReportText() const {
  // The compiler's file names use forward slashes here; either separator ends a folder name.
  const std::string::size_type iSlash = m_sFile.find_last_of("\\/");
  std::string sText = m_sMessage;
  sText += "\nIn ";
  sText += iSlash == std::string::npos ? m_sFile : m_sFile.substr(iSlash + 1);
  // A negative line, such as -1 for a failure inside the engine, leaves the line part out.
  if (m_iLine >= 0) sText += " at line " + std::to_string(m_iLine);
  sText += "\nCall stack: ";
  sText += m_sCallStack;
  return sText;
}

void CVelaException::ShowErrorBox() const {
  MessageBoxA(nullptr, ReportText().c_str(), "Vela-Engine Error", MB_OK | MB_ICONERROR);
}

} // namespace vel
