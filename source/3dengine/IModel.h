/// \file IModel.h
/// Models: the placed copies of a mesh.
#pragma once

#include <string>

#include "ISceneNode.h"
#include "VelaExport.h"

namespace vel {

class IMesh;

/// One placed copy of a mesh, made by IMesh::SpawnModel and destroyed by IMesh::DestroyModel or
/// with its mesh. Every model of a mesh shares its geometry; each has its own place and skin.
class VELA_API IModel : public virtual ISceneNode {
public:
  /// \return the mesh the model was made from.
  virtual IMesh* GetOwnerMesh() = 0;
  /// \return the number of the model's movable parts: one per frame of its mesh file, the first
  /// being the model itself. Core back end only: the Irrlicht back end ends the process
  /// ("Sub-nodes not supported for Irrlicht devices", exit code -1), as for GetSubNode.
  virtual int CountSubNodes() = 0;
  /// \return part index (0 to CountSubNodes - 1) as a scene node that moves and turns that part
  /// relative to its parent part; null for any other index. A part lives as long as its model,
  /// cannot be given another parent, and moving part 0 moves the whole model.
  virtual ISceneNode* GetSubNode(int index) = 0;
  /// Irrlicht back end: true lights the model with the scene's lights, false (as at first) draws
  /// it in its own colours. The core back end draws no lighting and ignores it.
  virtual void SetRenderFlag(bool render) = 0;
  /// Replaces the picture of the model's first material with the picture file (JPEG, PNG, BMP or
  /// TGA) for this model only; the mesh and its other models keep theirs. A picture that cannot
  /// be loaded leaves the skin as it was. The core back end finds the file as
  /// I3DEngine::AddMediaFolder describes and leaves a material that has no picture as it is; the
  /// Irrlicht back end looks in the mesh file's folder.
  /// option is not used.
  virtual void ApplySkin(const std::string& file, int option) = 0;
  /// Plays animation number animation of an MD2 model (Irrlicht's numbering: 0 stands, 1 runs,
  /// ...); the animation playing already, and models that are not MD2, are left as they are.
  /// Irrlicht back end only: the core back end ends the process ("Function DoQuakeAnimation will
  /// not be implemented for Nox devices", exit code -1).
  virtual void DoQuakeAnimation(int animation) = 0;
};

} // namespace vel
