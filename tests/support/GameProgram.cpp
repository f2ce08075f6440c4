/*
 * Runs the game as a child process and judges its screenshot by counting colours. RunGame forks,
 * sends the child's standard output and error into one pipe and executes the program. It reads
 * that pipe to its end and only then waits, and pulls the frame, shot and hit counts out of the
 * summary line. ReadPictureStats loads the picture as RGB and reduces each pixel to a 15-bit
 * colour key. ExpectAutoplayedGameShowsTheScene joins the two: it runs the game with autoplay and
 * a screenshot path, then checks the run's numbers and the picture's statistics.
 */
#include "GameProgram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

#include "StbImageReader.h"

namespace gametest {

SGameRun RunGame(const std::string& sProgram, const std::vector<std::string>& args,
                 const std::string& sWorkingFolder) {
  SGameRun run;
  int aiPipe[2];
  // On a failed pipe or fork the run keeps its defaults: exit code -1, no output and no counts.
  if (pipe(aiPipe) != 0) return run;
  const pid_t child = fork();
  if (child < 0) {
    close(aiPipe[0]);
    close(aiPipe[1]);
    return run;
  }
  if (child == 0) {
    // Both streams go to the same write end, so sOutput holds them interleaved in the order the
    // child wrote them.
    dup2(aiPipe[1], STDOUT_FILENO);
    dup2(aiPipe[1], STDERR_FILENO);
    close(aiPipe[0]);
    close(aiPipe[1]);
    // Exit code 126 marks a working folder that could not be entered, and 127 below marks a
    // program execv could not start; _Exit leaves the forked copy without running the test
    // process's exit handlers.
    if (!sWorkingFolder.empty() && chdir(sWorkingFolder.c_str()) != 0) std::_Exit(126);
    std::vector<char*> argv;
    // argv[0] is the program path itself, and the list ends with nullptr as execv requires.
    argv.push_back(const_cast<char*>(sProgram.c_str()));
    for (const std::string& sArg : args) argv.push_back(const_cast<char*>(sArg.c_str()));
    argv.push_back(nullptr);
    execv(sProgram.c_str(), argv.data());
    std::_Exit(127);
  }
  // The parent must close its own write end, or read would never return 0 after the child exits.
  close(aiPipe[1]);
  // The pipe is read to end of file before waitpid, so a child that writes more than the pipe
  // holds is not left blocked while the parent waits for it.
  char buffer[4096];
  ssize_t iRead;
  while ((iRead = read(aiPipe[0], buffer, sizeof buffer)) > 0) run.sOutput.append(buffer, size_t(iRead));
  close(aiPipe[0]);
  int iStatus = 0;
  // A child ended by a signal leaves iExitCode at -1.
  if (waitpid(child, &iStatus, 0) == child && WIFEXITED(iStatus)) run.iExitCode = WEXITSTATUS(iStatus);

  std::smatch match;
  // The first text matching the summary supplies all three counts; without a match they stay -1.
  static const std::regex summary("Frames: (\\d+), shots fired: (\\d+), hits: (\\d+)");
  if (std::regex_search(run.sOutput, match, summary)) {
    run.iFrames = std::stoi(match[1]);
    run.iShotsFired = std::stoi(match[2]);
    run.iHits = std::stoi(match[3]);
  }
  return run;
}

bool ReadPictureStats(const std::string& sPngFile, SPictureStats* pStats) {
  int iWidth = 0, iHeight = 0, iChannels = 0;
  unsigned char* pPixels = stbi_load(sPngFile.c_str(), &iWidth, &iHeight, &iChannels, 3);
  if (!pPixels) return false;
  SPictureStats stats;
  stats.iWidth = iWidth;
  stats.iHeight = iHeight;
  std::map<uint32_t, int> counts;
  int iMost = 0;
  for (int y = 0; y < iHeight; ++y) {
    for (int x = 0; x < iWidth; ++x) {
      const unsigned char* p = pPixels + 3 * (size_t(y) * iWidth + x);
      // Keeps the top 5 bits of each channel: (255, 128, 7) gives 31<<10 | 16<<5 | 0 = 32256.
      const uint32_t iColour = uint32_t(p[0] >> 3) << 10 | uint32_t(p[1] >> 3) << 5 | uint32_t(p[2] >> 3);
      iMost = std::max(iMost, ++counts[iColour]);
      // The counters stand left-aligned from (800, 50) to below (800, 110) in white.
      if (x >= 800 && x < 1280 && y >= 30 && y < 130 && p[0] > 220 && p[1] > 220 && p[2] > 220) ++stats.iWhiteInHud;
    }
  }
  stbi_image_free(pPixels);
  stats.iDistinctColours = int(counts.size());
  // An empty picture reports a share of 1.0, which fails any check that expects a small share.
  stats.fLargestShare = iWidth > 0 && iHeight > 0 ? double(iMost) / (double(iWidth) * iHeight) : 1.0;
  *pStats = stats;
  return true;
}

void ExpectAutoplayedGameShowsTheScene(const std::string& sProgram, const std::string& sEngine, int iFrames,
                                       const std::string& sScreenshot) {
  std::error_code error;
  // An earlier screenshot is removed first, so only a file written by this run can pass the checks
  // below.
  std::filesystem::remove(sScreenshot, error);
  const SGameRun run = RunGame(sProgram, {"--engine", sEngine, "--autoplay", "--frames", std::to_string(iFrames),
                                          "--screenshot", sScreenshot});
  // ASSERT stops the check here, since after a failed run the picture checks would have nothing
  // meaningful to read.
  ASSERT_EQ(0, run.iExitCode) << run.sOutput;
  EXPECT_NE(std::string::npos, run.sOutput.find("Screenshot: " + sScreenshot)) << run.sOutput;
  EXPECT_EQ(iFrames, run.iFrames) << run.sOutput;
  // The player fires and hits: the counters the game prints have moved.
  EXPECT_GT(run.iShotsFired, 0) << run.sOutput;
  EXPECT_GT(run.iHits, 0) << run.sOutput;

  SPictureStats stats;
  ASSERT_TRUE(ReadPictureStats(sScreenshot, &stats)) << sScreenshot;
  EXPECT_EQ(1280, stats.iWidth);
  EXPECT_EQ(720, stats.iHeight);
  // Textured ground, sky, worm and mushrooms: many colours, none covering the frame.
  EXPECT_GT(stats.iDistinctColours, 500);
  EXPECT_LT(stats.fLargestShare, 0.4);
  // The counters' text.
  EXPECT_GT(stats.iWhiteInHud, 200);
  std::printf("%s: %d colours, the commonest on %.1f%% of the frame, %d white pixels in the counters\n",
              sEngine.c_str(), stats.iDistinctColours, 100 * stats.fLargestShare, stats.iWhiteInHud);
}

} // namespace gametest
