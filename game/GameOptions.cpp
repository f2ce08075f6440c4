/*
 * Reads the game's command-line arguments into options and supplies the usage text.
 * ParseGameOptions walks the arguments in order and fills a fresh SGameOptions, which it copies
 * out only when every argument is accepted. On failure the caller's options stay untouched and
 * pError holds the reason. ReadFrameCount checks the value given to --frames.
 */
#include "GameOptions.h"

#include <cerrno>
#include <cstdlib>

namespace worms {

namespace {

// A whole decimal number from 1 to a limit that keeps the frame counter in range.
bool ReadFrameCount(const std::string& sText, int* pFrames) {
  // Digits only, so signs, spaces and empty text are refused before strtoll; "-5" and "12a" both
  // fail here.
  if (sText.empty() || sText.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const long long iValue = std::strtoll(sText.c_str(), nullptr, 10);
  // errno catches a digit string too long for long long, and the upper bound keeps the value
  // within int.
  if (errno != 0 || iValue < 1 || iValue > 1000000000LL) return false;
  *pFrames = static_cast<int>(iValue);
  return true;
}

} // namespace

bool ParseGameOptions(const std::vector<std::string>& args, SGameOptions* pOptions, std::string* pError) {
  SGameOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& sArg = args[i];
    // Options that take a value check this before reading args[i + 1], then step past the value
    // with ++i.
    const bool bHasValue = i + 1 < args.size();
    if (sArg == "--help" || sArg == "-h") {
      // Parsing goes on after help, so a later bad argument still fails the whole call.
      options.bHelp = true;
    } else if (sArg == "--autoplay") {
      options.bAutoPlay = true;
    } else if (sArg == "--frames") {
      if (!bHasValue || !ReadFrameCount(args[i + 1], &options.iFrames)) {
        *pError = "--frames needs a whole number of frames from 1 to 1000000000";
        return false;
      }
      ++i;
    } else if (sArg == "--screenshot") {
      if (!bHasValue || args[i + 1].empty()) {
        *pError = "--screenshot needs a file name";
        return false;
      }
      options.sScreenshotFile = args[++i];
    } else if (sArg == "--engine") {
      // A missing value becomes empty text, which falls through to the error branch.
      const std::string sKind = bHasValue ? args[i + 1] : std::string();
      if (sKind == "nox") options.iEngineKind = 0;
      else if (sKind == "irrlicht") options.iEngineKind = 2;
      else {
        *pError = "--engine takes nox or irrlicht";
        return false;
      }
      ++i;
    } else {
      *pError = "unknown option " + sArg;
      return false;
    }
  }
  *pOptions = options;
  return true;
}

std::string GameUsage() {
  return "Usage: worms [options]\n"
         "Shoot the worm before it reaches the near left corner.\n"
         "\n"
         "Options:\n"
         "  --frames N             quit after N frames\n"
         "  --screenshot FILE      write the last frame shown to FILE as PNG when the game stops\n"
         "  --autoplay             a built-in player moves, aims at the nearest segment and fires\n"
         "  --engine nox|irrlicht  the engine back end (default nox)\n"
         "  --help                 show this text\n"
         "\n"
         "Keys: Z and X slide the launcher, comma and full stop turn it, Space fires,\n"
         "up and down arrows move the camera, C puts it back, P pauses, Escape quits.\n"
         "The game reads its meshes and pictures from the Media folder and its shaders from the\n"
         "working directory.\n";
}

} // namespace worms
