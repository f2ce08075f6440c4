// The standard position node. Scene objects derive from it next to their own interface; the
// derivation from IPositionNode is virtual so that they share one IPositionNode with it.
//
// Linking: a node and its parent each keep their side of the link and call each other to keep
// the two in step. While a child is making or breaking the link it points its parent field at
// itself; the other side, seeing Parent() == child, knows the request comes from the child and
// only updates its own list. Without that mark the call is passed on to the child, which comes
// back with the mark set. Nodes never delete each other.
#pragma once

#include <list>

#include "CPositionMatrix.h"
#include "IPositionNode.h"

namespace nox {

class CPositionNode : public virtual IPositionNode {
public:
  // A root with identity matrices.
  CPositionNode();
  explicit CPositionNode(const CMatrix4x4& matrix);
  CPositionNode(const CVector3& vPosition, const CVector3& vAngles, ERotationOrder eOrder,
                const CVector3& vScale);
  // Detaches the children, which become roots, then detaches from the parent.
  ~CPositionNode() override;

  // Copies would hold links their partners do not know about.
  CPositionNode(const CPositionNode&) = delete;
  CPositionNode& operator=(const CPositionNode&) = delete;

  const CMatrix4x4& Matrix() const override { return m_Matrix; }
  CMatrix4x4& Matrix() override { return m_Matrix; }
  const CMatrix4x4& AbsMatrix() const override { return m_AbsMatrix; }

  float PositionX() const override { return m_Matrix.e[12]; }
  float PositionY() const override { return m_Matrix.e[13]; }
  float PositionZ() const override { return m_Matrix.e[14]; }
  CVector3 Position() const override;
  void AssignPositionX(float fX) override { m_Matrix.e[12] = fX; }
  void AssignPositionY(float fY) override { m_Matrix.e[13] = fY; }
  void AssignPositionZ(float fZ) override { m_Matrix.e[14] = fZ; }
  void AssignPosition(const CVector3& vPosition) override;

  void TranslateX(float fDistance) override { m_Matrix.e[12] += fDistance; }
  void TranslateY(float fDistance) override { m_Matrix.e[13] += fDistance; }
  void TranslateZ(float fDistance) override { m_Matrix.e[14] += fDistance; }
  void Translate(const CVector3& vDistances) override;
  void TranslateLocalX(float fDistance) override;
  void TranslateLocalY(float fDistance) override;
  void TranslateLocalZ(float fDistance) override;
  void TranslateLocal(const CVector3& vDistances) override;

  CVector3 EulerAngles(ERotationOrder eOrder) const override;
  void AssignEulerAngles(const CVector3& vAngles, ERotationOrder eOrder) override;
  void TurnX(float fAngle) override;
  void TurnY(float fAngle) override;
  void TurnZ(float fAngle) override;
  void TurnLocalX(float fAngle) override;
  void TurnLocalY(float fAngle) override;
  void TurnLocalZ(float fAngle) override;

  float AxisScaleX() const override { return AxisLength(0); }
  float AxisScaleY() const override { return AxisLength(1); }
  float AxisScaleZ() const override { return AxisLength(2); }
  CVector3 AxisScales() const override;
  void AssignAxisScaleX(float fScale) override { AssignAxisScale(0, fScale); }
  void AssignAxisScaleY(float fScale) override { AssignAxisScale(1, fScale); }
  void AssignAxisScaleZ(float fScale) override { AssignAxisScale(2, fScale); }
  void AssignAxisScales(const CVector3& vScales) override;
  void AssignUniformScale(float fScale) override;
  void MultiplyScaleX(float fFactor) override { ScaleColumn(0, fFactor); }
  void MultiplyScaleY(float fFactor) override { ScaleColumn(1, fFactor); }
  void MultiplyScaleZ(float fFactor) override { ScaleColumn(2, fFactor); }
  void MultiplyScale(float fFactor) override;

  IPositionNode* Parent() const override { return m_pParent; }
  // Moves the node below the parent (appended to its children); a null parent detaches it.
  // Attaching to itself or to the current parent does nothing.
  void AttachTo(IPositionNode* pParent) override;
  // As pChild->AttachTo(this).
  void AddChild(IPositionNode* pChild) override;
  void Detach() override;
  // As pChild->Detach() for a child of this node; nothing for any other node.
  void RemoveChild(IPositionNode* pChild) override;
  void RemoveAllChildren() override;

  void UpdateAbsMatrix() override;
  void Render(const CMatrix4x4& parentAbs) override;

  // In order of attachment.
  const std::list<IPositionNode*>& Children() const { return m_Children; }

protected:
  // The two halves of Render, for scene objects that do their own frame work in between.
  // Absolute := parentAbs x Matrix(), read through the virtual accessor.
  void ComputeAbsMatrix(const CMatrix4x4& parentAbs);
  // Render on every child, in order of attachment, below this node's absolute matrix.
  void RenderChildren();

private:
  float AxisLength(int iColumn) const;
  // All four elements of the column.
  void ScaleColumn(int iColumn, float fFactor);
  void AddColumnToPosition(int iColumn, float fFactor);
  void AssignAxisScale(int iColumn, float fScale);
  // Relative matrix := rotation x relative matrix, position kept.
  void TurnInParentSpace(const CMatrix4x4& rotation);
  // Relative matrix := relative matrix x rotation about an own axis; the two turned columns
  // are made unit length first and get their lengths back afterwards.
  void TurnInLocalSpace(const CMatrix4x4& rotation, int iColumnA, int iColumnB);

  alignas(16) CPositionMatrix m_Matrix;
  alignas(16) CMatrix4x4 m_AbsMatrix;
  // Null for a root; the node itself while it is linking or unlinking.
  IPositionNode* m_pParent;
  std::list<IPositionNode*> m_Children;
};

} // namespace nox
