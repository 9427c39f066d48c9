// Comparisons of the 3-D geometry types for tests: largest componentwise differences and gtest
// assertion results that print both sides in full (17 digits) when they fail.
//
//   EXPECT_TRUE(NearVector(r * v, expected, 4e-16));
//   ASSERT_TRUE(IsRotation(t.GetMatrix(), 16 * kEps));
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Orvo3Vector.h"
#include "Orvo3x3Matrix.h"

// Largest |component|.
inline double MaxAbs(const Orvo3Vector& v) {
  return std::fmax(std::fabs(v.GetX()), std::fmax(std::fabs(v.GetY()), std::fabs(v.GetZ())));
}

// Largest |a(i, j) - b(i, j)|.
inline double MaxDifference(const Orvo3x3Matrix& a, const Orvo3x3Matrix& b) {
  double d = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d = std::fmax(d, std::fabs(a(i, j) - b(i, j)));
  return d;
}

// Every component of a - b within tol.
inline ::testing::AssertionResult NearVector(const Orvo3Vector& a, const Orvo3Vector& b,
                                             double tol) {
  const double m = MaxAbs(a - b);
  if (m <= tol) return ::testing::AssertionSuccess();
  std::ostringstream s;
  s.precision(17);
  s << "(" << a.GetX() << ", " << a.GetY() << ", " << a.GetZ() << ") vs (" << b.GetX() << ", "
    << b.GetY() << ", " << b.GetZ() << "), off by " << m;
  return ::testing::AssertionFailure() << s.str();
}

// R R^T = I and det R = 1, each within tol.
inline ::testing::AssertionResult IsRotation(const Orvo3x3Matrix& r, double tol) {
  Orvo3x3Matrix t;
  r.Transpose(t);
  const double d = MaxDifference(r * t, Orvo3x3Matrix());
  const double det = r.Determinant();
  if (d <= tol && std::fabs(det - 1.0) <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "R R^T - I = " << d << ", det = " << det;
}
