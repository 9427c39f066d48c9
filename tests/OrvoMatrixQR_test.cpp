// Householder QR and the pseudo-inverse built on it.
//
// The factorisation is reached white-box (OrvoInternal::HouseholderQR is what QRFactors runs).
// Both members are compared bit for bit with a plain column-walking model of the algorithm, and
// their results are checked for what they promise: Q orthogonal, Q R = A, X A = I.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "support/TestMatrices.h"
#include "support/TextbookQr.h"
#include "ORVMathematics.m/src/OrvoMatrixInternal.h"
#include "support/TraceCapture.h"

namespace {

using Values = std::vector<double>;

constexpr unsigned kSeed = 20240611u;
constexpr int kMaxSize = 60;

using OrvoTestMatrices::LowRankValues;
using OrvoTestMatrices::RandomValues;

Values Multiply(const Values& a, const Values& b, int m, int k, int n) {
  Values c(static_cast<size_t>(m * n), 0.0);
  for (int i = 0; i < m; ++i)
    for (int l = 0; l < k; ++l)
      for (int j = 0; j < n; ++j) c[i * n + j] += a[i * k + l] * b[l * n + j];
  return c;
}

double MaxDistanceToIdentity(const Values& a, int n) {
  double d = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) d = std::max(d, std::fabs(a[i * n + j] - (i == j ? 1.0 : 0.0)));
  return d;
}

bool SameBits(const Values& a, const double* b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
  return true;
}

// Q = H_0 ... H_(n-1) (m x m) from the compact form.
Values BuildQ(int m, int n, const Values& compact, const Values& tau) {
  Values q(static_cast<size_t>(m * m), 0.0);
  for (int i = 0; i < m; ++i) q[i * m + i] = 1.0;
  Values v(static_cast<size_t>(m));
  for (int j = n - 1; j >= 0; --j) {  // Q = H_0 (H_1 (... (H_(n-1) I)))
    for (int i = 0; i < m; ++i) v[i] = i < j ? 0.0 : (i == j ? 1.0 : compact[i * n + j]);
    for (int c = 0; c < m; ++c) {
      double s = 0.0;
      for (int i = j; i < m; ++i) s += v[i] * q[i * m + c];
      for (int i = j; i < m; ++i) q[i * m + c] -= tau[j] * s * v[i];
    }
  }
  return q;
}

// Shapes with m >= n: tall, square and the edges (one row, one column).
struct Shape {
  int m, n, rank;
};
std::vector<Shape> TallShapes(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> size(1, kMaxSize);
  std::vector<Shape> shapes = {{1, 1, 1}, {6, 6, 6}, {12, 12, 12}, {60, 60, 60}, {60, 1, 1}};
  for (int i = 0; i < count; ++i) {
    int m = size(rng), n = size(rng);
    if (m < n) std::swap(m, n);
    if (i % 3 == 0) n = m;  // square
    shapes.push_back({m, n, n});
  }
  return shapes;
}

// Sprinkles values at the factorisation's thresholds: exact zeros below the diagonal, tiny
// columns, repeated entries.
void Sprinkle(std::mt19937& rng, int m, int n, Values& a) {
  std::uniform_int_distribution<int> pick(0, 9);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      const int p = pick(rng);
      if (p == 0 && i > j) a[i * n + j] = 0.0;
      if (p == 1) a[i * n + j] *= 1e-13;
      if (p == 2 && i > 0) a[i * n + j] = a[(i - 1) * n + j];
    }
}

// --- QRFactors ------------------------------------------------------------------------------

TEST(OrvoMatrixQR, CompactFormOfSingleColumns) {
  struct Case {
    const char* name;
    Values a;
    bool result;
    Values compact;
    double tau;
  };
  const Case cases[] = {
      // alpha > 0: t = -sigma / (alpha + mu) = -2, v = 4 / t.
      {"positive head", {3.0, 4.0}, true, {5.0, -2.0}, 0.4},
      // alpha <= 0: t = alpha - mu = -8.
      {"negative head", {-3.0, 4.0}, true, {5.0, -0.5}, 1.6},
      // Nothing below the diagonal: no reflection, the copied (zero) entries are stored.
      {"no reflection", {-2.0, 0.0}, true, {-2.0, 0.0}, 0.0},
      // A zero column is a rank deficiency, not a reflection of 0 / 0.
      {"zero column", {0.0, 0.0}, false, {0.0, 0.0}, 0.0},
      // Squared norm below 1e-24 times the column norm: stored, not reflected; R(0, 0) = 0.
      {"tiny tail", {0.0, 1e-30}, true, {0.0, 1e-30}, 0.0},
  };
  for (const Case& c : cases) {
    Values a = c.a;
    double tau = -1.0;
    EXPECT_EQ(OrvoInternal::HouseholderQR(2, 1, a.data(), &tau), c.result) << c.name;
    EXPECT_DOUBLE_EQ(a[0], c.compact[0]) << c.name;
    EXPECT_DOUBLE_EQ(a[1], c.compact[1]) << c.name;
    EXPECT_DOUBLE_EQ(tau, c.tau) << c.name;
  }
}

TEST(OrvoMatrixQR, EmptyShapes) {
  double tau = 0.0;
  EXPECT_FALSE(OrvoInternal::HouseholderQR(0, 0, nullptr, &tau));
  Values a = {1.0, 2.0, 3.0};
  EXPECT_TRUE(OrvoInternal::HouseholderQR(3, 0, a.data(), nullptr));  // nothing to factor
  EXPECT_EQ(a, (Values{1.0, 2.0, 3.0}));
}

TEST(OrvoMatrixQR, RankTest) {
  // Second column twice the first.
  Values a = {1.0, 2.0, 2.0, 4.0, 3.0, 6.0};
  Values tau(2);
  EXPECT_FALSE(OrvoInternal::HouseholderQR(3, 2, a.data(), tau.data()));
  // Deficiency is relative to the largest column: a column of 1e-13 next to one of 1 fails,
  // the same column alone passes.
  Values b = {1.0, 1e-13, 0.0, 0.0};
  EXPECT_FALSE(OrvoInternal::HouseholderQR(2, 2, b.data(), tau.data()));
  Values c = {1e-13, 0.0};
  EXPECT_TRUE(OrvoInternal::HouseholderQR(2, 1, c.data(), tau.data()));
}

TEST(OrvoMatrixQR, MatchesTheColumnModelAndReconstructs) {
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> pick(0, 3);
  for (const Shape& s : TallShapes(rng, 40)) {
    const int rank = pick(rng) == 0 ? std::max(0, s.n - 1 - pick(rng)) : s.n;
    Values a = rank == s.n ? RandomValues(rng, s.m, s.n) : LowRankValues(rng, s.m, s.n, rank);
    const bool salted = pick(rng) == 1;  // salting breaks the constructed rank
    if (salted) Sprinkle(rng, s.m, s.n, a);
    const Values original = a;
    Values model = a, modelTau(static_cast<size_t>(s.n));
    Values tau(static_cast<size_t>(s.n));
    const bool expected = TextbookQR(s.m, s.n, model.data(), modelTau.data());
    const bool result = OrvoInternal::HouseholderQR(s.m, s.n, a.data(), tau.data());
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " rank " << rank);
    EXPECT_EQ(result, expected);
    EXPECT_TRUE(SameBits(model, a.data()));
    EXPECT_TRUE(SameBits(modelTau, tau.data()));
    if (rank < s.n && !salted) {
      EXPECT_FALSE(result);
    }

    // Q orthogonal and Q R = A, whatever the rank (the compact form is complete anyway).
    const Values q = BuildQ(s.m, s.n, a, tau);
    Values qt(q.size());
    for (int i = 0; i < s.m; ++i)
      for (int j = 0; j < s.m; ++j) qt[j * s.m + i] = q[i * s.m + j];
    EXPECT_LT(MaxDistanceToIdentity(Multiply(qt, q, s.m, s.m, s.m), s.m), 1e-13);
    Values r(static_cast<size_t>(s.m * s.n), 0.0);
    for (int i = 0; i < s.n; ++i)
      for (int j = i; j < s.n; ++j) r[i * s.n + j] = a[i * s.n + j];
    const Values qr = Multiply(q, r, s.m, s.m, s.n);
    double error = 0.0;
    for (size_t i = 0; i < qr.size(); ++i) error = std::max(error, std::fabs(qr[i] - original[i]));
    EXPECT_LT(error, 1e-13 * s.m);
  }
}

// --- InverseQR ------------------------------------------------------------------------------

TEST(OrvoMatrixQR, InverseOfTallMatrixIsALeftInverse) {
  const double values[] = {1.0, 2.0, 3.0, 4.0, 5.0, 7.0};
  const OrvoMatrix a(3, 2, values);
  OrvoMatrix x;
  ASSERT_TRUE(a.InverseQR(x));
  ASSERT_EQ(x.GetNbOfRow(), 2);
  ASSERT_EQ(x.GetNbOfCol(), 3);
  const OrvoMatrix xa = x * a;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(xa(i, j), i == j ? 1.0 : 0.0, 1e-14);
}

TEST(OrvoMatrixQR, InverseOfSquareMatrixIsTheInverse) {
  const double values[] = {4.0, 7.0, 2.0, 6.0};
  OrvoMatrix a(2, 2, values);
  OrvoMatrix x;
  ASSERT_TRUE(a.InverseQR(x));
  const double expected[] = {0.6, -0.7, -0.2, 0.4};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(x.GetBuffer()[i], expected[i], 1e-15);
  // The output may be the matrix itself.
  ASSERT_TRUE(a.InverseQR(a));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.GetBuffer()[i], x.GetBuffer()[i]);
}

TEST(OrvoMatrixQR, InverseOfWideMatrixIsReportedAndLeavesTheOutput) {
  OrvoGlobalParameters& parameters = GetGlobalParameters();
  const OrvoAssertMode saved = parameters.GetAssertMode();
  parameters.SetAssertMode(OrvoAssertMode_TRACE);
  const OrvoMatrix a(2, 3, nullptr);
  const double kept[] = {9.0};
  OrvoMatrix x(1, 1, kept);
  TraceCapture out;
  EXPECT_FALSE(a.InverseQR(x));
  parameters.SetAssertMode(saved);
  EXPECT_EQ(out.Text(),
            "Assertion failed: _m >= _n, file OrvoUtilities/ORVMathematics.m/src/OrvoMatrix, "
            "line 583\n");
  EXPECT_EQ(x.GetNbOfRow(), 1);
  EXPECT_EQ(x.GetNbOfCol(), 1);
  EXPECT_EQ(x(0, 0), 9.0);
}

TEST(OrvoMatrixQR, InverseFailures) {
  struct Case {
    const char* name;
    int m, n;
    Values a;
    Values output;  // m x n, not transposed
  };
  const Case cases[] = {
      // Rank deficiency found by the factorisation: the zero output.
      {"dependent columns", 3, 2, {1.0, 2.0, 2.0, 4.0, 3.0, 6.0}, {0, 0, 0, 0, 0, 0}},
      {"zero matrix", 2, 2, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"no values", 0, 0, {}, {}},
      // Too small to reflect, so R(0, 0) is an exact zero: false with nothing written.
      {"zero pivot", 2, 1, {0.0, 1e-30}, {0, 0}},
      // R(1, 1) = 0: row 0 of R^-1 stops after its diagonal entry, row 1 fails at once.
      {"later zero pivot", 3, 2, {1e-30, 0.0, 0.0, 0.0, 0.0, 1e-30}, {1.0 / 1e-30, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const OrvoMatrix a(c.m, c.n, c.a.data());
    const double seed[] = {5.0, 6.0};
    OrvoMatrix x(1, 2, seed);
    EXPECT_FALSE(a.InverseQR(x)) << c.name;
    EXPECT_EQ(x.GetNbOfRow(), c.m) << c.name;
    EXPECT_EQ(x.GetNbOfCol(), c.n) << c.name;
    for (int i = 0; i < c.m * c.n; ++i) EXPECT_EQ(x.GetBuffer()[i], c.output[i]) << c.name;
  }
}

TEST(OrvoMatrixQR, InverseOfMatrixWithoutColumns) {
  const OrvoMatrix a(3, 0, nullptr);
  OrvoMatrix x(2, 2, nullptr);
  EXPECT_TRUE(a.InverseQR(x));
  EXPECT_EQ(x.GetNbOfRow(), 0);
  EXPECT_EQ(x.GetNbOfCol(), 3);
}

TEST(OrvoMatrixQR, InverseMatchesTheModelAndInverts) {
  std::mt19937 rng(kSeed + 1);
  std::uniform_int_distribution<int> pick(0, 3);
  for (const Shape& s : TallShapes(rng, 40)) {
    const bool deficient = s.n > 1 && pick(rng) == 0;
    const int rank = deficient ? s.n - 1 : s.n;
    const Values values =
        deficient ? LowRankValues(rng, s.m, s.n, rank) : RandomValues(rng, s.m, s.n);
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " rank " << rank);
    Values model;
    const bool expected = TextbookInverseQR(s.m, s.n, values.data(), model);
    const OrvoMatrix a(s.m, s.n, values.data());
    OrvoMatrix x;
    const bool result = a.InverseQR(x);
    ASSERT_EQ(result, expected);
    EXPECT_TRUE(SameBits(model, x.GetBuffer()));
    if (deficient) {
      EXPECT_FALSE(result);
      EXPECT_EQ(x.GetNbOfRow(), s.m);
      EXPECT_EQ(x.GetNorm2(-1), 0.0);
      continue;
    }
    ASSERT_TRUE(result);
    ASSERT_EQ(x.GetNbOfRow(), s.n);
    ASSERT_EQ(x.GetNbOfCol(), s.m);
    const OrvoMatrix xa = x * a;
    Values product(xa.GetBuffer(), xa.GetBuffer() + s.n * s.n);
    EXPECT_LT(MaxDistanceToIdentity(product, s.n), 1e-9);
  }
}

TEST(OrvoMatrixQR, BadValuesEndInFalseOrNaN) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (const double bad : {kNaN, kInf, -kInf}) {
    for (int at = 0; at < 9; ++at) {
      Values v = {2.0, 1.0, 0.0, 1.0, 3.0, 1.0, 0.0, 1.0, 4.0};
      v[at] = bad;
      const OrvoMatrix a(3, 3, v.data());
      OrvoMatrix x;
      const bool result = a.InverseQR(x);
      bool nan = false;
      for (int i = 0; i < x.GetSize(); ++i) nan = nan || std::isnan(x.GetBuffer()[i]);
      EXPECT_TRUE(!result || nan) << bad << " at " << at;
    }
  }
}

// --- InverseQR over the whole range --------------------------------------------------------

// |I - X A|_1 / (n |A|_1 |X|_1 eps), eps = 2^-53: a direct solver's figure for an inverse. The
// plain algorithm reaches 3.2 on random matrices at unit scale; a wrong inverse is far above.
constexpr double kInverseBound = 10.0;

double InverseResidual(const OrvoMatrix& a, const OrvoMatrix& x) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  auto norm1 = [](const OrvoMatrix& b) {
    double best = 0.0;
    for (int j = 0; j < b.GetNbOfCol(); ++j) {
      double s = 0.0;
      for (int i = 0; i < b.GetNbOfRow(); ++i) s += std::fabs(b(i, j));
      best = std::max(best, s);
    }
    return best;
  };
  OrvoMatrix d(n, n, nullptr);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      long double s = 0.0L;
      for (int k = 0; k < m; ++k) s += static_cast<long double>(x(i, k)) * a(k, j);
      d(i, j) = static_cast<double>((i == j ? 1.0L : 0.0L) - s);
    }
  return norm1(d) / (n * norm1(a) * norm1(x) * 0x1p-53);
}

OrvoMatrix Scaled(int m, int n, const Values& v, double scale) {
  OrvoMatrix a(m, n, v.data());
  for (int i = 0; i < m * n; ++i) a.GetBuffer()[i] *= scale;
  return a;
}

TEST(OrvoMatrixQR, InverseIsCorrectAtEveryScale) {
  // The small cases that the plain reflection test got wrong at small scales (a skipped
  // reflection: X A far from I with true) and at large ones (squares overflowing into NaN).
  struct Case {
    const char* name;
    int m, n;
    Values a;
  };
  const Case cases[] = {
      {"symmetric", 2, 2, {3.0, 1.0, 1.0, 2.0}},
      {"triangular", 2, 2, {3.3, -2.0, 0.0, 5.0}},
      {"lower", 2, 2, {3.3, 0.0, -2.0, 5.0}},
      {"tall", 3, 2, {1.0, 2.0, 3.0, 4.0, 5.0, 7.0}},
      {"graded", 3, 3, {1.0, 1e-6, 0.0, 1e-6, 1.0, 1e-6, 0.0, 1e-6, 1.0}},
  };
  for (const Case& c : cases) {
    for (int k = -300; k <= 300; k += 5) {
      const double scale = std::pow(10.0, k);
      const OrvoMatrix a = Scaled(c.m, c.n, c.a, scale);
      OrvoMatrix x;
      ASSERT_TRUE(a.InverseQR(x)) << c.name << " at 1e" << k;
      EXPECT_LE(InverseResidual(a, x), kInverseBound) << c.name << " at 1e" << k;
    }
  }
  // Exact values quoted from the field.
  for (const Values& v : {Values{3e-50, 1e-50, 1e-50, 2e-50}, Values{3.3e24, -2e24, 0.0, 5e24},
                          Values{3e160, 1e160, 1e160, 2e160}}) {
    const OrvoMatrix a(2, 2, v.data());
    OrvoMatrix x;
    ASSERT_TRUE(a.InverseQR(x)) << v[0];
    EXPECT_LE(InverseResidual(a, x), kInverseBound) << v[0];
  }
}

TEST(OrvoMatrixQR, SkippedTailAtUnitScaleIsReflected) {
  // 1e-13 under the diagonal: below the plain test's 1e-24 squared, yet far above rounding.
  const Values v = {1.0, 0.0, 1e-13, 1.0};
  const OrvoMatrix a(2, 2, v.data());
  OrvoMatrix x;
  ASSERT_TRUE(a.InverseQR(x));
  EXPECT_LE(InverseResidual(a, x), kInverseBound);
  EXPECT_NEAR(x(1, 0), -1e-13, 1e-28);
}

TEST(OrvoMatrixQR, RandomMatricesEitherInvertOrFailAtEveryScale) {
  std::mt19937 rng(kSeed + 2);
  std::uniform_int_distribution<int> pick(0, 3);
  const int exponents[] = {-300, -200, -154, -100, -60, -30, -25, -20, -10, 0,
                           10,   60,   100,  154,  160, 200, 250, 300, 307};
  for (const Shape& s : TallShapes(rng, 12)) {
    if (s.m > 30) continue;  // the figure is computed naively: keep it quick
    const bool deficient = s.n > 1 && pick(rng) == 0;
    const Values v =
        deficient ? LowRankValues(rng, s.m, s.n, s.n - 1) : RandomValues(rng, s.m, s.n);
    for (const int k : exponents) {
      SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " at 1e" << k);
      const OrvoMatrix a = Scaled(s.m, s.n, v, std::pow(10.0, k));
      OrvoMatrix x;
      const bool result = a.InverseQR(x);
      if (deficient) {
        EXPECT_FALSE(result);
        continue;
      }
      // Random matrices are invertible well within the rank test; only an inverse that would
      // stand in subnormal numbers (A near the largest double) is refused.
      if (!result) {
        EXPECT_GE(k, 307);
        EXPECT_EQ(x.GetNorm2(-1), 0.0);
        continue;
      }
      EXPECT_LE(InverseResidual(a, x), kInverseBound);
    }
  }
}

TEST(OrvoMatrixQR, PowerOfTwoScalingScalesTheInverseExactly) {
  // Inside the safe window nothing is scaled; outside, the scaling is exact and undone: either
  // way X(2^k A) = 2^-k X(A) bit for bit, and the compact form's R scales with A.
  std::mt19937 rng(kSeed + 3);
  for (const Shape& s : TallShapes(rng, 10)) {
    const Values v = RandomValues(rng, s.m, s.n);
    const OrvoMatrix a(s.m, s.n, v.data());
    OrvoMatrix x;
    ASSERT_TRUE(a.InverseQR(x));
    Values compact = v, tau(static_cast<size_t>(s.n));
    OrvoInternal::HouseholderQR(s.m, s.n, compact.data(), tau.data());
    for (const int k : {-1000, -600, -300, -257, -256, -100, 100, 255, 256, 300, 600, 1000}) {
      SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " at 2^" << k);
      const OrvoMatrix b = Scaled(s.m, s.n, v, std::ldexp(1.0, k));
      OrvoMatrix y;
      ASSERT_TRUE(b.InverseQR(y));
      Values expected(static_cast<size_t>(s.m * s.n));
      for (int i = 0; i < s.m * s.n; ++i) expected[i] = std::ldexp(x.GetBuffer()[i], -k);
      EXPECT_TRUE(SameBits(expected, y.GetBuffer()));
      Values scaled(b.GetBuffer(), b.GetBuffer() + s.m * s.n), scaledTau(tau.size());
      OrvoInternal::HouseholderQR(s.m, s.n, scaled.data(), scaledTau.data());
      for (int i = 0; i < s.m * s.n; ++i)
        expected[i] = i / s.n <= i % s.n ? std::ldexp(compact[i], k) : compact[i];
      EXPECT_TRUE(SameBits(expected, scaled.data()));
      EXPECT_TRUE(SameBits(tau, scaledTau.data()));
    }
  }
}

TEST(OrvoMatrixQR, NonFiniteValuesFailAndAreReportedOnce) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  for (const double bad : {kNaN, kInf, -kInf}) {
    Values v = {2.0, 1.0, 0.0, 1.0, 3.0, 1.0};
    v[4] = bad;
    const OrvoMatrix a(3, 2, v.data());
    OrvoMatrix x;
    TraceAsserts asserts;
    TraceCapture out;
    EXPECT_FALSE(a.InverseQR(x)) << bad;
    EXPECT_EQ(x.GetNbOfRow(), 3);
    EXPECT_EQ(x.GetNorm2(-1), 0.0) << bad;
    const std::string text = out.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("Assertion failed: every value finite"), std::string::npos) << text;
    Values compact = v, tau(2);
    EXPECT_FALSE(OrvoInternal::HouseholderQR(3, 2, compact.data(), tau.data())) << bad;
  }
}

TEST(OrvoMatrixQR, RepresentableInversesAtTheEdgesOfTheRange) {
  // Refused before: an inverse whose largest entry lay below 2^-1019 (normal numbers still),
  // and columns whose units alone failed the rank test. Each is now an exact power-of-two
  // scaling of a unit-scale inverse (up to one rounding of subnormal entries).
  struct Case {
    const char* name;
    int m, n;
    Values unit;                // columns of largest magnitude in [1, 2)
    std::vector<int> exponent;  // per column
  };
  std::mt19937 rng(kSeed + 9);
  Values gaussian = RandomValues(rng, 20, 20, 1.0, 1.9999);
  const Case cases[] = {
      {"diag(2^1020, 2^1021)", 2, 2, {1, 0, 0, 1}, {1020, 1021}},
      {"20 x 20 at 2^1020", 20, 20, gaussian, std::vector<int>(20, 1020)},
      {"columns 2^-664 and 2^664", 2, 2, {1.5, 1.25, -1.0, 1.75}, {-664, 664}},
      {"tall, columns 2^-600, 1, 2^600",
       4,
       3,
       {1, 1, 1, 1, -1, 1.5, 1, 1.75, -1, 1.25, 1, 1},
       {-600, 0, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrvoMatrix unit(c.m, c.n, c.unit.data()), a(c.m, c.n, c.unit.data());
    for (int i = 0; i < c.m; ++i)
      for (int j = 0; j < c.n; ++j) a(i, j) = std::ldexp(a(i, j), c.exponent[j]);
    OrvoMatrix x, y;
    ASSERT_TRUE(unit.InverseQR(x));
    ASSERT_TRUE(a.InverseQR(y));
    for (int j = 0; j < c.n; ++j)
      for (int i = 0; i < c.m; ++i)
        EXPECT_LE(std::fabs(y(j, i) - std::ldexp(x(j, i), -c.exponent[j])), 0x1p-1074);
  }
  // Units do not rescue dependent columns.
  const Values dependent = {1e-200, 1e200, 2e-200, 2e200, 3e-200, 3e200};
  OrvoMatrix x;
  EXPECT_FALSE(OrvoMatrix(3, 2, dependent.data()).InverseQR(x));
  EXPECT_EQ(x.GetNorm2(-1), 0.0);
}

}  // namespace
