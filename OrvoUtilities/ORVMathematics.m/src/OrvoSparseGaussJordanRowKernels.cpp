// The row operations of a pivot step of the sparse Gauss-Jordan solvers: the pivot-row plan
// (the flagged columns of a pivot row, described once per step), the kernels that subtract a
// planned pivot row from a row, the column exchange in one row and the normalisation of the
// pivot row.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "ORVMathematics.m/src/OrvoSparseGaussJordanInternal.h"

#if defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace OrvoInternal::SparseGaussJordan {

void PivotRowPlan::Build(const unsigned char* flags, const RowBlocks& blocks, int n, int row,
                         int from) {
  const unsigned char* sf = flags + static_cast<std::size_t>(row) * n;
  m_segments.clear();
  m_masks.clear();
  int begin = -1;
  int last = -1;  // one past the last flagged column of the open segment
  ForEachRun(blocks.Row(row), from, n, [&](int j, int end) {
    for (; j < end; ++j) {
      if (!sf[j]) continue;
      if (begin >= 0 && j - last > kMaxGap) Close(sf, n, begin, last);
      if (begin < 0 || j - last > kMaxGap) begin = j;
      last = j + 1;
    }
    return false;
  });
  if (begin >= 0) Close(sf, n, begin, last);
}

void PivotRowPlan::Close(const unsigned char* sf, int n, int begin, int last) {
  int groupsEnd = begin + (last - begin + 3) / 4 * 4;
  int end = groupsEnd;
  if (groupsEnd > n) {
    groupsEnd = begin + (n - begin) / 4 * 4;
    end = last;
  }
  int fullEnd = begin;
  while (fullEnd < groupsEnd && sf[fullEnd] && sf[fullEnd + 1] && sf[fullEnd + 2] &&
         sf[fullEnd + 3])
    fullEnd += 4;
  for (int j = begin; j < groupsEnd; ++j) m_masks.push_back(sf[j] ? -1 : 0);
  m_segments.push_back(
      {begin, fullEnd, groupsEnd, end, std::min(n, begin + (end - begin + 15) / 16 * 16)});
}

namespace {

// tf[0 .. count - 1] |= sf[...], sixteen and eight at a time.
inline void OrFlags(unsigned char* tf, const unsigned char* sf, int count) {
  int j = 0;
  for (; j + 16 <= count; j += 16) {
    std::uint64_t a[2], b[2];
    std::memcpy(a, tf + j, sizeof a);
    std::memcpy(b, sf + j, sizeof b);
    a[0] |= b[0];
    a[1] |= b[1];
    std::memcpy(tf + j, a, sizeof a);
  }
  for (; j + 8 <= count; j += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, tf + j, sizeof a);
    std::memcpy(&b, sf + j, sizeof b);
    a |= b;
    std::memcpy(tf + j, &a, sizeof a);
  }
  for (; j < count; ++j) tf[j] |= sf[j];
}

#if defined(__GNUC__) || defined(__clang__)
// The plan applied to one row with vectors of Lanes doubles (2: SSE2, 4: AVX): no fused
// multiply-add is enabled for either, so each product and difference rounds on its own.
typedef double Double2 __attribute__((vector_size(16)));
typedef std::int64_t Mask2 __attribute__((vector_size(16)));

template <class Vec, class Mask>
__attribute__((always_inline)) inline void ApplyPlanWith(const PivotRowPlan& plan, double* t,
                                                         unsigned char* tf, const double* s,
                                                         const unsigned char* sf, double factor) {
  constexpr int Lanes = sizeof(Vec) / sizeof(double);
  Vec f;
  for (int q = 0; q < Lanes; ++q) f[q] = factor;
  const std::int64_t* mask = plan.Masks();
  for (const PivotRowPlan::Segment& seg : plan.Segments()) {
    int j = seg.begin;
    for (; j < seg.groupsEnd; j += Lanes, mask += Lanes) {
      Vec a, b;
      Mask m;
      std::memcpy(&a, t + j, sizeof a);
      std::memcpy(&b, s + j, sizeof b);
      std::memcpy(&m, mask, sizeof m);
      const Vec r = a - f * b;
      const Mask kept = ((Mask)r & m) | ((Mask)a & ~m);
      std::memcpy(t + j, &kept, sizeof kept);
    }
    for (; j < seg.end; ++j)
      if (sf[j]) t[j] -= factor * s[j];
    OrFlags(tf + seg.begin, sf + seg.begin, seg.flagsEnd - seg.begin);
  }
}

void ApplyPlanSse2(const PivotRowPlan& plan, double* t, unsigned char* tf, const double* s,
                   const unsigned char* sf, double factor) {
  ApplyPlanWith<Double2, Mask2>(plan, t, tf, s, sf, factor);
}

#if defined(__x86_64__) && !defined(_WIN32)
// Four doubles per register where the processor has AVX (chosen at run time), two groups at a
// time. Not on Windows, whose 16-byte
// stack alignment GCC does not raise for them.
// r where the mask is all ones, else a: a ^ ((a ^ r) & mask), bit for bit (a blend on the sign
// bits is turned into element-wise branches by some compilers without AVX2).
__attribute__((target("avx"))) inline __m256d Keep(__m256d a, __m256d r, const double* mask) {
  return _mm256_xor_pd(a, _mm256_and_pd(_mm256_xor_pd(a, r), _mm256_loadu_pd(mask)));
}

__attribute__((target("avx"))) void ApplyPlanAvx(const PivotRowPlan& plan, double* t,
                                                 unsigned char* tf, const double* s,
                                                 const unsigned char* sf, double factor) {
  const __m256d f = _mm256_set1_pd(factor);
  const double* mask = reinterpret_cast<const double*>(plan.Masks());
  for (const PivotRowPlan::Segment& seg : plan.Segments()) {
    const int fullEnd = seg.fullEnd;
    const int groupsEnd = seg.groupsEnd;
    int j = seg.begin;
    for (; j + 8 <= fullEnd; j += 8) {
      const __m256d a0 = _mm256_loadu_pd(t + j);
      const __m256d a1 = _mm256_loadu_pd(t + j + 4);
      _mm256_storeu_pd(t + j, _mm256_sub_pd(a0, _mm256_mul_pd(f, _mm256_loadu_pd(s + j))));
      _mm256_storeu_pd(t + j + 4, _mm256_sub_pd(a1, _mm256_mul_pd(f, _mm256_loadu_pd(s + j + 4))));
    }
    if (j < fullEnd) {
      const __m256d a = _mm256_loadu_pd(t + j);
      _mm256_storeu_pd(t + j, _mm256_sub_pd(a, _mm256_mul_pd(f, _mm256_loadu_pd(s + j))));
      j += 4;
    }
    mask += fullEnd - seg.begin;
    for (; j + 8 <= groupsEnd; j += 8, mask += 8) {
      const __m256d a0 = _mm256_loadu_pd(t + j);
      const __m256d a1 = _mm256_loadu_pd(t + j + 4);
      const __m256d r0 = _mm256_sub_pd(a0, _mm256_mul_pd(f, _mm256_loadu_pd(s + j)));
      const __m256d r1 = _mm256_sub_pd(a1, _mm256_mul_pd(f, _mm256_loadu_pd(s + j + 4)));
      _mm256_storeu_pd(t + j, Keep(a0, r0, mask));
      _mm256_storeu_pd(t + j + 4, Keep(a1, r1, mask + 4));
    }
    if (j < groupsEnd) {
      const __m256d a = _mm256_loadu_pd(t + j);
      const __m256d r = _mm256_sub_pd(a, _mm256_mul_pd(f, _mm256_loadu_pd(s + j)));
      _mm256_storeu_pd(t + j, Keep(a, r, mask));
      j += 4;
      mask += 4;
    }
    for (; j < seg.end; ++j)
      if (sf[j]) t[j] -= factor * s[j];
    OrFlags(tf + seg.begin, sf + seg.begin, seg.flagsEnd - seg.begin);
  }
}
#define ORVO_GJ_AVX 1
#endif
#else
void ApplyPlanSse2(const PivotRowPlan& plan, double* t, unsigned char* tf, const double* s,
                   const unsigned char* sf, double factor) {
  for (const PivotRowPlan::Segment& seg : plan.Segments())
    for (int j = seg.begin; j < seg.end; ++j)
      if (sf[j]) t[j] -= factor * s[j], tf[j] = 1;
}
#endif

// MultRow (groups of four from fromCol, a whole group when any of its flags is 1, so that a
// 0.0 in it may become -0.0), telling the skip structure which blocks such a group touched.
void ScaleRow(double* values, const unsigned char* flags, int n, RowBlocks& blocks, int row,
              double factor, int fromCol) {
  double* v = values + static_cast<std::size_t>(row) * n;
  const unsigned char* f = flags + static_cast<std::size_t>(row) * n;
  int j = fromCol;
  for (; j + 4 <= n; j += 4) {
    if (!AnyOfFour(f + j)) continue;
    v[j] *= factor;
    v[j + 1] *= factor;
    v[j + 2] *= factor;
    v[j + 3] *= factor;
    blocks.Mark(row, j);
    blocks.Mark(row, j + 3);
  }
  for (; j < n; ++j)
    if (f[j]) v[j] *= factor;
}

}  // namespace

PlanApplier ChoosePlanApplier() {
#ifdef ORVO_GJ_AVX
  if (__builtin_cpu_supports("avx")) return ApplyPlanAvx;
#endif
  return ApplyPlanSse2;
}

void SwapColumnsInRow(double* values, unsigned char* flags, int n, RowBlocks& blocks, int i, int c1,
                      int c2) {
  if (c1 == c2 || (!blocks.MayHold(i, c1) && !blocks.MayHold(i, c2))) return;
  const std::size_t a = static_cast<std::size_t>(i) * n + c1;
  const std::size_t b = static_cast<std::size_t>(i) * n + c2;
  std::swap(values[a], values[b]);
  std::swap(flags[a], flags[b]);
  if (flags[a] || NonZeroBits(values[a])) blocks.Mark(i, c1);
  if (flags[b] || NonZeroBits(values[b])) blocks.Mark(i, c2);
}

void NormalisePivotRow(OrvoSparseMatrix& a, unsigned char* flags, RowBlocks& blocks, double* w,
                       int row, int col, int pr) {
  double* values = a.GetBuffer();
  const int n = a.GetNbOfCol();
  const double inv = 1.0 / a.GetElement(pr, col);
  if (pr != row) {
    a.SwapRows(row, pr, col);
    blocks.RescanPair(values, flags, n, row, pr, col);
    if (w) std::swap(w[row], w[pr]);
  }
  a.Element(row, col) = 1.0;
  flags[row * n + col] = 1;
  blocks.Mark(row, col);
  ScaleRow(values, flags, n, blocks, row, inv, col + 1);
  if (w) w[row] *= inv;
}

}  // namespace OrvoInternal::SparseGaussJordan
