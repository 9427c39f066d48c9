// The vector kernels of the singular value decomposition (OrvoMatrixSVDInternal.h), each
// written once against OrvoSimd.h and instantiated per width: every width gives the bits of the
// scalar form.
#include <cstddef>

#include "ORVMathematics.m/src/OrvoMatrixSVDInternal.h"
#include "ORVMathematics.m/src/OrvoSimd.h"

namespace OrvoInternal::Svd {

namespace {

// RotateRows on four rows side by side, W of them per vector: each row is walked once with the
// element carried from one rotation to the next, so every element sees the same rotations in the
// same order as with the rotations applied one by one down the columns.
template <int W>
ORVO_SIMD_INLINE void RotateFourRows(double* const* p, int first, int last, const double* c,
                                     const double* s) {
  constexpr int kPacks = 4 / W;
  Simd::Doubles<W> x[kPacks];
  for (int k = 0; k < kPacks; ++k) x[k] = Simd::Gather<W>(p + k * W, first);
  for (int j = first; j <= last; ++j) {
    const Simd::Doubles<W> cj = Simd::Broadcast<W>(c[j]);
    const Simd::Doubles<W> sj = Simd::Broadcast<W>(s[j]);
    Simd::Doubles<W> y[kPacks];
    for (int k = 0; k < kPacks; ++k) y[k] = Simd::Gather<W>(p + k * W, j + 1);
    for (int k = 0; k < kPacks; ++k) Simd::Scatter<W>(p + k * W, j, x[k] * cj + y[k] * sj);
    for (int k = 0; k < kPacks; ++k) x[k] = y[k] * cj - x[k] * sj;
  }
  for (int k = 0; k < kPacks; ++k) Simd::Scatter<W>(p + k * W, last + 1, x[k]);
}

template <int W>
void RotateRowsKernel(double* a, int rows, int stride, int first, int last, const double* c,
                      const double* s) {
  int r = 0;
  for (; r + 4 <= rows; r += 4) {
    double* const p[4] = {
        a + static_cast<std::size_t>(r) * stride, a + static_cast<std::size_t>(r + 1) * stride,
        a + static_cast<std::size_t>(r + 2) * stride, a + static_cast<std::size_t>(r + 3) * stride};
    RotateFourRows<W>(p, first, last, c, s);
  }
  for (; r < rows; ++r) {
    double* p = a + static_cast<std::size_t>(r) * stride;
    double x = p[first];
    for (int j = first; j <= last; ++j) {
      const double y = p[j + 1];
      p[j] = x * c[j] + y * s[j];
      x = y * c[j] - x * s[j];
    }
    p[last + 1] = x;
  }
}

// RotatePair W pairs at a time, then one by one.
template <int W>
ORVO_SIMD_INLINE void RotatePairKernel(double* x, double* y, int count, double c, double s) {
  int t = 0;
  if constexpr (W > 1) {
    const Simd::Doubles<W> cw = Simd::Broadcast<W>(c);
    const Simd::Doubles<W> sw = Simd::Broadcast<W>(s);
    for (; t + W <= count; t += W) {
      const Simd::Doubles<W> xw = Simd::Load<W>(x + t);
      const Simd::Doubles<W> yw = Simd::Load<W>(y + t);
      Simd::Store<W>(x + t, xw * cw + yw * sw);
      Simd::Store<W>(y + t, yw * cw - xw * sw);
    }
  }
  for (; t < count; ++t) {
    const double xt = x[t];
    const double yt = y[t];
    x[t] = xt * c + yt * s;
    y[t] = yt * c - xt * s;
  }
}

void RotatePair1(double* x, double* y, int count, double c, double s) {
  RotatePairKernel<1>(x, y, count, c, s);
}

#if ORVO_SIMD_HAVE_2
void RotatePair2(double* x, double* y, int count, double c, double s) {
  RotatePairKernel<2>(x, y, count, c, s);
}
#endif

#if ORVO_SIMD_HAVE_4
ORVO_SIMD_TARGET_4 void RotatePair4(double* x, double* y, int count, double c, double s) {
  RotatePairKernel<4>(x, y, count, c, s);
}
#endif

}  // namespace

int RowKernelWidth() {
  static const int width = Simd::KernelWidth() >= 2 ? 2 : 1;
  return width;
}

void RotateRows(int width, double* a, int rows, int stride, int first, int last, const double* c,
                const double* s) {
#if ORVO_SIMD_HAVE_2
  if (width >= 2) return RotateRowsKernel<2>(a, rows, stride, first, last, c, s);
#endif
  RotateRowsKernel<1>(a, rows, stride, first, last, c, s);
}

PairRotation PairRotationOfWidth(int width) {
  switch (width) {
    case 1:
      return RotatePair1;
#if ORVO_SIMD_HAVE_2
    case 2:
      return RotatePair2;
#endif
#if ORVO_SIMD_HAVE_4
    case 4:
      return RotatePair4;
#endif
    default:
      return nullptr;
  }
}

PairRotation ChoosePairRotation() {
  return PairRotationOfWidth(Simd::KernelWidth());
}

// to (cols x rows) = the transpose of from (rows x cols), both row-major.
void Transpose(const double* from, int rows, int cols, double* to) {
  for (int i = 0; i < rows; ++i) {
    const double* row = from + static_cast<size_t>(i) * cols;
    for (int j = 0; j < cols; ++j) to[static_cast<size_t>(j) * rows + i] = row[j];
  }
}

// True when no value is infinite or NaN (x * 0 is NaN for those, 0 otherwise).
bool AllFinite(const double* x, int count) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    s0 += x[i] * 0.0;
    s1 += x[i + 1] * 0.0;
    s2 += x[i + 2] * 0.0;
    s3 += x[i + 3] * 0.0;
  }
  for (; i < count; ++i) s0 += x[i] * 0.0;
  return s0 + s1 + s2 + s3 == 0.0;
}

}  // namespace OrvoInternal::Svd
