// The remaining submatrix of a right-looking sparse elimination, by rows (with the values) and
// by columns (row indices), each entry in both with its position in the other, so that a
// column's values are read and an entry removed from both without a scan. Both
// live in pools where a row or column owns a slot with some room; a slot that must grow moves to
// the end of its pool, and a full pool is compacted into a larger one. Rows and columns are also
// listed by their current number of entries (doubly linked, one list per count), which is what
// the Markowitz search walks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {

// Storage of a pool: malloc'd, so that growing it is a realloc, which moves the pages of a large
// block instead of copying them: the pool's peak is then its new size, not the old and the new
// together.
struct FreeStorage {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using PoolArray = std::unique_ptr<T[], FreeStorage>;

// One pool of slots: per owner a start, a length and a capacity; per entry an index (the
// column of a row's entry, the row of a column's), a value, and the entry's position in the
// other pool's slot (positions are relative to a slot's start, so moving a slot keeps them).
class SlotPool {
 public:
  // withValues: the pool keeps a value per entry (the columns' pool needs none: their values are
  // read through the rows).
  void Init(int owners, std::size_t capacity, bool withValues);
  int Length(int o) const { return m_length[o]; }
  int* Index(int o) { return m_index.get() + m_start[o]; }
  const int* Index(int o) const { return m_index.get() + m_start[o]; }
  double* Value(int o) { return m_value.get() + m_start[o]; }
  const double* Value(int o) const { return m_value.get() + m_start[o]; }
  int* Cross(int o) { return m_cross.get() + m_start[o]; }
  const int* Cross(int o) const { return m_cross.get() + m_start[o]; }
  // A new slot at the end of the pool for owner o (empty before), room for capacity.
  void Open(int o, int capacity);
  // Room for `extra` more entries after the owner's current ones (pointers may move).
  void Reserve(int o, int extra);
  // Appends an entry (room reserved); returns its position.
  int Append(int o, int index, double value, int cross) {
    const int t = m_length[o]++;
    const std::size_t at = m_start[o] + static_cast<std::size_t>(t);
    m_index[at] = index;
    if (m_value) m_value[at] = value;
    m_cross[at] = cross;
    return t;
  }
  // Removes entry t by moving the last entry into its place; returns the position the moved
  // entry had (t itself when t was the last).
  int RemoveAt(int o, int t) {
    const std::size_t at = m_start[o] + static_cast<std::size_t>(t);
    const int last = --m_length[o];
    const std::size_t from = m_start[o] + static_cast<std::size_t>(last);
    m_index[at] = m_index[from];
    if (m_value) m_value[at] = m_value[from];
    m_cross[at] = m_cross[from];
    return last;
  }
  void Close(int o) { m_length[o] = 0; }
  // Every slot closed and the storage freed (a later Open or Reserve allocates anew).
  void Release();
  // The slots slid together and the storage cut down to what they hold.
  void ShrinkToLive();
  std::size_t Bytes() const;

 private:
  void Compact(std::size_t needed);
  std::vector<std::size_t> m_start;
  std::vector<int> m_length, m_capacity;
  // Uninitialised storage: a position is read only after it was written.
  PoolArray<int> m_index, m_cross;
  PoolArray<double> m_value;  // null without values
  bool m_withValues = false;
  std::size_t m_size = 0;
  std::size_t m_end = 0;  // first unused position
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
  long long ActiveEntries() const { return m_entries; }
  bool RowActive(int i) const { return m_rowActive[i] != 0; }
  bool ColActive(int j) const { return m_colActive[j] != 0; }

  int RowLength(int i) const { return m_rows.Length(i); }
  const int* RowCols(int i) const { return m_rows.Index(i); }
  const double* RowValues(int i) const { return m_rows.Value(i); }
  double RowMax(int i) const { return m_rowMax[i]; }
  int ColLength(int j) const { return m_cols.Length(j); }
  const int* ColRows(int j) const { return m_cols.Index(j); }
  // Position in its row of the column's entry s, and its value (kept in the row only).
  int ColEntryInRow(int j, int s) const { return m_cols.Cross(j)[s]; }
  double ColEntryValue(int j, int s) const {
    return m_rows.Value(m_cols.Index(j)[s])[m_cols.Cross(j)[s]];
  }

  // Position of column j in row i, or -1.
  int FindInRow(int i, int j) const;
  // Entry t of row i takes value v.
  void SetValue(int i, int t, double v) { m_rows.Value(i)[t] = v; }
  // Removes entry t of row i from the row and from its column.
  void RemoveEntry(int i, int t);
  // Room for `extra` more entries in row i (pointers into the row may move).
  void ReserveRow(int i, int extra) { m_rows.Reserve(i, extra); }
  // A new entry (i, j) (room in row i reserved).
  void AppendEntry(int i, int j, double v);
  // Largest magnitude of column j (cached until the column changes).
  double ColMax(int j);
  void ColChanged(int j) { m_colMaxValid[j] = 0; }
  void RecomputeRowMax(int i);
  void SetRowMax(int i, double largest) { m_rowMax[i] = largest; }

  // Takes a row or column out of the remaining submatrix (and out of its count list). A row
  // leaves the patterns of its columns; a column leaves its rows.
  void DeactivateRow(int i);
  void DeactivateCol(int j);
  void DropRowEntriesFromCols(int i);
  void DropColEntriesFromRows(int j);
  // After a length change: the row or column moves to the list of its new count.
  void Relist(bool row, int o);

  // An owner that left the remaining submatrix gives its slot back.
  void CloseRow(int i) { m_rows.Close(i); }
  void CloseCol(int j) { m_cols.Close(j); }
  const CountLists& RowLists() const { return m_rowLists; }
  const CountLists& ColLists() const { return m_colLists; }

  std::size_t Bytes() const { return m_rows.Bytes() + m_cols.Bytes(); }
  // For the dense end, which reads the rows once and then holds everything itself: the
  // columns' pool goes first, the rows' pool shrinks to its entries, and once nothing remains
  // active both are gone.
  void ReleaseColumns() { m_cols.Release(); }
  void ShrinkRows() { m_rows.ShrinkToLive(); }
  void ReleaseStorage() {
    m_rows.Release();
    m_cols.Release();
    m_entries = 0;
  }

 private:
  int m_m = 0, m_n = 0, m_activeRows = 0, m_activeCols = 0;
  long long m_entries = 0;  // in the active rows
  SlotPool m_rows;
  SlotPool m_cols;
  std::vector<double> m_rowMax, m_colMax;
  std::vector<unsigned char> m_rowActive, m_colActive, m_colMaxValid;
  CountLists m_rowLists, m_colLists;
};

// The remaining submatrix, once dense enough, factored as a dense array (OrvoSparseLUDense.cpp):
// its steps, redundant rows and free columns join the factors.
void FactorDenseTail(SparseLUActive& active, SparseLUFactors& f,
                     const SparseLUParameters& parameters);

}  // namespace OrvoInternal
