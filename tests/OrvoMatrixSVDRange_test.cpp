// The SVD over the whole finite range and on hard spectra: matrices with known singular values
// (graded, clustered, log-random, rank-deficient) scaled from 1e-300 to 1e300, sizes up to 300;
// exact power-of-two scaling outside the safe window and bit-identity inside it; the solve,
// kernel and inverse at extreme scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "OrvoMatrix.h"
#include "support/TestMatrices.h"
#include "support/TextbookSvd.h"

namespace {

using OrvoTestMatrices::KnownSvd;
using OrvoTestMatrices::MakeKnownSvd;
using OrvoTestMatrices::Spectrum;

constexpr double kEps = std::numeric_limits<double>::epsilon();

std::vector<double> Values(const OrvoMatrix& a) {
  return std::vector<double>(a.GetBuffer(), a.GetBuffer() + a.GetSize());
}

struct Factors {
  bool ok = false;
  OrvoMatrix U, V;
  std::vector<double> w;
};

Factors Factor(int m, int n, const std::vector<double>& values) {
  const OrvoMatrix a(m, n, values.data());
  Factors f;
  f.w.assign(static_cast<std::size_t>(n), 0.0);
  f.ok = a.FactorisationSVD(f.U, f.w.data(), f.V);
  return f;
}

// Backward error, singular-value error (both in units of max(m, n) eps, see TestMatrices.h) and
// the orthogonality of V, checked against bounds that hold with a wide margin on every family.
struct Bounds {
  double backward = 8.0;
  double values = 8.0;
  double orthogonality = 4.0;
};

void ExpectAccurate(const KnownSvd& k, const Factors& f, const Bounds& bounds = {}) {
  ASSERT_TRUE(f.ok);
  for (double v : f.w) ASSERT_GE(v, 0.0);
  EXPECT_LE(OrvoTestMatrices::SvdBackwardError(k.m, k.n, k.a.data(), f.U.GetBuffer(), f.w.data(),
                                               f.V.GetBuffer()),
            bounds.backward);
  EXPECT_LE(OrvoTestMatrices::SingularValueError(k.s, f.w.data(), k.n, k.m, k.n), bounds.values);
  EXPECT_LE(OrvoTestMatrices::OrthogonalityError(k.n, k.n, f.V.GetBuffer()), bounds.orthogonality);
}

}  // namespace

// --- The whole finite range ------------------------------------------------------------------

TEST(OrvoMatrixSVDRange, SmallMatricesFactorAtEveryScale) {
  struct Case {
    std::vector<double> a;  // 2 x 2, row-major
    double s0, s1;          // singular values, descending
  };
  const double root5 = std::sqrt(5.0);
  const Case cases[] = {
      {{3, 1, 1, 2}, (5 + root5) / 2, (5 - root5) / 2},
      {{1, 0, 0, -2}, 2, 1},
      {{3.3, -2, 0, 5}, 0, 0},  // values from the unit-scale decomposition
      {{1, 1, 1, 1}, 2, 0},
  };
  const double scales[] = {1e-300, 1e-200, 1e-170, 1e-150, 1e-100, 1.0,
                           1e100,  1e150,  1e160,  1e200,  1e300};
  for (const Case& c : cases) {
    const Factors unit = Factor(2, 2, c.a);
    ASSERT_TRUE(unit.ok);
    std::vector<double> expected = {c.s0, c.s1};
    if (c.s0 == 0.0) expected = {std::max(unit.w[0], unit.w[1]), std::min(unit.w[0], unit.w[1])};
    for (double scale : scales) {
      SCOPED_TRACE(::testing::Message() << "[[" << c.a[0] << ", " << c.a[1] << "], [" << c.a[2]
                                        << ", " << c.a[3] << "]] * " << scale);
      KnownSvd k;
      k.m = k.n = 2;
      for (double x : c.a) k.a.push_back(x * scale);
      for (double s : expected) k.s.push_back(s * scale);
      ExpectAccurate(k, Factor(2, 2, k.a));
    }
  }
  // As written, without a product that rounds.
  KnownSvd quoted;
  quoted.m = quoted.n = 2;
  quoted.a = {3e160, 1e160, 1e160, 2e160};
  quoted.s = {(5 + root5) / 2 * 1e160, (5 - root5) / 2 * 1e160};
  ExpectAccurate(quoted, Factor(2, 2, quoted.a));
}

TEST(OrvoMatrixSVDRange, SubnormalAndHugeEntries) {
  // Subnormal entries (the smallest is 2^-1074) and entries near the largest double: success,
  // and the values of the exactly scaled unit-scale matrix.
  const std::vector<double> unit = {3, 1, 1, 2, 0, 1};  // 3 x 2
  const Factors reference = Factor(3, 2, unit);
  ASSERT_TRUE(reference.ok);
  for (int exponent : {-1072, -1060, -1000, 900, 1000}) {
    SCOPED_TRACE(exponent);
    std::vector<double> a;
    for (double x : unit) a.push_back(std::ldexp(x, exponent));
    const Factors f = Factor(3, 2, a);
    ASSERT_TRUE(f.ok);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(f.w[j], std::ldexp(reference.w[j], exponent));
  }
  // A single subnormal entry among zeros.
  const std::vector<double> tiny = {0, 0, 0, 4.9406564584124654e-324};
  const Factors f = Factor(2, 2, tiny);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(std::max(f.w[0], f.w[1]), 4.9406564584124654e-324);
  EXPECT_EQ(std::min(f.w[0], f.w[1]), 0.0);
}

TEST(OrvoMatrixSVDRange, EntriesFarBelowTheLargestDoNotBreakIt) {
  // Entries more than 2^200 below the largest made a reciprocal or a product of the iteration
  // leave the double range (NaN values, failure); they are far below rounding, and the
  // decomposition now succeeds, in place too.
  struct Case {
    int m, n;
    std::vector<double> a;
  };
  const Case cases[] = {
      {2, 2, {1, 0, 0, 1e-310}},
      {2, 2, {1, 0, 0, 4.9406564584124654e-324}},
      {2, 3, {4.28325e+214, -3.10267e-34, 2.54658e+221, 0, 0, 6.38297e-85}},
      {3, 2, {1.51773e-111, 0, -1.38042e+111, -2.28064e+123, 4.18287e-188, 0}},
      {3, 3, {1e300, 1e-300, 0, 0, 2.2250738585072014e-308, 1, 0, 0, 1e154}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.m << "x" << c.n << " [" << c.a[0] << ", ...]");
    KnownSvd k;
    k.m = c.m;
    k.n = c.n;
    k.a = c.a;
    const Factors f = Factor(c.m, c.n, c.a);
    ASSERT_TRUE(f.ok);
    EXPECT_LE(OrvoTestMatrices::SvdBackwardError(k.m, k.n, k.a.data(), f.U.GetBuffer(), f.w.data(),
                                                 f.V.GetBuffer()),
              8.0);
    OrvoMatrix inPlace(c.m, c.n, c.a.data());
    OrvoMatrix V;
    std::vector<double> w(static_cast<std::size_t>(c.n));
    ASSERT_TRUE(inPlace.FactorisationSVD(inPlace, w.data(), V));
    EXPECT_EQ(w, f.w);
    EXPECT_EQ(Values(inPlace), Values(f.U));
  }
}

TEST(OrvoMatrixSVDRange, ValuesBeyondTheDoubleRangeAreNoSuccess) {
  // The largest singular value of this matrix is 2 * 1e308: it has no double.
  const std::vector<double> a = {1e308, 1e308, 1e308, 1e308};
  EXPECT_FALSE(Factor(2, 2, a).ok);
  // Just inside: 2 * 8e307.
  const std::vector<double> b = {8e307, 8e307, 8e307, 8e307};
  const Factors f = Factor(2, 2, b);
  ASSERT_TRUE(f.ok);
  EXPECT_NEAR(std::max(f.w[0], f.w[1]), 1.6e308, 1.6e308 * 4 * kEps);
}

TEST(OrvoMatrixSVDRange, InsideTheWindowTheTextbookResultsAreKept) {
  // Random shapes at the edges of the window [2^-400, 2^400] of the largest magnitude: the
  // textbook loops' results bit for bit. Outside it, U and V are those of the matrix brought
  // to [1, 2), and w is scaled back exactly.
  std::mt19937_64 rng(4242);
  std::uniform_int_distribution<int> size(1, 24);
  for (int trial = 0; trial < 24; ++trial) {
    const int m = size(rng), n = size(rng);
    SCOPED_TRACE(::testing::Message() << m << "x" << n);
    std::vector<double> b = OrvoTestMatrices::RandomValues(rng, m, n);
    double largest = 0.0;
    for (double x : b) largest = std::max(largest, std::fabs(x));
    for (double& x : b) x = std::ldexp(x, -std::ilogb(largest));  // largest in [1, 2)
    std::vector<double> ub = b, wb, vb;
    const bool okB = TextbookSVD(m, n, ub, wb, vb);
    for (int exponent : {-960, -700, -401, -400, -1, 0, 300, 400, 401, 700, 900}) {
      SCOPED_TRACE(exponent);
      std::vector<double> a;
      for (double x : b) a.push_back(std::ldexp(x, exponent));
      const Factors f = Factor(m, n, a);
      if (exponent >= -400 && exponent <= 400) {
        std::vector<double> ua = a, wa, va;
        ASSERT_EQ(f.ok, TextbookSVD(m, n, ua, wa, va));
        EXPECT_EQ(Values(f.U), ua);
        EXPECT_EQ(f.w, wa);
        EXPECT_EQ(Values(f.V), va);
      } else {
        ASSERT_EQ(f.ok, okB);
        EXPECT_EQ(Values(f.U), ub);
        EXPECT_EQ(Values(f.V), vb);
        for (int j = 0; j < n; ++j) EXPECT_EQ(f.w[j], std::ldexp(wb[j], exponent));
      }
    }
  }
}

// --- Known spectra ---------------------------------------------------------------------------

TEST(OrvoMatrixSVDRange, KnownSpectraFromTheSmallestToTheLargestScale) {
  struct Shape {
    int m, n;
  };
  const Shape shapes[] = {{12, 12}, {30, 17}, {17, 30}, {40, 40}};
  const Spectrum spectra[] = {Spectrum::kGraded,        Spectrum::kClustered,
                              Spectrum::kClusteredHigh, Spectrum::kArithmetic,
                              Spectrum::kLogRandom,     Spectrum::kRankDeficient};
  const double scales[] = {1e-300, 1e-200, 1e-160, 1e-100, 1e-10, 1.0,
                           1e10,   1e100,  1e160,  1e200,  1e300};
  std::mt19937_64 rng(9001);
  for (const Shape& shape : shapes)
    for (Spectrum spectrum : spectra)
      for (double cond : {1e3, 1e12}) {
        const KnownSvd unit = MakeKnownSvd(shape.m, shape.n, spectrum, cond, 1.0, rng);
        for (double scale : scales) {
          SCOPED_TRACE(::testing::Message()
                       << OrvoTestMatrices::SpectrumName(spectrum) << " " << unit.Describe()
                       << " cond " << cond << " scale " << scale);
          KnownSvd k = unit;
          for (double& x : k.a) x *= scale;
          for (double& x : k.s) x *= scale;
          ExpectAccurate(k, Factor(k.m, k.n, k.a));
        }
      }
}

TEST(OrvoMatrixSVDConvergence, HardSpectraUpToThreeHundredConverge) {
  // Graded spectra of this size needed more than the classic 30 tests for their first value on
  // most seeds; so did log-random and rank-deficient ones.
  struct Case {
    int m, n;
    Spectrum spectrum;
    double cond;
    double scale;
  };
  const Case cases[] = {
      {100, 100, Spectrum::kGraded, 1e15, 1.0},
      {150, 120, Spectrum::kGraded, 1e10, 1e-120},
      {120, 150, Spectrum::kLogRandom, 1e14, 1e120},
      {200, 200, Spectrum::kGraded, 1e8, 1.0},
      {200, 200, Spectrum::kGraded, 1e15, 1e-170},
      {200, 200, Spectrum::kLogRandom, 1e15, 1.0},
      {200, 200, Spectrum::kRankDeficient, 1e12, 1e200},
      {300, 300, Spectrum::kGraded, 1e12, 1.0},
      {300, 300, Spectrum::kLogRandom, 1e15, 1e-300},
  };
  std::mt19937_64 rng(31337);
  for (const Case& c : cases) {
    const KnownSvd k = MakeKnownSvd(c.m, c.n, c.spectrum, c.cond, c.scale, rng);
    SCOPED_TRACE(::testing::Message() << OrvoTestMatrices::SpectrumName(c.spectrum) << " "
                                      << k.Describe() << " cond " << c.cond);
    ExpectAccurate(k, Factor(k.m, k.n, k.a));
  }
}

// --- The users of the decomposition ----------------------------------------------------------

TEST(OrvoMatrixSVDRange, SolveKernelAndInverseAtExtremeScales) {
  std::mt19937_64 rng(77);
  for (double scale : {1e-300, 1e-170, 1.0, 1e170, 1e300}) {
    SCOPED_TRACE(scale);
    // Square, well conditioned: the solve reproduces a known x, the inverse is one.
    const int n = 9;
    const KnownSvd k = MakeKnownSvd(n, n, Spectrum::kArithmetic, 10.0, scale, rng);
    OrvoMatrix a(n, n, k.a.data());
    std::vector<double> x0(n), b(n, 0.0), x(n);
    for (int j = 0; j < n; ++j) x0[j] = j - 4.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) b[i] += k.a[i * n + j] * x0[j];
    ASSERT_TRUE(a.SolveSVD(b.data(), x.data(), -1.0));
    for (int j = 0; j < n; ++j) EXPECT_NEAR(x[j], x0[j], 1e3 * kEps * 4.0);
    OrvoMatrix inverse;
    ASSERT_TRUE(a.InverseSVD(inverse));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double d = 0.0;
        for (int l = 0; l < n; ++l) d += inverse(i, l) * k.a[l * n + j];
        EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e3 * kEps);
      }
    // Rank 4 of 10 columns: a kernel of 6 orthonormal rows that A sends to (nearly) zero.
    const KnownSvd d = MakeKnownSvd(8, 10, Spectrum::kRankDeficient, 100.0, scale, rng, 4);
    OrvoMatrix deficient(8, 10, d.a.data());
    OrvoMatrix kernel;
    ASSERT_TRUE(deficient.KernelSVD(kernel, -1.0));
    ASSERT_EQ(kernel.GetNbOfRow(), 6);
    const double norm = OrvoTestMatrices::OneNorm(8, 10, d.a.data());
    for (int r = 0; r < 6; ++r) {
      for (int q = r; q < 6; ++q) {
        double dot = 0.0;
        for (int j = 0; j < 10; ++j) dot += kernel(r, j) * kernel(q, j);
        EXPECT_NEAR(dot, r == q ? 1.0 : 0.0, 40 * kEps);
      }
      for (int i = 0; i < 8; ++i) {
        double image = 0.0;
        for (int j = 0; j < 10; ++j) image += d.a[i * 10 + j] * kernel(r, j);
        EXPECT_LE(std::fabs(image), 40 * kEps * norm);
      }
    }
  }
}

// --- Solve and inverse at the edges of the range ---------------------------------------------

namespace {

// The back substitution as written, with the absolute flush of entries below 1e-20: the model
// that ResolveSVD keeps to, bit for bit, wherever the solution's scale max|b| / max(w) is not
// far below unit size.
std::vector<double> TextbookResolve(const OrvoMatrix& U, const double* w, const OrvoMatrix& V,
                                    const double* b) {
  const int m = U.GetNbOfRow(), n = U.GetNbOfCol();
  std::vector<double> t(n), x(n);
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < m; ++i) s += U(i, j) * b[i];
    t[j] = w[j] != 0.0 ? s / w[j] : 0.0;
  }
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += V(j, k) * t[k];
    x[j] = std::fabs(s) < 1e-20 ? 0.0 : s;
  }
  return x;
}

bool AllFinite(const std::vector<double>& v) {
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

TEST(OrvoMatrixSVDEdges, SmallSolutionEntriesAreKeptAtEveryScale) {
  // diag(s, 2s) x = (1, 1): x = (1/s, 1/2s). The flush of entries below 1e-20 zeroed the second
  // entry from s = 1e20 on and returned true; it now acts relative to max|b| / max(w).
  for (const double s : {1.0, 1e10, 1e20, 1e40, 1e100, 1e200, 1e300}) {
    SCOPED_TRACE(s);
    OrvoMatrix a(2, 2, nullptr);
    a(0, 0) = s;
    a(1, 1) = 2 * s;
    const double b[] = {1.0, 1.0};
    double x[2];
    ASSERT_TRUE(a.SolveSVD(b, x, -1.0));
    EXPECT_NEAR(x[0], 1.0 / s, 4 * kEps / s);
    EXPECT_NEAR(x[1], 0.5 / s, 4 * kEps / s);
  }
  // A rotated system whose b lies near the largest double: U^T b would overflow unscaled.
  const double r = std::sqrt(0.5);
  const double rotation[] = {r, r, r, -r};
  OrvoMatrix a(2, 2, rotation);
  for (const double scale : {1e-310, 1e-300, 1e300, 1e308}) {
    SCOPED_TRACE(scale);
    const double b[] = {scale, scale};  // x = (sqrt(2) scale, 0)
    double x[2];
    ASSERT_TRUE(a.SolveSVD(b, x, -1.0));
    EXPECT_NEAR(x[0], std::sqrt(2.0) * scale, 8 * kEps * scale + 1e-323);
    EXPECT_LE(std::fabs(x[1]), 8 * kEps * scale + 1e-323);
  }
}

TEST(OrvoMatrixSVDEdges, ResolveKeepsTheTextbookBitsAtUnitScale) {
  // Random systems, also rank-deficient and with entries of x near the flush limit: where the
  // solution's scale is unit size or more, the flush and so every bit is the textbook one.
  std::mt19937_64 rng(2718);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 40; ++trial) {
    const int m = 2 + trial % 7, n = 2 + trial % 5;
    std::vector<double> a(m * n), b(m);
    for (double& v : a) v = unit(rng) * (trial % 3 == 0 ? 1e-4 : 1.0);
    for (double& v : b) v = unit(rng) * (trial % 4 == 0 ? 1e-19 : 1.0);
    if (trial % 2 == 0)
      for (int i = 0; i < m; ++i) a[i * n + n - 1] = a[i * n];  // rank-deficient
    const Factors f = Factor(m, n, a);
    ASSERT_TRUE(f.ok);
    std::vector<double> w = f.w, x(n);
    OrvoMatrix matrix(m, n, a.data());
    matrix.ZeroingSVD(w.data(), -1.0);
    const std::vector<double> expected = TextbookResolve(f.U, w.data(), f.V, b.data());
    double wmax = 0.0, bmax = 0.0;
    for (double v : w) wmax = std::max(wmax, v);
    for (double v : b) bmax = std::max(bmax, std::fabs(v));
    if (bmax / wmax < 1e-4) continue;  // the relative flush may keep more there
    matrix.ResolveSVD(f.U, w.data(), f.V, b.data(), x.data());
    EXPECT_EQ(x, expected) << m << "x" << n << " trial " << trial;
  }
}

TEST(OrvoMatrixSVDEdges, InverseIsTrueOnlyWhenFinite) {
  struct Case {
    const char* name;
    std::vector<double> a;  // n x n
    bool invertible;
  };
  const double h = 1e-300;
  const Case cases[] = {
      {"diag(1, 0, 0)", {1, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"zero", {0, 0, 0, 0}, false},
      {"1e-300 [1 1; 1 1+1e-12]", {h, h, h, h * (1 + 1e-12)}, false},
      {"diag(2^1020, 2^1021)", {std::ldexp(1.0, 1020), 0, 0, std::ldexp(1.0, 1021)}, true},
      {"1e-300 [2 1; 1 3]", {2 * h, h, h, 3 * h}, true},
      {"1e300 [2 1; 1 3]", {2e300, 1e300, 1e300, 3e300}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.a.size() == 4 ? 2 : 3;
    const OrvoMatrix a(n, n, c.a.data());
    OrvoMatrix inverse;
    const bool ok = a.InverseSVD(inverse);
    EXPECT_EQ(ok, c.invertible);
    const std::vector<double> x = Values(inverse);
    if (!c.invertible) {
      EXPECT_FALSE(AllFinite(x));  // the division is still made, and shows
      continue;
    }
    ASSERT_TRUE(AllFinite(x));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        long double d = 0.0L;
        for (int l = 0; l < n; ++l) d += static_cast<long double>(inverse(i, l)) * a(l, j);
        EXPECT_NEAR(static_cast<double>(d), i == j ? 1.0 : 0.0, 16 * kEps);
      }
  }
}

TEST(OrvoMatrixSVDEdges, SolutionBeyondTheRangeIsNoSuccess) {
  // Tolerance 0 keeps a value near 1e-300 of a unit matrix: x would be about 1e300 times b.
  OrvoMatrix a(2, 2, nullptr);
  a(0, 0) = 1.0;
  a(1, 1) = 1e-300;
  const double b[] = {1.0, 1e10};
  double x[2];
  EXPECT_FALSE(a.SolveSVD(b, x, 0.0));
  const double representable[] = {1.0, 1e-10};
  ASSERT_TRUE(a.SolveSVD(representable, x, 0.0));
  EXPECT_NEAR(x[1], 1e290, 1e290 * 4 * kEps);
}
