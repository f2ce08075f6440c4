// A point light of the Irrlicht back end.
#pragma once

#include <irrlicht.h>

#include "CIrrlichtSceneNode.h"
#include "ILight.h"

namespace vel {

class CIrrlichtLight : public ILight, public CIrrlichtSceneNode {
public:
  static constexpr const char* kClassPart = "CIrrlichtLight";

  CIrrlichtLight(int iKind, irr::scene::ISceneManager* pSceneManager, irr::scene::ILightSceneNode* pLight);

  int GetLightKind() override { return m_iKind; }
  void SetLightOption(bool on) override;
  // Diffuse and specular alike.
  void SetLightColour(float r, float g, float b) override;
  void SetLightRadius(float radius) override;

  irr::scene::ILightSceneNode* GetLightNode() const { return m_pLight; }

private:
  irr::scene::ILightSceneNode* m_pLight;
  int m_iKind;
};

} // namespace vel
