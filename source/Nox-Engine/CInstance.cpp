/*
 * Builds an instance from a mesh: the base constructor places the node, then Initialise copies the
 * mesh's per-node relative matrices and primitives and allocates one absolute matrix per node,
 * each identity until first updated. Render computes the instance's absolute matrix, chains the
 * node matrices down the hierarchy and gives each bucket of each primitive the address of the
 * absolute-matrix pointer. SetSkin changes only this instance's copies of the primitives, so other
 * instances of the same mesh keep their textures.
 */
#include "CInstance.h"

#include <memory>

#include "Common.h"
#include "Nox-Render/CRenderBucket.h"
#include "Nox-Render/ITextureManager.h"

namespace nox {

CInstance::CInstance(IMesh* pMesh) : CPositionNode(), m_pMesh(nullptr), m_iNumNodes(0), m_pAbsNodeMatrices(nullptr) {
  NOX_GUARD
  Initialise(pMesh);
  // Only this constructor takes node 0's matrix as the placement; with zero nodes the identity
  // from CPositionNode() stays.
  if (m_iNumNodes > 0) Matrix() = m_NodeMatrices[0];
  NOX_GUARD_END("nox::CInstance::CInstance")
}

CInstance::CInstance(IMesh* pMesh, const CMatrix4x4& matrix)
    : CPositionNode(matrix), m_pMesh(nullptr), m_iNumNodes(0), m_pAbsNodeMatrices(nullptr) {
  NOX_GUARD
  Initialise(pMesh);
  NOX_GUARD_END("nox::CInstance::CInstance")
}

CInstance::CInstance(IMesh* pMesh, const CVector3& vPosition, const CVector3& vAngles, ERotationOrder eOrder,
                     const CVector3& vScale)
    : CPositionNode(vPosition, vAngles, eOrder, vScale), m_pMesh(nullptr), m_iNumNodes(0),
      m_pAbsNodeMatrices(nullptr) {
  NOX_GUARD
  Initialise(pMesh);
  NOX_GUARD_END("nox::CInstance::CInstance")
}

void CInstance::Initialise(IMesh* pMesh) {
  // A null pointer or any IMesh that is not a CMesh fails the cast and raises, since nodes and
  // primitives are read through CMesh.
  CMesh* pCMesh = dynamic_cast<CMesh*>(pMesh);
  if (!pCMesh) NOX_RAISE("Invalid parameter");
  m_pMesh = pCMesh;
  m_iNumNodes = pCMesh->GetNumNodes();
  m_NodeMatrices.resize(m_iNumNodes);
  // CMatrix4x4 is 16-byte aligned, and so is the array new gives it.
  std::unique_ptr<CMatrix4x4[]> pAbs(new CMatrix4x4[m_iNumNodes]);
  // If this copy or a GetNode call throws, pAbs still owns the array and frees it; the member
  // takes ownership only after the loop.
  m_Primitives = pCMesh->GetPrimitives();
  for (uint32_t i = 0; i < m_iNumNodes; ++i) {
    m_NodeMatrices[i] = pCMesh->GetNode(i)->matrix;
    pAbs[i] = IdentityMatrix();
  }
  m_pAbsNodeMatrices = pAbs.release();
}

CInstance::~CInstance() {
  m_Primitives.clear();
  delete[] m_pAbsNodeMatrices;
  m_NodeMatrices.clear();
}

// Initialise is the only place the vector is sized, so the returned reference stays valid for the
// instance's life.
const CMatrix4x4& CInstance::NodeMatrix(uint32_t iNode) const {
  NOX_GUARD
  if (iNode >= m_iNumNodes) NOX_RAISE("Invalid parameter");
  return m_NodeMatrices[iNode];
  NOX_GUARD_END("nox::CInstance::NodeMatrix")
}

CMatrix4x4& CInstance::NodeMatrix(uint32_t iNode) {
  NOX_GUARD
  if (iNode >= m_iNumNodes) NOX_RAISE("Invalid parameter");
  return m_NodeMatrices[iNode];
  NOX_GUARD_END("nox::CInstance::NodeMatrix")
}

// A copy of what the last update left there; before any update, the identity set in Initialise.
CMatrix4x4 CInstance::AbsNodeMatrix(uint32_t iNode) {
  NOX_GUARD
  if (iNode >= m_iNumNodes) NOX_RAISE("Invalid parameter");
  return m_pAbsNodeMatrices[iNode];
  NOX_GUARD_END("nox::CInstance::AbsNodeMatrix")
}

void CInstance::UpdateAbsNodeMatrices() {
  NOX_GUARD
  if (m_iNumNodes == 0) return;
  // Node 0 takes the instance's absolute matrix directly, which is why its relative matrix is
  // unused; node 2 with parent 0 then gets Abs(node 0) x NodeMatrix(2).
  m_pAbsNodeMatrices[0] = AbsMatrix();
  // Parents come before their children, so each parent is up to date when it is read.
  for (uint32_t i = 1; i < m_iNumNodes; ++i)
    m_pAbsNodeMatrices[i] = m_pAbsNodeMatrices[m_pMesh->GetNode(i)->parent] * m_NodeMatrices[i];
  NOX_GUARD_END("nox::CInstance::UpdateAbsNodeMatrices")
}

void CInstance::Render(const CMatrix4x4& parentAbs) {
  NOX_GUARD
  ComputeAbsMatrix(parentAbs);
  UpdateAbsNodeMatrices();
  // The node matrices must follow ComputeAbsMatrix to use the new placement; buckets get
  // &m_pAbsNodeMatrices, not values, so they read whatever the array holds when they use it.
  for (const SPrimitive& primitive : m_Primitives)
    for (CRenderBucket* pBucket : primitive.buckets) pBucket->AddPrimitive(&m_pAbsNodeMatrices, primitive.record);
  RenderChildren();
  NOX_GUARD_END("nox::CInstance::Render")
}

void CInstance::SetSkin(const char* sFileName, uint32_t iMaterial) {
  NOX_GUARD
  if (!sFileName) NOX_RAISE("Invalid parameter");
  ITexture* pTexture = nullptr;
  for (SPrimitive& primitive : m_Primitives) {
    // The texture is created at most once, on the first matching primitive, and shared by the
    // others; with no match nothing is loaded.
    if (primitive.material != iMaterial || primitive.bucketSpec.surfaceCount < 1) continue;
    if (!pTexture) {
      const int32_t iResult =
          m_pMesh->GetTextureManager()->CreateTexture(0, sFileName, m_pMesh->GetResourceSpec()->group, &pTexture);
      // Results 0 and 1 are both accepted; any other ends the call without raising.
      if (iResult != 0 && iResult != 1) return;
      ITextureSurface* pSurface = pTexture->GetSurface();
      // A surface without device storage would draw black: keep the old skin instead.
      if (!pSurface->IsAllocated() && pSurface->AllocateResources() != 0) return;
    }
    primitive.bucketSpec.surfaces[0] = pTexture->GetSurface();
    // The bucket list is rebuilt from the changed spec, leaving one bucket chosen by the
    // material's render settings.
    primitive.buckets.clear();
    CRenderBucket* pBucket = nullptr;
    const SMaterial& material = m_pMesh->GetMaterials()[iMaterial];
    if (m_pMesh->GetRenderManager()->GetRenderBucket(material.renderSettings, primitive.bucketSpec, &pBucket) != 0)
      return;
    primitive.buckets.push_back(pBucket);
  }
  NOX_GUARD_END("nox::CInstance::SetSkin")
}

} // namespace nox
