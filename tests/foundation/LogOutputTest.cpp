// The engine log in front of the user: what each VELA_LOG setting shows, and how a request for a
// file holds its warnings back until it is granted or refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CLogOutput.h"
#include "Log.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file into a string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A line of the log's own, and a warning that runs over two lines as a compiler's does.
void WriteSample() {
  // An ordinary line; it reaches standard error only under the "all" setting.
  nox::gLog.Print("an ordinary line\n");
  // On standard error each line gets "vela: " and continuation lines are indented two more spaces.
  // In the log and in a log file, only the first line gets "Warning level 3: ".
  nox::gLog.Warn(3, "Can't compile shader: x.vsh\nx.vsh(2): error: no main");
}

class LogOutputTest : public testing::Test {
protected:
  void SetUp() override {
    // A folder per process, so parallel runs of this test do not share a log file.
    m_Folder = fs::path(testing::TempDir()) / ("vela-log-" + std::to_string(getpid()));
    fs::create_directories(m_Folder);
  }
  void TearDown() override { fs::remove_all(m_Folder); }

  fs::path m_Folder;
};

} // namespace

TEST_F(LogOutputTest, EachSettingShowsItsLinesOnStandardErrorOrInItsFile) {
  const std::string sWarning = "vela: Can't compile shader: x.vsh\nvela:   x.vsh(2): error: no main\n";
  // An unset setting, an empty one and "warnings" behave alike. The setting names are matched
  // without regard to case, as "Warnings" and "OFF" show.
  const struct {
    const char* setting;  // null: unset
    std::string stderrText;
  } kCases[] = {
      {nullptr, sWarning},
      {"", sWarning},
      {"warnings", sWarning},
      {"Warnings", sWarning},
      {"off", ""},
      {"OFF", ""},
      {"all", "vela: an ordinary line\n" + sWarning},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.setting ? c.setting : "(unset)");
    // Each case gets its own setting for one pass of the loop.
    CScopedLogSetting setting(c.setting);
    testing::internal::CaptureStderr();
    WriteSample();
    EXPECT_EQ(c.stderrText, testing::internal::GetCapturedStderr());
  }
}

TEST_F(LogOutputTest, AFilePathReceivesEveryLineAsTheLogRecordsItAfterWhatItHeld) {
  const fs::path file = m_Folder / "engine.log";
  // This earlier content must survive, because the file is written after what it already holds.
  std::ofstream(file) << "from an earlier run\n";
  {
    CScopedLogSetting setting(file.c_str());
    testing::internal::CaptureStderr();
    WriteSample();
    // With a file, nothing reaches standard error, not even the warning.
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
  }
  // The file gets the log's own lines, "Warning level 3: " prefix included, not the "vela: " form.
  EXPECT_EQ("from an earlier run\nan ordinary line\nWarning level 3: Can't compile shader: x.vsh\n"
            "x.vsh(2): error: no main\n",
            ReadFile(file));
}

TEST_F(LogOutputTest, AFileThatCannotBeOpenedIsNamedAndWarningsStillShow) {
  // The parent folder does not exist, so opening the file fails.
  const fs::path file = m_Folder / "no such folder" / "engine.log";
  testing::internal::CaptureStderr();
  {
    CScopedLogSetting setting(file.c_str());
    WriteSample();
  }
  // The failure is named once, with the system's reason, and then warnings fall back to standard
  // error in the usual form.
  EXPECT_EQ("vela: Can't open the log file " + file.string() +
                ": No such file or directory; warnings go to standard error\n" +
                "vela: Can't compile shader: x.vsh\nvela:   x.vsh(2): error: no main\n",
            testing::internal::GetCapturedStderr());
}

TEST_F(LogOutputTest, ARefusedRequestEndsInOneLineWithItsWorstWarning) {
  CScopedLogSetting setting(nullptr);
  CLogRecorder log;
  testing::internal::CaptureStderr();
  {
    nox::CLogRequest request("load mesh", "Broken.x");
    // No warning has arrived yet, so there is no reason.
    EXPECT_EQ("", request.Reason());
    nox::gLog.Warn(4, "Non-standard single material reference in X-File mesh");
    nox::gLog.Warn(2, "Incorrect number of materials in X-File mesh");
    nox::gLog.Warn(2, "a later warning of the same level");
    // The worst warning is the one with the lowest level: 2 beats 4. Of two at level 2, the
    // earlier one is kept.
    EXPECT_EQ("Incorrect number of materials in X-File mesh", request.Reason());
    request.Refuse(request.Reason());
  }
  EXPECT_EQ("vela: Can't load mesh \"Broken.x\": Incorrect number of materials in X-File mesh\n",
            testing::internal::GetCapturedStderr());
  // The log itself keeps everything.
  EXPECT_EQ("Warning level 4: Non-standard single material reference in X-File mesh\n"
            "Warning level 2: Incorrect number of materials in X-File mesh\n"
            "Warning level 2: a later warning of the same level\n"
            "Warning level 2: Can't load mesh \"Broken.x\": Incorrect number of materials in X-File mesh\n",
            log.Text());
}

TEST_F(LogOutputTest, AGrantedRequestLetsItsWarningsThroughBehindTheFileName) {
  CScopedLogSetting setting(nullptr);
  testing::internal::CaptureStderr();
  {
    nox::CLogRequest request("load mesh", "Odd.x");
    nox::gLog.Warn(4, "Non-standard single material reference in X-File mesh");
    nox::gLog.Warn(2, "Can't compile shader: x.vsh\nx.vsh(2): error: no main");
    // Print output is not a warning, so it is neither held nor shown under the default setting.
    nox::gLog.Print("not a warning\n");
  }
  // The request is gone, so this warning is shown straight away, without a file name.
  nox::gLog.Warn(2, "after the request");
  // The request ended without Refuse, so its held warnings come out prefixed with "Odd.x: ". The
  // continuation line keeps only its indentation.
  EXPECT_EQ("vela: Odd.x: Non-standard single material reference in X-File mesh\n"
            "vela: Odd.x: Can't compile shader: x.vsh\n"
            "vela:   x.vsh(2): error: no main\n"
            "vela: after the request\n",
            testing::internal::GetCapturedStderr());
}

TEST_F(LogOutputTest, AllShowsARefusedRequestsWarningsAsTheyCome) {
  // Under "all" warnings are not held back: "first" shows at once, and the refusal line follows
  // it.
  CScopedLogSetting setting("all");
  testing::internal::CaptureStderr();
  {
    nox::CLogRequest request("make sprite", "Badge.png");
    nox::gLog.Warn(2, "first");
    request.Refuse("the reason");
  }
  EXPECT_EQ("vela: first\nvela: Can't make sprite \"Badge.png\": the reason\n", testing::internal::GetCapturedStderr());
}
