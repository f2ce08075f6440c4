/*
 * Implements placement, orientation, scale, parenting and collision setup for one Irrlicht node,
 * m_pNode, shared by the back end's lights and models. Relative setters, Translate and the turns
 * act on the node's own position and rotation. The world getters and SetWorld first refresh
 * absolute transforms from the root down, because Irrlicht's stored absolute position can lag
 * behind changes made since it was last updated. The destructor moves the node's children to the
 * scene root before removing the node.
 */
#include "CIrrlichtSceneNode.h"

#include <cmath>
#include <cstring>

#include "CIrrlichtModel.h"
#include "VelaGuard.h"

namespace vel {

namespace {

// Used for the collision ellipsoid when neither the caller nor the node's box gives a size.
const irr::core::vector3df kDefaultEllipsoidRadius(10.0f, 30.0f, 10.0f);

// The row (axis) of an Irrlicht matrix: Irrlicht transforms row vectors, so rows 0 to 2 are
// the images of the X, Y and Z axes.
irr::core::vector3df Row(const irr::core::matrix4& matrix, int iRow) {
  // Row 2, for instance, reads elements 8, 9 and 10.
  return irr::core::vector3df(matrix[4 * iRow], matrix[4 * iRow + 1], matrix[4 * iRow + 2]);
}

// A size of zero or less counts as not given; e.g. requested 0 with half box 0 falls back to the
// default.
float EllipsoidRadius(float fRequested, float fHalfBox, float fDefault) {
  if (fRequested > 0.0f) return fRequested;
  if (fHalfBox > 0.0f) return fHalfBox;
  return fDefault;
}

} // namespace

CIrrlichtSceneNode::CIrrlichtSceneNode(irr::scene::ISceneManager* pSceneManager, irr::scene::ISceneNode* pNode)
    : m_pSceneManager(pSceneManager), m_pNode(pNode) {}

CIrrlichtSceneNode::~CIrrlichtSceneNode() {
  // A wrapper whose node is already gone has nothing to detach.
  if (!m_pNode) return;
  irr::scene::ISceneNode* pRoot = m_pSceneManager->getRootSceneNode();
  // Children (a camera attached to a model, say) stay in the scene, on the root. The list is
  // copied because every move takes an entry out of it.
  const irr::core::list<irr::scene::ISceneNode*> children = m_pNode->getChildren();
  for (irr::scene::ISceneNode* pChild : children) pChild->setParent(pRoot);
  m_pNode->setParent(pRoot);
  m_pNode->remove();
  m_pNode = nullptr;
}

// The recursion reaches the root first, so each parent's absolute transform is fresh before a
// child's is built from it; refreshing only the node would build on a stale parent.
void CIrrlichtSceneNode::UpdateAbsoluteChain(irr::scene::ISceneNode* pNode) {
  if (!pNode) return;
  UpdateAbsoluteChain(pNode->getParent());
  pNode->updateAbsolutePosition();
}

// --- world position ---------------------------------------------------------------------------

float CIrrlichtSceneNode::GetWorldX() {
  VEL_GUARD("GetWorldX")
  UpdateAbsoluteChain(m_pNode);
  return m_pNode->getAbsolutePosition().X;
  VEL_GUARD_END
}

float CIrrlichtSceneNode::GetWorldY() {
  VEL_GUARD("GetWorldY")
  UpdateAbsoluteChain(m_pNode);
  return m_pNode->getAbsolutePosition().Y;
  VEL_GUARD_END
}

float CIrrlichtSceneNode::GetWorldZ() {
  VEL_GUARD("GetWorldZ")
  UpdateAbsoluteChain(m_pNode);
  return m_pNode->getAbsolutePosition().Z;
  VEL_GUARD_END
}

// Components whose keep flag is set keep their current world value: SetWorldX(5) on a node at
// world (1, 2, 3) asks for (5, 2, 3).
void CIrrlichtSceneNode::SetWorld(float x, float y, float z, bool bKeepX, bool bKeepY, bool bKeepZ) {
  UpdateAbsoluteChain(m_pNode);
  irr::core::vector3df world = m_pNode->getAbsolutePosition();
  if (!bKeepX) world.X = x;
  if (!bKeepY) world.Y = y;
  if (!bKeepZ) world.Z = z;
  // The relative position is the wanted world point seen from the parent, so a turned or
  // scaled parent puts the node where it was asked to be as well as a moved one does.
  irr::core::vector3df relative = world;
  irr::scene::ISceneNode* pParent = m_pNode->getParent();
  irr::core::matrix4 parentInverse;
  // When the parent's transform has no inverse, for instance under a zero scale, the world point
  // is used unchanged as the relative position.
  if (pParent && pParent->getAbsoluteTransformation().getInverse(parentInverse)) {
    parentInverse.transformVect(relative);
  }
  m_pNode->setPosition(relative);
}

void CIrrlichtSceneNode::SetWorldX(float x) {
  VEL_GUARD("SetWorldX")
  SetWorld(x, 0.0f, 0.0f, false, true, true);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::SetWorldY(float y) {
  VEL_GUARD("SetWorldY")
  SetWorld(0.0f, y, 0.0f, true, false, true);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::SetWorldZ(float z) {
  VEL_GUARD("SetWorldZ")
  SetWorld(0.0f, 0.0f, z, true, true, false);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::SetWorldPosition(float x, float y, float z) {
  VEL_GUARD("SetWorldPosition")
  SetWorld(x, y, z, false, false, false);
  VEL_GUARD_END
}

// --- relative position ------------------------------------------------------------------------

void CIrrlichtSceneNode::AssignPositionX(float x) {
  VEL_GUARD("AssignPositionX")
  irr::core::vector3df position = m_pNode->getPosition();
  position.X = x;
  m_pNode->setPosition(position);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::AssignPositionY(float y) {
  VEL_GUARD("AssignPositionY")
  irr::core::vector3df position = m_pNode->getPosition();
  position.Y = y;
  m_pNode->setPosition(position);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::AssignPositionZ(float z) {
  VEL_GUARD("AssignPositionZ")
  irr::core::vector3df position = m_pNode->getPosition();
  position.Z = z;
  m_pNode->setPosition(position);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::AssignPosition(float x, float y, float z) {
  VEL_GUARD("AssignPosition")
  m_pNode->setPosition(irr::core::vector3df(x, y, z));
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TranslateX(float distance) {
  VEL_GUARD("TranslateX")
  m_pNode->setPosition(m_pNode->getPosition() + irr::core::vector3df(distance, 0.0f, 0.0f));
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TranslateY(float distance) {
  VEL_GUARD("TranslateY")
  m_pNode->setPosition(m_pNode->getPosition() + irr::core::vector3df(0.0f, distance, 0.0f));
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TranslateZ(float distance) {
  VEL_GUARD("TranslateZ")
  m_pNode->setPosition(m_pNode->getPosition() + irr::core::vector3df(0.0f, 0.0f, distance));
  VEL_GUARD_END
}

void CIrrlichtSceneNode::Translate(float x, float y, float z) {
  VEL_GUARD("Translate")
  m_pNode->setPosition(m_pNode->getPosition() + irr::core::vector3df(x, y, z));
  VEL_GUARD_END
}

void CIrrlichtSceneNode::MoveAlong(const irr::core::matrix4& axes, float x, float y, float z) {
  // The rows of the relative transformation carry the node's scale as well as its rotation, so on
  // a node scaled by 2, TranslateLocalX(1) moves it 2 units along its own X axis.
  m_pNode->setPosition(m_pNode->getPosition() + Row(axes, 0) * x + Row(axes, 1) * y + Row(axes, 2) * z);
}

void CIrrlichtSceneNode::TranslateLocalX(float distance) {
  VEL_GUARD("TranslateLocalX")
  MoveAlong(m_pNode->getRelativeTransformation(), distance, 0.0f, 0.0f);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TranslateLocalY(float distance) {
  VEL_GUARD("TranslateLocalY")
  MoveAlong(m_pNode->getRelativeTransformation(), 0.0f, distance, 0.0f);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TranslateLocalZ(float distance) {
  VEL_GUARD("TranslateLocalZ")
  MoveAlong(m_pNode->getRelativeTransformation(), 0.0f, 0.0f, distance);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TranslateLocal(float x, float y, float z) {
  VEL_GUARD("TranslateLocal")
  MoveAlong(m_pNode->getRelativeTransformation(), x, y, z);
  VEL_GUARD_END
}

// --- rotation ---------------------------------------------------------------------------------

void CIrrlichtSceneNode::ClearRotation() {
  VEL_GUARD("ClearRotation")
  m_pNode->setRotation(irr::core::vector3df(0.0f, 0.0f, 0.0f));
  VEL_GUARD_END
}

void CIrrlichtSceneNode::FacePoint(float x, float y, float z) {
  VEL_GUARD("FacePoint")
  const irr::core::vector3df position = m_pNode->getPosition();
  const irr::core::vector3df target(x, y, z);
  // A node cannot face the point it stands on: its orientation stays as it is.
  if (target.equals(position)) return;
  irr::core::matrix4 view;
  // The look-at matrix maps the scene into the node's view with +Y as up; its inverse points the
  // node's +Z at the target, and that rotation in degrees becomes the node's.
  view.buildCameraLookAtMatrixLH(position, target, irr::core::vector3df(0.0f, 1.0f, 0.0f));
  irr::core::matrix4 facing;
  // When the inverse cannot be formed, the rotation stays as it was.
  if (view.getInverse(facing)) m_pNode->setRotation(facing.getRotationDegrees());
  VEL_GUARD_END
}

void CIrrlichtSceneNode::FaceNode(ISceneNode* pTarget) {
  VEL_GUARD("FaceNode")
  if (!pTarget) throw CVelaException("Attempt to face null node", __FILE__, __LINE__);
  FacePoint(pTarget->GetWorldX(), pTarget->GetWorldY(), pTarget->GetWorldZ());
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TurnX(float degrees) {
  VEL_GUARD("TurnX")
  irr::core::vector3df rotation = m_pNode->getRotation();
  // fmod keeps the angle inside (-360, 360): 350 + 20 gives 10, and -350 - 20 gives -10.
  rotation.X = std::fmod(rotation.X + degrees, 360.0f);
  m_pNode->setRotation(rotation);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TurnY(float degrees) {
  VEL_GUARD("TurnY")
  irr::core::vector3df rotation = m_pNode->getRotation();
  rotation.Y = std::fmod(rotation.Y + degrees, 360.0f);
  m_pNode->setRotation(rotation);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TurnZ(float degrees) {
  VEL_GUARD("TurnZ")
  irr::core::vector3df rotation = m_pNode->getRotation();
  rotation.Z = std::fmod(rotation.Z + degrees, 360.0f);
  m_pNode->setRotation(rotation);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TurnLocalX(float) {
  VEL_GUARD("TurnLocalX")
  VEL_UNSUPPORTED("Local rotation is not supported for Irrlicht devices");
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TurnLocalY(float) {
  VEL_GUARD("TurnLocalY")
  VEL_UNSUPPORTED("Local rotation is not supported for Irrlicht devices");
  VEL_GUARD_END
}

void CIrrlichtSceneNode::TurnLocalZ(float) {
  VEL_GUARD("TurnLocalZ")
  VEL_UNSUPPORTED("Local rotation is not supported for Irrlicht devices");
  VEL_GUARD_END
}

// --- scale and matrix -------------------------------------------------------------------------

void CIrrlichtSceneNode::MultiplyScale(float factor) {
  VEL_GUARD("MultiplyScale")
  m_pNode->setScale(m_pNode->getScale() * factor);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::MultiplyScaleX(float factor) {
  VEL_GUARD("MultiplyScaleX")
  irr::core::vector3df scale = m_pNode->getScale();
  scale.X *= factor;
  m_pNode->setScale(scale);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::MultiplyScaleY(float factor) {
  VEL_GUARD("MultiplyScaleY")
  irr::core::vector3df scale = m_pNode->getScale();
  scale.Y *= factor;
  m_pNode->setScale(scale);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::MultiplyScaleZ(float factor) {
  VEL_GUARD("MultiplyScaleZ")
  irr::core::vector3df scale = m_pNode->getScale();
  scale.Z *= factor;
  m_pNode->setScale(scale);
  VEL_GUARD_END
}

void CIrrlichtSceneNode::ClearScale() {
  VEL_GUARD("ClearScale")
  m_pNode->setScale(irr::core::vector3df(1.0f, 1.0f, 1.0f));
  VEL_GUARD_END
}

void CIrrlichtSceneNode::CopyMatrixTo(float out[16]) {
  VEL_GUARD("CopyMatrixTo")
  if (!out) throw CVelaException("Attempt to copy null matrix", __FILE__, __LINE__);
  // Irrlicht's memory order is the engine's: axes in elements 0-2, 4-6, 8-10, position in 12-14.
  std::memcpy(out, m_pNode->getRelativeTransformation().pointer(), 16 * sizeof(float));
  VEL_GUARD_END
}

void CIrrlichtSceneNode::CopyMatrixFrom(const float in[16]) {
  VEL_GUARD("CopyMatrixFrom")
  if (!in) throw CVelaException("Attempt to copy null matrix", __FILE__, __LINE__);
  irr::core::matrix4 matrix;
  // Only the translation and rotation are taken from the matrix; the node's scale is not set from
  // it.
  matrix.setM(in);
  m_pNode->setPosition(matrix.getTranslation());
  m_pNode->setRotation(matrix.getRotationDegrees());
  VEL_GUARD_END
}

// --- parent -----------------------------------------------------------------------------------

bool CIrrlichtSceneNode::SetParent(ISceneNode* pParent) {
  VEL_GUARD("SetParent")
  CIrrlichtSceneNode* pWrapper = dynamic_cast<CIrrlichtSceneNode*>(pParent);
  // A parent that is not an Irrlicht wrapper, or whose node is gone, is refused with false and the
  // tree is left as it was.
  if (!pWrapper || !pWrapper->m_pNode) return false;
  // A node under itself or under one of its own descendants would make the tree a loop, and
  // every later walk of the scene endless.
  for (irr::scene::ISceneNode* pAncestor = pWrapper->m_pNode; pAncestor; pAncestor = pAncestor->getParent()) {
    if (pAncestor == m_pNode) return false;
  }
  m_pNode->setParent(pWrapper->m_pNode);
  return true;
  VEL_GUARD_END
}

bool CIrrlichtSceneNode::ClearParent() {
  VEL_GUARD("ClearParent")
  m_pNode->setParent(m_pSceneManager->getRootSceneNode());
  return true;
  VEL_GUARD_END
}

// --- collisions -------------------------------------------------------------------------------

bool CIrrlichtSceneNode::EnableCollisions(IModel* pWorldModel, float gravity, float rx, float ry, float rz) {
  VEL_GUARD("EnableCollisions")
  CIrrlichtModel* pWorld = dynamic_cast<CIrrlichtModel*>(pWorldModel);
  // Only a model with a triangle selector, which SpawnModel makes for levels alone, can serve as
  // the world; any other makes this return false.
  if (!pWorld || !pWorld->GetTriangleSelector()) return false;

  // The caller's radius where given; otherwise half the node's box; and where the box is flat
  // too, a person-sized default, because the animator divides by every component.
  const irr::core::aabbox3df& box = m_pNode->getBoundingBox();
  // A box from (-5, 0, -5) to (5, 40, 5) has centre (0, 20, 0) and half size (5, 20, 5).
  const irr::core::vector3df halfBox = box.MaxEdge - box.getCenter();
  const irr::core::vector3df radius(EllipsoidRadius(rx, halfBox.X, kDefaultEllipsoidRadius.X),
                                    EllipsoidRadius(ry, halfBox.Y, kDefaultEllipsoidRadius.Y),
                                    EllipsoidRadius(rz, halfBox.Z, kDefaultEllipsoidRadius.Z));

  // Gravity acts along Y only and is scaled by ten, so -9.8 becomes -98 per second; the ellipsoid
  // sits at the node's origin with no offset, and 0.0005 is the sliding value.
  irr::scene::ISceneNodeAnimator* pAnimator = m_pSceneManager->createCollisionResponseAnimator(
      pWorld->GetTriangleSelector(), m_pNode, radius, irr::core::vector3df(0.0f, gravity * 10.0f, 0.0f),
      irr::core::vector3df(0.0f, 0.0f, 0.0f), 0.0005f);
  if (!pAnimator) return false;
  m_pNode->addAnimator(pAnimator);
  // addAnimator gives the node its own reference, so this drop leaves the animator alive for as
  // long as the node holds it.
  pAnimator->drop();
  return true;
  VEL_GUARD_END
}

} // namespace vel
