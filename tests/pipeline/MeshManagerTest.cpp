/*
 * Checks the pipeline mesh manager on a started device. Meshes come in through the importers and
 * are shared in the resource cache by file and group, with reference counts. When a group's last
 * mesh goes, the group's buckets, buffers and textures go with it. Files that cannot be meshes
 * give result codes and log warnings. The fixture points the device at the fixtures folder and
 * writes quad.png into the scratch folder, so quad.x's texture resolves. Each test then works
 * through m_pManager and reads counts from the device's resource manager.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "CMeshManager.h"
#include "CResourceManager.h"
#include "IBufferManager.h"
#include "MeshFixture.h"
#include "TestSupport.h"

namespace {

using namespace pipelinetest;

class MeshManagerTest : public MeshFixture {
protected:
  // The base setup runs first, and StartDevice before anything reached through m_pDevice, since
  // the folder, the picture and the manager all depend on the device.
  void SetUp() override {
    MeshFixture::SetUp();
    StartDevice();
    // quad.x is found in the fixtures, its texture in the scratch folder.
    m_pDevice->AddResourceFolder(VELA_PIPELINE_FIXTURES);
    WriteFlatPicture("quad.png", 0xFF00FF00);
    m_pManager = m_pDevice->GetMeshManager();
  }

  // Reads the cache's count for the mesh's spec (type, resolved file name, group), so the mesh
  // must still be held.
  uint32_t RefCount(nox::CMesh* pMesh) {
    return m_pDevice->GetResourceManager()->GetRefCount(*pMesh->GetResourceSpec());
  }

  nox::IMeshManager* m_pManager = nullptr;
};

TEST_F(MeshManagerTest, MeshesAreFoundSharedByFileAndGroupAndCounted) {
  nox::CMesh* pFirst = nullptr;
  nox::CMesh* pAgain = nullptr;
  nox::CMesh* pOtherGroup = nullptr;
  ASSERT_EQ(0, m_pManager->ImportMesh("quad.x", 1, &pFirst));
  ASSERT_NE(nullptr, pFirst);
  EXPECT_TRUE(pFirst->IsLoaded());
  // The spec keeps the name the resource manager resolves, not "quad.x" as passed.
  EXPECT_EQ(m_pDevice->GetResourceManager()->FindResourceFile(nox::kMeshType, "quad.x"),
            pFirst->GetResourceSpec()->fileName);
  EXPECT_EQ(2u, pFirst->GetNumNodes());
  EXPECT_EQ("Square", pFirst->GetNode(1)->name);
  EXPECT_EQ(2u, pFirst->GetNumTriangles());

  ASSERT_EQ(0, m_pManager->ImportMesh("quad.x", 1, &pAgain));
  // The same file and group give back the same mesh, and a new group gives a new one. Group 1's
  // count is 2 because both requests are counted.
  EXPECT_EQ(pFirst, pAgain);
  ASSERT_EQ(0, m_pManager->ImportMesh("quad.x", 2, &pOtherGroup));
  EXPECT_NE(pFirst, pOtherGroup);
  EXPECT_EQ(2u, RefCount(pFirst));

  // LoadMesh hands out what was imported, and counts it too.
  nox::CMesh* pLoaded = nullptr;
  ASSERT_EQ(0, m_pManager->LoadMesh("quad.x", 2, &pLoaded));
  EXPECT_EQ(pOtherGroup, pLoaded);
  EXPECT_EQ(2u, RefCount(pOtherGroup));

  // The spec is copied before the removals, since the mesh may be gone once its count reaches 0.
  const nox::SResourceSpec spec = *pFirst->GetResourceSpec();
  m_pManager->RemoveMesh(pFirst);
  EXPECT_EQ(1u, m_pDevice->GetResourceManager()->GetRefCount(spec));
  // pAgain is pFirst, so this second removal takes the count from 1 to 0.
  m_pManager->RemoveMesh(pAgain);
  EXPECT_EQ(0u, m_pDevice->GetResourceManager()->GetRefCount(spec));
  EXPECT_FATAL(m_pManager->RemoveMesh(nullptr), "Invalid parameter");
}

TEST_F(MeshManagerTest, AGroupGoesWithItsLastMesh) {
  // Two files in group 3, one in group 4.
  std::ifstream quad(std::string(VELA_PIPELINE_FIXTURES) + "/quad.x", std::ios::binary);
  // A byte-for-byte copy under another name, so group 3 holds two distinct meshes.
  WriteText("quad2.x", std::string(std::istreambuf_iterator<char>(quad), {}));
  nox::CMesh* pFirst = nullptr;
  nox::CMesh* pSecond = nullptr;
  nox::CMesh* pOther = nullptr;
  ASSERT_EQ(0, m_pManager->ImportMesh("quad.x", 3, &pFirst));
  ASSERT_EQ(0, m_pManager->ImportMesh("quad2.x", 3, &pSecond));
  ASSERT_EQ(0, m_pManager->ImportMesh("quad.x", 4, &pOther));
  // The buffers, buckets and textures checked below exist only after each mesh allocates its
  // resources.
  for (nox::CMesh* pMesh : {pFirst, pSecond, pOther}) ASSERT_EQ(0, pMesh->AllocateResources());
  nox::IBufferManager* pBuffers = m_pDevice->GetBufferManager();
  nox::CResourceManager* pCache = m_pDevice->GetResourceManager();
  const std::vector<nox::IBuffer*> otherRoots = pBuffers->GetGroupRootBuffers(4);
  const size_t iOtherBuckets = pOther->GetPrimitives().size();
  ASSERT_FALSE(pBuffers->GetGroupRootBuffers(3).empty());
  ASSERT_TRUE(pCache->HoldsGroup("Texture", 3));

  // A second request and a mesh of the group still held keep everything.
  ASSERT_EQ(0, m_pManager->ImportMesh("quad.x", 3, &pFirst));
  m_pManager->RemoveMesh(pFirst);
  m_pManager->RemoveMesh(pFirst);
  EXPECT_FALSE(pBuffers->GetGroupRootBuffers(3).empty());
  EXPECT_TRUE(pCache->HoldsGroup("Texture", 3));
  // All three meshes' buckets stay although pFirst's count is 0: group resources leave only with
  // the group.
  EXPECT_EQ(3 * iOtherBuckets, RenderManager()->GetBuckets().size());

  // The last one takes the group: buckets, buffers, surfaces and textures; group 4 is untouched.
  m_pManager->RemoveMesh(pSecond);
  EXPECT_TRUE(pBuffers->GetGroupRootBuffers(3).empty());
  EXPECT_FALSE(pCache->HoldsGroup("Texture", 3));
  EXPECT_EQ(iOtherBuckets, RenderManager()->GetBuckets().size());
  for (const nox::CRenderBucket* pBucket : RenderManager()->GetBuckets())
    EXPECT_EQ(pOther->GetPrimitives()[0].bucketSpec.streams[0], pBucket->GetSpec().streams[0]);
  EXPECT_EQ(otherRoots, pBuffers->GetGroupRootBuffers(4));
  EXPECT_TRUE(pCache->HoldsGroup("Texture", 4));
  m_pManager->RemoveMesh(pOther);
  EXPECT_TRUE(RenderManager()->GetBuckets().empty());
}

TEST_F(MeshManagerTest, FilesThatCannotBeMeshesGiveCodesAndMissingOnesAreNamed) {
  WriteText("notx.x", "This is not an X file.\n");
  WriteText("broken.x", "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;,\n");
  WriteText("untextured.x",
            "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n 1;\n 3;0,1,2;;\n"
            " MeshTextureCoords {\n  3;\n  0;0;,\n  1;0;,\n  0;1;;\n }\n"
            " MeshMaterialList {\n  1;\n  1;\n  0;\n  Material {\n   1;1;1;1;;\n   20;\n   0;0;0;;\n   0;0;0;;\n"
            "   TextureFilename { \"missing.png\"; }\n  }\n }\n}\n");
  struct SCase {
    const char* file;
    int32_t result;
    const char* missing;  // the warning that names a missing file, if any
  };
  // 31 means the file was not found, 33 that it could not be made a mesh. A well-formed mesh whose
  // texture is missing also gives 33, with a level-2 warning naming the texture.
  const SCase kCases[] = {
      {"nothere.x", 31, "Warning level 2: Can't find/load mesh: nothere.x\n"},
      {"notx.x", 33, ""},
      {"broken.x", 33, ""},
      {"untextured.x", 33, "Warning level 2: Can't find/load texture: missing.png\n"},
  };
  for (const SCase& c : kCases) {
    nox::CMesh* pMesh = nullptr;
    CLogRecorder log;
    EXPECT_EQ(c.result, m_pManager->ImportMesh(c.file, 1, &pMesh)) << c.file;
    // An empty expectation means no "Can't find/load" warning at all.
    if (*c.missing) EXPECT_NE(std::string::npos, log.Text().find(c.missing)) << log.Text();
    else EXPECT_EQ(std::string::npos, log.Text().find("Can't find/load")) << log.Text();
    EXPECT_EQ(nullptr, pMesh) << c.file;
    // Nothing stays in the cache for a failed request.
    nox::SResourceSpec spec;
    spec.type = nox::kMeshType;
    spec.fileName = m_pDevice->GetResourceManager()->FindResourceFile(nox::kMeshType, c.file);
    spec.group = 1;
    EXPECT_EQ(0u, m_pDevice->GetResourceManager()->GetRefCount(spec)) << c.file;
  }
  nox::CMesh* pMesh = nullptr;
  CLogRecorder log;
  // LoadMesh of a missing file gives the same 31 as ImportMesh but logs nothing.
  EXPECT_EQ(31, m_pManager->LoadMesh("nothere.x", 1, &pMesh));
  EXPECT_EQ("", log.Text());
  // A file never imported cannot be loaded: this system reads meshes through importers only.
  EXPECT_FATAL(m_pManager->LoadMesh("quad.x", 1, &pMesh), "Function unimplemented");
  nox::SResourceSpec spec;
  spec.type = nox::kMeshType;
  spec.fileName = m_pDevice->GetResourceManager()->FindResourceFile(nox::kMeshType, "quad.x");
  spec.group = 1;
  // The refused load leaves no count behind.
  EXPECT_EQ(0u, m_pDevice->GetResourceManager()->GetRefCount(spec));
}

} // namespace
