// The dense algorithms against their textbook form in the same process: the QR pseudo-inverse
// and the SVD against the column-walking models the tests hold them to (same bits; the
// difference is the memory walk and the work arrays), products against the plain i-j-k loop,
// and the sparse Gauss-Jordan solve against the dense one with full pivoting. The least-squares
// solve and the matrix-vector product are timed alone. None of these carries a target: they are
// listed in the summary, next to their references.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Compare.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"
#include "../tests/support/TestMatrices.h"
#include "../tests/support/TextbookQr.h"
#include "../tests/support/TextbookSvd.h"

namespace {

using benchmark::State;
using OrvoTestMatrices::RandomValues;

constexpr unsigned kQrSeed = 7u;
constexpr unsigned kGaussJordanSeed = 11u;
constexpr double kGaussJordanTolerance = 1e-10;
constexpr unsigned int kLevel = 0x02C00000u;

// m x n uniform in [-1, 1) from a fresh engine.
std::vector<double> Uniform(int m, int n, unsigned seed) {
  std::mt19937 rng(seed);
  return RandomValues(rng, m, n);
}

OrvoMatrix UniformMatrix(int m, int n, unsigned seed) {
  return OrvoMatrix(m, n, Uniform(m, n, seed).data());
}

// --- QR pseudo-inverse: rows against columns ------------------------------------------------

void QrOurs(State& state, int m, int n) {
  const std::vector<double> values = Uniform(m, n, kQrSeed);
  const OrvoMatrix a(m, n, values.data());
  OrvoMatrix x;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.InverseQR(x));
    benchmark::DoNotOptimize(x.GetBuffer());
  }
}

void QrTextbook(State& state, int m, int n) {
  const std::vector<double> values = Uniform(m, n, kQrSeed);
  std::vector<double> x;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TextbookInverseQR(m, n, values.data(), x));
    benchmark::DoNotOptimize(x.data());
  }
}

// --- SVD: rows against columns --------------------------------------------------------------

void SvdOurs(State& state, int n) {
  const OrvoMatrix a = UniformMatrix(n, n, 1);
  OrvoMatrix u, v;
  std::vector<double> w(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.FactorisationSVD(u, w.data(), v));
    benchmark::DoNotOptimize(w.data());
  }
}

void SvdTextbook(State& state, int n) {
  const std::vector<double> a = Uniform(n, n, 1);
  std::vector<double> u, w, v;
  for (auto _ : state) {
    u = a;
    benchmark::DoNotOptimize(TextbookSVD(n, n, u, w, v));
    benchmark::DoNotOptimize(w.data());
  }
}

// The solver's typical use: a least-squares solve with fresh temporaries each call.
void SvdSolveOurs(State& state, int n) {
  OrvoMatrix a = UniformMatrix(n, n, 2);
  std::vector<double> b(n, 1.0), x(n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.SolveSVD(b.data(), x.data(), -1.0));
    benchmark::DoNotOptimize(x.data());
  }
}

// --- Products -------------------------------------------------------------------------------

void ProductOurs(State& state, int n) {
  const OrvoMatrix a = UniformMatrix(n, n, 3), b = UniformMatrix(n, n, 4);
  for (auto _ : state) {
    OrvoMatrix c = a * b;
    benchmark::DoNotOptimize(c.GetBuffer());
  }
}

void ProductMultiplyLeft(State& state, int n) {
  const OrvoMatrix a = UniformMatrix(n, n, 3), b = UniformMatrix(n, n, 4);
  for (auto _ : state) {
    OrvoMatrix c(b);
    c.MultiplyLeft(a);
    benchmark::DoNotOptimize(c.GetBuffer());
  }
}

void ProductTextbook(State& state, int n) {
  const std::vector<double> a = Uniform(n, n, 3), b = Uniform(n, n, 4);
  for (auto _ : state) {
    std::vector<double> c(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += a[i * n + k] * b[k * n + j];
        c[i * n + j] = s;
      }
    benchmark::DoNotOptimize(c.data());
  }
}

void MatrixVectorOurs(State& state, int n) {
  const OrvoMatrix a = UniformMatrix(n, n, 5);
  const OrvoVector x(n, Uniform(1, n, 6).data());
  for (auto _ : state) {
    OrvoVector y = a * x;
    benchmark::DoNotOptimize(y.GetBuffer());
  }
}

// --- Sparse Gauss-Jordan against dense full pivoting ------------------------------------------

// n x n with the given share of non-zeros in [-1, 1] and a diagonal of magnitude >= 1, so that
// the system is regular and some pivots are good enough.
std::vector<double> SparseRegular(int n, double density) {
  std::mt19937 rng(kGaussJordanSeed);
  std::uniform_real_distribution<double> u(0.0, 1.0), v(-1.0, 1.0);
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  for (double& x : a)
    if (u(rng) < density) x = v(rng);
  for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i) * n + i] = 1.0 + u(rng);
  return a;
}

std::vector<double> Rhs(int n) {
  std::vector<double> b(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) b[i] = std::sin(0.1 * i);
  return b;
}

// Dense Gauss-Jordan with full pivoting (largest element, no flags, no early stop): x and the
// kernel.
void TextbookGaussJordan(int m, int n, std::vector<double>& a, std::vector<double> b,
                         std::vector<double>& x, std::vector<double>& kernel) {
  std::vector<int> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);
  int k = 0;
  for (; k < m && k < n; ++k) {
    int pr = k, pc = k;
    double best = 0.0;
    for (int i = k; i < m; ++i)
      for (int j = k; j < n; ++j)
        if (std::fabs(a[i * n + j]) > best) best = std::fabs(a[i * n + j]), pr = i, pc = j;
    if (best < kGaussJordanTolerance) break;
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
  x.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < k; ++i) x[perm[i]] = b[i];
  kernel.assign(static_cast<std::size_t>(n - k) * n, 0.0);
  for (int f = k; f < n; ++f) {
    for (int i = 0; i < k; ++i) kernel[(f - k) * n + perm[i]] = -a[i * n + f];
    kernel[(f - k) * n + perm[f]] = 1.0;
  }
}

// Each iteration copies the matrix in and solves for x and the kernel.
void GaussJordanOurs(State& state, int n, double density) {
  const std::vector<double> a = SparseRegular(n, density);
  const std::vector<double> b = Rhs(n);
  std::vector<double> x(static_cast<std::size_t>(n));
  for (auto _ : state) {
    OrvoSparseMatrix s(n, n, a.data());
    OrvoMatrix kernel;
    s.SolveGaussJordan(kLevel, b.data(), x.data(), &kernel, kGaussJordanTolerance);
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(kernel.GetBuffer());
  }
}

void GaussJordanTextbook(State& state, int n, double density) {
  const std::vector<double> a = SparseRegular(n, density);
  const std::vector<double> b = Rhs(n);
  std::vector<double> x, kernel;
  for (auto _ : state) {
    std::vector<double> work = a;
    TextbookGaussJordan(n, n, work, b, x, kernel);
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(kernel.data());
  }
}

}  // namespace

void OrvoBench::RegisterTextbookBenchmarks() {
  for (const int n : {6, 12, 50, 200}) {
    const std::string size = std::to_string(n);
    Register("qr_textbook_" + size + "/ours", [n](State& s) { QrOurs(s, n, n); });
    Register("qr_textbook_" + size + "/textbook", [n](State& s) { QrTextbook(s, n, n); });
    Register("svd_textbook_" + size + "/ours", [n](State& s) { SvdOurs(s, n); });
    Register("svd_textbook_" + size + "/textbook", [n](State& s) { SvdTextbook(s, n); });
  }
  // A tall Jacobian: twice as many rows as columns.
  for (const int n : {12, 50}) {
    const std::string size = std::to_string(n);
    Register("qr_textbook_tall_" + size + "/ours", [n](State& s) { QrOurs(s, 2 * n, n); });
    Register("qr_textbook_tall_" + size + "/textbook", [n](State& s) { QrTextbook(s, 2 * n, n); });
  }
  for (const int n : {12, 200}) {
    const std::string size = std::to_string(n);
    Register("product_" + size + "/ours", [n](State& s) { ProductOurs(s, n); });
    Register("product_" + size + "/multiply_left", [n](State& s) { ProductMultiplyLeft(s, n); });
    Register("product_" + size + "/textbook", [n](State& s) { ProductTextbook(s, n); });
    Register("svd_solve_" + size + "/ours", [n](State& s) { SvdSolveOurs(s, n); });
    Register("matrix_vector_" + size + "/ours", [n](State& s) { MatrixVectorOurs(s, n); });
  }
  const std::pair<int, int> sparse[] = {{100, 5}, {300, 5}, {300, 100}};
  for (const std::pair<int, int>& size : sparse) {
    const int n = size.first;
    const double density = size.second / 100.0;
    const std::string name = "gj_textbook_" + std::to_string(n) + "_" + std::to_string(size.second);
    Register(name + "/ours", [n, density](State& s) {
      GaussJordanOurs(s, n, density);
    })->Unit(benchmark::kMillisecond);
    Register(name + "/textbook", [n, density](State& s) {
      GaussJordanTextbook(s, n, density);
    })->Unit(benchmark::kMillisecond);
  }
}
