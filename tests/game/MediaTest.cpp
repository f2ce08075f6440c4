// The game's media as the build makes them: complete, readable by the engine's picture loaders,
// the same on every run, and telling the game's states apart at a glance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <d3dx9.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

const fs::path kMedia = VELA_MEDIA_DIR;

const char* const kMeshes[] = {"Ground.x", "Skybox_SciFi.x", "Marble.x", "Dummy.x", "Arrow.x",
                               "Bush.x",   "Mushroom.x",     "Segment.x", "Barrier.x"};
const char* const kSkins[] = {"glass_green.jpg",   "glass_red.jpg",          "barrier1.bmp",
                              "barrier1a.bmp",     "mushroom.png",           "mushroom_hot.png",
                              "mushroom_very_hot.png", "purple_mushroom.png", "purple_mushroom_hot.png",
                              "wormskin.jpg",      "wormskin_hot.jpg",       "wormskin_very_hot.jpg"};

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The texture files the materials of a mesh file name.
std::set<std::string> TexturesNamedBy(const std::string& sText) {
  std::set<std::string> names;
  const std::regex texture("TextureFilename\\s*\\{\\s*\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(sText.begin(), sText.end(), texture); it != std::sregex_iterator(); ++it) {
    names.insert((*it)[1]);
  }
  return names;
}

struct SPicture {
  int iWidth = 0, iHeight = 0;
  std::vector<unsigned char> pixels;  // RGBA

  // Mean colour, 0 to 1, of the opaque pixels.
  std::vector<double> Mean() const {
    std::vector<double> sum(3, 0.0);
    double fCount = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      if (pixels[i + 3] < 128) continue;
      for (int c = 0; c < 3; ++c) sum[c] += pixels[i + c] / 255.0;
      ++fCount;
    }
    for (double& f : sum) f /= fCount;
    return sum;
  }
  double Spread() const {
    const std::vector<double> mean = Mean();
    double fVariance = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
      for (int c = 0; c < 3; ++c) fVariance += std::pow(pixels[i + c] / 255.0 - mean[c], 2);
    }
    return std::sqrt(fVariance / (pixels.size() / 4));
  }
};

SPicture Load(const std::string& sFile) {
  SPicture picture;
  int iChannels = 0;
  unsigned char* p = stbi_load((kMedia / sFile).c_str(), &picture.iWidth, &picture.iHeight, &iChannels, 4);
  if (!p) {
    ADD_FAILURE() << sFile << " does not decode";
    return picture;
  }
  picture.pixels.assign(p, p + picture.iWidth * picture.iHeight * 4);
  stbi_image_free(p);
  return picture;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b) {
  return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
}

TEST(MediaTest, EveryFileTheGameAndItsMaterialsNameIsThere) {
  std::set<std::string> textures(std::begin(kSkins), std::end(kSkins));
  for (const char* szMesh : kMeshes) {
    const std::string sText = ReadFile(kMedia / szMesh);
    ASSERT_EQ(0u, sText.rfind("xof 0303txt 0032", 0)) << szMesh;
    const std::set<std::string> named = TexturesNamedBy(sText);
    textures.insert(named.begin(), named.end());
  }
  EXPECT_TRUE(textures.count("bush_noxcutout.png"));
  for (const std::string& sTexture : textures) EXPECT_TRUE(fs::is_regular_file(kMedia / sTexture)) << sTexture;
}

// Only the bush has alpha, so only it is cut out; the skins are opaque and are not blended.
TEST(MediaTest, PicturesLoadAsTheEnginesLoaderReadsThem) {
  for (const fs::directory_entry& entry : fs::directory_iterator(kMedia)) {
    const std::string sName = entry.path().filename().string();
    const std::string sExtension = entry.path().extension().string();
    if (sExtension != ".jpg" && sExtension != ".png" && sExtension != ".bmp") continue;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileA(entry.path().c_str(), &info)) << sName;
    EXPECT_GE(info.Width, 32u) << sName;
    EXPECT_EQ(info.Width & (info.Width - 1), 0u) << sName << ": not a power of two";
    EXPECT_EQ(info.Height & (info.Height - 1), 0u) << sName << ": not a power of two";
    if (sName == "bush_noxcutout.png") EXPECT_EQ(D3DFMT_A8R8G8B8, info.Format);
    else EXPECT_NE(D3DFMT_A8R8G8B8, info.Format) << sName;
  }
  const SPicture bush = Load("bush_noxcutout.png");
  int iClear = 0, iSolid = 0;
  for (size_t i = 3; i < bush.pixels.size(); i += 4) {
    iClear += bush.pixels[i] == 0;
    iSolid += bush.pixels[i] == 255;
  }
  EXPECT_GT(iClear, 1000);
  EXPECT_GT(iSolid, 1000);
}

// Each stage looks unlike the others: the colours are far apart, not shades of one another.
TEST(MediaTest, HitStagesAndTheLossAreObviousAtAGlance) {
  const std::vector<std::vector<std::string>> sets = {
      {"wormskin.jpg", "wormskin_hot.jpg", "wormskin_very_hot.jpg"},
      {"mushroom.png", "mushroom_hot.png", "mushroom_very_hot.png", "purple_mushroom.png", "purple_mushroom_hot.png"},
      {"glass_green.jpg", "glass_red.jpg"},
      {"barrier1.bmp", "barrier1a.bmp"},
  };
  for (const std::vector<std::string>& set : sets) {
    for (size_t i = 0; i < set.size(); ++i) {
      for (size_t j = i + 1; j < set.size(); ++j) {
        EXPECT_GT(Distance(Load(set[i]).Mean(), Load(set[j]).Mean()), 0.15) << set[i] << " and " << set[j];
      }
    }
  }
  for (const char* szPurple : {"purple_mushroom.png", "purple_mushroom_hot.png"}) {
    const std::vector<double> mean = Load(szPurple).Mean();
    EXPECT_GT(mean[2], mean[1] + 0.15) << szPurple;
    EXPECT_GT(mean[0], mean[1] + 0.1) << szPurple;
  }
}

TEST(MediaTest, TheSkyAndTheGroundAreNotFlatColours) {
  for (const char* szFile : {"skybox_side.jpg", "skybox_top.jpg", "grass.jpg", "field.jpg"}) {
    EXPECT_GT(Load(szFile).Spread(), 0.03) << szFile;
  }
}

// The generator writes the same bytes on every run.
TEST(MediaTest, TheGeneratorIsDeterministic) {
  const fs::path folder = fs::temp_directory_path() / ("vela-media-" + std::to_string(::getpid()));
  const std::string sCommand = std::string(VELA_MAKE_MEDIA) + " " + folder.string();
  ASSERT_EQ(0, std::system(sCommand.c_str()));
  int iFiles = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kMedia)) {
    EXPECT_EQ(ReadFile(entry.path()), ReadFile(folder / entry.path().filename())) << entry.path().filename();
    ++iFiles;
  }
  EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())), iFiles);
  fs::remove_all(folder);
}

} // namespace
