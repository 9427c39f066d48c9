// Dense products and the singular value decomposition at the sizes the solver meets (6 x 6 and
// 12 x 12 Jacobians, 50 x 50 and 200 x 200 assemblies), each next to a reference in this binary:
// the textbook column-loop decomposition and the plain i-j-k product on std::vector storage.
// Both references give the same bits as the library (same order of accumulation).
#include <benchmark/benchmark.h>

#include "../tests/support/TextbookSvd.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "OrvoMatrix.h"

namespace {

// A given seed always yields the same matrix, so benchmarks sharing a seed work on identical
// inputs; the buffer is filled in storage order from a matrix constructed with no initial values.
OrvoMatrix RandomMatrix(int m, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  OrvoMatrix a(m, n, nullptr);
  for (int i = 0; i < m * n; ++i) a.GetBuffer()[i] = value(rng);
  return a;
}

// These benchmarks set no items processed, so only time per call is reported.
void OrvoSVD(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Seed 1 is shared with ReferenceSVD, so both decompose the same matrix.
  const OrvoMatrix a = RandomMatrix(n, n, 1);
  OrvoMatrix U, V;
  // w holds n entries for the singular values; U, V and w are reused across iterations.
  std::vector<double> w(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.FactorisationSVD(U, w.data(), V));
    benchmark::DoNotOptimize(w.data());
  }
}

void ReferenceSVD(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const OrvoMatrix a = RandomMatrix(n, n, 1);
  std::vector<double> u, w, v;
  for (auto _ : state) {
    // u is reloaded from a on every iteration, inside the timing, so each call receives the
    // original values whatever the previous call left in u.
    u.assign(a.GetBuffer(), a.GetBuffer() + n * n);
    benchmark::DoNotOptimize(TextbookSVD(n, n, u, w, v));
    benchmark::DoNotOptimize(w.data());
  }
}

// The solver's typical use: a least-squares solve with fresh temporaries each call.
void OrvoSolveSVD(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Seed 2 and a right-hand side of all ones; the matrix is the same on every iteration.
  OrvoMatrix a = RandomMatrix(n, n, 2);
  std::vector<double> b(n, 1.0), x(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.SolveSVD(b.data(), x.data(), -1.0));
    benchmark::DoNotOptimize(x.data());
  }
}

void OrvoProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const OrvoMatrix a = RandomMatrix(n, n, 3);
  const OrvoMatrix b = RandomMatrix(n, n, 4);
  for (auto _ : state) {
    OrvoMatrix c = a * b;
    benchmark::DoNotOptimize(c.GetBuffer());
  }
}

void OrvoMultiplyLeft(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // Seeds 3 and 4, as in OrvoProduct and ReferenceProduct, so all three work on the same operands.
  const OrvoMatrix a = RandomMatrix(n, n, 3);
  const OrvoMatrix b = RandomMatrix(n, n, 4);
  for (auto _ : state) {
    // b is copied on each iteration so that MultiplyLeft always starts from the same operand; the
    // copy is part of the measured cost.
    OrvoMatrix c(b);
    c.MultiplyLeft(a);
    benchmark::DoNotOptimize(c.GetBuffer());
  }
}

void ReferenceProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const OrvoMatrix a = RandomMatrix(n, n, 3);
  const OrvoMatrix b = RandomMatrix(n, n, 4);
  // The operands are copied to std::vector outside the loop, so the reference times only its own
  // loops.
  const std::vector<double> av(a.GetBuffer(), a.GetBuffer() + n * n);
  const std::vector<double> bv(b.GetBuffer(), b.GetBuffer() + n * n);
  for (auto _ : state) {
    // A new result vector per iteration, matching the fresh result matrix that a * b returns.
    std::vector<double> c(n * n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        double s = 0.0;
        // Row i of a dotted with column j of b; the column walk strides n doubles, so at n = 200
        // consecutive k are 1600 bytes apart.
        for (int k = 0; k < n; ++k) s += av[i * n + k] * bv[k * n + j];
        c[i * n + j] = s;
      }
    }
    benchmark::DoNotOptimize(c.data());
  }
}

void OrvoMatrixVector(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const OrvoMatrix a = RandomMatrix(n, n, 5);
  // The vector's n values come from a 1 x n random matrix with seed 6.
  const OrvoVector x(n, RandomMatrix(1, n, 6).GetBuffer());
  for (auto _ : state) {
    OrvoVector y = a * x;
    benchmark::DoNotOptimize(y.GetBuffer());
  }
}

}  // namespace

// Expands to the argument chain, so every benchmark below runs at 6, 12, 50 and 200.
#define ORVO_MATRIX_SIZES Arg(6)->Arg(12)->Arg(50)->Arg(200)
BENCHMARK(OrvoSVD)->ORVO_MATRIX_SIZES;
BENCHMARK(ReferenceSVD)->ORVO_MATRIX_SIZES;
BENCHMARK(OrvoSolveSVD)->ORVO_MATRIX_SIZES;
BENCHMARK(OrvoProduct)->ORVO_MATRIX_SIZES;
BENCHMARK(OrvoMultiplyLeft)->ORVO_MATRIX_SIZES;
BENCHMARK(ReferenceProduct)->ORVO_MATRIX_SIZES;
BENCHMARK(OrvoMatrixVector)->ORVO_MATRIX_SIZES;

BENCHMARK_MAIN();
