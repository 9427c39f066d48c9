// Householder reduction of the decomposition's U to upper bidiagonal form, and the accumulation
// of the right then the left transformations (OrvoMatrixSVDInternal.h). The column-wise loops of
// the textbook form are run row by row over the row-major store: the sums of all columns are
// carried side by side, each one still accumulating in ascending row order, so the results are
// the same bit for bit as the plain column loops.
#include <cmath>

#include "ORVMathematics.m/src/OrvoMatrixSVDInternal.h"

namespace OrvoInternal::Svd {

namespace {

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
          AddScaled(ctx.width, sums + l, row + l, aki, n - l);
        }
        for (int j = l; j < n; ++j) sums[j] = sums[j] / h;
        for (int k = i; k < m; ++k) {
          const double aki = A(k, i);
          double* row = &A(k, 0);
          AddScaled(ctx.width, row + l, sums + l, aki, n - l);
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
        AddScaled(ctx.width, r0 + l, rv1 + l, d0, n - l);
        AddScaled(ctx.width, r1 + l, rv1 + l, d1, n - l);
        AddScaled(ctx.width, r2 + l, rv1 + l, d2, n - l);
        AddScaled(ctx.width, r3 + l, rv1 + l, d3, n - l);
      }
      for (; j < m; ++j) {
        double* rowJ = &A(j, 0);
        double d = 0.0;
        for (int k = l; k < n; ++k) d += rowJ[k] * rowI[k];
        AddScaled(ctx.width, rowJ + l, rv1 + l, d, n - l);
      }
      for (int k = l; k < n; ++k) rowI[k] *= scale;
    }
  }
  return scale * g;
}

}  // namespace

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
          AddScaled(ctx.width, sums + l, row + l, aik, n - l);
        }
        for (int k = l; k < n; ++k) {
          const double vki = V(k, i);
          double* row = &V(k, 0);
          AddScaled(ctx.width, row + l, sums + l, vki, n - l);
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
          AddScaled(ctx.width, sums + li, row + li, aki, n - li);
        }
        const double aii = A(i, i);
        for (int j = li; j < n; ++j) sums[j] = (sums[j] / aii) * g;
        for (int k = i; k < m; ++k) {
          const double aki = A(k, i);
          double* row = &A(k, 0);
          AddScaled(ctx.width, row + li, sums + li, aki, n - li);
        }
      }
      for (int j = i; j < m; ++j) A(j, i) *= g;
    } else {
      for (int j = i; j < m; ++j) A(j, i) = 0.0;
    }
    A(i, i) += 1.0;
  }
}

}  // namespace OrvoInternal::Svd
