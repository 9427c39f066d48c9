// OrvoVector: size changes and the entry-by-entry arithmetic of a one-row matrix.
#include "OrvoMatrix.h"

// Values kept in the buffer past _n are cut off first, so the new value lands at index _n; with _n
// 3 and a buffer of 5, the buffer shrinks to 3, grows to 4, and _n becomes 4.
void OrvoVector::Append(double x) {
  if (_buffer.Size() > _n) _buffer.Resize(_n, 0.0);  // drop scratch values behind the entries
  _buffer.Append(x);
  _n = _buffer.Size();
}

void OrvoVector::Insert(int i, double x) {
  if (_buffer.Size() > _n) _buffer.Resize(_n, 0.0);
  _buffer.Insert(i, x);
  _n = _buffer.Size();
}

// Plain sum of k products; k of zero or less gives 0.0.
double OrvoVector::ScalarProduct(int k, const double* a, const double* b) {
  double s = 0.0;
  for (int i = 0; i < k; ++i) s += a[i] * b[i];
  return s;
}

// A null x leaves the vector unchanged; otherwise x must hold at least _n values.
void OrvoVector::Add(double a, const double* x) {
  if (!x) return;
  double* v = _buffer.GetBuffer();
  for (int i = 0; i < _n; ++i) v[i] += a * x[i];
}

// Reads _n values from x with no null check, unlike Add.
OrvoVector& OrvoVector::operator+=(const double* x) {
  double* v = _buffer.GetBuffer();
  for (int i = 0; i < _n; ++i) v[i] += x[i];
  return *this;
}

OrvoVector& OrvoVector::operator-=(const double* x) {
  double* v = _buffer.GetBuffer();
  for (int i = 0; i < _n; ++i) v[i] -= x[i];
  return *this;
}

OrvoVector& OrvoVector::operator*=(double s) {
  double* v = _buffer.GetBuffer();
  for (int i = 0; i < _n; ++i) v[i] *= s;
  return *this;
}
