// The remaining submatrix of the sparse LU: slot pools, count lists, and the row and column
// operations that the elimination steps and the pivot search share.
#include <algorithm>
#include <cmath>

#include "ORVMathematics.m/src/OrvoSparseLUActive.h"

namespace OrvoInternal {

namespace {

// Room a slot gets beyond what it needs when it opens or moves: fill-in tends to come again to
// the rows and columns that just took some.
constexpr int kSlack = 4;
// A compacted pool is at least this much larger than what it holds, so that compactions stay
// rare (each one costs the live entries).
constexpr double kPoolGrowth = 1.5;

}  // namespace

// --- SlotPool -----------------------------------------------------------------------------------

template <bool WithValues>
void SlotPool<WithValues>::Init(int owners, std::size_t capacity) {
  m_start.assign(owners, 0);
  m_length.assign(owners, 0);
  m_capacity.assign(owners, 0);
  m_index.assign(capacity, 0);
  if constexpr (WithValues) m_value.assign(capacity, 0.0);
  m_end = 0;
}

template <bool WithValues>
void SlotPool<WithValues>::Open(int o, int capacity) {
  if (m_end + capacity > m_index.size()) Compact(capacity);
  m_start[o] = m_end;
  m_length[o] = 0;
  m_capacity[o] = capacity;
  m_end += capacity;
}

template <bool WithValues>
void SlotPool<WithValues>::Reserve(int o, int extra) {
  const int need = m_length[o] + extra;
  if (need <= m_capacity[o]) return;
  // The last slot grows in place when the pool has room behind it.
  if (m_start[o] + m_capacity[o] == m_end && m_start[o] + need <= m_index.size()) {
    m_end = m_start[o] + need;
    m_capacity[o] = need;
    return;
  }
  const int capacity = need + kSlack + need / 4;
  if (m_end + capacity > m_index.size()) Compact(capacity);
  const std::size_t from = m_start[o];
  std::copy_n(m_index.begin() + from, m_length[o], m_index.begin() + m_end);
  if constexpr (WithValues)
    std::copy_n(m_value.begin() + from, m_length[o], m_value.begin() + m_end);
  m_start[o] = m_end;
  m_capacity[o] = capacity;
  m_end += capacity;
}

// Copies every slot that holds entries into a new pool, tight but for the slack, with room for
// `needed` more at the end.
template <bool WithValues>
void SlotPool<WithValues>::Compact(std::size_t needed) {
  std::size_t live = needed;
  for (std::size_t o = 0; o < m_start.size(); ++o)
    if (m_length[o] > 0) live += m_length[o] + kSlack;
  const std::size_t size =
      std::max<std::size_t>(static_cast<std::size_t>(kPoolGrowth * live), m_index.size());
  std::vector<int> index(size);
  std::vector<double> value(WithValues ? size : 0);
  std::size_t end = 0;
  for (std::size_t o = 0; o < m_start.size(); ++o) {
    const int length = m_length[o];
    if (length == 0) {
      m_capacity[o] = 0;
      m_start[o] = 0;
      continue;
    }
    std::copy_n(m_index.begin() + m_start[o], length, index.begin() + end);
    if constexpr (WithValues)
      std::copy_n(m_value.begin() + m_start[o], length, value.begin() + end);
    m_start[o] = end;
    m_capacity[o] = length + kSlack;
    end += length + kSlack;
  }
  m_index.swap(index);
  m_value.swap(value);
  m_end = end;
}

template <bool WithValues>
std::size_t SlotPool<WithValues>::Bytes() const {
  return m_index.capacity() * sizeof(int) + m_value.capacity() * sizeof(double) +
         m_start.capacity() * sizeof(std::size_t) + 2 * m_length.capacity() * sizeof(int);
}

template class SlotPool<true>;
template class SlotPool<false>;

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
  m_rows.Init(m_m, 2 * room);
  m_cols.Init(m_n, room);
  for (int i = 0; i < m_m; ++i) m_rows.Open(i, rowCount[i] + kSlack);
  for (int j = 0; j < m_n; ++j) {
    m_cols.Open(j, a.start[j + 1] - a.start[j] + kSlack);
    for (int t = a.start[j]; t < a.start[j + 1]; ++t) {
      m_rows.Append(a.index[t], j, a.value[t]);
      m_cols.Append(j, a.index[t], 0.0);
    }
  }
  m_rowMax.assign(m_m, 0.0);
  m_colMax.assign(m_n, 0.0);
  m_colMaxValid.assign(m_n, 0);
  m_rowActive.assign(m_m, 1);
  m_colActive.assign(m_n, 1);
  m_activeRows = m_m;
  m_activeCols = m_n;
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

double SparseLUActive::At(int i, int j) const {
  const int t = FindInRow(i, j);
  return t < 0 ? 0.0 : m_rows.Value(i)[t];
}

double SparseLUActive::ColMax(int j) {
  if (m_colMaxValid[j]) return m_colMax[j];
  double largest = 0.0;
  const int* rows = m_cols.Index(j);
  for (int t = 0, length = m_cols.Length(j); t < length; ++t)
    largest = std::max(largest, std::fabs(At(rows[t], j)));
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

void SparseLUActive::DropRowEntriesFromCols(int i) {
  const int* cols = m_rows.Index(i);
  for (int t = 0, length = m_rows.Length(i); t < length; ++t) {
    const int j = cols[t];
    int* rows = m_cols.Index(j);
    for (int s = 0, count = m_cols.Length(j); s < count; ++s)
      if (rows[s] == i) {
        m_cols.RemoveAt(j, s);
        break;
      }
    m_colMaxValid[j] = 0;
    if (m_colActive[j]) Relist(false, j);
  }
}

void SparseLUActive::DropColEntriesFromRows(int j) {
  const int* rows = m_cols.Index(j);
  for (int s = 0, count = m_cols.Length(j); s < count; ++s) {
    const int i = rows[s];
    const int t = FindInRow(i, j);
    if (t < 0) continue;
    m_rows.RemoveAt(i, t);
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
