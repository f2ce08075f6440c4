// An engine for game tests: it implements the whole engine interface without a window or a
// device. The test feeds keys and elapsed times in; every call is recorded; meshes, models,
// cameras and fonts are recording objects. Scene nodes keep real transforms (the core's
// position-node mathematics), so positions, turns and moves along a node's own axes come out as
// the real engine computes them.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CInputReceiver.h"
#include "CPositionNode.h"
#include "I3DEngine.h"

namespace scripted {

class CEngine;

// One PrintText call. iFrame is the number of frames drawn before it, so the text appears in
// the frame DrawScene draws next.
struct SPrintedText {
  int iFrame;
  int iFont;  // creation index among the fonts
  std::string sText;
  int iX, iY;
  unsigned uColour;
  int iHorizAlign, iVertAlign;
};

// Position, movement and rotation of any scripted node.
class CNode : public virtual vel::ISceneNode {
public:
  CNode(CEngine* pEngine, const std::string& sName, float fX, float fY, float fZ);
  ~CNode() override {}

  const std::string& Name() const { return m_sName; }
  // The world transform: the parent's world transform times the relative one.
  nox::CMatrix4x4 WorldMatrix() const;
  // Heading in degrees of the node's +Z axis in the x-z plane, positive towards +X.
  float HeadingDegrees() const;
  CNode* ParentNode() const { return m_pParent; }

  float GetWorldX() override;
  float GetWorldY() override;
  float GetWorldZ() override;
  void SetWorldX(float x) override;
  void SetWorldY(float y) override;
  void SetWorldZ(float z) override;
  void SetWorldPosition(float x, float y, float z) override;
  float PositionX() override;
  float PositionY() override;
  float PositionZ() override;
  void AssignPositionX(float x) override;
  void AssignPositionY(float y) override;
  void AssignPositionZ(float z) override;
  void AssignPosition(float x, float y, float z) override;
  void TranslateX(float distance) override;
  void TranslateY(float distance) override;
  void TranslateZ(float distance) override;
  void Translate(float x, float y, float z) override;
  void TranslateLocalX(float distance) override;
  void TranslateLocalY(float distance) override;
  void TranslateLocalZ(float distance) override;
  void TranslateLocal(float x, float y, float z) override;
  void ClearRotation() override;
  void FacePoint(float x, float y, float z) override;
  void FaceNode(vel::ISceneNode* pTarget) override;
  void TurnX(float degrees) override;
  void TurnY(float degrees) override;
  void TurnZ(float degrees) override;
  void TurnLocalX(float degrees) override;
  void TurnLocalY(float degrees) override;
  void TurnLocalZ(float degrees) override;
  void MultiplyScale(float factor) override;
  void MultiplyScaleX(float factor) override;
  void MultiplyScaleY(float factor) override;
  void MultiplyScaleZ(float factor) override;
  void ClearScale() override;
  void CopyMatrixTo(float out[16]) override;
  void CopyMatrixFrom(const float in[16]) override;
  bool SetParent(vel::ISceneNode* pParent) override;
  bool ClearParent() override;
  bool EnableCollisions(vel::IModel* pWorldModel, float gravity, float rx, float ry, float rz) override;

  // A destroyed model stays allocated so that a later call on it is reported, not undefined.
  bool IsDestroyed() const { return m_bDestroyed; }
  void MarkDestroyed() { m_bDestroyed = true; }

protected:
  void Record(const std::string& sCall);

  CEngine* m_pEngine;
  std::string m_sName;
  nox::CPositionNode m_Node;
  CNode* m_pParent;
  bool m_bDestroyed;

private:
  void SetWorldComponents(const float* pX, const float* pY, const float* pZ);
};

class CMesh;

class CModel : public vel::IModel, public CNode {
public:
  CModel(CEngine* pEngine, CMesh* pMesh, const std::string& sName, float fX, float fY, float fZ);

  // The picture last applied with ApplySkin; empty while the model wears the mesh's own.
  const std::string& Skin() const { return m_sSkin; }
  // Every ApplySkin call, in order.
  const std::vector<std::string>& SkinHistory() const { return m_SkinHistory; }

  vel::IMesh* GetOwnerMesh() override;
  int CountSubNodes() override;
  vel::ISceneNode* GetSubNode(int index) override;
  void SetRenderFlag(bool render) override;
  void ApplySkin(const std::string& file, int option) override;
  void DoQuakeAnimation(int animation) override;

private:
  CMesh* m_pMesh;
  std::string m_sSkin;
  std::vector<std::string> m_SkinHistory;
};

class CMesh : public vel::IMesh {
public:
  CMesh(CEngine* pEngine, const std::string& sFile);

  const std::string& File() const { return m_sFile; }
  // Live models in creation order; destroyed ones go to the engine's graveyard.
  std::vector<CModel*> Models() const;
  // Moves every model to the graveyard (the mesh is being removed).
  void BuryAll();
  int DestroyedCount() const { return m_iDestroyed; }

  vel::IModel* SpawnModel(float x, float y, float z) override;
  void DestroyModel(vel::IModel* pModel) override;
  int CountTriangles() override { return 0; }
  void StartTriangleWalk() override {}
  bool NextTriangle(nox::CVector3*, nox::CVector3*, nox::CVector3*) override { return false; }
  void EndTriangleWalk() override {}
  int CountVertices() override { return 0; }
  void StartVertexWalk() override {}
  bool NextVertex(nox::CVector3*) override { return false; }
  void EndVertexWalk() override {}
  int CountSubNodes() override { return 1; }

private:
  CEngine* m_pEngine;
  std::string m_sFile;
  std::vector<std::unique_ptr<CModel>> m_Models;
  int m_iSpawned;
  int m_iDestroyed;
};

class CCamera : public vel::ICamera, public CNode {
public:
  CCamera(CEngine* pEngine, int iKind, const std::string& sName, float fX, float fY, float fZ);
  int GetCameraKind() override { return m_iKind; }
  void SetNearPlane(float) override {}
  void SetFarPlane(float) override {}
  void SetTravelSpeed(float speed) override { m_fTravel = speed; }
  float GetTravelSpeed() override { return m_fTravel; }
  void SetTurnSpeed(float speed) override { m_fTurn = speed; }
  float GetTurnSpeed() override { return m_fTurn; }
  // Tilt in degrees of the view below the horizon.
  float TiltDegrees() const;

private:
  int m_iKind;
  float m_fTravel, m_fTurn;
};

class CLight : public vel::ILight, public CNode {
public:
  CLight(CEngine* pEngine, const std::string& sName, float fX, float fY, float fZ);
  int GetLightKind() override { return vel::kPointLight; }
  void SetLightOption(bool) override {}
  void SetLightColour(float, float, float) override {}
  void SetLightRadius(float) override {}
};

class CFont : public vel::IFont {
public:
  CFont(CEngine* pEngine, int iIndex, const std::string& sFace, int iSize);
  const std::string& Face() const { return m_sFace; }
  int Size() const { return m_iSize; }
  int TextPixelWidth(const std::string& text) override;
  int TextPixelHeight(const std::string& text) override;
  void PrintText(const std::string& text, int x, int y, unsigned colour, int horizAlign, int vertAlign) override;

private:
  CEngine* m_pEngine;
  int m_iIndex;
  std::string m_sFace;
  int m_iSize;
};

class CSprite : public vel::ISprite {
public:
  CSprite(float fX, float fY) : m_fX(fX), m_fY(fY) {}
  float GetScreenX() override { return m_fX; }
  float GetScreenY() override { return m_fY; }
  void SetScreenX(float x) override { m_fX = x; }
  void SetScreenY(float y) override { m_fY = y; }
  void SetDepth(float) override {}
  void SetScreenPosition(float x, float y) override { m_fX = x, m_fY = y; }
  void ShiftX(float x) override { m_fX += x; }
  void ShiftY(float y) override { m_fY += y; }
  void Shift(float x, float y) override { m_fX += x, m_fY += y; }

private:
  float m_fX, m_fY;
};

class CEngine : public vel::I3DEngine {
public:
  CEngine();
  ~CEngine() override;

  // --- the script -----------------------------------------------------------------------
  // What TakeElapsedTime returns: queued values first, then the steady value.
  void SetElapsed(float fSeconds) { m_fElapsed = fSeconds; }
  void QueueElapsed(float fSeconds) { m_ElapsedQueue.push_back(fSeconds); }
  // Key events reach the input state at the next IsRunning, as from a message pump.
  void KeyDown(int iKey);
  void KeyUp(int iKey);
  // The window is closed from outside: the next IsRunning returns false.
  void CloseWindow() { m_bClosed = true; }
  // LoadMesh of this file returns null, as for a missing or broken file.
  void FailMesh(const std::string& sFile) { m_FailingMeshes.insert(sFile); }
  // CreateFont returns null, as a back end without the face does.
  void FailFonts() { m_bFailFonts = true; }

  // --- what happened ----------------------------------------------------------------------
  const std::vector<std::string>& Calls() const { return m_Calls; }
  void Record(const std::string& sCall) {
    if (m_bRecording) m_Calls.push_back(sCall);
  }
  // Long runs can leave the log off.
  void SetRecording(bool bOn) { m_bRecording = bOn; }
  void ClearCalls() { m_Calls.clear(); }
  int FramesDrawn() const { return m_iFramesDrawn; }
  bool IsStarted() const { return m_bStarted; }
  bool WasStopped() const { return m_bStopped; }
  bool WasDeleted() const { return m_bDeleted; }
  const std::vector<std::string>& MediaFolders() const { return m_MediaFolders; }
  // Null when the file was never loaded.
  CMesh* Mesh(const std::string& sFile) const;
  const std::vector<std::unique_ptr<CFont>>& Fonts() const { return m_Fonts; }
  const std::vector<std::unique_ptr<CCamera>>& Cameras() const { return m_Cameras; }
  const std::vector<SPrintedText>& PrintedTexts() const { return m_Printed; }
  // The texts that the next DrawScene would draw (printed since the last one).
  std::vector<SPrintedText> PendingTexts() const;

  void AddPrinted(const SPrintedText& text) { m_Printed.push_back(text); }
  void Bury(std::unique_ptr<CModel> pModel) { m_Graveyard.push_back(std::move(pModel)); }
  // Every engine operation checks that the engine still exists and was started.
  void CheckUsable(const char* szOperation) const;

  // --- the engine interface ---------------------------------------------------------------
  bool StartFullscreen(int width, int height) override;
  void StartWindowed(int width, int height) override;
  void Delete() override;
  void Stop() override;
  bool IsRunning() override;
  bool HasWindowFocus() override { return true; }
  void* GetNativeWindowHandle() override { return nullptr; }
  int GetViewportWidth() override { return m_iWidth; }
  int GetViewportHeight() override { return m_iHeight; }
  void AddMediaFolder(const std::string& folder) override;
  bool RemoveMediaFolder(const std::string& folder) override;
  void ClearMediaFolders() override;
  vel::IMesh* LoadMesh(const std::string& file) override;
  void RemoveMesh(vel::IMesh* pMesh) override;
  vel::ICamera* CreateCamera(int kind, float x, float y, float z) override;
  void RemoveCamera(vel::ICamera* pCamera) override;
  void SetAmbientLight(float, float, float) override {}
  vel::ILight* CreatePointLight(float x, float y, float z, float r, float g, float b, float radius) override;
  void RemoveLight(vel::ILight* pLight) override;
  vel::ISprite* CreateSprite(const std::string& file, float x, float y, float z) override;
  void RemoveSprite(vel::ISprite* pSprite) override;
  void DrawScene(vel::ICamera* pCamera) override;
  void SetWindowTitle(const std::string& title) override;
  vel::IFont* GetBuiltInFont() override;
  vel::IFont* CreateFont(const std::string& face, int size) override;
  void RemoveFont(vel::IFont* pFont) override;
  bool WasKeyPressed(int key) override;
  bool IsKeyDown(int key) override;
  bool WasAnyKeyPressed() override;
  bool IsAnyKeyDown() override;
  int GetCursorX() override { return m_Input.GetCursorX(); }
  int GetCursorY() override { return m_Input.GetCursorY(); }
  float GetWheelPosition() override { return m_Input.GetWheelPosition(); }
  int TakeCursorMotionX() override { return m_Input.TakeCursorMotionX(); }
  int TakeCursorMotionY() override { return m_Input.TakeCursorMotionY(); }
  float TakeWheelMotion() override { return m_Input.TakeWheelMotion(); }
  void CaptureCursor() override {}
  void ReleaseCursor() override {}
  float TakeElapsedTime() override;

private:
  std::vector<std::string> m_Calls;
  bool m_bRecording = true;
  nox::CInputReceiver m_Input;
  std::deque<nox::SOSEvent> m_PendingEvents;
  std::deque<float> m_ElapsedQueue;
  float m_fElapsed;
  std::set<std::string> m_FailingMeshes;
  bool m_bFailFonts = false;
  bool m_bStarted, m_bStopped, m_bClosed, m_bDeleted;
  int m_iWidth, m_iHeight;
  int m_iFramesDrawn;
  std::vector<std::string> m_MediaFolders;
  std::vector<std::unique_ptr<CMesh>> m_Meshes;
  std::vector<std::unique_ptr<CCamera>> m_Cameras;
  std::vector<std::unique_ptr<CLight>> m_Lights;
  std::vector<std::unique_ptr<CFont>> m_Fonts;
  std::vector<std::unique_ptr<CSprite>> m_Sprites;
  std::vector<std::unique_ptr<CModel>> m_Graveyard;
  std::vector<SPrintedText> m_Printed;
};

// "name(1, 2.5, text)": the form in which calls are recorded.
std::string CallText(const std::string& sObject, const std::string& sOperation, const std::vector<std::string>& args);
std::string Num(double f);

} // namespace scripted
