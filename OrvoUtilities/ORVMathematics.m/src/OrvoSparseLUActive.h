// The remaining submatrix of a right-looking sparse elimination: each row keeps its column
// indices and values, each column only its row indices (values are read from the rows). Both
// live in pools where a row or column owns a slot with some room; a slot that must grow moves to
// the end of its pool, and a full pool is compacted into a larger one. Rows and columns are also
// listed by their current number of entries (doubly linked, one list per count), which is what
// the Markowitz search walks.
#pragma once

#include <cstdint>
#include <vector>

#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {

// One pool of slots: per owner a start, a length and a capacity.
template <bool WithValues>
class SlotPool {
 public:
  void Init(int owners, std::size_t capacity);
  int Length(int o) const { return m_length[o]; }
  int* Index(int o) { return m_index.data() + m_start[o]; }
  const int* Index(int o) const { return m_index.data() + m_start[o]; }
  double* Value(int o) { return m_value.data() + m_start[o]; }
  const double* Value(int o) const { return m_value.data() + m_start[o]; }
  // A new slot at the end of the pool for owner o (empty before), room for capacity.
  void Open(int o, int capacity);
  // Room for `extra` more entries after the owner's current ones (pointers may move).
  void Reserve(int o, int extra);
  void Append(int o, int index, double value) {
    const std::size_t at = m_start[o] + static_cast<std::size_t>(m_length[o]++);
    m_index[at] = index;
    if constexpr (WithValues) m_value[at] = value;
  }
  // Removes entry t by moving the last entry into its place.
  void RemoveAt(int o, int t) {
    const std::size_t at = m_start[o] + static_cast<std::size_t>(t);
    const std::size_t last = m_start[o] + static_cast<std::size_t>(--m_length[o]);
    m_index[at] = m_index[last];
    if constexpr (WithValues) m_value[at] = m_value[last];
  }
  void Close(int o) { m_length[o] = 0; }
  std::size_t Bytes() const;

 private:
  void Compact(std::size_t needed);
  std::vector<std::size_t> m_start;
  std::vector<int> m_length, m_capacity;
  std::vector<int> m_index;
  std::vector<double> m_value;  // empty unless WithValues
  std::size_t m_end = 0;        // first unused position
};

// Owners listed by count: head[c] is the first owner with count c.
class CountLists {
 public:
  void Init(int owners, int maxCount);
  void Insert(int o, int count);
  void Remove(int o);
  int First(int count) const {
    return count < static_cast<int>(m_head.size()) ? m_head[count] : -1;
  }
  int Next(int o) const { return m_next[o]; }
  int MaxCount() const { return static_cast<int>(m_head.size()) - 1; }

 private:
  std::vector<int> m_head, m_next, m_prev, m_count;
};

class SparseLUActive {
 public:
  // Loads a (column-compressed) into rows and columns; every row and column active.
  void Load(const SparsePattern& a);

  int Rows() const { return m_m; }
  int Cols() const { return m_n; }
  int ActiveRows() const { return m_activeRows; }
  int ActiveCols() const { return m_activeCols; }
  bool RowActive(int i) const { return m_rowActive[i] != 0; }
  bool ColActive(int j) const { return m_colActive[j] != 0; }

  int RowLength(int i) const { return m_rows.Length(i); }
  int* RowCols(int i) { return m_rows.Index(i); }
  double* RowValues(int i) { return m_rows.Value(i); }
  double RowMax(int i) const { return m_rowMax[i]; }
  int ColLength(int j) const { return m_cols.Length(j); }
  int* ColRows(int j) { return m_cols.Index(j); }

  // Position of column j in row i, or -1.
  int FindInRow(int i, int j) const;
  // Value of (i, j), 0.0 when not stored.
  double At(int i, int j) const;
  // Largest magnitude of column j (cached until the column changes).
  double ColMax(int j);
  void ColChanged(int j) { m_colMaxValid[j] = 0; }
  void RecomputeRowMax(int i);

  SlotPool<true>& RowPool() { return m_rows; }
  SlotPool<false>& ColPool() { return m_cols; }
  const CountLists& RowLists() const { return m_rowLists; }
  const CountLists& ColLists() const { return m_colLists; }

  // Takes a row or column out of the remaining submatrix (and out of its count list). A row
  // leaves the patterns of its columns; a column leaves its rows.
  void DeactivateRow(int i);
  void DeactivateCol(int j);
  void DropRowEntriesFromCols(int i);
  void DropColEntriesFromRows(int j);
  // After a length change: the row or column moves to the list of its new count.
  void Relist(bool row, int o);

  std::size_t Bytes() const { return m_rows.Bytes() + m_cols.Bytes(); }

 private:
  int m_m = 0, m_n = 0, m_activeRows = 0, m_activeCols = 0;
  SlotPool<true> m_rows;
  SlotPool<false> m_cols;
  std::vector<double> m_rowMax, m_colMax;
  std::vector<unsigned char> m_rowActive, m_colActive, m_colMaxValid;
  CountLists m_rowLists, m_colLists;
};

}  // namespace OrvoInternal
