/*
 * Implements the position node: columns 0 to 2 of the relative matrix are the node's axes, their
 * lengths are the axis scales, and elements 12 to 14 hold the position, so transform edits work
 * directly on columns. Linking is a two-sided exchange in which the child's AttachTo and Detach
 * and the parent's AddChild and RemoveChild call each other, with a parent field pointing at the
 * node itself as the in-progress mark. Render computes the absolute matrix below the given one and
 * recurses into the children; UpdateAbsMatrix reads the parent's stored absolute matrix and leaves
 * children alone.
 */
#include "CPositionNode.h"

#include <cmath>

namespace nox {

CPositionNode::CPositionNode() : m_pParent(nullptr) {
  m_Matrix.SetIdentity();
  m_AbsMatrix.SetIdentity();
}

CPositionNode::CPositionNode(const CMatrix4x4& matrix) : m_Matrix(matrix), m_pParent(nullptr) {
  m_AbsMatrix.SetIdentity();
}

CPositionNode::CPositionNode(const CVector3& vPosition, const CVector3& vAngles,
                             ERotationOrder eOrder, const CVector3& vScale)
    : m_Matrix(vPosition, vAngles, eOrder, vScale), m_pParent(nullptr) {
  m_AbsMatrix.SetIdentity();
}

// For a CPositionNode child, Detach removes it from m_Children through RemoveChild, so the loop
// shrinks the list each time.
CPositionNode::~CPositionNode() {
  while (!m_Children.empty()) m_Children.front()->Detach();
  // Not virtual here: the parts of a derived class are already gone.
  CPositionNode::Detach();
}

CVector3 CPositionNode::Position() const {
  return CVector3(m_Matrix.e[12], m_Matrix.e[13], m_Matrix.e[14]);
}

void CPositionNode::AssignPosition(const CVector3& vPosition) {
  m_Matrix.e[12] = vPosition.x;
  m_Matrix.e[13] = vPosition.y;
  m_Matrix.e[14] = vPosition.z;
}

void CPositionNode::Translate(const CVector3& vDistances) {
  m_Matrix.e[12] += vDistances.x;
  m_Matrix.e[13] += vDistances.y;
  m_Matrix.e[14] += vDistances.z;
}

void CPositionNode::TranslateLocalX(float fDistance) {
  AddColumnToPosition(0, fDistance);
}

void CPositionNode::TranslateLocalY(float fDistance) {
  AddColumnToPosition(1, fDistance);
}

void CPositionNode::TranslateLocalZ(float fDistance) {
  AddColumnToPosition(2, fDistance);
}

void CPositionNode::TranslateLocal(const CVector3& vDistances) {
  AddColumnToPosition(0, vDistances.x);
  AddColumnToPosition(1, vDistances.y);
  AddColumnToPosition(2, vDistances.z);
}

CVector3 CPositionNode::EulerAngles(ERotationOrder eOrder) const {
  CVector3 vAngles;
  m_Matrix.GetEulerAngles(&vAngles, eOrder);
  return vAngles;
}

void CPositionNode::AssignEulerAngles(const CVector3& vAngles, ERotationOrder eOrder) {
  // Position and axis scales are read before SetRotation replaces the elements, then put back.
  const CVector3 vPosition = Position();
  const CVector3 vScales = AxisScales();
  m_Matrix.SetRotation(vAngles, eOrder);
  ScaleColumn(0, vScales.x);
  ScaleColumn(1, vScales.y);
  ScaleColumn(2, vScales.z);
  AssignPosition(vPosition);
}

void CPositionNode::TurnX(float fAngle) {
  TurnInParentSpace(RotationMatrixX(fAngle));
}

void CPositionNode::TurnY(float fAngle) {
  TurnInParentSpace(RotationMatrixY(fAngle));
}

void CPositionNode::TurnZ(float fAngle) {
  TurnInParentSpace(RotationMatrixZ(fAngle));
}

void CPositionNode::TurnLocalX(float fAngle) {
  // A turn about X moves only the Y and Z columns, so only those two are normalised; likewise
  // below.
  TurnInLocalSpace(RotationMatrixX(fAngle), 1, 2);
}

void CPositionNode::TurnLocalY(float fAngle) {
  TurnInLocalSpace(RotationMatrixY(fAngle), 0, 2);
}

void CPositionNode::TurnLocalZ(float fAngle) {
  TurnInLocalSpace(RotationMatrixZ(fAngle), 0, 1);
}

CVector3 CPositionNode::AxisScales() const {
  return CVector3(AxisLength(0), AxisLength(1), AxisLength(2));
}

void CPositionNode::AssignAxisScales(const CVector3& vScales) {
  AssignAxisScale(0, vScales.x);
  AssignAxisScale(1, vScales.y);
  AssignAxisScale(2, vScales.z);
}

void CPositionNode::AssignUniformScale(float fScale) {
  AssignAxisScales(CVector3(fScale, fScale, fScale));
}

void CPositionNode::MultiplyScale(float fFactor) {
  ScaleColumn(0, fFactor);
  ScaleColumn(1, fFactor);
  ScaleColumn(2, fFactor);
}

void CPositionNode::AttachTo(IPositionNode* pParent) {
  // Returning early on the current parent keeps a node from being listed twice by the same parent.
  if (pParent == this || pParent == m_pParent) return;
  if (m_pParent) Detach();
  if (!pParent) return;
  // The mark makes the parent's AddChild take its list branch instead of calling AttachTo back;
  // the real parent is stored only once the append succeeded.
  m_pParent = this;
  try {
    pParent->AddChild(this);
  } catch (...) {
    // Not linked after all; the mark must not outlive the call.
    m_pParent = nullptr;
    throw;
  }
  m_pParent = pParent;
}

void CPositionNode::AddChild(IPositionNode* pChild) {
  if (!pChild) return;
  // The mark means the child is inside AttachTo; any other call is redirected to AttachTo, which
  // calls back here with the mark set, giving one push_back.
  if (pChild->Parent() == pChild) {
    m_Children.push_back(pChild);
  } else {
    pChild->AttachTo(this);
  }
}

void CPositionNode::Detach() {
  if (!m_pParent) return;
  IPositionNode* pParent = m_pParent;
  m_pParent = this;
  pParent->RemoveChild(this);
  // The mark had made the parent's RemoveChild use its list branch rather than calling Detach
  // again.
  m_pParent = nullptr;
}

void CPositionNode::RemoveChild(IPositionNode* pChild) {
  if (!pChild) return;
  if (pChild->Parent() == pChild) {
    m_Children.remove(pChild);
  } else if (pChild->Parent() == this) {
    pChild->Detach();
  }
}

void CPositionNode::RemoveAllChildren() {
  while (!m_Children.empty()) m_Children.front()->Detach();
}

void CPositionNode::UpdateAbsMatrix() {
  // Through the virtual accessors, so derived nodes can supply their own matrices.
  const IPositionNode& self = *this;
  // The parent's stored absolute matrix is used, so the result is current only if the parent was
  // updated first.
  if (m_pParent) {
    m_AbsMatrix = m_pParent->AbsMatrix() * self.Matrix();
  } else {
    m_AbsMatrix = self.Matrix();
  }
}

void CPositionNode::Render(const CMatrix4x4& parentAbs) {
  ComputeAbsMatrix(parentAbs);
  RenderChildren();
}

void CPositionNode::ComputeAbsMatrix(const CMatrix4x4& parentAbs) {
  const IPositionNode& self = *this;
  // A parent at (5,0,0) with an unrotated child at (1,0,0) puts the child at (6,0,0) in world
  // space.
  m_AbsMatrix = parentAbs * self.Matrix();
}

void CPositionNode::RenderChildren() {
  // Each child recurses before the next, so a whole subtree is done before its next sibling.
  for (IPositionNode* pChild : m_Children) pChild->Render(m_AbsMatrix);
}

float CPositionNode::AxisLength(int iColumn) const {
  const float* p = m_Matrix.e + 4 * iColumn;
  // Only the first three elements count: a column (0,3,4,0) has length 5.
  return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

void CPositionNode::ScaleColumn(int iColumn, float fFactor) {
  float* p = m_Matrix.e + 4 * iColumn;
  for (int r = 0; r < 4; ++r) p[r] *= fFactor;
}

void CPositionNode::AddColumnToPosition(int iColumn, float fFactor) {
  const float* pAxis = m_Matrix.e + 4 * iColumn;
  float* pPosition = m_Matrix.e + 12;
  // The axis length multiplies the distance: moving 2 along an X column of (0.5,0,0,0) shifts the
  // position by 1.
  for (int r = 0; r < 4; ++r) pPosition[r] += fFactor * pAxis[r];
}

void CPositionNode::AssignAxisScale(int iColumn, float fScale) {
  // Scales by wanted over current length: length 2 asked to become 3 is multiplied by 1.5.
  ScaleColumn(iColumn, fScale / AxisLength(iColumn));
}

void CPositionNode::TurnInParentSpace(const CMatrix4x4& rotation) {
  const CVector3 vPosition = Position();
  m_Matrix = rotation * m_Matrix;
  // Pre-multiplying also turns the translation about the parent's origin; restoring the saved
  // position turns the node in place.
  AssignPosition(vPosition);
}

void CPositionNode::TurnInLocalSpace(const CMatrix4x4& rotation, int iColumnA, int iColumnB) {
  const float fLengthA = AxisLength(iColumnA);
  const float fLengthB = AxisLength(iColumnB);
  for (int r = 0; r < 4; ++r) {
    m_Matrix.e[4 * iColumnA + r] /= fLengthA;
    m_Matrix.e[4 * iColumnB + r] /= fLengthB;
  }
  // With unit columns each turned column keeps its own length: with X and Z lengths 1 and 3, a
  // quarter turn about Y would otherwise swap them.
  m_Matrix *= rotation;
  ScaleColumn(iColumnA, fLengthA);
  ScaleColumn(iColumnB, fLengthB);
}

} // namespace nox
