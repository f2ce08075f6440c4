// The game's meshes, sized in its units: grid cells of 10, segments placed at y = 10,
// mushrooms rising from y = -8 to 0, barriers every 18 along x = +-84, a sky box around
// (0, -1000, 0) seen from inside.
#pragma once

#include <string>
#include <vector>

#include "XWriter.h"

namespace media {

struct SNamedMesh {
  std::string sFile;
  CXFile file;
};

std::vector<SNamedMesh> MakeMeshes();

} // namespace media
