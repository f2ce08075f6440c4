// Texture names inside X files reach only into the media folders: a model loaded from anywhere
// cannot make the engine open a file elsewhere, whatever its name says.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "CMeshManager.h"
#include "ITexture.h"
#include "MeshFixture.h"
#include "TestSupport.h"
#include "paths.h"

namespace {

using namespace pipelinetest;
namespace fs = std::filesystem;

// A textured triangle whose one material names the texture.
std::string MeshNaming(const std::string& sTexture) {
  return "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,2;;\n"
         " MeshTextureCoords {\n  3;\n  0;0;,\n  1;0;,\n  0;1;;\n }\n"
         " MeshMaterialList {\n  1;\n  1;\n  0;\n  Material {\n   1;1;1;1;;\n   20;\n   0;0;0;;\n   0;0;0;;\n"
         "   TextureFilename { \"" + sTexture + "\"; }\n  }\n }\n}\n";
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// The media folder is the fixture's scratch folder; beside it, a folder outside the media that is
// also the working folder (with the shader files the render processes compile).
class TextureNamesTest : public MeshFixture {
protected:
  void SetUp() override {
    MeshFixture::SetUp();
    m_Outside = fs::temp_directory_path() / ("vela-outside-" + std::to_string(getpid()));
    fs::create_directories(m_Outside);
    for (const char* sFile : {"Diffuse.vsh", "DiffuseTex.vsh", "Col.psh", "ColTex.psh"})
      fs::copy_file(m_OldWorkingFolder / sFile, m_Outside / sFile, fs::copy_options::overwrite_existing);
    fs::current_path(m_Outside);
    StartDevice();
    WriteFlatPicture("skin.png", 0xFF00FF00);
    for (const char* sFile : {"skin.png", "outside.png", "beside.png"})
      fs::copy_file(PathOf("skin.png"), m_Outside / sFile);
    m_iWatch = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(m_iWatch, m_Outside.c_str(), IN_OPEN);
  }
  void TearDown() override {
    close(m_iWatch);
    MeshFixture::TearDown();
    fs::remove_all(m_Outside);
  }

  // Pictures opened in the outside folder since the watch began.
  int PicturesOpenedOutside() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(m_iWatch, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
        const inotify_event* pEvent = reinterpret_cast<inotify_event*>(p);
        if (pEvent->len > 0 && std::string(pEvent->name).find(".png") != std::string::npos) ++m_iOpened;
      }
    return m_iOpened;
  }

  fs::path m_Outside;
  int m_iWatch = -1;
  int m_iOpened = 0;
};

} // namespace

TEST_F(TextureNamesTest, NamesFromTheFileReachOnlyIntoTheMediaFolders) {
  const std::string sUp = "..\\" + m_Outside.filename().string() + "\\";
  const std::string sMedia = PathOf("skin.png");
  const std::string kOutside = " (outside the media folders)\n";
  struct SCase {
    std::string texture;  // as the file names it
    int32_t result;       // of ImportMesh
    std::string skin;     // the picture the mesh draws with; empty: none
    std::string output;
  };
  const SCase kCases[] = {
      {"skin.png", 0, sMedia, ""},
      {"C:\\models\\tex\\skin.png", 0, sMedia, ""},  // an exporter's folders: the name in the media
      {"tex\\..\\skin.png", 0, sMedia, ""},
      {Repeat(".\\", 1000) + "skin.png", 0, sMedia, ""},
      {Repeat(".\\", 2100) + "skin.png", 0, sMedia, ""},  // past the path limit: only its name is looked up
      // Out of the media folders: the name in the media, else nothing is opened.
      {sUp + "skin.png", 0, sMedia, ""},
      {(m_Outside / "skin.png").string(), 0, sMedia, ""},
      {sUp + "outside.png", 0, "", "Can't find/load texture: " + sUp + "outside.png" + kOutside},
      {(m_Outside / "outside.png").string(), 0, "",
       "Can't find/load texture: " + (m_Outside / "outside.png").string() + kOutside},
      {"..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd", 0, "",
       "Can't find/load texture: ..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd" + kOutside},
      {"beside.png", 0, "", "Can't find/load texture: beside.png" + kOutside},  // only beside the program
      // Found nowhere: reported by the mesh, which is not loaded, as before.
      {"missing.png", 33, "", "Can't find/load texture: missing.png\n"},
      {"C:\\gone\\stone.png", 33, "", "Can't find/load texture: C:\\gone\\stone.png\n"},
  };
  uint32_t iGroup = 0;
  for (const SCase& c : kCases) {
    const std::string sWhat = c.texture.substr(0, 60);
    WriteText("model.x", MeshNaming(c.texture));
    nox::CMesh* pMesh = nullptr;
    CLogRecorder log;
    EXPECT_EQ(c.result, m_pDevice->GetMeshManager()->ImportMesh("model.x", ++iGroup, &pMesh)) << sWhat;
    EXPECT_EQ(c.output.empty() ? "" : "Warning level 2: " + c.output, log.Text()) << sWhat;
    if (!pMesh) continue;
    const nox::SMaterial& material = pMesh->GetMaterials().at(0);
    const uint32_t iStages = nox::GetSpecField(material.renderSettings, nox::kSpecStageCount);
    EXPECT_EQ(c.skin.empty() ? 0u : 1u, iStages) << sWhat;
    if (iStages == 1) {
      ASSERT_NE(nullptr, material.textures[0].texture) << sWhat;
      EXPECT_TRUE(fs::equivalent(c.skin, win32sim::HostPath(material.textures[0].texture->GetFileSource()))) << sWhat;
    }
    m_pDevice->GetMeshManager()->RemoveMesh(pMesh);
  }
  EXPECT_EQ(0, PicturesOpenedOutside());
}
