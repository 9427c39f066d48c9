// Matrix pairs: SVD, QR pseudo-inverse, Gauss-Jordan with kernel and the simplex, against Eigen
// 3.4, LAPACK's dgesvd (OpenBLAS on one thread, and the reference implementation) and GLPK; plus
// the size series of the plot.
//
// Each reference is used at its best: decompositions are computed into objects allocated before
// the timed loop, workspace sizes are queried once. Before timing, every "ours" benchmark checks
// its result against the reference (singular values, kernel dimension, residual, objective) and
// reports an error instead of a time when they disagree.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/SVD>
#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BenchAllocations.h"
#include "Compare.h"
#include "OrvoConstants.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"
#include "../tests/support/TestMatrices.h"

namespace {

using benchmark::State;
using OrvoBench::AllocationCounter;
using RowMajor = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The pivot rules of the current ORV level (at the level gate: row searches finish their row).
constexpr unsigned int kLevel = 0x02C00000u;
// Pivot tolerance passed to every dense and sparse SolveGaussJordan call below, in the checks and
// in the timed loops.
constexpr double kGaussJordanTolerance = 1e-9;
// Rank of the 300 x 300 cases, so GaussJordanOurs and FullPivLuSolve both expect a kernel of 300 -
// 280 = 20 rows.
constexpr int kGaussJordanRank = 280;
// Tolerance handed to SimplexMaximisation; the GLPK side keeps its own defaults.
constexpr double kSimplexTolerance = 1e-10;
// Each program has 20 equality rows and 40 non-negative variables; the first 20 columns form the
// start basis in both solvers.
constexpr int kSimplexRows = 20;
constexpr int kSimplexColumns = 40;
// Number of programs built; both simplex benchmarks cycle through them, one per iteration.
constexpr int kSimplexProblems = 8;

// Reads the buffer as m x n row-major and returns it converted to Eigen's default column-major
// MatrixXd, so values must hold at least m * n entries.
Eigen::MatrixXd ToEigen(int m, int n, const std::vector<double>& values) {
  return Eigen::Map<const RowMajor>(values.data(), m, n);
}

// A fixed seed gives the same matrix to each side that asks for it, so ours and the references
// time identical inputs.
std::vector<double> Uniform(int m, int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  return OrvoTestMatrices::RandomValues(rng, m, n);
}

// n x n with standard normal entries where a coin of the given density falls; with rank < n the
// last n - rank rows are sums of two earlier rows (the density is set so that the whole matrix
// keeps it on average).
std::vector<double> GaussJordanMatrix(int n, double density, int rank, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  // Chance that an entry of one of the first rank rows is drawn, chosen so the whole matrix has
  // about the requested density: a dependent row sums two rows and so carries about 2p nonzeros
  // per column, giving rank * p + (n - rank) * 2p = density * n. For n = 300, rank = 280, density
  // 0.05: p = 15 / 320 = 0.046875.
  const double p = density * n / (rank + 2.0 * (n - rank));
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  // At density 1 the coin is not drawn, so dense rows consume only normal draws and give a
  // different random sequence than a sparse case with the same seed.
  for (int i = 0; i < rank; ++i)
    for (int j = 0; j < n; ++j)
      if (density >= 1.0 || coin(rng) < p) a[i * n + j] = normal(rng);
  // Needs rank >= 1. r and s may coincide, giving twice one row, which is still dependent, so the
  // rank never exceeds the requested one.
  std::uniform_int_distribution<int> pick(0, rank - 1);
  for (int i = rank; i < n; ++i) {
    const int r = pick(rng), s = pick(rng);
    for (int j = 0; j < n; ++j) a[i * n + j] = a[r * n + j] + a[s * n + j];
  }
  return a;
}

std::vector<double> Product(int n, const std::vector<double>& a, const std::vector<double>& x) {
  std::vector<double> b(n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) b[i] += a[i * n + j] * x[j];
  return b;
}

// Absolute infinity norm of A x - b, unscaled; callers compare it against a fixed 1e-8.
double Residual(int n, const std::vector<double>& a, const double* x,
                const std::vector<double>& b) {
  double worst = 0.0;
  for (int i = 0; i < n; ++i) {
    double r = -b[i];
    for (int j = 0; j < n; ++j) r += a[i * n + j] * x[j];
    worst = std::max(worst, std::fabs(r));
  }
  return worst;
}

// --- SVD ------------------------------------------------------------------------------------

std::vector<double> SvdInput(int n) {
  // The seed depends on n, so each size gets its own matrix, but ours, Eigen and both LAPACKs all
  // see the same one for that size.
  return Uniform(n, n, 100u + n);
}

void SvdOurs(State& state, int n) {
  const std::vector<double> values = SvdInput(n);
  const OrvoMatrix a(n, n, values.data());
  OrvoMatrix u, v;
  std::vector<double> w(n);
  // A failed first factorisation stops the benchmark before any timing.
  if (!a.FactorisationSVD(u, w.data(), v)) return state.SkipWithError("no convergence");
  // Checked once per size (each repetition runs this setup again).
  static std::set<int> checked;
  // insert reports true only the first time a size is seen, so the Eigen comparison runs once per
  // size even though repetitions rerun this setup.
  if (checked.insert(n).second) {
    Eigen::BDCSVD<Eigen::MatrixXd> check(ToEigen(n, n, values));
    // Eigen returns singular values in decreasing order; ours are sorted the same way before the
    // pairwise compare. The tolerance is relative to the largest value: with s1 = 10 the allowed
    // difference is 1e-9.
    std::sort(w.begin(), w.end(), std::greater<double>());
    for (int i = 0; i < n; ++i)
      if (std::fabs(w[i] - check.singularValues()[i]) > 1e-10 * check.singularValues()[0])
        return state.SkipWithError("singular values differ from Eigen's");
  }
  // Created after the setup and the check, so its scope covers only the timed loop.
  AllocationCounter allocs(state);
  for (auto _ : state) {
    // DoNotOptimize on the returned flag keeps the call, and ClobberMemory forces the writes into
    // u, w and v to count.
    benchmark::DoNotOptimize(a.FactorisationSVD(u, w.data(), v));
    benchmark::ClobberMemory();
  }
}

template <class Svd>
void SvdEigen(State& state, int n) {
  const Eigen::MatrixXd a = ToEigen(n, n, SvdInput(n));
  const unsigned int options = Eigen::ComputeThinU | Eigen::ComputeThinV;
  // Built with the sizes and options so that Eigen allocates its workspaces here rather than
  // inside the timed compute.
  Svd svd(n, n, options);
  AllocationCounter allocs(state);
  for (auto _ : state) {
    svd.compute(a, options);
    benchmark::DoNotOptimize(svd.singularValues().data());
    benchmark::ClobberMemory();
  }
}

// dgesvd overwrites its input, so each call starts from a fresh copy (column-major: the
// transpose of our row-major values, which has the same singular values).
void SvdLapack(State& state, int n, const OrvoBench::LapackImpl& lapack) {
  // Without a loaded library the line reports the loader's error instead of a time.
  if (!lapack.Loaded()) return state.SkipWithError(lapack.error.c_str());
  const auto dgesvd_ = lapack.dgesvd;
  const std::vector<double> values = SvdInput(n);
  std::vector<double> a(values), s(n), u(static_cast<std::size_t>(n) * n),
      vt(static_cast<std::size_t>(n) * n);
  int info = 0, lwork = -1;
  double query = 0.0;
  // lwork = -1 is the LAPACK workspace query: nothing is computed, the optimal size is written
  // into query.
  dgesvd_("S", "S", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, &query, &lwork,
          &info, 1, 1);
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  AllocationCounter allocs(state);
  for (auto _ : state) {
    // Refills the overwritten input on every iteration, so the copy is part of the measured time.
    std::copy(values.begin(), values.end(), a.begin());
    dgesvd_("S", "S", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, work.data(),
            &lwork, &info, 1, 1);
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  // Only the info of the last timed call is checked.
  if (info != 0) state.SkipWithError("dgesvd failed");
}

// --- SVD accuracy ---------------------------------------------------------------------------

// The families of the accuracy lines: square, tall and wide matrices with known singular values
// (graded, clustered, log-random, rank-deficient spectra), from 1e-300 to 1e300.
std::vector<OrvoTestMatrices::KnownSvd> SvdAccuracyFamily() {
  using OrvoTestMatrices::Spectrum;
  struct Shape {
    int m, n;
  };
  // The loops below build 6 shapes x 4 spectra x 2 conditions x 5 scales = 240 matrices, plus 2
  // large graded ones, 242 in all.
  const Shape shapes[] = {{6, 6}, {12, 12}, {30, 20}, {20, 30}, {50, 50}, {100, 100}};
  const Spectrum spectra[] = {Spectrum::kGraded, Spectrum::kClustered, Spectrum::kLogRandom,
                              Spectrum::kRankDeficient};
  const double scales[] = {1e-300, 1e-170, 1.0, 1e160, 1e300};
  // Reseeded on every call, so OursSvdErrors and each LapackSvdErrors call rebuild exactly the
  // same matrices in the same order.
  std::mt19937_64 rng(4711);
  std::vector<OrvoTestMatrices::KnownSvd> family;
  for (const Shape& shape : shapes)
    for (Spectrum spectrum : spectra)
      for (double cond : {1e4, 1e14})
        for (double scale : scales)
          family.push_back(
              OrvoTestMatrices::MakeKnownSvd(shape.m, shape.n, spectrum, cond, scale, rng));
  // Graded spectra long enough to need more than 30 tests for a value.
  for (double cond : {1e8, 1e15})
    family.push_back(OrvoTestMatrices::MakeKnownSvd(200, 200, Spectrum::kGraded, cond, 1.0, rng));
  return family;
}

// The largest backward error and singular-value error over the family (see TestMatrices.h),
// and the calls that reported failure.
struct SvdErrors {
  // Both are maxima over the successful cases; failed calls only count in failures.
  double backward = 0.0, values = 0.0;
  int cases = 0, failures = 0;
};

void Record(SvdErrors& e, const OrvoTestMatrices::KnownSvd& k, const double* u, const double* w,
            const double* v) {
  e.backward =
      std::max(e.backward, OrvoTestMatrices::SvdBackwardError(k.m, k.n, k.a.data(), u, w, v));
  e.values = std::max(e.values, OrvoTestMatrices::SingularValueError(k.s, w, k.n, k.m, k.n));
}

// Computed once, on the first call, and shared by the backward and the values lines of both LAPACK
// variants.
const SvdErrors& OursSvdErrors() {
  static const SvdErrors errors = [] {
    SvdErrors e;
    for (const OrvoTestMatrices::KnownSvd& k : SvdAccuracyFamily()) {
      ++e.cases;
      const OrvoMatrix a(k.m, k.n, k.a.data());
      OrvoMatrix u, v;
      std::vector<double> w(static_cast<std::size_t>(k.n));
      // A non-converging case is counted and left out of the maxima.
      if (!a.FactorisationSVD(u, w.data(), v)) {
        ++e.failures;
        continue;
      }
      Record(e, k, u.GetBuffer(), w.data(), v.GetBuffer());
    }
    return e;
  }();
  return errors;
}

// dgesvd on the same matrices. Our row-major m x n values are, column-major, the n x m A^T =
// U' S V'^T, so A = V' S U'^T: the factors are brought to our shapes (u m x n, w n, v n x n,
// row-major, zero beyond min(m, n)) and measured the same way.
SvdErrors LapackSvdErrors(const OrvoBench::LapackImpl& lapack) {
  SvdErrors e;
  for (const OrvoTestMatrices::KnownSvd& k : SvdAccuracyFamily()) {
    ++e.cases;
    // rows and cols describe the n x m transpose LAPACK sees; p is the number of singular values
    // either way. For a 30 x 20 matrix: rows = 20, cols = 30, p = 20.
    const int rows = k.n, cols = k.m, p = std::min(k.m, k.n);
    std::vector<double> a(k.a), s(static_cast<std::size_t>(p)),
        uu(static_cast<std::size_t>(rows) * p), vt(static_cast<std::size_t>(p) * cols);
    int info = 0, lwork = -1;
    double query = 0.0;
    lapack.dgesvd("S", "S", &rows, &cols, a.data(), &rows, s.data(), uu.data(), &rows, vt.data(),
                  &p, &query, &lwork, &info, 1, 1);
    lwork = static_cast<int>(query);
    // max with 1 keeps the buffer non-empty if the query reports zero.
    std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
    lapack.dgesvd("S", "S", &rows, &cols, a.data(), &rows, s.data(), uu.data(), &rows, vt.data(),
                  &p, work.data(), &lwork, &info, 1, 1);
    if (info != 0) {
      ++e.failures;
      continue;
    }
    std::vector<double> u(static_cast<std::size_t>(k.m) * k.n, 0.0), w(k.n, 0.0),
        v(static_cast<std::size_t>(k.n) * k.n, 0.0);
    // vt is p x m column-major with leading dimension p, so V'(i, l) sits at l + i * p; uu is n x
    // p with leading dimension rows, so U'(j, l) sits at j + l * rows. For a wide 20 x 30 matrix
    // only l < 20 is filled and columns 20..29 of u, and w[20..29], stay zero.
    for (int l = 0; l < p; ++l) {
      w[l] = s[l];
      for (int i = 0; i < k.m; ++i) u[i * k.n + l] = vt[l + i * p];
      for (int j = 0; j < k.n; ++j) v[j * k.n + l] = uu[j + l * rows];
    }
    Record(e, k, u.data(), w.data(), v.data());
  }
  return e;
}

// The OpenBLAS variant is named with the suffix lapack, any other with its side name.
void RegisterSvdAccuracy(const OrvoBench::LapackImpl& lapack) {
  const std::string suffix = lapack.side == "openblas" ? "lapack" : lapack.side;
  // Ours is taken from the cache, while the LAPACK family is rerun on each call, so each of the
  // two lines runs dgesvd over all 242 matrices.
  auto measure = [&lapack](bool backward) {
    OrvoBench::AccuracyResult r;
    const SvdErrors& ours = OursSvdErrors();
    r.cases = ours.cases;
    r.oursFailures = ours.failures;
    r.ours = backward ? ours.backward : ours.values;
    r.referenceUsed = lapack.label + " dgesvd";
    // When the library is missing, referenceUsed is replaced by the loader's error and the
    // reference figure is NaN.
    if (!lapack.Loaded()) {
      r.reference = NAN;
      r.referenceUsed = lapack.error;
      return r;
    }
    const SvdErrors theirs = LapackSvdErrors(lapack);
    r.referenceFailures = theirs.failures;
    r.reference = backward ? theirs.backward : theirs.values;
    return r;
  };
  OrvoBench::AddAccuracy("svd_backward_" + suffix,
                         "largest ‖A − U·diag(w)·Vᵀ‖₁ / (max(m,n)·ε·‖A‖₁) over the SVD families, "
                         "vs dgesvd's",
                         3.0, [measure] { return measure(true); });
  OrvoBench::AddAccuracy("svd_values_" + suffix,
                         "largest |w − s| / (max(m,n)·ε·s₁) against the known values, vs dgesvd's",
                         3.0, [measure] { return measure(false); });
}

// --- QR pseudo-inverse ----------------------------------------------------------------------

constexpr int kQrSize = 50;

void QrOurs(State& state) {
  const int n = kQrSize;
  const std::vector<double> values = Uniform(n, n, 7u);
  const OrvoMatrix a(n, n, values.data());
  OrvoMatrix x;
  // The timed loop runs only after InverseQR succeeds and its result matches Eigen's to a mixed
  // bound, 1e-8 absolute near zero and 1e-8 relative for large entries.
  if (!a.InverseQR(x)) return state.SkipWithError("InverseQR failed");
  const Eigen::MatrixXd check =
      ToEigen(n, n, values).householderQr().solve(Eigen::MatrixXd::Identity(n, n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (std::fabs(x(i, j) - check(i, j)) > 1e-8 * (1.0 + std::fabs(check(i, j))))
        return state.SkipWithError("inverse differs from Eigen's");
  AllocationCounter allocs(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.InverseQR(x));
    benchmark::ClobberMemory();
  }
}

void QrEigen(State& state) {
  const int n = kQrSize;
  const Eigen::MatrixXd a = ToEigen(n, n, Uniform(n, n, 7u));
  const Eigen::MatrixXd identity = Eigen::MatrixXd::Identity(n, n);
  // Constructing with the sizes preallocates the factorisation storage outside the loop; x is
  // sized here too.
  Eigen::HouseholderQR<Eigen::MatrixXd> qr(n, n);
  Eigen::MatrixXd x(n, n);
  AllocationCounter allocs(state);
  for (auto _ : state) {
    qr.compute(a);
    x = qr.solve(identity);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
}

// --- Gauss-Jordan with kernel ---------------------------------------------------------------

struct GaussJordanCase {
  // Matrix order; the matrices are square.
  int n;
  double density;
  // Number of independent rows; n - rank rows are sums of earlier rows.
  int rank;
};

struct GaussJordanData {
  std::vector<double> a, b;
};

// The matrix seed depends on n, while x0 always comes from seed 5, so every case of the same n
// shares x0.
GaussJordanData MakeGaussJordan(const GaussJordanCase& c) {
  GaussJordanData d;
  d.a = GaussJordanMatrix(c.n, c.density, c.rank, 1000u + c.n);
  std::mt19937_64 rng(5u);
  std::normal_distribution<double> normal;
  std::vector<double> x0(c.n);
  for (double& v : x0) v = normal(rng);
  d.b = Product(c.n, d.a, x0);  // consistent, so both solvers reach a zero residual
  return d;
}

void GaussJordanOurs(State& state, GaussJordanCase c) {
  const GaussJordanData d = MakeGaussJordan(c);
  OrvoMatrix a(c.n, c.n, d.a.data());
  std::vector<double> x(c.n);
  OrvoMatrix kernel;
  // Same call as in the timed loop; the kernel is checked for n - rank rows and the solution for a
  // residual under 1e-8 before timing.
  a.SolveGaussJordan(kLevel, d.b.data(), x.data(), 0, &kernel, nullptr, kGaussJordanTolerance);
  if (kernel.GetNbOfRow() != c.n - c.rank) return state.SkipWithError("wrong kernel dimension");
  if (Residual(c.n, d.a, x.data(), d.b) > 1e-8) return state.SkipWithError("large residual");
  AllocationCounter allocs(state);
  for (auto _ : state) {
    a.SolveGaussJordan(kLevel, d.b.data(), x.data(), 0, &kernel, nullptr, kGaussJordanTolerance);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
}

void GaussJordanEigen(State& state, GaussJordanCase c) {
  const GaussJordanData d = MakeGaussJordan(c);
  // A threshold of 0.0 leaves Eigen's default rank threshold in place.
  OrvoBench::FullPivLuSolve(state, c.n, c.n, d.a.data(), d.b.data(), c.n - c.rank, 0.0);
}

// The sparse solver itself, serial or on two threads, on a fresh copy each time (it works in
// place).
void GaussJordanSparse(State& state, int n, bool parallel) {
  // Density 1 and rank n give a dense, full-rank matrix, so an empty kernel is expected.
  const GaussJordanData d = MakeGaussJordan({n, 1.0, n});
  const OrvoSparseMatrix original(n, n, d.a.data());
  OrvoSparseMatrix work;
  std::vector<double> x(n);
  OrvoMatrix kernel;
  // The solver works in place, so the check runs on a copy and original stays intact for the loop.
  work = original;
  if (parallel)
    work.ParallelSolveGaussJordan(kLevel, d.b.data(), x.data(), &kernel, kGaussJordanTolerance);
  else
    work.SolveGaussJordan(kLevel, d.b.data(), x.data(), &kernel, kGaussJordanTolerance);
  if (kernel.GetNbOfRow() != 0) return state.SkipWithError("wrong kernel dimension");
  if (Residual(n, d.a, x.data(), d.b) > 1e-8) return state.SkipWithError("large residual");
  AllocationCounter allocs(state);
  for (auto _ : state) {
    // The copy is inside the timed loop, so each measured time includes restoring the matrix.
    work = original;
    if (parallel)
      work.ParallelSolveGaussJordan(kLevel, d.b.data(), x.data(), &kernel, kGaussJordanTolerance);
    else
      work.SolveGaussJordan(kLevel, d.b.data(), x.data(), &kernel, kGaussJordanTolerance);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
}

// --- Simplex --------------------------------------------------------------------------------

// max c.x subject to A x = b, x >= 0, A dense with positive entries (so the polytope is bounded),
// and a basic feasible start on the first m variables.
struct LinearProgram {
  // a is m x n row-major; start is non-zero only on its first m entries.
  std::vector<double> a, b, c, start;
};

const std::vector<LinearProgram>& LinearPrograms() {
  static const std::vector<LinearProgram> problems = [] {
    const int m = kSimplexRows, n = kSimplexColumns;
    std::mt19937_64 rng(17u);
    // Strictly positive entries in a, basic values in [0.5, 1.5) and costs in [-1, 1), so the
    // start point is strictly positive on its basis.
    std::uniform_real_distribution<double> entry(0.1, 1.0), basic(0.5, 1.5), cost(-1.0, 1.0);
    std::vector<LinearProgram> all(kSimplexProblems);
    for (LinearProgram& lp : all) {
      lp.a.resize(static_cast<std::size_t>(m) * n);
      for (double& v : lp.a) v = entry(rng);
      lp.start.assign(n, 0.0);
      for (int j = 0; j < m; ++j) lp.start[j] = basic(rng);
      lp.b.assign(m, 0.0);
      // Only the first m columns contribute, since the rest of start is zero; this makes start
      // feasible by construction.
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) lp.b[i] += lp.a[i * n + j] * lp.start[j];
      lp.c.resize(n);
      for (double& v : lp.c) v = cost(rng);
    }
    return all;
  }();
  return problems;
}

// Owns one glp_prob for its whole lifetime; copying is deleted so the destructor frees it exactly
// once.
class Glpk {
 public:
  explicit Glpk(const LinearProgram& lp) : lp_(glp_create_prob()) {
    const int m = kSimplexRows, n = kSimplexColumns;
    glp_set_obj_dir(lp_, GLP_MAX);
    glp_add_rows(lp_, m);
    // GLPK indexes rows and columns from 1; GLP_FX with equal bounds turns each row into an
    // equality.
    for (int i = 0; i < m; ++i) glp_set_row_bnds(lp_, i + 1, GLP_FX, lp.b[i], lp.b[i]);
    glp_add_cols(lp_, n);
    for (int j = 0; j < n; ++j) {
      // GLP_LO with a lower bound of 0 gives x >= 0; the upper bound is ignored for this type.
      glp_set_col_bnds(lp_, j + 1, GLP_LO, 0.0, 0.0);
      glp_set_obj_coef(lp_, j + 1, lp.c[j]);
    }
    // glp_load_matrix reads its triplets from index 1, so each array starts with one unused
    // element.
    std::vector<int> ia(1), ja(1);
    std::vector<double> ar(1);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        ia.push_back(i + 1);
        ja.push_back(j + 1);
        ar.push_back(lp.a[i * n + j]);
      }
    // Every entry of the dense matrix is loaded, m * n = 800 triplets.
    glp_load_matrix(lp_, m * n, ia.data(), ja.data(), ar.data());
    glp_init_smcp(&parameters_);
    parameters_.msg_lev = GLP_MSG_OFF;
    // With presolve off, glp_simplex starts from the basis that Solve sets instead of discarding
    // it.
    parameters_.presolve = GLP_OFF;
  }
  ~Glpk() { glp_delete_prob(lp_); }
  Glpk(const Glpk&) = delete;
  Glpk& operator=(const Glpk&) = delete;

  // From the start basis (the first m columns basic, the equality rows fixed).
  double Solve() {
    // Resets the basis on every call: the 20 fixed rows non-basic and the first 20 columns basic,
    // so each run repeats the same pivots instead of restarting at the last optimum.
    for (int i = 1; i <= kSimplexRows; ++i) glp_set_row_stat(lp_, i, GLP_NS);
    for (int j = 1; j <= kSimplexColumns; ++j)
      glp_set_col_stat(lp_, j, j <= kSimplexRows ? GLP_BS : GLP_NL);
    // Any failure or non-optimal status gives NaN, which the comparison in SimplexOurs treats as a
    // mismatch.
    if (glp_simplex(lp_, &parameters_) != 0 || glp_get_status(lp_) != GLP_OPT) return NAN;
    return glp_get_obj_val(lp_);
  }

 private:
  glp_prob* lp_;
  glp_smcp parameters_;
};

// Converts one program into Orvo objects once, outside the timed loop; x is the working point.
struct OursProgram {
  OrvoMatrix a;
  OrvoVector b, c, start, x;
  explicit OursProgram(const LinearProgram& lp)
      : a(kSimplexRows, kSimplexColumns, lp.a.data()),
        b(kSimplexRows, lp.b.data()),
        c(kSimplexColumns, lp.c.data()),
        start(kSimplexColumns, lp.start.data()),
        x(kSimplexColumns, lp.start.data()) {}
  double Solve() {
    // Restores the start point before each solve, since the result is read back from x.
    x = start.GetBuffer();
    if (!a.SimplexMaximisation(x, c, b, OrvodoubleMax, kSimplexTolerance)) return NAN;
    // The objective at the returned point, compared against GLPK's optimum.
    return c * x;
  }
};

void SimplexOurs(State& state) {
  std::vector<OursProgram> problems;
  for (const LinearProgram& lp : LinearPrograms()) problems.emplace_back(lp);
  for (std::size_t k = 0; k < problems.size(); ++k) {
    Glpk reference(LinearPrograms()[k]);
    const double ours = problems[k].Solve(), theirs = reference.Solve();
    // Written negated so that a NaN on either side also counts as a disagreement.
    if (!(std::fabs(ours - theirs) <= 1e-8 * (1.0 + std::fabs(theirs))))
      return state.SkipWithError("optimum differs from GLPK's");
  }
  std::size_t k = 0;
  AllocationCounter allocs(state);
  // One problem per iteration, cycling k modulo 8, so the time is an average over the eight
  // programs.
  for (auto _ : state) benchmark::DoNotOptimize(problems[k++ % problems.size()].Solve());
}

void SimplexGlpk(State& state) {
  std::vector<Glpk*> problems;
  for (const LinearProgram& lp : LinearPrograms()) problems.push_back(new Glpk(lp));
  std::size_t k = 0;
  {
    AllocationCounter allocs(state);
    for (auto _ : state) benchmark::DoNotOptimize(problems[k++ % problems.size()]->Solve());
  }
  for (Glpk* p : problems) delete p;
}

template <class F>
void RegisterTimed(const std::string& name, F f, benchmark::TimeUnit unit) {
  OrvoBench::Register(name, f)->Unit(unit);
}

}  // namespace

// The first compute exists only to check the kernel dimension; each timed iteration then
// factorises, solves and extracts the kernel again.
void OrvoBench::FullPivLuSolve(State& state, int m, int n, const double* values, const double* rhs,
                               int kernelDimension, double threshold) {
  const Eigen::MatrixXd a = Eigen::Map<const RowMajor>(values, m, n);
  const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(rhs, m);
  Eigen::FullPivLU<Eigen::MatrixXd> lu(m, n);
  // Only a positive threshold overrides Eigen's default.
  if (threshold > 0.0) lu.setThreshold(threshold);
  Eigen::VectorXd x(n);
  Eigen::MatrixXd kernel;
  lu.compute(a);
  if (lu.dimensionOfKernel() != kernelDimension)
    return state.SkipWithError(
        ("kernel dimension " + std::to_string(lu.dimensionOfKernel())).c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    lu.compute(a);
    x = lu.solve(b);
    kernel = lu.kernel();
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(kernel.data());
    benchmark::ClobberMemory();
  }
}

void OrvoBench::RegisterMatrixBenchmarks() {
  for (int n : {6, 12, 25, 50, 100, 200, 400}) {
    const std::string p = "svd_" + std::to_string(n) + "/";
    // Sizes under 50 are reported in nanoseconds, the others in microseconds.
    const benchmark::TimeUnit unit = n < 50 ? benchmark::kNanosecond : benchmark::kMicrosecond;
    RegisterTimed(
        p + "ours", [n](State& s) { SvdOurs(s, n); }, unit);
    for (const OrvoBench::LapackImpl* lapack :
         {&OrvoBench::OpenBlasLapack(), &OrvoBench::ReferenceLapack()})
      RegisterTimed(
          p + lapack->side, [n, lapack](State& s) { SvdLapack(s, n, *lapack); }, unit);
    // Jacobi only up to 50 and divide-and-conquer from 25, so sizes 25 and 50 time both Eigen
    // SVDs.
    if (n <= 50)
      RegisterTimed(
          p + "eigen_jacobi", [n](State& s) { SvdEigen<Eigen::JacobiSVD<Eigen::MatrixXd>>(s, n); },
          unit);
    if (n >= 25)
      RegisterTimed(
          p + "eigen_bdc", [n](State& s) { SvdEigen<Eigen::BDCSVD<Eigen::MatrixXd>>(s, n); }, unit);
  }
  // Each LAPACK variant gets its own pair of accuracy lines.
  RegisterSvdAccuracy(OrvoBench::OpenBlasLapack());
  RegisterSvdAccuracy(OrvoBench::ReferenceLapack());

  RegisterTimed("qr_inverse_50/ours", QrOurs, benchmark::kMicrosecond);
  RegisterTimed("qr_inverse_50/eigen", QrEigen, benchmark::kMicrosecond);

  // Both 300 x 300 cases have rank 280; one at 5% density, one fully dense.
  const GaussJordanCase sparse5{300, 0.05, kGaussJordanRank}, dense{300, 1.0, kGaussJordanRank};
  RegisterTimed(
      "gj_300_sparse5/ours", [=](State& s) { GaussJordanOurs(s, sparse5); },
      benchmark::kMicrosecond);
  RegisterTimed(
      "gj_300_sparse5/eigen", [=](State& s) { GaussJordanEigen(s, sparse5); },
      benchmark::kMicrosecond);
  RegisterTimed(
      "gj_300_dense/ours", [=](State& s) { GaussJordanOurs(s, dense); }, benchmark::kMicrosecond);
  RegisterTimed(
      "gj_300_dense/eigen", [=](State& s) { GaussJordanEigen(s, dense); }, benchmark::kMicrosecond);

  // The plot's series (elapsed time: the two-thread solve is measured on the clock).
  for (int n : {50, 100, 200, 300, 600}) {
    // These series use wall-clock time so that the two-thread solve is measured by elapsed time
    // rather than summed CPU time.
    const std::string p = "gj_dense_" + std::to_string(n) + "/";
    OrvoBench::Register(p + "ours", [n](State& s) { GaussJordanSparse(s, n, false); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    OrvoBench::Register(p + "ours_2threads", [n](State& s) { GaussJordanSparse(s, n, true); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    OrvoBench::Register(p + "eigen",
                        [n](State& s) {
                          // Full-rank dense input, so FullPivLuSolve expects an empty kernel.
                          GaussJordanEigen(s, {n, 1.0, n});
                        })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  }

  RegisterTimed("simplex_small/ours", SimplexOurs, benchmark::kMicrosecond);
  RegisterTimed("simplex_small/glpk", SimplexGlpk, benchmark::kMicrosecond);
}

std::string OrvoBench::MatrixReferenceVersions() {
  // snprintf truncates rather than overruns if the version text exceeds the 96-character buffer.
  char text[96];
  std::snprintf(text, sizeof text, "Eigen %d.%d.%d, GLPK %s", EIGEN_WORLD_VERSION,
                EIGEN_MAJOR_VERSION, EIGEN_MINOR_VERSION, glp_version());
  return std::string(text) + "; openblas: " + OrvoBench::OpenBlasLapack().label +
         "; reflapack: " + OrvoBench::ReferenceLapack().label;
}
