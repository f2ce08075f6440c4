// Writes the game's meshes and pictures into the folder given on the command line. Run by the
// build; the same files come out on every run.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "Meshes.h"
#include "Pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_media FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "make_media: cannot make " << folder << ": " << error.message() << "\n";
    return 1;
  }
  int iFailures = 0;
  for (const media::SNamedPicture& picture : media::MakePictures()) {
    if (!picture.picture.Save((folder / picture.sFile).string())) {
      std::cerr << "make_media: cannot write " << picture.sFile << "\n";
      ++iFailures;
    }
  }
  for (const media::SNamedMesh& mesh : media::MakeMeshes()) {
    if (!mesh.file.Save((folder / mesh.sFile).string())) {
      std::cerr << "make_media: cannot write " << mesh.sFile << "\n";
      ++iFailures;
    }
  }
  if (iFailures) return 1;
  // Tells the build that the folder is complete.
  std::ofstream(folder / ".generated") << "made by make_media\n";
  return 0;
}
