// Singular value decomposition (Golub-Reinsch) and its users: zeroing, back substitution,
// least-squares solve, kernel and inverse.
//
// The decomposition is the classic variant: scaled Householder reduction to upper bidiagonal
// form, accumulation of the right then the left transformations, and implicit-shift QR sweeps
// with Givens rotations. The values come out unsorted. The column-wise loops of the textbook
// form are run row by row over the row-major store: the sums of all columns are carried side
// by side, each one still accumulating in ascending row order, so the results are the same
// bit for bit as the plain column loops.
//
// Three guards widen where the classic variant works, without touching a result where it
// already worked. A matrix whose largest magnitude is below 2^-400 or at least 2^401 is scaled by a
// power of two first (the squares in the shift would overflow or underflow beyond about 1e+-150);
// every step is exact under such a scaling, so only w needs scaling back. And a value that needs
// more than the classic 30 tests may go on while a budget of rotations proportional to n^2 lasts
// (graded spectra of a hundred or more values need about n/4 tests for the first one). Where it
// still fails, or leaves NaN in U or V, on a matrix with entries more than 2^200 below its
// largest, it is repeated with those entries set to 0 (a change far below rounding).
//
// The users keep the textbook results where they held and fail visibly elsewhere: the back
// substitution scales a b far from unit size by a power of two, and its flush of tiny entries
// never reaches above rounding of the solution's own scale; a solve or an inverse that is not
// finite is no success.
#include <cmath>

#include "OrvoAssert.h"
#include "OrvoAssertSites.h"
#include "OrvoMatrix.h"
#include "OrvoMatrixInternal.h"

namespace {

// Convergence and splitting tolerance (2^-52), relative to the bidiagonal form's largest row.
constexpr double kSvdEpsilon = 2.220446049250313e-16;
// Tests per singular value of the classic iteration (29 sweeps).
constexpr int kSvdMaxTests = 30;
// Past them, sweeps go on while the whole run has applied fewer than this many times n^2
// rotations (LAPACK's bidiagonal QR allows 6 n^2 inner steps).
constexpr int kSvdRotationBudgetPerSquare = 6;
// Largest magnitudes whose binary exponent lies in kSafeExponentLow .. kSafeExponentHigh are
// factored as they are; others are brought to [1, 2) first. The products of two values in the shift
// then stay normal for spectra down to eps^2 times the largest value, and no square overflows for
// any size below 2^100 rows or columns.
constexpr int kSafeExponentLow = -400;
constexpr int kSafeExponentHigh = 400;
// Matrices of fewer rows (V: n, U: m) take each rotation at once, down its two columns: for
// them collecting a sweep first costs more than it saves.
constexpr int kRowWiseRotationsFrom = 8;
// Both sides at least this long: the rotations act on transposed copies of U and V.
constexpr int kTransposedRotationsFrom = 24;
// Relative threshold of ZeroingSVD when the caller passes a negative tolerance.
constexpr double kDefaultRelativeThreshold = 2e-8;
// Solution entries below this magnitude are rounding noise of zeroed directions.
constexpr double kFlushLimit = 1e-20;
// The flush never reaches entries above this fraction of the solution's scale max|b| / max(w):
// below it, zeroing an entry changes x by less than rounding b would (for x of unit size and
// more the limit above is the smaller one, so the flush stays as it was).
constexpr double kRelativeFlush = kSvdEpsilon;

// Working arrays of the decomposition, n doubles each: the superdiagonal of the bidiagonal
// form, the column sums of one reflection, and the cosines and sines of one QR sweep's
// rotations of V and of U.
enum WorkArray { kSuperdiagonal, kColumnSums, kCosinesV, kSinesV, kCosinesU, kSinesU, kWorkArrays };

// Working arrays up to this size live on the stack (decompositions of up to 64 columns), so
// small decompositions allocate nothing beyond the matrices' in-object stores.
constexpr int kStackDoubles = kWorkArrays * 64;

using Scratch = OrvoInternal::StackOrHeapArray<kStackDoubles>;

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

#if defined(__GNUC__) || defined(__clang__)
// Two doubles in one SSE2/NEON register: element-wise products and sums round exactly like
// their scalar counterparts, so the loops below give the scalar loops' bits.
typedef double Double2 __attribute__((vector_size(16)));
#define ORVO_SVD_DOUBLE2 1
#endif

// y[j] = y[j] + x[j] * a for j = 0 .. count - 1 (no overlap between x and y).
inline void AddScaled(double* y, const double* x, double a, int count) {
  int j = 0;
#ifdef ORVO_SVD_DOUBLE2
  const Double2 a2 = {a, a};
  for (; j + 4 <= count; j += 4) {
    Double2 y0, y1, x0, x1;
    __builtin_memcpy(&y0, y + j, sizeof y0);
    __builtin_memcpy(&y1, y + j + 2, sizeof y1);
    __builtin_memcpy(&x0, x + j, sizeof x0);
    __builtin_memcpy(&x1, x + j + 2, sizeof x1);
    y0 = y0 + x0 * a2;
    y1 = y1 + x1 * a2;
    __builtin_memcpy(y + j, &y0, sizeof y0);
    __builtin_memcpy(y + j + 2, &y1, sizeof y1);
  }
#endif
  for (; j < count; ++j) y[j] += x[j] * a;
}

// Rotates the column pairs (j, j + 1) for j = first .. last, in that order, with (c[j], s[j]),
// in each of the rows: row[j] = x c + y s, row[j + 1] = y c - x s. Each row is walked once with
// the element carried from one rotation to the next, four rows side by side; every element
// sees the same rotations in the same order as with the rotations applied one by one down the
// columns.
void RotateRows(double* a, int rows, int stride, int first, int last, const double* c,
                const double* s) {
  int r = 0;
  for (; r + 4 <= rows; r += 4) {
    double* p0 = a + static_cast<size_t>(r) * stride;
    double* p1 = p0 + stride;
    double* p2 = p1 + stride;
    double* p3 = p2 + stride;
#ifdef ORVO_SVD_DOUBLE2
    // Rows 0 and 1 in one register, rows 2 and 3 in another.
    Double2 x01 = {p0[first], p1[first]};
    Double2 x23 = {p2[first], p3[first]};
    for (int j = first; j <= last; ++j) {
      const Double2 cj = {c[j], c[j]};
      const Double2 sj = {s[j], s[j]};
      const Double2 y01 = {p0[j + 1], p1[j + 1]};
      const Double2 y23 = {p2[j + 1], p3[j + 1]};
      const Double2 n01 = x01 * cj + y01 * sj;
      const Double2 n23 = x23 * cj + y23 * sj;
      p0[j] = n01[0];
      p1[j] = n01[1];
      p2[j] = n23[0];
      p3[j] = n23[1];
      x01 = y01 * cj - x01 * sj;
      x23 = y23 * cj - x23 * sj;
    }
    p0[last + 1] = x01[0];
    p1[last + 1] = x01[1];
    p2[last + 1] = x23[0];
    p3[last + 1] = x23[1];
#else
    double x0 = p0[first], x1 = p1[first], x2 = p2[first], x3 = p3[first];
    for (int j = first; j <= last; ++j) {
      const double cj = c[j];
      const double sj = s[j];
      const double y0 = p0[j + 1], y1 = p1[j + 1], y2 = p2[j + 1], y3 = p3[j + 1];
      p0[j] = x0 * cj + y0 * sj;
      p1[j] = x1 * cj + y1 * sj;
      p2[j] = x2 * cj + y2 * sj;
      p3[j] = x3 * cj + y3 * sj;
      x0 = y0 * cj - x0 * sj;
      x1 = y1 * cj - x1 * sj;
      x2 = y2 * cj - x2 * sj;
      x3 = y3 * cj - x3 * sj;
    }
    p0[last + 1] = x0;
    p1[last + 1] = x1;
    p2[last + 1] = x2;
    p3[last + 1] = x3;
#endif
  }
  for (; r < rows; ++r) {
    double* p = a + static_cast<size_t>(r) * stride;
    double x = p[first];
    for (int j = first; j <= last; ++j) {
      const double y = p[j + 1];
      p[j] = x * c[j] + y * s[j];
      x = y * c[j] - x * s[j];
    }
    p[last + 1] = x;
  }
}

// Rotates the pair (x[t], y[t]) for every t: x = x c + y s, y = y c - x s.
inline void RotatePair(double* x, double* y, int count, double c, double s) {
  int t = 0;
#ifdef ORVO_SVD_DOUBLE2
  const Double2 c2 = {c, c};
  const Double2 s2 = {s, s};
  for (; t + 2 <= count; t += 2) {
    Double2 x2, y2;
    __builtin_memcpy(&x2, x + t, sizeof x2);
    __builtin_memcpy(&y2, y + t, sizeof y2);
    const Double2 nx = x2 * c2 + y2 * s2;
    const Double2 ny = y2 * c2 - x2 * s2;
    __builtin_memcpy(x + t, &nx, sizeof nx);
    __builtin_memcpy(y + t, &ny, sizeof ny);
  }
#endif
  for (; t < count; ++t) {
    const double xt = x[t];
    const double yt = y[t];
    x[t] = xt * c + yt * s;
    y[t] = yt * c - xt * s;
  }
}

#if defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
// The same with four doubles per register where the processor has AVX (chosen at run time; no
// fused multiply-add is available to the compiler here, so every product and sum still rounds
// on its own). Not on Windows, whose 16-byte stack alignment GCC does not raise for them.
typedef double Double4 __attribute__((vector_size(32)));
__attribute__((target("avx"))) void RotatePairAvx(double* x, double* y, int count, double c,
                                                  double s) {
  int t = 0;
  const Double4 c4 = {c, c, c, c};
  const Double4 s4 = {s, s, s, s};
  for (; t + 4 <= count; t += 4) {
    Double4 x4, y4;
    __builtin_memcpy(&x4, x + t, sizeof x4);
    __builtin_memcpy(&y4, y + t, sizeof y4);
    const Double4 nx = x4 * c4 + y4 * s4;
    const Double4 ny = y4 * c4 - x4 * s4;
    __builtin_memcpy(x + t, &nx, sizeof nx);
    __builtin_memcpy(y + t, &ny, sizeof ny);
  }
  for (; t < count; ++t) {
    const double xt = x[t];
    const double yt = y[t];
    x[t] = xt * c + yt * s;
    y[t] = yt * c - xt * s;
  }
}
#define ORVO_SVD_AVX 1
#endif

using PairRotation = void (*)(double*, double*, int, double, double);

PairRotation ChoosePairRotation() {
#ifdef ORVO_SVD_AVX
  if (__builtin_cpu_supports("avx")) return RotatePairAvx;
#endif
  return RotatePair;
}

// to (cols x rows) = the transpose of from (rows x cols), both row-major.
void Transpose(const double* from, int rows, int cols, double* to) {
  for (int i = 0; i < rows; ++i) {
    const double* row = from + static_cast<size_t>(i) * cols;
    for (int j = 0; j < cols; ++j) to[static_cast<size_t>(j) * rows + i] = row[j];
  }
}

// True when no value is infinite or NaN (x * 0 is NaN for those, 0 otherwise).
bool AllFinite(const double* x, int count) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    s0 += x[i] * 0.0;
    s1 += x[i + 1] * 0.0;
    s2 += x[i + 2] * 0.0;
    s3 += x[i + 3] * 0.0;
  }
  for (; i < count; ++i) s0 += x[i] * 0.0;
  return s0 + s1 + s2 + s3 == 0.0;
}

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
};

// The Householder reflection that zeroes column i of U below the diagonal, applied to the
// columns right of it; returns the new diagonal element.
double ReflectColumn(const SvdContext& ctx, int i) {
  const int m = ctx.m;
  const int n = ctx.n;
  double* sums = ctx.sums;
  auto A = [a = ctx.a, n = ctx.n](int i, int j) -> double& { return a[i * n + j]; };
  const int l = i + 1;
  double g = 0.0;
  double scale = 0.0;
  if (i < m) {
    for (int k = i; k < m; ++k) scale += std::fabs(A(k, i));
    if (scale != 0.0) {
      double s = 0.0;
      for (int k = i; k < m; ++k) {
        A(k, i) /= scale;
        s += A(k, i) * A(k, i);
      }
      const double f = A(i, i);
      g = -Sign(std::sqrt(s), f);
      const double h = f * g - s;
      A(i, i) = f - g;
      if (l < n) {
        // Column j -= (column i . column j) / h * column i, for every j > i at once.
        for (int j = l; j < n; ++j) sums[j] = 0.0;
        for (int k = i; k < m; ++k) {
          const double aki = A(k, i);
          const double* row = &A(k, 0);
          AddScaled(sums + l, row + l, aki, n - l);
        }
        for (int j = l; j < n; ++j) sums[j] = sums[j] / h;
        for (int k = i; k < m; ++k) {
          const double aki = A(k, i);
          double* row = &A(k, 0);
          AddScaled(row + l, sums + l, aki, n - l);
        }
      }
      for (int k = i; k < m; ++k) A(k, i) *= scale;
    }
  }
  return scale * g;
}

// The Householder reflection that zeroes row i of U right of the superdiagonal, applied to the
// rows below it (rv1[i + 1 ...] serves as its working row); returns the new superdiagonal
// element.
double ReflectRow(const SvdContext& ctx, int i) {
  const int m = ctx.m;
  const int n = ctx.n;
  double* rv1 = ctx.rv1;
  auto A = [a = ctx.a, n = ctx.n](int i, int j) -> double& { return a[i * n + j]; };
  const int l = i + 1;
  double g = 0.0;
  double scale = 0.0;
  if (i < m && i != n - 1) {
    double* rowI = &A(i, 0);
    for (int k = l; k < n; ++k) scale += std::fabs(rowI[k]);
    if (scale != 0.0) {
      double s = 0.0;
      for (int k = l; k < n; ++k) {
        rowI[k] /= scale;
        s += rowI[k] * rowI[k];
      }
      const double f = rowI[l];
      g = -Sign(std::sqrt(s), f);
      const double h = f * g - s;
      rowI[l] = f - g;
      for (int k = l; k < n; ++k) rv1[k] = rowI[k] / h;
      // Each row's dot product in ascending order; four rows side by side.
      int j = l;
      for (; j + 4 <= m; j += 4) {
        double* r0 = &A(j, 0);
        double* r1 = r0 + n;
        double* r2 = r1 + n;
        double* r3 = r2 + n;
        double d0 = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0;
        for (int k = l; k < n; ++k) {
          const double x = rowI[k];
          d0 += r0[k] * x;
          d1 += r1[k] * x;
          d2 += r2[k] * x;
          d3 += r3[k] * x;
        }
        AddScaled(r0 + l, rv1 + l, d0, n - l);
        AddScaled(r1 + l, rv1 + l, d1, n - l);
        AddScaled(r2 + l, rv1 + l, d2, n - l);
        AddScaled(r3 + l, rv1 + l, d3, n - l);
      }
      for (; j < m; ++j) {
        double* rowJ = &A(j, 0);
        double d = 0.0;
        for (int k = l; k < n; ++k) d += rowJ[k] * rowI[k];
        AddScaled(rowJ + l, rv1 + l, d, n - l);
      }
      for (int k = l; k < n; ++k) rowI[k] *= scale;
    }
  }
  return scale * g;
}

// Householder reduction of U to bidiagonal form (diagonal in w, superdiagonal in rv1); returns
// the largest row norm of that form.
double Bidiagonalise(const SvdContext& ctx) {
  double* w = ctx.w;
  double* rv1 = ctx.rv1;
  double superdiagonal = 0.0;  // of the row before; none before the first
  double anorm = 0.0;
  for (int i = 0; i < ctx.n; ++i) {
    rv1[i] = superdiagonal;
    w[i] = ReflectColumn(ctx, i);
    superdiagonal = ReflectRow(ctx, i);
    const double rowNorm = std::fabs(w[i]) + std::fabs(rv1[i]);
    if (rowNorm > anorm) anorm = rowNorm;
  }
  return anorm;
}

// Accumulation of the right transformations into V.
void AccumulateRight(const SvdContext& ctx) {
  const int n = ctx.n;
  const double* rv1 = ctx.rv1;
  double* sums = ctx.sums;
  auto A = [a = ctx.a, n = ctx.n](int i, int j) -> double& { return a[i * n + j]; };
  auto V = [v = ctx.v, n = ctx.n](int i, int j) -> double& { return v[i * n + j]; };

  double g = 0.0;  // not read before it is set: the last row has no right reflection
  int l = n;
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0.0) {
        const double* rowI = &A(i, 0);
        for (int j = l; j < n; ++j)
          V(j, i) = (rowI[j] / rowI[l]) / g;  // two divisions: no underflow of the product
        for (int j = l; j < n; ++j) sums[j] = 0.0;
        for (int k = l; k < n; ++k) {
          const double aik = rowI[k];
          const double* row = &V(k, 0);
          AddScaled(sums + l, row + l, aik, n - l);
        }
        for (int k = l; k < n; ++k) {
          const double vki = V(k, i);
          double* row = &V(k, 0);
          AddScaled(row + l, sums + l, vki, n - l);
        }
      }
      for (int j = l; j < n; ++j) {
        V(i, j) = 0.0;
        V(j, i) = 0.0;
      }
    }
    V(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }
}

// Accumulation of the left transformations, in place in U.
void AccumulateLeft(const SvdContext& ctx) {
  const int m = ctx.m;
  const int n = ctx.n;
  const double* w = ctx.w;
  double* sums = ctx.sums;
  auto A = [a = ctx.a, n = ctx.n](int i, int j) -> double& { return a[i * n + j]; };

  double g = 0.0;
  for (int i = (m < n ? m : n) - 1; i >= 0; --i) {
    const int li = i + 1;
    g = w[i];
    for (int j = li; j < n; ++j) A(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      if (li < n) {
        for (int j = li; j < n; ++j) sums[j] = 0.0;
        for (int k = li; k < m; ++k) {
          const double aki = A(k, i);
          const double* row = &A(k, 0);
          AddScaled(sums + li, row + li, aki, n - li);
        }
        const double aii = A(i, i);
        for (int j = li; j < n; ++j) sums[j] = (sums[j] / aii) * g;
        for (int k = i; k < m; ++k) {
          const double aki = A(k, i);
          double* row = &A(k, 0);
          AddScaled(row + li, sums + li, aki, n - li);
        }
      }
      for (int j = i; j < m; ++j) A(j, i) *= g;
    } else {
      for (int j = i; j < m; ++j) A(j, i) = 0.0;
    }
    A(i, i) += 1.0;
  }
}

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
    if (n >= kRowWiseRotationsFrom) RotateRows(ctx.v, n, n, split, nm, cosV, sinV);
    if (m >= kRowWiseRotationsFrom) RotateRows(ctx.a, m, n, split, nm, cosU, sinU);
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
                       work + kSinesU * n};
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

// The power of two to divide the k values by before the decomposition: 0 when the largest
// magnitude is inside the safe window, is 0, or some value is not finite.
int RangeExponent(int k, const double* a) {
  double largest = 0.0;
  for (int i = 0; i < k; ++i) {
    const double x = std::fabs(a[i]);
    if (!(x <= largest)) {
      if (!std::isfinite(x)) return 0;
      largest = x;
    }
  }
  if (largest == 0.0) return 0;
  const int exponent = std::ilogb(largest);
  return exponent < kSafeExponentLow || exponent > kSafeExponentHigh ? exponent : 0;
}

// The largest magnitude of k finite values, or -1 when one is not finite.
double LargestMagnitude(int k, const double* a) {
  double largest = 0.0;
  for (int i = 0; i < k; ++i) {
    const double x = std::fabs(a[i]);
    if (!std::isfinite(x)) return -1.0;
    if (x > largest) largest = x;
  }
  return largest;
}

// Below 2^kNegligibleExponent times the largest magnitude, an entry changes A by far less than
// rounding does (the backward error of the decomposition is some eps times ||A||).
constexpr int kNegligibleExponent = -200;

// True when some value is non-zero but negligible against the largest (all finite).
bool HasNegligibleValues(int k, const double* a) {
  const double largest = LargestMagnitude(k, a);
  if (!(largest > 0.0)) return false;
  const double limit = std::ldexp(largest, kNegligibleExponent);
  for (int i = 0; i < k; ++i) {
    if (a[i] != 0.0 && std::fabs(a[i]) < limit) return true;
  }
  return false;
}

// The decomposition of the m x n values in a (overwritten by U) with the range guard.
bool Decompose(int m, int n, double* a, double* w, double* v) {
  const int exponent = RangeExponent(m * n, a);
  if (exponent != 0) {
    for (int i = 0; i < m * n; ++i) a[i] = std::ldexp(a[i], -exponent);
  }
  // From this size on, the rotations run on transposed copies of U and V (one allocation more
  // than the working arrays, which are on the heap by then anyway).
  const bool transposed = m >= kTransposedRotationsFrom && n >= kTransposedRotationsFrom;
  Scratch work(kWorkArrays * n + (transposed ? (m + n) * n : 0));
  bool result =
      GolubReinsch(m, n, a, w, v, work.get(), transposed ? work.get() + kWorkArrays * n : nullptr);
  if (exponent != 0) {
    // U and V are unchanged by the scaling. A value beyond the double range is no success.
    for (int j = 0; j < n; ++j) {
      w[j] = std::ldexp(w[j], exponent);
      if (!std::isfinite(w[j])) result = false;
    }
  }
  return result;
}

}  // namespace

unsigned char OrvoMatrix::FactorisationSVD(OrvoMatrix& U, double* const w, OrvoMatrix& V) const {
  const int m = _m;
  const int n = _n;
  if (n == 0) return true;
  // Entries more than 2^200 times smaller than the largest can drive a reciprocal or a product
  // of the iteration out of the double range (a singular value near 1e-308 of a unit matrix,
  // say). Where the decomposition fails on such a matrix, it is repeated with them set to 0,
  // a change far below rounding; in place, that needs the values kept first.
  const bool inPlace = &U == this;
  OrvoMatrix kept;
  if (inPlace && HasNegligibleValues(m * n, GetBuffer())) kept = *this;
  if (!inPlace) U = *this;
  V.Resize(n, n);

  if (Decompose(m, n, U.GetBuffer(), w, V.GetBuffer())) return true;
  const double* original = inPlace ? kept.GetBuffer() : GetBuffer();
  if ((inPlace && kept.GetSize() == 0) || !HasNegligibleValues(m * n, original)) return false;
  const double limit = std::ldexp(LargestMagnitude(m * n, original), kNegligibleExponent);
  double* a = U.GetBuffer();
  for (int i = 0; i < m * n; ++i) a[i] = std::fabs(original[i]) < limit ? 0.0 : original[i];
  return Decompose(m, n, a, w, V.GetBuffer());
}

void OrvoMatrix::ZeroingSVD(double* const w, double tolerance) {
  const int n = _n;
  double wmax = 0.0;
  for (int j = 0; j < n; ++j) {
    if (w[j] > wmax) wmax = w[j];
  }
  const double threshold = wmax * (tolerance < 0.0 ? kDefaultRelativeThreshold : tolerance);
  for (int j = 0; j < n; ++j) {
    if (w[j] < threshold) w[j] = 0.0;
  }
}

void OrvoMatrix::ResolveSVD(const OrvoMatrix& U, const double* const w, const OrvoMatrix& V,
                            const double* const b, double* const x) const {
  const int n = U._n;
  const int m = U._m;
  if (n == 0) return;
  if (m == 0) {
    for (int j = 0; j < n; ++j) x[j] = 0.0;
    return;
  }
  // A b far from unit size is used scaled by 2^-scale (exact), so that the sums of U^T b
  // neither overflow nor fall into subnormal numbers; x is scaled back at the end.
  const double largestB = LargestMagnitude(m, b);
  const int scale = largestB > 0.0 ? std::ilogb(largestB) : 0;
  const bool scaled = scale < kSafeExponentLow || scale > kSafeExponentHigh;
  // t = diag(1/w) U^T b; the sums of all columns side by side, each in row order.
  Scratch scratch(n);
  double* t = scratch.get();
  for (int j = 0; j < n; ++j) t[j] = 0.0;
  for (int i = 0; i < m; ++i) {
    const double bi = scaled ? std::ldexp(b[i], -scale) : b[i];
    const double* row = U.GetRow(i);
    for (int j = 0; j < n; ++j) t[j] += row[j] * bi;
  }
  double wmax = 0.0;
  for (int j = 0; j < n; ++j) {
    t[j] = w[j] != 0.0 ? t[j] / w[j] : 0.0;
    if (w[j] > wmax) wmax = w[j];
  }
  // The flush limit, relative where the solution's scale is below unit size (see kFlushLimit).
  const double relative = kRelativeFlush * (largestB / wmax);
  const double flush = relative < kFlushLimit ? relative : kFlushLimit;

  for (int j = 0; j < n; ++j) {
    const double* row = V.GetRow(j);
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += row[k] * t[k];
    if (scaled) s = std::ldexp(s, scale);
    x[j] = std::fabs(s) < flush ? 0.0 : s;
  }
}

unsigned char OrvoMatrix::SolveSVD(const double* const b, double* const x, double tolerance) {
  const int n = _n;
  if (n == 0) return true;
  if (_m == 0) {
    for (int j = 0; j < n; ++j) x[j] = 0.0;
    return true;
  }
  OrvoMatrix U;
  OrvoMatrix V;
  Scratch values(n);
  double* w = values.get();
  const unsigned char result = FactorisationSVD(U, w, V);
  if (!result) return false;
  ZeroingSVD(w, tolerance);
  ResolveSVD(U, w, V, b, x);
  // A solution beyond the double range (a tiny value kept by a small tolerance) is none.
  return AllFinite(x, n);
}

unsigned char OrvoMatrix::KernelSVD(OrvoMatrix& K, double tolerance) {
  const int n = _n;
  if (n == 0 || _m == 0) return true;
  OrvoMatrix U;
  OrvoMatrix V;
  Scratch values(n);
  double* w = values.get();
  if (!FactorisationSVD(U, w, V)) return false;
  ZeroingSVD(w, tolerance);

  int rank = 0;
  for (int j = 0; j < n; ++j) {
    if (w[j] != 0.0) ++rank;
  }
  // The null space is spanned by the columns of V whose value is zero, in their order.
  K.Resize(n - rank, n);
  const double* v = V.GetBuffer();
  int row = 0;
  for (int j = 0; j < n; ++j) {
    if (w[j] != 0.0) continue;
    double* target = K.GetRow(row++);
    for (int i = 0; i < n; ++i) target[i] = v[i * n + j];
  }
  return true;
}

unsigned char OrvoMatrix::InverseSVD(OrvoMatrix& inverse) const {
  if (_m != _n) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::MatrixInverseSVD);
    return false;
  }
  const int n = _n;
  OrvoMatrix U;
  OrvoMatrix V;
  Scratch values(n);
  double* w = values.get();
  const unsigned char result = FactorisationSVD(U, w, V);

  // U diag(1/w), then V (U diag(1/w))^T: each entry a row-by-row dot product.
  for (int i = 0; i < U._m; ++i) {
    double* row = U.GetRow(i);
    for (int j = 0; j < U._n; ++j) row[j] /= w[j];
  }
  inverse.Resize(n, n);
  for (int i = 0; i < n; ++i) {
    const double* vi = V.GetRow(i);
    double* target = inverse.GetRow(i);
    for (int j = 0; j < n; ++j) {
      const double* uj = U.GetRow(j);
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += vi[k] * uj[k];
      target[j] = s;
    }
  }
  // A zero value divides to infinity or NaN, and so does an inverse beyond the double range:
  // the output keeps them, but it is no inverse.
  return result && AllFinite(inverse.GetBuffer(), n * n);
}
