// Gauss elimination, Gauss-Jordan reduction of a band of columns, modified Gram-Schmidt and
// row normalisation.
//
// Each member is compared bit for bit with a plain model of its algorithm on random matrices
// salted with values at the thresholds, and checked for what it promises on matrices of a rank
// fixed by construction: the ranks, the echelon form, orthogonal rows spanning the same space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "OrvoConstants.h"
#include "OrvoMatrix.h"
#include "support/TestMatrices.h"

namespace {

using Values = std::vector<double>;

constexpr unsigned kSeed = 20240612u;
constexpr int kMaxSize = 60;
constexpr double kRankTolerance = 1e-9;

using OrvoTestMatrices::LowRankValues;
using OrvoTestMatrices::RandomValues;

// Values at the thresholds: zeros, entries around OrvoEpsilon and the tolerance, near-ties
// and exact ties of magnitude.
void Sprinkle(std::mt19937& rng, int m, int n, Values& a) {
  std::uniform_int_distribution<int> pick(0, 11);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double& x = a[i * n + j];
      switch (pick(rng)) {
        case 0:
          x = 0.0;
          break;
        case 1:
          x *= 1e-15;
          break;
        case 2:
          x *= 1e-9;
          break;
        case 3:
          if (i > 0) x = -a[(i - 1) * n + j];
          break;
        case 4:
          if (i > 0) x = a[(i - 1) * n + j] * (1.0 + 1e-16);
          break;
        default:
          break;
      }
    }
}

struct Shape {
  int m, n, rank;
};

// Tall, wide and square shapes up to 60 x 60, with ranks from 0 to full.
std::vector<Shape> Shapes(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> size(1, kMaxSize);
  std::vector<Shape> shapes = {{1, 1, 1},    {1, 7, 1},    {7, 1, 1},  {3, 3, 0},
                               {60, 60, 60}, {60, 60, 30}, {60, 5, 5}, {5, 60, 5}};
  for (int i = 0; i < count; ++i) {
    const int m = size(rng);
    const int n = i % 4 == 0 ? m : size(rng);
    std::uniform_int_distribution<int> rank(0, std::min(m, n));
    shapes.push_back({m, n, i % 2 == 0 ? std::min(m, n) : rank(rng)});
  }
  return shapes;
}

Values Values_(const OrvoMatrix& a) {
  return Values(a.GetBuffer(), a.GetBuffer() + a.GetSize());
}

bool SameBits(const Values& a, const Values& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// --- Models: the algorithms as written ------------------------------------------------------

int ModelGauss(int m, int n, Values& a, double tolerance, bool wholeRow) {
  if (m < 1) return 0;
  int r = 0;
  for (int q = 0; r < m && q < n; ++q) {
    int p = -1;
    double best = 0.0;
    for (int i = r; i < m; ++i) {
      if (std::fabs(a[i * n + q]) < tolerance) {
        if (!wholeRow) a[i * n + q] = 0.0;
      } else if (a[i * n + q] != 0.0 && std::fabs(a[i * n + q]) + OrvoEpsilon > best) {
        best = std::fabs(a[i * n + q]);
        p = i;
      }
    }
    if (p < 0) continue;
    const double piv = a[p * n + q];
    if (p != r)
      for (int k = wholeRow ? 0 : q; k < n; ++k) std::swap(a[p * n + k], a[r * n + k]);
    const int pr = r++;
    for (int i = r; i < m; ++i) {
      const double e = std::fabs(a[i * n + q]);
      if (e >= tolerance || (wholeRow && e > OrvoEpsilon)) {
        const double f = a[i * n + q] / piv;
        a[i * n + q] = 0.0;
        for (int k = q + 1; k < n; ++k) a[i * n + k] -= f * a[pr * n + k];
        if (wholeRow)
          for (int k = 0; k < q; ++k) a[i * n + k] -= f * a[pr * n + k];
      }
    }
  }
  return r;
}

int ModelReduce(int m, int n, Values& a, int r0, int c0, int c1, double tolerance) {
  if (c0 >= c1) return 0;
  int r = r0;
  for (int q = c0; q < c1; ++q) {
    int p = -1;
    double best = 0.0;
    for (int i = r; i < m; ++i)
      if (std::fabs(a[i * n + q]) > best) {
        best = std::fabs(a[i * n + q]);
        p = i;
      }
    if (p < 0 || !(best > tolerance)) continue;
    if (p > r)
      for (int k = 0; k < n; ++k) std::swap(a[p * n + k], a[r * n + k]);
    for (int i = 0; i < m; ++i) {
      if (i == r || !(std::fabs(a[i * n + q]) > tolerance)) continue;
      const double f = a[i * n + q] / a[r * n + q];
      for (int k = q; k < n; ++k) a[i * n + k] -= f * a[r * n + k];
    }
    ++r;
  }
  return r - r0;
}

int ModelOrthogonalize(int m, int n, Values& a, double tolerance, Values& norms) {
  norms.assign(static_cast<size_t>(m), 0.0);
  if (m == 0 || n == 0) return 0;
  int kept = m;
  for (int i = 0; i < m; ++i) {
    for (int k = 0; k < i; ++k) {
      if (!(norms[k] >= 1e-20)) continue;
      double dot = 0.0;
      for (int j = 0; j < n; ++j) dot += a[i * n + j] * a[k * n + j];
      const double d = dot / norms[k];
      if (d != 0.0)
        for (int j = 0; j < n; ++j) a[i * n + j] -= d * a[k * n + j];
    }
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += a[i * n + j] * a[i * n + j];
    norms[i] = s;
    if (tolerance * tolerance > s) {
      for (int j = 0; j < n; ++j) a[i * n + j] = 0.0;
      --kept;
    }
  }
  return kept;
}

// Rank of the values through the model's elimination.
int Rank(int m, int n, Values a) {
  return ModelGauss(m, n, a, kRankTolerance, false);
}

// --- PerformGaussElimination ----------------------------------------------------------------

struct EliminationCase {
  const char* name;
  int m, n;
  Values a;
  double tolerance;
  bool wholeRow;
  int rank;
  Values result;
};

TEST(OrvoMatrixGauss, EliminationCases) {
  const EliminationCase cases[] = {
      {"zero matrix", 3, 3, Values(9, 0.0), 1e-12, false, 0, Values(9, 0.0)},
      {"identity, no exchange", 2, 2, {1, 0, 0, 1}, 1e-12, false, 2, {1, 0, 0, 1}},
      // Candidates within OrvoEpsilon: the later row wins...
      {"tie of ones", 2, 2, {1, 2, 1, 3}, 1e-12, false, 2, {1, 3, 0, -1}},
      // ...unless the sum rounds back to the best: 100 + 1e-15 == 100.
      {"tie of hundreds", 2, 2, {100, 2, 100, 3}, 1e-12, false, 2, {100, 2, 0, 1}},
      // Entries below the tolerance become 0.0 in the normal mode and stay in whole-row mode
      // (not eliminated there either while within OrvoEpsilon).
      {"below tolerance", 2, 2, {2, 1, 5e-16, 1}, 1e-12, false, 2, {2, 1, 0, 1}},
      {"below tolerance, whole rows", 2, 2, {2, 1, 5e-16, 1}, 1e-12, true, 2, {2, 1, 5e-16, 1}},
      // Whole-row mode eliminates everything above OrvoEpsilon.
      {"above epsilon, whole rows",
       2,
       2,
       {2, 1, 1e-13, 1},
       1e-12,
       true,
       2,
       {2, 1, 0, 1 - 1e-13 / 2}},
      // Whole rows are exchanged, the small entry in front travels along.
      {"exchange of whole rows", 2, 2, {1e-16, 1, 0, 2}, 1e-12, true, 1, {0, 2, 1e-16, 0}},
      {"exchange from the pivot column on", 2, 2, {1e-16, 1, 0, 2}, 1e-12, false, 1, {0, 2, 0, 0}},
      {"one row", 1, 3, {0, 0, 5}, 1e-12, false, 1, {0, 0, 5}},
      {"one column", 3, 1, {1, -3, 2}, 1e-12, false, 1, {-3, 0, 0}},
      {"no rows", 0, 3, {}, 1e-12, false, 0, {}},
      {"no columns", 3, 0, {}, 1e-12, false, 0, {}},
      // A zero is no pivot, not even with a tolerance of 0.
      {"zero column, tolerance 0", 2, 2, {0, 1, 0, 2}, 0.0, false, 1, {0, 2, 0, 0}},
      {"zero column, tolerance 0, whole rows", 2, 2, {0, 1, 0, 2}, 0.0, true, 1, {0, 2, 0, 0}},
  };
  for (const EliminationCase& c : cases) {
    OrvoMatrix a(c.m, c.n, c.a.data());
    EXPECT_EQ(a.PerformGaussElimination(c.tolerance, c.wholeRow), c.rank) << c.name;
    EXPECT_EQ(Values_(a), c.result) << c.name;
  }
}

TEST(OrvoMatrixGauss, EliminationMatchesTheModelAndFindsTheRank) {
  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> pick(0, 2);
  for (const Shape& s : Shapes(rng, 60)) {
    const Values values = LowRankValues(rng, s.m, s.n, s.rank);
    for (const bool wholeRow : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << s.m << "x" << s.n << " rank " << s.rank << (wholeRow ? " whole rows" : ""));
      OrvoMatrix a(s.m, s.n, values.data());
      Values model = values;
      const int rank = a.PerformGaussElimination(kRankTolerance, wholeRow);
      EXPECT_EQ(rank, ModelGauss(s.m, s.n, model, kRankTolerance, wholeRow));
      EXPECT_TRUE(SameBits(Values_(a), model));
      EXPECT_EQ(rank, s.rank);

      if (!wholeRow) {
        // Echelon form: leading entries move right, rows past the rank are exactly zero.
        int lead = -1;
        for (int i = 0; i < s.m; ++i) {
          int j = 0;
          while (j < s.n && a(i, j) == 0.0) ++j;
          if (i >= rank) {
            EXPECT_EQ(j, s.n) << "row " << i;
          } else {
            EXPECT_GT(j, lead) << "row " << i;
            lead = j;
          }
        }
      } else {
        // Rows are combinations of the rows given: stacked on them, they add no rank.
        Values stacked = values;
        stacked.insert(stacked.end(), a.GetBuffer(), a.GetBuffer() + a.GetSize());
        EXPECT_EQ(Rank(2 * s.m, s.n, stacked), s.rank);
      }
    }

    // Salted values against the model, both modes and a tolerance of 0.
    Values salted = values;
    Sprinkle(rng, s.m, s.n, salted);
    const double tolerance = pick(rng) == 0 ? 0.0 : kRankTolerance;
    for (const bool wholeRow : {false, true}) {
      OrvoMatrix a(s.m, s.n, salted.data());
      Values model = salted;
      EXPECT_EQ(a.PerformGaussElimination(tolerance, wholeRow),
                ModelGauss(s.m, s.n, model, tolerance, wholeRow));
      EXPECT_TRUE(SameBits(Values_(a), model)) << s.m << "x" << s.n;
    }
  }
}

// --- ReduceSubmatrix ------------------------------------------------------------------------

TEST(OrvoMatrixGauss, ReductionCases) {
  struct Case {
    const char* name;
    int m, n;
    Values a;
    int r0, c0, c1;
    int pivots;
    Values result;
  };
  const Case cases[] = {
      // The pivot column is cleared also in the row above the first row; pivots keep scale.
      {"rows above", 3, 3, {1, 1, 1, 0, 2, 4, 0, 1, 3}, 1, 1, 3, 2, {1, 0, 0, 0, 2, 0, 0, 0, 1}},
      {"empty band", 2, 2, {1, 2, 3, 4}, 0, 1, 1, 0, {1, 2, 3, 4}},
      {"reversed band", 2, 2, {1, 2, 3, 4}, 0, 2, 1, 0, {1, 2, 3, 4}},
      // Equal magnitudes: the first row wins, no exchange.
      {"tie", 2, 2, {1, 0, -1, 1}, 0, 0, 1, 1, {1, 0, 0, 1}},
      {"exchange", 2, 2, {1, 5, 4, 2}, 0, 0, 1, 1, {4, 2, 0, 4.5}},
      // A column below the tolerance has no pivot; the next one takes the same row.
      {"small column", 2, 2, {1e-13, 1, 0, 1}, 0, 0, 2, 1, {1e-13, 1, 0, 0}},
      {"rows used up", 1, 3, {1, 2, 3}, 0, 0, 3, 1, {1, 2, 3}},
      {"zero matrix", 2, 2, {0, 0, 0, 0}, 0, 0, 2, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    OrvoMatrix a(c.m, c.n, c.a.data());
    EXPECT_EQ(a.ReduceSubmatrix(c.r0, c.c0, c.c1, 1e-12), c.pivots) << c.name;
    EXPECT_EQ(Values_(a), c.result) << c.name;
  }
}

TEST(OrvoMatrixGauss, ReductionMatchesTheModelAndFindsTheRank) {
  std::mt19937 rng(kSeed + 1);
  for (const Shape& s : Shapes(rng, 60)) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " rank " << s.rank);
    const Values values = LowRankValues(rng, s.m, s.n, s.rank);
    OrvoMatrix a(s.m, s.n, values.data());
    Values model = values;
    const int rank = a.ReduceSubmatrix(0, 0, s.n, kRankTolerance);
    EXPECT_EQ(rank, ModelReduce(s.m, s.n, model, 0, 0, s.n, kRankTolerance));
    EXPECT_TRUE(SameBits(Values_(a), model));
    EXPECT_EQ(rank, s.rank);

    // A band in the middle, from a later row, on salted values.
    Values salted = values;
    Sprinkle(rng, s.m, s.n, salted);
    std::uniform_int_distribution<int> col(0, s.n);
    std::uniform_int_distribution<int> row(0, s.m - 1);
    int c0 = col(rng), c1 = col(rng);
    if (c0 > c1) std::swap(c0, c1);
    const int r0 = row(rng);
    OrvoMatrix b(s.m, s.n, salted.data());
    model = salted;
    EXPECT_EQ(b.ReduceSubmatrix(r0, c0, c1, kRankTolerance),
              ModelReduce(s.m, s.n, model, r0, c0, c1, kRankTolerance));
    EXPECT_TRUE(SameBits(Values_(b), model));
  }
}

// --- Orthogonalize and Normalize ------------------------------------------------------------

TEST(OrvoMatrixGauss, OrthogonalizeDropsDependentRows) {
  const double values[] = {1, 0, 2, 0, 0, 3};
  OrvoMatrix a(3, 2, values);
  double norms[3] = {-1, -1, -1};
  EXPECT_EQ(a.Orthogonalize(1e-10, norms), 2);
  EXPECT_EQ(Values_(a), (Values{1, 0, 0, 0, 0, 3}));
  EXPECT_EQ(norms[0], 1.0);
  EXPECT_EQ(norms[1], 0.0);
  EXPECT_EQ(norms[2], 9.0);
}

TEST(OrvoMatrixGauss, OrthogonalizeKeepsItsNormsBehindTheMatrix) {
  // 3 x 2: the store grows to (3 + 1 + 3 / 2) x 2 = 10 values, the norms follow the matrix.
  const double values[] = {3, 4, 1, 0, 0, 0};
  OrvoMatrix a(3, 2, values);
  EXPECT_EQ(a.Orthogonalize(1e-10, nullptr), 2);
  EXPECT_EQ(a.GetNbOfRow(), 3);
  EXPECT_EQ(a.GetNbOfCol(), 2);
  const double* store = a.GetBuffer();
  EXPECT_EQ(store[6], 25.0);
  EXPECT_NEAR(store[7], 0.64, 1e-15);  // (1, 0) less its part along (3, 4): (0.64, -0.48)
  EXPECT_EQ(store[8], 0.0);
  EXPECT_NEAR(a(1, 0), 0.64, 1e-15);
  EXPECT_NEAR(a(1, 1), -0.48, 1e-15);
  EXPECT_EQ(store[9], 0.0);  // brought in, unused
}

TEST(OrvoMatrixGauss, OrthogonalizeEdges) {
  // Without values: the norms become 0 and nothing is kept.
  for (const auto& shape : {std::pair{3, 0}, std::pair{0, 3}}) {
    OrvoMatrix a(shape.first, shape.second, nullptr);
    double norms[3] = {7, 7, 7};
    EXPECT_EQ(a.Orthogonalize(1e-10, norms), 0);
    const int cleared = shape.first;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(norms[i], i < cleared ? 0.0 : 7.0);
    EXPECT_EQ(a.Orthogonalize(1e-10, nullptr), 0);
  }
  // A kept row shorter than the floor is not projected out of later rows.
  const double values[] = {1e-11, 0, 1, 1};
  OrvoMatrix a(2, 2, values);
  double norms[2];
  EXPECT_EQ(a.Orthogonalize(0.0, norms), 2);
  EXPECT_EQ(Values_(a), (Values{1e-11, 0, 1, 1}));
}

TEST(OrvoMatrixGauss, OrthogonalizeMatchesTheModelAndSpansTheRows) {
  std::mt19937 rng(kSeed + 2);
  for (const Shape& s : Shapes(rng, 60)) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n << " rank " << s.rank);
    const Values values = LowRankValues(rng, s.m, s.n, s.rank);
    OrvoMatrix a(s.m, s.n, values.data());
    Values model = values, modelNorms;
    Values norms(static_cast<size_t>(s.m));
    const int kept = a.Orthogonalize(1e-8, norms.data());
    EXPECT_EQ(kept, ModelOrthogonalize(s.m, s.n, model, 1e-8, modelNorms));
    EXPECT_TRUE(SameBits(Values_(a), model));
    EXPECT_TRUE(SameBits(norms, modelNorms));
    EXPECT_EQ(kept, s.rank);

    // The scratch variant computes the same.
    OrvoMatrix b(s.m, s.n, values.data());
    EXPECT_EQ(b.Orthogonalize(1e-8, nullptr), kept);
    EXPECT_TRUE(SameBits(Values_(b), model));
    EXPECT_TRUE(SameBits(Values(b.GetBuffer() + b.GetSize(), b.GetBuffer() + b.GetSize() + s.m),
                         modelNorms));

    // Normalised, the kept rows are orthonormal and every row given lies in their span.
    a.Normalize(1e-8);
    int nonZero = 0;
    for (int i = 0; i < s.m; ++i) {
      const double norm = a.GetNorm2(i);
      if (norm == 0.0) continue;
      ++nonZero;
      EXPECT_NEAR(norm, 1.0, 1e-14);
      for (int k = 0; k < i; ++k)
        EXPECT_NEAR(OrvoVector::ScalarProduct(s.n, a.GetRow(i), a.GetRow(k)), 0.0, 1e-9);
    }
    EXPECT_EQ(nonZero, kept);
    for (int r = 0; r < s.m; ++r) {
      Values rest(values.begin() + r * s.n, values.begin() + (r + 1) * s.n);
      for (int i = 0; i < s.m; ++i) {
        const double d = OrvoVector::ScalarProduct(s.n, rest.data(), a.GetRow(i));
        for (int j = 0; j < s.n; ++j) rest[j] -= d * a(i, j);
      }
      EXPECT_LT(OrvoMatrix::Norm2(s.n, rest.data()), 1e-9) << "row " << r;
    }
  }
}

TEST(OrvoMatrixGauss, NormalizeCases) {
  struct Case {
    const char* name;
    Values row;
    double tolerance;
    Values result;
  };
  const Case cases[] = {
      {"unit length", {3, 4}, 1e-8, {1.0 / 5 * 3, 1.0 / 5 * 4}},
      {"short row", {1e-9, 0}, 1e-8, {0, 0}},
      {"at the tolerance", {1e-8, 0}, 1e-8, {1e-8 * (1.0 / 1e-8), 0}},
      // A zero row stays zero with a tolerance of 0 (not 0 * inf).
      {"zero row, tolerance 0", {0, 0}, 0.0, {0, 0}},
  };
  for (const Case& c : cases) {
    OrvoMatrix a(1, 2, c.row.data());
    a.Normalize(c.tolerance);
    EXPECT_EQ(Values_(a), c.result) << c.name;
  }
  OrvoMatrix empty(0, 3, nullptr);
  empty.Normalize(1e-8);
  EXPECT_EQ(empty.GetSize(), 0);
}

// --- Bad values -----------------------------------------------------------------------------

TEST(OrvoMatrixGauss, BadValuesEndWithoutHangOrCrash) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  std::mt19937 rng(kSeed + 3);
  for (const double bad : {kNaN, kInf, -kInf}) {
    for (int at = 0; at < 12; ++at) {
      Values v = RandomValues(rng, 3, 4);
      v[at] = bad;
      SCOPED_TRACE(testing::Message() << bad << " at " << at);
      for (const bool wholeRow : {false, true}) {
        OrvoMatrix a(3, 4, v.data());
        const int rank = a.PerformGaussElimination(1e-12, wholeRow);
        EXPECT_GE(rank, 0);
        EXPECT_LE(rank, 3);
      }
      OrvoMatrix b(3, 4, v.data());
      const int pivots = b.ReduceSubmatrix(0, 0, 4, 1e-12);
      EXPECT_GE(pivots, 0);
      EXPECT_LE(pivots, 3);
      OrvoMatrix c(3, 4, v.data());
      const int kept = c.Orthogonalize(1e-12, nullptr);
      EXPECT_GE(kept, 0);
      EXPECT_LE(kept, 3);
      // The bad row keeps its NaN or infinite part; it is not passed off as a short row.
      OrvoMatrix d(3, 4, v.data());
      d.Normalize(1e-12);
      bool nan = false;
      for (int j = 0; j < 4; ++j) nan = nan || std::isnan(d(at / 4, j));
      EXPECT_TRUE(nan);
    }
  }
}

}  // namespace
