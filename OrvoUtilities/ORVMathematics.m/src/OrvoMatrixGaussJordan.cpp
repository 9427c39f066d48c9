// The dense entry to the sparse Gauss-Jordan solver: a sparse copy is solved (on two threads
// for large systems when the parallel mode allows it), and the particular solution is then
// optionally moved along the kernel to the minimum-norm one or by priority levels.
#include <cmath>
#include <cstddef>
#include <vector>

#include "ORVMathematics.m/src/OrvoGaussJordanScaling.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"

namespace {

// Smallest number of elements for which the two-thread solver pays for its worker.
constexpr int kParallelSize = 100000;

// The power of two e for which x 2^-e has its largest magnitude in [1, 2); 0 for a zero x.
int LargestExponent(int n, const double* x) {
  double largest = 0.0;
  for (int j = 0; j < n; ++j) largest = std::fmax(largest, std::fabs(x[j]));
  return largest > 0.0 ? std::ilogb(largest) : 0;
}

void ScaleBy(int n, double* x, int e) {
  for (int j = 0; j < n; ++j) x[j] = std::ldexp(x[j], e);
}

// One guarded solve of the m x n values (the sparse copy is made here), surveyed already.
OrvoInternal::GaussJordanOutcome SolveSurveyed(int m, int n, const double* values,
                                               unsigned int options, const double* b, double* x,
                                               OrvoMatrix* kernel, double tolerance,
                                               bool scaleAware,
                                               const OrvoInternal::GaussJordanSurvey& survey) {
  OrvoSparseMatrix sparse(m, n, values);
  const bool parallel = (GetGlobalParameters().GetParallelMode() & 1) && m * n >= kParallelSize;
  return OrvoInternal::SolveGaussJordanGuarded(sparse, parallel, options, b, x, kernel, tolerance,
                                               scaleAware, survey);
}

OrvoInternal::GaussJordanOutcome Solve(int m, int n, const double* values, unsigned int options,
                                       const double* b, double* x, OrvoMatrix* kernel,
                                       double tolerance, bool scaleAware) {
  const auto survey = OrvoInternal::SurveyGaussJordan(m, n, values, b);
  return SolveSurveyed(m, n, values, options, b, x, kernel, tolerance, scaleAware, survey);
}

// The minimum-norm solution of the scale-aware mode: the one x with A x = b and K x = 0, solved
// for as one system [A; K] x = [b; 0] with the rank of A plus the kernel's rows, n. Removing
// the kernel's part from the particular solution instead cancels it away where that solution
// is many orders larger than the minimum-norm one (columns of very different units).
void MinimumNormScaleAware(const OrvoMatrix& a, unsigned int options, const double* b, double* x,
                           const OrvoMatrix& kernel, double tolerance) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol(), k = kernel.GetNbOfRow();
  if (k == 0) return;  // x is the only solution
  OrvoMatrix stacked(m + k, n, nullptr);
  double* values = stacked.GetBuffer();
  const std::size_t top = static_cast<std::size_t>(m) * n;
  for (std::size_t i = 0; i < top; ++i) values[i] = a.GetBuffer()[i];
  for (std::size_t i = 0; i < static_cast<std::size_t>(k) * n; ++i)
    values[top + i] = kernel.GetBuffer()[i];
  std::vector<double> rhs(static_cast<std::size_t>(m + k), 0.0);
  for (int i = 0; i < m; ++i) rhs[i] = b[i];
  // Finite without a second look: A and b passed the survey and K comes from a solved call
  // (the scale-aware mode reads no magnitude of the survey).
  const OrvoInternal::GaussJordanSurvey finite;
  SolveSurveyed(m + k, n, values, options, rhs.data(), x, nullptr, tolerance, true, finite);
}

void SolveDense(const OrvoMatrix& a, unsigned int options, const double* b, double* x,
                bool minimumNorm, OrvoMatrix* kernel, const int* levels, double tolerance,
                bool scaleAware) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  if (m <= 0 || n <= 0) {
    // No equation: every variable is free and the whole space is the kernel.
    if (x)
      for (int j = 0; j < n; ++j) x[j] = 0.0;
    if (kernel) {
      kernel->Resize(n > 0 ? n : 0, n > 0 ? n : 0);
      kernel->SetIdentity(-1);
    }
    return;
  }
  const bool postProcess = minimumNorm || levels;
  OrvoMatrix local;
  const auto outcome = Solve(m, n, a.GetBuffer(), options, b, x, postProcess ? &local : kernel,
                             tolerance, scaleAware);
  if (!postProcess) return;
  if (kernel) *kernel = local;
  // Nothing to correct when x is unknown (reported already).
  if (outcome != OrvoInternal::GaussJordanOutcome::Solved) return;

  if (scaleAware && !levels && x && b) {
    MinimumNormScaleAware(a, options, b, x, local, tolerance);
    return;
  }
  // In the scale-aware mode the priority steps see x at a unit scale, so that the tolerance
  // that zeroes a short x is relative to its size.
  const int e = x && scaleAware ? LargestExponent(n, x) : 0;
  if (e != 0) ScaleBy(n, x, -e);
  if (levels) {
    unsigned char flag = 0;
    int rowIndex = 0;
    int level = -1;
    local.MinimizeNorm(x, levels, tolerance, tolerance, flag, rowIndex, level, nullptr);
  } else if (x) {
    // Orthogonalising x against the kernel rows removes its null-space component.
    local.AppendRow(x);
    local.Orthogonalize(tolerance, nullptr);
    const double* last = local.GetRow(local.GetNbOfRow() - 1);
    for (int j = 0; j < n; ++j) x[j] = last[j];
  }
  if (e != 0) ScaleBy(n, x, e);
}

}  // namespace

void OrvoMatrix::SolveGaussJordan(unsigned int options, const double* b, double* x,
                                  unsigned char minimumNorm, OrvoMatrix* kernel, const int* levels,
                                  double tolerance) {
  SolveDense(*this, options, b, x, minimumNorm != 0, kernel, levels, tolerance,
             OrvoInternal::ScaleAwareByOption());
}

void OrvoMatrix::SolveGaussJordan(unsigned int options, const double* b, double* x,
                                  unsigned char minimumNorm, OrvoMatrix* kernel, const int* levels,
                                  double tolerance, unsigned char scaleAware) {
  SolveDense(*this, options, b, x, minimumNorm != 0, kernel, levels, tolerance, scaleAware != 0);
}
