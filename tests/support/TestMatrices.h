// Random dense matrices: plain uniform and low-rank ones, and ones with known singular values,
// A = U * diag(s) * V^T from random orthonormal U and V, in the families the linear-algebra test
// drivers use (graded, clustered, rank-deficient, log-random spectra; any scale), and the error
// measures that go with them. Header-only and independent of the library, so that the tests and
// the benchmarks share it.
//
//   std::mt19937_64 rng(seed);
//   KnownSvd k = MakeKnownSvd(m, n, Spectrum::kGraded, 1e12, 1e-170, rng);
//   ... factor k.a (row-major m x n) ...; k.s holds min(m, n) singular values, descending.
//   std::vector<double> a = RandomValues(rng, m, n);  // any engine; same seed, same values
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace OrvoTestMatrices {

enum class Spectrum {
  kGraded,         // s_i = cond^(-i/(p-1)): geometric from 1 down to 1/cond
  kClustered,      // one value 1, the others 1/cond
  kClusteredHigh,  // the others 1, one value 1/cond
  kArithmetic,     // s_i = 1 - (i/(p-1)) (1 - 1/cond)
  kLogRandom,      // log-uniform in [1/cond, 1], sorted
  kRankDeficient,  // graded over the first `rank` values (cond over them), the rest exactly 0
};

inline const char* SpectrumName(Spectrum s) {
  switch (s) {
    case Spectrum::kGraded:
      return "graded";
    case Spectrum::kClustered:
      return "clustered";
    case Spectrum::kClusteredHigh:
      return "clustered-high";
    case Spectrum::kArithmetic:
      return "arithmetic";
    case Spectrum::kLogRandom:
      return "log-random";
    case Spectrum::kRankDeficient:
      return "rank-deficient";
  }
  return "?";
}

// A matrix (row-major, m x n) and its singular values (min(m, n) of them, descending). The
// values are those of U diag(s) V^T before rounding; forming and scaling A moves them by a few
// units of eps * s[0].
struct KnownSvd {
  int m = 0, n = 0;
  std::vector<double> a;
  std::vector<double> s;
  std::string Describe() const {
    return std::to_string(m) + "x" + std::to_string(n) +
           ", s[0] = " + std::to_string(s.empty() ? 0.0 : s[0]);
  }
};

// p values of the family, largest 1, descending. rank matters only for kRankDeficient (clamped
// to 0 .. p).
inline std::vector<double> MakeSpectrum(Spectrum kind, int p, double cond, int rank,
                                        std::mt19937_64& rng) {
  std::vector<double> s(static_cast<std::size_t>(p), 1.0);
  if (p == 0) return s;
  const double last = p > 1 ? p - 1.0 : 1.0;
  switch (kind) {
    case Spectrum::kGraded:
      for (int i = 0; i < p; ++i) s[i] = std::pow(cond, -i / last);
      break;
    case Spectrum::kClustered:
      for (int i = 1; i < p; ++i) s[i] = 1.0 / cond;
      break;
    case Spectrum::kClusteredHigh:
      if (p > 1) s[p - 1] = 1.0 / cond;
      break;
    case Spectrum::kArithmetic:
      for (int i = 0; i < p; ++i) s[i] = 1.0 - (i / last) * (1.0 - 1.0 / cond);
      break;
    case Spectrum::kLogRandom: {
      std::uniform_real_distribution<double> exponent(-std::log(cond), 0.0);
      for (int i = 1; i < p; ++i) s[i] = std::exp(exponent(rng));
      std::sort(s.begin(), s.end(), std::greater<double>());
      break;
    }
    case Spectrum::kRankDeficient: {
      const int r = std::clamp(rank, 0, p);
      const double lastR = r > 1 ? r - 1.0 : 1.0;
      for (int i = 0; i < p; ++i) s[i] = i < r ? std::pow(cond, -i / lastR) : 0.0;
      break;
    }
  }
  return s;
}

// rows x cols (rows >= cols), row-major, with orthonormal columns: Gaussian entries, modified
// Gram-Schmidt twice (enough for orthogonality to a few eps at these sizes).
inline std::vector<double> RandomOrthonormalColumns(int rows, int cols, std::mt19937_64& rng) {
  std::normal_distribution<double> normal;
  std::vector<double> q(static_cast<std::size_t>(rows) * cols);
  for (double& x : q) x = normal(rng);
  for (int j = 0; j < cols; ++j) {
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < j; ++k) {
        double d = 0.0;
        for (int i = 0; i < rows; ++i) d += q[i * cols + k] * q[i * cols + j];
        for (int i = 0; i < rows; ++i) q[i * cols + j] -= d * q[i * cols + k];
      }
      double norm = 0.0;
      for (int i = 0; i < rows; ++i) norm += q[i * cols + j] * q[i * cols + j];
      norm = std::sqrt(norm);
      for (int i = 0; i < rows; ++i) q[i * cols + j] /= norm;
    }
  }
  return q;
}

// A = scale * U diag(s) V^T with s from MakeSpectrum (largest 1) and U (m x p), V (n x p)
// random orthonormal, p = min(m, n). The product is formed at unit scale and scaled last, so
// every scale up to the edges of the double range is reachable; k.s carries the scale too.
inline KnownSvd MakeKnownSvd(int m, int n, Spectrum kind, double cond, double scale,
                             std::mt19937_64& rng, int rank = -1) {
  KnownSvd k;
  k.m = m;
  k.n = n;
  const int p = std::min(m, n);
  const std::vector<double> s = MakeSpectrum(kind, p, cond, rank < 0 ? p / 2 : rank, rng);
  const std::vector<double> u = RandomOrthonormalColumns(m, p, rng);
  const std::vector<double> v = RandomOrthonormalColumns(n, p, rng);
  k.a.assign(static_cast<std::size_t>(m) * n, 0.0);
  for (int i = 0; i < m; ++i) {
    double* row = &k.a[static_cast<std::size_t>(i) * n];
    for (int l = 0; l < p; ++l) {
      const double ul = u[i * p + l] * s[l];
      if (ul == 0.0) continue;
      for (int j = 0; j < n; ++j) row[j] += ul * v[j * p + l];
    }
  }
  for (double& x : k.a) x *= scale;
  k.s = s;
  for (double& x : k.s) x *= scale;
  return k;
}

// --- plain random matrices -------------------------------------------------------------------

// m x n row-major values, uniform in [lo, hi), drawn in storage order.
template <class Rng>
std::vector<double> RandomValues(Rng& rng, int m, int n, double lo = -1.0, double hi = 1.0) {
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> a(static_cast<std::size_t>(m) * n);
  for (double& x : a) x = u(rng);
  return a;
}

// B (m x r) times C (r x n), both from RandomValues (B drawn first): rank r (almost surely) when
// r <= min(m, n).
template <class Rng>
std::vector<double> LowRankValues(Rng& rng, int m, int n, int r) {
  const std::vector<double> b = RandomValues(rng, m, r);
  const std::vector<double> c = RandomValues(rng, r, n);
  std::vector<double> a(static_cast<std::size_t>(m) * n, 0.0);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < r; ++k)
      for (int j = 0; j < n; ++j) a[i * n + j] += b[i * r + k] * c[k * n + j];
  return a;
}

// m x n of rank r (r <= min(m, n)): the product of two sparse factors, m x r and r x n, each
// entry non-zero with the given probability and on the band i % cols == j % rows, which keeps
// the rank r. A non-zero of a factor is a uniform draw in [-1, 1) pushed away from 0 by 1.
template <class Rng>
std::vector<double> SparseLowRankValues(Rng& rng, int m, int n, int r, double density) {
  std::uniform_real_distribution<double> u(-1.0, 1.0), coin(0.0, 1.0);
  auto factor = [&](int rows, int cols) {
    std::vector<double> f(static_cast<std::size_t>(rows) * cols, 0.0);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j)
        if (coin(rng) < density || i % cols == j % rows)
          f[static_cast<std::size_t>(i) * cols + j] = u(rng) + (u(rng) > 0 ? 1 : -1);
    return f;
  };
  const std::vector<double> left = factor(m, r), right = factor(r, n);
  std::vector<double> a(static_cast<std::size_t>(m) * n, 0.0);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < r; ++k)
      if (const double l = left[static_cast<std::size_t>(i) * r + k]; l != 0.0)
        for (int j = 0; j < n; ++j)
          a[static_cast<std::size_t>(i) * n + j] += l * right[static_cast<std::size_t>(k) * n + j];
  return a;
}

// --- error measures ---------------------------------------------------------------------------

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Largest column sum of |A| (row-major m x n).
inline double OneNorm(int m, int n, const double* a) {
  double best = 0.0;
  for (int j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int i = 0; i < m; ++i) sum += std::fabs(a[i * n + j]);
    best = std::max(best, sum);
  }
  return best;
}

// ||A - U diag(w) V^T||_1 / (max(m, n) eps ||A||_1): the decomposition's backward error in the
// units of LAPACK's SVD tests. u is m x n row-major, v is n x n row-major, w has n values (the
// library's shapes). 0 for a zero matrix reproduced exactly. The product is formed with w split
// off in a power of two near ||A||, so no intermediate overflows or underflows at the range's
// edges.
inline double SvdBackwardError(int m, int n, const double* a, const double* u, const double* w,
                               const double* v) {
  const double norm = OneNorm(m, n, a);
  if (!(norm > 0.0)) {
    for (int j = 0; j < n; ++j)
      if (w[j] != 0.0) return std::numeric_limits<double>::infinity();
    return 0.0;
  }
  const double unit = std::ldexp(1.0, std::ilogb(norm));
  std::vector<double> ws(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) ws[j] = w[j] / unit;
  double worst = 0.0;
  for (int j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int i = 0; i < m; ++i) {
      double r = a[i * n + j] / unit;
      for (int k = 0; k < n; ++k) r -= u[i * n + k] * ws[k] * v[j * n + k];
      sum += std::fabs(r);
    }
    if (std::isnan(sum) || sum > worst) worst = sum;  // a NaN sticks
  }
  if (std::isnan(worst)) return std::numeric_limits<double>::infinity();
  return worst / (norm / unit) / (std::max(m, n) * kEpsilon);
}

// ||I - Q^T Q||_max / (rows eps) for Q rows x cols row-major.
inline double OrthogonalityError(int rows, int cols, const double* q) {
  double worst = 0.0;
  for (int a = 0; a < cols; ++a)
    for (int b = a; b < cols; ++b) {
      double d = 0.0;
      for (int i = 0; i < rows; ++i) d += q[i * cols + a] * q[i * cols + b];
      const double e = std::fabs(d - (a == b ? 1.0 : 0.0));
      if (std::isnan(e) || e > worst) worst = e;  // a NaN sticks
    }
  if (std::isnan(worst)) return std::numeric_limits<double>::infinity();
  return worst / (std::max(rows, 1) * kEpsilon);
}

// max_i |sorted(w)_i - s_i| / (max(m, n) eps s_0): the values against the known ones, in units
// of the largest. w has count >= s.size() values; the extra ones (m < n) must be 0 and count too.
inline double SingularValueError(const std::vector<double>& known, const double* w, int count,
                                 int m, int n) {
  std::vector<double> sorted(w, w + count);
  std::sort(sorted.begin(), sorted.end(), std::greater<double>());
  const double top = known.empty() ? 0.0 : known[0];
  double worst = 0.0;
  for (int i = 0; i < count; ++i) {
    const double expected = i < static_cast<int>(known.size()) ? known[i] : 0.0;
    const double d = std::fabs(sorted[i] - expected);
    if (!(d <= std::numeric_limits<double>::max())) return std::numeric_limits<double>::infinity();
    worst = std::max(worst, d);
  }
  if (top == 0.0) return worst == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  return worst / top / (std::max(m, n) * kEpsilon);
}

}  // namespace OrvoTestMatrices
