// Householder QR and the pseudo-inverse built on it, written the textbook way: column walks over
// the row-major store and a fresh heap block per work array. The model whose bits the library's
// row-walking QR must match, shared by the QR tests and the QR benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// Factors the m x n row-major a in place into the compact form (R on and above the diagonal,
// the reflectors' tails below it, their factors in tau[0 .. n)). False on a rank deficiency
// relative to the largest column (the factorisation is completed anyway).
inline bool TextbookQR(int m, int n, double* a, double* tau) {
  const int k = std::max(m, n);
  if (k == 0) return false;
  std::vector<double> v(static_cast<std::size_t>(k));
  double best = 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < m; ++i) s += a[i * n + j] * a[i * n + j];
    if (s > best) best = s;
  }
  const double colmax = std::sqrt(best);
  if (n < 1) return true;
  const double tolRank = 1e-12 * colmax;
  const double tolSigma = 1e-12 * tolRank;
  bool result = true;
  for (int j = 0; j < n; ++j) {
    const double alpha = a[j * n + j];
    double sigma = 0.0;
    for (int i = j + 1; i < m; ++i) {
      v[i] = a[i * n + j];
      sigma += v[i] * v[i];
    }
    const double mu = std::sqrt(alpha * alpha + sigma);
    if (tolRank > mu || mu == 0.0) result = false;
    tau[j] = 0.0;
    if (std::fabs(sigma) >= tolSigma) {
      const double t = alpha > 0.0 ? -sigma / (alpha + mu) : alpha - mu;
      if (sigma + t * t != 0.0) {
        tau[j] = 2.0 * t * t / (sigma + t * t);
        for (int i = j + 1; i < m; ++i) v[i] = v[i] / t;
      }
    }
    v[j] = 1.0;
    for (int q = j; q < n; ++q) {
      double s = 0.0;
      for (int i = j; i < m; ++i) s += v[i] * a[i * n + q];
      const double w = tau[j] * s;
      if (q == j) {
        a[j * n + j] -= w;
        for (int i = j + 1; i < m; ++i) a[i * n + j] = v[i];
      } else {
        for (int i = j; i < m; ++i) a[i * n + q] -= w * v[i];
      }
    }
  }
  return result;
}

// x: the n x m pseudo-inverse (n rows of m values), or false with the partial output: R^-1 row
// by row (a row stops at a zero pivot), then the reflectors applied from the right.
inline bool TextbookInverseQR(int m, int n, const double* values, std::vector<double>& x) {
  std::vector<double> r(values, values + static_cast<std::size_t>(m) * n);
  std::vector<double> tau(static_cast<std::size_t>(n));
  x.assign(static_cast<std::size_t>(m) * n, 0.0);
  if (!TextbookQR(m, n, r.data(), tau.data())) return false;
  bool result = true;
  for (int row = 0; row < n; ++row) {
    double* e = &x[static_cast<std::size_t>(row) * m];
    if (r[row * n + row] == 0.0) return false;
    e[row] = 1.0 / r[row * n + row];
    for (int q = row + 1; q < n; ++q) {
      double s = 0.0;
      for (int k = row; k < q; ++k) s += e[k] * r[k * n + q];
      s = -s;
      if (r[q * n + q] == 0.0) {
        result = false;
        break;
      }
      e[q] = s / r[q * n + q];
    }
  }
  if (!result) return false;
  std::vector<double> v(static_cast<std::size_t>(m));
  for (int j = n - 1; j >= 0; --j) {
    v[j] = 1.0;
    for (int i = j + 1; i < m; ++i) v[i] = r[i * n + j];
    for (int row = 0; row < n; ++row) {
      double* e = &x[static_cast<std::size_t>(row) * m];
      double s = 0.0;
      for (int i = j; i < m; ++i) s += v[i] * e[i];
      s = tau[j] * s;
      for (int i = j; i < m; ++i) e[i] -= s * v[i];
    }
  }
  return true;
}
