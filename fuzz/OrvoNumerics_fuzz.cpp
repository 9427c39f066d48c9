// libFuzzer target for the dense and sparse linear algebra: small matrices decoded from bytes,
// values drawn from NaN, infinities, huge, tiny and subnormal numbers as well as ordinary ones,
// go through the singular value decomposition (factorisation, solve, kernel, inverse), the QR
// pseudo-inverse, Gauss elimination (both modes), the Gauss-Jordan reduction of a band of
// columns and the Gauss-Jordan solvers (dense entry, serial and two-thread sparse). Any input
// must end without crash and in time (fuzz/run gives every input a time limit). When every
// value is finite and of moderate size the algebraic invariants are checked too: orthogonal
// factors that reproduce the matrix, kernels that A maps to zero, inverses, residuals of
// consistent systems and the shape of the echelon form.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"

namespace {

using OrvoFuzz::Input;
using Dense = std::vector<double>;  // row-major

constexpr int kMaxSide = 8;
// Values in this range (or zero) keep every intermediate of the methods far from overflow and
// underflow; only then are the invariants checked.
constexpr double kModerateMin = 1e-6;
constexpr double kModerateMax = 1e6;
constexpr double kEps = DBL_EPSILON;
// ORV levels below and at or above the gate that changes the pivot search.
constexpr unsigned int kLevels[] = {0u, 0x02BFFFFFu, 0x02C00000u, 0x02DA0001u, 0xFFFFFFFFu};

double Value(Input& in, bool wild) {
  if (wild) {
    static const double kWild[] = {NAN,     INFINITY, -INFINITY, DBL_MAX, -DBL_MAX,
                                   1e300,   -1e300,   1e-300,    5e-324,  -5e-324,
                                   DBL_MIN, 1e154,    0.0,       -0.0,    1.0};
    const unsigned pick = in.Below(18);
    if (pick < 15) return kWild[pick];
    if (pick == 15) return in.Double();
  }
  static const double kPlain[] = {0.0, 1.0, -1.0, 2.0, 0.5, 3.0, -7.0, 10.0, 1e-3, 1e3};
  const unsigned pick = in.Below(14);
  if (pick < 10) return kPlain[pick];
  return (static_cast<double>(in.U16()) - 32768.0) / 64.0;  // -512 .. 512
}

bool Moderate(const double* v, int count) {
  for (int i = 0; i < count; ++i) {
    const double a = std::fabs(v[i]);
    if (!(a == 0.0 || (a >= kModerateMin && a <= kModerateMax))) return false;
  }
  return true;
}

bool AllFinite(const double* v, int count) {
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

double MaxAbs(const double* v, int count) {
  double m = 0.0;
  for (int i = 0; i < count; ++i) m = std::max(m, std::fabs(v[i]));
  return m;
}

// y = A x for A m x n.
Dense Apply(const OrvoMatrix& a, const double* x) {
  Dense y(static_cast<std::size_t>(a.GetNbOfRow()), 0.0);
  for (int i = 0; i < a.GetNbOfRow(); ++i)
    for (int j = 0; j < a.GetNbOfCol(); ++j) y[static_cast<std::size_t>(i)] += a(i, j) * x[j];
  return y;
}

void Require(bool ok, const char* what, const OrvoMatrix& a) {
  if (ok) return;
  std::fprintf(stderr, "%d x %d matrix:\n", a.GetNbOfRow(), a.GetNbOfCol());
  for (int i = 0; i < a.GetNbOfRow(); ++i) {
    for (int j = 0; j < a.GetNbOfCol(); ++j) std::fprintf(stderr, " %.17g", a(i, j));
    std::fprintf(stderr, "\n");
  }
  OrvoFuzz::Fail(what);
}

// Rows of k orthonormal (k x n).
bool OrthonormalRows(const OrvoMatrix& k, double tolerance) {
  for (int r = 0; r < k.GetNbOfRow(); ++r)
    for (int s = 0; s < k.GetNbOfRow(); ++s) {
      double d = 0.0;
      for (int j = 0; j < k.GetNbOfCol(); ++j) d += k(r, j) * k(s, j);
      if (std::fabs(d - (r == s ? 1.0 : 0.0)) > tolerance) return false;
    }
  return true;
}

// --- Singular value decomposition
// -----------------------------------------------------------------

void CheckSVD(const OrvoMatrix& a, bool check, double normA) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  OrvoMatrix u, v;
  Dense w(static_cast<std::size_t>(n) + 1, -1.0);
  const bool ok = a.FactorisationSVD(u, w.data(), v);
  if (n == 0) {
    ORVO_FUZZ_CHECK(ok);
    return;
  }
  // Finite input whose singular values fit in a double never fails, at any scale, and U diag(w)
  // V^T reproduces it relative to its size (with room for subnormal rounding).
  if (AllFinite(a.GetBuffer(), m * n) && normA < 1e307) {
    Require(ok, "SVD failed on finite input", a);
    Require(AllFinite(w.data(), n), "SVD of finite input is not finite", a);
    const double relative = 1e3 * kEps * (m + n) * normA + (m + n) * 1e-321;
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += u(i, k) * w[static_cast<std::size_t>(k)] * v(j, k);
        Require(std::fabs(s - a(i, j)) <= relative, "U diag(w) V^T differs from A (any scale)", a);
      }
  }
  if (!ok || !check) return;
  Require(u.GetNbOfRow() == m && u.GetNbOfCol() == n && v.GetNbOfRow() == n && v.GetNbOfCol() == n,
          "SVD factors of the wrong shape", a);
  if (!AllFinite(u.GetBuffer(), m * n) || !AllFinite(v.GetBuffer(), n * n) ||
      !AllFinite(w.data(), n))
    Require(false, "SVD of a moderate matrix is not finite", a);
  const double tolerance = 1e3 * kEps * (m + n) * (normA + 1e-300);
  double wmax = 0.0;
  for (int j = 0; j < n; ++j) {
    Require(w[static_cast<std::size_t>(j)] >= 0.0, "negative singular value", a);
    wmax = std::max(wmax, w[static_cast<std::size_t>(j)]);
  }
  // U diag(w) V^T = A.
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += u(i, k) * w[static_cast<std::size_t>(k)] * v(j, k);
      Require(std::fabs(s - a(i, j)) <= tolerance, "U diag(w) V^T differs from A", a);
    }
  // V orthogonal; U with orthonormal columns where it has as many rows as columns or more.
  OrvoMatrix vt(v);
  vt.Transpose();
  Require(OrthonormalRows(vt, 1e3 * kEps * n), "V is not orthogonal", a);
  if (m >= n) {
    OrvoMatrix ut(u);
    ut.Transpose();
    Require(OrthonormalRows(ut, 1e3 * kEps * m), "U has no orthonormal columns", a);
  }

  // The kernel: orthonormal rows that A maps to (almost) zero.
  OrvoMatrix copy(a);
  OrvoMatrix kernel;
  if (copy.KernelSVD(kernel, -1.0) && m > 0) {
    Require(kernel.GetNbOfCol() == n && kernel.GetNbOfRow() <= n, "kernel of the wrong shape", a);
    Require(OrthonormalRows(kernel, 1e3 * kEps * n), "kernel rows are not orthonormal", a);
    for (int r = 0; r < kernel.GetNbOfRow(); ++r) {
      const Dense y = Apply(a, kernel.GetRow(r));
      Require(MaxAbs(y.data(), m) <= 2e-8 * wmax * 2 + tolerance,
              "A does not map the kernel to zero", a);
    }
  }
}

// Condition number from the singular values; infinite when singular or undecidable.
double Condition(const OrvoMatrix& a) {
  const int n = a.GetNbOfCol();
  if (n == 0 || a.GetNbOfRow() == 0) return INFINITY;
  OrvoMatrix u, v;
  Dense w(static_cast<std::size_t>(n));
  if (!a.FactorisationSVD(u, w.data(), v)) return INFINITY;
  const double hi = *std::max_element(w.begin(), w.end());
  const double lo = *std::min_element(w.begin(), w.end());
  return lo > 0.0 ? hi / lo : INFINITY;
}

// |I - X A|_1 / (n |A|_1 |X|_1 eps), in long double so that no scale overflows: a direct
// solver's figure for an inverse X of A (n columns).
double InverseFigure(const OrvoMatrix& a, const OrvoMatrix& x) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  long double normA = 0.0L, normX = 0.0L, normD = 0.0L;
  for (int j = 0; j < n; ++j) {
    long double sa = 0.0L, sd = 0.0L;
    for (int i = 0; i < m; ++i) sa += std::fabs(static_cast<long double>(a(i, j)));
    for (int i = 0; i < n; ++i) {
      long double s = 0.0L;
      for (int k = 0; k < m; ++k) s += static_cast<long double>(x(i, k)) * a(k, j);
      sd += std::fabs((i == j ? 1.0L : 0.0L) - s);
    }
    normA = std::max(normA, sa);
    normD = std::max(normD, sd);
  }
  for (int k = 0; k < m; ++k) {
    long double sx = 0.0L;
    for (int i = 0; i < n; ++i) sx += std::fabs(static_cast<long double>(x(i, k)));
    normX = std::max(normX, sx);
  }
  return static_cast<double>(normD / (n * normA * normX * 0x1p-53L));
}
// Random matrices give up to about 3 at unit scale; a wrong inverse is far above.
constexpr double kInverseFigureBound = 64.0;

void CheckInverses(const OrvoMatrix& a, bool check) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  const double cond = check ? Condition(a) : INFINITY;
  const bool wellConditioned = cond < 1e8;
  const double tolerance = 1e3 * kEps * (m + n) * cond;
  if (m == n) {
    OrvoMatrix inverse;
    const bool ok = a.InverseSVD(inverse);
    if (ok && wellConditioned && n > 0) {
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double s = 0.0;
          for (int k = 0; k < n; ++k) s += a(i, k) * inverse(k, j);
          Require(std::fabs(s - (i == j ? 1.0 : 0.0)) <= tolerance, "A InverseSVD(A) is not I", a);
        }
    }
  } else {
    OrvoMatrix inverse;
    ORVO_FUZZ_CHECK(!a.InverseSVD(inverse));  // reported: not square
  }
  OrvoMatrix pseudo;
  const bool ok = a.InverseQR(pseudo);
  if (m < n) ORVO_FUZZ_CHECK(!ok);
  // At every finite scale, true means a correct inverse; NaN or infinity means false.
  if (!AllFinite(a.GetBuffer(), m * n)) Require(!ok, "InverseQR of non-finite input is true", a);
  if (ok && n > 0) {
    Require(AllFinite(pseudo.GetBuffer(), m * n), "InverseQR is true with a non-finite inverse", a);
    Require(InverseFigure(a, pseudo) <= kInverseFigureBound, "InverseQR is true but X A is not I",
            a);
  }
  if (ok && wellConditioned && n > 0) {
    Require(pseudo.GetNbOfRow() == n && pseudo.GetNbOfCol() == m, "InverseQR of the wrong shape",
            a);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double s = 0.0;
        for (int k = 0; k < m; ++k) s += pseudo(i, k) * a(k, j);
        Require(std::fabs(s - (i == j ? 1.0 : 0.0)) <= tolerance, "InverseQR(A) A is not I", a);
      }
  }
}

void CheckSolveSVD(const OrvoMatrix& a, const Dense& b, bool check) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  OrvoMatrix copy(a);
  Dense x(static_cast<std::size_t>(n) + 1, 12345.0);
  const bool ok = copy.SolveSVD(b.data(), x.data(), -1.0);
  if (!ok || !check || m == 0 || n == 0) return;
  // Least squares: A^T (A x - b) vanishes up to the discarded singular values and rounding.
  const Dense ax = Apply(a, x.data());
  double normA = MaxAbs(a.GetBuffer(), m * n) * std::max(m, n);
  const double normX = MaxAbs(x.data(), n), normB = MaxAbs(b.data(), m);
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    for (int i = 0; i < m; ++i)
      s += a(i, j) * (ax[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)]);
    Require(std::fabs(s) <= 1e-6 * normA * (normA * normX + normB) + 1e-280,
            "SolveSVD is no least-squares solution", a);
  }
}

// --- Elimination ---------------------------------------------------------------------------------

void CheckGauss(const OrvoMatrix& a, Input& in, bool check) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  const double tolerance = in.Bool() ? 1e-12 : std::fabs(Value(in, true));
  for (const unsigned char wholeRow : {0, 1}) {
    OrvoMatrix e(a);
    const int rank = e.PerformGaussElimination(tolerance, wholeRow);
    Require(rank >= 0 && rank <= std::min(m, n), "Gauss elimination rank out of range", a);
    // A tolerance of 0 takes zeros as pivots (and divides by them): no shape to check then.
    if (wholeRow || !(tolerance > 0.0) || !std::isfinite(tolerance)) continue;
    // Normal mode: row echelon form, rows past the rank exactly zero.
    int lead = -1;
    for (int i = 0; i < m; ++i) {
      int first = n;
      for (int j = 0; j < n; ++j)
        if (e(i, j) != 0.0) {
          first = j;
          break;
        }
      if (i >= rank) {
        Require(first == n || !check, "a row past the rank is not zero", a);
      } else if (check) {
        Require(first > lead && first < n, "not in row echelon form", a);
        lead = first;
      }
    }
  }
  // Gauss-Jordan reduction of a band of columns.
  OrvoMatrix r(a);
  const int firstRow = m ? static_cast<int>(in.Below(static_cast<unsigned>(m))) : 0;
  const int firstCol = n ? static_cast<int>(in.Below(static_cast<unsigned>(n))) : 0;
  const int endCol = firstCol + static_cast<int>(in.Below(static_cast<unsigned>(n - firstCol + 1)));
  const int pivots = r.ReduceSubmatrix(firstRow, firstCol, endCol, 1e-10);
  Require(pivots >= 0 && pivots <= endCol - firstCol && pivots <= std::max(m - firstRow, 0),
          "ReduceSubmatrix pivot count out of range", a);

  OrvoMatrix o(a);
  Dense norms(static_cast<std::size_t>(m) + 1);
  const int kept = o.Orthogonalize(1e-9, in.Bool() ? norms.data() : nullptr);
  Require(kept >= 0 && kept <= m, "Orthogonalize kept more rows than there are", a);
  o.Normalize(1e-9);
}

// The Gauss-Jordan solvers on a consistent system b = A x0: residual and kernel.
// tol is the solver's pivot tolerance: parts of the system below it are dropped.
void CheckSolution(const OrvoMatrix& a, const Dense& b, const Dense& x, const OrvoMatrix* kernel,
                   double tol, bool check, const char* solver) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  if (!check || m == 0 || n == 0) return;
  if (!AllFinite(x.data(), n)) Require(false, solver, a);
  const double normA = MaxAbs(a.GetBuffer(), m * n) * n;
  const Dense ax = Apply(a, x.data());
  double residual = 0.0;
  for (int i = 0; i < m; ++i)
    residual = std::max(
        residual, std::fabs(ax[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)]));
  if (residual > 1e-6 * (normA * MaxAbs(x.data(), n) + MaxAbs(b.data(), m)) + 10.0 * normA * tol) {
    std::fprintf(stderr, "%s: residual %g, tol %g\n", solver, residual, tol);
    Require(false, "Gauss-Jordan solution does not solve a consistent system", a);
  }
  if (!kernel) return;
  Require(kernel->GetNbOfCol() == n && kernel->GetNbOfRow() <= n,
          "Gauss-Jordan kernel of the wrong shape", a);
  for (int r = 0; r < kernel->GetNbOfRow(); ++r) {
    const double* k = kernel->GetRow(r);
    Require(AllFinite(k, n), "Gauss-Jordan kernel is not finite", a);
    const Dense y = Apply(a, k);
    if (MaxAbs(y.data(), m) > (1e-6 * normA + 10.0 * tol) * MaxAbs(k, n)) {
      std::fprintf(stderr, "%s: kernel row %d\n", solver, r);
      Require(false, "A does not map the Gauss-Jordan kernel to zero", a);
    }
  }
}

// Non-finite A or b: x all NaN, and the kernel n x n NaN when A holds one.
void CheckNonFinite(const OrvoMatrix& a, const Dense& b, const Dense& x, const OrvoMatrix* kernel,
                    const char* solver) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  const bool finiteA = AllFinite(a.GetBuffer(), m * n);
  if (m == 0 || n == 0 || (finiteA && AllFinite(b.data(), m))) return;
  for (int j = 0; j < n; ++j)
    if (!std::isnan(x[static_cast<std::size_t>(j)])) {
      std::fprintf(stderr, "%s\n", solver);
      Require(false, "Gauss-Jordan of non-finite input gives a finite x", a);
    }
  if (finiteA || !kernel) return;
  Require(kernel->GetNbOfRow() == n && kernel->GetNbOfCol() == n,
          "Gauss-Jordan of non-finite A: the kernel is not n x n", a);
  for (int i = 0; i < n * n; ++i)
    Require(std::isnan(kernel->GetBuffer()[i]), "Gauss-Jordan of non-finite A: a finite kernel", a);
}

// The scale-aware mode: the same invariants with a relative tolerance, and A 2^k solved to
// x 2^-k bit for bit.
void CheckScaleAware(const OrvoMatrix& a, const Dense& b, Input& in, bool check) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  const bool parallel = in.Bool();
  const int k = static_cast<int>(in.Below(81)) - 40;
  const double tol = 1e-12;
  Dense x(static_cast<std::size_t>(n) + 1, 0.0), y(static_cast<std::size_t>(n) + 1, 0.0);
  OrvoMatrix kernel, kernel2;
  OrvoSparseMatrix s(m, n, a.GetBuffer());
  if (parallel)
    s.ParallelSolveGaussJordan(0, b.data(), x.data(), &kernel, tol, 1);
  else
    s.SolveGaussJordan(0, b.data(), x.data(), &kernel, tol, 1);
  CheckNonFinite(a, b, x, &kernel, "scale-aware SolveGaussJordan");
  if (!check || m == 0 || n == 0) return;
  const double maxA = MaxAbs(a.GetBuffer(), m * n);
  CheckSolution(a, b, x, &kernel, tol * maxA, true, "scale-aware SolveGaussJordan");
  Dense scaled(a.GetBuffer(), a.GetBuffer() + m * n);
  for (double& v : scaled) v = std::ldexp(v, k);
  OrvoSparseMatrix t(m, n, scaled.data());
  if (parallel)
    t.ParallelSolveGaussJordan(0, b.data(), y.data(), &kernel2, tol, 1);
  else
    t.SolveGaussJordan(0, b.data(), y.data(), &kernel2, tol, 1);
  for (int j = 0; j < n; ++j)
    Require(std::ldexp(y[static_cast<std::size_t>(j)], k) == x[static_cast<std::size_t>(j)],
            "scale-aware: A 2^k does not give x 2^-k exactly", a);
  Require(kernel2.GetSize() == kernel.GetSize(), "scale-aware: A 2^k has another kernel", a);
  for (int i = 0; i < kernel.GetSize(); ++i)
    Require(kernel2.GetBuffer()[i] == kernel.GetBuffer()[i],
            "scale-aware: A 2^k has another kernel", a);
}

void CheckGaussJordan(const OrvoMatrix& a, Input& in, bool check) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  Dense x0(static_cast<std::size_t>(n) + 1);
  for (double& v : x0) v = Value(in, false);
  Dense b = Apply(a, x0.data());
  b.push_back(0.0);
  const unsigned int level = kLevels[in.Below(5)];
  const double maxA = MaxAbs(a.GetBuffer(), m * n);
  const double tol =
      in.Below(8) == 0 ? std::fabs(Value(in, true)) : 1e-12 * (maxA > 0 ? maxA : 1.0);
  // The solvers need tol > 0; a tol of the size of the entries drops the system itself.
  const bool tolOk = tol > 0.0 && tol <= 1e-6 * maxA;

  // The sparse solvers themselves.
  for (const bool parallel : {false, true}) {
    if (!(tol > 0.0)) break;
    OrvoSparseMatrix s(m, n, a.GetBuffer());
    Dense x(static_cast<std::size_t>(n) + 1, 0.0);
    OrvoMatrix kernel;
    if (parallel)
      s.ParallelSolveGaussJordan(level, b.data(), x.data(), &kernel, tol);
    else
      s.SolveGaussJordan(level, b.data(), x.data(), &kernel, tol);
    CheckSolution(a, b, x, &kernel, tol, check && tolOk,
                  parallel ? "ParallelSolveGaussJordan" : "SolveGaussJordan");
    CheckNonFinite(a, b, x, &kernel, parallel ? "ParallelSolveGaussJordan" : "SolveGaussJordan");
  }
  CheckScaleAware(a, b, in, check);

  // The dense entry: plain, with the minimum-norm correction, with priority levels.
  if (!(tol > 0.0)) return;
  const unsigned mode = in.Below(3);
  OrvoMatrix copy(a);
  Dense x(static_cast<std::size_t>(n) + 1, 0.0);
  OrvoMatrix kernel;
  std::vector<int> levels(static_cast<std::size_t>(n) + 1);
  for (int& l : levels) l = static_cast<int>(in.Below(3));
  copy.SolveGaussJordan(level, b.data(), x.data(), mode == 1, &kernel,
                        mode == 2 ? levels.data() : nullptr, tol);
  CheckNonFinite(a, b, x, &kernel, "dense SolveGaussJordan");
  if (mode == 2)
    return;  // the prioritised correction moves x along the kernel: no residual to check
  CheckSolution(a, b, x, &kernel, tol, check && tolOk, "dense SolveGaussJordan");
  if (mode == 1 && check && tolOk && m > 0 && n > 0) {
    // The minimum-norm solution has no component in the kernel.
    for (int r = 0; r < kernel.GetNbOfRow(); ++r) {
      double d = 0.0, kk = 0.0;
      for (int j = 0; j < n; ++j) {
        d += kernel(r, j) * x[static_cast<std::size_t>(j)];
        kk += kernel(r, j) * kernel(r, j);
      }
      const double xx = MaxAbs(x.data(), n) * std::sqrt(static_cast<double>(n));
      Require(std::fabs(d) <= 1e-6 * std::sqrt(kk) * (xx + 1.0),
              "minimum-norm solution has a kernel component", a);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Preconditions that the target breaks on purpose (non-square inverses) are reported silently.
  GetGlobalParameters().SetAssertMode(OrvoAssertMode_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int m = static_cast<int>(in.Below(kMaxSide + 1));
  const int n = static_cast<int>(in.Below(kMaxSide + 1));
  const bool wild = in.Below(3) == 0;
  Dense values(static_cast<std::size_t>(m * n) + 1);
  for (int i = 0; i < m * n; ++i) values[static_cast<std::size_t>(i)] = Value(in, wild);
  // Rank deficiency: a row (or a column) made a multiple of another.
  if (m > 1 && in.Below(3) == 0) {
    const int from = static_cast<int>(in.Below(static_cast<unsigned>(m)));
    const int to = static_cast<int>(in.Below(static_cast<unsigned>(m)));
    const double f = static_cast<double>(in.Below(5)) - 2.0;
    for (int j = 0; j < n; ++j)
      values[static_cast<std::size_t>(to * n + j)] =
          f * values[static_cast<std::size_t>(from * n + j)];
  }
  if (n > 1 && in.Below(3) == 0) {
    const int from = static_cast<int>(in.Below(static_cast<unsigned>(n)));
    const int to = static_cast<int>(in.Below(static_cast<unsigned>(n)));
    for (int i = 0; i < m; ++i)
      values[static_cast<std::size_t>(i * n + to)] = values[static_cast<std::size_t>(i * n + from)];
  }
  const OrvoMatrix a(m, n, values.data());
  const bool check = Moderate(a.GetBuffer(), m * n);
  const double normA = MaxAbs(a.GetBuffer(), m * n) * std::max(m, n);

  // The pivot order of the sparse solvers follows the OrvoREFOrder option.
  static bool columnOrder = false;
  const bool wantColumns = in.Below(4) == 0;
  if (wantColumns != columnOrder) {
    if (wantColumns)
      OrvoSetEnv("OrvoREFOrder", "COLUMNS");
    else
      OrvoUnsetEnv("OrvoREFOrder");
    GetGlobalParameters().InitializeEnv();
    columnOrder = wantColumns;
  }

  Dense b(static_cast<std::size_t>(m) + 1);
  for (double& v : b) v = Value(in, wild && in.Bool());

  CheckSVD(a, check, normA);
  CheckSolveSVD(a, b, check && Moderate(b.data(), m));
  CheckInverses(a, check);
  CheckGauss(a, in, check);
  CheckGaussJordan(a, in, check);
  return 0;
}
