// OrvoSparseMatrix: a dense OrvoMatrix that also keeps one flag per element saying whether the
// element may be non-zero, and the Gauss-Jordan solver of A x = b built on it.
//
// Extension: the SolveGaussJordan and ParallelSolveGaussJordan overloads that take scaleAware
// are an addition to the classic interface of this library.
//
// Storage: values as in OrvoMatrix (row-major), flags as an owned byte array of the same layout
// (1: may be non-zero, 0: zero). Invariant: an element whose flag is 0 holds 0.0; a flag of 1
// on a 0.0 is allowed. The row operations consult the flags and skip known zeros by groups of
// four columns, which pays off when most elements are zero. SetToZero changes only the flag:
// a caller that uses it must zero the value too. The members inherited from OrvoMatrix that
// change the shape (Resize, Transpose, AppendRows, ...) do not follow the flags: call Init()
// after them.
//
// Solving: Gauss-Jordan elimination with full pivoting, tolerant of rank deficiency; it gives
// a solution of the independent part (free variables 0) and a basis of the kernel. The pivot
// choice depends on the caller's ORV level and on the OrvoREFOrder option. Both solvers work in
// place: on return the matrix holds the reduced system with its columns permuted.
//
// Thread use: one thread per object. The serial solver touches no shared state, so different
// matrices may be solved on different threads at once. The two-thread solver uses process-wide
// state and the thread manager's batch: one runs at a time (a second concurrent call is run
// serially instead), and no other thread-manager batch may start meanwhile.
//
// Unlike a compressed sparse format, storage is the full m x n: cost is saved in operations,
// not in memory.
//
// Example: A x = b with a redundant equation.
//
//   const double values[] = {2, 0, 0, 1,
//                            0, 0, 3, 0,
//                            4, 0, 0, 2};      // the third row is twice the first: rank 2
//   const double b[] = {1, 3, 2};
//   OrvoSparseMatrix a(3, 4, values);          // flags from the values
//   double x[4];
//   OrvoMatrix kernel;
//   // The caller's ORV level chooses the pivot search.
//   const unsigned int level = GetGlobalParameters().GetORVFullOpenConfigurationLevel();
//   a.SolveGaussJordan(level, b, x, &kernel, 1e-12);
//   // x solves the system with the free variables at 0; kernel holds 4 - 2 rows. a now holds
//   // the reduced system with its columns permuted: keep a copy when A is needed again.
//   std::printf("%d\n", kernel.GetNbOfRow());
#pragma once

#include "OrvoExport.h"
#include "OrvoMatrix.h"

class OrvoThread;
namespace OrvoInternal {
// The solvers' eliminations without their guard; a class, so that the exported class gains no
// member.
struct SparseGaussJordanElimination;
}  // namespace OrvoInternal

class ORVO_EXPORT OrvoSparseMatrix : public OrvoMatrix {
 public:
  // One thread's share of a two-thread solve. Its fields, their order and their types are part
  // of the published interface (the worker's loop SolveGaussJordanThread takes one), so they
  // stay as they are; what else the solve shares between its threads is internal to the
  // library. A caller never needs to fill one: ParallelSolveGaussJordan makes both.
  struct REFThreadData {
    unsigned int level;        // the caller's ORV level
    OrvoSparseMatrix* matrix;  // the matrix being solved
    OrvoThread* thread;        // the thread object of this share
    int reserved;              // -1; not read
    int* row;                  // the shared current pivot row
    int* col;                  // the shared current pivot column
    int pivotRow, pivotCol;    // what this share's pivot search found
    double* rhs;               // the working right-hand side, or null
    double pivotValue;         // the magnitude this share's search found
  };

  // --- Construction ---------------------------------------------------------------------
  OrvoSparseMatrix();                                    // 0 x 0, no flags
  OrvoSparseMatrix(int m, int n, const double* values);  // flags from the values
  // Values as OrvoMatrix copies them; the flags are recomputed from the values.
  OrvoSparseMatrix(const OrvoSparseMatrix& other);
  // Values, names and the source's flags as they are.
  OrvoSparseMatrix& operator=(const OrvoSparseMatrix& other);
  // Overwrites the m x n values and recomputes the flags.
  OrvoSparseMatrix& operator=(const double* values);
  ~OrvoSparseMatrix() override;

  // --- Text form ------------------------------------------------------------------------
  using OrvoMatrix::Write;
  // name := matrix(m, n, [ one line per row ]); on the trace stream; no flags written.
  void Write(const char* name) const override;

  // --- Flags (no bounds checks) ---------------------------------------------------------
  unsigned char IsNonZero(int i, int j) const { return _flags[i * _n + j]; }
  void SetToNonZero(int i, int j) { _flags[i * _n + j] = 1; }
  void SetToZero(int i, int j) { _flags[i * _n + j] = 0; }  // the value is not touched
  // Every flag from its value (1 where the value is not 0.0); also follows a shape change.
  void Init();

  // --- Row and column operations (they keep the invariant) ------------------------------
  // Rows fromRow .. m - 1 of col: value 0.0, flag 0.
  void ClearCol(int col, int fromRow);
  // Flagged elements of row from fromCol on are multiplied by factor.
  void MultRow(int row, double factor, int fromCol);
  // Columns col + 1 .. n - 1 flagged in source: target -= factor * source, flag set.
  void SubtractRowByFactor(int target, int source, int col, double factor);
  void SwapCols(int c1, int c2);               // values and flags, all rows
  void SwapRows(int r1, int r2, int fromCol);  // values and flags, columns fromCol .. n - 1

  // --- Gauss-Jordan -----------------------------------------------------------------------
  // Searches rows row.. and columns col.. for a pivot (level and OrvoREFOrder decide how);
  // returns its magnitude and position, or 0.0 with the outputs untouched when all is zero.
  double FindPivot(unsigned int level, int row, int col, int& pivotRow, int& pivotCol) const;
  // b: m values, x: n values (output), kernel: (n - rank) x n (output); each may be null.
  // A search whose best element is below tol, or zero (so also for tol <= 0), ends the
  // elimination: the rank is the number of pivots made.
  void SolveGaussJordan(unsigned int level, const double* b, double* x, OrvoMatrix* kernel,
                        double tol);
  // The same solve on the calling thread and one worker. Its search always goes by rows
  // (OrvoREFOrder is not read) and, from the level gate on, takes the larger of the two
  // threads' pivots, so it may choose other pivots than the serial form; in row order below
  // the gate both choose the same. Runs serially instead when another two-thread solve is
  // under way, or when tol exceeds the good-enough pivot threshold.
  void ParallelSolveGaussJordan(unsigned int level, const double* b, double* x, OrvoMatrix* kernel,
                                double tol);

  // --- Non-finite input and the scale-aware mode (both solvers) --------------------------
  // A NaN or infinity in A or b gives no finite-looking answer: x becomes NaN, and when A holds
  // one the kernel becomes n x n NaN and the matrix is left as it was; the call is reported
  // once through OrvoAssertError.
  //
  // Scale-aware mode, off unless the option OrvoREFScaleAware is TRUE or a call asks for it:
  // the rows and then the columns of A are scaled by powers of two so that each one's largest
  // magnitude lies in [1, 2), and the whole by 2^-10 more, before the elimination above; x and
  // the kernel are scaled back (each kernel row keeps its free variable at 1). The scalings are
  // exact: scaling A by 2^k scales x by 2^-k bit for bit, and the rank does not depend on the
  // units. tol then acts relative to each row's and column's size, and the good-enough pivot
  // test only cuts a search short after the entries grew about 1000-fold, so that the pivots
  // are in effect the largest candidates. The matrix is left holding the reduced scaled system.
  // These overloads choose the mode for one call (scaleAware true or false), whatever the
  // option says; the ones above follow the option.
  void SolveGaussJordan(unsigned int level, const double* b, double* x, OrvoMatrix* kernel,
                        double tol, unsigned char scaleAware);
  void ParallelSolveGaussJordan(unsigned int level, const double* b, double* x, OrvoMatrix* kernel,
                                double tol, unsigned char scaleAware);
  // The worker's loop; returns 1 when not run on the worker (ordinal 0) thread.
  int SolveGaussJordanThread(REFThreadData& data);

 private:
  friend struct OrvoInternal::SparseGaussJordanElimination;
  int ParallelFindPivot(REFThreadData& data) const;  // one share of a pivot search
  int ParallelSubtractRows(REFThreadData& data);     // one share of an elimination
  // Makes room for _m * _n flags (contents undefined when reallocated).
  void ReserveFlags();

  unsigned char* _flags;  // _m * _n flags, row-major; null while nothing was allocated
  int _flagsCapacity;     // allocated flags (a shape change through OrvoMatrix may leave more)
};
