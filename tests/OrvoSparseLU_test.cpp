// OrvoSparseCompressedMatrix and OrvoSparseLU: small systems checked by hand, properties against
// the SVD on random rank-deficient sparse matrices (fixed seeds), refactorisation, bad input,
// and several objects factoring on several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"
#include "OrvoSparseLU.h"
#include "ORVMathematics.m/src/OrvoSparseLUActive.h"
#include "support/AssemblyMatrices.h"
#include "support/TraceCapture.h"

namespace {

using Values = std::vector<double>;

struct Triplets {
  int m = 0, n = 0;
  std::vector<int> rows, cols;
  Values values;
  void Add(int i, int j, double v) {
    rows.push_back(i);
    cols.push_back(j);
    values.push_back(v);
  }
  OrvoSparseCompressedMatrix Build() const {
    OrvoSparseCompressedMatrix a;
    EXPECT_EQ(a.SetFromTriplets(m, n, static_cast<int>(values.size()), rows.data(), cols.data(),
                                values.data()),
              OrvoSparseStatus_OK);
    return a;
  }
};

Values Multiply(const OrvoSparseCompressedMatrix& a, const Values& x) {
  Values y(a.GetNbOfRow());
  a.Multiply(x.data(), y.data());
  return y;
}

double NormInf(const Values& v) {
  double largest = 0.0;
  for (const double x : v) largest = std::max(largest, std::fabs(x));
  return largest;
}

// The largest sum of magnitudes that A x adds up in one row: the scale its rounding errors have.
double TermSize(const OrvoSparseCompressedMatrix& a, const Values& x) {
  Values sums(a.GetNbOfRow(), 0.0);
  for (int j = 0; j < a.GetNbOfCol(); ++j)
    for (int t = a.GetColumnStarts()[j]; t < a.GetColumnStarts()[j + 1]; ++t)
      sums[a.GetRowIndices()[t]] += std::fabs(a.GetValues()[t] * x[j]);
  return NormInf(sums);
}

OrvoSparseCompressedMatrix Transpose(const OrvoSparseCompressedMatrix& a) {
  Triplets t;
  t.m = a.GetNbOfCol();
  t.n = a.GetNbOfRow();
  for (int j = 0; j < a.GetNbOfCol(); ++j)
    for (int k = a.GetColumnStarts()[j]; k < a.GetColumnStarts()[j + 1]; ++k)
      t.Add(j, a.GetRowIndices()[k], a.GetValues()[k]);
  return t.Build();
}

OrvoSparseCompressedMatrix FromAssembly(const OrvoTestMatrices::AssemblyMatrix& s) {
  Triplets t;
  t.m = s.m;
  t.n = s.n;
  t.rows = s.rows;
  t.cols = s.cols;
  t.values = s.values;
  return t.Build();
}

// Rank by the SVD of the dense matrix: singular values above tol times the largest.
int SvdRank(const OrvoSparseCompressedMatrix& a, double tol) {
  OrvoMatrix dense, u, v;
  a.GetDense(dense);
  if (dense.GetNbOfRow() < dense.GetNbOfCol()) dense.Transpose();
  Values w(dense.GetNbOfCol());
  EXPECT_TRUE(dense.FactorisationSVD(u, w.data(), v));
  const double largest = *std::max_element(w.begin(), w.end());
  return static_cast<int>(
      std::count_if(w.begin(), w.end(), [&](double s) { return s > tol * largest; }));
}

// --- By hand ----------------------------------------------------------------------------------

TEST(OrvoSparseLU, RedundantRowFreeColumnAndResidualByHand) {
  Triplets t;  // row 2 = 2 x row 0; column 2 empty
  t.m = t.n = 3;
  t.Add(0, 0, 1), t.Add(0, 1, 1), t.Add(1, 1, 1), t.Add(2, 0, 2), t.Add(2, 1, 2);
  const OrvoSparseCompressedMatrix a = t.Build();
  OrvoSparseLU lu;
  ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK) << lu.GetMessage();
  EXPECT_EQ(lu.GetRank(), 2);
  ASSERT_EQ(lu.GetNbOfRedundantRows(), 1);
  EXPECT_EQ(lu.GetRedundantRows()[0], 2);
  ASSERT_EQ(lu.GetNbOfFreeColumns(), 1);
  EXPECT_EQ(lu.GetFreeColumns()[0], 2);

  struct Case {
    Values b;
    double residual;
  };
  for (const Case& c : {Case{{3, 1, 6}, 0.0}, Case{{3, 1, 7}, 1.0}, Case{{0, 0, -2}, -2.0}}) {
    Values x(3), r(1);
    ASSERT_EQ(lu.Solve(c.b.data(), x.data(), r.data()), OrvoSparseStatus_OK);
    EXPECT_EQ(x, (Values{c.b[0] - c.b[1], c.b[1], 0.0}));
    EXPECT_EQ(r[0], c.residual);
  }
  OrvoMatrix kernel;
  ASSERT_EQ(lu.Kernel(kernel), OrvoSparseStatus_OK);
  ASSERT_EQ(kernel.GetNbOfRow(), 1);
  EXPECT_EQ(Values(kernel.GetRow(0), kernel.GetRow(0) + 3), (Values{0, 0, 1}));
  OrvoSparseCompressedMatrix w;
  ASSERT_EQ(lu.RedundancyOf(0, w), OrvoSparseStatus_OK);
  OrvoMatrix wd;
  w.GetDense(wd);
  EXPECT_EQ(Values(wd.GetBuffer(), wd.GetBuffer() + 3), (Values{-2, 0, 1}));
}

TEST(OrvoSparseLU, ShapesByHand) {
  struct Case {
    const char* what;
    int m, n;
    std::vector<std::array<double, 3>> entries;
    int rank;
    std::vector<int> redundant, free;
  };
  const Case cases[] = {
      {"one row, two columns", 1, 2, {{0, 0, 1}, {0, 1, 1}}, 1, {}, {1}},
      {"two equal rows", 2, 1, {{0, 0, 3}, {1, 0, 3}}, 1, {1}, {}},
      {"all zero (explicit)", 2, 3, {{0, 1, 0.0}}, 0, {0, 1}, {0, 1, 2}},
      {"diagonal", 3, 3, {{0, 0, 2}, {1, 1, 1e-3}, {2, 2, 1e5}}, 3, {}, {}},
      {"graded units", 2, 2, {{0, 0, 1e-200}, {0, 1, 1e-200}, {1, 1, 1e200}}, 2, {}, {}},
  };
  for (const Case& c : cases) {
    Triplets t;
    t.m = c.m;
    t.n = c.n;
    for (const auto& e : c.entries) t.Add(static_cast<int>(e[0]), static_cast<int>(e[1]), e[2]);
    OrvoSparseLU lu;
    ASSERT_EQ(lu.Factor(t.Build()), OrvoSparseStatus_OK) << c.what;
    EXPECT_EQ(lu.GetRank(), c.rank) << c.what;
    EXPECT_EQ(
        std::vector<int>(lu.GetRedundantRows(), lu.GetRedundantRows() + lu.GetNbOfRedundantRows()),
        c.redundant)
        << c.what;
    EXPECT_EQ(std::vector<int>(lu.GetFreeColumns(), lu.GetFreeColumns() + lu.GetNbOfFreeColumns()),
              c.free)
        << c.what;
  }
}

// --- Properties against the SVD ---------------------------------------------------------------

// m x n of rank r: a product of sparse m x r and r x n factors (a few entries per row and
// column, values of unit size), rows and columns then scaled by powers of ten up to 10^grade.
OrvoSparseCompressedMatrix RandomRankDeficient(std::mt19937_64& rng, int m, int n, int r, int grade,
                                               int perRow) {
  std::uniform_real_distribution<double> value(0.5, 2.0);
  std::uniform_int_distribution<int> sign(0, 1), exponent(-grade, grade);
  OrvoMatrix left(m, r, nullptr), right(r, n, nullptr);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < perRow; ++k)
      left(i, std::uniform_int_distribution<int>(0, r - 1)(rng)) =
          (sign(rng) ? 1 : -1) * value(rng);
  for (int k = 0; k < r; ++k) {
    right(k, k * n / r) = value(rng);  // every factor row reaches some column: rank r
    for (int c = 0; c < perRow; ++c)
      right(k, std::uniform_int_distribution<int>(0, n - 1)(rng)) =
          (sign(rng) ? 1 : -1) * value(rng);
  }
  for (int i = 0; i < m; ++i) left(i, i % r) += 1.0;  // every row takes part
  OrvoMatrix a = left * right;
  Values rowScale(m), colScale(n);
  for (double& s : rowScale) s = std::pow(10.0, exponent(rng));
  for (double& s : colScale) s = std::pow(10.0, exponent(rng));
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) a(i, j) *= rowScale[i] * colScale[j];
  OrvoSparseCompressedMatrix s;
  EXPECT_EQ(s.SetFromDense(a), OrvoSparseStatus_OK);
  return s;
}

struct Dims {
  int m, n, r;
};

class EachOrdering : public ::testing::TestWithParam<OrvoSparseOrdering> {};

INSTANTIATE_TEST_SUITE_P(OrvoSparseLU, EachOrdering,
                         ::testing::Values(OrvoSparseOrdering_MARKOWITZ,
                                           OrvoSparseOrdering_DISSECTION));

TEST_P(EachOrdering, RankSolutionKernelAndRedundancyMatchTheSvd) {
  std::mt19937_64 rng(20261213);
  const Dims dims[] = {{8, 8, 5},    {12, 20, 9},  {30, 18, 14},
                       {40, 40, 40}, {60, 45, 30}, {25, 60, 25}};
  for (const Dims& d : dims)
    for (int trial = 0; trial < 6; ++trial) {
      const int grade = trial % 3 * 4;
      // Rows and columns over 16 decades leave the rounding of a kernel vector up to about
      // 1e-8 of the terms that cancel.
      const double bound = grade == 8 ? 1e-7 : 1e-9;
      const OrvoSparseCompressedMatrix a = RandomRankDeficient(rng, d.m, d.n, d.r, grade, 2);
      const std::string what = std::to_string(d.m) + "x" + std::to_string(d.n) + " rank " +
                               std::to_string(d.r) + " trial " + std::to_string(trial);
      OrvoSparseLU lu;
      ASSERT_EQ(lu.SetOrdering(GetParam()), OrvoSparseStatus_OK);
      ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK) << what;
      if (grade == 0) {
        EXPECT_EQ(lu.GetRank(), SvdRank(a, 1e-10)) << what;
      }
      EXPECT_EQ(lu.GetRank(), d.r) << what;
      EXPECT_EQ(lu.GetNbOfRedundantRows(), d.m - lu.GetRank());
      EXPECT_EQ(lu.GetNbOfFreeColumns(), d.n - lu.GetRank());

      // A consistent b is solved, with the free variables at 0 and residuals at rounding level.
      Values x0(d.n);
      for (double& v : x0) v = std::uniform_real_distribution<double>(-1, 1)(rng);
      const Values b = Multiply(a, x0);
      Values x(d.n), residual(lu.GetNbOfRedundantRows());
      ASSERT_EQ(lu.Solve(b.data(), x.data(), residual.data()), OrvoSparseStatus_OK);
      const Values ax = Multiply(a, x);
      for (int i = 0; i < d.m; ++i) EXPECT_NEAR(ax[i], b[i], 1e-9 * NormInf(b) + 1e-12) << what;
      for (int k = 0; k < lu.GetNbOfFreeColumns(); ++k) EXPECT_EQ(x[lu.GetFreeColumns()[k]], 0.0);
      for (int k = 0; k < lu.GetNbOfRedundantRows(); ++k)
        EXPECT_LE(std::fabs(residual[k]),
                  1e-9 * std::fabs(b[lu.GetRedundantRows()[k]]) + 1e-9 * NormInf(b));

      // Kernel: n - rank vectors, each 1 at its free column and 0 at the others, A k = 0.
      OrvoMatrix kernel;
      ASSERT_EQ(lu.Kernel(kernel), OrvoSparseStatus_OK);
      ASSERT_EQ(kernel.GetNbOfRow(), d.n - lu.GetRank());
      for (int k = 0; k < kernel.GetNbOfRow(); ++k) {
        const Values v(kernel.GetRow(k), kernel.GetRow(k) + d.n);
        for (int f = 0; f < lu.GetNbOfFreeColumns(); ++f)
          EXPECT_EQ(v[lu.GetFreeColumns()[f]], f == k ? 1.0 : 0.0);
        EXPECT_LE(NormInf(Multiply(a, v)), bound * TermSize(a, v)) << what;
      }

      // Each redundant row repeats a combination of the others: w^T A = 0 with w[row] = 1.
      OrvoSparseCompressedMatrix at = Transpose(a);
      for (int k = 0; k < lu.GetNbOfRedundantRows(); ++k) {
        OrvoSparseCompressedMatrix w;
        ASSERT_EQ(lu.RedundancyOf(k, w), OrvoSparseStatus_OK);
        OrvoMatrix wd;
        w.GetDense(wd);
        EXPECT_EQ(wd(lu.GetRedundantRows()[k], 0), 1.0);
        const Values wv(wd.GetBuffer(), wd.GetBuffer() + d.m);
        EXPECT_LE(NormInf(Multiply(at, wv)), bound * TermSize(at, wv)) << what;
      }
    }
}

// Assemblies with loops: one loop makes three equations redundant, several as many as the SVD
// finds; the combination reported for a redundant row annihilates A (w^T A = 0), and x solves
// the system.
TEST_P(EachOrdering, AssemblyLoopsAreNamedAndSolved) {
  for (const auto& [side, loops] : {std::pair{8, 1}, std::pair{8, 4}, std::pair{16, 1}}) {
    const OrvoTestMatrices::AssemblyMatrix s =
        OrvoTestMatrices::MakeAssembly(side, side, loops, 100u + side);
    const OrvoSparseCompressedMatrix a = FromAssembly(s);
    const std::string what = std::to_string(side) + " x " + std::to_string(side) + ", " +
                             std::to_string(loops) + " loops";
    OrvoSparseLU lu;
    lu.SetOrdering(GetParam());
    ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK);
    if (loops == 1)
      EXPECT_EQ(lu.GetNbOfRedundantRows(), s.redundant) << what;
    else
      EXPECT_EQ(lu.GetRank(), SvdRank(a, 1e-10)) << what;
    Values x(s.n), residual(lu.GetNbOfRedundantRows());
    ASSERT_EQ(lu.Solve(s.b.data(), x.data(), residual.data()), OrvoSparseStatus_OK);
    const Values ax = Multiply(a, x);
    for (int i = 0; i < s.m; ++i) EXPECT_NEAR(ax[i], s.b[i], 1e-9 * (1 + NormInf(s.b))) << what;
    for (const double r : residual) EXPECT_LE(std::fabs(r), 1e-9 * NormInf(s.b)) << what;
    const OrvoSparseCompressedMatrix at = Transpose(a);
    for (int k = 0; k < lu.GetNbOfRedundantRows(); ++k) {
      OrvoSparseCompressedMatrix w;
      ASSERT_EQ(lu.RedundancyOf(k, w), OrvoSparseStatus_OK);
      OrvoMatrix wd;
      w.GetDense(wd);
      const Values wv(wd.GetBuffer(), wd.GetBuffer() + s.m);
      EXPECT_LE(NormInf(Multiply(at, wv)), 1e-9 * TermSize(at, wv)) << what;
    }
  }
}

// A loose pivot threshold lets entries grow through the elimination; the solve's refinement step
// brings the residual back to the rounding of A x and b (without it: up to 600 ulps here).
TEST(OrvoSparseLU, SolveIsRefinedToABackwardErrorOfAFewUlps) {
  std::mt19937_64 rng(7);
  for (const double threshold : {0.25, 0.001}) {
    for (int trial = 0; trial < 4; ++trial) {
      const OrvoSparseCompressedMatrix a = RandomRankDeficient(rng, 120, 120, 110, 0, 3);
      OrvoSparseLU lu;
      ASSERT_EQ(lu.SetPivotThreshold(threshold), OrvoSparseStatus_OK);
      ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK);
      Values x0(120);
      for (double& v : x0) v = std::uniform_real_distribution<double>(-1, 1)(rng);
      const Values b = Multiply(a, x0);
      Values x(120);
      ASSERT_EQ(lu.Solve(b.data(), x.data(), nullptr), OrvoSparseStatus_OK);
      Values r = Multiply(a, x);
      for (int i = 0; i < 120; ++i) r[i] -= b[i];
      const double eps = std::numeric_limits<double>::epsilon();
      EXPECT_LE(NormInf(r), 8 * eps * (TermSize(a, x) + NormInf(b)))
          << "threshold " << threshold << " trial " << trial;
    }
  }
}

TEST(OrvoSparseLU, AutomaticOrderingFollowsTheSize) {
  OrvoSparseLU lu;
  EXPECT_EQ(lu.GetOrdering(), OrvoSparseOrdering_AUTOMATIC);
  EXPECT_EQ(lu.SetOrdering(static_cast<OrvoSparseOrdering>(7)), OrvoSparseStatus_BAD_PARAMETER);
  // 4096 columns and more: the dissection order, which chooses other (equally valid) pivots.
  const OrvoTestMatrices::AssemblyMatrix s = OrvoTestMatrices::MakeAssembly(26, 27, 1, 9u);
  ASSERT_GE(s.n, 4096);
  const OrvoSparseCompressedMatrix a = FromAssembly(s);
  std::vector<std::vector<int>> pivots;
  for (const OrvoSparseOrdering o : {OrvoSparseOrdering_AUTOMATIC, OrvoSparseOrdering_DISSECTION,
                                     OrvoSparseOrdering_MARKOWITZ}) {
    lu.SetOrdering(o);
    ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK);
    EXPECT_EQ(lu.GetNbOfRedundantRows(), s.redundant);
    pivots.emplace_back(lu.GetPivotColumns(), lu.GetPivotColumns() + lu.GetRank());
  }
  EXPECT_EQ(pivots[0], pivots[1]);
  EXPECT_NE(pivots[0], pivots[2]);
}

// --- Refactorisation --------------------------------------------------------------------------

TEST(OrvoSparseLU, RefactorOfTheSameValuesGivesTheSameBits) {
  std::mt19937_64 rng(7);
  for (const Dims& d : {Dims{30, 30, 30}, Dims{40, 50, 33}, Dims{50, 35, 35}}) {
    const OrvoSparseCompressedMatrix a = RandomRankDeficient(rng, d.m, d.n, d.r, 2, 2);
    OrvoSparseLU fresh, again;
    ASSERT_EQ(fresh.Factor(a), OrvoSparseStatus_OK);
    ASSERT_EQ(again.Factor(a), OrvoSparseStatus_OK);
    ASSERT_EQ(again.Refactor(a), OrvoSparseStatus_OK) << again.GetMessage();
    EXPECT_FALSE(again.RefactorFellBack());
    Values b(d.m, 1.0), x1(d.n), x2(d.n);
    fresh.Solve(b.data(), x1.data(), nullptr);
    again.Solve(b.data(), x2.data(), nullptr);
    EXPECT_EQ(x1, x2);
  }
}

// A Newton step's next Jacobian: the same pattern, values moved a little. Entries that cancelled
// to 0.0 in the first factorisation do not in the next: the factors' patterns must not depend on
// such cancellations, or every refactorisation would start afresh. Without a loop the values
// move towards another geometry; with one, rows are rescaled (a move that keeps the redundancy).
TEST(OrvoSparseLU, RefactorAfterTheJointsMoveKeepsThePivotOrder) {
  std::mt19937_64 rng(11);
  for (const auto& [side, loops] : {std::pair{5, 0}, std::pair{12, 0}, std::pair{8, 1}}) {
    const OrvoTestMatrices::AssemblyMatrix s =
        OrvoTestMatrices::MakeAssembly(side, side, loops, 25025u);
    const OrvoTestMatrices::AssemblyMatrix o =
        OrvoTestMatrices::MakeAssembly(side, side, loops, 25032u);
    OrvoSparseCompressedMatrix a = FromAssembly(s);
    const OrvoSparseCompressedMatrix target = FromAssembly(o);
    OrvoSparseLU lu;
    ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK);
    for (const double step : {1e-6, 1e-3, 1e-2}) {
      if (loops == 0) {
        for (int t = 0; t < a.GetNbOfNonZeros(); ++t)
          a.GetValues()[t] += step * (target.GetValues()[t] - a.GetValues()[t]);
      } else {
        Values scale(s.m);
        for (double& v : scale) v = 1.0 + step * std::uniform_real_distribution<double>(-1, 1)(rng);
        for (int t = 0; t < a.GetNbOfNonZeros(); ++t)
          a.GetValues()[t] *= scale[a.GetRowIndices()[t]];
      }
      ASSERT_EQ(lu.Refactor(a), OrvoSparseStatus_OK);
      EXPECT_FALSE(lu.RefactorFellBack()) << side << " step " << step << ": " << lu.GetMessage();
      Values x0(s.n, 0.5), x(s.n);
      const Values b = Multiply(a, x0);
      ASSERT_EQ(lu.Solve(b.data(), x.data(), nullptr), OrvoSparseStatus_OK);
      const Values ax = Multiply(a, x);
      for (int i = 0; i < s.m; ++i) EXPECT_NEAR(ax[i], b[i], 1e-9 * (1 + NormInf(b))) << side;
    }
  }
}

TEST(OrvoSparseLU, RefactorFollowsNewValuesAndFallsBackWhenAPivotVanishes) {
  Triplets t;  // a 3 x 3 system whose first pivot is (0, 0)
  t.m = t.n = 3;
  t.Add(0, 0, 4), t.Add(0, 1, 1), t.Add(1, 0, 1), t.Add(1, 1, 3), t.Add(1, 2, 1), t.Add(2, 1, 1),
      t.Add(2, 2, 2);
  OrvoSparseCompressedMatrix a = t.Build();
  OrvoSparseLU lu;
  ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK);
  const Values x0 = {1, -2, 3};
  for (const double scale : {1.0, 1.5, -0.25}) {  // new values, same pivots
    for (int k = 0; k < a.GetNbOfNonZeros(); ++k) a.GetValues()[k] *= scale;
    ASSERT_EQ(lu.Refactor(a), OrvoSparseStatus_OK);
    EXPECT_FALSE(lu.RefactorFellBack()) << scale;
    const Values b = Multiply(a, x0);
    Values x(3);
    lu.Solve(b.data(), x.data(), nullptr);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x[j], x0[j], 1e-14);
  }
  // The first pivot vanishes: the old order no longer fits.
  const int p = lu.GetPivotRows()[0], q = lu.GetPivotColumns()[0];
  for (int k = a.GetColumnStarts()[q]; k < a.GetColumnStarts()[q + 1]; ++k)
    if (a.GetRowIndices()[k] == p) a.GetValues()[k] = 0.0;
  ASSERT_EQ(lu.Refactor(a), OrvoSparseStatus_OK);
  EXPECT_TRUE(lu.RefactorFellBack());
  EXPECT_NE(std::string(lu.GetMessage()).find("afresh"), std::string::npos);
  EXPECT_EQ(lu.GetRank(), 3);
  const Values b = Multiply(a, x0);
  Values x(3);
  lu.Solve(b.data(), x.data(), nullptr);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(x[j], x0[j], 1e-14);
}

// Row 1 repeats row 0 but for a tiny entry in column 2: found redundant at the first step, it
// leaves the elimination holding that entry, which the step that pivots on column 2 does not
// reduce. Once the entry is no longer tiny, the row must take part from that step on.
TEST(OrvoSparseLU, RefactorTakesBackARowFoundRedundantEarly) {
  Triplets t;  // the cheapest pivot is (0, 0)
  t.m = t.n = 4;
  t.Add(0, 0, 1), t.Add(0, 1, 1), t.Add(1, 0, 1), t.Add(1, 1, 1), t.Add(1, 2, 1e-14),
      t.Add(2, 1, 1), t.Add(2, 2, 1), t.Add(2, 3, 1), t.Add(3, 1, 1), t.Add(3, 2, 2),
      t.Add(3, 3, 1);
  OrvoSparseCompressedMatrix a = t.Build();
  OrvoSparseLU lu;
  ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK);
  ASSERT_EQ(lu.GetRank(), 3);
  ASSERT_EQ(lu.GetPivotRows()[0], 0);
  ASSERT_EQ(lu.GetRedundantRows()[0], 1);
  // Row 1 minus row 0 is (0, 0, 0.5, 0) now, row 3 minus row 2 (0, 0, 1, 2): rank 4.
  for (int k = 0; k < a.GetNbOfNonZeros(); ++k) {
    const int column =
        std::upper_bound(a.GetColumnStarts(), a.GetColumnStarts() + 5, k) - a.GetColumnStarts() - 1;
    if (a.GetRowIndices()[k] == 1 && column == 2) a.GetValues()[k] = 0.5;
    if (a.GetRowIndices()[k] == 3 && column == 3) a.GetValues()[k] = 3;
  }
  ASSERT_EQ(lu.Refactor(a), OrvoSparseStatus_OK);
  EXPECT_TRUE(lu.RefactorFellBack());
  EXPECT_EQ(lu.GetRank(), 4);
  const Values x0 = {1, -2, 3, -4};
  const Values b = Multiply(a, x0);
  Values x(4);
  ASSERT_EQ(lu.Solve(b.data(), x.data(), nullptr), OrvoSparseStatus_OK);
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(x[j], x0[j], 1e-13);
}

// New values that no longer fit the old order at some step (entries rescaled at random, signs
// flipped: pivots shrink, redundant rows stop being redundant): the steps before it stay as they
// were, the factorisation from there on is a fresh search's, and everything it gives is right
// for the new values.
TEST(OrvoSparseLU, RefactorKeepsTheStepsThatHoldAndSearchesAfreshFromThere) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> factor(0.5, 2.0);
  int partial = 0;
  for (int trial = 0; trial < 12; ++trial) {
    OrvoSparseCompressedMatrix a = RandomRankDeficient(rng, 40, 36, 28, 0, 2);
    OrvoSparseLU lu;
    ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK);
    const std::vector<int> oldRows(lu.GetPivotRows(), lu.GetPivotRows() + lu.GetRank());
    for (int t = 0; t < a.GetNbOfNonZeros(); ++t)
      a.GetValues()[t] *= (rng() % 4 == 0 ? -1.0 : 1.0) * factor(rng);
    ASSERT_EQ(lu.Refactor(a), OrvoSparseStatus_OK);
    ASSERT_TRUE(lu.RefactorFellBack()) << trial;
    const std::string message = lu.GetMessage();
    const std::size_t at = message.find("at step ");
    ASSERT_NE(at, std::string::npos) << message;
    const int kept = std::stoi(message.substr(at + 8));
    ASSERT_LE(kept, static_cast<int>(oldRows.size()));
    partial += kept > 0;
    EXPECT_EQ(std::vector<int>(lu.GetPivotRows(), lu.GetPivotRows() + kept),
              std::vector<int>(oldRows.begin(), oldRows.begin() + kept));
    EXPECT_EQ(lu.GetRank(), SvdRank(a, 1e-10)) << trial;

    Values x0(36);
    for (double& v : x0) v = std::uniform_real_distribution<double>(-1, 1)(rng);
    const Values b = Multiply(a, x0);
    Values x(36), residual(lu.GetNbOfRedundantRows());
    ASSERT_EQ(lu.Solve(b.data(), x.data(), residual.data()), OrvoSparseStatus_OK);
    const Values ax = Multiply(a, x);
    for (int i = 0; i < 40; ++i) EXPECT_NEAR(ax[i], b[i], 1e-12 * NormInf(b)) << trial;
    for (const double r : residual) EXPECT_LE(std::fabs(r), 1e-12 * NormInf(b)) << trial;
    OrvoMatrix kernel;
    ASSERT_EQ(lu.Kernel(kernel), OrvoSparseStatus_OK);
    for (int k = 0; k < kernel.GetNbOfRow(); ++k) {
      const Values v(kernel.GetRow(k), kernel.GetRow(k) + 36);
      EXPECT_LE(NormInf(Multiply(a, v)), 1e-12 * TermSize(a, v)) << trial;
    }
    // A row found redundant early left the elimination unreduced by the later steps: its
    // combination must still annihilate A.
    const OrvoSparseCompressedMatrix transposed = Transpose(a);
    for (int k = 0; k < lu.GetNbOfRedundantRows(); ++k) {
      OrvoSparseCompressedMatrix w;
      ASSERT_EQ(lu.RedundancyOf(k, w), OrvoSparseStatus_OK);
      OrvoMatrix wd;
      w.GetDense(wd);
      const Values wv(wd.GetBuffer(), wd.GetBuffer() + 40);
      EXPECT_LE(NormInf(Multiply(transposed, wv)), 1e-12 * TermSize(transposed, wv)) << trial;
    }
  }
  EXPECT_GT(partial, 0);  // some refactorisations kept steps
}

// --- Bad input --------------------------------------------------------------------------------

TEST(OrvoSparseLU, BadInputGetsAStatusAndAMessage) {
  const int rows[] = {0, 1, 2};
  const int cols[] = {0, 1, 0};
  const double values[] = {1, 2, 3};
  struct Case {
    const char* what;
    int m, n, count;
    const int* r;
    const int* c;
    OrvoSparseStatus status;
  };
  const int badRow[] = {0, 5, 1};
  const int negative[] = {0, -1, 0};
  const Case cases[] = {
      {"zero rows", 0, 3, 3, rows, cols, OrvoSparseStatus_BAD_SIZE},
      {"negative columns", 3, -2, 3, rows, cols, OrvoSparseStatus_BAD_SIZE},
      {"negative count", 3, 3, -1, rows, cols, OrvoSparseStatus_BAD_SIZE},
      {"row out of range", 3, 3, 3, badRow, cols, OrvoSparseStatus_BAD_INDEX},
      {"negative column", 3, 3, 3, rows, negative, OrvoSparseStatus_BAD_INDEX},
      {"null rows", 3, 3, 3, nullptr, cols, OrvoSparseStatus_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    OrvoSparseCompressedMatrix a;
    EXPECT_EQ(a.SetFromTriplets(c.m, c.n, c.count, c.r, c.c, values), c.status) << c.what;
    EXPECT_STRNE(a.GetMessage(), "") << c.what;
    EXPECT_EQ(a.GetNbOfRow(), 0) << c.what;
    OrvoSparseLU lu;
    EXPECT_EQ(lu.Factor(a), OrvoSparseStatus_BAD_SIZE) << c.what;  // an empty matrix
  }
  const int descending[] = {0, 2, 1, 3};
  OrvoSparseCompressedMatrix a;
  EXPECT_EQ(a.SetFromColumns(3, 3, descending, rows, values), OrvoSparseStatus_BAD_INDEX);

  OrvoSparseLU lu;
  for (const double bad : {0.0, -1.0, std::nan(""), 1.5}) {
    EXPECT_EQ(lu.SetPivotThreshold(bad), OrvoSparseStatus_BAD_PARAMETER) << bad;
    EXPECT_EQ(lu.SetRankTolerance(bad), OrvoSparseStatus_BAD_PARAMETER) << bad;
  }
  EXPECT_EQ(lu.GetPivotThreshold(), 0.25);
}

TEST(OrvoSparseLU, DuplicatesAreSummedAndExplicitZerosKept) {
  const int rows[] = {1, 0, 1, 1};
  const int cols[] = {0, 0, 0, 1};
  const double values[] = {2, 5, 3, 0};
  OrvoSparseCompressedMatrix a;
  ASSERT_EQ(a.SetFromTriplets(2, 2, 4, rows, cols, values), OrvoSparseStatus_OK);
  EXPECT_EQ(a.GetNbOfNonZeros(), 3);
  EXPECT_EQ(a.GetNbOfDuplicates(), 1);
  EXPECT_EQ(a.GetNbOfExplicitZeros(), 1);
  EXPECT_EQ(std::vector<int>(a.GetRowIndices(), a.GetRowIndices() + 3),
            (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(Values(a.GetValues(), a.GetValues() + 3), (Values{5, 5, 0}));
  EXPECT_NE(std::string(a.GetMessage()).find("1 duplicate"), std::string::npos);
}

TEST(OrvoSparseLU, NonFiniteInputGivesNaNAndOneReport) {
  Triplets t;
  t.m = t.n = 2;
  t.Add(0, 0, 1), t.Add(1, 1, 2);
  OrvoSparseCompressedMatrix a = t.Build();
  OrvoSparseLU lu;
  ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK);
  Values x(2, 0.0);
  const Values bad = {1.0, std::numeric_limits<double>::infinity()};
  OrvoSparseStatus status = OrvoSparseStatus_OK;
  const std::string trace = TraceOf([&] { status = lu.Solve(bad.data(), x.data(), nullptr); });
  EXPECT_EQ(status, OrvoSparseStatus_NOT_FINITE);
  EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[1]));
  EXPECT_NE(trace.find("finite"), std::string::npos);

  a.GetValues()[1] = std::nan("");
  const std::string factorTrace = TraceOf([&] { status = lu.Factor(a); });
  EXPECT_EQ(status, OrvoSparseStatus_NOT_FINITE);
  EXPECT_NE(factorTrace.find("finite"), std::string::npos);
  const Values b = {1, 1};
  EXPECT_EQ(lu.Solve(b.data(), x.data(), nullptr), OrvoSparseStatus_NOT_FACTORED);
  EXPECT_TRUE(std::isnan(x[0]));
  EXPECT_EQ(lu.Refactor(a), OrvoSparseStatus_NOT_FACTORED);
}

// A row of subnormal size beside ordinary ones: scaled to unit size, an ordinary b there leaves
// the double range. The solve says so rather than returning infinities.
TEST(OrvoSparseLU, SolveOutOfTheRangeIsReportedNotReturned) {
  Triplets t;
  t.m = 3;
  t.n = 2;
  t.Add(0, 0, 1), t.Add(1, 1, 1), t.Add(2, 0, 4.9e-324), t.Add(2, 1, 1e301);
  OrvoSparseLU lu;
  ASSERT_EQ(lu.Factor(t.Build()), OrvoSparseStatus_OK);
  const Values b = {1, 1, 1};
  Values x(2), residual(lu.GetNbOfRedundantRows());
  OrvoSparseStatus status = OrvoSparseStatus_OK;
  const std::string trace =
      TraceOf([&] { status = lu.Solve(b.data(), x.data(), residual.data()); });
  for (const double v : x) EXPECT_TRUE(std::isnan(v) || std::isfinite(v));
  if (status != OrvoSparseStatus_OK) {
    EXPECT_EQ(status, OrvoSparseStatus_OUT_OF_RANGE);
    EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[1]));
    EXPECT_NE(trace.find("range"), std::string::npos);
  } else {
    for (const double v : residual) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(OrvoSparseLU, RefactorWithAnotherPatternIsRefused) {
  Triplets t;
  t.m = t.n = 2;
  t.Add(0, 0, 1), t.Add(1, 1, 2);
  OrvoSparseLU lu;
  ASSERT_EQ(lu.Factor(t.Build()), OrvoSparseStatus_OK);
  t.Add(0, 1, 1);
  EXPECT_EQ(lu.Refactor(t.Build()), OrvoSparseStatus_PATTERN_CHANGED);
  EXPECT_NE(std::string(lu.GetMessage()).find("pattern"), std::string::npos);
}

// --- The Gauss-Jordan solvers handing their call over -----------------------------------------

TEST(OrvoSparseLU, OptionHandsTheGaussJordanSolvesToTheSparseLU) {
  std::mt19937_64 rng(31);
  const OrvoSparseCompressedMatrix a = RandomRankDeficient(rng, 40, 50, 30, 1, 2);
  OrvoMatrix dense;
  a.GetDense(dense);
  Values x0(50);
  for (double& v : x0) v = std::uniform_real_distribution<double>(-1, 1)(rng);
  const Values b = Multiply(a, x0);
  OrvoSparseLU lu;
  ASSERT_EQ(lu.Factor(a), OrvoSparseStatus_OK);
  Values expected(50);
  lu.Solve(b.data(), expected.data(), nullptr);
  OrvoMatrix expectedKernel;
  lu.Kernel(expectedKernel);

  OrvoSetEnv("OrvoREFOrder", "SPARSELU");
  GetGlobalParameters().InitializeEnv();
  ASSERT_EQ(GetGlobalParameters().GetREFOrder(), OrvoREFOrder_SPARSELU);
  for (const bool parallel : {false, true}) {
    OrvoSparseMatrix s(40, 50, dense.GetBuffer());
    Values x(50);
    OrvoMatrix kernel;
    if (parallel)
      s.ParallelSolveGaussJordan(0x02C00000u, b.data(), x.data(), &kernel, 1e-11);
    else
      s.SolveGaussJordan(0x02C00000u, b.data(), x.data(), &kernel, 1e-11);
    EXPECT_EQ(x, expected);
    ASSERT_EQ(kernel.GetNbOfRow(), 20);
    EXPECT_EQ(
        Values(kernel.GetBuffer(), kernel.GetBuffer() + kernel.GetSize()),
        Values(expectedKernel.GetBuffer(), expectedKernel.GetBuffer() + expectedKernel.GetSize()));
    EXPECT_EQ(Values(s.GetBuffer(), s.GetBuffer() + s.GetSize()),
              Values(dense.GetBuffer(), dense.GetBuffer() + dense.GetSize()))
        << "the matrix is left as it was";
  }
  OrvoSetEnv("OrvoREFOrder", "ROWS");
  GetGlobalParameters().InitializeEnv();
}

// --- The pools of the remaining submatrix ----------------------------------------------------

// Slots that grew in place to their exact length, then a compaction and growth: every entry
// keeps its index, value and cross position (a compaction that gave each slot more than it had
// overwrote the slots it had still to move).
TEST(OrvoSparseLU, PoolSlotsSurviveGrowthAndCompaction) {
  constexpr int kOwners = 6;
  OrvoInternal::SlotPool pool;
  pool.Init(kOwners, 16, true);
  std::vector<std::vector<int>> model(kOwners);
  std::mt19937_64 rng(5);
  for (int o = 0; o < kOwners; ++o) pool.Open(o, 0);
  for (int round = 0; round < 400; ++round) {
    const int o = static_cast<int>(rng() % kOwners);
    if (!model[o].empty() && rng() % 4 == 0) {
      const int t = static_cast<int>(rng() % model[o].size());
      pool.RemoveAt(o, t);
      model[o][t] = model[o].back();
      model[o].pop_back();
      continue;
    }
    const int extra = 1 + static_cast<int>(rng() % 3);
    pool.Reserve(o, extra);
    for (int e = 0; e < extra; ++e) {
      const int v = round * 10 + e;
      pool.Append(o, v, 0.5 * v, -v);
      model[o].push_back(v);
    }
    for (int p = 0; p < kOwners; ++p) {
      ASSERT_EQ(pool.Length(p), static_cast<int>(model[p].size())) << "round " << round;
      for (int t = 0; t < pool.Length(p); ++t) {
        ASSERT_EQ(pool.Index(p)[t], model[p][t]) << "round " << round << " owner " << p;
        ASSERT_EQ(pool.Value(p)[t], 0.5 * model[p][t]);
        ASSERT_EQ(pool.Cross(p)[t], -model[p][t]);
      }
    }
  }
}

// --- Threads ----------------------------------------------------------------------------------

TEST(OrvoSparseLU, ObjectsFactorOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<OrvoSparseCompressedMatrix> matrices;
  std::mt19937_64 rng(99);
  for (int k = 0; k < kThreads; ++k) matrices.push_back(RandomRankDeficient(rng, 60, 70, 50, 2, 2));
  std::vector<Values> serial(kThreads), parallel(kThreads);
  auto solve = [&](int k, Values& x) {
    OrvoSparseLU lu;
    lu.Factor(matrices[k]);
    Values b(60, 1.0);
    x.assign(70, 0.0);
    lu.Solve(b.data(), x.data(), nullptr);
    OrvoMatrix kernel;
    lu.Kernel(kernel);
    x.insert(x.end(), kernel.GetBuffer(), kernel.GetBuffer() + kernel.GetSize());
  };
  for (int k = 0; k < kThreads; ++k) solve(k, serial[k]);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k) threads.emplace_back(solve, k, std::ref(parallel[k]));
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(serial, parallel);
}

}  // namespace
