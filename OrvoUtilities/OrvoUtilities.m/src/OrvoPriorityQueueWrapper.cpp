/*
 * Keeps a reference-counted comparison object that deletes itself when its last reference is
 * released, and a queue template whose elements live in m_set, ordered by the comparison given at
 * construction, so the first element of m_set is the top. Push and Insert add elements, Top reads
 * the first one, and Pop and Remove take elements out. Only the void* instantiation with
 * OrvoMore<void*> is compiled here.
 */
#include "OrvoPriorityQueueWrapper.h"

#include <cstdint>

// --- Comparison object ----------------------------------------------------------------------

OrvoComparisonObject::OrvoComparisonObject() : m_refCount(1) {}

OrvoComparisonObject::~OrvoComparisonObject() = default;

int OrvoComparisonObject::AddRef() {
  return ++m_refCount;
}

int OrvoComparisonObject::Release() {
  const int count = --m_refCount;
  // The constructor starts the count at 1, so the creator holds the first reference; once Release
  // returns 0 the object is deleted and must not be touched.
  if (count == 0) delete this;
  return count;
}

// --- Queue ------------------------------------------------------------------------------------

template <class T, class C>
OrvoPriorityQueueWrapper<T, C>::OrvoPriorityQueueWrapper(const C& compare) : m_set(compare) {}

template <class T, class C>
OrvoPriorityQueueWrapper<T, C>::OrvoPriorityQueueWrapper(const OrvoPriorityQueueWrapper& other)
    : m_set(other.m_set) {}

template <class T, class C>
OrvoPriorityQueueWrapper<T, C>& OrvoPriorityQueueWrapper<T, C>::operator=(
    const OrvoPriorityQueueWrapper& other) {
  m_set = other.m_set;
  return *this;
}

template <class T, class C>
OrvoPriorityQueueWrapper<T, C>::~OrvoPriorityQueueWrapper() = default;

template <class T, class C>
void OrvoPriorityQueueWrapper<T, C>::Push(const T& value) {
  m_set.insert(value);
}

template <class T, class C>
void OrvoPriorityQueueWrapper<T, C>::Insert(T first, T last, int stride) {
  // Addresses as integers: stepping a pointer past the end of an array is undefined.
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(first);
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(last);
  if (stride <= 0 || end <= begin) return;
  const std::uintptr_t step = static_cast<std::uintptr_t>(stride);
  // Counts the addresses begin, begin+step, ... that lie below end. For begin 100, end 110 and
  // stride 4 this is (110-100-1)/4+1 = 3, giving 100, 104 and 108, so last itself is never
  // inserted.
  const std::uintptr_t count = (end - begin - 1) / step + 1;
  for (std::uintptr_t i = 0; i < count; ++i) {
    m_set.insert(reinterpret_cast<T>(begin + i * step));
  }
}

template <class T, class C>
T OrvoPriorityQueueWrapper<T, C>::Top() const {
  // An empty queue gives a value-initialised T, which is null for void*, instead of dereferencing
  // begin().
  return m_set.empty() ? T() : *m_set.begin();
}

template <class T, class C>
void OrvoPriorityQueueWrapper<T, C>::Pop() {
  if (!m_set.empty()) m_set.erase(m_set.begin());
}

template <class T, class C>
void OrvoPriorityQueueWrapper<T, C>::Remove(const T& value) {
  m_set.erase(value);
}

template <class T, class C>
unsigned char OrvoPriorityQueueWrapper<T, C>::Empty() const {
  return m_set.empty() ? 1 : 0;
}

template <class T, class C>
std::size_t OrvoPriorityQueueWrapper<T, C>::Size() const {
  return m_set.size();
}

template <class T, class C>
void OrvoPriorityQueueWrapper<T, C>::Clear() {
  m_set.clear();
}

// The one exported instantiation; the header's extern declaration carries the export mark.
template class OrvoPriorityQueueWrapper<void*, OrvoMore<void*>>;
