// Feeds arbitrary bytes to the core engine as an X file, as a game loads a model: LoadMesh through
// the interface, a model of the mesh, one frame drawn headless, the mesh removed again. Faults past
// the importer (the mesh's blocks, its textures, its buffers, the draw) are found here as well; so
// is an exception out of LoadMesh, which would end a game that trusts it.
//
// The engine is started once, in an offscreen window, with the shader files of the build folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CLogOutput.h"
#include "EngineFiles.h"
#include "I3DEngine.h"

namespace {

struct SScene {
  vel::I3DEngine* pEngine = nullptr;
  vel::ICamera* pCamera = nullptr;
  std::filesystem::path folder;
};

SScene& Scene() {
  static SScene s_Scene;
  return s_Scene;
}

} // namespace

// Mesa and fontconfig keep caches for the life of the process: leak reports would be theirs.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("VELA_MESSAGEBOX", "stderr", 1);
  // Each refused input would leave a line of the engine log on standard error.
  setenv("VELA_LOG", "off", 0);
  nox::ConfigureLogOutput();
  // The engine's shader files are those of the build folder; the working folder stays the one
  // the fuzzer's folders are named from.
  const std::vector<std::string> engineFolders = {VELA_SHADER_DIR};
  nox::SetEngineFolders(&engineFolders);
  SScene& scene = Scene();
  scene.folder = std::filesystem::temp_directory_path() / ("xframe_fuzz_" + std::to_string(getpid()));
  std::filesystem::create_directories(scene.folder);
  scene.pEngine = vel::New3DEngine(vel::kNoxEngine);
  scene.pEngine->StartWindowed(160, 120);
  scene.pEngine->AddMediaFolder(scene.folder.string());
  scene.pCamera = scene.pEngine->CreateCamera(vel::kStillCamera, 0, 0, -50);
  // One frame first, so that what the first frame makes once (shader programs, caches) is not
  // taken for a leak of the first input.
  scene.pEngine->DrawScene(scene.pCamera);
  std::atexit([] {
    Scene().pEngine->Delete();
    std::error_code error;
    std::filesystem::remove_all(Scene().folder, error);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SScene& scene = Scene();
  std::ofstream(scene.folder / "model.x", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  try {
    vel::IMesh* pMesh = scene.pEngine->LoadMesh("model.x");
    if (!pMesh) return 0;
    pMesh->SpawnModel(0, 0, 0);
    scene.pEngine->DrawScene(scene.pCamera);
    scene.pEngine->RemoveMesh(pMesh);
  } catch (const vel::CVelaException& e) {
    // Nothing a file holds may come out of the engine as an exception.
    std::fprintf(stderr, "exception: %s\n%s\n", e.GetMessage().c_str(), e.GetCallStack().c_str());
    __builtin_trap();
  }
  return 0;
}
