// A mesh of the Irrlicht back end: makes the models that show it, and walks the triangles and
// vertices of its first frame, buffer by buffer.
#pragma once

#include <irrlicht.h>

#include <cstdint>
#include <list>
#include <string>

#include "IMesh.h"

namespace vel {

class CIrrlichtModel;

class CIrrlichtMesh : public IMesh {
public:
  static constexpr const char* kClassPart = "CIrrlichtMesh";

  // The Irrlicht mesh stays in Irrlicht's mesh cache; the wrapper never releases it.
  CIrrlichtMesh(irr::video::IVideoDriver* pDriver, irr::scene::ISceneManager* pSceneManager,
                irr::scene::IAnimatedMesh* pMesh, const std::string& sBaseName, const std::string& sFolder);
  // Deletes the models, oldest first.
  ~CIrrlichtMesh() override;

  IModel* SpawnModel(float x, float y, float z) override;
  void DestroyModel(IModel* pModel) override;

  int CountTriangles() override;
  void StartTriangleWalk() override;
  bool NextTriangle(nox::CVector3* pA, nox::CVector3* pB, nox::CVector3* pC) override;
  void EndTriangleWalk() override;

  int CountVertices() override;
  void StartVertexWalk() override;
  bool NextVertex(nox::CVector3* pVertex) override;
  void EndVertexWalk() override;

  int CountSubNodes() override;

  irr::scene::IAnimatedMesh* GetIrrlichtMesh() const { return m_pMesh; }
  const std::string& GetBaseName() const { return m_sBaseName; }
  const std::string& GetFolder() const { return m_sFolder; }
  const std::list<CIrrlichtModel*>& GetModels() const { return m_Models; }

private:
  // Where a walk stands: frame 0, its buffer count, the buffer and the position in it.
  struct SWalk {
    irr::scene::IMesh* pFrame = nullptr;
    uint32_t iBufferCount = 0;
    uint32_t iBuffer = 0;
    uint32_t iPosition = 0;
  };
  void StartWalk(SWalk& walk);

  irr::video::IVideoDriver* m_pDriver;
  irr::scene::ISceneManager* m_pSceneManager;
  irr::scene::IAnimatedMesh* m_pMesh;
  std::string m_sBaseName;
  std::string m_sFolder;
  SWalk m_TriangleWalk;
  SWalk m_VertexWalk;
  std::list<CIrrlichtModel*> m_Models;
};

} // namespace vel
