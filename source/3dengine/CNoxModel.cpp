#include "CNoxModel.h"

#include "CInstance.h"
#include "CNoxMesh.h"
#include "CNoxModelNode.h"
#include "IRenderManager.h"
#include "ISceneManager.h"
#include "VelaGuard.h"

namespace vel {

CNoxModel::CNoxModel(CNoxMesh* pMesh, nox::ISceneManager* pSceneManager, nox::IRenderManager* pRenderManager,
                     nox::CInstance* pInstance)
    : CNoxSceneNode(pInstance),
      m_pMesh(pMesh),
      m_pSceneManager(pSceneManager),
      m_pRenderManager(pRenderManager),
      m_pInstance(pInstance) {
  const int iCount = pMesh->CountSubNodes();
  try {
    m_SubNodes.reserve(size_t(iCount > 0 ? iCount : 0));
    for (int i = 0; i < iCount; ++i) m_SubNodes.push_back(new CNoxModelNode(pInstance, uint32_t(i), &m_vAngles));
  } catch (...) {
    // The instance stays with the caller, which removes it.
    DeleteSubNodes();
    throw;
  }
}

CNoxModel::~CNoxModel() {
  DeleteSubNodes();
  try {
    m_pSceneManager->RemoveInstance(m_pInstance);
  } catch (...) {
    // A destructor must not throw; the scene manager deletes what it still holds when it goes.
  }
}

void CNoxModel::DeleteSubNodes() {
  for (CNoxModelNode* pNode : m_SubNodes) delete pNode;
  m_SubNodes.clear();
}

IMesh* CNoxModel::GetOwnerMesh() {
  return m_pMesh;
}

int CNoxModel::CountSubNodes() {
  VEL_GUARD("CountSubNodes")
  return m_pMesh->CountSubNodes();
  VEL_GUARD_END
}

ISceneNode* CNoxModel::GetSubNode(int index) {
  VEL_GUARD("GetSubNode")
  if (index < 0 || size_t(index) >= m_SubNodes.size()) return nullptr;
  return m_SubNodes[size_t(index)];
  VEL_GUARD_END
}

void CNoxModel::ApplySkin(const std::string& file, int) {
  VEL_GUARD("ApplySkin")
  m_pInstance->SetSkin(file.c_str(), 0);
  // The new texture may have made a bucket, which must take its place in the drawing order.
  m_pRenderManager->SortBuckets();
  VEL_GUARD_END
}

void CNoxModel::DoQuakeAnimation(int) {
  VEL_GUARD("DoQuakeAnimation")
  VEL_UNSUPPORTED("Function DoQuakeAnimation will not be implemented for Nox devices");
  VEL_GUARD_END
}

} // namespace vel
