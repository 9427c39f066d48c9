// Householder QR without column pivoting, and the pseudo-inverse R^-1 Q^T built on it.
//
// The textbook form walks columns; on the row-major store of larger matrices the sums of all
// columns are carried side by side instead, row after row, each one still accumulating its
// terms in ascending row order from 0.0. The results are the same bit for bit either way.
//
// Range: the algorithm squares the values, so a matrix whose largest magnitude lies outside a
// safe window is factored scaled by a power of two. The scaling is exact and every step but the
// reflection test commutes with it, and that test is made on the unscaled quantities, so each
// matrix the plain algorithm could factor gets the same bits. The reflection test compares a
// squared norm with an unsquared tolerance, so at small scales it skips reflections whose
// sub-diagonal part is far from negligible. While no rank deficiency has been found, such a
// column is reflected anyway, unless its diagonal entry is an exact zero: the skip then leaves
// a zero on R's diagonal, and the inverse reports failure by itself.
#include <cfloat>
#include <cmath>
#include <vector>

#include "OrvoAssert.h"
#include "OrvoAssertSites.h"
#include "OrvoMatrix.h"
#include "OrvoMatrixInternal.h"

namespace {

constexpr const char* kFiniteCondition = "every value finite";

// A column whose remaining norm is below this fraction of the largest column norm makes the
// matrix rank deficient.
constexpr double kRankFactor = 1e-12;
// Below kRankFactor times this fraction (relative to the largest column norm) the squared norm
// under the diagonal is too small for a reflection to be worth making.
constexpr double kReflectorFactor = 1e-12;

// Outside 2^-kSafeExponent .. 2^kSafeExponent in magnitude the squares of the values come near
// underflow or overflow: the matrix is then factored scaled to a largest magnitude near 1.
constexpr int kSafeExponent = 256;
// A sub-diagonal part skipped by the reflection test must be below this fraction of the largest
// column norm (scaled by n / sqrt(m)), so that X A = I holds to within n eps |A| |X| (a quarter
// of that budget, the 1-norm figure of a direct solver's test with eps = 2^-53).
constexpr double kNegligibleTail = 0x1p-55;
// An inverse whose largest entry lies below the smallest normal number stands in subnormal
// numbers and has lost digits; from it on, the rounding of its subnormal entries is within
// rounding of the largest.
constexpr double kSmallestInverse = DBL_MIN;

// Up to this many values (32 x 32) the matrix stays in the first-level cache: the column sums
// of a reflection walk the columns in registers, which beats carrying them side by side.
constexpr int kColumnWalkValues = 1024;

// Up to this many doubles the work arrays live on the stack, so that small factorisations
// (12 x 12 and below) allocate nothing.
constexpr int kStackDoubles = 256;

using WorkArray = OrvoInternal::StackOrHeapArray<kStackDoubles>;

// sum of x[i] * y[i], i ascending from 0.0. Plain loops: the compiler vectorises the updates,
// and hand unrolling only cost time on the short rows of small matrices.
inline double Dot(int k, const double* x, const double* y) {
  double s = 0.0;
  for (int i = 0; i < k; ++i) s += x[i] * y[i];
  return s;
}

// acc[i] += f * x[i]: k independent sums advanced by one term each.
inline void AddScaled(int k, double f, const double* x, double* acc) {
  for (int i = 0; i < k; ++i) acc[i] += f * x[i];
}

// y[i] -= f * x[i].
inline void SubtractScaled(int k, double f, const double* x, double* y) {
  for (int i = 0; i < k; ++i) y[i] -= f * x[i];
}

// The exponent e of the scaling a = 2^e a_s that brings the largest magnitude near 1, or 0 when it
// already lies in the safe window (also for a zero matrix). finite: whether every value is.
int ScaleExponent(int count, const double* a, bool& finite) {
  double largest = 0.0;
  finite = true;
  for (int i = 0; i < count; ++i) {
    const double x = std::fabs(a[i]);
    if (!(x <= DBL_MAX)) finite = false;
    if (x > largest) largest = x;
  }
  if (!finite || largest == 0.0) return 0;
  const int e = std::ilogb(largest);
  return e < -kSafeExponent || e >= kSafeExponent ? e : 0;
}

void Scale(int count, double* a, int e) {
  for (int i = 0; i < count; ++i) a[i] = std::ldexp(a[i], e);
}

// The exponents c_j that bring every column's largest magnitude into [1, 2) (0 for a zero
// column), and the m x n values scaled by them: a_ij 2^-c_j.
void ScaleColumns(int m, int n, double* a, int* c) {
  for (int j = 0; j < n; ++j) {
    double largest = 0.0;
    for (int i = 0; i < m; ++i) largest = std::fmax(largest, std::fabs(a[i * n + j]));
    c[j] = largest > 0.0 ? std::ilogb(largest) : 0;
  }
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) a[i * n + j] = std::ldexp(a[i * n + j], -c[j]);
}

// The factorisation of a = 2^e a_s, given a_s (see HouseholderQR). R is left scaled.
unsigned char FactorScaled(int m, int n, double* a, double* tau, int e);

}  // namespace

unsigned char OrvoInternal::HouseholderQR(int m, int n, double* a, double* tau) {
  bool finite = true;
  const int e = ScaleExponent(m * n, a, finite);
  if (e != 0) Scale(m * n, a, -e);
  const unsigned char result = FactorScaled(m, n, a, tau, e);
  if (e != 0)
    for (int i = 0; i < m && i < n; ++i) Scale(n - i, a + i * n + i, e);  // R back to scale
  // NaN or infinity: no rank can be told, whatever the sums made of it.
  return finite ? result : false;
}

namespace {

// The thresholds of one factorisation, all from the largest column norm.
struct Thresholds {
  double rank;   // a column whose remaining norm is below makes the matrix rank deficient
  double sigma;  // the reflection test's bound on a squared sub-diagonal norm
  double tail;   // squared norm below which a skipped sub-diagonal part does no harm
};

// The thresholds of the m x n values (n >= 1); w: n values of scratch.
Thresholds ThresholdsOf(int m, int n, const double* a, double* w) {
  // Largest column norm, the squared norms summed side by side in row order.
  for (int q = 0; q < n; ++q) w[q] = 0.0;
  for (int i = 0; i < m; ++i) {
    const double* row = a + i * n;
    for (int q = 0; q < n; ++q) w[q] += row[q] * row[q];
  }
  double colmax2 = 0.0;
  for (int q = 0; q < n; ++q)
    if (w[q] > colmax2) colmax2 = w[q];
  const double colmax = std::sqrt(colmax2);
  Thresholds t;
  t.rank = kRankFactor * colmax;
  t.sigma = kReflectorFactor * t.rank;
  // See kNegligibleTail.
  const double tailBound = kNegligibleTail * colmax * n;
  t.tail = tailBound * tailBound / m;
  return t;
}

// The Householder vector of column j: v[j .. m - 1] (v[j] = 1) and tau (0: no reflection).
// fullRank turns false at a column whose remaining norm makes the matrix rank deficient.
void MakeReflector(int m, int n, const double* a, int j, int e, const Thresholds& t, double* v,
                   double& tau, unsigned char& fullRank) {
  const double alpha = a[j * n + j];
  double sigma = 0.0;
  for (int i = j + 1; i < m; ++i) {
    v[i] = a[i * n + j];
    sigma += v[i] * v[i];
  }
  const double mu = std::sqrt(alpha * alpha + sigma);
  // A column without any remaining norm is deficient also when the whole matrix is zero
  // (then t.rank is 0 and the relative test alone would pass it).
  if (t.rank > mu || mu == 0.0) fullRank = false;

  tau = 0.0;
  // The reflection test on the unscaled values: sigma 2^2e against t.sigma 2^e.
  const bool reflect = e == 0 ? std::fabs(sigma) >= t.sigma : std::ldexp(sigma, e) >= t.sigma;
  if (reflect || (fullRank && alpha != 0.0 && sigma > t.tail)) {
    const double r = alpha > 0.0 ? -sigma / (alpha + mu) : alpha - mu;
    const double denominator = sigma + r * r;
    // Zero only for a zero column (or one whose squares underflow): nothing to reflect,
    // and dividing would turn it into NaN.
    if (denominator != 0.0) {
      tau = 2.0 * r * r / denominator;
      for (int i = j + 1; i < m; ++i) v[i] = v[i] / r;
    }
  }
  v[j] = 1.0;
}

// Reflects columns j .. n - 1 by (v, tau): column j becomes R's diagonal entry and the stored
// vector. w: the column sums of the update (n - j used from w + j).
void ApplyReflector(int m, int n, double* a, int j, double tau, const double* v, double* w) {
  // w[q] = tau * sum over i = j .. m - 1 of v[i] * a(i, q), for q = j .. n - 1 side by side.
  const int width = n - j;
  double* wj = w + j;
  if (m * n <= kColumnWalkValues) {
    for (int q = 0; q < width; ++q) {
      double s = 0.0;
      const double* column = a + j * n + j + q;
      for (int i = j; i < m; ++i, column += n) s += v[i] * *column;
      wj[q] = s;
    }
  } else {
    for (int q = 0; q < width; ++q) wj[q] = 0.0;
    for (int i = j; i < m; ++i) AddScaled(width, v[i], a + i * n + j, wj);
  }
  for (int q = 0; q < width; ++q) wj[q] = tau * wj[q];

  double* rowJ = a + j * n;
  rowJ[j] -= wj[0];
  SubtractScaled(width - 1, v[j], wj + 1, rowJ + j + 1);
  for (int i = j + 1; i < m; ++i) {
    double* row = a + i * n;
    row[j] = v[i];
    SubtractScaled(width - 1, v[i], wj + 1, row + j + 1);
  }
}

unsigned char FactorScaled(int m, int n, double* a, double* tau, int e) {
  const int k = m > n ? m : n;
  if (k == 0) return false;
  // v: the Householder vector (m used); w: the column sums of the update (n used).
  WorkArray work(k + (n > 0 ? n : 0));
  double* v = work.get();
  double* w = v + k;
  if (n < 1) return true;
  const Thresholds t = ThresholdsOf(m, n, a, w);
  unsigned char result = true;
  for (int j = 0; j < n; ++j) {
    MakeReflector(m, n, a, j, e, t, v, tau[j], result);
    ApplyReflector(m, n, a, j, tau[j], v, w);
  }
  return result;
}

}  // namespace

unsigned char OrvoMatrix::QRFactors(int m, int n, const double* a, double* tau) const {
  // The values are the caller's working copy and are overwritten in place.
  return OrvoInternal::HouseholderQR(m, n, const_cast<double*>(a), tau);
}

namespace {

// Rows of R^-1 (n rows of m values in x). Row x of R^-1 from its diagonal entry on:
// x_q = -(sum over k = row .. q - 1 of x_k R(k, q)) / R(q, q). The sums of all q are carried
// side by side in the row's own entries, each still in ascending k order. False at an exact
// zero on R's diagonal: a row stops there (its rest zero) and the next row is begun, unless the
// zero is its own diagonal entry.
bool InvertR(int m, int n, const double* r, double* x) {
  bool result = true;
  for (int row = 0; row < n; ++row) {
    double* xr = x + row * m;
    if (r[row * n + row] == 0.0) return false;
    xr[row] = 1.0 / r[row * n + row];
    AddScaled(n - row - 1, xr[row], r + row * n + row + 1, xr + row + 1);
    for (int q = row + 1; q < n; ++q) {
      const double rqq = r[q * n + q];
      if (rqq == 0.0) {
        result = false;
        for (int k = q; k < n; ++k) xr[k] = 0.0;  // the rest of the row stays unwritten
        break;
      }
      const double s = -xr[q];
      xr[q] = s / rqq;
      AddScaled(n - q - 1, xr[q], r + q * n + q + 1, xr + q + 1);
    }
  }
  return result;
}

// Q^T = H_(n-1) ... H_0, applied to the rows of x from the right, the last reflector first.
void ApplyReflectors(int m, int n, const double* r, const double* tau, double* v, double* x) {
  for (int j = n - 1; j >= 0; --j) {
    v[j] = 1.0;
    for (int i = j + 1; i < m; ++i) v[i] = r[i * n + j];
    for (int row = 0; row < n; ++row) {
      double* xr = x + row * m;
      const double s = tau[j] * Dot(m - j, v + j, xr + j);
      SubtractScaled(m - j, s, v + j, xr + j);
    }
  }
}

// Whether the count values are finite and the largest is a normal number (see
// kSmallestInverse).
bool InRange(int count, const double* x) {
  double largest = 0.0;
  for (int i = 0; i < count; ++i) {
    const double magnitude = std::fabs(x[i]);
    if (!(magnitude <= DBL_MAX)) return false;
    if (magnitude > largest) largest = magnitude;
  }
  return count == 0 || largest >= kSmallestInverse;
}

}  // namespace

unsigned char OrvoMatrix::InverseQR(OrvoMatrix& inverse) const {
  if (_m < _n) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::MatrixInverseQR);
    return false;
  }
  const int m = _m;
  const int n = _n;

  // Work arrays: the compact form (a copy of the values, taken before the output is touched,
  // so the output may be this very matrix), tau, and one Householder vector.
  WorkArray work(m * n + n + m);
  double* r = work.get();
  double* tau = r + m * n;
  double* v = tau + n;
  const double* values = _buffer.GetBuffer();
  for (int i = 0; i < m * n; ++i) r[i] = values[i];
  bool finite = true;
  const int e = ScaleExponent(m * n, r, finite);

  inverse.Resize(m, n);
  inverse.SetZero();
  if (!finite) {
    ORVO_PRECONDITION_FAILED(kFiniteCondition);
    return false;
  }
  // Factored scaled: R and R^-1 stay in range; the inverse is scaled back at the end.
  if (e != 0) Scale(m * n, r, -e);
  std::vector<int> columns;
  if (!FactorScaled(m, n, r, tau, e)) {
    // The rank test compares each column with the largest: columns of very different units
    // fail it however independent they are. They are factored again, each scaled by a power of
    // two to unit size; A = A_s D gives A^+ = D^-1 A_s^+, an exact scaling of its rows.
    columns.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < m * n; ++i) r[i] = values[i];
    ScaleColumns(m, n, r, columns.data());
    if (!FactorScaled(m, n, r, tau, 0)) return false;
  }
  double* x = inverse.GetBuffer();
  if (!InvertR(m, n, r, x)) return false;
  ApplyReflectors(m, n, r, tau, v, x);
  if (columns.empty()) {
    if (e != 0) Scale(m * n, x, -e);
  } else {
    for (int j = 0; j < n; ++j) Scale(m, x + j * m, -columns[j]);
  }
  // An inverse out of range (overflow, or digits lost in subnormal numbers) is no inverse.
  if (!InRange(m * n, x)) {
    inverse.SetZero();
    return false;
  }
  // The values already stand as n rows of m.
  inverse._m = n;
  inverse._n = m;
  return true;
}
