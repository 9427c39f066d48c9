// The rules of OrvoArray restated over std::vector: the growth rule of its capacity and a model
// array, shared by the array tests and the array fuzz target.
#pragma once

#include <vector>

#include "OrvoArray.h"

namespace ArrayModel {

// The capacity after asking for room for needed elements: unchanged when it suffices; from the
// in-object capacity n straight to needed; otherwise doubled until it suffices.
inline int GrownCapacity(int capacity, int needed, int n) {
  if (capacity >= needed) return capacity;
  if (capacity == n) return needed;
  while (capacity < needed) capacity *= 2;
  return capacity;
}

// The elements and the capacity an OrvoArray<T> must show after the same operations. Searches
// use the element type's ==, so a NaN is never found.
template <class T>
struct Model {
  static constexpr int N = OrvoArray<T>::kInlineCapacity;
  std::vector<T> v;
  int capacity = N;

  void Reserve(int n) { capacity = GrownCapacity(capacity, n, N); }
  int Locate(const T& x, int start) const {
    for (int i = start < 0 ? 0 : start; i < static_cast<int>(v.size()); ++i)
      if (v[static_cast<std::size_t>(i)] == x) return i;
    return -1;
  }
  void Insert(int i, const T& x) {
    if (i < 0) return;
    Reserve(static_cast<int>(v.size()) + 1);
    if (i > static_cast<int>(v.size())) i = static_cast<int>(v.size());
    v.insert(v.begin() + i, x);
  }
  void RemoveIndex(int i) {
    if (i >= 0 && i < static_cast<int>(v.size())) v.erase(v.begin() + i);
  }
  void Resize(int n, const T& x) {
    if (n < 0) n = 0;
    Reserve(n);
    v.resize(static_cast<std::size_t>(n), x);
  }
};

}  // namespace ArrayModel
