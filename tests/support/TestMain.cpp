#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // SDL and Mesa start threads; a forked death-test child must re-run from the start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");

  // Every scratch file and folder of the tests goes into one folder of this process, removed at
  // its end: a death-test child (and a test bounded in CPU time, which runs as one) ends without
  // its fixture's TearDown, and its own folders would stay in the system's temporary folder.
  // The children find the folder through the environment they inherit.
  namespace fs = std::filesystem;
  std::error_code error;
  std::string sScratch = (fs::temp_directory_path(error) / "vela-tests-XXXXXX").string();
  const bool bScratch = !error && mkdtemp(sScratch.data()) != nullptr;
  if (bScratch) {
    setenv("TMPDIR", sScratch.c_str(), 1);
    setenv("TEST_TMPDIR", sScratch.c_str(), 1);
  }
  const int iResult = RUN_ALL_TESTS();
  if (bScratch) fs::remove_all(sScratch, error);
  return iResult;
}
