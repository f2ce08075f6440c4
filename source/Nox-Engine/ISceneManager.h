// Creates, owns and destroys the scene's instances of meshes and its cameras, and walks the node
// trees once per frame so that every node brings its absolute matrix up to date and every
// instance files its primitives into their render buckets. The order of the operations below is
// part of the interface and must not change.
#pragma once

#include "CCamera.h"
#include "CInstance.h"
#include "CMatrix4x4.h"

namespace nox {

class ISceneManager {
public:
  // Deletes every instance and camera still held, oldest first.
  virtual ~ISceneManager() noexcept(false) {}

  // An instance of a loaded mesh, placed by position, angles in the given order and scale. The
  // manager owns it; the mesh must outlive it.
  virtual CInstance* CreateInstance(IMesh* pMesh, const CVector3& vPosition, const CVector3& vAngles,
                                    ERotationOrder eOrder, const CVector3& vScale) = 0;
  virtual CInstance* CreateInstance(IMesh* pMesh, const CMatrix4x4& placement) = 0;
  // At the placement of the mesh's node 0.
  virtual CInstance* CreateInstance(IMesh* pMesh) = 0;
  // Deletes an instance of this manager; its children become roots and stay where they are held.
  virtual void RemoveInstance(CInstance* pInstance) = 0;

  // An unscaled camera; see CCamera for the parameters. The manager owns it.
  virtual CCamera* CreateCamera(const CVector3& vPosition, const CVector3& vAngles,
                                ERotationOrder eOrder, float fNearZ, float fFarZ, float fAspect,
                                float fFOV, float fOrthoWidth, bool bOrthographic) = 0;
  virtual CCamera* CreateCamera(const CMatrix4x4& placement, float fNearZ, float fFarZ,
                                float fAspect, float fFOV, float fOrthoWidth,
                                bool bOrthographic) = 0;
  // Deletes a camera of this manager; its children become roots and stay where they are held.
  virtual void RemoveCamera(CCamera* pCamera) = 0;

  // Renders every root node, in order of creation, below the identity matrix; the others are
  // reached from their roots.
  virtual void Update() = 0;
};

// A new, empty scene manager; the caller owns it.
ISceneManager* CreateSceneManager();

} // namespace nox
