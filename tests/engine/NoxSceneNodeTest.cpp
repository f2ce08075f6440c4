// Scene nodes of the core back end through the interface: degrees, world placement under a
// parent, facing, the legacy rotation mode, lights, and the refused operations.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "TestSupport.h"

namespace {

struct SMatrix {
  float e[16];
};

SMatrix MatrixOf(vel::ISceneNode* pNode) {
  SMatrix m;
  pNode->CopyMatrixTo(m.e);
  return m;
}

::testing::AssertionResult SameMatrix(const SMatrix& a, const SMatrix& b, float fTolerance = 1e-4f) {
  for (int i = 0; i < 16; ++i) {
    if (std::fabs(a.e[i] - b.e[i]) > fTolerance) {
      return ::testing::AssertionFailure() << "element " << i << ": " << a.e[i] << " against " << b.e[i];
    }
  }
  return ::testing::AssertionSuccess();
}

float Length(float x, float y, float z) {
  return std::sqrt(x * x + y * y + z * z);
}

class SceneNodeTest : public EngineTest {
protected:
  vel::ICamera* Node(float x = 0, float y = 0, float z = 0) {
    return m_pEngine->CreateCamera(vel::kStillCamera, x, y, z);
  }
};

} // namespace

TEST_F(SceneNodeTest, AnglesAreDegreesAndTurnsFollowTheirAxes) {
  Start();
  vel::ICamera* pNode = Node(1, 2, 3);
  pNode->TurnY(90);
  SMatrix m = MatrixOf(pNode);
  // +Z now points along +X; the position stays.
  EXPECT_NEAR(1.0f, m.e[8], 1e-5f);
  EXPECT_NEAR(0.0f, m.e[10], 1e-5f);
  EXPECT_FLOAT_EQ(1.0f, pNode->PositionX());
  EXPECT_FLOAT_EQ(3.0f, pNode->PositionZ());

  // Along its own Z, which is world X now.
  pNode->TranslateLocalZ(4);
  EXPECT_NEAR(5.0f, pNode->GetWorldX(), 1e-5f);
  pNode->TranslateZ(1);
  EXPECT_NEAR(4.0f, pNode->GetWorldZ(), 1e-5f);

  pNode->MultiplyScale(2);
  pNode->MultiplyScaleY(3);
  m = MatrixOf(pNode);
  EXPECT_NEAR(6.0f, Length(m.e[4], m.e[5], m.e[6]), 1e-5f);
  pNode->ClearScale();
  m = MatrixOf(pNode);
  EXPECT_NEAR(1.0f, Length(m.e[4], m.e[5], m.e[6]), 1e-5f);
  EXPECT_NEAR(1.0f, m.e[8], 1e-5f) << "the turn stays";

  pNode->ClearRotation();
  m = MatrixOf(pNode);
  EXPECT_NEAR(1.0f, m.e[10], 1e-5f);
  EXPECT_NEAR(5.0f, m.e[12], 1e-5f) << "the place stays";

  const SMatrix in = {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 7, 8, 9, 1}};
  pNode->CopyMatrixFrom(in.e);
  EXPECT_TRUE(SameMatrix(in, MatrixOf(pNode)));
  EXPECT_FLOAT_EQ(8.0f, pNode->GetWorldY());
}

TEST_F(SceneNodeTest, WorldPlacementUnderAParent) {
  Start();
  vel::ICamera* pParent = Node(10, 0, 0);
  vel::ICamera* pChild = Node();
  ASSERT_TRUE(pChild->SetParent(pParent));
  pChild->SetWorldX(5);
  EXPECT_FLOAT_EQ(-5.0f, pChild->PositionX());
  EXPECT_FLOAT_EQ(5.0f, pChild->GetWorldX());

  // A parent moved since the last frame counts at once, and the other components stay.
  pParent->AssignPosition(10, 3, 0);
  EXPECT_FLOAT_EQ(3.0f, pChild->GetWorldY());
  pChild->SetWorldX(6);
  EXPECT_FLOAT_EQ(3.0f, pChild->GetWorldY());
  EXPECT_FLOAT_EQ(6.0f, pChild->GetWorldX());

  // Under a turned parent the world orientation is kept as well.
  pParent->TurnY(90);
  pChild->TurnX(30);
  const SMatrix before = MatrixOf(pChild);
  pChild->SetWorldPosition(1, 2, 3);
  EXPECT_NEAR(1.0f, pChild->GetWorldX(), 1e-4f);
  EXPECT_NEAR(2.0f, pChild->GetWorldY(), 1e-4f);
  EXPECT_NEAR(3.0f, pChild->GetWorldZ(), 1e-4f);
  const SMatrix after = MatrixOf(pChild);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(before.e[i], after.e[i], 1e-4f) << i;

  // Detached, the node keeps its relative matrix, which is now its world one.
  EXPECT_TRUE(pChild->ClearParent());
  EXPECT_FLOAT_EQ(pChild->PositionX(), pChild->GetWorldX());
}

TEST_F(SceneNodeTest, FacingPointsZAtTheTargetWithYTowardsUp) {
  Start();
  struct Case {
    float tx, ty, tz;
  };
  // Ahead, behind, aside, straight above and below (where up gives no sideways axis).
  for (const Case& c : {Case{0, 0, 10}, Case{0, 0, -10}, Case{10, 5, 0}, Case{0, 10, 0}, Case{0, -10, 0}}) {
    vel::ICamera* pNode = Node(0, 0, 0);
    pNode->MultiplyScale(3);
    pNode->FacePoint(c.tx, c.ty, c.tz);
    const SMatrix m = MatrixOf(pNode);
    const float fLength = Length(c.tx, c.ty, c.tz);
    EXPECT_NEAR(c.tx / fLength, m.e[8], 1e-4f);
    EXPECT_NEAR(c.ty / fLength, m.e[9], 1e-4f);
    EXPECT_NEAR(c.tz / fLength, m.e[10], 1e-4f);
    for (int iAxis = 0; iAxis < 3; ++iAxis) {
      EXPECT_NEAR(1.0f, Length(m.e[4 * iAxis], m.e[4 * iAxis + 1], m.e[4 * iAxis + 2]), 1e-4f) << "axis " << iAxis;
    }
    EXPECT_GE(m.e[5], -1e-4f) << "Y leans up";
    m_pEngine->RemoveCamera(pNode);
  }

  // At its own place there is nowhere to look: the node stays as it was.
  vel::ICamera* pNode = Node(4, 5, 6);
  pNode->TurnY(30);
  const SMatrix before = MatrixOf(pNode);
  pNode->FacePoint(4, 5, 6);
  EXPECT_TRUE(SameMatrix(before, MatrixOf(pNode)));

  // Under a turned and moved parent the target is still a world point.
  vel::ICamera* pParent = Node(0, 0, 50);
  pParent->TurnY(90);
  vel::ICamera* pChild = Node();
  pChild->SetParent(pParent);
  vel::ICamera* pTarget = Node(0, 0, 100);
  pChild->FaceNode(pTarget);
  pChild->TranslateLocalZ(10);
  EXPECT_NEAR(60.0f, pChild->GetWorldZ(), 1e-3f);
  EXPECT_NEAR(0.0f, pChild->GetWorldX(), 1e-3f);
  EXPECT_VELA(pChild->FaceNode(nullptr), "Attempt to face null node");
}

TEST_F(SceneNodeTest, ParentingRefusesLoops) {
  Start();
  vel::ICamera* pA = Node();
  vel::ICamera* pB = Node();
  vel::ICamera* pC = Node();
  ASSERT_TRUE(pB->SetParent(pA));
  ASSERT_TRUE(pC->SetParent(pB));
  EXPECT_FALSE(pA->SetParent(pC));
  EXPECT_FALSE(pA->SetParent(pA));
  // Frames still end: the tree has no loop.
  m_pEngine->DrawScene(pA);
  pA->TranslateX(1);
  EXPECT_FLOAT_EQ(1.0f, pC->GetWorldX());
}

TEST_F(SceneNodeTest, LegacyTurnsDoNotDependOnTheirOrder) {
  for (int iKind : {vel::kNoxEngine, vel::kNoxLegacyEngine}) {
    Start(iKind);
    vel::ICamera* pXY = Node();
    vel::ICamera* pYX = Node();
    pXY->TurnX(90);
    pXY->TurnY(90);
    pYX->TurnY(90);
    pYX->TurnX(90);
    EXPECT_EQ(iKind == vel::kNoxLegacyEngine, static_cast<bool>(SameMatrix(MatrixOf(pXY), MatrixOf(pYX))))
        << "engine kind " << iKind;

    // Facing and copied matrices feed the stored angles, which later turns start from.
    vel::ICamera* pFacing = Node();
    pFacing->FacePoint(10, 0, 0);
    pFacing->TurnY(-90);
    EXPECT_NEAR(1.0f, MatrixOf(pFacing).e[10], 1e-4f);
    pFacing->ClearRotation();
    pFacing->TurnZ(45);
    const SMatrix m = MatrixOf(pFacing);
    EXPECT_NEAR(std::sqrt(0.5f), m.e[0], 1e-4f);
    m_pEngine->Delete();
    m_pEngine = nullptr;
  }
}

TEST_F(SceneNodeTest, ALightIsANodeWithoutLighting) {
  Start();
  vel::ILight* pLight = m_pEngine->CreatePointLight(1, 2, 3, 1, 0, 0, 50);
  ASSERT_NE(nullptr, pLight);
  EXPECT_EQ(vel::kPointLight, pLight->GetLightKind());
  pLight->SetLightColour(0, 1, 0);
  pLight->SetLightRadius(10);
  pLight->SetLightOption(false);
  m_pEngine->SetAmbientLight(0.5f, 0.5f, 0.5f);

  // It is placed, moved and turned like every node (the creation place is not used).
  pLight->AssignPosition(4, 5, 6);
  pLight->TurnY(90);
  pLight->TranslateLocalZ(1);
  EXPECT_NEAR(5.0f, pLight->GetWorldX(), 1e-5f);

  // Hung on a camera it follows it; a camera hung on it follows the light.
  vel::ICamera* pCamera = Node(100, 0, 0);
  ASSERT_TRUE(pLight->SetParent(pCamera));
  EXPECT_NEAR(105.0f, pLight->GetWorldX(), 1e-4f);
  pLight->ClearParent();
  vel::ICamera* pRider = Node();
  ASSERT_TRUE(pRider->SetParent(pLight));
  pRider->AssignPosition(0, 0, 2);
  EXPECT_NEAR(7.0f, pRider->GetWorldX(), 1e-4f);
  m_pEngine->DrawScene(pRider);

  // Removing the light leaves its rider in the scene, where it was relative to nothing.
  m_pEngine->RemoveLight(pLight);
  EXPECT_FLOAT_EQ(2.0f, pRider->GetWorldZ());
  m_pEngine->DrawScene(pRider);
}

TEST_F(SceneNodeTest, CameraSettings) {
  Start();
  vel::ICamera* pCamera = m_pEngine->CreateCamera(vel::kOrbitCamera, 0, 0, -10);
  EXPECT_EQ(vel::kOrbitCamera, pCamera->GetCameraKind());
  EXPECT_EQ(600.0f, pCamera->GetTravelSpeed());
  EXPECT_EQ(1000.0f, pCamera->GetTurnSpeed());
  pCamera->SetTravelSpeed(20);
  pCamera->SetTurnSpeed(0.5f);
  EXPECT_EQ(20.0f, pCamera->GetTravelSpeed());
  EXPECT_EQ(0.5f, pCamera->GetTurnSpeed());
  pCamera->SetNearPlane(1.0f);
  pCamera->SetFarPlane(500.0f);
  // An orbit camera is a still one here: drawing with it moves nothing.
  m_pEngine->DrawScene(pCamera);
  EXPECT_FLOAT_EQ(-10.0f, pCamera->GetWorldZ());
}

// --- refused operations end the process after the error box -------------------------------------

using SceneNodeDeathTest = SceneNodeTest;

TEST_F(SceneNodeDeathTest, RefusedOperationsShowTheBoxAndExitWithMinusOne) {
  struct Case {
    int kind;
    const char* expected;
    void (*operation)(vel::I3DEngine*, vel::ICamera*);
  };
  const Case cases[] = {
      {vel::kNoxLegacyEngine, "Local rotations not supported for legacy Nox device",
       [](vel::I3DEngine*, vel::ICamera* p) { p->TurnLocalY(10); }},
      {vel::kNoxEngine, "Parenting is not supported for model nodes",
       [](vel::I3DEngine*, vel::ICamera* p) { p->SetParent(nullptr); }},
      {vel::kNoxEngine, "Function EnableCollisions not implemented yet for Nox devices",
       [](vel::I3DEngine*, vel::ICamera* p) { p->EnableCollisions(nullptr, 1, 1, 1, 1); }},
  };
  for (const Case& c : cases) {
    Start(c.kind);
    vel::ICamera* pCamera = Node();
    EXPECT_EXIT(c.operation(m_pEngine, pCamera), ::testing::ExitedWithCode(255),
                std::string("Vela-Engine Error\n") + c.expected + "\nIn CNoxSceneNode.cpp at line [0-9]+\nCall stack: \n");
    m_pEngine->Delete();
    m_pEngine = nullptr;
  }
}
