// X files on the Irrlicht back end: the core's X file importer reads them before Irrlicht's loader
// does, and what it refuses is refused, even where Irrlicht's loader would take it; the texture
// names they write reach no further than the core's do.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CIrrlichtMesh.h"
#include "HostileXFiles.h"
#include "IrrlichtFixture.h"
#include "TestSupport.h"

namespace {

using namespace irrtest;
using namespace xfiletest;

TEST_F(IrrlichtTest, XFilesTheCoreRefusesAreRefused) {
  struct SCase {
    const char* sName;
    std::string file;
  };
  const SCase aCases[] = {
      {"cycle.x", std::string(kTextHeader) + TinyMesh() + "Frame A { Frame B { { A } } }\n"},
      {"doubling.x", ReferenceTree(17, 2, "", false) + TinyMesh()},
      {"badindex.x", std::string(kTextHeader) + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n"},
      {"truncated.x", std::string(kTextHeader) + "Mesh { 3; 0;0;0;, 1;0;0;"},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.sName);
    std::ofstream(Scratch(c.sName), std::ios::binary) << c.file;
    EXPECT_EQ(nullptr, m_pEngine->LoadMesh(Scratch(c.sName)));
  }
  std::ofstream(Scratch("sound.x"), std::ios::binary) << std::string(kTextHeader) + TinyMesh();
  vel::IMesh* pMesh = m_pEngine->LoadMesh(Scratch("sound.x"));
  ASSERT_NE(nullptr, pMesh);
  EXPECT_EQ(1, pMesh->CountTriangles());
}

TEST_F(IrrlichtTest, TextureNamesReachNoFurtherThanTheMediaFolders) {
  namespace fs = std::filesystem;
  const fs::path media = m_Folder / "media";
  const fs::path outside = fs::temp_directory_path() / ("vela-irrlicht-outside-" + std::to_string(getpid()));
  fs::create_directories(media);
  fs::create_directories(outside);
  WriteFile(media / "skin.tga", MakeTGA(0, 255, 0));
  WriteFile(outside / "outside.tga", MakeTGA(255, 0, 0));
  fs::create_directory_symlink(outside, media / "link");
  m_pEngine->AddMediaFolder(media.string());
  const int iWatch = inotify_init1(IN_NONBLOCK);
  inotify_add_watch(iWatch, outside.c_str(), IN_OPEN);

  struct SCase {
    std::string texture;  // as the file writes it
    const char* skin;     // the picture the material carries; null: none
  };
  const SCase aCases[] = {
      {"skin.tga", "skin.tga"},
      {(media / "skin.tga").string(), "skin.tga"},
      {(outside / "outside.tga").string(), nullptr},
      {fs::relative(outside / "outside.tga", fs::current_path()).string(), nullptr},
      {(media / "link" / "outside.tga").string(), nullptr},  // a link in the media that leads out
      {(media / ".." / ".." / outside.filename() / "outside.tga").string(), nullptr},
      {"/etc/passwd", nullptr},
      {"../../../../../../../../etc/hostname", nullptr},
  };
  int iModel = 0;
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.texture);
    // A file name of its own each time: Irrlicht keeps meshes by name.
    const std::string sModel = "model" + std::to_string(++iModel) + ".x";
    std::ofstream(media / sModel, std::ios::binary)
        << kTextHeader
        << "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
           " MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\n"
           " MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 20; 0;0;0;; 0;0;0;; TextureFilename { \""
        << c.texture << "\"; } } }\n}\n";
    CLogRecorder log;
    vel::IMesh* pMesh = m_pEngine->LoadMesh(sModel);
    ASSERT_NE(nullptr, pMesh);
    // A name kept out is said on the log, as the core back end says it.
    EXPECT_EQ(!c.skin, log.Text().find("Can't find/load texture: ") != std::string::npos &&
                           log.Text().find(" (outside the media folders)\n") != std::string::npos)
        << log.Text();
    irr::scene::IMesh* pFrame = static_cast<vel::CIrrlichtMesh*>(pMesh)->GetIrrlichtMesh()->getMesh(0);
    ASSERT_EQ(1u, pFrame->getMeshBufferCount());
    const irr::video::ITexture* pTexture = pFrame->getMeshBuffer(0)->getMaterial().getTexture(0);
    if (!c.skin) {
      EXPECT_EQ(nullptr, pTexture) << pTexture->getName().getPath().c_str();
    } else {
      ASSERT_NE(nullptr, pTexture);
      EXPECT_EQ(fs::path(c.skin).filename(), fs::path(pTexture->getName().getPath().c_str()).filename());
    }
  }
  alignas(inotify_event) char buffer[4096];
  EXPECT_LE(read(iWatch, buffer, sizeof buffer), 0) << "a file outside the media folders was opened";
  close(iWatch);
  fs::remove_all(outside);
}

} // namespace
