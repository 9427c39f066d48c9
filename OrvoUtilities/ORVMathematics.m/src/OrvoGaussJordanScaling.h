// The guard around the Gauss-Jordan solves (internal, not installed): non-finite input, the
// range of the specified elimination, and the opt-in scale-aware mode.
//
// Every solve passes one survey of its input (finiteness and largest magnitudes, one pass) and
// then one guarded solve that runs the elimination:
// - Non-finite input: reported once through OrvoAssertError; x becomes NaN, and the kernel n x n
//   NaN when A holds the bad value (else A's kernel is still solved for, without b).
// - Specified mode: the elimination on the values as given. Where it turns finite input into
//   infinity or NaN (entries near the top of the double range grow past it), it is made again on
//   A and b each scaled by a power of two to unit size, with tol scaled alike: x and the kernel
//   do not change under such a scaling. Where that fails too, the call is reported once and the
//   non-finite results are NaN. Wherever the elimination succeeds, its results are untouched.
// - Scale-aware mode (the option OrvoREFScaleAware or a per-call flag): A is equilibrated by
//   powers of two before the specified elimination, x and the kernel are scaled back. The
//   scaled matrix depends only on A up to power-of-two scalings of its rows and columns, so such
//   scalings scale x and the kernel exactly and leave the rank as it is (see
//   OrvoGaussJordanEquilibration.cpp). Where scaling back leaves the double range (a basic
//   solution that rests on a column far below the others), the solve is made again with the
//   rows equilibrated only.
//
// Usage (the dense entry; the sparse ones go through GaussJordanEntry):
//   const auto survey = OrvoInternal::SurveyGaussJordan(m, n, values, b);
//   OrvoInternal::SolveGaussJordanGuarded(sparse, parallel, level, b, x, kernel, tol, aware,
//                                         survey);
#pragma once

#include <vector>

class OrvoMatrix;
class OrvoSparseMatrix;

namespace OrvoInternal {

// What one pass over A (m x n) and b (m values, may be null) found.
struct GaussJordanSurvey {
  bool finiteA = true;
  bool finiteB = true;
  double largestA = 0.0;  // largest magnitude (meaningful when finite)
  double largestB = 0.0;
  bool Finite() const { return finiteA && finiteB; }
};
GaussJordanSurvey SurveyGaussJordan(int m, int n, const double* a, const double* b);

enum class GaussJordanOutcome {
  Solved,     // x and the kernel are the solve's
  NonFinite,  // non-finite input, reported
  OutOfRange  // no representable result, reported
};

// The solve of A x = b (m, n > 0) in the specified or the scale-aware mode, as above.
GaussJordanOutcome SolveGaussJordanGuarded(OrvoSparseMatrix& a, bool parallel, unsigned int level,
                                           const double* b, double* x, OrvoMatrix* kernel,
                                           double tol, bool scaleAware,
                                           const GaussJordanSurvey& survey);

// Whether a solve that follows the option runs scale-aware.
bool ScaleAwareByOption();

// The entry of both sparse solvers (m, n > 0): the option's order and mode, then the guard.
void GaussJordanEntry(OrvoSparseMatrix& a, bool parallel, unsigned int level, const double* b,
                      double* x, OrvoMatrix* kernel, double tol);

// The eliminations as written, unguarded (m, n > 0): the guard runs them; everyone else enters
// through the solvers' members, which go through the guard. A friend of OrvoSparseMatrix, so
// that they add no member to the exported class (OrvoSparseGaussJordanSerial.cpp and
// OrvoSparseGaussJordanTwoThread.cpp).
struct SparseGaussJordanElimination {
  static void Serial(OrvoSparseMatrix& a, unsigned int level, const double* b, double* x,
                     OrvoMatrix* kernel, double tol);
  // Runs Serial instead where the two-thread form cannot (see ParallelSolveGaussJordan).
  static void TwoThread(OrvoSparseMatrix& a, unsigned int level, const double* b, double* x,
                        OrvoMatrix* kernel, double tol);
};

// --- Equilibration (OrvoGaussJordanEquilibration.cpp) -------------------------------------

// The power-of-two exponents r (rows) and c (columns) of the scaled matrix A(i, j) 2^-(r_i + c_j):
// every row's largest magnitude in [1, 2) first, then every column's (no entry reaches 2).
// canonical: from a form that every power-of-two row and column scaling of A shares, balanced
// (the scaled matrix is the same for all of them); else the rows alone.
void EquilibrationExponents(const OrvoMatrix& a, bool canonical, std::vector<int>& rows,
                            std::vector<int>& cols);

}  // namespace OrvoInternal
