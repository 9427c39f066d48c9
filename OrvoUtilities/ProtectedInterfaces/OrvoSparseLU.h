// OrvoSparseCompressedMatrix and OrvoSparseLU: a sparse matrix stored by compressed columns, and
// a rank-revealing sparse LU factorisation of it for rectangular and rank-deficient systems, as a
// constraint solver meets them (one Jacobian per Newton step, the same pattern every step).
//
// Extension: both classes are additions to the classic interface of this library. Where
// OrvoSparseMatrix keeps all m x n values and eliminates by Gauss-Jordan, these keep only the
// entries and factor P A Q = L U with a fill-reducing pivot order, so that memory and time grow
// with the entries and the fill, not with m x n.
//
// Factorisation: right-looking elimination; each pivot is chosen by Markowitz counts (fewest
// (row count - 1) x (column count - 1), the fill it can cause) among the entries that pass
// threshold rook pivoting: at least pivotThreshold times the largest magnitude of its row and of
// its column, both in the remaining submatrix. On large matrices the columns are taken in a
// nested-dissection order instead (rows still by counts and both thresholds; a column with no
// entry passing both waits for the end). Once the remaining submatrix is dense it is factored
// as a dense array with threshold complete pivoting. Rows and columns are first scaled by powers of
// two (exact) so that each one's largest magnitude lies in [1, 2); the rank tolerance then acts
// relative to each row's and column's own size. A remaining row whose entries all fall to the
// rank tolerance or below is dependent on the pivot rows: a redundant equation; a remaining
// column in that state is a free variable. The rank is the number of pivots.
//
// Outputs, with the meanings of the Gauss-Jordan solvers: the rank; for b, a solution with the
// free variables at 0, and for each redundant row the residual of b there (0 when b is
// consistent); a kernel basis of n - rank vectors, vector k keeping free variable
// GetFreeColumns()[k] at 1 and the other free variables at 0, sparse (compressed columns) or
// dense (one vector per row); for a redundant row, the combination of the pivot rows it repeats.
//
// Refactor: the same pattern with new values reuses the pivot order and the structure of the
// factors (no search, no dynamic storage); where a pivot has become too small against its row,
// or an entry the old pivot order took as zero no longer is, it keeps the steps before that one
// and searches pivots afresh from there, and says so (RefactorFellBack).
//
// Failures never end in a crash or a finite-looking wrong answer: every call returns a status,
// and GetMessage() says what went wrong in words. NaN or infinity in A or b: status
// OrvoSparseStatus_NOT_FINITE, x set to NaN, and one report through OrvoAssertError, as the
// Gauss-Jordan solvers do. Out of memory: status OrvoSparseStatus_OUT_OF_MEMORY and the object
// left without a factorisation (nothing half-written).
//
// Thread use: one thread per object; the objects share nothing, so different ones may factor
// and solve on different threads at once. The const members may run on several threads at once.
//
// Example: an equation that repeats another (twice row 0), and a variable no equation holds.
//
//   const int rows[] = {0, 0, 1, 2, 2};
//   const int cols[] = {0, 1, 1, 0, 1};
//   const double vals[] = {1, 1, 1, 2, 2};    // row 2 = 2 x row 0
//   OrvoSparseCompressedMatrix a;
//   a.SetFromTriplets(3, 3, 5, rows, cols, vals);
//   OrvoSparseLU lu;
//   if (lu.Factor(a) == OrvoSparseStatus_OK) {
//     const double b[] = {3, 1, 6};
//     double x[3], residual[1];
//     lu.Solve(b, x, residual);               // x = (2, 1, 0); residual[0] = 0: consistent
//     std::printf("rank %d, row %d repeats others\n", lu.GetRank(), lu.GetRedundantRows()[0]);
//     OrvoMatrix kernel;
//     lu.Kernel(kernel);                       // 1 x 3: (0, 0, 1), column 2 is free
//   }
#pragma once

#include <cstdint>

#include "OrvoExport.h"

class OrvoMatrix;

// The order in which the factorisation takes its columns.
enum OrvoSparseOrdering : std::int32_t {
  OrvoSparseOrdering_AUTOMATIC = 0,   // DISSECTION from 4096 columns on, else MARKOWITZ
  OrvoSparseOrdering_MARKOWITZ = 1,   // each pivot of fewest Markowitz counts (local fill)
  OrvoSparseOrdering_DISSECTION = 2,  // columns in nested-dissection order, rows by counts
};

enum OrvoSparseStatus : std::int32_t {
  OrvoSparseStatus_OK = 0,
  OrvoSparseStatus_BAD_SIZE = 1,         // rows or columns not positive, or too many entries
  OrvoSparseStatus_BAD_INDEX = 2,        // an index out of range, or column starts not ascending
  OrvoSparseStatus_NOT_FINITE = 3,       // NaN or infinity in A or b
  OrvoSparseStatus_BAD_PARAMETER = 4,    // a tolerance or threshold out of range, a null array
  OrvoSparseStatus_OUT_OF_MEMORY = 5,    // nothing was kept
  OrvoSparseStatus_PATTERN_CHANGED = 6,  // Refactor with another pattern than the factored one
  OrvoSparseStatus_NOT_FACTORED = 7,     // no factorisation to use (none, or the last one failed)
  OrvoSparseStatus_OUT_OF_RANGE = 8,     // x or a residual would leave the double range
};

// An m x n matrix by compressed columns: the row indices and values of column j at positions
// GetColumnStarts()[j] .. GetColumnStarts()[j + 1] - 1, rows ascending, each (row, column) once.
// Explicit zeros stay in the pattern (a Newton step's Jacobian keeps its pattern when a value
// happens to be 0). Copies are deep; moving is not offered (C++17 users get copies).
class ORVO_EXPORT OrvoSparseCompressedMatrix {
 public:
  OrvoSparseCompressedMatrix();  // 0 x 0
  OrvoSparseCompressedMatrix(const OrvoSparseCompressedMatrix& other);
  OrvoSparseCompressedMatrix& operator=(const OrvoSparseCompressedMatrix& other);
  ~OrvoSparseCompressedMatrix();

  // --- Building (on failure the matrix becomes 0 x 0 and GetMessage() says why) ------------
  // count triplets (rows[k], columns[k], values[k]), indices from 0; entries at one position
  // are summed (GetNbOfDuplicates counts them).
  OrvoSparseStatus SetFromTriplets(int m, int n, int count, const int* rows, const int* columns,
                                   const double* values);
  // Compressed columns as described above, except that rows within a column may come in any
  // order and repeat (summed). columnStarts: n + 1 values from 0, ascending.
  OrvoSparseStatus SetFromColumns(int m, int n, const int* columnStarts, const int* rowIndices,
                                  const double* values);
  // The entries of a dense matrix that are not 0.0.
  OrvoSparseStatus SetFromDense(const OrvoMatrix& a);

  // --- Access -------------------------------------------------------------------------------
  int GetNbOfRow() const;
  int GetNbOfCol() const;
  int GetNbOfNonZeros() const;  // entries of the pattern, explicit zeros included
  const int* GetColumnStarts() const;
  const int* GetRowIndices() const;
  const double* GetValues() const;
  // New values for the same pattern, in place (for Refactor).
  double* GetValues();
  int GetNbOfDuplicates() const;     // entries summed into others by the last Set
  int GetNbOfExplicitZeros() const;  // entries of the pattern that hold 0.0 now
  // A x into y (m values); x has n values.
  void Multiply(const double* x, double* y) const;
  // The dense m x n matrix.
  void GetDense(OrvoMatrix& a) const;
  // What the last Set did or why it failed ("" after a plain success).
  const char* GetMessage() const;

  struct Impl;  // the library's own (opaque)

 private:
  Impl* m_impl;
  friend class OrvoSparseLU;
};

class ORVO_EXPORT OrvoSparseLU {
 public:
  OrvoSparseLU();
  ~OrvoSparseLU();
  OrvoSparseLU(const OrvoSparseLU&) = delete;
  OrvoSparseLU& operator=(const OrvoSparseLU&) = delete;

  // --- Parameters (read by the next Factor) -------------------------------------------------
  // Threshold rook pivoting: a pivot is at least this times the largest magnitude of its row
  // and of its column; in (0, 1], default 0.25. Larger: more stable and more reliable rank
  // decisions, more fill.
  OrvoSparseStatus SetPivotThreshold(double threshold);
  // Entries at or below this (relative to their row's and column's size) count as zero; in
  // (0, 1), default 1e-11.
  OrvoSparseStatus SetRankTolerance(double tolerance);
  // The column order (default AUTOMATIC). MARKOWITZ fills least on small and irregular
  // matrices; DISSECTION keeps the fill of large mesh-like structures (assemblies of many parts)
  // near n log n, where the local choice lets it grow much faster.
  OrvoSparseStatus SetOrdering(OrvoSparseOrdering ordering);
  double GetPivotThreshold() const;
  double GetRankTolerance() const;
  OrvoSparseOrdering GetOrdering() const;

  // --- Factorisation ------------------------------------------------------------------------
  OrvoSparseStatus Factor(const OrvoSparseCompressedMatrix& a);
  // a has the pattern of the last factored matrix and new values.
  OrvoSparseStatus Refactor(const OrvoSparseCompressedMatrix& a);
  // The last Refactor found a pivot too small, or an entry no longer zero, at some step: the
  // steps before it were kept and the pivots from there on searched afresh.
  unsigned char RefactorFellBack() const;

  // --- What the factorisation found (valid after a successful Factor or Refactor) -----------
  int GetNbOfRow() const;
  int GetNbOfCol() const;
  int GetRank() const;
  int GetNbOfRedundantRows() const;     // m - rank
  const int* GetRedundantRows() const;  // ascending
  int GetNbOfFreeColumns() const;       // n - rank
  const int* GetFreeColumns() const;    // ascending
  // Step k of the elimination pivoted on row GetPivotRows()[k], column GetPivotColumns()[k].
  const int* GetPivotRows() const;
  const int* GetPivotColumns() const;
  long long GetNbOfFactorEntries() const;  // entries of L and U together

  // --- Solving ------------------------------------------------------------------------------
  // x (n values) solves the pivot rows with the free variables at 0 (one step of iterative
  // refinement follows the substitutions where it lowers their residual); residuals (may be null)
  // receives for each redundant row, in GetRedundantRows() order, b there minus what the pivot
  // rows' combination makes of it: 0 (to rounding) when b is consistent. Where the scaled
  // solve leaves the double range (b far beyond the scale of tiny rows of A), x and the
  // residuals become NaN with status OrvoSparseStatus_OUT_OF_RANGE and one report.
  OrvoSparseStatus Solve(const double* b, double* x, double* residuals) const;
  // count right-hand sides: b holds them one after the other (m values each), x receives count
  // solutions (n values each), residuals (may be null) count blocks of GetNbOfRedundantRows().
  OrvoSparseStatus Solve(int count, const double* b, double* x, double* residuals) const;
  // Kernel basis as an n x (n - rank) matrix: column k is the vector of free column k.
  OrvoSparseStatus Kernel(OrvoSparseCompressedMatrix& kernel) const;
  // The same, dense: (n - rank) x n, one vector per row, as the Gauss-Jordan solvers give it.
  OrvoSparseStatus Kernel(OrvoMatrix& kernel) const;
  // For redundant row k (of GetRedundantRows()): w with w[row] = 1 and w^T A = 0 to rounding,
  // as an m x 1 compressed matrix: the equations that row repeats are w's other entries.
  OrvoSparseStatus RedundancyOf(int k, OrvoSparseCompressedMatrix& w) const;

  // --- State ------------------------------------------------------------------------------------
  OrvoSparseStatus GetStatus() const;  // of the last Factor or Refactor
  const char* GetMessage() const;      // what the last call did or why it failed

  struct Impl;  // the library's own (opaque)

 private:
  Impl* m_impl;
};
