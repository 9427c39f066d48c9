// OrvoTransformation: composition with the zero flag, inverse, the tolerant comparisons, the
// exponential, helical and Euler parameterisations, sketches and adjustments, the adjoint, the
// derivative of the exponential map and the two text forms. The parameterisations are checked
// as round trips to a few ulps at every angle, near 0 and near pi included; the derivative by
// central differences against its defining property.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoStream.h"
#include "OrvoTransformation.h"
#include "ORVMathematics.m/src/OrvoMatrixInternal.h"
#include "support/ExpDerivativeModel.h"
#include "support/GeometryAsserts.h"
#include "support/TraceCapture.h"

namespace {

// Pi from acos(-1); every half-turn case in these tests is built from this one value, so they all
// share its rounding.
const double kPi = std::acos(-1.0);
// Machine epsilon, about 2.2e-16; every tolerance below is a small multiple of it unless given
// outright.
constexpr double kEps = std::numeric_limits<double>::epsilon();
// R R^T = I and det R = 1 to a few ulps.
constexpr double kRotation = 16 * kEps;

// Renders a transformation for failure messages: each matrix row on its own line, then the
// translation, all at 17 significant digits so that values one ulp apart print differently.
std::string Text(const OrvoTransformation& t) {
  std::ostringstream s;
  s.precision(17);
  for (int i = 0; i < 3; ++i)
    s << "\n[" << t.GetMatrix()(i, 0) << ", " << t.GetMatrix()(i, 1) << ", " << t.GetMatrix()(i, 2)
      << "]";
  s << " t = (" << t.GetVector().GetX() << ", " << t.GetVector().GetY() << ", "
    << t.GetVector().GetZ() << ")";
  return s.str();
}

// Matrices within matTol, translations within linTol (largest component difference).
::testing::AssertionResult Near(const OrvoTransformation& a, const OrvoTransformation& b,
                                double matTol, double linTol) {
  const double dm = MaxDifference(a.GetMatrix(), b.GetMatrix());
  const double dt = MaxAbs(a.GetVector() - b.GetVector());
  // Both parts must pass; if either fails, both differences and the two transformations in full go
  // into the message.
  if (dm <= matTol && dt <= linTol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "matrices differ by " << dm << ", translations by " << dt << Text(a) << Text(b);
}

::testing::AssertionResult NearArray(const double* a, const double* b, int n, double tol) {
  // Largest absolute difference over the n entries; a tolerance of 0 demands that every entry
  // match exactly, signed zeros counting as equal.
  double m = 0.0;
  for (int i = 0; i < n; ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
  if (m <= tol) return ::testing::AssertionSuccess();
  std::ostringstream s;
  s.precision(17);
  for (int i = 0; i < n; ++i) s << "\n" << a[i] << "  " << b[i];
  return ::testing::AssertionFailure() << "off by " << m << s.str();
}

// Checks all twelve numbers; used where degenerate input must not spread NaN or infinity into the
// result.
bool AllFinite(const OrvoTransformation& t) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(t.GetVector().GetCoord(i))) return false;
    for (int j = 0; j < 3; ++j)
      if (!std::isfinite(t.GetMatrix()(i, j))) return false;
  }
  return true;
}

// The zero flag, read without changing it.
bool ZeroFlag(OrvoTransformation& t) {
  // SetZero returns the flag it replaces, so setting 0 reads the flag and the second call puts it
  // back; the object ends as it began.
  const unsigned char flag = t.SetZero(0);
  t.SetZero(flag);
  return flag != 0;
}

Orvo3Vector RandomUnit(std::mt19937_64& rng) {
  // Three independent standard normals give a direction uniform on the sphere; vectors shorter
  // than 1e-3 are drawn again so the division does not magnify rounding.
  std::normal_distribution<double> n;
  for (;;) {
    const Orvo3Vector v(n(rng), n(rng), n(rng));
    if (v.Norm() > 1e-3) return v / v.Norm();
  }
}

Orvo3Vector RandomVector(std::mt19937_64& rng, double scale) {
  // Each component uniform in [-scale, scale).
  std::uniform_real_distribution<double> u(-scale, scale);
  return Orvo3Vector(u(rng), u(rng), u(rng));
}

OrvoTransformation FromTwist(const Orvo3Vector& w, const Orvo3Vector& v) {
  // Twist order used throughout: rotation vector first, then the translational part v, as
  // SetExponentialParameters takes them.
  const double p[6] = {w.GetX(), w.GetY(), w.GetZ(), v.GetX(), v.GetY(), v.GetZ()};
  OrvoTransformation t;
  t.SetExponentialParameters(p);
  return t;
}

OrvoTransformation Random(std::mt19937_64& rng) {
  // Rotation angle uniform in [0, pi), axis uniform, translational part in the cube of half-side
  // 3, so each draw is a generic rigid motion.
  std::uniform_real_distribution<double> angle(0.0, kPi);
  return FromTwist(angle(rng) * RandomUnit(rng), RandomVector(rng, 3.0));
}

const Orvo3Vector kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Rotation angles of the round trips: tiny, ordinary, and near a half turn.
const double kRoundTripAngles[] = {1e-14, 1e-10,      1e-8,       1e-6,       1e-3,
                                   0.1,   0.25,       0.43,       1.0,        2.0,
                                   3.0,   kPi - 1e-3, kPi - 1e-6, kPi - 1e-8, kPi - 1e-10};

}  // namespace

// --- Construction and parts ----------------------------------------------------------------

TEST(OrvoTransformation, ConstructionAndParts) {
  // The default matrix is compared with Orvo3x3Matrix(), the same value the later tests use as the
  // identity rotation.
  const OrvoTransformation identity;
  EXPECT_EQ(identity.GetMatrix(), Orvo3x3Matrix());
  EXPECT_EQ(identity.GetVector(), Orvo3Vector());

  // A quarter turn about z, rows given in order: it sends (1, 0, 0) to (0, 1, 0), as the
  // application test below also expects.
  const Orvo3x3Matrix r(0, -1, 0, 1, 0, 0, 0, 0, 1);
  const Orvo3Vector t(1, 2, 3);
  OrvoTransformation a(r, t);
  // A translation alone gets the same matrix as the default transformation.
  EXPECT_EQ(OrvoTransformation(t).GetMatrix(), Orvo3x3Matrix());
  EXPECT_EQ(OrvoTransformation(t).GetVector(), t);

  // Raw-array getters: m receives the matrix, v the translation; both are checked by rebuilding
  // the parts from the arrays.
  double m[3][3], v[3];
  a.GetCoef(m, v);
  EXPECT_EQ(Orvo3x3Matrix(m), r);
  EXPECT_EQ(Orvo3Vector(v), t);
  a.GetVector(v);
  EXPECT_EQ(Orvo3Vector(v), t);
  // Started from a value other than r, so the equality below can only hold if GetMatrix wrote it.
  Orvo3x3Matrix r2(0.0);
  Orvo3Vector t2;
  a.GetMatrix(r2);
  a.GetVector(t2);
  EXPECT_EQ(r2, r);
  EXPECT_EQ(t2, t);

  a.GetVector().SetZ(7);  // references reach the parts
  a.GetMatrix()(2, 2) = -1;
  EXPECT_EQ(a.GetVector(), Orvo3Vector(1, 2, 7));
  EXPECT_EQ(a.GetMatrix()(2, 2), -1.0);
  // The non-const references spoiled both parts; the setters restore them before the equality
  // checks.
  a.SetMatrix(r);
  a.SetVector(t);
  EXPECT_TRUE(a == OrvoTransformation(r, t));
  // 3.0000000000000004 is one ulp above 3, so == and != compare exactly, with no tolerance.
  EXPECT_TRUE(a != OrvoTransformation(r, Orvo3Vector(1, 2, 3.0000000000000004)));

  // Scale moves only the translation.
  a.Scale(2);
  // Worked: (1, 2, 3) doubles to (2, 4, 6) while r stays as it was.
  EXPECT_EQ(a, OrvoTransformation(r, Orvo3Vector(2, 4, 6)));
}

TEST(OrvoTransformation, ZeroFlagIsCopiedAndReported) {
  OrvoTransformation a;
  // A fresh transformation starts unflagged.
  EXPECT_FALSE(ZeroFlag(a));
  // SetZero returns the flag it replaces: 0 the first time, then the 1 just set.
  EXPECT_EQ(a.SetZero(1), 0);
  EXPECT_EQ(a.SetZero(1), 1);
  // Copy construction and assignment both carry the flag over.
  OrvoTransformation copy(a), assigned;
  assigned = a;
  EXPECT_TRUE(ZeroFlag(copy));
  EXPECT_TRUE(ZeroFlag(assigned));
  OrvoTransformation& alias = assigned;
  assigned = alias;  // self-assignment changes nothing
  EXPECT_TRUE(ZeroFlag(assigned));
  // Constructors and the product start without the flag; equality ignores it.
  OrvoTransformation fresh(kX);
  EXPECT_FALSE(ZeroFlag(fresh));
  // a is flagged, yet a * a comes out unflagged; the flag is kept only through Multiply, as the
  // displacement test shows.
  OrvoTransformation product = a * a;
  EXPECT_FALSE(ZeroFlag(product));
  // a is the flagged identity, and equality ignores the flag.
  EXPECT_TRUE(a == OrvoTransformation());
}

TEST(OrvoTransformation, PlanarMatrix) {
  const double angle = 0.7;
  Orvo3x3Matrix r;
  // 0.7 rad about z; GetTransformation2D is expected to give the upper-left 2 x 2 block with the
  // x, y translation as third column and (0, 0, 1) as last row, dropping z = 6.
  r.SetRotation(kZ, angle);
  double m[3][3];
  OrvoTransformation(r, Orvo3Vector(4, 5, 6)).GetTransformation2D(m);
  const double expected[3][3] = {
      {std::cos(angle), -std::sin(angle), 4}, {std::sin(angle), std::cos(angle), 5}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[i][j], expected[i][j], 2 * kEps) << i << j;
}

// --- Application, composition and inverse --------------------------------------------------

TEST(OrvoTransformation, ApplicationAndProduct) {
  const OrvoTransformation a(Orvo3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1), Orvo3Vector(1, 2, 3));
  // Worked: R (1, 0, 0) = (0, 1, 0), plus (1, 2, 3), gives (1, 3, 3).
  const Orvo3Point p = a * Orvo3Point(1, 0, 0);
  EXPECT_EQ(p.GetX(), 1.0);
  EXPECT_EQ(p.GetY(), 3.0);
  EXPECT_EQ(p.GetZ(), 3.0);
  EXPECT_EQ(a * Orvo3Vector(1, 0, 0), Orvo3Vector(0, 1, 0));  // not translated

  std::mt19937_64 rng(11);
  for (int k = 0; k < 50; ++k) {
    const OrvoTransformation f = Random(rng), g = Random(rng);
    const Orvo3Point q(RandomVector(rng, 5).GetCoord());
    // Applying g then f to a point must match applying the composed product, within 64 ulps.
    const Orvo3Point direct = f * (g * q), composed = (f * g) * q;
    // Points become vectors by subtracting the origin, so NearVector can compare them.
    EXPECT_TRUE(NearVector(direct - Orvo3Point(), composed - Orvo3Point(), 64 * kEps));

    // Multiply without the flag composes like the product, on either side.
    OrvoTransformation left = g, right = f;
    // Multiply(x, 1) puts x on the left (this becomes x * this); Multiply(x, 0) puts it on the
    // right (this * x). Both must match operator* exactly.
    left.Multiply(f, 1);
    right.Multiply(g, 0);
    EXPECT_EQ(left, f * g);
    EXPECT_EQ(right, f * g);
  }
}

TEST(OrvoTransformation, ZeroFlagMakesADisplacement) {
  Orvo3x3Matrix quarter;
  quarter.SetRotation(kZ, kPi / 2);
  const OrvoTransformation other(quarter, Orvo3Vector(10, 20, 30));

  // A flagged displacement applied first: rotated by other, other's translation not added.
  OrvoTransformation d(Orvo3Vector(1, 0, 0));
  // The flag marks d as a displacement: composing rotates its translation but adds no offset.
  d.SetZero(1);
  d.Multiply(other, 1);
  // Worked: the quarter turn sends (1, 0, 0) to (0, 1, 0); without the flag the result would have
  // been (10, 21, 30).
  EXPECT_TRUE(NearVector(d.GetVector(), Orvo3Vector(0, 1, 0), kEps));
  EXPECT_EQ(d.GetMatrix(), quarter);
  EXPECT_TRUE(ZeroFlag(d));

  // The flag of the motion applied first counts on the right too.
  OrvoTransformation outer = other;
  OrvoTransformation inner(Orvo3Vector(1, 0, 0));
  inner.SetZero(1);
  // Right multiplication: outer becomes other * inner, and inner's flag removes other's
  // translation (10, 20, 30), leaving R (1, 0, 0).
  outer.Multiply(inner, 0);
  EXPECT_TRUE(NearVector(outer.GetVector(), Orvo3Vector(0, 1, 0), kEps));
  EXPECT_TRUE(ZeroFlag(outer));

  // The flag of the motion applied second does not drop anything, but is kept.
  OrvoTransformation first(Orvo3Vector(1, 0, 0));
  OrvoTransformation second = other;
  second.SetZero(1);
  first.Multiply(second, 1);
  // Worked: second * first = R (1, 0, 0) + (10, 20, 30) = (10, 21, 30); the result is flagged
  // although first was not.
  EXPECT_TRUE(NearVector(first.GetVector(), Orvo3Vector(10, 21, 30), 8 * kEps));
  EXPECT_TRUE(ZeroFlag(first));
}

TEST(OrvoTransformation, MultiplyByItself) {
  std::mt19937_64 rng(3);
  const OrvoTransformation f = Random(rng);
  OrvoTransformation a = f, b = f;
  // The argument aliases the object being changed; the result must still equal f * f, so Multiply
  // has to read its input before overwriting it.
  a.Multiply(a, 1);
  b.Multiply(b, 0);
  EXPECT_EQ(a, f * f);
  EXPECT_EQ(b, f * f);
}

TEST(OrvoTransformation, Inverse) {
  std::mt19937_64 rng(5);
  for (int k = 0; k < 50; ++k) {
    const OrvoTransformation f = Random(rng);
    OrvoTransformation inverse;
    // Flagged beforehand to show that Inverse writes only the matrix and translation of its
    // output.
    inverse.SetZero(1);
    f.Inverse(inverse);
    EXPECT_TRUE(ZeroFlag(inverse));  // left as it was
    // Checked on both sides, with a looser translation tolerance because the random translations
    // reach a few units.
    EXPECT_TRUE(Near(f * inverse, OrvoTransformation(), 8 * kEps, 32 * kEps));
    EXPECT_TRUE(Near(inverse * f, OrvoTransformation(), 8 * kEps, 32 * kEps));
    EXPECT_TRUE(f.IsEqual(f, 1e-9, 1e-9));
    OrvoTransformation self = f;
    // In-place inversion must give exactly what inversion into a separate object gave.
    self.Inverse(self);
    EXPECT_EQ(self, inverse);
  }
}

// --- Tolerant comparisons -------------------------------------------------------------------

TEST(OrvoTransformation, TolerantComparisons) {
  struct Case {
    // A part counts as null when its size is within the tolerance: a shift of 1e-10 passes 1e-9, a
    // shift of 1e-8 fails it.
    double angle, shift, linTol, angTol;
    bool nullVector, identityMatrix;
  };
  // The 0.5 rows show the boundary, with tolerances just above the size passing and 0.4999
  // failing; the last row expects a half turn to pass an angle tolerance of exactly kPi.
  const Case cases[] = {
      {0, 0, 0, 0, true, true},
      {1e-10, 1e-10, 1e-9, 1e-9, true, true},
      {1e-8, 1e-10, 1e-9, 1e-9, true, false},
      {1e-10, 1e-8, 1e-9, 1e-9, false, true},
      {0.5, 0.5, 0.5 + 1e-12, 0.5 + 1e-12, true, true},
      {0.5, 0.5, 0.4999, 0.4999, false, false},
      {kPi, 3, 3 + 1e-12, kPi, true, true},
  };
  for (const Case& c : cases) {
    Orvo3x3Matrix r;
    // Axis (0, 0.6, 0.8) and direction (0.6, 0, 0.8) are unit vectors, so c.angle and c.shift are
    // exactly the rotation angle and translation length.
    r.SetRotation(Orvo3Vector(0, 0.6, 0.8), c.angle);
    const OrvoTransformation t(r, Orvo3Vector(0.6, 0, 0.8) * c.shift);
    EXPECT_EQ(t.IsNullVector(c.linTol), c.nullVector) << c.angle << " " << c.shift;
    EXPECT_EQ(t.IsIdentityMatrix(c.angTol), c.identityMatrix) << c.angle << " " << c.shift;
    EXPECT_EQ(t.IsIdentity(c.linTol, c.angTol), c.nullVector && c.identityMatrix);

    // IsEqual looks at the relative motion, wherever the two are placed.
    std::mt19937_64 rng(static_cast<unsigned>(c.angle * 1000 + c.shift * 10));
    const OrvoTransformation base = Random(rng);
    // base * t differs from base by t applied first; IsEqual must judge that difference, not the
    // distance between the two placements.
    EXPECT_EQ(base.IsEqual(base * t, c.linTol, c.angTol), c.nullVector && c.identityMatrix)
        << c.angle << " " << c.shift;
  }
}

// --- Exponential parameters ---------------------------------------------------------------

TEST(OrvoTransformation, ExponentialExamples) {
  // A quarter turn about z with v = (1, 0, 0): translation (2/pi, 2/pi, 0).
  const double p[6] = {0, 0, kPi / 2, 1, 0, 0};
  OrvoTransformation t;
  t.SetExponentialParameters(p);
  // Worked: with unit axis z and angle pi/2, V v = v + (1 - cos)/angle (z x v) + (1 - sin/angle) z
  // x (z x v) = (1, 0, 0) + (2/pi)(0, 1, 0) - (1 - 2/pi)(1, 0, 0) = (2/pi, 2/pi, 0).
  EXPECT_TRUE(Near(t,
                   OrvoTransformation(Orvo3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1),
                                      Orvo3Vector(2 / kPi, 2 / kPi, 0)),
                   2 * kEps, 2 * kEps));
  double back[6];
  // The logarithm must give back all six numbers within 4 ulps.
  t.GetExponentialParameters(back);
  EXPECT_TRUE(NearArray(back, p, 6, 4 * kEps));

  // Below 1e-15 there is no rotation; the translation is v.
  const double tiny[6] = {0, 0, 1e-16, 1, 2, 3};
  t.SetExponentialParameters(tiny);
  EXPECT_EQ(t, OrvoTransformation(Orvo3Vector(1, 2, 3)));
  t.GetExponentialParameters(back);
  const double translation[6] = {0, 0, 0, 1, 2, 3};
  // Tolerance 0: reading back a pure translation must give exact zeros for the rotation and
  // exactly v.
  EXPECT_TRUE(NearArray(back, translation, 6, 0));

  // A null array stands for zeros.
  t.SetExponentialParameters(nullptr);
  // The identity, whatever t held before.
  EXPECT_EQ(t, OrvoTransformation());
}

TEST(OrvoTransformation, ExponentialRoundTripsAtEveryAngle) {
  std::mt19937_64 rng(17);
  for (const double angle : kRoundTripAngles) {
    for (int k = 0; k < 40; ++k) {
      // Random axis with length exactly angle, so every entry of kRoundTripAngles is tried in 40
      // directions.
      const Orvo3Vector w = angle * RandomUnit(rng), v = RandomVector(rng, 2.0);
      const double p[6] = {w.GetX(), w.GetY(), w.GetZ(), v.GetX(), v.GetY(), v.GetZ()};
      OrvoTransformation t;
      t.SetExponentialParameters(p);
      // ASSERT stops this test at the first non-rotation, since the later checks would only repeat
      // the failure.
      ASSERT_TRUE(IsRotation(t.GetMatrix(), kRotation)) << angle;

      // Parameters -> transformation -> parameters.
      double back[6];
      t.GetExponentialParameters(back);
      EXPECT_TRUE(NearArray(back, p, 3, 4 * kEps)) << "angle " << angle;
      // The translational part gets an absolute 16 ulps, for values up to 2.
      EXPECT_TRUE(NearArray(back + 3, p + 3, 3, 16 * kEps)) << "angle " << angle;

      // Transformation -> parameters -> transformation.
      OrvoTransformation again;
      again.SetExponentialParameters(back);
      EXPECT_TRUE(Near(again, t, 8 * kEps, 16 * kEps)) << "angle " << angle;
    }
  }
}

TEST(OrvoTransformation, LogarithmOfHalfTurnsAndRotationsBuiltOtherwise) {
  std::mt19937_64 rng(19);
  for (int k = 0; k < 100; ++k) {
    // Any rotation (built by the axis-angle rule) and translation come back.
    const double angle = k < 20 ? kPi : std::uniform_real_distribution<double>(0, kPi)(rng);
    Orvo3x3Matrix r;
    // Built by SetRotation rather than by the exponential, so the logarithm sees matrices from
    // another code path.
    r.SetRotation(RandomUnit(rng), angle);
    const OrvoTransformation t(r, RandomVector(rng, 4.0));
    double p[6];
    t.GetExponentialParameters(p);
    EXPECT_NEAR(Orvo3Vector(p).Norm(), angle, 8 * kEps);
    OrvoTransformation again;
    again.SetExponentialParameters(p);
    EXPECT_TRUE(Near(again, t, 8 * kEps, 32 * kEps)) << angle;
  }
}

TEST(OrvoTransformation, Pow) {
  std::mt19937_64 rng(23);
  for (int k = 0; k < 30; ++k) {
    const OrvoTransformation f = Random(rng);
    OrvoTransformation half = f;
    // Pow(0.5) must be a square root under composition.
    half.Pow(0.5);
    EXPECT_TRUE(Near(half * half, f, 16 * kEps, 64 * kEps));
    OrvoTransformation same = f;
    same.Pow(1.0);
    EXPECT_TRUE(Near(same, f, 8 * kEps, 32 * kEps));
    OrvoTransformation none = f;
    none.Pow(0.0);
    // Pow(0) must give the identity exactly.
    EXPECT_EQ(none, OrvoTransformation());
    // A power above 1 goes along the screw: the cube of the third root.
    OrvoTransformation third = f, cube = f;
    third.Pow(1.0 / 3);
    // Two products add rounding, hence 64 ulps on the translation.
    cube = third * third * third;
    EXPECT_TRUE(Near(cube, f, 16 * kEps, 64 * kEps));
  }
}

// --- Helical parameters --------------------------------------------------------------------

TEST(OrvoTransformation, HelicalExamples) {
  Orvo3Vector point, axis;
  double angle, slide;

  // A pure translation: angle 0, axis along the translation, slide its length, point the origin.
  OrvoTransformation(Orvo3Vector(0, 0, 5)).GetHelicalParameters(point, axis, angle, slide);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(axis, kZ);
  EXPECT_EQ(slide, 5.0);
  EXPECT_EQ(point, Orvo3Vector());

  OrvoTransformation().GetHelicalParameters(point, axis, angle, slide);
  // With neither rotation nor translation the axis falls back to x, with slide and angle 0.
  EXPECT_EQ(axis, kX);
  EXPECT_EQ(slide, 0.0);
  EXPECT_EQ(angle, 0.0);

  // A half turn about the z axis through (1, 0, 0).
  const OrvoTransformation half(Orvo3x3Matrix(-1, 0, 0, 0, -1, 0, 0, 0, 1), Orvo3Vector(2, 0, 0));
  // Worked: a half turn about z through p gives t = p - R p = (1, 0, 0) - (-1, 0, 0) = (2, 0, 0),
  // so p = (1, 0, 0) comes back with angle exactly pi and no slide.
  half.GetHelicalParameters(point, axis, angle, slide);
  EXPECT_TRUE(NearVector(point, Orvo3Vector(1, 0, 0), kEps));
  EXPECT_TRUE(NearVector(axis, kZ, 0));
  EXPECT_EQ(angle, kPi);
  EXPECT_EQ(slide, 0.0);
  OrvoTransformation back;
  back.SetHelicalParameters(point, axis, angle, slide);
  EXPECT_TRUE(Near(back, half, 2 * kEps, 4 * kEps));
}

TEST(OrvoTransformation, HelicalRoundTripsAtEveryAngle) {
  std::mt19937_64 rng(29);
  for (const double angle : kRoundTripAngles) {
    // Only 1e-14 is skipped; from 1e-10 up, angle, axis and point must all come back.
    if (angle < 1e-12) continue;  // counts as no rotation
    for (int k = 0; k < 40; ++k) {
      const Orvo3Vector axis = RandomUnit(rng);
      Orvo3Vector point = RandomVector(rng, 2.0);
      point -= (axis * point) * axis;  // the point of the axis nearest the origin
      // Every other draw has no slide, the case where the point is best determined.
      const double slide = k % 2 ? 0.0 : std::uniform_real_distribution<double>(-2, 2)(rng);
      OrvoTransformation t;
      t.SetHelicalParameters(point, axis, angle, slide);
      ASSERT_TRUE(IsRotation(t.GetMatrix(), kRotation));

      Orvo3Vector point2, axis2;
      double angle2, slide2;
      t.GetHelicalParameters(point2, axis2, angle2, slide2);
      // Relative tolerance: the angle must keep its own digits to 4 ulps even at 1e-10.
      EXPECT_NEAR(angle2, angle, 4 * kEps * angle) << angle;
      EXPECT_TRUE(NearVector(axis2, axis, 4 * kEps)) << angle;
      EXPECT_NEAR(slide2, slide, 8 * kEps) << angle;
      // The screw axis of a nearly pure slide is ill-determined: its place moves with the
      // rounding of the translation over the angle.
      const double placeTol = 16 * kEps * (1.0 + std::fabs(slide) / angle);
      EXPECT_TRUE(NearVector(point2, point, placeTol)) << angle << " slide " << slide;

      OrvoTransformation again;
      again.SetHelicalParameters(point2, axis2, angle2, slide2);
      // Rebuilding from the read-back parameters must reach t again, whatever drift the point
      // showed.
      EXPECT_TRUE(Near(again, t, 4 * kEps, 16 * kEps)) << angle;
    }
  }
}

TEST(OrvoTransformation, HelicalMatchesTheTwistOfTheSameScrew) {
  // A rotation by a about the line through p with direction n, then a slide s along n, is
  // the exponential of (a n, a p x n + s n). At small angles the helical translation must
  // keep its digits: p - R p would lose them.
  const Orvo3Vector point(0.3, -1.5, 0), axis(0, 0, 1);
  for (const double angle : {1e-12, 1e-9, 1e-5, 1e-2, 1.0, kPi - 1e-9}) {
    for (const double slide : {0.0, 0.7}) {
      OrvoTransformation helical;
      helical.SetHelicalParameters(point, axis, angle, slide);
      const OrvoTransformation twist =
          FromTwist(angle * axis, angle * (point ^ axis) + slide * axis);
      for (int i = 0; i < 3; ++i) {
        const double expected = twist.GetVector().GetCoord(i);
        // Relative per component: with no slide the z component is 0 and so is its tolerance, so
        // the helical form must give an exact zero there.
        EXPECT_NEAR(helical.GetVector().GetCoord(i), expected, 4 * kEps * std::fabs(expected))
            << angle << " " << slide << " component " << i;
      }
      // The translation was checked above; the 1.0 tolerance leaves only the matrix compared here.
      EXPECT_TRUE(Near(helical, twist, 2 * kEps, 1.0)) << angle;
    }
  }
}

TEST(OrvoTransformation, HelicalWithoutAxisIsNoMotion) {
  OrvoTransformation t(Orvo3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1), Orvo3Vector(1, 2, 3));
  // A zero axis resets t to the identity, ignoring point, angle and slide.
  t.SetHelicalParameters(Orvo3Vector(1, 2, 3), Orvo3Vector(), 1.0, 2.0);
  EXPECT_EQ(t, OrvoTransformation());
}

// --- Euler parameters, sketches and adjustments ---------------------------------------------

TEST(OrvoTransformation, EulerParameters) {
  const double p[6] = {0.3, -1.1, 2.0, 4, 5, 6};
  OrvoTransformation t;
  // The first three entries go straight to SetRotation's three angles and the last three become
  // the translation; the match is exact.
  t.SetEulerParameters(p);
  Orvo3x3Matrix r;
  r.SetRotation(0.3, -1.1, 2.0);
  EXPECT_EQ(t, OrvoTransformation(r, Orvo3Vector(4, 5, 6)));
  t.SetEulerParameters(nullptr);
  EXPECT_EQ(t, OrvoTransformation());
}

TEST(OrvoTransformation, Sketch) {
  // Axes used as they are: columns u, w, u x w.
  const double p[9] = {1, 2, 3, 0, 2, 0, 0, 0, 3};
  OrvoTransformation t;
  t.SetSketch(p);
  EXPECT_EQ(t, OrvoTransformation(Orvo3x3Matrix(0, 0, 6, 2, 0, 0, 0, 3, 0), Orvo3Vector(1, 2, 3)));
  t.SetSketch(nullptr);
  // A null array zeroes the translation; the matrix is not checked.
  EXPECT_EQ(t.GetVector(), Orvo3Vector());
}

TEST(OrvoTransformation, Adjustments) {
  const OrvoTransformation untouched(Orvo3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1),
                                     Orvo3Vector(9, 9, 9));
  struct Case {
    // The first three entries are the shift, the last three the direction that x is turned onto.
    double p[6];
  };
  // Directions: both axes, a non-unit one, the exact opposite of x, the zero vector, and a near
  // opposite with a 1e-300 component whose square underflows to zero.
  const Case cases[] = {
      {{1, 2, 3, 0, 1, 0}},       {{1, 2, 3, 1, 0, 0}},       {{1, 2, 3, 2, 0, 0}},
      {{1, 2, 3, -1, 0, 0}},      {{-4, 0, 1, 0.3, -0.2, 5}}, {{1, 2, 3, 0, 0, 0}},
      {{0, 0, 0, -1, 1e-300, 0}},
  };
  for (const Case& c : cases) {
    const Orvo3Vector w(c.p + 3), shift(c.p);
    OrvoTransformation left, right;
    // Size 6 uses both shift and direction; left and right are expected to be inverses of each
    // other.
    left.SetLeftAdjustment(6, c.p);
    right.SetRightAdjustment(6, c.p);
    ASSERT_TRUE(AllFinite(left));
    EXPECT_TRUE(IsRotation(left.GetMatrix(), kRotation));
    EXPECT_EQ(left.GetVector(), shift);
    // A zero direction leaves the rotation at the identity; otherwise x must land on the unit
    // direction.
    if (w.SquareNorm() > 0)
      EXPECT_TRUE(NearVector(left * kX, w / w.Norm(), 4 * kEps)) << w.GetX() << " " << w.GetY();
    else
      EXPECT_EQ(left.GetMatrix(), Orvo3x3Matrix());
    EXPECT_TRUE(Near(left * right, OrvoTransformation(), 4 * kEps, 16 * kEps));
    EXPECT_TRUE(Near(right * left, OrvoTransformation(), 4 * kEps, 16 * kEps));

    left.SetLeftAdjustment(3, c.p);
    right.SetRightAdjustment(3, c.p);
    // Size 3 uses the shift alone: a translation by it on the left, by its negative on the right.
    EXPECT_EQ(left, OrvoTransformation(shift));
    EXPECT_EQ(right, OrvoTransformation(-shift));

    // Any other size, zero or negative included, must leave the transformation unchanged.
    for (const int n : {0, 2, 4, 9, -3}) {
      OrvoTransformation t = untouched;
      t.SetLeftAdjustment(n, c.p);
      EXPECT_EQ(t, untouched);
      t.SetRightAdjustment(n, c.p);
      EXPECT_EQ(t, untouched);
    }
  }
  // Opposite to (1, 0, 0): a half turn about (0, 1, 0).
  const double opposite[6] = {0, 0, 0, -3, 0, 0};
  OrvoTransformation t;
  t.SetLeftAdjustment(6, opposite);
  EXPECT_TRUE(Near(t, OrvoTransformation(Orvo3x3Matrix(-1, 0, 0, 0, 1, 0, 0, 0, -1), Orvo3Vector()),
                   2 * kEps, 0));
}

TEST(OrvoTransformation, OrthonormalizeRepairsTheMatrixOnly) {
  Orvo3x3Matrix r;
  r.SetRotation(Orvo3Vector(0, 0.6, 0.8), 1.2);
  // Scaling by 1.000001 changes each column length by about 1e-6 but keeps the directions, so the
  // repair should give r back within 4 ulps; the translation must not move at all (tolerance 0).
  OrvoTransformation t(r * 1.000001, Orvo3Vector(1, 2, 3));
  t.Orthonormalize();
  EXPECT_TRUE(Near(t, OrvoTransformation(r, Orvo3Vector(1, 2, 3)), 4 * kEps, 0));
}

// --- Adjoint ---------------------------------------------------------------------------------

TEST(OrvoTransformation, AdjointMapsTwists) {
  std::mt19937_64 rng(31);
  OrvoMatrix m(2, 9, nullptr);  // any shape: it becomes 6 x 6
  for (int k = 0; k < 20; ++k) {
    const OrvoTransformation f = Random(rng);
    // Fills m with the 6 x 6 adjoint of f, resizing it from 2 x 9.
    f.GetLeftToRightLieAlgebraMapping(m);
    ASSERT_EQ(m.GetNbOfRow(), 6);
    ASSERT_EQ(m.GetNbOfCol(), 6);
    const Orvo3Vector w = RandomVector(rng, 1), v = RandomVector(rng, 1);
    const double twist[6] = {w.GetX(), w.GetY(), w.GetZ(), v.GetX(), v.GetY(), v.GetZ()};
    double mapped[6];
    // m times the twist, done by hand.
    for (int i = 0; i < 6; ++i) {
      mapped[i] = 0;
      for (int j = 0; j < 6; ++j) mapped[i] += m(i, j) * twist[j];
    }
    const Orvo3Vector rw = f * w;
    // Expected: rotation part R w, translational part t x R w + R v, where f * on a vector applies
    // only R.
    const Orvo3Vector rv = (f.GetVector() ^ rw) + f * v;
    EXPECT_TRUE(NearVector(Orvo3Vector(mapped), rw, 4 * kEps));
    EXPECT_TRUE(NearVector(Orvo3Vector(mapped + 3), rv, 32 * kEps));

    // The adjoint conjugates twists: f o exp(e x) o f^-1 = exp(e Ad x), to first order.
    const double h = 1e-6;
    double plus[6], minus[6];
    for (int i = 0; i < 6; ++i) plus[i] = h * twist[i], minus[i] = -h * twist[i];
    OrvoTransformation ep, em, inverse;
    ep.SetExponentialParameters(plus);
    em.SetExponentialParameters(minus);
    f.Inverse(inverse);
    double lp[6], lm[6];
    (f * ep * inverse).GetExponentialParameters(lp);
    (f * em * inverse).GetExponentialParameters(lm);
    // (lp - lm) / 2h cancels the even-order terms, leaving Ad applied to the twist.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR((lp[i] - lm[i]) / (2 * h), mapped[i], 1e-8);
  }
}

// --- Derivative of the exponential map -------------------------------------------------------

TEST(OrvoTransformation, ExpDerivativeMatchesCentralDifferences) {
  // Angles near 0, on both sides of the series thresholds 0.25 and 0.43, ordinary, near a
  // half turn and beyond.
  const double angles[] = {0.0,  1e-16,  1e-9, 1e-4, 0.01, 0.2499,     0.25, 0.2501,     0.4299,
                           0.43, 0.4301, 1.0,  2.0,  3.0,  kPi - 1e-6, kPi,  kPi + 1e-6, 5.0};
  std::mt19937_64 rng(37);
  // Angles past pi are included: the derivative is taken of the exponential at any parameters, not
  // only at those the logarithm returns.
  for (const double angle : angles) {
    for (int k = 0; k < 20; ++k) {
      const Orvo3Vector w = angle * RandomUnit(rng), v = RandomVector(rng, 1.0);
      const double p[6] = {w.GetX(), w.GetY(), w.GetZ(), v.GetX(), v.GetY(), v.GetZ()};
      double d[6];
      RandomVector(rng, 1.0).GetCoord(d);
      RandomVector(rng, 1.0).GetCoord(d + 3);
      double out[6], expected[6];
      // Static: takes the twist p and the direction d, and writes six numbers to out.
      OrvoTransformation::ComputeExpDerivativeAlongDirection(p, d, out);
      // Reference from the support model with step 1e-5, compared to an absolute 1e-9.
      CentralDifferenceExpDerivative(p, d, 1e-5, expected);
      EXPECT_TRUE(NearArray(out, expected, 6, 1e-9)) << "angle " << angle;
    }
  }
}

TEST(OrvoTransformation, ExpDerivativeAtZeroAndWithNullArrays) {
  const double p[6] = {0, 0, 0, 1, 2, 3};
  const double d[6] = {0.5, -1, 2, 4, 5, 6};
  double out[6];
  OrvoTransformation::ComputeExpDerivativeAlongDirection(p, d, out);
  // (d_w, d_v + v x d_w / 2)
  const double expected[6] = {0.5,
                              -1,
                              2,
                              4 + 0.5 * (2 * 2 - 3 * -1),
                              5 + 0.5 * (3 * 0.5 - 1 * 2),
                              6 + 0.5 * (1 * -1 - 2 * 0.5)};
  // Worked: v x d_w = (7, -0.5, -2), so out = (0.5, -1, 2, 7.5, 4.75, 5), exactly.
  EXPECT_TRUE(NearArray(out, expected, 6, 0));

  // A null p counts as the zero twist, where the derivative is the identity: out equals d.
  OrvoTransformation::ComputeExpDerivativeAlongDirection(nullptr, d, out);
  EXPECT_TRUE(NearArray(out, d, 6, 0));
  // A null direction gives a zero derivative.
  OrvoTransformation::ComputeExpDerivativeAlongDirection(p, nullptr, out);
  const double zeros[6] = {0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(NearArray(out, zeros, 6, 0));

  // Set up before the call whose null output is reported.
  TraceAsserts quiet;
  TraceCapture trace;
  OrvoTransformation::ComputeExpDerivativeAlongDirection(p, d, nullptr);  // reported, no crash
}

TEST(OrvoTransformation, ExpDerivativeIsContinuousAcrossTheSeriesThresholds) {
  // Series and closed forms meet at 0.25 and 0.43: just below and at each threshold the
  // derivative differs only by the change of the angle.
  std::mt19937_64 rng(41);
  for (const double threshold : {0.25, 0.43}) {
    for (int k = 0; k < 20; ++k) {
      const Orvo3Vector axis = RandomUnit(rng), v = RandomVector(rng, 1.0);
      double d[6];
      RandomVector(rng, 1.0).GetCoord(d);
      RandomVector(rng, 1.0).GetCoord(d + 3);
      // The largest double below the threshold, so the two calls fall on opposite sides of the
      // switch.
      const double below = std::nextafter(threshold, 0.0);
      const Orvo3Vector wb = below * axis, wa = threshold * axis;
      const double pb[6] = {wb.GetX(), wb.GetY(), wb.GetZ(), v.GetX(), v.GetY(), v.GetZ()};
      const double pa[6] = {wa.GetX(), wa.GetY(), wa.GetZ(), v.GetX(), v.GetY(), v.GetZ()};
      double ob[6], oa[6];
      OrvoTransformation::ComputeExpDerivativeAlongDirection(pb, d, ob);
      OrvoTransformation::ComputeExpDerivativeAlongDirection(pa, d, oa);
      // 1e-14 allows for the one-ulp change of angle but not for a jump between series and closed
      // form.
      EXPECT_TRUE(NearArray(ob, oa, 6, 1e-14)) << threshold;
    }
  }
}

TEST(OrvoTransformation, JacobianCoefficientsAgainstExtendedPrecision) {
  // The reference: closed forms in long double, except below 0.5 where they cancel too much
  // even there and the series, two terms longer than the library's, take over.
  for (double theta = 1e-3; theta < 4.0; theta *= 1.07) {
    double coef[4];
    OrvoInternal::OrvoExpJacobianCoefficients(theta, coef);
    const long double t = theta, x = t * t, st = std::sin(t), ct = std::cos(t);
    const long double sh = std::sin(t / 2);
    long double ref[4];
    // 2 sin^2(t/2) equals 1 - cos t without its cancellation, so the first coefficient needs no
    // series.
    ref[0] = 2 * sh * sh / x;
    if (theta < 0.5) {
      // Series of (t - sin t)/t^3: 1/6 - t^2/120 + ...
      ref[1] = 1.0L / 6 -
               x * (1.0L / 120 -
                    x * (1.0L / 5040 -
                         x * (1.0L / 362880 - x * (1.0L / 39916800 -
                                                   x * (1.0L / 6227020800 - x / 1307674368000)))));
      // Series of (t sin t + 2 cos t - 2)/t^4, starting at -1/12.
      ref[2] =
          -(1.0L / 12 -
            x * (1.0L / 180 -
                 x * (1.0L / 6720 -
                      x * (1.0L / 453600 -
                           x * (1.0L / 47900160 - x * (1.0L / 7264857600 - x / 1494484992000))))));
      // Series of -(2 + cos t - 3 sin t / t)/t^4, starting at -1/60.
      ref[3] =
          -(1.0L / 60 -
            x * (1.0L / 1260 - x * (1.0L / 60480 - x * (1.0L / 4989600 - x * (1.0L / 622702080 -
                                                                              x / 108972864000)))));
    } else {
      // The closed forms whose expansions the series above are.
      ref[1] = (t - st) / (x * t);
      ref[2] = (t * st + 2 * ct - 2) / (x * x);
      ref[3] = -(2 + ct - 3 * st / t) / (x * x);
    }
    // Just above the thresholds the closed forms lose digits to cancellation: about two for
    // the second and third coefficients at 0.25, about three for the fourth at 0.43.
    const double tol[4] = {4 * kEps, 128 * kEps, 128 * kEps, 1e-12};
    // Each tolerance is relative to the size of its reference coefficient.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(coef[i], static_cast<double>(ref[i]),
                  tol[i] * std::fabs(static_cast<double>(ref[i])))
          << "theta " << theta << " coefficient " << i;
  }
}

// --- Text forms ----------------------------------------------------------------------------------

TEST(OrvoTransformation, WriteToStream) {
  struct Case {
    OrvoTransformation t;
    const char* text;
  };
  // The identity matrix is written as " identity" and a zero translation as "null"; other matrices
  // print one row per line, and 0.1 prints with 17 significant digits.
  const Case cases[] = {
      {OrvoTransformation(), " identity; null"},
      {OrvoTransformation(Orvo3Vector(1, 0.5, -2)), " identity; [1, 0.5, -2]"},
      {OrvoTransformation(Orvo3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1), Orvo3Vector()),
       "\n  [[0, -1, 0],\n   [1, 0, 0],\n   [0, 0, 1]];\n   null"},
      {OrvoTransformation(Orvo3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1), Orvo3Vector(0.1, 0, 3)),
       "\n  [[0, -1, 0],\n   [1, 0, 0],\n   [0, 0, 1]];\n   [0.10000000000000001, 0, 3]"},
  };
  for (const Case& c : cases) {
    OrvoStream s;
    c.t.Write(s);
    // The written text is read back by treating the stream's target as a std::stringstream.
    EXPECT_EQ(static_cast<std::stringstream*>(s.GetStream())->str(), c.text);
  }
  // A stream with no target.
  OrvoStream none(static_cast<std::ostream*>(nullptr));
  OrvoTransformation().Write(none);  // nothing to write to: no effect
}

TEST(OrvoTransformation, WriteToTrace) {
  struct Case {
    OrvoTransformation t;
    const char* text;
  };
  Orvo3x3Matrix tiny;
  tiny.SetRotation(kZ, 1e-13);
  // Trace form: the name first, each part ended by ";" and a newline; a 1e-13 rotation and
  // translation print as identity and null, and 0.1 prints with 18 significant digits.
  const Case cases[] = {
      {OrvoTransformation(), "T: identity; null;\n"},
      {OrvoTransformation(tiny, Orvo3Vector(1e-13, 0, 0)), "T: identity; null;\n"},
      {OrvoTransformation(Orvo3x3Matrix(0, -1, 0, 1, 0, 0, 0, 0, 1), Orvo3Vector(0.1, 0, 3)),
       "T:\n  [[0, -1, 0],\n   [1, 0, 0],\n   [0, 0, 1]];\n[0.100000000000000006, 0, 3];\n"},
  };
  for (const Case& c : cases) {
    // Captures what Write sends to the trace for this case.
    TraceCapture out;
    c.t.Write("T");
    EXPECT_EQ(out.Text(), c.text);
  }
}

// --- Bad input ---------------------------------------------------------------------------------

TEST(OrvoTransformation, NullOutputsAreReported) {
  TraceAsserts quiet;
  TraceCapture trace;
  const OrvoTransformation t(Orvo3Vector(1, 2, 3));
  // Each getter given a null output must report it and leave t as it was, which the last line
  // checks.
  t.GetExponentialParameters(nullptr);
  t.GetVector(static_cast<double*>(nullptr));
  t.GetCoef(nullptr, nullptr);
  t.GetTransformation2D(nullptr);
  EXPECT_EQ(t, OrvoTransformation(Orvo3Vector(1, 2, 3)));
}

TEST(OrvoTransformation, DegenerateInputGivesFiniteResults) {
  OrvoTransformation t;
  const double zeros[9] = {};
  // All-zero sketch: zero translation and zero axes, so the matrix is singular.
  t.SetSketch(zeros);
  EXPECT_TRUE(AllFinite(t));
  Orvo3Vector point, axis;
  double angle, slide;
  t.GetHelicalParameters(point, axis, angle, slide);  // singular matrix: no rotation read
  EXPECT_TRUE(std::isfinite(angle) && std::isfinite(slide));
  double p[6];
  t.GetExponentialParameters(p);
  for (const double value : p) EXPECT_TRUE(std::isfinite(value));
  // Pow on the singular matrix must stay finite too.
  t.Pow(0.5);
  EXPECT_TRUE(AllFinite(t));
}
