#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CSceneManager.h"
#include "NoxMath.h"
#include "TestSupport.h"

using namespace nox;

namespace {

constexpr float kTolerance = 1e-5f;

::testing::AssertionResult MatricesNear(const CMatrix4x4& expected, const CMatrix4x4& actual) {
  for (int i = 0; i < 16; ++i) {
    if (std::fabs(expected.e[i] - actual.e[i]) >
        kTolerance * std::fmax(1.0f, std::fabs(expected.e[i]))) {
      return ::testing::AssertionFailure()
             << "element " << i << ": expected " << expected.e[i] << ", got " << actual.e[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// A node of the test's own, hung below the manager's cameras to see when they are rendered and
// when they let their children go. It can be told to fail when rendered.
class CProbeNode : public CPositionNode {
public:
  CProbeNode(std::string sName, std::vector<std::string>* pLog)
      : m_sName(std::move(sName)), m_pLog(pLog) {}

  void Render(const CMatrix4x4& parentAbs) override {
    m_pLog->push_back("render " + m_sName);
    if (m_bFail) NOX_RAISE("Probe failed");
    CPositionNode::Render(parentAbs);
  }

  void Detach() override {
    if (Parent()) m_pLog->push_back("detach " + m_sName);
    CPositionNode::Detach();
  }

  void FailWhenRendered() { m_bFail = true; }

private:
  std::string m_sName;
  std::vector<std::string>* m_pLog;
  bool m_bFail = false;
};

class SceneManagerTest : public ::testing::Test {
protected:
  CCamera* MakeCamera(const CVector3& vPosition) {
    return m_pScene->CreateCamera(vPosition, CVector3(0, 0.3f, 0), kZXY, 0.1f, 10000.0f, 1.33f,
                                  1.0471977f, 0.0f, false);
  }

  // A camera with a probe below it, named after the camera.
  CCamera* MakeProbedCamera(const std::string& sName) {
    CCamera* pCamera = MakeCamera(CVector3(static_cast<float>(m_Probes.size()), 0, 0));
    m_Probes.push_back(std::make_unique<CProbeNode>(sName, &m_Log));
    m_Probes.back()->AttachTo(pCamera);
    return pCamera;
  }

  std::vector<CPositionNode*> Nodes() const {
    return std::vector<CPositionNode*>(m_pScene->Nodes().begin(), m_pScene->Nodes().end());
  }

  std::vector<std::string> m_Log;
  // Declared before the manager, so they outlive the cameras they hang from.
  std::vector<std::unique_ptr<CProbeNode>> m_Probes;
  std::unique_ptr<CSceneManager> m_pScene = std::make_unique<CSceneManager>();
};

} // namespace

TEST_F(SceneManagerTest, FactoryGivesAnEmptyManagerThatUpdatesNothing) {
  std::unique_ptr<ISceneManager> pScene(CreateSceneManager());
  ASSERT_NE(nullptr, dynamic_cast<CSceneManager*>(pScene.get()));
  EXPECT_TRUE(static_cast<CSceneManager*>(pScene.get())->Nodes().empty());
  pScene->Update();
}

TEST_F(SceneManagerTest, CamerasAreListedInOrderOfCreation) {
  const CMatrix4x4 placement = TranslationMatrix(CVector3(1, 2, 3)) * RotationMatrixX(0.5f);
  CCamera* pFirst = MakeCamera(CVector3(4, 5, 6));
  CCamera* pSecond = m_pScene->CreateCamera(placement, 1.0f, 50.0f, 2.0f, 0.0f, 8.0f, true);
  EXPECT_EQ((std::vector<CPositionNode*>{pFirst, pSecond}), Nodes());

  EXPECT_TRUE(MatricesNear(CPositionMatrix(CVector3(4, 5, 6), CVector3(0, 0.3f, 0), kZXY,
                                           CVector3(1, 1, 1)),
                           pFirst->Matrix()));
  EXPECT_NEAR(1.0471977f, pFirst->GetFOVY(), kTolerance);
  EXPECT_TRUE(MatricesNear(placement, pSecond->Matrix()));
  EXPECT_TRUE(pSecond->IsOrthographic());
  EXPECT_EQ(8.0f, pSecond->GetApertureWidth());
  EXPECT_EQ(1.0f, pSecond->GetNearZ());
}

TEST_F(SceneManagerTest, RefusedCameraIsNotListed) {
  MakeCamera(CVector3(0, 0, 0));
  try {
    m_pScene->CreateCamera(IdentityMatrix(), 0.1f, 100.0f, 0.0f, 1.0f, 0.0f, false);
    ADD_FAILURE() << "no exception";
  } catch (const CFatalException& e) {
    EXPECT_EQ("Invalid parameter", e.GetMessage());
    EXPECT_NE(std::string::npos,
              e.GetCallStack().find("nox::CCamera::CCamera <- nox::CSceneManager::CreateCamera"))
        << e.GetCallStack();
  }
  EXPECT_FATAL(m_pScene->CreateCamera(CVector3(), CVector3(), kXYZ, 0.1f, 100.0f, 1.0f, -1.0f,
                                      0.0f, false),
               "Invalid parameter");
  EXPECT_EQ(1u, Nodes().size());
}

TEST_F(SceneManagerTest, UpdateRendersRootsInOrderOfCreation) {
  CCamera* pA = MakeProbedCamera("a");
  CCamera* pB = MakeProbedCamera("b");
  CCamera* pC = MakeProbedCamera("c");
  pB->TurnY(0.7f);
  m_pScene->Update();
  EXPECT_EQ((std::vector<std::string>{"render a", "render b", "render c"}), m_Log);
  // Roots are placed below the identity, and their projections are built.
  for (CCamera* pCamera : {pA, pB, pC}) {
    EXPECT_TRUE(MatricesNear(pCamera->Matrix(), pCamera->AbsMatrix()));
    EXPECT_NE(0.0f, pCamera->GetProjectionMatrix().e[0]);
  }

  // A camera moved below a later one is reached only through it, once.
  m_Log.clear();
  pA->AttachTo(pC);
  m_pScene->Update();
  EXPECT_EQ((std::vector<std::string>{"render b", "render c", "render a"}), m_Log);
}

TEST_F(SceneManagerTest, ChildCameraFollowsItsParentInTheSameUpdate) {
  // The child is made first, so the list order alone would update it too early.
  CCamera* pChild = MakeCamera(CVector3(0, 2, -3));
  CCamera* pParent = MakeCamera(CVector3(10, 0, 0));
  pChild->AttachTo(pParent);
  m_pScene->Update();

  pParent->TranslateX(5.0f);
  pParent->TurnY(0.4f);
  pChild->SetFOVY(0.5f, 0.0f);
  m_pScene->Update();
  EXPECT_TRUE(MatricesNear(pParent->Matrix(), pParent->AbsMatrix()));
  EXPECT_TRUE(MatricesNear(pParent->Matrix() * pChild->Matrix(), pChild->AbsMatrix()));
  // The child's projection is brought up to date on the way as well.
  EXPECT_NEAR(1.0f / std::tan(0.25f), pChild->GetProjectionMatrix().e[5], kTolerance);
}

TEST_F(SceneManagerTest, NodeBelowAnOutsideParentIsLeftToThatParent) {
  CPositionNode outside(TranslationMatrix(CVector3(0, 100, 0)));
  CCamera* pCamera = MakeCamera(CVector3(1, 0, 0));
  pCamera->AttachTo(&outside);
  m_pScene->Update();
  // Not a root, and its parent is not the manager's: this frame does not reach it.
  EXPECT_TRUE(pCamera->AbsMatrix().IsIdentity());
  EXPECT_EQ(0.0f, pCamera->GetProjectionMatrix().e[0]);

  outside.Render(IdentityMatrix());
  EXPECT_TRUE(MatricesNear(outside.Matrix() * pCamera->Matrix(), pCamera->AbsMatrix()));
  pCamera->Detach();
}

TEST_F(SceneManagerTest, RemovingAParentLeavesItsChildrenAsRoots) {
  CCamera* pParent = MakeCamera(CVector3(10, 0, 0));
  CCamera* pChild = MakeProbedCamera("child");
  CCamera* pGrandchild = MakeCamera(CVector3(0, 0, 1));
  pChild->AttachTo(pParent);
  pGrandchild->AttachTo(pChild);
  m_pScene->Update();

  m_pScene->RemoveCamera(pParent);
  EXPECT_EQ((std::vector<CPositionNode*>{pChild, pGrandchild}), Nodes());
  EXPECT_EQ(nullptr, pChild->Parent());
  EXPECT_EQ(pChild, pGrandchild->Parent());

  m_Log.clear();
  m_pScene->Update();
  EXPECT_EQ((std::vector<std::string>{"render child"}), m_Log);
  EXPECT_TRUE(MatricesNear(pChild->Matrix(), pChild->AbsMatrix()));
  EXPECT_TRUE(MatricesNear(pChild->Matrix() * pGrandchild->Matrix(), pGrandchild->AbsMatrix()));

  // A removed child leaves its parent's list too.
  m_pScene->RemoveCamera(pGrandchild);
  EXPECT_EQ((std::vector<CPositionNode*>{pChild}), Nodes());
  EXPECT_EQ(1u, pChild->Children().size());  // only the probe
}

TEST_F(SceneManagerTest, RemovingWhatTheManagerDoesNotHoldIsRefused) {
  EXPECT_FATAL(m_pScene->RemoveCamera(nullptr), "Invalid parameter");

  // A camera of another manager stays with it, alive.
  CSceneManager other;
  CCamera* pForeign = other.CreateCamera(IdentityMatrix(), 0.1f, 100.0f, 1.0f, 1.0f, 0.0f, false);
  CCamera* pOwn = MakeCamera(CVector3(0, 0, 0));
  try {
    m_pScene->RemoveCamera(pForeign);
    ADD_FAILURE() << "no exception";
  } catch (const CFatalException& e) {
    EXPECT_EQ("Invalid parameter", e.GetMessage());
    EXPECT_EQ("nox::CSceneManager::RemoveCamera <- ", e.GetCallStack());
  }
  EXPECT_EQ((std::vector<CPositionNode*>{pOwn}), Nodes());
  EXPECT_EQ(1u, other.Nodes().size());
  other.Update();
  EXPECT_NE(0.0f, pForeign->GetProjectionMatrix().e[0]);
}

TEST_F(SceneManagerTest, FailureInATreeEndsTheUpdate) {
  MakeProbedCamera("a");
  MakeProbedCamera("b");
  m_Probes.front()->FailWhenRendered();
  try {
    m_pScene->Update();
    ADD_FAILURE() << "no exception";
  } catch (const CFatalException& e) {
    EXPECT_EQ("Probe failed", e.GetMessage());
    EXPECT_EQ("nox::CCamera::Render <- nox::CSceneManager::Update <- ", e.GetCallStack());
  }
  EXPECT_EQ((std::vector<std::string>{"render a"}), m_Log);
}

TEST_F(SceneManagerTest, DestructionDeletesInOrderOfCreation) {
  CCamera* pFirst = MakeProbedCamera("first");
  MakeProbedCamera("second");
  CCamera* pThird = MakeProbedCamera("third");
  // Tree order would take the third (a root holding the first) before the first.
  pFirst->AttachTo(pThird);
  m_pScene.reset();
  // Each camera lets its probe go as it is deleted.
  EXPECT_EQ((std::vector<std::string>{"detach first", "detach second", "detach third"}), m_Log);
  for (const auto& pProbe : m_Probes) EXPECT_EQ(nullptr, pProbe->Parent());
}
