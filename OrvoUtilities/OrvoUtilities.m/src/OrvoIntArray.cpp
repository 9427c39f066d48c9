/*
 * An integer array built on OrvoArray<int> that adds a row view with a column count, sorting and
 * binary search, and index maps built from flags, from positive values or from another map.
 */
#include "OrvoIntArray.h"

#include <algorithm>

#include "OrvoAssertSites.h"
#include "OrvoBoolArray.h"

namespace {

// A file-local ordering keeps the sort's instantiation out of the exported symbols.
bool IntLess(int a, int b) {
  return a < b;
}

}  // namespace

OrvoIntArray::OrvoIntArray(int n, int value) : OrvoArray<int>(n, value) {}

OrvoIntArray::OrvoIntArray(int rows, int columns, int value)
    : OrvoArray<int>(rows * columns, value), m_columns(columns > 0 ? columns : 1) {}

void OrvoIntArray::SetDimension(int columns) {
  if (columns > 0) m_columns = columns;
}

int* OrvoIntArray::GetRow(int row) {
  const int needed = (row + 1) * m_columns;
  // Grows the array so that the whole row exists; for example, with 3 columns row 2 needs 9
  // elements.
  if (needed > m_size) OrvoArray<int>::Resize(needed, 0);
  return m_data + row * m_columns;
}

void OrvoIntArray::Fill(int n, int value) {
  if (!(n >= 0)) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::IntArrayLength);
    return;
  }
  OrvoArray<int>::Fill(n, value);
}

// The flag is ignored and 0 is passed on to the base Resize.
void OrvoIntArray::Resize(int n, unsigned char /*flag*/) {
  OrvoArray<int>::Resize(n, 0);
}

void OrvoIntArray::QuickSort() {
  std::sort(m_data, m_data + m_size, [](int a, int b) { return IntLess(a, b); });
}

int OrvoIntArray::BinarySearch(int value) const {
  const int* found =
      std::lower_bound(m_data, m_data + m_size, value, [](int a, int b) { return IntLess(a, b); });
  // Needs ascending order, as left by QuickSort. lower_bound finds the first element not less than
  // value, so with duplicates the lowest matching index is returned; otherwise -1.
  return found != m_data + m_size && *found == value ? static_cast<int>(found - m_data) : -1;
}

int OrvoIntArray::FillIdxFrom(const OrvoBoolArray& flags) {
  const int count = flags.Count();
  m_size = 0;
  // Drops the old contents and then sizes the buffer for the number of set flags before appending
  // their indexes.
  reserve(count);
  for (int i = 0; i < flags.Size(); ++i) {
    if (flags.IsSet(i)) push_back(i);
  }
  return m_size;
}

// Replaces the contents with the indexes of the positive elements; for example, {0, 5, -1, 2}
// becomes {1, 3}.
int OrvoIntArray::MapIdxOfPositive() {
  int kept = 0;
  for (int i = 0; i < m_size; ++i) {
    if (m_data[i] > 0) m_data[kept++] = i;  // kept <= i: never overwrites an unread element
  }
  m_size = kept;
  return kept;
}

void OrvoIntArray::BuildInverseMap(int n, OrvoIntArray& inverse) const {
  if (!(n >= 0)) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::IntArrayLength);
    return;
  }
  if (&inverse == this) {
    // Filling the inverse would wipe the map: work from a copy.
    const OrvoIntArray map(*this);
    map.BuildInverseMap(n, inverse);
    return;
  }
  inverse.OrvoArray<int>::Fill(n, -1);
  for (int i = 0; i < m_size; ++i) {
    const int element = m_data[i];
    // Each map element in 0..n-1 records the index it came from. Indexes never hit stay -1,
    // out-of-range elements are ignored, and for duplicates the last index wins. Example: map {2,
    // 0} with n 3 gives {1, -1, 0}.
    if (element >= 0 && element < n) inverse.m_data[element] = i;
  }
}

void OrvoIntArray::Intersect(const OrvoIntArray& other, OrvoIntArray& result) const {
  // result may be this array or other: walk the original elements by index, re-reading the
  // buffers after every append.
  const int count = m_size;
  const int otherCount = other.m_size;
  for (int i = 0; i < count; ++i) {
    const int value = m_data[i];
    // other must be sorted ascending, and result is appended to rather than cleared first.
    if (std::binary_search(other.m_data, other.m_data + otherCount, value,
                           [](int a, int b) { return IntLess(a, b); })) {
      result.Append(value);
    }
  }
}
