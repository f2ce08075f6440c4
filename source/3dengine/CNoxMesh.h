// A mesh of the core back end: a core mesh loaded through the mesh manager, and the models made
// of it. The engine makes it and deletes it; its models die with it, oldest first.
#pragma once

#include <list>

#include "IMesh.h"

namespace nox {
class CMesh;
class IMeshManager;
class IRenderManager;
class ISceneManager;
} // namespace nox

namespace vel {

class CNoxModel;

class CNoxMesh : public IMesh {
public:
  static constexpr const char* kClassPart = "CNoxMesh";

  // The mesh manager takes the core mesh back when this mesh goes.
  CNoxMesh(nox::IMeshManager* pMeshManager, nox::ISceneManager* pSceneManager, nox::IRenderManager* pRenderManager,
           nox::CMesh* pMesh);
  ~CNoxMesh() override;

  // A model at the place, unturned and unscaled; null when the scene manager makes no instance.
  IModel* SpawnModel(float x, float y, float z) override;
  // A model of this mesh; null and other meshes' models raise.
  void DestroyModel(IModel* pModel) override;

  int CountTriangles() override;
  void StartTriangleWalk() override;
  bool NextTriangle(nox::CVector3* pA, nox::CVector3* pB, nox::CVector3* pC) override;
  void EndTriangleWalk() override {}

  int CountVertices() override;
  void StartVertexWalk() override;
  bool NextVertex(nox::CVector3* pVertex) override;
  void EndVertexWalk() override {}

  // One part per mesh node.
  int CountSubNodes() override;

  nox::CMesh* GetCoreMesh() const { return m_pMesh; }
  const std::list<CNoxModel*>& GetModels() const { return m_Models; }

  CNoxMesh(const CNoxMesh&) = delete;
  CNoxMesh& operator=(const CNoxMesh&) = delete;

private:
  nox::IMeshManager* m_pMeshManager;
  nox::ISceneManager* m_pSceneManager;
  nox::IRenderManager* m_pRenderManager;
  nox::CMesh* m_pMesh;
  std::list<CNoxModel*> m_Models;
};

} // namespace vel
