// A node of the scene hierarchy: a transform relative to its parent, an absolute transform
// worked out when the hierarchy is rendered, and links to its parent and children.
//
// A transform in parent space R is applied as R x M, one in local space as M x R; a child's
// absolute matrix is its parent's absolute matrix times its relative one. The order of the
// operations below is part of the interface and must not change.
#pragma once

#include "CMatrix4x4.h"

namespace nox {

class IPositionNode {
public:
  virtual ~IPositionNode() {}

  // The transform relative to the parent.
  virtual const CMatrix4x4& Matrix() const = 0;
  virtual CMatrix4x4& Matrix() = 0;
  // The world transform from the last Render or UpdateAbsMatrix.
  virtual const CMatrix4x4& AbsMatrix() const = 0;

  virtual float PositionX() const = 0;
  virtual float PositionY() const = 0;
  virtual float PositionZ() const = 0;
  virtual CVector3 Position() const = 0;
  virtual void AssignPositionX(float fX) = 0;
  virtual void AssignPositionY(float fY) = 0;
  virtual void AssignPositionZ(float fZ) = 0;
  virtual void AssignPosition(const CVector3& vPosition) = 0;

  // Moves along the parent's axes.
  virtual void TranslateX(float fDistance) = 0;
  virtual void TranslateY(float fDistance) = 0;
  virtual void TranslateZ(float fDistance) = 0;
  virtual void Translate(const CVector3& vDistances) = 0;
  // Moves along the node's own axes; a scaled axis moves the node that much further.
  virtual void TranslateLocalX(float fDistance) = 0;
  virtual void TranslateLocalY(float fDistance) = 0;
  virtual void TranslateLocalZ(float fDistance) = 0;
  virtual void TranslateLocal(const CVector3& vDistances) = 0;

  // The angles of the relative matrix; see CMatrix4x4::GetEulerAngles.
  virtual CVector3 EulerAngles(ERotationOrder eOrder) const = 0;
  // Replaces the rotation, keeping position and axis scales.
  virtual void AssignEulerAngles(const CVector3& vAngles, ERotationOrder eOrder) = 0;
  // Turns about the parent's axes, in place.
  virtual void TurnX(float fAngle) = 0;
  virtual void TurnY(float fAngle) = 0;
  virtual void TurnZ(float fAngle) = 0;
  // Turns about the node's own axes, in place; each axis keeps its scale.
  virtual void TurnLocalX(float fAngle) = 0;
  virtual void TurnLocalY(float fAngle) = 0;
  virtual void TurnLocalZ(float fAngle) = 0;

  virtual float AxisScaleX() const = 0;
  virtual float AxisScaleY() const = 0;
  virtual float AxisScaleZ() const = 0;
  virtual CVector3 AxisScales() const = 0;
  virtual void AssignAxisScaleX(float fScale) = 0;
  virtual void AssignAxisScaleY(float fScale) = 0;
  virtual void AssignAxisScaleZ(float fScale) = 0;
  virtual void AssignAxisScales(const CVector3& vScales) = 0;
  virtual void AssignUniformScale(float fScale) = 0;
  virtual void MultiplyScaleX(float fFactor) = 0;
  virtual void MultiplyScaleY(float fFactor) = 0;
  virtual void MultiplyScaleZ(float fFactor) = 0;
  virtual void MultiplyScale(float fFactor) = 0;

  // Null for a root.
  virtual IPositionNode* Parent() const = 0;
  // The two sides of a link call each other; see CPositionNode for the protocol. Linking never
  // changes a relative matrix.
  virtual void AttachTo(IPositionNode* pParent) = 0;
  virtual void AddChild(IPositionNode* pChild) = 0;
  virtual void Detach() = 0;
  virtual void RemoveChild(IPositionNode* pChild) = 0;
  virtual void RemoveAllChildren() = 0;

  // The absolute matrix from the parent's current absolute matrix; children are not updated.
  virtual void UpdateAbsMatrix() = 0;
  // Works out the absolute matrix below the given one, then renders the children in order.
  virtual void Render(const CMatrix4x4& parentAbs) = 0;
};

} // namespace nox
