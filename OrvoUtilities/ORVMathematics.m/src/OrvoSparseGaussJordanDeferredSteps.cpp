// The eliminations of a solve deferred over up to eight pivot steps: each row catches up with
// the recorded column exchanges and eliminations in their order, in one visit.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "ORVMathematics.m/src/OrvoSparseGaussJordanInternal.h"

namespace OrvoInternal::SparseGaussJordan {

DeferredSteps::DeferredSteps(OrvoSparseMatrix& a, unsigned char* flags, RowBlocks& blocks,
                             double* w)
    : m_values(a.GetBuffer()),
      m_flags(flags),
      m_blocks(blocks),
      m_w(w),
      m_m(a.GetNbOfRow()),
      m_n(a.GetNbOfCol()),
      m_caughtUp(static_cast<std::size_t>(m_m), 0),
      m_touched(static_cast<std::size_t>(blocks.Words()), 0) {
  m_events.reserve(2 * kDeferredSteps);
  m_plans.reserve(kDeferredSteps);
  for (int d = 0; d < kDeferredSteps; ++d) m_plans.emplace_back(m_n);
}

void DeferredSteps::TakeEvents(int i, int end) {
  // Locals: the flag stores below could otherwise make the compiler reload every member.
  double* const values = m_values;
  unsigned char* const flags = m_flags;
  double* const w = m_w;
  const int n = m_n;
  const std::uint64_t* const bits = m_blocks.Row(i);
  const Event* const events = m_events.data();
  auto mayHold = [bits](int col) {
    const int b = col >> kBlockShift;
    return (bits[b >> 6] >> (b & 63)) & 1;
  };
  for (int e = m_caughtUp[i]; e < end; ++e) {
    const Event ev = events[e];
    if (ev.step < 0) {
      // SwapColumnsInRow (the exchanged columns differ).
      if (!mayHold(ev.c1) && !mayHold(ev.c2)) continue;
      const std::size_t a = static_cast<std::size_t>(i) * n + ev.c1;
      const std::size_t b = static_cast<std::size_t>(i) * n + ev.c2;
      std::swap(values[a], values[b]);
      std::swap(flags[a], flags[b]);
      if (flags[a] || NonZeroBits(values[a])) m_blocks.Mark(i, ev.c1);
      if (flags[b] || NonZeroBits(values[b])) m_blocks.Mark(i, ev.c2);
      continue;
    }
    const int r = ev.c1;  // the pivot row and column of the step
    const int k = ev.c2;
    const std::size_t at = static_cast<std::size_t>(i) * n + k;
    if (i == r || !mayHold(k) || !flags[at]) continue;
    const double f = values[at];
    values[at] = 0.0;
    flags[at] = 0;
    SubtractRow(values, flags, n, m_blocks, m_plans[ev.step], i, r, k, f);
    if (w) w[i] -= f * w[r];
  }
  m_caughtUp[i] = end;
}

void DeferredSteps::CatchUpPivotRows() {
  const int pivotsEnd = m_steps ? m_firstPivot + m_steps : 0;
  for (int i = m_firstPivot; i < pivotsEnd; ++i) CatchUp(i);
  m_events.clear();
  std::fill(m_caughtUp.begin(), m_caughtUp.end(), 0);
  std::fill(m_touched.begin(), m_touched.end(), 0);
  m_steps = 0;
}

}  // namespace OrvoInternal::SparseGaussJordan
