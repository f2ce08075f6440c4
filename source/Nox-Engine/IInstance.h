// An instance: one placement of a mesh in the scene. It has its own matrix for every node of the
// mesh (so parts of a model move on their own) and its own copy of the mesh's primitives (so it
// can be re-skinned alone). The order of the operations below is part of the interface and must
// not change.
#pragma once

#include <cstdint>

#include "CMatrix4x4.h"
#include "IPositionNode.h"

namespace nox {

class IMesh;

class IInstance : public virtual IPositionNode {
public:
  virtual IMesh* GetMesh() = 0;
  // A node's matrix relative to its parent node; node 0's is not used (the instance's own
  // matrix places it).
  virtual const CMatrix4x4& NodeMatrix(uint32_t iNode) const = 0;
  virtual CMatrix4x4& NodeMatrix(uint32_t iNode) = 0;
  // A copy of the node's world matrix as last computed.
  virtual CMatrix4x4 AbsNodeMatrix(uint32_t iNode) = 0;
  // Every node's world matrix from the instance's absolute matrix as it stands.
  virtual void UpdateAbsNodeMatrices() = 0;
  // Gives this instance's primitives of the material the texture file as their first texture.
  // Nothing is reported when the texture or a bucket cannot be had.
  virtual void SetSkin(const char* sFileName, uint32_t iMaterial) = 0;
};

} // namespace nox
