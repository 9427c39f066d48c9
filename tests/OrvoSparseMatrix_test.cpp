// OrvoSparseMatrix: flags, the row and column operations and the pivot search.
//
// The operations walk rows by groups of four flags; each is compared, values and flags, with a
// plain element-by-element model on random matrices of every density, for every start column
// (so every alignment of the groups against the row end). The pivot search is compared with
// a model of its rules for both search orders and both sides of the level gate.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoConstants.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoSparseMatrix.h"
#include "OrvoStream.h"
#include "OrvoUtilities.m/src/OrvoConstantsInternal.h"
#include "support/TraceCapture.h"

namespace {

using Values = std::vector<double>;
using Flags = std::vector<unsigned char>;

constexpr unsigned kSeed = 20240621u;
constexpr unsigned int kBelowGate = 0x02BF0000u;  // level 703
constexpr unsigned int kAtGate = 0x02C00000u;     // level 704, hot-fix 0

void SetREFOrder(const char* word) {
  OrvoSetEnv("OrvoREFOrder", word);
  GetGlobalParameters().InitializeEnv();
}

// Sets the search order for one test and restores rows afterwards.
class REFOrderScope {
 public:
  explicit REFOrderScope(const char* word) { SetREFOrder(word); }
  ~REFOrderScope() { SetREFOrder("ROWS"); }
};

// Random m x n values with the given share of non-zeros; magnitudes spread over [0.01, 3] so
// that some exceed the good-enough threshold and many do not.
Values RandomSparse(std::mt19937& rng, int m, int n, double density) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_real_distribution<double> mag(0.01, 3.0);
  Values a(static_cast<size_t>(m * n), 0.0);
  for (double& x : a)
    if (u(rng) < density) x = (u(rng) < 0.5 ? -1.0 : 1.0) * mag(rng);
  return a;
}

// Values and flags of a matrix, as plain arrays.
struct Plain {
  int m = 0, n = 0;
  Values v;
  Flags f;
  explicit Plain(const OrvoSparseMatrix& s) : m(s.GetNbOfRow()), n(s.GetNbOfCol()) {
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        v.push_back(s.GetElement(i, j));
        f.push_back(s.IsNonZero(i, j));
      }
  }
  double& V(int i, int j) { return v[i * n + j]; }
  unsigned char& F(int i, int j) { return f[i * n + j]; }
};

void ExpectSame(const Plain& model, const OrvoSparseMatrix& s, const std::string& what) {
  const Plain got(s);
  ASSERT_EQ(model.m, got.m) << what;
  ASSERT_EQ(model.n, got.n) << what;
  for (size_t k = 0; k < model.v.size(); ++k) {
    EXPECT_EQ(model.v[k], got.v[k]) << what << " element " << k;
    EXPECT_EQ(model.f[k], got.f[k]) << what << " flag " << k;
  }
}

// The pivot rules element by element: a candidate has flag 1 and a magnitude above the bar
// (threshold x best); row order stops at the first good-enough element below the gate, at the
// end of that element's row from the gate on; column order stops at the first.
double ModelFindPivot(const Plain& a, bool columnOrder, unsigned int level, int r, int c, int& pr,
                      int& pc) {
  const double good = OrvoInternal::SqrtOnePointZeroOne;
  double best = 0.0, bar = 0.0;
  auto candidate = [&](int i, int j) {
    const double x = std::fabs(a.v[i * a.n + j]);
    if (!a.f[i * a.n + j] || !(x > bar)) return false;
    pr = i, pc = j, best = x, bar = OrvoGausPivThreshold * x;
    return true;
  };
  if (columnOrder) {
    for (int j = c; j < a.n; ++j)
      for (int i = r; i < a.m; ++i)
        if (candidate(i, j) && best > good) return best;
    return best;
  }
  for (int i = r; i < a.m; ++i) {
    for (int j = c; j < a.n; ++j)
      if (candidate(i, j) && level < kAtGate && best > good) return best;
    if (best > good) return best;
  }
  return best;
}

// --- Construction and flags -----------------------------------------------------------------

TEST(OrvoSparseMatrix, EmptyMatrixHasNoElements) {
  OrvoSparseMatrix s;
  EXPECT_EQ(0, s.GetNbOfRow());
  EXPECT_EQ(0, s.GetNbOfCol());
  OrvoSparseMatrix copy(s);
  OrvoSparseMatrix assigned(2, 2, nullptr);
  assigned = s;
  EXPECT_EQ(0, assigned.GetSize());
}

TEST(OrvoSparseMatrix, ConstructorSetsFlagsFromValues) {
  const double v[] = {0.0, 1.5, -2.0, 0.0, 0.0, 3.0};
  OrvoSparseMatrix s(2, 3, v);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k] != 0.0, s.IsNonZero(k / 3, k % 3)) << k;
  EXPECT_EQ(-2.0, s.GetElement(0, 2));
  s.Element(1, 0) = 4.0;  // values are reached as in OrvoMatrix; the flag is not touched
  EXPECT_FALSE(s.IsNonZero(1, 0));
  s.Init();
  EXPECT_TRUE(s.IsNonZero(1, 0));
}

TEST(OrvoSparseMatrix, SetToZeroChangesOnlyTheFlag) {
  const double v[] = {1.0, 2.0};
  OrvoSparseMatrix s(1, 2, v);
  s.SetToZero(0, 1);
  EXPECT_FALSE(s.IsNonZero(0, 1));
  EXPECT_EQ(2.0, s.GetElement(0, 1));
  s.Element(0, 0) = 0.0;
  s.SetToNonZero(0, 0);
  EXPECT_TRUE(s.IsNonZero(0, 0));
}

TEST(OrvoSparseMatrix, CopyRecomputesFlagsAssignmentCopiesThem) {
  const double v[] = {1.0, 0.0, 0.0, 2.0};
  OrvoSparseMatrix s(2, 2, v);
  s.SetToNonZero(0, 1);  // a flag 1 on a 0.0, as an exact cancellation leaves it

  OrvoSparseMatrix copy(s);
  EXPECT_FALSE(copy.IsNonZero(0, 1));
  EXPECT_TRUE(copy.IsNonZero(1, 1));

  OrvoSparseMatrix assigned;
  assigned = s;
  EXPECT_TRUE(assigned.IsNonZero(0, 1));
  EXPECT_FALSE(assigned.IsNonZero(1, 0));
  EXPECT_EQ(2.0, assigned.GetElement(1, 1));

  OrvoSparseMatrix& self = assigned;
  assigned = self;  // self-assignment changes nothing
  EXPECT_TRUE(assigned.IsNonZero(0, 1));
}

TEST(OrvoSparseMatrix, AssignmentGrowsAndShrinksTheFlags) {
  std::mt19937 rng(kSeed);
  OrvoSparseMatrix target(1, 1, nullptr);
  for (const int size : {3, 1, 7, 2, 9}) {
    const Values v = RandomSparse(rng, size, size + 1, 0.5);
    const OrvoSparseMatrix source(size, size + 1, v.data());
    target = source;
    ExpectSame(Plain(source), target, "size " + std::to_string(size));
  }
}

TEST(OrvoSparseMatrix, ValueAssignmentRecomputesFlags) {
  OrvoSparseMatrix s(2, 2, nullptr);
  const double v[] = {0.0, 5.0, 6.0, 0.0};
  s = v;
  EXPECT_FALSE(s.IsNonZero(0, 0));
  EXPECT_TRUE(s.IsNonZero(0, 1));
  EXPECT_EQ(6.0, s.GetElement(1, 0));
}

TEST(OrvoSparseMatrix, InitFollowsAShapeChangeMadeThroughTheBase) {
  OrvoSparseMatrix s(1, 2, nullptr);
  s.Resize(4, 5);
  s.Element(3, 4) = 1.0;
  s.Init();
  EXPECT_TRUE(s.IsNonZero(3, 4));
  EXPECT_FALSE(s.IsNonZero(0, 0));
}

// --- Row and column operations ----------------------------------------------------------------

TEST(OrvoSparseMatrix, RowOperationsMatchAnElementModel) {
  std::mt19937 rng(kSeed + 1);
  std::uniform_real_distribution<double> factor(-2.0, 2.0);
  for (const double density : {0.05, 0.3, 1.0}) {
    for (const int n : {1, 3, 4, 5, 8, 11}) {
      const int m = 4;
      const Values v = RandomSparse(rng, m, n, density);
      for (int from = 0; from < n; ++from) {
        const std::string what = "density " + std::to_string(density) + " n " + std::to_string(n) +
                                 " from " + std::to_string(from);
        {
          OrvoSparseMatrix s(m, n, v.data());
          Plain model(s);
          const double f = factor(rng);
          s.MultRow(1, f, from);
          for (int j = from; j < n; ++j)
            if (model.F(1, j)) model.V(1, j) *= f;
          ExpectSame(model, s, "MultRow " + what);
        }
        {
          OrvoSparseMatrix s(m, n, v.data());
          Plain model(s);
          const double f = factor(rng);
          s.SubtractRowByFactor(2, 0, from, f);
          for (int j = from + 1; j < n; ++j)
            if (model.F(0, j)) model.V(2, j) -= f * model.V(0, j), model.F(2, j) = 1;
          ExpectSame(model, s, "SubtractRowByFactor " + what);
        }
        {
          OrvoSparseMatrix s(m, n, v.data());
          Plain model(s);
          s.SwapRows(3, 1, from);
          for (int j = from; j < n; ++j) {
            std::swap(model.V(3, j), model.V(1, j));
            std::swap(model.F(3, j), model.F(1, j));
          }
          ExpectSame(model, s, "SwapRows " + what);
        }
        {
          OrvoSparseMatrix s(m, n, v.data());
          Plain model(s);
          const int other = (from * 7 + 3) % n;
          s.SwapCols(from, other);
          for (int i = 0; i < m; ++i) {
            std::swap(model.V(i, from), model.V(i, other));
            std::swap(model.F(i, from), model.F(i, other));
          }
          ExpectSame(model, s, "SwapCols " + what);
        }
        {
          OrvoSparseMatrix s(m, n, v.data());
          Plain model(s);
          s.ClearCol(from, 1);
          for (int i = 1; i < m; ++i) model.V(i, from) = 0.0, model.F(i, from) = 0;
          ExpectSame(model, s, "ClearCol " + what);
        }
      }
    }
  }
}

// --- Pivot search -----------------------------------------------------------------------------

TEST(OrvoSparseMatrix, FindPivotStopsAtTheFirstGoodEnoughBelowTheGate) {
  const double v[] = {0.5, 1.2, 3.0};
  OrvoSparseMatrix s(1, 3, v);
  int pr = -1, pc = -1;
  EXPECT_EQ(1.2, s.FindPivot(kBelowGate, 0, 0, pr, pc));
  EXPECT_EQ(0, pr);
  EXPECT_EQ(1, pc);
  EXPECT_EQ(3.0, s.FindPivot(kAtGate, 0, 0, pr, pc));
  EXPECT_EQ(2, pc);
  // The gate compares unsigned: a level with the high bit set is above it.
  EXPECT_EQ(3.0, s.FindPivot(0x80000000u, 0, 0, pr, pc));
}

TEST(OrvoSparseMatrix, FindPivotKeepsTheFirstOfNearTies) {
  const double near = 0.5 * (1.0 + 2e-11);  // within the relative margin of 5e-11
  const double v[] = {0.5, near, 0.0, 0.5 * (1.0 + 1e-9)};
  OrvoSparseMatrix s(1, 4, v);
  int pr = -1, pc = -1;
  EXPECT_EQ(0.5 * (1.0 + 1e-9), s.FindPivot(kBelowGate, 0, 0, pr, pc));
  EXPECT_EQ(3, pc);
  OrvoSparseMatrix ties(1, 3, v);  // 0.5 then near: near does not beat the bar
  EXPECT_EQ(0.5, ties.FindPivot(kBelowGate, 0, 0, pr, pc));
  EXPECT_EQ(0, pc);
}

TEST(OrvoSparseMatrix, FindPivotOfZerosLeavesTheOutputs) {
  const OrvoSparseMatrix zero(2, 2, nullptr);
  int pr = 5, pc = 6;
  EXPECT_EQ(0.0, zero.FindPivot(kBelowGate, 0, 0, pr, pc));
  EXPECT_EQ(5, pr);
  EXPECT_EQ(6, pc);

  const double v[] = {0.0, 0.0, 0.0, 7.0};
  const OrvoSparseMatrix s(2, 2, v);
  EXPECT_EQ(7.0, s.FindPivot(kBelowGate, 0, 0, pr, pc));
  EXPECT_EQ(1, pr);
  EXPECT_EQ(1, pc);
  pr = 5, pc = 6;
  EXPECT_EQ(0.0, s.FindPivot(kBelowGate, 2, 0, pr, pc));  // no row left
  EXPECT_EQ(5, pr);

  REFOrderScope columns("COLUMNS");
  EXPECT_EQ(0.0, s.FindPivot(kBelowGate, 0, 2, pr, pc));  // no column left
  EXPECT_EQ(0.0, zero.FindPivot(kBelowGate, 0, 0, pr, pc));
  EXPECT_EQ(5, pr);
  EXPECT_EQ(6, pc);
}

TEST(OrvoSparseMatrix, FindPivotInColumnOrderIgnoresTheLevel) {
  const double v[] = {1.0, 2.0, 2.0, 4.0};
  OrvoSparseMatrix s(2, 2, v);
  REFOrderScope columns("COLUMNS");
  for (const unsigned int level : {kBelowGate, kAtGate}) {
    int pr = -1, pc = -1;
    EXPECT_EQ(2.0, s.FindPivot(level, 0, 0, pr, pc));
    EXPECT_EQ(1, pr);
    EXPECT_EQ(0, pc);
  }
}

TEST(OrvoSparseMatrix, FindPivotMatchesTheModel) {
  std::mt19937 rng(kSeed + 2);
  std::uniform_int_distribution<int> size(1, 13);
  std::uniform_real_distribution<double> scale(0.1, 1.0);
  for (const char* order : {"ROWS", "COLUMNS"}) {
    REFOrderScope scope(order);
    const bool columnOrder = order[0] == 'C';
    for (int trial = 0; trial < 300; ++trial) {
      const int m = size(rng), n = size(rng);
      Values v = RandomSparse(rng, m, n, trial % 3 == 0 ? 0.1 : 0.6);
      // Mostly small values, so that many searches run to their end.
      const double s = scale(rng);
      for (double& x : v) x *= s;
      // Now and then a NaN or an infinity among them.
      std::uniform_int_distribution<int> any(0, m * n - 1);
      if (trial % 5 == 4) v[any(rng)] = std::nan("");
      if (trial % 7 == 6) v[any(rng)] = -INFINITY;
      const OrvoSparseMatrix a(m, n, v.data());
      const Plain plain(a);
      std::uniform_int_distribution<int> row(0, m), col(0, n);
      const int r = row(rng), c = col(rng);
      for (const unsigned int level : {kBelowGate, kAtGate}) {
        int pr = -1, pc = -1, mr = -1, mc = -1;
        const double got = a.FindPivot(level, r, c, pr, pc);
        const double want = ModelFindPivot(plain, columnOrder, level, r, c, mr, mc);
        ASSERT_EQ(want, got) << order << " trial " << trial;
        ASSERT_EQ(mr, pr) << order << " trial " << trial;
        ASSERT_EQ(mc, pc) << order << " trial " << trial;
      }
    }
  }
}

TEST(OrvoSparseMatrix, FindPivotPassesOverNaN) {
  const double nan = std::nan("");
  const double v[] = {nan, nan, 0.5, nan, nan, 0.25};
  OrvoSparseMatrix s(1, 6, v);
  int pr = -1, pc = -1;
  EXPECT_EQ(0.5, s.FindPivot(kBelowGate, 0, 0, pr, pc));
  EXPECT_EQ(2, pc);
}

// --- Text form --------------------------------------------------------------------------------

std::string Fixed(double x) {
  std::ostringstream text;
  OrvoStream s(&text);
  s.WriteFixedSizeDouble(x);
  return text.str();
}

TEST(OrvoSparseMatrix, WriteGivesOneLinePerRow) {
  GetGlobalParameters().GetTraceStream();
  const double v[] = {1.5, -2.0, 0.0, 4.25};
  {
    TraceCapture out;
    OrvoSparseMatrix(1, 2, v).Write("M");
    EXPECT_EQ("M := matrix(1, 2, [\n[ " + Fixed(1.5) + ", " + Fixed(-2.0) + "] ]);\n", out.Text());
  }
  {
    TraceCapture out;
    OrvoSparseMatrix(2, 2, v).Write("A");
    EXPECT_EQ("A := matrix(2, 2, [\n[ " + Fixed(1.5) + ", " + Fixed(-2.0) + "],\n[ " + Fixed(0.0) +
                  ", " + Fixed(4.25) + "] ]);\n",
              out.Text());
  }
  {
    TraceCapture out;
    OrvoSparseMatrix(0, 3, nullptr).Write("E");
    EXPECT_EQ("E := matrix(0, 3, []);\n", out.Text());
  }
}

TEST(OrvoSparseMatrix, TheDenseFormStaysAvailable) {
  const double v[] = {1.0, 2.0};
  const OrvoSparseMatrix s(1, 2, v);
  std::ostringstream sparseText, denseText;
  OrvoStream sparseStream(&sparseText), denseStream(&denseText);
  s.Write("M", &sparseStream);
  OrvoMatrix(1, 2, v).Write("M", &denseStream);
  EXPECT_EQ(denseText.str(), sparseText.str());
  // Through a base reference the override is reached.
  const OrvoMatrix& base = s;
  TraceCapture out;
  base.Write("M");
  EXPECT_EQ("M := matrix(1, 2, [\n[ " + Fixed(1.0) + ", " + Fixed(2.0) + "] ]);\n", out.Text());
}

}  // namespace
