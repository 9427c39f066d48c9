// The row operations of a pivot step of the sparse Gauss-Jordan solvers: the pivot-row plan
// (the flagged columns of a pivot row, described once per step), the kernels that subtract a
// planned pivot row from a row, the column exchange in one row and the normalisation of the
// pivot row.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "ORVMathematics.m/src/OrvoSimd.h"
#include "ORVMathematics.m/src/OrvoSparseGaussJordanInternal.h"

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

// The plan applied to one row, W doubles at a time (OrvoSimd.h): each flagged column sees
// t - factor * s, rounded as in the scalar twin; every other column keeps its bits.
template <int W>
ORVO_SIMD_INLINE void ApplyPlanKernel(const PivotRowPlan& plan, double* t, unsigned char* tf,
                                      const double* s, const unsigned char* sf, double factor) {
  using Simd::Load;
  using Simd::Store;
  const Simd::Doubles<W> f = Simd::Broadcast<W>(factor);
  const std::int64_t* mask = plan.Masks();
  for (const PivotRowPlan::Segment& seg : plan.Segments()) {
    int j = seg.begin;
    // Groups whose columns are all flagged, two at a time while there are two.
    for (; j + 8 <= seg.fullEnd; j += 8)
      for (int q = 0; q < 8; q += W)
        Store<W>(t + j + q, Load<W>(t + j + q) - f * Load<W>(s + j + q));
    for (; j < seg.fullEnd; j += 4)
      for (int q = 0; q < 4; q += W)
        Store<W>(t + j + q, Load<W>(t + j + q) - f * Load<W>(s + j + q));
    mask += seg.fullEnd - seg.begin;
    for (; j + 8 <= seg.groupsEnd; j += 8, mask += 8)
      for (int q = 0; q < 8; q += W) {
        const Simd::Doubles<W> a = Load<W>(t + j + q);
        const Simd::Doubles<W> r = a - f * Load<W>(s + j + q);
        Store<W>(t + j + q, Simd::Select<W>(Simd::LoadMask<W>(mask + q), r, a));
      }
    for (; j < seg.groupsEnd; j += 4, mask += 4)
      for (int q = 0; q < 4; q += W) {
        const Simd::Doubles<W> a = Load<W>(t + j + q);
        const Simd::Doubles<W> r = a - f * Load<W>(s + j + q);
        Store<W>(t + j + q, Simd::Select<W>(Simd::LoadMask<W>(mask + q), r, a));
      }
    for (; j < seg.end; ++j)
      if (sf[j]) t[j] -= factor * s[j];
    OrFlags(tf + seg.begin, sf + seg.begin, seg.flagsEnd - seg.begin);
  }
}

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

namespace {

void ApplyPlan1(const PivotRowPlan& plan, double* t, unsigned char* tf, const double* s,
                const unsigned char* sf, double factor) {
  ApplyPlanKernel<1>(plan, t, tf, s, sf, factor);
}

#if ORVO_SIMD_HAVE_2
void ApplyPlan2(const PivotRowPlan& plan, double* t, unsigned char* tf, const double* s,
                const unsigned char* sf, double factor) {
  ApplyPlanKernel<2>(plan, t, tf, s, sf, factor);
}
#endif

#if ORVO_SIMD_HAVE_4
ORVO_SIMD_TARGET_4 void ApplyPlan4(const PivotRowPlan& plan, double* t, unsigned char* tf,
                                   const double* s, const unsigned char* sf, double factor) {
  ApplyPlanKernel<4>(plan, t, tf, s, sf, factor);
}
#endif

}  // namespace

PlanApplier PlanApplierOfWidth(int width) {
  switch (width) {
    case 1:
      return ApplyPlan1;
#if ORVO_SIMD_HAVE_2
    case 2:
      return ApplyPlan2;
#endif
#if ORVO_SIMD_HAVE_4
    case 4:
      return ApplyPlan4;
#endif
    default:
      return nullptr;
  }
}

PlanApplier ChoosePlanApplier() {
  return PlanApplierOfWidth(Simd::KernelWidth());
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
