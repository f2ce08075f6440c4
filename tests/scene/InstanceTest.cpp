/*
 * Tests for mesh instances made by the scene manager, built on a four-node, three-triangle mesh
 * from the fixture. They check where an instance starts and which per-node matrices and primitives
 * it copies from its mesh. They check how `Update` composes node absolutes through the node
 * parents and queues each primitive into its render bucket. They also check that a new skin stays
 * with one instance and that removing an instance turns its children into roots. `SetUp` starts
 * the device before making the scene manager, and `TearDown` drops the scene before the base
 * fixture tears down, the reverse order.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "CInstance.h"
#include "CRenderBucket.h"
#include "CSceneManager.h"
#include "CTextureManager.h"
#include "MeshFixture.h"
#include "TestSupport.h"

namespace {

using namespace pipelinetest;
using nox::CMatrix4x4;
using nox::CVector3;

// Builds one mesh node whose matrix is relative to node `iParent`; `secondMatrix` is always set to
// identity here, and the root in `HierarchyMesh` names itself (0) as its parent.
nox::SMeshNode Node(const char* sName, uint32_t iParent, const CMatrix4x4& matrix) {
  nox::SMeshNode node;
  node.name = sName;
  node.parent = iParent;
  node.matrix = matrix;
  node.secondMatrix = nox::IdentityMatrix();
  return node;
}

// A triangle per node, each in the frame of its node.
SModelPart Triangle(uint32_t iNode, uint32_t iMaterial) {
  SModelPart part;
  part.node = iNode;
  // Flat xyz triples for the corners (0,0,0), (1,0,0) and (0,1,0), with one uv pair per corner on
  // the next line.
  part.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  part.uvs = {0, 0, 1, 0, 0, 1};
  // One face over vertices 0, 1 and 2, drawn with material `iMaterial`.
  part.faces = {{{0, 1, 2}, iMaterial}};
  return part;
}

class InstanceTest : public MeshFixture {
protected:
  void SetUp() override {
    MeshFixture::SetUp();
    StartDevice();
    m_pScene = std::make_unique<nox::CSceneManager>();
  }

  void TearDown() override {
    // The scene and its instances go before `MeshFixture::TearDown`, the reverse of `SetUp`.
    m_pScene.reset();
    MeshFixture::TearDown();
  }

  // Nodes 0 (root, at x = 5), 1 (below 0, at y = 1), 2 (below 1, at y = 2) and 3 (below 0, at
  // z = 3); textured material 0 on nodes 0 and 1, untextured material 1 on node 2.
  nox::CMesh* HierarchyMesh() {
    // Material 0 below loads this picture by name, so it is written before import.
    WriteFlatPicture("skin.png", 0xFFFF0000);
    SModel model;
    model.nodes = {Node("root", 0, nox::TranslationMatrix(CVector3(5, 0, 0))),
                   Node("arm", 0, nox::TranslationMatrix(CVector3(0, 1, 0))),
                   Node("hand", 1, nox::TranslationMatrix(CVector3(0, 2, 0))),
                   Node("leg", 0, nox::TranslationMatrix(CVector3(0, 0, 3)))};
    model.materials = {MakeMaterial("skinned", "skin.png"), MakeMaterial("plain")};
    // Node 3 gets no part, so the mesh has three primitives, on nodes 0, 1 and 2.
    model.parts = {Triangle(0, 0), Triangle(1, 0), Triangle(2, 1)};
    nox::CMesh* pMesh = NewMesh("hierarchy");
    // `EXPECT` rather than `ASSERT`, since gtest's fatal assertions need a function returning
    // void.
    EXPECT_EQ(0, Import(pMesh, model));
    EXPECT_EQ(0, pMesh->AllocateResources());
    return pMesh;
  }

  typedef std::array<float, 3> TPoint;
  // Elements 12 to 14 are read as the translation, the layout the position checks below rely on.
  static TPoint PositionOf(const CMatrix4x4& m) { return {m.e[12], m.e[13], m.e[14]}; }
  static TPoint PositionOf(const CVector3& v) { return {v.x, v.y, v.z}; }

  std::unique_ptr<nox::CSceneManager> m_pScene;
};

TEST_F(InstanceTest, StartsAtNodeZeroOrWhereItIsPut) {
  nox::CMesh* pMesh = HierarchyMesh();
  // With no matrix given, the instance takes node 0's matrix, here (5, 0, 0).
  nox::CInstance* pAtNode = m_pScene->CreateInstance(pMesh);
  EXPECT_EQ((TPoint{5, 0, 0}), PositionOf(pAtNode->Position()));
  nox::CInstance* pPut = m_pScene->CreateInstance(pMesh, nox::TranslationMatrix(CVector3(0, 7, 0)));
  EXPECT_EQ((TPoint{0, 7, 0}), PositionOf(pPut->Position()));
  nox::CInstance* pPlaced = m_pScene->CreateInstance(pMesh, CVector3(1, 2, 3), CVector3(0, 0, 0), nox::kXYZ,
                                                     CVector3(2, 2, 2));
  EXPECT_EQ((TPoint{1, 2, 3}), PositionOf(pPlaced->Position()));
  EXPECT_FLOAT_EQ(2.0f, pPlaced->AxisScaleX());
  // Every instance starts with the mesh's node matrices and primitives.
  for (nox::CInstance* pInstance : {pAtNode, pPut, pPlaced}) {
    EXPECT_EQ(pMesh, pInstance->GetMesh());
    // `NodeMatrix` is the node's local matrix as copied from the mesh, not a composed one.
    EXPECT_EQ(nox::TranslationMatrix(CVector3(0, 2, 0)), pInstance->NodeMatrix(2));
    EXPECT_EQ(pMesh->GetPrimitives().size(), pInstance->GetPrimitives().size());
  }
  EXPECT_FATAL(m_pScene->CreateInstance(nullptr), "Invalid parameter");
  // Three instances: the refused null-mesh call added no node.
  EXPECT_EQ(3u, m_pScene->Nodes().size());
}

TEST_F(InstanceTest, NodeMatricesFollowTheHierarchyAtTheNextTraversal) {
  nox::CMesh* pMesh = HierarchyMesh();
  // The instance sits at x = 10; after `Update` its node 0 absolute is that matrix alone.
  nox::CInstance* pInstance = m_pScene->CreateInstance(pMesh, nox::TranslationMatrix(CVector3(10, 0, 0)));
  m_pScene->Update();
  EXPECT_EQ((TPoint{10, 0, 0}), PositionOf(pInstance->AbsNodeMatrix(0)));  // node 0's own matrix plays no part
  EXPECT_EQ((TPoint{10, 1, 0}), PositionOf(pInstance->AbsNodeMatrix(1)));
  // Node 2 composes 10 with the arm's y = 1 and the hand's y = 2, giving (10, 3, 0).
  EXPECT_EQ((TPoint{10, 3, 0}), PositionOf(pInstance->AbsNodeMatrix(2)));
  EXPECT_EQ((TPoint{10, 0, 3}), PositionOf(pInstance->AbsNodeMatrix(3)));

  // Moving node 1 moves node 2 below it, not node 0 or its sibling, and only at the traversal.
  pInstance->NodeMatrix(1).e[14] = 4;
  // Still the old value: the local edit shows only after the next `Update`.
  EXPECT_EQ((TPoint{10, 3, 0}), PositionOf(pInstance->AbsNodeMatrix(2)));
  m_pScene->Update();
  EXPECT_EQ((TPoint{10, 0, 0}), PositionOf(pInstance->AbsNodeMatrix(0)));
  // Node 1 is now at (0, 1, 4) locally, so (10, 1, 4); node 2 follows it to (10, 3, 4).
  EXPECT_EQ((TPoint{10, 1, 4}), PositionOf(pInstance->AbsNodeMatrix(1)));
  EXPECT_EQ((TPoint{10, 3, 4}), PositionOf(pInstance->AbsNodeMatrix(2)));
  EXPECT_EQ((TPoint{10, 0, 3}), PositionOf(pInstance->AbsNodeMatrix(3)));

  // AbsNodeMatrix hands out a copy.
  CMatrix4x4 copy = pInstance->AbsNodeMatrix(1);
  copy.e[12] = 99;
  EXPECT_NE(copy, pInstance->AbsNodeMatrix(1));
  EXPECT_EQ((TPoint{10, 1, 4}), PositionOf(pInstance->AbsNodeMatrix(1)));

  // Between traversals the absolute matrices follow on demand.
  pInstance->TranslateX(1);
  pInstance->UpdateAbsMatrix();
  pInstance->UpdateAbsNodeMatrices();
  EXPECT_EQ((TPoint{11, 3, 4}), PositionOf(pInstance->AbsNodeMatrix(2)));

  // Index 4 is one past the four nodes; the const overload and `AbsNodeMatrix` are refused the
  // same way.
  EXPECT_FATAL(pInstance->NodeMatrix(4), "Invalid parameter");
  const nox::CInstance& constInstance = *pInstance;
  EXPECT_FATAL(constInstance.NodeMatrix(4), "Invalid parameter");
  EXPECT_FATAL(pInstance->AbsNodeMatrix(4), "Invalid parameter");
}

TEST_F(InstanceTest, AOneNodeMeshSetsOnlyNodeZero) {
  // No nodes are listed, yet the part names node 0; after import only node 0 exists, and its
  // absolute equals the instance's own.
  SModel model;
  model.materials = {MakeMaterial("plain")};
  model.parts = {Triangle(0, 0)};
  nox::CMesh* pMesh = NewMesh();
  ASSERT_EQ(0, Import(pMesh, model));
  ASSERT_EQ(0, pMesh->AllocateResources());
  nox::CInstance* pInstance = m_pScene->CreateInstance(pMesh, nox::RotationMatrixY(0.5f));
  m_pScene->Update();
  EXPECT_EQ(pInstance->AbsMatrix(), pInstance->AbsNodeMatrix(0));
  EXPECT_FATAL(pInstance->AbsNodeMatrix(1), "Invalid parameter");
}

TEST_F(InstanceTest, TraversalQueuesEveryPrimitiveWithTheInstancesMatrices) {
  nox::CMesh* pMesh = HierarchyMesh();
  nox::CInstance* pFirst = m_pScene->CreateInstance(pMesh);
  nox::CInstance* pSecond = m_pScene->CreateInstance(pMesh);
  m_pScene->Update();
  // Every primitive has a bucket of its own (its own sub-buffers): both instances are queued
  // there in traversal order, each reaching its own matrix of the primitive's node.
  for (size_t i = 0; i < pMesh->GetPrimitives().size(); ++i) {
    const std::vector<nox::SRenderPrimitive>& queue = pMesh->GetPrimitives()[i].buckets[0]->GetQueue();
    ASSERT_EQ(2u, queue.size()) << i;
    EXPECT_EQ(&pFirst->GetPrimitives()[i].record, queue[0].record) << i;
    EXPECT_EQ(&pSecond->GetPrimitives()[i].record, queue[1].record) << i;
    const uint32_t iNode = queue[0].record->nodeIndex;
    EXPECT_EQ(pFirst->AbsNodeMatrix(iNode), (*queue[0].matrices)[iNode]) << i;
    EXPECT_EQ(pSecond->AbsNodeMatrix(iNode), (*queue[1].matrices)[iNode]) << i;
  }
  // The third part was on node 2, so its record keeps that index.
  EXPECT_EQ(2u, pMesh->GetPrimitives()[2].record.nodeIndex);
}

TEST_F(InstanceTest, SetSkinChangesOnlyThatInstancesPrimitivesOfTheMaterial) {
  nox::CMesh* pMesh = HierarchyMesh();
  WriteFlatPicture("new.png", 0xFF00FF00);
  nox::CInstance* pSkinned = m_pScene->CreateInstance(pMesh);
  nox::CInstance* pOther = m_pScene->CreateInstance(pMesh);
  auto* pTextures = dynamic_cast<nox::CTextureManager*>(m_pDevice->GetTextureManager());
  ASSERT_NE(nullptr, pTextures);
  // Surface count before any skin change, to count what `SetSkin` adds.
  const uint32_t iSurfaces = pTextures->GetNumTextureSurfaces();

  // A material that no textured primitive uses: nothing changes, no texture is made.
  pSkinned->SetSkin("new.png", 1);
  pSkinned->SetSkin("new.png", 7);
  EXPECT_EQ(iSurfaces, pTextures->GetNumTextureSurfaces());
  // A picture that cannot be had changes nothing either, and says nothing.
  {
    CLogRecorder log;
    pSkinned->SetSkin("missing.png", 0);
    EXPECT_EQ("", log.Text());
  }

  // Material 0 covers primitives 0 and 1; both get the one new texture.
  pSkinned->SetSkin("new.png", 0);
  EXPECT_EQ(iSurfaces + 1, pTextures->GetNumTextureSurfaces()) << "one texture for both primitives";
  const std::vector<nox::SPrimitive>& mine = pSkinned->GetPrimitives();
  const std::vector<nox::SPrimitive>& mesh = pMesh->GetPrimitives();
  for (size_t i = 0; i < mesh.size(); ++i) {
    // The mesh and the other instance keep their skins and buckets.
    EXPECT_EQ(mesh[i].bucketSpec.surfaces[0], pOther->GetPrimitives()[i].bucketSpec.surfaces[0]);
    EXPECT_EQ(mesh[i].buckets, pOther->GetPrimitives()[i].buckets);
  }
  // Those two primitives of this instance get their own surface and bucket, but keep the mesh
  // bucket's process.
  for (size_t i : {0, 1}) {
    EXPECT_NE(mesh[i].bucketSpec.surfaces[0], mine[i].bucketSpec.surfaces[0]);
    EXPECT_TRUE(mine[i].bucketSpec.surfaces[0]->IsAllocated());
    ASSERT_EQ(1u, mine[i].buckets.size());
    EXPECT_NE(mesh[i].buckets[0], mine[i].buckets[0]);
    EXPECT_EQ(mesh[i].buckets[0]->GetProcess(), mine[i].buckets[0]->GetProcess());
  }
  EXPECT_EQ(mine[0].bucketSpec.surfaces[0], mine[1].bucketSpec.surfaces[0]);
  // The untextured primitive is left alone.
  EXPECT_EQ(mesh[2].buckets, mine[2].buckets);
}

TEST_F(InstanceTest, RemovingAnInstanceLeavesItsChildrenAsRoots) {
  nox::CMesh* pMesh = HierarchyMesh();
  nox::CInstance* pParent = m_pScene->CreateInstance(pMesh);
  nox::CInstance* pChild = m_pScene->CreateInstance(pMesh);
  pChild->AttachTo(pParent);
  EXPECT_FATAL(m_pScene->RemoveInstance(nullptr), "Invalid parameter");
  // A second, empty manager: `pChild` is not one of its instances, so it refuses it.
  nox::CSceneManager other;
  EXPECT_FATAL(other.RemoveInstance(pChild), "Invalid parameter");
  m_pScene->RemoveInstance(pParent);
  EXPECT_EQ(nullptr, pChild->Parent());
  // Only the child remains in the scene's node list, now as a root.
  EXPECT_EQ((std::list<nox::CPositionNode*>{pChild}), m_pScene->Nodes());
}

} // namespace
