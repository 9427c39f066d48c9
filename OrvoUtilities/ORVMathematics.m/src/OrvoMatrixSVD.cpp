// Singular value decomposition (Golub-Reinsch) and its users: zeroing, back substitution,
// least-squares solve, kernel and inverse.
//
// The decomposition is the classic variant: scaled Householder reduction to upper bidiagonal
// form, accumulation of the right then the left transformations, and implicit-shift QR sweeps
// with Givens rotations; its steps are in the sources listed in OrvoMatrixSVDInternal.h. The
// values come out unsorted.
//
// Three guards widen where the classic variant works, without touching a result where it
// already worked. A matrix whose largest magnitude is below 2^-400 or at least 2^401 is scaled by a
// power of two first (the squares in the shift would overflow or underflow beyond about 1e+-150);
// every step is exact under such a scaling, so only w needs scaling back. And a value that needs
// more than the classic 30 tests may go on while a budget of rotations proportional to n^2 lasts
// (graded spectra of a hundred or more values need about n/4 tests for the first one). Where it
// still fails, or leaves NaN in U or V, on a matrix with entries more than 2^200 below its
// largest, it is repeated with those entries set to 0 (a change far below rounding).
//
// The users keep the textbook results where they held and fail visibly elsewhere: the back
// substitution scales a b far from unit size by a power of two, and its flush of tiny entries
// never reaches above rounding of the solution's own scale; a solve or an inverse that is not
// finite is no success.
#include <cmath>

#include "OrvoAssert.h"
#include "OrvoAssertSites.h"
#include "OrvoMatrix.h"
#include "OrvoMatrixInternal.h"
#include "ORVMathematics.m/src/OrvoMatrixSVDInternal.h"

using namespace OrvoInternal::Svd;

namespace {

// Largest magnitudes whose binary exponent lies in kSafeExponentLow .. kSafeExponentHigh are
// factored as they are; others are brought to [1, 2) first. The products of two values in the shift
// then stay normal for spectra down to eps^2 times the largest value, and no square overflows for
// any size below 2^100 rows or columns.
constexpr int kSafeExponentLow = -400;
constexpr int kSafeExponentHigh = 400;
// Both sides at least this long: the rotations act on transposed copies of U and V.
constexpr int kTransposedRotationsFrom = 24;
// Relative threshold of ZeroingSVD when the caller passes a negative tolerance.
constexpr double kDefaultRelativeThreshold = 2e-8;
// Solution entries below this magnitude are rounding noise of zeroed directions.
constexpr double kFlushLimit = 1e-20;
// The flush never reaches entries above this fraction of the solution's scale max|b| / max(w):
// below it, zeroing an entry changes x by less than rounding b would (for x of unit size and
// more the limit above is the smaller one, so the flush stays as it was).
constexpr double kRelativeFlush = kSvdEpsilon;

// Working arrays up to this size live on the stack (decompositions of up to 64 columns), so
// small decompositions allocate nothing beyond the matrices' in-object stores.
constexpr int kStackDoubles = kWorkArrays * 64;

using Scratch = OrvoInternal::StackOrHeapArray<kStackDoubles>;

// The power of two to divide the k values by before the decomposition: 0 when the largest
// magnitude is inside the safe window, is 0, or some value is not finite.
int RangeExponent(int k, const double* a) {
  double largest = 0.0;
  for (int i = 0; i < k; ++i) {
    const double x = std::fabs(a[i]);
    if (!(x <= largest)) {
      if (!std::isfinite(x)) return 0;
      largest = x;
    }
  }
  if (largest == 0.0) return 0;
  const int exponent = std::ilogb(largest);
  return exponent < kSafeExponentLow || exponent > kSafeExponentHigh ? exponent : 0;
}

// The largest magnitude of k finite values, or -1 when one is not finite.
double LargestMagnitude(int k, const double* a) {
  double largest = 0.0;
  for (int i = 0; i < k; ++i) {
    const double x = std::fabs(a[i]);
    if (!std::isfinite(x)) return -1.0;
    if (x > largest) largest = x;
  }
  return largest;
}

// Below 2^kNegligibleExponent times the largest magnitude, an entry changes A by far less than
// rounding does (the backward error of the decomposition is some eps times ||A||).
constexpr int kNegligibleExponent = -200;

// True when some value is non-zero but negligible against the largest (all finite).
bool HasNegligibleValues(int k, const double* a) {
  const double largest = LargestMagnitude(k, a);
  if (!(largest > 0.0)) return false;
  const double limit = std::ldexp(largest, kNegligibleExponent);
  for (int i = 0; i < k; ++i) {
    if (a[i] != 0.0 && std::fabs(a[i]) < limit) return true;
  }
  return false;
}

// The decomposition of the m x n values in a (overwritten by U) with the range guard.
bool Decompose(int m, int n, double* a, double* w, double* v) {
  const int exponent = RangeExponent(m * n, a);
  if (exponent != 0) {
    for (int i = 0; i < m * n; ++i) a[i] = std::ldexp(a[i], -exponent);
  }
  // From this size on, the rotations run on transposed copies of U and V (one allocation more
  // than the working arrays, which are on the heap by then anyway).
  const bool transposed = m >= kTransposedRotationsFrom && n >= kTransposedRotationsFrom;
  Scratch work(kWorkArrays * n + (transposed ? (m + n) * n : 0));
  bool result =
      GolubReinsch(m, n, a, w, v, work.get(), transposed ? work.get() + kWorkArrays * n : nullptr);
  if (exponent != 0) {
    // U and V are unchanged by the scaling. A value beyond the double range is no success.
    for (int j = 0; j < n; ++j) {
      w[j] = std::ldexp(w[j], exponent);
      if (!std::isfinite(w[j])) result = false;
    }
  }
  return result;
}

}  // namespace

unsigned char OrvoMatrix::FactorisationSVD(OrvoMatrix& U, double* const w, OrvoMatrix& V) const {
  const int m = _m;
  const int n = _n;
  if (n == 0) return true;
  // Entries more than 2^200 times smaller than the largest can drive a reciprocal or a product
  // of the iteration out of the double range (a singular value near 1e-308 of a unit matrix,
  // say). Where the decomposition fails on such a matrix, it is repeated with them set to 0,
  // a change far below rounding; in place, that needs the values kept first.
  const bool inPlace = &U == this;
  OrvoMatrix kept;
  if (inPlace && HasNegligibleValues(m * n, GetBuffer())) kept = *this;
  if (!inPlace) U = *this;
  V.Resize(n, n);

  if (Decompose(m, n, U.GetBuffer(), w, V.GetBuffer())) return true;
  const double* original = inPlace ? kept.GetBuffer() : GetBuffer();
  if ((inPlace && kept.GetSize() == 0) || !HasNegligibleValues(m * n, original)) return false;
  const double limit = std::ldexp(LargestMagnitude(m * n, original), kNegligibleExponent);
  double* a = U.GetBuffer();
  for (int i = 0; i < m * n; ++i) a[i] = std::fabs(original[i]) < limit ? 0.0 : original[i];
  return Decompose(m, n, a, w, V.GetBuffer());
}

void OrvoMatrix::ZeroingSVD(double* const w, double tolerance) {
  const int n = _n;
  double wmax = 0.0;
  for (int j = 0; j < n; ++j) {
    if (w[j] > wmax) wmax = w[j];
  }
  const double threshold = wmax * (tolerance < 0.0 ? kDefaultRelativeThreshold : tolerance);
  for (int j = 0; j < n; ++j) {
    if (w[j] < threshold) w[j] = 0.0;
  }
}

void OrvoMatrix::ResolveSVD(const OrvoMatrix& U, const double* const w, const OrvoMatrix& V,
                            const double* const b, double* const x) const {
  const int n = U._n;
  const int m = U._m;
  if (n == 0) return;
  if (m == 0) {
    for (int j = 0; j < n; ++j) x[j] = 0.0;
    return;
  }
  // A b far from unit size is used scaled by 2^-scale (exact), so that the sums of U^T b
  // neither overflow nor fall into subnormal numbers; x is scaled back at the end.
  const double largestB = LargestMagnitude(m, b);
  const int scale = largestB > 0.0 ? std::ilogb(largestB) : 0;
  const bool scaled = scale < kSafeExponentLow || scale > kSafeExponentHigh;
  // t = diag(1/w) U^T b; the sums of all columns side by side, each in row order.
  Scratch scratch(n);
  double* t = scratch.get();
  for (int j = 0; j < n; ++j) t[j] = 0.0;
  for (int i = 0; i < m; ++i) {
    const double bi = scaled ? std::ldexp(b[i], -scale) : b[i];
    const double* row = U.GetRow(i);
    for (int j = 0; j < n; ++j) t[j] += row[j] * bi;
  }
  double wmax = 0.0;
  for (int j = 0; j < n; ++j) {
    t[j] = w[j] != 0.0 ? t[j] / w[j] : 0.0;
    if (w[j] > wmax) wmax = w[j];
  }
  // The flush limit, relative where the solution's scale is below unit size (see kFlushLimit).
  const double relative = kRelativeFlush * (largestB / wmax);
  const double flush = relative < kFlushLimit ? relative : kFlushLimit;

  for (int j = 0; j < n; ++j) {
    const double* row = V.GetRow(j);
    double s = 0.0;
    for (int k = 0; k < n; ++k) s += row[k] * t[k];
    if (scaled) s = std::ldexp(s, scale);
    x[j] = std::fabs(s) < flush ? 0.0 : s;
  }
}

unsigned char OrvoMatrix::SolveSVD(const double* const b, double* const x, double tolerance) {
  const int n = _n;
  if (n == 0) return true;
  if (_m == 0) {
    for (int j = 0; j < n; ++j) x[j] = 0.0;
    return true;
  }
  OrvoMatrix U;
  OrvoMatrix V;
  Scratch values(n);
  double* w = values.get();
  const unsigned char result = FactorisationSVD(U, w, V);
  if (!result) return false;
  ZeroingSVD(w, tolerance);
  ResolveSVD(U, w, V, b, x);
  // A solution beyond the double range (a tiny value kept by a small tolerance) is none.
  return AllFinite(x, n);
}

unsigned char OrvoMatrix::KernelSVD(OrvoMatrix& K, double tolerance) {
  const int n = _n;
  if (n == 0 || _m == 0) return true;
  OrvoMatrix U;
  OrvoMatrix V;
  Scratch values(n);
  double* w = values.get();
  if (!FactorisationSVD(U, w, V)) return false;
  ZeroingSVD(w, tolerance);

  int rank = 0;
  for (int j = 0; j < n; ++j) {
    if (w[j] != 0.0) ++rank;
  }
  // The null space is spanned by the columns of V whose value is zero, in their order.
  K.Resize(n - rank, n);
  const double* v = V.GetBuffer();
  int row = 0;
  for (int j = 0; j < n; ++j) {
    if (w[j] != 0.0) continue;
    double* target = K.GetRow(row++);
    for (int i = 0; i < n; ++i) target[i] = v[i * n + j];
  }
  return true;
}

unsigned char OrvoMatrix::InverseSVD(OrvoMatrix& inverse) const {
  if (_m != _n) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::MatrixInverseSVD);
    return false;
  }
  const int n = _n;
  OrvoMatrix U;
  OrvoMatrix V;
  Scratch values(n);
  double* w = values.get();
  const unsigned char result = FactorisationSVD(U, w, V);

  // U diag(1/w), then V (U diag(1/w))^T: each entry a row-by-row dot product.
  for (int i = 0; i < U._m; ++i) {
    double* row = U.GetRow(i);
    for (int j = 0; j < U._n; ++j) row[j] /= w[j];
  }
  inverse.Resize(n, n);
  for (int i = 0; i < n; ++i) {
    const double* vi = V.GetRow(i);
    double* target = inverse.GetRow(i);
    for (int j = 0; j < n; ++j) {
      const double* uj = U.GetRow(j);
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += vi[k] * uj[k];
      target[j] = s;
    }
  }
  // A zero value divides to infinity or NaN, and so does an inverse beyond the double range:
  // the output keeps them, but it is no inverse.
  return result && AllFinite(inverse.GetBuffer(), n * n);
}
