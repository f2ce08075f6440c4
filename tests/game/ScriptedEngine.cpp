#include "ScriptedEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scripted {

namespace {

// Turn methods take degrees but the position node takes radians, so TurnY(90) passes about 1.5708.
const float kRadiansPerDegree = 3.1415927f / 180.0f;
const float kDegreesPerRadian = 180.0f / 3.1415927f;

// The empty braces zero every field of the event that is not set below.
nox::SOSEvent KeyEvent(nox::EInputEventType eType, int iKey) {
  nox::SOSEvent event{};
  event.category = nox::kInputEvent;
  event.type = eType;
  event.key = iKey;
  return event;
}

// Destroys the first owned element whose pointer, seen as U*, equals pObject, and returns at once,
// so the erased iterator is never used again. A null pObject matches no element made by
// make_unique, so the result is false and callers throw.
template <typename T, typename U>
bool EraseOwned(std::vector<std::unique_ptr<T>>& list, U* pObject) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (static_cast<U*>(it->get()) == pObject) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

} // namespace

// %g keeps six significant digits and drops trailing zeros: 2.5 gives "2.5", 1.0 gives "1",
// 0.1234567 gives "0.123457" and 1000000 gives "1e+06".
std::string Num(double f) {
  char szText[32];
  std::snprintf(szText, sizeof(szText), "%g", f);
  return szText;
}

// CallText("engine", "LoadMesh", {"a.x"}) gives "engine.LoadMesh(a.x)", and no arguments give
// "engine.LoadMesh()". With an empty object the text starts with ".", which node callers strip.
std::string CallText(const std::string& sObject, const std::string& sOperation, const std::vector<std::string>& args) {
  std::string sText = sObject + "." + sOperation + "(";
  for (size_t i = 0; i < args.size(); ++i) sText += (i ? ", " : "") + args[i];
  return sText + ")";
}

// --- nodes ------------------------------------------------------------------------------------

CNode::CNode(CEngine* pEngine, const std::string& sName, float fX, float fY, float fZ)
    : m_pEngine(pEngine), m_sName(sName), m_pParent(nullptr), m_bDestroyed(false) {
  // Only the position is set here; orientation and scale stay as the position node constructs
  // them.
  m_Node.AssignPosition(nox::CVector3(fX, fY, fZ));
}

// A call on a destroyed node still runs and is still logged; the failure only marks the test. The
// log line carries the node name, e.g. "tree.x#0.TurnY(90)".
void CNode::Record(const std::string& sCall) {
  if (m_bDestroyed) ADD_FAILURE() << "call on destroyed model " << m_sName << ": " << sCall;
  m_pEngine->CheckUsable(sCall.c_str());
  m_pEngine->Record(m_sName + "." + sCall);
}

// With a grandparent this gives grandparent * parent * own matrix, so a parent's later moves
// change this node's world place without touching its own matrix.
nox::CMatrix4x4 CNode::WorldMatrix() const {
  if (!m_pParent) return m_Node.Matrix();
  return m_pParent->WorldMatrix() * m_Node.Matrix();
}

// e[8] and e[10] are the world x and z of the node's Z axis. atan2(x, z) gives 0 for a node facing
// +Z and 90 when the axis is (1, 0, 0).
float CNode::HeadingDegrees() const {
  const nox::CMatrix4x4 world = WorldMatrix();
  return std::atan2(world.e[8], world.e[10]) * kDegreesPerRadian;
}

// e[12], e[13] and e[14] hold the translation of the world matrix.
float CNode::GetWorldX() {
  Record("GetWorldX()");
  return WorldMatrix().e[12];
}
float CNode::GetWorldY() {
  Record("GetWorldY()");
  return WorldMatrix().e[13];
}
float CNode::GetWorldZ() {
  Record("GetWorldZ()");
  return WorldMatrix().e[14];
}

// With a parent the node lands at the requested world place and keeps its world orientation.
void CNode::SetWorldComponents(const float* pX, const float* pY, const float* pZ) {
  if (!m_pParent) {
    if (pX) m_Node.AssignPositionX(*pX);
    if (pY) m_Node.AssignPositionY(*pY);
    if (pZ) m_Node.AssignPositionZ(*pZ);
    return;
  }
  // Starting from the current world matrix keeps the world orientation and any component whose
  // pointer is null.
  nox::CMatrix4x4 world = WorldMatrix();
  if (pX) world.e[12] = *pX;
  if (pY) world.e[13] = *pY;
  if (pZ) world.e[14] = *pZ;
  // Since world = parentWorld * local, local = inverse(parentWorld) * world. With an unrotated,
  // unscaled parent at x = 10, SetWorldX(15) leaves a local x of 5.
  m_Node.Matrix() = m_pParent->WorldMatrix().AffineInverse() * world;
}

void CNode::SetWorldX(float x) {
  Record("SetWorldX(" + Num(x) + ")");
  SetWorldComponents(&x, nullptr, nullptr);
}
void CNode::SetWorldY(float y) {
  Record("SetWorldY(" + Num(y) + ")");
  SetWorldComponents(nullptr, &y, nullptr);
}
void CNode::SetWorldZ(float z) {
  Record("SetWorldZ(" + Num(z) + ")");
  SetWorldComponents(nullptr, nullptr, &z);
}
void CNode::SetWorldPosition(float x, float y, float z) {
  // substr(1) drops the leading "." that CallText gives for an empty object, so the log line reads
  // "name.SetWorldPosition(1, 2, 3)".
  Record(CallText("", "SetWorldPosition", {Num(x), Num(y), Num(z)}).substr(1));
  SetWorldComponents(&x, &y, &z);
}

float CNode::PositionX() {
  Record("PositionX()");
  return m_Node.PositionX();
}
float CNode::PositionY() {
  Record("PositionY()");
  return m_Node.PositionY();
}
float CNode::PositionZ() {
  Record("PositionZ()");
  return m_Node.PositionZ();
}
void CNode::AssignPositionX(float x) {
  Record("AssignPositionX(" + Num(x) + ")");
  m_Node.AssignPositionX(x);
}
void CNode::AssignPositionY(float y) {
  Record("AssignPositionY(" + Num(y) + ")");
  m_Node.AssignPositionY(y);
}
void CNode::AssignPositionZ(float z) {
  Record("AssignPositionZ(" + Num(z) + ")");
  m_Node.AssignPositionZ(z);
}
void CNode::AssignPosition(float x, float y, float z) {
  Record(CallText("", "AssignPosition", {Num(x), Num(y), Num(z)}).substr(1));
  m_Node.AssignPosition(nox::CVector3(x, y, z));
}

void CNode::TranslateX(float distance) {
  Record("TranslateX(" + Num(distance) + ")");
  m_Node.TranslateX(distance);
}
void CNode::TranslateY(float distance) {
  Record("TranslateY(" + Num(distance) + ")");
  m_Node.TranslateY(distance);
}
void CNode::TranslateZ(float distance) {
  Record("TranslateZ(" + Num(distance) + ")");
  m_Node.TranslateZ(distance);
}
void CNode::Translate(float x, float y, float z) {
  Record(CallText("", "Translate", {Num(x), Num(y), Num(z)}).substr(1));
  m_Node.Translate(nox::CVector3(x, y, z));
}
void CNode::TranslateLocalX(float distance) {
  Record("TranslateLocalX(" + Num(distance) + ")");
  m_Node.TranslateLocalX(distance);
}
void CNode::TranslateLocalY(float distance) {
  Record("TranslateLocalY(" + Num(distance) + ")");
  m_Node.TranslateLocalY(distance);
}
void CNode::TranslateLocalZ(float distance) {
  Record("TranslateLocalZ(" + Num(distance) + ")");
  m_Node.TranslateLocalZ(distance);
}
void CNode::TranslateLocal(float x, float y, float z) {
  Record(CallText("", "TranslateLocal", {Num(x), Num(y), Num(z)}).substr(1));
  m_Node.TranslateLocal(nox::CVector3(x, y, z));
}

void CNode::ClearRotation() {
  Record("ClearRotation()");
  m_Node.AssignEulerAngles(nox::CVector3(0, 0, 0), nox::kZXY);
}
void CNode::FacePoint(float x, float y, float z) {
  Record(CallText("", "FacePoint", {Num(x), Num(y), Num(z)}).substr(1));
  // The point goes straight to the node's own matrix, with +Y as the up direction.
  m_Node.Matrix().SetFacing(nox::CVector3(x, y, z), nox::CVector3(0, 1, 0), true);
}
void CNode::FaceNode(vel::ISceneNode* pTarget) {
  Record("FaceNode()");
  // The log gets "FaceNode()", then three GetWorld entries on the target, then this node's
  // FacePoint line, because each of those calls records too.
  FacePoint(pTarget->GetWorldX(), pTarget->GetWorldY(), pTarget->GetWorldZ());
}

void CNode::TurnX(float degrees) {
  Record("TurnX(" + Num(degrees) + ")");
  // Every turn method converts degrees the same way before handing them to the position node.
  m_Node.TurnX(degrees * kRadiansPerDegree);
}
void CNode::TurnY(float degrees) {
  Record("TurnY(" + Num(degrees) + ")");
  m_Node.TurnY(degrees * kRadiansPerDegree);
}
void CNode::TurnZ(float degrees) {
  Record("TurnZ(" + Num(degrees) + ")");
  m_Node.TurnZ(degrees * kRadiansPerDegree);
}
void CNode::TurnLocalX(float degrees) {
  Record("TurnLocalX(" + Num(degrees) + ")");
  m_Node.TurnLocalX(degrees * kRadiansPerDegree);
}
void CNode::TurnLocalY(float degrees) {
  Record("TurnLocalY(" + Num(degrees) + ")");
  m_Node.TurnLocalY(degrees * kRadiansPerDegree);
}
void CNode::TurnLocalZ(float degrees) {
  Record("TurnLocalZ(" + Num(degrees) + ")");
  m_Node.TurnLocalZ(degrees * kRadiansPerDegree);
}

void CNode::MultiplyScale(float factor) {
  Record("MultiplyScale(" + Num(factor) + ")");
  m_Node.MultiplyScale(factor);
}
void CNode::MultiplyScaleX(float factor) {
  Record("MultiplyScaleX(" + Num(factor) + ")");
  m_Node.MultiplyScaleX(factor);
}
void CNode::MultiplyScaleY(float factor) {
  Record("MultiplyScaleY(" + Num(factor) + ")");
  m_Node.MultiplyScaleY(factor);
}
void CNode::MultiplyScaleZ(float factor) {
  Record("MultiplyScaleZ(" + Num(factor) + ")");
  m_Node.MultiplyScaleZ(factor);
}
void CNode::ClearScale() {
  Record("ClearScale()");
  m_Node.AssignAxisScales(nox::CVector3(1, 1, 1));
}

// Copies the node's own relative matrix, not the world matrix: 16 floats in the position node's
// layout.
void CNode::CopyMatrixTo(float out[16]) {
  Record("CopyMatrixTo()");
  std::copy(m_Node.Matrix().e, m_Node.Matrix().e + 16, out);
}
void CNode::CopyMatrixFrom(const float in[16]) {
  Record("CopyMatrixFrom()");
  std::copy(in, in + 16, m_Node.Matrix().e);
}

bool CNode::SetParent(vel::ISceneNode* pParent) {
  // Only nodes of this engine can be parents. A null or foreign parent is logged as "?", fails the
  // test and leaves the current parent in place. The node's own matrix is not adjusted, so its
  // world place becomes the new parent's world matrix times it.
  CNode* pNode = dynamic_cast<CNode*>(pParent);
  Record("SetParent(" + (pNode ? pNode->Name() : std::string("?")) + ")");
  if (!pNode) {
    ADD_FAILURE() << m_sName << " parented to something that is not a node of this engine";
    return false;
  }
  m_pParent = pNode;
  return true;
}
bool CNode::ClearParent() {
  Record("ClearParent()");
  m_pParent = nullptr;
  return true;
}
// Records only; the arguments are ignored and no collision is ever enabled.
bool CNode::EnableCollisions(vel::IModel*, float, float, float, float) {
  Record("EnableCollisions()");
  return false;
}

// --- models and meshes --------------------------------------------------------------------------

CModel::CModel(CEngine* pEngine, CMesh* pMesh, const std::string& sName, float fX, float fY, float fZ)
    : CNode(pEngine, sName, fX, fY, fZ), m_pMesh(pMesh) {}

vel::IMesh* CModel::GetOwnerMesh() {
  Record("GetOwnerMesh()");
  return m_pMesh;
}
int CModel::CountSubNodes() {
  Record("CountSubNodes()");
  // A model presents itself as its single sub-node: GetSubNode(0) returns the model and any other
  // index returns null.
  return 1;
}
vel::ISceneNode* CModel::GetSubNode(int index) {
  Record("GetSubNode(" + std::to_string(index) + ")");
  return index == 0 ? static_cast<vel::ISceneNode*>(this) : nullptr;
}
// Only logged; no render state is kept.
void CModel::SetRenderFlag(bool render) { Record(std::string("SetRenderFlag(") + (render ? "true" : "false") + ")"); }
void CModel::ApplySkin(const std::string& file, int option) {
  Record("ApplySkin(" + file + ", " + std::to_string(option) + ")");
  // Skin holds the latest file, and the history keeps repeats, so applying the same skin twice
  // adds two entries.
  m_sSkin = file;
  m_SkinHistory.push_back(file);
}
void CModel::DoQuakeAnimation(int animation) { Record("DoQuakeAnimation(" + std::to_string(animation) + ")"); }

CMesh::CMesh(CEngine* pEngine, const std::string& sFile)
    : m_pEngine(pEngine), m_sFile(sFile), m_iSpawned(0), m_iDestroyed(0) {}

std::vector<CModel*> CMesh::Models() const {
  std::vector<CModel*> models;
  for (const auto& pModel : m_Models) models.push_back(pModel.get());
  return models;
}

// Each unique_ptr is moved out, leaving a null behind, so the vector must be cleared afterwards.
// The models stay allocated in the graveyard, so pointers the game still holds remain usable and
// report failures. DestroyedCount is not raised here.
void CMesh::BuryAll() {
  for (auto& pModel : m_Models) {
    pModel->MarkDestroyed();
    m_pEngine->Bury(std::move(pModel));
  }
  m_Models.clear();
}

vel::IModel* CMesh::SpawnModel(float x, float y, float z) {
  m_pEngine->CheckUsable("SpawnModel");
  // Names count up per mesh and are never reused after a destroy: "tree.x#0", then "tree.x#1".
  const std::string sName = m_sFile + "#" + std::to_string(m_iSpawned++);
  // Logged as e.g. "tree.x.SpawnModel(1, 0, 2) -> tree.x#0".
  m_pEngine->Record(CallText(m_sFile, "SpawnModel", {Num(x), Num(y), Num(z)}) + " -> " + sName);
  m_Models.push_back(std::make_unique<CModel>(m_pEngine, this, sName, x, y, z));
  return m_Models.back().get();
}

void CMesh::DestroyModel(vel::IModel* pModel) {
  m_pEngine->CheckUsable("DestroyModel");
  // A null or foreign model casts to null, is logged with "?", matches nothing and falls through
  // to the throw.
  CModel* pOwn = dynamic_cast<CModel*>(pModel);
  m_pEngine->Record(CallText(m_sFile, "DestroyModel", {pOwn ? pOwn->Name() : "?"}));
  for (auto it = m_Models.begin(); it != m_Models.end(); ++it) {
    if (it->get() == pOwn) {
      pOwn->MarkDestroyed();
      // The model is moved to the graveyard before the erase, which would otherwise destroy it.
      m_pEngine->Bury(std::move(*it));
      m_Models.erase(it);
      ++m_iDestroyed;
      return;
    }
  }
  // The real engine throws "Model not found" here; a game that gets there has a bug.
  ADD_FAILURE() << "DestroyModel of a model that " << m_sFile << " does not hold";
  // A model already destroyed sits in the graveyard, not in this mesh, so destroying it twice also
  // ends here with "Model not found".
  throw vel::CVelaException(pModel ? "Model not found" : "Attempt to remove null model", __FILE__, __LINE__);
}

// --- cameras, lights, fonts -----------------------------------------------------------------------

CCamera::CCamera(CEngine* pEngine, int iKind, const std::string& sName, float fX, float fY, float fZ)
    : CNode(pEngine, sName, fX, fY, fZ), m_iKind(iKind), m_fTravel(600.0f), m_fTurn(1000.0f) {}

float CCamera::TiltDegrees() const {
  const nox::CMatrix4x4 world = WorldMatrix();
  // Uses the Z axis's downward y against its horizontal length. An axis of (0, -0.7071, 0.7071)
  // gives atan2(0.7071, 0.7071) = 45 degrees below the horizon.
  return std::atan2(-world.e[9], std::hypot(world.e[8], world.e[10])) * kDegreesPerRadian;
}

CLight::CLight(CEngine* pEngine, const std::string& sName, float fX, float fY, float fZ)
    : CNode(pEngine, sName, fX, fY, fZ) {}

CFont::CFont(CEngine* pEngine, int iIndex, const std::string& sFace, int iSize)
    : m_pEngine(pEngine), m_iIndex(iIndex), m_sFace(sFace), m_iSize(iSize) {}

// A fixed measure of half the size per byte: 10 bytes at size 12 give 60 pixels. Height is the
// size whatever the text.
int CFont::TextPixelWidth(const std::string& text) { return static_cast<int>(text.size()) * m_iSize / 2; }
int CFont::TextPixelHeight(const std::string&) { return m_iSize; }

void CFont::PrintText(const std::string& text, int x, int y, unsigned colour, int horizAlign, int vertAlign) {
  m_pEngine->CheckUsable("PrintText");
  char szColour[16];
  // Eight upper-case hex digits, so 255 becomes "0x000000FF".
  std::snprintf(szColour, sizeof(szColour), "0x%08X", colour);
  m_pEngine->Record(CallText("font" + std::to_string(m_iIndex), "PrintText",
                             {text, std::to_string(x), std::to_string(y), szColour, std::to_string(horizAlign),
                              std::to_string(vertAlign)}));
  // The stamp is the count of frames drawn so far, which PendingTexts compares against.
  m_pEngine->AddPrinted(SPrintedText{m_pEngine->FramesDrawn(), m_iIndex, text, x, y, colour, horizAlign, vertAlign});
}

// --- the engine ----------------------------------------------------------------------------------

CEngine::CEngine()
    : m_fElapsed(1.0f / 60.0f),
      m_bStarted(false),
      m_bStopped(false),
      m_bClosed(false),
      m_bDeleted(false),
      m_iWidth(0),
      m_iHeight(0),
      m_iFramesDrawn(0) {
  // The engine makes its built-in font at start; font 0 here as there.
}

CEngine::~CEngine() {}

// Delete is checked first, so after Delete only "after Delete" is reported. The operation itself
// still goes ahead.
void CEngine::CheckUsable(const char* szOperation) const {
  if (m_bDeleted) ADD_FAILURE() << szOperation << " after Delete";
  else if (!m_bStarted) ADD_FAILURE() << szOperation << " before the engine was started";
}

// Events wait in the queue until IsRunning drains them.
void CEngine::KeyDown(int iKey) { m_PendingEvents.push_back(KeyEvent(nox::kKeyDown, iKey)); }
void CEngine::KeyUp(int iKey) { m_PendingEvents.push_back(KeyEvent(nox::kKeyUp, iKey)); }

// If the same file was loaded twice, the earlier mesh is returned. A failed load stored nothing,
// so its file gives null.
CMesh* CEngine::Mesh(const std::string& sFile) const {
  for (const auto& pMesh : m_Meshes) {
    if (pMesh->File() == sFile) return pMesh.get();
  }
  return nullptr;
}

// After three DrawScene calls, texts printed since then carry iFrame 3 and are pending; the fourth
// DrawScene makes them past.
std::vector<SPrintedText> CEngine::PendingTexts() const {
  std::vector<SPrintedText> texts;
  for (const SPrintedText& text : m_Printed) {
    if (text.iFrame == m_iFramesDrawn) texts.push_back(text);
  }
  return texts;
}

// Always reports success, and the log shows the StartWindowed line.
bool CEngine::StartFullscreen(int width, int height) {
  StartWindowed(width, height);
  return true;
}

void CEngine::StartWindowed(int width, int height) {
  // Starting does not call CheckUsable, since it is the call that makes the engine usable.
  Record(CallText("engine", "StartWindowed", {std::to_string(width), std::to_string(height)}));
  if (m_bStarted) ADD_FAILURE() << "started twice";
  m_bStarted = true;
  m_iWidth = width;
  m_iHeight = height;
  // The built-in font is created only here, as index 0 at size 12, so GetBuiltInFont before start
  // returns null.
  m_Fonts.push_back(std::make_unique<CFont>(this, 0, "Arial", 12));
}

void CEngine::Delete() {
  // Delete skips CheckUsable and only sets the flag; every object stays allocated until the engine
  // is destroyed.
  Record("engine.Delete()");
  if (m_bDeleted) ADD_FAILURE() << "deleted twice";
  m_bDeleted = true;
}

void CEngine::Stop() {
  CheckUsable("Stop");
  Record("engine.Stop()");
  m_bStopped = true;
}

bool CEngine::IsRunning() {
  CheckUsable("IsRunning");
  Record("engine.IsRunning()");
  // Queued events reach the input receiver in the order KeyDown and KeyUp were called.
  while (!m_PendingEvents.empty()) {
    m_Input.HandleEvent(m_PendingEvents.front());
    m_PendingEvents.pop_front();
  }
  // Being deleted does not enter the result; CheckUsable has already reported it.
  return m_bStarted && !m_bStopped && !m_bClosed;
}

void CEngine::AddMediaFolder(const std::string& folder) {
  CheckUsable("AddMediaFolder");
  Record(CallText("engine", "AddMediaFolder", {folder}));
  m_MediaFolders.push_back(folder);
}

bool CEngine::RemoveMediaFolder(const std::string& folder) {
  CheckUsable("RemoveMediaFolder");
  Record(CallText("engine", "RemoveMediaFolder", {folder}));
  auto it = std::find(m_MediaFolders.begin(), m_MediaFolders.end(), folder);
  if (it == m_MediaFolders.end()) return false;
  m_MediaFolders.erase(it);
  return true;
}

void CEngine::ClearMediaFolders() {
  CheckUsable("ClearMediaFolders");
  Record("engine.ClearMediaFolders()");
  m_MediaFolders.clear();
}

vel::IMesh* CEngine::LoadMesh(const std::string& file) {
  CheckUsable("LoadMesh");
  Record(CallText("engine", "LoadMesh", {file}));
  // A failing file is still logged but returns null and stores no mesh.
  if (m_FailingMeshes.count(file)) return nullptr;
  m_Meshes.push_back(std::make_unique<CMesh>(this, file));
  return m_Meshes.back().get();
}

void CEngine::RemoveMesh(vel::IMesh* pMesh) {
  CheckUsable("RemoveMesh");
  Record("engine.RemoveMesh()");
  CMesh* pOwn = dynamic_cast<CMesh*>(pMesh);
  // The mesh's models are buried before the mesh itself is destroyed by EraseOwned.
  if (pOwn) pOwn->BuryAll();
  if (!pOwn || !EraseOwned(m_Meshes, pOwn)) throw vel::CVelaException("Mesh not found", __FILE__, __LINE__);
}

vel::ICamera* CEngine::CreateCamera(int kind, float x, float y, float z) {
  CheckUsable("CreateCamera");
  // Names come from the current count, so the first camera is "camera0".
  const std::string sName = "camera" + std::to_string(m_Cameras.size());
  Record(CallText("engine", "CreateCamera", {std::to_string(kind), Num(x), Num(y), Num(z)}) + " -> " + sName);
  m_Cameras.push_back(std::make_unique<CCamera>(this, kind, sName, x, y, z));
  return m_Cameras.back().get();
}

void CEngine::RemoveCamera(vel::ICamera* pCamera) {
  CheckUsable("RemoveCamera");
  Record("engine.RemoveCamera()");
  // A null or foreign camera casts to null, matches nothing and throws.
  if (!EraseOwned(m_Cameras, dynamic_cast<CCamera*>(pCamera))) {
    throw vel::CVelaException("Camera not found", __FILE__, __LINE__);
  }
}

// Colour and radius are accepted but neither logged nor kept.
vel::ILight* CEngine::CreatePointLight(float x, float y, float z, float, float, float, float) {
  CheckUsable("CreatePointLight");
  const std::string sName = "light" + std::to_string(m_Lights.size());
  Record(CallText("engine", "CreatePointLight", {Num(x), Num(y), Num(z)}) + " -> " + sName);
  m_Lights.push_back(std::make_unique<CLight>(this, sName, x, y, z));
  return m_Lights.back().get();
}

void CEngine::RemoveLight(vel::ILight* pLight) {
  CheckUsable("RemoveLight");
  Record("engine.RemoveLight()");
  if (!EraseOwned(m_Lights, dynamic_cast<CLight*>(pLight))) {
    throw vel::CVelaException("Light not found", __FILE__, __LINE__);
  }
}

vel::ISprite* CEngine::CreateSprite(const std::string& file, float x, float y, float z) {
  CheckUsable("CreateSprite");
  Record(CallText("engine", "CreateSprite", {file, Num(x), Num(y), Num(z)}));
  // A sprite keeps only its screen x and y; the file and z appear only in the log.
  m_Sprites.push_back(std::make_unique<CSprite>(x, y));
  return m_Sprites.back().get();
}

void CEngine::RemoveSprite(vel::ISprite* pSprite) {
  CheckUsable("RemoveSprite");
  Record("engine.RemoveSprite()");
  if (!EraseOwned(m_Sprites, pSprite)) throw vel::CVelaException("Sprite not found", __FILE__, __LINE__);
}

void CEngine::DrawScene(vel::ICamera* pCamera) {
  CheckUsable("DrawScene");
  // The log shows only whether a camera was passed. Raising the frame count turns the pending
  // texts into past ones.
  Record(std::string("engine.DrawScene(") + (pCamera ? "camera" : "null") + ")");
  ++m_iFramesDrawn;
}

void CEngine::SetWindowTitle(const std::string& title) {
  CheckUsable("SetWindowTitle");
  Record(CallText("engine", "SetWindowTitle", {title}));
}

vel::IFont* CEngine::GetBuiltInFont() {
  CheckUsable("GetBuiltInFont");
  // Not logged. It returns whichever font is first, which is the built-in one as long as it has
  // not been removed.
  return m_Fonts.empty() ? nullptr : m_Fonts.front().get();
}

vel::IFont* CEngine::CreateFont(const std::string& face, int size) {
  CheckUsable("CreateFont");
  // The index is taken before the push, so with only the built-in font the first CreateFont gives
  // font1. A failing create adds nothing, so it uses up no index.
  const int iIndex = static_cast<int>(m_Fonts.size());
  if (m_bFailFonts) {
    Record(CallText("engine", "CreateFont", {face, std::to_string(size)}) + " -> null");
    return nullptr;
  }
  Record(CallText("engine", "CreateFont", {face, std::to_string(size)}) + " -> font" + std::to_string(iIndex));
  m_Fonts.push_back(std::make_unique<CFont>(this, iIndex, face, size));
  return m_Fonts.back().get();
}

void CEngine::RemoveFont(vel::IFont* pFont) {
  CheckUsable("RemoveFont");
  Record("engine.RemoveFont()");
  // RemoveFont works the same way for every font, the built-in one included.
  if (!EraseOwned(m_Fonts, pFont)) throw vel::CVelaException("Font not found", __FILE__, __LINE__);
}

bool CEngine::WasKeyPressed(int key) {
  CheckUsable("WasKeyPressed");
  Record("engine.WasKeyPressed(" + std::to_string(key) + ")");
  return m_Input.WasKeyPressed(key);
}

bool CEngine::IsKeyDown(int key) {
  CheckUsable("IsKeyDown");
  Record("engine.IsKeyDown(" + std::to_string(key) + ")");
  return m_Input.IsKeyDown(key);
}

bool CEngine::WasAnyKeyPressed() {
  CheckUsable("WasAnyKeyPressed");
  // Unlike the per-key queries, the two any-key queries leave no log entry.
  return m_Input.WasAnyKeyPressed();
}

bool CEngine::IsAnyKeyDown() {
  CheckUsable("IsAnyKeyDown");
  return m_Input.IsAnyKeyDown();
}

float CEngine::TakeElapsedTime() {
  CheckUsable("TakeElapsedTime");
  Record("engine.TakeElapsedTime()");
  // Queued values come first: after QueueElapsed(0.5), the first call returns 0.5 and later calls
  // return the steady value, 1/60 unless SetElapsed changed it.
  if (m_ElapsedQueue.empty()) return m_fElapsed;
  const float fSeconds = m_ElapsedQueue.front();
  m_ElapsedQueue.pop_front();
  return fSeconds;
}

} // namespace scripted
