#pragma once

#include "CVector3.h"

namespace vel {

class IModel;

class IMesh {
public:
  virtual ~IMesh() {}
  virtual IModel* SpawnModel(float x, float y, float z) = 0;
  virtual void DestroyModel(IModel* pModel) = 0;

  virtual int CountTriangles() = 0;
  virtual void StartTriangleWalk() = 0;
  // The next triangle's corner positions; false when the walk is over.
  virtual bool NextTriangle(nox::CVector3* pA, nox::CVector3* pB, nox::CVector3* pC) = 0;
  virtual void EndTriangleWalk() = 0;

  virtual int CountVertices() = 0;
  virtual void StartVertexWalk() = 0;
  virtual bool NextVertex(nox::CVector3* pVertex) = 0;
  virtual void EndVertexWalk() = 0;

  virtual int CountSubNodes() = 0;
};

} // namespace vel
