#include "Common.h"

#include <cstdlib>

#include "IOSWindow.h"

namespace nox {

CFatalException::CFatalException(const std::string& sMessage, const std::string& sFile, int32_t iLine)
    : m_sMessage(sMessage), m_sFile(sFile), m_iLine(iLine) {}

CFatalException::CFatalException(const char* sFile, const char* sFunction, const char* sDetail)
    : m_sMessage("Unhandled Exception"), m_sFile(sFile ? sFile : ""), m_iLine(-1) {
  AppendToCallStack(sFunction, sDetail, false);
}

void CFatalException::AppendToCallStack(const char* sFunction, const char* sDetail, bool bLast) {
  m_sCallStack += sFunction ? sFunction : "";
  if (sDetail && *sDetail) {
    m_sCallStack += "[";
    m_sCallStack += sDetail;
    m_sCallStack += "]";
  }
  if (!bLast) m_sCallStack += " <- ";
}

std::string CFatalException::ReportText() const {
  // Source paths are stored as the compiler gives them; on this platform that is a relative
  // path with forward slashes, so either separator ends a folder name.
  const std::string::size_type iSlash = m_sFile.find_last_of(std::string(kPathSeparator) + "/");
  const std::string sFileName = iSlash == std::string::npos ? m_sFile : m_sFile.substr(iSlash + 1);

  std::string sText = m_sMessage + kNewLine + kNewLine + "File: " + sFileName;
  if (m_iLine >= 0) sText += ",  Line: " + std::to_string(m_iLine);
  sText += std::string(kNewLine) + kNewLine + "Call stack: " + m_sCallStack;
  return sText;
}

void CFatalException::Report() const {
  SystemMessageBox(ReportText(), "Noxium: Exception", false);
}

void ReportAndExit(CFatalException& exception, const char* sFunction) {
  try {
    exception.AppendToCallStack(sFunction, "", true);
    exception.Report();
  } catch (...) {
    // Nothing more can be shown; the process ends all the same.
  }
  std::exit(1);
}

} // namespace nox
