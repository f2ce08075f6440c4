// The scene manager: one list of the nodes it made, in order of creation, which owns them.
#pragma once

#include <list>

#include "CPositionNode.h"
#include "ISceneManager.h"

namespace nox {

class CSceneManager : public ISceneManager {
public:
  CSceneManager() = default;
  ~CSceneManager() noexcept(false) override;

  CSceneManager(const CSceneManager&) = delete;
  CSceneManager& operator=(const CSceneManager&) = delete;

  CInstance* CreateInstance(IMesh* pMesh, const CVector3& vPosition, const CVector3& vAngles, ERotationOrder eOrder,
                            const CVector3& vScale) override;
  CInstance* CreateInstance(IMesh* pMesh, const CMatrix4x4& placement) override;
  CInstance* CreateInstance(IMesh* pMesh) override;
  // Null, or an instance that this manager does not hold, raises "Invalid parameter" and deletes
  // nothing, as RemoveCamera does.
  void RemoveInstance(CInstance* pInstance) override;

  CCamera* CreateCamera(const CVector3& vPosition, const CVector3& vAngles, ERotationOrder eOrder,
                        float fNearZ, float fFarZ, float fAspect, float fFOV, float fOrthoWidth,
                        bool bOrthographic) override;
  CCamera* CreateCamera(const CMatrix4x4& placement, float fNearZ, float fFarZ, float fAspect,
                        float fFOV, float fOrthoWidth, bool bOrthographic) override;
  // Null, or a camera that this manager does not hold, raises "Invalid parameter" and deletes
  // nothing: the camera may belong to another manager, which would delete it a second time.
  void RemoveCamera(CCamera* pCamera) override;

  void Update() override;

  // In order of creation.
  const std::list<CPositionNode*>& Nodes() const { return m_Nodes; }

private:
  // Takes the node out of the list; false if it was not there.
  bool Unlist(CPositionNode* pNode);

  std::list<CPositionNode*> m_Nodes;
};

} // namespace nox
