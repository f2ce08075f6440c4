// Runs the game program as a person would, headless, and checks what it leaves behind: its exit
// code, its summary line and the screenshot it wrote.
#pragma once

#include <string>
#include <vector>

namespace gametest {

struct SGameRun {
  int iExitCode = -1;  // -1 when the program did not end by itself
  std::string sOutput;  // standard output and standard error together
  int iFrames = -1, iShotsFired = -1, iHits = -1;  // from the summary line; -1 when missing
};

// Starts the program with the arguments (in the given working folder, or this one), waits for
// it and reads its summary line.
SGameRun RunGame(const std::string& sProgram, const std::vector<std::string>& args,
                 const std::string& sWorkingFolder = std::string());

// What a screenshot shows, in numbers.
struct SPictureStats {
  int iWidth = 0, iHeight = 0;
  int iDistinctColours = 0;    // after dropping the low 3 bits of each channel
  double fLargestShare = 0;    // the share of the most common of those colours
  int iWhiteInHud = 0;         // near-white pixels where the counters are printed
};

// False when the file is not a picture.
bool ReadPictureStats(const std::string& sPngFile, SPictureStats* pStats);

// The whole check of a short autoplayed game on one engine back end ("nox" or "irrlicht"):
// exit code 0, a screenshot of the scene with the counters, shots fired and hits made.
void ExpectAutoplayedGameShowsTheScene(const std::string& sProgram, const std::string& sEngine, int iFrames,
                                       const std::string& sScreenshot);

} // namespace gametest
