// Orvo3Point and Orvo3Vector: coordinates, norms, angles, orthogonal vectors, distances,
// projections and the text form.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "Orvo3Point.h"
#include "Orvo3Vector.h"
#include "OrvoGlobalParameters.h"
#include "support/TraceCapture.h"

namespace {

// acos(-1.0) gives the double nearest pi without relying on a non-standard M_PI macro.
const double kPi = std::acos(-1.0);
// Each nonzero coordinate of a unit vector split evenly between two axes, such as (1, -1, 0) /
// sqrt(2).
const double kSqrtHalf = std::sqrt(0.5);

::testing::AssertionResult SameVector(const Orvo3Vector& v, double x, double y, double z,
                                      double tol = 0.0) {
  // Each coordinate is checked on its own against an absolute tolerance. The default tol of 0
  // demands exact equality, which still lets -0.0 match 0. A NaN coordinate always fails, because
  // every comparison with NaN is false.
  if (std::fabs(v.GetX() - x) <= tol && std::fabs(v.GetY() - y) <= tol &&
      std::fabs(v.GetZ() - z) <= tol)
    return ::testing::AssertionSuccess();
  // Prints the actual coordinates, then the expected ones, at the stream's default six significant
  // digits, so a one-ulp miss can print two identical-looking triples.
  return ::testing::AssertionFailure() << "(" << v.GetX() << ", " << v.GetY() << ", " << v.GetZ()
                                       << ") instead of (" << x << ", " << y << ", " << z << ")";
}

::testing::AssertionResult SamePoint(const Orvo3Point& p, double x, double y, double z,
                                     double tol = 0.0) {
  // A point is compared through its offset from the origin, so the tolerance rules are the same as
  // for vectors.
  return SameVector(p.MinusOrigin(), x, y, z, tol);
}

// Each coordinate is drawn uniformly from [-scale, scale). The fixed-seed generator passed in
// makes every run draw the same vectors.
Orvo3Vector RandomVector(std::mt19937_64& rng, double scale = 1.0) {
  std::uniform_real_distribution<double> u(-scale, scale);
  // Separate init-declarators are sequenced in order, so x, y and z always take the first, second
  // and third draw. Three u(rng) calls written as constructor arguments would run in an
  // unspecified order.
  const double x = u(rng), y = u(rng), z = u(rng);
  return Orvo3Vector(x, y, z);
}

}  // namespace

// --- Construction and coordinates ---------------------------------------------------------------

TEST(Orvo3Vector, ConstructionAndAccess) {
  EXPECT_TRUE(SameVector(Orvo3Vector(), 0, 0, 0));
  const double c[3] = {1.5, -2.0, 3.25};
  EXPECT_TRUE(SameVector(Orvo3Vector(c), 1.5, -2.0, 3.25));
  // A null coordinate array is expected to give the zero vector rather than be read.
  EXPECT_TRUE(SameVector(Orvo3Vector(static_cast<const double*>(nullptr)), 0, 0, 0));
  // An int argument selects a basis vector: 0, 1 and 2 give x, y and z.
  EXPECT_TRUE(SameVector(Orvo3Vector(0), 1, 0, 0));
  EXPECT_TRUE(SameVector(Orvo3Vector(1), 0, 1, 0));
  EXPECT_TRUE(SameVector(Orvo3Vector(2), 0, 0, 1));

  Orvo3Vector v(c);
  EXPECT_EQ(v.GetCoord(0), 1.5);
  EXPECT_EQ(v.GetCoord(1), -2.0);
  EXPECT_EQ(v.GetCoord(2), 3.25);
  v.SetCoord(1u, 7.0);
  v.SetX(-1.0);
  v.SetZ(4.0);
  double x, y, z, out[3];
  v.GetCoord(x, y, z);
  v.GetCoord(out);
  EXPECT_EQ(x, -1.0);
  EXPECT_EQ(y, 7.0);
  EXPECT_EQ(z, 4.0);
  EXPECT_EQ(out[1], 7.0);
  // GetCoord() with no arguments hands out writable storage, so the assignment through it must
  // show up in GetZ().
  EXPECT_EQ(v.GetCoord()[2], 4.0);
  v.GetCoord()[2] = 5.0;
  EXPECT_EQ(v.GetZ(), 5.0);

  const double two[2] = {3.0, 4.0};
  // On a vector, the 2D setter is expected to clear z to 0. The point version below sets z to 1
  // instead.
  v.SetCoord2D(two);
  EXPECT_TRUE(SameVector(v, 3, 4, 0));
  v.GetCoord2D(x, y);
  EXPECT_EQ(x, 3.0);
  EXPECT_EQ(y, 4.0);
  EXPECT_TRUE(SamePoint(v.AddToOrigin(), 3, 4, 0));
}

TEST(Orvo3Point, ConstructionAndAccess) {
  EXPECT_TRUE(SamePoint(Orvo3Point(), 0, 0, 0));
  EXPECT_TRUE(SamePoint(Orvo3Point::GetOrigin(), 0, 0, 0));
  EXPECT_TRUE(SamePoint(Orvo3Point(static_cast<const double*>(nullptr)), 0, 0, 0));
  const double c[3] = {1.0, 2.0, 3.0};
  Orvo3Point p(c);
  EXPECT_EQ(p.GetCoord(0), 1.0);
  EXPECT_EQ(p.GetCoord(2u), 3.0);
  p.SetCoord(0u, 9.0);
  p.SetY(8.0);
  EXPECT_TRUE(SamePoint(p, 9, 8, 3));
  EXPECT_TRUE(SameVector(p.MinusOrigin(), 9, 8, 3));

  const double two[2] = {3.0, 4.0};
  p.SetCoord2D(two);
  EXPECT_TRUE(SamePoint(p, 3, 4, 1));  // a 2D point is homogeneous: z = 1
}

TEST(Orvo3Vector, ArithmeticAndComparison) {
  const Orvo3Vector a(1, 2, 3), b(4, 5, 6);
  EXPECT_TRUE(SameVector(a + b, 5, 7, 9));
  EXPECT_TRUE(SameVector(a - b, -3, -3, -3));
  EXPECT_TRUE(SameVector(-a, -1, -2, -3));
  EXPECT_TRUE(SameVector(2.0 * a, 2, 4, 6));
  EXPECT_TRUE(SameVector(a / 2.0, 0.5, 1, 1.5));
  // Dot product: 1*4 + 2*5 + 3*6 = 32.
  EXPECT_EQ(a * b, 32.0);
  // Cross product: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
  EXPECT_TRUE(SameVector(a ^ b, -3, 6, -3));
  EXPECT_TRUE(a == Orvo3Vector(1, 2, 3));
  // 3.0000000000000004 is the next double above 3, so equality allows no tolerance at all.
  EXPECT_TRUE(a != Orvo3Vector(1, 2, 3.0000000000000004));
  EXPECT_TRUE(Orvo3Vector(0.0, 0, 0) == Orvo3Vector(-0.0, 0, 0));  // exact, not bitwise

  const Orvo3Point p(1, 1, 1), q(0, 2, 4);
  // A point minus a point gives a vector, and a point plus a vector gives a point, so these two
  // lines undo each other.
  EXPECT_TRUE(SameVector(q - p, -1, 1, 3));
  EXPECT_TRUE(SamePoint(p + (q - p), 0, 2, 4));
  EXPECT_TRUE(SamePoint(q - (q - p), 1, 1, 1));
}

TEST(Orvo3Vector, BadIndexOrNullIsReportedAndIgnored) {
  TraceAsserts trace;
  TraceCapture out;
  Orvo3Vector v(1, 2, 3);
  // Out-of-range indices and a null array must leave the coordinates (1, 2, 3) untouched. A bad
  // read returns 0.
  v.SetCoord(3u, 9.0);
  EXPECT_EQ(v.GetCoord(-1), 0.0);
  v.SetCoord(static_cast<const double*>(nullptr));
  EXPECT_TRUE(SameVector(v, 1, 2, 3));
  // Index 5 gives the zero vector, not a basis vector.
  EXPECT_TRUE(SameVector(Orvo3Vector(5), 0, 0, 0));
  Orvo3Point p(1, 2, 3);
  p.SetCoord(7u, 1.0);
  EXPECT_EQ(p.GetCoord(3u), 0.0);
  EXPECT_TRUE(SamePoint(p, 1, 2, 3));
  const std::string text = out.Text();
  EXPECT_NE(text.find("Assertion failed: i < 3, file "), std::string::npos) << text;
  EXPECT_NE(text.find("Assertion failed: c != 0, file "), std::string::npos) << text;
  EXPECT_NE(text.find("Assertion failed: i >= 0 && i < 3, file "), std::string::npos) << text;
  // The reports name their source relative to the repository, never a path of the build machine.
  EXPECT_NE(text.find(", file OrvoUtilities/ORVMathematics.m/src/Orvo3Vector.cpp, line "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(", file OrvoUtilities/ORVMathematics.m/src/Orvo3Point.cpp, line "),
            std::string::npos)
      << text;
  // Any ", file /" would mean an absolute path had been reported.
  EXPECT_EQ(text.find(", file /"), std::string::npos) << text;
}

// --- Norms and in-place changes -----------------------------------------------------------------

TEST(Orvo3Vector, Norms) {
  // 9 + 16 + 144 = 169 and sqrt(169) = 13, both exact in double.
  const Orvo3Vector v(3, -4, 12);
  EXPECT_EQ(v.SquareNorm(), 169.0);
  EXPECT_EQ(v.Norm(), 13.0);

  // NormInf is the largest signed coordinate, not the largest magnitude.
  struct Case {
    Orvo3Vector v;
    double expected;
  };
  // For example, (-9, 0, 1) yields 1, whereas the largest magnitude would point at -9.
  const Case cases[] = {
      {{-3, -1, -2}, -1}, {{1, 5, 5}, 5}, {{7, 1, 2}, 7}, {{-9, 0, 1}, 1}, {{-1, -1, -1}, -1},
  };
  // Streaming GetX() names the failing case in the report.
  for (const Case& c : cases) EXPECT_EQ(c.v.NormInf(), c.expected) << c.v.GetX();
  // Ties return the earlier coordinate's value: -0.0 before 0.0.
  EXPECT_TRUE(std::signbit(Orvo3Vector(-0.0, 0.0, -1.0).NormInf()));
}

TEST(Orvo3Vector, Normalize) {
  // The zero vector must stay zero rather than be divided by its zero length.
  Orvo3Vector zero;
  zero.Normalize();
  EXPECT_TRUE(SameVector(zero, 0, 0, 0));

  // Squared length within 1e-15 of 1: left exactly as it was.
  const double nearUnit = 1.0 + 4e-16;
  // 1 + 4e-16 rounds to about 1 + 4.4e-16. Its square is about 1 + 8.9e-16, which is inside the
  // 1e-15 band.
  Orvo3Vector almost(nearUnit, 0, 0);
  almost.Normalize();
  EXPECT_EQ(almost.GetX(), nearUnit);

  Orvo3Vector v(3, 0, 4);
  v.Normalize();
  EXPECT_TRUE(SameVector(v, 0.6, 0, 0.8, 2e-16));  // one ulp: scaled by 1/sqrt(s)

  // Squared norms that under- or overflow still give unit vectors.
  Orvo3Vector huge(1e200, -1e200, 0);
  // 1e200 squared is 1e400, which overflows to infinity, yet the result must be (1, -1, 0) /
  // sqrt(2).
  huge.Normalize();
  EXPECT_TRUE(SameVector(huge, kSqrtHalf, -kSqrtHalf, 0, 2e-16));
  // 1e-200 squared underflows to 0, so a check on the squared norm alone would see a zero vector.
  Orvo3Vector tiny(0, 1e-200, 0);
  tiny.Normalize();
  EXPECT_TRUE(SameVector(tiny, 0, 1, 0));
  // 3e-160 squared is about 9e-320, a subnormal with few significant bits. The expected 0.6 and
  // 0.8 still need near full precision.
  Orvo3Vector small(3e-160, 4e-160, 0);
  small.Normalize();
  EXPECT_TRUE(SameVector(small, 0.6, 0.8, 0, 2e-16));
}

TEST(Orvo3Vector, Round) {
  // Only magnitudes strictly below 1e-15 become 0. In w below, -1e-15 sits exactly at the bound
  // and survives.
  Orvo3Vector v(1e-16, -9e-16, 1.5e-15);
  v.Round();
  EXPECT_TRUE(SameVector(v, 0, 0, 1.5e-15));
  Orvo3Vector w(-1e-15, 1, -2);
  w.Round();
  EXPECT_TRUE(SameVector(w, -1e-15, 1, -2));  // below 1e-15 only
}

// --- Angles -----------------------------------------------------------------------------------

TEST(Orvo3Vector, Angles) {
  const Orvo3Vector x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  // Without a third vector the angle is unsigned. With one, its sign follows the orientation about
  // that vector: x to y is +pi/2 about z and -pi/2 about -z.
  EXPECT_DOUBLE_EQ(x.AngleTo(y), kPi / 2);
  EXPECT_DOUBLE_EQ(x.AngleTo(y, z), kPi / 2);
  EXPECT_DOUBLE_EQ(x.AngleTo(y, Orvo3Vector(0, 0, -1)), -kPi / 2);
  EXPECT_DOUBLE_EQ(y.AngleTo(x, z), -kPi / 2);
  EXPECT_EQ(x.AngleTo(x), 0.0);
  EXPECT_DOUBLE_EQ(x.AngleTo(-x), kPi);
  // Any zero vector on either side gives 0, not NaN.
  EXPECT_EQ(x.AngleTo(Orvo3Vector()), 0.0);
  EXPECT_EQ(Orvo3Vector().AngleTo(x, z), 0.0);
  EXPECT_EQ(x.AngleTo(Orvo3Vector(-0.0, 0, 0)), 0.0);  // a zero vector, whatever its signs
  EXPECT_DOUBLE_EQ(x.AngleTo(Orvo3Vector(1, 1, 0)), kPi / 4);
  // Signed angles lie in (-pi, pi], so (-1, -1, 0) comes out at -3pi/4, not +5pi/4.
  EXPECT_DOUBLE_EQ(x.AngleTo(Orvo3Vector(-1, -1, 0), z), -3 * kPi / 4);
}

TEST(Orvo3Vector, AnglesKeepFullPrecisionNearZeroAndPi) {
  // cos(1e-12) rounds to exactly 1 in double, so an acos of the normalised dot product would
  // return 0. The bound here asks for a relative error of 4e-16. The length-2 vector a checks that
  // lengths do not matter.
  for (double t : {1e-12, 1e-9, 1e-6, 1e-3}) {
    const Orvo3Vector a(2, 0, 0), b(std::cos(t), std::sin(t), 0);
    EXPECT_NEAR(a.AngleTo(b), t, 4e-16 * t) << t;
    EXPECT_NEAR(a.AngleTo(-b, Orvo3Vector(0, 0, 1)), -(kPi - t), 1e-15) << t;
    // Near pi the error is measured on pi minus the angle, which is tiny and sensitive.
    EXPECT_NEAR(kPi - a.AngleTo(-b), t, 1e-15) << t;
  }
}

TEST(Orvo3Vector, IsCollinear) {
  const Orvo3Vector x(1, 0, 0);
  // The opposite direction also counts as collinear. A sideways 1e-8 on a unit-length partner
  // exceeds tol 1e-9, while 1e-10 does not.
  EXPECT_TRUE(x.IsCollinear(Orvo3Vector(5, 1e-10, 0), 1e-9));
  EXPECT_TRUE(x.IsCollinear(Orvo3Vector(-5, 1e-10, 0), 1e-9));
  EXPECT_FALSE(x.IsCollinear(Orvo3Vector(1, 1e-8, 0), 1e-9));
  EXPECT_FALSE(x.IsCollinear(Orvo3Vector(0, 1, 0), 1e-9));
}

// --- Orthogonal vectors --------------------------------------------------------------------------

TEST(Orvo3Vector, OrthogonalVectorRulesAndTies) {
  struct Case {
    Orvo3Vector v;
    Orvo3Vector expected;
  };
  // The last two cases are worked examples. For (3, 1, 2), y is smallest, giving (2, 0, -3) /
  // sqrt(13). For (2, 5, 1), z is smallest, giving (-5, 2, 0) / sqrt(29).
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}},                   // third rule
      {{0, 0, 1}, {1, 0, 0}},                   // second rule
      {{0, 1, 0}, {-1, 0, 0}},                  // third rule (ay > ax but az = ax)
      {{0, 1, 1}, {0, -kSqrtHalf, kSqrtHalf}},  // first rule
      {{1, 1, 1}, {-kSqrtHalf, kSqrtHalf, 0}},  // all tie: third rule
      {{3, 1, 2}, {2 / std::sqrt(13.0), 0, -3 / std::sqrt(13.0)}},  // y smallest
      {{2, 5, 1}, {-5 / std::sqrt(29.0), 2 / std::sqrt(29.0), 0}},  // z smallest
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Orvo3Vector r = c.v.GetOrthogonalVector();
    EXPECT_TRUE(SameVector(r, c.expected.GetX(), c.expected.GetY(), c.expected.GetZ(), 1e-15))
        << "for (" << c.v.GetX() << ", " << c.v.GetY() << ", " << c.v.GetZ() << ")";
  }
}

TEST(Orvo3Vector, OrthogonalVectorsProperties) {
  // A fixed seed makes any failure reproducible.
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 2000; ++i) {
    // Alternating scales of 1e3 and 1e-3 check that the result does not depend on |v|. Hence the
    // orthogonality bounds scale with v.Norm().
    const Orvo3Vector v = RandomVector(rng, i % 2 ? 1e3 : 1e-3);
    const Orvo3Vector o = v.GetOrthogonalVector();
    EXPECT_NEAR(o.Norm(), 1.0, 1e-15);
    EXPECT_NEAR(o * v, 0.0, 1e-15 * v.Norm());

    Orvo3Vector frame[2];
    v.GetOrthogonalVectors(frame);
    // The first vector of the frame must be bit-identical to GetOrthogonalVector().
    EXPECT_TRUE(frame[0] == o);
    EXPECT_NEAR(frame[1].Norm(), 1.0, 1e-15);
    EXPECT_NEAR(frame[1] * v, 0.0, 1e-15 * v.Norm());
    EXPECT_NEAR(frame[0] * frame[1], 0.0, 1e-15);
    // Right-handed: (v, out[0], out[1]) has a positive orientation, out[0] x out[1] = v / |v|.
    const Orvo3Vector third = frame[0] ^ frame[1];
    // For an orthonormal pair orthogonal to v, (third * v) equals +|v| only when the frame is
    // right-handed.
    EXPECT_NEAR(third * v, v.Norm(), 1e-14 * v.Norm());

    // Along a reference: the part of ref orthogonal to v, made unit.
    const Orvo3Vector ref = RandomVector(rng);
    const Orvo3Vector r = v.GetOrthogonalVector(ref, 1e-9);
    Orvo3Vector unit = v;
    unit.Normalize();
    // Gram-Schmidt: remove the component of ref along v, then normalise.
    Orvo3Vector expected = ref - (ref * unit) * unit;
    expected.Normalize();
    EXPECT_TRUE(SameVector(r, expected.GetX(), expected.GetY(), expected.GetZ(), 1e-12));
  }
}

TEST(Orvo3Vector, OrthogonalVectorToCollinearReferenceFallsBack) {
  const Orvo3Vector v(0, 0, 2);
  // The part of ref orthogonal to v is 1e-10 long: not above tol = 1e-9, so the plain rule.
  const Orvo3Vector r = v.GetOrthogonalVector(Orvo3Vector(0, 1e-10, 5), 1e-9);
  EXPECT_TRUE(SameVector(r, 1, 0, 0));
  // Here the orthogonal part, 1e-8, exceeds tol, so ref is used and gives y.
  const Orvo3Vector s = v.GetOrthogonalVector(Orvo3Vector(0, 1e-8, 5), 1e-9);
  EXPECT_TRUE(SameVector(s, 0, 1, 0, 1e-15));
  // A zero reference falls back to the plain rule, which maps z to x.
  EXPECT_TRUE(SameVector(v.GetOrthogonalVector(Orvo3Vector(), 1e-9), 1, 0, 0));
}

// --- Points: distances and projections ---------------------------------------------------------

TEST(Orvo3Point, Distances) {
  const Orvo3Point o;
  const Orvo3Point p(1, 2, 2);
  EXPECT_EQ(p.SquareDistanceTo(o), 9.0);
  EXPECT_EQ(p.DistanceTo(o), 3.0);

  const Orvo3Point points[] = {{3, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  // The index starts at -5 to prove the call overwrites it.
  int index = -5;
  EXPECT_EQ(o.DistanceTo(points, 3, index), 1.0);
  EXPECT_EQ(index, 1);  // ties keep the lowest index
  // With n = 1 only the first point is considered.
  EXPECT_EQ(o.DistanceTo(points, 1, index), 3.0);
  EXPECT_EQ(index, 0);

  struct Case {
    Orvo3Point point, base;
    Orvo3Vector direction;
    double line, plane;
  };
  // The plane distance is signed along the normal: (0, 0, 5) against the normal (0, 0, -2) gives
  // -5. In the fourth case the line distance is sqrt(3^2 + 4^2) = 5 and the plane distance is 3 -
  // 1 = 2.
  const Case cases[] = {
      {{0, 0, 5}, {0, 0, 0}, {0, 0, 2}, 0, 5}, {{0, 0, 5}, {0, 0, 0}, {0, 0, -2}, 0, -5},
      {{3, 4, 5}, {0, 0, 0}, {0, 0, 1}, 5, 5}, {{3, 4, 5}, {1, 1, 1}, {1, 0, 0}, 5, 2},
      {{3, 4, 5}, {3, 4, 2}, {0, 0, 0}, 3, 3},  // zero direction: distance to the base point
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(c.point.DistanceToLine(c.base, c.direction), c.line);
    EXPECT_DOUBLE_EQ(c.point.DistanceToPlane(c.base, c.direction), c.plane);
  }
}

TEST(Orvo3Point, NearestOfNoPointsIsReported) {
  TraceAsserts trace;
  TraceCapture out;
  int index = 7;
  // No points give -1 and index -1.
  EXPECT_EQ(Orvo3Point().DistanceTo(nullptr, 0, index), -1.0);
  EXPECT_EQ(index, -1);
  EXPECT_NE(out.Text().find("Assertion failed: points != 0 && n >= 1"), std::string::npos);
}

TEST(Orvo3Point, Projections) {
  const Orvo3Point p(3, 4, 5);
  // The foot on the x-parallel line through (1, 1, 1) keeps x = 3. The plane z = 1 keeps x and y.
  EXPECT_TRUE(SamePoint(p.ProjectOnLine(Orvo3Point(1, 1, 1), Orvo3Vector(2, 0, 0)), 3, 1, 1));
  EXPECT_TRUE(SamePoint(p.ProjectOnPlane(Orvo3Point(1, 1, 1), Orvo3Vector(0, 0, 3)), 3, 4, 1));
  // Zero direction or normal: the base point.
  EXPECT_TRUE(SamePoint(p.ProjectOnLine(Orvo3Point(1, 2, 3), Orvo3Vector()), 1, 2, 3));
  EXPECT_TRUE(SamePoint(p.ProjectOnPlane(Orvo3Point(1, 2, 3), Orvo3Vector()), 1, 2, 3));
  EXPECT_TRUE(SamePoint(p, 3, 4, 5));  // the point itself is not moved

  std::mt19937_64 rng(7);
  for (int i = 0; i < 500; ++i) {
    const Orvo3Point q = RandomVector(rng, 10).AddToOrigin();
    const Orvo3Point base = RandomVector(rng, 10).AddToOrigin();
    const Orvo3Vector d = RandomVector(rng);
    const Orvo3Point foot = q.ProjectOnLine(base, d);
    // The vector from q to its foot on the line must be orthogonal to the line's direction.
    EXPECT_NEAR((q - foot) * d, 0.0, 1e-12);
    EXPECT_NEAR(q.DistanceTo(foot), q.DistanceToLine(base, d), 1e-12);
    const Orvo3Point onPlane = q.ProjectOnPlane(base, d);
    EXPECT_NEAR((onPlane - base) * d, 0.0, 1e-12);
    // The signed plane distance equals the offset of q along the unit normal.
    EXPECT_NEAR((q - onPlane) * d / d.Norm(), q.DistanceToPlane(base, d), 1e-12);
  }
}

// --- Text form
// ------------------------------------------------------------------------------------

TEST(Orvo3Vector, WriteUsesEighteenDigits) {
  TraceCapture out;
  // The expected text shows 18 significant digits with trailing zeros dropped, so 0.1 appears as
  // 0.100000000000000006.
  Orvo3Vector(1.0, 0.1, -2.5).Write("v");
  Orvo3Point(0.0, 1e-20, 123456.75).Write("p");
  EXPECT_EQ(out.Text(),
            "v = [1, 0.100000000000000006, -2.5]\n"
            "p = [0, 9.99999999999999945e-21, 123456.75]\n");
}
