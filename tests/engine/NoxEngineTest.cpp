// The core-backed engine through the interface: the factory, start and stop, the frame's order,
// removals, input and time, on an offscreen window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CIrrlichtEngine.h"
#include "CNoxFont.h"
#include "EngineFixture.h"
#include "Screenshot.h"
#include "TestSupport.h"

namespace {

const uint32_t kBackground = 0xC0C0C0;

D3DDISPLAYMODE Mode(UINT w, UINT h, D3DFORMAT format) {
  return D3DDISPLAYMODE{w, h, 60, format};
}

} // namespace

// --- the factory --------------------------------------------------------------------------------

TEST_F(EngineTest, FactoryRefusesUnknownKindsWithItsOwnEntry) {
  for (int iKind : {3, -1, 1000}) {
    EXPECT_VELA(vel::New3DEngine(iKind), "Unsupported engine type");
    EXPECT_EQ("::New3DEngine<-", caught.GetCallStack()) << "kind " << iKind;
    EXPECT_GE(caught.GetLine(), 0);
    EXPECT_NE(std::string::npos, caught.ReportText().find("New3DEngine.cpp at line ")) << caught.ReportText();
  }
}

TEST_F(EngineTest, FactoryKindsAndTheLegacyRotationMode) {
  struct Case {
    int first, second;
    bool legacyAfter;
  };
  // The Irrlicht kind leaves the mode as the core kinds set it.
  const Case cases[] = {{1, 0, false}, {0, 1, true}, {1, 2, true}, {0, 2, false}};
  for (const Case& c : cases) {
    vel::I3DEngine* pFirst = vel::New3DEngine(c.first);
    vel::I3DEngine* pSecond = vel::New3DEngine(c.second);
    EXPECT_EQ(c.legacyAfter, vel::IsLegacyRotationMode()) << c.first << " then " << c.second;
    for (vel::I3DEngine* pEngine : {pFirst, pSecond}) {
      const bool bIrrlicht = dynamic_cast<vel::CIrrlichtEngine*>(pEngine) != nullptr;
      const bool bNox = dynamic_cast<vel::CNoxEngine*>(pEngine) != nullptr;
      EXPECT_TRUE(bIrrlicht != bNox);
      // Making an engine opens nothing.
      EXPECT_FALSE(pEngine->IsRunning());
      pEngine->Delete();
    }
  }
}

namespace {

// Whether a stretch of the heap (the brk area) of at least `bytes` is marked for transparent huge
// pages, as /proc/self/smaps shows it.
bool HeapHasHugePageStretch(size_t bytes) {
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inHeap = false;
  size_t size = 0;
  while (std::getline(smaps, line)) {
    unsigned long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
      inHeap = line.find("[heap]") != std::string::npos;
      size = end - start;
    } else if (inHeap && size >= bytes && line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos) {
      return true;
    }
  }
  return false;
}

} // namespace

// The renderer frees its scene memory every frame; after the factory the freed memory stays with
// the process instead of going back to the system, to be faulted in again the next frame, blocks
// of a picture's size come from the heap as well instead of being mapped apart, and the memory the
// heap grows into first is marked for huge pages. In a child process of its own, whose heap nothing
// large went through before.
TEST(EngineFactory, LetsTheProcessKeepFreedHeapMemory) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
  GTEST_SKIP() << "the C library's own heap is what is measured";
#else
  // A frame's worth of blocks as the renderer takes them (64 KB each, 16 MB), freed again: how
  // much free memory then stays at the top of the heap.
  auto keptAfterAFrame = [] {
    std::vector<void*> blocks;
    for (int i = 0; i < 256; ++i) blocks.push_back(std::malloc(size_t(64) << 10));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    return mallinfo2().keepcost;
  };
  // Kernels without transparent huge pages refuse the mark (and have no such folder).
  const bool bHugePages = std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
  EXPECT_EXIT(
      {
        mallopt(M_MMAP_THRESHOLD, 128 << 10);  // where the C library starts
        const size_t before = keptAfterAFrame();
        const bool bMarkedBefore = HeapHasHugePageStretch(size_t(16) << 20);
        vel::New3DEngine(vel::kNoxEngine)->Delete();
        const bool bMarked = HeapHasHugePageStretch(size_t(16) << 20);
        // A picture's worth (4 MB, more than the heap has free once the free memory at its top is
        // taken) comes from the heap, not mapped from the system on its own and unmapped again at
        // its free.
        char* volatile pTop = static_cast<char*>(std::malloc(mallinfo2().keepcost - (size_t(64) << 10)));
        pTop[0] = 1;
        const struct mallinfo2 heap = mallinfo2();
        const size_t iPictureSize = std::max(size_t(4) << 20, heap.fordblks + (size_t(1) << 20));
        char* volatile pPicture = static_cast<char*>(std::malloc(iPictureSize));
        pPicture[0] = 1;  // used, so that the compiler keeps the allocations
        const size_t mapped = mallinfo2().hblkhd - heap.hblkhd;
        std::free(pPicture);
        std::free(pTop);
        const size_t after = keptAfterAFrame();
        std::fprintf(stderr, "kept %zu bytes before the factory, %zu after; %zu bytes mapped apart; huge pages %d %d\n",
                     before, after, mapped, bMarkedBefore, bMarked);
        std::exit(before < (size_t(1) << 20) && after >= (size_t(8) << 20) && mapped == 0 && !bMarkedBefore &&
                          (bMarked || !bHugePages)
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

// --- start and stop ---------------------------------------------------------------------------

TEST_F(EngineTest, StartWindowedOpensTheCaptionedWindowAndTheBuiltInFont) {
  Start(vel::kNoxEngine, 320, 200);
  HWND hWindow = static_cast<HWND>(m_pEngine->GetNativeWindowHandle());
  ASSERT_NE(nullptr, hWindow);
  SDL_Window* pWindow = win32sim::GetSDLWindow(hWindow);
  EXPECT_STREQ("Vela-Engine (Noxium)", SDL_GetWindowTitle(pWindow));
  EXPECT_NE(0u, SDL_GetWindowFlags(pWindow) & SDL_WINDOW_SHOWN);
  EXPECT_TRUE(m_pEngine->HasWindowFocus());
  EXPECT_EQ(320, m_pEngine->GetViewportWidth());
  EXPECT_EQ(200, m_pEngine->GetViewportHeight());
  ASSERT_NE(nullptr, m_pEngine->GetBuiltInFont());
  EXPECT_EQ(Nox()->GetFonts().front(), m_pEngine->GetBuiltInFont());
  m_pEngine->SetWindowTitle("Worms");
  EXPECT_STREQ("Worms", SDL_GetWindowTitle(pWindow));

  m_pEngine->Stop();
  EXPECT_FALSE(m_pEngine->IsRunning());
  EXPECT_FALSE(m_pEngine->IsRunning()) << "the quit message was seen once; the engine stays stopped";
}

TEST_F(EngineTest, OperationsBeforeTheStart) {
  m_pEngine = vel::New3DEngine(vel::kNoxEngine);
  // Queries answer as for nothing; operations that need the device say why they cannot work.
  EXPECT_FALSE(m_pEngine->IsRunning());
  EXPECT_FALSE(m_pEngine->HasWindowFocus());
  EXPECT_EQ(nullptr, m_pEngine->GetNativeWindowHandle());
  EXPECT_EQ(0, m_pEngine->GetViewportWidth());
  EXPECT_FALSE(m_pEngine->WasAnyKeyPressed());
  EXPECT_EQ(0, m_pEngine->TakeCursorMotionX());
  EXPECT_EQ(0.0f, m_pEngine->TakeElapsedTime());
  EXPECT_EQ(nullptr, m_pEngine->GetBuiltInFont());
  EXPECT_VELA(m_pEngine->DrawScene(nullptr), "Engine not started");
  EXPECT_EQ("CNoxEngine::DrawScene<-", caught.GetCallStack());
  EXPECT_VELA(m_pEngine->CreateCamera(0, 0, 0, 0), "Engine not started");
  EXPECT_VELA(m_pEngine->LoadMesh("Cube.x"), "Engine not started");
  EXPECT_VELA(m_pEngine->AddMediaFolder("Media"), "Engine not started");
  EXPECT_VELA(m_pEngine->CreateFont("Arial", 20), "Engine not started");
  EXPECT_VELA(m_pEngine->CreateSprite("a.png", 0, 0, 0), "Engine not started");
}

TEST_F(EngineTest, OneStartPerEngineAndOneEngineWindowAtATime) {
  Start();
  EXPECT_VELA(m_pEngine->StartWindowed(100, 100), "Engine already started");
  EXPECT_TRUE(m_pEngine->IsRunning());

  // The window class is held by the first engine: the second says so and stays unstarted.
  vel::I3DEngine* pSecond = vel::New3DEngine(vel::kNoxEngine);
  EXPECT_VELA(pSecond->StartWindowed(100, 100), "The engine window could not be created");
  EXPECT_EQ("CNoxEngine::StartWindowed<-", caught.GetCallStack());
  EXPECT_FALSE(pSecond->IsRunning());
  EXPECT_VELA(pSecond->DrawScene(nullptr), "Engine not started");
  pSecond->Delete();

  // Once the first is gone another can start.
  m_pEngine->Delete();
  m_pEngine = nullptr;
  Start();
}

TEST_F(EngineTest, FullScreenTakesThe32BitModeNearestInArea) {
  struct Case {
    std::vector<D3DDISPLAYMODE> modes;
    int width, height;  // 0: no start
  };
  const Case cases[] = {
      {{Mode(1280, 720, D3DFMT_X8R8G8B8), Mode(1280, 800, D3DFMT_X8R8G8B8)}, 1280, 720},
      {{Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(1280, 1024, D3DFMT_X8R8G8B8)}, 1024, 768},
      // A 16-bit mode of the very size does not count.
      {{Mode(1280, 720, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_X8R8G8B8)}, 800, 600},
      {{Mode(1280, 720, D3DFMT_R5G6B5)}, 0, 0},
  };
  for (const Case& c : cases) {
    d3d9sim::SAdapterDescription adapter = d3d9sim::DefaultAdapter();
    adapter.modes = c.modes;
    d3d9sim::SetAdapter(adapter);
    vel::I3DEngine* pEngine = vel::New3DEngine(vel::kNoxEngine);
    const bool bStarted = pEngine->StartFullscreen(1280, 720);
    EXPECT_EQ(c.width != 0, bStarted);
    if (bStarted) {
      EXPECT_EQ(c.width, pEngine->GetViewportWidth());
      EXPECT_EQ(c.height, pEngine->GetViewportHeight());
      EXPECT_TRUE(pEngine->IsRunning());
      pEngine->DrawScene(nullptr);
    } else {
      // Nothing was made: no window, and a windowed start is still possible.
      EXPECT_FALSE(pEngine->IsRunning());
      pEngine->StartWindowed(64, 48);
      EXPECT_TRUE(pEngine->IsRunning());
    }
    pEngine->Delete();
  }
}

// --- the frame --------------------------------------------------------------------------------

TEST_F(EngineTest, DrawSceneWithoutACameraUsesOneForTheFrameOnly) {
  Start();
  const SFrame frame = Draw();
  EXPECT_EQ(320, frame.width);
  EXPECT_PIXEL(frame, 160, 120, 0xC0, 0xC0, 0xC0, 2);
  EXPECT_TRUE(Nox()->GetCameras().empty());
  EXPECT_TRUE(Nox()->GetSceneManager() != nullptr);

  // The oldest camera serves when none is given.
  vel::ICamera* pFirst = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0);
  vel::ICamera* pSecond = m_pEngine->CreateCamera(vel::kFlyingCamera, 0, 0, 0);
  m_pEngine->DrawScene(nullptr);
  EXPECT_EQ(2u, Nox()->GetCameras().size());
  m_pEngine->RemoveCamera(pFirst);
  m_pEngine->DrawScene(pSecond);

  // A camera of another engine is not drawn with.
  vel::I3DEngine* pOther = vel::New3DEngine(vel::kNoxEngine);
  EXPECT_VELA(pOther->RemoveCamera(pSecond), "Camera not found");
  pOther->Delete();
}

TEST_F(EngineTest, TextPrintedBeforeAFrameIsDrawnByThatFrameOnly) {
  Start();
  vel::IFont* pFont = m_pEngine->CreateFont("Liberation Sans", 40);
  ASSERT_NE(nullptr, pFont);
  const int iWidth = pFont->TextPixelWidth("WWW");
  const int iHeight = pFont->TextPixelHeight("WWW");
  EXPECT_GT(iWidth, 40);
  EXPECT_GT(iHeight, 20);

  pFont->PrintText("WWW", 20, 30, 0xFF000000, vel::kAlignLeft, vel::kAlignTop);
  EXPECT_GT(InkOf(Draw(), kBackground).count, 0) << "text printed before DrawScene is in its frame";
  const SInkBox box = InkOf(Draw(), kBackground);
  EXPECT_EQ(0, box.count) << "and not in the next one";

  // Printed twice: drawn twice, in print order (the second on top).
  pFont->PrintText("WWW", 20, 30, 0xFFFF0000, vel::kAlignLeft, vel::kAlignTop);
  pFont->PrintText("WWW", 20, 30, 0xFF0000FF, vel::kAlignLeft, vel::kAlignTop);
  const SFrame frame = Draw();
  const SInkBox ink = InkOf(frame, kBackground);
  ASSERT_GT(ink.count, 0);
  int iRed = 0, iBlue = 0;
  for (int y = ink.top; y <= ink.bottom; ++y) {
    for (int x = ink.left; x <= ink.right; ++x) {
      const std::array<int, 4> p = frame.At(x, y);
      if (p[0] > 200 && p[2] < 60) ++iRed;
      if (p[2] > 200 && p[0] < 60) ++iBlue;
    }
  }
  EXPECT_GT(iBlue, 20);
  EXPECT_EQ(0, iRed);
}

TEST_F(EngineTest, TextColourAlphaAndAlignments) {
  Start();
  vel::IFont* pFont = m_pEngine->CreateFont("Liberation Sans", 60);
  ASSERT_NE(nullptr, pFont);
  // A solid block of ink: the full-block glyph where the face has it, else a run of W.
  const std::string sText = "\xE2\x96\x88";
  const std::string sInk = pFont->TextPixelWidth(sText) > 10 ? sText : "WWWW";

  // Half-transparent red over the grey background.
  pFont->PrintText(sInk, 100, 60, 0x80FF0000, vel::kAlignLeft, vel::kAlignTop);
  const SFrame frame = Draw();
  const SInkBox ink = InkOf(frame, kBackground);
  ASSERT_GT(ink.count, 0);
  int iBlended = 0;
  for (int y = ink.top; y <= ink.bottom; ++y) {
    for (int x = ink.left; x <= ink.right; ++x) {
      const std::array<int, 4> p = frame.At(x, y);
      // Red at 128/255 over 0xC0: (0xFF + 0xC0) / 2 in red, 0xC0 / 2 in green and blue.
      if (std::abs(p[0] - 224) <= 6 && std::abs(p[1] - 96) <= 6 && std::abs(p[2] - 96) <= 6) ++iBlended;
    }
  }
  EXPECT_GT(iBlended, ink.count / 3) << "fully covered pixels carry half the red";

  // Unknown alignments are drawn as left and top.
  struct Case {
    int horizontal, vertical;
  };
  const SInkBox leftTop = [&] {
    pFont->PrintText("Hi", 100, 60, 0xFF000000, vel::kAlignLeft, vel::kAlignTop);
    return InkOf(Draw(), kBackground);
  }();
  for (const Case& c : {Case{7, 0}, Case{0, 7}, Case{-1, -5}}) {
    pFont->PrintText("Hi", 100, 60, 0xFF000000, c.horizontal, c.vertical);
    const SInkBox box = InkOf(Draw(), kBackground);
    EXPECT_EQ(leftTop.left, box.left) << c.horizontal << ", " << c.vertical;
    EXPECT_EQ(leftTop.top, box.top) << c.horizontal << ", " << c.vertical;
  }
  pFont->PrintText("Hi", 100, 60, 0xFF000000, vel::kAlignRight, vel::kAlignBottom);
  const SInkBox rightBottom = InkOf(Draw(), kBackground);
  EXPECT_LE(rightBottom.right, 100);
  EXPECT_LE(rightBottom.bottom, 60);
}

TEST_F(EngineTest, SpritesAreDrawnWhereTheyArePlacedAndMoved) {
  Start();
  const std::string sPicture = WritePicture("badge.png", 16, 16, [](int, int) { return 0x0000FFu; });
  vel::ISprite* pSprite = m_pEngine->CreateSprite(sPicture, 40, 30, 0.5f);
  ASSERT_NE(nullptr, pSprite);
  EXPECT_EQ(40.0f, pSprite->GetScreenX());
  EXPECT_EQ(30.0f, pSprite->GetScreenY());
  SInkBox box = InkOf(Draw(), kBackground);
  EXPECT_EQ(40, box.left);
  EXPECT_EQ(30, box.top);
  EXPECT_EQ(55, box.right);
  EXPECT_EQ(45, box.bottom);

  pSprite->SetScreenPosition(100, 80);
  pSprite->Shift(5, -10);
  pSprite->ShiftX(1);
  EXPECT_EQ(106.0f, pSprite->GetScreenX());
  EXPECT_EQ(70.0f, pSprite->GetScreenY());
  box = InkOf(Draw(), kBackground);
  EXPECT_EQ(106, box.left);
  EXPECT_EQ(70, box.top);

  m_pEngine->RemoveSprite(pSprite);
  EXPECT_EQ(0, InkOf(Draw(), kBackground).count);
  EXPECT_EQ(nullptr, m_pEngine->CreateSprite(PathOf("missing.png"), 0, 0, 0));
}

TEST_F(EngineTest, RemovalsOfNullAndUnknownObjects) {
  Start();
  vel::I3DEngine* pOther = vel::New3DEngine(vel::kNoxEngine);
  vel::ILight* pForeignLight = pOther->CreatePointLight(0, 0, 0, 1, 1, 1, 10);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0);
  vel::IFont* pFont = m_pEngine->CreateFont("Liberation Sans", 12);
  const std::string sPicture = WritePicture("dot.png", 2, 2, [](int, int) { return 0xFFFFFFu; });
  vel::ISprite* pSprite = m_pEngine->CreateSprite(sPicture, 0, 0, 0);
  ASSERT_NE(nullptr, pFont);
  ASSERT_NE(nullptr, pSprite);

  EXPECT_VELA(m_pEngine->RemoveMesh(nullptr), "Attempt to remove null mesh");
  EXPECT_EQ("CNoxEngine::RemoveMesh<-", caught.GetCallStack());
  EXPECT_VELA(m_pEngine->RemoveCamera(nullptr), "Attempt to remove null camera");
  EXPECT_VELA(m_pEngine->RemoveLight(nullptr), "Attempt to remove null light");
  EXPECT_VELA(m_pEngine->RemoveSprite(nullptr), "Attempt to remove null sprite");
  EXPECT_VELA(m_pEngine->RemoveFont(nullptr), "Attempt to remove null font");
  EXPECT_VELA(pOther->RemoveCamera(pCamera), "Camera not found");
  EXPECT_VELA(m_pEngine->RemoveLight(pForeignLight), "Light not found");
  EXPECT_VELA(pOther->RemoveSprite(pSprite), "Sprite not found");
  EXPECT_VELA(pOther->RemoveFont(pFont), "Font not found");

  // Removed once, unknown after that.
  m_pEngine->RemoveCamera(pCamera);
  EXPECT_VELA(m_pEngine->RemoveCamera(pCamera), "Camera not found");
  m_pEngine->RemoveFont(pFont);
  EXPECT_VELA(m_pEngine->RemoveFont(pFont), "Font not found");
  m_pEngine->RemoveSprite(pSprite);
  pOther->RemoveLight(pForeignLight);
  pOther->Delete();

  // The built-in font can go too; the engine then has none to offer.
  m_pEngine->RemoveFont(m_pEngine->GetBuiltInFont());
  EXPECT_EQ(nullptr, m_pEngine->GetBuiltInFont());
  m_pEngine->DrawScene(nullptr);
}

TEST_F(EngineTest, MediaFoldersAreTheDevicesSearchPath) {
  Start();
  std::filesystem::create_directories(m_Folder / "Media");
  WritePicture("Media/face.png", 4, 4, [](int, int) { return 0xFF0000u; });
  EXPECT_EQ(nullptr, m_pEngine->CreateSprite("face.png", 0, 0, 0));
  m_pEngine->AddMediaFolder(PathOf("Media"));
  vel::ISprite* pSprite = m_pEngine->CreateSprite("face.png", 0, 0, 0);
  EXPECT_NE(nullptr, pSprite);
  EXPECT_TRUE(m_pEngine->RemoveMediaFolder(PathOf("Media")));
  EXPECT_FALSE(m_pEngine->RemoveMediaFolder(PathOf("Media")));
  m_pEngine->AddMediaFolder(PathOf("Media"));
  m_pEngine->ClearMediaFolders();
  EXPECT_FALSE(m_pEngine->RemoveMediaFolder(PathOf("Media")));
}

TEST_F(EngineTest, ALostDeviceSkipsFramesAndDropsTheirText) {
  Start();
  vel::IFont* pFont = m_pEngine->GetBuiltInFont();
  d3d9sim::LoseDevice(false);
  m_pEngine->DrawScene(nullptr);  // the flip finds the device lost
  pFont->PrintText("lost", 10, 10, 0xFF000000, 0, 0);
  m_pEngine->DrawScene(nullptr);  // the reset fails: no frame
  EXPECT_TRUE(Nox()->GetFonts().front()->GetQueue().empty());

  d3d9sim::ResetAdapter();  // the device can be reset again
  pFont->PrintText("back", 10, 10, 0xFF000000, 0, 0);
  EXPECT_GT(InkOf(Draw(), kBackground).count, 0);
}

// --- input and time ---------------------------------------------------------------------------

TEST_F(EngineTest, InputAndTimeComeFromTheWindowAndTheTimer) {
  win32sim::UseManualClock(true);
  Start();
  EXPECT_FLOAT_EQ(0.0f, m_pEngine->TakeElapsedTime());
  win32sim::AdvanceClock(0.25);
  EXPECT_FLOAT_EQ(0.25f, m_pEngine->TakeElapsedTime());
  win32sim::AdvanceClock(0.5);
  EXPECT_FLOAT_EQ(0.5f, m_pEngine->TakeElapsedTime());

  Key(true, SDL_SCANCODE_SPACE, SDLK_SPACE);
  ASSERT_TRUE(m_pEngine->IsRunning());
  EXPECT_TRUE(m_pEngine->IsAnyKeyDown());
  EXPECT_TRUE(m_pEngine->WasKeyPressed(32));
  EXPECT_FALSE(m_pEngine->WasKeyPressed(32)) << "reported once";
  EXPECT_TRUE(m_pEngine->IsKeyDown(32));
  Key(false, SDL_SCANCODE_SPACE, SDLK_SPACE);
  ASSERT_TRUE(m_pEngine->IsRunning());
  EXPECT_FALSE(m_pEngine->IsKeyDown(32));

  const int iStartX = m_pEngine->GetCursorX();
  Motion(iStartX + 30, 40);
  ASSERT_TRUE(m_pEngine->IsRunning());
  EXPECT_EQ(iStartX + 30, m_pEngine->GetCursorX());
  EXPECT_EQ(30, m_pEngine->TakeCursorMotionX());
  EXPECT_EQ(0, m_pEngine->TakeCursorMotionX());
}

TEST_F(EngineTest, AFlyingCameraIsSteeredByHeldArrowsAndTheCursor) {
  win32sim::UseManualClock(true);
  Start();
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kFlyingCamera, 0, 0, 0);
  pCamera->SetTravelSpeed(10.0f);
  pCamera->SetTurnSpeed(2.0f);

  // The first frame only starts the camera's clock: nothing moves, however long it has been.
  win32sim::AdvanceClock(3.0);
  Key(true, SDL_SCANCODE_UP, SDLK_UP);
  ASSERT_TRUE(m_pEngine->IsRunning());
  m_pEngine->DrawScene(pCamera);
  EXPECT_FLOAT_EQ(0.0f, pCamera->PositionZ());
  EXPECT_FALSE(m_pEngine->WasKeyPressed(38)) << "the camera's query reported the held key";

  // Half a second with up held: 5 units along the camera's own Z.
  win32sim::AdvanceClock(0.5);
  m_pEngine->DrawScene(pCamera);
  EXPECT_NEAR(5.0f, pCamera->PositionZ(), 1e-4f);

  // Both arrows of a pair cancel.
  Key(true, SDL_SCANCODE_DOWN, SDLK_DOWN);
  ASSERT_TRUE(m_pEngine->IsRunning());
  win32sim::AdvanceClock(0.5);
  m_pEngine->DrawScene(pCamera);
  EXPECT_NEAR(5.0f, pCamera->PositionZ(), 1e-4f);
  Key(false, SDL_SCANCODE_UP, SDLK_UP);
  Key(false, SDL_SCANCODE_DOWN, SDLK_DOWN);

  // 10 pixels right in half a second at turn speed 2: 10 degrees about Y. The camera takes the
  // motion, so the game's own query finds none.
  const int iX = m_pEngine->GetCursorX(), iY = m_pEngine->GetCursorY();
  Motion(iX + 10, iY);
  ASSERT_TRUE(m_pEngine->IsRunning());
  win32sim::AdvanceClock(0.5);
  m_pEngine->DrawScene(pCamera);
  EXPECT_EQ(0, m_pEngine->TakeCursorMotionX());
  float afMatrix[16];
  pCamera->CopyMatrixTo(afMatrix);
  // Column 2 (the view direction) turned 10 degrees from +Z towards +X.
  EXPECT_NEAR(std::sin(10.0 * M_PI / 180.0), afMatrix[8], 1e-4);
  EXPECT_NEAR(std::cos(10.0 * M_PI / 180.0), afMatrix[10], 1e-4);

  // The cursor went back to the middle of the window, which is no motion.
  EXPECT_EQ(160, m_pEngine->GetCursorX());
  EXPECT_EQ(120, m_pEngine->GetCursorY());
  ASSERT_TRUE(m_pEngine->IsRunning());
  EXPECT_EQ(0, m_pEngine->TakeCursorMotionX());
}

TEST_F(EngineTest, ALegacyFlyingCameraPitchesAboutTheParentAxis) {
  // Own-axis turns are refused in legacy mode, so the camera must not use them.
  win32sim::UseManualClock(true);
  Start(vel::kNoxLegacyEngine);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kFlyingCamera, 0, 0, 0);
  pCamera->SetTurnSpeed(2.0f);
  m_pEngine->DrawScene(pCamera);
  const int iX = m_pEngine->GetCursorX(), iY = m_pEngine->GetCursorY();
  Motion(iX, iY + 10);
  ASSERT_TRUE(m_pEngine->IsRunning());
  win32sim::AdvanceClock(0.5);
  m_pEngine->DrawScene(pCamera);
  float afMatrix[16];
  pCamera->CopyMatrixTo(afMatrix);
  // 10 degrees about X: the view direction dips below the horizon.
  EXPECT_NEAR(-std::sin(10.0 * M_PI / 180.0), afMatrix[9], 1e-4);
  EXPECT_NEAR(std::cos(10.0 * M_PI / 180.0), afMatrix[10], 1e-4);
}

// --- screenshots and failures -----------------------------------------------------------------

TEST_F(EngineTest, ScreenshotsHoldThePresentedFrame) {
  Start();
  const std::string sFile = PathOf("shot.png");
  const std::string sPicture = WritePicture("red.png", 8, 8, [](int, int) { return 0xFF0000u; });
  ASSERT_NE(nullptr, m_pEngine->CreateSprite(sPicture, 10, 20, 0));
  Draw();
  EXPECT_FALSE(vel::SaveScreenshot(m_pEngine, sFile)) << "frames not kept: the window's frame is gone";
  vel::KeepFramesForScreenshots(m_pEngine);
  const SFrame frame = Draw();
  ASSERT_TRUE(vel::SaveScreenshot(m_pEngine, sFile));

  int iWidth = 0, iHeight = 0, iChannels = 0;
  ASSERT_TRUE(ReadPng(sFile, &iWidth, &iHeight, &iChannels));
  EXPECT_EQ(320, iWidth);
  EXPECT_EQ(240, iHeight);
  EXPECT_EQ(frame.rgba, ReadPngPixels(sFile));
  EXPECT_FALSE(vel::SaveScreenshot(nullptr, sFile));
  EXPECT_FALSE(vel::SaveScreenshot(m_pEngine, PathOf("no/such/folder/shot.png")));
}

TEST_F(EngineTest, CoreFailuresCrossTheInterfaceAsUnknownException) {
  Start();
  // A parent flattened to nothing has no inverse, which the core refuses.
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0);
  vel::ICamera* pParent = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0);
  ASSERT_TRUE(pCamera->SetParent(pParent));
  const float afFlat[16] = {};
  pParent->CopyMatrixFrom(afFlat);
  EXPECT_VELA(pCamera->FacePoint(1, 2, 3), "Unknown exception");
  EXPECT_EQ(-1, caught.GetLine());
  EXPECT_EQ("CNoxSceneNode::FacePoint<-", caught.GetCallStack());
  EXPECT_EQ(std::string::npos, caught.ReportText().find(" at line "));

  // Through two guarded operations: the entries run from the inner one outwards.
  EXPECT_VELA(pCamera->FaceNode(pParent), "Unknown exception");
  EXPECT_EQ("CNoxSceneNode::FacePoint<-CNoxSceneNode::FaceNode<-", caught.GetCallStack());
}
