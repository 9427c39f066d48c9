// Gauss elimination to row echelon form, Gauss-Jordan reduction of a band of columns, and the
// modified Gram-Schmidt orthogonalisation and normalisation of the rows. All work in place on
// contiguous rows; every sum runs in plain ascending order.
#include <cmath>

#include "OrvoConstants.h"
#include "OrvoMatrix.h"

namespace {

// Orthogonalize: earlier rows with a squared norm below this are zero rows and are not
// projected out (their quotient would be noise divided by noise).
constexpr double kOrthogonalityFloor = 1e-20;

// sum of x[i] * y[i], i ascending from 0.0. Plain loops: the compiler vectorises the updates,
// and hand unrolling only cost time on the short rows of small matrices.
inline double Dot(int k, const double* x, const double* y) {
  double s = 0.0;
  for (int i = 0; i < k; ++i) s += x[i] * y[i];
  return s;
}

// y[i] -= f * x[i].
inline void SubtractScaled(int k, double f, const double* x, double* y) {
  for (int i = 0; i < k; ++i) y[i] -= f * x[i];
}

inline void Scale(int k, double f, double* y) {
  for (int i = 0; i < k; ++i) y[i] *= f;
}

inline void Zero(int k, double* y) {
  for (int i = 0; i < k; ++i) y[i] = 0.0;
}

inline void SwapValues(int k, double* x, double* y) {
  for (int i = 0; i < k; ++i) {
    const double t = x[i];
    x[i] = y[i];
    y[i] = t;
  }
}

}  // namespace

int OrvoMatrix::PerformGaussElimination(double tolerance, unsigned char wholeRowMode) {
  if (_m < 1) return 0;
  const int m = _m;
  const int n = _n;
  double* a = _buffer.GetBuffer();
  int r = 0;
  for (int q = 0; r < m && q < n; ++q) {
    // Pivot: the largest candidate, where a later one within OrvoEpsilon of the best wins.
    // An exact zero is never a pivot (with a tolerance of 0 it would be divided by).
    int p = -1;
    double best = 0.0;
    for (int i = r; i < m; ++i) {
      double& e = a[i * n + q];
      const double magnitude = std::fabs(e);
      if (magnitude < tolerance) {
        if (!wholeRowMode) e = 0.0;
        continue;
      }
      if (e != 0.0 && magnitude + OrvoEpsilon > best) {
        best = magnitude;
        p = i;
      }
    }
    if (p < 0) continue;

    const double pivot = a[p * n + q];
    if (p != r) {
      if (wholeRowMode)
        SwapValues(n, a + p * n, a + r * n);
      else  // in front of column q both rows hold zeros only
        SwapValues(n - q, a + p * n + q, a + r * n + q);
    }
    const double* pivotRow = a + r * n;
    ++r;

    for (int i = r; i < m; ++i) {
      double* row = a + i * n;
      const double magnitude = std::fabs(row[q]);
      if (!(magnitude >= tolerance || (wholeRowMode && magnitude > OrvoEpsilon))) continue;
      const double f = row[q] / pivot;
      row[q] = 0.0;
      SubtractScaled(n - q - 1, f, pivotRow + q + 1, row + q + 1);
      if (wholeRowMode) SubtractScaled(q, f, pivotRow, row);
    }
  }
  return r;
}

int OrvoMatrix::ReduceSubmatrix(int firstRow, int firstCol, int endCol, double tolerance) {
  if (firstCol >= endCol) return 0;
  const int m = _m;
  const int n = _n;
  double* a = _buffer.GetBuffer();
  int r = firstRow;
  for (int q = firstCol; q < endCol; ++q) {
    // Largest magnitude; the first row wins ties. A zero column (or NaN) has no pivot.
    int p = -1;
    double best = 0.0;
    for (int i = r; i < m; ++i) {
      const double magnitude = std::fabs(a[i * n + q]);
      if (magnitude > best) {
        best = magnitude;
        p = i;
      }
    }
    if (p < 0 || !(best > tolerance)) continue;

    if (p > r) SwapValues(n, a + p * n, a + r * n);
    const double* pivotRow = a + r * n;
    const double pivot = pivotRow[q];
    // Every other row of the whole matrix, also those above firstRow; the pivot row keeps
    // its scale, and the entry in column q is computed like the others.
    for (int i = 0; i < m; ++i) {
      if (i == r) continue;
      double* row = a + i * n;
      if (!(std::fabs(row[q]) > tolerance)) continue;
      const double f = row[q] / pivot;
      SubtractScaled(n - q, f, pivotRow + q, row + q);
    }
    ++r;
  }
  return r - firstRow;
}

int OrvoMatrix::Orthogonalize(double tolerance, double* squaredNorms) {
  const int m = _m;
  const int n = _n;
  if (m == 0 || n == 0) {
    if (squaredNorms) Zero(m, squaredNorms);
    return 0;
  }
  if (!squaredNorms) {
    // Scratch rows behind the matrix hold the squared norms; _m stays. Values brought in are
    // 0.0, as in Resize.
    const int size = m * n;
    if (_buffer.Size() > size) _buffer.Resize(size, 0.0);
    _buffer.Resize((m + 1 + m / n) * n, 0.0);
    squaredNorms = _buffer.GetBuffer() + size;
  }
  double* a = _buffer.GetBuffer();

  int kept = m;
  const double tolerance2 = tolerance * tolerance;
  for (int i = 0; i < m; ++i) {
    double* row = a + i * n;
    for (int k = 0; k < i; ++k) {
      if (!(squaredNorms[k] >= kOrthogonalityFloor)) continue;
      const double* earlier = a + k * n;
      const double d = Dot(n, row, earlier) / squaredNorms[k];
      if (d != 0.0) SubtractScaled(n, d, earlier, row);
    }
    squaredNorms[i] = Dot(n, row, row);
    if (tolerance2 > squaredNorms[i]) {
      Zero(n, row);
      --kept;
    }
  }
  return kept;
}

void OrvoMatrix::Normalize(double tolerance) {
  const int n = _n;
  for (int i = 0; i < _m; ++i) {
    double* row = GetRow(i);
    const double norm = Norm2(n, row);
    // A zero row stays zero also for a tolerance of 0 (its reciprocal would make it NaN).
    if (norm < tolerance || norm == 0.0)
      Zero(n, row);
    else
      Scale(n, 1.0 / norm, row);
  }
}
