/*
 * Tests for position matrices and position nodes. A position matrix is translation times rotation
 * times per-axis scaling. A node keeps its local matrix and offers moves, turns and scalings about
 * either parent or own axes. Nodes link to a parent and children from either side, and the links
 * are cut when a node is destroyed. `Render` walks the tree depth first, storing each absolute
 * matrix as the parent absolute times the node's own matrix, while `UpdateAbsMatrix` recomputes
 * one node from its parent's stored absolute. The helpers compare with a tolerance that grows with
 * the expected value.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CPositionNode.h"
#include "NoxMath.h"
#include "TestSupport.h"

using namespace nox;

namespace {

constexpr float kTolerance = 1e-5f;
constexpr float kHalfPi = kPi / 2.0f;

// Relative above 1: absolute matrices carry large translations.
bool Near(float fExpected, float fActual) {
  // Absolute within 1e-5 up to magnitude 1, relative above: for an expected 100, differences up to
  // 1e-3 pass; for 0.5, only up to 1e-5.
  return std::fabs(fExpected - fActual) <= kTolerance * std::fmax(1.0f, std::fabs(fExpected));
}

::testing::AssertionResult VectorsNear(const CVector3& expected, const CVector3& actual) {
  if (Near(expected.x, actual.x) && Near(expected.y, actual.y) && Near(expected.z, actual.z)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << "), got ("
         << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

::testing::AssertionResult MatricesNear(const CMatrix4x4& expected, const CMatrix4x4& actual) {
  // Checks all 16 elements and reports the first one that fails.
  for (int i = 0; i < 16; ++i) {
    if (!Near(expected.e[i], actual.e[i])) {
      return ::testing::AssertionFailure()
             << "element " << i << ": expected " << expected.e[i] << ", got " << actual.e[i];
    }
  }
  return ::testing::AssertionSuccess();
}

CVector3 Column(const CMatrix4x4& m, uint32_t uIndex) {
  return m.GetColumn(uIndex);
}

const CVector3 kPosition(1.0f, -2.0f, 3.0f);
const CVector3 kAngles(0.3f, -0.5f, 1.1f);
// Three different scales, so a swapped or lost axis length shows up in the checks.
const CVector3 kScales(1.0f, 2.0f, 3.0f);

// A turned node whose three axes have different lengths.
CPositionMatrix SampleMatrix() {
  return CPositionMatrix(kPosition, kAngles, kZXY, kScales);
}

std::vector<IPositionNode*> ChildrenOf(const CPositionNode& node) {
  // Copies the child list in its order, so the tests can compare it to a vector with `EXPECT_EQ`.
  return std::vector<IPositionNode*>(node.Children().begin(), node.Children().end());
}

// Records the order in which nodes are rendered.
class CRecordingNode : public CPositionNode {
public:
  // The log is not owned and must outlive the node.
  CRecordingNode(std::string sName, std::vector<std::string>* pLog, const CMatrix4x4& matrix)
      : CPositionNode(matrix), m_sName(std::move(sName)), m_pLog(pLog) {}

  void Render(const CMatrix4x4& parentAbs) override {
    // Logs before calling the base `Render`, so the log holds nodes in the order they are visited.
    m_pLog->push_back(m_sName);
    CPositionNode::Render(parentAbs);
  }

private:
  std::string m_sName;
  std::vector<std::string>* m_pLog;
};

// Scene objects combine their own interface with CPositionNode through the shared
// IPositionNode; this must stay possible.
class ISampleObject : public virtual IPositionNode {
public:
  virtual int Kind() const = 0;
};

class CSampleObject : public ISampleObject, public CPositionNode {
public:
  // Any fixed value; the test checks it reaches the derived interface.
  int Kind() const override { return 7; }
};

} // namespace

// --- matrices and transforms --------------------------------------------------------------

TEST(PositionMatrix, RotatesScalesThenPlaces) {
  const CPositionMatrix m = SampleMatrix();
  const CMatrix4x4 expected = TranslationMatrix(kPosition) * RotationMatrix(kAngles, kZXY) *
                              ScalingMatrix(kScales);
  EXPECT_TRUE(MatricesNear(expected, m));
  // Same size as the plain matrix, and 16-byte aligned, with no extra members.
  EXPECT_EQ(sizeof(CMatrix4x4), sizeof(CPositionMatrix));
  EXPECT_EQ(16u, alignof(CPositionMatrix));
}

TEST(PositionNodeTransform, NewNodesAreRoots) {
  const CPositionNode plain;
  const CPositionNode fromMatrix(SampleMatrix());
  const CPositionNode fromParts(kPosition, kAngles, kZXY, kScales);
  EXPECT_TRUE(plain.Matrix().IsIdentity());
  EXPECT_TRUE(plain.AbsMatrix().IsIdentity());
  EXPECT_TRUE(MatricesNear(SampleMatrix(), fromMatrix.Matrix()));
  EXPECT_TRUE(MatricesNear(SampleMatrix(), fromParts.Matrix()));
  for (const CPositionNode* pNode : {&plain, &fromMatrix, &fromParts}) {
    EXPECT_EQ(nullptr, pNode->Parent());
    EXPECT_TRUE(pNode->Children().empty());
  }
  // The stored local and absolute matrices also sit on 16-byte boundaries.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&fromParts.Matrix()) % 16);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&fromParts.AbsMatrix()) % 16);
}

TEST(PositionNodeTransform, PositionIsColumnThree) {
  CPositionNode node(SampleMatrix());
  EXPECT_TRUE(VectorsNear(kPosition, node.Position()));
  EXPECT_EQ(kPosition.x, node.PositionX());
  EXPECT_EQ(kPosition.y, node.PositionY());
  EXPECT_EQ(kPosition.z, node.PositionZ());
  node.AssignPositionX(7.0f);
  node.AssignPositionY(8.0f);
  node.AssignPositionZ(9.0f);
  EXPECT_TRUE(VectorsNear(CVector3(7, 8, 9), Column(node.Matrix(), 3)));
  node.AssignPosition(CVector3(-1, -2, -3));
  EXPECT_TRUE(VectorsNear(CVector3(-1, -2, -3), node.Position()));
  // The axes stay.
  EXPECT_TRUE(MatricesNear(SampleMatrix(), [&] {
    CMatrix4x4 m = node.Matrix();
    m.SetColumn(3, kPosition);
    return m;
  }()));
}

TEST(PositionNodeTransform, TranslationInParentOrOwnAxes) {
  // X turned onto parent Y, Y onto -X; Z keeps its direction with length 2.
  const CMatrix4x4 start = RotationMatrixZ(kHalfPi) * ScalingMatrix(CVector3(1, 1, 2));
  const struct {
    std::function<void(IPositionNode&)> move;
    CVector3 vExpected;
  } kCases[] = {
      {[](IPositionNode& n) { n.TranslateX(1.5f); }, CVector3(1.5f, 0, 0)},
      {[](IPositionNode& n) { n.TranslateY(1.5f); }, CVector3(0, 1.5f, 0)},
      {[](IPositionNode& n) { n.TranslateZ(1.5f); }, CVector3(0, 0, 1.5f)},
      {[](IPositionNode& n) { n.Translate(CVector3(1, 2, 3)); }, CVector3(1, 2, 3)},
      {[](IPositionNode& n) { n.TranslateLocalX(1.0f); }, CVector3(0, 1, 0)},
      {[](IPositionNode& n) { n.TranslateLocalY(1.0f); }, CVector3(-1, 0, 0)},
      {[](IPositionNode& n) { n.TranslateLocalZ(1.0f); }, CVector3(0, 0, 2)},
      {[](IPositionNode& n) { n.TranslateLocal(CVector3(1, 2, 3)); }, CVector3(-2, 1, 6)},
  };
  for (const auto& c : kCases) {
    CPositionNode node(start);
    node.AssignPosition(CVector3(10, 20, 30));
    c.move(node);
    EXPECT_TRUE(VectorsNear(CVector3(10, 20, 30) + c.vExpected, node.Position()));
    // The corner element of the matrix stays 1 after any move.
    EXPECT_EQ(1.0f, node.Matrix().e[15]);
  }
}

TEST(PositionNodeTransform, TurnsAboutParentAxesKeepThePosition) {
  const float fAngle = 0.6f;
  const struct {
    std::function<void(IPositionNode&)> turn;
    CMatrix4x4 rotation;
  } kCases[] = {
      {[&](IPositionNode& n) { n.TurnX(fAngle); }, RotationMatrixX(fAngle)},
      {[&](IPositionNode& n) { n.TurnY(fAngle); }, RotationMatrixY(fAngle)},
      {[&](IPositionNode& n) { n.TurnZ(fAngle); }, RotationMatrixZ(fAngle)},
  };
  for (const auto& c : kCases) {
    CPositionNode node(SampleMatrix());
    c.turn(node);
    // The rotation multiplies from the left, then the old position is put back, so the node turns
    // on the spot.
    CMatrix4x4 expected = c.rotation * SampleMatrix();
    expected.SetColumn(3, kPosition);
    EXPECT_TRUE(MatricesNear(expected, node.Matrix()));
  }
}

TEST(PositionNodeTransform, TurnsAboutOwnAxesKeepScalesInTheirSlots) {
  const float fAngle = 0.6f;
  const struct {
    std::function<void(IPositionNode&)> turn;
    CMatrix4x4 rotation;
    uint32_t uFixedColumn;
  } kCases[] = {
      {[&](IPositionNode& n) { n.TurnLocalX(fAngle); }, RotationMatrixX(fAngle), 0},
      {[&](IPositionNode& n) { n.TurnLocalY(fAngle); }, RotationMatrixY(fAngle), 1},
      {[&](IPositionNode& n) { n.TurnLocalZ(fAngle); }, RotationMatrixZ(fAngle), 2},
  };
  for (const auto& c : kCases) {
    CPositionNode node(SampleMatrix());
    c.turn(node);
    // The unscaled rotation turns, then each axis gets its own length back.
    const CMatrix4x4 expected = TranslationMatrix(kPosition) * RotationMatrix(kAngles, kZXY) *
                                c.rotation * ScalingMatrix(kScales);
    EXPECT_TRUE(MatricesNear(expected, node.Matrix()));
    EXPECT_TRUE(VectorsNear(kScales, node.AxisScales()));
    // Turning about an axis leaves that axis's column, length included, as it was.
    EXPECT_TRUE(VectorsNear(Column(SampleMatrix(), c.uFixedColumn),
                            Column(node.Matrix(), c.uFixedColumn)));
    EXPECT_TRUE(VectorsNear(kPosition, node.Position()));
  }
}

TEST(PositionNodeTransform, EulerAnglesReplaceOnlyTheRotation) {
  CPositionNode unscaled(kPosition, kAngles, kYXZ, CVector3(1, 1, 1));
  // With unit scales, the angles read back in the order they were given.
  EXPECT_TRUE(VectorsNear(kAngles, unscaled.EulerAngles(kYXZ)));

  const CVector3 vScales(2.0f, 0.5f, 3.0f);
  CPositionNode node(kPosition, kAngles, kYXZ, vScales);
  const CVector3 vNewAngles(-1.0f, 0.2f, 2.5f);
  // New angles in a different order replace only the rotation; position and scales stay as in a
  // matrix built from their parts.
  node.AssignEulerAngles(vNewAngles, kZYX);
  EXPECT_TRUE(MatricesNear(CPositionMatrix(kPosition, vNewAngles, kZYX, vScales), node.Matrix()));

  // One past the last valid order value; both reading and assigning are refused.
  const ERotationOrder eBad = static_cast<ERotationOrder>(6);
  EXPECT_FATAL(node.EulerAngles(eBad), "Invalid parameter");
  EXPECT_FATAL(node.AssignEulerAngles(vNewAngles, eBad), "Invalid parameter");
}

TEST(PositionNodeTransform, AxisScalesChangeLengthsNotDirections) {
  const struct {
    std::function<void(IPositionNode&)> change;
    CVector3 vExpected;
  } kCases[] = {
      {[](IPositionNode& n) { n.AssignAxisScaleX(4.0f); }, CVector3(4, 2, 3)},
      {[](IPositionNode& n) { n.AssignAxisScaleY(4.0f); }, CVector3(1, 4, 3)},
      {[](IPositionNode& n) { n.AssignAxisScaleZ(4.0f); }, CVector3(1, 2, 4)},
      {[](IPositionNode& n) { n.AssignAxisScales(CVector3(5, 6, 7)); }, CVector3(5, 6, 7)},
      {[](IPositionNode& n) { n.AssignUniformScale(0.5f); }, CVector3(0.5f, 0.5f, 0.5f)},
      {[](IPositionNode& n) { n.MultiplyScaleX(3.0f); }, CVector3(3, 2, 3)},
      {[](IPositionNode& n) { n.MultiplyScaleY(3.0f); }, CVector3(1, 6, 3)},
      {[](IPositionNode& n) { n.MultiplyScaleZ(3.0f); }, CVector3(1, 2, 9)},
      {[](IPositionNode& n) { n.MultiplyScale(2.0f); }, CVector3(2, 4, 6)},
  };
  for (const auto& c : kCases) {
    CPositionNode node(SampleMatrix());
    c.change(node);
    EXPECT_TRUE(VectorsNear(c.vExpected, node.AxisScales()));
    EXPECT_NEAR(c.vExpected.x, node.AxisScaleX(), kTolerance);
    EXPECT_NEAR(c.vExpected.y, node.AxisScaleY(), kTolerance);
    EXPECT_NEAR(c.vExpected.z, node.AxisScaleZ(), kTolerance);
    for (uint32_t i = 0; i < 3; ++i) {
      // Normalised columns must match the sample's, so only the lengths changed.
      EXPECT_TRUE(VectorsNear(Normalise(Column(SampleMatrix(), i)),
                              Normalise(Column(node.Matrix(), i))));
    }
    EXPECT_TRUE(VectorsNear(kPosition, node.Position()));
    const CVector4 vRow3 = node.Matrix().GetRow(3);
    // The bottom row must stay exactly (0, 0, 0, 1).
    EXPECT_TRUE(vRow3.x == 0.0f && vRow3.y == 0.0f && vRow3.z == 0.0f && vRow3.w == 1.0f);
  }
}

// --- hierarchy -------------------------------------------------------------------------------

TEST(PositionNodeHierarchy, ChildrenAreKeptInOrderOfAttachment) {
  // `AttachTo` from the child and `AddChild` from the parent both append to the end of the list.
  CPositionNode parent, a, b, c;
  a.AttachTo(&parent);
  parent.AddChild(&b);
  c.AttachTo(&parent);
  EXPECT_EQ((std::vector<IPositionNode*>{&a, &b, &c}), ChildrenOf(parent));
  for (CPositionNode* pChild : {&a, &b, &c}) EXPECT_EQ(&parent, pChild->Parent());

  // Attaching to itself or to the current parent, or adding a child twice, changes nothing.
  b.AttachTo(&b);
  b.AttachTo(&parent);
  parent.AddChild(&b);
  // A parent adding itself is ignored too, and does not become its own parent.
  parent.AddChild(&parent);
  EXPECT_EQ((std::vector<IPositionNode*>{&a, &b, &c}), ChildrenOf(parent));
  EXPECT_EQ(&parent, b.Parent());
  EXPECT_EQ(nullptr, parent.Parent());
}

TEST(PositionNodeHierarchy, ParentAndChildSidesGiveTheSameState) {
  // Each way of linking and unlinking, from either side.
  const std::function<void(CPositionNode&, CPositionNode&)> kLinks[] = {
      [](CPositionNode& p, CPositionNode& c) { c.AttachTo(&p); },
      [](CPositionNode& p, CPositionNode& c) { p.AddChild(&c); },
  };
  const std::function<void(CPositionNode&, CPositionNode&)> kUnlinks[] = {
      [](CPositionNode&, CPositionNode& c) { c.Detach(); },
      [](CPositionNode& p, CPositionNode& c) { p.RemoveChild(&c); },
      [](CPositionNode& p, CPositionNode&) { p.RemoveAllChildren(); },
      [](CPositionNode&, CPositionNode& c) { c.AttachTo(nullptr); },
  };
  for (const auto& link : kLinks) {
    for (const auto& unlink : kUnlinks) {
      // `other` is linked first, so the tested child must land second.
      CPositionNode parent, other, child(SampleMatrix());
      other.AttachTo(&parent);
      link(parent, child);
      EXPECT_EQ(&parent, child.Parent());
      EXPECT_EQ((std::vector<IPositionNode*>{&other, &child}), ChildrenOf(parent));

      unlink(parent, child);
      EXPECT_EQ(nullptr, child.Parent());
      EXPECT_EQ(0u, std::count(parent.Children().begin(), parent.Children().end(), &child));
      // Linking and unlinking keep the local matrix as it is, without adjusting it to keep the
      // absolute.
      EXPECT_TRUE(MatricesNear(SampleMatrix(), child.Matrix())) << "linking moved the node";
    }
  }
}

TEST(PositionNodeHierarchy, AttachingMovesANodeBetweenParents) {
  CPositionNode first, second, earlier, node;
  // `AttachTo` takes the node out of `first`'s list before appending it to `second`.
  first.AddChild(&node);
  second.AddChild(&earlier);
  node.AttachTo(&second);
  EXPECT_TRUE(first.Children().empty());
  EXPECT_EQ((std::vector<IPositionNode*>{&earlier, &node}), ChildrenOf(second));
  EXPECT_EQ(&second, node.Parent());

  // From the new parent's side as well.
  first.AddChild(&node);
  EXPECT_EQ((std::vector<IPositionNode*>{&earlier}), ChildrenOf(second));
  EXPECT_EQ((std::vector<IPositionNode*>{&node}), ChildrenOf(first));
}

TEST(PositionNodeHierarchy, RequestsAboutOtherNodesAreIgnored) {
  CPositionNode parent, child, stranger, strangersParent, root;
  child.AttachTo(&parent);
  stranger.AttachTo(&strangersParent);

  // A child of another parent, an unlinked node and null are all ignored, without touching
  // `stranger`'s real parent.
  parent.RemoveChild(&stranger);
  parent.RemoveChild(&root);
  parent.RemoveChild(nullptr);
  parent.AddChild(nullptr);
  root.AttachTo(nullptr);
  root.Detach();
  EXPECT_EQ((std::vector<IPositionNode*>{&child}), ChildrenOf(parent));
  EXPECT_EQ(&strangersParent, stranger.Parent());
  EXPECT_EQ((std::vector<IPositionNode*>{&stranger}), ChildrenOf(strangersParent));
  EXPECT_EQ(nullptr, root.Parent());
}

TEST(PositionNodeHierarchy, RemoveAllChildrenMakesThemRoots) {
  CPositionNode parent, a, b, grandchild;
  a.AttachTo(&parent);
  b.AttachTo(&parent);
  grandchild.AttachTo(&a);
  parent.RemoveAllChildren();
  EXPECT_TRUE(parent.Children().empty());
  EXPECT_EQ(nullptr, a.Parent());
  EXPECT_EQ(nullptr, b.Parent());
  // Only one level is cut.
  EXPECT_EQ(&a, grandchild.Parent());
}

TEST(PositionNodeHierarchy, DestroyingANodeUnlinksItFromBothSides) {
  // Destroying the middle node removes it from the grandparent and makes both children roots, with
  // their local matrices unchanged.
  CPositionNode grandparent, child1(SampleMatrix()), child2;
  auto pParent = std::make_unique<CPositionNode>();
  pParent->AttachTo(&grandparent);
  child1.AttachTo(pParent.get());
  child2.AttachTo(pParent.get());
  pParent.reset();

  EXPECT_TRUE(grandparent.Children().empty());
  EXPECT_EQ(nullptr, child1.Parent());
  EXPECT_EQ(nullptr, child2.Parent());
  EXPECT_TRUE(MatricesNear(SampleMatrix(), child1.Matrix()));

  auto pChild = std::make_unique<CPositionNode>();
  pChild->AttachTo(&grandparent);
  // Destroying a child removes it from its parent's list.
  pChild.reset();
  EXPECT_TRUE(grandparent.Children().empty());
}

TEST(PositionNodeHierarchy, AttachingBelowADescendantIsNotRefused) {
  CPositionNode root;
  auto pA = std::make_unique<CPositionNode>();
  auto pB = std::make_unique<CPositionNode>();
  pA->AttachTo(&root);
  pB->AttachTo(pA.get());
  // A becomes a child of its own child B; A leaves `root`, and A and B are now each other's
  // parent.
  pA->AttachTo(pB.get());
  EXPECT_EQ(pB.get(), pA->Parent());
  EXPECT_EQ(pA.get(), pB->Parent());
  EXPECT_TRUE(root.Children().empty());
  // The loop is out of reach of the root.
  root.Render(IdentityMatrix());
  // Both ends of the loop unlink cleanly when destroyed.
  pA.reset();
  // Destroying A leaves B with no parent and no children.
  EXPECT_EQ(nullptr, pB->Parent());
  EXPECT_TRUE(pB->Children().empty());
}

TEST(PositionNodeHierarchy, SharesOneIPositionNodeWithADerivedInterface) {
  CPositionNode parent;
  CSampleObject object;
  ISampleObject& asInterface = object;
  // `IPositionNode` calls made through the derived interface act on the node's own state and
  // links.
  asInterface.AttachTo(&parent);
  EXPECT_EQ(static_cast<IPositionNode*>(&object), parent.Children().front());
  EXPECT_EQ(7, asInterface.Kind());
  asInterface.TranslateX(2.0f);
  EXPECT_EQ(2.0f, object.PositionX());
}

// --- absolute matrices ---------------------------------------------------------------------

TEST(PositionNodeRender, RenderComposesAbsoluteMatricesDepthFirst) {
  std::vector<std::string> log;
  const CMatrix4x4 rRoot = TranslationMatrix(CVector3(0, 0, 5)) * RotationMatrixY(0.5f);
  const CMatrix4x4 rA = SampleMatrix();
  const CMatrix4x4 rA1 = RotationMatrixX(-0.3f) * TranslationMatrix(CVector3(1, 1, 0));
  const CMatrix4x4 rA2 = ScalingMatrix(2.0f);
  const CMatrix4x4 rB = TranslationMatrix(CVector3(-4, 0, 0));
  // `root` has children `a` and `b`; `a` has children `a1` and `a2`.
  CRecordingNode root("root", &log, rRoot), a("a", &log, rA), a1("a1", &log, rA1),
      a2("a2", &log, rA2), b("b", &log, rB);
  a.AttachTo(&root);
  b.AttachTo(&root);
  a1.AttachTo(&a);
  a2.AttachTo(&a);

  const CMatrix4x4 world = TranslationMatrix(CVector3(100, 0, 0));
  // The matrix passed in acts as the absolute of the root's parent; each node's absolute is its
  // parent's times its own, visited depth first, with children in order of attachment.
  root.Render(world);
  EXPECT_EQ((std::vector<std::string>{"root", "a", "a1", "a2", "b"}), log);
  EXPECT_TRUE(MatricesNear(world * rRoot, root.AbsMatrix()));
  EXPECT_TRUE(MatricesNear(world * rRoot * rA, a.AbsMatrix()));
  EXPECT_TRUE(MatricesNear(world * rRoot * rA * rA1, a1.AbsMatrix()));
  EXPECT_TRUE(MatricesNear(world * rRoot * rA * rA2, a2.AbsMatrix()));
  EXPECT_TRUE(MatricesNear(world * rRoot * rB, b.AbsMatrix()));
}

TEST(PositionNodeRender, UpdateUsesTheParentsStoredAbsoluteMatrix) {
  // The parent is at x = 1; after `TranslateY(5)` its local matrix is at (1, 5, 0), but its stored
  // absolute stays at (1, 0, 0).
  CPositionNode parent(TranslationMatrix(CVector3(1, 0, 0)));
  CPositionNode child(RotationMatrixZ(0.4f));
  child.AttachTo(&parent);
  parent.Render(IdentityMatrix());
  const CMatrix4x4 oldParentAbs = parent.AbsMatrix();

  // The parent moved but has not been updated: the child still sees the old absolute.
  parent.TranslateY(5.0f);
  child.UpdateAbsMatrix();
  EXPECT_TRUE(MatricesNear(oldParentAbs * child.Matrix(), child.AbsMatrix()));

  // A root with no parent takes its local matrix as its absolute; the child then sees (1, 5, 0).
  parent.UpdateAbsMatrix();
  EXPECT_TRUE(MatricesNear(parent.Matrix(), parent.AbsMatrix())) << "a root's absolute is its own";
  child.UpdateAbsMatrix();
  EXPECT_TRUE(MatricesNear(parent.Matrix() * child.Matrix(), child.AbsMatrix()));

  child.Detach();
  // Once detached, the child's absolute is its own local matrix.
  child.UpdateAbsMatrix();
  EXPECT_TRUE(MatricesNear(child.Matrix(), child.AbsMatrix()));
}
