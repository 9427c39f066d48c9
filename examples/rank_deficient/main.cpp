// Factors a rank-deficient matrix by SVD and solves A x = b three ways: the minimum-norm
// solution by SVD, the same by Gauss-Jordan with the kernel, and a particular solution by the
// sparse Gauss-Jordan solver. Every result is checked against A x = b and the kernel.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"

namespace {

constexpr int kRows = 4;
constexpr int kCols = 3;
constexpr double kTolerance = 1e-12;  // pivots and singular values below it count as zero
constexpr double kBound = 1e-12;      // what the checks accept as zero

void Print(const char* label, const double* x, int n) {
  std::printf("%s", label);
  // Values that print as zero print without a sign.
  for (int j = 0; j < n; ++j) std::printf(" %9.6f", std::fabs(x[j]) < 5e-7 ? 0.0 : x[j]);
  std::printf("\n");
}

// |A x - b|, largest entry.
double Residual(const OrvoMatrix& a, const double* x, const double* b) {
  const OrvoVector ax = a * x;
  double r = 0.0;
  for (int i = 0; i < a.GetNbOfRow(); ++i) r = std::max(r, std::fabs(ax[i] - b[i]));
  return r;
}

// Largest |K x|: the component of x along the kernel.
double AlongKernel(const OrvoMatrix& kernel, const double* x) {
  double r = 0.0;
  for (int i = 0; i < kernel.GetNbOfRow(); ++i)
    r = std::max(r, std::fabs(OrvoVector::ScalarProduct(kernel.GetNbOfCol(), kernel.GetRow(i), x)));
  return r;
}

const char* Verdict(bool ok) {
  return ok ? "ok" : "FAILED";
}

}  // namespace

int main() {
  // The third column is the sum of the first two: rank 2, a kernel of dimension 1.
  const double values[kRows * kCols] = {1, 0,  1,  //
                                        0, 1,  1,  //
                                        1, 1,  2,  //
                                        2, -1, 1};
  const OrvoMatrix a(kRows, kCols, values);
  const double b[kRows] = {1, 0, 1, 2};  // A (1, 0, 0): consistent
  bool ok = true;

  // --- Singular value decomposition: A = U diag(w) V^T ---------------------------------------
  OrvoMatrix u, v;
  double w[kCols];
  if (!a.FactorisationSVD(u, w, v)) return 1;
  double sorted[kCols];
  std::copy(w, w + kCols, sorted);
  std::sort(sorted, sorted + kCols, [](double p, double q) { return p > q; });
  Print("singular values:", sorted, kCols);
  int rank = 0;
  for (double s : sorted) rank += s > kTolerance * sorted[0] ? 1 : 0;
  std::printf("rank: %d\n", rank);

  // The factors rebuild A.
  OrvoMatrix rebuilt(kRows, kCols, nullptr);
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kCols; ++j)
      for (int k = 0; k < kCols; ++k) rebuilt(i, j) += u(i, k) * w[k] * v(j, k);
  const double rebuildError = (rebuilt - a).GetNormInf(-1);
  std::printf("U diag(w) V^T rebuilds A: %s\n", Verdict(rebuildError < kBound));
  ok = ok && rank == 2 && rebuildError < kBound;

  // --- Minimum-norm solution and kernel by SVD -------------------------------------------------
  OrvoMatrix work = a;  // the solvers may work in place
  double x[kCols];
  OrvoMatrix kernel;
  ok = ok && work.SolveSVD(b, x, kTolerance) && work.KernelSVD(kernel, kTolerance);
  Print("x by SVD:        ", x, kCols);
  std::printf("kernel: %d x %d\n", kernel.GetNbOfRow(), kernel.GetNbOfCol());
  const bool svdOk = Residual(a, x, b) < kBound && AlongKernel(kernel, x) < kBound &&
                     kernel.GetNbOfRow() == kCols - rank;
  std::printf("A x = b and x orthogonal to the kernel: %s\n", Verdict(svdOk));
  ok = ok && svdOk;

  // --- Gauss-Jordan with the minimum-norm correction ---------------------------------------
  const unsigned int level = GetGlobalParameters().GetORVFullOpenConfigurationLevel();
  OrvoMatrix gaussJordan = a;
  double y[kCols];
  OrvoMatrix kernelGJ;
  gaussJordan.SolveGaussJordan(level, b, y, 1, &kernelGJ, nullptr, kTolerance);
  Print("x by Gauss-Jordan:", y, kCols);
  double difference = 0.0;
  for (int j = 0; j < kCols; ++j) difference = std::max(difference, std::fabs(x[j] - y[j]));
  const bool gjOk =
      Residual(a, y, b) < kBound && kernelGJ.GetNbOfRow() == kCols - rank && difference < kBound;
  std::printf("same minimum-norm solution: %s\n", Verdict(gjOk));
  ok = ok && gjOk;

  // --- Sparse Gauss-Jordan: free variables at zero ----------------------------------------
  OrvoSparseMatrix sparse(kRows, kCols, values);  // solved in place
  double z[kCols];
  OrvoMatrix kernelSparse;
  sparse.SolveGaussJordan(level, b, z, &kernelSparse, kTolerance);
  Print("particular x:     ", z, kCols);
  const bool sparseOk = Residual(a, z, b) < kBound && kernelSparse.GetNbOfRow() == kCols - rank;
  std::printf("A x = b: %s\n", Verdict(sparseOk));
  ok = ok && sparseOk;

  // The particular solution differs from the minimum-norm one by a kernel vector.
  double d[kCols];
  for (int j = 0; j < kCols; ++j) d[j] = z[j] - x[j];
  const double zero[kRows] = {};
  const bool inKernel = Residual(a, d, zero) < kBound;
  std::printf("their difference lies in the kernel: %s\n", Verdict(inKernel));
  ok = ok && inKernel;
  return ok ? 0 : 1;
}
