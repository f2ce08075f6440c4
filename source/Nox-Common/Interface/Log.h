// The engine log: a ring of the most recent lines in memory, with numbered warnings that the
// warning level can turn into fatal errors. Output devices attach as log streams.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace nox {

class CLog;

// Receives everything written to the log it is attached to.
class CLogStream {
public:
  explicit CLogStream(CLog* pLog = nullptr);
  virtual ~CLogStream();

  // A piece of text, iCount characters long and not terminated.
  virtual void WriteText(const char* sText, int32_t iCount) = 0;
  virtual void EndLine() = 0;
  virtual void FlushOutput() = 0;

  void SetLog(CLog* pLog);
  void RemoveLog();
  CLog* GetLog() const { return m_pLog; }

  CLogStream(const CLogStream&) = delete;
  CLogStream& operator=(const CLogStream&) = delete;

private:
  CLog* m_pLog;
};

class CLog {
public:
  CLog(int32_t iMaxLines, int32_t iLineLength, int32_t iWarningLevel);
  ~CLog();

  int32_t NumLines() const;
  const char* Line(int32_t iIndex) const;
  int32_t LineLength(int32_t iIndex) const;
  int32_t LineNumberAt(int32_t iIndex) const;

  void Print(const char* sText);
  void Printf(const char* sFormat, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  // Records "Warning level <level>: <text>" as a line; raises "Warning as error" when the level
  // is at most the warning level.
  void Warn(int32_t iLevel, const char* sText);
  // The level of the warning Warn is writing now, -1 outside Warn: a stream tells a warning's
  // lines from the rest by it.
  int32_t WarningInProgress() const { return m_iWarningInProgress; }
  void NewLine();
  void Flush();
  void Append(const char* sText, int32_t iCount);

  void AttachStream(CLogStream* pStream);
  void DetachStream(CLogStream* pStream);

  // Accepted for chaining and discarded: messages that must be kept go through Print, Printf or Warn.
  template <typename T>
  CLog& operator<<(const T&) { return *this; }

  CLog(const CLog&) = delete;
  CLog& operator=(const CLog&) = delete;

private:
  int32_t Slot(int32_t iIndex) const;

  // Calls fn on every stream in address order; a stream may detach itself (or others) from
  // inside the call without breaking the walk.
  template <typename Fn>
  void ForEachStream(Fn fn) {
    for (auto it = m_Streams.begin(); it != m_Streams.end();) {
      CLogStream* pStream = *it;
      fn(pStream);
      it = m_Streams.upper_bound(pStream);
    }
  }

  std::vector<std::string> m_Lines;  // maxLines + 1 slots
  int32_t m_iMaxLines;
  int32_t m_iLineLength;
  int32_t m_iFirst;
  int32_t m_iCurrent;
  int32_t m_iLineTotal;
  int32_t m_iWarningLevel;
  int32_t m_iWarningInProgress = -1;
  std::unique_ptr<char[]> m_pFormatBuffer;  // maxLines x lineLength + 1 characters
  std::set<CLogStream*> m_Streams;          // ordered by address
};

// The engine's log: 256 lines of 80 characters, warning level 0.
extern CLog gLog;

} // namespace nox
