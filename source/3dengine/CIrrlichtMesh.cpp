/*
 * Wraps an Irrlicht animated mesh. SpawnModel builds the scene nodes for one placed copy according
 * to the mesh type and keeps the resulting CIrrlichtModel in m_Models, which DestroyModel and the
 * destructor delete. The counts and the two walks read only the mesh's frame 0. Each walk has its
 * own SWalk cursor, so a triangle walk and a vertex walk can run side by side. Start must come
 * before Next; on a fresh cursor Next returns false, as it has no buffers.
 */
#include "CIrrlichtMesh.h"

#include <cstring>

#include "CIrrlichtModel.h"
#include "IrrlichtSupport.h"
#include "VelaGuard.h"

namespace vel {

namespace {

// Quake 3 levels are laid out in this place of the world.
const char kQuake3LevelName[] = "Quake3Level";
// A mesh whose base name equals kQuake3LevelName is put here instead of at the requested spawn
// point.
const irr::core::vector3df kQuake3LevelPosition(-1410.0f, -120.0f, -1340.0f);
// Passed to both the octree node and its triangle selector as the polygons-per-node setting of the
// octree.
const irr::s32 kPolygonsPerOctreeNode = 128;

// getIndices is typed for 16-bit indices, so a 32-bit buffer needs the cast before indexing;
// otherwise position i would read half of an index.
irr::u32 IndexAt(const irr::scene::IMeshBuffer* pBuffer, irr::u32 iPosition) {
  if (pBuffer->getIndexType() == irr::video::EIT_16BIT) return pBuffer->getIndices()[iPosition];
  return reinterpret_cast<const irr::u32*>(pBuffer->getIndices())[iPosition];
}

// The position is the first three floats of every vertex record, whatever its type.
void ReadPosition(const irr::scene::IMeshBuffer* pBuffer, irr::u32 iVertex, nox::CVector3* pOut) {
  // A null output skips the read, so a caller can ask for only some corners.
  if (!pOut) return;
  // Records differ in size by vertex type, so the stride comes from Irrlicht: with a pitch of p
  // bytes, vertex 5 starts at byte 5p.
  const irr::u32 iRecordSize = irr::video::getVertexPitchFromType(pBuffer->getVertexType());
  const char* pRecord = static_cast<const char*>(pBuffer->getVertices()) + iVertex * iRecordSize;
  float afPosition[3];
  // Copying the bytes avoids reading floats through a pointer of another type.
  std::memcpy(afPosition, pRecord, sizeof afPosition);
  *pOut = nox::CVector3(afPosition[0], afPosition[1], afPosition[2]);
}

} // namespace

CIrrlichtMesh::CIrrlichtMesh(irr::video::IVideoDriver* pDriver, irr::scene::ISceneManager* pSceneManager,
                             irr::scene::IAnimatedMesh* pMesh, const std::string& sBaseName,
                             const std::string& sFolder)
    : m_pDriver(pDriver), m_pSceneManager(pSceneManager), m_pMesh(pMesh), m_sBaseName(sBaseName), m_sFolder(sFolder) {}

CIrrlichtMesh::~CIrrlichtMesh() {
  // Each model leaves the list before it is deleted, so the list never holds a freed pointer.
  while (!m_Models.empty()) {
    CIrrlichtModel* pModel = m_Models.front();
    m_Models.pop_front();
    delete pModel;
  }
}

IModel* CIrrlichtMesh::SpawnModel(float x, float y, float z) {
  VEL_GUARD("SpawnModel")
  const irr::core::vector3df position(x, y, z);
  irr::scene::ISceneNode* pPositionNode = nullptr;
  irr::scene::ISceneNode* pMaterialNode = nullptr;
  irr::scene::IAnimatedMeshSceneNode* pAnimatedNode = nullptr;
  irr::scene::ITriangleSelector* pSelector = nullptr;

  switch (m_pMesh->getMeshType()) {
  case irr::scene::EAMT_MD2: {
    // The model's place on an empty node; the animation turned a quarter below it, so MD2
    // models, which face +X, face +Z like every other model.
    pPositionNode = m_pSceneManager->addEmptySceneNode(nullptr, -1);
    if (!pPositionNode) return nullptr;
    pPositionNode->setPosition(position);
    pAnimatedNode = m_pSceneManager->addAnimatedMeshSceneNode(m_pMesh, pPositionNode, -1);
    if (!pAnimatedNode) {
      // The empty node is removed again, so a failed spawn leaves nothing behind in the scene.
      pPositionNode->remove();
      return nullptr;
    }
    pAnimatedNode->setRotation(irr::core::vector3df(0.0f, -90.0f, 0.0f));
    // Animation 0 equals CIrrlichtModel's starting m_iAnimation, so a first DoQuakeAnimation(0) is
    // skipped as already running.
    pAnimatedNode->setMD2Animation(static_cast<irr::scene::EMD2_ANIMATION_TYPE>(0));
    // The skin is the picture named after the base name plus .jpg in the mesh's folder, e.g. base
    // "ogre" in folder "media/" gives "media/ogre.jpg".
    pAnimatedNode->setMaterialTexture(
        0, m_pDriver->getTexture(IrrlichtNativePath(m_sFolder + m_sBaseName + ".jpg").c_str()));
    pMaterialNode = pAnimatedNode;
    break;
  }
  case irr::scene::EAMT_BSP: {
    // A level is built from frame 0 only, as a still octree node that is both the positioning and
    // the material node.
    irr::scene::IMesh* pFrame = m_pMesh->getMesh(0);
    pMaterialNode = m_pSceneManager->addOctreeSceneNode(pFrame, nullptr, -1, kPolygonsPerOctreeNode);
    if (!pMaterialNode) return nullptr;
    pPositionNode = pMaterialNode;
    pPositionNode->setPosition(m_sBaseName == kQuake3LevelName ? kQuake3LevelPosition : position);
    // This selector is the one EnableCollisions needs from its world model.
    pSelector = m_pSceneManager->createOctreeTriangleSelector(pFrame, pMaterialNode, kPolygonsPerOctreeNode);
    if (pSelector) {
      // The node keeps the selector alive; the model only points at it.
      pMaterialNode->setTriangleSelector(pSelector);
      pSelector->drop();
    }
    break;
  }
  default:
    // Every other mesh type gets one animated node that carries both position and materials.
    pAnimatedNode = m_pSceneManager->addAnimatedMeshSceneNode(m_pMesh, nullptr, -1);
    if (!pAnimatedNode) return nullptr;
    pAnimatedNode->setPosition(position);
    pPositionNode = pMaterialNode = pAnimatedNode;
    break;
  }
  // Lighting starts off on every new model, so it shows unlit until SetRenderFlag(true) turns it
  // on.
  pMaterialNode->setMaterialFlag(irr::video::EMF_LIGHTING, false);

  // pAnimatedNode stays null for levels and pSelector for everything else; the model's animation
  // and collision methods rely on those nulls.
  CIrrlichtModel* pModel = new CIrrlichtModel(m_pSceneManager, pPositionNode, this, m_pDriver, pMaterialNode,
                                              pAnimatedNode, pSelector, m_sFolder);
  m_Models.push_back(pModel);
  return pModel;
  VEL_GUARD_END
}

void CIrrlichtMesh::DestroyModel(IModel* pModel) {
  if (!pModel) throw CVelaException("Attempt to remove null model", __FILE__, __LINE__);
  for (auto it = m_Models.begin(); it != m_Models.end(); ++it) {
    // The stored pointer is converted to IModel* before comparing, because with two bases the
    // IModel part may sit at another address than the object itself.
    if (static_cast<IModel*>(*it) == pModel) {
      CIrrlichtModel* pFound = *it;
      m_Models.erase(it);
      delete pFound;
      return;
    }
  }
  // A model from another mesh, or one already destroyed, is not in the list and raises this.
  throw CVelaException("Model not found", __FILE__, __LINE__);
}

// --- counts and walks -------------------------------------------------------------------------

int CIrrlichtMesh::CountTriangles() {
  VEL_GUARD("CountTriangles")
  irr::scene::IMesh* pFrame = m_pMesh->getMesh(0, 255, -1, -1);
  if (!pFrame) return 0;
  int iCount = 0;
  // Each buffer adds its index count divided by three, e.g. buffers of 9, 10 and 6 indices give 3
  // + 3 + 2 = 8. The count can exceed what NextTriangle yields, since the walk passes over
  // triangles with out-of-range corners.
  for (irr::u32 i = 0; i < pFrame->getMeshBufferCount(); ++i) iCount += pFrame->getMeshBuffer(i)->getIndexCount() / 3;
  return iCount;
  VEL_GUARD_END
}

int CIrrlichtMesh::CountVertices() {
  VEL_GUARD("CountVertices")
  irr::scene::IMesh* pFrame = m_pMesh->getMesh(0, 255, -1, -1);
  if (!pFrame) return 0;
  int iCount = 0;
  // Every vertex of every buffer is counted, matching what the vertex walk yields.
  for (irr::u32 i = 0; i < pFrame->getMeshBufferCount(); ++i) iCount += pFrame->getMeshBuffer(i)->getVertexCount();
  return iCount;
  VEL_GUARD_END
}

void CIrrlichtMesh::StartWalk(SWalk& walk) {
  walk.pFrame = m_pMesh->getMesh(0, 255, -1, -1);
  // A mesh without frame 0 gets a buffer count of 0, so the first Next returns false.
  walk.iBufferCount = walk.pFrame ? walk.pFrame->getMeshBufferCount() : 0;
  walk.iBuffer = 0;
  walk.iPosition = 0;
}

void CIrrlichtMesh::StartTriangleWalk() {
  VEL_GUARD("StartTriangleWalk")
  StartWalk(m_TriangleWalk);
  VEL_GUARD_END
}

bool CIrrlichtMesh::NextTriangle(nox::CVector3* pA, nox::CVector3* pB, nox::CVector3* pC) {
  VEL_GUARD("NextTriangle")
  SWalk& walk = m_TriangleWalk;
  // Buffers without a whole triangle left are passed over; so are triangles whose indices point
  // past the buffer's vertices, which a damaged file could hold.
  while (walk.iBuffer < walk.iBufferCount) {
    const irr::scene::IMeshBuffer* pBuffer = walk.pFrame->getMeshBuffer(walk.iBuffer);
    // With 10 indices and the position at 9, 9 + 3 > 10, so the stray last index is dropped and
    // the walk moves to the next buffer.
    if (walk.iPosition + 3 > pBuffer->getIndexCount()) {
      ++walk.iBuffer;
      walk.iPosition = 0;
      continue;
    }
    const irr::u32 aiCorner[3] = {IndexAt(pBuffer, walk.iPosition), IndexAt(pBuffer, walk.iPosition + 1),
                                  IndexAt(pBuffer, walk.iPosition + 2)};
    // The position moves on before the range check, so a bad triangle is passed over once rather
    // than tried again forever.
    walk.iPosition += 3;
    const irr::u32 iVertexCount = pBuffer->getVertexCount();
    if (aiCorner[0] >= iVertexCount || aiCorner[1] >= iVertexCount || aiCorner[2] >= iVertexCount) continue;
    ReadPosition(pBuffer, aiCorner[0], pA);
    ReadPosition(pBuffer, aiCorner[1], pB);
    ReadPosition(pBuffer, aiCorner[2], pC);
    return true;
  }
  return false;
  VEL_GUARD_END
}

void CIrrlichtMesh::EndTriangleWalk() {
  // A zero count makes later Next calls return false until the walk is started again; StartWalk
  // resets the frame and position as well.
  m_TriangleWalk.iBufferCount = 0;
  m_TriangleWalk.iBuffer = 0;
}

void CIrrlichtMesh::StartVertexWalk() {
  VEL_GUARD("StartVertexWalk")
  StartWalk(m_VertexWalk);
  VEL_GUARD_END
}

bool CIrrlichtMesh::NextVertex(nox::CVector3* pVertex) {
  VEL_GUARD("NextVertex")
  SWalk& walk = m_VertexWalk;
  while (walk.iBuffer < walk.iBufferCount) {
    const irr::scene::IMeshBuffer* pBuffer = walk.pFrame->getMeshBuffer(walk.iBuffer);
    // A buffer with no vertices is passed over at once.
    if (walk.iPosition >= pBuffer->getVertexCount()) {
      ++walk.iBuffer;
      walk.iPosition = 0;
      continue;
    }
    ReadPosition(pBuffer, walk.iPosition, pVertex);
    ++walk.iPosition;
    return true;
  }
  return false;
  VEL_GUARD_END
}

void CIrrlichtMesh::EndVertexWalk() {
  m_VertexWalk.iBufferCount = 0;
  m_VertexWalk.iBuffer = 0;
}

int CIrrlichtMesh::CountSubNodes() {
  VEL_GUARD("CountSubNodes")
  VEL_UNSUPPORTED("Sub-nodes not supported for Irrlicht devices");
  VEL_GUARD_END
}

} // namespace vel
