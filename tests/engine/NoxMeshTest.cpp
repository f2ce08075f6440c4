// Meshes and models of the core back end through the interface: loading, groups, removal, the
// triangle and vertex walks, model parts, skins, the refused operations, and a whole frame read
// back from an offscreen window.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "CNoxMesh.h"
#include "CNoxModel.h"
#include "CBufferManager.h"
#include "CRenderDevice.h"
#include "CRenderDeviceDX.h"
#include "CRenderManager.h"
#include "CResourceManager.h"
#include "CTextureManager.h"
#include "EngineFixture.h"
#include "IBufferManager.h"
#include "TestSupport.h"

namespace {

const uint32_t kBackground = 0xC0C0C0;

// A square of side 2 about the origin of its frame, in the XY plane, facing -Z (clockwise as a
// camera on -Z sees it), covered by one picture; no normals, so it is drawn unlit.
std::string SquareMesh(const std::string& sName, const std::string& sTexture, float fCentreX = 0.0f) {
  std::ostringstream s;
  const float l = fCentreX - 1.0f, r = fCentreX + 1.0f;
  s << "Mesh " << sName << " {\n 4;\n " << l << ";1;0;, " << r << ";1;0;, " << r << ";-1;0;, " << l << ";-1;0;;\n"
    << " 1;\n 4;0,1,2,3;;\n"
    << " MeshTextureCoords {\n  4;\n  0;0;, 1;0;, 1;1;, 0;1;;\n }\n"
    << " MeshMaterialList {\n  1;\n  1;\n  0;\n"
    << "  Material {\n   1;1;1;1;;\n   20;\n   0;0;0;;\n   0;0;0;;\n"
    << "   TextureFilename {\n    \"" << sTexture << "\";\n   }\n  }\n }\n}\n";
  return s.str();
}

std::string FrameMatrix(float x, float y, float z) {
  std::ostringstream s;
  s << " FrameTransformMatrix {\n  1,0,0,0, 0,1,0,0, 0,0,1,0, " << x << "," << y << "," << z << ",1;;\n }\n";
  return s.str();
}

const char kXHeader[] = "xof 0303txt 0032\n";

class NoxMeshTest : public EngineTest {
protected:
  // Pictures and models in the scratch folder, which becomes a media folder: "Flat.x" is one red
  // square with one node; "Arm.x" is a red square at the root and a blue one on a part 4 units
  // to the right (two nodes).
  void StartWithMedia(int iKind = vel::kNoxEngine, int iWidth = 320, int iHeight = 240) {
    Start(iKind, iWidth, iHeight);
    WritePicture("red.png", 8, 8, [](int, int) { return 0xFF0000u; });
    WritePicture("blue.png", 8, 8, [](int, int) { return 0x0000FFu; });
    WritePicture("green.png", 8, 8, [](int, int) { return 0x00FF00u; });
    WriteText("Flat.x", std::string(kXHeader) + SquareMesh("Flat", "red.png"));
    WriteText("Arm.x", std::string(kXHeader) + SquareMesh("Body", "red.png") + "Frame Arm {\n" +
                           FrameMatrix(4, 0, 0) + SquareMesh("Hand", "blue.png") + "}\n");
    WriteText("NotX.x", "just some text\n");
    m_pEngine->AddMediaFolder(m_Folder.string());
  }

  void WriteText(const std::string& sName, const std::string& sText) const {
    std::ofstream(PathOf(sName), std::ios::binary) << sText;
  }

  vel::IMesh* Load(const std::string& sFile) {
    vel::IMesh* pMesh = m_pEngine->LoadMesh(sFile);
    EXPECT_NE(nullptr, pMesh) << sFile;
    return pMesh;
  }

  // Where a world point at depth z in front of a camera at the origin looking along +Z lands in
  // a viewport iWidth x iHeight: the engine's cameras see 0.924 radians across the shorter side.
  static int ScreenX(float x, float z, int iWidth, int iHeight) {
    return int(std::lround(iWidth / 2.0 + x / z / std::tan(0.92399794 / 2.0) * (std::min(iWidth, iHeight) / 2.0)));
  }
  static int ScreenY(float y, float z, int iWidth, int iHeight) {
    return int(std::lround(iHeight / 2.0 - y / z / std::tan(0.92399794 / 2.0) * (std::min(iWidth, iHeight) / 2.0)));
  }
};

struct SMatrix {
  float e[16];
};

SMatrix MatrixOf(vel::ISceneNode* pNode) {
  SMatrix m;
  pNode->CopyMatrixTo(m.e);
  return m;
}

bool SameMatrix(const SMatrix& a, const SMatrix& b) {
  for (int i = 0; i < 16; ++i) {
    if (std::fabs(a.e[i] - b.e[i]) > 1e-4f) return false;
  }
  return true;
}

} // namespace

// --- loading ------------------------------------------------------------------------------------

TEST_F(NoxMeshTest, EachLoadHasAGroupOfItsOwnAndFailedLoadsTakeNone) {
  StartWithMedia();
  EXPECT_EQ(nullptr, m_pEngine->LoadMesh("Missing.x"));
  EXPECT_EQ(nullptr, m_pEngine->LoadMesh("NotX.x"));
  EXPECT_EQ(0, Nox()->GetNextMeshGroup());

  vel::IMesh* pFirst = Load("Flat.x");
  vel::IMesh* pSecond = Load("Flat.x");
  EXPECT_NE(pFirst, pSecond) << "a second load of the file is a mesh of its own";
  EXPECT_EQ(2, Nox()->GetNextMeshGroup());
  const auto* pCoreFirst = dynamic_cast<vel::CNoxMesh*>(pFirst)->GetCoreMesh();
  const auto* pCoreSecond = dynamic_cast<vel::CNoxMesh*>(pSecond)->GetCoreMesh();
  EXPECT_NE(pCoreFirst, pCoreSecond);
  EXPECT_EQ(0u, pCoreFirst->GetResourceSpec()->group);
  EXPECT_EQ(1u, pCoreSecond->GetResourceSpec()->group);

  // A mesh whose device storage cannot be made is not handed out.
  d3d9sim::FailNext(d3d9sim::ECall::kCreateVertexBuffer, E_OUTOFMEMORY);
  EXPECT_EQ(nullptr, m_pEngine->LoadMesh("Arm.x"));
  EXPECT_EQ(2u, Nox()->GetMeshes().size());
  EXPECT_NE(nullptr, m_pEngine->LoadMesh("Arm.x")) << "and a later load of the file works";
}

TEST_F(NoxMeshTest, WalksAndCountsComeFromTheCoreMesh) {
  StartWithMedia();
  vel::IMesh* pMesh = Load("Arm.x");
  ASSERT_NE(nullptr, pMesh);
  EXPECT_EQ(4, pMesh->CountTriangles()) << "two squares of two triangles";
  EXPECT_EQ(8, pMesh->CountVertices());
  EXPECT_EQ(2, pMesh->CountSubNodes());

  // The walks give positions in each square's own frame; every corner is one of the squares'.
  int iTriangles = 0;
  nox::CVector3 a, b, c;
  pMesh->StartTriangleWalk();
  while (pMesh->NextTriangle(&a, &b, &c)) {
    ++iTriangles;
    for (const nox::CVector3* p : {&a, &b, &c}) {
      EXPECT_FLOAT_EQ(1.0f, std::fabs(p->x));
      EXPECT_FLOAT_EQ(1.0f, std::fabs(p->y));
      EXPECT_FLOAT_EQ(0.0f, p->z);
    }
  }
  pMesh->EndTriangleWalk();
  EXPECT_EQ(4, iTriangles);
  EXPECT_FALSE(pMesh->NextTriangle(&a, &b, &c)) << "the walk stays over until it starts again";

  int iVertices = 0;
  pMesh->StartVertexWalk();
  while (pMesh->NextVertex(&a)) ++iVertices;
  pMesh->EndVertexWalk();
  EXPECT_EQ(8, iVertices);
}

// --- removal ------------------------------------------------------------------------------------

TEST_F(NoxMeshTest, RemovalOfMeshesAndModels) {
  StartWithMedia();
  vel::IMesh* pMesh = Load("Flat.x");
  vel::IMesh* pOtherMesh = Load("Flat.x");
  ASSERT_NE(nullptr, pMesh);
  vel::IModel* pModel = pMesh->SpawnModel(0, 0, 0);
  vel::IModel* pOtherModel = pOtherMesh->SpawnModel(0, 0, 0);
  ASSERT_NE(nullptr, pModel);
  EXPECT_EQ(pMesh, pModel->GetOwnerMesh());

  EXPECT_VELA(m_pEngine->RemoveMesh(nullptr), "Attempt to remove null mesh");
  EXPECT_EQ("CNoxEngine::RemoveMesh<-", caught.GetCallStack());
  vel::I3DEngine* pOther = vel::New3DEngine(vel::kNoxEngine);
  EXPECT_VELA(pOther->RemoveMesh(pMesh), "Mesh not found");
  pOther->Delete();

  // A model's own mesh destroys it; no other mesh knows it.
  EXPECT_VELA(pMesh->DestroyModel(nullptr), "Attempt to remove null model");
  EXPECT_EQ("", caught.GetCallStack());
  EXPECT_VELA(pMesh->DestroyModel(pOtherModel), "Model not found");
  pMesh->DestroyModel(pModel);
  EXPECT_VELA(pMesh->DestroyModel(pModel), "Model not found");

  // A mesh goes with its models, oldest first; a camera hung on one of them stays in the scene.
  std::vector<vel::IModel*> models;
  for (int i = 0; i < 3; ++i) models.push_back(pMesh->SpawnModel(float(i), 0, 0));
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -5);
  ASSERT_TRUE(pCamera->SetParent(models[2]));
  const auto& modelList = dynamic_cast<vel::CNoxMesh*>(pMesh)->GetModels();
  ASSERT_EQ(3u, modelList.size());
  EXPECT_EQ(models[0], static_cast<vel::IModel*>(modelList.front()));
  m_pEngine->RemoveMesh(pMesh);
  EXPECT_VELA(m_pEngine->RemoveMesh(pMesh), "Mesh not found");
  EXPECT_EQ(1u, Nox()->GetMeshes().size());
  EXPECT_FLOAT_EQ(-5.0f, pCamera->GetWorldZ());
  EXPECT_FLOAT_EQ(0.0f, pCamera->GetWorldX()) << "its place relative to the model is now its world place";
  m_pEngine->DrawScene(pCamera);
}

// What the core holds for meshes, counted: after a mesh and its models are gone, none of it may
// stay behind, or a game that loads and drops meshes grows without end (and every frame walks
// the buckets of meshes long gone).
struct SHeld {
  size_t buckets, keyedBuckets, processes, rootBuffers, surfaces, textures, meshes;
  ULONG deviceObjects;  // what holds a reference on the Direct3D device
  bool operator==(const SHeld& o) const {
    return buckets == o.buckets && keyedBuckets == o.keyedBuckets && processes == o.processes &&
           rootBuffers == o.rootBuffers && surfaces == o.surfaces && textures == o.textures &&
           meshes == o.meshes && deviceObjects == o.deviceObjects;
  }
};
std::ostream& operator<<(std::ostream& out, const SHeld& h) {
  return out << h.buckets << " buckets (" << h.keyedBuckets << " keyed), " << h.processes << " processes, "
             << h.rootBuffers << " root buffers, " << h.surfaces << " surfaces, " << h.textures << " textures, "
             << h.meshes << " meshes, " << h.deviceObjects << " device objects";
}

SHeld Held(vel::CNoxEngine* pEngine) {
  nox::CRenderDevice* pDevice = pEngine->GetRenderDevice();
  auto* pRender = dynamic_cast<nox::CRenderManager*>(pDevice->GetRenderManager());
  auto* pBuffers = dynamic_cast<nox::CBufferManager*>(pDevice->GetBufferManager());
  auto* pTextures = dynamic_cast<nox::CTextureManager*>(pDevice->GetTextureManager());
  IDirect3DDevice9* pD3DDevice = dynamic_cast<nox::CRenderDeviceDX*>(pDevice)->GetD3DDevice();
  pD3DDevice->AddRef();
  const ULONG iDeviceRefs = pD3DDevice->Release();
  return SHeld{pRender->GetBuckets().size(),
               pRender->GetNumKeyedBuckets(),
               pRender->GetProcesses().size(),
               pBuffers->GetNumRootBuffers(),
               pTextures->GetNumTextureSurfaces(),
               pDevice->GetResourceManager()->GetNumResources("Texture"),
               pDevice->GetResourceManager()->GetNumResources("Mesh"),
               iDeviceRefs};
}

TEST_F(NoxMeshTest, LoadDrawRemoveCyclesLeaveNothingBehind) {
  StartWithMedia();
  // Two squares whose second picture is missing: the import fails half-way.
  WriteText("HalfSkinned.x", std::string(kXHeader) + SquareMesh("Body", "red.png") + "Frame Arm {\n" +
                                 FrameMatrix(4, 0, 0) + SquareMesh("Hand", "missing.png") + "}\n");
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);
  // Sprites take their pictures in group 0, which is also the first mesh's: the sprite shares the
  // red picture with it and must outlive that mesh.
  ASSERT_NE(nullptr, m_pEngine->CreateSprite("red.png", 0, 0, 0));
  const SHeld before = Held(Nox());

  struct Cycle {
    const char* name;
    std::function<void()> run;
  };
  const Cycle cycles[] = {
      {"a model drawn",
       [&] {
         vel::IMesh* pMesh = Load("Flat.x");
         pMesh->SpawnModel(0, 0, 0);
         Draw(pCamera);
         m_pEngine->RemoveMesh(pMesh);
       }},
      {"two parts, one re-skinned, and a model destroyed first",
       [&] {
         vel::IMesh* pMesh = Load("Arm.x");
         vel::IModel* pModel = pMesh->SpawnModel(0, 0, 0);
         pMesh->SpawnModel(2, 0, 0)->ApplySkin("green.png", 0);
         Draw(pCamera);
         pMesh->DestroyModel(pModel);
         Draw(pCamera);
         m_pEngine->RemoveMesh(pMesh);
       }},
      {"two loads of one file, the newer removed first",
       [&] {
         vel::IMesh* pOlder = Load("Flat.x");
         vel::IMesh* pNewer = Load("Flat.x");
         pOlder->SpawnModel(0, 0, 0);
         pNewer->SpawnModel(1, 0, 0);
         Draw(pCamera);
         m_pEngine->RemoveMesh(pNewer);
         Draw(pCamera);
         m_pEngine->RemoveMesh(pOlder);
       }},
      {"device storage refused", [&] {
         d3d9sim::FailNext(d3d9sim::ECall::kCreateIndexBuffer, D3DERR_OUTOFVIDEOMEMORY);
         EXPECT_EQ(nullptr, m_pEngine->LoadMesh("Arm.x"));
       }},
      {"a picture missing", [&] { EXPECT_EQ(nullptr, m_pEngine->LoadMesh("HalfSkinned.x")); }},
  };
  auto runAll = [&] {
    for (const Cycle& cycle : cycles) {
      SCOPED_TRACE(cycle.name);
      cycle.run();
      // Nothing of the meshes is left but the processes, which later meshes share.
      const SHeld after = Held(Nox());
      EXPECT_EQ(0u, after.buckets);
      EXPECT_EQ(0u, after.keyedBuckets);
      EXPECT_EQ(0u, after.rootBuffers);
      EXPECT_EQ(before.surfaces, after.surfaces);
      EXPECT_EQ(before.textures, after.textures);
      EXPECT_EQ(0u, after.meshes);
    }
  };
  runAll();
  const SHeld warm = Held(Nox());
  for (int i = 0; i < 10; ++i) runAll();
  EXPECT_EQ(warm, Held(Nox())) << "after warm-up: " << warm;

  // The sprite still draws its picture over the empty scene.
  EXPECT_PIXEL(Draw(pCamera), 4, 4, 0xFF, 0, 0, 8);
}

// --- frames that are not drawn -----------------------------------------------------------------

// The scene is walked before the device is asked for a frame, so the buckets hold references
// into the models when the frame cannot be drawn. A model destroyed meanwhile must not be read
// by the next frame that is drawn (under the address sanitizer: no use after free).
TEST_F(NoxMeshTest, FramesThatAreNotDrawnLeaveNothingQueued) {
  StartWithMedia();
  vel::IMesh* pMesh = Load("Flat.x");
  ASSERT_NE(nullptr, pMesh);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);
  nox::CRenderDevice* pDevice = Nox()->GetRenderDevice();
  auto* pRenderManager = dynamic_cast<nox::CRenderManager*>(pDevice->GetRenderManager());
  ASSERT_NE(nullptr, pRenderManager);
  const int iLeftX = ScreenX(-4, 10, 320, 240), iRightX = ScreenX(4, 10, 320, 240);

  // Each way out begins with a device lost at the next Present, which the following frame
  // cannot reset; letDraw makes the reset possible again.
  nox::IBuffer* pHeld = nullptr;
  struct Case {
    const char* name;
    std::function<void()> keepFromDrawing;
    std::function<void()> letDraw;
  };
  const Case cases[] = {
      {"the device stays lost", [] { d3d9sim::LoseDevice(false); }, [] { d3d9sim::ResetAdapter(); }},
      {"a strict reset is refused while a default-pool buffer is held",
       [&] {
         d3d9sim::SetStrictReset(true);
         const nox::TMeshDataStruct layout = {{2, 0}};
         ASSERT_EQ(0, pDevice->GetBufferManager()->CreateRootBuffer(nox::kDynamic | nox::kWriteOnly, layout, 16,
                                                                     &pHeld));
         ASSERT_EQ(0, pHeld->AllocateResources());
         d3d9sim::LoseDevice(true);
       },
       [&] {
         EXPECT_EQ(0, pDevice->GetBufferManager()->DeleteRootBuffer(pHeld));
         d3d9sim::SetStrictReset(false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vel::IModel* pLeft = pMesh->SpawnModel(-4, 0, 0);
    vel::IModel* pRight = pMesh->SpawnModel(4, 0, 0);
    EXPECT_PIXEL(Draw(pCamera), iLeftX, 120, 0xFF, 0, 0, 8);
    c.keepFromDrawing();
    m_pEngine->DrawScene(pCamera);  // drawn, but the flip finds the device lost
    m_pEngine->DrawScene(pCamera);  // the reset fails: nothing drawn
    for (const nox::CRenderBucket* pBucket : pRenderManager->GetBuckets()) EXPECT_TRUE(pBucket->GetQueue().empty());

    pMesh->DestroyModel(pLeft);
    c.letDraw();
    const SFrame frame = Draw(pCamera);
    EXPECT_PIXEL(frame, iLeftX, 120, 0xC0, 0xC0, 0xC0, 2);
    EXPECT_PIXEL(frame, iRightX, 120, 0xFF, 0, 0, 8);
    pMesh->DestroyModel(pRight);
  }
}

// --- models and their parts ---------------------------------------------------------------------

TEST_F(NoxMeshTest, ModelPartsFollowTheMeshNodes) {
  StartWithMedia();
  vel::IMesh* pFlat = Load("Flat.x");
  vel::IMesh* pArm = Load("Arm.x");
  ASSERT_NE(nullptr, pArm);

  // One node: one part.
  vel::IModel* pFlatModel = pFlat->SpawnModel(0, 0, 0);
  EXPECT_EQ(1, pFlatModel->CountSubNodes());
  EXPECT_NE(nullptr, pFlatModel->GetSubNode(0));
  for (int iIndex : {1, -1, 1000}) EXPECT_EQ(nullptr, pFlatModel->GetSubNode(iIndex)) << iIndex;

  vel::IModel* pModel = pArm->SpawnModel(10, 0, 0);
  ASSERT_EQ(2, pModel->CountSubNodes());
  EXPECT_EQ(nullptr, pModel->GetSubNode(2));
  vel::ISceneNode* pRoot = pModel->GetSubNode(0);
  vel::ISceneNode* pHand = pModel->GetSubNode(1);
  EXPECT_FLOAT_EQ(10.0f, pRoot->GetWorldX());
  EXPECT_FLOAT_EQ(14.0f, pHand->GetWorldX()) << "the part's place in the file, under the model";
  EXPECT_FLOAT_EQ(4.0f, pHand->PositionX());

  // The model moved or turned carries the part; the part moved alone leaves the model.
  pModel->TranslateY(2);
  EXPECT_FLOAT_EQ(2.0f, pHand->GetWorldY());
  pHand->TranslateX(1);
  EXPECT_FLOAT_EQ(15.0f, pHand->GetWorldX());
  EXPECT_FLOAT_EQ(10.0f, pModel->GetWorldX());
  pModel->TurnY(90);
  EXPECT_NEAR(10.0f, pHand->GetWorldX(), 1e-4f);
  EXPECT_NEAR(-5.0f, pHand->GetWorldZ(), 1e-4f);

  // World placement of a part: relative to its parent part, keeping its world orientation.
  pModel->ClearRotation();
  pHand->SetWorldX(5);
  EXPECT_FLOAT_EQ(-5.0f, pHand->PositionX());
  EXPECT_FLOAT_EQ(5.0f, pHand->GetWorldX());
  EXPECT_FLOAT_EQ(2.0f, pHand->GetWorldY());

  // Part 0 is the model's root: moving it moves the model, and it reports what it moves.
  pRoot->SetWorldX(20);
  EXPECT_FLOAT_EQ(20.0f, pModel->GetWorldX());
  EXPECT_FLOAT_EQ(15.0f, pHand->GetWorldX());
  pRoot->TranslateZ(3);
  EXPECT_FLOAT_EQ(3.0f, pModel->PositionZ());
  EXPECT_FLOAT_EQ(pModel->PositionX(), pRoot->PositionX());
  pRoot->TurnY(90);
  EXPECT_TRUE(SameMatrix(MatrixOf(pModel), MatrixOf(pRoot)));

  // A part faces a world point wherever its model is.
  pRoot->ClearRotation();
  pHand->FacePoint(15, 2, 100);
  const SMatrix m = MatrixOf(pHand);
  EXPECT_NEAR(1.0f, m.e[10], 1e-4f);
  pHand->FacePoint(100, 2, 3);
  EXPECT_NEAR(1.0f, MatrixOf(pHand).e[8], 1e-4f);

  // Under a parent node, part 0 lands at the world place asked for.
  vel::ICamera* pCarrier = m_pEngine->CreateCamera(vel::kStillCamera, 100, 0, 0);
  ASSERT_TRUE(pModel->SetParent(pCarrier));
  pRoot->SetWorldX(5);
  EXPECT_FLOAT_EQ(-95.0f, pModel->PositionX());
  EXPECT_FLOAT_EQ(5.0f, pRoot->GetWorldX());
  m_pEngine->DrawScene(pCarrier);
}

TEST_F(NoxMeshTest, LegacyTurnsOfModelsAndPartsDoNotDependOnTheirOrder) {
  for (int iKind : {vel::kNoxEngine, vel::kNoxLegacyEngine}) {
    StartWithMedia(iKind);
    vel::IMesh* pMesh = Load("Arm.x");
    ASSERT_NE(nullptr, pMesh);
    vel::IModel* pXY = pMesh->SpawnModel(0, 0, 0);
    vel::IModel* pYX = pMesh->SpawnModel(0, 0, 0);
    const bool bLegacy = iKind == vel::kNoxLegacyEngine;
    for (int iPart : {-1, 0, 1}) {
      vel::ISceneNode* pA = iPart < 0 ? pXY : pXY->GetSubNode(iPart);
      vel::ISceneNode* pB = iPart < 0 ? pYX : pYX->GetSubNode(iPart);
      pA->TurnX(90);
      pA->TurnY(90);
      pB->TurnY(90);
      pB->TurnX(90);
      EXPECT_EQ(bLegacy, SameMatrix(MatrixOf(pA), MatrixOf(pB))) << "kind " << iKind << ", part " << iPart;
      pA->ClearRotation();
      pB->ClearRotation();
    }
    // The model and its root part turn one matrix: their legacy angles add up together.
    pXY->TurnY(30);
    pXY->GetSubNode(0)->TurnY(30);
    vel::IModel* pOnce = pMesh->SpawnModel(0, 0, 0);
    pOnce->TurnY(60);
    EXPECT_TRUE(SameMatrix(MatrixOf(pOnce), MatrixOf(pXY))) << "kind " << iKind;
    m_pEngine->Delete();
    m_pEngine = nullptr;
  }
}

// --- refused operations ---------------------------------------------------------------------------

using NoxMeshDeathTest = NoxMeshTest;

TEST_F(NoxMeshDeathTest, RefusedModelOperationsShowTheBoxAndExitWithMinusOne) {
  struct Case {
    const char* expected;
    const char* file;
    void (*operation)(vel::IModel*, vel::ICamera*);
  };
  const Case cases[] = {
      {"Parenting is not supported for model nodes", "CNoxModelNode",
       [](vel::IModel* p, vel::ICamera* c) { p->GetSubNode(1)->SetParent(c); }},
      {"Parenting is not supported for model nodes", "CNoxModelNode",
       [](vel::IModel* p, vel::ICamera*) { p->GetSubNode(0)->ClearParent(); }},
      {"Function EnableCollisions is not supported for model nodes", "CNoxModelNode",
       [](vel::IModel* p, vel::ICamera*) { p->GetSubNode(1)->EnableCollisions(p, 1, 1, 1, 1); }},
      {"Parenting is not supported for model nodes", "CNoxSceneNode",
       [](vel::IModel* p, vel::ICamera* c) { c->SetParent(p->GetSubNode(1)); }},
      {"Function EnableCollisions not implemented yet for Nox devices", "CNoxSceneNode",
       [](vel::IModel* p, vel::ICamera*) { p->EnableCollisions(p, 1, 1, 1, 1); }},
      {"Function DoQuakeAnimation will not be implemented for Nox devices", "CNoxModel",
       [](vel::IModel* p, vel::ICamera*) { p->DoQuakeAnimation(1); }},
  };
  StartWithMedia();
  vel::IMesh* pMesh = Load("Arm.x");
  ASSERT_NE(nullptr, pMesh);
  vel::IModel* pModel = pMesh->SpawnModel(0, 0, 0);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, 0);
  for (const Case& c : cases) {
    EXPECT_EXIT(c.operation(pModel, pCamera), ::testing::ExitedWithCode(255),
                std::string("Vela-Engine Error\n") + c.expected + "\nIn " + c.file +
                    ".cpp at line [0-9]+\nCall stack: \n");
  }
}

// --- a whole frame ------------------------------------------------------------------------------

TEST_F(NoxMeshTest, AFrameShowsTheModelsThenTheSpritesThenTheText) {
  const int kWidth = 1280, kHeight = 720;
  StartWithMedia(vel::kNoxEngine, kWidth, kHeight);
  EXPECT_STREQ("Vela-Engine (Noxium)",
               SDL_GetWindowTitle(win32sim::GetSDLWindow(static_cast<HWND>(m_pEngine->GetNativeWindowHandle()))));
  vel::IMesh* pMesh = Load("Flat.x");
  ASSERT_NE(nullptr, pMesh);
  // Two squares 10 units in front of the camera, left and right of the middle.
  vel::IModel* pLeft = pMesh->SpawnModel(-4, 0, 0);
  vel::IModel* pRight = pMesh->SpawnModel(4, 0, 0);
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kStillCamera, 0, 0, -10);
  const int iLeftX = ScreenX(-4, 10, kWidth, kHeight), iRightX = ScreenX(4, 10, kWidth, kHeight);
  const int iTop = ScreenY(1, 10, kWidth, kHeight), iBottom = ScreenY(-1, 10, kWidth, kHeight);
  const int iHalf = ScreenX(1, 10, kWidth, kHeight) - kWidth / 2;

  // A sprite over the right square's upper edge, and text over the sprite.
  const std::string sBadge = WritePicture("badge.png", 80, 40, [](int, int) { return 0x0000FFu; });
  ASSERT_NE(nullptr, m_pEngine->CreateSprite(sBadge, float(iRightX - 40), float(iTop - 10), 0.0f));
  vel::IFont* pFont = m_pEngine->CreateFont("Liberation Sans", 24);
  ASSERT_NE(nullptr, pFont);
  pFont->PrintText("WW", iRightX, iTop + 10, 0xFF00FF00, vel::kAlignCentre, vel::kAlignMiddle);
  pFont->PrintText("Hello", 20, 20, 0xFF000000, vel::kAlignLeft, vel::kAlignTop);

  const SFrame frame = Draw(pCamera);
  ASSERT_EQ(kWidth, frame.width);
  // The squares where the camera sees them, the background around them.
  EXPECT_PIXEL(frame, iLeftX, kHeight / 2, 0xFF, 0, 0, 8);
  EXPECT_PIXEL(frame, iRightX, iBottom - 10, 0xFF, 0, 0, 8);
  EXPECT_PIXEL(frame, iLeftX - iHalf + 4, iTop + 4, 0xFF, 0, 0, 8);
  EXPECT_PIXEL(frame, iLeftX - iHalf - 6, kHeight / 2, 0xC0, 0xC0, 0xC0, 2);
  EXPECT_PIXEL(frame, iLeftX, iTop - 6, 0xC0, 0xC0, 0xC0, 2);
  EXPECT_PIXEL(frame, kWidth / 2, kHeight / 2, 0xC0, 0xC0, 0xC0, 2);
  // The sprite over the square, the text over both.
  EXPECT_PIXEL(frame, iRightX - 36, iTop + 26, 0, 0, 0xFF, 8);
  EXPECT_PIXEL(frame, iRightX - 36, iTop - 6, 0, 0, 0xFF, 8);
  int iGreen = 0;
  for (int y = iTop - 10; y < iTop + 30; ++y) {
    for (int x = iRightX - 40; x < iRightX + 40; ++x) {
      const std::array<int, 4> p = frame.At(x, y);
      if (p[1] > 200 && p[0] < 40 && p[2] < 40) ++iGreen;
    }
  }
  EXPECT_GT(iGreen, 20);
  // The line of text at the top left, black on the background.
  SInkBox ink;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 300; ++x) {
      const std::array<int, 4> p = frame.At(x, y);
      if (p[0] > 60 || p[1] > 60 || p[2] > 60) continue;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
      ++ink.count;
    }
  }
  EXPECT_GT(ink.count, 30);
  EXPECT_GE(ink.left, 20);
  EXPECT_GE(ink.top, 20);
  EXPECT_LT(ink.bottom, 20 + pFont->TextPixelHeight("Hello"));

  // A new skin for one model only; the other moved up.
  pLeft->ApplySkin("green.png", 0);
  pRight->TranslateY(3);
  const SFrame next = Draw(pCamera);
  EXPECT_PIXEL(next, iLeftX, kHeight / 2, 0, 0xFF, 0, 8);
  EXPECT_PIXEL(next, iRightX, kHeight / 2, 0xC0, 0xC0, 0xC0, 2);
  EXPECT_PIXEL(next, iRightX, ScreenY(3, 10, kWidth, kHeight), 0xFF, 0, 0, 8);

  // The mesh gone, its models are gone from the frame.
  m_pEngine->RemoveMesh(pMesh);
  EXPECT_PIXEL(Draw(pCamera), iLeftX, kHeight / 2, 0xC0, 0xC0, 0xC0, 2);
}
