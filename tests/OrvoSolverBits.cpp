// Prints one line per solver case: the case, its integer outputs and a 64-bit hash of the bits of
// every floating-point output. Two builds of the library (other compiler flags, another CPU
// feature level, sanitizers) must print the same lines: a difference is a result that depends on
// something other than the sources. `solver_bits_widest` and `solver_bits_portable` (the vector
// kernels of every width give the same bits) compare the output with the committed
// tests/fixtures/solver_bits.txt; scripts/test.sh also compares a -march=native build with the
// default one.
//
//   orvo_solver_bits            the lines
//   orvo_solver_bits --values   each line followed by the values in hexadecimal (to find a change)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "OrvoUtilities.h"
#include "support/AssemblyMatrices.h"

namespace {

constexpr unsigned int kBelowGate = 0x02BF0000u;  // level 703: first good-enough pivot
constexpr unsigned int kAtGate = 0x02C00000u;     // level 704: the largest of a row
constexpr double kTol = 1e-10;

bool g_values = false;

// Uniform in [-1, 1) from the engine's bits alone: no distribution whose arithmetic is the
// standard library's choice.
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_engine(seed) {}
  // Takes the top 53 bits of the 64-bit draw. Scaling them by 2^-52 gives [0, 2) in steps of
  // 2^-52, and subtracting 1 gives [-1, 1). For example, a draw of 0 gives -1.0 and the largest
  // draw gives 1 - 2^-52.
  double Uniform() { return static_cast<double>(m_engine() >> 11) * 0x1p-52 - 1.0; }
  // n must be at least 1; the result is the remainder of a raw draw, in [0, n).
  int Below(int n) { return static_cast<int>(m_engine() % static_cast<std::uint64_t>(n)); }

 private:
  // The sequence of std::mt19937_64 is fixed by the C++ standard, so a seed gives the same numbers
  // with any conforming library.
  std::mt19937_64 m_engine;
};

// Hashes each case's outputs with a running 64-bit FNV-1a hash. With --values it also keeps every
// double in hexadecimal so that a changed line can be traced to the value that moved.
class Digest {
 public:
  void Add(double v) {
    std::uint64_t bits;
    // Hashes the raw bits, so +0.0 and -0.0 give different lines, and so do NaNs with different
    // payloads.
    std::memcpy(&bits, &v, sizeof bits);
    Mix(bits);
    // Only doubles go into the hexadecimal record; integers and matrix shapes change the hash but
    // are not printed.
    if (g_values) m_hex += Hex(bits) + ' ';
  }
  // Widening through uint32 leaves the upper 32 bits zero; -1 is hashed as 0x00000000FFFFFFFF.
  void Add(int v) { Mix(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))); }
  void Add(const double* v, int count) {
    for (int i = 0; i < count; ++i) Add(v[i]);
  }
  void Add(const OrvoMatrix& a) {
    // Rows go in the high 32 bits and columns in the low 32, so a 3 x 4 matrix mixes
    // 0x0000000300000004 first. The same values in another shape give another hash.
    Mix(static_cast<std::uint64_t>(a.GetNbOfRow()) << 32 |
        static_cast<std::uint32_t>(a.GetNbOfCol()));
    Add(a.GetBuffer(), a.GetSize());
  }
  void Print(const std::string& name, const std::string& ints) const {
    // Prints the name, the integer outputs if any, then the 16-digit hash. Geometry passes no
    // integers, so its lines are just the name and the hash.
    std::printf("%s %s%s%s\n", name.c_str(), ints.c_str(), ints.empty() ? "" : " ",
                Hex(m_hash).c_str());
    if (g_values) std::printf("  %s\n", m_hex.c_str());
  }

 private:
  void Mix(std::uint64_t bits) {
    // Takes the bytes by shifting, lowest first, so the hash does not depend on the byte order of
    // the host.
    for (int k = 0; k < 8; ++k) {  // FNV-1a over the eight bytes
      m_hash ^= (bits >> (8 * k)) & 0xFF;
      m_hash *= 0x100000001B3ull;
    }
  }
  static std::string Hex(std::uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
  }
  // The FNV-1a offset basis. Each Digest starts from it, so a line covers only its own case.
  std::uint64_t m_hash = 0xCBF29CE484222325ull;
  std::string m_hex;
};

// m x n of rank r (a product of m x r and r x n), columns graded by factors up to 10^grade,
// a share of the entries of the left factor zeroed so that the product is sparse-ish.
std::vector<double> MakeMatrix(Random& rng, int m, int n, int r, double grade, double zeros) {
  std::vector<double> left(static_cast<std::size_t>(m) * r), right(static_cast<std::size_t>(r) * n);
  // Uniform() is below 2*zeros - 1 with probability zeros. With zeros = 0.3 the bound is -0.4, hit
  // 30% of the time. A kept entry takes a second draw, so the number of draws, and with it every
  // later value, depends on the earlier ones.
  for (double& v : left) v = rng.Uniform() < 2 * zeros - 1 ? 0.0 : rng.Uniform();
  for (double& v : right) v = rng.Uniform() < 2 * zeros - 1 ? 0.0 : rng.Uniform();
  std::vector<double> scale(n, 1.0);
  for (int j = 0; j < n; ++j)
    for (int k = rng.Below(static_cast<int>(grade) + 1); k > 0; --k) scale[j] *= 10.0;
  std::vector<double> a(static_cast<std::size_t>(m) * n, 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < r; ++k) s += left[i * r + k] * right[k * n + j];
      a[i * n + j] = s * scale[j];
    }
  return a;
}

std::vector<double> MakeVector(Random& rng, int n) {
  std::vector<double> v(n);
  for (double& x : v) x = rng.Uniform();
  return v;
}

std::string Shape(int m, int n, int r) {
  return std::to_string(m) + "x" + std::to_string(n) + "r" + std::to_string(r);
}

struct Size {
  int m, n, r;
};
// Square, wide and tall shapes, with full and deficient rank; every r is at most min(m, n).
constexpr Size kSizes[] = {{3, 3, 3},   {4, 6, 3},    {6, 4, 4},    {8, 8, 5},    {12, 10, 10},
                           {10, 14, 7}, {20, 20, 20}, {20, 20, 10}, {30, 24, 18}, {40, 40, 33}};

void DenseGaussJordan() {
  // The seed counts cases across all loops, so inserting a size or an option changes the input of
  // every later case and therefore its line.
  int seed = 0;
  for (const Size& s : kSizes)
    for (const unsigned int level : {0u, kAtGate})
      for (const int minimumNorm : {0, 1})
        for (const int scaleAware : {0, 1}) {
          // Ten sizes times two levels, two norm settings and two scale settings give 80 cases,
          // with seeds 1000 to 1079.
          Random rng(1000 + seed++);
          const std::vector<double> a = MakeMatrix(rng, s.m, s.n, s.r, 4, 0.3);
          const std::vector<double> b = MakeVector(rng, s.m);
          OrvoMatrix matrix(s.m, s.n, a.data());
          std::vector<double> x(s.n);
          OrvoMatrix kernel;
          matrix.SolveGaussJordan(level, b.data(), x.data(),
                                  static_cast<unsigned char>(minimumNorm), &kernel, nullptr, kTol,
                                  static_cast<unsigned char>(scaleAware));
          Digest d;
          d.Add(x.data(), s.n);
          d.Add(kernel);
          // level >> 16 prints 0 or 704.
          d.Print("dense-gj " + Shape(s.m, s.n, s.r) + " level=" + std::to_string(level >> 16) +
                      " min=" + std::to_string(minimumNorm) +
                      " scaled=" + std::to_string(scaleAware),
                  "kernel=" + std::to_string(kernel.GetNbOfRow()));
        }
}

void SparseGaussJordan() {
  int seed = 0;
  for (const Size& s : kSizes)
    for (const unsigned int level : {kBelowGate, kAtGate})
      for (const int parallel : {0, 1})
        for (const int scaleAware : {0, 1}) {
          Random rng(2000 + seed++);
          const std::vector<double> a = MakeMatrix(rng, s.m, s.n, s.r, 3, 0.7);
          const std::vector<double> b = MakeVector(rng, s.m);
          // The solve rewrites this matrix in place, which is why its final values and shape are
          // hashed as well.
          OrvoSparseMatrix matrix(s.m, s.n, a.data());
          std::vector<double> x(s.n);
          OrvoMatrix kernel;
          if (parallel)
            matrix.ParallelSolveGaussJordan(level, b.data(), x.data(), &kernel, kTol,
                                            static_cast<unsigned char>(scaleAware));
          else
            matrix.SolveGaussJordan(level, b.data(), x.data(), &kernel, kTol,
                                    static_cast<unsigned char>(scaleAware));
          Digest d;
          d.Add(x.data(), s.n);
          d.Add(kernel);
          d.Add(matrix);
          d.Print("sparse-gj " + Shape(s.m, s.n, s.r) + " level=" + std::to_string(level >> 16) +
                      " parallel=" + std::to_string(parallel) +
                      " scaled=" + std::to_string(scaleAware),
                  "kernel=" + std::to_string(kernel.GetNbOfRow()));
        }
}

void Svd() {
  int seed = 0;
  for (const Size& s : kSizes) {
    // Wide shapes (4x6, 10x14) are skipped, and the seed advances only for the sizes that are
    // kept.
    if (s.m < s.n) continue;
    Random rng(3000 + seed++);
    const std::vector<double> a = MakeMatrix(rng, s.m, s.n, s.r, 2, 0.2);
    const std::vector<double> b = MakeVector(rng, s.m);
    const OrvoMatrix matrix(s.m, s.n, a.data());
    OrvoMatrix u, v;
    std::vector<double> w(s.n);
    const int factored = matrix.FactorisationSVD(u, w.data(), v);
    Digest factors;
    factors.Add(u);
    factors.Add(w.data(), s.n);
    factors.Add(v);
    factors.Print("svd " + Shape(s.m, s.n, s.r), "ok=" + std::to_string(factored));

    // SolveSVD and KernelSVD each get their own copy, so each starts from the original matrix and
    // not from whatever an earlier call left.
    OrvoMatrix solving(matrix);
    std::vector<double> x(s.n);
    const int solved = solving.SolveSVD(b.data(), x.data(), 1e-12);
    Digest solution;
    solution.Add(x.data(), s.n);
    solution.Print("svd-solve " + Shape(s.m, s.n, s.r), "ok=" + std::to_string(solved));

    OrvoMatrix kernelOf(matrix), kernel;
    const int kernelOk = kernelOf.KernelSVD(kernel, 1e-12);
    Digest k;
    k.Add(kernel);
    k.Print("svd-kernel " + Shape(s.m, s.n, s.r),
            "ok=" + std::to_string(kernelOk) + " rows=" + std::to_string(kernel.GetNbOfRow()));

    // Full column rank only: QR inverses for 3x3, 6x4, 12x10 and 20x20, and SVD inverses for the
    // square ones, 3x3 and 20x20.
    if (s.r == s.n) {
      OrvoMatrix inverse;
      const int qr = matrix.InverseQR(inverse);
      Digest q;
      q.Add(inverse);
      q.Print("qr-inverse " + Shape(s.m, s.n, s.r), "ok=" + std::to_string(qr));
      if (s.m == s.n) {
        const int svd = matrix.InverseSVD(inverse);
        Digest i;
        i.Add(inverse);
        i.Print("svd-inverse " + Shape(s.m, s.n, s.r), "ok=" + std::to_string(svd));
      }
    }
  }
}

void Elimination() {
  int seed = 0;
  for (const Size& s : kSizes)
    for (const int wholeRow : {0, 1}) {
      Random rng(4000 + seed++);
      const std::vector<double> a = MakeMatrix(rng, s.m, s.n, s.r, 2, 0.3);
      OrvoMatrix echelon(s.m, s.n, a.data());
      const int rank = echelon.PerformGaussElimination(1e-12, static_cast<unsigned char>(wholeRow));
      Digest e;
      e.Add(echelon);
      e.Print("gauss " + Shape(s.m, s.n, s.r) + " whole=" + std::to_string(wholeRow),
              "rank=" + std::to_string(rank));

      OrvoMatrix reduced(s.m, s.n, a.data());
      const int pivots = reduced.ReduceSubmatrix(0, 0, s.n, 1e-12);
      Digest r;
      r.Add(reduced);
      r.Print("reduce " + Shape(s.m, s.n, s.r) + " whole=" + std::to_string(wholeRow),
              "pivots=" + std::to_string(pivots));

      OrvoMatrix rows(s.m, s.n, a.data());
      std::vector<double> norms(s.m);
      // Only the first `kept` norms are hashed. The rows are normalised after orthogonalising, and
      // it is the normalised rows that are hashed.
      const int kept = rows.Orthogonalize(1e-12, norms.data());
      rows.Normalize(1e-12);
      Digest o;
      o.Add(rows);
      o.Add(norms.data(), kept);
      o.Print("orthogonalize " + Shape(s.m, s.n, s.r) + " whole=" + std::to_string(wholeRow),
              "kept=" + std::to_string(kept));
    }
}

// max c.x over A x = b, x >= 0, from the basic feasible point x = (0, b) of A = [B | I], b > 0.
void Simplex() {
  for (int seed = 0; seed < 12; ++seed) {
    Random rng(5000 + seed);
    // Uses m rows and k random columns plus m slack columns, so m runs from 3 to 7 and n from 5 to
    // 11.
    const int m = 3 + seed % 5, k = 2 + seed % 4, n = k + m;
    std::vector<double> a(static_cast<std::size_t>(m) * n, 0.0), x0(n, 0.0), b(m, 0.0), c(n);
    for (int i = 0; i < m; ++i) {
      // Entries of B lie in [0, 2) and entries of b in [1, 3), so b > 0. Because the slack block
      // is the identity, x0 = (0, b) satisfies A x0 = b.
      for (int j = 0; j < k; ++j) a[i * n + j] = rng.Uniform() + 1.0;
      a[i * n + k + i] = 1.0;
      b[i] = x0[k + i] = rng.Uniform() + 2.0;
    }
    for (double& v : c) v = rng.Uniform();
    const OrvoMatrix matrix(m, n, a.data());
    OrvoVector x(n, x0.data());
    const int ok = matrix.SimplexMaximisation(x, OrvoVector(n, c.data()), OrvoVector(m, b.data()),
                                              1e30, 1e-12);
    Digest d;
    d.Add(x);
    d.Print("simplex " + std::to_string(m) + "x" + std::to_string(n), "ok=" + std::to_string(ok));
  }
}

void HashSparseLU(const std::string& name, const OrvoSparseCompressedMatrix& a, const double* b) {
  OrvoSparseLU lu;
  const int status = lu.Factor(a);
  // The residual array has one entry per redundant row the factorisation reports.
  std::vector<double> x(a.GetNbOfCol()), residuals(lu.GetNbOfRedundantRows());
  lu.Solve(b, x.data(), residuals.data());
  OrvoSparseCompressedMatrix kernel;
  lu.Kernel(kernel);
  Digest d;
  d.Add(x.data(), a.GetNbOfCol());
  d.Add(residuals.data(), lu.GetNbOfRedundantRows());
  // Only the kernel's nonzero values are hashed, not their positions.
  d.Add(kernel.GetValues(), kernel.GetNbOfNonZeros());
  // The indices of the redundant rows are hashed as integers, so a different choice of dropped
  // rows changes the line even if the values agree.
  for (int k = 0; k < lu.GetNbOfRedundantRows(); ++k) d.Add(lu.GetRedundantRows()[k]);
  d.Print(name, "status=" + std::to_string(status) + " rank=" + std::to_string(lu.GetRank()));
}

void SparseLU() {
  int seed = 0;
  for (const Size& s : kSizes) {
    Random rng(7000 + seed++);
    const std::vector<double> a = MakeMatrix(rng, s.m, s.n, s.r, 3, 0.6);
    const std::vector<double> b = MakeVector(rng, s.m);
    OrvoSparseCompressedMatrix c;
    c.SetFromDense(OrvoMatrix(s.m, s.n, a.data()));
    HashSparseLU("sparse-lu " + Shape(s.m, s.n, s.r), c, b.data());
  }
  for (const int side : {4, 8, 12}) {
    const OrvoTestMatrices::AssemblyMatrix s =
        OrvoTestMatrices::MakeAssembly(side, side, side / 4, 7000u + side);
    OrvoSparseCompressedMatrix c;
    c.SetFromTriplets(s.m, s.n, static_cast<int>(s.values.size()), s.rows.data(), s.cols.data(),
                      s.values.data());
    HashSparseLU("sparse-lu assembly " + std::to_string(side) + "x" + std::to_string(side), c,
                 s.b.data());
  }
}

void Geometry() {
  // One generator serves all sixteen cases, nine draws each, so any change to the draws shifts
  // every later case.
  Random rng(6000);
  for (int seed = 0; seed < 16; ++seed) {
    // The z component lies in [1, 3), so the axis never has zero length before Normalize.
    const Orvo3Vector axis(rng.Uniform(), rng.Uniform(), rng.Uniform() + 2.0);
    const Orvo3Vector u(rng.Uniform(), rng.Uniform(), rng.Uniform());
    const Orvo3Vector v(rng.Uniform(), rng.Uniform(), rng.Uniform());
    Digest d;
    Orvo3Vector unit(axis), frame[2];
    unit.Normalize();
    axis.GetOrthogonalVectors(frame);
    // Hashes the normalised axis and the two vectors GetOrthogonalVectors returns, three
    // coordinates each.
    for (const Orvo3Vector& w : {unit, frame[0], frame[1]}) d.Add(w.GetCoord(), 3);
    d.Add(axis.Norm());
    d.Add(u.AngleTo(v));
    // The second angle is measured with the axis as a third argument, so its bits are compared
    // apart from the plain angle.
    d.Add(u.AngleTo(v, axis));
    d.Print("vector " + std::to_string(seed), "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is checked; any other argument prints the plain lines.
  g_values = argc > 1 && std::strcmp(argv[1], "--values") == 0;
  // The order of these calls fixes the order of the printed lines, which the committed fixture
  // expects as they are.
  DenseGaussJordan();
  SparseGaussJordan();
  Svd();
  Elimination();
  Simplex();
  Geometry();
  SparseLU();
  return 0;
}
