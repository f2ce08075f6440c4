/*
 * Turns an imported model into drawable primitives and feeds them to render buckets. Import copies
 * the nodes, sub-meshes and materials, checks that their indices hold together, drops textures the
 * vertices cannot show and groups faces into one block per run of a material. The vertices of each
 * block are laid out next to each other, with indices relative to the block. Each block then
 * becomes a primitive with its own vertex and index sub-buffers and a render bucket.
 * AllocateResources fills those buffers from the system-memory copy, which must happen before
 * Render can hand the records to the buckets each frame. The triangle and vertex walks read
 * positions from that copy.
 */
#include "CMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <unordered_map>

#include "CRenderBucket.h"
#include "CRenderDevice.h"
#include "Common.h"
#include "IBufferManager.h"
#include "ITextureManager.h"
#include "Log.h"

namespace nox {

namespace {

// A walk cursor at this value is past any sub-mesh, so GetTriangle or GetVertex called before a
// walk begins returns false.
const size_t kNoWalk = std::numeric_limits<size_t>::max();

bool ColoursEqual(const SColourRGBA& a, const SColourRGBA& b, bool bWithFourth) {
  // The fourth channel is compared only when asked for, matching the mode-2 case of the material
  // comparison.
  return a.r == b.r && a.g == b.g && a.b == b.b && (!bWithFourth || a.a == b.a);
}

CVector3 PositionAt(const SSubMesh& subMesh, uint32_t iVertex) {
  // The position is the first three floats of the vertex; IsModelConsistent refuses layouts
  // smaller than 12 bytes. memcpy avoids reading floats at unaligned addresses.
  const uint32_t iSize = MeshDataStructSize(subMesh.dataStruct);
  float position[3];
  std::memcpy(position, subMesh.vertexData.get() + size_t(iVertex) * iSize, sizeof(position));
  return CVector3(position[0], position[1], position[2]);
}

const uint32_t kNoIndex = 0xFFFFFFFF;

// A float's part in a hash: by value, so that 0 and -0 agree as they do when compared.
size_t FloatHash(float f) {
  // Turns -0 into +0, because the two compare equal but have different bits.
  if (f == 0.0f) f = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// A hash that materials equal by MaterialsEqual share: the render-state fields that it compares,
// and the colours and power that those fields make it compare.
size_t MaterialHash(const SMaterial& m) {
  const SRenderProcessSpec& spec = m.renderSettings;
  const SSpecField fields[] = {kSpecDiffuseMode, kSpecSpecularMode, kSpecLighting,  kSpecSpecularPower, kSpecCullMode,
                               kSpecAlphaTest,   kSpecAlphaRef,     kSpecBlendMode, kSpecStageCount};
  size_t h = 0;
  // Multiply then xor, so the same values in a different order give a different hash.
  auto mix = [&h](size_t v) { h = h * 1000003u ^ v; };
  for (const SSpecField& field : fields) mix(GetSpecField(spec, field));
  const uint32_t iDiffuseMode = GetSpecField(spec, kSpecDiffuseMode);
  if (iDiffuseMode != 0) {
    mix(FloatHash(m.diffuse.r));
    mix(FloatHash(m.diffuse.g));
    mix(FloatHash(m.diffuse.b));
    // Mode 2 includes alpha in the comparison, so alpha enters the hash only in that mode.
    if (iDiffuseMode == 2) mix(FloatHash(m.diffuse.a));
  }
  const uint32_t iSpecularMode = GetSpecField(spec, kSpecSpecularMode);
  if (iSpecularMode != 0) {
    mix(FloatHash(m.specular.r));
    mix(FloatHash(m.specular.g));
    mix(FloatHash(m.specular.b));
    if (iSpecularMode == 2) mix(FloatHash(m.specular.a));
  }
  if (GetSpecField(spec, kSpecLighting) && GetSpecField(spec, kSpecSpecularPower)) mix(FloatHash(m.specularPower));
  return h;
}

// Whether the vertices of a layout carry the texture coordinates that every texture of the
// material is laid with: two floats at least, in the set that its stage names.
bool CanShowTextures(const SMaterial& material, const TMeshDataStruct& dataStruct) {
  const uint32_t iTextures = GetSpecField(material.renderSettings, kSpecStageCount);
  for (uint32_t k = 0; k < iTextures; ++k) {
    // iSet counts down over the texture-coordinate elements in layout order. Example: set 1 skips
    // the first such element and checks the second.
    uint32_t iSet = GetSpecField(material.renderSettings, SpecStageTexCoordSet(k));
    bool bFound = false;
    for (const SMeshDataType& element : dataStruct) {
      if (element.usage != kUsageTexCoords) continue;
      if (iSet-- > 0) continue;
      // Only the element of the wanted set decides; if no element of that set exists, bFound stays
      // false.
      bFound = element.type >= kTypeFloat2 && element.type <= kTypeFloat4;
      break;
    }
    if (!bFound) return false;
  }
  return true;
}

} // namespace

bool MaterialsEqual(const SMaterial& a, const SMaterial& b) {
  // The colour modes are then read from a's settings only, after the spec comparison has passed.
  if (!MaterialSpecEqual(a.renderSettings, b.renderSettings)) return false;
  const uint32_t iDiffuseMode = GetSpecField(a.renderSettings, kSpecDiffuseMode);
  if (iDiffuseMode != 0 && !ColoursEqual(a.diffuse, b.diffuse, iDiffuseMode == 2)) return false;
  const uint32_t iSpecularMode = GetSpecField(a.renderSettings, kSpecSpecularMode);
  if (iSpecularMode != 0 && !ColoursEqual(a.specular, b.specular, iSpecularMode == 2)) return false;
  // The specular power matters only when lighting and the specular power field are both enabled.
  if (GetSpecField(a.renderSettings, kSpecLighting) && GetSpecField(a.renderSettings, kSpecSpecularPower) &&
      a.specularPower != b.specularPower)
    return false;
  return true;
}

CMesh::CMesh(CRenderDevice* pDevice, const SResourceSpec& spec)
    : CResource(spec), m_pBufferManager(nullptr), m_pTextureManager(nullptr), m_pRenderManager(nullptr),
      m_bLoaded(false), m_bAllocated(false), m_iTriangleSubMesh(kNoWalk), m_iTriangleFace(0), m_iTriangleBlock(0),
      m_iVertexSubMesh(kNoWalk), m_iVertexCounter(0) {
  NOX_GUARD
  if (!pDevice) NOX_RAISE("Invalid parameter");
  // The managers are kept for the mesh's lifetime, for buffers, textures and buckets.
  m_pBufferManager = pDevice->GetBufferManager();
  m_pTextureManager = pDevice->GetTextureManager();
  m_pRenderManager = pDevice->GetRenderManager();
  // Meshes are made by the mesh manager of a started device, which has all its managers.
  if (!m_pBufferManager || !m_pTextureManager || !m_pRenderManager) NOX_RAISE("Device has not been started");
  NOX_GUARD_END("nox::CMesh::CMesh")
}

// The cache deletes resources through their base, whose destructor may not raise; Unload only
// frees memory.
CMesh::~CMesh() {
  Unload();
}

// ---- counts and walks --------------------------------------------------------------------------

uint32_t CMesh::GetNumTriangles() {
  uint32_t iCount = 0;
  // After CreateFaceBlocks this counts faces, not index entries, for both primitive types.
  for (const SSubMesh& subMesh : m_SubMeshes) iCount += uint32_t(subMesh.faces.size());
  return iCount;
}

uint32_t CMesh::GetNumVertices() {
  uint32_t iCount = 0;
  // After CreateFaceBlocks this count includes vertices copied into more than one block, so it can
  // exceed the imported count.
  for (const SSubMesh& subMesh : m_SubMeshes) iCount += subMesh.vertexCount;
  return iCount;
}

void CMesh::BeginEnumTriangles() {
  m_iTriangleSubMesh = 0;
  m_iTriangleFace = 0;
  m_iTriangleBlock = 0;
}

bool CMesh::GetTriangle(CVector3* pA, CVector3* pB, CVector3* pC) {
  NOX_GUARD
  if (!pA || !pB || !pC) NOX_RAISE("Invalid parameter");
  // Also covers a walk that was never begun, where the cursor holds kNoWalk.
  if (m_iTriangleSubMesh >= m_SubMeshes.size()) return false;
  // Moving on skips sub-meshes until one has a face left.
  while (m_iTriangleFace >= m_SubMeshes[m_iTriangleSubMesh].faces.size()) {
    ++m_iTriangleSubMesh;
    m_iTriangleFace = 0;
    m_iTriangleBlock = 0;
    if (m_iTriangleSubMesh >= m_SubMeshes.size()) return false;
  }
  const SSubMesh& subMesh = m_SubMeshes[m_iTriangleSubMesh];
  const SMeshFace& face = subMesh.faces[m_iTriangleFace];
  // The blocks cover the faces in order: the walk moves on with them instead of searching them.
  while (m_iTriangleBlock < subMesh.faceBlocks.size() &&
         m_iTriangleFace >= subMesh.faceBlocks[m_iTriangleBlock].firstFace + subMesh.faceBlocks[m_iTriangleBlock].faceCount)
    ++m_iTriangleBlock;
  // A face not covered by any block means the blocks and faces disagree.
  if (m_iTriangleBlock >= subMesh.faceBlocks.size()) NOX_RAISE("Invalid data");
  // Face indices are relative to their block after CreateFaceBlocks, so the block's first vertex
  // is added to reach the sub-mesh's vertex data.
  const uint32_t iFirst = subMesh.faceBlocks[m_iTriangleBlock].firstVertex;
  *pA = PositionAt(subMesh, iFirst + face.indices[0]);
  *pB = PositionAt(subMesh, iFirst + face.indices[1]);
  *pC = PositionAt(subMesh, iFirst + face.indices[2]);
  ++m_iTriangleFace;
  return true;
  NOX_GUARD_END("nox::CMesh::GetTriangle")
}

void CMesh::BeginEnumVertices() {
  m_iVertexSubMesh = 0;
  m_iVertexCounter = 0;
}

bool CMesh::GetVertex(CVector3* pVertex) {
  NOX_GUARD
  if (!pVertex) NOX_RAISE("Invalid parameter");
  if (m_iVertexSubMesh >= m_SubMeshes.size()) return false;
  // Sub-meshes with no vertices are skipped in the same way as sub-meshes without faces in the
  // triangle walk.
  while (m_iVertexCounter >= m_SubMeshes[m_iVertexSubMesh].vertexCount) {
    ++m_iVertexSubMesh;
    m_iVertexCounter = 0;
    if (m_iVertexSubMesh >= m_SubMeshes.size()) return false;
  }
  *pVertex = PositionAt(m_SubMeshes[m_iVertexSubMesh], m_iVertexCounter);
  ++m_iVertexCounter;
  return true;
  NOX_GUARD_END("nox::CMesh::GetVertex")
}

const SMeshNode* CMesh::GetNode(uint32_t iIndex) {
  NOX_GUARD
  if (iIndex >= m_Nodes.size()) NOX_RAISE("Invalid parameter");
  return &m_Nodes[iIndex];
  NOX_GUARD_END("nox::CMesh::GetNode")
}

// ---- import ------------------------------------------------------------------------------------

int32_t CMesh::Load(const std::string&) {
  NOX_GUARD
  NOX_RAISE("Function unimplemented");
  NOX_GUARD_END("nox::CMesh::Load")
}

int32_t CMesh::Import(IImportMesh* pImporter) {
  NOX_GUARD
  if (!pImporter || !pImporter->IsImported()) return 12;
  m_Nodes.resize(pImporter->GetNumNodes());
  // The importer's results for nodes and materials are not checked; only GetSubMesh can stop the
  // import.
  for (uint32_t i = 0; i < m_Nodes.size(); ++i) pImporter->GetNode(i, &m_Nodes[i]);
  m_SubMeshes.resize(pImporter->GetNumSubMeshes());
  for (uint32_t i = 0; i < m_SubMeshes.size(); ++i) {
    const int32_t iResult = pImporter->GetSubMesh(i, &m_SubMeshes[i]);
    if (iResult != 0) {
      Unload();
      return iResult;
    }
  }
  m_Materials.resize(pImporter->GetNumMaterials());
  for (uint32_t i = 0; i < m_Materials.size(); ++i) pImporter->GetMaterial(i, &m_Materials[i]);
  // Indices straight from a file reach into buffers below: a model that does not hold together
  // is refused here rather than read out of bounds.
  if (!IsModelConsistent()) {
    Unload();
    return 12;
  }
  // The order matters: textures are dropped before blocks are made so that copied materials get
  // their own blocks, and blocks exist before primitives are made from them.
  DropTexturesWithoutCoordinates();
  int32_t iResult = CreateFaceBlocks();
  if (iResult != 0) {
    Unload();
    return iResult;
  }
  iResult = CreateMaterialTextures();
  if (iResult != 0) {
    Unload();
    return iResult;
  }
  iResult = CreatePrimitives();
  if (iResult != 0) {
    Unload();
    return iResult;
  }
  // Set only after every step has succeeded; every failing step calls Unload first.
  m_bLoaded = true;
  return 0;
  NOX_GUARD_END("nox::CMesh::Import")
}

bool CMesh::IsModelConsistent() const {
  for (size_t i = 0; i < m_Nodes.size(); ++i) {
    // Instances compute node matrices parent first.
    if (i > 0 && m_Nodes[i].parent >= i) return false;
  }
  for (const SMaterial& material : m_Materials) {
    // A primitive's bucket spec holds at most kMaxBucketSurfaces surfaces, one per texture stage.
    if (GetSpecField(material.renderSettings, kSpecStageCount) > kMaxBucketSurfaces) return false;
  }
  for (const SSubMesh& subMesh : m_SubMeshes) {
    // Its node's matrix places it when it is drawn.
    if (subMesh.node >= m_Nodes.size()) return false;
    // A sub-mesh without faces has nothing to draw and no block to hold its vertices.
    if (subMesh.faces.empty()) return false;
    if (subMesh.vertexCount > 0 && !subMesh.vertexData) return false;
    // Only primitive types up to the triangle list are accepted.
    if (subMesh.primitiveType > kTriangleList) return false;
    // The walks and the process read the position as the first three floats of a vertex.
    if (subMesh.dataStruct.empty() || MeshDataStructSize(subMesh.dataStruct) < 12) return false;
    for (const SMeshFace& face : subMesh.faces) {
      // Material and vertex indices are checked here, before any step below uses them as array
      // indices.
      if (face.material >= m_Materials.size()) return false;
      for (uint32_t v : face.indices)
        if (v >= subMesh.vertexCount) return false;
    }
  }
  return true;
}

void CMesh::DropTexturesWithoutCoordinates() {
  NOX_GUARD
  // Per material, how many faces can show its textures and how many cannot.
  std::vector<uint32_t> shown(m_Materials.size(), 0), unshown(m_Materials.size(), 0);
  bool bAny = false;
  for (const SSubMesh& subMesh : m_SubMeshes) {
    for (const SMeshFace& face : subMesh.faces) {
      const SMaterial& material = m_Materials[face.material];
      if (GetSpecField(material.renderSettings, kSpecStageCount) == 0) continue;
      if (CanShowTextures(material, subMesh.dataStruct)) {
        ++shown[face.material];
      } else {
        ++unshown[face.material];
        bAny = true;
      }
    }
  }
  if (!bAny) return;
  gLog.Warn(3, "Texture ignored on a mesh part without texture coordinates");
  // A material that no face can show textured loses its textures; one that some faces show
  // textured keeps them, and the others take a copy without.
  const size_t iCount = m_Materials.size();
  std::vector<uint32_t> untextured(iCount, kNoIndex);
  for (size_t m = 0; m < iCount; ++m) {
    // Materials that every face can show textured are left as they are.
    if (unshown[m] == 0) continue;
    uint32_t iTarget = uint32_t(m);
    // When some faces can show the material textured, a copy without textures is appended for the
    // others. Example: 5 faces with coordinates and 3 without give the 3 a new material at the
    // end. If all 8 faces lack coordinates, the material itself is stripped.
    if (shown[m] > 0) {
      iTarget = uint32_t(m_Materials.size());
      m_Materials.push_back(m_Materials[m]);
    }
    SMaterial& material = m_Materials[iTarget];
    for (SMaterialTexture& texture : material.textures) texture = SMaterialTexture();
    SetSpecField(&material.renderSettings, kSpecStageCount, 0);
    // When the target is the material itself, the loop below leaves its faces alone: they already
    // use the stripped material.
    untextured[m] = iTarget;
  }
  for (SSubMesh& subMesh : m_SubMeshes) {
    for (SMeshFace& face : subMesh.faces) {
      const uint32_t iTarget = untextured[face.material];
      if (iTarget == kNoIndex || iTarget == face.material) continue;
      // The test uses the face's original, still textured material, so faces that can show the
      // textures keep it.
      if (!CanShowTextures(m_Materials[face.material], subMesh.dataStruct)) face.material = iTarget;
    }
  }
  NOX_GUARD_END("nox::CMesh::DropTexturesWithoutCoordinates")
}

void CMesh::Unload() {
  NOX_GUARD
  m_Nodes.clear();
  // The walk cursors are reset below so that a walk started before the unload ends at once instead
  // of reading the cleared vectors.
  m_SubMeshes.clear();  // frees the vertex data
  m_Materials.clear();
  m_Primitives.clear();
  m_iTriangleSubMesh = kNoWalk;
  m_iVertexSubMesh = kNoWalk;
  NOX_GUARD_END("nox::CMesh::Unload")
}

void CMesh::GroupSharableFaces() {
  NOX_GUARD
  // Groups in order of first appearance; a material finds the first of its group by its hash
  // rather than by a walk of the materials before it.
  const size_t iCount = m_Materials.size();
  // groups maps each material to its group; groupSizes counts the materials of each group.
  std::vector<uint32_t> groups(iCount);
  std::vector<uint32_t> groupSizes;
  std::unordered_multimap<size_t, uint32_t> firstOfGroup;
  for (size_t i = 0; i < iCount; ++i) {
    const size_t iHash = MaterialHash(m_Materials[i]);
    uint32_t iGroup = kNoIndex;
    // Equal hashes are only candidates: each one is confirmed with MaterialsEqual, and only
    // against the first material of its group.
    for (auto range = firstOfGroup.equal_range(iHash); range.first != range.second; ++range.first) {
      const uint32_t j = range.first->second;
      if (MaterialsEqual(m_Materials[j], m_Materials[i])) {
        iGroup = groups[j];
        break;
      }
    }
    if (iGroup == kNoIndex) {
      iGroup = uint32_t(groupSizes.size());
      groupSizes.push_back(0);
      firstOfGroup.emplace(iHash, uint32_t(i));
    }
    groups[i] = iGroup;
    ++groupSizes[iGroup];
  }
  // Group by group, each in the order of its materials.
  std::vector<uint32_t> next(groupSizes.size());
  uint32_t iAt = 0;
  for (size_t g = 0; g < groupSizes.size(); ++g) {
    next[g] = iAt;
    iAt += groupSizes[g];
  }
  std::vector<SMaterial> reordered(iCount);
  std::vector<uint32_t> newIndex(iCount);
  for (size_t i = 0; i < iCount; ++i) {
    newIndex[i] = next[groups[i]]++;
    // The materials are moved rather than copied; m_Materials is replaced as a whole right after.
    reordered[newIndex[i]] = std::move(m_Materials[i]);
  }
  m_Materials.swap(reordered);
  for (SSubMesh& subMesh : m_SubMeshes) {
    for (SMeshFace& face : subMesh.faces) face.material = newIndex[face.material];
    // A stable sort keeps the file order of faces within one material, and faces of equal
    // materials end up next to each other.
    std::stable_sort(subMesh.faces.begin(), subMesh.faces.end(),
                     [](const SMeshFace& a, const SMeshFace& b) { return a.material < b.material; });
  }
  NOX_GUARD_END("nox::CMesh::GroupSharableFaces")
}

int32_t CMesh::CreateFaceBlocks() {
  NOX_GUARD
  GroupSharableFaces();
  for (SSubMesh& subMesh : m_SubMeshes) {
    const uint32_t iVertexSize = MeshDataStructSize(subMesh.dataStruct);
    const size_t iFaces = subMesh.faces.size();
    // Import has already refused empty sub-meshes; the check here covers other callers.
    if (iFaces == 0) NOX_RAISE("Empty face list");
    // Per vertex, the block that numbered it last and the number it got there: a new block
    // forgets the numbers of the one before without a pass over every vertex.
    std::vector<uint32_t> numberedIn(subMesh.vertexCount, kNoIndex);
    std::vector<uint32_t> number(subMesh.vertexCount);

    // Block pass: runs of one material, counting the vertices each one uses.
    subMesh.faceBlocks.clear();
    // Every count starts at 0 and the first block takes the first face's material.
    SMeshFaceBlock block = {subMesh.faces[0].material, 0, 0, 0, 0};
    uint32_t iBlock = 0;
    uint32_t iTotal = 0;
    for (const SMeshFace& face : subMesh.faces) {
      if (face.material != block.material) {
        subMesh.faceBlocks.push_back(block);
        block.material = face.material;
        block.firstFace += block.faceCount;
        block.faceCount = 0;
        block.firstVertex += block.vertexCount;
        block.vertexCount = 0;
        ++iBlock;
      }
      for (uint32_t v : face.indices) {
        // A vertex is counted once per block that uses it. Because numberedIn is set to the
        // current block number, changing blocks resets the counts without clearing the vector.
        // Example: a vertex used by blocks 0 and 1 is counted twice.
        if (numberedIn[v] != iBlock) {
          numberedIn[v] = iBlock;
          number[v] = block.vertexCount++;
          ++iTotal;
        }
      }
      ++block.faceCount;
    }
    // The last block is never closed inside the loop, so it is added here.
    subMesh.faceBlocks.push_back(block);

    // Re-lay pass: each block's vertices together, in the order of first use, indices made
    // block-relative.
    std::unique_ptr<uint8_t[]> newData(new (std::nothrow) uint8_t[size_t(iTotal) * iVertexSize]);
    if (!newData) return 22;
    // The numbering is done again in the same order as the first pass, so each block's vertices
    // come out where the first pass counted them.
    std::fill(numberedIn.begin(), numberedIn.end(), kNoIndex);
    uint8_t* pWrite = newData.get();
    for (uint32_t b = 0; b < subMesh.faceBlocks.size(); ++b) {
      const SMeshFaceBlock& faceBlock = subMesh.faceBlocks[b];
      uint32_t iLocal = 0;
      for (uint32_t f = faceBlock.firstFace; f < faceBlock.firstFace + faceBlock.faceCount; ++f) {
        for (uint32_t& v : subMesh.faces[f].indices) {
          if (numberedIn[v] != b) {
            numberedIn[v] = b;
            number[v] = iLocal++;
            std::memcpy(pWrite, subMesh.vertexData.get() + size_t(v) * iVertexSize, iVertexSize);
            pWrite += iVertexSize;
          }
          // The index is rewritten relative to the block. A vertex already numbered in this block
          // reuses its number without a second copy.
          v = number[v];
        }
      }
    }
    // The old vertex data is freed here; positions are now block-ordered.
    subMesh.vertexData = std::move(newData);
    subMesh.vertexCount = iTotal;
  }
  return 0;
  NOX_GUARD_END("nox::CMesh::CreateFaceBlocks")
}

int32_t CMesh::CreateMaterialTextures() {
  NOX_GUARD
  ReleaseMaterialTextures();
  for (SMaterial& material : m_Materials) {
    const uint32_t iCount = GetSpecField(material.renderSettings, kSpecStageCount);
    for (uint32_t k = 0; k < iCount; ++k) {
      SMaterialTexture& texture = material.textures[k];
      const int32_t iResult = m_pTextureManager->CreateTexture(0, texture.fileName, GetResourceSpec()->group,
                                                               &texture.texture);
      // Both 0 and 1 count as success here; any other code releases every texture made so far and
      // fails the import.
      if (iResult != 0 && iResult != 1) {
        texture.texture = nullptr;
        gLog.Warn(2, ("Can't find/load texture: " + texture.fileName).c_str());
        ReleaseMaterialTextures();
        return iResult;
      }
    }
  }
  return 0;
  NOX_GUARD_END("nox::CMesh::CreateMaterialTextures")
}

void CMesh::ReleaseMaterialTextures() {
  NOX_GUARD
  for (SMaterial& material : m_Materials) {
    const uint32_t iCount = GetSpecField(material.renderSettings, kSpecStageCount);
    for (uint32_t k = 0; k < iCount; ++k) {
      ITexture*& pTexture = material.textures[k].texture;
      if (!pTexture) continue;
      // A texture on an allocated surface was shared with a mesh of the same group that is
      // drawing already; this mesh never allocated anything, so it is not its to take off.
      ITextureSurface* pSurface = pTexture->GetSurface();
      // Deleted only while no allocated surface stands behind the texture.
      if (!pSurface || !pSurface->IsAllocated()) m_pTextureManager->DeleteTexture(pTexture);
      pTexture = nullptr;
    }
  }
  NOX_GUARD_END("nox::CMesh::ReleaseMaterialTextures")
}

namespace {

// A sphere about a block's vertices: the middle of their box and the farthest vertex from it.
// The radius stays -1 when the positions are not floats.
void BoundVertices(const SSubMesh& subMesh, const SMeshFaceBlock& block, float* pCentre, float* pRadius) {
  *pRadius = -1.0f;
  // The radius stays -1 for an empty block, for missing vertex data, and for a layout whose first
  // element is not a float position.
  if (block.vertexCount == 0 || !subMesh.vertexData || subMesh.dataStruct.empty()) return;
  const SMeshDataType& position = subMesh.dataStruct[0];
  if (position.usage != kUsagePosition || (position.type != kTypeFloat3 && position.type != kTypeFloat4)) return;
  const size_t iStride = MeshDataStructSize(subMesh.dataStruct);
  const uint8_t* pFirst = subMesh.vertexData.get() + size_t(block.firstVertex) * iStride;
  auto read = [&](uint32_t v, float* p) { std::memcpy(p, pFirst + size_t(v) * iStride, 3 * sizeof(float)); };
  float p[3], lo[3], hi[3];
  read(0, lo);
  std::copy(lo, lo + 3, hi);
  // Builds the axis-aligned box first, then takes the largest squared distance from its middle and
  // one square root. Example: x from 0 to 4 gives centre 2 and radius 2 along x.
  for (uint32_t v = 1; v < block.vertexCount; ++v) {
    read(v, p);
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], p[i]);
      hi[i] = std::max(hi[i], p[i]);
    }
  }
  for (int i = 0; i < 3; ++i) pCentre[i] = 0.5f * (lo[i] + hi[i]);
  float fFarthest = 0.0f;
  for (uint32_t v = 0; v < block.vertexCount; ++v) {
    read(v, p);
    const float dx = p[0] - pCentre[0], dy = p[1] - pCentre[1], dz = p[2] - pCentre[2];
    fFarthest = std::max(fFarthest, dx * dx + dy * dy + dz * dz);
  }
  *pRadius = std::sqrt(fFarthest);
}

} // namespace

int32_t CMesh::CreatePrimitives() {
  NOX_GUARD
  m_Primitives.clear();
  const uint32_t iGroup = GetResourceSpec()->group;
  for (const SSubMesh& subMesh : m_SubMeshes) {
    for (const SMeshFaceBlock& block : subMesh.faceBlocks) {
      SPrimitive primitive;
      primitive.material = block.material;
      const SMaterial& material = m_Materials[block.material];
      primitive.bucketSpec.surfaceCount = GetSpecField(material.renderSettings, kSpecStageCount);
      for (uint32_t k = 0; k < primitive.bucketSpec.surfaceCount; ++k)
        primitive.bucketSpec.surfaces[k] = material.textures[k].texture->GetSurface();

      // A list needs 3 indices per face; a strip needs 2 for the first face and 1 for each face
      // after it. Example: 4 faces give 12 for a list and 6 for a strip.
      const uint32_t iIndexCount = subMesh.primitiveType == kTriangleList ? block.faceCount * 3 : block.faceCount + 2;
      int32_t iResult = m_pBufferManager->CreateBuffer(kWriteOnly, subMesh.dataStruct, block.vertexCount, iGroup,
                                                       &primitive.bucketSpec.streams[0]);
      if (iResult != 0) return iResult;
      // 16-bit indices are used while the block's vertex count is at most kMaxIndex16Vertices.
      const TMeshDataStruct indexStruct = {
          {block.vertexCount > kMaxIndex16Vertices ? kTypeIndex32 : kTypeIndex16, kUsageIndex}};
      iResult = m_pBufferManager->CreateBuffer(kWriteOnly, indexStruct, iIndexCount, iGroup,
                                               &primitive.bucketSpec.streams[1]);
      if (iResult != 0) return iResult;
      primitive.bucketSpec.streamCount = 2;

      SRenderRecord& record = primitive.record;
      record.primitiveType = subMesh.primitiveType;
      // Offsets come from the root buffer, because the root is what gets bound for drawing.
      record.baseVertex = primitive.bucketSpec.streams[0]->GetRootOffset();
      record.minVertexIndex = 0;
      record.vertexCount = block.vertexCount;
      record.startIndex = primitive.bucketSpec.streams[1]->GetRootOffset();
      record.indexOffset = 0;
      record.indexCount = iIndexCount;
      record.nodeIndex = subMesh.node;
      BoundVertices(subMesh, block, record.boundCentre, &record.boundRadius);

      CRenderBucket* pBucket = nullptr;
      // The bucket is chosen by the material's render settings together with the buffers and
      // surfaces.
      iResult = m_pRenderManager->GetRenderBucket(material.renderSettings, primitive.bucketSpec, &pBucket);
      if (iResult != 0) return iResult;
      primitive.buckets.push_back(pBucket);
      m_Primitives.push_back(primitive);
    }
  }
  return 0;
  NOX_GUARD_END("nox::CMesh::CreatePrimitives")
}

// ---- device storage and drawing ------------------------------------------------------------------

int32_t CMesh::AllocateResources() {
  NOX_GUARD
  if (m_bAllocated) return 0;
  for (SPrimitive& primitive : m_Primitives) {
    const SRenderBucketSpec& spec = primitive.bucketSpec;
    for (uint32_t i = 0; i < spec.streamCount; ++i) {
      // Sub-buffers of one root share its storage, so once one of them is allocated the others are
      // skipped.
      if (spec.streams[i]->IsAllocated()) continue;
      const int32_t iResult = spec.streams[i]->AllocateResources();
      if (iResult != 0) return iResult;
    }
    for (uint32_t i = 0; i < spec.surfaceCount; ++i) {
      if (spec.surfaces[i]->IsAllocated()) continue;
      const int32_t iResult = spec.surfaces[i]->AllocateResources();
      if (iResult != 0) return iResult;
    }
  }

  // Primitives were made in the same sub-mesh and block order, so one iterator keeps them in step
  // with the blocks.
  auto itPrimitive = m_Primitives.begin();
  for (const SSubMesh& subMesh : m_SubMeshes) {
    const uint32_t iVertexSize = MeshDataStructSize(subMesh.dataStruct);
    for (const SMeshFaceBlock& block : subMesh.faceBlocks) {
      if (itPrimitive == m_Primitives.end()) NOX_RAISE("Invalid data");
      SPrimitive& primitive = *itPrimitive++;
      IBuffer* pVertices = primitive.bucketSpec.streams[0];
      IBuffer* pIndices = primitive.bucketSpec.streams[1];
      // Exactly the block: a lock that reached to the end of the root buffer would have every
      // block send the rest of the buffer to the device again.
      const uint32_t iIndexCount = primitive.record.indexCount;
      uint8_t* pVertexData = static_cast<uint8_t*>(pVertices->Lock(0, block.vertexCount));
      uint8_t* pIndexData = static_cast<uint8_t*>(pIndices->Lock(0, iIndexCount));
      if (!pVertexData || !pIndexData) NOX_RAISE("Failure locking buffer");
      std::memcpy(pVertexData, subMesh.vertexData.get() + size_t(block.firstVertex) * iVertexSize,
                  size_t(block.vertexCount) * iVertexSize);
      // The UVs are changed only in the locked copy; the system-memory vertices keep the values
      // from the file.
      AdjustUVs(block.material, subMesh.dataStruct, block.vertexCount, pVertexData);

      // A 4-byte index element means the 32-bit index type chosen in CreatePrimitives.
      const bool b32 = pIndices->GetElementSize() == 4;
      uint32_t iWritten = 0;
      auto put = [&](uint32_t iIndex) {
        if (iWritten >= iIndexCount) NOX_RAISE("Invalid data");
        if (b32) {
          std::memcpy(pIndexData + size_t(iWritten) * 4, &iIndex, 4);
        } else {
          const uint16_t iShort = uint16_t(iIndex);
          std::memcpy(pIndexData + size_t(iWritten) * 2, &iShort, 2);
        }
        ++iWritten;
      };
      const SMeshFace* pFaces = subMesh.faces.data() + block.firstFace;
      if (subMesh.primitiveType == kTriangleList) {
        for (uint32_t f = 0; f < block.faceCount; ++f)
          for (uint32_t v : pFaces[f].indices) put(v);
      } else {
        // A strip writes both first indices of the first face and then the third index of each
        // face. Example: 3 faces give 5 indices.
        put(pFaces[0].indices[0]);
        put(pFaces[0].indices[1]);
        for (uint32_t f = 0; f < block.faceCount; ++f) put(pFaces[f].indices[2]);
      }
      pIndices->Unlock();
      pVertices->Unlock();
    }
  }
  // Set only when every primitive has been filled; after a failure, a new call skips buffers
  // already allocated.
  m_bAllocated = true;
  return 0;
  NOX_GUARD_END("nox::CMesh::AllocateResources")
}

void CMesh::AdjustUVs(uint32_t iMaterial, const TMeshDataStruct& dataStruct, uint32_t iVertexCount,
                      uint8_t* pVertices) {
  NOX_GUARD
  if (iMaterial >= m_Materials.size()) NOX_RAISE("Invalid parameter");
  const SMaterial& material = m_Materials[iMaterial];
  const uint32_t iSize = MeshDataStructSize(dataStruct);
  const uint32_t iTextures = GetSpecField(material.renderSettings, kSpecStageCount);
  for (uint32_t k = 0; k < iTextures; ++k) {
    uint32_t iSet = GetSpecField(material.renderSettings, SpecStageTexCoordSet(k));
    uint32_t iOffset = 0;
    // Sums the sizes of the elements ahead of the wanted set. Example: a 12-byte position and a
    // 12-byte normal before set 0 give offset 24. A missing set leaves the offset at the full
    // vertex size.
    for (const SMeshDataType& element : dataStruct) {
      if (element.usage == kUsageTexCoords) {
        if (iSet == 0) break;
        --iSet;
      }
      iOffset += MeshDataTypeSize(element);
    }
    // The coordinates are two floats; a set that is not there, or not that wide, cannot be mapped.
    if (iOffset >= iSize || iOffset + 8 > iSize) NOX_RAISE("Invalid data");
    // Each vertex's UVs are adjusted by the material's texture in the locked copy, with the vertex
    // size as stride.
    material.textures[k].texture->AdjustUVData(reinterpret_cast<float*>(pVertices + iOffset), iSize, iVertexCount);
  }
  NOX_GUARD_END("nox::CMesh::AdjustUVs")
}

void CMesh::Render(TMatrixArrayRef pMatrices) {
  NOX_GUARD
  if (!m_bAllocated) NOX_RAISE("Mesh is not allocated");
  // Each record goes to every bucket of its primitive, with the instance's node matrices.
  for (const SPrimitive& primitive : m_Primitives)
    for (CRenderBucket* pBucket : primitive.buckets) pBucket->AddPrimitive(pMatrices, primitive.record);
  NOX_GUARD_END("nox::CMesh::Render")
}

} // namespace nox
