// The entry guard of the Gauss-Jordan solvers (internal, not installed): non-finite input and
// the scale-aware mode.
//
// Non-finite input: a NaN or an infinity in A or b makes no finite-looking answer. The call is
// reported once through OrvoAssertError and the affected results are NaN: x when A or b holds
// one, and the kernel (n x n NaN: nothing is known of it) when A does.
//
// Scale-aware mode (opt-in: the option OrvoREFScaleAware or a per-call flag): the rows, then the
// columns, of A are scaled by powers of two so that each one's largest magnitude lies in
// [1, 2), and the whole by kEquilibrationShift more, before the specified elimination; x and
// the kernel are scaled back. Every scaling is exact, so scaling A by 2^k scales x by 2^-k bit
// for bit, and the tolerance and the good-enough pivot test act relative to each row's and
// column's size instead of in absolute units.
//
// Usage (at the entry of a sparse solve, once m and n are known to be positive):
//   if (OrvoInternal::GaussJordanEntry(*this, false, level, b, x, kernel, tol)) return;
#pragma once

class OrvoMatrix;
class OrvoSparseMatrix;

namespace OrvoInternal {

// How the Gauss-Jordan solves started on this thread treat the scale of their system.
enum class GaussJordanScaling : int {
  Option,      // as the option OrvoREFScaleAware says
  Specified,   // the specified elimination on the values as given
  ScaleAware,  // equilibrated first
  Inner,       // the plain elimination, no guard (the guard's own calls)
};

// Sets the scaling of this thread's solves for the object's lifetime.
class ScopedGaussJordanScaling {
 public:
  explicit ScopedGaussJordanScaling(GaussJordanScaling scaling);
  ~ScopedGaussJordanScaling();
  ScopedGaussJordanScaling(const ScopedGaussJordanScaling&) = delete;
  ScopedGaussJordanScaling& operator=(const ScopedGaussJordanScaling&) = delete;

 private:
  GaussJordanScaling m_previous;
};

// Whether a solve started now on this thread runs scale-aware.
bool GaussJordanIsScaleAware();

// True when all count values are finite.
bool AllFinite(int count, const double* values);
// One report of non-finite input through OrvoAssertError.
void ReportNonFinite();
// count NaN values from values on (nothing when values is null).
void FillNaN(int count, double* values);
// The kernel that stands for "nothing known": n x n NaN.
void NaNKernel(int n, OrvoMatrix& kernel);

// The guard at the entry of both sparse solvers (m, n > 0). Returns true when it has answered
// the call: non-finite input, or a scale-aware solve (made here through the plain solver).
bool GaussJordanEntry(OrvoSparseMatrix& a, bool parallel, unsigned int level, const double* b,
                      double* x, OrvoMatrix* kernel, double tol);

}  // namespace OrvoInternal
