// The singular value decomposition written with the textbook column loops on plain row-major
// std::vector storage: the model whose results the library's faster loops must match bit for bit,
// shared by the SVD tests and the SVD benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Decomposes the m x n row-major a as U diag(w) V^T. a is overwritten by U (m x n), w gets n
// non-negative values (not sorted), and v gets V (n x n, row-major). Returns false when some value
// has not converged after 30 sweeps, leaving a, w and v partial.
inline bool TextbookSVD(int m, int n, std::vector<double>& a, std::vector<double>& w,
                        std::vector<double>& v) {
  auto A = [&](int i, int j) -> double& { return a[i * n + j]; };
  auto V = [&](int i, int j) -> double& { return v[i * n + j]; };
  // |x| with the sign of y; a y of 0 counts as positive.
  auto sign = [](double x, double y) { return y >= 0.0 ? std::fabs(x) : -std::fabs(x); };
  // sqrt(x² + y²) with the larger magnitude factored out, so no square overflows: (3e200, 4e200)
  // gives 4e200 * sqrt(1 + 0.5625) = 5e200.
  auto pythag = [](double x, double y) {
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax > ay) return ax * std::sqrt(1.0 + (ay / ax) * (ay / ax));
    if (ay > 0.0) return ay * std::sqrt(1.0 + (ax / ay) * (ax / ay));
    return ax + ay;
  };
  // The superdiagonal of the bidiagonal form. rv1[0] is set to 0 on the first pass and stays 0.
  std::vector<double> rv1(n);
  w.assign(n, 0.0);
  v.assign(n * n, 0.0);
  double g = 0, scale = 0, anorm = 0, s, f, h;
  int l = 0;
  // Bidiagonalisation. A left reflector moves column i below the diagonal into w[i], and a right
  // reflector moves row i beyond l into what the next pass stores as rv1[l]. Each column or row is
  // first divided by its 1-norm and multiplied back afterwards.
  for (int i = 0; i < n; ++i) {
    l = i + 1;
    rv1[i] = scale * g;
    g = s = scale = 0.0;
    if (i < m) {
      for (int k = i; k < m; ++k) scale += std::fabs(A(k, i));
      if (scale != 0.0) {
        for (int k = i; k < m; ++k) {
          A(k, i) /= scale;
          s += A(k, i) * A(k, i);
        }
        f = A(i, i);
        g = -sign(std::sqrt(s), f);
        h = f * g - s;
        A(i, i) = f - g;
        for (int j = l; j < n; ++j) {
          s = 0.0;
          for (int k = i; k < m; ++k) s += A(k, i) * A(k, j);
          f = s / h;
          for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
        }
        for (int k = i; k < m; ++k) A(k, i) *= scale;
      }
    }
    w[i] = scale * g;
    g = s = scale = 0.0;
    // The last column gets no right reflector.
    if (i < m && i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::fabs(A(i, k));
      if (scale != 0.0) {
        for (int k = l; k < n; ++k) {
          A(i, k) /= scale;
          s += A(i, k) * A(i, k);
        }
        f = A(i, l);
        g = -sign(std::sqrt(s), f);
        h = f * g - s;
        A(i, l) = f - g;
        for (int k = l; k < n; ++k) rv1[k] = A(i, k) / h;
        for (int j = l; j < m; ++j) {
          s = 0.0;
          for (int k = l; k < n; ++k) s += A(j, k) * A(i, k);
          for (int k = l; k < n; ++k) A(j, k) += s * rv1[k];
        }
        for (int k = l; k < n; ++k) A(i, k) *= scale;
      }
    }
    // The bidiagonal's size, which sets tol below.
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
  }
  // Accumulates the right reflectors into V, last first. g is the rv1 value of the previous pass,
  // and l is that pass's i.
  for (int i = n - 1; i >= 0; --i) {
    if (i < n - 1) {
      if (g != 0.0) {
        for (int j = l; j < n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;
        for (int j = l; j < n; ++j) {
          s = 0.0;
          for (int k = l; k < n; ++k) s += A(i, k) * V(k, j);
          for (int k = l; k < n; ++k) V(k, j) += s * V(k, i);
        }
      }
      for (int j = l; j < n; ++j) V(i, j) = V(j, i) = 0.0;
    }
    V(i, i) = 1.0;
    g = rv1[i];
    l = i;
  }
  // Turns a into U in place. The column of a zero w[i] becomes 0 except a 1 on the diagonal.
  for (int i = std::min(m, n) - 1; i >= 0; --i) {
    l = i + 1;
    g = w[i];
    for (int j = l; j < n; ++j) A(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j < n; ++j) {
        s = 0.0;
        for (int k = l; k < m; ++k) s += A(k, i) * A(k, j);
        f = (s / A(i, i)) * g;
        for (int k = i; k < m; ++k) A(k, j) += f * A(k, i);
      }
      for (int j = i; j < m; ++j) A(j, i) *= g;
    } else {
      for (int j = i; j < m; ++j) A(j, i) = 0.0;
    }
    A(i, i) += 1.0;
  }
  // Bidiagonal entries at or below eps times anorm count as zero.
  const double tol = 2.220446049250313e-16 * anorm;
  // Diagonalises from the bottom. Each k gets at most 30 implicitly shifted sweeps.
  for (int k = n - 1; k >= 0; --k) {
    for (int its = 1; its <= 30; ++its) {
      bool flag = true;
      int nm = 0;
      // Looks for a split. A negligible rv1[l] (always at l == 0) leaves flag false. A negligible
      // w[l-1] instead calls for cancelling rv1[l..k].
      for (l = k; l >= 0; --l) {
        nm = l - 1;
        if (l == 0 || std::fabs(rv1[l]) <= tol) {
          flag = false;
          break;
        }
        if (std::fabs(w[nm]) <= tol) break;
      }
      double c, x, y, z;
      // Givens rotations zero rv1[l..k] against the rows of w, updating U's columns nm and i.
      if (flag) {
        c = 0.0;
        s = 1.0;
        for (int i = l; i <= k; ++i) {
          f = s * rv1[i];
          rv1[i] = c * rv1[i];
          if (std::fabs(f) <= tol) break;
          g = w[i];
          h = pythag(f, g);
          w[i] = h;
          h = 1.0 / h;
          c = g * h;
          s = -f * h;
          for (int j = 0; j < m; ++j) {
            y = A(j, nm);
            z = A(j, i);
            A(j, nm) = y * c + z * s;
            A(j, i) = z * c - y * s;
          }
        }
      }
      z = w[k];
      // When l == k, w[k] has converged and is made non-negative by flipping V's column k.
      if (l == k) {
        if (z < 0.0) {
          w[k] = -z;
          for (int j = 0; j < n; ++j) V(j, k) = -V(j, k);
        }
        break;
      }
      if (its == 30) return false;
      // Takes the shift from the trailing 2x2 block (w[k-1], rv1[k-1], rv1[k], w[k]). f starts the
      // first rotation.
      x = w[l];
      nm = k - 1;
      y = w[nm];
      g = rv1[nm];
      h = rv1[k];
      f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
      g = pythag(f, 1.0);
      f = ((x - z) * (x + z) + h * ((y / (f + sign(g, f))) - h)) / x;
      c = s = 1.0;
      // Chases the bulge from l down to k. Right rotations go into V's columns j and i, left ones
      // into U's.
      for (int j = l; j <= nm; ++j) {
        const int i = j + 1;
        g = rv1[i];
        y = w[i];
        h = s * g;
        g = c * g;
        z = pythag(f, h);
        rv1[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y *= c;
        for (int jj = 0; jj < n; ++jj) {
          x = V(jj, j);
          z = V(jj, i);
          V(jj, j) = x * c + z * s;
          V(jj, i) = z * c - x * s;
        }
        z = pythag(f, h);
        w[j] = z;
        // For a zero z the previous c and s are kept.
        if (z != 0.0) {
          z = 1.0 / z;
          c = f * z;
          s = h * z;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        for (int jj = 0; jj < m; ++jj) {
          y = A(jj, j);
          z = A(jj, i);
          A(jj, j) = y * c + z * s;
          A(jj, i) = z * c - y * s;
        }
      }
      // Stores the sweep's result, with rv1[l] cleared and the new rv1[k] and w[k].
      rv1[l] = 0.0;
      rv1[k] = f;
      w[k] = x;
    }
  }
  return true;
}
