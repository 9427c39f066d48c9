// OrvoSparseMatrix: construction, flags, the row and column operations of elimination and the
// sparse text form. Row walks go by groups of four columns and skip a group whose four flags
// are all 0; the last columns of a row (fewer than four) are handled one by one.
#include "OrvoSparseMatrix.h"

#include <utility>

#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"

namespace {

// Text of the sparse form: name := matrix(m, n, [ one line per row ]);
constexpr const char* kWriteAssign = " := ";
constexpr const char* kWriteMatrixHead = "matrix(";
constexpr const char* kWriteEmptyTail = ", []);";
constexpr const char* kWriteValuesOpen = ", [";
constexpr const char* kWriteLastRowClose = "] ]);";

inline bool AnyOfFour(const unsigned char* f) {
  return (f[0] | f[1] | f[2] | f[3]) != 0;
}

}  // namespace

// --- Construction ---------------------------------------------------------------------------

OrvoSparseMatrix::OrvoSparseMatrix() : _flags(nullptr), _flagsCapacity(0) {}

OrvoSparseMatrix::OrvoSparseMatrix(int m, int n, const double* values)
    : OrvoMatrix(m, n, values), _flags(nullptr), _flagsCapacity(0) {
  if (m * n != 0) Init();
}

OrvoSparseMatrix::OrvoSparseMatrix(const OrvoSparseMatrix& other)
    : OrvoMatrix(other), _flags(nullptr), _flagsCapacity(0) {
  // Flags from the values, not copied: a flag 1 on a cancelled 0.0 does not survive.
  if (_m * _n != 0) Init();
}

OrvoSparseMatrix& OrvoSparseMatrix::operator=(const OrvoSparseMatrix& other) {
  if (this == &other) return *this;
  OrvoMatrix::operator=(other);
  ReserveFlags();
  const int size = _m * _n;
  if (size > 0 && other._flags) {
    for (int k = 0; k < size; ++k) _flags[k] = other._flags[k];
  }
  return *this;
}

OrvoSparseMatrix& OrvoSparseMatrix::operator=(const double* values) {
  if (_m * _n != 0) {
    OrvoMatrix::operator=(values);
    Init();
  }
  return *this;
}

OrvoSparseMatrix::~OrvoSparseMatrix() {
  delete[] _flags;
}

void OrvoSparseMatrix::ReserveFlags() {
  const int size = _m * _n;
  if (size <= _flagsCapacity) return;
  delete[] _flags;
  _flags = new unsigned char[size];
  _flagsCapacity = size;
}

// --- Flags ----------------------------------------------------------------------------------

void OrvoSparseMatrix::Init() {
  ReserveFlags();
  const int size = _m * _n;
  const double* v = GetBuffer();
  for (int k = 0; k < size; ++k) _flags[k] = v[k] != 0.0 ? 1 : 0;
}

// --- Row and column operations --------------------------------------------------------------

void OrvoSparseMatrix::ClearCol(int col, int fromRow) {
  for (int i = fromRow; i < _m; ++i) {
    _buffer[i * _n + col] = 0.0;
    _flags[i * _n + col] = 0;
  }
}

void OrvoSparseMatrix::MultRow(int row, double factor, int fromCol) {
  double* v = GetRow(row);
  const unsigned char* f = _flags + row * _n;
  int j = fromCol;
  for (; j + 4 <= _n; j += 4) {
    if (!AnyOfFour(f + j)) continue;
    // Unflagged members of the group hold 0.0 and may be multiplied with the others.
    v[j] *= factor;
    v[j + 1] *= factor;
    v[j + 2] *= factor;
    v[j + 3] *= factor;
  }
  for (; j < _n; ++j)
    if (f[j]) v[j] *= factor;
}

void OrvoSparseMatrix::SubtractRowByFactor(int target, int source, int col, double factor) {
  double* t = GetRow(target);
  const double* s = GetRow(source);
  unsigned char* tf = _flags + target * _n;
  const unsigned char* sf = _flags + source * _n;
  int j = col + 1;
  for (; j + 4 <= _n; j += 4) {
    if (!AnyOfFour(sf + j)) continue;
    for (int q = j; q < j + 4; ++q) {
      if (!sf[q]) continue;
      t[q] -= factor * s[q];
      tf[q] = 1;
    }
  }
  for (; j < _n; ++j) {
    if (!sf[j]) continue;
    t[j] -= factor * s[j];
    tf[j] = 1;
  }
}

void OrvoSparseMatrix::SwapCols(int c1, int c2) {
  if (c1 == c2) return;
  for (int i = 0; i < _m; ++i) {
    const int a = i * _n + c1;
    const int b = i * _n + c2;
    std::swap(_buffer[a], _buffer[b]);
    std::swap(_flags[a], _flags[b]);
  }
}

void OrvoSparseMatrix::SwapRows(int r1, int r2, int fromCol) {
  if (r1 == r2) return;
  double* v1 = GetRow(r1);
  double* v2 = GetRow(r2);
  unsigned char* f1 = _flags + r1 * _n;
  unsigned char* f2 = _flags + r2 * _n;
  int j = fromCol;
  for (; j + 4 <= _n; j += 4) {
    // Both groups known zero: nothing to exchange.
    if (!AnyOfFour(f1 + j) && !AnyOfFour(f2 + j)) continue;
    for (int q = j; q < j + 4; ++q) {
      std::swap(v1[q], v2[q]);
      std::swap(f1[q], f2[q]);
    }
  }
  for (; j < _n; ++j) {
    std::swap(v1[j], v2[j]);
    std::swap(f1[j], f2[j]);
  }
}

// --- Text form ------------------------------------------------------------------------------

void OrvoSparseMatrix::Write(const char* name) const {
  OrvoStream* stream = GetGlobalParameters().GetTraceStream();
  if (!stream) return;
  OrvoStream& s = *stream;
  s << (name ? name : "") << kWriteAssign << kWriteMatrixHead << _m << ", " << _n;
  if (_m == 0 || _n == 0) {
    s << kWriteEmptyTail << orvendl;
    return;
  }
  s << kWriteValuesOpen << orvendl;
  for (int i = 0; i < _m; ++i) {
    s << "[ ";
    const double* row = GetRow(i);
    for (int j = 0; j < _n; ++j) {
      if (j > 0) s << ", ";
      s.WriteFixedSizeDouble(row[j]);
    }
    s << (i + 1 < _m ? "]," : kWriteLastRowClose) << orvendl;
  }
}
