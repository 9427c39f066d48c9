// Gauss-Jordan solves of OrvoSparseMatrix (serial and two-thread) and the dense entry
// OrvoMatrix::SolveGaussJordan.
//
// Property tests on systems of every shape and of a rank fixed by construction, at densities
// from 5% to 100%: the particular solution solves consistent systems, the kernel has n - rank
// independent rows annihilated by A, for both forms, both search orders and both sides of the
// level gate. In row order below the gate both forms choose the same pivots, so their results
// agree bit for bit. This file also runs under ThreadSanitizer: sizes stay small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"

namespace {

using Values = std::vector<double>;

constexpr unsigned kSeed = 20240622u;
constexpr unsigned int kBelowGate = 0x02BF0000u;  // level 703
constexpr unsigned int kAtGate = 0x02C00000u;     // level 704, hot-fix 0
constexpr double kTol = 1e-9;

void SetOption(const char* key, const char* value) {
  OrvoSetEnv(key, value);
  GetGlobalParameters().InitializeEnv();
}

class REFOrderScope {
 public:
  explicit REFOrderScope(const char* word) { SetOption("OrvoREFOrder", word); }
  ~REFOrderScope() { SetOption("OrvoREFOrder", "ROWS"); }
};

enum class Form { Serial, Parallel };

struct Solution {
  Values x;
  OrvoMatrix kernel;
};

Solution Solve(const Values& a, int m, int n, const Values& b, Form form, unsigned int level,
               double tol = kTol) {
  OrvoSparseMatrix s(m, n, a.data());
  Solution r;
  r.x.assign(static_cast<size_t>(n), -123.0);  // every entry must be written
  if (form == Form::Serial)
    s.SolveGaussJordan(level, b.data(), r.x.data(), &r.kernel, tol);
  else
    s.ParallelSolveGaussJordan(level, b.data(), r.x.data(), &r.kernel, tol);
  return r;
}

// --- Systems of known rank --------------------------------------------------------------------

// A sparse m x n matrix of rank exactly r: B (m x r) C (r x n) where r rows of B and r columns
// of C are scaled unit vectors at random places, the rest random with the given density.
Values RankMatrix(std::mt19937& rng, int m, int n, int r, double density) {
  std::uniform_real_distribution<double> u(0.0, 1.0), v(-1.0, 1.0), scale(0.5, 2.0);
  auto factor = [&](int rows, int cols, bool unitRows) {
    Values f(static_cast<size_t>(rows * cols), 0.0);
    for (double& x : f)
      if (u(rng) < density) x = v(rng);
    const int count = unitRows ? rows : cols;
    std::vector<int> places(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) places[k] = k;
    std::shuffle(places.begin(), places.end(), rng);
    for (int k = 0; k < r; ++k) {
      const int p = places[k];
      for (int q = 0; q < (unitRows ? cols : rows); ++q)
        (unitRows ? f[p * cols + q] : f[q * cols + p]) = 0.0;
      (unitRows ? f[p * cols + k] : f[k * cols + p]) = scale(rng);
    }
    return f;
  };
  const Values bm = factor(m, r, true);
  const Values cm = factor(r, n, false);
  Values a(static_cast<size_t>(m * n), 0.0);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < r; ++k)
      if (bm[i * r + k] != 0.0)
        for (int j = 0; j < n; ++j) a[i * n + j] += bm[i * r + k] * cm[k * n + j];
  return a;
}

Values Times(const Values& a, int m, int n, const double* x) {
  Values y(static_cast<size_t>(m), 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) y[i] += a[i * n + j] * x[j];
  return y;
}

// Rank by Gauss elimination with full pivoting (the test's own model).
int NumericRank(Values a, int m, int n, double tol) {
  int rank = 0;
  for (int k = 0; k < std::min(m, n); ++k) {
    int pi = -1, pj = -1;
    double best = tol;
    for (int i = rank; i < m; ++i)
      for (int j = 0; j < n; ++j)
        if (std::fabs(a[i * n + j]) > best) best = std::fabs(a[i * n + j]), pi = i, pj = j;
    if (pi < 0) break;
    for (int j = 0; j < n; ++j) std::swap(a[rank * n + j], a[pi * n + j]);
    for (int i = rank + 1; i < m; ++i) {
      const double f = a[i * n + pj] / a[rank * n + pj];
      for (int j = 0; j < n; ++j) a[i * n + j] -= f * a[rank * n + j];
    }
    ++rank;
  }
  return rank;
}

double MaxAbs(const Values& v) {
  double r = 0.0;
  for (const double x : v) r = std::max(r, std::fabs(x));
  return r;
}

// What every solve must give for a consistent system of rank r.
void ExpectSolves(const Values& a, int m, int n, int r, const Values& b, const Solution& s,
                  const std::string& what) {
  const double scale = 1.0 + MaxAbs(a) * (1.0 + MaxAbs(s.x));
  const Values ax = Times(a, m, n, s.x.data());
  for (int i = 0; i < m; ++i) ASSERT_NEAR(b[i], ax[i], 1e-9 * scale) << what << " row " << i;

  const OrvoMatrix& k = s.kernel;
  ASSERT_EQ(n - r, k.GetNbOfRow()) << what;
  ASSERT_EQ(n, k.GetNbOfCol()) << what;
  Values rows;
  for (int t = 0; t < k.GetNbOfRow(); ++t) {
    const Values row(k.GetRow(t), k.GetRow(t) + n);
    const Values akt = Times(a, m, n, row.data());
    const double kscale = 1.0 + MaxAbs(a) * (1.0 + MaxAbs(row));
    for (int i = 0; i < m; ++i) ASSERT_NEAR(0.0, akt[i], 1e-9 * kscale) << what << " kernel " << t;
    rows.insert(rows.end(), row.begin(), row.end());
  }
  EXPECT_EQ(n - r, NumericRank(rows, n - r, n, 1e-6)) << what << ": kernel rows dependent";
}

// Kernel rows bit for bit, in any order (the forms may order the free columns differently).
void ExpectSameKernel(const OrvoMatrix& a, const OrvoMatrix& b, const std::string& what) {
  ASSERT_EQ(a.GetNbOfRow(), b.GetNbOfRow()) << what;
  ASSERT_EQ(a.GetNbOfCol(), b.GetNbOfCol()) << what;
  const int n = a.GetNbOfCol();
  std::vector<Values> ra, rb;
  for (int t = 0; t < a.GetNbOfRow(); ++t) {
    ra.emplace_back(a.GetRow(t), a.GetRow(t) + n);
    rb.emplace_back(b.GetRow(t), b.GetRow(t) + n);
  }
  std::sort(ra.begin(), ra.end());
  std::sort(rb.begin(), rb.end());
  EXPECT_TRUE(ra == rb) << what;
}

// --- Worked examples --------------------------------------------------------------------------

TEST(OrvoSparseGaussJordan, IdentityGivesTheRightHandSide) {
  const Values a = {1.0, 0.0, 0.0, 1.0}, b = {3.0, 4.0};
  for (const Form form : {Form::Serial, Form::Parallel}) {
    const Solution s = Solve(a, 2, 2, b, form, kBelowGate);
    EXPECT_EQ((Values{3.0, 4.0}), s.x);
    EXPECT_EQ(0, s.kernel.GetNbOfRow());
    EXPECT_EQ(2, s.kernel.GetNbOfCol());
  }
}

struct SingularCase {
  const char* order;
  Form form;
  unsigned int level;
  Values x, kernel;
};

TEST(OrvoSparseGaussJordan, SingularTwoByTwoFollowsThePivotRules) {
  // Rows (1, 2) and (2, 4): column order takes the 2 of row 1, column 0; row order the 2 of
  // row 0, column 1 (both levels, serial); the two-thread form at the gate takes the 4 of row 1.
  const Values a = {1.0, 2.0, 2.0, 4.0}, b = {1.0, 2.0};
  const SingularCase cases[] = {
      {"COLUMNS", Form::Serial, kBelowGate, {1.0, 0.0}, {-2.0, 1.0}},
      {"COLUMNS", Form::Serial, kAtGate, {1.0, 0.0}, {-2.0, 1.0}},
      {"ROWS", Form::Serial, kBelowGate, {0.0, 0.5}, {1.0, -0.5}},
      {"ROWS", Form::Serial, kAtGate, {0.0, 0.5}, {1.0, -0.5}},
      {"ROWS", Form::Parallel, kBelowGate, {0.0, 0.5}, {1.0, -0.5}},
      {"ROWS", Form::Parallel, kAtGate, {0.0, 0.5}, {1.0, -0.5}},
  };
  for (const SingularCase& c : cases) {
    REFOrderScope order(c.order);
    const Solution s = Solve(a, 2, 2, b, c.form, c.level);
    const std::string what = std::string(c.order) +
                             (c.form == Form::Serial ? " serial " : " two-thread ") +
                             std::to_string(c.level);
    EXPECT_EQ(c.x, s.x) << what;
    ASSERT_EQ(1, s.kernel.GetNbOfRow()) << what;
    EXPECT_EQ(c.kernel, Values(s.kernel.GetRow(0), s.kernel.GetRow(0) + 2)) << what;
  }
}

TEST(OrvoSparseGaussJordan, TheLevelGateChangesTheSerialPivot) {
  // One row (0.5, 1.2, 3.0): below the gate the 1.2 is the pivot, from the gate on the 3.0.
  const Values a = {0.5, 1.2, 3.0}, b = {6.0};
  const Solution below = Solve(a, 1, 3, b, Form::Serial, kBelowGate);
  EXPECT_EQ(6.0 / 1.2, below.x[1]);
  EXPECT_EQ(0.0, below.x[2]);
  const Solution at = Solve(a, 1, 3, b, Form::Serial, kAtGate);
  EXPECT_EQ(2.0, at.x[2]);
  EXPECT_EQ(0.0, at.x[1]);
}

TEST(OrvoSparseGaussJordan, TheSolveLeavesTheReducedSystem) {
  const Values a = {2.0, 0.0, 1.0, 0.0, 4.0, 0.0};
  OrvoSparseMatrix s(2, 3, a.data());
  Values x(3, 0.0);
  s.SolveGaussJordan(kBelowGate, Values{3.0, 8.0}.data(), x.data(), nullptr, kTol);
  EXPECT_EQ((Values{1.5, 2.0, 0.0}), x);
  EXPECT_EQ(1.0, s.GetElement(0, 0));
  EXPECT_EQ(0.5, s.GetElement(0, 2));
  EXPECT_EQ(1.0, s.GetElement(1, 1));
  EXPECT_FALSE(s.IsNonZero(1, 0));
}

TEST(OrvoSparseGaussJordan, NullArgumentsAndEmptyMatricesAreAccepted) {
  const Values a = {1.0, 2.0, 2.0, 4.0};
  for (const Form form : {Form::Serial, Form::Parallel}) {
    OrvoSparseMatrix s(2, 2, a.data());
    OrvoMatrix kernel;
    if (form == Form::Serial)
      s.SolveGaussJordan(kBelowGate, nullptr, nullptr, &kernel, kTol);
    else
      s.ParallelSolveGaussJordan(kBelowGate, nullptr, nullptr, &kernel, kTol);
    EXPECT_EQ(1, kernel.GetNbOfRow());

    // Without b, x gets only its free entries (0).
    OrvoSparseMatrix t(2, 2, a.data());
    Values x = {7.0, 7.0};
    if (form == Form::Serial)
      t.SolveGaussJordan(kBelowGate, nullptr, x.data(), nullptr, kTol);
    else
      t.ParallelSolveGaussJordan(kBelowGate, nullptr, x.data(), nullptr, kTol);
    EXPECT_EQ((Values{0.0, 7.0}), x);

    // No rows or no columns: nothing is written.
    for (const auto& [m, n] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{0, 0}}) {
      OrvoSparseMatrix e(m, n, nullptr);
      Values y(4, 9.0);
      OrvoMatrix k(2, 2, nullptr);
      const Values rhs(4, 1.0);
      if (form == Form::Serial)
        e.SolveGaussJordan(kBelowGate, rhs.data(), y.data(), &k, kTol);
      else
        e.ParallelSolveGaussJordan(kBelowGate, rhs.data(), y.data(), &k, kTol);
      EXPECT_EQ(Values(4, 9.0), y);
      EXPECT_EQ(2, k.GetNbOfRow());
    }
  }
}

TEST(OrvoSparseGaussJordan, KernelNamesAreKept) {
  const Values a = {1.0, 1.0};
  const OrvoString names[] = {"u", "v"};
  OrvoMatrix kernel(1, 2, nullptr);
  kernel.SetNames(nullptr, names);
  OrvoSparseMatrix s(1, 2, a.data());
  s.SolveGaussJordan(kBelowGate, nullptr, nullptr, &kernel, kTol);
  ASSERT_NE(nullptr, kernel.GetColumnNames());
  EXPECT_EQ(OrvoString("v"), kernel.GetColumnNames()[1]);
}

// --- Properties ---------------------------------------------------------------------------------

struct Shape {
  int m, n;
};

TEST(OrvoSparseGaussJordan, EveryShapeAndRankIsSolved) {
  std::mt19937 rng(kSeed);
  const Shape shapes[] = {{1, 1}, {1, 6}, {6, 1}, {7, 7}, {12, 12}, {5, 13}, {13, 5}, {20, 17}};
  int trial = 0;
  for (const char* order : {"ROWS", "COLUMNS"}) {
    REFOrderScope scope(order);
    for (const Shape& shape : shapes) {
      const int m = shape.m, n = shape.n;
      for (const double density : {0.05, 0.2, 1.0}) {
        for (const int r : {0, std::min(m, n) / 2, std::min(m, n) - 1, std::min(m, n)}) {
          if (r < 0) continue;
          const Values a = RankMatrix(rng, m, n, r, density);
          ASSERT_EQ(r, NumericRank(a, m, n, 1e-9));
          Values x0(static_cast<size_t>(n));
          std::uniform_real_distribution<double> u(-2.0, 2.0);
          for (double& v : x0) v = u(rng);
          const Values b = Times(a, m, n, x0.data());
          for (const Form form : {Form::Serial, Form::Parallel})
            for (const unsigned int level : {kBelowGate, kAtGate}) {
              const std::string what = std::string(order) + " " + std::to_string(m) + "x" +
                                       std::to_string(n) + " rank " + std::to_string(r) +
                                       " density " + std::to_string(density) +
                                       (form == Form::Serial ? " serial" : " two-thread") +
                                       (level == kAtGate ? " at gate" : " below gate") + " trial " +
                                       std::to_string(trial);
              ExpectSolves(a, m, n, r, b, Solve(a, m, n, b, form, level), what);
            }
          ++trial;
        }
      }
    }
  }
}

TEST(OrvoSparseGaussJordan, BothFormsAgreeInRowOrderBelowTheGate) {
  std::mt19937 rng(kSeed + 1);
  std::uniform_int_distribution<int> size(1, 24);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int trial = 0; trial < 60; ++trial) {
    const int m = size(rng), n = size(rng);
    std::uniform_int_distribution<int> rank(0, std::min(m, n));
    const int r = rank(rng);
    const Values a = RankMatrix(rng, m, n, r, trial % 3 == 0 ? 0.05 : 0.4);
    Values b(static_cast<size_t>(m));
    for (double& v : b) v = u(rng);  // consistent or not: both forms must agree
    const Solution serial = Solve(a, m, n, b, Form::Serial, kBelowGate);
    const Solution parallel = Solve(a, m, n, b, Form::Parallel, kBelowGate);
    const std::string what = "trial " + std::to_string(trial);
    EXPECT_EQ(serial.x, parallel.x) << what;
    ExpectSameKernel(serial.kernel, parallel.kernel, what);
  }
}

TEST(OrvoSparseGaussJordan, LargeToleranceRunsTheSerialForm) {
  // Above the good-enough threshold a skipped column may be followed by a pivot right of the
  // diagonal; the two-thread entry hands such solves to the serial form.
  const Values a = {0.5, 3.0, 0.0, 0.2, 0.1, 0.0, 4.0, 0.3, 0.0, 0.0, 0.5, 5.0};
  const Values b = {1.0, 2.0, 3.0};
  for (const char* order : {"ROWS", "COLUMNS"}) {
    REFOrderScope scope(order);
    const Solution serial = Solve(a, 3, 4, b, Form::Serial, kBelowGate, 2.0);
    const Solution parallel = Solve(a, 3, 4, b, Form::Parallel, kBelowGate, 2.0);
    EXPECT_EQ(serial.x, parallel.x) << order;
    EXPECT_EQ(
        Values(serial.kernel.GetBuffer(), serial.kernel.GetBuffer() + serial.kernel.GetSize()),
        Values(parallel.kernel.GetBuffer(),
               parallel.kernel.GetBuffer() + parallel.kernel.GetSize()))
        << order;
  }
}

TEST(OrvoSparseGaussJordan, ToleranceZeroNeverDividesByZero) {
  // A zero column with tol <= 0 would be taken as pivot column; a search that finds nothing
  // ends the elimination instead.
  const Values a = {0.0, 1.0, 0.0, 2.0}, b = {1.0, 2.0};
  for (const double tol : {0.0, -1.0})
    for (const Form form : {Form::Serial, Form::Parallel}) {
      const Solution s = Solve(a, 2, 2, b, form, kBelowGate, tol);
      EXPECT_EQ((Values{0.0, 1.0}), s.x) << tol;
      ASSERT_EQ(1, s.kernel.GetNbOfRow());
      EXPECT_EQ((Values{1.0, 0.0}), Values(s.kernel.GetRow(0), s.kernel.GetRow(0) + 2));
    }
}

TEST(OrvoSparseGaussJordan, NaNAndInfinityEndNormally) {
  const double nan = std::nan(""), inf = INFINITY;
  const Values inputs[] = {
      {nan, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0},
      {1.0, 2.0, 3.0, 4.0, inf, 6.0, 7.0, 8.0, -inf},
      {nan, nan, nan, nan, nan, nan, nan, nan, nan},
      {0.1, 0.2, 0.3, 0.0, nan, 0.0, inf, 0.0, 0.1},
  };
  for (const char* order : {"ROWS", "COLUMNS"}) {
    REFOrderScope scope(order);
    for (const Values& a : inputs)
      for (const Form form : {Form::Serial, Form::Parallel})
        for (const unsigned int level : {kBelowGate, kAtGate})
          for (const double tol : {kTol, nan}) {
            const Solution s = Solve(a, 3, 3, Values{1.0, nan, 3.0}, form, level, tol);
            EXPECT_LE(s.kernel.GetNbOfRow(), 3);
          }
  }
}

// --- Two threads ------------------------------------------------------------------------------

TEST(OrvoSparseGaussJordan, RepeatedTwoThreadSolvesAreIdentical) {
  std::mt19937 rng(kSeed + 2);
  const int m = 16, n = 14;
  const Values a = RankMatrix(rng, m, n, 11, 0.3);
  Values b(static_cast<size_t>(m));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& v : b) v = u(rng);
  for (const unsigned int level : {kBelowGate, kAtGate}) {
    const Solution first = Solve(a, m, n, b, Form::Parallel, level);
    for (int run = 0; run < 150; ++run) {
      const Solution again = Solve(a, m, n, b, Form::Parallel, level);
      ASSERT_EQ(first.x, again.x) << run;
      ASSERT_EQ(Values(first.kernel.GetBuffer(), first.kernel.GetBuffer() + first.kernel.GetSize()),
                Values(again.kernel.GetBuffer(), again.kernel.GetBuffer() + again.kernel.GetSize()))
          << run;
    }
  }
}

TEST(OrvoSparseGaussJordan, ConcurrentTwoThreadSolvesDoNotInterfere) {
  // Only one two-thread solve runs at a time; a caller arriving meanwhile solves serially,
  // which in row order below the gate gives the same result.
  std::mt19937 rng(kSeed + 3);
  struct Job {
    Values a, b;
    int m, n;
    Solution expected;
  };
  std::vector<Job> jobs;
  for (int k = 0; k < 2; ++k) {
    Job job;
    job.m = 18 + k;
    job.n = 15 + 2 * k;
    job.a = RankMatrix(rng, job.m, job.n, 12, 0.25);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    job.b.resize(static_cast<size_t>(job.m));
    for (double& v : job.b) v = u(rng);
    job.expected = Solve(job.a, job.m, job.n, job.b, Form::Serial, kBelowGate);
    jobs.push_back(std::move(job));
  }
  int failures[2] = {0, 0};
  auto run = [&](int k) {
    const Job& job = jobs[k];
    for (int i = 0; i < 60; ++i) {
      const Solution s = Solve(job.a, job.m, job.n, job.b, Form::Parallel, kBelowGate);
      if (s.x != job.expected.x || s.kernel.GetNbOfRow() != job.expected.kernel.GetNbOfRow())
        ++failures[k];
    }
  };
  std::thread first(run, 0), second(run, 1);
  first.join();
  second.join();
  EXPECT_EQ(0, failures[0]);
  EXPECT_EQ(0, failures[1]);
}

// --- Bit for bit against a plain model -----------------------------------------------------------

// The solvers as written out element by element, with no skipping beyond what the row operations
// themselves define (a group of four unflagged columns is left alone by SwapRows, a group with a
// flag is multiplied whole by MultRow): whatever the solvers skip or do two at a time, every bit
// of x, the kernel and the reduced matrix must come out as here.
struct Plain {
  int m, n;
  Values v;
  std::vector<unsigned char> f;
  double& V(int i, int j) { return v[static_cast<size_t>(i * n + j)]; }
  unsigned char& F(int i, int j) { return f[static_cast<size_t>(i * n + j)]; }
};

Plain MakePlain(const Values& a, int m, int n) {
  Plain p{m, n, a, std::vector<unsigned char>(a.size())};
  for (size_t k = 0; k < a.size(); ++k) p.f[k] = a[k] != 0.0;
  return p;
}

const double kGoodEnough = std::sqrt(1.01);

// Serial search: rows or columns, a candidate beats the best by the relative margin.
double PlainFindPivot(Plain& a, bool columns, bool newLevel, int r, int c, int& pr, int& pc) {
  double best = 0.0, bar = 0.0;
  auto take = [&](int i, int j) {
    if (!a.F(i, j) || !(std::fabs(a.V(i, j)) > bar)) return false;
    pr = i, pc = j, best = std::fabs(a.V(i, j)), bar = 1.00000000005 * best;
    return true;
  };
  if (columns) {
    for (int j = c; j < a.n; ++j)
      for (int i = r; i < a.m; ++i)
        if (take(i, j) && best > kGoodEnough) return best;
    return best;
  }
  for (int i = r; i < a.m; ++i) {
    for (int j = c; j < a.n; ++j)
      if (take(i, j) && !newLevel && best > kGoodEnough) return best;
    if (best > kGoodEnough) return best;
  }
  return best;
}

// One share of the two-thread search: rows r + offset, r + offset + 2, ..., from the magnitude at
// (r + offset, c) on, strictly larger only. Below the gate it stops at the first element that
// makes its best good enough and says so (the counter); whether the other share then stops
// early does not change which pivot is chosen, so the model scans on.
struct Share {
  int row, col;
  double value;
  bool counted;
};
Share PlainShare(Plain& a, int r, int c, int offset, bool newLevel) {
  const int s = r + offset;
  if (s >= a.m) return {r, c, 0.0, false};
  Share out{s, c, std::fabs(a.V(s, c)), false};
  for (int i = s; i < a.m; i += 2) {
    for (int j = c; j < a.n; ++j) {
      if (!a.F(i, j) || !(std::fabs(a.V(i, j)) > out.value)) continue;
      out = {i, j, std::fabs(a.V(i, j)), false};
      if (!newLevel && out.value > kGoodEnough) return {i, j, out.value, true};
    }
    if (out.value > kGoodEnough) break;
  }
  return out;
}

// The calling thread's choice between the worker's share and its own.
const Share& PlainChoose(const Share& worker, const Share& caller) {
  if (worker.counted || caller.counted) {
    if (!(caller.value > kGoodEnough)) return worker;
    return worker.value > kGoodEnough && worker.row < caller.row ? worker : caller;
  }
  if (worker.value > caller.value) return worker;
  if (caller.value > worker.value) return caller;
  return worker.row < caller.row ? worker : caller;
}

void PlainSwapRows(Plain& a, int r1, int r2, int from) {
  int j = from;
  for (; j + 4 <= a.n; j += 4) {
    bool any = false;
    for (int q = j; q < j + 4; ++q) any = any || a.F(r1, q) || a.F(r2, q);
    if (any)
      for (int q = j; q < j + 4; ++q)
        std::swap(a.V(r1, q), a.V(r2, q)), std::swap(a.F(r1, q), a.F(r2, q));
  }
  for (; j < a.n; ++j) std::swap(a.V(r1, j), a.V(r2, j)), std::swap(a.F(r1, j), a.F(r2, j));
}

void PlainMultRow(Plain& a, int r, double factor, int from) {
  int j = from;
  for (; j + 4 <= a.n; j += 4)
    if (a.F(r, j) || a.F(r, j + 1) || a.F(r, j + 2) || a.F(r, j + 3))
      for (int q = j; q < j + 4; ++q) a.V(r, q) *= factor;
  for (; j < a.n; ++j)
    if (a.F(r, j)) a.V(r, j) *= factor;
}

// The pivot step shared by both forms at (k, c) with pivot (pr, pc); then every other row with a
// flag in column c is eliminated.
void PlainEliminate(Plain& a, Values& w, std::vector<int>& perm, int k, int c, int pr, int pc) {
  if (pc != c) {
    std::swap(perm[c], perm[pc]);
    for (int i = 0; i < a.m; ++i)
      std::swap(a.V(i, c), a.V(i, pc)), std::swap(a.F(i, c), a.F(i, pc));
  }
  const double inv = 1.0 / a.V(pr, c);
  if (pr != k) PlainSwapRows(a, k, pr, c), std::swap(w[k], w[pr]);
  a.V(k, c) = 1.0, a.F(k, c) = 1;
  PlainMultRow(a, k, inv, c + 1);
  w[k] *= inv;
  for (int i = 0; i < a.m; ++i) {
    if (i == k || !a.F(i, c)) continue;
    const double f = a.V(i, c);
    a.V(i, c) = 0.0, a.F(i, c) = 0;
    for (int j = c + 1; j < a.n; ++j)
      if (a.F(k, j)) a.V(i, j) -= f * a.V(k, j), a.F(i, j) = 1;
    w[i] -= f * w[k];
  }
}

struct PlainResult {
  Plain reduced;
  Values x, kernel;  // kernel row-major, (n - rank) x n
};

PlainResult PlainSolve(const Values& a, int m, int n, const Values& b, Form form, bool columns,
                       bool newLevel) {
  PlainResult r{MakePlain(a, m, n), Values(static_cast<size_t>(n), 0.0), {}};
  Plain& p = r.reduced;
  Values w = b;
  std::vector<int> perm(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) perm[j] = j;
  auto clear = [&](int c, int from) {
    for (int i = from; i < m; ++i) p.V(i, c) = 0.0, p.F(i, c) = 0;
  };
  auto noPivot = [](double v) { return kTol > v || v == 0.0; };
  int rank = 0;
  if (form == Form::Serial) {
    for (int k = 0; k < m && k < n; ++k, ++rank) {
      int pr = k, pc = k;
      const double v = PlainFindPivot(p, columns, newLevel, k, k, pr, pc);
      if (noPivot(v)) {
        if (pc != k) {
          std::swap(perm[k], perm[pc]);
          for (int i = 0; i < m; ++i)
            std::swap(p.V(i, k), p.V(i, pc)), std::swap(p.F(i, k), p.F(i, pc));
        }
        clear(k, k);
        break;
      }
      PlainEliminate(p, w, perm, k, k, pr, pc);
    }
  } else {
    int cr = 0;
    for (int cc = 0; cr < m && cc < n && cc < m; ++cc) {
      const Share worker = PlainShare(p, cr, cc, 0, newLevel);
      const Share caller = PlainShare(p, cr, cc, 1, newLevel);
      const Share& chosen = PlainChoose(worker, caller);
      if (noPivot(chosen.value)) {
        if (chosen.col != cc) {
          std::swap(perm[cc], perm[chosen.col]);
          for (int i = 0; i < m; ++i)
            std::swap(p.V(i, cc), p.V(i, chosen.col)), std::swap(p.F(i, cc), p.F(i, chosen.col));
        }
        clear(cc, cr);
        continue;
      }
      PlainEliminate(p, w, perm, cr, cc, chosen.row, chosen.col);
      ++cr;
    }
    while (rank < n && rank < m && p.F(rank, rank)) ++rank;
  }
  for (int i = 0; i < rank; ++i) r.x[perm[i]] = w[i];
  r.kernel.assign(static_cast<size_t>((n - rank) * n), 0.0);
  for (int f = rank; f < n; ++f) {
    for (int i = 0; i < rank; ++i)
      r.kernel[static_cast<size_t>((f - rank) * n + perm[i])] = -p.V(i, f);
    r.kernel[static_cast<size_t>((f - rank) * n + perm[f])] = 1.0;
  }
  return r;
}

bool SameBits(const double* a, const double* b, size_t count) {
  return count == 0 || std::memcmp(a, b, count * sizeof(double)) == 0;
}

// Random systems of every kind the skip structure must not notice: sparse and dense, banded,
// signed zeros, exact ties (entries +-1), rank deficient, and rows wider than one word of blocks.
struct ModelCase {
  int m, n;
  double density;
  int rank;  // -1: a random matrix, else RankMatrix of this rank
  bool ties;
};

Values ModelMatrix(std::mt19937& rng, const ModelCase& c) {
  Values a;
  if (c.rank >= 0) {
    a = RankMatrix(rng, c.m, c.n, c.rank, c.density);
  } else {
    std::uniform_real_distribution<double> u(0.0, 1.0), v(-3.0, 3.0);
    a.assign(static_cast<size_t>(c.m * c.n), 0.0);
    for (double& x : a)
      if (u(rng) < c.density)
        x = c.ties ? (u(rng) < 0.5 ? -1.0 : 1.0) * (u(rng) < 0.3 ? 2.0 : 1.0) : v(rng);
  }
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (double& x : a)
    if (x == 0.0 && u(rng) < 0.1) x = -0.0;
  return a;
}

// Solves a with every form, order and level the plain model covers and expects its bits.
void ExpectPlainModelBits(const Values& a, int m, int n, const Values& b, const std::string& name) {
  for (const char* order : {"ROWS", "COLUMNS"}) {
    REFOrderScope scope(order);
    const bool columns = std::string(order) == "COLUMNS";
    for (const Form form : {Form::Serial, Form::Parallel})
      for (const unsigned int level : {kBelowGate, kAtGate}) {
        // The two-thread search always goes by rows.
        if (form == Form::Parallel && columns) continue;
        const bool newLevel = level == kAtGate;
        const PlainResult want = PlainSolve(a, m, n, b, form, columns, newLevel);
        OrvoSparseMatrix s(m, n, a.data());
        Values x(static_cast<size_t>(n), -7.0);
        OrvoMatrix kernel;
        if (form == Form::Serial)
          s.SolveGaussJordan(level, b.data(), x.data(), &kernel, kTol);
        else
          s.ParallelSolveGaussJordan(level, b.data(), x.data(), &kernel, kTol);
        const std::string what = name + " " + std::to_string(m) + "x" + std::to_string(n) + " " +
                                 order + (form == Form::Serial ? " serial" : " two-thread") +
                                 (newLevel ? " at gate" : " below gate");
        EXPECT_TRUE(SameBits(want.x.data(), x.data(), x.size())) << what << ": x";
        ASSERT_EQ(static_cast<int>(want.kernel.size()), kernel.GetNbOfRow() * kernel.GetNbOfCol())
            << what;
        EXPECT_TRUE(SameBits(want.kernel.data(), kernel.GetBuffer(), want.kernel.size()))
            << what << ": kernel";
        EXPECT_TRUE(SameBits(want.reduced.v.data(), s.GetBuffer(), want.reduced.v.size()))
            << what << ": values";
        bool sameFlags = true;
        for (int i = 0; i < m; ++i)
          for (int j = 0; j < n; ++j)
            sameFlags =
                sameFlags && want.reduced.f[static_cast<size_t>(i * n + j)] == s.IsNonZero(i, j);
        EXPECT_TRUE(sameFlags) << what << ": flags";
      }
  }
}

TEST(OrvoSparseGaussJordan, BothFormsMatchThePlainModelBitForBit) {
  std::mt19937 rng(kSeed + 4);
  std::vector<ModelCase> cases = {
      {3, 1100, 0.01, -1, false}, {6, 1100, 0.3, -1, true}, {20, 300, 0.05, -1, false},
      {40, 40, 1.0, -1, false},   {33, 37, 0.1, -1, true},  {37, 33, 0.6, 20, false},
      {25, 70, 0.15, 12, false},  {70, 25, 0.4, 18, false}, {1, 9, 1.0, -1, false},
  };
  std::uniform_int_distribution<int> size(1, 40);
  std::uniform_real_distribution<double> density(0.02, 1.0), u(-2.0, 2.0), coin(0.0, 1.0);
  for (int t = 0; t < 24; ++t) {
    const int m = size(rng), n = size(rng);
    cases.push_back(
        {m, n, density(rng), coin(rng) < 0.5 ? -1 : std::min(m, n) / 2, coin(rng) < 0.3});
  }
  int trial = 0;
  for (const ModelCase& c : cases) {
    const Values a = ModelMatrix(rng, c);
    Values b(static_cast<size_t>(c.m));
    for (double& v : b) v = u(rng);
    ExpectPlainModelBits(a, c.m, c.n, b, "trial " + std::to_string(trial));
    ++trial;
  }
}

// Rows made of runs of entries: the row update handles a pivot row as runs of flagged columns
// with short gaps (vectors over groups of columns, old bits kept where the pivot row has no
// flag) and tails column by column. Run lengths and gaps around the vector width and the gap
// that splits a run, runs reaching the row end at every remainder of the width, -0.0 between
// entries (a lane updated where it should not be turns it into +0.0), and rank deficiency.
TEST(OrvoSparseGaussJordan, RunsOfEntriesMatchThePlainModelBitForBit) {
  std::mt19937 rng(kSeed + 5);
  const int lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 31, 40};
  const int gaps[] = {1, 2, 3, 4, 5, 8, 11, 12, 13, 14, 20, 40};
  std::uniform_int_distribution<int> length(0, std::size(lengths) - 1), gap(0, std::size(gaps) - 1);
  std::uniform_real_distribution<double> u(-3.0, 3.0), coin(0.0, 1.0);
  int trial = 0;
  for (const int n : {29, 64, 65, 66, 67, 131}) {
    for (const int m : {12, 30}) {
      Values a(static_cast<size_t>(m * n), 0.0);
      for (int i = 0; i < m; ++i) {
        double* row = a.data() + static_cast<size_t>(i * n);
        for (int j = static_cast<int>(coin(rng) * 6); j < n;) {
          const int end = std::min(n, j + lengths[length(rng)]);
          for (; j < end; ++j) row[j] = u(rng);
          j += gaps[gap(rng)];
        }
        if (coin(rng) < 0.3)  // a run to the row end
          for (int j = n - 1 - static_cast<int>(coin(rng) * 9); j < n; ++j) row[j] = u(rng);
        for (int j = 0; j < n; ++j)
          if (row[j] == 0.0 && coin(rng) < 0.5) row[j] = -0.0;
      }
      // Some rows repeat combinations of others, so that pivots run out before the columns.
      for (int i = m - 3; i < m; ++i)
        for (int j = 0; j < n; ++j)
          a[static_cast<size_t>(i * n + j)] =
              a[static_cast<size_t>(j)] - a[static_cast<size_t>((i - 2) * n + j)];
      Values b(static_cast<size_t>(m));
      for (double& v : b) v = u(rng);
      ExpectPlainModelBits(a, m, n, b, "runs " + std::to_string(trial++));
    }
  }
}

// --- The dense entry ------------------------------------------------------------------------

TEST(OrvoMatrixGaussJordan, EmptyMatrixHasTheWholeSpaceAsKernel) {
  OrvoMatrix empty(0, 3, nullptr);
  Values x(3, 5.0);
  OrvoMatrix kernel;
  empty.SolveGaussJordan(0, nullptr, x.data(), 0, &kernel, nullptr, kTol);
  EXPECT_EQ(Values(3, 0.0), x);
  ASSERT_EQ(3, kernel.GetNbOfRow());
  ASSERT_EQ(3, kernel.GetNbOfCol());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(i == j ? 1.0 : 0.0, kernel(i, j));
}

TEST(OrvoMatrixGaussJordan, PlainSolveIsTheSparseSolve) {
  std::mt19937 rng(kSeed + 4);
  const int m = 9, n = 12;
  const Values a = RankMatrix(rng, m, n, 7, 0.3);
  Values b(static_cast<size_t>(m), 1.0);
  const OrvoMatrix dense(m, n, a.data());
  Values x(static_cast<size_t>(n));
  OrvoMatrix kernel;
  OrvoMatrix(dense).SolveGaussJordan(kBelowGate, b.data(), x.data(), 0, &kernel, nullptr, kTol);
  const Solution sparse = Solve(a, m, n, b, Form::Serial, kBelowGate);
  EXPECT_EQ(sparse.x, x);
  ExpectSameKernel(sparse.kernel, kernel, "dense entry");
  // The matrix itself is left as it was.
  EXPECT_EQ(a, Values(dense.GetBuffer(), dense.GetBuffer() + m * n));
}

TEST(OrvoMatrixGaussJordan, MinimumNormRemovesTheKernelComponent) {
  std::mt19937 rng(kSeed + 5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 20; ++trial) {
    const int m = 3 + trial % 5, n = 6 + trial % 4;
    const int r = std::min(m, n) - trial % 3;
    const Values a = RankMatrix(rng, m, n, r, 0.5);
    Values x0(static_cast<size_t>(n));
    for (double& v : x0) v = u(rng);
    const Values b = Times(a, m, n, x0.data());
    OrvoMatrix dense(m, n, a.data());
    Values x(static_cast<size_t>(n));
    OrvoMatrix kernel;
    dense.SolveGaussJordan(kBelowGate, b.data(), x.data(), 1, &kernel, nullptr, kTol);
    const std::string what = "trial " + std::to_string(trial);
    ExpectSolves(a, m, n, r, b, Solution{x, kernel}, what);
    for (int t = 0; t < kernel.GetNbOfRow(); ++t) {
      double dot = 0.0, size = 0.0;
      for (int j = 0; j < n; ++j) dot += x[j] * kernel(t, j), size += std::fabs(kernel(t, j));
      EXPECT_NEAR(0.0, dot, 1e-9 * (1.0 + size * MaxAbs(x))) << what << " kernel row " << t;
    }
  }
}

TEST(OrvoMatrixGaussJordan, MinimumNormOfAZeroSolutionIsZero) {
  const Values a = {1.0, 1.0};
  Values x(2, 1.0);
  OrvoMatrix(1, 2, a.data())
      .SolveGaussJordan(0, Values{0.0}.data(), x.data(), 1, nullptr, nullptr, kTol);
  EXPECT_EQ(Values(2, 0.0), x);
}

TEST(OrvoMatrixGaussJordan, LevelsKeepTheSolution) {
  // x0 + x1 + x2 = 3 with x0 on the highest level: the solver's x = (3, 0, 0) is moved along
  // the kernel until x0 is 0, then made small on the level-0 variables.
  const Values a = {1.0, 1.0, 1.0};
  const int levels[] = {1, 0, 0};
  Values x(3);
  OrvoMatrix kernel;
  OrvoMatrix(1, 3, a.data())
      .SolveGaussJordan(0, Values{3.0}.data(), x.data(), 0, &kernel, levels, kTol);
  ASSERT_EQ(2, kernel.GetNbOfRow());  // the caller gets the kernel as the solver gave it
  EXPECT_EQ((Values{-1.0, 1.0, 0.0}), Values(kernel.GetRow(0), kernel.GetRow(0) + 3));
  EXPECT_NEAR(0.0, x[0], 1e-12);
  EXPECT_NEAR(1.5, x[1], 1e-12);
  EXPECT_NEAR(1.5, x[2], 1e-12);
}

TEST(OrvoMatrixGaussJordan, LargeSystemsUseTwoThreadsWhenAllowed) {
  std::mt19937 rng(kSeed + 6);
  const int m = 320, n = 320;  // 102400 elements: over the size for two threads
  const Values a = RankMatrix(rng, m, n, 300, 0.02);
  Values b(static_cast<size_t>(m));
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& v : b) v = u(rng);
  const OrvoMatrix dense(m, n, a.data());
  Values serialX(static_cast<size_t>(n)), parallelX(static_cast<size_t>(n));
  OrvoMatrix serialKernel, parallelKernel;
  OrvoMatrix(dense).SolveGaussJordan(kBelowGate, b.data(), serialX.data(), 0, &serialKernel,
                                     nullptr, kTol);
  SetOption("OrvoParallelMode", "1");
  OrvoMatrix(dense).SolveGaussJordan(kBelowGate, b.data(), parallelX.data(), 0, &parallelKernel,
                                     nullptr, kTol);
  SetOption("OrvoParallelMode", "0");
  EXPECT_EQ(serialX, parallelX);
  ExpectSameKernel(serialKernel, parallelKernel, "large");
  EXPECT_EQ(20, parallelKernel.GetNbOfRow());
}

}  // namespace
