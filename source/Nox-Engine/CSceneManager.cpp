/*
 * Creates instances and cameras, records each in one list in creation order and deletes them on
 * removal or when the manager is destroyed. Creation goes through unique_ptr, which is released
 * only once the list holds the node. Update renders each root in the list below the identity
 * matrix, and the roots carry their descendants along.
 */
#include "CSceneManager.h"

#include <memory>

#include "Common.h"

namespace nox {

namespace {

// The parent matrix of every root.
const CMatrix4x4 kRootMatrix = IdentityMatrix();

} // namespace

// The caller owns the returned manager.
ISceneManager* CreateSceneManager() {
  return new CSceneManager();
}

// noexcept(false) lets an exception leave the destructor instead of ending the program.
CSceneManager::~CSceneManager() noexcept(false) {
  NOX_GUARD
  // Front to back, so nodes go in the order they were made. A deleted node detaches its
  // children, which are later in the list or not ours.
  while (!m_Nodes.empty()) {
    CPositionNode* pNode = m_Nodes.front();
    // Popped before delete, so the list never holds a destroyed node.
    m_Nodes.pop_front();
    delete pNode;
  }
  NOX_GUARD_END("nox::CSceneManager::~CSceneManager")
}

CInstance* CSceneManager::CreateInstance(IMesh* pMesh, const CVector3& vPosition, const CVector3& vAngles,
                                         ERotationOrder eOrder, const CVector3& vScale) {
  NOX_GUARD
  auto pInstance = std::make_unique<CInstance>(pMesh, vPosition, vAngles, eOrder, vScale);
  // If push_back throws, pInstance still owns the new node and deletes it; after the push the list
  // owns it and the caller's pointer does not.
  m_Nodes.push_back(pInstance.get());
  return pInstance.release();
  NOX_GUARD_END("nox::CSceneManager::CreateInstance")
}

CInstance* CSceneManager::CreateInstance(IMesh* pMesh, const CMatrix4x4& placement) {
  NOX_GUARD
  auto pInstance = std::make_unique<CInstance>(pMesh, placement);
  m_Nodes.push_back(pInstance.get());
  return pInstance.release();
  NOX_GUARD_END("nox::CSceneManager::CreateInstance")
}

CInstance* CSceneManager::CreateInstance(IMesh* pMesh) {
  NOX_GUARD
  auto pInstance = std::make_unique<CInstance>(pMesh);
  m_Nodes.push_back(pInstance.get());
  return pInstance.release();
  NOX_GUARD_END("nox::CSceneManager::CreateInstance")
}

void CSceneManager::RemoveInstance(CInstance* pInstance) {
  NOX_GUARD
  if (!pInstance) NOX_RAISE("Invalid parameter");
  // Unlisting first keeps Update from reaching the deleted node; its destructor detaches its
  // children, which stay listed and become roots.
  if (!Unlist(pInstance)) NOX_RAISE("Invalid parameter");
  delete pInstance;
  NOX_GUARD_END("nox::CSceneManager::RemoveInstance")
}

CCamera* CSceneManager::CreateCamera(const CVector3& vPosition, const CVector3& vAngles,
                                     ERotationOrder eOrder, float fNearZ, float fFarZ,
                                     float fAspect, float fFOV, float fOrthoWidth,
                                     bool bOrthographic) {
  NOX_GUARD
  auto pCamera = std::make_unique<CCamera>(vPosition, vAngles, eOrder, fNearZ, fFarZ, fAspect,
                                           fFOV, fOrthoWidth, bOrthographic);
  m_Nodes.push_back(pCamera.get());
  return pCamera.release();
  NOX_GUARD_END("nox::CSceneManager::CreateCamera")
}

CCamera* CSceneManager::CreateCamera(const CMatrix4x4& placement, float fNearZ, float fFarZ,
                                     float fAspect, float fFOV, float fOrthoWidth,
                                     bool bOrthographic) {
  NOX_GUARD
  auto pCamera = std::make_unique<CCamera>(placement, fNearZ, fFarZ, fAspect, fFOV, fOrthoWidth,
                                           bOrthographic);
  m_Nodes.push_back(pCamera.get());
  return pCamera.release();
  NOX_GUARD_END("nox::CSceneManager::CreateCamera")
}

void CSceneManager::RemoveCamera(CCamera* pCamera) {
  NOX_GUARD
  if (!pCamera) NOX_RAISE("Invalid parameter");
  if (!Unlist(pCamera)) NOX_RAISE("Invalid parameter");
  delete pCamera;
  NOX_GUARD_END("nox::CSceneManager::RemoveCamera")
}

void CSceneManager::Update() {
  NOX_GUARD
  for (CPositionNode* pNode : m_Nodes) {
    // Nodes with a parent are reached through their root, so they are skipped here; children this
    // manager did not create are rendered through their parents too.
    if (!pNode->Parent()) pNode->Render(kRootMatrix);
  }
  NOX_GUARD_END("nox::CSceneManager::Update")
}

bool CSceneManager::Unlist(CPositionNode* pNode) {
  const auto iSizeBefore = m_Nodes.size();
  // remove drops every equal element, but each node is pushed once, so at most one goes.
  m_Nodes.remove(pNode);
  // The size change is the test for presence, so no separate search is needed.
  return m_Nodes.size() != iSizeBefore;
}

} // namespace nox
