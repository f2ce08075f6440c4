/*
 * Checks the NoxMath vectors and CMatrix4x4, which keeps its 16 floats column by column in e, so
 * element (row r, column c) sits at e[4 * c + r]. It covers construction, rotations by axis, Euler
 * order and quaternion, products, inverses, facing matrices and Round. The helpers compare with a
 * tolerance that is absolute up to 1 and relative above it. The kOrders table gives, for each
 * ERotationOrder, the axes applied first, in the middle and last. AxisRotation, Component and
 * AnglesFromRoles use that table to build the expected results without the library's own order
 * handling. The guard tests expect argument failures as CFatalException, with the operation's name
 * in the call stack.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "NoxMath.h"
#include "TestSupport.h"

using namespace nox;

namespace {

// Products and inverses gather a few float roundings; 1e-5 is still far below any real error.
constexpr float kTolerance = 1e-5f;
// A quarter turn, used for the axis-to-axis checks.
constexpr float kHalfPi = kPi / 2.0f;

// Relative above 1, so products of large elements get the same few roundings of slack.
bool Near(float fExpected, float fActual, float fTolerance) {
  // For an expected value of 100 and a tolerance of 1e-5, a difference up to 1e-3 is allowed; for
  // 0.2 the limit stays at 1e-5.
  return std::fabs(fExpected - fActual) <= fTolerance * std::fmax(1.0f, std::fabs(fExpected));
}

::testing::AssertionResult VectorsNear(const CVector3& expected, const CVector3& actual,
                                       float fTolerance = kTolerance) {
  // Returns an AssertionResult so a failure prints both vectors.
  if (Near(expected.x, actual.x, fTolerance) && Near(expected.y, actual.y, fTolerance) &&
      Near(expected.z, actual.z, fTolerance)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected (" << expected.x << ", " << expected.y << ", " << expected.z << "), got ("
         << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

::testing::AssertionResult Vectors4Near(const CVector4& expected, const CVector4& actual) {
  // The components are copied into arrays so one loop can name the failing one.
  const float fExpected[4] = {expected.x, expected.y, expected.z, expected.w};
  const float fActual[4] = {actual.x, actual.y, actual.z, actual.w};
  for (int i = 0; i < 4; ++i) {
    if (!Near(fExpected[i], fActual[i], kTolerance)) {
      return ::testing::AssertionFailure()
             << "component " << i << ": expected " << fExpected[i] << ", got " << fActual[i];
    }
  }
  return ::testing::AssertionSuccess();
}

std::string MatrixText(const CMatrix4x4& m) {
  std::string s;
  for (int r = 0; r < 4; ++r) {
    s += "\n  ";
    // Prints row r by stepping over the columns; since e is column-major, that means e[4 * c + r].
    for (int c = 0; c < 4; ++c) s += std::to_string(m.e[4 * c + r]) + " ";
  }
  return s;
}

::testing::AssertionResult MatricesNear(const CMatrix4x4& expected, const CMatrix4x4& actual,
                                        float fTolerance = kTolerance) {
  // Compares in memory order, and the index reported is the index into e.
  for (int i = 0; i < 16; ++i) {
    if (!Near(expected.e[i], actual.e[i], fTolerance)) {
      return ::testing::AssertionFailure() << "element " << i << " differs; expected"
                                           << MatrixText(expected) << "\ngot" << MatrixText(actual);
    }
  }
  return ::testing::AssertionSuccess();
}

// Elements 1..16 in memory order: no two alike, none zero, not affine.
CMatrix4x4 CountingMatrix() {
  CMatrix4x4 m;
  // Column 0 is (1, 2, 3, 4), and row 3 is (4, 8, 12, 16) rather than 0, 0, 0, 1.
  for (int i = 0; i < 16; ++i) m.e[i] = static_cast<float>(i + 1);
  return m;
}

// A rotation, non-uniform scale and translation together.
CMatrix4x4 SampleAffine() {
  // The rightmost factor acts first: scale, then rotate, then translate, so column 3 ends up as
  // (1, -2, 3).
  return TranslationMatrix(CVector3(1.0f, -2.0f, 3.0f)) *
         RotationMatrix(CVector3(1.0f, 2.0f, -0.5f), 0.8f) *
         ScalingMatrix(CVector3(2.0f, 0.5f, 1.5f));
}

// The elementary rotations in the order each ERotationOrder applies them: index 0 is applied
// first (rightmost in the product). Axis 0 = x, 1 = y, 2 = z.
struct SOrderAxes {
  // The order being described.
  ERotationOrder eOrder;
  // The axis indices, in the order the rotations are applied.
  int iAxes[3];
};

// For example kYZX turns about y first, then z, then x, so its matrix is X * Z * Y.
const SOrderAxes kOrders[] = {
    {kXYZ, {0, 1, 2}}, {kXZY, {0, 2, 1}}, {kYZX, {1, 2, 0}},
    {kYXZ, {1, 0, 2}}, {kZXY, {2, 0, 1}}, {kZYX, {2, 1, 0}},
};

CMatrix4x4 AxisRotation(int iAxis, float fAngle) {
  // Maps axis 0, 1 or 2 to the matching elementary rotation.
  return iAxis == 0 ? RotationMatrixX(fAngle)
                    : iAxis == 1 ? RotationMatrixY(fAngle) : RotationMatrixZ(fAngle);
}

float Component(const CVector3& v, int iAxis) {
  return iAxis == 0 ? v.x : iAxis == 1 ? v.y : v.z;
}

// Angles (x, y, z) from the angles of the first, middle and last rotation of an order.
CVector3 AnglesFromRoles(const SOrderAxes& order, float fFirst, float fMiddle, float fLast) {
  float fAngles[3];
  // With kZXY and roles (a, b, c), z takes a, x takes b and y takes c, giving CVector3(b, c, a).
  fAngles[order.iAxes[0]] = fFirst;
  fAngles[order.iAxes[1]] = fMiddle;
  fAngles[order.iAxes[2]] = fLast;
  return CVector3(fAngles[0], fAngles[1], fAngles[2]);
}

} // namespace

// --- vectors -------------------------------------------------------------------------------

TEST(Vector3, CrossProductIsRightHanded) {
  const struct {
    CVector3 a, b, expected;
  } kCases[] = {
      {kUnitX, kUnitY, kUnitZ},
      {kUnitY, kUnitZ, kUnitX},
      {kUnitZ, kUnitX, kUnitY},
      {kUnitY, kUnitX, CVector3(0.0f, 0.0f, -1.0f)},
      {CVector3(1.0f, 2.0f, 3.0f), CVector3(4.0f, 5.0f, 6.0f), CVector3(-3.0f, 6.0f, -3.0f)},
  };
  // The last case works out as (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
  for (const auto& c : kCases) EXPECT_TRUE(VectorsNear(c.expected, Cross(c.a, c.b)));
}

TEST(Vector3, LengthDistanceAndDot) {
  // 9 + 16 + 144 = 169, whose root is 13.
  EXPECT_FLOAT_EQ(13.0f, CVector3(3.0f, -4.0f, 12.0f).Length());
  EXPECT_FLOAT_EQ(13.0f, Length(CVector3(-3.0f, 4.0f, 12.0f)));
  // The difference is (3, 4, 0), of length 5.
  EXPECT_FLOAT_EQ(5.0f, Distance(CVector3(1.0f, 2.0f, 3.0f), CVector3(4.0f, 6.0f, 3.0f)));
  // 4 - 10 + 18 = 12.
  EXPECT_FLOAT_EQ(12.0f, Dot(CVector3(1.0f, 2.0f, 3.0f), CVector3(4.0f, -5.0f, 6.0f)));
  EXPECT_TRUE(VectorsNear(CVector3(-3.0f, 4.0f, 1.0f),
                          CVector3(1.0f, 2.0f, 3.0f) - CVector3(4.0f, -2.0f, 2.0f)));
}

TEST(Vector3, NormaliseGivesUnitLengthOrZeroBelowThreshold) {
  const struct {
    CVector3 v, expected;
  } kCases[] = {
      {CVector3(3.0f, 0.0f, -4.0f), CVector3(0.6f, 0.0f, -0.8f)},
      {CVector3(0.002f, 0.0f, 0.0f), kUnitX}, // squared length 4e-6: still a direction
      {CVector3(0.0009f, 0.0f, 0.0f), kNullVector},
      {CVector3(0.0005f, -0.0005f, 0.0005f), kNullVector},
      {kNullVector, kNullVector},
  };
  // The cut-off lies between squared lengths of 8.1e-7 (0.0009 along x) and 4e-6 (0.002 along x).
  // The three-axis case has a squared length of 7.5e-7, which is also zeroed.
  for (const auto& c : kCases) {
    const CVector3 vOriginal = c.v;
    EXPECT_TRUE(VectorsNear(c.expected, Normalise(c.v)));
    // The free Normalise leaves its argument alone; the member form changes the vector in place.
    EXPECT_TRUE(VectorsNear(vOriginal, c.v)) << "the free function changed its argument";
    CVector3 v = c.v;
    v.Normalise();
    EXPECT_TRUE(VectorsNear(c.expected, v));
  }
}

// --- construction and element access ------------------------------------------------------

TEST(Matrix4x4, RowByRowArgumentsAreStoredColumnByColumn) {
  // The arguments are read row by row.
  const CMatrix4x4 m(0.0f, 1.0f, 2.0f, 3.0f,
                     4.0f, 5.0f, 6.0f, 7.0f,
                     8.0f, 9.0f, 10.0f, 11.0f,
                     12.0f, 13.0f, 14.0f, 15.0f);
  for (int r = 0; r < 4; ++r) {
    // 4r + c is the argument's place in row-by-row order; it is found at e[4 * c + r].
    for (int c = 0; c < 4; ++c) EXPECT_EQ(4.0f * r + c, m.e[4 * c + r]) << r << "," << c;
  }
  // Data exposes e itself, not a copy.
  EXPECT_EQ(m.e, m.Data());
}

TEST(Matrix4x4, ArrayIsReadAsColumnsOrAsRows) {
  float fElements[16];
  for (int i = 0; i < 16; ++i) fElements[i] = static_cast<float>(i);

  // true copies the array straight as columns; false reads it as rows, which stores the transpose.
  const CMatrix4x4 columns(fElements, true);
  const CMatrix4x4 rows(fElements, false);
  CMatrix4x4 setColumns = IdentityMatrix(), setRows = IdentityMatrix();
  setColumns.Set(fElements, true);
  setRows.Set(fElements, false);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(fElements[4 * c + r], columns.e[4 * c + r]);
      EXPECT_EQ(fElements[4 * c + r], setColumns.e[4 * c + r]);
      // Row r, column c of the row-read matrix is array element 4r + c.
      EXPECT_EQ(fElements[4 * r + c], rows.e[4 * c + r]);
      EXPECT_EQ(fElements[4 * r + c], setRows.e[4 * c + r]);
    }
  }
}

TEST(Matrix4x4, VectorConstructorsFillColumnsOrRows) {
  const CVector4 a(1, 2, 3, 4), b(5, 6, 7, 8), c(9, 10, 11, 12), d(13, 14, 15, 16);
  // a to d as columns give memory 1..16, the same as CountingMatrix.
  const CMatrix4x4 byColumns4(a, b, c, d, true);
  const CMatrix4x4 byRows4(a, b, c, d, false);
  EXPECT_TRUE(MatricesNear(CountingMatrix(), byColumns4));
  EXPECT_TRUE(MatricesNear(CountingMatrix().GetTransposed(), byRows4));

  // Three-component vectors: the missing row (or column) 3 is completed as 0, 0, 0, 1.
  const CVector3 p(1, 2, 3), q(4, 5, 6), s(7, 8, 9), t(10, 11, 12);
  // As columns, p, q, s and t fill the top three rows, and the bottom row is 0, 0, 0, 1.
  EXPECT_TRUE(MatricesNear(CMatrix4x4(1, 4, 7, 10,
                                      2, 5, 8, 11,
                                      3, 6, 9, 12,
                                      0, 0, 0, 1),
                           CMatrix4x4(p, q, s, t, true)));
  // As rows, they fill the left three columns, and the last column is 0, 0, 0, 1.
  EXPECT_TRUE(MatricesNear(CMatrix4x4(1, 2, 3, 0,
                                      4, 5, 6, 0,
                                      7, 8, 9, 0,
                                      10, 11, 12, 1),
                           CMatrix4x4(p, q, s, t, false)));
}

TEST(Matrix4x4, QuaternionGivesTheSameRotationAsAxisAndAngle) {
  const struct {
    CVector3 vAxis;
    float fAngle;
  } kCases[] = {
      {kUnitZ, kHalfPi},
      {kUnitX, -0.6f},
      {Normalise(CVector3(1.0f, 2.0f, 3.0f)), 1.1f},
      {Normalise(CVector3(-2.0f, 0.5f, 1.0f)), 2.9f},
  };
  for (const auto& c : kCases) {
    // The quaternion is built as (w, x, y, z) = (cos(angle/2), axis * sin(angle/2)).
    const float s = std::sin(c.fAngle / 2.0f);
    const CQuaternion q(std::cos(c.fAngle / 2.0f), c.vAxis.x * s, c.vAxis.y * s, c.vAxis.z * s);
    EXPECT_TRUE(MatricesNear(RotationMatrix(c.vAxis, c.fAngle), CMatrix4x4(q)));
  }
  // A quarter turn about Z takes X to Y.
  const float fHalf = std::sqrt(0.5f);
  // cos and sin of pi/4 are both sqrt(0.5), so this is a quarter turn about Z.
  EXPECT_TRUE(VectorsNear(kUnitY, CMatrix4x4(CQuaternion(fHalf, 0, 0, fHalf)).ApplyToVector(kUnitX)));
}

TEST(Matrix4x4, ColumnsAndRowsOfATransform) {
  const CMatrix4x4 m = SampleAffine();
  // The translation sits in column 3, and row 3 stays 0, 0, 0, 1.
  EXPECT_TRUE(Vectors4Near(CVector4(1.0f, -2.0f, 3.0f, 1.0f), m.GetColumn(3)));
  EXPECT_TRUE(Vectors4Near(CVector4(0.0f, 0.0f, 0.0f, 1.0f), m.GetRow(3)));

  const CMatrix4x4 counting = CountingMatrix();
  // Column 1 is e[4..7]; row 1 is e[1], e[5], e[9] and e[13].
  EXPECT_TRUE(Vectors4Near(CVector4(5, 6, 7, 8), counting.GetColumn(1)));
  EXPECT_TRUE(Vectors4Near(CVector4(2, 6, 10, 14), counting.GetRow(1)));
  // Taking a CVector3 from a column keeps its first three components.
  const CVector3 vAxis = counting.GetColumn(2);
  EXPECT_TRUE(VectorsNear(CVector3(9, 10, 11), vAxis));
}

TEST(Matrix4x4, SetColumnAndSetRowKeepTheFourthElementForThreeComponents) {
  CMatrix4x4 m = CountingMatrix();
  // The CVector3 form writes three elements and keeps the fourth, here 8.
  m.SetColumn(1, CVector3(-1, -2, -3));
  EXPECT_TRUE(Vectors4Near(CVector4(-1, -2, -3, 8), m.GetColumn(1)));
  m.SetColumn(1, CVector4(-5, -6, -7, -8));
  EXPECT_TRUE(Vectors4Near(CVector4(-5, -6, -7, -8), m.GetColumn(1)));

  m = CountingMatrix();
  // The fourth element of row 2 is e[14] = 15.
  m.SetRow(2, CVector3(-1, -2, -3));
  EXPECT_TRUE(Vectors4Near(CVector4(-1, -2, -3, 15), m.GetRow(2)));
  m.SetRow(2, CVector4(-5, -6, -7, -8));
  EXPECT_TRUE(Vectors4Near(CVector4(-5, -6, -7, -8), m.GetRow(2)));
  // The other rows stay.
  EXPECT_TRUE(Vectors4Near(CVector4(2, 6, 10, 14), m.GetRow(1)));
}

TEST(Matrix4x4, AlignedTo16Bytes) {
  // 16 floats of 4 bytes with no padding, at 16-byte alignment.
  EXPECT_EQ(16u, alignof(CMatrix4x4));
  EXPECT_EQ(64u, sizeof(CMatrix4x4));
}

// Every operation that checks its arguments raises through the standard guard; the call stack
// names the guarded operations from the innermost out.
TEST(MathGuards, InvalidArgumentsRaiseWithTheOperationsName) {
  // Row 1 is all zero, so the determinant is 0.
  const CMatrix4x4 singular(1, 0, 0, 0,
                            0, 0, 0, 0,
                            0, 0, 1, 0,
                            0, 0, 0, 1);
  CMatrix4x4 m = IdentityMatrix();
  CVector3 v;
  float f;
  // Valid orders run from 0 to 5, the six in kOrders; 6 and -1 lie just outside.
  const ERotationOrder eBadOrders[] = {static_cast<ERotationOrder>(6),
                                       static_cast<ERotationOrder>(-1)};
  struct SCase {
    std::function<void()> call;
    std::string sMessage;
    std::string sCallStack;
  };
  // Each case names the outermost guarded operation first; the stack lists the operations from the
  // innermost out.
  std::vector<SCase> cases = {
      {[&] { m.GetColumn(4); }, "Invalid parameter", "nox::CMatrix4x4::GetColumn <- "},
      {[&] { m.GetRow(4); }, "Invalid parameter", "nox::CMatrix4x4::GetRow <- "},
      {[&] { m.SetColumn(4, CVector4(0, 0, 0, 0)); }, "Invalid parameter",
       "nox::CMatrix4x4::SetColumn <- "},
      {[&] { m.SetColumn(4, kUnitX); }, "Invalid parameter", "nox::CMatrix4x4::SetColumn <- "},
      {[&] { m.SetRow(4, CVector4(0, 0, 0, 0)); }, "Invalid parameter",
       "nox::CMatrix4x4::SetRow <- "},
      {[&] { m.SetRow(4, kUnitX); }, "Invalid parameter", "nox::CMatrix4x4::SetRow <- "},
      {[&] { m.Set(nullptr, true); }, "Invalid parameter", "nox::CMatrix4x4::Set <- "},
      {[] { (void)CMatrix4x4(nullptr, false); }, "Invalid parameter",
       "nox::CMatrix4x4::CMatrix4x4 <- "},
      {[&] { m.GetEulerAngles(nullptr, kXYZ); }, "Invalid parameter",
       "nox::CMatrix4x4::GetEulerAngles <- "},
      {[&] { m.GetAxisAngle(nullptr, &f); }, "Invalid parameter",
       "nox::CMatrix4x4::GetAxisAngle <- "},
      {[&] { m.GetAxisAngle(&v, nullptr); }, "Invalid parameter",
       "nox::CMatrix4x4::GetAxisAngle <- "},
      {[&] { singular.AffineInverse(); }, "Cannot calculate inverse of singular matrix",
       "nox::CMatrix4x4::AffineInverse <- "},
      {[&] { Round(10, 4, static_cast<ERoundingMethod>(4)); }, "Invalid rounding method",
       "nox::Round <- "},
      {[&] { Round(10, 0, kRoundDown); }, "Invalid parameter", "nox::Round <- "},
  };
  for (ERotationOrder eOrder : eBadOrders) {
    cases.push_back({[&m, eOrder] { m.SetRotation(kNullVector, eOrder); }, "Invalid parameter",
                     "nox::CMatrix4x4::SetRotation <- "});
    // RotationMatrix goes through SetRotation, so the failure carries both entries.
    cases.push_back({[eOrder] { RotationMatrix(kNullVector, eOrder); }, "Invalid parameter",
                     "nox::CMatrix4x4::SetRotation <- nox::RotationMatrix <- "});
    cases.push_back({[&m, &v, eOrder] { m.GetEulerAngles(&v, eOrder); }, "Invalid parameter",
                     "nox::CMatrix4x4::GetEulerAngles <- "});
  }

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i) + ", expected stack " + cases[i].sCallStack);
    // EXPECT_FATAL checks the message. The second call below is needed to read the call stack from
    // a fresh exception.
    EXPECT_FATAL(cases[i].call(), cases[i].sMessage);
    // If no exception is thrown here, the EXPECT_FATAL above has already failed.
    try {
      cases[i].call();
    } catch (const CFatalException& e) {
      EXPECT_EQ(cases[i].sCallStack, e.GetCallStack());
    }
  }
  // m started as identity, so any partial write by a refused call would show here.
  EXPECT_TRUE(m.IsIdentity()) << "a refused call changed the matrix";
}

// --- rotations -----------------------------------------------------------------------------

TEST(MatrixRotation, ElementaryRotationsTurnAxesCounterclockwise) {
  const struct {
    CMatrix4x4 m;
    CVector3 vFrom, vTo;
  } kCases[] = {
      {RotationMatrixX(kHalfPi), kUnitY, kUnitZ},
      {RotationMatrixX(kHalfPi), kUnitZ, -kUnitY},
      {RotationMatrixY(kHalfPi), kUnitZ, kUnitX},
      {RotationMatrixY(kHalfPi), kUnitX, -kUnitZ},
      {RotationMatrixZ(kHalfPi), kUnitX, kUnitY},
      {RotationMatrixZ(kHalfPi), kUnitY, -kUnitX},
  };
  // Counterclockwise as seen from the positive axis: X takes Y to Z, Y takes Z to X, Z takes X to
  // Y.
  for (const auto& c : kCases) EXPECT_TRUE(VectorsNear(c.vTo, c.m.ApplyToVector(c.vFrom)));
}

TEST(MatrixRotation, SettersReplaceTheWholeMatrix) {
  // Each setter is given a neutral value, so identity proves that it overwrote all 16 elements of
  // CountingMatrix.
  const std::function<void(CMatrix4x4&)> kSetters[] = {
      [](CMatrix4x4& m) { m.SetRotationX(0.0f); },
      [](CMatrix4x4& m) { m.SetRotationY(0.0f); },
      [](CMatrix4x4& m) { m.SetRotationZ(0.0f); },
      [](CMatrix4x4& m) { m.SetRotationAxis(CVector3(1, 2, 3), 0.0f); },
      [](CMatrix4x4& m) { m.SetTranslation(kNullVector); },
      [](CMatrix4x4& m) { m.SetScaling(1.0f); },
      [](CMatrix4x4& m) { m.SetScaling(CVector3(1, 1, 1)); },
      [](CMatrix4x4& m) { m.SetIdentity(); },
  };
  for (const auto& set : kSetters) {
    CMatrix4x4 m = CountingMatrix();
    set(m);
    EXPECT_TRUE(m.IsIdentity()) << MatrixText(m);
  }
  CMatrix4x4 m = CountingMatrix();
  m.SetScaling(CVector3(2, 3, 4));
  // The factors go on the diagonal and everything else is cleared.
  EXPECT_TRUE(MatricesNear(CMatrix4x4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1), m));
  // SetTranslation replaces the earlier scaling too: ones on the diagonal and (2, 3, 4) in column
  // 3.
  m.SetTranslation(CVector3(2, 3, 4));
  EXPECT_TRUE(MatricesNear(CMatrix4x4(1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4, 0, 0, 0, 1), m));
}

TEST(MatrixRotation, EachOrderIsTheProductOfTheElementaryRotations) {
  const CVector3 kAngles[] = {
      CVector3(0.3f, -0.7f, 1.2f), CVector3(-2.5f, 1.3f, 3.0f), CVector3(1.0f, 2.0f, -2.2f)};
  for (const SOrderAxes& order : kOrders) {
    for (const CVector3& vAngles : kAngles) {
      SCOPED_TRACE("order " + std::to_string(order.eOrder));
      const int* iAxes = order.iAxes;
      // Last * middle * first, so the first rotation is the one that acts on a vector first.
      const CMatrix4x4 expected = AxisRotation(iAxes[2], Component(vAngles, iAxes[2])) *
                                  AxisRotation(iAxes[1], Component(vAngles, iAxes[1])) *
                                  AxisRotation(iAxes[0], Component(vAngles, iAxes[0]));
      EXPECT_TRUE(MatricesNear(expected, RotationMatrix(vAngles, order.eOrder)));
      CMatrix4x4 m = CountingMatrix();
      m.SetRotation(vAngles, order.eOrder);
      EXPECT_TRUE(MatricesNear(expected, m));
    }
  }
}

TEST(MatrixRotation, ZeroAnglesGiveIdentityAndDropTheTranslation) {
  for (const SOrderAxes& order : kOrders) {
    CMatrix4x4 m = TranslationMatrix(CVector3(1, 2, 3));
    // SetRotation replaces the whole matrix, translation included.
    m.SetRotation(kNullVector, order.eOrder);
    EXPECT_TRUE(m.IsIdentity()) << "order " << order.eOrder << MatrixText(m);
  }
}

TEST(MatrixRotation, EulerAnglesRoundTripInEveryOrder) {
  // (first, middle, last): first and last in (-pi, pi], middle inside (-pi/2, pi/2).
  const float kRoles[][3] = {
      {0.3f, -0.7f, 1.2f}, {-2.5f, 1.3f, 3.0f}, {3.1f, -1.4f, -3.1f},
      {0.0f, 0.0f, 0.0f},  {3.0f, 0.5f, -0.4f},  {-1.0f, 1.5f, 2.0f},
  };
  // The middle angle must stay inside (-pi/2, pi/2) and the outer ones in (-pi, pi]; only then is
  // the decomposition unique, so the same angles can come back.
  for (const SOrderAxes& order : kOrders) {
    for (const auto& fRoles : kRoles) {
      const CVector3 vAngles = AnglesFromRoles(order, fRoles[0], fRoles[1], fRoles[2]);
      CVector3 vResult;
      RotationMatrix(vAngles, order.eOrder).GetEulerAngles(&vResult, order.eOrder);
      // A looser tolerance covers the rounding of the inverse trigonometry.
      EXPECT_TRUE(VectorsNear(vAngles, vResult, 1e-4f)) << "order " << order.eOrder;
    }
  }
}

TEST(MatrixRotation, GimbalLockFoldsTheFirstAngleIntoTheLast) {
  for (const SOrderAxes& order : kOrders) {
    for (const float fMiddle : {kHalfPi, -kHalfPi}) {
      SCOPED_TRACE("order " + std::to_string(order.eOrder) + ", middle " + std::to_string(fMiddle));
      // At a middle angle of +-pi/2 the first and last axes line up, so only a combination of
      // those two angles is fixed by the matrix.
      const CMatrix4x4 m = RotationMatrix(AnglesFromRoles(order, 0.4f, fMiddle, 0.9f), order.eOrder);
      CVector3 vResult;
      m.GetEulerAngles(&vResult, order.eOrder);
      // An exact 0 is expected: the first angle is set to zero, not computed.
      EXPECT_EQ(0.0f, Component(vResult, order.iAxes[0]));
      EXPECT_NEAR(fMiddle, Component(vResult, order.iAxes[1]), 1e-4f);
      EXPECT_TRUE(MatricesNear(m, RotationMatrix(vResult, order.eOrder)));
    }
  }
}

TEST(MatrixRotation, AxisRotationNormalisesTheAxis) {
  const float fAngle = 0.7f;
  // The axis is normalised first; an axis of -z with angle a is the same as z with angle -a.
  EXPECT_TRUE(MatricesNear(RotationMatrixX(fAngle), RotationMatrix(CVector3(5, 0, 0), fAngle)));
  EXPECT_TRUE(MatricesNear(RotationMatrixY(fAngle), RotationMatrix(CVector3(0, 0.5f, 0), fAngle)));
  EXPECT_TRUE(MatricesNear(RotationMatrixZ(-fAngle), RotationMatrix(CVector3(0, 0, -3), fAngle)));
  // The axis itself stays put.
  const CVector3 vAxis = Normalise(CVector3(1, -2, 2));
  // Points on the axis do not move.
  EXPECT_TRUE(VectorsNear(vAxis, RotationMatrix(vAxis * 4.0f, 2.0f).ApplyToVector(vAxis)));
}

TEST(MatrixRotation, AxisAndAngleOfIdentityAndOfGeneralRotations) {
  CVector3 vAxis;
  float fAngle = -1.0f;
  // The identity has no axis of its own; the expected result is angle 0 and the Z axis.
  IdentityMatrix().GetAxisAngle(&vAxis, &fAngle);
  EXPECT_EQ(0.0f, fAngle);
  EXPECT_TRUE(VectorsNear(kUnitZ, vAxis));

  const struct {
    CVector3 vAxis;
    float fAngle;
  } kCases[] = {
      {Normalise(CVector3(1, -2, 0.5f)), 2.0f},
      {kUnitY, 0.7f},
      {Normalise(CVector3(-1, -1, -1)), 3.0f},
  };
  // Each case uses a unit axis and an angle inside (0, pi), so axis and angle should come back as
  // given.
  for (const auto& c : kCases) {
    RotationMatrix(c.vAxis, c.fAngle).GetAxisAngle(&vAxis, &fAngle);
    EXPECT_NEAR(c.fAngle, fAngle, 1e-4f);
    EXPECT_TRUE(VectorsNear(c.vAxis, vAxis, 1e-4f));
  }
}

// At an angle of pi the antisymmetric part is zero. The axis then has to come from the symmetric
// part 2nn^T - I, starting at its largest diagonal element. For diag(1, -1, -1) that element is x,
// giving the X axis. The tie cases have two equal largest diagonals, where either choice must give
// the same axis.
TEST(MatrixRotation, AxisOfAHalfTurnComesFromTheLargestDiagonal) {
  const float r = std::sqrt(0.5f);
  // Half turns written out exactly (2 n n^T - I), one per diagonal case and with ties.
  const struct {
    CMatrix4x4 m;
    CVector3 vAxis;
  } kCases[] = {
      {RotationMatrixZ(kPi), kUnitZ},
      {CMatrix4x4(1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1), kUnitX},
      {CMatrix4x4(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1), kUnitY},
      {CMatrix4x4(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1), CVector3(r, r, 0)},
      {CMatrix4x4(-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1), CVector3(0, r, r)},
      {CMatrix4x4(0, 0, 1, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1), CVector3(r, 0, r)},
  };
  for (const auto& c : kCases) {
    CVector3 vAxis;
    float fAngle;
    // Called on the exact matrices as written, with no rounding from sin and cos.
    c.m.GetAxisAngle(&vAxis, &fAngle);
    EXPECT_FLOAT_EQ(kPi, fAngle);
    // A half turn about -n is the same rotation.
    EXPECT_TRUE(VectorsNear(c.vAxis, vAxis) || VectorsNear(-c.vAxis, vAxis))
        << vAxis.x << ", " << vAxis.y << ", " << vAxis.z;
  }
}

TEST(MatrixRotation, HalfTurnsBuiltWithRoundingStillHaveAnAxis) {
  // Built with sin and cos, these land just below pi, where the antisymmetric part is noise.
  for (const CVector3& vRaw : {CVector3(1, 2, 3), CVector3(1, 1, 0), CVector3(0.3f, -1, 2)}) {
    const CVector3 vAxis = Normalise(vRaw);
    CVector3 vFound;
    float fAngle;
    RotationMatrix(vAxis, kPi).GetAxisAngle(&vFound, &fAngle);
    // The rounding leaves the angle just below pi, so a wider tolerance is used.
    EXPECT_NEAR(kPi, fAngle, 2e-3f);
    EXPECT_TRUE(VectorsNear(vAxis, vFound, 1e-3f) || VectorsNear(-vAxis, vFound, 1e-3f))
        << vFound.x << ", " << vFound.y << ", " << vFound.z;
  }
}

// --- products, inverses and other operations -----------------------------------------------

TEST(MatrixProduct, ProductsComposeTransforms) {
  // Not affine on purpose, so every element of the product matters.
  const CMatrix4x4 a = CountingMatrix();
  // A second non-affine matrix, different from a, so a * b and b * a differ.
  const CMatrix4x4 b = CountingMatrix().GetTransposed() * 0.5f;
  const CVector4 v(1.0f, -2.0f, 0.5f, 3.0f);
  // Associativity checks the matrix-matrix and matrix-vector products against each other.
  EXPECT_TRUE(Vectors4Near(a * (b * v), (a * b) * v));
  EXPECT_TRUE(MatricesNear(a * b, [&] {
    CMatrix4x4 m = a;
    m *= b;
    return m;
  }()));

  // Multiplying by itself reads the old elements throughout.
  CMatrix4x4 self = a;
  // Left and right operand are the same object here.
  self *= self;
  EXPECT_TRUE(MatricesNear(a * a, self));

  // The right operand is applied first.
  const CMatrix4x4 t = TranslationMatrix(CVector3(5, 0, 0));
  const CMatrix4x4 rz = RotationMatrixZ(kHalfPi);
  // t * rz turns X to Y and then moves it by 5 in x, giving (5, 1, 0).
  EXPECT_TRUE(VectorsNear(CVector3(5, 1, 0), (t * rz).ApplyToPoint(kUnitX)));
  // rz * t moves X to (6, 0, 0) first and then turns it to (0, 6, 0).
  EXPECT_TRUE(VectorsNear(CVector3(0, 6, 0), (rz * t).ApplyToPoint(kUnitX)));
}

TEST(MatrixProduct, AffineProductIgnoresRowThree) {
  const CMatrix4x4 a = SampleAffine();
  const CMatrix4x4 b = RotationMatrixX(0.4f) * TranslationMatrix(CVector3(-1, 4, 2));
  // MultiplyAffine takes row 3 to be 0, 0, 0, 1 and does not read it.
  EXPECT_TRUE(MatricesNear(a * b, MultiplyAffine(a, b)));

  CMatrix4x4 aBent = a, bBent = b;
  aBent.SetRow(3, CVector4(0.1f, 0.2f, 0.3f, 2.0f));
  bBent.SetRow(3, CVector4(-0.3f, 0.5f, 0.7f, 3.0f));
  // Both operands carry a changed row 3, yet the result equals the plain product of the affine
  // originals.
  EXPECT_TRUE(MatricesNear(a * b, MultiplyAffine(aBent, bBent)));
  aBent.MultiplyAffine(bBent);
  EXPECT_TRUE(MatricesNear(a * b, aBent));
}

TEST(MatrixProduct, VectorsThroughMatrices) {
  const CMatrix4x4 m = CountingMatrix();
  const CVector4 v(1.0f, -2.0f, 0.5f, 3.0f);
  // A row vector times m equals the transpose of m times the column vector.
  EXPECT_TRUE(Vectors4Near(m.GetTransposed() * v, v * m));
  // Component i is the dot product of v with column i; for column 0 that is 1 - 4 + 1.5 + 12 =
  // 10.5.
  EXPECT_TRUE(Vectors4Near(CVector4(1 * 1 + 2 * -2 + 3 * 0.5f + 4 * 3, 5 - 12 + 3.5f + 24,
                                    9 - 20 + 5.5f + 36, 13 - 28 + 7.5f + 48),
                           v * m));

  const CVector3 p(1.0f, 2.0f, -1.0f);
  // Column 0 is (1, 2, 3, 4), column 1 (5, 6, 7, 8) and so on.
  EXPECT_TRUE(VectorsNear(CVector3(2, 4, 6), m.ApplyToVector(p)));
  // A point also adds column 3, (13, 14, 15), giving (15, 18, 21). Its w is row 3 times (1, 2, -1,
  // 1): 4 + 16 - 12 + 16 = 24.
  EXPECT_TRUE(VectorsNear(CVector3(15, 18, 21), m.ApplyToPoint(p)));
  // No divide by w.
  EXPECT_TRUE(Vectors4Near(CVector4(15, 18, 21, 24), m.ApplyToPoint4(p)));
}

TEST(MatrixProduct, ScalarOperationsTouchAllElements) {
  const CMatrix4x4 m = CountingMatrix();
  CMatrix4x4 doubled;
  for (int i = 0; i < 16; ++i) doubled.e[i] = 2.0f * (i + 1);
  CMatrix4x4 byAssign = m;
  byAssign *= 2.0f;
  CMatrix4x4 byDivide = m;
  // Dividing by 0.5 doubles every element.
  byDivide /= 0.5f;
  for (const CMatrix4x4& result : {2.0f * m, m * 2.0f, m / 0.5f, byAssign, byDivide}) {
    EXPECT_TRUE(MatricesNear(doubled, result));
  }
}

TEST(MatrixProduct, EqualityAndIdentityUseTheTolerance) {
  const CMatrix4x4 m = CountingMatrix();
  CMatrix4x4 close = m, far = m;
  // e[0] is 1: a change of 5e-7 counts as equal and one of 5e-6 does not.
  close.e[0] += 5e-7f;
  far.e[0] += 5e-6f;
  EXPECT_TRUE(m == close);
  EXPECT_FALSE(m != close);
  EXPECT_FALSE(m == far);
  EXPECT_TRUE(m != far);

  CMatrix4x4 id = IdentityMatrix();
  EXPECT_TRUE(id.IsIdentity());
  // Small errors are tolerated anywhere, off the diagonal as well.
  id.e[10] += 5e-7f;
  id.e[14] = -5e-7f;
  EXPECT_TRUE(id.IsIdentity());
  const int kChanged[] = {0, 3, 12, 15};
  for (int i : kChanged) {
    CMatrix4x4 notId = IdentityMatrix();
    // A change of 1e-5 is too much, on the diagonal and in the corners alike.
    notId.e[i] += 1e-5f;
    EXPECT_FALSE(notId.IsIdentity()) << "element " << i;
  }
}

TEST(MatrixProduct, TransposeSwapsRowsAndColumns) {
  const CMatrix4x4 m = CountingMatrix();
  const CMatrix4x4 t = m.GetTransposed();
  // Column i of m is row i of its transpose.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(Vectors4Near(m.GetColumn(i), t.GetRow(i)));
  CMatrix4x4 twice = m;
  twice.TransposeInPlace();
  EXPECT_TRUE(MatricesNear(t, twice));
  twice.TransposeInPlace();
  EXPECT_TRUE(MatricesNear(m, twice));
}

TEST(MatrixInverse, AffineInverseUndoesTheTransform) {
  const CMatrix4x4 kMatrices[] = {
      SampleAffine(),
      // A mirror: negative determinant.
      TranslationMatrix(CVector3(3, 0, -1)) * ScalingMatrix(CVector3(-1, 1, 1)),
      ScalingMatrix(CVector3(0.2f, 4.0f, 1.0f)) * RotationMatrix(CVector3(0.1f, 1.2f, -2.0f), kZYX),
  };
  for (const CMatrix4x4& m : kMatrices) {
    // The inverse has to work from both sides.
    const CMatrix4x4 inverse = m.AffineInverse();
    EXPECT_TRUE(MatricesNear(IdentityMatrix(), m * inverse));
    EXPECT_TRUE(MatricesNear(IdentityMatrix(), inverse * m));
  }

  // Row 3 is not read.
  CMatrix4x4 bent = SampleAffine();
  bent.SetRow(3, CVector4(1.0f, 2.0f, 3.0f, 4.0f));
  // AffineInverse does not read row 3.
  EXPECT_TRUE(MatricesNear(SampleAffine().AffineInverse(), bent.AffineInverse()));
}

TEST(MatrixInverse, SingularMatricesAreRefused) {
  CMatrix4x4 flat = SampleAffine();
  // A zero z column flattens space, so there is no inverse.
  flat.SetColumn(2, kNullVector);
  EXPECT_FATAL(flat.AffineInverse(), "Cannot calculate inverse of singular matrix");
  // Two equal axes.
  EXPECT_FATAL(CMatrix4x4(kUnitX, kUnitY, kUnitY, kNullVector, true).AffineInverse(),
               "Cannot calculate inverse of singular matrix");
}

TEST(MatrixInverse, RigidInverseOfRotationAndTranslation) {
  const CMatrix4x4 m = TranslationMatrix(CVector3(1.0f, -2.0f, 3.0f)) *
                       RotationMatrix(CVector3(0.3f, 1.0f, -0.6f), kYXZ);
  // For rotation and translation only, it must agree with AffineInverse.
  const CMatrix4x4 inverse = m.RigidInverse();
  EXPECT_TRUE(MatricesNear(IdentityMatrix(), inverse * m));
  EXPECT_TRUE(MatricesNear(m.AffineInverse(), inverse));

  // In place, row 3 is left as it was; the copying form makes it 0, 0, 0, 1.
  CMatrix4x4 bent = m;
  bent.SetRow(3, CVector4(0.5f, 0.25f, 0.125f, 2.0f));
  const CMatrix4x4 copied = bent.RigidInverse();
  // The in-place form; it keeps the changed row 3, as checked next.
  bent.InvertRigid();
  EXPECT_TRUE(Vectors4Near(CVector4(0.5f, 0.25f, 0.125f, 2.0f), bent.GetRow(3)));
  EXPECT_TRUE(Vectors4Near(CVector4(0, 0, 0, 1), copied.GetRow(3)));
  bent.SetRow(3, CVector4(0, 0, 0, 1));
  EXPECT_TRUE(MatricesNear(inverse, bent));
  EXPECT_TRUE(MatricesNear(inverse, copied));
}

TEST(MatrixFacing, ZTowardsOrAwayFromTheTarget) {
  const CVector3 vPosition(1, 2, 3), vTarget(4, 6, 3), vUp(0, 0, 1);
  const CMatrix4x4 towards = FacingMatrix(vPosition, vTarget, vUp, true);
  const CMatrix4x4 away = FacingMatrix(vPosition, vTarget, vUp, false);

  // The direction to the target is (3, 4, 0) / 5 = (0.6, 0.8, 0).
  EXPECT_TRUE(VectorsNear(CVector3(0.6f, 0.8f, 0.0f), towards.GetColumn(2)));
  EXPECT_TRUE(VectorsNear(CVector3(-0.6f, -0.8f, 0.0f), away.GetColumn(2)));
  // Up x Z = (0, 0, 1) x (0.6, 0.8, 0) = (-0.8, 0.6, 0).
  EXPECT_TRUE(VectorsNear(CVector3(-0.8f, 0.6f, 0.0f), towards.GetColumn(0)));
  // Z x X gives up itself, because up is already at a right angle to Z.
  EXPECT_TRUE(VectorsNear(kUnitZ, towards.GetColumn(1)));
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(VectorsNear(towards.GetColumn(i), away.GetColumn(i))) << "column " << i;
  }
  EXPECT_TRUE(Vectors4Near(CVector4(1, 2, 3, 1), towards.GetColumn(3)));
  EXPECT_TRUE(Vectors4Near(CVector4(0, 0, 0, 1), towards.GetRow(3)));
  // The target is 5 units from the position along Z.
  EXPECT_TRUE(VectorsNear(vTarget, towards.ApplyToPoint(CVector3(0, 0, 5))));
}

TEST(MatrixFacing, SetFacingKeepsPositionAndFourthElements) {
  CMatrix4x4 m = CountingMatrix();
  const CVector3 vPosition(13, 14, 15);
  const CVector3 vUp = Normalise(CVector3(0.2f, 1.0f, 0.1f));
  // The position comes from the matrix's column 3, (13, 14, 15); the target lies 2 units along -z
  // from it.
  m.SetFacing(vPosition + CVector3(0, 0, -2), vUp, true);
  const CVector3 vX = m.GetColumn(0), vY = m.GetColumn(1), vZ = m.GetColumn(2);
  EXPECT_TRUE(VectorsNear(CVector3(0, 0, -1), vZ));
  EXPECT_NEAR(0.0f, Dot(vX, vY), kTolerance);
  EXPECT_NEAR(1.0f, vX.Length(), kTolerance);
  EXPECT_NEAR(1.0f, vY.Length(), kTolerance);
  // Y points to the side of up, and X and Y are unit length and at right angles.
  EXPECT_GT(Dot(vY, vUp), 0.0f);
  // Row 3 keeps the counting values (4, 8, 12, 16).
  EXPECT_TRUE(Vectors4Near(CVector4(4, 8, 12, 16), m.GetRow(3)));
  EXPECT_TRUE(VectorsNear(vPosition, m.GetColumn(3)));
}

TEST(Round, RoundsToMultiples) {
  const struct {
    uint32_t uValue, uMultiple;
    ERoundingMethod eMethod;
    uint32_t uExpected;
  } kCases[] = {
      {10, 4, kRoundExact, 0x7FFFFFFE}, {12, 4, kRoundExact, 12}, {0, 4, kRoundExact, 0},
      {10, 4, kRoundDown, 8},           {12, 4, kRoundDown, 12},  {3, 4, kRoundDown, 0},
      {10, 4, kRoundUp, 12},            {12, 4, kRoundUp, 12},    {1, 4, kRoundUp, 4},
      {10, 4, kRoundNearest, 12},       {9, 4, kRoundNearest, 8}, {13, 5, kRoundNearest, 15},
      {12, 5, kRoundNearest, 10},       {7, 1, kRoundUp, 7},
  };
  // Nearest rounding sends 10/4 = 2.5 up to 12, 13/5 = 2.6 to 15 and 12/5 = 2.4 to 10. Exact
  // rounding returns the value unchanged for a multiple and the table's fixed value otherwise. A
  // multiple of 0 is refused, as the guard test shows.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.uExpected, Round(c.uValue, c.uMultiple, c.eMethod))
        << c.uValue << ", " << c.uMultiple << ", method " << c.eMethod;
  }
}
