// The Irrlicht-backed engine through the engine interface: media folders, meshes and models from
// MD2 files and Quake 3 level archives the tests write, scene-node operations, cameras, lights,
// text, removal and the operations this back end refuses.
#include <gtest/gtest.h>

#include <win32sim.h>

#include <cmath>
#include <functional>

#include "CIrrlichtCamera.h"
#include "CIrrlichtFont.h"
#include "CIrrlichtLight.h"
#include "CIrrlichtMesh.h"
#include "CIrrlichtModel.h"
#include "IrrlichtFixture.h"

namespace {

using irrtest::IrrlichtScreenshotTest;
using irrtest::IrrlichtTest;

const uint8_t kTriangle[3][3] = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}};

// Runs fn and hands back the CVelaException it throws; any other exception type passes through
// untouched. If fn returns normally, a non-fatal failure is recorded and an exception made of
// empty text and zero is returned, so the caller's checks on message and call stack fail instead
// of the test crashing.
vel::CVelaException Catch(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const vel::CVelaException& e) {
    return e;
  }
  // ADD_FAILURE is used rather than FAIL because FAIL returns from the function without a value,
  // which a function returning CVelaException cannot do.
  ADD_FAILURE() << "no CVelaException";
  return vel::CVelaException("", "", 0);
}

// Compares each axis on its own with an absolute tolerance of 1e-4. For example, (1, 2, 3.00005)
// is near (1, 2, 3), but (1, 2, 3.001) is not. The engine's vector has lower-case fields and
// Irrlicht's has upper-case ones.
bool Near(const nox::CVector3& v, const irr::core::vector3df& w) {
  return std::fabs(v.x - w.X) < 1e-4f && std::fabs(v.y - w.Y) < 1e-4f && std::fabs(v.z - w.Z) < 1e-4f;
}

// --- start, window, time ------------------------------------------------------------------------

TEST_F(IrrlichtTest, StartsAWindowOfTheAskedSizeWithTheBuiltInFont) {
  // The fixture has already started the engine, and the viewport must match the fixture's kWidth
  // and kHeight exactly.
  EXPECT_EQ(kWidth, m_pEngine->GetViewportWidth());
  EXPECT_EQ(kHeight, m_pEngine->GetViewportHeight());
  EXPECT_TRUE(m_pEngine->IsRunning());
  ASSERT_NE(nullptr, m_pEngine->GetBuiltInFont());
  // The engine's built-in font wraps the GUI environment's own built-in font: the same Irrlicht
  // pointer comes back, not a second font.
  EXPECT_EQ(m_pEngine->GetDevice()->getGUIEnvironment()->getBuiltInFont(),
            static_cast<vel::CIrrlichtFont*>(m_pEngine->GetBuiltInFont())->GetIrrlichtFont());
  // No Direct3D window here.
  EXPECT_EQ(nullptr, m_pEngine->GetNativeWindowHandle());
  // Stop only turns IsRunning false; the engine object stays alive for the fixture.
  m_pEngine->Stop();
  EXPECT_FALSE(m_pEngine->IsRunning());
}

// A plain TEST without the fixture, so StartWindowed is never called on this engine.
TEST(IrrlichtEngine, NotStartedIsNotRunning) {
  // The engine is created with new and released through its Delete method, never with delete.
  vel::CIrrlichtEngine* pEngine = new vel::CIrrlichtEngine();
  EXPECT_FALSE(pEngine->IsRunning());
  EXPECT_EQ(nullptr, pEngine->GetBuiltInFont());
  // With no device, SaveScreenshot reports failure by returning false rather than by throwing.
  EXPECT_FALSE(pEngine->SaveScreenshot("never.png"));
  pEngine->Delete();
}

TEST(IrrlichtEngine, ElapsedTimeComesFromTheHighResolutionCounter) {
  // The simulated clock only moves when AdvanceClock is called, so elapsed times are exact.
  win32sim::UseManualClock(true);
  vel::CIrrlichtEngine* pEngine = new vel::CIrrlichtEngine();
  pEngine->StartWindowed(64, 48);
  win32sim::AdvanceClock(0.25);
  // TakeElapsedTime returns the time since the last take and restarts the count. The first call
  // sees the 0.25 s advance; the second sees 0 because the clock has not moved since.
  EXPECT_FLOAT_EQ(0.25f, pEngine->TakeElapsedTime());
  EXPECT_FLOAT_EQ(0.0f, pEngine->TakeElapsedTime());
  pEngine->Delete();

  // Without the counter the time never moves.
  win32sim::SetCounterAvailable(false);
  pEngine = new vel::CIrrlichtEngine();
  pEngine->StartWindowed(64, 48);
  win32sim::AdvanceClock(1.0);
  // Even after a 1.0 s advance the result is exactly zero, so exact equality is checked rather
  // than a float tolerance.
  EXPECT_EQ(0.0f, pEngine->TakeElapsedTime());
  pEngine->Delete();
  // The simulator's settings are global, so they are put back after the last Delete or later tests
  // would run without the counter or on the manual clock.
  win32sim::SetCounterAvailable(true);
  win32sim::UseManualClock(false);
}

// --- media folders ------------------------------------------------------------------------------

TEST_F(IrrlichtTest, MediaFoldersAreKeptWithABackslashAndFoundInEitherForm) {
  // A folder given without a trailing backslash is stored with one, so "Media" and "Media\\" end
  // up as the same entry.
  m_pEngine->AddMediaFolder("Media");
  m_pEngine->AddMediaFolder("Other\\");
  m_pEngine->AddMediaFolder("Media");  // the same folder may be there twice
  // An empty name adds nothing to the list.
  m_pEngine->AddMediaFolder("");       // names nothing
  EXPECT_EQ((std::list<std::string>{"Media\\", "Other\\", "Media\\"}), m_pEngine->GetMediaFolders());

  // Removal accepts either spelling and takes out one entry per call. The two "Media\\" entries
  // therefore need two calls, and the third call finds nothing and returns false.
  EXPECT_TRUE(m_pEngine->RemoveMediaFolder("Media\\"));
  EXPECT_TRUE(m_pEngine->RemoveMediaFolder("Media"));
  EXPECT_FALSE(m_pEngine->RemoveMediaFolder("Media"));
  // An empty name never matches an entry.
  EXPECT_FALSE(m_pEngine->RemoveMediaFolder(""));
  EXPECT_EQ((std::list<std::string>{"Other\\"}), m_pEngine->GetMediaFolders());
  // ClearMediaFolders drops every entry at once.
  m_pEngine->ClearMediaFolders();
  EXPECT_TRUE(m_pEngine->GetMediaFolders().empty());
}

// FindFile first tries the name exactly as given, then joins it to each media folder in the order
// they were added.
TEST_F(IrrlichtTest, FilesAreFoundAsGivenFirstThenInTheFoldersInOrder) {
  irrtest::WriteFile(Scratch("a/skin.tga"), irrtest::MakeTGA(1, 2, 3));
  irrtest::WriteFile(Scratch("b/skin.tga"), irrtest::MakeTGA(1, 2, 3));
  irrtest::WriteFile(Scratch("b/only.tga"), irrtest::MakeTGA(1, 2, 3));
  // A directory named folder.tga in folder a checks that only regular files count as found.
  std::filesystem::create_directories(Scratch("a/folder.tga"));
  const std::string sA = Scratch("a"), sB = Scratch("b");
  m_pEngine->AddMediaFolder(sA);
  // Folder b is added with its backslash and folder a without; both are stored the same way, so
  // each found path reads folder + "\\" + name.
  m_pEngine->AddMediaFolder(sB + "\\");

  // skin.tga exists in both folders; a wins because it was added first.
  EXPECT_EQ(sA + "\\skin.tga", m_pEngine->FindFile("skin.tga"));
  // only.tga exists only in b, so the search goes past a to reach it.
  EXPECT_EQ(sB + "\\only.tga", m_pEngine->FindFile("only.tga"));
  // A full path that already names a file comes back unchanged, ahead of any folder search.
  EXPECT_EQ(Scratch("b/only.tga"), m_pEngine->FindFile(Scratch("b/only.tga")));
  // An empty string means no file was found, whether the name is missing, is a folder or is empty.
  EXPECT_EQ("", m_pEngine->FindFile("missing.tga"));
  EXPECT_EQ("", m_pEngine->FindFile("folder.tga"));  // a folder is not a file
  EXPECT_EQ("", m_pEngine->FindFile(""));
  // Loaders given a name that finds no file return null rather than throwing.
  EXPECT_EQ(nullptr, m_pEngine->LoadMesh("missing.md2"));
  EXPECT_EQ(nullptr, m_pEngine->CreateFont("missing.xml", 12));
}

// --- MD2 models ---------------------------------------------------------------------------------

TEST_F(IrrlichtTest, AnMD2ModelStandsOnItsPositioningNodeWithATurnedAnimatedChild) {
  irrtest::WriteFile(Scratch("models/worm.md2"), irrtest::MakeMD2(kTriangle));
  m_pEngine->AddMediaFolder(Scratch("models"));
  // The bare name is found through the media folder added just before.
  vel::IMesh* pMesh = m_pEngine->LoadMesh("worm.md2");
  ASSERT_NE(nullptr, pMesh);
  auto* pIrrMesh = static_cast<vel::CIrrlichtMesh*>(pMesh);
  EXPECT_EQ(irr::scene::EAMT_MD2, pIrrMesh->GetIrrlichtMesh()->getMeshType());
  // The base name loses both the folder and the extension; the folder keeps its trailing
  // backslash.
  EXPECT_EQ("worm", pIrrMesh->GetBaseName());
  EXPECT_EQ(Scratch("models") + "\\", pIrrMesh->GetFolder());

  // The three arguments become the model's position.
  vel::IModel* pModel = pMesh->SpawnModel(1.0f, 2.0f, 3.0f);
  ASSERT_NE(nullptr, pModel);
  EXPECT_EQ(pMesh, pModel->GetOwnerMesh());
  EXPECT_EQ(1.0f, pModel->PositionX());
  EXPECT_EQ(2.0f, pModel->PositionY());
  EXPECT_EQ(3.0f, pModel->PositionZ());

  auto* pIrrModel = static_cast<vel::CIrrlichtModel*>(pModel);
  // A model is two Irrlicht nodes. The positioning node returned by GetIrrlichtNode carries
  // position and turns, and the animated mesh node hangs beneath it as a child.
  irr::scene::IAnimatedMeshSceneNode* pAnimated = pIrrModel->GetAnimatedNode();
  ASSERT_NE(nullptr, pAnimated);
  EXPECT_EQ(pIrrModel->GetIrrlichtNode(), pAnimated->getParent());
  // The child sits at the parent's origin, turned -90 degrees about Y.
  EXPECT_EQ(irr::core::vector3df(0.0f, -90.0f, 0.0f), pAnimated->getRotation());
  EXPECT_EQ(irr::core::vector3df(0.0f, 0.0f, 0.0f), pAnimated->getPosition());
  // A new model's material starts with lighting off.
  EXPECT_FALSE(pAnimated->getMaterial(0).Lighting);
  // Turning the model turns its positioning node; the child keeps its quarter turn.
  pModel->TurnY(30.0f);
  // TurnY acts only on the positioning node, so the child's -90 stays.
  EXPECT_EQ(30.0f, pIrrModel->GetIrrlichtNode()->getRotation().Y);
  EXPECT_EQ(-90.0f, pAnimated->getRotation().Y);
  // SetRenderFlag(true) switches lighting on in the animated child's first material.
  pModel->SetRenderFlag(true);
  EXPECT_TRUE(pAnimated->getMaterial(0).Lighting);
}

// DoQuakeAnimation asks Irrlicht for an animation only when the number differs from the current
// one and lies in [0, EMAT_COUNT).
TEST_F(IrrlichtTest, QuakeAnimationChangesOnlyForANewValidNumber) {
  irrtest::WriteFile(Scratch("worm.md2"), irrtest::MakeMD2(kTriangle));
  vel::IMesh* pMesh = m_pEngine->LoadMesh(Scratch("worm.md2"));
  ASSERT_NE(nullptr, pMesh);
  auto* pModel = static_cast<vel::CIrrlichtModel*>(pMesh->SpawnModel(0, 0, 0));
  irr::scene::IAnimatedMeshSceneNode* pAnimated = pModel->GetAnimatedNode();

  // The speed tells whether Irrlicht was asked for an animation.
  pAnimated->setAnimationSpeed(123.0f);
  // A new model starts on animation 0, so asking for 0 again makes no call, and the marker speed
  // of 123 survives.
  pModel->DoQuakeAnimation(0);  // the current one
  EXPECT_EQ(123.0f, pAnimated->getAnimationSpeed());
  EXPECT_EQ(0, pModel->GetAnimation());
  // -1 and EMAT_COUNT sit just outside each end of the valid range; both are ignored and the
  // current animation stays 0.
  for (int iInvalid : {-1, int(irr::scene::EMAT_COUNT)}) {
    pModel->DoQuakeAnimation(iInvalid);
    EXPECT_EQ(123.0f, pAnimated->getAnimationSpeed());
    EXPECT_EQ(0, pModel->GetAnimation());
  }
  // A valid, different animation goes to Irrlicht, which sets its own speed, so 123 is gone and
  // GetAnimation reports the new number.
  pModel->DoQuakeAnimation(irr::scene::EMAT_RUN);
  EXPECT_NE(123.0f, pAnimated->getAnimationSpeed());
  EXPECT_EQ(int(irr::scene::EMAT_RUN), pModel->GetAnimation());
}

TEST_F(IrrlichtTest, TriangleAndVertexWalksReadTheMeshsOwnBuffer) {
  irrtest::WriteFile(Scratch("worm.md2"), irrtest::MakeMD2(kTriangle));
  vel::IMesh* pMesh = m_pEngine->LoadMesh(Scratch("worm.md2"));
  ASSERT_NE(nullptr, pMesh);
  // Frame 0 of the loaded MD2 is expected to hold a single buffer of standard vertices, which the
  // walks must match.
  irr::scene::IMesh* pFrame = static_cast<vel::CIrrlichtMesh*>(pMesh)->GetIrrlichtMesh()->getMesh(0);
  ASSERT_EQ(1u, pFrame->getMeshBufferCount());
  const irr::scene::IMeshBuffer* pBuffer = pFrame->getMeshBuffer(0);
  ASSERT_EQ(irr::video::EVT_STANDARD, pBuffer->getVertexType());
  const auto* pVertices = static_cast<const irr::video::S3DVertex*>(pBuffer->getVertices());

  // The single triangle yields one triangle and three vertices.
  EXPECT_EQ(1, pMesh->CountTriangles());
  EXPECT_EQ(3, pMesh->CountVertices());
  nox::CVector3 a, b, c;
  // A walk must be started before NextTriangle returns anything.
  pMesh->StartTriangleWalk();
  ASSERT_TRUE(pMesh->NextTriangle(&a, &b, &c));
  // Triangle corners come in index-buffer order, so they are compared through getIndices rather
  // than by vertex position in the buffer.
  EXPECT_TRUE(Near(a, pVertices[pBuffer->getIndices()[0]].Pos));
  EXPECT_TRUE(Near(b, pVertices[pBuffer->getIndices()[1]].Pos));
  EXPECT_TRUE(Near(c, pVertices[pBuffer->getIndices()[2]].Pos));
  // The file's corners, its y and z swapped into Irrlicht's axes.
  EXPECT_TRUE(Near(a, irr::core::vector3df(10, 0, 0)));
  EXPECT_TRUE(Near(c, irr::core::vector3df(0, 0, 30)));
  // Once the only triangle has been returned, NextTriangle returns false.
  EXPECT_FALSE(pMesh->NextTriangle(&a, &b, &c));

  pMesh->StartVertexWalk();
  // The vertex walk follows the vertex buffer in storage order, not index order.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(pMesh->NextVertex(&a)) << i;
    EXPECT_TRUE(Near(a, pVertices[i].Pos)) << i;
  }
  EXPECT_FALSE(pMesh->NextVertex(&a));

  // An ended walk stays ended until it starts again.
  pMesh->StartTriangleWalk();
  // Ending a walk right after starting it leaves it finished, so the next call returns false.
  pMesh->EndTriangleWalk();
  EXPECT_FALSE(pMesh->NextTriangle(&a, &b, &c));
  pMesh->StartVertexWalk();
  pMesh->EndVertexWalk();
  EXPECT_FALSE(pMesh->NextVertex(&a));
}

// Buffers of every vertex type, an empty one, one with indices left over and one with a triangle
// pointing past its vertices: the walks read each record at its own size and pass over what
// holds no whole, valid triangle.
TEST_F(IrrlichtTest, WalksCrossBuffersOfEveryVertexTypeAndSkipWhatHoldsNoTriangle) {
  // A hand-built mesh with four buffers, one of each vertex layout plus an empty one, so the walks
  // have to step over records of different sizes.
  irr::scene::SMesh* pFrame = new irr::scene::SMesh();
  auto* pStandard = new irr::scene::SMeshBuffer();
  for (int i = 0; i < 4; ++i) {
    // Four standard vertices along X, at x = 0, 1, 2, 3.
    pStandard->Vertices.push_back(irr::video::S3DVertex(float(i), 0, 0, 0, 0, 1, irr::video::SColor(255, 255, 255, 255), 0, 0));
  }
  // Two triangles, (0,1,2) and (0,2,3), sharing an edge.
  for (irr::u16 iIndex : {0, 1, 2, 0, 2, 3}) pStandard->Indices.push_back(iIndex);
  auto* pEmpty = new irr::scene::SMeshBuffer();
  // The lightmap buffer holds S3DVertex2TCoords records, placed at y = 10, 11, 12.
  auto* pTwoCoords = new irr::scene::SMeshBufferLightMap();
  for (int i = 0; i < 3; ++i) {
    irr::video::S3DVertex2TCoords vertex;
    vertex.Pos.set(0, float(10 + i), 0);
    pTwoCoords->Vertices.push_back(vertex);
  }
  // Five indices: the whole triangle (2,1,0) followed by two leftovers, 0 and 1, that make no
  // triangle.
  for (irr::u16 iIndex : {2, 1, 0, 0, 1}) pTwoCoords->Indices.push_back(iIndex);
  // The tangent buffer holds S3DVertexTangents records at z = 20, 21, 22.
  auto* pTangents = new irr::scene::SMeshBufferTangents();
  for (int i = 0; i < 3; ++i) {
    irr::video::S3DVertexTangents vertex;
    vertex.Pos.set(0, 0, float(20 + i));
    pTangents->Vertices.push_back(vertex);
  }
  // The first triple (0,1,7) points past the three vertices and is skipped by the walk; the
  // second, (1,2,0), is kept.
  for (irr::u16 iIndex : {0, 1, 7, 1, 2, 0}) pTangents->Indices.push_back(iIndex);
  // addMeshBuffer grabs each buffer, so the test drops its own reference and the mesh holds the
  // only one.
  for (irr::scene::IMeshBuffer* pBuffer : std::initializer_list<irr::scene::IMeshBuffer*>{pStandard, pEmpty, pTwoCoords, pTangents}) {
    pFrame->addMeshBuffer(pBuffer);
    pBuffer->drop();
  }
  // The animated mesh grabs the frame in the same way, so the local reference is dropped.
  irr::scene::SAnimatedMesh* pAnimated = new irr::scene::SAnimatedMesh(pFrame);
  pFrame->drop();

  {
    // The engine mesh is built directly on the stack inside its own scope, so its destructor runs
    // before the test drops pAnimated.
    vel::CIrrlichtMesh mesh(m_pDriver, m_pSceneManager, pAnimated, "handmade", "");
    // Counted as whole index triples per buffer, using integer division: 6/3 + 0/3 + 5/3 + 6/3 = 2
    // + 0 + 1 + 2 = 5.
    EXPECT_EQ(2 + 0 + 1 + 2, mesh.CountTriangles());
    // Every stored vertex counts, even one that no triangle uses: 4 + 0 + 3 + 3 = 10.
    EXPECT_EQ(4 + 0 + 3 + 3, mesh.CountVertices());

    // Four triangles come out of the walk: two from the standard buffer, (2,1,0) from the lightmap
    // buffer, and (1,2,0) from the tangent buffer as z = 21, 22, 20.
    const float afExpected[][3][3] = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                                      {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}},
                                      {{0, 12, 0}, {0, 11, 0}, {0, 10, 0}},
                                      {{0, 0, 21}, {0, 0, 22}, {0, 0, 20}}};
    nox::CVector3 a, b, c;
    mesh.StartTriangleWalk();
    for (const auto& triangle : afExpected) {
      ASSERT_TRUE(mesh.NextTriangle(&a, &b, &c));
      EXPECT_TRUE(Near(a, irr::core::vector3df(triangle[0][0], triangle[0][1], triangle[0][2])));
      EXPECT_TRUE(Near(b, irr::core::vector3df(triangle[1][0], triangle[1][1], triangle[1][2])));
      EXPECT_TRUE(Near(c, irr::core::vector3df(triangle[2][0], triangle[2][1], triangle[2][2])));
    }
    // The empty buffer and the leftover and out-of-range indices produce nothing more.
    EXPECT_FALSE(mesh.NextTriangle(&a, &b, &c));

    mesh.StartVertexWalk();
    std::vector<irr::core::vector3df> walked;
    while (mesh.NextVertex(&a)) walked.emplace_back(a.x, a.y, a.z);
    // walked[3] is the last standard vertex. The empty buffer contributes nothing, so walked[4] is
    // the first lightmap vertex, and walked[9] is the last tangent vertex.
    ASSERT_EQ(10u, walked.size());
    EXPECT_EQ(irr::core::vector3df(3, 0, 0), walked[3]);
    EXPECT_EQ(irr::core::vector3df(0, 10, 0), walked[4]);
    EXPECT_EQ(irr::core::vector3df(0, 0, 22), walked[9]);
  }
  // Releases the test's last reference only after the engine mesh was destroyed at the end of the
  // scope above.
  pAnimated->drop();
}

// --- Quake 3 levels -----------------------------------------------------------------------------

TEST_F(IrrlichtTest, ALevelArchiveLoadsTheLevelOfItsOwnNameFromInside) {
  // The archive holds a texture and maps/level.bsp, a level file named like the archive itself.
  irrtest::WriteFile(Scratch("maps/level.pk3"),
                     irrtest::MakeZip({{"textures/wall.tga", irrtest::MakeTGA(200, 40, 40)},
                                       {"maps/level.bsp", irrtest::MakeQuake3Level()}}));
  // Only the scratch root is added, so the relative name with a backslash has to resolve through
  // that folder.
  m_pEngine->AddMediaFolder(m_Folder.string());
  vel::IMesh* pMesh = m_pEngine->LoadMesh("maps\\level.pk3");
  ASSERT_NE(nullptr, pMesh);
  auto* pIrrMesh = static_cast<vel::CIrrlichtMesh*>(pMesh);
  EXPECT_EQ(irr::scene::EAMT_BSP, pIrrMesh->GetIrrlichtMesh()->getMeshType());
  // The base name comes from the archive's name.
  EXPECT_EQ("level", pIrrMesh->GetBaseName());
  // The generated level gives two triangles over four shared vertices.
  EXPECT_EQ(2, pMesh->CountTriangles());
  EXPECT_EQ(4, pMesh->CountVertices());
  // Levels keep their vertices with two texture coordinates; the file's z is Irrlicht's y.
  nox::CVector3 a, b, c;
  pMesh->StartTriangleWalk();
  ASSERT_TRUE(pMesh->NextTriangle(&a, &b, &c));
  EXPECT_TRUE(Near(a, irr::core::vector3df(0, 0, 0)));
  EXPECT_TRUE(Near(b, irr::core::vector3df(100, 0, 0)));
  EXPECT_TRUE(Near(c, irr::core::vector3df(100, 0, 100)));

  vel::IModel* pLevel = pMesh->SpawnModel(5.0f, 6.0f, 7.0f);
  ASSERT_NE(nullptr, pLevel);
  auto* pIrrLevel = static_cast<vel::CIrrlichtModel*>(pLevel);
  // A level has no animated child; its positioning node also carries the materials.
  EXPECT_EQ(nullptr, pIrrLevel->GetAnimatedNode());
  EXPECT_EQ(pIrrLevel->GetIrrlichtNode(), pIrrLevel->GetMaterialNode());
  // Spawning a level builds a triangle selector and attaches it to an octree node.
  ASSERT_NE(nullptr, pIrrLevel->GetTriangleSelector());
  EXPECT_EQ(pIrrLevel->GetTriangleSelector(), pIrrLevel->GetIrrlichtNode()->getTriangleSelector());
  EXPECT_EQ(irr::scene::ESNT_OCTREE, pIrrLevel->GetIrrlichtNode()->getType());
  EXPECT_EQ(5.0f, pLevel->PositionX());
  EXPECT_EQ(7.0f, pLevel->PositionZ());
  pLevel->DoQuakeAnimation(3);  // a level has no animation
  // The animation stays 0.
  EXPECT_EQ(0, pIrrLevel->GetAnimation());

  // Collisions need a level as the world.
  irrtest::WriteFile(Scratch("worm.md2"), irrtest::MakeMD2(kTriangle));
  vel::IModel* pWorm = m_pEngine->LoadMesh(Scratch("worm.md2"))->SpawnModel(50, 50, 50);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 50, 80, 50);
  // Collision against a level adds exactly one animator to the camera's node; -9.8 is passed
  // first, then three further values.
  EXPECT_TRUE(pCamera->EnableCollisions(pLevel, -9.8f, 0, 0, 0));
  EXPECT_EQ(1u, static_cast<vel::CIrrlichtCamera*>(pCamera)->GetIrrlichtNode()->getAnimators().size());
  EXPECT_TRUE(pWorm->EnableCollisions(pLevel, -9.8f, 5, 0, 5));
  // A model that is not a level cannot be the world, and neither can null; both return false.
  EXPECT_FALSE(pCamera->EnableCollisions(pWorm, -9.8f, 0, 0, 0));
  EXPECT_FALSE(pCamera->EnableCollisions(nullptr, -9.8f, 0, 0, 0));
}

// A level archive with this base name ignores the asked position (1, 2, 3) and is placed at fixed
// coordinates.
TEST_F(IrrlichtTest, TheQuake3LevelStartsInItsOwnPlace) {
  irrtest::WriteFile(Scratch("Quake3Level.pk3"),
                     irrtest::MakeZip({{"wall.tga", irrtest::MakeTGA(1, 2, 3)},
                                       {"Quake3Level.bsp", irrtest::MakeQuake3Level()}}));
  vel::IMesh* pMesh = m_pEngine->LoadMesh(Scratch("Quake3Level.pk3"));
  ASSERT_NE(nullptr, pMesh);
  vel::IModel* pLevel = pMesh->SpawnModel(1.0f, 2.0f, 3.0f);
  ASSERT_NE(nullptr, pLevel);
  EXPECT_EQ(-1410.0f, pLevel->PositionX());
  EXPECT_EQ(-120.0f, pLevel->PositionY());
  EXPECT_EQ(-1340.0f, pLevel->PositionZ());
}

// Damaged files never reach Irrlicht's loaders, which would read and write outside their buffers.
TEST_F(IrrlichtTest, DamagedModelsAndLevelsAreRefused) {
  // Writes a 32-bit value little-endian over four existing bytes. For example, 400 is 0x190, which
  // becomes the bytes 0x90, 0x01, 0x00, 0x00.
  auto put32 = [](irrtest::Bytes& bytes, size_t iOffset, uint32_t iValue) {
    for (int i = 0; i < 4; ++i) bytes[iOffset + i] = uint8_t(iValue >> (8 * i));
  };
  const irrtest::Bytes md2 = irrtest::MakeMD2(kTriangle);
  const irrtest::Bytes level = irrtest::MakeQuake3Level();
  // Reads only the low two bytes of the little-endian field at 8 + 8 * iLump. For example, bytes
  // 0x20 and 0x01 give 288. This is enough for the small generated level.
  auto lumpOffset = [&](int iLump) { return size_t(level[8 + iLump * 8]) | size_t(level[9 + iLump * 8]) << 8; };
  struct SCase {
    const char* sName;
    std::function<irrtest::Bytes()> make;
  };
  // Each case builds a changed copy of a sound MD2 or level. The nomodel case writes zero into the
  // four bytes after the field lumpOffset(7) reads; the others write at offsets inside a lump
  // found through lumpOffset.
  const SCase aCases[] = {
      {"truncated.md2", [&] { return irrtest::Bytes(md2.begin(), md2.begin() + 80); }},
      {"hugeframe.md2", [&] { irrtest::Bytes b = md2; put32(b, 16, 100000); return b; }},
      {"badindex.md2", [&] { irrtest::Bytes b = md2; b[82] = 9; return b; }},
      {"noframes.md2", [&] { irrtest::Bytes b = md2; put32(b, 40, 0); return b; }},
      {"empty.md2", [&] { return irrtest::Bytes(); }},
      {"truncated.bsp", [&] { return irrtest::Bytes(level.begin(), level.begin() + level.size() / 2); }},
      {"nomodel.bsp", [&] { irrtest::Bytes b = level; put32(b, 12 + 7 * 8, 0); return b; }},
      {"facevertices.bsp", [&] { irrtest::Bytes b = level; put32(b, lumpOffset(13) + 16, 400); return b; }},
      {"meshvertex.bsp", [&] { irrtest::Bytes b = level; put32(b, lumpOffset(11) + 8, 77); return b; }},
      {"modelfaces.bsp", [&] { irrtest::Bytes b = level; put32(b, lumpOffset(7) + 28, 5); return b; }},
  };
  // Each case is written under its own name and loaded by full path; each must give null.
  // SCOPED_TRACE names the failing case.
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.sName);
    irrtest::WriteFile(Scratch(c.sName), c.make());
    EXPECT_EQ(nullptr, m_pEngine->LoadMesh(Scratch(c.sName)));
  }
  // Inside an archive as well.
  irrtest::Bytes damaged = level;
  // The same face change as facevertices.bsp, but packed in a zip archive, so the archive path is
  // checked too.
  put32(damaged, lumpOffset(13) + 16, 400);
  irrtest::WriteFile(Scratch("broken.pk3"), irrtest::MakeZip({{"broken.bsp", damaged}}));
  EXPECT_EQ(nullptr, m_pEngine->LoadMesh(Scratch("broken.pk3")));
  // The sound originals load.
  irrtest::WriteFile(Scratch("sound.md2"), md2);
  // The unchanged sources show the refusals come from the changes, not from the generators.
  irrtest::WriteFile(Scratch("wall.tga"), irrtest::MakeTGA(1, 2, 3));
  irrtest::WriteFile(Scratch("sound.pk3"), irrtest::MakeZip({{"wall.tga", irrtest::MakeTGA(1, 2, 3)}, {"sound.bsp", level}}));
  // The upper-case name still finds the lower-case file.
  EXPECT_NE(nullptr, m_pEngine->LoadMesh(Scratch("SOUND.MD2")));  // in any case, as on Windows
  EXPECT_NE(nullptr, m_pEngine->LoadMesh(Scratch("sound.pk3")));
}

// --- scene nodes --------------------------------------------------------------------------------

TEST_F(IrrlichtTest, TurnsWrapAt360) {
  // Point lights serve as plain scene nodes for the node tests.
  vel::ILight* pNode = m_pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 10);
  // 400 wraps to 400 - 360 = 40.
  pNode->TurnY(400.0f);
  irr::scene::ISceneNode* pIrr = static_cast<vel::CIrrlichtLight*>(pNode)->GetIrrlichtNode();
  EXPECT_FLOAT_EQ(40.0f, pIrr->getRotation().Y);
  // A negative turn stays negative: only values past 360 are brought back.
  pNode->TurnX(-30.0f);
  EXPECT_FLOAT_EQ(-30.0f, pIrr->getRotation().X);
  // ClearRotation zeroes all three axes.
  pNode->ClearRotation();
  EXPECT_EQ(irr::core::vector3df(0, 0, 0), pIrr->getRotation());
}

TEST_F(IrrlichtTest, WorldPositionsGoThroughTheParent) {
  vel::ILight* pParent = m_pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 10);
  vel::ILight* pChild = m_pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 10);
  ASSERT_TRUE(pChild->SetParent(pParent));
  // The parent moves after the child was attached, and nothing was drawn since.
  pParent->AssignPosition(2.0f, 0.0f, 0.0f);
  // The child's local X is the world target minus the parent's current position, 5 - 2 = 3. It has
  // to be worked out from the parent as it is now, because Irrlicht refreshes absolute transforms
  // only when drawing.
  pChild->SetWorldX(5.0f);
  EXPECT_FLOAT_EQ(3.0f, pChild->PositionX());
  EXPECT_FLOAT_EQ(5.0f, pChild->GetWorldX());

  // A turned and scaled parent: the node still lands on the asked world point.
  pParent->TurnY(90.0f);
  pParent->MultiplyScale(2.0f);
  // The parent is now turned and doubled, so the world point must pass through the inverse of its
  // whole transform, not just a subtracted offset.
  pChild->SetWorldPosition(4.0f, 6.0f, -8.0f);
  EXPECT_NEAR(4.0f, pChild->GetWorldX(), 1e-4f);
  EXPECT_NEAR(6.0f, pChild->GetWorldY(), 1e-4f);
  EXPECT_NEAR(-8.0f, pChild->GetWorldZ(), 1e-4f);

  // Without a parent, local and world coordinates coincide.
  ASSERT_TRUE(pChild->ClearParent());
  pChild->SetWorldZ(1.0f);
  EXPECT_FLOAT_EQ(1.0f, pChild->PositionZ());
}

TEST_F(IrrlichtTest, ParentingRefusesStrangersAndLoops) {
  vel::ILight* pA = m_pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 10);
  vel::ILight* pB = m_pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 10);
  vel::ILight* pC = m_pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 10);
  // Null, the node itself and a parent that would close a loop (A under C under B under A) are all
  // refused.
  EXPECT_FALSE(pA->SetParent(nullptr));
  EXPECT_FALSE(pA->SetParent(pA));
  ASSERT_TRUE(pB->SetParent(pA));
  ASSERT_TRUE(pC->SetParent(pB));
  EXPECT_FALSE(pA->SetParent(pC));
  // After the refusals A is still attached to the scene root.
  EXPECT_EQ(m_pSceneManager->getRootSceneNode(), static_cast<vel::CIrrlichtLight*>(pA)->GetIrrlichtNode()->getParent());
}

TEST_F(IrrlichtTest, MovesScalesAndMatricesFollowIrrlichtsNode) {
  vel::ILight* pNode = m_pEngine->CreatePointLight(1, 2, 3, 1, 1, 1, 10);
  // (1,2,3) + (1,1,1) = (2,3,4), then Z - 3 gives (2,3,1).
  pNode->Translate(1, 1, 1);
  pNode->TranslateZ(-3);
  EXPECT_EQ(2.0f, pNode->PositionX());
  EXPECT_EQ(3.0f, pNode->PositionY());
  EXPECT_EQ(1.0f, pNode->PositionZ());

  // Along its own axes: turned a quarter about Y, its Z axis is the world's X.
  pNode->AssignPosition(0, 0, 0);
  pNode->TurnY(90.0f);
  // After a quarter turn about Y, a move of 5 along the local Z lands on the world's X.
  pNode->TranslateLocalZ(5.0f);
  EXPECT_NEAR(5.0f, pNode->PositionX(), 1e-4f);
  EXPECT_NEAR(0.0f, pNode->PositionZ(), 1e-4f);

  // Scales multiply: 2 on every axis, then Y times 3, gives (2, 6, 2).
  pNode->MultiplyScale(2.0f);
  pNode->MultiplyScaleY(3.0f);
  irr::scene::ISceneNode* pIrr = static_cast<vel::CIrrlichtLight*>(pNode)->GetIrrlichtNode();
  EXPECT_EQ(irr::core::vector3df(2, 6, 2), pIrr->getScale());

  float afMatrix[16];
  // The copy follows Irrlicht's matrix layout: element 12 holds the X translation, and element 5
  // the length of the Y axis.
  pNode->CopyMatrixTo(afMatrix);
  EXPECT_NEAR(5.0f, afMatrix[12], 1e-4f);
  EXPECT_NEAR(6.0f, afMatrix[5], 1e-4f);  // the Y axis, scaled

  // Copied back: position and turn are taken, the scale is not.
  vel::ILight* pOther = m_pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 10);
  // Only translation and rotation are taken from the matrix; the scale of the copy stays (1, 1,
  // 1).
  pOther->CopyMatrixFrom(afMatrix);
  irr::scene::ISceneNode* pOtherIrr = static_cast<vel::CIrrlichtLight*>(pOther)->GetIrrlichtNode();
  EXPECT_NEAR(5.0f, pOther->PositionX(), 1e-4f);
  EXPECT_NEAR(90.0f, pOtherIrr->getRotation().Y, 1e-3f);
  EXPECT_EQ(irr::core::vector3df(1, 1, 1), pOtherIrr->getScale());
  // ClearScale returns the scale to one.
  pNode->ClearScale();
  EXPECT_EQ(irr::core::vector3df(1, 1, 1), pIrr->getScale());

  // Facing a point straight along +X from the origin.
  pOther->AssignPosition(0, 0, 0);
  // After FacePoint, the node's local +Z maps onto the direction of the point, here +X.
  pOther->FacePoint(10, 0, 0);
  irr::core::vector3df forward(0, 0, 1);
  pOtherIrr->getRelativeTransformation().rotateVect(forward);
  EXPECT_TRUE(forward.equals(irr::core::vector3df(1, 0, 0), 1e-4f));
  // With no direction to the point, the previous orientation stays.
  pOther->FacePoint(0, 0, 0);  // its own place: the orientation stays
  forward.set(0, 0, 1);
  pOtherIrr->getRelativeTransformation().rotateVect(forward);
  EXPECT_TRUE(forward.equals(irr::core::vector3df(1, 0, 0), 1e-4f));
}

// --- cameras and lights -------------------------------------------------------------------------

TEST_F(IrrlichtTest, StillCamerasLookAlongTheirOwnAxisFromTheNextFrame) {
  // A still camera starting at (0, 0, -50).
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -50);
  ASSERT_NE(nullptr, pCamera);
  auto* pIrr = static_cast<vel::CIrrlichtCamera*>(pCamera);
  irr::scene::ICameraSceneNode* pNode = pIrr->GetCameraNode();
  EXPECT_EQ(vel::kStillCamera, pCamera->GetCameraKind());
  // The target is set when the camera is created.
  EXPECT_EQ(irr::core::vector3df(0, 0, 50), pNode->getTarget());
  EXPECT_FLOAT_EQ(0.923970580f, pNode->getFOV());

  pCamera->TurnY(90.0f);
  // 90 + 360 = 450; camera turns are not wrapped.
  pCamera->TurnY(360.0f);  // no wrapping for cameras
  EXPECT_FLOAT_EQ(450.0f, pIrr->GetRotation().Y);
  // The target is recomputed only during DrawScene: one unit along the turned local Z from (0, 0,
  // -50), which gives (1, 0, -50).
  m_pEngine->DrawScene(nullptr);
  EXPECT_TRUE(pNode->getTarget().equals(irr::core::vector3df(1, 0, -50), 1e-4f));

  pCamera->TranslateLocalZ(10.0f);  // along its own Z, which is now the world's X
  EXPECT_NEAR(10.0f, pCamera->PositionX(), 1e-4f);

  // From x = 10 the point lies straight along +Z, so after the next draw the target is one unit
  // ahead at (10, 0, -49) and the up vector stays +Y.
  pCamera->FacePoint(10, 0, 100);
  m_pEngine->DrawScene(nullptr);
  EXPECT_TRUE(pNode->getTarget().equals(irr::core::vector3df(10, 0, -49), 1e-4f));
  EXPECT_TRUE(pNode->getUpVector().equals(irr::core::vector3df(0, 1, 0), 1e-4f));

  // Near and far planes go straight to the Irrlicht camera node.
  pCamera->SetNearPlane(2.0f);
  pCamera->SetFarPlane(500.0f);
  EXPECT_EQ(2.0f, pNode->getNearValue());
  EXPECT_EQ(500.0f, pNode->getFarValue());
}

TEST_F(IrrlichtTest, CapturedCursorIsHiddenAtTheCentreUntilReleased) {
  vel::CIrrlichtEventReceiver& receiver = m_pEngine->GetEventReceiver();
  irr::gui::ICursorControl* pCursor = m_pEngine->GetDevice()->getCursorControl();
  // The cursor position before capture, which release must bring back.
  pCursor->setPosition(10, 20);
  m_pEngine->CaptureCursor();
  EXPECT_TRUE(receiver.IsCaptured());
  EXPECT_FALSE(pCursor->isVisible());
  // While captured, the reported cursor is the window's centre, kWidth / 2 by kHeight / 2.
  EXPECT_EQ(kWidth / 2, m_pEngine->GetCursorX());
  EXPECT_EQ(kHeight / 2, m_pEngine->GetCursorY());
  m_pEngine->CaptureCursor();  // a second capture changes nothing
  m_pEngine->ReleaseCursor();
  EXPECT_FALSE(receiver.IsCaptured());
  EXPECT_TRUE(pCursor->isVisible());
  // Release restores (10, 20). If the second capture had stored the centre, release would go back
  // to the centre instead.
  EXPECT_EQ(irr::core::position2d<irr::s32>(10, 20), pCursor->getPosition());
}

TEST_F(IrrlichtTest, FlyingAndOrbitCamerasStartWhereAsked) {
  // Flying and orbit kinds each get exactly one animator on their node and start at the asked
  // position.
  for (int iKind : {vel::kFlyingCamera, vel::kOrbitCamera}) {
    vel::ICamera* pCamera = m_pEngine->CreateCamera(iKind, 1, 2, 3);
    ASSERT_NE(nullptr, pCamera);
    EXPECT_EQ(iKind, pCamera->GetCameraKind());
    EXPECT_EQ(1.0f, pCamera->PositionX());
    EXPECT_EQ(3.0f, pCamera->PositionZ());
    EXPECT_EQ(1u, static_cast<vel::CIrrlichtCamera*>(pCamera)->GetIrrlichtNode()->getAnimators().size());
  }
}

TEST_F(IrrlichtTest, LightsCarryTheirColourRadiusAndSwitch) {
  // The one colour fills both the specular and the diffuse parts of the light data.
  vel::ILight* pLight = m_pEngine->CreatePointLight(1, 2, 3, 0.5f, 0.25f, 1.0f, 40.0f);
  ASSERT_NE(nullptr, pLight);
  irr::scene::ILightSceneNode* pNode = static_cast<vel::CIrrlichtLight*>(pLight)->GetLightNode();
  EXPECT_EQ(vel::kPointLight, pLight->GetLightKind());
  // Colours are compared after conversion to 8-bit SColor.
  EXPECT_EQ(irr::video::SColorf(0.5f, 0.25f, 1.0f).toSColor(), pNode->getLightData().SpecularColor.toSColor());
  EXPECT_EQ(irr::video::SColorf(0.5f, 0.25f, 1.0f).toSColor(), pNode->getLightData().DiffuseColor.toSColor());
  pLight->SetLightColour(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(irr::video::SColorf(1, 0, 0).toSColor(), pNode->getLightData().DiffuseColor.toSColor());
  EXPECT_EQ(irr::video::SColorf(1, 0, 0).toSColor(), pNode->getLightData().SpecularColor.toSColor());
  // SetLightRadius goes straight to the node.
  pLight->SetLightRadius(80.0f);
  EXPECT_EQ(80.0f, pNode->getRadius());
  // Switching the light off hides its node.
  pLight->SetLightOption(false);
  EXPECT_FALSE(pNode->isVisible());
  // The ambient light is set on the scene manager.
  m_pEngine->SetAmbientLight(0.1f, 0.2f, 0.3f);
  EXPECT_EQ(irr::video::SColorf(0.1f, 0.2f, 0.3f).toSColor(), m_pSceneManager->getAmbientLight().toSColor());
}

// --- text and screenshots -----------------------------------------------------------------------

TEST_F(IrrlichtTest, TextIsMeasuredWithTheFontAndDrawnByTheNextFrame) {
  vel::IFont* pFont = m_pEngine->GetBuiltInFont();
  irr::gui::IGUIFont* pIrrFont = static_cast<vel::CIrrlichtFont*>(pFont)->GetIrrlichtFont();
  // The engine's size must equal Irrlicht's own measure of the same text as a wide string.
  const irr::core::dimension2d<irr::u32> size = pIrrFont->getDimension(L"Shots Fired:");
  EXPECT_EQ(int(size.Height), pFont->TextPixelHeight("Shots Fired:"));
  EXPECT_EQ(int(size.Width), pFont->TextPixelWidth("Shots Fired:"));
  EXPECT_GT(pFont->TextPixelWidth("Shots Fired: 12"), pFont->TextPixelWidth("Shots"));

  // PrintText only queues the text; nothing is drawn yet.
  pFont->PrintText("You won!", 160, 120, 0xFFFF0000u, vel::kAlignCentre, vel::kAlignMiddle);
  pFont->PrintText("You won!", 0, 0, 0xFF0000FFu, vel::kAlignLeft, vel::kAlignTop);
  EXPECT_EQ(2u, static_cast<vel::CIrrlichtFont*>(pFont)->GetQueue().size());
  // DrawScene draws the queued text and empties the queue.
  m_pEngine->DrawScene(nullptr);
  EXPECT_TRUE(static_cast<vel::CIrrlichtFont*>(pFont)->GetQueue().empty());

  // An alignment beyond the three raises through DrawScene, and does not stay queued.
  pFont->PrintText("x", 0, 0, 0xFFFFFFFFu, 7, vel::kAlignTop);
  // The bad alignment is found when drawing, so DrawScene throws, naming itself in the call stack.
  const vel::CVelaException e = Catch([&] { m_pEngine->DrawScene(nullptr); });
  EXPECT_EQ("Invalid horizontal alignment", e.GetMessage());
  EXPECT_EQ("CIrrlichtEngine::DrawScene<-", e.GetCallStack());
  // The queue is emptied even though drawing threw, so the bad entry does not raise again on the
  // next frame.
  EXPECT_TRUE(static_cast<vel::CIrrlichtFont*>(pFont)->GetQueue().empty());
  pFont->PrintText("x", 0, 0, 0xFFFFFFFFu, vel::kAlignLeft, 3);
  EXPECT_EQ("Invalid vertical alignment", Catch([&] { m_pEngine->DrawScene(nullptr); }).GetMessage());
}

// Uses the screenshot fixture and reads the saved image back to check pixels.
TEST_F(IrrlichtScreenshotTest, ShowsTheFrameWithItsText) {
  irrtest::WriteFile(Scratch("worm.md2"), irrtest::MakeMD2(kTriangle));
  m_pEngine->LoadMesh(Scratch("worm.md2"))->SpawnModel(0, 0, 0);
  m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -100);
  // The first DrawScene renders the model and camera; the text queued afterwards needs the second
  // one.
  m_pEngine->DrawScene(nullptr);
  // A block of the built-in font's text in white, right-aligned to the window's edge.
  m_pEngine->GetBuiltInFont()->PrintText("WWWWWWWW", kWidth, 0, 0xFFFFFFFFu, vel::kAlignRight, vel::kAlignTop);
  m_pEngine->DrawScene(nullptr);
  const std::string sFile = Scratch("shot.png");
  ASSERT_TRUE(m_pEngine->SaveScreenshot(sFile));

  // The PNG is read back through the driver, which hands out an image the test must drop.
  irr::video::IImage* pImage = m_pDriver->createImageFromFile(sFile.c_str());
  ASSERT_NE(nullptr, pImage);
  EXPECT_EQ(irr::core::dimension2d<irr::u32>(kWidth, kHeight), pImage->getDimension());
  // The background is the frame's clear colour; the text's corner has white in it.
  const irr::video::SColor background = pImage->getPixel(5, kHeight - 5);
  // The pixel near the bottom-left corner, far from the text, must be the clear colour, grey 200
  // on each channel.
  EXPECT_EQ(200u, background.getRed());
  EXPECT_EQ(200u, background.getGreen());
  EXPECT_EQ(200u, background.getBlue());
  const int iTextWidth = m_pEngine->GetBuiltInFont()->TextPixelWidth("WWWWWWWW");
  const int iTextHeight = m_pEngine->GetBuiltInFont()->TextPixelHeight("WWWWWWWW");
  int iWhite = 0;
  for (int y = 0; y < iTextHeight; ++y) {
    // Scans the text's rectangle: a full text width back from the right edge, and one text height
    // from the top.
    for (int x = kWidth - iTextWidth; x < kWidth; ++x) {
      const irr::video::SColor pixel = pImage->getPixel(x, y);
      if (pixel.getRed() > 240 && pixel.getGreen() > 240 && pixel.getBlue() > 240) ++iWhite;
    }
  }
  // More than 20 pixels above 240 on every channel must be there, so the text was drawn.
  EXPECT_GT(iWhite, 20);
  pImage->drop();
  // A path into a folder that does not exist makes SaveScreenshot return false.
  EXPECT_FALSE(m_pEngine->SaveScreenshot(Scratch("no/such/folder/shot.png")));
}

// --- removal ------------------------------------------------------------------------------------

TEST_F(IrrlichtTest, RemovalOfNullAndUnknownObjectsRaises) {
  struct SCase {
    std::function<void()> fn;
    const char* sMessage;
    const char* sCallStack;
  };
  irrtest::WriteFile(Scratch("worm.md2"), irrtest::MakeMD2(kTriangle));
  vel::IMesh* pMesh = m_pEngine->LoadMesh(Scratch("worm.md2"));
  vel::IMesh* pOtherMesh = m_pEngine->LoadMesh(Scratch("worm.md2"));
  vel::IModel* pOthersModel = pOtherMesh->SpawnModel(0, 0, 0);
  // The stranger wraps the same Irrlicht mesh but was never loaded through the engine, so removing
  // it gives "Mesh not found".
  vel::CIrrlichtMesh stranger(m_pDriver, m_pSceneManager,
                              static_cast<vel::CIrrlichtMesh*>(pMesh)->GetIrrlichtMesh(), "worm", "");
  // A font the engine never created, over the GUI's built-in font, for the "Font not found" case.
  vel::CIrrlichtFont strangeFont(m_pEngine->GetDevice()->getGUIEnvironment()->getBuiltInFont());

  // Errors from the engine's Remove methods carry that method in the call stack; DestroyModel
  // errors carry an empty one.
  const SCase aCases[] = {
      {[&] { m_pEngine->RemoveMesh(nullptr); }, "Attempt to remove null mesh", "CIrrlichtEngine::RemoveMesh<-"},
      {[&] { m_pEngine->RemoveMesh(&stranger); }, "Mesh not found", "CIrrlichtEngine::RemoveMesh<-"},
      {[&] { m_pEngine->RemoveCamera(nullptr); }, "Attempt to remove null camera", "CIrrlichtEngine::RemoveCamera<-"},
      {[&] { m_pEngine->RemoveLight(nullptr); }, "Attempt to remove null light", "CIrrlichtEngine::RemoveLight<-"},
      {[&] { m_pEngine->RemoveFont(nullptr); }, "Attempt to remove null font", "CIrrlichtEngine::RemoveFont<-"},
      {[&] { m_pEngine->RemoveFont(&strangeFont); }, "Font not found", "CIrrlichtEngine::RemoveFont<-"},
      {[&] { pMesh->DestroyModel(nullptr); }, "Attempt to remove null model", ""},
      {[&] { pMesh->DestroyModel(pOthersModel); }, "Model not found", ""},
  };
  // Each case must throw exactly its message and call stack.
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.sMessage);
    const vel::CVelaException e = Catch(c.fn);
    EXPECT_EQ(c.sMessage, e.GetMessage());
    EXPECT_EQ(c.sCallStack, e.GetCallStack());
  }

  // Objects of this engine that were removed already are not found again.
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0);
  vel::ILight* pLight = m_pEngine->CreatePointLight(0, 0, 0, 1, 1, 1, 1);
  vel::ICamera* pKeptCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0);
  // After removal the same pointers are no longer known to the engine.
  m_pEngine->RemoveCamera(pCamera);
  m_pEngine->RemoveLight(pLight);
  EXPECT_EQ("Camera not found", Catch([&] { m_pEngine->RemoveCamera(pCamera); }).GetMessage());
  EXPECT_EQ("Light not found", Catch([&] { m_pEngine->RemoveLight(pLight); }).GetMessage());
  // The kept camera is still known to the engine, so removing it does not throw.
  m_pEngine->RemoveCamera(pKeptCamera);
}

TEST_F(IrrlichtTest, RemovingAModelKeepsWhatWasAttachedToItInTheScene) {
  irrtest::WriteFile(Scratch("worm.md2"), irrtest::MakeMD2(kTriangle));
  vel::IMesh* pMesh = m_pEngine->LoadMesh(Scratch("worm.md2"));
  vel::IModel* pFirst = pMesh->SpawnModel(10, 0, 0);
  pMesh->SpawnModel(20, 0, 0);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 5, 0);
  // The camera hangs under the first model, not under the root.
  ASSERT_TRUE(pCamera->SetParent(pFirst));
  irr::scene::ISceneNode* pRoot = m_pSceneManager->getRootSceneNode();
  const irr::u32 iRootChildren = pRoot->getChildren().size();  // two models, the camera is below one

  // Destroying the model moves the camera up to the root, not away with the model.
  pMesh->DestroyModel(pFirst);
  irr::scene::ISceneNode* pCameraNode = static_cast<vel::CIrrlichtCamera*>(pCamera)->GetIrrlichtNode();
  EXPECT_EQ(pRoot, pCameraNode->getParent());
  // The child count is unchanged: one model less, the camera more.
  EXPECT_EQ(iRootChildren, pRoot->getChildren().size());  // one model less, the camera more
  // The mesh keeps only the model it still owns.
  EXPECT_EQ(1u, static_cast<vel::CIrrlichtMesh*>(pMesh)->GetModels().size());

  // Removing the mesh removes its models; the camera stays.
  m_pEngine->RemoveMesh(pMesh);
  // Only the camera is left under the root.
  EXPECT_EQ(1u, pRoot->getChildren().size());
  m_pEngine->RemoveCamera(pCamera);
  EXPECT_EQ(0u, pRoot->getChildren().size());
}

TEST_F(IrrlichtTest, RemovingTheBuiltInFontLeavesNoDanglingFont) {
  // Removing the built-in font clears the engine's pointer to it, and the following DrawScene must
  // not use it.
  m_pEngine->RemoveFont(m_pEngine->GetBuiltInFont());
  EXPECT_EQ(nullptr, m_pEngine->GetBuiltInFont());
  m_pEngine->DrawScene(nullptr);
}

// --- refused operations -------------------------------------------------------------------------

class IrrlichtRefusalDeathTest : public IrrlichtTest {};

// Each refusal prints "Vela-Engine Error", a newline and its message, then ends the process with
// exit code 255. EXPECT_EXIT runs each case in a child process and matches the expected text as a
// regular expression against the child's standard error.
TEST_F(IrrlichtRefusalDeathTest, UnsupportedOperationsShowTheirMessageAndEndTheProgram) {
  struct SCase {
    const char* sName;
    // Every case takes the same four objects and uses only the one it needs.
    std::function<void(vel::CIrrlichtEngine*, vel::IMesh*, vel::IModel*, vel::ICamera*)> fn;
    const char* sMessage;
  };
  const SCase aCases[] = {
      {"StartFullscreen", [](auto* e, auto*, auto*, auto*) { e->StartFullscreen(640, 480); },
       "Fullscreen not supported for Irrlicht devices"},
      {"CreateSprite", [](auto* e, auto*, auto*, auto*) { e->CreateSprite("a.png", 0, 0, 0); },
       "Sprites are not supported for Irrlicht devices"},
      {"RemoveSprite", [](auto* e, auto*, auto*, auto*) { e->RemoveSprite(nullptr); },
       "Sprites are not supported for Irrlicht devices"},
      {"WasAnyKeyPressed", [](auto* e, auto*, auto*, auto*) { e->WasAnyKeyPressed(); },
       "AnyKey is not supported for Irrlicht devices"},
      {"IsAnyKeyDown", [](auto* e, auto*, auto*, auto*) { e->IsAnyKeyDown(); },
       "AnyKey is not supported for Irrlicht devices"},
      {"CreateCamera", [](auto* e, auto*, auto*, auto*) { e->CreateCamera(3, 0, 0, 0); }, "Invalid camera type"},
      {"TurnLocalY", [](auto*, auto*, auto* m, auto*) { m->TurnLocalY(10); },
       "Local rotation is not supported for Irrlicht devices"},
      {"MeshCountSubNodes", [](auto*, auto* mesh, auto*, auto*) { mesh->CountSubNodes(); },
       "Sub-nodes not supported for Irrlicht devices"},
      {"ModelGetSubNode", [](auto*, auto*, auto* m, auto*) { m->GetSubNode(0); },
       "Sub-nodes not supported for Irrlicht devices"},
      {"SetTravelSpeed", [](auto*, auto*, auto*, auto* c) { c->SetTravelSpeed(5); },
       "Camera speed adjustment is not supported for Irrlicht devices"},
      {"GetTurnSpeed", [](auto*, auto*, auto*, auto* c) { c->GetTurnSpeed(); },
       "Camera speed adjustment is not supported for Irrlicht devices"},
  };
  // The mesh, model and camera are made before the cases run, so each case has an object to call
  // on.
  irrtest::WriteFile(Scratch("worm.md2"), irrtest::MakeMD2(kTriangle));
  vel::IMesh* pMesh = m_pEngine->LoadMesh(Scratch("worm.md2"));
  ASSERT_NE(nullptr, pMesh);
  vel::IModel* pModel = pMesh->SpawnModel(0, 0, 0);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0);
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.sName);
    // The expected text is the fixed heading followed by the case's own message.
    EXPECT_EXIT(c.fn(m_pEngine, pMesh, pModel, pCamera), ::testing::ExitedWithCode(255),
                std::string("Vela-Engine Error\n") + c.sMessage);
  }
}

} // namespace
