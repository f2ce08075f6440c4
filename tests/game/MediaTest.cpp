// The game's media as the build makes them: complete, readable by the engine's picture loaders,
// the same on every run, and telling the game's states apart at a glance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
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

#include "CImportXFile.h"
#include "CResourceManager.h"
#include "MeshDataType.h"
#include "MeshTypes.h"
#include "RenderProcessKey.h"

#include "StbImageReader.h"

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

// The Irrlicht back end's bitmap fonts ("Arial-36.png") share the folder; another generator
// makes them, and they are no skins.
bool IsFontImage(const std::string& sName) {
  const std::string::size_type iDash = sName.rfind('-');
  if (iDash == std::string::npos || sName.size() < iDash + 6) return false;
  if (sName.compare(sName.size() - 4, 4, ".png") != 0) return false;
  for (std::string::size_type i = iDash + 1; i + 4 < sName.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(sName[i]))) return false;
  }
  return true;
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
    if (IsFontImage(sName)) continue;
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
    if (IsFontImage(entry.path().filename().string())) continue;
    EXPECT_EQ(ReadFile(entry.path()), ReadFile(folder / entry.path().filename())) << entry.path().filename();
    ++iFiles;
  }
  EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator())), iFiles);
  fs::remove_all(folder);
}

// --- the meshes, read by the engine's own importer ---------------------------------------------------

struct SBounds {
  nox::CVector3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
  void Add(const nox::CVector3& p) {
    low = nox::CVector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
    high = nox::CVector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
  }
};

// One imported mesh: its frames, materials and the model-space bounds of its vertices (each
// sub-mesh placed by its frame and the frames above it).
struct SImported {
  int32_t iResult = -1;
  std::vector<std::string> nodes;
  std::vector<nox::SMaterial> materials;
  size_t iSubMeshes = 0;
  bool bAllHaveUVs = true, bAllHaveNormals = true;
  SBounds bounds;
};

SImported Import(const std::string& sFile) {
  SImported result;
  nox::CResourceManager resources(nullptr);
  resources.AddResourceType("Texture", "", [](nox::CRenderDevice*, const nox::SResourceSpec&) -> nox::CResource* {
    return nullptr;
  });
  resources.AddResourceFolder(kMedia.string(), "");
  nox::CImportXFile importer(&resources);
  result.iResult = importer.ImportFile((kMedia / sFile).string());
  if (result.iResult != 0) return result;

  std::vector<nox::SMeshNode> nodes(importer.GetNumNodes());
  std::vector<nox::CMatrix4x4> absolute(nodes.size());
  for (uint32_t i = 0; i < nodes.size(); ++i) {
    importer.GetNode(i, &nodes[i]);
    result.nodes.push_back(nodes[i].name);
    absolute[i] = i == 0 ? nodes[i].matrix : absolute[nodes[i].parent] * nodes[i].matrix;
  }
  result.iSubMeshes = importer.GetNumSubMeshes();
  for (uint32_t i = 0; i < result.iSubMeshes; ++i) {
    nox::SSubMesh subMesh;
    EXPECT_EQ(0, importer.GetSubMesh(i, &subMesh));
    uint32_t iType = 0, iPosition = 0;
    result.bAllHaveUVs &= nox::FindMeshDataStructElt(subMesh.dataStruct, 9, &iType, &iPosition, 0) == 0;
    result.bAllHaveNormals &= nox::FindMeshDataStructElt(subMesh.dataStruct, 6, &iType, &iPosition, 0) == 0;
    const uint32_t iStride = nox::MeshDataStructSize(subMesh.dataStruct);
    for (uint32_t v = 0; v < subMesh.vertexCount; ++v) {
      float p[3];
      std::memcpy(p, subMesh.vertexData.get() + size_t(v) * iStride, sizeof(p));
      result.bounds.Add(absolute[subMesh.node].ApplyToPoint(nox::CVector3(p[0], p[1], p[2])));
    }
  }
  result.materials.resize(importer.GetNumMaterials());
  for (uint32_t i = 0; i < result.materials.size(); ++i) importer.GetMaterial(i, &result.materials[i]);
  return result;
}

uint32_t Setting(const nox::SMaterial& material, const nox::SSpecField& field) {
  return nox::GetSpecBits(material.renderSettings, field.byte, field.firstBit, field.bits);
}

// Every mesh imports with frames, materials, normals and texture coordinates; material 0 (the
// one a skin replaces) carries the picture the game's skins stand in for.
TEST(MediaTest, EveryMeshImportsWithItsFramesAndMaterials) {
  struct SCase {
    const char* szFile;
    std::vector<std::string> nodes;
    size_t iMaterials;
    const char* szTexture0;
    bool bNormals;
  };
  const SCase cases[] = {
      {"Ground.x", {"Root", "Ground", "Field", "Meadow"}, 2, "field.jpg", true},
      {"Skybox_SciFi.x", {"Root", "Sky"}, 3, "skybox_side.jpg", false},
      {"Marble.x", {"Root", "Marble"}, 1, "glass_blue.jpg", true},
      {"Dummy.x", {"Root", "Launcher", "Plinth", "Ring"}, 2, "launcher_metal.jpg", true},
      {"Arrow.x", {"Root", "Arrow"}, 1, nullptr, true},
      {"Bush.x", {"Root", "Bush"}, 1, "bush_noxcutout.png", true},
      {"Mushroom.x", {"Root", "Mushroom"}, 2, "mushroom.png", true},
      {"Segment.x", {"Root", "Segment", "Body", "Face"}, 2, "wormskin.jpg", true},
      {"Barrier.x", {"Root", "Barrier"}, 2, "barrier1a.bmp", true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.szFile);
    const SImported mesh = Import(c.szFile);
    ASSERT_EQ(0, mesh.iResult);
    EXPECT_EQ(c.nodes, mesh.nodes);
    ASSERT_EQ(c.iMaterials, mesh.materials.size());
    EXPECT_TRUE(mesh.bAllHaveUVs);
    EXPECT_EQ(c.bNormals, mesh.bAllHaveNormals);
    const uint32_t iTextures = Setting(mesh.materials[0], nox::kSpecStageCount);
    if (c.szTexture0) {
      ASSERT_EQ(1u, iTextures);
      EXPECT_EQ(c.szTexture0, mesh.materials[0].textures[0].fileName);
    } else {
      EXPECT_EQ(0u, iTextures);
    }
  }
  // The bush's leaves are cut out and seen from both sides.
  const nox::SMaterial leaves = Import("Bush.x").materials[0];
  EXPECT_EQ(nox::kCullNone, Setting(leaves, nox::kSpecCullMode));
  EXPECT_EQ(nox::kAlphaTestGreater, Setting(leaves, nox::kSpecAlphaTest));
  EXPECT_EQ(127u, Setting(leaves, nox::kSpecAlphaRef));
  EXPECT_EQ(nox::kBlendNone, Setting(leaves, nox::kSpecBlendMode));
  // The skins are opaque: drawn without blending, back faces culled.
  const nox::SMaterial cap = Import("Mushroom.x").materials[0];
  EXPECT_EQ(nox::kCullCCW, Setting(cap, nox::kSpecCullMode));
  EXPECT_EQ(nox::kBlendNone, Setting(cap, nox::kSpecBlendMode));
}

// Sizes in the game's units, with each model where the game places it.
TEST(MediaTest, MeshesFitTheGamesUnits) {
  const SBounds segment = Import("Segment.x").bounds;  // placed at y = 10, 10 apart
  EXPECT_NEAR(0.0f, segment.low.y + 10.0f, 0.5f);
  EXPECT_LE(segment.high.x - segment.low.x, 10.0f);
  EXPECT_LE(segment.high.z - segment.low.z, 10.0f);
  EXPECT_GE(segment.high.x - segment.low.x, 8.0f);

  const SBounds mushroom = Import("Mushroom.x").bounds;  // rises from y = -8 to 0
  EXPECT_NEAR(0.0f, mushroom.low.y, 1e-3f);
  EXPECT_LT(mushroom.high.y, 8.0f);
  EXPECT_GT(mushroom.high.y, 6.0f);
  EXPECT_NEAR(5.0f, mushroom.high.x, 0.2f);

  const SBounds marble = Import("Marble.x").bounds;  // at y = 2, resting on the ground
  EXPECT_NEAR(-2.0f, marble.low.y, 1e-3f);
  EXPECT_NEAR(2.0f, marble.high.x, 1e-3f);

  const SBounds launcher = Import("Dummy.x").bounds;  // at y = 2, under the marble
  EXPECT_NEAR(-2.0f, launcher.low.y, 1e-3f);
  EXPECT_LT(launcher.high.y, 0.0f);

  const SBounds arrow = Import("Arrow.x").bounds;  // 10 behind the launcher: in front of the marble
  EXPECT_GT(arrow.low.z - 10.0f, 2.0f);
  EXPECT_LT(arrow.high.y + 2.0f, 1.0f);
  EXPECT_GT(arrow.low.y + 2.0f, 0.0f);

  const SBounds barrier = Import("Barrier.x").bounds;  // at x = +-84, every 18 along z
  EXPECT_GE(84.0f + barrier.low.x, 82.0f);  // the inner face stands beyond the side walls
  EXPECT_GE(barrier.low.z, 0.0f);
  EXPECT_LE(barrier.high.z, 18.0f);

  const SBounds bush = Import("Bush.x").bounds;  // scaled 30 to 50
  EXPECT_LE(bush.high.y, 1.0f);
  EXPECT_LE(bush.high.x - bush.low.x, 1.0f);

  const SBounds ground = Import("Ground.x").bounds;
  EXPECT_EQ(0.0f, ground.low.y);
  EXPECT_EQ(0.0f, ground.high.y);
  EXPECT_LE(ground.low.x, -1000.0f);
  EXPECT_GE(ground.high.z, 1000.0f);

  // Placed at y = -1000, the sky surrounds the camera (0, 75, -75) and the ground.
  const SBounds sky = Import("Skybox_SciFi.x").bounds;
  EXPECT_LT(sky.low.y - 1000.0f, -1000.0f);
  EXPECT_GT(sky.high.y - 1000.0f, 500.0f);
  EXPECT_LT(sky.low.x, ground.low.x);
  EXPECT_GT(sky.high.x, ground.high.x);
  EXPECT_LT(sky.low.z, ground.low.z);
  EXPECT_GT(sky.high.z, ground.high.z);
  // Within the camera's far plane (10000) in every corner.
  EXPECT_LT(std::sqrt(3.0f) * std::max(sky.high.x, sky.high.y) + 1100.0f, 10000.0f);
}

} // namespace
