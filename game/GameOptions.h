// The command line of the game program.
#pragma once

#include <string>
#include <vector>

namespace worms {

struct SGameOptions {
  int iFrames = 0;                // quit after this many frames; 0 runs until Escape or close
  std::string sScreenshotFile;    // PNG of the last frame shown, written when the game stops
  bool bAutoPlay = false;         // the built-in player plays
  int iEngineKind = 0;            // New3DEngine kind: 0 core back end, 2 Irrlicht
  bool bHelp = false;
};

// Reads the arguments after the program name. False with a message in *pError when they make
// no sense.
bool ParseGameOptions(const std::vector<std::string>& args, SGameOptions* pOptions, std::string* pError);

// What --help prints.
std::string GameUsage();

} // namespace worms
