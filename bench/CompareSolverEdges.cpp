// The solvers at the edges of what their headers promise, against LAPACK's dgelsy:
//   gj_scaled_column_graded_lapack  the scale-aware Gauss-Jordan (plain and minimum-norm, levels
//       0 and 704) on consistent rank-deficient systems whose columns span 16 orders of units;
//       the figure is the largest relative residual |A x − b| / |b|, against dgelsy's on the
//       columns scaled by powers of two; a rank other than the constructed one is a failure. A
//       NOTE line gives the medians, and dgelsy's figures on the columns as they are.
//   svd_qr_scales_lapack  SolveSVD, InverseSVD and InverseQR on diagonal, Gaussian, graded and
//       singular matrices scaled from 1e-300 to 1e300 (and a few cases from the edges of the
//       range); the figure is the largest backward error of the well-conditioned cases, against
//       dgelsy's. Failures: "wrong but true" (true, but the result is not finite or its backward
//       error is beyond kBackwardBound) and "refused but representable" (false, though the
//       matrix is well conditioned and the answer lies within the double range); a NOTE line
//       counts both and names every such case.
// Registered when the program starts (not from Compare.cpp's list).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Compare.h"
#include "OrvoMatrix.h"
#include "../tests/support/TestMatrices.h"

namespace {

using Values = std::vector<double>;
using OrvoTestMatrices::kEpsilon;

// --- dgelsy on row-major values ---------------------------------------------------------------

// dgelsy on the row-major m x n values a and the row-major m x k right-hand sides b: the n x k
// solution (row-major), or empty when the call failed. rank receives dgelsy's rank.
Values Dgelsy(const OrvoBench::LapackImpl& lapack, int m, int n, const Values& a, int k,
              const Values& b, double rcond, int& rank) {
  const int ldb = std::max(m, n);
  Values ac(static_cast<std::size_t>(m) * n), bc(static_cast<std::size_t>(ldb) * k, 0.0);
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < n; ++j) ac[static_cast<std::size_t>(j) * m + i] = a[i * n + j];
    for (int j = 0; j < k; ++j) bc[static_cast<std::size_t>(j) * ldb + i] = b[i * k + j];
  }
  std::vector<int> jpvt(static_cast<std::size_t>(n), 0);
  int info = 0, lwork = -1;
  double query = 0.0;
  lapack.dgelsy(&m, &n, &k, ac.data(), &m, bc.data(), &ldb, jpvt.data(), &rcond, &rank, &query,
                &lwork, &info);
  lwork = std::max(1, static_cast<int>(query));
  Values work(static_cast<std::size_t>(lwork));
  lapack.dgelsy(&m, &n, &k, ac.data(), &m, bc.data(), &ldb, jpvt.data(), &rcond, &rank, work.data(),
                &lwork, &info);
  if (info != 0) return {};
  Values x(static_cast<std::size_t>(n) * k);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < k; ++j) x[i * k + j] = bc[static_cast<std::size_t>(j) * ldb + i];
  return x;
}

double Median(Values v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// --- Column-graded rank-deficient systems -----------------------------------------------------

constexpr double kGjTolerance = 1e-9;  // ours, relative in the scale-aware mode
constexpr double kGjRcond = 1e-9;      // dgelsy's, relative to R's largest diagonal
// From this ORV level on the pivot search keeps the largest element of its row.
constexpr unsigned int kLevel704 = 0x02C00000u;
constexpr double kColumnGrade = 8.0;  // column units 10^u, u uniform in (-8, 8)
constexpr int kSystemsPerShape = 24;

struct GradedSystem {
  int m = 0, n = 0, rank = 0;
  Values a, b;
};

// Products of m x r and r x n Gaussians (rank r), each column times its own unit, b = A x0.
const std::vector<GradedSystem>& GradedSystems() {
  static const std::vector<GradedSystem> systems = [] {
    struct Shape {
      int m, n, r;
    };
    const Shape shapes[] = {{20, 20, 10}, {40, 40, 20}, {30, 20, 10}, {20, 30, 12}};
    std::mt19937_64 rng(20261213u);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> exponent(-kColumnGrade, kColumnGrade);
    std::vector<GradedSystem> out;
    for (const Shape& s : shapes)
      for (int t = 0; t < kSystemsPerShape; ++t) {
        GradedSystem g{s.m, s.n, s.r, Values(static_cast<std::size_t>(s.m) * s.n, 0.0), {}};
        Values left(static_cast<std::size_t>(s.m) * s.r),
            right(static_cast<std::size_t>(s.r) * s.n);
        for (double& v : left) v = normal(rng);
        for (double& v : right) v = normal(rng);
        for (int i = 0; i < s.m; ++i)
          for (int k = 0; k < s.r; ++k)
            for (int j = 0; j < s.n; ++j)
              g.a[i * s.n + j] += left[i * s.r + k] * right[k * s.n + j];
        for (int j = 0; j < s.n; ++j) {
          const double unit = std::pow(10.0, exponent(rng));
          for (int i = 0; i < s.m; ++i) g.a[i * s.n + j] *= unit;
        }
        Values x0(static_cast<std::size_t>(s.n));
        for (double& v : x0) v = normal(rng);
        g.b.assign(static_cast<std::size_t>(s.m), 0.0);
        for (int i = 0; i < s.m; ++i)
          for (int j = 0; j < s.n; ++j) g.b[i] += g.a[i * s.n + j] * x0[j];
        out.push_back(std::move(g));
      }
    return out;
  }();
  return systems;
}

// |A x − b|_inf / |b|_inf, the products in long double; infinity when x is not finite.
double RelativeResidual(const GradedSystem& g, const double* x) {
  long double worst = 0.0L, normB = 0.0L;
  for (int i = 0; i < g.m; ++i) {
    long double s = -static_cast<long double>(g.b[i]);
    for (int j = 0; j < g.n; ++j) s += static_cast<long double>(g.a[i * g.n + j]) * x[j];
    worst = std::max(worst, std::fabs(s));
    normB = std::max(normB, std::fabs(static_cast<long double>(g.b[i])));
  }
  for (int j = 0; j < g.n; ++j)
    if (!std::isfinite(x[j])) return INFINITY;
  return static_cast<double>(worst / normB);
}

struct GradedFigures {
  Values residuals;
  int rankMisses = 0, plainMisses = 0, minimumNormMisses = 0;
};

GradedFigures GradedOurs() {
  GradedFigures f;
  for (const GradedSystem& g : GradedSystems())
    for (const unsigned char minimumNorm : {0, 1})
      for (const unsigned int level : {0u, kLevel704}) {
        OrvoMatrix a(g.m, g.n, g.a.data());
        Values x(static_cast<std::size_t>(g.n), NAN);
        OrvoMatrix kernel;
        a.SolveGaussJordan(level, g.b.data(), x.data(), minimumNorm, &kernel, nullptr, kGjTolerance,
                           1);
        f.residuals.push_back(RelativeResidual(g, x.data()));
        if (g.n - kernel.GetNbOfRow() == g.rank) continue;
        ++f.rankMisses;
        ++(minimumNorm ? f.minimumNormMisses : f.plainMisses);
      }
  return f;
}

// dgelsy on A with its columns scaled by powers of two to a largest magnitude in [1, 2) (exact),
// as one would call it on columns of mixed units (equilibrate true): on A as it is, its rank
// decision relative to the whole matrix drops small columns (about a fifth of these systems).
GradedFigures GradedLapack(const OrvoBench::LapackImpl& lapack, bool equilibrate) {
  GradedFigures f;
  for (const GradedSystem& g : GradedSystems()) {
    std::vector<int> e(static_cast<std::size_t>(g.n), 0);
    Values scaled = g.a;
    for (int j = 0; j < g.n && equilibrate; ++j) {
      double largest = 0.0;
      for (int i = 0; i < g.m; ++i) largest = std::max(largest, std::fabs(g.a[i * g.n + j]));
      e[j] = largest > 0.0 ? std::ilogb(largest) : 0;
      for (int i = 0; i < g.m; ++i) scaled[i * g.n + j] = std::ldexp(g.a[i * g.n + j], -e[j]);
    }
    int rank = 0;
    Values x = Dgelsy(lapack, g.m, g.n, scaled, 1, g.b, kGjRcond, rank);
    for (int j = 0; j < g.n && !x.empty(); ++j) x[j] = std::ldexp(x[j], -e[j]);
    f.residuals.push_back(x.empty() ? INFINITY : RelativeResidual(g, x.data()));
    if (rank != g.rank) ++f.rankMisses;
  }
  return f;
}

OrvoBench::AccuracyResult MeasureColumnGraded() {
  const OrvoBench::LapackImpl& lapack = OrvoBench::OpenBlasLapack();
  const GradedFigures ours = GradedOurs();
  OrvoBench::AccuracyResult r;
  r.cases = static_cast<int>(ours.residuals.size());
  r.ours = *std::max_element(ours.residuals.begin(), ours.residuals.end());
  r.oursFailures = ours.rankMisses;
  if (!lapack.Loaded()) {
    r.reference = NAN;
    r.referenceUsed = lapack.error;
    return r;
  }
  const GradedFigures theirs = GradedLapack(lapack, true);
  const GradedFigures unscaled = GradedLapack(lapack, false);
  r.reference = *std::max_element(theirs.residuals.begin(), theirs.residuals.end());
  r.referenceFailures = theirs.rankMisses;
  r.referenceUsed = lapack.label + " dgelsy";
  std::printf(
      "NOTE gj_scaled_column_graded_lapack: relative residual worst %.3g (dgelsy %.3g), median "
      "%.3g (dgelsy %.3g): median ratio %.3f; rank failures plain %d, minimum-norm %d of %d "
      "solves (dgelsy %d of %d; on the columns unscaled %d, worst %.3g)\n",
      r.ours, r.reference, Median(ours.residuals), Median(theirs.residuals),
      Median(ours.residuals) / Median(theirs.residuals), ours.plainMisses, ours.minimumNormMisses,
      r.cases, theirs.rankMisses, static_cast<int>(theirs.residuals.size()), unscaled.rankMisses,
      *std::max_element(unscaled.residuals.begin(), unscaled.residuals.end()));
  return r;
}

// --- SolveSVD, InverseSVD and InverseQR across the double range --------------------------------

// In units of eps: a backward-stable answer on these sizes (up to 30) stays below about 10; a
// flushed entry or a lost scale is off by orders of magnitude.
constexpr double kBackwardBound = 1000.0;
constexpr double kSvdTolerance = -1.0;     // SolveSVD's default threshold
constexpr double kReferenceRcond = 1e-12;  // dgelsy's; the well-conditioned cases are within 1e8
const double kScales[] = {1e-300, 1e-200, 1e-100, 1e-20, 1.0, 1e20, 1e100, 1e200, 1e300};

// An unscaled matrix of one family and what it promises.
struct Base {
  std::string name;
  int m = 0, n = 0;
  Values a;
  bool well = false;      // condition within 1e8 by construction: no refusal allowed
  bool qrWell = false;    // the same after scaling its columns: InverseQR may not refuse
  bool solvable = false;  // SolveSVD must give the minimum-norm solution (well, or exactly
                          // rank-deficient); else only a non-finite x counts
  std::vector<double> scales = {};  // empty: kScales
};

// One matrix at one scale, with its right-hand sides.
struct EdgeCase {
  const Base* base = nullptr;
  std::string name;
  Values a;
  std::vector<Values> rhs;
  std::vector<std::string> rhsNames;
  double inverseMax = INFINITY;  // largest magnitude of the (pseudo-)inverse, estimated
};

Values Gaussian(std::mt19937_64& rng, int m, int n) {
  std::normal_distribution<double> normal;
  Values a(static_cast<std::size_t>(m) * n);
  for (double& v : a) v = normal(rng);
  return a;
}

Values Diagonal(const Values& d) {
  const int n = static_cast<int>(d.size());
  Values a(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) a[i * n + i] = d[i];
  return a;
}

void ScaleColumns(std::mt19937_64& rng, int m, int n, Values& a, double grade) {
  std::uniform_real_distribution<double> exponent(-grade, grade);
  for (int j = 0; j < n; ++j) {
    const double unit = std::pow(10.0, exponent(rng));
    for (int i = 0; i < m; ++i) a[i * n + j] *= unit;
  }
}

Values LowRank(std::mt19937_64& rng, int n, int r) {
  const Values left = Gaussian(rng, n, r), right = Gaussian(rng, r, n);
  Values a(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < r; ++k)
      for (int j = 0; j < n; ++j) a[i * n + j] += left[i * r + k] * right[k * n + j];
  return a;
}

std::string Shape(int m, int n) {
  return std::to_string(m) + "x" + std::to_string(n);
}

// The well-conditioned families: every call must succeed within kBackwardBound.
void WellBases(std::mt19937_64& rng, std::vector<Base>& out) {
  using OrvoTestMatrices::MakeKnownSvd;
  std::uniform_real_distribution<double> unit(1.0, 2.0), exponent(-2.0, 2.0);
  for (const int n : {2, 5, 20}) {
    Values d(static_cast<std::size_t>(n));
    for (double& v : d) v = (unit(rng) < 1.5 ? -1 : 1) * unit(rng) * std::pow(10.0, exponent(rng));
    out.push_back({"diagonal " + Shape(n, n), n, n, Diagonal(d), true, true, true});
  }
  for (const auto& [m, n] : {std::pair{2, 2}, {6, 6}, {20, 20}, {30, 20}})
    out.push_back({"Gaussian " + Shape(m, n), m, n, Gaussian(rng, m, n), true, true, true});
  for (const auto& [m, n] : {std::pair{6, 6}, {20, 20}, {30, 20}}) {
    const auto k = MakeKnownSvd(m, n, OrvoTestMatrices::Spectrum::kGraded, 1e6, 1.0, rng);
    out.push_back({"graded spectrum 1e6 " + Shape(m, n), m, n, k.a, true, true, true});
  }
  // Near the top of the range (b = A x0 with x0 of unit size overflows there: b ~ 1 only).
  out.push_back({"diag(1, 2)", 2, 2, Diagonal({1.0, 2.0}), true, true, true, {1e20, 0x1p1020}});
  out.push_back({"Gaussian 20x20", 20, 20, Gaussian(rng, 20, 20), true, true, true, {0x1p1020}});
}

// Column-graded, singular and nearly singular matrices: only a false return is safe where the
// answer is not representable; InverseQR must still invert the column-graded ones.
void HardBases(std::mt19937_64& rng, std::vector<Base>& out) {
  using OrvoTestMatrices::MakeKnownSvd;
  for (const int n : {6, 20}) {
    Values a = Gaussian(rng, n, n);
    ScaleColumns(rng, n, n, a, 8.0);
    out.push_back(
        {"Gaussian, column units 1e-8..1e8, " + Shape(n, n), n, n, a, false, true, false});
  }
  for (const int n : {2, 6}) {
    Values a = Gaussian(rng, n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i * n + j] *= j % 2 ? 1e200 : 1e-200;
    out.push_back({"Gaussian, columns of 1e-200 and 1e200, " + Shape(n, n),
                   n,
                   n,
                   a,
                   false,
                   true,
                   false,
                   {1.0}});
  }
  out.push_back({"diag(1, 0, 0)", 3, 3, Diagonal({1.0, 0.0, 0.0}), false, false, true});
  out.push_back(
      {"diag(3, 0, -2, 0, 1, 0)", 6, 6, Diagonal({3, 0, -2, 0, 1, 0}), false, false, true});
  out.push_back({"Gaussian 20x20 of rank 10", 20, 20, LowRank(rng, 20, 10), false, false, true});
  const auto k =
      MakeKnownSvd(20, 20, OrvoTestMatrices::Spectrum::kRankDeficient, 1e4, 1.0, rng, 12);
  out.push_back({"rank 12 of 20, spectrum 1e4", 20, 20, k.a, false, false, true});
  out.push_back({"[1 1; 1 1+1e-12]", 2, 2, {1.0, 1.0, 1.0, 1.0 + 1e-12}, false, false, false});
}

std::vector<Base> Bases() {
  std::mt19937_64 rng(27u);
  std::vector<Base> out;
  WellBases(rng, out);
  HardBases(rng, out);
  return out;
}

// The largest magnitude of A's (pseudo-)inverse, in long double: Gauss-Jordan with partial
// pivoting on A (square) or on A^T A (tall; then times A^T). Infinity for a singular A.
long double InverseMax(const Base& b) {
  const int m = b.m, n = b.n;
  std::vector<long double> g(static_cast<std::size_t>(n) * n), rhs(static_cast<std::size_t>(n) * m);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      long double s = 0.0L;
      if (m == n) s = b.a[i * n + j];
      for (int k = 0; k < m && m != n; ++k)
        s += static_cast<long double>(b.a[k * n + i]) * b.a[k * n + j];
      g[i * n + j] = s;
    }
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < m; ++k) rhs[i * m + k] = m == n ? (i == k) : b.a[k * n + i];
  for (int c = 0; c < n; ++c) {
    int p = c;
    for (int i = c + 1; i < n; ++i)
      if (std::fabs(g[i * n + c]) > std::fabs(g[p * n + c])) p = i;
    if (g[p * n + c] == 0.0L) return INFINITY;
    for (int j = 0; j < n; ++j) std::swap(g[c * n + j], g[p * n + j]);
    for (int k = 0; k < m; ++k) std::swap(rhs[c * m + k], rhs[p * m + k]);
    for (int i = 0; i < n; ++i) {
      if (i == c) continue;
      const long double f = g[i * n + c] / g[c * n + c];
      for (int j = c; j < n; ++j) g[i * n + j] -= f * g[c * n + j];
      for (int k = 0; k < m; ++k) rhs[i * m + k] -= f * rhs[c * m + k];
    }
  }
  long double largest = 0.0L;
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < m; ++k)
      largest = std::max(largest, std::fabs(rhs[i * m + k] / g[i * n + i]));
  return largest;
}

// Zero or a normal double: a value the families may hold without losing digits.
bool Normal(long double v) {
  const long double a = std::fabs(v);
  return a == 0.0L || (a >= DBL_MIN && a <= DBL_MAX);
}

// "1e+20", or "2^1020" for a power of two beyond the decimal scales.
std::string ScaleName(double s) {
  char text[32];
  int e = 0;
  if (std::frexp(s, &e) == 0.5 && std::abs(e - 1) > 1000)
    std::snprintf(text, sizeof text, "2^%d", e - 1);
  else
    std::snprintf(text, sizeof text, "%g", s);
  return text;
}

// Each base at each of its scales where every entry stays a normal double, with the right-hand
// sides b = A x0 for x0 of unit size and for x0 / scale (b of unit size).
const std::vector<EdgeCase>& EdgeCases() {
  static const std::vector<Base> bases = Bases();
  static const std::vector<EdgeCase> cases = [] {
    std::mt19937_64 rng(2027u);
    std::normal_distribution<double> normal;
    std::vector<EdgeCase> out;
    for (const Base& base : bases) {
      const long double inverseMax = InverseMax(base);
      const std::vector<double> scales =
          base.scales.empty() ? std::vector<double>(std::begin(kScales), std::end(kScales))
                              : base.scales;
      for (const double s : scales) {
        EdgeCase c{&base, base.name + " at " + ScaleName(s), base.a, {}, {}, INFINITY};
        bool representable = true;
        for (double& v : c.a) representable = Normal(v *= s) && representable;
        if (!representable) continue;
        if (inverseMax / s <= DBL_MAX / 64) c.inverseMax = static_cast<double>(inverseMax / s);
        for (const bool unitB : {false, true}) {
          Values x0(static_cast<std::size_t>(base.n)), b(static_cast<std::size_t>(base.m));
          bool fits = true;
          for (double& v : x0) fits = Normal(v = unitB ? normal(rng) / s : normal(rng)) && fits;
          for (int i = 0; i < base.m; ++i) {
            long double sum = 0.0L;
            for (int j = 0; j < base.n; ++j)
              sum += static_cast<long double>(c.a[i * base.n + j]) * x0[j];
            fits = Normal(sum) && fits;
            b[i] = static_cast<double>(sum);
          }
          if (!fits) continue;
          c.rhs.push_back(std::move(b));
          c.rhsNames.push_back(unitB ? "b ~ 1" : "x ~ 1");
        }
        out.push_back(std::move(c));
      }
    }
    return out;
  }();
  return cases;
}

bool Finite(const double* v, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// |A x − b|_inf / ((|A|_inf |x|_inf + |b|_inf) eps), all in long double.
double SolveBackward(const Values& a, int m, int n, const double* x, const Values& b) {
  long double worst = 0.0L, normA = 0.0L, normX = 0.0L, normB = 0.0L;
  for (int j = 0; j < n; ++j) normX = std::max(normX, std::fabs(static_cast<long double>(x[j])));
  for (int i = 0; i < m; ++i) {
    long double s = -static_cast<long double>(b[i]), row = 0.0L;
    for (int j = 0; j < n; ++j) {
      s += static_cast<long double>(a[i * n + j]) * x[j];
      row += std::fabs(static_cast<long double>(a[i * n + j]));
    }
    worst = std::max(worst, std::fabs(s));
    normA = std::max(normA, row);
    normB = std::max(normB, std::fabs(static_cast<long double>(b[i])));
  }
  return static_cast<double>(worst / ((normA * normX + normB) * kEpsilon));
}

// |X A − I|_inf / (|X|_inf |A|_inf eps) for the n x m (pseudo-)inverse X, in long double.
double InverseBackward(const Values& a, int m, int n, const double* x) {
  long double worst = 0.0L, normA = 0.0L, normX = 0.0L;
  for (int i = 0; i < m; ++i) {
    long double row = 0.0L;
    for (int j = 0; j < n; ++j) row += std::fabs(static_cast<long double>(a[i * n + j]));
    normA = std::max(normA, row);
  }
  for (int i = 0; i < n; ++i) {
    long double row = 0.0L, residual = 0.0L;
    for (int k = 0; k < m; ++k) row += std::fabs(static_cast<long double>(x[i * m + k]));
    for (int j = 0; j < n; ++j) {
      long double s = i == j ? -1.0L : 0.0L;
      for (int k = 0; k < m; ++k) s += static_cast<long double>(x[i * m + k]) * a[k * n + j];
      residual += std::fabs(s);
    }
    worst = std::max(worst, residual);
    normX = std::max(normX, row);
  }
  return static_cast<double>(worst / (normX * normA * kEpsilon));
}

enum Function { kSolveSVD, kInverseSVD, kInverseQR, kFunctions };
const char* const kFunctionNames[kFunctions] = {"SolveSVD", "InverseSVD", "InverseQR"};

struct EdgeTally {
  int calls = 0;
  int wrong[kFunctions] = {}, refused[kFunctions] = {};
  double worst = 0.0;  // largest backward error over the well-conditioned cases
  std::vector<std::string> notes;
  int Failures() const {
    int k = 0;
    for (int f = 0; f < kFunctions; ++f) k += wrong[f] + refused[f];
    return k;
  }
};

// One call's verdict. backward < 0: not judged by its backward error (a truncated solve).
void Judge(EdgeTally& t, Function f, const std::string& what, bool returned, bool finite,
           double backward, bool mayRefuse, bool well) {
  ++t.calls;
  if (returned && (!finite || backward > kBackwardBound)) {
    ++t.wrong[f];
    char error[40];
    std::snprintf(error, sizeof error, "backward error %.3g eps", backward);
    t.notes.push_back(std::string(kFunctionNames[f]) + ", " + what + ": true, but " +
                      (finite ? error : "not finite"));
  } else if (!returned && !mayRefuse) {
    ++t.refused[f];
    t.notes.push_back(std::string(kFunctionNames[f]) + ", " + what +
                      ": false, though well conditioned and representable");
  } else if (returned && well) {
    t.worst = std::max(t.worst, backward);
  }
}

void JudgeInverse(EdgeTally& t, Function f, const EdgeCase& c, bool returned,
                  const OrvoMatrix& inverse, bool mayRefuse) {
  const Base& base = *c.base;
  const bool shaped = inverse.GetNbOfRow() == base.n && inverse.GetNbOfCol() == base.m;
  const bool finite =
      shaped && Finite(inverse.GetBuffer(), static_cast<std::size_t>(base.m) * base.n);
  const double backward =
      finite ? InverseBackward(c.a, base.m, base.n, inverse.GetBuffer()) : INFINITY;
  Judge(t, f, c.name, returned, finite, backward, mayRefuse, base.well);
}

EdgeTally EdgesOurs() {
  EdgeTally t;
  for (const EdgeCase& c : EdgeCases()) {
    const Base& base = *c.base;
    for (std::size_t r = 0; r < c.rhs.size(); ++r) {
      OrvoMatrix a(base.m, base.n, c.a.data());
      Values x(static_cast<std::size_t>(base.n), NAN);
      const bool returned = a.SolveSVD(c.rhs[r].data(), x.data(), kSvdTolerance) != 0;
      const bool finite = Finite(x.data(), x.size());
      const double backward = !finite ? INFINITY
                              : base.solvable
                                  ? SolveBackward(c.a, base.m, base.n, x.data(), c.rhs[r])
                                  : -1.0;
      Judge(t, kSolveSVD, c.name + ", " + c.rhsNames[r], returned, finite, backward, !base.solvable,
            base.well);
    }
    const bool representable = std::isfinite(c.inverseMax);
    if (base.m == base.n) {
      const OrvoMatrix a(base.m, base.n, c.a.data());
      OrvoMatrix inverse;
      const bool returned = a.InverseSVD(inverse) != 0;
      JudgeInverse(t, kInverseSVD, c, returned, inverse, !(base.well && representable));
    }
    if (base.m >= base.n) {
      const OrvoMatrix a(base.m, base.n, c.a.data());
      OrvoMatrix inverse;
      const bool returned = a.InverseQR(inverse) != 0;
      JudgeInverse(t, kInverseQR, c, returned, inverse,
                   !((base.well || base.qrWell) && representable));
    }
  }
  return t;
}

// dgelsy's solves and (pseudo-)inverses of the well-conditioned cases: the largest backward
// error, and the calls that failed or gave a non-finite result.
double EdgesLapack(const OrvoBench::LapackImpl& lapack, int& failures) {
  double worst = 0.0;
  for (const EdgeCase& c : EdgeCases()) {
    const Base& base = *c.base;
    if (!base.well) continue;
    int rank = 0;
    for (const Values& b : c.rhs) {
      const Values x = Dgelsy(lapack, base.m, base.n, c.a, 1, b, kReferenceRcond, rank);
      if (x.empty() || !Finite(x.data(), x.size())) {
        ++failures;
        continue;
      }
      worst = std::max(worst, SolveBackward(c.a, base.m, base.n, x.data(), b));
    }
    Values identity(static_cast<std::size_t>(base.m) * base.m, 0.0);
    for (int i = 0; i < base.m; ++i) identity[i * base.m + i] = 1.0;
    const Values x = Dgelsy(lapack, base.m, base.n, c.a, base.m, identity, kReferenceRcond, rank);
    if (x.empty() || !Finite(x.data(), x.size())) {
      ++failures;
      continue;
    }
    worst = std::max(worst, InverseBackward(c.a, base.m, base.n, x.data()));
  }
  return worst;
}

OrvoBench::AccuracyResult MeasureScales() {
  const OrvoBench::LapackImpl& lapack = OrvoBench::OpenBlasLapack();
  const EdgeTally ours = EdgesOurs();
  OrvoBench::AccuracyResult r;
  r.cases = ours.calls;
  r.ours = ours.worst;
  r.oursFailures = ours.Failures();
  r.reference = NAN;
  r.referenceUsed = lapack.error;
  if (lapack.Loaded()) {
    r.reference = EdgesLapack(lapack, r.referenceFailures);
    r.referenceUsed = lapack.label + " dgelsy";
  }
  std::printf(
      "NOTE svd_qr_scales_lapack: %d calls on %zu matrices; wrong but true %d (SolveSVD %d, "
      "InverseSVD %d, InverseQR %d), refused but representable %d (%d, %d, %d); largest backward "
      "error of the well-conditioned ones %.3g eps (dgelsy %.3g)\n",
      ours.calls, EdgeCases().size(), ours.wrong[0] + ours.wrong[1] + ours.wrong[2], ours.wrong[0],
      ours.wrong[1], ours.wrong[2], ours.refused[0] + ours.refused[1] + ours.refused[2],
      ours.refused[0], ours.refused[1], ours.refused[2], r.ours, r.reference);
  for (const std::string& note : ours.notes) std::printf("NOTE   %s\n", note.c_str());
  return r;
}

void RegisterLines() {
  OrvoBench::AddAccuracy(
      "gj_scaled_column_graded_lapack",
      "largest |A x − b| / |b| of the scale-aware Gauss-Jordan, plain and minimum-norm, levels 0 "
      "and 704, on consistent rank-deficient Gaussian products (20×20 of rank 10, 40×40, 30×20, "
      "20×30) with columns times 10^u, u in (−8, 8), vs dgelsy's on the columns scaled by powers "
      "of two; failures: ranks other than the constructed one",
      10.0, MeasureColumnGraded);
  OrvoBench::AddAccuracy(
      "svd_qr_scales_lapack",
      "largest backward error (|A x − b|, |X A − I|) of `SolveSVD`, `InverseSVD` and `InverseQR` "
      "on well-conditioned diagonal, Gaussian and graded matrices scaled 1e-300…1e300 and to "
      "2^1020, vs dgelsy's; failures: true with a non-finite or wrong answer, false on a "
      "representable one (singular and column-graded matrices too)",
      10.0, MeasureScales);
}

// Not called from Compare.cpp's list: registered when the program starts.
const bool g_registered = (RegisterLines(), true);

}  // namespace
