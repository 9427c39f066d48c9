// The dense entry to the sparse Gauss-Jordan solver: a sparse copy is solved (on two threads
// for large systems when the parallel mode allows it), and the particular solution is then
// optionally moved along the kernel to the minimum-norm one or by priority levels.
#include <cmath>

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

}  // namespace

void OrvoMatrix::SolveGaussJordan(unsigned int options, const double* b, double* x,
                                  unsigned char minimumNorm, OrvoMatrix* kernel, const int* levels,
                                  double tolerance) {
  if (_m <= 0 || _n <= 0) {
    // No equation: every variable is free and the whole space is the kernel.
    if (x)
      for (int j = 0; j < _n; ++j) x[j] = 0.0;
    if (kernel) {
      kernel->Resize(_n > 0 ? _n : 0, _n > 0 ? _n : 0);
      kernel->SetIdentity(-1);
    }
    return;
  }

  OrvoSparseMatrix sparse(_m, _n, GetBuffer());
  auto solve = [&](const double* rhs, double* solution, OrvoMatrix* kernelOut) {
    if ((GetGlobalParameters().GetParallelMode() & 1) && _m * _n >= kParallelSize)
      sparse.ParallelSolveGaussJordan(options, rhs, solution, kernelOut, tolerance);
    else
      sparse.SolveGaussJordan(options, rhs, solution, kernelOut, tolerance);
  };

  // Non-finite values: reported once here; x is unknown, and so is the kernel when the matrix
  // holds them (else it is still solved for, without b).
  const bool finiteA = OrvoInternal::AllFinite(_m * _n, GetBuffer());
  if (!finiteA || (b && !OrvoInternal::AllFinite(_m, b))) {
    OrvoInternal::ReportNonFinite();
    OrvoInternal::FillNaN(_n, x);
    if (kernel && !finiteA) OrvoInternal::NaNKernel(_n, *kernel);
    if (kernel && finiteA) solve(nullptr, nullptr, kernel);
    return;
  }

  const bool postProcess = minimumNorm || levels;
  OrvoMatrix local;
  solve(b, x, postProcess ? &local : kernel);
  if (!postProcess) return;

  if (kernel) *kernel = local;
  // In the scale-aware mode the steps below see x at a unit scale, so that the tolerance that
  // zeroes a short x is relative to its size.
  const int e = x && OrvoInternal::GaussJordanIsScaleAware() ? LargestExponent(_n, x) : 0;
  if (e != 0) ScaleBy(_n, x, -e);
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
    for (int j = 0; j < _n; ++j) x[j] = last[j];
  }
  if (e != 0) ScaleBy(_n, x, e);
}

void OrvoMatrix::SolveGaussJordan(unsigned int options, const double* b, double* x,
                                  unsigned char minimumNorm, OrvoMatrix* kernel, const int* levels,
                                  double tolerance, unsigned char scaleAware) {
  using OrvoInternal::GaussJordanScaling;
  OrvoInternal::ScopedGaussJordanScaling scaling(scaleAware ? GaussJordanScaling::ScaleAware
                                                            : GaussJordanScaling::Specified);
  SolveGaussJordan(options, b, x, minimumNorm, kernel, levels, tolerance);
}
