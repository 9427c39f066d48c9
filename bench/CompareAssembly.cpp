// Assembly Jacobians: the systems a constraint solver factors. Rigid bodies (6 unknowns each:
// translation, then rotation) stand in a grid; neighbours are held by ball joints (3 rows per
// joint: +I and -[ra]x on one body, -I and +[rb]x on the other, ra and rb the arms from the
// bodies' centres to the joint point, which lies a few units around the middle of the pair);
// body 0 is fixed (6 rows); and a chain of bodies held at one common point closes into a loop,
// which makes 3 rows redundant. Solved with right-hand side and kernel by
//   ours             OrvoSparseMatrix::SolveGaussJordan (a fresh copy each time: it works in place)
//   ours_2threads    OrvoSparseMatrix::ParallelSolveGaussJordan
//   eigen_sparseqr   Eigen SparseQR with COLAMD ordering, x and the kernel from R
//   suitesparse      SuiteSparseQR (multifrontal, fill-reducing ordering), x and kernel from R
//   eigen_fullpivlu  Eigen FullPivLU on the dense matrix, where it takes less than a second
// Before timing, each side's x must solve the system and its kernel must have the dimension
// n - rank and be annihilated by A; otherwise the benchmark reports an error.
//
// Also the two-thread solve against the serial one from the smallest dense size the dense
// entry hands to two threads (m n >= 100 000) up.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseQR>
#include <SuiteSparseQR_C.h>
#undef Complex  // a macro of the header above
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "BenchAllocations.h"
#include "Compare.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"
#include "../tests/support/TestMatrices.h"

namespace {

using benchmark::State;
using OrvoBench::AllocationCounter;
using SparseColumns = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;

// The pivot rules of the current ORV level (at the level gate: row searches finish their row).
constexpr unsigned int kLevel = 0x02C00000u;
constexpr double kTolerance = 1e-9;
constexpr double kResidualBound = 1e-8;
// The QRs' rank threshold on remaining column norms (entries are of order 1).
constexpr double kSparseQrThreshold = 1e-7;
constexpr int kLoopBodies = 4;
constexpr double kSpacing = 2.0;  // between neighbouring bodies
constexpr double kSpread = 1.5;   // joint points lie within this of the middle of a pair

struct AssemblyCase {
  int width, height;
  int Bodies() const { return width * height; }
};

const AssemblyCase kAssemblies[] = {{10, 10}, {10, 20}, {20, 20}};

struct Assembly {
  int m = 0, n = 0;
  std::vector<double> a;  // row-major m x n
  std::vector<double> b;  // A x0 for a random x0: consistent
  std::vector<Eigen::Triplet<double, int>> triplets;
};

Assembly MakeAssembly(const AssemblyCase& c) {
  const int bodies = c.Bodies();
  std::mt19937_64 rng(7000u + bodies);
  std::uniform_real_distribution<double> spread(-kSpread, kSpread);
  std::vector<std::array<double, 3>> centre(bodies);
  for (int k = 0; k < bodies; ++k)
    centre[k] = {kSpacing * (k % c.width), kSpacing * (k / c.width), 0.0};

  struct Joint {
    int a, b;
    std::array<double, 3> p;
  };
  std::vector<Joint> joints;
  auto around = [&](const std::array<double, 3>& q) {
    return std::array<double, 3>{q[0] + spread(rng), q[1] + spread(rng), q[2] + spread(rng)};
  };
  auto middle = [&](int a, int b) {
    return std::array<double, 3>{0.5 * (centre[a][0] + centre[b][0]),
                                 0.5 * (centre[a][1] + centre[b][1]),
                                 0.5 * (centre[a][2] + centre[b][2])};
  };
  for (int k = 0; k < bodies; ++k) {
    const int x = k % c.width, y = k / c.width;
    if (x + 1 < c.width) joints.push_back({k, k + 1, around(middle(k, k + 1))});
    if (y + 1 < c.height) joints.push_back({k, k + c.width, around(middle(k, k + c.width))});
  }
  // The loop: bodies along the diagonal, all held at one point, the last one back to the first.
  std::array<double, 3> common = around(middle(0, (kLoopBodies - 1) * (c.width + 1)));
  for (int t = 0; t < kLoopBodies; ++t)
    joints.push_back({t * (c.width + 1), ((t + 1) % kLoopBodies) * (c.width + 1), common});

  Assembly s;
  s.n = 6 * bodies;
  s.m = 6 + 3 * static_cast<int>(joints.size());
  s.a.assign(static_cast<std::size_t>(s.m) * s.n, 0.0);
  auto set = [&](int i, int j, double v) {
    if (v == 0.0) return;
    s.a[static_cast<std::size_t>(i) * s.n + j] = v;
    s.triplets.emplace_back(i, j, v);
  };
  for (int d = 0; d < 6; ++d) set(d, d, 1.0);
  int row = 6;
  for (const Joint& j : joints) {
    for (int side = 0; side < 2; ++side) {
      const int body = side == 0 ? j.a : j.b;
      const double sign = side == 0 ? 1.0 : -1.0;
      const double r[3] = {j.p[0] - centre[body][0], j.p[1] - centre[body][1],
                           j.p[2] - centre[body][2]};
      // Rows of sign (I, -[r]x): the velocity of the joint point on this body.
      const double cross[3][3] = {{0.0, r[2], -r[1]}, {-r[2], 0.0, r[0]}, {r[1], -r[0], 0.0}};
      for (int d = 0; d < 3; ++d) {
        set(row + d, 6 * body + d, sign);
        for (int e = 0; e < 3; ++e) set(row + d, 6 * body + 3 + e, sign * cross[d][e]);
      }
    }
    row += 3;
  }
  std::normal_distribution<double> normal;
  std::vector<double> x0(s.n);
  for (double& v : x0) v = normal(rng);
  s.b.assign(s.m, 0.0);
  for (int i = 0; i < s.m; ++i)
    for (int k = 0; k < s.n; ++k) s.b[i] += s.a[static_cast<std::size_t>(i) * s.n + k] * x0[k];
  return s;
}

const Assembly& AssemblyOf(const AssemblyCase& c) {
  static std::vector<Assembly> made(std::size(kAssemblies));
  for (std::size_t k = 0; k < std::size(kAssemblies); ++k)
    if (kAssemblies[k].width == c.width && kAssemblies[k].height == c.height) {
      if (made[k].m == 0) made[k] = MakeAssembly(c);
      return made[k];
    }
  static Assembly none;
  return none;
}

// Largest |A v - rhs| (rhs null: A v) relative to 1 + max |A| (1 + max |v|).
double Residual(const Assembly& s, const double* v, const double* rhs) {
  double worst = 0.0, amax = 0.0, vmax = 0.0;
  for (int k = 0; k < s.n; ++k) vmax = std::max(vmax, std::fabs(v[k]));
  for (int i = 0; i < s.m; ++i) {
    double sum = rhs ? -rhs[i] : 0.0;
    for (int k = 0; k < s.n; ++k) {
      const double aik = s.a[static_cast<std::size_t>(i) * s.n + k];
      sum += aik * v[k];
      amax = std::max(amax, std::fabs(aik));
    }
    worst = std::max(worst, std::fabs(sum));
  }
  return worst / (1.0 + amax * (1.0 + vmax));
}

// x solves the system and the rows of the kernel (row-major, `rows` x n) are annihilated by A;
// empty when so, else what is wrong.
std::string Check(const Assembly& s, const double* x, const double* kernel, int rows,
                  int expectedRows) {
  if (rows != expectedRows)
    return "kernel dimension " + std::to_string(rows) + ", not " + std::to_string(expectedRows);
  if (Residual(s, x, s.b.data()) > kResidualBound) return "large residual";
  for (int t = 0; t < rows; ++t)
    if (Residual(s, kernel + static_cast<std::size_t>(t) * s.n, nullptr) > kResidualBound)
      return "kernel row not annihilated";
  return {};
}

// The kernel dimension every side must find: the loop makes 3 of the rows redundant, the others
// are independent (dense FullPivLU agrees where it runs).
int KernelDimension(const AssemblyCase& c) {
  const Assembly& s = AssemblyOf(c);
  return s.n - (s.m - 3);
}

// --- Ours ---------------------------------------------------------------------------------------

void AssemblyOurs(State& state, AssemblyCase c, bool parallel) {
  const Assembly& s = AssemblyOf(c);
  OrvoSparseMatrix work(s.m, s.n, s.a.data());
  std::vector<double> x(s.n);
  OrvoMatrix kernel;
  auto solve = [&] {
    work = s.a.data();  // values in place, flags from them
    if (parallel)
      work.ParallelSolveGaussJordan(kLevel, s.b.data(), x.data(), &kernel, kTolerance);
    else
      work.SolveGaussJordan(kLevel, s.b.data(), x.data(), &kernel, kTolerance);
  };
  solve();
  const std::string e =
      Check(s, x.data(), kernel.GetBuffer(), kernel.GetNbOfRow(), KernelDimension(c));
  if (!e.empty()) return state.SkipWithError(e.c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    solve();
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
}

// --- Eigen SparseQR ---------------------------------------------------------------------------

// The QRs factor A' (tall), whose dependent columns are the redundant rows of A, which their
// rank detection (a column whose remaining norm falls below the threshold is dropped) then finds
// reliably; on A itself (wide) it misses some. With A' P = Q R, R = [R11 R12; 0 0], R11 r x r:
// x = Q [R11' \ (P' b)(1:r); 0] (the least-norm solution), kernel = Q [0; I] (n - r columns).
void AssemblyEigenSparseQr(State& state, AssemblyCase c) {
  const Assembly& s = AssemblyOf(c);
  SparseColumns a(s.m, s.n);
  a.setFromTriplets(s.triplets.begin(), s.triplets.end());
  SparseColumns at = a.transpose();
  at.makeCompressed();
  const Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(s.b.data(), s.m);
  Eigen::SparseQR<SparseColumns, Eigen::COLAMDOrdering<int>> qr;
  qr.setPivotThreshold(kSparseQrThreshold);
  Eigen::VectorXd x(s.n), z(s.n);
  Eigen::MatrixXd kernel, unit;  // n x (n - r): one kernel vector per column
  auto solve = [&] {
    qr.compute(at);
    const int r = static_cast<int>(qr.rank());
    const Eigen::VectorXd pb = qr.colsPermutation().transpose() * b;
    z.setZero();
    z.head(r) = SparseColumns(qr.matrixR().topLeftCorner(r, r).transpose())
                    .triangularView<Eigen::Lower>()
                    .solve(pb.head(r));
    x = qr.matrixQ() * z;
    unit.setZero(s.n, s.n - r);
    unit.bottomRows(s.n - r).setIdentity();
    kernel = qr.matrixQ() * unit;
  };
  solve();
  const Eigen::MatrixXd rowsOfKernel = kernel.transpose();
  std::vector<double> flat(rowsOfKernel.size());
  for (int t = 0; t < rowsOfKernel.rows(); ++t)
    for (int k = 0; k < s.n; ++k) flat[static_cast<std::size_t>(t) * s.n + k] = rowsOfKernel(t, k);
  const std::string e =
      Check(s, x.data(), flat.data(), static_cast<int>(kernel.cols()), KernelDimension(c));
  if (!e.empty()) return state.SkipWithError(e.c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    solve();
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(kernel.data());
    benchmark::ClobberMemory();
  }
}

// --- SuiteSparseQR ------------------------------------------------------------------------------

// SuiteSparseQR runs on whatever "libblas.so.3" the system selects, while the SVD comparisons
// load OpenBLAS and the reference BLAS by path; loading it into a link namespace of its own
// keeps the two from binding to each other's BLAS. It gets one BLAS thread, like every reference.
struct SuiteSparseLibrary {
  decltype(&cholmod_l_start) start = nullptr;
  decltype(&cholmod_l_finish) finish = nullptr;
  decltype(&cholmod_l_allocate_triplet) allocateTriplet = nullptr;
  decltype(&cholmod_l_free_triplet) freeTriplet = nullptr;
  decltype(&cholmod_l_triplet_to_sparse) tripletToSparse = nullptr;
  decltype(&cholmod_l_free_sparse) freeSparse = nullptr;
  decltype(&cholmod_l_allocate_dense) allocateDense = nullptr;
  decltype(&cholmod_l_free_dense) freeDense = nullptr;
  decltype(&cholmod_l_free) free = nullptr;
  decltype(&SuiteSparseQR_C_factorize) factorize = nullptr;
  decltype(&SuiteSparseQR_C_solve) solve = nullptr;
  decltype(&SuiteSparseQR_C_qmult) qmult = nullptr;
  decltype(&SuiteSparseQR_C_free) freeQr = nullptr;
  decltype(&cholmod_l_transpose) transpose = nullptr;
  std::string error;
};

const SuiteSparseLibrary& SuiteSparse() {
  static const SuiteSparseLibrary library = [] {
    SuiteSparseLibrary l;
    setenv("OPENBLAS_NUM_THREADS", "1", 0);
    void* h = dlmopen(LM_ID_NEWLM, "libspqr.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      l.error = dlerror();
      return l;
    }
    auto get = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(h, name));
      if (!f && l.error.empty()) l.error = std::string("missing ") + name;
    };
    get(l.start, "cholmod_l_start");
    get(l.finish, "cholmod_l_finish");
    get(l.allocateTriplet, "cholmod_l_allocate_triplet");
    get(l.freeTriplet, "cholmod_l_free_triplet");
    get(l.tripletToSparse, "cholmod_l_triplet_to_sparse");
    get(l.freeSparse, "cholmod_l_free_sparse");
    get(l.allocateDense, "cholmod_l_allocate_dense");
    get(l.freeDense, "cholmod_l_free_dense");
    get(l.free, "cholmod_l_free");
    get(l.factorize, "SuiteSparseQR_C_factorize");
    get(l.solve, "SuiteSparseQR_C_solve");
    get(l.qmult, "SuiteSparseQR_C_qmult");
    get(l.freeQr, "SuiteSparseQR_C_free");
    get(l.transpose, "cholmod_l_transpose");
    return l;
  }();
  return library;
}

// As for SparseQR: A' = Q R with the fill-reducing ordering, x = Q [R' \ (E' b); 0] and the
// kernel Q [0; I], Q applied in its Householder form.
class SuiteSparseSolver {
 public:
  explicit SuiteSparseSolver(const Assembly& s) : s_(s), l_(SuiteSparse()) {
    l_.start(&cc_);
    cholmod_triplet* t = l_.allocateTriplet(s.m, s.n, s.triplets.size(), 0, CHOLMOD_REAL, &cc_);
    auto* ti = static_cast<SuiteSparse_long*>(t->i);
    auto* tj = static_cast<SuiteSparse_long*>(t->j);
    auto* tx = static_cast<double*>(t->x);
    for (std::size_t k = 0; k < s.triplets.size(); ++k) {
      ti[k] = s.triplets[k].row();
      tj[k] = s.triplets[k].col();
      tx[k] = s.triplets[k].value();
    }
    t->nnz = s.triplets.size();
    cholmod_sparse* a = l_.tripletToSparse(t, t->nnz, &cc_);
    l_.freeTriplet(&t, &cc_);
    at_ = l_.transpose(a, 1, &cc_);
    l_.freeSparse(&a, &cc_);
    b_ = l_.allocateDense(s.m, 1, s.m, CHOLMOD_REAL, &cc_);
    std::copy(s.b.begin(), s.b.end(), static_cast<double*>(b_->x));
  }
  ~SuiteSparseSolver() {
    l_.freeSparse(&at_, &cc_);
    l_.freeDense(&b_, &cc_);
    l_.finish(&cc_);
  }
  SuiteSparseSolver(const SuiteSparseSolver&) = delete;
  SuiteSparseSolver& operator=(const SuiteSparseSolver&) = delete;

  // Fills x (n) and kernel (row-major, rows x n); returns the number of kernel rows, or -1.
  int Solve(std::vector<double>& x, std::vector<double>& kernel) {
    const int n = s_.n;
    SuiteSparseQR_C_factorization* qr =
        l_.factorize(SPQR_ORDERING_DEFAULT, kSparseQrThreshold, at_, &cc_);
    if (!qr) return -1;
    const int r = static_cast<int>(cc_.SPQR_istat[4]);
    cholmod_dense* z = l_.solve(SPQR_RTX_EQUALS_ETB, qr, b_, &cc_);
    cholmod_dense* xq = z ? l_.qmult(SPQR_QX, qr, z, &cc_) : nullptr;
    cholmod_dense* unit = l_.allocateDense(n, n - r, n, CHOLMOD_REAL, &cc_);
    auto* u = static_cast<double*>(unit->x);
    std::fill(u, u + static_cast<std::size_t>(n) * (n - r), 0.0);
    for (int f = 0; f < n - r; ++f) u[static_cast<std::size_t>(f) * n + r + f] = 1.0;
    cholmod_dense* k = l_.qmult(SPQR_QX, qr, unit, &cc_);
    int rows = -1;
    if (xq && k) {
      const auto* xv = static_cast<const double*>(xq->x);
      x.assign(xv, xv + n);
      kernel.assign(static_cast<std::size_t>(n - r) * n, 0.0);
      const auto* kv = static_cast<const double*>(k->x);  // column-major n x (n - r)
      for (int f = 0; f < n - r; ++f)
        std::copy(kv + static_cast<std::size_t>(f) * n, kv + static_cast<std::size_t>(f + 1) * n,
                  kernel.begin() + static_cast<std::ptrdiff_t>(f) * n);
      rows = n - r;
    }
    l_.freeDense(&z, &cc_);
    l_.freeDense(&xq, &cc_);
    l_.freeDense(&unit, &cc_);
    l_.freeDense(&k, &cc_);
    l_.freeQr(&qr, &cc_);
    return rows;
  }

 private:
  const Assembly& s_;
  const SuiteSparseLibrary& l_;
  cholmod_common cc_;
  cholmod_sparse* at_ = nullptr;
  cholmod_dense* b_ = nullptr;
};

void AssemblySuiteSparse(State& state, AssemblyCase c) {
  const Assembly& s = AssemblyOf(c);
  if (!SuiteSparse().error.empty()) return state.SkipWithError(SuiteSparse().error.c_str());
  SuiteSparseSolver solver(s);
  std::vector<double> x, kernel;
  const int rows = solver.Solve(x, kernel);
  if (rows < 0) return state.SkipWithError("SuiteSparseQR failed");
  const std::string e = Check(s, x.data(), kernel.data(), rows, KernelDimension(c));
  if (!e.empty()) return state.SkipWithError(e.c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    solver.Solve(x, kernel);
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(kernel.data());
    benchmark::ClobberMemory();
  }
}

// --- Eigen FullPivLU (dense) --------------------------------------------------------------------

void AssemblyFullPivLu(State& state, AssemblyCase c) {
  const Assembly& s = AssemblyOf(c);
  OrvoBench::FullPivLuSolve(state, s.m, s.n, s.a.data(), s.b.data(), KernelDimension(c),
                            kTolerance);
}

// --- Two threads at the dense sizes the dense entry hands to them ------------------------------

void DenseTwoThreads(State& state, int n, bool parallel) {
  std::mt19937_64 rng(9000u + n);
  const std::vector<double> a = OrvoTestMatrices::RandomValues(rng, n, n);
  const std::vector<double> b = OrvoTestMatrices::RandomValues(rng, n, 1);
  const OrvoSparseMatrix original(n, n, a.data());
  OrvoSparseMatrix work;
  std::vector<double> x(n);
  OrvoMatrix kernel;
  for (auto _ : state) {
    work = original;
    if (parallel)
      work.ParallelSolveGaussJordan(kLevel, b.data(), x.data(), &kernel, kTolerance);
    else
      work.SolveGaussJordan(kLevel, b.data(), x.data(), &kernel, kTolerance);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
}

std::string Size(const AssemblyCase& c) {
  return std::to_string(c.Bodies());
}

}  // namespace

void OrvoBench::RegisterAssemblyBenchmarks() {
  for (const AssemblyCase& c : kAssemblies) {
    const std::string p = "gj_assembly_" + Size(c) + "/";
    // Elapsed time is recorded next to CPU time for every side; the two-thread comparison
    // uses it.
    Register(p + "ours", [c](State& s) { AssemblyOurs(s, c, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    Register(p + "ours_2threads", [c](State& s) { AssemblyOurs(s, c, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    Register(p + "eigen_sparseqr", [c](State& s) {
      AssemblyEigenSparseQr(s, c);
    })->Unit(benchmark::kMillisecond);
    Register(p + "suitesparse", [c](State& s) { AssemblySuiteSparse(s, c); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (c.Bodies() <= 200)
      Register(p + "eigen_fullpivlu", [c](State& s) {
        AssemblyFullPivLu(s, c);
      })->Unit(benchmark::kMillisecond);
    const AssemblyCase shape = c;
    const Assembly& s = AssemblyOf(shape);
    char what[200];
    std::snprintf(what, sizeof what,
                  "`SolveGaussJordan` + kernel, %d-body assembly Jacobian (%dx%d), vs Eigen "
                  "SparseQR (COLAMD) solve + kernel",
                  c.Bodies(), s.m, s.n);
    AddComparison(
        {"gj_assembly_" + Size(c), p + "ours", p + "eigen_sparseqr", 0.12, false, false, what});
  }
  AddComparison({"gj_parallel_assembly_400", "gj_assembly_400/ours_2threads",
                 "gj_assembly_400/ours", 0.65, true, false,
                 "two-thread vs serial Gauss-Jordan, 400-body assembly (elapsed time)"});
  for (int n : {320, 450}) {
    const std::string p = "gj_parallel_" + std::to_string(n) + "/";
    Register(p + "ours_2threads", [n](State& s) { DenseTwoThreads(s, n, true); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    Register(p + "ours", [n](State& s) { DenseTwoThreads(s, n, false); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    AddComparison({"gj_parallel_" + std::to_string(n), p + "ours_2threads", p + "ours", 1.1, true,
                   false,
                   "two-thread vs serial Gauss-Jordan, " + std::to_string(n) + "x" +
                       std::to_string(n) + " dense (elapsed time)"});
  }
}
