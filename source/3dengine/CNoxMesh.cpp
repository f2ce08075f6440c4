/*
 * Wraps a core mesh loaded through the mesh manager and keeps the list of models spawned from it.
 * SpawnModel asks the scene manager for an instance at the given place, wraps it in a CNoxModel
 * and records it. DestroyModel and the destructor delete only models found in that list, and the
 * destructor then returns the core mesh to the mesh manager. The triangle, vertex and node queries
 * pass straight through to the core mesh; a walk takes no cursor argument, so each one starts with
 * its Start call before its Next calls.
 */
#include "CNoxMesh.h"

#include "CInstance.h"
#include "CMesh.h"
#include "CNoxModel.h"
#include "IMeshManager.h"
#include "ISceneManager.h"
#include "VelaGuard.h"

namespace vel {

CNoxMesh::CNoxMesh(nox::IMeshManager* pMeshManager, nox::ISceneManager* pSceneManager,
                   nox::IRenderManager* pRenderManager, nox::CMesh* pMesh)
    : m_pMeshManager(pMeshManager), m_pSceneManager(pSceneManager), m_pRenderManager(pRenderManager), m_pMesh(pMesh) {}

CNoxMesh::~CNoxMesh() {
  // Each model's destructor removes its own instance, so every instance of the mesh is gone before
  // the mesh itself is handed back.
  while (!m_Models.empty()) {
    CNoxModel* pModel = m_Models.front();
    m_Models.pop_front();
    delete pModel;
  }
  try {
    m_pMeshManager->RemoveMesh(m_pMesh);
  } catch (...) {
    // A destructor must not throw; the mesh manager deletes what it still holds when it goes.
  }
}

IModel* CNoxMesh::SpawnModel(float x, float y, float z) {
  VEL_GUARD("SpawnModel")
  nox::CInstance* pInstance =
      m_pSceneManager->CreateInstance(m_pMesh, nox::CVector3(x, y, z), nox::CVector3(0.0f, 0.0f, 0.0f), nox::kZXY,
                                      nox::CVector3(1.0f, 1.0f, 1.0f));
  if (!pInstance) return nullptr;
  CNoxModel* pModel = nullptr;
  // If construction or push_back throws, the instance must still be removed.
  try {
    pModel = new CNoxModel(this, m_pSceneManager, m_pRenderManager, pInstance);
    m_Models.push_back(pModel);
  } catch (...) {
    // pModel is set only when new succeeded and push_back failed. Otherwise the constructor threw,
    // and it leaves the instance to the caller.
    if (pModel) delete pModel;  // its destructor removes the instance
    else m_pSceneManager->RemoveInstance(pInstance);
    throw;
  }
  return pModel;
  VEL_GUARD_END
}

void CNoxMesh::DestroyModel(IModel* pModel) {
  if (!pModel) throw CVelaException("Attempt to remove null model", __FILE__, __LINE__);
  for (auto it = m_Models.begin(); it != m_Models.end(); ++it) {
    // Compared as IModel pointers, with the same conversion SpawnModel applied to its result.
    if (static_cast<IModel*>(*it) == pModel) {
      CNoxModel* pDoomed = *it;
      m_Models.erase(it);
      delete pDoomed;
      return;
    }
  }
  // A pointer not in this list, such as another mesh's model or one already destroyed, raises and
  // is not deleted.
  throw CVelaException("Model not found", __FILE__, __LINE__);
}

int CNoxMesh::CountTriangles() {
  VEL_GUARD("CountTriangles")
  return int(m_pMesh->GetNumTriangles());
  VEL_GUARD_END
}

void CNoxMesh::StartTriangleWalk() {
  VEL_GUARD("StartTriangleWalk")
  m_pMesh->BeginEnumTriangles();
  VEL_GUARD_END
}

bool CNoxMesh::NextTriangle(nox::CVector3* pA, nox::CVector3* pB, nox::CVector3* pC) {
  VEL_GUARD("NextTriangle")
  return m_pMesh->GetTriangle(pA, pB, pC);
  VEL_GUARD_END
}

int CNoxMesh::CountVertices() {
  VEL_GUARD("CountVertices")
  return int(m_pMesh->GetNumVertices());
  VEL_GUARD_END
}

void CNoxMesh::StartVertexWalk() {
  VEL_GUARD("StartVertexWalk")
  m_pMesh->BeginEnumVertices();
  VEL_GUARD_END
}

bool CNoxMesh::NextVertex(nox::CVector3* pVertex) {
  VEL_GUARD("NextVertex")
  return m_pMesh->GetVertex(pVertex);
  VEL_GUARD_END
}

// CNoxModel's constructor uses this count to make one part per node.
int CNoxMesh::CountSubNodes() {
  VEL_GUARD("CountSubNodes")
  return int(m_pMesh->GetNumNodes());
  VEL_GUARD_END
}

} // namespace vel
