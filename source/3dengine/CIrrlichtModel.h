// A model of the Irrlicht back end. The positioning node carries the model's place; the
// material node carries its textures and flags. For an MD2 model the animated node is a child
// of the positioning node with a fixed quarter turn; for a level (BSP) one octree node is both
// and carries the triangle selector that collisions use.
#pragma once

#include <irrlicht.h>

#include <string>

#include "CIrrlichtSceneNode.h"
#include "IModel.h"

namespace vel {

class CIrrlichtMesh;

class CIrrlichtModel : public IModel, public CIrrlichtSceneNode {
public:
  static constexpr const char* kClassPart = "CIrrlichtModel";

  CIrrlichtModel(irr::scene::ISceneManager* pSceneManager, irr::scene::ISceneNode* pPositionNode,
                 CIrrlichtMesh* pMesh, irr::video::IVideoDriver* pDriver, irr::scene::ISceneNode* pMaterialNode,
                 irr::scene::IAnimatedMeshSceneNode* pAnimatedNode, irr::scene::ITriangleSelector* pSelector,
                 const std::string& sFolder);
  ~CIrrlichtModel() override;

  IMesh* GetOwnerMesh() override;
  int CountSubNodes() override;
  ISceneNode* GetSubNode(int index) override;
  void SetRenderFlag(bool render) override;
  void ApplySkin(const std::string& file, int option) override;
  void DoQuakeAnimation(int animation) override;

  irr::scene::ISceneNode* GetMaterialNode() const { return m_pMaterialNode; }
  irr::scene::IAnimatedMeshSceneNode* GetAnimatedNode() const { return m_pAnimatedNode; }
  irr::scene::ITriangleSelector* GetTriangleSelector() const { return m_pSelector; }
  int GetAnimation() const { return m_iAnimation; }

private:
  CIrrlichtMesh* m_pMesh;
  irr::video::IVideoDriver* m_pDriver;
  irr::scene::ISceneNode* m_pMaterialNode;
  irr::scene::IAnimatedMeshSceneNode* m_pAnimatedNode;
  irr::scene::ITriangleSelector* m_pSelector;
  std::string m_sFolder;
  int m_iAnimation;
};

} // namespace vel
