// A mesh as its users see it: the drawable form of one model file, shared by every instance of
// it. (The engine interface has a mesh class of the same name in namespace vel.)
#pragma once

#include <cstdint>

#include "CVector3.h"
#include "IRenderManager.h"
#include "MeshTypes.h"

namespace nox {

class IMesh {
public:
  virtual ~IMesh() {}
  virtual bool IsLoaded() = 0;
  virtual bool IsAllocated() = 0;
  // Over all sub-meshes.
  virtual uint32_t GetNumTriangles() = 0;
  virtual void BeginEnumTriangles() = 0;
  // The next triangle's corner positions; false at the end, and before the walk was begun.
  virtual bool GetTriangle(CVector3* pA, CVector3* pB, CVector3* pC) = 0;
  virtual uint32_t GetNumVertices() = 0;
  virtual void BeginEnumVertices() = 0;
  virtual bool GetVertex(CVector3* pVertex) = 0;
  virtual uint32_t GetNumNodes() = 0;
  // A node of the hierarchy; a parent comes before its children.
  virtual const SMeshNode* GetNode(uint32_t iIndex) = 0;
  // Creates and fills the device storage and textures: 0 or the first failing allocation's code.
  virtual int32_t AllocateResources() = 0;
  // Queues every primitive in its buckets, placed by the node matrices reached through the
  // reference when the buckets draw.
  virtual void Render(TMatrixArrayRef pMatrices) = 0;
};

} // namespace nox
