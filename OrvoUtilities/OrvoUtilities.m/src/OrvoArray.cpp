// The dynamic array family, compiled once here for its four element types.
//
// Members that exist for one kind of element type only (void* or the others) are selected by
// requires-clauses. Some compilers still instantiate them in an explicit instantiation, so their
// bodies compile for every element type and do their work under `if constexpr` only.
#include "OrvoArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>

#include "OrvoAssertSites.h"

namespace {

// Copies count elements from source to target when the two ranges may overlap.
template <class T>
void CopyElements(const T* source, int count, T* target) {
  // Nothing to do for an empty range or when both ranges start at the same place.
  if (count <= 0 || source == target) return;
  // When the target lies above the source, the copy runs from the end, so overlapping values are
  // read before they are overwritten; source [0, 3) onto target [1, 4) would otherwise repeat
  // element 0.
  if (std::less<const T*>()(source, target)) {
    std::copy_backward(source, source + count, target + count);
  } else {
    std::copy(source, source + count, target);
  }
}

// Heap blocks come from malloc rather than new[], so that growth can extend a block in place
// (realloc) instead of always copying it. Elements are plain values: no constructor to run.
// Allocation failure throws std::bad_alloc, as new[] would.
template <class T>
T* AllocateBlock(std::int64_t count) {
  // The byte count is formed in size_t from a 64-bit count, so a count above the 32-bit range does
  // not wrap in int arithmetic.
  void* block = std::malloc(static_cast<std::size_t>(count) * sizeof(T));
  if (!block) throw std::bad_alloc();
  return static_cast<T*>(block);
}

// The first `count` elements of the block survive; the block may move.
template <class T>
T* ResizeBlock(T* block, std::int64_t count) {
  // A failing realloc leaves the old block in place, so after the throw the caller's pointer still
  // owns it.
  void* moved = std::realloc(block, static_cast<std::size_t>(count) * sizeof(T));
  if (!moved) throw std::bad_alloc();
  return static_cast<T*>(moved);
}

void FreeBlock(void* block) {
  std::free(block);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ORVSTLVectorAllocator

template <class T, int N>
void ORVSTLVectorAllocator<T, N>::reserve(int n) {
  // Capacity never shrinks here; a request within it returns at once.
  if (m_capacity >= n) return;
  std::int64_t capacity = n;
  // While the capacity is still N, the new block is exactly n; from a heap block the capacity
  // doubles until it covers n, so 100 growing for 300 becomes 400.
  if (m_capacity != N) {
    capacity = m_capacity;
    while (capacity < n) capacity *= 2;
    // Doubling past the 32-bit size limit would overflow it: take exactly what is asked then.
    if (capacity > std::numeric_limits<std::int32_t>::max()) capacity = n;
  }
  T* block;
  // Leaving the inline buffer: a new heap block receives the m_size elements.
  if (UsesInlineBuffer()) {
    block = AllocateBlock<T>(capacity);
    std::copy(m_data, m_data + m_size, block);
  } else if (m_size > 0) {
    block = ResizeBlock(m_data, capacity);  // in place when the heap allows it
  } else {
    // Nothing to keep: a fresh block spares realloc copying stale elements.
    FreeBlock(m_data);
    m_data = m_inline;  // no dangling pointer should the allocation throw
    m_capacity = N;
    block = AllocateBlock<T>(capacity);
  }
  // Both the block and its capacity are updated only after allocation succeeds, so a throw leaves
  // the previous state intact.
  m_data = block;
  m_capacity = static_cast<std::int32_t>(capacity);
}

template <class T, int N>
void ORVSTLVectorAllocator<T, N>::swap(ORVSTLVectorAllocator& other) {
  if (this == &other) return;
  const bool thisInline = UsesInlineBuffer();
  const bool otherInline = other.UsesInlineBuffer();
  // Both inline: the common prefix is exchanged element by element, then the longer side's tail is
  // copied across; sizes 2 and 5 swap indices 0 and 1 and copy indices 2 to 4 into this.
  if (thisInline && otherInline) {
    const int common = std::min(m_size, other.m_size);
    for (int i = 0; i < common; ++i) std::swap(m_inline[i], other.m_inline[i]);
    if (m_size > common) std::copy(m_inline + common, m_inline + m_size, other.m_inline + common);
    if (other.m_size > common) {
      std::copy(other.m_inline + common, other.m_inline + other.m_size, m_inline + common);
    }
  } else {
    // At most one side is inline; its elements move into the other side's unused inline buffer.
    T* const thisData = m_data;
    T* const otherData = other.m_data;
    if (thisInline) std::copy(m_inline, m_inline + m_size, other.m_inline);
    if (otherInline) std::copy(other.m_inline, other.m_inline + other.m_size, m_inline);
    // A heap side hands over its block pointer; an inline side's data now points at the receiver's
    // own inline buffer.
    m_data = otherInline ? m_inline : otherData;
    other.m_data = thisInline ? other.m_inline : thisData;
  }
  // Sizes and capacities are exchanged in every case, after the data pointers are in place.
  std::swap(m_size, other.m_size);
  std::swap(m_capacity, other.m_capacity);
}

// Starts as an empty inline vector, then takes the other's contents through move assignment.
template <class T, int N>
ORVSTLVectorAllocator<T, N>::ORVSTLVectorAllocator(ORVSTLVectorAllocator&& other) noexcept
    : ORVSTLVectorAllocator() {
  *this = static_cast<ORVSTLVectorAllocator&&>(other);
}

template <class T, int N>
ORVSTLVectorAllocator<T, N>& ORVSTLVectorAllocator<T, N>::operator=(
    ORVSTLVectorAllocator&& other) noexcept {
  if (this == &other) return *this;
  // The old heap block is freed before this vector adopts other's storage.
  if (!UsesInlineBuffer()) FreeBlock(m_data);
  m_size = other.m_size;
  m_capacity = other.m_capacity;
  if (other.UsesInlineBuffer()) {
    std::copy(other.m_inline, other.m_inline + other.m_size, m_inline);
    m_data = m_inline;
  } else {
    // A heap block is taken over without copying; inline elements have to be copied, because the
    // inline buffer belongs to other.
    m_data = other.m_data;  // the heap block changes owner, nothing is copied
  }
  other.ResetToInline();
  return *this;
}

template <class T, int N>
ORVSTLVectorAllocator<T, N>& ORVSTLVectorAllocator<T, N>::operator=(
    const ORVSTLVectorAllocator& other) {
  if (this == &other) return *this;
  // With the size set to 0, reserve frees and allocates a fresh block, so no old elements are
  // carried through realloc.
  m_size = 0;
  reserve(other.m_size);
  std::copy(other.m_data, other.m_data + other.m_size, m_data);
  m_size = other.m_size;
  return *this;
}

// Only a heap block is freed; the inline buffer is part of the object.
template <class T, int N>
ORVSTLVectorAllocator<T, N>::~ORVSTLVectorAllocator() {
  if (!UsesInlineBuffer()) FreeBlock(m_data);
  m_data = nullptr;
}

// ---------------------------------------------------------------------------------------------
// ORVSTLVector

template <class T, int N>
ORVSTLVector<T, N>::ORVSTLVector(const ORVSTLVector& other) : Base() {
  Base::operator=(other);
}

template <class T, int N>
ORVSTLVector<T, N>::ORVSTLVector(int n, const T& value) : Base() {
  ResizeFilled(n, value);
}

template <class T, int N>
ORVSTLVector<T, N>::ORVSTLVector(const T* first, const T* last) : Base() {
  // An empty or reversed range leaves the vector empty.
  if (!std::less<const T*>()(first, last)) return;
  const int n = static_cast<int>(last - first);
  this->reserve(n);
  std::copy(first, last, this->m_data);
  this->m_size = n;
}

template <class T, int N>
ORVSTLVector<T, N>& ORVSTLVector<T, N>::operator=(const ORVSTLVector& other) {
  Base::operator=(other);
  return *this;
}

template <class T, int N>
ORVSTLVector<T, N>& ORVSTLVector<T, N>::operator=(ORVSTLVector&& other) noexcept {
  Base::operator=(static_cast<Base&&>(other));
  return *this;
}

template <class T, int N>
bool ORVSTLVector<T, N>::operator==(const ORVSTLVector& other) const {
  // Compares this vector's elements with the same positions in other; an other with fewer elements
  // gives false.
  if (other.m_size < this->m_size) return false;
  for (int i = 0; i < this->m_size; ++i) {
    if (!(this->m_data[i] == other.m_data[i])) return false;
  }
  return true;
}

// Growth through reserve doubles the capacity, so a run of appends copies the block only a
// logarithmic number of times.
template <class T, int N>
void ORVSTLVector<T, N>::AppendGrowing(T value) {
  this->reserve(this->m_size + 1);
  this->m_data[this->m_size++] = value;
}

template <class T, int N>
void ORVSTLVector<T, N>::insert(T* position, const T& value) {
  // A position below the first element is ignored; any position at or past the end appends.
  if (std::less<const T*>()(position, this->m_data)) return;
  const int index = std::less<const T*>()(position, end())
                        ? static_cast<int>(position - this->m_data)
                        : this->m_size;
  InsertAt(index, value);
}

// Only a position inside [begin, end) removes anything.
template <class T, int N>
void ORVSTLVector<T, N>::erase(T* position) {
  if (std::less<const T*>()(position, this->m_data) || !std::less<const T*>()(position, end())) {
    return;
  }
  RemoveIndex(static_cast<int>(position - this->m_data));
}

template <class T, int N>
void ORVSTLVector<T, N>::resize(int n, const T& value) {
  ResizeFilled(n, value);
}

template <class T, int N>
void ORVSTLVector<T, N>::reverse() {
  std::reverse(this->m_data, this->m_data + this->m_size);
}

template <class T, int N>
void ORVSTLVector<T, N>::InsertAt(int i, const T& value) {
  if (i < 0) return;
  // The value is copied before reserve, since it may refer to an element of the block that reserve
  // can move or free.
  const T copy = value;
  this->reserve(this->m_size + 1);
  // An index inside the vector shifts the tail one place up, starting from the end: with size 4
  // and i 1, elements 1 to 3 move to 2 to 4. Larger indices append.
  if (i < this->m_size) {
    std::copy_backward(this->m_data + i, this->m_data + this->m_size,
                       this->m_data + this->m_size + 1);
  } else {
    i = this->m_size;
  }
  this->m_data[i] = copy;
  ++this->m_size;
}

template <class T, int N>
void ORVSTLVector<T, N>::RemoveIndex(int i) {
  // Out-of-range indices are ignored; the elements after i move one place down.
  if (i < 0 || i >= this->m_size) return;
  std::copy(this->m_data + i + 1, this->m_data + this->m_size, this->m_data + i);
  --this->m_size;
}

template <class T, int N>
void ORVSTLVector<T, N>::ResizeFilled(int n, const T& value) {
  // A negative size is treated as 0; shrinking only lowers m_size and keeps the capacity.
  if (n < 0) n = 0;
  const T copy = value;
  this->reserve(n);
  // Only the new slots between the old and new size receive the fill value.
  if (n > this->m_size) std::fill(this->m_data + this->m_size, this->m_data + n, copy);
  this->m_size = n;
}

// ---------------------------------------------------------------------------------------------
// OrvoArray

template <class T>
OrvoArray<T>::OrvoArray(int n, const T* values) requires(!std::is_pointer_v<T>) {
  // A count of zero or less leaves the array empty; otherwise values must hold n elements.
  if (n <= 0) return;
  this->reserve(n);
  std::copy(values, values + n, this->m_data);
  this->m_size = n;
}

// A pointer array of n elements, all set to T(), the null pointer.
template <class T>
OrvoArray<T>::OrvoArray(int n) requires(std::is_pointer_v<T>) : Base(n, T()) {}

template <class T>
OrvoArray<T>& OrvoArray<T>::operator=(const T* values) requires(!std::is_pointer_v<T>) {
  // Copies m_size values into the array, which keeps its size; the ranges may overlap.
  CopyElements(values, this->m_size, this->m_data);
  return *this;
}

template <class T>
int OrvoArray<T>::Locate(const T& value, int start) const {
  // A negative start counts as 0; -1 means no match from start onward.
  for (int i = std::max(start, 0); i < this->m_size; ++i) {
    if (this->m_data[i] == value) return i;
  }
  return -1;
}

template <class T>
void OrvoArray<T>::Append(const OrvoArray& other) requires(std::is_pointer_v<T>) {
  // The count is read before reserve, because when other is this array its size grows during the
  // copy; the source pointer is read after reserve, so it addresses the current block.
  const int count = other.m_size;  // other may be this array
  this->reserve(this->m_size + count);
  std::copy(other.m_data, other.m_data + count, this->m_data + this->m_size);
  this->m_size += count;
}

template <class T>
void OrvoArray<T>::Insert(int index, const T& value) requires(!std::is_pointer_v<T>) {
  this->InsertAt(index, value);
}

template <class T>
void OrvoArray<T>::Insert(void* value, int index) requires(std::is_pointer_v<T>) {
  if constexpr (std::is_pointer_v<T>) {
    // Valid indices run from 0 to Size() inclusive, Size() appending; any other index reports the
    // contract site and inserts nothing.
    if (!(index >= 0 && index <= Size())) {
      OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::ArrayInsert);
      return;
    }
    this->InsertAt(index, value);
  }
}

template <class T>
void OrvoArray<T>::Fill(int n, const T& value) {
  const T copy = value;
  // With the size at 0, ResizeFilled writes the value into all n slots; the copy guards against
  // value lying in the array itself.
  this->m_size = 0;
  this->ResizeFilled(n, copy);
}

template <class T>
void OrvoArray<T>::Resize(int n, const T& value) {
  this->ResizeFilled(n, value);
}

template <class T>
void OrvoArray<T>::Set(int index, const T& value) {
  if (index < 0) return;
  const T copy = value;  // value may live in the block that the growth frees
  // Setting past the end grows the array with T(): with size 2, Set(5, x) fills indices 2 to 4
  // with T() and puts x at 5.
  if (index >= this->m_size) this->ResizeFilled(index + 1, T());
  this->m_data[index] = copy;
}

template <class T>
void OrvoArray<T>::RemoveAt(int index) requires(!std::is_pointer_v<T>) {
  this->RemoveIndex(index);
}

template <class T>
void OrvoArray<T>::RemovePosition(int index) requires(std::is_pointer_v<T>) {
  // Only indices from 0 to Size() - 1 are accepted; others report the contract site.
  if (!(index >= 0 && index < Size())) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::ArrayRemovePosition);
    return;
  }
  this->RemoveIndex(index);
}

template <class T>
int OrvoArray<T>::RemoveValue(const T& value) {
  // Only the first match is removed; its former index, or -1, is returned.
  const int index = Locate(value, 0);
  if (index >= 0) this->RemoveIndex(index);
  return index;
}

template <class T>
int OrvoArray<T>::Remove(const OrvoArray& other) requires(std::is_pointer_v<T>) {
  // Removing an array from itself empties it and returns the former size, instead of walking
  // elements while they are removed.
  if (&other == this) {
    const int count = this->m_size;
    RemoveAll();
    return count;
  }
  int removed = 0;
  // Each element of other removes at most one match, so a value listed twice in other removes two
  // matches.
  for (int i = 0; i < other.m_size; ++i) {
    if (RemoveValue(other.m_data[i]) >= 0) ++removed;
  }
  return removed;
}

template <class T>
int OrvoArray<T>::RemoveNulls() {
  // Stable compaction: elements equal to T() (0 or null) are dropped and the rest keep their
  // order.
  int kept = 0;
  for (int i = 0; i < this->m_size; ++i) {
    if (!(this->m_data[i] == T())) this->m_data[kept++] = this->m_data[i];
  }
  const int removed = this->m_size - kept;
  this->m_size = kept;
  return removed;
}

template <class T>
void OrvoArray<T>::RemoveDuplicates() requires(!std::is_pointer_v<T>) {
  if (this->m_size < 2) return;
  int kept = 1;
  // Only runs of neighbouring equal values collapse, so 1, 1, 2, 1 becomes 1, 2, 1; a sorted array
  // ends up with no repeats.
  for (int i = 1; i < this->m_size; ++i) {
    if (!(this->m_data[i] == this->m_data[kept - 1])) this->m_data[kept++] = this->m_data[i];
  }
  this->m_size = kept;
}

template <class T>
void OrvoArray<T>::QuickSort(CompareFunction compare) requires(std::is_pointer_v<T>) {
  if constexpr (std::is_pointer_v<T>) {
    // The comparison function returns a negative value for "less"; std::sort does not keep the
    // order of equal elements.
    std::sort(this->m_data, this->m_data + this->m_size,
              [compare](const T a, const T b) { return compare(a, b) < 0; });
  }
}

template <class T>
int OrvoArray<T>::BinarySearch(const void* value, CompareFunction compare) const
    requires(std::is_pointer_v<T>) {
  if constexpr (std::is_pointer_v<T>) {
    int low = 0;
    int high = this->m_size;
    // Lower-bound search: low ends at the first element not less than value; the array must
    // already be sorted by the same comparison.
    while (low < high) {
      const int middle = low + (high - low) / 2;
      if (compare(this->m_data[middle], value) < 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    // A match needs compare to return 0, which makes the result the first of several equal
    // elements.
    if (low < this->m_size && compare(value, this->m_data[low]) == 0) return low;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// The exported instantiations. The declarations in the header already carry the export
// attribute; some compilers warn that repeating it here has no effect.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#endif
// Inline capacities per element type: 64 bytes, 32 ints, 36 doubles and 16 pointers.
template class ORVO_EXPORT ORVSTLVectorAllocator<unsigned char, 64>;
template class ORVO_EXPORT ORVSTLVectorAllocator<int, 32>;
template class ORVO_EXPORT ORVSTLVectorAllocator<double, 36>;
template class ORVO_EXPORT ORVSTLVectorAllocator<void*, 16>;
template class ORVO_EXPORT ORVSTLVector<unsigned char, 64>;
template class ORVO_EXPORT ORVSTLVector<int, 32>;
template class ORVO_EXPORT ORVSTLVector<double, 36>;
template class ORVO_EXPORT ORVSTLVector<void*, 16>;
template class ORVO_EXPORT OrvoArray<unsigned char>;
template class ORVO_EXPORT OrvoArray<int>;
template class ORVO_EXPORT OrvoArray<double>;
template class ORVO_EXPORT OrvoArray<void*>;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
