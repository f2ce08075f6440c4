// The game program played by its built-in player on the Irrlicht back end, as `worms --engine
// irrlicht` runs for a person, the example program on the same back end, and the material
// keywords the game's media rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "CIrrlichtMesh.h"
#include "GameProgram.h"
#include "IrrlichtFixture.h"
#include "Screenshot.h"

namespace {

using irrtest::IrrlichtTest;

TEST(IrrlichtGame, AutoplayedGameShowsTheSceneAndItsCounters) {
  const std::string sShot = (std::filesystem::temp_directory_path() / "vela-irrlicht-game.png").string();
  gametest::ExpectAutoplayedGameShowsTheScene(VELA_WORMS_PROGRAM, "irrlicht", 300, sShot);
}

// The example program runs unchanged on this back end (it leaves out only its sprite, which
// Irrlicht has not): its crates fill the middle of the last frame and its text the top left.
// Started from a folder without media, it finds its own beside it.
TEST_F(IrrlichtTest, TheExampleProgramShowsItsScene) {
  const std::string sShot = Scratch("hello.png");
  const gametest::SGameRun run =
      gametest::RunGame(VELA_HELLO_PROGRAM, {"--engine", "irrlicht", "--frames", "5", "--screenshot", sShot},
                        m_Folder.string());
  ASSERT_EQ(0, run.iExitCode) << run.sOutput;
  irr::video::IImage* pImage = m_pDriver->createImageFromFile(sShot.c_str());
  ASSERT_NE(nullptr, pImage) << run.sOutput;
  ASSERT_EQ(irr::core::dimension2d<irr::u32>(1280, 720), pImage->getDimension());
  auto isBackground = [&](int x, int y) {
    const irr::video::SColor pixel = pImage->getPixel(x, y);
    return pixel.getRed() == 200 && pixel.getGreen() == 200 && pixel.getBlue() == 200;
  };
  // Below the crates and beside the text, only the clear colour.
  EXPECT_TRUE(isBackground(640, 680));
  EXPECT_TRUE(isBackground(1200, 30));
  int iCrate = 0, iLeft = 1280, iRight = 0;
  for (int y = 200; y < 520; ++y) {
    for (int x = 0; x < 1280; ++x) {
      if (isBackground(x, y)) continue;
      ++iCrate;
      iLeft = std::min(iLeft, x);
      iRight = std::max(iRight, x);
    }
  }
  EXPECT_GT(iCrate, 20000);
  EXPECT_LT(iLeft, 400);
  EXPECT_GT(iRight, 880);
  int iText = 0;
  for (int y = 15; y < 35; ++y) {
    for (int x = 15; x < 200; ++x) iText += isBackground(x, y) ? 0 : 1;
  }
  EXPECT_GT(iText, 50);
  pImage->drop();
}

// Screenshots are read from the back buffer before the frame is shown: Mesa's llvmpipe, the
// driver these tests run on, gives the presented front buffer back black.
TEST_F(IrrlichtTest, KeptFramesAreSavedAsShown) {
  vel::KeepFramesForScreenshots(m_pEngine);
  m_pEngine->GetBuiltInFont()->PrintText("WWWWWWWW", 0, 0, 0xFFFFFFFFu, vel::kAlignLeft, vel::kAlignTop);
  m_pEngine->DrawScene(nullptr);
  // The next frame is the last one shown; its text is elsewhere.
  m_pEngine->GetBuiltInFont()->PrintText("WWWWWWWW", kWidth, kHeight, 0xFFFFFFFFu, vel::kAlignRight,
                                         vel::kAlignBottom);
  m_pEngine->DrawScene(nullptr);
  const std::string sFile = Scratch("kept.png");
  ASSERT_TRUE(vel::SaveScreenshot(m_pEngine, sFile));

  irr::video::IImage* pImage = m_pDriver->createImageFromFile(sFile.c_str());
  ASSERT_NE(nullptr, pImage);
  ASSERT_EQ(irr::core::dimension2d<irr::u32>(kWidth, kHeight), pImage->getDimension());
  const irr::video::SColor background = pImage->getPixel(kWidth / 2, kHeight / 2);
  EXPECT_EQ(200u, background.getRed());
  EXPECT_EQ(200u, background.getGreen());
  EXPECT_EQ(200u, background.getBlue());
  EXPECT_EQ(255u, background.getAlpha());
  const int iTextWidth = m_pEngine->GetBuiltInFont()->TextPixelWidth("WWWWWWWW");
  const int iTextHeight = m_pEngine->GetBuiltInFont()->TextPixelHeight("WWWWWWWW");
  auto countWhite = [&](int iLeft, int iTop) {
    int iWhite = 0;
    for (int y = iTop; y < iTop + iTextHeight; ++y) {
      for (int x = iLeft; x < iLeft + iTextWidth; ++x) {
        const irr::video::SColor pixel = pImage->getPixel(x, y);
        if (pixel.getRed() > 240 && pixel.getGreen() > 240 && pixel.getBlue() > 240) ++iWhite;
      }
    }
    return iWhite;
  };
  // Rows top to bottom as on screen: the last frame's text at the bottom right, none of the
  // first frame's at the top left.
  EXPECT_GT(countWhite(kWidth - iTextWidth, kHeight - iTextHeight), 20);
  EXPECT_EQ(0, countWhite(0, 0));
  pImage->drop();
}

// X-file texture names carry the core back end's material keywords; Irrlicht gets the material
// type that blends the same way, so the same media look alike on both back ends (the pixels are
// compared in BackEndParityTest).
TEST_F(IrrlichtTest, TextureKeywordsChooseTheMaterial) {
  struct SExpected {
    const char* szName;
    irr::video::E_MATERIAL_TYPE eType;
    bool bCulled;
  };
  const SExpected expected[] = {
      {"leaf_noxcutout.tga", irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF, false},
      {"sign_noxdecal.tga", irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF, true},
      {"glow_noxadd.tga", irr::video::EMT_ONETEXTURE_BLEND, false},
      {"dark_noxmul2.tga", irr::video::EMT_ONETEXTURE_BLEND, false},
      {"shade_noxmul.tga", irr::video::EMT_ONETEXTURE_BLEND, false},
      {"plain.tga", irr::video::EMT_SOLID, true},
  };
  const int iCount = int(sizeof expected / sizeof expected[0]);
  for (const SExpected& e : expected) irrtest::WriteFile(Scratch(e.szName), irrtest::MakeTGA(10, 200, 10));
  std::ofstream file(Scratch("keywords.x"));
  file << "xof 0303txt 0032\n"
          "Mesh {\n 3;\n 0;0;0;, 1;0;0;, 0;1;0;;\n " << iCount << ";\n";
  for (int i = 0; i < iCount; ++i) file << " 3;0,1,2;" << (i + 1 < iCount ? ",\n" : ";\n");
  file << " MeshMaterialList {\n  " << iCount << ";\n  " << iCount << ";\n";
  for (int i = 0; i < iCount; ++i) file << "  " << i << (i + 1 < iCount ? ",\n" : ";;\n");
  for (const SExpected& e : expected) {
    file << "  Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"" << e.szName
         << "\"; } }\n";
  }
  file << " }\n MeshTextureCoords {\n  3;\n  0;0;, 1;0;, 0;1;;\n }\n}\n";
  file.close();

  vel::IMesh* pMesh = m_pEngine->LoadMesh(Scratch("keywords.x"));
  ASSERT_NE(nullptr, pMesh);
  irr::scene::IMesh* pFrame = static_cast<vel::CIrrlichtMesh*>(pMesh)->GetIrrlichtMesh()->getMesh(0);
  int iFound = 0;
  for (irr::u32 i = 0; i < pFrame->getMeshBufferCount(); ++i) {
    const irr::video::SMaterial& material = pFrame->getMeshBuffer(i)->getMaterial();
    ASSERT_NE(nullptr, material.getTexture(0));
    const std::string sTexture = material.getTexture(0)->getName().getPath().c_str();
    for (const SExpected& e : expected) {
      if (sTexture.size() < std::strlen(e.szName) ||
          sTexture.compare(sTexture.size() - std::strlen(e.szName), std::string::npos, e.szName) != 0) {
        continue;
      }
      ++iFound;
      EXPECT_EQ(e.eType, material.MaterialType) << e.szName;
      EXPECT_EQ(e.bCulled, material.BackfaceCulling) << e.szName;
    }
  }
  EXPECT_EQ(iCount, iFound);
}

} // namespace
