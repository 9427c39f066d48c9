// Gauss-Jordan solves of OrvoSparseMatrix, serial and on two threads, at 100 x 100, 300 x 300
// and 600 x 600 with 5%, 20% and 100% non-zeros, against a reference in the same binary: the
// textbook dense Gauss-Jordan with full pivoting (largest element, no flags, no early stop).
// Each iteration copies the matrix in and solves for x and the kernel; the flags pay off while
// the reduced rows stay sparse, the second thread once rows are long enough to share.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"

namespace {

constexpr unsigned kSeed = 11u;
constexpr double kTol = 1e-10;
constexpr unsigned int kLevel = 0x02C00000u;

// n x n with the given share of non-zeros in [-1, 1] and a diagonal of magnitude >= 1, so that
// the system is regular and some pivots are good enough.
std::vector<double> Random(int n, double density) {
  std::mt19937 rng(kSeed);
  std::uniform_real_distribution<double> u(0.0, 1.0), v(-1.0, 1.0);
  std::vector<double> a(static_cast<size_t>(n) * n, 0.0);
  for (double& x : a)
    if (u(rng) < density) x = v(rng);
  for (int i = 0; i < n; ++i) a[static_cast<size_t>(i) * n + i] = 1.0 + u(rng);
  return a;
}

std::vector<double> Rhs(int n) {
  std::vector<double> b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[i] = std::sin(0.1 * i);
  return b;
}

// --- Reference: dense Gauss-Jordan, full pivoting ---------------------------------------------

void ReferenceGaussJordan(int m, int n, std::vector<double>& a, std::vector<double> b,
                          std::vector<double>& x, std::vector<double>& kernel) {
  std::vector<int> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  int k = 0;
  for (; k < m && k < n; ++k) {
    int pr = k, pc = k;
    double best = 0.0;
    for (int i = k; i < m; ++i)
      for (int j = k; j < n; ++j)
        if (std::fabs(a[i * n + j]) > best) best = std::fabs(a[i * n + j]), pr = i, pc = j;
    if (best < kTol) break;
    if (pc != k) {
      std::swap(perm[k], perm[pc]);
      for (int i = 0; i < m; ++i) std::swap(a[i * n + k], a[i * n + pc]);
    }
    if (pr != k) {
      for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[pr * n + j]);
      std::swap(b[k], b[pr]);
    }
    const double inv = 1.0 / a[k * n + k];
    for (int j = k; j < n; ++j) a[k * n + j] *= inv;
    b[k] *= inv;
    for (int i = 0; i < m; ++i) {
      if (i == k) continue;
      const double f = a[i * n + k];
      if (f == 0.0) continue;
      for (int j = k; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
      b[i] -= f * b[k];
    }
  }
  x.assign(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < k; ++i) x[perm[i]] = b[i];
  kernel.assign(static_cast<size_t>(n - k) * n, 0.0);
  for (int f = k; f < n; ++f) {
    for (int i = 0; i < k; ++i) kernel[(f - k) * n + perm[i]] = -a[i * n + f];
    kernel[(f - k) * n + perm[f]] = 1.0;
  }
}

// --- Benchmarks ---------------------------------------------------------------------------------

void Args(benchmark::internal::Benchmark* b) {
  for (const int n : {100, 300, 600})
    for (const int percent : {5, 20, 100}) b->Args({n, percent});
  b->Unit(benchmark::kMillisecond);
}

template <bool Parallel>
void SparseGaussJordan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = Random(n, static_cast<double>(state.range(1)) / 100.0);
  const std::vector<double> b = Rhs(n);
  std::vector<double> x(static_cast<size_t>(n));
  for (auto _ : state) {
    OrvoSparseMatrix s(n, n, a.data());
    OrvoMatrix kernel;
    if (Parallel)
      s.ParallelSolveGaussJordan(kLevel, b.data(), x.data(), &kernel, kTol);
    else
      s.SolveGaussJordan(kLevel, b.data(), x.data(), &kernel, kTol);
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(kernel.GetBuffer());
  }
}

void ReferenceDense(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = Random(n, static_cast<double>(state.range(1)) / 100.0);
  const std::vector<double> b = Rhs(n);
  std::vector<double> x, kernel;
  for (auto _ : state) {
    std::vector<double> work = a;
    ReferenceGaussJordan(n, n, work, b, x, kernel);
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(kernel.data());
  }
}

BENCHMARK(SparseGaussJordan<false>)->Name("SparseGaussJordan/Serial")->Apply(Args);
BENCHMARK(SparseGaussJordan<true>)->Name("SparseGaussJordan/TwoThreads")->Apply(Args);
BENCHMARK(ReferenceDense)->Name("ReferenceDenseGaussJordan")->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
