/// \file IMesh.h
/// Meshes: the geometry loaded from a file, of which models are made.
#pragma once

#include "CVector3.h"
#include "VelaExport.h"

namespace vel {

class IModel;

/// The geometry and materials of one loaded mesh file, made by I3DEngine::LoadMesh and destroyed
/// by I3DEngine::RemoveMesh with every model made from it. A mesh is not drawn itself: its models
/// are.
///
/// The triangle and vertex walks read the positions of the mesh's corners, in the mesh's own
/// coordinates (before any model's placement), for a program's own collision tests or bounds:
/// start a walk, call Next until it returns false, end it.
class VELA_API IMesh {
public:
  virtual ~IMesh() {}
  /// Makes a model of the mesh at the world position (x, y, z), unturned and unscaled.
  /// \return the model, which the mesh owns; null when the back end cannot make one.
  virtual IModel* SpawnModel(float x, float y, float z) = 0;
  /// Destroys a model of this mesh. Raises "Attempt to remove null model" for null and "Model not
  /// found" for a model of another mesh (or one destroyed before).
  virtual void DestroyModel(IModel* pModel) = 0;

  /// \return the number of triangles of the mesh (on the Irrlicht back end, of its first frame).
  virtual int CountTriangles() = 0;
  /// Starts a walk over the triangles, from the first.
  virtual void StartTriangleWalk() = 0;
  /// Copies the three corner positions of the walk's next triangle.
  /// \return false, copying nothing, once the walk is over. Null out-parameters: the core back
  /// end raises "Unknown exception"; the Irrlicht back end skips them.
  virtual bool NextTriangle(nox::CVector3* pA, nox::CVector3* pB, nox::CVector3* pC) = 0;
  /// Ends the triangle walk: on the Irrlicht back end NextTriangle returns false until the next
  /// start; the core back end needs no ending.
  virtual void EndTriangleWalk() = 0;

  /// \return the number of vertices of the mesh (on the Irrlicht back end, of its first frame).
  virtual int CountVertices() = 0;
  /// Starts a walk over the vertices, from the first.
  virtual void StartVertexWalk() = 0;
  /// Copies the position of the walk's next vertex.
  /// \return false once the walk is over. A null out-parameter is treated as by NextTriangle.
  virtual bool NextVertex(nox::CVector3* pVertex) = 0;
  /// Ends the vertex walk, as EndTriangleWalk ends the triangle walk.
  virtual void EndVertexWalk() = 0;

  /// \return the number of frames (movable parts) of the mesh, as IModel::CountSubNodes. Core
  /// back end only: the Irrlicht back end ends the process ("Sub-nodes not supported for
  /// Irrlicht devices", exit code -1).
  virtual int CountSubNodes() = 0;
};

} // namespace vel
