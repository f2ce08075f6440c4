#pragma once

#include <string>

#include "ISceneNode.h"

namespace vel {

class IMesh;

class IModel : public virtual ISceneNode {
public:
  virtual IMesh* GetOwnerMesh() = 0;
  // Movable parts (mesh nodes).
  virtual int CountSubNodes() = 0;
  // Null when the index is below 0 or at least CountSubNodes.
  virtual ISceneNode* GetSubNode(int index) = 0;
  virtual void SetRenderFlag(bool render) = 0;
  // Replaces the model's texture with the picture file.
  virtual void ApplySkin(const std::string& file, int option) = 0;
  virtual void DoQuakeAnimation(int animation) = 0;
};

} // namespace vel
