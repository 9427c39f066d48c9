// The sparse LU (OrvoSparseLU) against SuiteSparseQR, our serial Gauss-Jordan and LAPACK.
//
// Families, each consistent (b = A x0 for a random x0):
//   assembly    the assembly Jacobians of tests/support (grid of rigid bodies, ball joints, one
//               loop of four bodies: 3 redundant rows) at 100, 400, 1 600 and 6 400 bodies
//   loops       bodies held by a comb of ball joints (along each row of the grid and down its
//               first column), and in every 3 x 3 block four bodies, the middles of its sides,
//               closed into a loop at one common point (no two of them neighbours in the comb,
//               which would hold a pair twice): 3 redundant rows per loop, 6.6 to 7.4 % of the
//               rows
//   random      banded random matrices in random row and column order, with rows and columns
//               that combine two others (rank known), up to 20 000 x 20 000
//   test        the rank-deficient and graded matrices of tests/support (dense and sparse)
// Timed (solve + kernel, each side in its own form):
//   ours         OrvoSparseLU: Factor, Solve (with the residuals of the redundant rows), Kernel
//                as compressed columns
//   suitesparse  SuiteSparseQR of A' as in CompareAssembly.cpp: x and the dense kernel from Q
//   gj_serial    OrvoSparseMatrix::SolveGaussJordan on the m x n matrix (400 bodies)
// and Refactor with new values of the same pattern against Factor. Before timing, each side's x
// must solve the system and its kernel must have dimension n - rank and be annihilated by A.
// Untimed, once: the rank against dgesvd's (where the dense matrix fits), residuals against
// dgelsy's, the kernel and the redundant rows' combinations against dgesvd's null vectors (where
// one dense solve takes a few seconds), and the peak bytes allocated at 6 400 bodies.
#include <benchmark/benchmark.h>

#include <SuiteSparseQR_C.h>
#undef Complex  // a macro of the header above
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <new>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "BenchAllocations.h"
#include "Compare.h"
#include "OrvoMatrix.h"
#include "OrvoSparseLU.h"
#include "OrvoSparseMatrix.h"
#include "../tests/support/AssemblyMatrices.h"
#include "../tests/support/TestMatrices.h"

// --- Bytes in use ---------------------------------------------------------------------------
// BenchAllocations.cpp counts the bytes of every block malloc and its relatives hand out while a
// measurement runs (operator new goes through malloc); SuiteSparseQR allocates through the
// functions of its configuration, pointed at malloc below.

namespace {

// The peak of the bytes allocated (malloc and operator new alike, every library of the process),
// above those in use when it starts, while it lives. Only blocks allocated during its life may
// be freed during it (fresh objects only).
class PeakBytes {
 public:
  PeakBytes() { OrvoBench::TrackBytes(true); }
  ~PeakBytes() { OrvoBench::TrackBytes(false); }
  PeakBytes(const PeakBytes&) = delete;
  PeakBytes& operator=(const PeakBytes&) = delete;
  long long Peak() const { return OrvoBench::BytesPeak(); }
};

}  // namespace

namespace {

using benchmark::State;
using OrvoBench::AllocationCounter;
using Values = std::vector<double>;

constexpr double kEps = OrvoTestMatrices::kEpsilon;
// The QR's rank threshold on remaining column norms (entries of order 1), as in
// CompareAssembly.cpp.
constexpr double kSparseQrThreshold = 1e-7;
// What a side's x and kernel must meet before it is timed (entries of order 1).
constexpr double kCheckBound = 1e-8;
// The Gauss-Jordan of CompareAssembly.cpp: the pivot rules of the current level, its tolerance.
constexpr unsigned int kGaussJordanLevel = 0x02C00000u;
constexpr double kGaussJordanTolerance = 1e-9;
// The SVD's rank: singular values above this times the largest (the families' gaps lie
// between 1e-12 and 1e-5, see the notes the run prints).
constexpr double kSvdRankTolerance = 1e-9;
constexpr double kGelsyRcond = 1e-9;  // dgelsy's, relative to R's largest diagonal
// Dense sizes (m n) for LAPACK on one thread: singular values only (up to 1 600 bodies: six
// and three minutes for the two 1 600-body matrices on the loaded machine, most of the
// accuracy run), a least-squares solve and the full SVD's null vectors (a few seconds each).
constexpr double kSvdRankLimit = 1.0e8;
constexpr double kGelsyLimit = 6.0e6;
constexpr double kNullVectorLimit = 1.5e6;
// An entry of a redundant row's combination counts when above this times its largest (the
// others are rounding of cancelled fill).
constexpr double kCombinationCut = 1e-10;
// Refactor: the joint points move by this fraction of the way to another assembly's.
constexpr double kNewtonStep = 0.05;

// --- Problems -----------------------------------------------------------------------------------

struct Problem {
  std::string name;
  int m = 0, n = 0;
  int rank = 0;  // as constructed
  std::vector<int> rows, cols;
  Values values;
  Values b;                    // A x0: consistent
  std::vector<int> loopOfRow;  // loop families: the loop a row belongs to (-1: none)
  int loops = 0;

  void Add(int i, int j, double v) {
    if (v == 0.0) return;
    rows.push_back(i);
    cols.push_back(j);
    values.push_back(v);
  }
  void SetConsistentB(std::mt19937_64& rng) {
    std::normal_distribution<double> normal;
    Values x0(n);
    for (double& v : x0) v = normal(rng);
    b.assign(m, 0.0);
    for (std::size_t t = 0; t < values.size(); ++t) b[rows[t]] += values[t] * x0[cols[t]];
  }
  double DenseSize() const { return static_cast<double>(m) * n; }
  OrvoSparseCompressedMatrix Compressed() const {
    OrvoSparseCompressedMatrix a;
    a.SetFromTriplets(m, n, static_cast<int>(values.size()), rows.data(), cols.data(),
                      values.data());
    return a;
  }
  Values DenseColumnMajor() const {
    Values a(static_cast<std::size_t>(m) * n, 0.0);
    for (std::size_t t = 0; t < values.size(); ++t)
      a[static_cast<std::size_t>(cols[t]) * m + rows[t]] += values[t];
    return a;
  }
};

unsigned SeedOf(int bodies) {
  return 25000u + static_cast<unsigned>(bodies);
}

// tests/support's assembly, one loop (its four joints come last: the last 12 rows).
Problem Assembly(int side, unsigned seed) {
  const OrvoTestMatrices::AssemblyMatrix s = OrvoTestMatrices::MakeAssembly(side, side, 1, seed);
  Problem p;
  p.name = "assembly_" + std::to_string(side * side);
  p.m = s.m;
  p.n = s.n;
  p.rank = s.m - s.redundant;
  p.rows = s.rows;
  p.cols = s.cols;
  p.values = s.values;
  p.b = s.b;
  p.loops = 1;
  p.loopOfRow.assign(s.m, -1);
  for (int i = s.m - 12; i < s.m; ++i) p.loopOfRow[i] = 0;
  return p;
}

// The rows of a ball joint at point q between bodies a and b (centres ca, cb): +(I, -[ra]x) on
// a, -(I, -[rb]x) on b, r the arm from the centre to q.
void AddBallJoint(Problem& p, int row, int a, const std::array<double, 3>& ca, int b,
                  const std::array<double, 3>& cb, const std::array<double, 3>& q) {
  for (int sideOfJoint = 0; sideOfJoint < 2; ++sideOfJoint) {
    const int body = sideOfJoint == 0 ? a : b;
    const std::array<double, 3>& c = sideOfJoint == 0 ? ca : cb;
    const double sign = sideOfJoint == 0 ? 1.0 : -1.0;
    const double r[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
    const double cross[3][3] = {{0.0, r[2], -r[1]}, {-r[2], 0.0, r[0]}, {r[1], -r[0], 0.0}};
    for (int d = 0; d < 3; ++d) {
      p.Add(row + d, 6 * body + d, sign);
      for (int e = 0; e < 3; ++e) p.Add(row + d, 6 * body + 3 + e, sign * cross[d][e]);
    }
  }
}

// The loop family: a comb of joints, then one loop per 3 x 3 block of bodies.
Problem LoopAssembly(int side, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> spread(-1.5, 1.5);
  const int bodies = side * side;
  std::vector<std::array<double, 3>> centre(bodies);
  for (int k = 0; k < bodies; ++k) centre[k] = {2.0 * (k % side), 2.0 * (k / side), 0.0};
  auto around = [&](int a, int b) {
    return std::array<double, 3>{0.5 * (centre[a][0] + centre[b][0]) + spread(rng),
                                 0.5 * (centre[a][1] + centre[b][1]) + spread(rng), spread(rng)};
  };
  Problem p;
  p.name = "loops_" + std::to_string(bodies);
  p.n = 6 * bodies;
  for (int d = 0; d < 6; ++d) p.Add(d, d, 1.0);
  int row = 6;
  for (int k = 0; k < bodies; ++k) {
    if (k % side + 1 < side)
      AddBallJoint(p, row, k, centre[k], k + 1, centre[k + 1], around(k, k + 1));
    if (k % side + 1 < side) row += 3;
    if (k % side == 0 && k + side < bodies) {
      AddBallJoint(p, row, k, centre[k], k + side, centre[k + side], around(k, k + side));
      row += 3;
    }
  }
  p.loopOfRow.assign(row, -1);
  for (int y = 0; y + 2 < side; y += 3)
    for (int x = 0; x + 2 < side; x += 3, ++p.loops) {
      const int corner[4] = {(y + 1) * side + x, (y + 2) * side + x + 1, (y + 1) * side + x + 2,
                             y * side + x + 1};
      const std::array<double, 3> common = around(corner[0], corner[2]);
      for (int t = 0; t < 4; ++t, row += 3) {
        AddBallJoint(p, row, corner[t], centre[corner[t]], corner[(t + 1) % 4],
                     centre[corner[(t + 1) % 4]], common);
        p.loopOfRow.insert(p.loopOfRow.end(), 3, p.loops);
      }
    }
  p.m = row;
  p.rank = p.m - 3 * p.loops;
  p.SetConsistentB(rng);
  return p;
}

// Banded random rows in random row and column order: m0 x n0 of full rank, then `extraRows`
// rows and `extraCols` columns that each combine two neighbouring others.
Problem RandomBanded(int m0, int n0, int extraRows, int extraCols, unsigned seed) {
  constexpr int kBand = 12;       // entries lie this close to the diagonal
  constexpr int kPerRow = 4;      // besides the diagonal one
  constexpr int kNeighbours = 3;  // a combination takes two rows (columns) this close
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<std::map<int, double>> rowsOf(m0);
  for (int i = 0; i < m0; ++i) {
    const int centreColumn = static_cast<int>(static_cast<long long>(i) * n0 / m0);
    rowsOf[i][centreColumn] = u(rng) + (u(rng) > 0 ? 1.5 : -1.5);
    std::uniform_int_distribution<int> near(std::max(0, centreColumn - kBand),
                                            std::min(n0 - 1, centreColumn + kBand));
    for (int e = 0; e < kPerRow; ++e) rowsOf[i][near(rng)] += u(rng);
  }
  auto pick = [&](int count) {
    const int first = std::uniform_int_distribution<int>(0, count - kNeighbours - 1)(rng);
    return std::array<int, 2>{first, first + 1 + static_cast<int>(rng() % kNeighbours)};
  };
  for (int t = 0; t < extraRows; ++t) {
    const std::array<int, 2> pair = pick(m0);
    const double alpha = u(rng), beta = u(rng);
    std::map<int, double> combined;
    for (const auto& [j, v] : rowsOf[pair[0]]) combined[j] += alpha * v;
    for (const auto& [j, v] : rowsOf[pair[1]]) combined[j] += beta * v;
    rowsOf.push_back(std::move(combined));
  }
  for (int t = 0; t < extraCols; ++t) {
    const std::array<int, 2> pair = pick(n0);
    const double alpha = u(rng), beta = u(rng);
    for (std::map<int, double>& r : rowsOf) {
      double v = 0.0;
      if (auto it = r.find(pair[0]); it != r.end()) v += alpha * it->second;
      if (auto it = r.find(pair[1]); it != r.end()) v += beta * it->second;
      if (v != 0.0) r[n0 + t] = v;
    }
  }
  Problem p;
  p.m = m0 + extraRows;
  p.n = n0 + extraCols;
  p.name = "random_" + std::to_string(p.m) + "x" + std::to_string(p.n) + "_" +
           std::to_string(extraRows) + "r" + std::to_string(extraCols) + "c";
  p.rank = std::min(m0, n0);
  std::vector<int> rowOrder(p.m), colOrder(p.n);
  for (int i = 0; i < p.m; ++i) rowOrder[i] = i;
  for (int j = 0; j < p.n; ++j) colOrder[j] = j;
  std::shuffle(rowOrder.begin(), rowOrder.end(), rng);
  std::shuffle(colOrder.begin(), colOrder.end(), rng);
  for (int i = 0; i < p.m; ++i)
    for (const auto& [j, v] : rowsOf[i]) p.Add(rowOrder[i], colOrder[j], v);
  p.SetConsistentB(rng);
  return p;
}

Problem FromDense(const std::string& name, int m, int n, int rank, const Values& rowMajor,
                  std::mt19937_64& rng) {
  Problem p;
  p.name = name;
  p.m = m;
  p.n = n;
  p.rank = rank;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) p.Add(i, j, rowMajor[static_cast<std::size_t>(i) * n + j]);
  p.SetConsistentB(rng);
  return p;
}

// tests/support's matrices of known rank: rank-deficient and graded spectra (dense), and
// products of sparse factors.
std::vector<Problem> TestMatrices() {
  using OrvoTestMatrices::Spectrum;
  std::mt19937_64 rng(25125u);
  std::vector<Problem> out;
  struct Shape {
    int m, n;
  };
  for (const Shape s : {Shape{40, 40}, Shape{60, 40}, Shape{40, 60}, Shape{200, 200}}) {
    const int r = std::min(s.m, s.n) * 3 / 4;
    const std::string size = std::to_string(s.m) + "x" + std::to_string(s.n);
    out.push_back(FromDense(
        "test_rank_deficient_" + size, s.m, s.n, r,
        OrvoTestMatrices::MakeKnownSvd(s.m, s.n, Spectrum::kRankDeficient, 1e6, 1.0, rng, r).a,
        rng));
    out.push_back(FromDense(
        "test_graded_" + size, s.m, s.n, std::min(s.m, s.n),
        OrvoTestMatrices::MakeKnownSvd(s.m, s.n, Spectrum::kGraded, 1e6, 1.0, rng).a, rng));
  }
  for (const Shape s : {Shape{100, 100}, Shape{300, 300}, Shape{300, 200}}) {
    const int r = std::min(s.m, s.n) * 3 / 4;
    out.push_back(FromDense(
        "test_sparse_" + std::to_string(s.m) + "x" + std::to_string(s.n), s.m, s.n, r,
        OrvoTestMatrices::SparseLowRankValues(rng, s.m, s.n, r, std::sqrt(0.05 / r)), rng));
  }
  return out;
}

constexpr int kAssemblySides[] = {10, 20, 40, 80};
constexpr int kLoopSides[] = {10, 20, 40, 80};

const Problem& AssemblyOf(int side) {
  static std::map<int, Problem> made;
  auto it = made.find(side);
  if (it == made.end()) it = made.emplace(side, Assembly(side, SeedOf(side * side))).first;
  return it->second;
}

const Problem& LoopsOf(int side) {
  static std::map<int, Problem> made;
  auto it = made.find(side);
  if (it == made.end()) it = made.emplace(side, LoopAssembly(side, SeedOf(side * side) + 1)).first;
  return it->second;
}

const std::vector<Problem>& RandomFamily() {
  static const std::vector<Problem> family = [] {
    struct Shape {
      int m0, n0, extraRows, extraCols;
    };
    const Shape shapes[] = {{980, 980, 20, 20},
                            {1900, 2000, 100, 0},
                            {2000, 1900, 0, 100},
                            {4900, 4900, 100, 100},
                            {19600, 19600, 400, 400}};
    std::vector<Problem> out;
    unsigned seed = 25300u;
    for (const Shape& s : shapes)
      out.push_back(RandomBanded(s.m0, s.n0, s.extraRows, s.extraCols, ++seed));
    return out;
  }();
  return family;
}

// --- Checks on one side's answers ---------------------------------------------------------------

// Largest |A v - rhs| (rhs null: A v) relative to 1 + max |A| (1 + max |v|).
double CheckResidual(const Problem& p, const double* v, const double* rhs) {
  Values r(p.m, 0.0);
  double amax = 0.0, vmax = 0.0;
  for (int j = 0; j < p.n; ++j) vmax = std::max(vmax, std::fabs(v[j]));
  for (std::size_t t = 0; t < p.values.size(); ++t) {
    r[p.rows[t]] += p.values[t] * v[p.cols[t]];
    amax = std::max(amax, std::fabs(p.values[t]));
  }
  double worst = 0.0;
  for (int i = 0; i < p.m; ++i) worst = std::max(worst, std::fabs(r[i] - (rhs ? rhs[i] : 0.0)));
  return worst / (1.0 + amax * (1.0 + vmax));
}

// x solves the system; `rows` kernel vectors (vector t at kernel + t * n) are annihilated.
std::string CheckAnswers(const Problem& p, const double* x, const double* kernel, int rows) {
  if (rows != p.n - p.rank)
    return "kernel dimension " + std::to_string(rows) + ", not " + std::to_string(p.n - p.rank);
  if (CheckResidual(p, x, p.b.data()) > kCheckBound) return "large residual";
  for (int t = 0; t < rows; ++t)
    if (CheckResidual(p, kernel + static_cast<std::size_t>(t) * p.n, nullptr) > kCheckBound)
      return "kernel vector not annihilated";
  return {};
}

// The kernel as dense vectors, one after the other.
Values DenseKernel(const OrvoSparseCompressedMatrix& k) {
  Values out(static_cast<std::size_t>(k.GetNbOfRow()) * k.GetNbOfCol(), 0.0);
  for (int c = 0; c < k.GetNbOfCol(); ++c)
    for (int t = k.GetColumnStarts()[c]; t < k.GetColumnStarts()[c + 1]; ++t)
      out[static_cast<std::size_t>(c) * k.GetNbOfRow() + k.GetRowIndices()[t]] = k.GetValues()[t];
  return out;
}

// --- Ours ---------------------------------------------------------------------------------------

struct OursSolve {
  OrvoSparseCompressedMatrix a;
  OrvoSparseLU lu;
  Values x, residuals;
  OrvoSparseCompressedMatrix kernel;

  explicit OursSolve(const Problem& p) : a(p.Compressed()), x(p.n), residuals(p.m) {}
  OrvoSparseStatus Run(const Problem& p) {
    OrvoSparseStatus s = lu.Factor(a);
    if (s == OrvoSparseStatus_OK) s = lu.Solve(p.b.data(), x.data(), residuals.data());
    if (s == OrvoSparseStatus_OK) s = lu.Kernel(kernel);
    return s;
  }
  std::string Check(const Problem& p) const {
    if (lu.GetStatus() != OrvoSparseStatus_OK) return lu.GetMessage();
    if (lu.GetRank() != p.rank) return "rank " + std::to_string(lu.GetRank());
    return CheckAnswers(p, x.data(), DenseKernel(kernel).data(), kernel.GetNbOfCol());
  }
};

void SparseLuOurs(State& state, const Problem& p) {
  OursSolve ours(p);
  ours.Run(p);
  const std::string e = ours.Check(p);
  if (!e.empty()) return state.SkipWithError(e.c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    ours.Run(p);
    benchmark::DoNotOptimize(ours.x.data());
    benchmark::ClobberMemory();
  }
}

// Refactor (refactor true) or Factor of the assembly with its joint points moved a Newton step
// towards another assembly's, by turns one step and two, after a Factor of the original.
void SparseLuRefactor(State& state, int side, bool refactor) {
  const Problem& p = AssemblyOf(side);
  const Problem other = Assembly(side, SeedOf(side * side) + 7);
  OrvoSparseCompressedMatrix a = p.Compressed();
  const OrvoSparseCompressedMatrix target = other.Compressed();
  const int nnz = a.GetNbOfNonZeros();
  if (target.GetNbOfNonZeros() != nnz) return state.SkipWithError("patterns differ");
  Values step[2];
  for (int k = 0; k < 2; ++k) {
    step[k].resize(nnz);
    for (int t = 0; t < nnz; ++t)
      step[k][t] =
          a.GetValues()[t] + (k + 1) * kNewtonStep * (target.GetValues()[t] - a.GetValues()[t]);
  }
  OrvoSparseLU lu;
  if (lu.Factor(a) != OrvoSparseStatus_OK) return state.SkipWithError(lu.GetMessage());
  int turn = 0, fellBack = 0;
  for (auto _ : state) {
    std::copy(step[turn].begin(), step[turn].end(), a.GetValues());
    turn ^= 1;
    const OrvoSparseStatus s = refactor ? lu.Refactor(a) : lu.Factor(a);
    if (s != OrvoSparseStatus_OK) return state.SkipWithError(lu.GetMessage());
    fellBack += lu.RefactorFellBack();
    if (lu.GetRank() != p.rank) return state.SkipWithError("rank changed");
  }
  state.counters["fell_back"] = benchmark::Counter(fellBack, benchmark::Counter::kAvgIterations);
}

// --- Our Gauss-Jordan
// -----------------------------------------------------------------------------

void GaussJordanSerial(State& state, const Problem& p) {
  Values dense(static_cast<std::size_t>(p.m) * p.n, 0.0);
  for (std::size_t t = 0; t < p.values.size(); ++t)
    dense[static_cast<std::size_t>(p.rows[t]) * p.n + p.cols[t]] = p.values[t];
  OrvoSparseMatrix work(p.m, p.n, dense.data());
  Values x(p.n);
  OrvoMatrix kernel;
  auto solve = [&] {
    work = dense.data();  // values in place, flags from them
    work.SolveGaussJordan(kGaussJordanLevel, p.b.data(), x.data(), &kernel, kGaussJordanTolerance);
  };
  solve();
  const std::string e = CheckAnswers(p, x.data(), kernel.GetBuffer(), kernel.GetNbOfRow());
  if (!e.empty()) return state.SkipWithError(e.c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    solve();
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  }
}

// --- SuiteSparseQR
// --------------------------------------------------------------------------------

// Loaded into a link namespace of its own, as in CompareAssembly.cpp (a second one: that file's
// loader is its own), with one BLAS thread. That namespace has a C library of its own, which
// the counting allocator does not replace: its allocations are pointed at ours (set before its
// first call, so that every block it frees came from them).
void* SuiteSparseMalloc(std::size_t size) {
  return std::malloc(size);
}
void* SuiteSparseCalloc(std::size_t count, std::size_t size) {
  return std::calloc(count, size);
}
void* SuiteSparseRealloc(void* p, std::size_t size) {
  return std::realloc(p, size);
}
void SuiteSparseFree(void* p) {
  std::free(p);
}

struct SuiteSparseConfig {  // SuiteSparse_config_struct of SuiteSparse 5 (its first members)
  void* (*mallocFunc)(std::size_t);
  void* (*callocFunc)(std::size_t, std::size_t);
  void* (*reallocFunc)(void*, std::size_t);
  void (*freeFunc)(void*);
};

struct SuiteSparseLibrary {
  decltype(&cholmod_l_start) start = nullptr;
  decltype(&cholmod_l_finish) finish = nullptr;
  decltype(&cholmod_l_allocate_triplet) allocateTriplet = nullptr;
  decltype(&cholmod_l_free_triplet) freeTriplet = nullptr;
  decltype(&cholmod_l_triplet_to_sparse) tripletToSparse = nullptr;
  decltype(&cholmod_l_free_sparse) freeSparse = nullptr;
  decltype(&cholmod_l_allocate_dense) allocateDense = nullptr;
  decltype(&cholmod_l_free_dense) freeDense = nullptr;
  decltype(&SuiteSparseQR_C_factorize) factorize = nullptr;
  decltype(&SuiteSparseQR_C_solve) solve = nullptr;
  decltype(&SuiteSparseQR_C_qmult) qmult = nullptr;
  decltype(&SuiteSparseQR_C_free) freeQr = nullptr;
  decltype(&cholmod_l_transpose) transpose = nullptr;
  std::string error;
};

SuiteSparseLibrary LoadSuiteSparse() {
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
  auto* config = static_cast<SuiteSparseConfig*>(dlsym(h, "SuiteSparse_config"));
  if (!config) {
    l.error = "missing SuiteSparse_config";
    return l;
  }
  config->mallocFunc = SuiteSparseMalloc;
  config->callocFunc = SuiteSparseCalloc;
  config->reallocFunc = SuiteSparseRealloc;
  config->freeFunc = SuiteSparseFree;
  get(l.start, "cholmod_l_start");
  get(l.finish, "cholmod_l_finish");
  get(l.allocateTriplet, "cholmod_l_allocate_triplet");
  get(l.freeTriplet, "cholmod_l_free_triplet");
  get(l.tripletToSparse, "cholmod_l_triplet_to_sparse");
  get(l.freeSparse, "cholmod_l_free_sparse");
  get(l.allocateDense, "cholmod_l_allocate_dense");
  get(l.freeDense, "cholmod_l_free_dense");
  get(l.factorize, "SuiteSparseQR_C_factorize");
  get(l.solve, "SuiteSparseQR_C_solve");
  get(l.qmult, "SuiteSparseQR_C_qmult");
  get(l.freeQr, "SuiteSparseQR_C_free");
  get(l.transpose, "cholmod_l_transpose");
  return l;
}

const SuiteSparseLibrary& SuiteSparse() {
  static const SuiteSparseLibrary library = LoadSuiteSparse();
  return library;
}

// A' = Q R with the fill-reducing ordering, x = Q [R' \ (E' b); 0], kernel Q [0; I].
class SuiteSparseSolver {
 public:
  explicit SuiteSparseSolver(const Problem& p) : m_p(p), m_l(SuiteSparse()) {
    m_l.start(&m_cc);
    const std::size_t nnz = p.values.size();
    cholmod_triplet* t = m_l.allocateTriplet(p.m, p.n, nnz, 0, CHOLMOD_REAL, &m_cc);
    auto* ti = static_cast<SuiteSparse_long*>(t->i);
    auto* tj = static_cast<SuiteSparse_long*>(t->j);
    auto* tx = static_cast<double*>(t->x);
    for (std::size_t k = 0; k < nnz; ++k) {
      ti[k] = p.rows[k];
      tj[k] = p.cols[k];
      tx[k] = p.values[k];
    }
    t->nnz = nnz;
    cholmod_sparse* a = m_l.tripletToSparse(t, t->nnz, &m_cc);
    m_l.freeTriplet(&t, &m_cc);
    m_at = m_l.transpose(a, 1, &m_cc);
    m_l.freeSparse(&a, &m_cc);
    m_b = m_l.allocateDense(p.m, 1, p.m, CHOLMOD_REAL, &m_cc);
    std::copy(p.b.begin(), p.b.end(), static_cast<double*>(m_b->x));
  }
  ~SuiteSparseSolver() {
    m_l.freeSparse(&m_at, &m_cc);
    m_l.freeDense(&m_b, &m_cc);
    m_l.finish(&m_cc);
  }
  SuiteSparseSolver(const SuiteSparseSolver&) = delete;
  SuiteSparseSolver& operator=(const SuiteSparseSolver&) = delete;

  // Fills x (n) and, with withKernel, the kernel (vectors one after the other); returns the
  // kernel dimension, or -1.
  int Solve(Values& x, Values& kernel, bool withKernel = true) {
    const int n = m_p.n;
    SuiteSparseQR_C_factorization* qr =
        m_l.factorize(SPQR_ORDERING_DEFAULT, kSparseQrThreshold, m_at, &m_cc);
    if (!qr) return -1;
    const int r = static_cast<int>(m_cc.SPQR_istat[4]);
    cholmod_dense* z = m_l.solve(SPQR_RTX_EQUALS_ETB, qr, m_b, &m_cc);
    cholmod_dense* xq = z ? m_l.qmult(SPQR_QX, qr, z, &m_cc) : nullptr;
    cholmod_dense* unit = nullptr;
    cholmod_dense* k = nullptr;
    if (withKernel) {
      unit = m_l.allocateDense(n, n - r, n, CHOLMOD_REAL, &m_cc);
      auto* u = static_cast<double*>(unit->x);
      std::fill(u, u + static_cast<std::size_t>(n) * (n - r), 0.0);
      for (int f = 0; f < n - r; ++f) u[static_cast<std::size_t>(f) * n + r + f] = 1.0;
      k = m_l.qmult(SPQR_QX, qr, unit, &m_cc);
    }
    int rows = -1;
    if (xq && (k || !withKernel)) {
      const auto* xv = static_cast<const double*>(xq->x);
      x.assign(xv, xv + n);
      if (k) {
        const auto* kv = static_cast<const double*>(k->x);  // column-major n x (n - r)
        kernel.assign(kv, kv + static_cast<std::size_t>(n) * (n - r));
      }
      rows = n - r;
    }
    m_l.freeDense(&z, &m_cc);
    m_l.freeDense(&xq, &m_cc);
    m_l.freeDense(&unit, &m_cc);
    m_l.freeDense(&k, &m_cc);
    m_l.freeQr(&qr, &m_cc);
    return rows;
  }

 private:
  const Problem& m_p;
  const SuiteSparseLibrary& m_l;
  cholmod_common m_cc;
  cholmod_sparse* m_at = nullptr;
  cholmod_dense* m_b = nullptr;
};

void SparseLuSuiteSparse(State& state, const Problem& p) {
  if (!SuiteSparse().error.empty()) return state.SkipWithError(SuiteSparse().error.c_str());
  SuiteSparseSolver solver(p);
  Values x, kernel;
  const int rows = solver.Solve(x, kernel);
  if (rows < 0) return state.SkipWithError("SuiteSparseQR failed");
  const std::string e = CheckAnswers(p, x.data(), kernel.data(), rows);
  if (!e.empty()) return state.SkipWithError(e.c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    solver.Solve(x, kernel);
    benchmark::DoNotOptimize(x.data());
    benchmark::DoNotOptimize(kernel.data());
    benchmark::ClobberMemory();
  }
}

// --- Accuracy (untimed, once per run) ------------------------------------------------------------

// Column-major copies and LAPACK on them (OpenBLAS, one thread).
struct Dense {
  const OrvoBench::LapackImpl& lapack = OrvoBench::OpenBlasLapack();

  // Singular values, descending; false on failure.
  bool SingularValues(const Problem& p, Values& s) const {
    Values a = p.DenseColumnMajor();
    s.assign(std::min(p.m, p.n), 0.0);
    double dummy = 0.0;
    const int one = 1;
    return Svd("N", p, a, s, &dummy, one, &dummy, one);
  }
  // Null vectors of the SVD for rank r: right ones (n - r, n values each) and left ones
  // (m - r, m values each).
  bool NullVectors(const Problem& p, int r, Values& right, Values& left) const {
    Values a = p.DenseColumnMajor(), s(std::min(p.m, p.n));
    Values u(static_cast<std::size_t>(p.m) * p.m), vt(static_cast<std::size_t>(p.n) * p.n);
    if (!Svd("A", p, a, s, u.data(), p.m, vt.data(), p.n)) return false;
    right.assign(static_cast<std::size_t>(p.n - r) * p.n, 0.0);
    for (int q = r; q < p.n; ++q)
      for (int j = 0; j < p.n; ++j)
        right[static_cast<std::size_t>(q - r) * p.n + j] =
            vt[static_cast<std::size_t>(j) * p.n + q];
    left.assign(u.begin() + static_cast<std::ptrdiff_t>(r) * p.m, u.end());
    return true;
  }
  // dgelsy's solution of the consistent system.
  bool Gelsy(const Problem& p, Values& x) const {
    Values a = p.DenseColumnMajor(), b(std::max(p.m, p.n), 0.0);
    std::copy(p.b.begin(), p.b.end(), b.begin());
    std::vector<int> jpvt(p.n, 0);
    const int nrhs = 1, ldb = std::max(p.m, p.n);
    int rank = 0, info = 0, lwork = -1;
    double query = 0.0;
    lapack.dgelsy(&p.m, &p.n, &nrhs, a.data(), &p.m, b.data(), &ldb, jpvt.data(), &kGelsyRcond,
                  &rank, &query, &lwork, &info);
    lwork = std::max(1, static_cast<int>(query));
    Values work(lwork);
    lapack.dgelsy(&p.m, &p.n, &nrhs, a.data(), &p.m, b.data(), &ldb, jpvt.data(), &kGelsyRcond,
                  &rank, work.data(), &lwork, &info);
    x.assign(b.begin(), b.begin() + p.n);
    return info == 0;
  }

 private:
  bool Svd(const char* job, const Problem& p, Values& a, Values& s, double* u, int ldu, double* vt,
           int ldvt) const {
    int info = 0, lwork = -1;
    double query = 0.0;
    lapack.dgesvd(job, job, &p.m, &p.n, a.data(), &p.m, s.data(), u, &ldu, vt, &ldvt, &query,
                  &lwork, &info, 1, 1);
    lwork = std::max(1, static_cast<int>(query));
    Values work(lwork);
    lapack.dgesvd(job, job, &p.m, &p.n, a.data(), &p.m, s.data(), u, &ldu, vt, &ldvt, work.data(),
                  &lwork, &info, 1, 1);
    return info == 0;
  }
};

// A by rows and by columns, for the error measures (products in long double).
struct Access {
  std::vector<int> rowStart, rowCol, colStart, colRow;
  Values rowVal, colVal;
  double normRows = 0.0;  // largest row sum of magnitudes
  double normCols = 0.0;  // largest column sum of magnitudes

  explicit Access(const Problem& p) {
    Build(p.m, p.rows, p.cols, p.values, rowStart, rowCol, rowVal);
    Build(p.n, p.cols, p.rows, p.values, colStart, colRow, colVal);
    normRows = LargestSum(p.m, rowStart, rowVal);
    normCols = LargestSum(p.n, colStart, colVal);
  }
  static void Build(int count, const std::vector<int>& key, const std::vector<int>& other,
                    const Values& v, std::vector<int>& start, std::vector<int>& index,
                    Values& value) {
    start.assign(count + 1, 0);
    for (const int k : key) ++start[k + 1];
    for (int k = 0; k < count; ++k) start[k + 1] += start[k];
    std::vector<int> next(start.begin(), start.end() - 1);
    index.resize(key.size());
    value.resize(key.size());
    for (std::size_t t = 0; t < key.size(); ++t) {
      index[next[key[t]]] = other[t];
      value[next[key[t]]++] = v[t];
    }
  }
  static double LargestSum(int count, const std::vector<int>& start, const Values& value) {
    double largest = 0.0;
    for (int k = 0; k < count; ++k) {
      double sum = 0.0;
      for (int t = start[k]; t < start[k + 1]; ++t) sum += std::fabs(value[t]);
      largest = std::max(largest, sum);
    }
    return largest;
  }
};

double LargestMagnitude(const double* v, int count) {
  double largest = 0.0;
  for (int k = 0; k < count; ++k) largest = std::max(largest, std::fabs(v[k]));
  return largest;
}

// max_i |A x - b|_i / ((|A| |x| + |b|) eps), infinity norms.
double BackwardError(const Problem& p, const Access& a, const double* x) {
  double worst = 0.0;
  for (int i = 0; i < p.m; ++i) {
    long double s = -static_cast<long double>(p.b[i]);
    for (int t = a.rowStart[i]; t < a.rowStart[i + 1]; ++t)
      s += static_cast<long double>(a.rowVal[t]) * x[a.rowCol[t]];
    worst = std::max(worst, static_cast<double>(std::fabs(s)));
  }
  if (std::isnan(worst)) return INFINITY;
  return worst /
         ((a.normRows * LargestMagnitude(x, p.n) + LargestMagnitude(p.b.data(), p.m)) * kEps);
}

// |A k| / (|A| |k| eps) for a dense vector k (n values): right null vectors.
double RightQuality(const Problem& p, const Access& a, const double* k) {
  double worst = 0.0;
  for (int i = 0; i < p.m; ++i) {
    long double s = 0.0L;
    for (int t = a.rowStart[i]; t < a.rowStart[i + 1]; ++t)
      s += static_cast<long double>(a.rowVal[t]) * k[a.rowCol[t]];
    worst = std::max(worst, static_cast<double>(std::fabs(s)));
  }
  return worst / (a.normRows * LargestMagnitude(k, p.n) * kEps);
}

// |w' A| / (|A'| |w| eps) for a dense vector w (m values): left null vectors.
double LeftQuality(const Problem& p, const Access& a, const double* w) {
  double worst = 0.0;
  for (int j = 0; j < p.n; ++j) {
    long double s = 0.0L;
    for (int t = a.colStart[j]; t < a.colStart[j + 1]; ++t)
      s += static_cast<long double>(a.colVal[t]) * w[a.colRow[t]];
    worst = std::max(worst, static_cast<double>(std::fabs(s)));
  }
  return worst / (a.normCols * LargestMagnitude(w, p.m) * kEps);
}

// One figure of ours against one of the reference: ours on the cases the reference ran too,
// ours elsewhere, the reference's worst.
struct Figure {
  double ours = 0.0, oursAlone = 0.0, reference = 0.0;
  int compared = 0, alone = 0;
  std::string oursWorst, aloneWorst, referenceWorst;  // the cases of the maxima
  void Note(const std::string& name, double o, bool withReference, double r) {
    if (withReference) {
      if (o >= ours) oursWorst = name;
      if (r >= reference) referenceWorst = name;
      ours = std::max(ours, o);
      reference = std::max(reference, r);
      ++compared;
    } else {
      if (o >= oursAlone) aloneWorst = name;
      oursAlone = std::max(oursAlone, o);
      ++alone;
    }
  }
  // Ours alone above target times the reference's worst counts as a failure.
  int AloneFailures(double target) const { return alone > 0 && oursAlone > target * reference; }
  std::string Describe() const {
    char text[300];
    std::snprintf(text, sizeof text,
                  "ours %.3g (%s), reference %.3g (%s) on %d cases; ours alone %.3g (%s) on %d",
                  ours, oursWorst.c_str(), reference, referenceWorst.c_str(), compared, oursAlone,
                  aloneWorst.c_str(), alone);
    return text;
  }
};

struct AccuracyRun {
  Figure residual, kernel, left;
  int cases = 0, svdRanks = 0;
  int rankFailures = 0;    // ours' rank not the SVD's (or, where no SVD ran, the constructed one)
  int callFailures = 0;    // a status other than OK
  int namingFailures = 0;  // a redundant row outside a loop, or a combination beyond its loop
  int referenceFailures = 0;
  std::vector<std::string> notes;
};

// The redundant rows of a loop case: each in a loop, its combination within the loop, three per
// loop. Adds the left null vector quality of each combination.
void CheckRedundantRows(const Problem& p, const Access& a, const OrvoSparseLU& lu, AccuracyRun& run,
                        double& leftQuality) {
  std::vector<int> perLoop(p.loops, 0);
  Values w(p.m, 0.0);
  for (int k = 0; k < lu.GetNbOfRedundantRows(); ++k) {
    OrvoSparseCompressedMatrix combination;
    if (lu.RedundancyOf(k, combination) != OrvoSparseStatus_OK) {
      ++run.callFailures;
      continue;
    }
    const int row = lu.GetRedundantRows()[k];
    const int entries = combination.GetNbOfNonZeros();
    const int* index = combination.GetRowIndices();
    const double* value = combination.GetValues();
    const double largest = LargestMagnitude(value, entries);
    for (int t = 0; t < entries; ++t) w[index[t]] = value[t];
    leftQuality = std::max(leftQuality, LeftQuality(p, a, w.data()));
    for (int t = 0; t < entries; ++t) w[index[t]] = 0.0;
    if (p.loopOfRow.empty()) continue;
    const int loop = p.loopOfRow[row];
    bool within = loop >= 0;
    for (int t = 0; t < entries && within; ++t)
      within = std::fabs(value[t]) <= kCombinationCut * largest || p.loopOfRow[index[t]] == loop;
    if (!within) {
      ++run.namingFailures;
      run.notes.push_back(p.name + ": row " + std::to_string(row) + " (loop " +
                          std::to_string(loop) + ") combines rows outside its loop");
      continue;
    }
    ++perLoop[loop];
  }
  for (int loop = 0; loop < p.loops; ++loop)
    if (perLoop[loop] != 3) {
      ++run.namingFailures;
      run.notes.push_back(p.name + ": loop " + std::to_string(loop) + " has " +
                          std::to_string(perLoop[loop]) + " redundant rows named in it");
    }
}

void MeasureOne(const Problem& p, const Dense& dense, AccuracyRun& run);

// Ours on one case, then the references where they fit (with the time taken where long).
void MeasureCase(const Problem& p, const Dense& dense, AccuracyRun& run) {
  const auto start = std::chrono::steady_clock::now();
  MeasureOne(p, dense, run);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (seconds > 1.0)
    run.notes.push_back(p.name + ": " + std::to_string(std::lround(seconds)) + " s");
}

void MeasureOne(const Problem& p, const Dense& dense, AccuracyRun& run) {
  const Access a(p);
  OursSolve ours(p);
  ++run.cases;
  if (ours.Run(p) != OrvoSparseStatus_OK) {
    ++run.callFailures;
    run.notes.push_back(p.name + ": " + ours.lu.GetMessage());
    return;
  }
  int rank = p.rank;
  Values s;
  if (dense.lapack.Loaded() && p.DenseSize() <= kSvdRankLimit && dense.SingularValues(p, s)) {
    ++run.svdRanks;
    rank = 0;
    while (rank < static_cast<int>(s.size()) && s[rank] > kSvdRankTolerance * s[0]) ++rank;
    char gap[200];
    std::snprintf(gap, sizeof gap,
                  "%s: SVD rank %d (constructed %d), s[r-1]/s[0] %.2g, s[r]/s[0] %.2g",
                  p.name.c_str(), rank, p.rank, s[rank - 1] / s[0],
                  rank < static_cast<int>(s.size()) ? s[rank] / s[0] : 0.0);
    run.notes.push_back(gap);
    if (rank != p.rank) ++run.referenceFailures;
  }
  if (ours.lu.GetRank() != rank) {
    ++run.rankFailures;
    run.notes.push_back(p.name + ": rank " + std::to_string(ours.lu.GetRank()) + ", SVD " +
                        std::to_string(rank));
  }
  double kernelQuality = 0.0, leftQuality = 0.0;
  const OrvoSparseCompressedMatrix& k = ours.kernel;
  Values v(p.n, 0.0);
  for (int c = 0; c < k.GetNbOfCol(); ++c) {
    for (int t = k.GetColumnStarts()[c]; t < k.GetColumnStarts()[c + 1]; ++t)
      v[k.GetRowIndices()[t]] = k.GetValues()[t];
    kernelQuality = std::max(kernelQuality, RightQuality(p, a, v.data()));
    for (int t = k.GetColumnStarts()[c]; t < k.GetColumnStarts()[c + 1]; ++t)
      v[k.GetRowIndices()[t]] = 0.0;
  }
  CheckRedundantRows(p, a, ours.lu, run, leftQuality);

  Values x;
  const bool gelsy = dense.lapack.Loaded() && p.DenseSize() <= kGelsyLimit && dense.Gelsy(p, x);
  run.residual.Note(p.name, BackwardError(p, a, ours.x.data()), gelsy,
                    gelsy ? BackwardError(p, a, x.data()) : 0.0);
  Values right, left;
  const bool svd = dense.lapack.Loaded() && p.DenseSize() <= kNullVectorLimit &&
                   dense.NullVectors(p, rank, right, left);
  double rightReference = 0.0, leftReference = 0.0;
  for (int q = 0; svd && q < p.n - rank; ++q)
    rightReference = std::max(rightReference, RightQuality(p, a, &right[std::size_t(q) * p.n]));
  for (int q = 0; svd && q < p.m - rank; ++q)
    leftReference = std::max(leftReference, LeftQuality(p, a, &left[std::size_t(q) * p.m]));
  if (p.n > rank) run.kernel.Note(p.name, kernelQuality, svd, rightReference);
  if (p.m > rank) run.left.Note(p.name, leftQuality, svd, leftReference);
}

const AccuracyRun& RunAccuracy() {
  static const AccuracyRun run = [] {
    const auto start = std::chrono::steady_clock::now();
    AccuracyRun r;
    const Dense dense;
    if (!dense.lapack.Loaded()) r.notes.push_back("no LAPACK: " + dense.lapack.error);
    for (const int side : kAssemblySides) MeasureCase(AssemblyOf(side), dense, r);
    for (const int side : kLoopSides) MeasureCase(LoopsOf(side), dense, r);
    for (const Problem& p : RandomFamily()) MeasureCase(p, dense, r);
    for (const Problem& p : TestMatrices()) MeasureCase(p, dense, r);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "  sparse LU accuracy: " << r.cases << " cases (" << r.svdRanks
              << " ranks by dgesvd) in " << std::lround(seconds) << " s" << std::endl;
    for (const std::string& note : r.notes) std::cout << "    " << note << "\n";
    std::cout << "    residual: " << r.residual.Describe()
              << "\n    kernel: " << r.kernel.Describe()
              << "\n    redundant rows: " << r.left.Describe() << "\n    failures: rank "
              << r.rankFailures << ", calls " << r.callFailures << ", naming " << r.namingFailures
              << std::endl;
    return r;
  }();
  return run;
}

void AddAccuracyLine(const std::string& name, const std::string& what, const char* routine,
                     Figure AccuracyRun::*figure, int AccuracyRun::*failures) {
  constexpr double kTarget = 10.0;
  OrvoBench::AddAccuracy(name, what, kTarget, [=] {
    const AccuracyRun& run = RunAccuracy();
    const Figure& f = run.*figure;
    OrvoBench::AccuracyResult r;
    r.cases = f.compared + f.alone;
    r.ours = f.ours;
    r.reference = f.compared > 0 ? f.reference : NAN;
    r.oursFailures = run.rankFailures + run.callFailures + f.AloneFailures(kTarget) +
                     (failures ? run.*failures : 0);
    r.referenceFailures = run.referenceFailures;
    r.referenceUsed = OrvoBench::OpenBlasLapack().label + " " + routine + " on " +
                      std::to_string(f.compared) + " of the cases";
    return r;
  });
}

// Peak bytes of Factor + Solve, or with the kernel too (ours sparse); false on failure.
bool OursPeak(const Problem& p, bool withKernel, long long& bytes) {
  const OrvoSparseCompressedMatrix a = p.Compressed();
  Values x(p.n), residuals(p.m);
  PeakBytes peak;
  bool ok = false;
  {
    OrvoSparseLU lu;
    OrvoSparseCompressedMatrix kernel;
    ok = lu.Factor(a) == OrvoSparseStatus_OK &&
         lu.Solve(p.b.data(), x.data(), residuals.data()) == OrvoSparseStatus_OK &&
         (!withKernel || lu.Kernel(kernel) == OrvoSparseStatus_OK);
  }
  bytes = peak.Peak();
  return ok;
}

// Peak bytes of the factorisation and solve, each side's kernel apart (ours sparse, SuiteSparseQR
// dense, as it forms it).
OrvoBench::AccuracyResult MeasureMemory(const Problem& p) {
  OrvoBench::AccuracyResult r;
  r.cases = 1;
  long long ours = 0, oursWithKernel = 0, theirs = 0, theirsWithKernel = 0;
  r.oursFailures = !OursPeak(p, false, ours) + !OursPeak(p, true, oursWithKernel);
  if (SuiteSparse().error.empty()) {
    SuiteSparseSolver solver(p);
    Values x(p.n), kernel(static_cast<std::size_t>(p.n) * (p.n - p.rank));
    for (const bool withKernel : {false, true}) {
      PeakBytes peak;
      r.referenceFailures += solver.Solve(x, kernel, withKernel) < 0;
      (withKernel ? theirsWithKernel : theirs) = peak.Peak();
    }
  }
  r.ours = static_cast<double>(ours);
  r.reference = theirs > 0 ? static_cast<double>(theirs) : NAN;
  char used[200];
  std::snprintf(used, sizeof used,
                "SuiteSparseQR factorisation + solve; with the kernels: ours %.1f MB, "
                "SuiteSparseQR %.1f MB",
                oursWithKernel / 1e6, theirsWithKernel / 1e6);
  r.referenceUsed = used;
  std::printf(
      "MEMORY sparse_lu_assembly_%d %.3f target <= 2 (factor + solve: ours %.1f MB, "
      "SuiteSparseQR %.1f MB; with the kernel: ours %.1f MB sparse, SuiteSparseQR %.1f MB "
      "dense)\n",
      p.n / 6, r.ours / r.reference, ours / 1e6, theirs / 1e6, oursWithKernel / 1e6,
      theirsWithKernel / 1e6);
  return r;
}

void RegisterSparseLUAccuracy() {
  AddAccuracyLine("sparse_lu_residual",
                  "largest |A x − b| / ((|A| |x| + |b|) ε) of `OrvoSparseLU` on consistent "
                  "systems (assembly and loop families 100–6400 bodies, banded random up to "
                  "20 000, the rank-deficient and graded matrices of tests/support), vs dgelsy's "
                  "where one dense solve takes seconds; failures: a rank other than dgesvd's "
                  "(where the dense matrix fits, else the constructed one), a failed call, ours "
                  "above 10× dgelsy's worst where dgelsy did not run",
                  "dgelsy", &AccuracyRun::residual, nullptr);
  AddAccuracyLine("sparse_lu_kernel",
                  "largest |A k| / (|A| |k| ε) over the sparse kernel's vectors, vs dgesvd's null "
                  "vectors, on the same matrices",
                  "dgesvd", &AccuracyRun::kernel, nullptr);
  AddAccuracyLine("sparse_lu_redundant_rows",
                  "largest |wᵀ A| / (|Aᵀ| |w| ε) over the combinations `RedundancyOf` gives for "
                  "the redundant rows, vs dgesvd's left null vectors; failures also: on the "
                  "assembly and loop families, a redundant row outside a loop, a combination "
                  "reaching beyond its loop, a loop without exactly 3 redundant rows",
                  "dgesvd", &AccuracyRun::left, &AccuracyRun::namingFailures);
  OrvoBench::AddAccuracy("sparse_lu_memory_6400",
                         "MEMORY: peak bytes allocated by `OrvoSparseLU` Factor + Solve, "
                         "6400-body assembly, vs SuiteSparseQR factorisation + solve (the "
                         "kernels apart: ours sparse, SuiteSparseQR's dense)",
                         2.0, [] { return MeasureMemory(AssemblyOf(80)); });
}

std::string Shape(const Problem& p) {
  return std::to_string(p.m) + "x" + std::to_string(p.n);
}

void RegisterTimings() {
  using OrvoBench::AddComparison;
  using OrvoBench::Register;
  const double kTargets[] = {0.0, 2.0, 1.0, 1.0};  // 100 bodies: no target
  for (std::size_t k = 0; k < std::size(kAssemblySides); ++k) {
    const int side = kAssemblySides[k];
    const std::string c = "sparse_lu_assembly_" + std::to_string(side * side);
    Register(c + "/ours", [side](State& s) {
      SparseLuOurs(s, AssemblyOf(side));
    })->Unit(benchmark::kMillisecond);
    Register(c + "/suitesparse", [side](State& s) {
      SparseLuSuiteSparse(s, AssemblyOf(side));
    })->Unit(benchmark::kMillisecond);
    if (kTargets[k] > 0.0)
      AddComparison({c, c + "/ours", c + "/suitesparse", kTargets[k], false, false,
                     "`OrvoSparseLU` Factor + Solve + sparse Kernel, " +
                         std::to_string(side * side) + "-body assembly (" +
                         Shape(AssemblyOf(side)) + "), vs SuiteSparseQR solve + kernel"});
    if (side == 20) {
      Register(c + "/gj_serial", [side](State& s) {
        GaussJordanSerial(s, AssemblyOf(side));
      })->Unit(benchmark::kMillisecond);
      AddComparison({c + "_gj", c + "/ours", c + "/gj_serial", 0.05, false, false,
                     "the same vs our serial `SolveGaussJordan` + kernel"});
    }
  }
  for (const int side : {20, 40}) {
    const std::string c = "sparse_lu_loops_" + std::to_string(side * side);
    Register(c + "/ours", [side](State& s) {
      SparseLuOurs(s, LoopsOf(side));
    })->Unit(benchmark::kMillisecond);
    Register(c + "/suitesparse", [side](State& s) {
      SparseLuSuiteSparse(s, LoopsOf(side));
    })->Unit(benchmark::kMillisecond);
  }
  Register("sparse_lu_random_20000/ours", [](State& s) {
    SparseLuOurs(s, RandomFamily().back());
  })->Unit(benchmark::kMillisecond);
  Register("sparse_lu_random_20000/suitesparse", [](State& s) {
    SparseLuSuiteSparse(s, RandomFamily().back());
  })->Unit(benchmark::kMillisecond);
  Register("sparse_lu_refactor_1600/ours", [](State& s) {
    SparseLuRefactor(s, 40, true);
  })->Unit(benchmark::kMillisecond);
  Register("sparse_lu_refactor_1600/factor", [](State& s) {
    SparseLuRefactor(s, 40, false);
  })->Unit(benchmark::kMillisecond);
  AddComparison({"sparse_lu_refactor_1600", "sparse_lu_refactor_1600/ours",
                 "sparse_lu_refactor_1600/factor", 0.3, false, false,
                 "`OrvoSparseLU::Refactor`, 1600-body assembly with its joints moved, vs `Factor` "
                 "of the same values"});
}

// Not called from Compare.cpp's list: registered when the program starts.
const bool g_registered = (RegisterTimings(), RegisterSparseLUAccuracy(), true);

}  // namespace
