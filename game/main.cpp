// The worm-and-mushroom game: the program's entry point.
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "AutoPlayer.h"
#include "GameOptions.h"
#include "I3DEngine.h"
#include "PlaySession.h"
#include "Screenshot.h"
#include "WormGame.h"

namespace {

// The game looks for Media in the working directory. Started from elsewhere (build/worms from
// the source tree), it moves to its own folder when the media are there, so it still finds them.
void FindMedia() {
  std::error_code error;
  if (std::filesystem::is_directory("Media", error)) return;
  const std::filesystem::path exeFolder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  if (error || !std::filesystem::is_directory(exeFolder / "Media", error)) return;
  if (chdir(exeFolder.c_str()) != 0) return;
}

} // namespace

int main(int argc, char** argv) {
  worms::SGameOptions options;
  std::string sError;
  if (!worms::ParseGameOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &sError)) {
    std::cerr << "worms: " << sError << "\n\n" << worms::GameUsage();
    return 2;
  }
  if (options.bHelp) {
    std::cout << worms::GameUsage();
    return 0;
  }
  // The screenshot goes where the person asked, whatever folder the game moves to.
  if (!options.sScreenshotFile.empty()) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(options.sScreenshotFile, error);
    if (!error) options.sScreenshotFile = absolute.string();
  }
  FindMedia();

  bool bScreenshotFailed = false;
  try {
    vel::I3DEngine* pEngine = vel::New3DEngine(options.iEngineKind);
    if (!pEngine) {
      std::cerr << "worms: the engine could not be made\n";
      return 1;
    }
    worms::CPlaySession session(pEngine);
    worms::CWormGame game(&session);
    worms::CAutoPlayer player(game);
    if (options.bAutoPlay) session.SetAutoPlayer(&player);
    if (!options.sScreenshotFile.empty()) {
      session.SetStartHook([&] { vel::KeepFramesForScreenshots(pEngine); });
      session.SetStopHook([&] {
        if (vel::SaveScreenshot(pEngine, options.sScreenshotFile)) {
          std::cout << "Screenshot: " << options.sScreenshotFile << "\n";
        } else {
          std::cerr << "worms: could not write the screenshot " << options.sScreenshotFile << "\n";
          bScreenshotFailed = true;
        }
      });
    }

    game.Start();
    bool bStopped = false;
    while (game.RunFrame()) {
      if (!bStopped && options.iFrames > 0 && session.FrameCount() >= options.iFrames) {
        session.Stop();
        bStopped = true;
      }
    }
    std::cout << "Frames: " << session.FrameCount() << ", shots fired: " << game.ShotsFired()
              << ", hits: " << game.CountHits() << ", mushrooms destroyed: " << game.MushroomsDestroyed()
              << ", worm segments destroyed: " << game.WormsDestroyed() << "\n";
  } catch (const vel::CVelaException& exception) {
    // Shown the engine's way (a box, or standard error without a display) instead of the
    // runtime's abort.
    exception.ShowErrorBox();
    return 1;
  }
  return bScreenshotFailed ? 1 : 0;
}
