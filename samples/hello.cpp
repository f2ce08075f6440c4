// The smallest program one writes against the engine: it loads a model, places a few copies and
// turns them, writes a line of text, shows a sprite, and runs until Escape is pressed.
//
//   hello [--engine nox|irrlicht] [--frames N [--screenshot FILE]]
//
// With --frames it stops by itself after N frames, stepping 1/60 s a frame so that every run
// draws the same pictures, and --screenshot writes the last one to FILE as PNG. It reads its
// model and pictures from the folder "Media"; started from elsewhere, it moves to its own folder,
// where the build puts them. The engine finds its shader files itself.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "I3DEngine.h"
#include "Screenshot.h"

namespace {

struct SOptions {
  int engineKind = vel::kNoxEngine;
  int frames = 0;  // 0: until Escape
  std::string screenshot;
};

bool ParseOptions(int argc, char** argv, SOptions* pOptions) {
  for (int i = 1; i < argc; ++i) {
    const std::string sOption = argv[i];
    const bool bHasValue = i + 1 < argc;
    if (sOption == "--engine" && bHasValue) {
      const std::string sKind = argv[++i];
      if (sKind == "nox") pOptions->engineKind = vel::kNoxEngine;
      else if (sKind == "irrlicht") pOptions->engineKind = vel::kIrrlichtEngine;
      else return false;
    } else if (sOption == "--frames" && bHasValue) {
      pOptions->frames = std::atoi(argv[++i]);
      if (pOptions->frames <= 0) return false;
    } else if (sOption == "--screenshot" && bHasValue) {
      pOptions->screenshot = std::filesystem::absolute(argv[++i]).string();
    } else {
      return false;
    }
  }
  // The screenshot is of the last frame, so there must be a last one.
  return pOptions->screenshot.empty() || pOptions->frames > 0;
}

void MoveToMedia() {
  std::error_code error;
  if (std::filesystem::is_directory("Media", error)) return;
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  if (!error && std::filesystem::is_directory(folder / "Media", error) && chdir(folder.c_str()) != 0) {
    std::perror("hello");
  }
}

int Run(const SOptions& options) {
  vel::I3DEngine* pEngine = vel::New3DEngine(options.engineKind);
  pEngine->StartWindowed(1280, 720);
  if (!options.screenshot.empty()) vel::KeepFramesForScreenshots(pEngine);
  pEngine->AddMediaFolder(".\\Media");

  vel::IMesh* pCrateMesh = pEngine->LoadMesh("Crate.x");
  if (!pCrateMesh) {
    std::fprintf(stderr, "hello: cannot load Media\\Crate.x\n");
    pEngine->Delete();
    return 1;
  }
  // Five crates in a row; the engine owns them.
  std::vector<vel::IModel*> crates;
  for (int i = 0; i < 5; ++i) crates.push_back(pCrateMesh->SpawnModel(-80.0f + 40.0f * float(i), 0.0f, 0.0f));

  vel::ICamera* pCamera = pEngine->CreateCamera(vel::kStillCamera, 0.0f, 40.0f, -150.0f);
  pCamera->TurnX(15.0f);  // looking down a little
  vel::IFont* pFont = pEngine->GetBuiltInFont();
  // The Irrlicht back end has no sprites.
  if (options.engineKind != vel::kIrrlichtEngine) pEngine->CreateSprite("Badge.png", 1200.0f, 20.0f, 0.0f);

  int iFrame = 0;
  while (pEngine->IsRunning()) {
    const float fSeconds = options.frames > 0 ? 1.0f / 60.0f : pEngine->TakeElapsedTime();
    pEngine->DrawScene(pCamera);
    if (options.frames > 0 && ++iFrame == options.frames) break;

    for (size_t i = 0; i < crates.size(); ++i) crates[i]->TurnY(fSeconds * (20.0f + 15.0f * float(i)));
    // Text is drawn by the next DrawScene.
    pFont->PrintText("Hello from Vela-Engine! Escape quits.", 20, 20, 0xFF102060, vel::kAlignLeft, vel::kAlignTop);
    if (pEngine->WasKeyPressed(27)) pEngine->Stop();
  }

  int iResult = 0;
  if (!options.screenshot.empty()) {
    if (vel::SaveScreenshot(pEngine, options.screenshot)) {
      std::printf("Screenshot: %s\n", options.screenshot.c_str());
    } else {
      std::fprintf(stderr, "hello: cannot write %s\n", options.screenshot.c_str());
      iResult = 1;
    }
  }
  pEngine->Delete();
  return iResult;
}

} // namespace

int main(int argc, char** argv) {
  SOptions options;
  if (!ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: hello [--engine nox|irrlicht] [--frames N [--screenshot FILE]]\n");
    return 2;
  }
  MoveToMedia();
  try {
    return Run(options);
  } catch (const vel::CVelaException& exception) {
    // What went wrong and where, in the engine's error box.
    exception.ShowErrorBox();
    return 1;
  }
}
