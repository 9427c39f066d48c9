// Householder QR without column pivoting, and the pseudo-inverse R^-1 Q^T built on it.
//
// The textbook form walks columns; on the row-major store of larger matrices the sums of all
// columns are carried side by side instead, row after row, each one still accumulating its
// terms in ascending row order from 0.0. The results are the same bit for bit either way.
#include <cmath>
#include <memory>

#include "OrvoAssert.h"
#include "OrvoMatrix.h"

namespace OrvoInternal {

// The factorisation behind OrvoMatrix::QRFactors, on a plain m x n row-major array: a becomes
// the compact form (R on and above the diagonal, the Householder vectors without their leading
// 1 below it), tau the n reflector scalars, so that A = H_0 ... H_(n-1) R with
// H_j = I - tau[j] v_j v_j^T. Requires m >= n. False for an empty shape or a rank deficiency.
unsigned char HouseholderQR(int m, int n, double* a, double* tau);

}  // namespace OrvoInternal

namespace {

constexpr const char* kMatrixSourceFile = "OrvoUtilities/ORVMathematics.m/src/OrvoMatrix";
constexpr const char* kInverseQRCondition = "_m >= _n";
constexpr unsigned int kInverseQRLine = 583;

// A column whose remaining norm is below this fraction of the largest column norm makes the
// matrix rank deficient.
constexpr double kRankFactor = 1e-12;
// Below kRankFactor times this fraction (relative to the largest column norm) the squared norm
// under the diagonal is too small for a reflection to be worth making.
constexpr double kReflectorFactor = 1e-12;

// Up to this many values (32 x 32) the matrix stays in the first-level cache: the column sums
// of a reflection walk the columns in registers, which beats carrying them side by side.
constexpr int kColumnWalkValues = 1024;

// Up to this many doubles the work arrays live on the stack, so that small factorisations
// (12 x 12 and below) allocate nothing.
constexpr int kStackDoubles = 256;

// n doubles, on the stack when few enough, else one heap block; freed on every way out.
class WorkArray {
 public:
  explicit WorkArray(int n) {
    if (n > kStackDoubles) {
      heap_.reset(new double[static_cast<size_t>(n)]);
      data_ = heap_.get();
    }
  }
  WorkArray(const WorkArray&) = delete;
  WorkArray& operator=(const WorkArray&) = delete;
  double* get() { return data_; }

 private:
  double stack_[kStackDoubles];
  std::unique_ptr<double[]> heap_;
  double* data_ = stack_;
};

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

}  // namespace

unsigned char OrvoInternal::HouseholderQR(int m, int n, double* a, double* tau) {
  const int k = m > n ? m : n;
  if (k == 0) return false;
  // v: the Householder vector (m used); w: the column sums of the update (n used).
  WorkArray work(k + (n > 0 ? n : 0));
  double* v = work.get();
  double* w = v + k;

  // Largest column norm, the squared norms summed side by side in row order.
  if (n < 1) return true;
  for (int q = 0; q < n; ++q) w[q] = 0.0;
  for (int i = 0; i < m; ++i) {
    const double* row = a + i * n;
    for (int q = 0; q < n; ++q) w[q] += row[q] * row[q];
  }
  double colmax2 = 0.0;
  for (int q = 0; q < n; ++q)
    if (w[q] > colmax2) colmax2 = w[q];
  const double colmax = std::sqrt(colmax2);
  const double tolRank = kRankFactor * colmax;
  const double tolSigma = kReflectorFactor * tolRank;
  unsigned char result = true;

  for (int j = 0; j < n; ++j) {
    double* rowJ = a + j * n;
    const double alpha = rowJ[j];
    double sigma = 0.0;
    for (int i = j + 1; i < m; ++i) {
      v[i] = a[i * n + j];
      sigma += v[i] * v[i];
    }
    const double mu = std::sqrt(alpha * alpha + sigma);
    // A column without any remaining norm is deficient also when the whole matrix is zero
    // (then tolRank is 0 and the relative test alone would pass it).
    if (tolRank > mu || mu == 0.0) result = false;

    tau[j] = 0.0;
    if (std::fabs(sigma) >= tolSigma) {
      const double t = alpha > 0.0 ? -sigma / (alpha + mu) : alpha - mu;
      const double denominator = sigma + t * t;
      // Zero only for a zero column (or one whose squares underflow): nothing to reflect,
      // and dividing would turn it into NaN.
      if (denominator != 0.0) {
        tau[j] = 2.0 * t * t / denominator;
        for (int i = j + 1; i < m; ++i) v[i] = v[i] / t;
      }
    }
    v[j] = 1.0;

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
    for (int q = 0; q < width; ++q) wj[q] = tau[j] * wj[q];

    // Column j becomes R's diagonal entry and the stored vector; the others are reflected.
    rowJ[j] -= wj[0];
    SubtractScaled(width - 1, v[j], wj + 1, rowJ + j + 1);
    for (int i = j + 1; i < m; ++i) {
      double* row = a + i * n;
      row[j] = v[i];
      SubtractScaled(width - 1, v[i], wj + 1, row + j + 1);
    }
  }
  return result;
}

unsigned char OrvoMatrix::QRFactors(int m, int n, const double* a, double* tau) const {
  // The values are the caller's working copy and are overwritten in place.
  return OrvoInternal::HouseholderQR(m, n, const_cast<double*>(a), tau);
}

unsigned char OrvoMatrix::InverseQR(OrvoMatrix& inverse) const {
  if (_m < _n) {
    OrvoAssertError(kInverseQRCondition, kMatrixSourceFile, kInverseQRLine);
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

  inverse.Resize(m, n);
  inverse.SetZero();
  if (!QRFactors(m, n, r, tau)) return false;

  // Rows of R^-1 (n rows of m values in the output's store). Row x of R^-1 from its diagonal
  // entry on: x_q = -(sum over k = row .. q - 1 of x_k R(k, q)) / R(q, q). The sums of all q
  // are carried side by side in the row's own entries, each still in ascending k order.
  unsigned char result = true;
  double* x = inverse.GetBuffer();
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
  if (!result) return false;

  // Q^T = H_(n-1) ... H_0, applied from the right starting with the last reflector.
  for (int j = n - 1; j >= 0; --j) {
    v[j] = 1.0;
    for (int i = j + 1; i < m; ++i) v[i] = r[i * n + j];
    for (int row = 0; row < n; ++row) {
      double* xr = x + row * m;
      const double s = tau[j] * Dot(m - j, v + j, xr + j);
      SubtractScaled(m - j, s, v + j, xr + j);
    }
  }
  // The values already stand as n rows of m.
  inverse._m = n;
  inverse._n = m;
  return true;
}
