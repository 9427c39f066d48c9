// Dynamic arrays of flags, ints, doubles and object pointers with in-object storage.
//
// Three levels: ORVSTLVectorAllocator<T,N> owns the storage, ORVSTLVector<T,N> adds a small
// standard-container-like interface (lower-case names) and OrvoArray<T> adds the library's own
// interface (capitalised names). Only four instantiations exist, all exported from the library:
//   unsigned char: 64, int: 32, double: 36, void*: 16 elements of in-object storage.
//
// Guarantees:
// - Up to N elements live inside the object; such an array never touches the heap.
// - Growth: the first heap block holds exactly the size asked for (N -> N+1), later blocks
//   double (N+1 -> 2N+2). Nothing ever shrinks the capacity.
// - Elements are plain values copied by assignment; none is constructed or destroyed on its own.
// - Pointers into the array (GetBuffer, begin, operator[]) are invalidated by any growth, by a
//   move and by a swap of an array using its in-object storage.
// - Values passed by reference may refer into the array itself (a.Append(a[0])).
// - Index arguments are not checked except where a member says so; writes at an index outside
//   the array (removals, negative insert or set positions) are ignored.
//
// Unlike std::vector: sizes and indices are 32-bit ints, a moved-from array is empty but keeps
// its in-object storage, operator== compares over the left operand's size only, and members
// return -1 rather than end() when a value is absent. Not thread-safe; no exceptions of its own.
//
// Example:
//
//   OrvoArray<int> ids;                        // 32 ints inside the object: no heap yet
//   for (int i = 0; i < 10; ++i) ids.Append(i * i);
//   const int at = ids.Locate(49);             // 7; -1 when absent
//   ids.RemoveAt(0);                           // the elements behind move up
//   int sum = 0;
//   for (int id : ids) sum += id;              // begin() and end() are plain pointers
//
//   OrvoArray<double> values(3, 0.5);          // three times 0.5
//   values.Set(5, 1.0);                        // grows with zeros: 0.5 0.5 0.5 0 0 1
//   OrvoArray<void*> objects;                  // pointers, never owned
//   objects.Append(&values);
//   std::printf("%d %d %d %d\n", at, sum, values.Size(), objects.Size());
#pragma once

#include <cstdint>
#include <type_traits>

#include "OrvoExport.h"

// Members that exist for one kind of element type only (void*, or the others) are selected by
// requires-clauses from C++20 on. A C++17 program sees the same members unconstrained: the same
// signatures, so the same symbols of the library; only the Append overloads, which would be
// ambiguous there, become one template (below).
#if defined(__cpp_concepts) && __cpp_concepts >= 201907L
#define ORVO_ARRAY_REQUIRES(condition) requires(condition)
#define ORVO_ARRAY_CONSTRAINED 1
#else
#define ORVO_ARRAY_REQUIRES(condition)
#define ORVO_ARRAY_CONSTRAINED 0
#endif
#if __cplusplus >= 202002L
#define ORVO_ARRAY_UNLIKELY [[unlikely]]
#else
#define ORVO_ARRAY_UNLIKELY
#endif

namespace OrvoInternal {

// In-object capacity of each element type; other element types have none and do not compile.
template <class T>
struct ArrayInlineCapacity;
template <>
struct ArrayInlineCapacity<unsigned char> {
  static constexpr int value = 64;
};
template <>
struct ArrayInlineCapacity<int> {
  static constexpr int value = 32;
};
template <>
struct ArrayInlineCapacity<double> {
  static constexpr int value = 36;
};
template <>
struct ArrayInlineCapacity<void*> {
  static constexpr int value = 16;
};

}  // namespace OrvoInternal

// Owns the storage: the in-object buffer, or a heap block once more than N elements were needed.
template <class T, int N>
class ORVSTLVectorAllocator {
 public:
  // Ensures capacity() >= n: the first heap block is exactly n, later ones double.
  void reserve(int n);
  // Exchanges the contents; elements held in in-object storage are copied across.
  void swap(ORVSTLVectorAllocator& other);

 protected:
  ORVSTLVectorAllocator() : m_size(0), m_capacity(N), m_data(m_inline) {}
  ORVSTLVectorAllocator(ORVSTLVectorAllocator&& other) noexcept;
  ORVSTLVectorAllocator& operator=(ORVSTLVectorAllocator&& other) noexcept;
  ORVSTLVectorAllocator& operator=(const ORVSTLVectorAllocator& other);
  ~ORVSTLVectorAllocator();

  bool UsesInlineBuffer() const { return m_data == m_inline; }
  void ResetToInline() {
    m_size = 0;
    m_capacity = N;
    m_data = m_inline;
  }

  // Read only below m_size: the rest of the in-object buffer is never initialised.
  T m_inline[N];
  std::int32_t m_size;
  std::int32_t m_capacity;
  T* m_data;
};

template <class T, int N>
class ORVSTLVector : public ORVSTLVectorAllocator<T, N> {
  using Base = ORVSTLVectorAllocator<T, N>;

 public:
  // --- Construction ---
  ORVSTLVector() = default;
  ORVSTLVector(const ORVSTLVector& other);
  ORVSTLVector(ORVSTLVector&& other) noexcept : Base(static_cast<Base&&>(other)) {}
  ORVSTLVector(int n, const T& value);  // a negative n gives an empty array
  ORVSTLVector(const T* first, const T* last);
  ORVSTLVector& operator=(const ORVSTLVector& other);
  ORVSTLVector& operator=(ORVSTLVector&& other) noexcept;
  ~ORVSTLVector() = default;

  // Element by element over this array's size; false when other is shorter.
  bool operator==(const ORVSTLVector& other) const;
  bool operator!=(const ORVSTLVector& other) const { return !(*this == other); }

  // --- Access (no bounds checks) ---
  T& operator[](int i) { return this->m_data[i]; }
  const T& operator[](int i) const { return this->m_data[i]; }
  int size() const { return this->m_size; }
  int capacity() const { return this->m_capacity; }
  T* begin() { return this->m_data; }
  const T* begin() const { return this->m_data; }
  T* end() { return this->m_data + this->m_size; }
  const T* end() const { return this->m_data + this->m_size; }

  // --- Changes ---
  void clear() { this->m_size = 0; }
  // The value is copied first: it may refer into this array, and a caller's variable whose
  // address is never taken can stay in a register.
  void push_back(const T& value) {
    const T copy = value;
    const std::int32_t size = this->m_size;
    if (size >= this->m_capacity) ORVO_ARRAY_UNLIKELY {
        AppendGrowing(copy);
        return;
      }
    this->m_data[size] = copy;
    this->m_size = size + 1;
  }
  void push_back(T&& value) { push_back(static_cast<const T&>(value)); }
  // Inserts before position; a position at or past the end appends, one before begin() is ignored.
  void insert(T* position, const T& value);
  // Removes the element at position; a position outside [begin(), end()) is ignored.
  void erase(T* position);
  void resize(int n, const T& value = T());
  void reverse();

 protected:
  // The slow path of push_back: grows, then appends.
  void AppendGrowing(T value);
  // Shared by the insert and removal members of the whole family.
  void InsertAt(int i, const T& value);
  void RemoveIndex(int i);
  // Size becomes n (at least 0), slots from the old size up to n receive value.
  void ResizeFilled(int n, const T& value);
};

// The library's array interface. Members constrained by std::is_pointer_v<T> exist for
// OrvoArray<void*> alone, those constrained by its negation for the three other element types.
template <class T>
class OrvoArray : public ORVSTLVector<T, OrvoInternal::ArrayInlineCapacity<T>::value> {
  using Base = ORVSTLVector<T, OrvoInternal::ArrayInlineCapacity<T>::value>;

 public:
  static constexpr int kInlineCapacity = OrvoInternal::ArrayInlineCapacity<T>::value;
  using CompareFunction = int (*)(const void*, const void*);

  // --- Construction ---
  OrvoArray() = default;
  OrvoArray(const OrvoArray& other) = default;
  OrvoArray(OrvoArray&& other) noexcept = default;
  OrvoArray(int n, const T& value) ORVO_ARRAY_REQUIRES(!std::is_pointer_v<T>) : Base(n, value) {}
  OrvoArray(int n, const T* values) ORVO_ARRAY_REQUIRES(!std::is_pointer_v<T>);
  explicit OrvoArray(int n) ORVO_ARRAY_REQUIRES(std::is_pointer_v<T>);  // n null pointers
  OrvoArray& operator=(const OrvoArray& other) = default;
  OrvoArray& operator=(OrvoArray&& other) noexcept = default;
  // Overwrites the Size() current elements with the first Size() values at values.
  OrvoArray& operator=(const T* values) ORVO_ARRAY_REQUIRES(!std::is_pointer_v<T>);
  ~OrvoArray() = default;

  // --- Size ---
  int Size() const { return this->m_size; }
  int Capacity() const { return this->m_capacity; }
  unsigned char IsEmpty() const { return this->m_size == 0; }

  // --- Access (no bounds checks) ---
  T Get(int i) const { return this->m_data[i]; }
  T& Front() { return this->m_data[0]; }
  const T& Front() const { return this->m_data[0]; }
  T& Back() { return this->m_data[this->m_size - 1]; }
  const T& Back() const { return this->m_data[this->m_size - 1]; }
  T* GetBuffer() { return this->m_data; }
  const T* GetBuffer() const { return this->m_data; }
  // Index of the first element equal to value at or after start; -1 when there is none.
  int Locate(const T& value, int start = 0) const;

  // --- Adding ---
#if ORVO_ARRAY_CONSTRAINED
  void Append(const T& value) ORVO_ARRAY_REQUIRES(!std::is_pointer_v<T>) {
    this->push_back(value);
  }
  void Append(T&& value) ORVO_ARRAY_REQUIRES(!std::is_pointer_v<T>) {
    this->push_back(static_cast<T&&>(value));
  }
  void Append(void* value) ORVO_ARRAY_REQUIRES(std::is_pointer_v<T>) {
    if constexpr (std::is_pointer_v<T>)
      this->push_back(value);  // guarded: some compilers build it for every T
  }
#else
  // C++17: the three overloads above in one (they are inline, so no symbol changes).
  template <class U, class = std::enable_if_t<std::is_convertible_v<U&&, T> &&
                                              !std::is_same_v<std::decay_t<U>, OrvoArray> > >
  void Append(U&& value) {
    this->push_back(static_cast<T>(static_cast<U&&>(value)));
  }
#endif
  void Append(const OrvoArray& other) ORVO_ARRAY_REQUIRES(std::is_pointer_v<T>);
  // Inserts before index; an index at or past the end appends.
  void Insert(int index, const T& value) ORVO_ARRAY_REQUIRES(!std::is_pointer_v<T>);
  // Reports an index outside 0..Size() through OrvoAssertError and inserts nothing then.
  void Insert(void* value, int index) ORVO_ARRAY_REQUIRES(std::is_pointer_v<T>);
  // Size becomes n, all n elements equal to value.
  void Fill(int n, const T& value);
  // New slots from the old size up to n receive value; shrinking only lowers the size.
  void Resize(int n, const T& value);
  void Size(int n, const T& value) {
    Resize(n, value);
  }
  // Stores value at index, growing with zeros first when index >= Size().
  void Set(int index, const T& value);

  // --- Removing ---
  void RemoveAt(int index) ORVO_ARRAY_REQUIRES(!std::is_pointer_v<T>);
  // Reports an index outside 0..Size()-1 through OrvoAssertError and removes nothing then.
  void RemovePosition(int index) ORVO_ARRAY_REQUIRES(std::is_pointer_v<T>);
  void RemoveAll() {
    this->m_size = 0;
  }
  // Removes the first element equal to value and returns its former index, or -1.
  int RemoveValue(const T& value);
  // Given this very array, empties it and returns the former size; otherwise removes the first
  // occurrence of each element of other and returns how many were found.
  int Remove(const OrvoArray& other) ORVO_ARRAY_REQUIRES(std::is_pointer_v<T>);
  // Removes the elements equal to zero (both signed zeros, not NaN); returns how many.
  int RemoveNulls();
  // Collapses each run of equal neighbours to its first element.
  void RemoveDuplicates() ORVO_ARRAY_REQUIRES(!std::is_pointer_v<T>);

  // --- Whole array ---
  void Reserve(int n) {
    this->reserve(n);
  }
  void Reverse() {
    this->reverse();
  }
  void Swap(OrvoArray& other) {
    this->swap(other);
  }
  // Not stable; a comes before b when compare(a, b) < 0. compare receives the stored pointers.
  void QuickSort(CompareFunction compare) ORVO_ARRAY_REQUIRES(std::is_pointer_v<T>);
  // On an array sorted by compare: index of the first element comparing equal to value, or -1.
  int BinarySearch(const void* value, CompareFunction compare) const
      ORVO_ARRAY_REQUIRES(std::is_pointer_v<T>);
};

// The four instantiations are compiled into the library and exported from it.
extern template class ORVO_EXPORT ORVSTLVectorAllocator<unsigned char, 64>;
extern template class ORVO_EXPORT ORVSTLVectorAllocator<int, 32>;
extern template class ORVO_EXPORT ORVSTLVectorAllocator<double, 36>;
extern template class ORVO_EXPORT ORVSTLVectorAllocator<void*, 16>;
extern template class ORVO_EXPORT ORVSTLVector<unsigned char, 64>;
extern template class ORVO_EXPORT ORVSTLVector<int, 32>;
extern template class ORVO_EXPORT ORVSTLVector<double, 36>;
extern template class ORVO_EXPORT ORVSTLVector<void*, 16>;
extern template class ORVO_EXPORT OrvoArray<unsigned char>;
extern template class ORVO_EXPORT OrvoArray<int>;
extern template class ORVO_EXPORT OrvoArray<double>;
extern template class ORVO_EXPORT OrvoArray<void*>;

#undef ORVO_ARRAY_REQUIRES
#undef ORVO_ARRAY_CONSTRAINED
#undef ORVO_ARRAY_UNLIKELY
