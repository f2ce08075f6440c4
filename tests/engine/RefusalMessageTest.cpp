// A file the engine refuses leaves one line on standard error, by default, saying which file and
// why: the user learns it without attaching anything to the log.
#include <fstream>
#include <functional>

#include "EngineFixture.h"
#include "TestSupport.h"

namespace {

// Reason text for a file found in neither the working folder nor any media folder; both tests
// match it after the quoted name.
const char kNotFound[] = "no such file in the working folder or the media folders";

class RefusalMessageTest : public EngineTest {
protected:
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before any load reads it.
  void WriteText(const std::string& sName, const std::string& sText) { std::ofstream(PathOf(sName)) << sText; }
};

} // namespace

TEST_F(RefusalMessageTest, EveryRefusedFileGivesOneLineWithItsReasonOnStandardError) {
  // Runs with the default log setting, which the file's opening comment says sends each refusal to
  // standard error.
  CScopedLogSetting defaultOutput(nullptr);
  Start();
  // The fixture folder becomes a media folder, so the files written below are found by bare name.
  m_pEngine->AddMediaFolder(m_Folder.string());
  // Text without the X file header, so the importer itself refuses it.
  WriteText("notx.x", "This is not an X file.\n");
  // One textured triangle whose material names missing.png, which is never written, so the refusal
  // comes from the texture lookup.
  WriteText("untextured.x",
            "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,2;;\n"
            " MeshTextureCoords {\n  3;\n  0;0;,\n  1;0;,\n  0;1;;\n }\n"
            " MeshMaterialList {\n  1;\n  1;\n  0;\n  Material {\n   1;1;1;1;;\n   20;\n   0;0;0;;\n   0;0;0;;\n"
            "   TextureFilename { \"missing.png\"; }\n  }\n }\n}\n");
  WriteText("notapicture.png", "This is not a picture.\n");

  const struct {
    const char* what;
    std::function<bool(vel::I3DEngine*)> refused;  // the call, true when it answered null
    std::string line;                             // what standard error shows, a prefix when partial
    // When true, only the prefix is compared, because the importer's wording is not fixed.
    bool partial;
  } kCases[] = {
      {"missing mesh", [](vel::I3DEngine* p) { return !p->LoadMesh("nothere.x"); },
       std::string("vela: Can't load mesh \"nothere.x\": ") + kNotFound + "\n", false},
      // The importer's own words follow: how it puts them is its own affair.
      {"not an X file", [](vel::I3DEngine* p) { return !p->LoadMesh("notx.x"); },
       "vela: Can't load mesh \"notx.x\": ", true},
      {"missing texture", [](vel::I3DEngine* p) { return !p->LoadMesh("untextured.x"); },
       "vela: Can't load mesh \"untextured.x\": Can't find/load texture: missing.png\n", false},
      {"missing picture", [](vel::I3DEngine* p) { return !p->CreateSprite("nothere.png", 0, 0, 0); },
       std::string("vela: Can't make sprite \"nothere.png\": ") + kNotFound + "\n", false},
      {"not a picture", [](vel::I3DEngine* p) { return !p->CreateSprite("notapicture.png", 0, 0, 0); },
       "vela: Can't make sprite \"notapicture.png\": not a picture the engine reads (JPEG, PNG, BMP or TGA), or "
       "damaged\n",
       false},
      {"font too large", [](vel::I3DEngine* p) { return !p->CreateFont("Arial", 100000); },
       "vela: Can't make font \"Arial\": size 100000 is out of range (at most 4096 pixels)\n", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Capture wraps only the call, so any other output cannot leak into the comparison.
    testing::internal::CaptureStderr();
    const bool bRefused = c.refused(m_pEngine);
    const std::string sError = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(bRefused);
    if (c.partial) {
      // Position 0 means the output starts with the prefix.
      EXPECT_EQ(0u, sError.find(c.line)) << sError;
      // More than prefix plus newline guarantees at least one reason character.
      EXPECT_GT(sError.size(), c.line.size() + 1) << "a reason follows: " << sError;
      // The first newline must be the last character: for a 40-character output it sits at 39, so
      // there is exactly one line.
      EXPECT_EQ(sError.size() - 1, sError.find('\n')) << "one line: " << sError;
    } else {
      EXPECT_EQ(c.line, sError);
    }
  }
}

TEST_F(RefusalMessageTest, OffKeepsStandardErrorQuietAndTheLogStillHasTheLine) {
  CScopedLogSetting off("off");
  Start();
  CLogRecorder log;
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, m_pEngine->LoadMesh("nothere.x"));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  // The log holds the text without the "vela: " prefix, so a substring search is used.
  EXPECT_NE(std::string::npos, log.Text().find(std::string("Can't load mesh \"nothere.x\": ") + kNotFound)) << log.Text();
}
