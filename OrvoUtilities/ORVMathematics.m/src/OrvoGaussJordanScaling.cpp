// The entry guard of the Gauss-Jordan solvers: non-finite input, and the scale-aware mode's
// power-of-two equilibration around the specified elimination (see OrvoGaussJordanScaling.h).
#include "OrvoGaussJordanScaling.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "OrvoAssertSites.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"

namespace OrvoInternal {
namespace {

constexpr const char* kFiniteCondition = "A and b hold finite values";

// After equilibration every row and column has its largest magnitude in [1, 2); the whole is
// then scaled down by 2^kEquilibrationShift more, so that the good-enough pivot test (an
// absolute sqrt(1.01)) is only met after a growth of the entries by about that factor: until
// then each search takes the largest candidate, the rule that keeps the elimination stable.
// The tolerance is scaled with it and so stays relative to the rows' and columns' sizes.
constexpr int kEquilibrationShift = 10;

thread_local GaussJordanScaling tScaling = GaussJordanScaling::Option;

// The exponent that brings a row's largest magnitude into [1, 2); 0 for a zero row.
int ExponentOf(double largest) {
  return largest > 0.0 ? std::ilogb(largest) : 0;
}

// The exponents r (rows) and c (columns) of the scaled matrix A(i, j) 2^-(r_i + c_j): rows are
// first brought to a largest magnitude in [1, 2), then the columns of the result, so every
// column's largest magnitude lies in [1, 2) and no entry exceeds 2. Only exponents are
// compared, so no scaled value is formed here.
void Equilibration(const OrvoMatrix& a, std::vector<int>& rows, std::vector<int>& cols) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  rows.assign(static_cast<std::size_t>(m), 0);
  cols.assign(static_cast<std::size_t>(n), INT_MIN);
  for (int i = 0; i < m; ++i) {
    const double* row = a.GetRow(i);
    double largest = 0.0;
    for (int j = 0; j < n; ++j) largest = std::fmax(largest, std::fabs(row[j]));
    rows[i] = ExponentOf(largest);
  }
  for (int i = 0; i < m; ++i) {
    const double* row = a.GetRow(i);
    for (int j = 0; j < n; ++j)
      if (row[j] != 0.0) {
        const int e = std::ilogb(row[j]) - rows[i];
        if (e > cols[j]) cols[j] = e;
      }
  }
  for (int j = 0; j < n; ++j)
    if (cols[j] == INT_MIN) cols[j] = 0;
}

void PlainSolve(OrvoSparseMatrix& a, bool parallel, unsigned int level, const double* b, double* x,
                OrvoMatrix* kernel, double tol) {
  ScopedGaussJordanScaling inner(GaussJordanScaling::Inner);
  if (parallel)
    a.ParallelSolveGaussJordan(level, b, x, kernel, tol);
  else
    a.SolveGaussJordan(level, b, x, kernel, tol);
}

// Kernel row k of the equilibrated system, scaled back: entries times 2^-c_j, then the whole
// row times the power of two that brings its free variable (the entry 1 in a column where the
// other rows hold 0) back to 1.
void ScaleKernelBack(OrvoMatrix& kernel, const std::vector<int>& cols) {
  const int rowsOfKernel = kernel.GetNbOfRow(), n = kernel.GetNbOfCol();
  for (int k = 0; k < rowsOfKernel; ++k) {
    double* row = kernel.GetRow(k);
    int free = -1;
    for (int j = 0; j < n && free < 0; ++j) {
      if (row[j] != 1.0) continue;
      bool alone = true;
      for (int other = 0; other < rowsOfKernel && alone; ++other)
        alone = other == k || kernel(other, j) == 0.0;
      if (alone) free = j;
    }
    const int back = free >= 0 ? cols[free] : 0;
    for (int j = 0; j < n; ++j) row[j] = std::ldexp(row[j], back - cols[j]);
  }
}

void SolveEquilibrated(OrvoSparseMatrix& a, bool parallel, unsigned int level, const double* b,
                       double* x, OrvoMatrix* kernel, double tol) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  std::vector<int> rows, cols;
  Equilibration(a, rows, cols);
  for (int i = 0; i < m; ++i) {
    double* row = a.GetRow(i);
    for (int j = 0; j < n; ++j)
      row[j] = std::ldexp(row[j], -(rows[i] + cols[j]) - kEquilibrationShift);
  }
  std::vector<double> scaledB;
  if (b) {
    scaledB.resize(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) scaledB[i] = std::ldexp(b[i], -rows[i] - kEquilibrationShift);
  }
  PlainSolve(a, parallel, level, b ? scaledB.data() : nullptr, x, kernel,
             std::ldexp(tol, -kEquilibrationShift));
  if (x)
    for (int j = 0; j < n; ++j) x[j] = std::ldexp(x[j], -cols[j]);
  if (kernel) ScaleKernelBack(*kernel, cols);
}

}  // namespace

ScopedGaussJordanScaling::ScopedGaussJordanScaling(GaussJordanScaling scaling)
    : m_previous(tScaling) {
  tScaling = scaling;
}

ScopedGaussJordanScaling::~ScopedGaussJordanScaling() {
  tScaling = m_previous;
}

bool GaussJordanIsScaleAware() {
  switch (tScaling) {
    case GaussJordanScaling::ScaleAware:
      return true;
    case GaussJordanScaling::Option:
      return GetGlobalParameters().IsREFScaleAware() != 0;
    default:
      return false;
  }
}

bool AllFinite(int count, const double* values) {
  // x - x is 0 for a finite x and NaN otherwise; the sum is 0 only when every value is finite.
  double s = 0.0;
  for (int i = 0; i < count; ++i) s += values[i] - values[i];
  return s == 0.0;
}

void ReportNonFinite() {
  ORVO_PRECONDITION_FAILED(kFiniteCondition);
}

void FillNaN(int count, double* values) {
  if (!values) return;
  for (int i = 0; i < count; ++i) values[i] = std::numeric_limits<double>::quiet_NaN();
}

void NaNKernel(int n, OrvoMatrix& kernel) {
  kernel.Resize(n, n);
  FillNaN(n * n, kernel.GetBuffer());
}

bool GaussJordanEntry(OrvoSparseMatrix& a, bool parallel, unsigned int level, const double* b,
                      double* x, OrvoMatrix* kernel, double tol) {
  if (tScaling == GaussJordanScaling::Inner) return false;
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  const bool finiteA = AllFinite(m * n, a.GetBuffer());
  const bool finiteB = !b || AllFinite(m, b);
  const bool scaleAware = GaussJordanIsScaleAware();
  if (finiteA && finiteB && !scaleAware) return false;

  if (!finiteA || !finiteB) {
    ReportNonFinite();
    FillNaN(n, x);
    if (!finiteA) {
      if (kernel) NaNKernel(n, *kernel);
      return true;
    }
    // A is sound: its kernel is still worth having; only x is unknown.
    if (kernel) {
      if (scaleAware)
        SolveEquilibrated(a, parallel, level, nullptr, nullptr, kernel, tol);
      else
        PlainSolve(a, parallel, level, nullptr, nullptr, kernel, tol);
    }
    return true;
  }
  SolveEquilibrated(a, parallel, level, b, x, kernel, tol);
  return true;
}

}  // namespace OrvoInternal

// --- Per-call scale-aware solves ------------------------------------------------------------

void OrvoSparseMatrix::SolveGaussJordan(unsigned int level, const double* b, double* x,
                                        OrvoMatrix* kernel, double tol, unsigned char scaleAware) {
  using OrvoInternal::GaussJordanScaling;
  OrvoInternal::ScopedGaussJordanScaling scaling(scaleAware ? GaussJordanScaling::ScaleAware
                                                            : GaussJordanScaling::Specified);
  SolveGaussJordan(level, b, x, kernel, tol);
}

void OrvoSparseMatrix::ParallelSolveGaussJordan(unsigned int level, const double* b, double* x,
                                                OrvoMatrix* kernel, double tol,
                                                unsigned char scaleAware) {
  using OrvoInternal::GaussJordanScaling;
  OrvoInternal::ScopedGaussJordanScaling scaling(scaleAware ? GaussJordanScaling::ScaleAware
                                                            : GaussJordanScaling::Specified);
  ParallelSolveGaussJordan(level, b, x, kernel, tol);
}
