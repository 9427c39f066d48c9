// OrvoMatrix: storage, shape, arithmetic, norms, names and the text form.
//
// Every loop that sums keeps the plain ascending order per result, so results do not depend on
// how the loops are arranged: products run row by row over contiguous rows (i-k-j), each result
// still accumulating its terms in k order starting from 0.0.
#include "OrvoMatrix.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "OrvoAssert.h"
#include "OrvoAssertSites.h"
#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"
#include "OrvoString.h"

namespace {

// Size-mismatch trace: head, "x" between rows and columns, ") * (" between the factors.
constexpr const char* kSizeMismatchHead = "ERR: matrices size does not match (";
constexpr const char* kSizeMismatchTimes = ") * (";

// Text form pieces.
constexpr const char* kWriteAssign = " := ";
constexpr const char* kWriteMatrixHead = "matrix(";
constexpr const char* kWriteValuesOpen = ", [";
constexpr const char* kWriteTail = "]);\n";

// Writes only when the trace level is at least 1. For a 2 x 3 times 4 x 5 product the trace line
// reads "ERR: matrices size does not match (2x3) * (4x5)".
void TraceSizeMismatch(int leftRows, int leftCols, int rightRows, int rightCols) {
  OrvoGlobalParameters& parameters = GetGlobalParameters();
  if (parameters.GetTraceLevel() < 1) return;
  OrvoStream& trace = *parameters.GetTraceStream();
  trace << kSizeMismatchHead << leftRows << "x" << leftCols << kSizeMismatchTimes << rightRows
        << "x" << rightCols << ")" << orvendl;
}

// Copies k values; a null source or an empty count copies nothing. Overlap is allowed.
void CopyValues(double* target, const double* source, int k) {
  // memmove rather than memcpy, so that SetRows and operator= may take values from this matrix's
  // own buffer. The count is widened to size_t before it is multiplied by sizeof(double).
  if (source && k > 0) std::memmove(target, source, sizeof(double) * static_cast<size_t>(k));
}

void ZeroValues(double* target, int k) {
  for (int i = 0; i < k; ++i) target[i] = 0.0;
}

// A counted array of k copies of names, or null.
OrvoString* CopyNames(const OrvoString* names, int k) {
  if (!names) return nullptr;
  // For k <= 0 this is still a non-null array of length zero, which delete[] accepts. A matrix
  // with no rows can therefore keep non-null names.
  OrvoString* copy = new OrvoString[k > 0 ? k : 0];
  for (int i = 0; i < k; ++i) copy[i] = names[i];
  return copy;
}

}  // namespace

// --- Construction ---------------------------------------------------------------------------

OrvoMatrix::OrvoMatrix() : _n(0), _m(0), _rowNames(nullptr), _columnNames(nullptr) {}

// With null values every one of the m * n entries keeps the 0.0 that Resize fills in.
OrvoMatrix::OrvoMatrix(int m, int n, const double* values)
    : _n(n), _m(m), _rowNames(nullptr), _columnNames(nullptr) {
  _buffer.Resize(m * n, 0.0);
  CopyValues(_buffer.GetBuffer(), values, m * n);
}

// SetIdentity(-1) keeps the n x n shape set just before and writes 1.0 on the diagonal.
OrvoMatrix::OrvoMatrix(int n) : OrvoMatrix(n, n, nullptr) {
  SetIdentity(-1);
}

// The one-dimensional form builds a single row, 1 x n, not a column.
OrvoMatrix::OrvoMatrix(int n, const double* values) : OrvoMatrix(1, n, values) {}

// Names are not copied here, while operator= copies them through SetNames. A copy-constructed
// matrix therefore starts without names.
OrvoMatrix::OrvoMatrix(const OrvoMatrix& other)
    : _n(other._n), _m(other._m), _rowNames(nullptr), _columnNames(nullptr) {
  // Only the matrix itself: scratch values behind it stay with the source.
  _buffer.Resize(_m * _n, 0.0);
  CopyValues(_buffer.GetBuffer(), other._buffer.GetBuffer(), _m * _n);
}

OrvoMatrix& OrvoMatrix::operator=(const OrvoMatrix& other) {
  if (this == &other) return *this;
  _n = other._n;
  _m = other._m;
  _buffer.Resize(0, 0.0);
  _buffer.Resize(_m * _n, 0.0);
  CopyValues(_buffer.GetBuffer(), other._buffer.GetBuffer(), _m * _n);
  // SetNames runs after _m and _n are taken over, so the names are copied with the source's row
  // and column counts.
  SetNames(other._rowNames, other._columnNames);
  return *this;
}

// Keeps the shape and overwrites all _m * _n entries. A null pointer leaves every value as it was.
OrvoMatrix& OrvoMatrix::operator=(const double* values) {
  CopyValues(_buffer.GetBuffer(), values, _m * _n);
  return *this;
}

OrvoMatrix::~OrvoMatrix() {
  delete[] _rowNames;
  delete[] _columnNames;
}

// --- Rows -----------------------------------------------------------------------------------

void OrvoMatrix::SetRow(int i, const double* values) {
  // Copies _n values into row i. A null source leaves the row unchanged.
  CopyValues(GetRow(i), values, _n);
}

void OrvoMatrix::SetRows(int i, int k, const double* values) {
  CopyValues(GetRow(i), values, k * _n);
}

void OrvoMatrix::ZeroRow(int i) {
  ZeroValues(GetRow(i), _n);
}

void OrvoMatrix::ZeroRows(int i, int k) {
  ZeroValues(GetRow(i), k * _n);
}

void OrvoMatrix::SetZero() {
  ZeroValues(_buffer.GetBuffer(), _m * _n);
}

// A positive n resizes to n x n first. With n <= 0 a non-square matrix is left untouched; for
// example a 2 x 3 matrix stays as it is with n = -1.
void OrvoMatrix::SetIdentity(int n) {
  if (n > 0) Resize(n, n);
  if (_m != _n) return;
  SetZero();
  double* a = _buffer.GetBuffer();
  for (int i = 0; i < _n; ++i) a[i * _n + i] = 1.0;
}

// Arguments run column first. The result is nbRow x nbCol, and its row i takes nbCol values of row
// row + i starting at column col.
OrvoMatrix OrvoMatrix::GetSubMatrix(int col, int row, int nbCol, int nbRow) const {
  OrvoMatrix s(nbRow, nbCol, nullptr);
  for (int i = 0; i < nbRow; ++i) CopyValues(s.GetRow(i), GetRow(row + i) + col, nbCol);
  return s;
}

unsigned char OrvoMatrix::SetSubMatrix(int col, int row, const OrvoMatrix& s) {
  // Returns false and writes nothing when s would pass the right or bottom edge. For example, a 2
  // x 2 block at column 2 of a 3 x 3 matrix gives 2 + 2 > 3.
  if (col + s._n > _n || row + s._m > _m) return false;
  for (int i = 0; i < s._m; ++i) CopyValues(GetRow(row + i) + col, s.GetRow(i), s._n);
  return true;
}

// --- Shape ----------------------------------------------------------------------------------

void OrvoMatrix::Resize(int m, int n) {
  // Drop scratch values behind the matrix first, so that every value brought in is 0.0.
  const int size = _m * _n;
  // Reshaping does not move entries. A 2 x 3 matrix resized to 3 x 2 reads the same six values row
  // by row.
  if (_buffer.Size() > size) _buffer.Resize(size, 0.0);
  _buffer.Resize(m * n, 0.0);
  _m = m;
  _n = n;
}

void OrvoMatrix::Reserve(int k) {
  _buffer.Reserve(k);
}

void OrvoMatrix::AppendRows(int k, const double* values) {
  const int size = _m * _n;
  // The rows may come from this very store, which growing can move.
  const double* first = _buffer.GetBuffer();
  // std::less gives a total order on pointers, so comparing a pointer from another array is well
  // defined. The test spans the whole capacity because a row inside it may sit anywhere in the
  // store.
  const std::less<const double*> before;
  const bool inside =
      values && !before(values, first) && before(values, first + _buffer.Capacity());
  const std::ptrdiff_t offset = inside ? values - first : 0;
  if (_buffer.Size() > size) _buffer.Resize(size, 0.0);
  _buffer.Resize(size + k * _n, 0.0);
  // Growing may reallocate, so the source is found again at the same offset from the new start.
  if (inside) values = _buffer.GetBuffer() + offset;
  // With null values the appended rows keep the 0.0 from Resize.
  CopyValues(_buffer.GetBuffer() + size, values, k * _n);
  _m += k;
}

void OrvoMatrix::AppendRows(const OrvoMatrix& b) {
  // A matrix without columns takes b's column count. Any other mismatch appends nothing and gives
  // no report.
  if (_n == 0) _n = b._n;
  if (_n != b._n) return;
  AppendRows(b._m, b._buffer.GetBuffer());
}

void OrvoMatrix::Transpose() {
  const int m = _m;  // the old shape
  const int n = _n;
  _n = m;
  _m = n;
  // In row-major storage a single row or a single column already is its own transpose, so only the
  // shape swaps.
  if (m < 2 || n < 2) return;

  double* a = _buffer.GetBuffer();
  if (m == n) {
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        const double t = a[i * n + j];
        a[i * n + j] = a[j * n + i];
        a[j * n + i] = t;
      }
    }
    return;
  }

  const int size = m * n;
  // The buffer is doubled and the old values are copied into its second half. That copy stays as
  // scratch behind the matrix until Resize or AppendRows drop it. For 2 x 3, old[i * 3 + j] moves
  // to a[j * 2 + i].
  if (_buffer.Size() < 2 * size) _buffer.Resize(2 * size, 0.0);
  a = _buffer.GetBuffer();
  double* old = a + size;
  std::memcpy(old, a, sizeof(double) * static_cast<size_t>(size));
  // Column j of the old matrix becomes row j.
  for (int j = 0; j < n; ++j) {
    double* target = a + j * m;
    for (int i = 0; i < m; ++i) target[i] = old[i * n + j];
  }
}

// On a size mismatch both directions return an empty 0 x 0 matrix.
OrvoMatrix OrvoMatrix::MergeMatrix(const OrvoMatrix& a, const OrvoMatrix& b, bool vertical) {
  if (vertical) {
    if (a._n != b._n) return OrvoMatrix();
    OrvoMatrix merged(a);
    merged.AppendRows(b);
    return merged;
  }
  if (a._m != b._m) return OrvoMatrix();
  OrvoMatrix merged(a);
  OrvoMatrix right(b);
  // Transposing both, appending b's rows and transposing back places b's columns to the right of
  // a's.
  merged.Transpose();
  right.Transpose();
  merged.AppendRows(right);
  merged.Transpose();
  return merged;
}

// --- Arithmetic -----------------------------------------------------------------------------

OrvoMatrix OrvoMatrix::operator*(const OrvoMatrix& b) const {
  const int m = _m;
  const int p = _n;
  const int n = b._n;
  // The product starts at 0.0, so each entry sums its terms in k order. On a mismatch it is
  // returned all zero with this matrix's rows and b's columns.
  OrvoMatrix product(m, n, nullptr);
  if (p != b._m) {
    TraceSizeMismatch(_m, _n, b._m, b._n);
    return product;
  }
  const double* a = _buffer.GetBuffer();
  const double* bv = b._buffer.GetBuffer();
  double* c = product._buffer.GetBuffer();
  for (int i = 0; i < m; ++i) {
    double* ci = c + i * n;
    const double* ai = a + i * p;
    for (int k = 0; k < p; ++k) {
      const double aik = ai[k];
      const double* bk = bv + k * n;
      for (int j = 0; j < n; ++j) ci[j] += aik * bk[j];
    }
  }
  return product;
}

OrvoVector OrvoMatrix::operator*(const OrvoVector& x) const {
  return *this * x.GetBuffer();
}

OrvoVector OrvoMatrix::operator*(const double* x) const {
  // x must hold _n values. Entry i is the scalar product of row i with x.
  OrvoVector y(_m, nullptr);
  double* yv = y.GetBuffer();
  for (int i = 0; i < _m; ++i) yv[i] = OrvoVector::ScalarProduct(_n, GetRow(i), x);
  return y;
}

// Computes the row vector x^T A of length _n by adding each row weighted by x[i]. On a length
// mismatch the contract site is reported and zeros are returned.
OrvoVector OrvoMatrix::MultiplyVectorLeft(const OrvoVector& iVector) const {
  OrvoVector y(_n, nullptr);
  if (iVector.GetNbOfCol() != _m) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::MatrixMultiplyVectorLeft);
    return y;
  }
  double* yv = y.GetBuffer();
  const double* x = iVector.GetBuffer();
  for (int i = 0; i < _m; ++i) {
    const double xi = x[i];
    const double* row = GetRow(i);
    for (int j = 0; j < _n; ++j) yv[j] += xi * row[j];
  }
  return y;
}

// Replaces this matrix by l * this, which has l's rows and this matrix's columns.
void OrvoMatrix::MultiplyLeft(const OrvoMatrix& l) {
  const int m = _m;
  const int n = _n;
  const int p = l._m;
  if (l._n != m) {
    TraceSizeMismatch(l._m, l._n, _m, _n);
    return;
  }
  // The result is built behind the current rows, then moved to the front.
  if (_buffer.Size() > m * n) _buffer.Resize(m * n, 0.0);
  _buffer.Resize((p + m) * n, 0.0);
  double* a = _buffer.GetBuffer();
  const double* lv = l._buffer.GetBuffer();  // after growing: l may be this matrix
  double* result = a + m * n;
  for (int i = 0; i < p; ++i) {
    double* ri = result + i * n;
    const double* li = lv + i * m;
    for (int k = 0; k < m; ++k) {
      const double lik = li[k];
      const double* ak = a + k * n;
      for (int j = 0; j < n; ++j) ri[j] += lik * ak[j];
    }
  }
  // memmove because the result overlaps its destination whenever p > m. The m * n old values
  // behind it remain scratch.
  if (p * n > 0) std::memmove(a, result, sizeof(double) * static_cast<size_t>(p * n));
  _m = p;
}

// Shapes that differ make += a no-op, so the result is an unchanged copy of this matrix. The same
// holds for operator-.
OrvoMatrix OrvoMatrix::operator+(const OrvoMatrix& b) const {
  OrvoMatrix sum(*this);
  sum += b;
  return sum;
}

OrvoMatrix OrvoMatrix::operator-(const OrvoMatrix& b) const {
  OrvoMatrix difference(*this);
  difference -= b;
  return difference;
}

OrvoMatrix& OrvoMatrix::operator+=(const OrvoMatrix& b) {
  if (_m != b._m || _n != b._n) return *this;
  double* a = _buffer.GetBuffer();
  const double* bv = b._buffer.GetBuffer();
  const int size = _m * _n;
  for (int i = 0; i < size; ++i) a[i] += bv[i];
  return *this;
}

OrvoMatrix& OrvoMatrix::operator-=(const OrvoMatrix& b) {
  if (_m != b._m || _n != b._n) return *this;
  double* a = _buffer.GetBuffer();
  const double* bv = b._buffer.GetBuffer();
  const int size = _m * _n;
  for (int i = 0; i < size; ++i) a[i] -= bv[i];
  return *this;
}

OrvoMatrix operator*(const OrvoMatrix& a, double s) {
  OrvoMatrix scaled(a);
  double* v = scaled.GetBuffer();
  const int size = scaled.GetSize();
  for (int i = 0; i < size; ++i) v[i] *= s;
  return scaled;
}

OrvoMatrix operator*(double s, const OrvoMatrix& a) {
  return a * s;
}

// --- Norms ----------------------------------------------------------------------------------

double OrvoMatrix::Norm2(int k, const double* x) {
  double s = 0.0;
  for (int i = 0; i < k; ++i) s += x[i] * x[i];
  return std::sqrt(s);
}

// A NaN entry never compares greater, so it is skipped. An empty range gives 0.
double OrvoMatrix::NormInf(int k, const double* x) {
  double largest = 0.0;
  for (int i = 0; i < k; ++i) {
    const double v = std::fabs(x[i]);
    if (v > largest) largest = v;
  }
  return largest;
}

double OrvoMatrix::GetNorm2(int i) const {
  // An index of -1 takes every entry of the matrix; any other index takes that row only.
  if (i == -1) return Norm2(_m * _n, _buffer.GetBuffer());
  return Norm2(_n, GetRow(i));
}

double OrvoMatrix::GetNormInf(int i) const {
  if (i == -1) return NormInf(_m * _n, _buffer.GetBuffer());
  return NormInf(_n, GetRow(i));
}

// --- Names and text -------------------------------------------------------------------------

void OrvoMatrix::SetNames(const OrvoString* rowNames, const OrvoString* columnNames) {
  // Copies first: the arguments may be this matrix's own names.
  OrvoString* rows = CopyNames(rowNames, _m);
  OrvoString* columns = CopyNames(columnNames, _n);
  delete[] _rowNames;
  delete[] _columnNames;
  _rowNames = rows;
  _columnNames = columns;
}

// The text reads "name := matrix(m, n, [" followed by one bracketed row per line, separated by
// commas, and then "]);". A null name writes an empty name before " := ".
void OrvoMatrix::Write(const char* name, OrvoStream* stream) const {
  if (!stream) return;
  OrvoStream& s = *stream;
  s << (name ? name : "") << kWriteAssign;
  s << kWriteMatrixHead << _m << ", " << _n << kWriteValuesOpen;
  for (int i = 0; i < _m; ++i) {
    s << "\n[";
    const double* row = GetRow(i);
    for (int j = 0; j < _n; ++j) {
      if (j > 0) s << ", ";
      s.WriteFixedSizeDouble(row[j]);
    }
    s << (i + 1 < _m ? "]," : "]");
  }
  s << kWriteTail;
}

void OrvoMatrix::Write(const char* name) const {
  // Writes to the global trace stream. When that stream is null, nothing is written.
  Write(name, GetGlobalParameters().GetTraceStream());
}
