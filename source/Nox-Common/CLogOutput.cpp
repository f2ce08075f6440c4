#include "CLogOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace nox {

const char kLogOutputPrefix[] = "vela: ";

namespace {

const char kWarningStart[] = "Warning level ";

// "Warning level <n>: " at the start of a line: sets the level and the text after it.
bool SplitWarning(const std::string& sLine, int32_t* pLevel, std::string* pText) {
  if (sLine.compare(0, sizeof(kWarningStart) - 1, kWarningStart) != 0) return false;
  const std::string::size_type iColon = sLine.find(": ", sizeof(kWarningStart) - 1);
  if (iColon == std::string::npos) return false;
  *pLevel = std::atoi(sLine.c_str() + sizeof(kWarningStart) - 1);
  *pText = sLine.substr(iColon + 2);
  return true;
}

// The one output of gLog that VELA_LOG sets up.
class COutput final : public CLogStream {
public:
  enum EMode { kOff, kWarnings, kAll, kFile };

  ~COutput() override { CloseFile(); }

  void Configure(const char* sSetting) {
    RemoveLog();
    CloseFile();
    m_Held.clear();
    m_sLine.clear();
    m_eMode = kWarnings;
    const std::string sValue = sSetting ? sSetting : "";
    if (sValue.empty() || strcasecmp(sValue.c_str(), "warnings") == 0) {
      m_eMode = kWarnings;
    } else if (strcasecmp(sValue.c_str(), "off") == 0) {
      m_eMode = kOff;
    } else if (strcasecmp(sValue.c_str(), "all") == 0) {
      m_eMode = kAll;
    } else if ((m_pFile = std::fopen(sValue.c_str(), "a"))) {
      m_eMode = kFile;
    } else {
      // The user asked for a record: say why there is none, and show the warnings at least.
      std::fprintf(stderr, "%sCan't open the log file %s: %s; warnings go to standard error\n", kLogOutputPrefix,
                   sValue.c_str(), std::strerror(errno));
    }
    if (m_eMode != kOff) SetLog(&gLog);
  }

  void WriteText(const char* sText, int32_t iCount) override { m_sLine.append(sText, size_t(iCount)); }

  void EndLine() override {
    std::string sLine;
    sLine.swap(m_sLine);
    const bool bWarning = GetLog() && GetLog()->WarningInProgress() >= 0;
    if (m_eMode == kFile) {
      std::fprintf(m_pFile, "%s\n", sLine.c_str());
      std::fflush(m_pFile);
      return;
    }
    if (sLine.empty() || (m_eMode == kWarnings && !bWarning)) return;
    // A warning's first line loses its level; the lines after it (a compiler's messages) are
    // indented under it.
    std::string sText = sLine;
    bool bFirst = true;
    if (bWarning) {
      int32_t iLevel = 0;
      std::string sRest;
      bFirst = SplitWarning(sLine, &iLevel, &sRest);
      sText = bFirst ? sRest : "  " + sLine;
    }
    if (m_eMode == kWarnings && m_iHolds > 0) {
      m_Held.emplace_back(bFirst, sText);
      return;
    }
    Show(sText);
  }

  void FlushOutput() override {
    if (m_pFile) std::fflush(m_pFile);
  }

  void Hold() { ++m_iHolds; }

  // The end of a request: what was held is shown behind the prefix, or dropped.
  void Release(const std::string& sPrefix, bool bShow) {
    if (m_iHolds == 0 || --m_iHolds > 0) return;
    std::vector<std::pair<bool, std::string>> held;
    held.swap(m_Held);
    if (!bShow) return;
    for (const auto& line : held) Show(line.first ? sPrefix + line.second : line.second);
  }

private:
  void Show(const std::string& sText) { std::fprintf(stderr, "%s%s\n", kLogOutputPrefix, sText.c_str()); }

  void CloseFile() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
  }

  EMode m_eMode = kOff;
  std::FILE* m_pFile = nullptr;
  std::string m_sLine;
  int32_t m_iHolds = 0;
  std::vector<std::pair<bool, std::string>> m_Held;  // first line of a warning, text
};

// Made on first use, which is gLog's own start-up (Log.cpp): so it goes before gLog at exit.
COutput& Output() {
  static COutput output;
  return output;
}

} // namespace

void ConfigureLogOutput() {
  Output().Configure(std::getenv("VELA_LOG"));
}

CLogRequest::CLogRequest(std::string sWhat, std::string sFile)
    : CLogStream(&gLog), m_sWhat(std::move(sWhat)), m_sFile(std::move(sFile)) {
  Output().Hold();
}

CLogRequest::~CLogRequest() {
  if (!m_bRefused) Output().Release(m_sFile + ": ", true);
}

std::string CLogRequest::Reason() const {
  const std::pair<int32_t, std::string>* pMost = nullptr;
  for (const auto& warning : m_Warnings)
    if (!pMost || warning.first < pMost->first) pMost = &warning;
  return pMost ? pMost->second : std::string();
}

void CLogRequest::Refuse(const std::string& sReason) {
  if (m_bRefused) return;
  m_bRefused = true;
  RemoveLog();
  Output().Release(std::string(), false);
  const std::string sLine = "Can't " + m_sWhat + " \"" + m_sFile + "\": " + sReason;
  gLog.Warn(2, sLine.c_str());
}

void CLogRequest::WriteText(const char* sText, int32_t iCount) {
  m_sLine.append(sText, size_t(iCount));
}

void CLogRequest::EndLine() {
  std::string sLine;
  sLine.swap(m_sLine);
  int32_t iLevel = 0;
  std::string sText;
  if (GetLog() && GetLog()->WarningInProgress() >= 0 && SplitWarning(sLine, &iLevel, &sText))
    m_Warnings.emplace_back(iLevel, sText);
}

} // namespace nox
