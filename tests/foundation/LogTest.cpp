/*
 * Checks CLog, a ring holding the newest finished lines plus one current line, and the CLogStream
 * objects attached to it. The log calls each stream for every piece of text, every line end and
 * every flush. The constructor takes the number of lines kept, a line length and a warning level;
 * warnings at or below that level are logged and then thrown as "Warning as error".
 * CRecordingStream turns each call into a string in events. When given a shared vector, it also
 * pushes its name there, so the order in which the log calls its streams can be checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Log.h"
#include "TestSupport.h"

namespace {

// Records what the log hands to its streams.
class CRecordingStream : public nox::CLogStream {
public:
  // Constructing with a log attaches the stream to it; the tests never call AttachStream for that.
  explicit CRecordingStream(nox::CLog* pLog, std::vector<std::string>* pShared = nullptr)
      : nox::CLogStream(pLog), m_pShared(pShared) {}
  void WriteText(const char* sText, int32_t iCount) override {
    events.push_back("text:" + std::string(sText, size_t(iCount)));
    // One name per WriteText call, in call order across all streams sharing the vector.
    if (m_pShared) m_pShared->push_back(name);
  }
  void EndLine() override { events.push_back("end"); }
  void FlushOutput() override { events.push_back("flush"); }

  std::vector<std::string> events;
  std::string name;

private:
  std::vector<std::string>* m_pShared;
};

std::vector<std::string> Lines(const nox::CLog& log) {
  std::vector<std::string> lines;
  for (int i = 0; i < log.NumLines(); ++i) lines.push_back(log.Line(i));
  return lines;
}

} // namespace

TEST(Log, ConstructionChecksArgumentsInOrder) {
  // Each argument is checked in turn: a line count of 0 fails before the line length, and the
  // length before the warning level.
  EXPECT_FATAL(nox::CLog(0, 0, -1), "Invalid maximum number of lines");
  EXPECT_FATAL(nox::CLog(1, 0, -1), "Invalid line length");
  EXPECT_FATAL(nox::CLog(1, 1, -1), "Invalid warning level");
  try {
    // A negative line count throws from inside the constructor's guard, which names it in the
    // stack.
    nox::CLog(-3, 10, 0);
  } catch (const nox::CFatalException& e) {
    EXPECT_EQ("nox::CLog::CLog <- ", e.GetCallStack());
  }
}

TEST(Log, NewLogHasNoLines) {
  nox::CLog log(4, 10, 0);
  EXPECT_EQ(0, log.NumLines());
  EXPECT_FATAL(log.Line(0), "Invalid line number");
  log.Print("abc");
  EXPECT_EQ(0, log.NumLines());  // the current line cannot be read back
  log.NewLine();
  ASSERT_EQ(1, log.NumLines());
  EXPECT_STREQ("abc", log.Line(0));
  EXPECT_EQ(3, log.LineLength(0));
  EXPECT_FATAL(log.Line(-1), "Invalid line number");
  EXPECT_FATAL(log.LineLength(1), "Invalid line number");
  EXPECT_FATAL(log.LineNumberAt(1), "Invalid line number");
}

TEST(Log, PrintCutsAtNewlinesAndStreamsSeeEveryPiece) {
  nox::CLog log(4, 10, 0);
  CRecordingStream stream(&log);
  log.Print("abc");
  log.Print("\nxy\n");
  // Each newline ends a line. "\nxy\n" gives an empty piece and an end, then "xy" and an end, then
  // the empty piece after the last newline.
  EXPECT_EQ((std::vector<std::string>{"text:abc", "text:", "end", "text:xy", "end", "text:"}), stream.events);
  EXPECT_EQ((std::vector<std::string>{"abc", "xy"}), Lines(log));
}

TEST(Log, RingKeepsTheNewestLines) {
  nox::CLog log(2, 10, 0);
  // Only two lines are kept, so "A" is dropped.
  log.Print("A\nB\nC\n");
  EXPECT_EQ(2, log.NumLines());
  EXPECT_EQ((std::vector<std::string>{"B", "C"}), Lines(log));
  EXPECT_EQ(1, log.LineNumberAt(0));
  EXPECT_EQ(2, log.LineNumberAt(1));
  // Wrap around the ring several times.
  for (int i = 0; i < 7; ++i) log.Printf("L%d\n", i);
  EXPECT_EQ((std::vector<std::string>{"L5", "L6"}), Lines(log));
  // 3 + 7 = 10 lines finished, so the newest, "L6", is number 9.
  EXPECT_EQ(9, log.LineNumberAt(1));
}

TEST(Log, LongLinesAreKeptWhole) {
  nox::CLog log(2, 4, 0);
  // The line length does not cut lines: ten characters are kept with a length of 4.
  log.Print("0123456789\n");
  EXPECT_STREQ("0123456789", log.Line(0));
}

TEST(Log, PrintfIsCutAtTheBufferSize) {
  nox::CLog log(2, 4, 0);  // 8 characters of format buffer
  log.Printf("%s\n", "abcdefghijkl");
  // The newline was cut off together with the rest of the text, so the line is still open until
  // NewLine ends it.
  log.NewLine();
  EXPECT_STREQ("abcdefgh", log.Line(0));
}

TEST(Log, WarningsAtOrBelowTheLevelAreFatal) {
  // Warning level 1: level 2 is only recorded; level 1 is recorded, flushed and then thrown.
  nox::CLog log(8, 40, 1);
  CRecordingStream stream(&log);
  log.Warn(2, "mild");
  EXPECT_EQ((std::vector<std::string>{"Warning level 2: mild"}), Lines(log));
  // An ordinary warning does not flush the streams.
  EXPECT_EQ(stream.events.end(), std::find(stream.events.begin(), stream.events.end(), "flush"));

  EXPECT_FATAL(log.Warn(1, "bad"), "Warning as error");
  EXPECT_EQ("Warning level 1: bad", std::string(log.Line(1)));
  EXPECT_EQ("flush", stream.events.back());

  // A negative level is refused before anything is recorded, so the count stays at 2.
  EXPECT_FATAL(log.Warn(-1, "never"), "Invalid warning level");
  EXPECT_EQ(2, log.NumLines());
}

TEST(Log, WarningAsErrorCarriesTheCallStack) {
  nox::CLog log(8, 40, 0);
  try {
    log.Warn(0, "x");
    FAIL();
  } catch (const nox::CFatalException& e) {
    EXPECT_EQ("nox::CLog::Warn <- ", e.GetCallStack());
  }
}

TEST(Log, AppendChecksItsArguments) {
  nox::CLog log(2, 4, 0);
  // Append checks the pointer first, then the count.
  EXPECT_FATAL(log.Append(nullptr, 1), "Null text");
  EXPECT_FATAL(log.Append("x", -1), "Invalid number of characters");
  try {
    log.Print(nullptr);
  } catch (const nox::CFatalException& e) {
    EXPECT_EQ("nox::CLog::Print <- ", e.GetCallStack());
  }
}

TEST(Log, StreamOperatorRecordsNothing) {
  nox::CLog log(2, 4, 0);
  CRecordingStream stream(&log);
  // The stream operator adds no text and calls no stream; only NewLine's "end" shows up.
  log << 1 << "two" << 3.0;
  log.NewLine();
  EXPECT_STREQ("", log.Line(0));
  EXPECT_EQ((std::vector<std::string>{"end"}), stream.events);
}

TEST(LogStream, AttachDetachAndMove) {
  nox::CLog first(4, 10, 0), second(4, 10, 0);
  std::vector<std::string> order;
  {
    CRecordingStream a(&first, &order), b(&first, &order);
    a.name = "a";
    b.name = "b";
    first.AttachStream(&a);  // already attached: still called once
    first.Print("x");
    EXPECT_EQ(2u, order.size());
    // Streams are called in address order.
    const bool aFirst = &a < &b;
    EXPECT_EQ(aFirst ? "a" : "b", order[0]);

    // Moves b from the first log to the second; a stays with the first.
    b.SetLog(&second);
    first.Print("y");
    second.Print("z");
    EXPECT_EQ((std::vector<std::string>{"text:x", "text:y"}), a.events);
    EXPECT_EQ((std::vector<std::string>{"text:x", "text:z"}), b.events);
    b.SetLog(nullptr);
    EXPECT_EQ(nullptr, b.GetLog());
  }
  // Destroyed streams are no longer called.
  first.Print("after");
  // Both streams detached when they were destroyed, so these prints reach no stream.
  second.Print("after");
}

TEST(LogStream, LogDestructionFlushesAndReleasesStreams) {
  auto pLog = std::make_unique<nox::CLog>(4, 10, 0);
  CRecordingStream stream(pLog.get());
  // Destroying the log flushes each stream and leaves it with no log.
  pLog.reset();
  EXPECT_EQ("flush", stream.events.back());
  EXPECT_EQ(nullptr, stream.GetLog());
}

TEST(LogStream, StreamMayDetachItselfWhileCalled) {
  struct COnce : nox::CLogStream {
    using nox::CLogStream::CLogStream;
    void WriteText(const char*, int32_t) override {
      ++calls;
      // Detaching from inside the callback must not disturb the log's pass over its streams.
      RemoveLog();
    }
    void EndLine() override {}
    void FlushOutput() override {}
    int calls = 0;
  };
  nox::CLog log(4, 10, 0);
  COnce a(&log), b(&log);
  log.Print("x");
  log.Print("y");
  // Each stream got exactly the first piece of text; the second Print found neither attached.
  EXPECT_EQ(1, a.calls);
  EXPECT_EQ(1, b.calls);
}

TEST(Log, GlobalLogIsReady) {
  EXPECT_EQ(0, nox::gLog.NumLines());
  // The global log uses warning level 0, so level 1 is only recorded and level 0 is thrown.
  nox::gLog.Warn(1, "not fatal at level 0");
  EXPECT_FATAL(nox::gLog.Warn(0, "fatal"), "Warning as error");
}
