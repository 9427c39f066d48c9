// What the steps of the singular value decomposition share (not installed). The decomposition
// is split by step, one source each:
//
//   OrvoMatrixSVDRotations.cpp    the vector kernels: row updates, rotations of row pairs and
//                                 of column pairs row by row, transposition, finiteness
//   OrvoMatrixSVDBidiagonal.cpp   Householder reduction to bidiagonal form and the accumulation
//                                 of the right and left transformations
//   OrvoMatrixSVDIteration.cpp    implicit-shift QR sweeps down to the diagonal (Golub-Reinsch)
//   OrvoMatrixSVD.cpp             the range guards and the members that use the decomposition
#pragma once

#include <cmath>

#include "ORVMathematics.m/src/OrvoSimd.h"

namespace OrvoInternal::Svd {

// Convergence and splitting tolerance (2^-52), relative to the bidiagonal form's largest row.
constexpr double kSvdEpsilon = 2.220446049250313e-16;
// Matrices of fewer rows (V: n, U: m) take each rotation at once, down its two columns: for
// them collecting a sweep first costs more than it saves.
constexpr int kRowWiseRotationsFrom = 8;

// Working arrays of the decomposition, n doubles each: the superdiagonal of the bidiagonal
// form, the column sums of one reflection, and the cosines and sines of one QR sweep's
// rotations of V and of U.
enum WorkArray { kSuperdiagonal, kColumnSums, kCosinesV, kSinesV, kCosinesU, kSinesU, kWorkArrays };

// The decomposition's matrices and working arrays, shared by its steps: U (m x n, holding A on
// entry), w and V (n x n), and the working arrays of kWorkArrays * n doubles.
struct SvdContext {
  int m;
  int n;
  double* a;
  double* w;
  double* v;
  double* rv1;   // superdiagonal of the bidiagonal form
  double* sums;  // column sums of one reflection
  double* cosV;  // rotations of one QR sweep, V side
  double* sinV;
  double* cosU;  // and U side
  double* sinU;
  int width;  // of the row kernels: 1 (portable) or 2 (Simd::KernelWidth(), at most 2)
};

// |a| with the sign of b (positive for b >= 0).
inline double Sign(double a, double b) {
  return b >= 0.0 ? std::fabs(a) : -std::fabs(a);
}

// sqrt(a^2 + b^2) without overflow or destructive underflow. A NaN argument gives NaN.
inline double Hypot(double a, double b) {
  const double absA = std::fabs(a);
  const double absB = std::fabs(b);
  if (absA > absB) {
    const double r = absB / absA;
    return absA * std::sqrt(1.0 + r * r);
  }
  if (absB > 0.0) {
    const double r = absA / absB;
    return absB * std::sqrt(1.0 + r * r);
  }
  return absA + absB;  // 0 for two zeros; NaN passes through
}

// --- Kernels (OrvoMatrixSVDRotations.cpp; AddScaled inline, called once per row) -------------

// y[j] = y[j] + x[j] * a for j = 0 .. count - 1 (no overlap between x and y), four at a time
// with W-wide vectors.
template <int W>
ORVO_SIMD_INLINE void AddScaledKernel(double* y, const double* x, double a, int count) {
  int j = 0;
  if constexpr (W > 1) {
    const Simd::Doubles<W> aw = Simd::Broadcast<W>(a);
    for (; j + 4 <= count; j += 4)
      for (int q = 0; q < 4; q += W)
        Simd::Store<W>(y + j + q, Simd::Load<W>(y + j + q) + Simd::Load<W>(x + j + q) * aw);
  }
  for (; j < count; ++j) y[j] += x[j] * a;
}

inline void AddScaled(int width, double* y, const double* x, double a, int count) {
#if ORVO_SIMD_HAVE_2
  if (width >= 2) return AddScaledKernel<2>(y, x, a, count);
#endif
  AddScaledKernel<1>(y, x, a, count);
}

// The width of the row kernels for this process (Simd::KernelWidth(), at most 2).
int RowKernelWidth();

// Rotates the column pairs (j, j + 1) for j = first .. last, in that order, with (c[j], s[j]),
// in each of the rows: row[j] = x c + y s, row[j + 1] = y c - x s.
void RotateRows(int width, double* a, int rows, int stride, int first, int last, const double* c,
                const double* s);

// Rotates the pair (x[t], y[t]) for every t: x = x c + y s, y = y c - x s.
using PairRotation = void (*)(double* x, double* y, int count, double c, double s);
// The rotation of a width: 1 everywhere, 2 and 4 where the build has them (null otherwise; 4
// also needs AVX at run time). Every width gives the same bits.
PairRotation PairRotationOfWidth(int width);
// The rotation of Simd::KernelWidth().
PairRotation ChoosePairRotation();

// to (cols x rows) = the transpose of from (rows x cols), both row-major.
void Transpose(const double* from, int rows, int cols, double* to);

// True when no value is infinite or NaN.
bool AllFinite(const double* x, int count);

// --- Steps ---------------------------------------------------------------------------------

// Householder reduction of U to bidiagonal form (diagonal in w, superdiagonal in rv1); returns
// the largest row norm of the form. OrvoMatrixSVDBidiagonal.cpp.
double Bidiagonalise(const SvdContext& ctx);
// Accumulation of the right transformations into V, and of the left ones into U.
void AccumulateRight(const SvdContext& ctx);
void AccumulateLeft(const SvdContext& ctx);

// The decomposition proper on U (m x n, holding A on entry), w and V (n x n), with
// kWorkArrays * n doubles of working storage. With transposed (room for (m + n) * n doubles),
// the iteration rotates transposed copies of U and V, where a pair of columns is a pair of
// contiguous rows: the same operations on the same values, in the same order per element.
// OrvoMatrixSVDIteration.cpp.
bool GolubReinsch(int m, int n, double* a, double* w, double* v, double* work, double* transposed);

}  // namespace OrvoInternal::Svd
