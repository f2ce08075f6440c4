/*
 * Keeps the most recent finished lines in a ring of strings and passes every piece of text to the
 * attached streams as it arrives. Printf formats into a buffer sized for the whole ring and hands
 * the result to Print, which splits it at newlines into Append and NewLine calls; Warn goes
 * through Printf. A stream joins through CLogStream::SetLog, which calls AttachStream, and leaves
 * through RemoveLog, which clears the stream's pointer before calling DetachStream.
 */
#include "Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "CLogOutput.h"
#include "Common.h"

namespace nox {

CLog gLog(256, 80, 0);

namespace {
// After gLog in this file, so that gLog is there to attach to, and the output goes first at exit.
[[maybe_unused]] const bool kOutputConfigured = (ConfigureLogOutput(), true);
} // namespace

// ---------------------------------------------------------------------------------------------
// CLogStream

CLogStream::CLogStream(CLog* pLog) : m_pLog(nullptr) {
  // m_pLog is already null here, so the RemoveLog inside SetLog has nothing to detach; a null pLog
  // leaves the stream unattached.
  NOX_GUARD
  SetLog(pLog);
  NOX_GUARD_END("nox::CLogStream::CLogStream")
}

// Takes the stream out of its log's set before the object goes away.
CLogStream::~CLogStream() {
  RemoveLog();
}

// A null log only detaches, the same log again changes nothing, and any other log replaces the old
// one after detaching from it.
void CLogStream::SetLog(CLog* pLog) {
  NOX_GUARD
  if (!pLog) {
    RemoveLog();
    return;
  }
  if (m_pLog == pLog) return;
  RemoveLog();
  m_pLog = pLog;
  pLog->AttachStream(this);
  NOX_GUARD_END("nox::CLogStream::SetLog")
}

void CLogStream::RemoveLog() {
  if (!m_pLog) return;
  CLog* pLog = m_pLog;
  // Cleared before DetachStream, so a second RemoveLog reached during the detach returns at once.
  m_pLog = nullptr;
  pLog->DetachStream(this);
}

// ---------------------------------------------------------------------------------------------
// CLog

CLog::CLog(int32_t iMaxLines, int32_t iLineLength, int32_t iWarningLevel)
    : m_iMaxLines(0), m_iLineLength(0), m_iFirst(0), m_iCurrent(0), m_iLineTotal(0),
      m_iWarningLevel(0) {
  // The members stay zero until all three arguments pass their checks.
  NOX_GUARD
  if (iMaxLines <= 0) NOX_RAISE("Invalid maximum number of lines");
  if (iLineLength <= 0) NOX_RAISE("Invalid line length");
  if (iWarningLevel < 0) NOX_RAISE("Invalid warning level");
  m_iMaxLines = iMaxLines;
  m_iLineLength = iLineLength;
  m_iWarningLevel = iWarningLevel;

  // The ring has one slot more than iMaxLines, so an empty ring (m_iFirst == m_iCurrent) differs
  // from a full one.
  try {
    // Every slot starts with room for a full line.
    m_Lines.assign(static_cast<size_t>(iMaxLines) + 1, std::string(static_cast<size_t>(iLineLength), ' '));
  } catch (const std::bad_alloc&) {
    NOX_RAISE("Cannot reserve memory for log text");
  } catch (const std::length_error&) {
    NOX_RAISE("Cannot reserve memory for log text");
  }
  try {
    // The extra character holds the terminator of a Printf result that fills the whole capacity.
    m_pFormatBuffer.reset(new char[static_cast<size_t>(iMaxLines) * static_cast<size_t>(iLineLength) + 1]);
  } catch (const std::bad_alloc&) {
    NOX_RAISE("Cannot reserve memory for format string");
  }
  m_pFormatBuffer[0] = '\0';
  // Slot 0 is the first current line and starts empty; NewLine clears each other slot as it
  // becomes current.
  m_Lines[0].clear();
  NOX_GUARD_END("nox::CLog::CLog")
}

CLog::~CLog() {
  try {
    Flush();
  } catch (...) {
    // A stream that fails while the log goes away cannot be reported to anyone.
  }
  // Detach every stream as its own RemoveLog would, so none keeps a pointer to this log.
  while (!m_Streams.empty()) (*m_Streams.begin())->RemoveLog();
}

// Counts finished lines only, not the current one. With 256 lines, first 10 and current 9 give -1
// + 257 = 256.
int32_t CLog::NumLines() const {
  const int32_t iCount = m_iCurrent - m_iFirst;
  return iCount < 0 ? iCount + m_iMaxLines + 1 : iCount;
}

// Index 0 is the oldest kept line; with first 250 and 257 slots, index 10 maps to slot 260 - 257 =
// 3.
int32_t CLog::Slot(int32_t iIndex) const {
  if (iIndex < 0 || iIndex >= NumLines()) NOX_RAISE("Invalid line number");
  int32_t iSlot = m_iFirst + iIndex;
  if (iSlot > m_iMaxLines) iSlot -= m_iMaxLines + 1;
  return iSlot;
}

const char* CLog::Line(int32_t iIndex) const {
  NOX_GUARD
  return m_Lines[Slot(iIndex)].c_str();
  NOX_GUARD_END("nox::CLog::Line")
}

int32_t CLog::LineLength(int32_t iIndex) const {
  NOX_GUARD
  return static_cast<int32_t>(m_Lines[Slot(iIndex)].size());
  NOX_GUARD_END("nox::CLog::LineLength")
}

int32_t CLog::LineNumberAt(int32_t iIndex) const {
  NOX_GUARD
  Slot(iIndex);  // range check
  return m_iLineTotal - NumLines() + iIndex;
  NOX_GUARD_END("nox::CLog::LineNumberAt")
}

// The text joins the current line, then each stream receives the same characters.
void CLog::Append(const char* sText, int32_t iCount) {
  NOX_GUARD
  if (!sText) NOX_RAISE("Null text");
  if (iCount < 0) NOX_RAISE("Invalid number of characters");
  m_Lines[m_iCurrent].append(sText, static_cast<size_t>(iCount));
  ForEachStream([&](CLogStream* pStream) { pStream->WriteText(sText, iCount); });
  NOX_GUARD_END("nox::CLog::Append")
}

void CLog::NewLine() {
  NOX_GUARD
  ++m_iLineTotal;
  if (++m_iCurrent > m_iMaxLines) m_iCurrent = 0;
  // When the current slot catches up with the oldest, the oldest line is dropped to keep the ring
  // at iMaxLines lines.
  if (m_iCurrent == m_iFirst) {
    if (++m_iFirst > m_iMaxLines) m_iFirst = 0;
  }
  m_Lines[m_iCurrent].clear();
  ForEachStream([](CLogStream* pStream) { pStream->EndLine(); });
  NOX_GUARD_END("nox::CLog::NewLine")
}

// "a\nb" becomes Append "a", NewLine, Append "b"; text after the last newline stays in the current
// line.
void CLog::Print(const char* sText) {
  NOX_GUARD
  if (!sText) NOX_RAISE("Null text");
  const char* pRest = sText;
  while (const char* pNewLine = std::strchr(pRest, '\n')) {
    Append(pRest, static_cast<int32_t>(pNewLine - pRest));
    NewLine();
    pRest = pNewLine + 1;
  }
  Append(pRest, static_cast<int32_t>(std::strlen(pRest)));
  NOX_GUARD_END("nox::CLog::Print")
}

// Output longer than maxLines times lineLength characters is cut at that length; a formatting
// error prints an empty string.
void CLog::Printf(const char* sFormat, ...) {
  NOX_GUARD
  if (!sFormat) NOX_RAISE("Null text");
  const size_t iCapacity = static_cast<size_t>(m_iMaxLines) * static_cast<size_t>(m_iLineLength);
  va_list args;
  va_start(args, sFormat);
  const int iWritten = std::vsnprintf(m_pFormatBuffer.get(), iCapacity + 1, sFormat, args);
  va_end(args);
  if (iWritten < 0) m_pFormatBuffer[0] = '\0';
  Print(m_pFormatBuffer.get());
  NOX_GUARD_END("nox::CLog::Printf")
}

void CLog::Warn(int32_t iLevel, const char* sText) {
  NOX_GUARD
  if (iLevel < 0) NOX_RAISE("Invalid warning level");
  {
    // Back to -1 however Printf leaves, a failing stream included.
    struct SInProgress {
      int32_t& level;
      ~SInProgress() { level = -1; }
    } inProgress{m_iWarningInProgress};
    m_iWarningInProgress = iLevel;
    Printf("Warning level %d: %s\n", iLevel, sText ? sText : "");
  }
  // With warning level 0, Warn(1) is only recorded while Warn(0) flushes the streams and then
  // raises.
  if (iLevel > m_iWarningLevel) return;
  Flush();
  NOX_RAISE("Warning as error");
  NOX_GUARD_END("nox::CLog::Warn")
}

void CLog::Flush() {
  NOX_GUARD
  ForEachStream([](CLogStream* pStream) { pStream->FlushOutput(); });
  NOX_GUARD_END("nox::CLog::Flush")
}

// Inserting a stream that is already attached leaves the set unchanged.
void CLog::AttachStream(CLogStream* pStream) {
  NOX_GUARD
  if (!pStream) NOX_RAISE("Invalid parameter");
  m_Streams.insert(pStream);
  NOX_GUARD_END("nox::CLog::AttachStream")
}

void CLog::DetachStream(CLogStream* pStream) {
  NOX_GUARD
  m_Streams.erase(pStream);
  NOX_GUARD_END("nox::CLog::DetachStream")
}

} // namespace nox
