/*
 * Tests CCamera with GoogleTest. They cover how its aperture, field-of-view angles, near plane and
 * aspect ratio follow from one another, and that refused parameters throw CFatalException and
 * leave the camera bitwise unchanged. They also check projection matrices element by element
 * against hand-computed values, that projection and view changes only appear after the next Render
 * or UpdateAbsMatrix, the dolly zoom, and that Render reaches child nodes. The helpers build a
 * standard engine camera and a reference camera whose matrices come out exact. They read a
 * projection by rendering with an identity parent, and map view-space points to device coordinates
 * by dividing by w.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "CCamera.h"
#include "NoxMath.h"
#include "TestSupport.h"

using namespace nox;

namespace {

// Relative tolerance used by Near. For expected values of magnitude up to 1 it acts as an absolute
// 1e-5.
constexpr float kTolerance = 1e-5f;
// What the engine's cameras are made with: 60 degrees across the shorter side, 4:3.
constexpr float kFOV = 3.141593f / 3.0f;
// Width over height: the aperture width is its height times this (see the first test).
constexpr float kAspect = 1.33f;
constexpr float kNear = 0.1f;
constexpr float kFar = 10000.0f;

// The allowed difference grows with the expected value once that exceeds 1. Expected 10000 (kFar)
// allows 0.1, while expected 0.5 allows only 1e-5.
bool Near(float fExpected, float fActual) {
  return std::fabs(fExpected - fActual) <= kTolerance * std::fmax(1.0f, std::fabs(fExpected));
}

::testing::AssertionResult MatricesNear(const CMatrix4x4& expected, const CMatrix4x4& actual) {
  // Walks all sixteen elements in storage order and reports only the first one that differs, so a
  // failure message names a single index.
  for (int i = 0; i < 16; ++i) {
    if (!Near(expected.e[i], actual.e[i])) {
      return ::testing::AssertionFailure()
             << "element " << i << ": expected " << expected.e[i] << ", got " << actual.e[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// A matrix in the memory order a Direct3D projection matrix has: the sixteen values of the
// row-vector form, _11 to _44.
CMatrix4x4 D3DLayout(std::initializer_list<float> values) {
  // Values are copied into e in list order, so the test tables below can be written exactly as
  // they are stored.
  CMatrix4x4 m;
  int i = 0;
  for (float f : values) m.e[i++] = f;
  return m;
}

// Perspective camera at the origin with no rotation. It gets kFOV and an aperture width of 0,
// since a perspective camera is made from its angle and an orthographic one from its width.
CCamera EngineCamera() {
  return CCamera(CVector3(0, 0, 0), CVector3(0, 0, 0), kZXY, kNear, kFar, kAspect, kFOV, 0.0f,
                 false);
}

// Near 1, far 5, aperture 4 by 2 with its centre at (1, 0.5): every element comes out exact.
std::unique_ptr<CCamera> ReferenceCamera(bool bOrthographic) {
  // Made orthographic from a width of 4 and a ratio of 2, giving a 4 by 2 aperture at near 1
  // whichever kind the camera is switched to afterwards.
  auto pCamera = std::make_unique<CCamera>(IdentityMatrix(), 1.0f, 5.0f, 2.0f, 0.0f, 4.0f, true);
  pCamera->SetApertureOffset(1.0f, 0.5f);
  // Switching after construction keeps the 4 by 2 aperture. A perspective reference camera
  // therefore takes its angles from that aperture at depth 1.
  pCamera->SetOrthographic(bOrthographic);
  return pCamera;
}

// The projection matrix is only recomputed by a traversal (see ChangesWaitForTheNextTraversal), so
// the camera is rendered with an identity parent first.
CMatrix4x4 Projection(CCamera& camera) {
  camera.Render(IdentityMatrix());
  return camera.GetProjectionMatrix();
}

// Where a view-space point lands in normalised device coordinates (x, y right and up, depth).
CVector3 Project(const CMatrix4x4& projection, const CVector3& vView) {
  // Dividing by w performs the perspective divide. A perspective matrix here puts view depth (or
  // its negative) into w, which makes x and y shrink with distance.
  const CVector4 v = projection * CVector4(vView.x, vView.y, vView.z, 1.0f);
  return CVector3(v.x / v.w, v.y / v.w, v.z / v.w);
}

::testing::AssertionResult VectorsNear(const CVector3& expected, const CVector3& actual) {
  // Each component is held to the same relative tolerance as single floats.
  if (Near(expected.x, actual.x) && Near(expected.y, actual.y) && Near(expected.z, actual.z)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << "), got ("
         << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// Every parameter a camera reports, for checking that a refused call changed nothing.
struct SCameraState {
  // Compared with memcmp, so the check is bitwise. 0 and -0 count as different, and a NaN counts
  // as equal to an identical NaN.
  float afValues[9];
  bool bOrthographic;
  // The camera's local placement as Matrix() reports it.
  CMatrix4x4 placement;
  // Read without rendering, so it holds whatever the last traversal left.
  CMatrix4x4 projection;

  explicit SCameraState(CCamera& c)
      : afValues{c.GetApertureWidth(),  c.GetApertureHeight(), c.GetApertureOffsetX(),
                 c.GetApertureOffsetY(), c.GetNearZ(),         c.GetFarZ(),
                 c.GetObliqueShearX(),  c.GetObliqueShearY(),  c.GetObliqueShearDepth()},
        bOrthographic(c.IsOrthographic()),
        placement(c.Matrix()),
        projection(c.GetProjectionMatrix()) {}

  bool operator==(const SCameraState& other) const {
    // Bitwise equality means even a recomputation that rounds differently would count as a change.
    return std::memcmp(afValues, other.afValues, sizeof afValues) == 0 &&
           bOrthographic == other.bOrthographic &&
           std::memcmp(placement.e, other.placement.e, sizeof placement.e) == 0 &&
           std::memcmp(projection.e, other.projection.e, sizeof projection.e) == 0;
  }
};

} // namespace

// --- aperture and field of view -------------------------------------------------------------

TEST(CameraAperture, EngineCameraSpansItsFOVAcrossTheShorterSide) {
  // EngineCamera's angle goes across Y because its 1.33 ratio makes the height the shorter side.
  CCamera camera = EngineCamera();
  EXPECT_NEAR(kFOV, camera.GetFOVY(), kTolerance);
  // With the height fixed, tan(FOVX/2) = aspect * tan(FOVY/2). For 60 degrees that is 1.33 *
  // 0.57735 = 0.7679, giving FOVX of about 1.309 radians.
  EXPECT_NEAR(2.0f * std::atan(kAspect * std::tan(kFOV / 2.0f)), camera.GetFOVX(), kTolerance);
  EXPECT_NEAR(kAspect, camera.GetAspectRatio(), kTolerance);
  // The aperture lies on the near plane: height = 2 * 0.1 * tan(30 degrees) = 0.11547.
  const float fHeight = 2.0f * kNear * std::tan(kFOV / 2.0f);
  EXPECT_NEAR(fHeight, camera.GetApertureHeight(), kTolerance);
  EXPECT_NEAR(fHeight * kAspect, camera.GetApertureWidth(), kTolerance);
  // The diagonal angle is checked through the aperture diagonal: its length must equal 2n
  // tan(diag/2).
  EXPECT_NEAR(std::hypot(fHeight, fHeight * kAspect),
              2.0f * kNear * std::tan(camera.GetFOVDiag() / 2.0f), kTolerance);
  // Exact comparisons: the planes are stored as given.
  EXPECT_EQ(kNear, camera.GetNearZ());
  EXPECT_EQ(kFar, camera.GetFarZ());
  EXPECT_FALSE(camera.IsOrthographic());
  EXPECT_EQ(0.0f, camera.GetApertureOffsetX());
  EXPECT_EQ(0.0f, camera.GetApertureOffsetY());
  EXPECT_EQ(0.0f, camera.GetObliqueShearDepth());
  EXPECT_EQ(nullptr, camera.Parent());

  // A tall window puts the angle across its width instead.
  CCamera tall(IdentityMatrix(), kNear, kFar, 0.5f, kFOV, 0.0f, false);
  // With a ratio of 0.5 the width is the shorter side, so the given angle is read back on X.
  EXPECT_NEAR(kFOV, tall.GetFOVX(), kTolerance);

  // The engine narrows its cameras to the back buffer's shape right after making them.
  camera.SetFOVMin(3.141593f / 3.4f, 1280.0f / 720.0f);
  // Given a ratio of 1.78, above 1, SetFOVMin puts the angle on Y and adopts the new ratio.
  EXPECT_NEAR(3.141593f / 3.4f, camera.GetFOVY(), kTolerance);
  EXPECT_NEAR(1280.0f / 720.0f, camera.GetAspectRatio(), kTolerance);
}

TEST(CameraAperture, OrthographicCameraTakesItsWidthAndIsPlacedUnscaled) {
  const CVector3 vPosition(1, 2, 3), vAngles(0.2f, -0.4f, 0.6f);
  // Near 0.5 and a far of 0 are accepted. The width of 8 and ratio of 2 give a height of 4
  // exactly.
  CCamera camera(vPosition, vAngles, kYXZ, 0.5f, 0.0f, 2.0f, 0.0f, 8.0f, true);
  EXPECT_TRUE(camera.IsOrthographic());
  EXPECT_EQ(8.0f, camera.GetApertureWidth());
  EXPECT_EQ(4.0f, camera.GetApertureHeight());
  // The placement uses unit scale whatever the aperture size.
  EXPECT_TRUE(MatricesNear(CPositionMatrix(vPosition, vAngles, kYXZ, CVector3(1, 1, 1)),
                           camera.Matrix()));
}

TEST(CameraAperture, FOVSettersRoundTrip) {
  const float fFOV = 0.9f;
  // Each case pairs a setter taking an aspect ratio with the getter that must read its value back.
  // Max puts the angle on the wider side and Min on the shorter, so their expected getter changes
  // between the 1.33 and 0.75 ratios.
  const struct {
    const char* sName;
    std::function<void(CCamera&, float)> set;
    std::function<float(CCamera&)> get;
    float fExpected;
    float fAspect;
  } kCases[] = {
      {"X", [&](CCamera& c, float a) { c.SetFOVX(fFOV, a); }, &CCamera::GetFOVX, fFOV, kAspect},
      {"Y", [&](CCamera& c, float a) { c.SetFOVY(fFOV, a); }, &CCamera::GetFOVY, fFOV, kAspect},
      {"Diag", [&](CCamera& c, float a) { c.SetFOVDiag(fFOV, a); }, &CCamera::GetFOVDiag, fFOV,
       kAspect},
      {"Max wide", [&](CCamera& c, float a) { c.SetFOVMax(fFOV, a); }, &CCamera::GetFOVX, fFOV,
       kAspect},
      {"Max tall", [&](CCamera& c, float a) { c.SetFOVMax(fFOV, a); }, &CCamera::GetFOVY, fFOV,
       0.75f},
      {"Min wide", [&](CCamera& c, float a) { c.SetFOVMin(fFOV, a); }, &CCamera::GetFOVY, fFOV,
       kAspect},
      {"Min tall", [&](CCamera& c, float a) { c.SetFOVMin(fFOV, a); }, &CCamera::GetFOVX, fFOV,
       0.75f},
      {"Aperture width", [](CCamera& c, float a) { c.SetApertureWidth(0.3f, a); },
       &CCamera::GetApertureWidth, 0.3f, kAspect},
      {"Aperture height", [](CCamera& c, float a) { c.SetApertureHeight(0.3f, a); },
       &CCamera::GetApertureHeight, 0.3f, kAspect},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sName);
    // With the ratio given.
    CCamera camera(IdentityMatrix(), kNear, kFar, 2.5f, kFOV, 0.0f, false);
    // The camera starts at ratio 2.5, so reading back the case's ratio proves the passed ratio
    // replaced it.
    c.set(camera, c.fAspect);
    EXPECT_NEAR(c.fExpected, c.get(camera), kTolerance);
    EXPECT_NEAR(c.fAspect, camera.GetAspectRatio(), kTolerance);

    // With 0, which keeps the ratio the camera had.
    CCamera keeping(IdentityMatrix(), kNear, kFar, c.fAspect, 0.4f, 0.0f, false);
    // This camera already has the case's ratio but a different angle of 0.4. Reading back both the
    // value and the ratio shows that 0 keeps the ratio while the setter still takes effect.
    c.set(keeping, 0.0f);
    EXPECT_NEAR(c.fExpected, c.get(keeping), kTolerance);
    EXPECT_NEAR(c.fAspect, keeping.GetAspectRatio(), kTolerance);
  }

  CCamera camera = EngineCamera();
  // SetFOV sets both angles independently, so the ratio follows from them rather than being kept.
  camera.SetFOV(1.2f, 0.7f);
  EXPECT_NEAR(1.2f, camera.GetFOVX(), kTolerance);
  EXPECT_NEAR(0.7f, camera.GetFOVY(), kTolerance);
  // The ratio is derived as 3 / 1.5 = 2, exact in floats.
  camera.SetAperture(3.0f, 1.5f);
  EXPECT_EQ(3.0f, camera.GetApertureWidth());
  EXPECT_EQ(1.5f, camera.GetApertureHeight());
  EXPECT_EQ(2.0f, camera.GetAspectRatio());
}

TEST(CameraAperture, NearZMovesTheApertureOnlyWhenAskedToKeepTheFOV) {
  {
    CCamera camera = EngineCamera();
    const float fWidth = camera.GetApertureWidth(), fFOVX = camera.GetFOVX();
    // Keeping the angle scales the aperture with the near plane: 0.1 to 0.2 doubles the width.
    camera.SetNearZ(2.0f * kNear, true);
    EXPECT_NEAR(2.0f * fWidth, camera.GetApertureWidth(), kTolerance);
    EXPECT_NEAR(fFOVX, camera.GetFOVX(), kTolerance);
    EXPECT_EQ(2.0f * kNear, camera.GetNearZ());
  }
  {
    CCamera camera = EngineCamera();
    const float fWidth = camera.GetApertureWidth();
    // Keeping the aperture narrows the angle. With the plane twice as far, tan(FOVX/2) = w / (2 *
    // 2n).
    camera.SetNearZ(2.0f * kNear, false);
    EXPECT_EQ(fWidth, camera.GetApertureWidth());
    EXPECT_NEAR(2.0f * std::atan(fWidth / (4.0f * kNear)), camera.GetFOVX(), kTolerance);
  }
  // An orthographic aperture does not depend on depth, so neither flag changes its 10 by 5 size.
  for (bool bKeepFOV : {true, false}) {
    CCamera camera(IdentityMatrix(), 1.0f, 100.0f, 2.0f, 0.0f, 10.0f, true);
    camera.SetNearZ(3.0f, bKeepFOV);
    EXPECT_EQ(10.0f, camera.GetApertureWidth());
    EXPECT_EQ(5.0f, camera.GetApertureHeight());
    EXPECT_EQ(3.0f, camera.GetNearZ());
  }
}

// A near plane of 0 used to be taken: the aperture shrank to nothing, and the next near plane
// scaled it by z / 0, so the camera never drew again.
TEST(CameraAperture, ACameraRecoversFromEveryRefusedOrOddPlane) {
  // Each call may be refused or taken. The test only requires that restoring the engine's planes
  // afterwards yields a camera identical to a new one.
  const struct {
    const char* sName;
    std::function<void(CCamera&)> call;
  } kCases[] = {
      {"near 0", [](CCamera& c) { c.SetNearZ(0.0f, true); }},
      {"near 0, aperture kept", [](CCamera& c) { c.SetNearZ(0.0f, false); }},
      {"near infinite", [](CCamera& c) { c.SetNearZ(INFINITY, true); }},
      {"far infinite", [](CCamera& c) { c.SetFarZ(INFINITY); }},
      {"far 0", [](CCamera& c) { c.SetFarZ(0.0f); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sName);
    CCamera camera = EngineCamera();
    const float fFOVX = camera.GetFOVX();
    // The exception is swallowed on purpose: whether a case is refused is checked in
    // RefusedParametersChangeNothing.
    try {
      c.call(camera);
    } catch (const CFatalException&) {
    }
    // Restoring near with the angle kept would multiply any zeroed or infinite aperture left
    // behind, so this step exposes a damaged aperture.
    camera.SetNearZ(kNear, true);
    camera.SetFarZ(kFar);
    camera.Render(IdentityMatrix());
    CCamera fresh = EngineCamera();
    fresh.Render(IdentityMatrix());
    EXPECT_NEAR(fFOVX, camera.GetFOVX(), kTolerance);
    // The comparison is against a freshly made and rendered camera, not against a stored matrix.
    EXPECT_TRUE(MatricesNear(fresh.GetProjectionMatrix(), camera.GetProjectionMatrix()));
  }

  // An orthographic camera may be made with its near plane at 0; turned perspective, a near
  // plane that keeps the field of view keeps the aperture instead of scaling it by z / 0.
  CCamera camera(IdentityMatrix(), 0.0f, 100.0f, 2.0f, 0.0f, 10.0f, true);
  camera.SetOrthographic(false);
  camera.SetNearZ(1.0f, true);
  // Exact values: the 10 by 5 aperture of the orthographic construction comes through unchanged.
  EXPECT_EQ(10.0f, camera.GetApertureWidth());
  EXPECT_EQ(5.0f, camera.GetApertureHeight());
}

TEST(CameraAperture, RefusedParametersChangeNothing) {
  // NaN must be refused as well as out-of-range numbers.
  const float kNaN = std::nanf("");
  // Both bounds are themselves refused (cases below), while the next float inward is accepted (end
  // of test).
  const float kShearMin = 0.000001f, kShearMax = kPi - 0.000001f;
  // Each refused call is paired with the name that must open the exception's call stack.
  const struct {
    std::function<void(CCamera&)> call;
    const char* sOperation;
  } kCases[] = {
      {[](CCamera& c) { c.SetAperture(0.0f, 1.0f); }, "nox::CCamera::SetAperture"},
      {[](CCamera& c) { c.SetAperture(1.0f, -1.0f); }, "nox::CCamera::SetAperture"},
      {[&](CCamera& c) { c.SetAperture(kNaN, 1.0f); }, "nox::CCamera::SetAperture"},
      {[](CCamera& c) { c.SetApertureWidth(0.0f, 1.0f); }, "nox::CCamera::SetApertureWidth"},
      {[](CCamera& c) { c.SetApertureWidth(1.0f, -0.5f); }, "nox::CCamera::SetApertureWidth"},
      {[](CCamera& c) { c.SetApertureHeight(-1.0f, 1.0f); }, "nox::CCamera::SetApertureHeight"},
      {[&](CCamera& c) { c.SetApertureHeight(1.0f, kNaN); }, "nox::CCamera::SetApertureHeight"},
      {[](CCamera& c) { c.SetFOV(0.0f, 1.0f); }, "nox::CCamera::SetFOV"},
      {[](CCamera& c) { c.SetFOV(1.0f, -1.0f); }, "nox::CCamera::SetFOV"},
      {[](CCamera& c) { c.SetFOVX(0.0f, 1.0f); }, "nox::CCamera::SetFOVX"},
      {[](CCamera& c) { c.SetFOVX(1.0f, -1.0f); }, "nox::CCamera::SetFOVX"},
      {[](CCamera& c) { c.SetFOVY(-1.0f, 1.0f); }, "nox::CCamera::SetFOVY"},
      {[](CCamera& c) { c.SetFOVMax(0.0f, 0.0f); }, "nox::CCamera::SetFOVMax"},
      {[](CCamera& c) { c.SetFOVMin(1.0f, -2.0f); }, "nox::CCamera::SetFOVMin"},
      {[&](CCamera& c) { c.SetFOVDiag(kNaN, 1.0f); }, "nox::CCamera::SetFOVDiag"},
      // A half turn or more has no aperture: the tangent of the half angle turns negative.
      {[](CCamera& c) { c.SetFOVY(kPi, 1.0f); }, "nox::CCamera::SetFOVY"},
      {[](CCamera& c) { c.SetFOVMax(4.0f, 0.0f); }, "nox::CCamera::SetFOVMax"},
      {[](CCamera& c) { c.SetFOV(1.0f, kPi); }, "nox::CCamera::SetFOV"},
      {[](CCamera& c) { c.SetNearZ(-0.001f, true); }, "nox::CCamera::SetNearZ"},
      {[](CCamera& c) { c.SetNearZ(0.0f, true); }, "nox::CCamera::SetNearZ"},
      {[](CCamera& c) { c.SetNearZ(0.0f, false); }, "nox::CCamera::SetNearZ"},
      {[](CCamera& c) { c.SetNearZ(INFINITY, true); }, "nox::CCamera::SetNearZ"},
      {[&](CCamera& c) { c.SetNearZ(kNaN, false); }, "nox::CCamera::SetNearZ"},
      {[](CCamera& c) { c.SetFarZ(-1.0f); }, "nox::CCamera::SetFarZ"},
      {[](CCamera& c) { c.SetFarZ(INFINITY); }, "nox::CCamera::SetFarZ"},
      {[&](CCamera& c) { c.SetObliqueShear(kShearMin, 1.0f); }, "nox::CCamera::SetObliqueShear"},
      {[&](CCamera& c) { c.SetObliqueShear(1.0f, kShearMax); }, "nox::CCamera::SetObliqueShear"},
      {[](CCamera& c) { c.SetObliqueShear(-1.0f, 1.0f); }, "nox::CCamera::SetObliqueShear"},
      {[&](CCamera& c) { c.SetObliqueShear(1.0f, kNaN); }, "nox::CCamera::SetObliqueShear"},
  };
  // Rendering first fills the projection, so the snapshot also covers the matrix that the next
  // traversal would rebuild.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sOperation);
    CCamera camera = EngineCamera();
    camera.Render(IdentityMatrix());
    const SCameraState before(camera);
    // The exception is copied out so the assertions run outside the catch block.
    std::optional<CFatalException> raised;
    try {
      c.call(camera);
    } catch (const CFatalException& e) {
      raised = e;
    }
    // ASSERT stops this case at once, since the checks below read the exception.
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ("Invalid parameter", raised->GetMessage());
    // find must return 0, so the setter's own name has to start the call stack rather than appear
    // further in.
    EXPECT_EQ(0u, raised->GetCallStack().find(c.sOperation)) << raised->GetCallStack();
    // A refused call must leave nothing that changes the projection, even after it is recomputed.
    camera.Render(IdentityMatrix());
    EXPECT_TRUE(before == SCameraState(camera));
  }

  // Just inside the shear margins is accepted.
  CCamera camera = EngineCamera();
  // No exception may escape here. Exactly at the bounds, the calls above were refused.
  camera.SetObliqueShear(std::nextafter(kShearMin, 1.0f), std::nextafter(kShearMax, 0.0f));
}

TEST(CameraAperture, ConstructorsRefuseWhatNoApertureCanBeMadeOf) {
  // Refused: a ratio of 0 or below, a perspective camera with no angle, and an orthographic camera
  // with no width.
  const std::function<void()> kCases[] = {
      // No earlier aperture whose ratio an aspect of 0 could keep.
      [] { CCamera(IdentityMatrix(), kNear, kFar, 0.0f, kFOV, 0.0f, false); },
      [] { CCamera(IdentityMatrix(), kNear, kFar, 0.0f, 0.0f, 4.0f, true); },
      [] { CCamera(CVector3(), CVector3(), kXYZ, kNear, kFar, -1.0f, kFOV, 0.0f, false); },
      [] { CCamera(IdentityMatrix(), kNear, kFar, kAspect, 0.0f, 0.0f, false); },
      [] { CCamera(IdentityMatrix(), kNear, kFar, kAspect, kFOV, 0.0f, true); },
  };
  for (const auto& make : kCases) {
    try {
      make();
      // Reached only when construction returned without throwing.
      ADD_FAILURE() << "no exception";
    } catch (const CFatalException& e) {
      EXPECT_EQ("Invalid parameter", e.GetMessage());
      // The constructor's name must appear followed by " <- " and so by at least one more entry.
      EXPECT_NE(std::string::npos, e.GetCallStack().find("nox::CCamera::CCamera <- "))
          << e.GetCallStack();
    }
  }
}

// --- projection matrices ------------------------------------------------------------------

TEST(CameraProjection, MatricesMatchHandComputedValues) {
  // The right-handed rows differ from the left-handed ones only in the third row, _31 to _34,
  // which is negated.
  const struct {
    const char* sName;
    bool bOrthographic;
    bool bLeftHanded;
    float fFarZ;
    bool bShear;
    CMatrix4x4 expected;
  } kCases[] = {
      // Perspective: 2n/w = 0.5, 2n/h = 1, Q = f/(f - n) = 1.25; the centre offset becomes
      // -2ox/w = -2oy/h = -0.5 in the column that meets view z.
      {"perspective left", false, true, 5.0f, false,
       D3DLayout({0.5f, 0, 0, 0, 0, 1, 0, 0, -0.5f, -0.5f, 1.25f, 1, 0, 0, -1.25f, 0})},
      {"perspective right", false, false, 5.0f, false,
       D3DLayout({0.5f, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.5f, -1.25f, -1, 0, 0, -1.25f, 0})},
      // No far plane: Q = 0.99999.
      {"perspective infinite", false, true, 0.0f, false,
       D3DLayout({0.5f, 0, 0, 0, 0, 1, 0, 0, -0.5f, -0.5f, 0.99999f, 1, 0, 0, -0.99999f, 0})},
      // Orthographic: sx = 0.5, sy = 1, R = 1/(f - n) = 0.25; shear cotangents 1 about depth 2
      // give tx = -ox sx - sx cx d = -1.5 and ty = -oy sy - sy cy d = -2.5.
      {"orthographic left", true, true, 5.0f, true,
       D3DLayout({0.5f, 0, 0, 0, 0, 1, 0, 0, 0.5f, 1, 0.25f, 0, -1.5f, -2.5f, -0.25f, 1})},
      {"orthographic right", true, false, 5.0f, true,
       D3DLayout({0.5f, 0, 0, 0, 0, 1, 0, 0, -0.5f, -1, -0.25f, 0, -1.5f, -2.5f, -0.25f, 1})},
      {"orthographic unsheared", true, true, 5.0f, false,
       D3DLayout({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, -0.5f, -0.5f, -0.25f, 1})},
      // No far plane: every depth is 0.
      {"orthographic infinite", true, true, 0.0f, false,
       D3DLayout({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, -0.5f, -0.5f, 0, 1})},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sName);
    auto pCamera = ReferenceCamera(c.bOrthographic);
    CCamera& camera = *pCamera;
    camera.SetHandedness(c.bLeftHanded);
    // A far plane of 0 means none: the infinite cases expect a Q of 0.99999 for perspective and a
    // depth scale of 0 for orthographic.
    camera.SetFarZ(c.fFarZ);
    if (c.bShear) {
      // A quarter turn on both axes has cotangent 1, the cx and cy of the hand-computed
      // orthographic values.
      camera.SetObliqueShear(kPi / 4.0f, kPi / 4.0f);
      camera.SetObliqueShearDepth(2.0f);
    }
    EXPECT_TRUE(MatricesNear(c.expected, Projection(camera)));
  }
}

TEST(CameraProjection, ApertureCornersReachTheEdgesOfTheView) {
  for (bool bLeftHanded : {true, false}) {
    SCOPED_TRACE(bLeftHanded ? "left-handed" : "right-handed");
    // A right-handed camera looks down -z, so its test points are mirrored in depth.
    const float fZ = bLeftHanded ? 1.0f : -1.0f;
    // Built orthographic to give a 4 by 2 aperture from the width and ratio, then turned
    // perspective with that aperture on the near plane at 2.
    CCamera camera(IdentityMatrix(), 2.0f, 10.0f, 2.0f, 0.0f, 4.0f, true);
    camera.SetHandedness(bLeftHanded);
    camera.SetOrthographic(false);
    const CMatrix4x4 perspective = Projection(camera);
    // The aperture (4 by 2 at depth 2) fills the view; the far plane is at depth 1.
    EXPECT_TRUE(VectorsNear(CVector3(1, 1, 0), Project(perspective, CVector3(2, 1, 2 * fZ))));
    // Five times the opposite corner lies at the far depth of 10 and lands on the opposite corner
    // at depth 1.
    EXPECT_TRUE(VectorsNear(CVector3(-1, -1, 1), Project(perspective, CVector3(-10, -5, 10 * fZ))));

    camera.SetOrthographic(true);
    const CMatrix4x4 orthographic = Projection(camera);
    // Orthographic x and y do not depend on depth; depth runs (z - 2) / 8.
    EXPECT_TRUE(VectorsNear(CVector3(1, -1, 0), Project(orthographic, CVector3(2, -1, 2 * fZ))));
    EXPECT_TRUE(VectorsNear(CVector3(-1, 1, 1), Project(orthographic, CVector3(-2, 1, 10 * fZ))));

    // A shear of 45 degrees moves a point sideways by its depth beyond the shear depth.
    camera.SetObliqueShear(kPi / 4.0f, kPi / 2.0f);
    camera.SetObliqueShearDepth(3.0f);
    const CMatrix4x4 sheared = Projection(camera);
    // At the shear depth the point is not moved; its depth is (3 - 2) / 8 = 0.125.
    EXPECT_TRUE(VectorsNear(CVector3(0, 0, 0.125f), Project(sheared, CVector3(0, 0, 3 * fZ))));
    // One unit past the shear depth, the view moves 1 sideways, which scales by 2/4 to x = 0.5.
    // The depth is (4 - 2) / 8 = 0.25.
    EXPECT_TRUE(VectorsNear(CVector3(0.5f, 0, 0.25f), Project(sheared, CVector3(0, 0, 4 * fZ))));
  }
}

TEST(CameraProjection, RightAngleShearIsNoShear) {
  auto pCamera = ReferenceCamera(true);
  CCamera& camera = *pCamera;
  // A new camera reports right angles on both axes: no shear.
  EXPECT_NEAR(kPi / 2.0f, camera.GetObliqueShearX(), kTolerance);
  EXPECT_NEAR(kPi / 2.0f, camera.GetObliqueShearY(), kTolerance);
  camera.SetObliqueShearDepth(2.0f);
  const CMatrix4x4 unsheared = Projection(camera);

  camera.SetObliqueShear(kPi / 2.0f, kPi / 2.0f);
  EXPECT_TRUE(MatricesNear(unsheared, Projection(camera)));
  // The float nearest a right angle lies just beyond it, so it may read back as its
  // counterpart a half turn away: the same cotangent of (almost) 0.
  EXPECT_NEAR(kPi / 2.0f, std::fabs(camera.GetObliqueShearX()), kTolerance);

  // Past a right angle the stored cotangent reads back as the angle less a half turn.
  camera.SetObliqueShear(2.0f, 0.5f);
  // The cotangent repeats every half turn, so 2 radians reads back as 2 - pi, about -1.1416.
  EXPECT_NEAR(2.0f - kPi, camera.GetObliqueShearX(), kTolerance);
  EXPECT_NEAR(0.5f, camera.GetObliqueShearY(), kTolerance);

  // A perspective camera ignores the shear.
  auto pPerspective = ReferenceCamera(false);
  CCamera& perspective = *pPerspective;
  const CMatrix4x4 plain = Projection(perspective);
  perspective.SetObliqueShear(0.3f, 0.4f);
  perspective.SetObliqueShearDepth(2.0f);
  // Compared with the projection rendered before the shear was set; even a depth of 2 makes no
  // difference.
  EXPECT_TRUE(MatricesNear(plain, Projection(perspective)));
}

TEST(CameraProjection, RelativeOffsetMovesTheViewAxis) {
  CCamera camera = EngineCamera();
  camera.SetRelativeApertureOffset(0.5f, 0.0f);
  // The relative offset is a fraction of the aperture: 0.5 of the width becomes the absolute
  // offset.
  EXPECT_NEAR(0.5f * camera.GetApertureWidth(), camera.GetApertureOffsetX(), kTolerance);
  EXPECT_NEAR(0.5f, camera.GetRelativeApertureOffsetX(), kTolerance);
  EXPECT_EQ(0.0f, camera.GetRelativeApertureOffsetY());
  const CMatrix4x4 projection = Projection(camera);
  // The view axis now meets the left edge of the window, at every depth.
  for (float fDepth : {1.0f, 50.0f}) {
    // The offset shifts the window, not the axis's direction, so the axis lands on x = -1 whatever
    // its depth.
    EXPECT_NEAR(-1.0f, Project(projection, CVector3(0, 0, fDepth)).x, kTolerance);
  }

  camera.SetRelativeApertureOffset(0.0f, -0.5f);
  EXPECT_NEAR(-0.5f * camera.GetApertureHeight(), camera.GetApertureOffsetY(), kTolerance);
  // A negative relative Y offset puts the view axis on the top edge, y = 1.
  EXPECT_NEAR(1.0f, Project(Projection(camera), CVector3(0, 0, 5)).y, kTolerance);
}

TEST(CameraProjection, ChangesWaitForTheNextTraversal) {
  const struct {
    const char* sName;
    std::function<void(CCamera&)> prepare;
    std::function<void(CCamera&)> change;
  } kCases[] = {
      {"handedness", nullptr, [](CCamera& c) { c.SetHandedness(false); }},
      {"aperture", nullptr, [](CCamera& c) { c.SetAperture(1.0f, 2.0f); }},
      {"aperture width", nullptr, [](CCamera& c) { c.SetApertureWidth(1.0f, 0.0f); }},
      {"aperture height", nullptr, [](CCamera& c) { c.SetApertureHeight(1.0f, 0.0f); }},
      {"offset", nullptr, [](CCamera& c) { c.SetApertureOffset(0.1f, 0.0f); }},
      {"relative offset", nullptr, [](CCamera& c) { c.SetRelativeApertureOffset(0.0f, 0.1f); }},
      {"fov", nullptr, [](CCamera& c) { c.SetFOV(1.0f, 1.0f); }},
      {"fov x", nullptr, [](CCamera& c) { c.SetFOVX(1.0f, 0.0f); }},
      {"fov y", nullptr, [](CCamera& c) { c.SetFOVY(1.0f, 0.0f); }},
      {"fov max", nullptr, [](CCamera& c) { c.SetFOVMax(1.0f, 0.0f); }},
      {"fov min", nullptr, [](CCamera& c) { c.SetFOVMin(1.0f, 0.0f); }},
      {"fov diagonal", nullptr, [](CCamera& c) { c.SetFOVDiag(1.0f, 0.0f); }},
      {"near keeping fov", nullptr, [](CCamera& c) { c.SetNearZ(1.0f, true); }},
      {"near", nullptr, [](CCamera& c) { c.SetNearZ(1.0f, false); }},
      {"far", nullptr, [](CCamera& c) { c.SetFarZ(50.0f); }},
      {"orthographic", nullptr, [](CCamera& c) { c.SetOrthographic(true); }},
      {"shear", [](CCamera& c) { c.SetOrthographic(true); },
       [](CCamera& c) { c.SetObliqueShear(1.0f, 1.0f); }},
      {"shear depth",
       [](CCamera& c) {
         c.SetOrthographic(true);
         c.SetObliqueShear(1.0f, 1.0f);
       },
       [](CCamera& c) { c.SetObliqueShearDepth(3.0f); }},
      {"dolly zoom", nullptr,
       [](CCamera& c) { EXPECT_TRUE(c.DollyZoom(1.0f, CVector3(0, 0, 10), 0.0f)); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sName);
    CCamera camera = EngineCamera();
    // Shear only affects orthographic cameras, so those cases switch first, or their change would
    // leave the matrix as it was.
    if (c.prepare) c.prepare(camera);
    const CMatrix4x4 before = Projection(camera);
    c.change(camera);
    // Right after the change the stored projection is still the one of the last traversal.
    EXPECT_TRUE(MatricesNear(before, camera.GetProjectionMatrix()));
    // Each change must alter the matrix once rendered, or the check above would prove nothing.
    EXPECT_FALSE(MatricesNear(before, Projection(camera)));
  }

  // Before the first traversal there is no projection yet.
  CCamera camera = EngineCamera();
  // Before any Render, all sixteen elements read 0.
  EXPECT_TRUE(MatricesNear(D3DLayout({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
                           camera.GetProjectionMatrix()));
}

// --- view and dolly zoom ----------------------------------------------------------------------

TEST(CameraView, ViewMatrixInvertsThePlacementOfTheLastTraversal) {
  CCamera camera(CVector3(1, 2, 3), CVector3(0.3f, 1.2f, -0.4f), kZXY, kNear, kFar, kAspect, kFOV,
                 0.0f, false);
  // The parent both moves and turns, so a view that ignored either part would fail the check
  // below.
  const CMatrix4x4 parent = TranslationMatrix(CVector3(0, 10, 0)) * RotationMatrixY(0.5f);
  camera.Render(parent);
  // The view matrix undoes parent times local placement, giving the identity.
  EXPECT_TRUE(MatricesNear(IdentityMatrix(), camera.GetViewMatrix() * parent * camera.Matrix()));

  // Moving the camera shows only after the next update.
  const CMatrix4x4 view = camera.GetViewMatrix();
  camera.TranslateLocalZ(5.0f);
  // Moving the camera leaves the view matrix as it was until an update.
  EXPECT_TRUE(MatricesNear(view, camera.GetViewMatrix()));
  camera.UpdateAbsMatrix();
  // The identity is expected without the earlier parent matrix; the camera itself has no parent
  // node.
  EXPECT_TRUE(MatricesNear(IdentityMatrix(), camera.GetViewMatrix() * camera.Matrix()));
}

TEST(CameraView, DollyZoomKeepsThingsAtTheTargetDepthTheSameSize) {
  const CVector3 vTarget(10, 0, 0);
  // Off the view axis at the depth that is kept: the target's less the offset of 2.
  const CVector3 vBeside(8, 1.5f, 0.5f);
  for (bool bLeftHanded : {true, false}) {
    SCOPED_TRACE(bLeftHanded ? "left-handed" : "right-handed");
    // Looking along world +X: its Z axis turned there, or away for a right-handed camera.
    CCamera camera(CVector3(0, 0, 0), CVector3(0, (bLeftHanded ? 1 : -1) * kPi / 2, 0), kXYZ,
                   1.0f, 100.0f, kAspect, kFOV, 0.0f, false);
    // Set after construction so the same angles give a camera that looks down -z when
    // right-handed.
    camera.SetHandedness(bLeftHanded);
    camera.Render(IdentityMatrix());
    const CVector3 vBefore = Project(camera.GetProjectionMatrix(),
                                     camera.GetViewMatrix().ApplyToPoint(vBeside));

    // The depth less the offset falls from 8 to 4. Near Z shrinks by the same factor, 1 to 0.5, so
    // near over depth stays the same there.
    ASSERT_TRUE(camera.DollyZoom(4.0f, vTarget, 2.0f));
    // 4 towards the target; the depth less the offset was 8, so near Z keeps 1 - 4/8 of itself.
    EXPECT_TRUE(VectorsNear(CVector3(4, 0, 0), camera.Position()));
    EXPECT_NEAR(0.5f, camera.GetNearZ(), kTolerance);
    camera.Render(IdentityMatrix());
    const CVector3 vAfter = Project(camera.GetProjectionMatrix(),
                                    camera.GetViewMatrix().ApplyToPoint(vBeside));
    // Only x and y are compared: depth changes with the new near plane.
    EXPECT_NEAR(vBefore.x, vAfter.x, kTolerance);
    EXPECT_NEAR(vBefore.y, vAfter.y, kTolerance);
  }
}

TEST(CameraView, DollyZoomRefusalsChangeNothing) {
  const struct {
    const char* sName;
    bool bOrthographic;
    float fDistance;
    CVector3 vTarget;
    float fOffset;
  } kCases[] = {
      {"orthographic", true, 1.0f, CVector3(0, 0, 10), 0.0f},
      // Depth less offset 0.5 is nearer than the near plane at 1.
      {"nearer than the near plane", false, 0.1f, CVector3(0, 0, 3), 2.5f},
      {"behind the camera", false, 1.0f, CVector3(0, 0, -10), 0.0f},
      // Reaching or passing the target would leave no near plane.
      {"as far as the target", false, 10.0f, CVector3(0, 0, 10), 0.0f},
      {"past the target", false, 12.0f, CVector3(0, 0, 10), 0.0f},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sName);
    // Both an angle and a width are given, so the same line builds either kind of camera.
    CCamera camera(IdentityMatrix(), 1.0f, 100.0f, kAspect, kFOV, 6.0f, c.bOrthographic);
    camera.Render(IdentityMatrix());
    const SCameraState before(camera);
    // A refusal returns false rather than throwing, and the state must match bitwise after another
    // traversal.
    EXPECT_FALSE(camera.DollyZoom(c.fDistance, c.vTarget, c.fOffset));
    camera.Render(IdentityMatrix());
    EXPECT_TRUE(before == SCameraState(camera));
  }

  // Exactly at the near plane is still allowed.
  CCamera camera(IdentityMatrix(), 1.0f, 100.0f, kAspect, kFOV, 0.0f, false);
  // Depth 3 less offset 2 equals the near plane at 1, the boundary that is still allowed. Moving
  // 0.5 halves that depth, and near Z with it.
  EXPECT_TRUE(camera.DollyZoom(0.5f, CVector3(0, 0, 3), 2.0f));
  EXPECT_NEAR(0.5f, camera.GetNearZ(), kTolerance);
}

TEST(CameraView, RenderReachesTheChildrenBelowTheCamera) {
  CCamera camera(CVector3(0, 0, -5), CVector3(0, 0.5f, 0), kXYZ, kNear, kFar, kAspect, kFOV, 0.0f,
                 false);
  // The child sits one unit above the camera in the camera's own frame.
  CPositionNode child(TranslationMatrix(CVector3(0, 1, 0)));
  child.AttachTo(&camera);
  const CMatrix4x4 parent = TranslationMatrix(CVector3(3, 0, 0));
  camera.Render(parent);
  // Render combines the given parent matrix with the camera's placement.
  EXPECT_TRUE(MatricesNear(parent * camera.Matrix(), camera.AbsMatrix()));
  // The child's absolute matrix is built on the camera's, so Render passes down to attached nodes.
  EXPECT_TRUE(MatricesNear(parent * camera.Matrix() * child.Matrix(), child.AbsMatrix()));
}
