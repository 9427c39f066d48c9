// SimplexMaximisation, InitializeSimplexStartPoint and MinimizeNorm of OrvoMatrix.
//
// The simplex is checked on worked examples (set-up, exchanges, limit, dropped rows, every
// failure) and against a model that enumerates every basis of small random bounded LPs. The
// start point is checked to be a feasible basic point whenever one exists. MinimizeNorm keeps
// x a solution and leaves its highest-level part orthogonal to the null space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoBoolArray.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"
#include "support/TraceCapture.h"

namespace {

using Values = std::vector<double>;

constexpr unsigned kSeed = 20240623u;
constexpr double kTol = 1e-10;
constexpr double kNoLimit = 1e300;

OrvoVector Vec(const Values& v) {
  return OrvoVector(static_cast<int>(v.size()), v.data());
}
Values Val(const OrvoVector& v) {
  return Values(v.GetBuffer(), v.GetBuffer() + v.GetSize());
}

Values Times(const Values& a, int m, int n, const Values& x) {
  Values y(static_cast<size_t>(m), 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) y[i] += a[i * n + j] * x[j];
  return y;
}

double Dot(const Values& a, const Values& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Solves the k x k system (row-major) by Gauss elimination with partial pivoting; false when
// singular.
bool SolveSquare(Values a, Values b, int k, Values& x) {
  for (int c = 0; c < k; ++c) {
    int p = c;
    for (int i = c + 1; i < k; ++i)
      if (std::fabs(a[i * k + c]) > std::fabs(a[p * k + c])) p = i;
    if (std::fabs(a[p * k + c]) < 1e-9) return false;
    for (int j = 0; j < k; ++j) std::swap(a[c * k + j], a[p * k + j]);
    std::swap(b[c], b[p]);
    for (int i = c + 1; i < k; ++i) {
      const double f = a[i * k + c] / a[c * k + c];
      for (int j = c; j < k; ++j) a[i * k + j] -= f * a[c * k + j];
      b[i] -= f * b[c];
    }
  }
  x.assign(static_cast<size_t>(k), 0.0);
  for (int i = k - 1; i >= 0; --i) {
    double s = b[i];
    for (int j = i + 1; j < k; ++j) s -= a[i * k + j] * x[j];
    x[i] = s / a[i * k + i];
  }
  return true;
}

// The best objective over every basic feasible point of A x = b, x >= 0 (A of full row rank).
double BestVertex(const Values& a, int m, int n, const Values& b, const Values& obj) {
  double best = -INFINITY;
  std::vector<int> pick(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) pick[i] = i;
  for (;;) {
    Values basis(static_cast<size_t>(m * m));
    for (int i = 0; i < m; ++i)
      for (int k = 0; k < m; ++k) basis[i * m + k] = a[i * n + pick[k]];
    Values xb;
    if (SolveSquare(basis, b, m, xb) &&
        std::all_of(xb.begin(), xb.end(), [](double v) { return v > -1e-9; })) {
      double value = 0.0;
      for (int k = 0; k < m; ++k) value += obj[pick[k]] * xb[k];
      best = std::max(best, value);
    }
    int i = m - 1;
    while (i >= 0 && pick[i] == n - m + i) --i;
    if (i < 0) return best;
    ++pick[i];
    for (int k = i + 1; k < m; ++k) pick[k] = pick[k - 1] + 1;
  }
}

// --- Simplex: worked examples -----------------------------------------------------------------

TEST(OrvoMatrixSimplex, SquareSystemReturnsTheStartPoint) {
  const OrvoMatrix a(2, 2, Values{2.0, 1.0, 1.0, 3.0}.data());
  OrvoVector x = Vec({1.0, 1.0});
  EXPECT_TRUE(a.SimplexMaximisation(x, Vec({5.0, -1.0}), Vec({3.0, 4.0}), kNoLimit, kTol));
  EXPECT_EQ((Values{1.0, 1.0}), Val(x));
}

TEST(OrvoMatrixSimplex, LowestPositionWinsEqualReducedCosts) {
  // Maximise x0 + x1 on x0 + x1 + x2 = 1 from (0, 0, 1): the set-up puts x2 first, so positions
  // 1 and 2 hold x1 and x0, both with reduced cost 1; x1 enters.
  const OrvoMatrix a(1, 3, Values{1.0, 1.0, 1.0}.data());
  OrvoVector x = Vec({0.0, 0.0, 1.0});
  EXPECT_TRUE(a.SimplexMaximisation(x, Vec({1.0, 1.0, 0.0}), Vec({1.0}), kNoLimit, kTol));
  EXPECT_EQ((Values{0.0, 1.0, 0.0}), Val(x));
}

// max 2 x0 + 3 x1 with x0 <= 4, x1 <= 3, x0 + x1 <= 5 (slacks x2, x3, x4).
const Values kBoxA = {1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1};
const Values kBoxB = {4, 3, 5};
const Values kBoxObj = {2, 3, 0, 0, 0};
const Values kBoxStart = {0, 0, 4, 3, 5};

TEST(OrvoMatrixSimplex, SmallLPReachesItsOptimum) {
  const OrvoMatrix a(3, 5, kBoxA.data());
  OrvoVector x = Vec(kBoxStart);
  EXPECT_TRUE(a.SimplexMaximisation(x, Vec(kBoxObj), Vec(kBoxB), kNoLimit, kTol));
  EXPECT_EQ((Values{2.0, 3.0, 2.0, 0.0, 0.0}), Val(x));
}

TEST(OrvoMatrixSimplex, LimitStopsAfterTheFirstImprovement) {
  // x1 enters first (reduced cost 3) and reaches 3: objective 9, above the limit of 5.
  const OrvoMatrix a(3, 5, kBoxA.data());
  OrvoVector x = Vec(kBoxStart);
  EXPECT_TRUE(a.SimplexMaximisation(x, Vec(kBoxObj), Vec(kBoxB), 5.0, kTol));
  EXPECT_EQ((Values{0.0, 3.0, 4.0, 0.0, 2.0}), Val(x));
}

TEST(OrvoMatrixSimplex, DependentRowsAreDropped) {
  // The second row repeats the first; a third row keeps the right-hand side aligned.
  const OrvoMatrix a(3, 4, Values{1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0, 1}.data());
  OrvoVector x = Vec({0.0, 0.0, 1.0, 2.0});
  EXPECT_TRUE(
      a.SimplexMaximisation(x, Vec({1.0, 2.0, 0.0, 0.0}), Vec({1.0, 1.0, 2.0}), kNoLimit, kTol));
  EXPECT_EQ((Values{0.0, 1.0, 0.0, 1.0}), Val(x));
}

TEST(OrvoMatrixSimplex, FailuresLeaveXUntouched) {
  struct Case {
    const char* what;
    int m, n;
    Values a, x, obj, b;
  };
  const Case cases[] = {
      {"unbounded", 1, 2, {1.0, -1.0}, {0.0, 0.0}, {1.0, 0.0}, {0.0}},
      {"more non-zeros than rows", 1, 3, {1.0, 1.0, 1.0}, {0.5, 0.5, 0.0}, {1.0, 0.0, 0.0}, {1.0}},
      {"start column without pivot", 1, 2, {1.0, 0.0}, {0.0, 1.0}, {1.0, 0.0}, {0.0}},
      {"no basic row left", 1, 2, {0.0, 0.0}, {0.0, 0.0}, {1.0, 0.0}, {0.0}},
  };
  for (const Case& c : cases) {
    const OrvoMatrix a(c.m, c.n, c.a.data());
    OrvoVector x = Vec(c.x);
    EXPECT_FALSE(a.SimplexMaximisation(x, Vec(c.obj), Vec(c.b), kNoLimit, kTol)) << c.what;
    EXPECT_EQ(c.x, Val(x)) << c.what;
  }
}

TEST(OrvoMatrixSimplex, MoreRowsThanColumnsIsAnAssertion) {
  OrvoGlobalParameters& parameters = GetGlobalParameters();
  const OrvoAssertMode saved = parameters.GetAssertMode();
  parameters.SetAssertMode(OrvoAssertMode_TRACE);
  const OrvoMatrix a(2, 1, Values{1.0, 1.0}.data());
  OrvoVector x = Vec({1.0});
  TraceCapture out;
  EXPECT_FALSE(a.SimplexMaximisation(x, Vec({1.0}), Vec({1.0, 1.0}), kNoLimit, kTol));
  parameters.SetAssertMode(saved);
  EXPECT_EQ((Values{1.0}), Val(x));
  EXPECT_NE(std::string::npos,
            out.Text().find("Assertion failed: _m <= _n, file "
                            "OrvoUtilities/ORVMathematics.m/src/OrvoMatrix, line 353"));
}

TEST(OrvoMatrixSimplex, DegenerateCyclingEndsAtTheOptimum) {
  // From the all-degenerate start the largest-coefficient rule runs through a cycle of six
  // bases for ever; the run switches to the smallest-index rule and reaches the optimum.
  const int m = 4, n = 10;
  const Values a = {1,  -2, -3, 1,  -2, -1, 1, 0, 0, 0,  //
                    -2, -1, -1, 3,  0,  0,  0, 1, 0, 0,  //
                    -2, -2, 2,  -2, -2, -2, 0, 0, 1, 0,  //
                    4,  2,  2,  3,  1,  1,  0, 0, 0, 1};
  const Values b = {0, 0, 0, 1};
  const Values obj = {0, 2, -1, -3, 2, -2, 0, 0, 0, 0};
  OrvoVector x = Vec({0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  ASSERT_TRUE(OrvoMatrix(m, n, a.data()).SimplexMaximisation(x, Vec(obj), Vec(b), kNoLimit, kTol));
  EXPECT_NEAR(BestVertex(a, m, n, b, obj), Dot(Val(x), obj), 1e-9);
  const Values ax = Times(a, m, n, Val(x));
  for (int i = 0; i < m; ++i) EXPECT_NEAR(b[i], ax[i], 1e-9);
}

TEST(OrvoMatrixSimplex, NaNAndInfinityEndNormally) {
  const double nan = std::nan(""), inf = INFINITY;
  struct Case {
    Values a, b, obj;
  };
  const Case cases[] = {
      {{nan, 1.0, 1.0, 0.0, 1.0, 1.0}, {1.0, 1.0}, {1.0, 1.0, 0.0}},
      {{1.0, 1.0, 1.0, 0.0, 1.0, 1.0}, {inf, 1.0}, {1.0, 1.0, 0.0}},
      {{1.0, 1.0, 1.0, 0.0, 1.0, 1.0}, {1.0, 1.0}, {nan, 1.0, inf}},
      {{inf, -inf, 1.0, 0.0, nan, 1.0}, {nan, 1.0}, {1.0, 1.0, 1.0}},
  };
  for (const Case& c : cases) {
    const OrvoMatrix a(2, 3, c.a.data());
    OrvoVector x = Vec({0.0, 0.0, 1.0});
    a.SimplexMaximisation(x, Vec(c.obj), Vec(c.b), kNoLimit, kTol);
    OrvoVector start;
    a.InitializeSimplexStartPoint(start, Vec(c.b), kNoLimit);
    OrvoMatrix k(2, 3, c.a.data());
    const int levels[] = {1, 0, 1};
    Values y = {1.0, nan, 2.0};
    unsigned char flag = 0;
    int row = 0, level = -1;
    k.MinimizeNorm(y.data(), levels, kTol, kTol, flag, row, level, nullptr);
  }
}

// --- Simplex against every basis -------------------------------------------------------------

TEST(OrvoMatrixSimplex, RandomBoundedLPsReachTheBestVertex) {
  // A y + s = b from y = 0, s = b. Even trials: A > 0 and b > 0 (some b[0] = 0). Odd trials:
  // small integers of both signs with b = 0 but in a last row of positive coefficients, which
  // keeps the problem bounded and every exchange before it degenerate.
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> positive(0.1, 2.0), any(-1.0, 2.0), rhs(0.5, 3.0);
  std::uniform_int_distribution<int> rows(1, 4), vars(1, 5), small(-3, 3);
  for (int trial = 0; trial < 300; ++trial) {
    const bool degenerate = trial % 2 == 1;
    const int m = rows(rng), k = vars(rng), n = k + m;
    Values a(static_cast<size_t>(m * n), 0.0), b(static_cast<size_t>(m), 0.0);
    Values obj(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < m; ++i) {
      const bool last = i == m - 1;
      for (int j = 0; j < k; ++j)
        a[i * n + j] = !degenerate ? positive(rng) : last ? 1.0 + small(rng) + 3 : small(rng);
      a[i * n + k + i] = 1.0;
      if (!degenerate) b[i] = trial % 4 == 0 && i == 0 ? 0.0 : rhs(rng);
      if (degenerate && last) b[i] = 1.0;
    }
    for (int j = 0; j < k; ++j) obj[j] = degenerate ? small(rng) : any(rng);
    Values start(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < m; ++i) start[k + i] = b[i];

    OrvoVector x = Vec(start);
    const std::string what = "trial " + std::to_string(trial);
    ASSERT_TRUE(OrvoMatrix(m, n, a.data()).SimplexMaximisation(x, Vec(obj), Vec(b), kNoLimit, kTol))
        << what;
    const Values got = Val(x);
    EXPECT_NEAR(BestVertex(a, m, n, b, obj), Dot(got, obj), 1e-9) << what;
    const Values ax = Times(a, m, n, got);
    for (int i = 0; i < m; ++i) EXPECT_NEAR(b[i], ax[i], 1e-9) << what;
    for (const double v : got) EXPECT_GE(v, 0.0) << what;
  }
}

// --- Start point --------------------------------------------------------------------------------

TEST(OrvoMatrixSimplex, StartPointExamples) {
  const OrvoMatrix a(2, 2, Values{1.0, 1.0, 1.0, -1.0}.data());
  OrvoVector x;
  EXPECT_TRUE(a.InitializeSimplexStartPoint(x, Vec({2.0, 0.0}), kNoLimit));
  ASSERT_EQ(2, x.GetSize());
  EXPECT_NEAR(1.0, x[0], 1e-12);
  EXPECT_NEAR(1.0, x[1], 1e-12);

  OrvoVector zero = Vec({7.0, 7.0});
  EXPECT_TRUE(a.InitializeSimplexStartPoint(zero, Vec({0.0, 0.0}), kNoLimit));
  EXPECT_EQ((Values{0.0, 0.0}), Val(zero));

  // x0 + x1 = -1 has no solution with x >= 0.
  const OrvoMatrix b(1, 2, Values{1.0, 1.0}.data());
  OrvoVector none = Vec({3.0, 3.0});
  EXPECT_FALSE(b.InitializeSimplexStartPoint(none, Vec({-1.0}), kNoLimit));
  EXPECT_EQ((Values{3.0, 3.0}), Val(none));
  // Negative right-hand sides are fine when reachable: -x0 - x1 = -1.
  const OrvoMatrix c(1, 2, Values{-1.0, -1.0}.data());
  OrvoVector y;
  EXPECT_TRUE(c.InitializeSimplexStartPoint(y, Vec({-1.0}), kNoLimit));
  EXPECT_NEAR(1.0, y[0] + y[1], 1e-12);
}

TEST(OrvoMatrixSimplex, StartPointIsAFeasibleBasicPoint) {
  std::mt19937 rng(kSeed + 1);
  std::uniform_real_distribution<double> u(-1.0, 1.0), pos(0.0, 2.0);
  std::uniform_int_distribution<int> rows(1, 4), extra(0, 4);
  for (int trial = 0; trial < 100; ++trial) {
    const int m = rows(rng), n = m + extra(rng);
    Values a(static_cast<size_t>(m * n));
    for (double& v : a) v = u(rng);
    // Every other system has a dependent last row: its artificial variable ends at a rounding
    // residue rather than at 0, and the point is still found.
    if (trial % 2 == 1 && m >= 2)
      for (int j = 0; j < n; ++j) a[(m - 1) * n + j] = 0.3 * a[j] - 0.7 * a[(m - 2) * n + j];
    Values xs(static_cast<size_t>(n));
    for (double& v : xs) v = trial % 3 == 0 ? 0.0 : pos(rng);
    const Values b = Times(a, m, n, xs);
    const OrvoMatrix am(m, n, a.data());
    OrvoVector x;
    const std::string what = "trial " + std::to_string(trial);
    ASSERT_TRUE(am.InitializeSimplexStartPoint(x, Vec(b), kNoLimit)) << what;
    const Values got = Val(x);
    ASSERT_EQ(static_cast<size_t>(n), got.size()) << what;
    const Values ax = Times(a, m, n, got);
    for (int i = 0; i < m; ++i) EXPECT_NEAR(b[i], ax[i], 1e-8) << what;
    EXPECT_LE(std::count_if(got.begin(), got.end(), [](double v) { return v != 0.0; }), m) << what;
    for (const double v : got) EXPECT_GE(v, 0.0) << what;
    // And it serves as the start of a maximisation.
    Values obj(static_cast<size_t>(n));
    for (double& v : obj) v = u(rng);
    OrvoVector start = x;
    if (am.SimplexMaximisation(start, Vec(obj), Vec(b), kNoLimit, kTol)) {
      const Values best = Times(a, m, n, Val(start));
      for (int i = 0; i < m; ++i) EXPECT_NEAR(b[i], best[i], 1e-8) << what;
    }
  }
}

// --- Minimum norm
// ---------------------------------------------------------------------------------

TEST(OrvoMatrixMinimizeNorm, OneNullSpaceRow) {
  OrvoMatrix k(1, 2, Values{1.0, 1.0}.data());
  const int levels[] = {0, 0};
  unsigned char flag = 0;
  int row = -7, level = -1;
  Values x = {1.0, -1.0};
  k.MinimizeNorm(x.data(), levels, kTol, kTol, flag, row, level, nullptr);
  EXPECT_EQ((Values{1.0, -1.0}), x);
  x = {1.0, 1.0};
  k.MinimizeNorm(x.data(), levels, kTol, kTol, flag, row, level, nullptr);
  EXPECT_EQ((Values{0.0, 0.0}), x);
  EXPECT_EQ(-7, row);  // not written in full mode
}

TEST(OrvoMatrixMinimizeNorm, StepModeTakesOneStep) {
  // Levels 2 (x0) and 0 (x1, x2); level -1 starts at the highest level present.
  OrvoMatrix k(2, 3, Values{1.0, 0.0, 1.0, 0.0, 1.0, -1.0}.data());
  const int levels[] = {2, 0, 0};
  OrvoBoolArray used(2, 0);
  unsigned char flag = 1;
  int row = -1, level = -1;
  Values x = {2.0, 0.0, 0.0};
  k.MinimizeNorm(x.data(), levels, kTol, kTol, flag, row, level, &used);
  EXPECT_EQ(2, level);
  EXPECT_EQ(0, row);
  EXPECT_EQ(0, flag);  // the correction was large
  EXPECT_TRUE(used[0]);
  EXPECT_EQ((Values{0.0, 0.0, -2.0}), x);

  k.MinimizeNorm(x.data(), levels, kTol, kTol, flag, row, level, &used);
  EXPECT_EQ(0, level);
  EXPECT_EQ(1, row);
  EXPECT_NEAR(-1.0, x[1], 1e-15);
  EXPECT_NEAR(-1.0, x[2], 1e-15);

  // Nothing left: flag and row stay.
  flag = 7, row = 9;
  k.MinimizeNorm(x.data(), levels, kTol, kTol, flag, row, level, &used);
  EXPECT_EQ(7, flag);
  EXPECT_EQ(9, row);
}

TEST(OrvoMatrixMinimizeNorm, NullArgumentsDoNothing) {
  OrvoMatrix empty;
  OrvoMatrix k(1, 2, Values{1.0, 1.0}.data());
  const int levels[] = {0, 0};
  unsigned char flag = 0;
  int row = 0, level = 0;
  Values x = {1.0, 1.0};
  empty.MinimizeNorm(x.data(), levels, kTol, kTol, flag, row, level, nullptr);
  k.MinimizeNorm(x.data(), nullptr, kTol, kTol, flag, row, level, nullptr);
  k.MinimizeNorm(nullptr, levels, kTol, kTol, flag, row, level, nullptr);
  EXPECT_EQ((Values{1.0, 1.0}), x);
}

TEST(OrvoMatrixMinimizeNorm, ZeroTolerancesNeverDivideByZero) {
  // No variable on level 1: a zero threshold must not select a row without weight there.
  OrvoMatrix k(1, 3, Values{1.0, -1.0, 0.0}.data());
  const int levels[] = {0, 0, 2};
  unsigned char flag = 0;
  int row = 0, level = -1;
  Values x = {1.0, 0.0, 5.0};
  k.MinimizeNorm(x.data(), levels, 0.0, 0.0, flag, row, level, nullptr);
  EXPECT_EQ((Values{0.5, 0.5, 5.0}), x);
}

TEST(OrvoMatrixMinimizeNorm, SolutionKeptAndTopLevelMinimal) {
  std::mt19937 rng(kSeed + 2);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int> level(0, 2);
  for (int trial = 0; trial < 40; ++trial) {
    const int m = 2 + trial % 4, n = m + 2 + trial % 3;
    Values a(static_cast<size_t>(m * n));
    for (double& v : a) v = u(rng);
    Values b(static_cast<size_t>(m));
    for (double& v : b) v = u(rng);
    OrvoSparseMatrix s(m, n, a.data());
    Values x(static_cast<size_t>(n));
    OrvoMatrix kernel;
    s.SolveGaussJordan(0, b.data(), x.data(), &kernel, 1e-12);
    const OrvoMatrix original = kernel;
    std::vector<int> levels(static_cast<size_t>(n));
    for (int& l : levels) l = level(rng);
    const int top = *std::max_element(levels.begin(), levels.end());
    auto topNorm = [&](const Values& v) {
      double q = 0.0;
      for (int j = 0; j < n; ++j)
        if (levels[j] == top) q += v[j] * v[j];
      return q;
    };
    const double before = topNorm(x);

    unsigned char flag = 0;
    int row = 0, lv = -1;
    kernel.MinimizeNorm(x.data(), levels.data(), 1e-9, 1e-9, flag, row, lv, nullptr);
    const std::string what = "trial " + std::to_string(trial);
    const Values ax = Times(a, m, n, x);
    for (int i = 0; i < m; ++i) EXPECT_NEAR(b[i], ax[i], 1e-9) << what;
    EXPECT_LE(topNorm(x), before + 1e-12) << what;
    for (int t = 0; t < original.GetNbOfRow(); ++t) {
      double dot = 0.0;
      for (int j = 0; j < n; ++j)
        if (levels[j] == top) dot += x[j] * original(t, j);
      EXPECT_NEAR(0.0, dot, 1e-7) << what << " row " << t;
    }
  }
}

}  // namespace
