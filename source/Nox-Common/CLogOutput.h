// Where the engine log's lines reach the user. VELA_LOG chooses:
//   off        nothing;
//   warnings   every warning on standard error behind "vela: " (the default);
//   all        every line the log records, the same way;
//   any other  a file path: every line, as the log records it, appended to that file.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Log.h"

namespace nox {

// What starts every line written to standard error.
extern const char kLogOutputPrefix[];

// Reads VELA_LOG and attaches the output it names to gLog, in place of the one before. Runs
// before main; a test that changes the variable calls it again.
void ConfigureLogOutput();

// One request for a file (a mesh, a sprite's picture, a font) as the user will read about it.
// While it lives, the warnings of standard error's default output are held back: a request that
// is refused ends in one line, "Can't <what> "<file>": <reason>", and one that is granted lets
// them through, each behind the file's name. "all" and a log file see every line as it comes,
// and the log itself keeps them all.
class CLogRequest : public CLogStream {
public:
  // sWhat is what was asked for as a verb phrase: "load mesh", "make sprite".
  CLogRequest(std::string sWhat, std::string sFile);
  ~CLogRequest() override;

  // The most severe warning received so far (lowest level, first of equals) without its level;
  // empty when there was none.
  std::string Reason() const;
  // Writes the refusal line as a warning; what was held back is not shown.
  void Refuse(const std::string& sReason);

  void WriteText(const char* sText, int32_t iCount) override;
  void EndLine() override;
  void FlushOutput() override {}

private:
  std::string m_sWhat;
  std::string m_sFile;
  std::string m_sLine;
  std::vector<std::pair<int32_t, std::string>> m_Warnings;  // level, text
  bool m_bRefused = false;
};

} // namespace nox
