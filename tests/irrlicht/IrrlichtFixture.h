// A started Irrlicht-backed engine in a small window, a scratch folder, and writers for the
// small MD2 models, Quake 3 levels, pictures and archives the tests load.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "CIrrlichtEngine.h"

namespace irrtest {

using Bytes = std::vector<uint8_t>;

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

// An MD2 model of one frame ("stand01") and one triangle whose corners are the given byte
// coordinates (x, y, z), scaled by 1 and not moved.
Bytes MakeMD2(const uint8_t aaCorners[3][3]);

// A Quake 3 level (IBSP version 46) of one square polygon face, two triangles, with the
// texture "textures/wall"; corners in the file's own axes (z up).
Bytes MakeQuake3Level();

// An uncompressed 2 x 2 picture in one colour.
Bytes MakeTGA(uint8_t r, uint8_t g, uint8_t b);

// A zip archive that stores its entries uncompressed.
Bytes MakeZip(const std::vector<std::pair<std::string, Bytes>>& entries);

class IrrlichtTest : public ::testing::Test {
protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override;
  void TearDown() override;

  // The path of a file in the scratch folder, which the test may then write.
  std::string Scratch(const std::string& sName) const { return (m_Folder / sName).string(); }

  vel::CIrrlichtEngine* m_pEngine = nullptr;
  irr::scene::ISceneManager* m_pSceneManager = nullptr;
  irr::video::IVideoDriver* m_pDriver = nullptr;
  std::filesystem::path m_Folder;
};

// For the tests that read the presented frame back.
class IrrlichtScreenshotTest : public IrrlichtTest {
protected:
  void SetUp() override;
};

} // namespace irrtest
