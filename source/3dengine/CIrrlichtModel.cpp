#include "CIrrlichtModel.h"

#include "CIrrlichtMesh.h"
#include "IrrlichtSupport.h"
#include "VelaGuard.h"

namespace vel {

CIrrlichtModel::CIrrlichtModel(irr::scene::ISceneManager* pSceneManager, irr::scene::ISceneNode* pPositionNode,
                               CIrrlichtMesh* pMesh, irr::video::IVideoDriver* pDriver,
                               irr::scene::ISceneNode* pMaterialNode,
                               irr::scene::IAnimatedMeshSceneNode* pAnimatedNode,
                               irr::scene::ITriangleSelector* pSelector, const std::string& sFolder)
    : CIrrlichtSceneNode(pSceneManager, pPositionNode),
      m_pMesh(pMesh),
      m_pDriver(pDriver),
      m_pMaterialNode(pMaterialNode),
      m_pAnimatedNode(pAnimatedNode),
      m_pSelector(pSelector),
      m_sFolder(sFolder),
      m_iAnimation(0) {}

CIrrlichtModel::~CIrrlichtModel() {
  // An MD2 model's animated child goes first; the positioning node goes with the base part.
  if (m_pMaterialNode && m_pMaterialNode != m_pNode) m_pMaterialNode->remove();
  m_pMaterialNode = nullptr;
  m_pAnimatedNode = nullptr;
}

IMesh* CIrrlichtModel::GetOwnerMesh() {
  return m_pMesh;
}

int CIrrlichtModel::CountSubNodes() {
  VEL_GUARD("CountSubNodes")
  VEL_UNSUPPORTED("Sub-nodes not supported for Irrlicht devices");
  VEL_GUARD_END
}

ISceneNode* CIrrlichtModel::GetSubNode(int) {
  VEL_GUARD("GetSubNode")
  VEL_UNSUPPORTED("Sub-nodes not supported for Irrlicht devices");
  VEL_GUARD_END
}

void CIrrlichtModel::SetRenderFlag(bool render) {
  VEL_GUARD("SetRenderFlag")
  m_pMaterialNode->setMaterialFlag(irr::video::EMF_LIGHTING, render);
  VEL_GUARD_END
}

void CIrrlichtModel::ApplySkin(const std::string& file, int) {
  VEL_GUARD("ApplySkin")
  // As on the core back end: the picture replaces the texture of the model's first material
  // only, the second argument is not used, and a picture that cannot be loaded leaves the skin
  // as it was.
  if (m_pMaterialNode->getMaterialCount() == 0) return;
  irr::video::ITexture* pTexture = m_pDriver->getTexture(IrrlichtNativePath(m_sFolder + file).c_str());
  if (!pTexture) return;
  m_pMaterialNode->getMaterial(0).setTexture(0, pTexture);
  VEL_GUARD_END
}

void CIrrlichtModel::DoQuakeAnimation(int animation) {
  VEL_GUARD("DoQuakeAnimation")
  if (!m_pAnimatedNode || animation == m_iAnimation) return;
  // Irrlicht reads its table of MD2 animations at this number unchecked.
  if (animation < 0 || animation >= irr::scene::EMAT_COUNT) return;
  m_iAnimation = animation;
  m_pAnimatedNode->setMD2Animation(static_cast<irr::scene::EMD2_ANIMATION_TYPE>(animation));
  VEL_GUARD_END
}

} // namespace vel
