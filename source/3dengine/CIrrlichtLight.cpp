/*
 * Wraps an Irrlicht light scene node. The CIrrlichtSceneNode base handles its placement, while
 * these methods switch the light through node visibility and edit the node's light record.
 */
#include "CIrrlichtLight.h"

#include "VelaGuard.h"

namespace vel {

CIrrlichtLight::CIrrlichtLight(int iKind, irr::scene::ISceneManager* pSceneManager,
                               irr::scene::ILightSceneNode* pLight)
    : CIrrlichtSceneNode(pSceneManager, pLight), m_pLight(pLight), m_iKind(iKind) {}

void CIrrlichtLight::SetLightOption(bool on) {
  VEL_GUARD("SetLightOption")
  m_pLight->setVisible(on);
  VEL_GUARD_END
}

void CIrrlichtLight::SetLightColour(float r, float g, float b) {
  VEL_GUARD("SetLightColour")
  irr::video::SLight& light = m_pLight->getLightData();
  light.DiffuseColor = irr::video::SColorf(r, g, b);
  // Ambient colour is left as it was.
  light.SpecularColor = irr::video::SColorf(r, g, b);
  VEL_GUARD_END
}

void CIrrlichtLight::SetLightRadius(float radius) {
  VEL_GUARD("SetLightRadius")
  // The node keeps the light record's radius and attenuation in step.
  m_pLight->setRadius(radius);
  VEL_GUARD_END
}

} // namespace vel
