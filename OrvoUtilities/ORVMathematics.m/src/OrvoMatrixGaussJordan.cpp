// The dense entry to the sparse Gauss-Jordan solver: a sparse copy is solved (on two threads
// for large systems when the parallel mode allows it), and the particular solution is then
// optionally moved along the kernel to the minimum-norm one or by priority levels.
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"

namespace {

// Smallest number of elements for which the two-thread solver pays for its worker.
constexpr int kParallelSize = 100000;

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
  const bool postProcess = minimumNorm || levels;
  OrvoMatrix local;
  OrvoMatrix* solverKernel = postProcess ? &local : kernel;
  if ((GetGlobalParameters().GetParallelMode() & 1) && _m * _n >= kParallelSize)
    sparse.ParallelSolveGaussJordan(options, b, x, solverKernel, tolerance);
  else
    sparse.SolveGaussJordan(options, b, x, solverKernel, tolerance);
  if (!postProcess) return;

  if (kernel) *kernel = local;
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
}
