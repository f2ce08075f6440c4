// Scenes drawn through the scene manager: instances of a mesh seen by a perspective camera, read
// back as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CCamera.h"
#include "CInstance.h"
#include "CRenderManager.h"
#include "CSceneManager.h"
#include "IMeshManager.h"
#include "MeshFixture.h"
#include "TestSupport.h"

namespace {

using namespace pipelinetest;
using nox::CVector3;

const float kPi = 3.14159265f;
const CVector3 kNoTurn(0, 0, 0);
const CVector3 kUnscaled(1, 1, 1);

class ScenePixelTest : public MeshFixture {
protected:
  void SetUp() override {
    MeshFixture::SetUp();
    StartDevice();
    m_pDevice->AddResourceFolder(VELA_PIPELINE_FIXTURES);
    m_pScene.reset(nox::CreateSceneManager());
    // 6 units in front of the plane z = 0, 60 degrees across the frame's height.
    m_pCamera = m_pScene->CreateCamera(CVector3(0, 0, -6), kNoTurn, nox::kXYZ, 0.1f, 100.0f, 4.0f / 3.0f, kPi / 3,
                                       0.0f, false);
  }

  void TearDown() override {
    m_pScene.reset();
    MeshFixture::TearDown();
  }

  // The green square of quad.x, allocated and its buckets sorted.
  nox::CMesh* Square() {
    WriteFlatPicture("quad.png", 0xFF00FF00);
    nox::CMesh* pMesh = nullptr;
    EXPECT_EQ(0, m_pDevice->GetMeshManager()->ImportMesh("quad.x", kGroup, &pMesh));
    if (!pMesh) return nullptr;
    EXPECT_EQ(0, pMesh->AllocateResources());
    RenderManager()->SortBuckets();
    return pMesh;
  }

  // One frame as the engine draws it: the traversal queues, the camera's matrices draw.
  SFrame DrawScene() {
    m_pScene->Update();
    return Frame(0xFF000000,
                 [&] { RenderManager()->Render(m_pCamera->AbsMatrix(), m_pCamera->GetProjectionMatrix()); });
  }

  // The pixel of a point of the plane z = 0: 60 pixels are 6 tan 30 degrees units.
  static int PixelX(float x) { return int(std::lround(80 + x * 60 / (6 * std::tan(kPi / 6)))); }
  static int PixelY(float y) { return int(std::lround(60 - y * 60 / (6 * std::tan(kPi / 6)))); }

  std::unique_ptr<nox::ISceneManager> m_pScene;
  nox::CCamera* m_pCamera = nullptr;
};

TEST_F(ScenePixelTest, InstancesOfOneMeshStandApartAndTakeNewSkinsOnTheirOwn) {
  nox::CMesh* pMesh = Square();
  ASSERT_NE(nullptr, pMesh);
  WriteFlatPicture("red.png", 0xFFFF0000);
  nox::CInstance* pLeft = m_pScene->CreateInstance(pMesh, CVector3(-1.5f, 0, 0), kNoTurn, nox::kXYZ, kUnscaled);
  nox::CInstance* pRight = m_pScene->CreateInstance(pMesh, CVector3(1.5f, 0, 0), kNoTurn, nox::kXYZ, kUnscaled);
  ASSERT_NE(nullptr, pLeft);
  ASSERT_NE(nullptr, pRight);

  SFrame frame = DrawScene();
  EXPECT_PIXEL(frame, PixelX(-1.5f), PixelY(0), 0, 255, 0, 4);
  EXPECT_PIXEL(frame, PixelX(1.5f), PixelY(0), 0, 255, 0, 4);
  EXPECT_PIXEL(frame, PixelX(0), PixelY(0), 0, 0, 0, 0);
  EXPECT_PIXEL(frame, PixelX(-1.5f), PixelY(1.5f), 0, 0, 0, 0);

  pRight->SetSkin("red.png", 0);
  frame = DrawScene();
  EXPECT_PIXEL(frame, PixelX(-1.5f), PixelY(0), 0, 255, 0, 4);
  EXPECT_PIXEL(frame, PixelX(1.5f), PixelY(0), 255, 0, 0, 4);
  // A new instance of the mesh has the mesh's own skin.
  m_pScene->CreateInstance(pMesh, CVector3(0, -2.5f, 0), kNoTurn, nox::kXYZ, kUnscaled);
  frame = DrawScene();
  EXPECT_PIXEL(frame, PixelX(0), PixelY(-2.5f), 0, 255, 0, 4);
  EXPECT_PIXEL(frame, PixelX(1.5f), PixelY(0), 255, 0, 0, 4);
}

TEST_F(ScenePixelTest, AChildInstanceFollowsItsMovingParent) {
  nox::CMesh* pMesh = Square();
  ASSERT_NE(nullptr, pMesh);
  WriteFlatPicture("red.png", 0xFFFF0000);
  nox::CInstance* pParent = m_pScene->CreateInstance(pMesh, CVector3(-1.5f, 0, 0), kNoTurn, nox::kXYZ, kUnscaled);
  // A small red square just above its parent.
  nox::CInstance* pChild =
      m_pScene->CreateInstance(pMesh, CVector3(0, 1.5f, 0), kNoTurn, nox::kXYZ, CVector3(0.5f, 0.5f, 0.5f));
  pChild->SetSkin("red.png", 0);
  pChild->AttachTo(pParent);

  SFrame frame = DrawScene();
  EXPECT_PIXEL(frame, PixelX(-1.5f), PixelY(0), 0, 255, 0, 4);
  EXPECT_PIXEL(frame, PixelX(-1.5f), PixelY(1.5f), 255, 0, 0, 4);
  EXPECT_PIXEL(frame, PixelX(1.5f), PixelY(1.5f), 0, 0, 0, 0);

  // The parent moves right and up; the child goes with it.
  pParent->AssignPosition(CVector3(1.5f, 0.5f, 0));
  frame = DrawScene();
  EXPECT_PIXEL(frame, PixelX(1.5f), PixelY(0.5f), 0, 255, 0, 4);
  EXPECT_PIXEL(frame, PixelX(1.5f), PixelY(2.0f), 255, 0, 0, 4);
  EXPECT_PIXEL(frame, PixelX(-1.5f), PixelY(0), 0, 0, 0, 0);
  EXPECT_PIXEL(frame, PixelX(-1.5f), PixelY(1.5f), 0, 0, 0, 0);
}

} // namespace
