// A game of your own starts here: one block turning in front of a still camera, a line of text,
// and Escape to quit. The engine brings its shader files along; the model and its picture are in
// media/ beside this file.
//
//   starter [--frames N [--screenshot FILE]]
//
// With --frames it stops by itself after N frames of 1/60 s each, so every run draws the same
// pictures, and --screenshot writes the last one to FILE as PNG. Set VELA_LOG=all to see which
// files the engine read and from where.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <I3DEngine.h>
#include <Screenshot.h>

int main(int argc, char** argv) {
  int frames = 0;  // 0: until Escape
  std::string screenshot;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--frames" && i + 1 < argc) frames = std::atoi(argv[++i]);
    else if (option == "--screenshot" && i + 1 < argc) screenshot = argv[++i];
    else {
      std::fprintf(stderr, "usage: starter [--frames N [--screenshot FILE]]\n");
      return 2;
    }
  }

  try {
    // vel::kIrrlichtEngine runs the same program on the Irrlicht back end.
    vel::I3DEngine* engine = vel::New3DEngine(vel::kNoxEngine);
    engine->StartWindowed(1280, 720);
    if (!screenshot.empty()) vel::KeepFramesForScreenshots(engine);
    engine->AddMediaFolder(STARTER_MEDIA);

    // A refused file returns null; the engine has said why on standard error.
    vel::IMesh* mesh = engine->LoadMesh("Block.x");
    if (!mesh) {
      engine->Delete();
      return 1;
    }
    vel::IModel* block = mesh->SpawnModel(0, 0, 0);
    block->TurnX(20);
    vel::ICamera* camera = engine->CreateCamera(vel::kStillCamera, 0, 0, -60);
    vel::IFont* font = engine->GetBuiltInFont();

    int frame = 0;
    while (engine->IsRunning()) {
      const float seconds = frames > 0 ? 1.0f / 60.0f : engine->TakeElapsedTime();
      engine->DrawScene(camera);
      if (frames > 0 && ++frame == frames) break;

      block->TurnY(45 * seconds);  // degrees per second
      // Text is queued and drawn by the next DrawScene.
      font->PrintText("My own game. Escape quits.", 20, 20, 0xFF000000, vel::kAlignLeft, vel::kAlignTop);
      if (engine->WasKeyPressed(27)) engine->Stop();  // Escape
    }

    int result = 0;
    if (!screenshot.empty() && !vel::SaveScreenshot(engine, screenshot)) {
      std::fprintf(stderr, "starter: cannot write %s\n", screenshot.c_str());
      result = 1;
    }
    engine->Delete();
    return result;
  } catch (const vel::CVelaException& exception) {
    // What went wrong and where, in the engine's error box.
    exception.ShowErrorBox();
    return 1;
  }
}
