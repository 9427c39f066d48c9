// The remaining submatrix of the sparse LU: slot pools, count lists, and the row and column
// operations that the elimination steps and the pivot search share.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "ORVMathematics.m/src/OrvoSparseLUActive.h"

namespace OrvoInternal {

namespace {

// Room a slot gets beyond what it needs when it opens or moves: fill-in tends to come again to
// the rows and columns that just took some.
constexpr int kSlack = 4;
// A compacted pool is this much larger than what it holds, so that compactions stay rare (each
// one costs the live entries) while fill-in moves slots to the end.
constexpr double kPoolGrowth = 2.0;

// Resizes a pool array to `count` entries, keeping its first ones (uninitialised beyond).
template <class T>
void Resize(PoolArray<T>& a, std::size_t count) {
  T* moved = Reallocate(a.get(), count);
  a.release();
  a.reset(moved);
}

}  // namespace

// --- SlotPool -----------------------------------------------------------------------------------

void SlotPool::Init(int owners, std::size_t capacity, bool withValues) {
  m_start.assign(owners, 0);
  m_length.assign(owners, 0);
  m_capacity.assign(owners, 0);
  m_index.reset();
  m_cross.reset();
  m_value.reset();
  Resize(m_index, capacity);
  Resize(m_cross, capacity);
  if (withValues) Resize(m_value, capacity);
  m_withValues = withValues;
  m_size = capacity;
  m_end = 0;
}

void SlotPool::Release() {
  std::fill(m_length.begin(), m_length.end(), 0);
  std::fill(m_capacity.begin(), m_capacity.end(), 0);
  std::fill(m_start.begin(), m_start.end(), 0);
  m_index.reset();
  m_cross.reset();
  m_value.reset();
  m_size = 0;
  m_end = 0;
}

void SlotPool::Open(int o, int capacity) {
  if (m_end + capacity > m_size) Compact(capacity);
  m_start[o] = m_end;
  m_length[o] = 0;
  m_capacity[o] = capacity;
  m_end += capacity;
}

void SlotPool::Reserve(int o, int extra) {
  const int need = m_length[o] + extra;
  if (need <= m_capacity[o]) return;
  // The last slot grows in place when the pool has room behind it.
  if (m_start[o] + m_capacity[o] == m_end && m_start[o] + need <= m_size) {
    m_end = m_start[o] + need;
    m_capacity[o] = need;
    return;
  }
  const int capacity = 2 * need + kSlack;  // a slot that grows now tends to grow again
  if (m_end + capacity > m_size) Compact(capacity);
  const std::size_t from = m_start[o];
  std::copy_n(m_index.get() + from, m_length[o], m_index.get() + m_end);
  std::copy_n(m_cross.get() + from, m_length[o], m_cross.get() + m_end);
  if (m_value) std::copy_n(m_value.get() + from, m_length[o], m_value.get() + m_end);
  m_start[o] = m_end;
  m_capacity[o] = capacity;
  m_end += capacity;
}

// Slides every slot that holds entries down to the start of the pool, in pool order, each with
// its entries and some slack; grows the storage when that leaves less than `needed` plus as much
// again as is live.
void SlotPool::Compact(std::size_t needed) {
  std::vector<int> owners;
  std::size_t live = 0;
  for (std::size_t o = 0; o < m_start.size(); ++o) {
    if (m_length[o] > 0) {
      owners.push_back(static_cast<int>(o));
      live += m_length[o] + kSlack;
    } else {
      m_capacity[o] = 0;
      m_start[o] = 0;
    }
  }
  std::sort(owners.begin(), owners.end(), [&](int a, int b) { return m_start[a] < m_start[b]; });
  // A slot keeps at most its old capacity, so that every slot lands at or before where it
  // stood: the slide never overwrites what it has still to move.
  std::size_t end = 0;
  for (const int o : owners) {
    const int length = m_length[o];
    std::copy(m_index.get() + m_start[o], m_index.get() + m_start[o] + length, m_index.get() + end);
    std::copy(m_cross.get() + m_start[o], m_cross.get() + m_start[o] + length, m_cross.get() + end);
    if (m_value)
      std::copy(m_value.get() + m_start[o], m_value.get() + m_start[o] + length,
                m_value.get() + end);
    m_start[o] = end;
    m_capacity[o] = std::min(length + kSlack, m_capacity[o]);
    end += m_capacity[o];
  }
  m_end = end;
  const std::size_t wanted = static_cast<std::size_t>(kPoolGrowth * (live + needed));
  if (m_size >= wanted) return;
  Resize(m_index, wanted);
  Resize(m_cross, wanted);
  if (m_withValues) Resize(m_value, wanted);
  m_size = wanted;
}

void SlotPool::ShrinkToLive() {
  Compact(0);
  if (m_end >= m_size) return;
  Resize(m_index, m_end);
  Resize(m_cross, m_end);
  if (m_withValues) Resize(m_value, m_end);
  m_size = m_end;
}

std::size_t SlotPool::Bytes() const {
  return m_size * (2 * sizeof(int) + (m_value ? sizeof(double) : 0)) +
         m_start.capacity() * sizeof(std::size_t) + 2 * m_length.capacity() * sizeof(int);
}

// --- CountLists ---------------------------------------------------------------------------------

void CountLists::Init(int owners, int maxCount) {
  m_head.assign(maxCount + 1, -1);
  m_next.assign(owners, -1);
  m_prev.assign(owners, -1);
  m_count.assign(owners, -1);
}

void CountLists::Insert(int o, int count) {
  m_count[o] = count;
  m_prev[o] = -1;
  m_next[o] = m_head[count];
  if (m_head[count] >= 0) m_prev[m_head[count]] = o;
  m_head[count] = o;
}

void CountLists::Remove(int o) {
  const int count = m_count[o];
  if (count < 0) return;
  if (m_prev[o] >= 0)
    m_next[m_prev[o]] = m_next[o];
  else
    m_head[count] = m_next[o];
  if (m_next[o] >= 0) m_prev[m_next[o]] = m_prev[o];
  m_count[o] = -1;
}

// --- SparseLUActive
// -------------------------------------------------------------------------------

void SparseLUActive::Load(const SparsePattern& a) {
  m_m = a.m;
  m_n = a.n;
  const std::size_t entries = a.index.size();
  std::vector<int> rowCount(m_m, 0);
  for (const int i : a.index) ++rowCount[i];
  const std::size_t room = static_cast<std::size_t>(kPoolGrowth * (entries + kSlack * (m_m + m_n)));
  m_rows.Init(m_m, 2 * room, true);
  m_cols.Init(m_n, 2 * room, false);
  for (int i = 0; i < m_m; ++i) m_rows.Open(i, rowCount[i] + kSlack);
  for (int j = 0; j < m_n; ++j) {
    m_cols.Open(j, a.start[j + 1] - a.start[j] + kSlack);
    for (int t = a.start[j]; t < a.start[j + 1]; ++t) {
      const int i = a.index[t];
      const int s = m_cols.Length(j);
      const int r = m_rows.Append(i, j, a.value[t], s);
      m_cols.Append(j, i, 0.0, r);
    }
  }
  m_rowMax.assign(m_m, 0.0);
  m_colMax.assign(m_n, 0.0);
  m_colMaxValid.assign(m_n, 0);
  m_rowActive.assign(m_m, 1);
  m_colActive.assign(m_n, 1);
  m_activeRows = m_m;
  m_activeCols = m_n;
  m_entries = static_cast<long long>(entries);
  m_rowLists.Init(m_m, m_n);
  m_colLists.Init(m_n, m_m);
  for (int i = 0; i < m_m; ++i) {
    RecomputeRowMax(i);
    m_rowLists.Insert(i, m_rows.Length(i));
  }
  for (int j = 0; j < m_n; ++j) m_colLists.Insert(j, m_cols.Length(j));
}

int SparseLUActive::FindInRow(int i, int j) const {
  const int* cols = m_rows.Index(i);
  const int length = m_rows.Length(i);
  for (int t = 0; t < length; ++t)
    if (cols[t] == j) return t;
  return -1;
}

void SparseLUActive::RemoveEntry(int i, int t) {
  const int j = m_rows.Index(i)[t];
  const int s = m_rows.Cross(i)[t];
  if (m_rows.RemoveAt(i, t) != t) {
    // The row's last entry moved to t: its column copy points at t now.
    m_cols.Cross(m_rows.Index(i)[t])[m_rows.Cross(i)[t]] = t;
  }
  if (m_cols.RemoveAt(j, s) != s) m_rows.Cross(m_cols.Index(j)[s])[m_cols.Cross(j)[s]] = s;
  m_colMaxValid[j] = 0;
  --m_entries;
}

void SparseLUActive::AppendEntry(int i, int j, double v) {
  m_cols.Reserve(j, 1);
  const int s = m_cols.Length(j);
  const int t = m_rows.Append(i, j, v, s);
  m_cols.Append(j, i, 0.0, t);
  ++m_entries;
}

double SparseLUActive::ColMax(int j) {
  if (m_colMaxValid[j]) return m_colMax[j];
  double largest = 0.0;
  for (int s = 0, length = m_cols.Length(j); s < length; ++s)
    largest = std::max(largest, std::fabs(ColEntryValue(j, s)));
  m_colMax[j] = largest;
  m_colMaxValid[j] = 1;
  return largest;
}

void SparseLUActive::RecomputeRowMax(int i) {
  double largest = 0.0;
  const double* values = m_rows.Value(i);
  for (int t = 0, length = m_rows.Length(i); t < length; ++t)
    largest = std::max(largest, std::fabs(values[t]));
  m_rowMax[i] = largest;
}

// Row i leaves the columns of its entries (its own slot is closed by the caller).
void SparseLUActive::DropRowEntriesFromCols(int i) {
  const int* cols = m_rows.Index(i);
  const int* cross = m_rows.Cross(i);
  m_entries -= m_rows.Length(i);
  for (int t = 0, length = m_rows.Length(i); t < length; ++t) {
    const int j = cols[t];
    const int s = cross[t];
    if (m_cols.RemoveAt(j, s) != s) m_rows.Cross(m_cols.Index(j)[s])[m_cols.Cross(j)[s]] = s;
    m_colMaxValid[j] = 0;
    if (m_colActive[j]) Relist(false, j);
  }
}

// Column j leaves the rows of its entries (its own slot is closed by the caller).
void SparseLUActive::DropColEntriesFromRows(int j) {
  while (m_cols.Length(j) > 0) {
    const int last = m_cols.Length(j) - 1;
    const int i = m_cols.Index(j)[last];
    RemoveEntry(i, m_cols.Cross(j)[last]);
    RecomputeRowMax(i);
    if (m_rowActive[i]) Relist(true, i);
  }
}

void SparseLUActive::DeactivateRow(int i) {
  m_rowLists.Remove(i);
  m_rowActive[i] = 0;
  --m_activeRows;
}

void SparseLUActive::DeactivateCol(int j) {
  m_colLists.Remove(j);
  m_colActive[j] = 0;
  --m_activeCols;
}

void SparseLUActive::Relist(bool row, int o) {
  CountLists& lists = row ? m_rowLists : m_colLists;
  lists.Remove(o);
  lists.Insert(o, row ? m_rows.Length(o) : m_cols.Length(o));
}

}  // namespace OrvoInternal
