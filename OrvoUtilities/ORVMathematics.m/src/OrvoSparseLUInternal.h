// Internal pieces of the sparse LU (not installed): the factors, the remaining submatrix of a
// right-looking elimination, and the steps that the sources OrvoSparseLU*.cpp share.
//
//   OrvoSparseLUActive.cpp    the remaining submatrix: rows with values, columns as patterns,
//                             both in pools that grow; rows and columns listed by count
//   OrvoSparseLUPivot.cpp     the Markowitz search with threshold rook pivoting
//   OrvoSparseLUFactor.cpp    the elimination steps and the factorisation they build
//   OrvoSparseLURefactor.cpp  a new factorisation of new values along the old pivot order
//   OrvoSparseLUSolve.cpp     solves, kernel vectors and the combinations of redundant rows
//   OrvoSparseLUDense.cpp     the remaining submatrix factored as a dense array at the end
//   OrvoSparseLU.cpp          the exported classes: checks, scaling, statuses and messages
//   OrvoSparseLUDispatch.cpp  the Gauss-Jordan solvers' calls handed to it (OrvoREFOrder)
//
// Indices are the scaled matrix's rows and columns (the caller's, unpermuted); step k pivoted on
// row pivotRow[k] and column pivotCol[k].
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class OrvoMatrix;
class OrvoSparseMatrix;

namespace OrvoInternal {

// Compressed columns (or, transposed, compressed rows): start has count + 1 offsets.
struct SparsePattern {
  int m = 0, n = 0;
  std::vector<int> start;
  std::vector<int> index;
  std::vector<double> value;
};

// Rows by compressed rows of a column-compressed m x n matrix.
void TransposePattern(const SparsePattern& columns, SparsePattern& rows);

// realloc that throws std::bad_alloc where it fails: the block keeps its first entries and may
// move; a large one moves its pages instead of being copied.
template <class T>
T* Reallocate(T* block, std::size_t count) {
  void* moved = std::realloc(block, std::max<std::size_t>(count, 1) * sizeof(T));
  if (!moved) throw std::bad_alloc();
  return static_cast<T*>(moved);
}

// An array of a trivially copyable type that grows by realloc, by half its size at a time: a
// large block's pages move instead of being copied, so growing holds the new block only (a
// std::vector holds the old and the new at once). The factors are the largest arrays of a
// factorisation; their growth sets its peak.
template <class T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  GrowingArray() = default;
  GrowingArray(const GrowingArray& other) { CopyFrom(other); }
  GrowingArray(GrowingArray&& other) noexcept { swap(other); }
  GrowingArray& operator=(const GrowingArray& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  GrowingArray& operator=(GrowingArray&& other) noexcept {
    GrowingArray(std::move(other)).swap(*this);
    return *this;
  }
  ~GrowingArray() { std::free(m_data); }

  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  T& operator[](std::size_t i) { return m_data[i]; }
  const T& operator[](std::size_t i) const { return m_data[i]; }
  T* data() { return m_data; }
  const T* data() const { return m_data; }
  T* begin() { return m_data; }
  T* end() { return m_data + m_size; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }

  void push_back(T v) {
    if (m_size == m_capacity) Grow(m_capacity + m_capacity / 2 + 16);
    m_data[m_size++] = v;
  }
  void reserve(std::size_t n) {
    if (n > m_capacity) Grow(n);
  }
  void resize(std::size_t n) {
    reserve(n);
    for (std::size_t i = m_size; i < n; ++i) m_data[i] = T();
    m_size = n;
  }
  void swap(GrowingArray& other) noexcept {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
  }

 private:
  void CopyFrom(const GrowingArray& other) {
    m_size = 0;
    reserve(other.m_size);
    if (other.m_size > 0) std::memcpy(m_data, other.m_data, other.m_size * sizeof(T));
    m_size = other.m_size;
  }
  void Grow(std::size_t n) {
    m_data = Reallocate(m_data, n);
    m_capacity = n;
  }

  T* m_data = nullptr;
  std::size_t m_size = 0, m_capacity = 0;
};

struct SparseLUFactors {
  int m = 0, n = 0, rank = 0;
  std::vector<int> pivotRow, pivotCol;  // per step
  std::vector<int> stepOfRow;           // m: the step that pivoted the row, or -1
  std::vector<int> stepOfCol;           // n: the step that pivoted the column, or -1
  // L by steps: the rows eliminated at step k and their multipliers, lStart[k] .. lStart[k + 1].
  std::vector<int> lStart;
  GrowingArray<int> lRow;
  GrowingArray<double> lValue;
  // U by steps: row pivotRow[k] as it stood at step k, its pivot first, uStart[k] .. .
  std::vector<int> uStart;
  GrowingArray<int> uCol;
  GrowingArray<double> uValue;
  std::vector<int> redundantRows, freeCols;  // ascending
  long long Entries() const {
    return static_cast<long long>(lRow.size()) + static_cast<long long>(uCol.size());
  }
  void Clear() { *this = SparseLUFactors(); }
};

struct SparseLUParameters {
  double pivotThreshold = 0.25;  // threshold rook pivoting: |pivot| >= this x row and column max
  double dropTolerance = 1e-11;  // a remaining entry at or below this counts as zero
  bool dissection = false;       // columns in nested-dissection order, rows by Markowitz counts
};

// Nested dissection of the column graph (OrvoSparseLUOrdering.cpp): the columns in the order
// in which to eliminate them.
std::vector<int> DissectionColumnOrder(const SparsePattern& a);

// The factorisation of a (scaled: every row's and column's largest magnitude in [1, 2)).
void FactorSparseLU(const SparsePattern& a, const SparseLUParameters& parameters,
                    SparseLUFactors& factors);

// New values of the factored pattern along the old pivot order. Returns -1 when every step
// held; otherwise the step k where the old order stopped fitting (a pivot failed the threshold
// against its row, an entry taken as zero no longer is one, or, k = rank, a redundant row no
// longer is): the factors' steps before k then hold the new values and `remaining` the
// submatrix left at step k, for ContinueSparseLU.
int RefactorSparseLU(const SparsePattern& a, const SparseLUParameters& parameters,
                     SparseLUFactors& factors, SparsePattern& remaining);
// The factorisation of a from step k on, the steps before k kept: pivots searched afresh in the
// remaining submatrix (m x n, entries in the rows and columns not pivoted before k only).
void ContinueSparseLU(const SparsePattern& a, const SparsePattern& remaining, int k,
                      const SparseLUParameters& parameters, SparseLUFactors& factors);

// y (m values) becomes L^-1 y in place: the pivot rows hold the forward-substituted values, the
// redundant rows their residuals.
void ForwardSubstitute(const SparseLUFactors& f, double* y);
// x (n values) from the forward-substituted y: pivot columns by back substitution, free ones 0.
void BackSubstitute(const SparseLUFactors& f, const double* y, double* x);
// One step of iterative refinement of x (n values) for the factored a and b (both scaled): the
// correction solves the pivot rows' residual; kept only where it makes that residual smaller.
// work: m + n + m values.
void RefineOnce(const SparsePattern& a, const SparseLUFactors& f, const double* b, double* x,
                double* work);

// U by columns, for the kernel: the steps whose U row holds column j, with the values.
struct UColumns {
  std::vector<int> start, step;
  std::vector<double> value;
};
void BuildUColumns(const SparseLUFactors& f, UColumns& columns);

// Kernel vectors computed side by side: enough to use each U entry on a few vectors at once,
// few enough that the scratch (n x this doubles) stays small.
constexpr int kKernelLanes = 16;

// The kernel vectors of count <= kKernelLanes free columns (frees) at once: for each, the
// columns it reaches and their values (its free column at 1 included), ascending. mark (n, all
// -1) and work (n x kKernelLanes, all 0) are scratch arrays, left as they were found.
void KernelBlock(const SparseLUFactors& f, const UColumns& columns, const int* frees, int count,
                 std::vector<int>& mark, std::vector<double>& work,
                 std::vector<std::vector<int>>& index, std::vector<std::vector<double>>& value);

// w^T A = 0 with w[row] = 1 for a redundant row: the pivot rows' coefficients (ascending rows,
// the redundant row included).
void RedundantRowCombination(const SparseLUFactors& f, int row, std::vector<int>& index,
                             std::vector<double>& value);

// The sparse Gauss-Jordan solvers' call handed to the sparse LU (option OrvoREFOrder SPARSELU;
// A and b finite): x and the kernel as the Gauss-Jordan gives them, the matrix untouched.
void SolveBySparseLU(const OrvoSparseMatrix& a, const double* b, double* x, OrvoMatrix* kernel,
                     double tol);

}  // namespace OrvoInternal
