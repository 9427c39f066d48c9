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

#include "../tests/support/TextbookQr.h"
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
    benchmark::DoNotOptimize(TextbookInverseQR(n, n, values.data(), x));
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
    benchmark::DoNotOptimize(TextbookInverseQR(2 * n, n, values.data(), x));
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
