// One movable part of a core-backed model: the matrix of one mesh node, kept by the instance.
// Part 0 is the model's root, whose world matrix is the instance's own: every operation on it
// acts on the instance's position node, as the model's do, so that what it reports is what it
// moves. The other parts edit their node matrix, relative to their parent part.
#pragma once

#include <cstdint>

#include "CNoxSceneNode.h"
#include "CPositionNode.h"

namespace nox {
class CInstance;
} // namespace nox

namespace vel {

class CNoxModelNode : public CNoxNode {
public:
  static constexpr const char* kClassPart = "CNoxModelNode";

  // The instance is not owned. pRootAngles is where part 0 keeps its legacy angles: the model's
  // own, since both turn the same matrix.
  CNoxModelNode(nox::CInstance* pInstance, uint32_t iIndex, nox::CVector3* pRootAngles);

  // Parts hang in their model's hierarchy only: these are refused and end the process.
  bool SetParent(ISceneNode* pParent) override;
  bool ClearParent() override;
  bool EnableCollisions(IModel* pWorldModel, float gravity, float rx, float ry, float rz) override;

  uint32_t GetIndex() const { return m_iIndex; }

protected:
  nox::IPositionNode* BeginEdit() override;
  void EndEdit() override;
  bool HasParent() override;
  nox::CMatrix4x4 WorldMatrix() override;
  nox::CMatrix4x4 ParentWorldMatrix() override;
  nox::CVector3& Angles() override;

private:
  // Every part's world matrix from the instance's, brought up to date from the root.
  void UpdateWorldMatrices();

  nox::CInstance* m_pInstance;
  uint32_t m_iIndex;
  nox::CVector3 m_vAngles;
  nox::CVector3* m_pRootAngles;
  // The position-node operations are run on this node loaded with the part's matrix; EndEdit
  // takes the matrix back.
  nox::CPositionNode m_Scratch;
};

} // namespace vel
