// Orvo3x3Matrix: arithmetic, the matrix kinds behind Inverse and Orthonormalize, the five
// rotation builders, quaternion and angle extraction, and the text form. Rotations are
// checked to a few ulps at every angle, near 0 and near pi included.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "Orvo3x3Matrix.h"
#include "OrvoGlobalParameters.h"
#include "ORVMathematics.m/src/OrvoMatrixInternal.h"
#include "support/GeometryAsserts.h"
#include "support/TraceCapture.h"

namespace {

const double kPi = std::acos(-1.0);
// A few ulps of a unit quantity.
constexpr double kUlps = 1e-15;
// R R^T = I and det R = 1 to a few ulps.
constexpr double kRotation = 4 * kUlps;

::testing::AssertionResult Near(const Orvo3x3Matrix& a, const Orvo3x3Matrix& b, double tol) {
  const double d = MaxDifference(a, b);
  if (d <= tol) return ::testing::AssertionSuccess();
  std::ostringstream s;
  s.precision(17);
  for (int i = 0; i < 3; ++i)
    s << "\n[" << a(i, 0) << ", " << a(i, 1) << ", " << a(i, 2) << "]   [" << b(i, 0) << ", "
      << b(i, 1) << ", " << b(i, 2) << "]";
  return ::testing::AssertionFailure() << "differ by " << d << s.str();
}

Orvo3x3Matrix AxisAngle(const Orvo3Vector& axis, double angle) {
  Orvo3x3Matrix m;
  m.SetRotation(axis, angle);
  return m;
}

// Angle and unit axis of a rotation, through its quaternion.
void AngleAxis(const Orvo3x3Matrix& m, double& angle, Orvo3Vector& axis) {
  double q0;
  Orvo3Vector q;
  m.GetQuaternion(q0, q);
  angle = 2.0 * std::atan2(q.Norm(), q0);
  axis = q.Norm() > 0.0 ? q / q.Norm() : Orvo3Vector(1, 0, 0);
}

Orvo3Vector RandomUnit(std::mt19937_64& rng) {
  std::normal_distribution<double> n;
  for (;;) {
    const double x = n(rng), y = n(rng), z = n(rng);
    Orvo3Vector v(x, y, z);
    if (v.Norm() > 1e-3) return v / v.Norm();
  }
}

const Orvo3Vector kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Angles that stress the formulas: tiny, near the series-free extremes, near a half turn.
const double kStressAngles[] = {0.0,        1e-300,     1e-16,       1e-12,       1e-8,
                                1e-4,       0.1,        1.0,         kPi / 2,     2.5,
                                kPi - 1e-4, kPi - 1e-8, kPi - 1e-12, kPi - 1e-15, kPi};

}  // namespace

// --- Construction, coefficients and arithmetic
// -----------------------------------------------------

TEST(Orvo3x3Matrix, ConstructionAndCoefficients) {
  EXPECT_TRUE(Orvo3x3Matrix() == Orvo3x3Matrix(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_TRUE(Orvo3x3Matrix(2.5) == Orvo3x3Matrix(2.5, 0, 0, 0, 2.5, 0, 0, 0, 2.5));
  const double a[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
  const Orvo3x3Matrix m(a);
  EXPECT_TRUE(m == Orvo3x3Matrix(1, 2, 3, 4, 5, 6, 7, 8, 10));
  EXPECT_FALSE(m != Orvo3x3Matrix(1, 2, 3, 4, 5, 6, 7, 8, 10));
  EXPECT_TRUE(m != Orvo3x3Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9));

  double b[3][3];
  m.GetCoef(b);
  EXPECT_EQ(b[2][2], 10.0);
  EXPECT_EQ(b[1][0], 4.0);
  double c[9];
  m.GetCoef(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(c[k], a[k / 3][k % 3]);

  Orvo3x3Matrix n;
  n.SetCoef(9, 8, 7, 6, 5, 4, 3, 2, 1);
  EXPECT_EQ(n(0, 0), 9.0);
  EXPECT_EQ(n(2, 1), 2.0);
  n.SetCoef(a);
  EXPECT_TRUE(n == m);
  n.SetMatrix(Orvo3x3Matrix());
  EXPECT_TRUE(n == Orvo3x3Matrix());

  EXPECT_TRUE(m.GetFirstLine() == Orvo3Vector(1, 2, 3));
  EXPECT_TRUE(m.GetSecondLine() == Orvo3Vector(4, 5, 6));
  EXPECT_TRUE(m.GetThirdLine() == Orvo3Vector(7, 8, 10));
  EXPECT_TRUE(m.GetFirstColumn() == Orvo3Vector(1, 4, 7));
  EXPECT_TRUE(m.GetSecondColumn() == Orvo3Vector(2, 5, 8));
  EXPECT_TRUE(m.GetThirdColumn() == Orvo3Vector(3, 6, 10));
  n = Orvo3x3Matrix(0.0);
  n.SetFirstLine(Orvo3Vector(1, 2, 3));
  n.SetSecondColumn(Orvo3Vector(-1, -2, -3));
  n.SetThirdLine(Orvo3Vector(7, 8, 9));
  n.SetFirstColumn(Orvo3Vector(0, 0, 0));
  n.SetSecondLine(Orvo3Vector(4, 5, 6));
  n.SetThirdColumn(Orvo3Vector(1, 1, 1));
  EXPECT_TRUE(n == Orvo3x3Matrix(0, -1, 1, 4, 5, 1, 0, 8, 1));
}

TEST(Orvo3x3Matrix, Arithmetic) {
  const Orvo3x3Matrix a(1, 2, 3, 4, 5, 6, 7, 8, 10), b(0, 1, 0, -1, 0, 0, 0, 0, 2);
  EXPECT_TRUE(a * Orvo3Vector(1, -1, 2) == Orvo3Vector(5, 11, 19));
  const Orvo3Point p = a * Orvo3Point(1, -1, 2);  // no translation: like a vector
  EXPECT_TRUE(p.MinusOrigin() == Orvo3Vector(5, 11, 19));
  EXPECT_TRUE(a * b == Orvo3x3Matrix(-2, 1, 6, -5, 4, 12, -8, 7, 20));
  EXPECT_TRUE(b * a == Orvo3x3Matrix(4, 5, 6, -1, -2, -3, 14, 16, 20));
  EXPECT_TRUE(a + b == Orvo3x3Matrix(1, 3, 3, 3, 5, 6, 7, 8, 12));
  EXPECT_TRUE(a - b == Orvo3x3Matrix(1, 1, 3, 5, 5, 6, 7, 8, 8));
  EXPECT_TRUE(a * 2.0 == Orvo3x3Matrix(2, 4, 6, 8, 10, 12, 14, 16, 20));
  EXPECT_TRUE(2.0 * a == a * 2.0);
  EXPECT_TRUE(a / 4.0 == a * 0.25);  // division multiplies by 1/s
  EXPECT_EQ(a.Determinant(), -3.0);
  EXPECT_EQ(b.Determinant(), 2.0);

  Orvo3x3Matrix t;
  a.Transpose(t);
  EXPECT_TRUE(t == Orvo3x3Matrix(1, 4, 7, 2, 5, 8, 3, 6, 10));
  t.Transpose(t);  // in place
  EXPECT_TRUE(t == a);
}

// --- Kinds, Inverse, Orthonormalize, Round -------------------------------------------------------

TEST(Orvo3x3Matrix, Kinds) {
  const Orvo3x3Matrix r = AxisAngle(Orvo3Vector(1, 2, 2) / 3.0, 0.7);
  struct Case {
    const char* name;
    Orvo3x3Matrix m;
    int kind;
  };
  const Case cases[] = {
      {"identity", Orvo3x3Matrix(), 1},
      {"rotation", r, 1},
      {"reflection", Orvo3x3Matrix(1, 0, 0, 0, 1, 0, 0, 0, -1), -1},
      {"rotated reflection", r * Orvo3x3Matrix(-1, 0, 0, 0, 1, 0, 0, 0, 1), -1},
      {"similarity", r * 2.0, 2},
      {"small similarity", r * 0.01, 2},
      {"negative similarity", r * -3.0, -2},
      {"unequal scales", Orvo3x3Matrix(1, 0, 0, 0, 2, 0, 0, 0, 3), 0},
      {"skew", Orvo3x3Matrix(1, 1e-9, 0, 0, 1, 0, 0, 0, 1), 0},
      {"singular", Orvo3x3Matrix(1, 0, 0, 0, 1, 0, 0, 0, 0), 0},
      {"zero", Orvo3x3Matrix(0.0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(OrvoInternal::Orvo3x3MatrixKind(c.m), c.kind) << c.name;
}

TEST(Orvo3x3Matrix, Inverse) {
  const Orvo3x3Matrix quarter(0, -1, 0, 1, 0, 0, 0, 0, 1);
  Orvo3x3Matrix inv;
  // Rotation: the transpose, exactly.
  const Orvo3x3Matrix r = AxisAngle(Orvo3Vector(2, -3, 6) / 7.0, 2.1);
  Orvo3x3Matrix rt;
  r.Transpose(rt);
  ASSERT_TRUE(r.Inverse(inv));
  EXPECT_TRUE(inv == rt);
  // Reflection: the transpose as well.
  const Orvo3x3Matrix reflection = r * Orvo3x3Matrix(1, 0, 0, 0, -1, 0, 0, 0, 1);
  ASSERT_TRUE(reflection.Inverse(inv));
  EXPECT_TRUE(Near(reflection * inv, Orvo3x3Matrix(), 4 * kUlps));
  // Similarity: 2R gives R^T / 2.
  ASSERT_TRUE((quarter * 2.0).Inverse(inv));
  EXPECT_TRUE(inv == Orvo3x3Matrix(0, 0.5, 0, -0.5, 0, 0, 0, 0, 0.5));
  ASSERT_TRUE((r * 2.0).Inverse(inv));
  EXPECT_TRUE(Near(inv, rt * 0.5, kUlps));
  ASSERT_TRUE((r * -0.5).Inverse(inv));
  EXPECT_TRUE(Near(inv, rt * -2.0, 4 * kUlps));
  // General: adjugate over determinant.
  const Orvo3x3Matrix a(1, 2, 3, 4, 5, 6, 7, 8, 10);
  ASSERT_TRUE(a.Inverse(inv));
  EXPECT_TRUE(Near(inv, Orvo3x3Matrix(-2, -4, 3, -2, 11, -6, 3, -6, 3) / 3.0, 4 * kUlps));
  EXPECT_TRUE(Near(a * inv, Orvo3x3Matrix(), 8 * kUlps));
  // Singular: false, result untouched.
  inv = quarter;
  EXPECT_FALSE(Orvo3x3Matrix(1, 0, 0, 0, 1, 0, 0, 0, 1e-16).Inverse(inv));
  EXPECT_FALSE(Orvo3x3Matrix(1, 2, 3, 2, 4, 6, 0, 0, 1).Inverse(inv));
  EXPECT_TRUE(inv == quarter);
  // The result may be the matrix itself.
  Orvo3x3Matrix self = a;
  ASSERT_TRUE(self.Inverse(self));
  EXPECT_TRUE(Near(a * self, Orvo3x3Matrix(), 8 * kUlps));
}

TEST(Orvo3x3Matrix, Orthonormalize) {
  const Orvo3Vector axis = Orvo3Vector(1, -4, 8) / 9.0;
  const Orvo3x3Matrix r = AxisAngle(axis, 1.3);
  Orvo3x3Matrix m = r;
  m.Orthonormalize();
  EXPECT_TRUE(m == r);  // a rotation is left unchanged

  m = r * 1.000001;
  m.Orthonormalize();
  EXPECT_TRUE(IsRotation(m, kRotation));
  double angle;
  Orvo3Vector back;
  AngleAxis(m, angle, back);
  EXPECT_NEAR(angle, 1.3, 2 * kUlps);
  EXPECT_TRUE(NearVector(back, axis, 2 * kUlps));

  // A scaled identity has no axis: the identity, not NaN.
  m = Orvo3x3Matrix(1.5);
  m.Orthonormalize();
  EXPECT_TRUE(m == Orvo3x3Matrix());

  // A drifted rotation comes back to the nearest rotation's neighbourhood.
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> noise(-1e-7, 1e-7);
  for (int i = 0; i < 200; ++i) {
    const Orvo3x3Matrix rot = AxisAngle(RandomUnit(rng), 3.0 * i / 200.0);
    Orvo3x3Matrix drift = rot;
    for (int k = 0; k < 9; ++k) drift(k / 3, k % 3) += noise(rng);
    drift.Orthonormalize();
    EXPECT_TRUE(IsRotation(drift, kRotation));
    EXPECT_LT(MaxDifference(drift, rot), 1e-6);
  }
}

TEST(Orvo3x3Matrix, Round) {
  Orvo3x3Matrix m(0.9999999999999999, -1e-16, -0.9999999999999999,  //
                  1.000000000000001, 1e-15, 2e-15,                  //
                  0.5, -1.0000000000000002, 3.0);
  m.Round();
  EXPECT_TRUE(m == Orvo3x3Matrix(1, 0, -1, 1.000000000000001, 0, 2e-15, 0.5, -1, 3));
}

// --- Quaternion --------------------------------------------------------------------------------

TEST(Orvo3x3Matrix, QuaternionCasesAndTies) {
  struct Case {
    const char* name;
    Orvo3x3Matrix m;
    double q0, qx, qy, qz;
  };
  const Case cases[] = {
      {"identity", Orvo3x3Matrix(), 4, 0, 0, 0},
      {"half turn about z (k = 3)", Orvo3x3Matrix(-1, 0, 0, 0, -1, 0, 0, 0, 1), 0, 0, 0, 4},
      {"half turn about x (k = 1)", Orvo3x3Matrix(1, 0, 0, 0, -1, 0, 0, 0, -1), 0, 4, 0, 0},
      {"half turn about y (k = 2)", Orvo3x3Matrix(-1, 0, 0, 0, 1, 0, 0, 0, -1), 0, 0, 4, 0},
      {"quarter turn about z", Orvo3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1), 2, 0, 0, 2},
      // t0 = t1 = 2: the earlier index wins (k = 1 would give (0.5, 3, 0, 0)).
      {"tie t0 = t1", Orvo3x3Matrix(2, 0, 0, 0, 1, 0, 0, 0.5, -1), 3, 0.5, 0, 0},
      // t2 = t3 = 1 above t0 = t1 = -1: k = 2 (k = 3 would give (0, 0, 0.5, 2)).
      {"tie t2 = t3", Orvo3x3Matrix(-1, 0, 0, 0, 0, 0.25, 0, 0.25, 0), 0, 0, 2, 0.5},
      // A negative q0 flips all four signs.
      {"sign", Orvo3x3Matrix(1, 0, 0, 0, -1, 1, 0, -1, -1), 2, -4, 0, 0},
  };
  for (const Case& c : cases) {
    double q0 = -99;
    Orvo3Vector q;
    c.m.GetQuaternion(q0, q);
    EXPECT_EQ(q0, c.q0) << c.name;
    EXPECT_TRUE(q == Orvo3Vector(c.qx, c.qy, c.qz))
        << c.name << ": (" << q.GetX() << ", " << q.GetY() << ", " << q.GetZ() << ")";
  }
}

// --- Axis-angle
// ------------------------------------------------------------------------------------

TEST(Orvo3x3Matrix, AxisAngleExamples) {
  const Orvo3x3Matrix r = AxisAngle(kZ, kPi / 2);
  EXPECT_TRUE(NearVector(r * kX, kY, 1e-16));
  EXPECT_TRUE(NearVector(AxisAngle(kX, kPi / 2) * kY, kZ, 1e-16));
  EXPECT_TRUE(NearVector(AxisAngle(kY, kPi / 2) * kZ, kX, 1e-16));
  EXPECT_TRUE(AxisAngle(kZ, 0.0) == Orvo3x3Matrix());
  EXPECT_TRUE(Near(AxisAngle(kZ, kPi), Orvo3x3Matrix(-1, 0, 0, 0, -1, 0, 0, 0, 1), 2e-16));
  // A zero axis gives cos(angle) I: no NaN.
  const Orvo3x3Matrix z = AxisAngle(Orvo3Vector(), kPi / 3);
  EXPECT_TRUE(Near(z, Orvo3x3Matrix(0.5), kUlps));
}

TEST(Orvo3x3Matrix, AxisAngleRoundTripsAtEveryAngle) {
  std::mt19937_64 rng(314159);
  for (double angle : kStressAngles) {
    for (int i = 0; i < 200; ++i) {
      const Orvo3Vector axis = RandomUnit(rng);
      const double sign = i % 2 ? -1.0 : 1.0;
      const Orvo3x3Matrix r = AxisAngle(axis, sign * angle);
      ASSERT_TRUE(IsRotation(r, kRotation)) << angle;

      double back;
      Orvo3Vector backAxis;
      AngleAxis(r, back, backAxis);
      // The angle to a few ulps of itself (relative near 0, absolute near pi)...
      EXPECT_NEAR(back, angle, 2 * kUlps * std::fmin(angle, 1.0) + 1e-300) << angle;
      // ... and the matrix rebuilt from the quaternion equals the original.
      if (angle > 0.0) {
        EXPECT_TRUE(NearVector(backAxis, sign * axis, angle < 1e-15 ? 1e-15 : 4 * kUlps)) << angle;
        EXPECT_TRUE(Near(AxisAngle(backAxis, back), r, 4 * kUlps)) << angle;
      }
      // Orthonormalize rebuilds a rotation from its quaternion only when it has drifted.
      Orvo3x3Matrix m = r * (1.0 + 1e-9);
      m.Orthonormalize();
      EXPECT_TRUE(Near(m, r, 4 * kUlps)) << angle;
    }
  }
}

TEST(Orvo3x3Matrix, SmallAnglesKeepTheSymmetricPart) {
  // At 1e-5 rad, 1 - cos carries an error of 2e-6 relative; 2 sin^2(t/2) does not. The
  // symmetric part of the off-diagonal terms shows it: compare with the series of 1 - cos.
  const double t = 1e-5;
  const Orvo3Vector axis = Orvo3Vector(1, 2, 2) / 3.0;
  const Orvo3x3Matrix r = AxisAngle(axis, t);
  const double vers = t * t / 2 - t * t * t * t / 24;
  const double x = axis.GetX(), y = axis.GetY(), z = axis.GetZ();
  EXPECT_NEAR(r(0, 1) + r(1, 0), 2 * vers * x * y, 4e-21);
  EXPECT_NEAR(r(1, 2) + r(2, 1), 2 * vers * y * z, 4e-21);
  EXPECT_NEAR(r(0, 0) - 1.0, -vers * (y * y + z * z), 2e-16);
}

// --- Euler angles --------------------------------------------------------------------------------

TEST(Orvo3x3Matrix, EulerSetRotationIsRxRyRz) {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(-kPi, kPi);
  for (int i = 0; i < 500; ++i) {
    const double a = u(rng), b = u(rng), c = u(rng);
    Orvo3x3Matrix m;
    m.SetRotation(a, b, c);
    EXPECT_TRUE(Near(m, AxisAngle(kX, a) * AxisAngle(kY, b) * AxisAngle(kZ, c), 4 * kUlps));
    EXPECT_TRUE(IsRotation(m, kRotation));
  }
  Orvo3x3Matrix m;
  m.SetRotation(0.3, -0.2, 1.1);
  EXPECT_DOUBLE_EQ(m(0, 2), std::sin(-0.2));
  EXPECT_DOUBLE_EQ(m(1, 2), -std::cos(-0.2) * std::sin(0.3));
}

TEST(Orvo3x3Matrix, EulerAnglesAreRzRxRy) {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> u(-kPi, kPi), h(-kPi / 2, kPi / 2);
  for (int i = 0; i < 1000; ++i) {
    const double a = u(rng), b = h(rng), c = u(rng);
    const Orvo3x3Matrix m = AxisAngle(kZ, a) * AxisAngle(kX, b) * AxisAngle(kY, c);
    double a2, b2, c2;
    m.GetEulerAngles(a2, b2, c2);
    EXPECT_NEAR(a2, a, 8 * kUlps);
    EXPECT_NEAR(b2, b, 4 * kUlps);
    EXPECT_NEAR(c2, c, 8 * kUlps);
  }
  // Not the order of SetRotation(a, b, c).
  Orvo3x3Matrix m;
  m.SetRotation(0.3, 0.4, 0.5);
  double a, b, c;
  m.GetEulerAngles(a, b, c);
  EXPECT_GT(std::fabs(a - 0.3) + std::fabs(b - 0.4) + std::fabs(c - 0.5), 1e-3);
}

TEST(Orvo3x3Matrix, EulerAnglesNearAndAtTheSingularPoint) {
  for (double gap : {1e-4, 1e-8, 1e-12, 1e-14, 0.0}) {
    for (double sign : {1.0, -1.0}) {
      const double b = sign * (kPi / 2 - gap);
      const Orvo3x3Matrix m = AxisAngle(kZ, 0.7) * AxisAngle(kX, b) * AxisAngle(kY, -0.4);
      double a2, b2, c2;
      m.GetEulerAngles(a2, b2, c2);
      // b itself to full precision (asin of m21 would lose half of its digits here)...
      EXPECT_NEAR(b2, b, 4 * kUlps) << gap;
      // ... and the angles rebuild the matrix (a and c alone are ill-conditioned there).
      const Orvo3x3Matrix back = AxisAngle(kZ, a2) * AxisAngle(kX, b2) * AxisAngle(kY, c2);
      EXPECT_TRUE(Near(back, m, 8 * kUlps)) << gap;
    }
  }
  // Exactly singular: c = 0 and a carries a + c (b = pi/2) or a - c (b = -pi/2).
  const Orvo3x3Matrix up(std::cos(0.9), 0, std::sin(0.9), std::sin(0.9), 0, -std::cos(0.9), 0, 1,
                         0);
  double a, b, c;
  up.GetEulerAngles(a, b, c);
  EXPECT_EQ(b, kPi / 2);
  EXPECT_EQ(c, 0.0);
  EXPECT_DOUBLE_EQ(a, 0.9);
  const Orvo3x3Matrix down(std::cos(0.9), 0, -std::sin(0.9), std::sin(0.9), 0, std::cos(0.9), 0, -1,
                           0);
  down.GetEulerAngles(a, b, c);
  EXPECT_EQ(b, -kPi / 2);
  EXPECT_EQ(c, 0.0);
  EXPECT_DOUBLE_EQ(a, 0.9);
  EXPECT_TRUE(Near(AxisAngle(kZ, a) * AxisAngle(kX, b), down, 4 * kUlps));
  // Degenerate input gives numbers, not NaN.
  Orvo3x3Matrix(0.0).GetEulerAngles(a, b, c);
  EXPECT_FALSE(std::isnan(a) || std::isnan(b) || std::isnan(c));
}

// --- Rotations from vectors --------------------------------------------------------------------

TEST(Orvo3x3Matrix, RotationAboutAxisFromUTowardsV) {
  Orvo3x3Matrix m;
  // Only the projections on the plane normal to the axis count; lengths do not.
  m.SetRotation(Orvo3Vector(2, 0, 5), Orvo3Vector(0, 3, -1), kZ);
  EXPECT_TRUE(Near(m, AxisAngle(kZ, kPi / 2), kUlps));
  m.SetRotation(Orvo3Vector(1, 0, 0), Orvo3Vector(1, -1, 0), kZ);
  EXPECT_TRUE(Near(m, AxisAngle(kZ, -kPi / 4), kUlps));

  std::mt19937_64 rng(3);
  for (double angle : kStressAngles) {
    const Orvo3Vector axis = RandomUnit(rng);
    const Orvo3Vector u = 3.0 * axis.GetOrthogonalVector() + 0.5 * axis;
    const Orvo3Vector v = 0.25 * (AxisAngle(axis, angle) * u) - 2.0 * axis;
    m.SetRotation(u, v, axis);
    EXPECT_TRUE(Near(m, AxisAngle(axis, angle), 4 * kUlps)) << angle;
  }

  // u along the axis: no angle is defined; reported, matrix unchanged.
  TraceAsserts trace;
  TraceCapture out;
  m = Orvo3x3Matrix(7.0);
  m.SetRotation(kZ, kX, kZ);
  EXPECT_TRUE(m == Orvo3x3Matrix(7.0));
  EXPECT_NE(out.Text().find("Assertion failed: "), std::string::npos);
}

TEST(Orvo3x3Matrix, TwoVectorRotation) {
  Orvo3x3Matrix m(3.0);
  m.SetRotation(Orvo3Vector(1, 2, 3), Orvo3Vector(2, 4, 6));
  EXPECT_TRUE(m == Orvo3x3Matrix());  // same direction
  m.SetRotation(kX, -kX);             // opposite: half turn about (0, 1, 0)
  EXPECT_TRUE(Near(m, Orvo3x3Matrix(-1, 0, 0, 0, 1, 0, 0, 0, -1), 0.0));
  m.SetRotation(Orvo3Vector(), kX);  // a zero vector: the identity
  EXPECT_TRUE(m == Orvo3x3Matrix());
  m.SetRotation(kX, Orvo3Vector(1, 1e-13, 0));  // cross product below 1e-12: parallel
  EXPECT_TRUE(m == Orvo3x3Matrix());

  std::mt19937_64 rng(4);
  for (double angle : kStressAngles) {
    for (int i = 0; i < 50; ++i) {
      const Orvo3Vector u = RandomUnit(rng);
      const Orvo3Vector axis = u.GetOrthogonalVector(RandomUnit(rng), 1e-3);
      const Orvo3Vector v = AxisAngle(axis, angle) * u;
      m.SetRotation(2.0 * u, 5.0 * v);
      ASSERT_TRUE(IsRotation(m, kRotation)) << angle;
      EXPECT_TRUE(NearVector(m * u, v, 4 * kUlps)) << angle;
      if (angle >= 1e-12 && angle <= 3.0) {  // near 0 or pi the axis is ill-conditioned
        EXPECT_TRUE(Near(m, AxisAngle(axis, angle), 4 * kUlps)) << angle;
      }
    }
  }
}

TEST(Orvo3x3Matrix, FourVectorRotation) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 500; ++i) {
    const Orvo3Vector a = RandomUnit(rng), b = RandomUnit(rng) * 3.0;
    const Orvo3x3Matrix r = AxisAngle(RandomUnit(rng), kPi * (i % 50) / 49.0);
    const Orvo3Vector c = r * a;
    const Orvo3Vector d = 0.5 * (r * b) + 2.0 * c;  // same plane, other lengths
    Orvo3x3Matrix m;
    m.SetRotation(a, b, c, d);
    ASSERT_TRUE(IsRotation(m, kRotation));
    EXPECT_TRUE(Near(m, r, 8 * kUlps)) << i;
  }

  // b nearly along a: the orthogonal part is re-orthogonalised, the frame stays orthonormal.
  const Orvo3Vector a = kX, b(1, 1e-5, 0), c = kY, d(-1e-5, 1, 1e-5);
  Orvo3x3Matrix m;
  m.SetRotation(a, b, c, d);
  EXPECT_TRUE(IsRotation(m, kRotation));
  EXPECT_TRUE(NearVector(m * a, c, kUlps));
  EXPECT_TRUE(NearVector(m * kY, Orvo3Vector(-1, 0, 1) / std::sqrt(2.0), kUlps));

  // b along a: falls back to the two-vector rotation of a onto c.
  Orvo3x3Matrix fallback;
  fallback.SetRotation(kX, kY);
  m.SetRotation(kX, kX * 2.0, kY, kZ);
  EXPECT_TRUE(m == fallback);
  m.SetRotation(kX, kZ, kY, kY * -1.0);
  EXPECT_TRUE(m == fallback);
}

// --- Text form ---------------------------------------------------------------------------------

TEST(Orvo3x3Matrix, Write) {
  TraceCapture out;
  Orvo3x3Matrix(1, 0.1, -2.5, 0, 1, 0, 1e-20, 0, 1).Write("R");
  EXPECT_EQ(out.Text(),
            "R\n"
            "  [[1, 0.100000000000000006, -2.5],\n"
            "   [0, 1, 0],\n"
            "   [9.99999999999999945e-21, 0, 1]]\n");
}
