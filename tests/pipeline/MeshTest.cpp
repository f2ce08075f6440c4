/*
 * These tests check that CMesh::Import turns an in-memory model into one-material face blocks,
 * each with its own vertices and primitive. Each primitive gets its own vertex and index
 * sub-buffers, a bound and a render bucket. Part builds models in which a vertex's position gives
 * away its index, and the Walk helpers read those indices back through the mesh's enumerators.
 * MeshTest starts a device before each test, because import also obtains buckets, processes and
 * textures. Further tests cover material merging and ordering, texture handling, index width,
 * rejected models, cost on large inputs, walks, node access, allocation and queueing for drawing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CRenderBucket.h"
#include "IBuffer.h"
#include "ITextureManager.h"
#include "MeshFixture.h"
#include "TestSupport.h"

namespace {

using namespace pipelinetest;
using nox::CVector3;

// Vertex i of these parts sits at (i, 10 i, 100 i), so a position names its vertex.
SModelPart Part(uint32_t iVertices, std::vector<nox::SMeshFace> faces) {
  SModelPart part;
  // Three floats per vertex, appended in order, so vertex 3 lands at floats 9 to 11 as (3, 30,
  // 300).
  for (uint32_t i = 0; i < iVertices; ++i) part.positions.insert(part.positions.end(), {float(i), 10.0f * i, 100.0f * i});
  part.faces = std::move(faces);
  return part;
}

// Which vertex, as imported, a position walked back came from.
int VertexOf(const CVector3& v) {
  // Holds only for positions made by Part, where x equals the vertex index; the zero-filled
  // positions of the 32-bit index test would all read as 0.
  return int(v.x);
}

// A material whose diffuse colour takes part in comparisons.
nox::SMaterial Coloured(const std::string& sName, float fRed) {
  nox::SMaterial material = MakeMaterial(sName);
  // Diffuse mode 1 makes the diffuse colour count in MaterialsEqual, so two Coloured materials
  // with different red values never merge. Without it, the colour is ignored, as in the "unused
  // diffuse colour" case.
  nox::SetSpecField(&material.renderSettings, nox::kSpecDiffuseMode, 1);
  material.diffuse = {fRed, 0, 0, 1};
  return material;
}

// Begins a fresh enumeration and gathers three vertex indices per triangle until GetTriangle
// returns false, in the mesh's stored order across all sub-meshes.
std::vector<int> WalkTriangles(nox::CMesh* pMesh) {
  std::vector<int> corners;
  CVector3 a, b, c;
  pMesh->BeginEnumTriangles();
  while (pMesh->GetTriangle(&a, &b, &c)) corners.insert(corners.end(), {VertexOf(a), VertexOf(b), VertexOf(c)});
  return corners;
}

// Same pattern as WalkTriangles, one index per stored vertex, so duplicated vertices appear once
// for each copy.
std::vector<int> WalkVertices(nox::CMesh* pMesh) {
  std::vector<int> vertices;
  CVector3 v;
  pMesh->BeginEnumVertices();
  while (pMesh->GetVertex(&v)) vertices.push_back(VertexOf(v));
  return vertices;
}

class MeshTest : public MeshFixture {
protected:
  // Every MeshTest test runs against a started device; MaterialEquality below is a plain TEST
  // because comparing materials needs none.
  void SetUp() override {
    MeshFixture::SetUp();
    StartDevice();
  }
};

// Triangles (0, 1, 2) of material 0 and (2, 1, 3) of material 1: one block each, vertices 2 and 1
// stored once for each block, indices counted from the block's first vertex.
TEST_F(MeshTest, FacesAreCutIntoBlocksOfOneMaterialWithTheirOwnVertices) {
  SModel model;
  model.materials = {Coloured("first", 0.5f), Coloured("second", 1.0f)};
  model.parts = {Part(4, {{{0, 1, 2}, 0}, {{2, 1, 3}, 1}})};
  nox::CMesh* pMesh = NewMesh();
  ASSERT_EQ(0, Import(pMesh, model));
  ASSERT_TRUE(pMesh->IsLoaded());
  EXPECT_FALSE(pMesh->IsAllocated());

  const nox::SSubMesh& subMesh = pMesh->GetSubMeshes()[0];
  ASSERT_EQ(2u, subMesh.faceBlocks.size());
  // Columns are material, firstFace, faceCount, firstVertex, vertexCount. The second block starts
  // at face 1 and at vertex 3, after the three vertices of the first block.
  const uint32_t kBlocks[2][5] = {{0, 0, 1, 0, 3}, {1, 1, 1, 3, 3}};
  for (int i = 0; i < 2; ++i) {
    const nox::SMeshFaceBlock& block = subMesh.faceBlocks[i];
    EXPECT_EQ(kBlocks[i][0], block.material) << i;
    EXPECT_EQ(kBlocks[i][1], block.firstFace) << i;
    EXPECT_EQ(kBlocks[i][2], block.faceCount) << i;
    EXPECT_EQ(kBlocks[i][3], block.firstVertex) << i;
    EXPECT_EQ(kBlocks[i][4], block.vertexCount) << i;
  }
  // Face (2, 1, 3) is stored relative to its block, whose vertices are 2, 1, 3 at slots 3 to 5, so
  // it reads 0, 1, 2.
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}),
            std::vector<uint32_t>(subMesh.faces[1].indices, subMesh.faces[1].indices + 3));
  // Six rather than four, because vertices 1 and 2 are stored once in each block.
  EXPECT_EQ(6u, pMesh->GetNumVertices());
  EXPECT_EQ(2u, pMesh->GetNumTriangles());
  EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 1, 3}), WalkVertices(pMesh));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 1, 3}), WalkTriangles(pMesh));

  // One primitive per block, each with its own sub-buffers and bucket.
  const std::vector<nox::SPrimitive>& primitives = pMesh->GetPrimitives();
  ASSERT_EQ(2u, primitives.size());
  for (const nox::SPrimitive& primitive : primitives) {
    EXPECT_EQ(2u, primitive.bucketSpec.streamCount);
    EXPECT_EQ(0u, primitive.bucketSpec.surfaceCount);
    EXPECT_EQ(nullptr, primitive.bucketSpec.process);
    // Each primitive's stream is a sub-buffer, and its record points into the root buffer at that
    // sub-buffer's offset.
    EXPECT_EQ(primitive.bucketSpec.streams[0]->GetRootOffset(), primitive.record.baseVertex);
    EXPECT_EQ(primitive.bucketSpec.streams[1]->GetRootOffset(), primitive.record.startIndex);
    EXPECT_EQ(3u, primitive.record.vertexCount);
    EXPECT_EQ(3u, primitive.record.indexCount);
    ASSERT_EQ(1u, primitive.buckets.size());
  }
  // The blocks do not share a vertex sub-buffer.
  EXPECT_NE(primitives[0].bucketSpec.streams[0], primitives[1].bucketSpec.streams[0]);
  // Each record is bounded by a sphere about its own block's vertices: 0 to 2, then 1 to 3.
  for (int i = 0; i < 2; ++i) {
    const nox::SRenderRecord& record = primitives[size_t(i)].record;
    // Block 0 holds x = 0, 1, 2, so its centre is (1, 10, 100). Block 1 holds 2, 1, 3, so its
    // centre is (2, 20, 200). In both, the farthest vertex is one step of (1, 10, 100) away,
    // giving a radius of sqrt(1 + 100 + 10000).
    EXPECT_FLOAT_EQ(float(1 + i), record.boundCentre[0]) << i;
    EXPECT_FLOAT_EQ(float(10 + 10 * i), record.boundCentre[1]) << i;
    EXPECT_FLOAT_EQ(float(100 + 100 * i), record.boundCentre[2]) << i;
    EXPECT_NEAR(std::sqrt(10101.0f), record.boundRadius, 1e-3f) << i;
  }
}

// Vertex 2 is never referenced; the survivors keep their relative order 0, 1, 3.
TEST_F(MeshTest, VerticesThatNoFaceUsesAreDropped) {
  SModel model;
  model.materials = {MakeMaterial("plain")};
  model.parts = {Part(4, {{{0, 1, 3}, 0}})};
  nox::CMesh* pMesh = NewMesh();
  ASSERT_EQ(0, Import(pMesh, model));
  EXPECT_EQ(3u, pMesh->GetNumVertices());
  EXPECT_EQ((std::vector<int>{0, 1, 3}), WalkVertices(pMesh));
}

TEST_F(MeshTest, EqualMaterialsBecomeNeighboursButStaySeparate) {
  SModel model;
  // A, B, A' with A' equal to A; the faces use them in that order, twice.
  model.materials = {Coloured("A", 0.5f), Coloured("B", 1.0f), Coloured("A'", 0.5f)};
  model.parts = {Part(3, {{{0, 1, 2}, 0}, {{0, 1, 2}, 1}, {{0, 1, 2}, 2}, {{0, 1, 2}, 1}})};
  nox::CMesh* pMesh = NewMesh();
  ASSERT_EQ(0, Import(pMesh, model));
  std::vector<std::string> names;
  for (const nox::SMaterial& material : pMesh->GetMaterials()) names.push_back(material.name);
  // A' equals A, so it is moved next to A ahead of B; block material numbers refer to this new
  // order.
  EXPECT_EQ((std::vector<std::string>{"A", "A'", "B"}), names);
  const nox::SSubMesh& subMesh = pMesh->GetSubMeshes()[0];
  ASSERT_EQ(3u, subMesh.faceBlocks.size());
  const uint32_t kFaceCounts[3] = {1, 1, 2};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(i, subMesh.faceBlocks[i].material);
    // B is used by faces 1 and 3, which gather into one block of two faces.
    EXPECT_EQ(kFaceCounts[i], subMesh.faceBlocks[i].faceCount);
  }
  // A and A' have one render state: their primitives share the bucket.
  const std::vector<nox::SPrimitive>& primitives = pMesh->GetPrimitives();
  ASSERT_EQ(3u, primitives.size());
  // Equal materials still get separate blocks and primitives, but they resolve to the same render
  // process.
  EXPECT_EQ(primitives[0].buckets[0]->GetProcess(), primitives[1].buckets[0]->GetProcess());
}

// Settings are applied to both materials, so that they switch comparisons on; the difference
// only to the second.
struct SMaterialCase {
  const char* name;
  std::function<void(nox::SRenderProcessSpec*)> settings;
  std::function<void(nox::SMaterial*)> difference;
  bool equal;
};

TEST(MaterialEquality, ComparesTheRenderStateAndWhatItUses) {
  using nox::SetSpecField;
  using TSpec = nox::SRenderProcessSpec;
  // Leaves the render settings as MakeMaterial made them, so diffuse and specular colours and
  // specular power take no part in the comparison.
  const auto kNone = [](TSpec*) {};
  const SMaterialCase kCases[] = {
      {"names and texture files", kNone, [](nox::SMaterial* p) { p->name = "b"; p->textures[0].fileName = "b.png"; }, true},
      {"unused diffuse colour", kNone, [](nox::SMaterial* p) { p->diffuse.r = 0.25f; }, true},
      {"diffuse colour", [](TSpec* s) { SetSpecField(s, nox::kSpecDiffuseMode, 1); },
       [](nox::SMaterial* p) { p->diffuse.g = 0.5f; }, false},
      {"alpha under diffuse mode 1", [](TSpec* s) { SetSpecField(s, nox::kSpecDiffuseMode, 1); },
       [](nox::SMaterial* p) { p->diffuse.a = 0.5f; }, true},
      {"alpha under diffuse mode 2", [](TSpec* s) { SetSpecField(s, nox::kSpecDiffuseMode, 2); },
       [](nox::SMaterial* p) { p->diffuse.a = 0.5f; }, false},
      {"unused specular colour", kNone, [](nox::SMaterial* p) { p->specular.b = 1; }, true},
      {"specular colour", [](TSpec* s) { SetSpecField(s, nox::kSpecSpecularMode, 1); },
       [](nox::SMaterial* p) { p->specular.b = 1; }, false},
      {"power without its flag", kNone, [](nox::SMaterial* p) { p->specularPower = 4; }, true},
      {"power with its flag", [](TSpec* s) { SetSpecField(s, nox::kSpecSpecularPower, 1); },
       [](nox::SMaterial* p) { p->specularPower = 4; }, false},
      {"blend mode", kNone,
       [](nox::SMaterial* p) { SetSpecField(&p->renderSettings, nox::kSpecBlendMode, nox::kBlendAdditive); }, false},
      {"a stage beyond the stage count", kNone, [](nox::SMaterial* p) { p->renderSettings.bytes[7] = 3; }, true},
      {"the stage in use", kNone, [](nox::SMaterial* p) { p->renderSettings.bytes[5] = 1; }, false},
  };
  for (const SMaterialCase& c : kCases) {
    nox::SMaterial a = MakeMaterial("a", "a.png");
    c.settings(&a.renderSettings);
    nox::SMaterial b = a;
    c.difference(&b);
    // Both argument orders are checked, so the comparison must be symmetric in every case.
    EXPECT_EQ(c.equal, nox::MaterialsEqual(a, b)) << c.name;
    EXPECT_EQ(c.equal, nox::MaterialsEqual(b, a)) << c.name;
  }
}

TEST_F(MeshTest, MaterialsDifferingOnlyInTheirTexturesShareAProcessNotABucket) {
  // Real pictures are written so that both textures load; the two colours only keep the files
  // apart.
  WriteFlatPicture("a.png", 0xFFFF0000);
  WriteFlatPicture("b.png", 0xFF00FF00);
  SModel model;
  // a and b differ only in texture, so they compare equal and b moves up beside a, leaving "plain"
  // last.
  model.materials = {MakeMaterial("a", "a.png"), MakeMaterial("plain"), MakeMaterial("b", "b.png")};
  SModelPart part = Part(3, {{{0, 1, 2}, 0}, {{0, 1, 2}, 1}, {{0, 1, 2}, 2}});
  // Two texture coordinates for each of the three vertices; without them the textures would be
  // left off this part.
  part.uvs = {0, 0, 1, 0, 0, 1};
  model.parts = {part};
  nox::CMesh* pMesh = NewMesh();
  ASSERT_EQ(0, Import(pMesh, model));
  std::vector<std::string> names;
  for (const nox::SMaterial& material : pMesh->GetMaterials()) names.push_back(material.name);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "plain"}), names);
  const std::vector<nox::SPrimitive>& primitives = pMesh->GetPrimitives();
  ASSERT_EQ(3u, primitives.size());
  ASSERT_EQ(1u, primitives[0].bucketSpec.surfaceCount);
  // A textured primitive's bucket binds the surface of its material's loaded texture.
  EXPECT_EQ(pMesh->GetMaterials()[0].textures[0].texture->GetSurface(), primitives[0].bucketSpec.surfaces[0]);
  EXPECT_NE(primitives[0].bucketSpec.surfaces[0], primitives[1].bucketSpec.surfaces[0]);
  EXPECT_NE(primitives[0].buckets[0], primitives[1].buckets[0]);
  // Same process but different surfaces, hence different buckets. "plain" has no texture stage,
  // which puts it under another process.
  EXPECT_EQ(primitives[0].buckets[0]->GetProcess(), primitives[1].buckets[0]->GetProcess());
  EXPECT_NE(primitives[0].buckets[0]->GetProcess(), primitives[2].buckets[0]->GetProcess());
  EXPECT_EQ(0, pMesh->AllocateResources());
}

// Five faces give 5 × 3 = 15 indices of two bytes each; all seven vertices are used, so none are
// dropped.
TEST_F(MeshTest, IndexBuffersHoldThreeIndicesPerFace) {
  SModel model;
  model.materials = {MakeMaterial("plain")};
  model.parts = {Part(7, {{{0, 1, 2}, 0}, {{1, 2, 3}, 0}, {{2, 3, 4}, 0}, {{3, 4, 5}, 0}, {{4, 5, 6}, 0}})};
  nox::CMesh* pMesh = NewMesh();
  ASSERT_EQ(0, Import(pMesh, model));
  const nox::SPrimitive& primitive = pMesh->GetPrimitives()[0];
  EXPECT_EQ(15u, primitive.bucketSpec.streams[1]->GetNumElements());
  EXPECT_EQ(2u, primitive.bucketSpec.streams[1]->GetElementSize());
  EXPECT_EQ(15u, primitive.record.indexCount);
  EXPECT_EQ(7u, primitive.bucketSpec.streams[0]->GetNumElements());
}

// 16-bit indices reach 65 536 vertices; a block with more gets 32-bit indices rather than wrong ones.
TEST_F(MeshTest, BlocksBeyondSixteenBitIndicesTakeThirtyTwoBits) {
  SModel model;
  model.materials = {MakeMaterial("plain")};
  // 21846 × 3 = 65538 distinct vertices, two more than 16-bit indices can address.
  const uint32_t kFaces = 21846;  // 65 538 vertices, none shared
  SModelPart part;
  // Nine zero floats per face (three vertices of three coordinates); only the count of vertices
  // matters here.
  part.positions.resize(size_t(kFaces) * 9, 0.0f);
  for (uint32_t f = 0; f < kFaces; ++f) part.faces.push_back({{3 * f, 3 * f + 1, 3 * f + 2}, 0});
  model.parts = {part};
  nox::CMesh* pMesh = NewMesh();
  ASSERT_EQ(0, Import(pMesh, model));
  // An element size of 4 means 32-bit indices.
  EXPECT_EQ(4u, pMesh->GetPrimitives()[0].bucketSpec.streams[1]->GetElementSize());
  EXPECT_EQ(0, pMesh->AllocateResources());
}

TEST_F(MeshTest, ImportRefusesModelsThatDoNotHoldTogether) {
  struct SCase {
    const char* name;
    std::function<void(SModel*)> damage;
  };
  // Each damage breaks one consistency rule of an otherwise valid one-triangle model. For example,
  // index 3 is one past the last of three vertices.
  const SCase kCases[] = {
      {"index past the vertices", [](SModel* p) { p->parts[0].faces[0].indices[2] = 3; }},
      {"material past the list", [](SModel* p) { p->parts[0].faces[0].material = 1; }},
      {"sub-mesh without faces", [](SModel* p) { p->parts[0].faces.clear(); }},
      {"node past the list", [](SModel* p) { p->parts[0].node = 1; }},
  };
  for (const SCase& c : kCases) {
    SModel model;
    model.materials = {MakeMaterial("plain")};
    model.parts = {Part(3, {{{0, 1, 2}, 0}})};
    c.damage(&model);
    nox::CMesh* pMesh = NewMesh(c.name);
    // Every refusal returns 12 and leaves the mesh unloaded with no nodes.
    EXPECT_EQ(12, Import(pMesh, model)) << c.name;
    EXPECT_FALSE(pMesh->IsLoaded()) << c.name;
    EXPECT_EQ(0u, pMesh->GetNumNodes()) << c.name;
  }
  // No importer, or one that has not read its file.
  nox::CMesh* pMesh = NewMesh();
  EXPECT_EQ(12, pMesh->Import(nullptr));
  // This importer holds an empty model and, as the test expects, has not read a file, so Import
  // refuses it with 12.
  CModelImporter notImported(SModel(), false);
  EXPECT_EQ(12, pMesh->Import(&notImported));
}

TEST_F(MeshTest, AMissingTextureIsReportedAndEndsTheImport) {
  WriteFlatPicture("there.png", 0xFFFF0000);
  SModel model;
  model.materials = {MakeMaterial("there", "there.png"), MakeMaterial("missing", "missing.png")};
  model.parts = {Part(3, {{{0, 1, 2}, 0}, {{0, 1, 2}, 1}})};
  model.parts[0].uvs = {0, 0, 1, 0, 0, 1};
  nox::CMesh* pMesh = NewMesh();
  CLogRecorder log;
  // The missing picture fails the whole import with 33 and logs a level-2 warning naming the file.
  EXPECT_EQ(33, Import(pMesh, model));
  EXPECT_EQ("Warning level 2: Can't find/load texture: missing.png\n", log.Text());
  EXPECT_FALSE(pMesh->IsLoaded());
  // No primitives survive a failed import, even for the material whose texture did load.
  EXPECT_TRUE(pMesh->GetPrimitives().empty());
  // The texture obtained first was taken off its surface again.
  nox::ITexture* pTexture = nullptr;
  // The texture manager still hands out the loaded picture afterwards, and it has a surface.
  ASSERT_EQ(0, m_pDevice->GetTextureManager()->CreateTexture(0, "there.png", kGroup, &pTexture));
  EXPECT_NE(nullptr, pTexture->GetSurface());
}

// A texture is laid by the texture coordinates of its stage; a part whose vertices have none is
// drawn untextured. A material shown textured elsewhere keeps its texture there
// (the part takes a copy without it); one that no face can show textured loses it, and its
// picture is never looked for.
TEST_F(MeshTest, ATextureThatAPartHasNoCoordinatesForIsLeftOffThatPart) {
  WriteFlatPicture("there.png", 0xFFFF0000);
  SModel model;
  model.materials = {MakeMaterial("shared", "there.png"), MakeMaterial("lost", "missing.png")};
  model.parts = {Part(3, {{{0, 1, 2}, 0}}), Part(3, {{{0, 1, 2}, 0}, {{2, 1, 0}, 1}})};
  model.parts[0].uvs = {0, 0, 1, 0, 0, 1};
  nox::CMesh* pMesh = NewMesh();
  // The result is kept outside the block so that the log recorder only sees the import.
  int32_t iResult = 0;
  {
    CLogRecorder log;
    iResult = Import(pMesh, model);
    // "lost" is only used by part 1, which has no coordinates, so its file is never looked for.
    EXPECT_EQ(std::string::npos, log.Text().find("missing.png")) << log.Text();
  }
  ASSERT_EQ(0, iResult);
  const std::vector<nox::SMaterial>& materials = pMesh->GetMaterials();
  // Three materials: "shared" textured for part 0, an untextured copy of "shared" for part 1, and
  // "lost" stripped of its texture.
  ASSERT_EQ(3u, materials.size());
  std::vector<uint32_t> surfaces;
  for (const nox::SPrimitive& primitive : pMesh->GetPrimitives()) {
    surfaces.push_back(primitive.bucketSpec.surfaceCount);
    // A primitive binds exactly as many surfaces as its material has stages.
    EXPECT_EQ(primitive.bucketSpec.surfaceCount, nox::GetSpecField(materials[primitive.material].renderSettings,
                                                                   nox::kSpecStageCount));
  }
  EXPECT_EQ((std::vector<uint32_t>{1, 0, 0}), surfaces);
  EXPECT_EQ(0, pMesh->AllocateResources());
}

// Every step from the model to the device costs in proportion to the faces and blocks: grouping
// equal materials, cutting the faces into blocks, filling each block's buffers (each lock exactly
// its block) and the triangle walk. One block per face, 65 536 of them, stays well inside a
// generous bound on CPU time.
TEST_F(MeshTest, ManyBlocksCostInProportionToTheirNumber) {
  // One face per material, each face fanning from vertex 0 across vertices f + 1 and f + 2.
  const uint32_t n = 65536;
  EXPECT_WITHIN_CPU_SECONDS(30, {
    SModel model;
    std::vector<nox::SMeshFace> faces;
    for (uint32_t f = 0; f < n; ++f) {
      // Red values f / n are all distinct, so no two materials merge and there are n blocks.
      model.materials.push_back(Coloured("m" + std::to_string(f), float(f) / n));
      // Vertex 0 is in every face, so each block stores its own copy of it: three vertices and
      // three indices per block.
      faces.push_back({{0, f + 1, f + 2}, f});
    }
    model.parts = {Part(n + 2, faces)};
    nox::CMesh* pMesh = NewMesh();
    EXPECT_EQ(0, Import(pMesh, model));
    EXPECT_EQ(n, pMesh->GetPrimitives().size());
    EXPECT_EQ(0, pMesh->AllocateResources());
    // The last block's vertices and indices as the device holds them.
    nox::IBuffer* pVertices = pMesh->GetPrimitives().back().bucketSpec.streams[0];
    const float* pData = static_cast<const float*>(pVertices->ReadLock(0, 3));
    EXPECT_EQ((std::vector<float>{0, float(n), float(n + 1)}), (std::vector<float>{pData[0], pData[3], pData[6]}));
    pVertices->Unlock();
    nox::IBuffer* pIndices = pMesh->GetPrimitives().back().bucketSpec.streams[1];
    const uint16_t* pIndex = static_cast<const uint16_t*>(pIndices->ReadLock(0, 3));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), (std::vector<uint16_t>(pIndex, pIndex + 3)));
    pIndices->Unlock();
    const std::vector<int> corners = WalkTriangles(pMesh);
    EXPECT_EQ(3 * n, corners.size());
    EXPECT_EQ((std::vector<int>{0, int(n), int(n + 1)}), (std::vector<int>(corners.end() - 3, corners.end())));
  });
}

TEST_F(MeshTest, WalksNodesAndDrawingRefuseWhatIsNotThere) {
  SModel model;
  model.materials = {MakeMaterial("plain")};
  // Two sub-meshes, the second drawing the same vertices in reverse order.
  model.parts = {Part(3, {{{0, 1, 2}, 0}}), Part(3, {{{2, 1, 0}, 0}})};
  nox::CMesh* pMesh = NewMesh();
  CVector3 a, b, c;
  // A walk never begun reports nothing.
  ASSERT_EQ(0, Import(pMesh, model));
  // GetTriangle and GetVertex report nothing until BeginEnumTriangles or BeginEnumVertices is
  // called.
  EXPECT_FALSE(pMesh->GetTriangle(&a, &b, &c));
  EXPECT_FALSE(pMesh->GetVertex(&a));
  // Across sub-meshes, then false until begun again.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 1, 0}), WalkTriangles(pMesh));
  EXPECT_FALSE(pMesh->GetTriangle(&a, &b, &c));
  // Once exhausted, the walk keeps returning false rather than wrapping round.
  EXPECT_FALSE(pMesh->GetTriangle(&a, &b, &c));
  EXPECT_EQ(6u, WalkVertices(pMesh).size());
  EXPECT_FALSE(pMesh->GetVertex(&a));

  EXPECT_EQ(1u, pMesh->GetNumNodes());
  EXPECT_EQ("Root", pMesh->GetNode(0)->name);
  // Only node 0, "Root", exists; any other index is fatal.
  EXPECT_FATAL(pMesh->GetNode(1), "Invalid parameter");
  const nox::CMatrix4x4* pMatrices = nullptr;
  // Rendering before AllocateResources is fatal.
  EXPECT_FATAL(pMesh->Render(&pMatrices), "Mesh is not allocated");
  EXPECT_FATAL(pMesh->Load("model"), "Function unimplemented");

  EXPECT_EQ(0, pMesh->AllocateResources());
  EXPECT_TRUE(pMesh->IsAllocated());
  // Allocating an allocated mesh succeeds again without error.
  EXPECT_EQ(0, pMesh->AllocateResources());
  // Allocated, it queues each primitive in its bucket.
  pMesh->Render(&pMatrices);
  for (const nox::SPrimitive& primitive : pMesh->GetPrimitives()) {
    ASSERT_EQ(1u, primitive.buckets[0]->GetQueue().size());
    // The queue entry keeps the address of the matrix-array pointer and of the primitive's own
    // record, not copies of them.
    EXPECT_EQ(&pMatrices, primitive.buckets[0]->GetQueue()[0].matrices);
    EXPECT_EQ(&primitive.record, primitive.buckets[0]->GetQueue()[0].record);
  }
}

} // namespace
