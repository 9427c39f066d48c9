// The QR pseudo-inverse (Householder factorisation, triangular inverse, reflectors applied from
// the right) at 6 x 6, 12 x 12, 50 x 50 and 200 x 200, against a reference in the same binary:
// the same algorithm written the textbook way, walking the columns of the row-major store with
// a fresh heap block per work array. Both give the same bits; the difference is the memory
// walk (rows side by side) and the stack work arrays of small matrices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "OrvoMatrix.h"

namespace {

constexpr unsigned kSeed = 7u;

std::vector<double> Random(int m, int n) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> a(static_cast<size_t>(m * n));
  for (double& x : a) x = u(rng);
  return a;
}

// --- Reference: column walks ----------------------------------------------------------------

bool ReferenceQR(int m, int n, double* a, double* tau) {
  const int k = std::max(m, n);
  if (k == 0) return false;
  std::vector<double> v(static_cast<size_t>(k));
  double best = 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < m; ++i) s += a[i * n + j] * a[i * n + j];
    if (s > best) best = s;
  }
  if (n < 1) return true;
  const double tolRank = 1e-12 * std::sqrt(best);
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

// x: n rows of m values.
bool ReferenceInverseQR(int m, int n, const double* values, std::vector<double>& x) {
  std::vector<double> r(values, values + m * n);
  std::vector<double> tau(static_cast<size_t>(n));
  x.assign(static_cast<size_t>(m * n), 0.0);
  if (!ReferenceQR(m, n, r.data(), tau.data())) return false;
  for (int row = 0; row < n; ++row) {
    double* e = x.data() + row * m;
    if (r[row * n + row] == 0.0) return false;
    e[row] = 1.0 / r[row * n + row];
    for (int q = row + 1; q < n; ++q) {
      double s = 0.0;
      for (int k = row; k < q; ++k) s += e[k] * r[k * n + q];
      if (r[q * n + q] == 0.0) return false;
      e[q] = -s / r[q * n + q];
    }
  }
  std::vector<double> v(static_cast<size_t>(m));
  for (int j = n - 1; j >= 0; --j) {
    v[j] = 1.0;
    for (int i = j + 1; i < m; ++i) v[i] = r[i * n + j];
    for (int row = 0; row < n; ++row) {
      double* e = x.data() + row * m;
      double s = 0.0;
      for (int i = j; i < m; ++i) s += v[i] * e[i];
      s = tau[j] * s;
      for (int i = j; i < m; ++i) e[i] -= s * v[i];
    }
  }
  return true;
}

// --- Benchmarks -----------------------------------------------------------------------------

void OrvoInverseQR(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> values = Random(n, n);
  const OrvoMatrix a(n, n, values.data());
  OrvoMatrix x;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.InverseQR(x));
    benchmark::DoNotOptimize(x.GetBuffer());
  }
  state.SetItemsProcessed(state.iterations());
}

void ReferenceInverseQR(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> values = Random(n, n);
  std::vector<double> x;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReferenceInverseQR(n, n, values.data(), x));
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// A tall Jacobian: twice as many rows as columns.
void OrvoInverseQRTall(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> values = Random(2 * n, n);
  const OrvoMatrix a(2 * n, n, values.data());
  OrvoMatrix x;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.InverseQR(x));
    benchmark::DoNotOptimize(x.GetBuffer());
  }
  state.SetItemsProcessed(state.iterations());
}

void ReferenceInverseQRTall(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> values = Random(2 * n, n);
  std::vector<double> x;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ReferenceInverseQR(2 * n, n, values.data(), x));
    benchmark::DoNotOptimize(x.data());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(OrvoInverseQR)->Arg(6)->Arg(12)->Arg(50)->Arg(200);
BENCHMARK(ReferenceInverseQR)->Arg(6)->Arg(12)->Arg(50)->Arg(200);
BENCHMARK(OrvoInverseQRTall)->Arg(6)->Arg(12)->Arg(50)->Arg(200);
BENCHMARK(ReferenceInverseQRTall)->Arg(6)->Arg(12)->Arg(50)->Arg(200);

BENCHMARK_MAIN();
