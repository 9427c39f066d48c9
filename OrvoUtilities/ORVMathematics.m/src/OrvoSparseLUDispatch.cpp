// The sparse Gauss-Jordan solvers' call handed to the sparse LU (option OrvoREFOrder SPARSELU):
// the flagged elements become the compressed matrix (a flagged 0.0 stays in the pattern), tol
// becomes the rank tolerance, and x and the kernel come back with the Gauss-Jordan's meanings:
// x solves the independent equations with the free variables at 0, each kernel row keeps its
// free variable at 1 and the others at 0. The matrix is not changed.
#include <cmath>
#include <limits>
#include <vector>

#include "OrvoAssertSites.h"
#include "OrvoMatrix.h"
#include "OrvoSparseLU.h"
#include "OrvoSparseMatrix.h"
#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {

namespace {

// tol of the Gauss-Jordan is a bound on pivots of unit-size systems; the sparse LU takes it as
// its relative rank tolerance where it is one (in (0, 1)) and keeps its default elsewhere.
void ChooseRankTolerance(OrvoSparseLU& lu, double tol) {
  if (tol > 0.0 && tol < 1.0) lu.SetRankTolerance(tol);
}

bool Factor(const OrvoSparseMatrix& a, OrvoSparseLU& lu) {
  const int m = a.GetNbOfRow();
  const int n = a.GetNbOfCol();
  std::vector<int> rows, cols;
  std::vector<double> values;
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < n; ++j)
      if (a.IsNonZero(i, j)) {
        rows.push_back(i);
        cols.push_back(j);
        values.push_back(a.GetElement(i, j));
      }
  OrvoSparseCompressedMatrix c;
  return c.SetFromTriplets(m, n, static_cast<int>(values.size()), rows.data(), cols.data(),
                           values.data()) == OrvoSparseStatus_OK &&
         lu.Factor(c) == OrvoSparseStatus_OK;
}

}  // namespace

void SolveBySparseLU(const OrvoSparseMatrix& a, const double* b, double* x, OrvoMatrix* kernel,
                     double tol) {
  const int n = a.GetNbOfCol();
  OrvoSparseLU lu;
  ChooseRankTolerance(lu, tol);
  if (!Factor(a, lu)) {  // out of memory: nothing finite-looking
    ORVO_PRECONDITION_FAILED("sparse LU: the factorisation succeeds");
    if (x)
      for (int j = 0; j < n; ++j) x[j] = std::numeric_limits<double>::quiet_NaN();
    if (kernel) {
      kernel->Resize(n, n);
      for (int t = 0; t < n * n; ++t)
        kernel->GetBuffer()[t] = std::numeric_limits<double>::quiet_NaN();
    }
    return;
  }
  if (x && b) {
    lu.Solve(b, x, nullptr);
  } else if (x) {  // no b: as the Gauss-Jordan, only the free variables are written
    for (int k = 0; k < lu.GetNbOfFreeColumns(); ++k) x[lu.GetFreeColumns()[k]] = 0.0;
  }
  if (kernel) lu.Kernel(*kernel);
}

}  // namespace OrvoInternal
