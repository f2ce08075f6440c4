// The instance: a position node whose scene traversal also computes the world matrix of every
// mesh node and files the instance's primitives into their render buckets.
#pragma once

#include <vector>

#include "CPositionNode.h"
#include "IInstance.h"
#include "Nox-Render/CMesh.h"

namespace nox {

class CInstance : public IInstance, public CPositionNode {
public:
  // At the placement of the mesh's node 0.
  explicit CInstance(IMesh* pMesh);
  CInstance(IMesh* pMesh, const CMatrix4x4& matrix);
  CInstance(IMesh* pMesh, const CVector3& vPosition, const CVector3& vAngles, ERotationOrder eOrder,
            const CVector3& vScale);
  ~CInstance() override;

  IMesh* GetMesh() override { return m_pMesh; }
  const CMatrix4x4& NodeMatrix(uint32_t iNode) const override;
  CMatrix4x4& NodeMatrix(uint32_t iNode) override;
  CMatrix4x4 AbsNodeMatrix(uint32_t iNode) override;
  void UpdateAbsNodeMatrices() override;
  void SetSkin(const char* sFileName, uint32_t iMaterial) override;

  // Absolute matrix, node matrices, then the primitives queued in their buckets and the children.
  void Render(const CMatrix4x4& parentAbs) override;

  const std::vector<SPrimitive>& GetPrimitives() const { return m_Primitives; }

private:
  // Construction after the position node: the mesh's node matrices and primitives.
  void Initialise(IMesh* pMesh);

  CMesh* m_pMesh;
  uint32_t m_iNumNodes;
  std::vector<CPositionMatrix> m_NodeMatrices;
  // Buckets reach the array through this member, so it stays where it is while the instance lives.
  CMatrix4x4* m_pAbsNodeMatrices;
  std::vector<SPrimitive> m_Primitives;
};

} // namespace nox
