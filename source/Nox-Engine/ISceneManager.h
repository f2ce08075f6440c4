// Creates, owns and destroys the scene's cameras (and, once meshes exist, their instances), and
// walks the node trees once per frame so that every node brings its absolute matrix up to date.
// The order of the operations below is part of the interface and must not change; the mesh
// instance operations (three creations and a removal) belong between the destructor and
// CreateCamera.
#pragma once

#include "CCamera.h"
#include "CMatrix4x4.h"

namespace nox {

class ISceneManager {
public:
  // Deletes every camera still held, oldest first.
  virtual ~ISceneManager() noexcept(false) {}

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
