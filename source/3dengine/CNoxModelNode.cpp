/*
 * Moves one part of a model by reaching into the core instance. Part 0 edits the instance itself.
 * Any other part edits its node matrix through a scratch position node: BeginEdit loads it and
 * EndEdit writes it back, so every edit needs both calls in that order. World and parent-world
 * matrices come from the instance's absolute node matrices, refreshed from the root chain first.
 * Parenting and collisions are refused.
 */
#include "CNoxModelNode.h"

#include "CInstance.h"
#include "VelaGuard.h"

namespace vel {

CNoxModelNode::CNoxModelNode(nox::CInstance* pInstance, uint32_t iIndex, nox::CVector3* pRootAngles)
    : CNoxNode("CNoxModelNode"),
      m_pInstance(pInstance),
      m_iIndex(iIndex),
      m_vAngles(0.0f, 0.0f, 0.0f),
      m_pRootAngles(pRootAngles) {
  // A part already turned in the mesh starts its legacy turns from that orientation.
  if (IsLegacyRotationMode() && iIndex > 0) {
    // Read in XYZ order, the order LegacyTurn rebuilds with. Part 0 is left out because it shares
    // the model's angles.
    m_pInstance->NodeMatrix(iIndex).GetEulerAngles(&m_vAngles, nox::kXYZ);
  }
}

nox::IPositionNode* CNoxModelNode::BeginEdit() {
  if (m_iIndex == 0) return m_pInstance;
  // Operations run on this copy; nothing reaches the instance until EndEdit.
  m_Scratch.Matrix() = m_pInstance->NodeMatrix(m_iIndex);
  return &m_Scratch;
}

void CNoxModelNode::EndEdit() {
  if (m_iIndex > 0) m_pInstance->NodeMatrix(m_iIndex) = m_Scratch.Matrix();
}

bool CNoxModelNode::HasParent() {
  return m_iIndex > 0 || m_pInstance->Parent() != nullptr;
}

nox::CVector3& CNoxModelNode::Angles() {
  // Part 0 and the model turn the same matrix, so their legacy angles build up in one place.
  return m_iIndex == 0 && m_pRootAngles ? *m_pRootAngles : m_vAngles;
}

void CNoxModelNode::UpdateWorldMatrices() {
  UpdateAbsChain(m_pInstance);
  m_pInstance->UpdateAbsNodeMatrices();
}

nox::CMatrix4x4 CNoxModelNode::WorldMatrix() {
  // An unparented root's own matrix is already its world matrix, so no update is needed.
  if (m_iIndex == 0 && !m_pInstance->Parent()) return m_pInstance->Matrix();
  UpdateWorldMatrices();
  return m_pInstance->AbsNodeMatrix(m_iIndex);
}

nox::CMatrix4x4 CNoxModelNode::ParentWorldMatrix() {
  if (m_iIndex == 0) {
    nox::IPositionNode* pParent = m_pInstance->Parent();
    if (!pParent) return nox::IdentityMatrix();
    UpdateAbsChain(pParent);
    return pParent->AbsMatrix();
  }
  UpdateWorldMatrices();
  // The parent part is looked up in the mesh's node table and read from the freshly updated
  // absolute matrices.
  return m_pInstance->AbsNodeMatrix(m_pInstance->GetMesh()->GetNode(m_iIndex)->parent);
}

bool CNoxModelNode::SetParent(ISceneNode*) {
  VEL_GUARD("SetParent")
  VEL_UNSUPPORTED("Parenting is not supported for model nodes");
  VEL_GUARD_END
}

bool CNoxModelNode::ClearParent() {
  VEL_GUARD("ClearParent")
  VEL_UNSUPPORTED("Parenting is not supported for model nodes");
  VEL_GUARD_END
}

bool CNoxModelNode::EnableCollisions(IModel*, float, float, float, float) {
  VEL_GUARD("EnableCollisions")
  VEL_UNSUPPORTED("Function EnableCollisions is not supported for model nodes");
  VEL_GUARD_END
}

} // namespace vel
