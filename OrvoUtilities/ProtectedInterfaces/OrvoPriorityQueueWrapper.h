// OrvoPriorityQueueWrapper: an ordered queue of object pointers whose order a client-defined
// comparison object decides, behind the library's exported interface.
//
// Exported for one instantiation only, OrvoPriorityQueueWrapper<void*, OrvoMore<void*>>.
// Guarantees: the queue holds exactly one std::set (a balanced tree), so an element is queued
// at most once: a pointer equivalent to a queued one (neither comes before the other) is not
// added again; Push, Pop and Remove are logarithmic. The queue stores pointers only and never
// owns the objects. The comparison object is shared, reference-counted, by every copy of the
// queue. Errors are the standard library's own exceptions. Not thread-safe.
//
// Unlike std::priority_queue: no duplicates, any element can be removed, Top is the *first*
// element in comparison order (with a "greater" comparison, the greatest), and Top/Pop on an
// empty queue answer null / do nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <set>

#include "OrvoExport.h"

// --- Comparison object ------------------------------------------------------------------
// Implemented by clients. Create it with new: the creator holds the first reference and
// gives it up with Release(); every OrvoMore that uses the object holds one more. The object
// deletes itself when the last reference goes (an object never released is never deleted).
class ORVO_EXPORT OrvoComparisonObject {
 public:
  OrvoComparisonObject();
  OrvoComparisonObject(const OrvoComparisonObject&) = delete;
  OrvoComparisonObject& operator=(const OrvoComparisonObject&) = delete;

  // Non-zero when first must come before second; must be a strict weak ordering.
  virtual unsigned char ComesBefore(void* first, void* second) const = 0;

  int AddRef();   // returns the new count
  int Release();  // returns the new count; deletes the object at 0
  int RefCount() const { return m_refCount; }

 protected:
  virtual ~OrvoComparisonObject();

 private:
  int m_refCount;
};

// --- Comparison functor -------------------------------------------------------------------
template <class T>
class OrvoMore;

// Orders pointers by a shared comparison object; copies share it and count their reference.
// Without an object it falls back to descending address order.
template <>
class ORVO_EXPORT OrvoMore<void*> {
 public:
  explicit OrvoMore(OrvoComparisonObject* object) : m_object(object) {
    if (m_object != nullptr) m_object->AddRef();
  }
  OrvoMore(const OrvoMore& other) : OrvoMore(other.m_object) {}
  OrvoMore& operator=(const OrvoMore& other) {
    if (other.m_object != nullptr) other.m_object->AddRef();  // first: other may be *this
    if (m_object != nullptr) m_object->Release();
    m_object = other.m_object;
    return *this;
  }
  ~OrvoMore() {
    if (m_object != nullptr) m_object->Release();
  }

  bool operator()(void* first, void* second) const {
    if (m_object == nullptr) return std::greater<void*>()(first, second);
    return m_object->ComesBefore(first, second) != 0;
  }
  OrvoComparisonObject* GetComparisonObject() const { return m_object; }

 private:
  OrvoComparisonObject* m_object;
};

// --- Queue ------------------------------------------------------------------------------
template <class T, class C>
class OrvoPriorityQueueWrapper {
 public:
  explicit OrvoPriorityQueueWrapper(const C& compare);
  OrvoPriorityQueueWrapper(const OrvoPriorityQueueWrapper& other);
  OrvoPriorityQueueWrapper& operator=(const OrvoPriorityQueueWrapper& other);
  ~OrvoPriorityQueueWrapper();

  void Push(const T& value);  // nothing when an equivalent element is queued
  // Pushes first, first + stride bytes, first + 2 x stride bytes, ... below last: the
  // addresses of the objects of an array. Nothing when last <= first or stride <= 0.
  void Insert(T first, T last, int stride);
  T Top() const;                // first in comparison order; null when empty
  void Pop();                   // removes Top(); nothing when empty
  void Remove(const T& value);  // removes the equivalent element, if queued

  unsigned char Empty() const;
  std::size_t Size() const;
  void Clear();

 private:
  std::set<T, C> m_set;
};

extern template class ORVO_EXPORT OrvoPriorityQueueWrapper<void*, OrvoMore<void*>>;
