// The guard of the Gauss-Jordan solves: non-finite input, the range of the specified
// elimination, and the scale-aware mode around it (see OrvoGaussJordanScaling.h).
#include "OrvoGaussJordanScaling.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "OrvoAssertSites.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"
#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {
namespace {

constexpr const char* kFiniteCondition = "A and b hold finite values";
constexpr const char* kRangeCondition = "x and the kernel within the double range";

// After equilibration every row and column has its largest magnitude in [1, 2); the whole is
// then scaled down by 2^kEquilibrationShift more, so that the good-enough pivot test (an
// absolute sqrt(1.01)) is only met after a growth of the entries by about that factor: until
// then each search takes the largest candidate, the rule that keeps the elimination stable.
// The tolerance is scaled with it and so stays relative to the rows' and columns' sizes.
constexpr int kEquilibrationShift = 10;

// A or b with a magnitude from 2^kRangeRiskExponent on leaves the elimination less than 2^64 of
// growth before it overflows: only then is A kept for a second, scaled elimination.
constexpr int kRangeRiskExponent = DBL_MAX_EXP - 64;

// The specified elimination, without the guard.
void Eliminate(OrvoSparseMatrix& a, bool parallel, unsigned int level, const double* b, double* x,
               OrvoMatrix* kernel, double tol) {
  if (parallel)
    SparseGaussJordanElimination::TwoThread(a, level, b, x, kernel, tol);
  else
    SparseGaussJordanElimination::Serial(a, level, b, x, kernel, tol);
}

bool AllFinite(std::size_t count, const double* values) {
  // x - x is 0 for a finite x and NaN otherwise; the sum is 0 only when every value is finite.
  double s = 0.0;
  for (std::size_t i = 0; i < count; ++i) s += values[i] - values[i];
  return s == 0.0;
}

void FillNaN(int count, double* values) {
  if (!values) return;
  for (int i = 0; i < count; ++i) values[i] = std::numeric_limits<double>::quiet_NaN();
}

// The kernel that stands for "nothing known": n x n NaN.
void NaNKernel(int n, OrvoMatrix& kernel) {
  kernel.Resize(n, n);
  FillNaN(n * n, kernel.GetBuffer());
}

// Which results are finite, each looked at once (absent ones count as finite).
struct FiniteResults {
  bool x = true;
  bool kernel = true;
  FiniteResults(int n, const double* xs, const OrvoMatrix* k)
      : x(!xs || AllFinite(static_cast<std::size_t>(n), xs)),
        kernel(!k || AllFinite(static_cast<std::size_t>(k->GetSize()), k->GetBuffer())) {}
  bool All() const { return x && kernel; }
};

// The reported end of a solve without representable results: what is not finite becomes NaN.
GaussJordanOutcome OutOfRange(int n, double* x, OrvoMatrix* kernel, const FiniteResults& finite) {
  ORVO_PRECONDITION_FAILED(kRangeCondition);
  if (!finite.x) FillNaN(n, x);
  if (!finite.kernel) NaNKernel(n, *kernel);
  return GaussJordanOutcome::OutOfRange;
}

int ExponentOf(double largest) {
  return largest > 0.0 ? std::ilogb(largest) : 0;
}

// Copies the values back into a (the flags follow them).
void Restore(OrvoSparseMatrix& a, const std::vector<double>& values) {
  a = values.data();
}

// --- Specified mode -----------------------------------------------------------------------------

// The elimination of 2^-eA A x = 2^-eB b (eA, eB bring the largest magnitudes to [1, 2)):
// x = 2^(eB - eA) times its solution, the kernel the same.
void SolveWholeScaled(OrvoSparseMatrix& a, bool parallel, unsigned int level, const double* b,
                      double* x, OrvoMatrix* kernel, double tol, const GaussJordanSurvey& survey) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  const int eA = ExponentOf(survey.largestA), eB = ExponentOf(survey.largestB);
  double* values = a.GetBuffer();
  for (int k = 0; k < m * n; ++k) values[k] = std::ldexp(values[k], -eA);
  std::vector<double> scaledB;
  if (b) {
    scaledB.resize(static_cast<std::size_t>(m));
    for (int i = 0; i < m; ++i) scaledB[i] = std::ldexp(b[i], -eB);
  }
  Eliminate(a, parallel, level, b ? scaledB.data() : nullptr, x, kernel, std::ldexp(tol, -eA));
  if (x)
    for (int j = 0; j < n; ++j) x[j] = std::ldexp(x[j], eB - eA);
}

GaussJordanOutcome SolveSpecified(OrvoSparseMatrix& a, bool parallel, unsigned int level,
                                  const double* b, double* x, OrvoMatrix* kernel, double tol,
                                  const GaussJordanSurvey& survey) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  const bool atRisk = ExponentOf(survey.largestA) >= kRangeRiskExponent ||
                      ExponentOf(survey.largestB) >= kRangeRiskExponent;
  std::vector<double> kept;
  if (atRisk) kept.assign(a.GetBuffer(), a.GetBuffer() + static_cast<std::size_t>(m) * n);
  Eliminate(a, parallel, level, b, x, kernel, tol);
  const FiniteResults specified(n, x, kernel);
  if (specified.All()) return GaussJordanOutcome::Solved;
  if (!atRisk) return OutOfRange(n, x, kernel, specified);
  Restore(a, kept);
  SolveWholeScaled(a, parallel, level, b, x, kernel, tol, survey);
  const FiniteResults scaled(n, x, kernel);
  if (scaled.All()) return GaussJordanOutcome::Solved;
  return OutOfRange(n, x, kernel, scaled);
}

// --- Scale-aware mode ---------------------------------------------------------------------------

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

// One elimination of the system equilibrated by the exponents of EquilibrationExponents.
void SolveEquilibrated(OrvoSparseMatrix& a, bool parallel, unsigned int level, const double* b,
                       double* x, OrvoMatrix* kernel, double tol, bool canonical) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  std::vector<int> rows, cols;
  EquilibrationExponents(a, canonical, rows, cols);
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
  Eliminate(a, parallel, level, b ? scaledB.data() : nullptr, x, kernel,
            std::ldexp(tol, -kEquilibrationShift));
  if (x)
    for (int j = 0; j < n; ++j) x[j] = std::ldexp(x[j], -cols[j]);
  if (kernel) ScaleKernelBack(*kernel, cols);
}

GaussJordanOutcome SolveScaleAware(OrvoSparseMatrix& a, bool parallel, unsigned int level,
                                   const double* b, double* x, OrvoMatrix* kernel, double tol) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  const std::vector<double> kept(a.GetBuffer(), a.GetBuffer() + static_cast<std::size_t>(m) * n);
  SolveEquilibrated(a, parallel, level, b, x, kernel, tol, true);
  if (FiniteResults(n, x, kernel).All()) return GaussJordanOutcome::Solved;
  // Scaled back, a basic solution that rests on a column far below the others can leave the
  // double range: with the rows equilibrated only, x is solved for in its own units.
  Restore(a, kept);
  SolveEquilibrated(a, parallel, level, b, x, kernel, tol, false);
  const FiniteResults rowsOnly(n, x, kernel);
  if (rowsOnly.All()) return GaussJordanOutcome::Solved;
  return OutOfRange(n, x, kernel, rowsOnly);
}

}  // namespace

GaussJordanSurvey SurveyGaussJordan(int m, int n, const double* a, const double* b) {
  GaussJordanSurvey s;
  // One pass: the largest magnitude of finite values is at most DBL_MAX, anything else is not.
  auto largest = [](std::size_t count, const double* v) {
    double best = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
      const double x = std::fabs(v[i]);
      best = x > best || x != x ? x : best;
    }
    return best;
  };
  s.largestA = largest(static_cast<std::size_t>(m) * n, a);
  s.finiteA = s.largestA <= DBL_MAX;
  if (b) {
    s.largestB = largest(static_cast<std::size_t>(m), b);
    s.finiteB = s.largestB <= DBL_MAX;
  }
  return s;
}

GaussJordanOutcome SolveGaussJordanGuarded(OrvoSparseMatrix& a, bool parallel, unsigned int level,
                                           const double* b, double* x, OrvoMatrix* kernel,
                                           double tol, bool scaleAware,
                                           const GaussJordanSurvey& survey) {
  const int n = a.GetNbOfCol();
  if (survey.Finite()) {
    return scaleAware ? SolveScaleAware(a, parallel, level, b, x, kernel, tol)
                      : SolveSpecified(a, parallel, level, b, x, kernel, tol, survey);
  }
  ORVO_PRECONDITION_FAILED(kFiniteCondition);
  FillNaN(n, x);
  if (!survey.finiteA) {
    if (kernel) NaNKernel(n, *kernel);
    return GaussJordanOutcome::NonFinite;
  }
  // A is sound: its kernel is still worth having; only x is unknown.
  if (kernel) {
    GaussJordanSurvey withoutB = survey;
    withoutB.finiteB = true;
    withoutB.largestB = 0.0;
    SolveGaussJordanGuarded(a, parallel, level, nullptr, nullptr, kernel, tol, scaleAware,
                            withoutB);
  }
  return GaussJordanOutcome::NonFinite;
}

bool ScaleAwareByOption() {
  return GetGlobalParameters().IsREFScaleAware() != 0;
}

void GaussJordanEntry(OrvoSparseMatrix& a, bool parallel, unsigned int level, const double* b,
                      double* x, OrvoMatrix* kernel, double tol) {
  const GaussJordanSurvey survey =
      SurveyGaussJordan(a.GetNbOfRow(), a.GetNbOfCol(), a.GetBuffer(), b);
  if (survey.Finite() && GetGlobalParameters().GetREFOrder() == OrvoREFOrder_SPARSELU) {
    SolveBySparseLU(a, b, x, kernel, tol);
    return;
  }
  SolveGaussJordanGuarded(a, parallel, level, b, x, kernel, tol, ScaleAwareByOption(), survey);
}

}  // namespace OrvoInternal

// --- Per-call modes ----------------------------------------------------------------------------

void OrvoSparseMatrix::SolveGaussJordan(unsigned int level, const double* b, double* x,
                                        OrvoMatrix* kernel, double tol, unsigned char scaleAware) {
  if (_m <= 0 || _n <= 0) return;
  const auto survey = OrvoInternal::SurveyGaussJordan(_m, _n, GetBuffer(), b);
  OrvoInternal::SolveGaussJordanGuarded(*this, false, level, b, x, kernel, tol, scaleAware != 0,
                                        survey);
}

void OrvoSparseMatrix::ParallelSolveGaussJordan(unsigned int level, const double* b, double* x,
                                                OrvoMatrix* kernel, double tol,
                                                unsigned char scaleAware) {
  if (_m <= 0 || _n <= 0) return;
  const auto survey = OrvoInternal::SurveyGaussJordan(_m, _n, GetBuffer(), b);
  OrvoInternal::SolveGaussJordanGuarded(*this, true, level, b, x, kernel, tol, scaleAware != 0,
                                        survey);
}
