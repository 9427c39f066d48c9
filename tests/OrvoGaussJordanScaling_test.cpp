// Gauss-Jordan solves on hostile input: non-finite values, and the scale-aware mode.
//
// Non-finite values in A or b never give a finite-looking answer and are reported once, in
// every entry (dense, sparse serial, sparse two-thread). The scale-aware mode is tested on
// matrices with known singular values (A = U diag(s) V^T), dense and 5% sparse, square, tall and
// wide, scaled from 1e-9 to 1e9 and graded by rows or columns: the rank is the constructed one
// at every scale, consistent systems are solved to a small backward error, the kernel is
// annihilated by A, and scaling A (or its rows or columns) by powers of two scales x exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"
#include "support/TestMatrices.h"
#include "support/TraceCapture.h"

// Allocations that fail on request: the countdown of this thread's allocations, off while
// negative; the one that finds it at 0 throws.
static thread_local long t_failIn = -1;

__attribute__((noinline)) void* operator new(std::size_t size) {
  if (t_failIn >= 0 && t_failIn-- == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
  return ::operator new(size);
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using Values = std::vector<double>;
using OrvoTestMatrices::KnownSvd;
using OrvoTestMatrices::MakeKnownSvd;
using OrvoTestMatrices::Spectrum;

constexpr unsigned kSeed = 20261213u;
constexpr double kTol = 1e-9;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Backward errors in units of eps: the scale-aware solves stay below 0.2 on these families
// (a solver that loses its pivoting or its scale is off by orders of magnitude).
constexpr double kResidualBound = 1.0;
constexpr double kKernelBound = 1.0;

enum class Entry { Dense, Serial, Parallel };
const char* EntryName(Entry e) {
  return e == Entry::Dense ? "dense" : e == Entry::Serial ? "serial" : "two-thread";
}

struct Solution {
  Values x;
  OrvoMatrix kernel;
  int Rank() const { return static_cast<int>(x.size()) - kernel.GetNbOfRow(); }
};

// One solve through the given entry; mode -1 follows the option, 0 or 1 is the per-call flag.
Solution Solve(Entry entry, const Values& a, int m, int n, const double* b, int mode,
               double tol = kTol) {
  Solution r;
  r.x.assign(static_cast<size_t>(n), -123.0);
  double* x = b ? r.x.data() : nullptr;
  if (entry == Entry::Dense) {
    OrvoMatrix d(m, n, a.data());
    if (mode < 0)
      d.SolveGaussJordan(0, b, x, 0, &r.kernel, nullptr, tol);
    else
      d.SolveGaussJordan(0, b, x, 0, &r.kernel, nullptr, tol, static_cast<unsigned char>(mode));
    return r;
  }
  OrvoSparseMatrix s(m, n, a.data());
  const bool parallel = entry == Entry::Parallel;
  if (mode < 0 && parallel) s.ParallelSolveGaussJordan(0, b, x, &r.kernel, tol);
  if (mode < 0 && !parallel) s.SolveGaussJordan(0, b, x, &r.kernel, tol);
  if (mode >= 0 && parallel)
    s.ParallelSolveGaussJordan(0, b, x, &r.kernel, tol, static_cast<unsigned char>(mode));
  if (mode >= 0 && !parallel)
    s.SolveGaussJordan(0, b, x, &r.kernel, tol, static_cast<unsigned char>(mode));
  return r;
}

bool SameBits(const double* a, const double* b, int count) {
  for (int i = 0; i < count; ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
  return true;
}

double OneNorm(const Values& v) {
  double s = 0.0;
  for (double x : v) s += std::fabs(x);
  return s;
}

// max_i |A x - b|_i / ((|A|_1 |x|_1 + |b|_inf) eps), the products in long double.
double Residual(const Values& a, int m, int n, const Values& x, const Values& b) {
  double worst = 0.0, bMax = 0.0;
  for (int i = 0; i < m; ++i) {
    long double s = 0.0L;
    for (int j = 0; j < n; ++j) s += static_cast<long double>(a[i * n + j]) * x[j];
    worst = std::max(worst, static_cast<double>(std::fabs(s - b[i])));
    bMax = std::max(bMax, std::fabs(b[i]));
  }
  const double scale = OrvoTestMatrices::OneNorm(m, n, a.data()) * OneNorm(x) + bMax;
  return worst / (scale * OrvoTestMatrices::kEpsilon);
}

// max over kernel rows k of |A k|_inf / (|A|_1 |k|_1 eps).
double KernelQuality(const Values& a, int m, int n, const OrvoMatrix& kernel) {
  double worst = 0.0;
  const double aNorm = OrvoTestMatrices::OneNorm(m, n, a.data());
  for (int q = 0; q < kernel.GetNbOfRow(); ++q) {
    const Values k(kernel.GetRow(q), kernel.GetRow(q) + n);
    double largest = 0.0;
    for (int i = 0; i < m; ++i) {
      long double s = 0.0L;
      for (int j = 0; j < n; ++j) s += static_cast<long double>(a[i * n + j]) * k[j];
      largest = std::max(largest, static_cast<double>(std::fabs(s)));
    }
    worst = std::max(worst, largest / (aNorm * OneNorm(k) * OrvoTestMatrices::kEpsilon));
  }
  return worst;
}

Values Product(const Values& a, int m, int n, const Values& x) {
  Values b(static_cast<size_t>(m), 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) b[i] += a[i * n + j] * x[j];
  return b;
}

// Rank r by construction: dense from known singular values, or 5% sparse as a product of two
// sparse factors (m x r and r x n, each with a non-zero diagonal band so the rank is r).
Values RankMatrix(std::mt19937_64& rng, int m, int n, int r, bool sparse) {
  if (!sparse) return MakeKnownSvd(m, n, Spectrum::kRankDeficient, 1e4, 1.0, rng, r).a;
  return OrvoTestMatrices::SparseLowRankValues(rng, m, n, r, 0.15);
}

class OptionScope {
 public:
  explicit OptionScope(const char* value) { Set(value); }
  ~OptionScope() { Set("FALSE"); }

 private:
  static void Set(const char* value) {
    OrvoSetEnv("OrvoREFScaleAware", value);
    GetGlobalParameters().InitializeEnv();
  }
};

// --- Non-finite input -----------------------------------------------------------------------

TEST(OrvoGaussJordanNonFinite, NoFiniteLookingAnswerAndOneReport) {
  struct Case {
    const char* name;
    int at;        // index into A (row-major), or -1
    int atB;       // index into b, or -1
    double value;  // what is put there
  };
  const Case cases[] = {
      {"NaN in A", 4, -1, kNaN},        {"infinity in A", 0, -1, kInf},
      {"-infinity in A", 8, -1, -kInf}, {"NaN in b", -1, 1, kNaN},
      {"infinity in b", -1, 2, kInf},   {"NaN in a dependent row of b", -1, 3, kNaN},
  };
  // Rank 3 of 4 rows: row 3 = row 0 + row 1, so a NaN in b[3] is eliminated away by the
  // plain elimination (it used to give a finite x).
  const Values base = {2, 1, 0, 1, 1, 3, 1, 0, 0, 1, 4, 1, 3, 4, 1, 1};
  const Values goodB = {1, 2, 3, 3};
  for (const Case& c : cases) {
    for (const Entry entry : {Entry::Dense, Entry::Serial, Entry::Parallel}) {
      for (const int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << EntryName(entry) << ", mode " << mode);
        Values a = base, b = goodB;
        if (c.at >= 0) a[c.at] = c.value;
        if (c.atB >= 0) b[c.atB] = c.value;
        TraceAsserts asserts;
        TraceCapture out;
        const Solution s = Solve(entry, a, 4, 4, b.data(), mode);
        const std::string text = out.Text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_NE(text.find("Assertion failed: A and b hold finite values"), std::string::npos);
        for (double v : s.x) EXPECT_TRUE(std::isnan(v));
        if (c.at >= 0) {
          ASSERT_EQ(s.kernel.GetNbOfRow(), 4);
          for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isnan(s.kernel.GetBuffer()[i]));
        } else {
          // A is sound: its kernel is the one a solve without b gives.
          const Solution plain = Solve(entry, a, 4, 4, nullptr, mode);
          ASSERT_EQ(s.kernel.GetNbOfRow(), plain.kernel.GetNbOfRow());
          EXPECT_TRUE(SameBits(s.kernel.GetBuffer(), plain.kernel.GetBuffer(), s.kernel.GetSize()));
        }
      }
    }
  }
}

TEST(OrvoGaussJordanNonFinite, MinimumNormAndLevelsStayNaN) {
  Values a = {1, 2, 3, 4, 5, 6};
  a[2] = kNaN;
  const Values b = {1, 1};
  const int levels[] = {0, 1, 2};
  for (const bool withLevels : {false, true}) {
    OrvoMatrix d(2, 3, a.data());
    Values x(3, 0.0);
    OrvoMatrix kernel;
    TraceAsserts asserts;
    TraceCapture out;
    d.SolveGaussJordan(0, b.data(), x.data(), 1, &kernel, withLevels ? levels : nullptr, kTol);
    for (double v : x) EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(kernel.GetNbOfRow(), 3);
    EXPECT_NE(out.Text().find("finite"), std::string::npos);
  }
}

// A solve that an allocation failure cuts short, at any of its allocations, leaves the next
// solves on the thread as guarded and as exact as before: no state of the interrupted one (such
// as a mark that the guard is running) outlives it. The checks go through the entries that
// follow the option, which the sparse solvers' own members answer.
TEST(OrvoGaussJordanNonFinite, AnAllocationFailureLeavesTheNextSolveGuarded) {
  const Values base = {2, 1, 0, 1, 1, 3, 1, 0, 0, 1, 4, 1, 3, 4, 1, 1};
  const Values b = {1, 2, 3, 3};
  Values bad = base;
  bad[4] = kNaN;
  int failures = 0;
  for (const Entry entry : {Entry::Dense, Entry::Serial}) {
    for (const int mode : {-1, 0, 1}) {
      const Solution reference = Solve(entry, base, 4, 4, b.data(), mode);
      for (long at = 0;; ++at) {
        SCOPED_TRACE(testing::Message()
                     << EntryName(entry) << ", mode " << mode << ", allocation " << at << " fails");
        bool threw = false;
        t_failIn = at;
        try {
          Solve(entry, base, 4, 4, b.data(), mode);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        t_failIn = -1;
        if (!threw) break;
        ++failures;
        for (const Entry next : {Entry::Serial, Entry::Parallel}) {
          TraceAsserts asserts;
          TraceCapture out;
          const Solution s = Solve(next, bad, 4, 4, b.data(), -1);
          const std::string text = out.Text();
          EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << EntryName(next) << text;
          for (double v : s.x) EXPECT_TRUE(std::isnan(v));
        }
        const Solution again = Solve(entry, base, 4, 4, b.data(), mode);
        EXPECT_TRUE(SameBits(again.x.data(), reference.x.data(), 4));
      }
    }
  }
  // Where the library allocates through another operator new (a DLL), nothing was tried.
  if (failures == 0) GTEST_SKIP() << "the library's allocations cannot be made to fail here";
}

// --- The mode switch ------------------------------------------------------------------------

TEST(OrvoGaussJordanScaling, OptionChoosesTheModeAndTheFlagOverridesIt) {
  std::mt19937_64 rng(kSeed);
  const KnownSvd k = MakeKnownSvd(12, 9, Spectrum::kRankDeficient, 1e3, 1e5, rng, 6);
  const Values b = Product(k.a, 12, 9, Values(9, 1.0));
  for (const Entry entry : {Entry::Dense, Entry::Serial, Entry::Parallel}) {
    SCOPED_TRACE(EntryName(entry));
    const Solution specified = Solve(entry, k.a, 12, 9, b.data(), 0);
    const Solution aware = Solve(entry, k.a, 12, 9, b.data(), 1);
    EXPECT_FALSE(SameBits(specified.x.data(), aware.x.data(), 9));
    {
      const Solution byDefault = Solve(entry, k.a, 12, 9, b.data(), -1);
      EXPECT_TRUE(SameBits(byDefault.x.data(), specified.x.data(), 9));
    }
    OptionScope on("TRUE");
    EXPECT_TRUE(GetGlobalParameters().IsREFScaleAware());
    const Solution byOption = Solve(entry, k.a, 12, 9, b.data(), -1);
    EXPECT_TRUE(SameBits(byOption.x.data(), aware.x.data(), 9));
    ASSERT_EQ(byOption.kernel.GetSize(), aware.kernel.GetSize());
    EXPECT_TRUE(
        SameBits(byOption.kernel.GetBuffer(), aware.kernel.GetBuffer(), aware.kernel.GetSize()));
    const Solution flagOff = Solve(entry, k.a, 12, 9, b.data(), 0);
    EXPECT_TRUE(SameBits(flagOff.x.data(), specified.x.data(), 9));
  }
  EXPECT_FALSE(GetGlobalParameters().IsREFScaleAware());
}

// --- Scale-aware solves ---------------------------------------------------------------------

TEST(OrvoGaussJordanScaling, RankAndAccuracyAtEveryScale) {
  struct Shape {
    int m, n, r;
  };
  const Shape shapes[] = {{20, 20, 15}, {45, 30, 22}, {30, 45, 22}, {80, 80, 60}};
  std::mt19937_64 rng(kSeed + 1);
  std::normal_distribution<double> normal;
  for (const bool sparse : {false, true}) {
    for (const Shape& s : shapes) {
      const Values a0 = RankMatrix(rng, s.m, s.n, s.r, sparse);
      Values xTrue(static_cast<size_t>(s.n));
      for (double& v : xTrue) v = normal(rng);
      for (const double scale : {1e-9, 1e-5, 1e-2, 1.0, 1e3, 1e6, 1e9}) {
        Values a = a0;
        for (double& v : a) v *= scale;
        const Values b = Product(a, s.m, s.n, xTrue);
        for (const Entry entry : {Entry::Serial, Entry::Parallel}) {
          SCOPED_TRACE(testing::Message()
                       << s.m << "x" << s.n << " rank " << s.r << (sparse ? " sparse" : " dense")
                       << " at " << scale << ", " << EntryName(entry));
          const Solution sol = Solve(entry, a, s.m, s.n, b.data(), 1);
          EXPECT_EQ(sol.Rank(), s.r);
          EXPECT_LE(Residual(a, s.m, s.n, sol.x, b), kResidualBound);
          EXPECT_LE(KernelQuality(a, s.m, s.n, sol.kernel), kKernelBound);
        }
      }
    }
  }
}

TEST(OrvoGaussJordanScaling, GradedRowsAndColumnsAreSolvedAccurately) {
  std::mt19937_64 rng(kSeed + 2);
  std::normal_distribution<double> normal;
  const int m = 40, n = 30;
  const KnownSvd k = MakeKnownSvd(m, n, Spectrum::kGraded, 1e3, 1.0, rng);
  for (const bool byRows : {true, false}) {
    for (const double range : {1e-8, 1e8}) {
      SCOPED_TRACE(testing::Message() << (byRows ? "rows" : "columns") << " graded to " << range);
      Values a = k.a;
      const int count = byRows ? m : n;
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
          a[i * n + j] *= std::pow(range, static_cast<double>(byRows ? i : j) / (count - 1));
      Values xTrue(static_cast<size_t>(n));
      for (double& v : xTrue) v = normal(rng);
      const Values b = Product(a, m, n, xTrue);
      const Solution sol = Solve(Entry::Serial, a, m, n, b.data(), 1);
      EXPECT_EQ(sol.Rank(), n);
      EXPECT_LE(Residual(a, m, n, sol.x, b), kResidualBound);
    }
  }
}

TEST(OrvoGaussJordanScaling, PowerOfTwoScalingsScaleTheSolutionExactly) {
  // A 2^k with the same b: x 2^-k and the same kernel (normalised to its free variables); rows
  // of A and b both scaled by powers of two: the same x.
  std::mt19937_64 rng(kSeed + 3);
  const int m = 24, n = 18;
  const KnownSvd k = MakeKnownSvd(m, n, Spectrum::kRankDeficient, 1e5, 1.0, rng, 13);
  const Values b = Product(k.a, m, n, Values(n, 0.5));
  for (const Entry entry : {Entry::Dense, Entry::Serial, Entry::Parallel}) {
    const Solution base = Solve(entry, k.a, m, n, b.data(), 1);
    for (const int e : {-60, -7, 1, 13, 90}) {
      SCOPED_TRACE(testing::Message() << EntryName(entry) << ", 2^" << e);
      Values a = k.a;
      for (double& v : a) v = std::ldexp(v, e);
      const Solution whole = Solve(entry, a, m, n, b.data(), 1);
      Values expected = base.x;
      for (double& v : expected) v = std::ldexp(v, -e);
      EXPECT_TRUE(SameBits(whole.x.data(), expected.data(), n));
      ASSERT_EQ(whole.kernel.GetSize(), base.kernel.GetSize());
      EXPECT_TRUE(
          SameBits(whole.kernel.GetBuffer(), base.kernel.GetBuffer(), base.kernel.GetSize()));

      Values rows = k.a, rowsB = b;
      for (int i = 0; i < m; ++i) {
        const int ei = (i % 5 - 2) * e;
        rowsB[i] = std::ldexp(rowsB[i], ei);
        for (int j = 0; j < n; ++j) rows[i * n + j] = std::ldexp(rows[i * n + j], ei);
      }
      const Solution byRows = Solve(entry, rows, m, n, rowsB.data(), 1);
      EXPECT_TRUE(SameBits(byRows.x.data(), base.x.data(), n));
    }
  }
}

TEST(OrvoGaussJordanScaling, CorrectedSolutionsScaleExactly) {
  std::mt19937_64 rng(kSeed + 5);
  const int m = 12, n = 16;
  const KnownSvd k = MakeKnownSvd(m, n, Spectrum::kRankDeficient, 1e3, 1.0, rng, 9);
  const Values b = Product(k.a, m, n, Values(n, 0.25));
  // Both corrections along the kernel: towards the minimum norm, and by priority levels.
  std::vector<int> levels(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) levels[j] = j % 3;
  for (const bool byLevels : {false, true}) {
    auto solve = [&](const Values& a) {
      OrvoMatrix d(m, n, a.data());
      Values x(static_cast<size_t>(n));
      d.SolveGaussJordan(0, b.data(), x.data(), 1, nullptr, byLevels ? levels.data() : nullptr,
                         kTol, 1);
      return x;
    };
    const Values base = solve(k.a);
    EXPECT_LE(Residual(k.a, m, n, base, b), kResidualBound);
    for (const int e : {-200, -30, 30, 200}) {
      Values a = k.a;
      for (double& v : a) v = std::ldexp(v, e);
      Values expected = base;
      for (double& v : expected) v = std::ldexp(v, -e);
      EXPECT_TRUE(SameBits(solve(a).data(), expected.data(), n))
          << (byLevels ? "levels" : "minimum norm") << ", 2^" << e;
    }
  }
}

TEST(OrvoGaussJordanScaling, SmallMinimumNormSolutionIsKept) {
  // x of size 1e-12: the specified absolute tolerance takes it for zero after removing its
  // null-space part; the scale-aware entry keeps it and solves the system.
  std::mt19937_64 rng(kSeed + 4);
  const int m = 10, n = 14;
  const KnownSvd k = MakeKnownSvd(m, n, Spectrum::kGraded, 1e2, 1e3, rng);
  Values xTrue(static_cast<size_t>(n), 1e-12);
  const Values b = Product(k.a, m, n, xTrue);
  OrvoMatrix d(m, n, k.a.data());
  Values x(static_cast<size_t>(n));
  d.SolveGaussJordan(0, b.data(), x.data(), 1, nullptr, nullptr, kTol, 1);
  EXPECT_GT(OneNorm(x), 1e-13);
  EXPECT_LE(Residual(k.a, m, n, x, b), kResidualBound);
  OrvoMatrix d2(m, n, k.a.data());
  d2.SolveGaussJordan(0, b.data(), x.data(), 1, nullptr, nullptr, kTol, 0);
  EXPECT_EQ(OneNorm(x), 0.0);
}

// --- At the edges of the range and of the units ------------------------------------------------

// A product of m x r and r x n Gaussians (rank r), each column j times 10^u_j, u_j uniform in
// (-grade, grade).
Values GradedGaussian(std::mt19937_64& rng, int m, int n, int r, double grade) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> exponent(-grade, grade);
  Values left(static_cast<size_t>(m * r)), right(static_cast<size_t>(r * n));
  for (double& v : left) v = normal(rng);
  for (double& v : right) v = normal(rng);
  Values a(static_cast<size_t>(m * n), 0.0);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < r; ++k)
      for (int j = 0; j < n; ++j) a[i * n + j] += left[i * r + k] * right[k * n + j];
  for (int j = 0; j < n; ++j) {
    const double unit = std::pow(10.0, exponent(rng));
    for (int i = 0; i < m; ++i) a[i * n + j] *= unit;
  }
  return a;
}

TEST(OrvoGaussJordanEdges, SpecifiedEliminationNearTheTopOfTheRange) {
  // A 30 x 30 Gaussian times up to 1e307 (b = A x0): the elimination grew past the largest
  // double (NaN x, rank 12, no report); it is made again on A and b scaled to unit size.
  std::mt19937_64 rng(kSeed + 7);
  std::normal_distribution<double> normal;
  const int n = 30;
  Values g(static_cast<size_t>(n * n)), x0(static_cast<size_t>(n));
  for (double& v : g) v = normal(rng);
  for (double& v : x0) v = normal(rng) / 64;
  for (const double scale : {1e300, 1e305, 1e307, 0x1p1020}) {
    Values a = g;
    for (double& v : a) v *= scale;
    const Values b = Product(a, n, n, x0);
    for (const Entry entry : {Entry::Dense, Entry::Serial, Entry::Parallel}) {
      SCOPED_TRACE(testing::Message() << EntryName(entry) << " at " << scale);
      TraceAsserts asserts;
      TraceCapture out;
      const Solution s = Solve(entry, a, n, n, b.data(), 0);
      EXPECT_EQ(out.Text(), "");
      EXPECT_EQ(s.Rank(), n);
      for (int j = 0; j < n; ++j) EXPECT_NEAR(s.x[j], x0[j], 1e-9);
    }
  }
  // x itself beyond the double range: reported once, x NaN.
  const Values a = {1e-10, 0.0, 0.0, 1.0};
  const Values b = {1e300, 1.0};
  for (const Entry entry : {Entry::Dense, Entry::Serial, Entry::Parallel}) {
    SCOPED_TRACE(EntryName(entry));
    TraceAsserts asserts;
    TraceCapture out;
    const Solution s = Solve(entry, a, 2, 2, b.data(), 0, 1e-12);
    const std::string text = out.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("within the double range"), std::string::npos) << text;
    for (double v : s.x) EXPECT_TRUE(std::isnan(v));
  }
}

TEST(OrvoGaussJordanEdges, ScaleAwareNeverLeavesTheRange) {
  // One equation in two unknowns 2^1329 apart: a basic solution on the small column is beyond
  // the double range (x = (0, inf), kernel (1, -inf)); the one on the large column is not.
  struct Case {
    const char* name;
    double a0, a1, b;
  };
  const Case cases[] = {{"[1e200 1e-200]", 1e200, 1e-200, 1e200},
                        {"[1e200 1.9e-200]", 1e200, 1.9e-200, 1e200},
                        {"[1.9e-200 1e200]", 1.9e-200, 1e200, 1e200},
                        {"[1e-300 1e300]", 1e-300, 1e300, 1.0}};
  for (const Case& c : cases) {
    for (const Entry entry : {Entry::Dense, Entry::Serial, Entry::Parallel}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << EntryName(entry));
      TraceAsserts asserts;
      TraceCapture out;
      const Values a = {c.a0, c.a1};
      const Solution s = Solve(entry, a, 1, 2, &c.b, 1);
      EXPECT_EQ(out.Text(), "");
      ASSERT_EQ(s.Rank(), 1);
      for (double v : s.x) ASSERT_TRUE(std::isfinite(v));
      for (int j = 0; j < 2; ++j) ASSERT_TRUE(std::isfinite(s.kernel(0, j)));
      const long double ax =
          static_cast<long double>(c.a0) * s.x[0] + static_cast<long double>(c.a1) * s.x[1];
      EXPECT_LE(std::fabs(static_cast<double>(ax - c.b)), 4 * OrvoTestMatrices::kEpsilon * c.b);
    }
  }
}

TEST(OrvoGaussJordanEdges, MinimumNormOfColumnGradedSystems) {
  // 20 x 20 of rank 10, columns times 10^u, u in (-8, 8), b = A x0: the minimum-norm solve
  // returned x = 0 (residual |b|) on about half of them. x must solve the system and be
  // orthogonal to the kernel.
  for (int seed = 0; seed < 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(kSeed + 100 + seed);
    std::normal_distribution<double> normal;
    const int n = 20;
    const Values a = GradedGaussian(rng, n, n, 10, 8.0);
    Values x0(static_cast<size_t>(n));
    for (double& v : x0) v = normal(rng);
    const Values b = Product(a, n, n, x0);
    OrvoMatrix d(n, n, a.data());
    Values x(static_cast<size_t>(n));
    OrvoMatrix kernel;
    d.SolveGaussJordan(0x02C00000u, b.data(), x.data(), 1, &kernel, nullptr, kTol, 1);
    EXPECT_EQ(kernel.GetNbOfRow(), 10);
    EXPECT_LE(Residual(a, n, n, x, b), kResidualBound);
    // Orthogonal to the kernel, as far as 16 orders of column units let the stacked solve tell
    // (the cosine of x and each kernel row; it was 1 for x = 0's neighbours of old).
    for (int r = 0; r < kernel.GetNbOfRow(); ++r) {
      long double dot = 0.0L, kk = 0.0L, xx = 0.0L;
      for (int j = 0; j < n; ++j) {
        dot += static_cast<long double>(kernel(r, j)) * x[j];
        kk += static_cast<long double>(kernel(r, j)) * kernel(r, j);
        xx += static_cast<long double>(x[j]) * x[j];
      }
      EXPECT_LE(std::fabs(static_cast<double>(dot / std::sqrt(kk * xx))), 1e-4);
    }
  }
}

TEST(OrvoGaussJordanEdges, FullRankAtAnyColumnUnits) {
  // 100 x 100, 5% non-zero and a non-zero diagonal (full rank), columns times 10^u for u in
  // (-8, 8): the scale-aware rank was 94 where the default solve gets 100.
  for (int seed = 0; seed < 4; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937_64 rng(kSeed + 200 + seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), share(0.0, 1.0), grade(-8.0, 8.0);
    const int n = 100;
    Values a(static_cast<size_t>(n * n), 0.0);
    for (double& v : a)
      if (share(rng) < 0.05) v = unit(rng);
    for (int i = 0; i < n; ++i) a[i * n + i] = unit(rng) + (unit(rng) > 0 ? 2.0 : -2.0);
    for (int j = 0; j < n; ++j) {
      const double units = std::pow(10.0, grade(rng));
      for (int i = 0; i < n; ++i) a[i * n + j] *= units;
    }
    for (const double tol : {1e-12, 1e-10, 1e-8})
      for (const Entry entry : {Entry::Serial, Entry::Parallel})
        EXPECT_EQ(Solve(entry, a, n, n, nullptr, 1, tol).Rank(), n) << tol;
  }
}

TEST(OrvoGaussJordanEdges, RowAndColumnScalingsByPowersOfTwoAreExact) {
  // Random graded systems (dense and sparse, square, tall and wide, rank-deficient) and random
  // power-of-two scalings D1 A D2, D1 b: the scale-aware rank is the unscaled one and x comes
  // out as D2^-1 x, bit for bit.
  std::mt19937_64 rng(kSeed + 300);
  std::uniform_int_distribution<int> exponent(-40, 40);
  struct Shape {
    int m, n, r;
  };
  const Shape shapes[] = {{12, 12, 9}, {20, 14, 14}, {14, 20, 11}, {40, 40, 31}};
  for (int trial = 0; trial < 24; ++trial) {
    const Shape& s = shapes[trial % 4];
    const bool sparse = trial % 3 == 0;
    const Values a = sparse ? OrvoTestMatrices::SparseLowRankValues(rng, s.m, s.n, s.r, 0.2)
                            : GradedGaussian(rng, s.m, s.n, s.r, 4.0);
    Values x0(static_cast<size_t>(s.n), 1.0);
    const Values b = Product(a, s.m, s.n, x0);
    std::vector<int> p(static_cast<size_t>(s.m)), q(static_cast<size_t>(s.n));
    for (int& e : p) e = exponent(rng);
    for (int& e : q) e = exponent(rng);
    Values scaled = a, scaledB = b;
    for (int i = 0; i < s.m; ++i) {
      scaledB[i] = std::ldexp(b[i], p[i]);
      for (int j = 0; j < s.n; ++j) scaled[i * s.n + j] = std::ldexp(a[i * s.n + j], p[i] + q[j]);
    }
    for (const Entry entry : {Entry::Dense, Entry::Serial, Entry::Parallel}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << EntryName(entry));
      const Solution base = Solve(entry, a, s.m, s.n, b.data(), 1);
      const Solution other = Solve(entry, scaled, s.m, s.n, scaledB.data(), 1);
      EXPECT_EQ(base.Rank(), s.r);
      EXPECT_EQ(other.Rank(), base.Rank());
      Values expected = base.x;
      for (int j = 0; j < s.n; ++j) expected[j] = std::ldexp(expected[j], -q[j]);
      EXPECT_TRUE(SameBits(other.x.data(), expected.data(), s.n));
    }
  }
}

}  // namespace
