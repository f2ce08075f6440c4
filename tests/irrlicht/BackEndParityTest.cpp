// The two back ends side by side, through the engine interface alone: what a game author sees of
// a camera's clipping planes, of skins and material keywords, of text sizes and of misuse is the
// same on both, or it is listed in the README among what still differs. Every test runs once on
// the core back end (offscreen) and once on the Irrlicht back end (on the X server).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "I3DEngine.h"
#include "Screenshot.h"
#include "EngineFiles.h"
#include "TestSupport.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop
#include "StbImageReader.h"

namespace {

const int kWidth = 320, kHeight = 240;

struct SRGB {
  int r, g, b;
};

std::ostream& operator<<(std::ostream& out, const SRGB& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool Near(const SRGB& a, const SRGB& b, int iTolerance) {
  return std::abs(a.r - b.r) <= iTolerance && std::abs(a.g - b.g) <= iTolerance && std::abs(a.b - b.b) <= iTolerance;
}

struct SFrame {
  int iWidth = 0, iHeight = 0;
  std::vector<uint8_t> rgba;
  SRGB At(int x, int y) const {
    const uint8_t* p = &rgba[(size_t(y) * iWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

// A square of side 2 about (x, 0) in the XY plane, facing a camera on -Z, covered by one picture
// through the given material of the mesh.
void AddSquare(std::ostringstream& vertices, std::ostringstream& faces, int iFirst, float x) {
  vertices << x - 1 << ";1;0;, " << x + 1 << ";1;0;, " << x + 1 << ";-1;0;, " << x - 1 << ";-1;0;";
  faces << "4;" << iFirst << "," << iFirst + 1 << "," << iFirst + 2 << "," << iFirst + 3 << ";";
}

// A mesh of one square per picture, side by side from x = 0 in steps of 3, each picture its own
// material in that order.
std::string SquaresMesh(const std::vector<std::string>& pictures) {
  std::ostringstream vertices, faces, uvs, materials;
  const int iCount = int(pictures.size());
  for (int i = 0; i < iCount; ++i) {
    AddSquare(vertices, faces, 4 * i, 3.0f * i);
    vertices << (i + 1 < iCount ? ",\n" : ";\n");
    faces << (i + 1 < iCount ? ",\n" : ";\n");
    uvs << "0;0;, 1;0;, 1;1;, 0;1;" << (i + 1 < iCount ? ",\n" : ";\n");
    materials << "  Material {\n   1;1;1;1;;\n   20;\n   0;0;0;;\n   0;0;0;;\n   TextureFilename {\n    \""
              << pictures[i] << "\";\n   }\n  }\n";
  }
  std::ostringstream s;
  s << "xof 0303txt 0032\nMesh {\n " << 4 * iCount << ";\n" << vertices.str() << " " << iCount << ";\n"
    << faces.str() << " MeshTextureCoords {\n  " << 4 * iCount << ";\n" << uvs.str() << " }\n"
    << " MeshMaterialList {\n  " << iCount << ";\n  " << iCount << ";\n";
  for (int i = 0; i < iCount; ++i) s << "  " << i << (i + 1 < iCount ? ",\n" : ";\n");
  s << materials.str() << " }\n}\n";
  return s.str();
}

class BackEndTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    const ::testing::TestInfo* pInfo = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder, not a tree: the parameter's "/0" goes from the test's name.
    std::string sName = std::string(pInfo->name()).substr(0, 40);
    sName = sName.substr(0, sName.find('/'));
    m_Folder = std::filesystem::temp_directory_path() / ("vela-backends-" + std::to_string(GetParam()) + "-" + sName);
    std::filesystem::remove_all(m_Folder);
    std::filesystem::create_directories(m_Folder);
  }

  void TearDown() override {
    for (vel::I3DEngine* pEngine : {m_pEngine, m_pOther}) {
      if (pEngine) pEngine->Delete();
    }
    m_pEngine = m_pOther = nullptr;
    std::error_code error;
    std::filesystem::remove_all(m_Folder, error);
  }

  bool IsIrrlicht() const { return GetParam() == vel::kIrrlichtEngine; }

  // The engine of this run, started, keeping its frames, with the scratch folder as media folder.
  void Start() {
    m_pEngine = vel::New3DEngine(GetParam());
    ASSERT_NE(nullptr, m_pEngine);
    m_pEngine->StartWindowed(kWidth, kHeight);
    ASSERT_TRUE(m_pEngine->IsRunning());
    vel::KeepFramesForScreenshots(m_pEngine);
    m_pEngine->AddMediaFolder(m_Folder.string());
  }

  // One frame as it was shown.
  SFrame Draw(vel::ICamera* pCamera) {
    m_pEngine->DrawScene(pCamera);
    const std::string sFile = Path("frame.png");
    SFrame frame;
    EXPECT_TRUE(vel::SaveScreenshot(m_pEngine, sFile));
    int iChannels = 0;
    stbi_uc* pPixels = stbi_load(sFile.c_str(), &frame.iWidth, &frame.iHeight, &iChannels, 4);
    if (!pPixels) {
      ADD_FAILURE() << "no frame";
      return frame;
    }
    frame.rgba.assign(pPixels, pPixels + size_t(frame.iWidth) * frame.iHeight * 4);
    stbi_image_free(pPixels);
    return frame;
  }

  std::string Path(const std::string& sName) const { return (m_Folder / sName).string(); }

  // An 8 x 8 picture of one colour; with an alpha below 256 it is a 32-bit picture with alpha,
  // otherwise one without.
  void WritePicture(const std::string& sName, SRGB colour, int iAlpha = 256) const {
    std::vector<uint8_t> pixels;
    const int iChannels = iAlpha < 256 ? 4 : 3;
    for (int i = 0; i < 64; ++i) {
      pixels.insert(pixels.end(), {uint8_t(colour.r), uint8_t(colour.g), uint8_t(colour.b)});
      if (iChannels == 4) pixels.push_back(uint8_t(iAlpha));
    }
    ASSERT_NE(0, stbi_write_png(Path(sName).c_str(), 8, 8, iChannels, pixels.data(), 8 * iChannels));
  }

  void WriteText(const std::string& sName, const std::string& sText) const {
    std::ofstream(Path(sName), std::ios::binary) << sText;
  }

  // The pixel where a world point (x, y, 0) lands for a camera at (0, 0, -iDistance) looking
  // along +Z: both back ends see 0.924 radians across the shorter side of the window.
  static int ScreenX(float x, float fDistance) {
    return int(std::lround(kWidth / 2.0 + x / fDistance / std::tan(0.92399794 / 2.0) * (kHeight / 2.0)));
  }

  std::filesystem::path m_Folder;
  vel::I3DEngine* m_pEngine = nullptr;
  vel::I3DEngine* m_pOther = nullptr;
};

std::string BackEndName(const ::testing::TestParamInfo<int>& info) {
  return info.param == vel::kIrrlichtEngine ? "Irrlicht" : "Core";
}

// The message of the CVelaException the call raises; "no exception" when it returns.
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const vel::CVelaException& e) {
    return e.GetMessage();
  }
  return "no exception";
}

const SRGB kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255};

// --- cameras --------------------------------------------------------------------------------------

// A near plane of 0 used to break a core camera for good (a zero aperture, then a later near plane
// scaled it by z / 0), and Irrlicht took any plane silently.
TEST_P(BackEndTest, PlanesAtOrBehindTheEyeAreRefusedAndTheCameraDrawsOn) {
  Start();
  WritePicture("red.png", kRed);
  WriteText("Red.x", SquaresMesh({"red.png"}));
  vel::IMesh* pMesh = m_pEngine->LoadMesh("Red.x");
  ASSERT_NE(nullptr, pMesh);
  pMesh->SpawnModel(0, 0, 0);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);
  const float kNaN = std::nanf("");
  const struct {
    float fDistance;
    bool bNear;
  } kRefused[] = {{0.0f, true}, {-1.0f, true}, {kNaN, true}, {INFINITY, true},
                  {-1.0f, false}, {kNaN, false}, {INFINITY, false}};
  for (const auto& c : kRefused) {
    SCOPED_TRACE(std::string(c.bNear ? "near " : "far ") + std::to_string(c.fDistance));
    if (c.bNear) EXPECT_EQ("Invalid near plane", MessageOf([&] { pCamera->SetNearPlane(c.fDistance); }));
    else EXPECT_EQ("Invalid far plane", MessageOf([&] { pCamera->SetFarPlane(c.fDistance); }));
  }
  pCamera->SetNearPlane(0.1f);
  pCamera->SetFarPlane(1000.0f);
  EXPECT_TRUE(Near(kRed, Draw(pCamera).At(kWidth / 2, kHeight / 2), 8));
}

// A far plane of 0 means none: a backdrop far beyond the usual far plane is drawn, and what is
// nearer still hides it whichever is drawn first.
TEST_P(BackEndTest, AFarPlaneOf0MeansNone) {
  for (bool bBackdropFirst : {true, false}) {
    SCOPED_TRACE(bBackdropFirst ? "backdrop spawned first" : "backdrop spawned last");
    Start();
    WritePicture("red.png", kRed);
    WritePicture("blue.png", kBlue);
    WriteText("Red.x", SquaresMesh({"red.png"}));
    WriteText("Blue.x", SquaresMesh({"blue.png"}));
    vel::IMesh* pRed = m_pEngine->LoadMesh("Red.x");
    vel::IMesh* pBlue = m_pEngine->LoadMesh("Blue.x");
    ASSERT_NE(nullptr, pRed);
    ASSERT_NE(nullptr, pBlue);
    auto spawnBackdrop = [&] {
      // 40 000 units wide, 50 000 units away: most of the window.
      vel::IModel* pBackdrop = pBlue->SpawnModel(0, 0, 50000);
      pBackdrop->MultiplyScale(20000.0f);
    };
    if (bBackdropFirst) spawnBackdrop();
    pRed->SpawnModel(0, 0, 0);
    if (!bBackdropFirst) spawnBackdrop();
    vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);

    const int iBesideX = ScreenX(3.0f, 10.0f);  // beside the red square, on the backdrop
    const SRGB before = Draw(pCamera).At(iBesideX, kHeight / 2);
    EXPECT_FALSE(Near(kBlue, before, 24)) << "beyond the far plane of a new camera: " << before;
    pCamera->SetFarPlane(0.0f);
    const SFrame frame = Draw(pCamera);
    EXPECT_TRUE(Near(kBlue, frame.At(iBesideX, kHeight / 2), 8)) << frame.At(iBesideX, kHeight / 2);
    EXPECT_TRUE(Near(kRed, frame.At(kWidth / 2, kHeight / 2), 8)) << frame.At(kWidth / 2, kHeight / 2);
    m_pEngine->Delete();
    m_pEngine = nullptr;
  }
}

// --- skins and materials --------------------------------------------------------------------------

// ApplySkin re-skins the model's first material whatever its second argument, and a picture that
// cannot be loaded leaves the skin as it was.
TEST_P(BackEndTest, ApplySkinReskinsTheFirstMaterialAndKeepsItWhenThePictureFails) {
  Start();
  WritePicture("red.png", kRed);
  WritePicture("green.png", kGreen);
  WritePicture("blue.png", kBlue);
  WriteText("broken.png", "not a picture");
  WriteText("Pair.x", SquaresMesh({"red.png", "green.png"}));
  vel::IMesh* pMesh = m_pEngine->LoadMesh("Pair.x");
  ASSERT_NE(nullptr, pMesh);
  vel::IModel* pModel = pMesh->SpawnModel(-1.5f, 0, 0);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);
  const int iLeft = ScreenX(-1.5f, 10.0f), iRight = ScreenX(1.5f, 10.0f), iMiddle = kHeight / 2;

  const struct {
    const char* sFile;
    int iSecond;
    SRGB left;
  } kCases[] = {
      {"blue.png", 1, kBlue},  // the second argument names no material
      {"missing.png", 0, kBlue},
      {"broken.png", 0, kBlue},
      {"green.png", 7, kGreen},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.sFile) + ", " + std::to_string(c.iSecond));
    pModel->ApplySkin(c.sFile, c.iSecond);
    const SFrame frame = Draw(pCamera);
    EXPECT_TRUE(Near(c.left, frame.At(iLeft, iMiddle), 8)) << frame.At(iLeft, iMiddle);
    EXPECT_TRUE(Near(kGreen, frame.At(iRight, iMiddle), 8)) << frame.At(iRight, iMiddle);
  }
}

// A square in front of a grey backdrop, its picture's name carrying a keyword or its file alpha:
// the colours that come out are the core back end's blend modes on both back ends.
TEST_P(BackEndTest, KeywordsAndAlphaBlendAlike) {
  Start();
  const SRGB kGrey = {128, 128, 128}, kPicture = {128, 255, 64};
  WritePicture("grey.png", kGrey);
  WriteText("Backdrop.x", SquaresMesh({"grey.png"}));
  const struct {
    const char* sPicture;
    int iAlpha;
    SRGB expected;
  } kCases[] = {
      {"plain.png", 256, kPicture},
      {"glow_noxadd.png", 256, {255, 255, 192}},  // source + destination
      {"dark_noxmul2.png", 256, {128, 255, 64}},  // 2 x source x destination
      {"shade_noxmul.png", 256, {64, 128, 32}},   // source x destination
      {"half.png", 128, {128, 192, 96}},          // blended by alpha
      {"faint.png", 12, kGrey},                   // alpha 16 and below is not drawn
  };
  vel::IMesh* pBackdrop = m_pEngine->LoadMesh("Backdrop.x");
  ASSERT_NE(nullptr, pBackdrop);
  pBackdrop->SpawnModel(0, 0, 5)->MultiplyScale(10.0f);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sPicture);
    WritePicture(c.sPicture, kPicture, c.iAlpha);
    const std::string sMesh = std::string(c.sPicture) + ".x";
    WriteText(sMesh, SquaresMesh({c.sPicture}));
    vel::IMesh* pMesh = m_pEngine->LoadMesh(sMesh);
    ASSERT_NE(nullptr, pMesh);
    pMesh->SpawnModel(0, 0, 0);
    const SRGB centre = Draw(pCamera).At(kWidth / 2, kHeight / 2);
    EXPECT_TRUE(Near(c.expected, centre, 10)) << centre;
    m_pEngine->RemoveMesh(pMesh);
  }
}

// --- text -----------------------------------------------------------------------------------------

// The rows and columns of a frame that differ from the colour at its corner, as a box.
struct SInk {
  int iLeft = 1 << 30, iTop = 1 << 30, iRight = -1, iBottom = -1;
  int Width() const { return iRight - iLeft + 1; }
  int Height() const { return iBottom - iTop + 1; }
};

SInk InkOf(const SFrame& frame) {
  const SRGB background = frame.At(frame.iWidth - 1, frame.iHeight - 1);
  SInk ink;
  for (int y = 0; y < frame.iHeight; ++y) {
    for (int x = 0; x < frame.iWidth; ++x) {
      if (Near(background, frame.At(x, y), 48)) continue;
      ink.iLeft = std::min(ink.iLeft, x);
      ink.iRight = std::max(ink.iRight, x);
      ink.iTop = std::min(ink.iTop, y);
      ink.iBottom = std::max(ink.iBottom, y);
    }
  }
  return ink;
}

// The game's counters ask for "Arial" at 36 and its end screen at 82: text comes out the same size
// on both back ends, measured and drawn.
TEST(BackEnds, TextOfTheSameFaceAndSizeIsAsLargeOnBoth) {
  std::filesystem::current_path(VELA_MEDIA_DIR "/..");
  const std::string sShot = (std::filesystem::temp_directory_path() / "vela-backends-text.png").string();
  for (int iSize : {36, 82}) {
    SCOPED_TRACE("size " + std::to_string(iSize));
    const char kText[] = "Worm Segments Destroyed: 10";
    SInk aInk[2];
    int aiWidth[2], aiHeight[2];
    for (int i = 0; i < 2; ++i) {
      vel::I3DEngine* pEngine = vel::New3DEngine(i == 0 ? vel::kNoxEngine : vel::kIrrlichtEngine);
      pEngine->StartWindowed(800, 200);
      vel::KeepFramesForScreenshots(pEngine);
      pEngine->AddMediaFolder(".\\Media");
      vel::IFont* pFont = pEngine->CreateFont("Arial", iSize);
      ASSERT_NE(nullptr, pFont) << (i == 0 ? "core" : "Irrlicht");
      aiWidth[i] = pFont->TextPixelWidth(kText);
      aiHeight[i] = pFont->TextPixelHeight(kText);
      pFont->PrintText(kText, 10, 10, 0xFFFFFFFFu, vel::kAlignLeft, vel::kAlignTop);
      pEngine->DrawScene(nullptr);
      ASSERT_TRUE(vel::SaveScreenshot(pEngine, sShot));
      pEngine->Delete();
      SFrame frame;
      int iChannels = 0;
      stbi_uc* pPixels = stbi_load(sShot.c_str(), &frame.iWidth, &frame.iHeight, &iChannels, 4);
      ASSERT_NE(nullptr, pPixels);
      frame.rgba.assign(pPixels, pPixels + size_t(frame.iWidth) * frame.iHeight * 4);
      stbi_image_free(pPixels);
      aInk[i] = InkOf(frame);
    }
    std::remove(sShot.c_str());
    EXPECT_EQ(aiHeight[0], aiHeight[1]);
    EXPECT_NEAR(aiWidth[0], aiWidth[1], 2);
    EXPECT_NEAR(aInk[0].Height(), aInk[1].Height(), 1);
    EXPECT_NEAR(aInk[0].Width(), aInk[1].Width(), 3);
    EXPECT_NEAR(aInk[0].iTop, aInk[1].iTop, 1);
    EXPECT_GT(aInk[0].Height(), iSize / 2);
  }
}

// --- misuse ---------------------------------------------------------------------------------------

// What a call answered: "raises <message>" for an interface exception, else its result as text.
std::string Outcome(const std::function<std::string()>& call) {
  try {
    return call();
  } catch (const vel::CVelaException& e) {
    return "raises " + e.GetMessage();
  }
}

std::string Text(bool b) {
  return b ? "true" : "false";
}
std::string Text(const void* p) {
  return p ? "an object" : "null";
}
std::string Text(float f) {
  return std::to_string(f);
}
const std::string kDone = "done";

// What the table's calls act on: the engine under test and its objects, and a second engine of
// the same back end, not started (two engines of a back end cannot show windows at once, and
// the two back ends cannot share one process's drawing).
struct SWorld {
  vel::I3DEngine* pEngine = nullptr;
  vel::IMesh* pMesh = nullptr;
  vel::IModel* pModel = nullptr;
  vel::IMesh* pSecondMesh = nullptr;
  vel::IModel* pSecondModel = nullptr;
  vel::ICamera* pCamera = nullptr;
  vel::ILight* pLight = nullptr;
  vel::IFont* pFont = nullptr;
  vel::I3DEngine* pOther = nullptr;
};

enum EStage { kBeforeStart, kStarted, kStopped };

struct SMisuse {
  EStage eStage;
  const char* sName;
  std::function<std::string(SWorld&)> call;
  std::string sCore;
  std::string sIrrlicht;  // empty: as on the core back end
};

// Misuse through the interface: operations before the start, after Stop and twice, objects of
// another engine, removal twice, null arguments, missing and broken media. Each answers with the
// interface's exception or a neutral value, the same on both back ends except where a row says
// otherwise (those are listed in the README); none ends the program.
const std::vector<SMisuse>& MisuseTable() {
  static const std::vector<SMisuse> kTable = {
      {kBeforeStart, "IsRunning", [](SWorld& w) { return Text(w.pEngine->IsRunning()); }, "false", ""},
      {kBeforeStart, "HasWindowFocus", [](SWorld& w) { return Text(w.pEngine->HasWindowFocus()); }, "false", ""},
      {kBeforeStart, "GetViewportWidth", [](SWorld& w) { return std::to_string(w.pEngine->GetViewportWidth()); },
       "0", ""},
      {kBeforeStart, "GetViewportHeight",
       [](SWorld& w) { return std::to_string(w.pEngine->GetViewportHeight()); }, "0", ""},
      {kBeforeStart, "GetNativeWindowHandle", [](SWorld& w) { return Text(w.pEngine->GetNativeWindowHandle()); },
       "null", ""},
      {kBeforeStart, "GetBuiltInFont", [](SWorld& w) { return Text(w.pEngine->GetBuiltInFont()); }, "null", ""},
      {kBeforeStart, "TakeElapsedTime", [](SWorld& w) { return Text(w.pEngine->TakeElapsedTime()); },
       Text(0.0f), ""},
      {kBeforeStart, "WasKeyPressed", [](SWorld& w) { return Text(w.pEngine->WasKeyPressed(32)); }, "false", ""},
      {kBeforeStart, "IsKeyDown", [](SWorld& w) { return Text(w.pEngine->IsKeyDown(32)); }, "false", ""},
      {kBeforeStart, "TakeCursorMotionX",
       [](SWorld& w) { return std::to_string(w.pEngine->TakeCursorMotionX()); }, "0", ""},
      {kBeforeStart, "TakeWheelMotion", [](SWorld& w) { return Text(w.pEngine->TakeWheelMotion()); },
       Text(0.0f), ""},
      {kBeforeStart, "Stop", [](SWorld& w) { w.pEngine->Stop(); return kDone; }, kDone, ""},
      {kBeforeStart, "SetWindowTitle", [](SWorld& w) { w.pEngine->SetWindowTitle("x"); return kDone; }, kDone, ""},
      {kBeforeStart, "SetAmbientLight",
       [](SWorld& w) { w.pEngine->SetAmbientLight(1, 1, 1); return kDone; }, kDone, ""},
      {kBeforeStart, "CaptureCursor and ReleaseCursor",
       [](SWorld& w) { w.pEngine->CaptureCursor(); w.pEngine->ReleaseCursor(); return kDone; }, kDone, ""},
      {kBeforeStart, "AddMediaFolder", [](SWorld& w) { w.pEngine->AddMediaFolder("Media"); return kDone; },
       "raises Engine not started", ""},
      {kBeforeStart, "RemoveMediaFolder", [](SWorld& w) { return Text(w.pEngine->RemoveMediaFolder("Media")); },
       "raises Engine not started", ""},
      {kBeforeStart, "ClearMediaFolders", [](SWorld& w) { w.pEngine->ClearMediaFolders(); return kDone; },
       "raises Engine not started", ""},
      {kBeforeStart, "LoadMesh", [](SWorld& w) { return Text(w.pEngine->LoadMesh("Red.x")); },
       "raises Engine not started", ""},
      {kBeforeStart, "CreateCamera", [](SWorld& w) { return Text(w.pEngine->CreateCamera(0, 0, 0, 0)); },
       "raises Engine not started", ""},
      {kBeforeStart, "CreateFont", [](SWorld& w) { return Text(w.pEngine->CreateFont("Arial", 36)); },
       "raises Engine not started", ""},
      {kBeforeStart, "DrawScene", [](SWorld& w) { w.pEngine->DrawScene(nullptr); return kDone; },
       "raises Engine not started", ""},
      // The core back end's lights hold no device object; Irrlicht's are scene nodes.
      {kBeforeStart, "CreatePointLight",
       [](SWorld& w) { return Text(w.pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 10)); }, "an object",
       "raises Engine not started"},
      {kBeforeStart, "RemoveMesh null", [](SWorld& w) { w.pEngine->RemoveMesh(nullptr); return kDone; },
       "raises Attempt to remove null mesh", ""},

      {kStarted, "StartWindowed again", [](SWorld& w) { w.pEngine->StartWindowed(64, 48); return kDone; },
       "raises Engine already started", ""},
      {kStarted, "LoadMesh of a missing file", [](SWorld& w) { return Text(w.pEngine->LoadMesh("Missing.x")); },
       "null", ""},
      {kStarted, "LoadMesh of no name", [](SWorld& w) { return Text(w.pEngine->LoadMesh("")); }, "null", ""},
      {kStarted, "LoadMesh of a file that is not a mesh",
       [](SWorld& w) { return Text(w.pEngine->LoadMesh("NotAMesh.x")); }, "null", ""},
      {kStarted, "RemoveMesh null", [](SWorld& w) { w.pEngine->RemoveMesh(nullptr); return kDone; },
       "raises Attempt to remove null mesh", ""},
      {kStarted, "RemoveCamera null", [](SWorld& w) { w.pEngine->RemoveCamera(nullptr); return kDone; },
       "raises Attempt to remove null camera", ""},
      {kStarted, "RemoveLight null", [](SWorld& w) { w.pEngine->RemoveLight(nullptr); return kDone; },
       "raises Attempt to remove null light", ""},
      {kStarted, "RemoveFont null", [](SWorld& w) { w.pEngine->RemoveFont(nullptr); return kDone; },
       "raises Attempt to remove null font", ""},
      {kStarted, "DestroyModel null", [](SWorld& w) { w.pMesh->DestroyModel(nullptr); return kDone; },
       "raises Attempt to remove null model", ""},
      {kStarted, "RemoveMesh twice",
       [](SWorld& w) { w.pEngine->RemoveMesh(w.pMesh); w.pEngine->RemoveMesh(w.pMesh); return kDone; },
       "raises Mesh not found", ""},
      {kStarted, "RemoveCamera twice",
       [](SWorld& w) { w.pEngine->RemoveCamera(w.pCamera); w.pEngine->RemoveCamera(w.pCamera); return kDone; },
       "raises Camera not found", ""},
      {kStarted, "RemoveLight twice",
       [](SWorld& w) { w.pEngine->RemoveLight(w.pLight); w.pEngine->RemoveLight(w.pLight); return kDone; },
       "raises Light not found", ""},
      {kStarted, "RemoveFont twice",
       [](SWorld& w) { w.pEngine->RemoveFont(w.pFont); w.pEngine->RemoveFont(w.pFont); return kDone; },
       "raises Font not found", ""},
      {kStarted, "DestroyModel twice",
       [](SWorld& w) { w.pMesh->DestroyModel(w.pModel); w.pMesh->DestroyModel(w.pModel); return kDone; },
       "raises Model not found", ""},
      {kStarted, "RemoveMesh through another engine",
       [](SWorld& w) { w.pOther->RemoveMesh(w.pMesh); return kDone; }, "raises Mesh not found", ""},
      {kStarted, "RemoveCamera through another engine",
       [](SWorld& w) { w.pOther->RemoveCamera(w.pCamera); return kDone; }, "raises Camera not found", ""},
      {kStarted, "RemoveLight through another engine",
       [](SWorld& w) { w.pOther->RemoveLight(w.pLight); return kDone; }, "raises Light not found", ""},
      {kStarted, "RemoveFont through another engine",
       [](SWorld& w) { w.pOther->RemoveFont(w.pFont); return kDone; }, "raises Font not found", ""},
      {kStarted, "DestroyModel of another mesh's model",
       [](SWorld& w) { w.pMesh->DestroyModel(w.pSecondModel); return kDone; }, "raises Model not found", ""},
      // Irrlicht draws through its own active camera, whatever is passed.
      {kStarted, "DrawScene with a camera of no engine",
       [](SWorld& w) {
         vel::ICamera* pGone = w.pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0);
         w.pEngine->RemoveCamera(pGone);
         w.pEngine->DrawScene(pGone);
         return kDone;
       },
       "raises Camera not found", kDone},
      {kStarted, "FaceNode of another mesh's model",
       [](SWorld& w) { w.pCamera->FaceNode(w.pSecondModel); return kDone; }, kDone, ""},
      {kStarted, "FaceNode null", [](SWorld& w) { w.pCamera->FaceNode(nullptr); return kDone; },
       "raises Attempt to face null node", ""},
      {kStarted, "CopyMatrixTo null", [](SWorld& w) { w.pModel->CopyMatrixTo(nullptr); return kDone; },
       "raises Attempt to copy null matrix", ""},
      {kStarted, "CopyMatrixFrom null", [](SWorld& w) { w.pCamera->CopyMatrixFrom(nullptr); return kDone; },
       "raises Attempt to copy null matrix", ""},
      {kStarted, "ApplySkin of a missing picture",
       [](SWorld& w) { w.pModel->ApplySkin("missing.png", 0); w.pEngine->DrawScene(nullptr); return kDone; },
       kDone, ""},
      {kStarted, "ApplySkin of no name",
       [](SWorld& w) { w.pModel->ApplySkin("", 0); w.pEngine->DrawScene(nullptr); return kDone; }, kDone, ""},
      {kStarted, "SetNearPlane 0", [](SWorld& w) { w.pCamera->SetNearPlane(0.0f); return kDone; },
       "raises Invalid near plane", ""},
      {kStarted, "SetFarPlane -1", [](SWorld& w) { w.pCamera->SetFarPlane(-1.0f); return kDone; },
       "raises Invalid far plane", ""},
      {kStarted, "PrintText of nothing",
       [](SWorld& w) {
         w.pFont->PrintText("", 0, 0, 0xFFFFFFFFu, vel::kAlignLeft, vel::kAlignTop);
         w.pEngine->DrawScene(nullptr);
         return kDone;
       },
       kDone, ""},
      {kStarted, "Remove the built-in font, then draw",
       [](SWorld& w) {
         w.pEngine->RemoveFont(w.pEngine->GetBuiltInFont());
         w.pEngine->DrawScene(nullptr);
         return Text(w.pEngine->GetBuiltInFont());
       },
       "null", ""},

      {kStopped, "IsRunning", [](SWorld& w) { return Text(w.pEngine->IsRunning()); }, "false", ""},
      {kStopped, "Stop again", [](SWorld& w) { w.pEngine->Stop(); return Text(w.pEngine->IsRunning()); }, "false",
       ""},
      {kStopped, "PrintText and DrawScene",
       [](SWorld& w) {
         w.pFont->PrintText("x", 0, 0, 0xFFFFFFFFu, vel::kAlignLeft, vel::kAlignTop);
         w.pEngine->DrawScene(nullptr);
         return kDone;
       },
       kDone, ""},
      {kStopped, "LoadMesh", [](SWorld& w) { return Text(w.pEngine->LoadMesh("Red.x")); }, "raises Engine stopped",
       ""},
      {kStopped, "CreateFont", [](SWorld& w) { return Text(w.pEngine->CreateFont("Arial", 36)); },
       "raises Engine stopped", ""},
      {kStopped, "CreateCamera and RemoveCamera",
       [](SWorld& w) {
         w.pEngine->RemoveCamera(w.pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0));
         return kDone;
       },
       kDone, ""},
      {kStopped, "RemoveMesh", [](SWorld& w) { w.pEngine->RemoveMesh(w.pMesh); return kDone; }, kDone, ""},
  };
  return kTable;
}

TEST_P(BackEndTest, MisuseAnswersWithTheInterfacesExceptionOrANeutralValue) {
  WritePicture("red.png", kRed);
  WriteText("Red.x", SquaresMesh({"red.png"}));
  WriteText("NotAMesh.x", "just some text\n");
  for (const SMisuse& m : MisuseTable()) {
    SCOPED_TRACE(std::string(m.eStage == kBeforeStart ? "before the start: "
                             : m.eStage == kStarted   ? "started: "
                                                      : "stopped: ") +
                 m.sName);
    // Each row on engines of its own, so no row leans on what another left behind.
    SWorld w;
    w.pEngine = m_pEngine = vel::New3DEngine(GetParam());
    w.pOther = m_pOther = vel::New3DEngine(GetParam());
    if (m.eStage != kBeforeStart) {
      m_pEngine->Delete();
      Start();
      w.pEngine = m_pEngine;
      w.pMesh = m_pEngine->LoadMesh("Red.x");
      w.pSecondMesh = m_pEngine->LoadMesh("Red.x");
      ASSERT_NE(nullptr, w.pMesh);
      ASSERT_NE(nullptr, w.pSecondMesh);
      w.pModel = w.pMesh->SpawnModel(0, 0, 0);
      w.pSecondModel = w.pSecondMesh->SpawnModel(1, 2, 3);
      w.pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);
      w.pLight = m_pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 10);
      m_pEngine->AddMediaFolder(VELA_MEDIA_DIR);  // the Irrlicht back end's bitmap fonts
      w.pFont = m_pEngine->CreateFont("Arial", 36);
      ASSERT_NE(nullptr, w.pFont);
      if (m.eStage == kStopped) {
        m_pEngine->Stop();
        EXPECT_FALSE(m_pEngine->IsRunning());
      }
    }
    const std::string& sExpected = IsIrrlicht() && !m.sIrrlicht.empty() ? m.sIrrlicht : m.sCore;
    EXPECT_EQ(sExpected, Outcome([&] { return m.call(w); }));
    // What is left still goes with the engine.
    for (vel::I3DEngine** ppEngine : {&m_pEngine, &m_pOther}) {
      if (*ppEngine) (*ppEngine)->Delete();
      *ppEngine = nullptr;
    }
  }
}

// The core back end compiles its shaders from files in the working folder (here the only folder it
// may look in); one that is missing or does not compile is named in the engine log and what needs
// it is not drawn. Irrlicht reads no shader files. Neither stops the program.
TEST_P(BackEndTest, MissingAndBrokenShaderFilesNeverEndTheProgram) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(m_Folder);
  WriteText("DiffuseTex.vsh", "float4 main( this is not HLSL");  // the others are missing
  Start();
  WritePicture("red.png", kRed);
  WriteText("Red.x", SquaresMesh({"red.png"}));
  const std::vector<std::string> noFolders;
  nox::SetEngineFolders(&noFolders);
  CLogRecorder log;
  vel::IMesh* pMesh = m_pEngine->LoadMesh("Red.x");
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);
  if (pMesh) pMesh->SpawnModel(0, 0, 0);
  const SRGB centre = Draw(pCamera).At(kWidth / 2, kHeight / 2);
  m_pEngine->DrawScene(pCamera);
  const std::string sOutput = log.Text();
  nox::SetEngineFolders();
  EXPECT_TRUE(m_pEngine->IsRunning());
  std::filesystem::current_path(previous);
  ASSERT_NE(nullptr, pMesh);
  if (IsIrrlicht()) {
    EXPECT_TRUE(Near(kRed, centre, 8)) << centre;
  } else {
    EXPECT_FALSE(Near(kRed, centre, 64)) << "drawn without its shaders: " << centre;
    EXPECT_NE(std::string::npos, sOutput.find("Can't compile shader: DiffuseTex.vsh")) << sOutput;
    EXPECT_NE(std::string::npos, sOutput.find("Can't compile shader: ColTex.psh")) << sOutput;
  }
}

INSTANTIATE_TEST_SUITE_P(, BackEndTest, ::testing::Values(int(vel::kNoxEngine), int(vel::kIrrlichtEngine)),
                         BackEndName);

} // namespace
