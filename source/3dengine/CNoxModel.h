// A model of the core back end: an instance of a core mesh in the scene, with one movable part
// per mesh node. Its mesh makes it and deletes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CNoxSceneNode.h"
#include "IModel.h"

namespace nox {
class CInstance;
class IRenderManager;
class ISceneManager;
} // namespace nox

namespace vel {

class CNoxMesh;
class CNoxModelNode;

class CNoxModel : public virtual IModel, public CNoxSceneNode {
public:
  static constexpr const char* kClassPart = "CNoxModel";

  // The scene manager made the instance and deletes it when the model goes.
  CNoxModel(CNoxMesh* pMesh, nox::ISceneManager* pSceneManager, nox::IRenderManager* pRenderManager,
            nox::CInstance* pInstance);
  // Its parts go with it; so does the instance, whose children become roots.
  ~CNoxModel() override;

  IMesh* GetOwnerMesh() override;
  int CountSubNodes() override;
  ISceneNode* GetSubNode(int index) override;
  // The core draws every model it holds.
  void SetRenderFlag(bool) override {}
  // The picture becomes the first texture of material 0; the second argument is not used here.
  void ApplySkin(const std::string& file, int option) override;
  void DoQuakeAnimation(int animation) override;

  nox::CInstance* GetInstance() const { return m_pInstance; }

  CNoxModel(const CNoxModel&) = delete;
  CNoxModel& operator=(const CNoxModel&) = delete;

private:
  void DeleteSubNodes();

  CNoxMesh* m_pMesh;
  std::vector<CNoxModelNode*> m_SubNodes;
  nox::ISceneManager* m_pSceneManager;
  nox::IRenderManager* m_pRenderManager;
  nox::CInstance* m_pInstance;
};

} // namespace vel
