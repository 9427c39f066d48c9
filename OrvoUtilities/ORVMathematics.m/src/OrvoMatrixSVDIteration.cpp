// The iteration of the singular value decomposition: implicit-shift QR sweeps with Givens
// rotations that take the bidiagonal form to the diagonal (OrvoMatrixSVDInternal.h). A value
// that needs more than the classic 30 tests may go on while a budget of rotations proportional
// to n^2 lasts (graded spectra of a hundred or more values need about n/4 tests for the first
// one).
#include <cmath>
#include <cstddef>

#include "ORVMathematics.m/src/OrvoMatrixSVDInternal.h"

namespace OrvoInternal::Svd {

namespace {

// Tests per singular value of the classic iteration (29 sweeps).
constexpr int kSvdMaxTests = 30;
// Past them, sweeps go on while the whole run has applied fewer than this many times n^2
// rotations (LAPACK's bidiagonal QR allows 6 n^2 inner steps).
constexpr int kSvdRotationBudgetPerSquare = 6;

// Where the bidiagonal form splits above value k: the largest split <= k whose superdiagonal
// element is negligible (cancel false), or whose diagonal element before it is (cancel true).
// Superdiagonal element 0 is zero by construction, so the scan ends at 0 even when the
// tolerance is not a number.
int FindSplit(const SvdContext& ctx, int k, double tolerance, bool& cancel) {
  const double* rv1 = ctx.rv1;
  const double* w = ctx.w;
  cancel = true;
  int split = k;
  for (; split >= 0; --split) {
    if (split == 0 || std::fabs(rv1[split]) <= tolerance) {
      cancel = false;
      break;
    }
    if (std::fabs(w[split - 1]) <= tolerance) break;
  }
  return split;
}

// w[split - 1] is negligible: cancel rv1[split ... k], rotating U (or its transposed copy ut).
void Cancel(const SvdContext& ctx, int split, int k, double tolerance, double* ut,
            PairRotation rotatePair) {
  const int m = ctx.m;
  double* w = ctx.w;
  double* rv1 = ctx.rv1;
  auto A = [a = ctx.a, n = ctx.n](int i, int j) -> double& { return a[i * n + j]; };
  const int nm = split - 1;
  double c = 0.0;
  double s = 1.0;
  for (int i = split; i <= k; ++i) {
    const double f = s * rv1[i];
    rv1[i] = c * rv1[i];
    if (std::fabs(f) <= tolerance) break;
    const double gi = w[i];
    double h = Hypot(f, gi);
    w[i] = h;
    h = 1.0 / h;
    c = gi * h;
    s = -f * h;
    if (ut) {
      rotatePair(ut + static_cast<size_t>(nm) * m, ut + static_cast<size_t>(i) * m, m, c, s);
      continue;
    }
    for (int j = 0; j < m; ++j) {
      const double y = A(j, nm);
      const double z = A(j, i);
      A(j, nm) = y * c + z * s;
      A(j, i) = z * c - y * s;
    }
  }
}

// Columns j and i of a rows x stride matrix rotated by (c, s) at once, down the rows: the way of
// small matrices, for which collecting a sweep's rotations first costs more than it saves.
void RotateColumnPair(double* mat, int rows, int stride, int j, int i, double c, double s) {
  for (int jj = 0; jj < rows; ++jj) {
    double* row = mat + jj * stride;
    const double x = row[j];
    const double y = row[i];
    row[j] = x * c + y * s;
    row[i] = y * c - x * s;
  }
}

// The rotations split .. nm collected by a QR sweep, applied to V and U (or their transposed
// copies vt and ut) where RotateColumnPair did not already apply them.
void ApplySweepRotations(const SvdContext& ctx, int split, int nm, double* ut, double* vt,
                         PairRotation rotatePair) {
  const int m = ctx.m;
  const int n = ctx.n;
  const double* cosV = ctx.cosV;
  const double* sinV = ctx.sinV;
  const double* cosU = ctx.cosU;
  const double* sinU = ctx.sinU;
  if (ut) {
    for (int j = split; j <= nm; ++j) {
      rotatePair(vt + j * n, vt + (j + 1) * n, n, cosV[j], sinV[j]);
      rotatePair(ut + static_cast<size_t>(j) * m, ut + static_cast<size_t>(j + 1) * m, m, cosU[j],
                 sinU[j]);
    }
  } else {
    if (n >= kRowWiseRotationsFrom) RotateRows(ctx.width, ctx.v, n, n, split, nm, cosV, sinV);
    if (m >= kRowWiseRotationsFrom) RotateRows(ctx.width, ctx.a, m, n, split, nm, cosU, sinU);
  }
}

// One QR sweep with the shift from the trailing 2 x 2 block, chasing the bulge from split to k
// and rotating U and V (or their transposed copies ut and vt).
void QRSweep(const SvdContext& ctx, int split, int k, double* ut, double* vt,
             PairRotation rotatePair) {
  const int m = ctx.m;
  const int n = ctx.n;
  double* w = ctx.w;
  double* rv1 = ctx.rv1;
  double* cosV = ctx.cosV;
  double* sinV = ctx.sinV;
  double* cosU = ctx.cosU;
  double* sinU = ctx.sinU;
  double z = w[k];
  // Shift from the trailing 2 x 2 block.
  double x = w[split];
  const int nm = k - 1;
  double y = w[nm];
  double g = rv1[nm];
  double h = rv1[k];
  double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
  g = Hypot(f, 1.0);
  f = ((x - z) * (x + z) + h * ((y / (f + Sign(g, f))) - h)) / x;

  // QR sweep chasing the bulge from split to k. The rotations depend on these scalars only,
  // so they are collected first and applied to V and U row by row afterwards.
  double c = 1.0;
  double s = 1.0;
  for (int j = split; j <= nm; ++j) {
    const int i = j + 1;
    g = rv1[i];
    y = w[i];
    h = s * g;
    g = c * g;
    z = Hypot(f, h);
    rv1[j] = z;
    c = f / z;
    s = h / z;
    f = x * c + g * s;
    g = g * c - x * s;
    h = y * s;
    y *= c;
    if (n < kRowWiseRotationsFrom) RotateColumnPair(ctx.v, n, n, j, i, c, s);
    cosV[j] = c;
    sinV[j] = s;
    z = Hypot(f, h);
    w[j] = z;
    if (z != 0.0) {  // a zero norm keeps the previous rotation
      z = 1.0 / z;
      c = f * z;
      s = h * z;
    }
    f = c * g + s * y;
    x = c * y - s * g;
    if (m < kRowWiseRotationsFrom) RotateColumnPair(ctx.a, m, n, j, i, c, s);
    cosU[j] = c;
    sinU[j] = s;
  }
  ApplySweepRotations(ctx, split, nm, ut, vt, rotatePair);
  rv1[split] = 0.0;
  rv1[k] = f;
  w[k] = x;
}

// Diagonalisation of the bidiagonal form; false when a value does not converge within the
// tests and the rotation budget. With transposed (room for (m + n) * n doubles) the rotations
// act on transposed copies of U and V, where a pair of columns is a pair of contiguous rows.
bool Diagonalise(const SvdContext& ctx, double anorm, double* transposed) {
  const int m = ctx.m;
  const int n = ctx.n;
  double* a = ctx.a;
  double* w = ctx.w;
  double* v = ctx.v;
  auto V = [v = ctx.v, n = ctx.n](int i, int j) -> double& { return v[i * n + j]; };

  double* ut = transposed;                                 // n x m
  double* vt = transposed ? transposed + n * m : nullptr;  // n x n
  if (transposed) {
    Transpose(a, m, n, ut);
    Transpose(v, n, n, vt);
  }
  auto finish = [&] {
    if (transposed) {
      Transpose(ut, n, m, a);
      Transpose(vt, n, n, v);
    }
  };
  static const PairRotation rotatePair = ChoosePairRotation();
  const double tolerance = kSvdEpsilon * anorm;
  const double budget = static_cast<double>(kSvdRotationBudgetPerSquare) * n * n;
  double rotations = 0.0;
  for (int k = n - 1; k >= 0; --k) {
    for (int test = 1;; ++test) {
      bool cancel = true;
      const int split = FindSplit(ctx, k, tolerance, cancel);
      if (cancel) Cancel(ctx, split, k, tolerance, ut, rotatePair);
      const double z = w[k];
      if (split == k) {
        // Converged: make the value non-negative.
        if (z < 0.0) {
          w[k] = -z;
          if (vt) {
            for (int j = 0; j < n; ++j) vt[k * n + j] = -vt[k * n + j];
          } else {
            for (int j = 0; j < n; ++j) V(j, k) = -V(j, k);
          }
        }
        break;
      }
      if (test >= kSvdMaxTests && rotations >= budget) {
        finish();
        return false;
      }
      rotations += k - split;

      QRSweep(ctx, split, k, ut, vt, rotatePair);
    }
  }
  finish();
  return true;
}

}  // namespace

// The decomposition proper on U (m x n, holding A on entry), w and V (n x n), with
// kWorkArrays * n doubles of working storage. With transposed (room for (m + n) * n doubles),
// the iteration rotates transposed copies of U and V, where a pair of columns is a pair of
// contiguous rows: the same operations on the same values, in the same order per element.
bool GolubReinsch(int m, int n, double* a, double* w, double* v, double* work, double* transposed) {
  const SvdContext ctx{m,
                       n,
                       a,
                       w,
                       v,
                       work + kSuperdiagonal * n,
                       work + kColumnSums * n,
                       work + kCosinesV * n,
                       work + kSinesV * n,
                       work + kCosinesU * n,
                       work + kSinesU * n,
                       RowKernelWidth()};
  const double anorm = Bidiagonalise(ctx);
  AccumulateRight(ctx);
  AccumulateLeft(ctx);
  if (!Diagonalise(ctx, anorm, transposed)) return false;
  // Non-finite input spreads into the values; it is no success. Nor are vectors that a
  // reciprocal out of the double range turned into NaN.
  for (int k = 0; k < n; ++k) {
    if (!std::isfinite(w[k])) return false;
  }
  return AllFinite(a, m * n) && AllFinite(v, n * n);
}

}  // namespace OrvoInternal::Svd
