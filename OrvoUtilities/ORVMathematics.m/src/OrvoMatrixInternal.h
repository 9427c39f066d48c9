// Helpers shared by the matrix factorisations (internal, not installed).
//
// StackOrHeapArray<N>: n doubles, on the stack when n <= N, else one heap block freed on every
// way out, so that small factorisations allocate nothing. The contents start uninitialised.
//
// Usage:
//   OrvoInternal::StackOrHeapArray<256> work(2 * n);
//   double* w = work.get();
#pragma once

#include <cstddef>
#include <memory>

namespace OrvoInternal {

template <int StackDoubles>
class StackOrHeapArray {
 public:
  explicit StackOrHeapArray(int n) {
    if (n > StackDoubles) {
      m_heap.reset(new double[static_cast<std::size_t>(n)]);
      m_data = m_heap.get();
    }
  }
  StackOrHeapArray(const StackOrHeapArray&) = delete;
  StackOrHeapArray& operator=(const StackOrHeapArray&) = delete;
  double* get() { return m_data; }

 private:
  double m_stack[StackDoubles];
  std::unique_ptr<double[]> m_heap;
  double* m_data = m_stack;
};

}  // namespace OrvoInternal
