// OrvoMatrix and OrvoVector: the dense matrix of doubles of the solver's numerical work, and the
// one-row matrix used for right-hand sides, solutions and directions.
//
// Extension: the SolveGaussJordan overload that takes scaleAware is an addition to the classic
// interface of this library.
//
// Storage: the values live row-major in an OrvoArray<double>, element (i, j) at i * n + j; up to
// 36 values stay inside the object, so matrices of at most 36 elements (6 x 6 and below) never
// touch the heap. Rows are handed out as plain pointers (GetRow, GetBuffer); they are invalidated
// by anything that may grow the store (Resize, Reserve, AppendRows, Transpose of a non-square
// matrix, MultiplyLeft, the decompositions that work in place). Values behind the first
// rows x columns values are scratch space of some members and not part of the matrix.
// Row and column names are optional and owned; they are independent of the values: only
// SetNames, assignment and destruction touch them (a copy-constructed matrix has none, and
// Resize, AppendRows and Transpose do not adjust them).
//
// Failures: no member checks indices or the sizes of raw arrays handed in; size mismatches of
// products are traced ("ERR: matrices size does not match (...") and give zero results, broken
// preconditions go to OrvoAssertError and end in a neutral result. Nothing throws.
//
// Unlike a numeric matrix library's type it keeps a fixed accumulation order in every loop (so
// results are reproducible bit for bit), a vector is a matrix of one row, and it is not
// thread-safe: one thread uses an object at a time (distinct objects are independent).
//
// Example: a rank-deficient system, solved in the least-squares sense by SVD.
//
//   const double values[] = {1, 0, 1,          // the third column is the sum of the first
//                            0, 1, 1,          // two: rank 2
//                            1, 1, 2,
//                            2, -1, 1};
//   OrvoMatrix a(4, 3, values);
//   const double b[] = {1, 0, 1, 2};
//   double x[3];
//   if (a.SolveSVD(b, x, -1.0)) {              // minimum-norm x; -1: the default threshold
//     const OrvoVector ax = a * x;             // = b, as b lies in the range of a
//     std::printf("%g %g %g -> %g\n", x[0], x[1], x[2], ax[3]);
//   }
//   OrvoMatrix kernel;
//   a.KernelSVD(kernel, -1.0);                 // 1 x 3: (1, 1, -1) / sqrt(3) up to the sign
//   OrvoMatrix u, v;
//   double w[3];
//   a.FactorisationSVD(u, w, v);               // a = u diag(w) v^T; w is not sorted
#pragma once

#include "OrvoArray.h"
#include "OrvoExport.h"

class OrvoString;
class OrvoStream;
class OrvoVector;
class OrvoBoolArray;

class ORVO_EXPORT OrvoMatrix {
 public:
  // --- Construction ---------------------------------------------------------------------
  OrvoMatrix();                                    // 0 x 0
  OrvoMatrix(int m, int n, const double* values);  // m x n, zeros or the m * n values
  explicit OrvoMatrix(int n);                      // n x n identity
  OrvoMatrix(const OrvoMatrix& other);             // shape and values; no names
  // Shape, values and names; nothing on self-assignment.
  OrvoMatrix& operator=(const OrvoMatrix& other);
  // Overwrites the rows x columns values; the shape stays.
  OrvoMatrix& operator=(const double* values);
  virtual ~OrvoMatrix();

  // --- Text form ------------------------------------------------------------------------
  // name := matrix(m, n, [ ... ]); with fixed-size doubles; nothing without a stream.
  virtual void Write(const char* name, OrvoStream* stream) const;
  // The same on the trace stream of the global parameters.
  virtual void Write(const char* name) const;

  // --- Elements and rows (no bounds checks) ---------------------------------------------
  double& Element(int i, int j) { return _buffer[i * _n + j]; }
  double& operator()(int i, int j) { return _buffer[i * _n + j]; }
  double GetElement(int i, int j) const { return _buffer[i * _n + j]; }
  double operator()(int i, int j) const { return _buffer[i * _n + j]; }
  const double* GetRow(int i) const { return _buffer.GetBuffer() + i * _n; }
  double* GetRow(int i) { return _buffer.GetBuffer() + i * _n; }
  const double* GetBuffer() const { return _buffer.GetBuffer(); }
  double* GetBuffer() { return _buffer.GetBuffer(); }
  int GetNbOfRow() const { return _m; }
  int GetNbOfCol() const { return _n; }
  int GetSize() const { return _m * _n; }

  void SetRow(int i, const double* values);
  void SetRows(int i, int k, const double* values);  // rows i .. i + k - 1
  void ZeroRow(int i);
  void ZeroRows(int i, int k);
  void SetZero();
  // n > 0: becomes n x n first. A square matrix becomes the identity; a non-square one with
  // n <= 0 is left as it is.
  void SetIdentity(int n);
  // Note the order: column offset before row offset. The window must lie inside the matrix.
  OrvoMatrix GetSubMatrix(int col, int row, int nbCol, int nbRow) const;
  // False, nothing changed, when s does not fit at (row, col).
  unsigned char SetSubMatrix(int col, int row, const OrvoMatrix& s);

  // --- Shape ----------------------------------------------------------------------------
  // Values keep their place in the row-major sequence (no re-layout); new values are 0.0.
  void Resize(int m, int n);
  void Reserve(int k);
  void AppendRows(int k, const double* values);
  void AppendRow(const double* values) { AppendRows(1, values); }
  // Takes b's column count when this matrix has no columns; ignored when the counts differ.
  void AppendRows(const OrvoMatrix& b);
  // In place; a non-square matrix uses a second copy inside its own store.
  void Transpose();
  // a above b (vertical) or a left of b; 0 x 0 when the shapes do not fit.
  static OrvoMatrix MergeMatrix(const OrvoMatrix& a, const OrvoMatrix& b, bool vertical);

  // --- Arithmetic -----------------------------------------------------------------------
  // Product; on a size mismatch the zero matrix of the result's shape and a trace line.
  OrvoMatrix operator*(const OrvoMatrix& b) const;
  // Matrix times column: x supplies GetNbOfCol() values (not checked).
  OrvoVector operator*(const OrvoVector& x) const;
  OrvoVector operator*(const double* x) const;
  // Row times matrix: iVector must have GetNbOfRow() entries (asserted).
  OrvoVector MultiplyVectorLeft(const OrvoVector& iVector) const;
  // This matrix becomes l * this, computed inside its own store.
  void MultiplyLeft(const OrvoMatrix& l);
  // Element by element; a shape mismatch gives the left operand unchanged (or changes nothing).
  OrvoMatrix operator+(const OrvoMatrix& b) const;
  OrvoMatrix operator-(const OrvoMatrix& b) const;
  OrvoMatrix& operator+=(const OrvoMatrix& b);
  OrvoMatrix& operator-=(const OrvoMatrix& b);

  // --- Norms ----------------------------------------------------------------------------
  static double Norm2(int k, const double* x);  // no scaling against overflow
  // Largest magnitude from 0.0; NaN entries are passed over.
  static double NormInf(int k, const double* x);
  double GetNorm2(int i) const;  // i = -1: the whole matrix (Frobenius), else row i
  double GetNormInf(int i) const;

  // --- Names ----------------------------------------------------------------------------
  // Copies GetNbOfRow() row names and GetNbOfCol() column names; null removes them.
  void SetNames(const OrvoString* rowNames, const OrvoString* columnNames);
  const OrvoString* GetRowNames() const { return _rowNames; }
  const OrvoString* GetColumnNames() const { return _columnNames; }

  // --- Singular value decomposition -----------------------------------------------------
  // A = U diag(w) V^T: U m x n (may be this matrix), w n values (not sorted), V n x n.
  // Any finite scale: a matrix far from unit size is scaled by a power of two first (exact).
  // A value needing more than 30 tests goes on while 6 n^2 rotations in all last. False when
  // that budget runs out, for non-finite input, or when a value exceeds the double range.
  unsigned char FactorisationSVD(OrvoMatrix& U, double* const w, OrvoMatrix& V) const;
  // Zeroes every w below tolerance (negative: 2e-8) times the largest; n = GetNbOfCol().
  void ZeroingSVD(double* const w, double tolerance);
  // x = V diag(1/w) U^T b over the non-zero w; entries below 1e-20 in magnitude become 0 (below
  // 2^-52 max|b| / max(w) instead, where that is smaller: the flush follows the solution's scale).
  void ResolveSVD(const OrvoMatrix& U, const double* const w, const OrvoMatrix& V,
                  const double* const b, double* const x) const;
  // Minimum-norm least-squares solution; x unwritten when the decomposition fails. False too
  // when x is not finite (beyond the double range).
  unsigned char SolveSVD(const double* const b, double* const x, double tolerance);
  // K: an orthonormal basis of the null space, one vector per row.
  unsigned char KernelSVD(OrvoMatrix& K, double tolerance);
  // V diag(1/w) U^T of a square matrix, no value discarded. False when it is not finite (a
  // zero value, or an inverse beyond the double range); the output still holds the quotients.
  unsigned char InverseSVD(OrvoMatrix& inverse) const;

  // --- QR, elimination and orthogonalisation --------------------------------------------
  // Pseudo-inverse R^-1 Q^T of a matrix with full column rank (rows >= columns).
  unsigned char InverseQR(OrvoMatrix& inverse) const;
  // Row echelon form in place; returns the rank.
  int PerformGaussElimination(double tolerance, unsigned char wholeRowMode);
  // Gauss-Jordan reduction of columns firstCol .. endCol - 1; returns the pivots found.
  int ReduceSubmatrix(int firstRow, int firstCol, int endCol, double tolerance);
  // Modified Gram-Schmidt on the rows (not normalised); returns the rows kept.
  int Orthogonalize(double tolerance, double* squaredNorms);
  void Normalize(double tolerance);
  // Dense entry to the sparse Gauss-Jordan solver. NaN or infinity in the matrix or b: x (and,
  // for the matrix, the kernel: n x n) become NaN and the call is reported once through
  // OrvoAssertError. In the scale-aware mode (option OrvoREFScaleAware, or the overload below)
  // the sparse solve is equilibrated (see OrvoSparseMatrix), and the minimum-norm and priority
  // steps see x scaled by a power of two to a largest magnitude in [1, 2), so that their
  // tolerance is relative too.
  void SolveGaussJordan(unsigned int options, const double* b, double* x, unsigned char minimumNorm,
                        OrvoMatrix* kernel, const int* levels, double tolerance);
  // The same with the mode chosen for this call: scaleAware true or false, whatever the option.
  void SolveGaussJordan(unsigned int options, const double* b, double* x, unsigned char minimumNorm,
                        OrvoMatrix* kernel, const int* levels, double tolerance,
                        unsigned char scaleAware);

  // --- Simplex and minimum norm ---------------------------------------------------------
  // Maximises obj . x over A x = b, x >= 0 from the basic feasible point x.
  unsigned char SimplexMaximisation(OrvoVector& x, const OrvoVector& obj, const OrvoVector& b,
                                    double limit, double tolerance) const;
  unsigned char InitializeSimplexStartPoint(OrvoVector& x, const OrvoVector& b, double limit) const;
  // Moves x along the null space held in this matrix's rows, by priority level.
  void MinimizeNorm(double* x, const int* levels, double tol1, double tol2, unsigned char& flag,
                    int& rowIndex, int& level, OrvoBoolArray* used);

 protected:
  // The vector constructor: one row of n values, zeros or copied.
  OrvoMatrix(int n, const double* values);

  OrvoArray<double> _buffer;  // row-major values; at least _m * _n of them
  int _n;                     // columns
  int _m;                     // rows
  OrvoString* _rowNames;      // _m names or null; owned
  OrvoString* _columnNames;   // _n names or null; owned

 private:
  // Householder QR of the m x n values at a, overwritten in place with the compact form
  // (R above, the reflectors below the diagonal); tau receives n scalars.
  unsigned char QRFactors(int m, int n, const double* a, double* tau) const;
};

ORVO_EXPORT OrvoMatrix operator*(const OrvoMatrix& a, double s);
ORVO_EXPORT OrvoMatrix operator*(double s, const OrvoMatrix& a);

// A matrix of one row: entries are the first GetSize() values.
class ORVO_EXPORT OrvoVector : public OrvoMatrix {
 public:
  OrvoVector() : OrvoMatrix(0, nullptr) {}
  OrvoVector(int n, const double* values) : OrvoMatrix(n, values) {}
  OrvoVector(const OrvoVector& other) = default;
  OrvoVector& operator=(const OrvoVector& other) = default;
  OrvoVector& operator=(const double* values) {
    OrvoMatrix::operator=(values);
    return *this;
  }

  // --- Entries (no bounds checks) -------------------------------------------------------
  double& Element(int i) { return _buffer[i]; }
  double& operator[](int i) { return _buffer[i]; }
  double GetElement(int i) const { return _buffer[i]; }
  double operator[](int i) const { return _buffer[i]; }
  using OrvoMatrix::Element;
  using OrvoMatrix::GetElement;

  // --- Size -----------------------------------------------------------------------------
  void Resize(int n) { OrvoMatrix::Resize(1, n); }
  using OrvoMatrix::Resize;
  void Append(double x);
  void Insert(int i, double x);  // entries from i on move back by one

  // --- Arithmetic (over this vector's size; no size checks) ------------------------------
  static double ScalarProduct(int k, const double* a, const double* b);
  double operator*(const OrvoVector& b) const {
    return ScalarProduct(_n, GetBuffer(), b.GetBuffer());
  }
  using OrvoMatrix::operator*;
  void Add(double a, const double* x);  // this += a * x; nothing when x is null
  OrvoVector& operator+=(const OrvoVector& b) { return *this += b.GetBuffer(); }
  OrvoVector& operator-=(const OrvoVector& b) { return *this -= b.GetBuffer(); }
  OrvoVector& operator+=(const double* x);
  OrvoVector& operator-=(const double* x);
  OrvoVector& operator*=(double s);
};
