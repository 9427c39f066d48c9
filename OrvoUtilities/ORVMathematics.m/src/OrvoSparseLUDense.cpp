// The dense end of the sparse LU: once the remaining submatrix is dense enough, it is gathered
// into a dense array and factored with threshold complete pivoting (the first entry in row
// order within pivotThreshold of the largest remaining magnitude, so that the earlier of two
// equal equations is the one kept, as in the sparse steps), which reveals the rank of what
// remains and works on contiguous rows. The steps go into the same factors as the sparse ones: U
// rows and L columns list the non-zero entries only.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ORVMathematics.m/src/OrvoSimd.h"
#include "ORVMathematics.m/src/OrvoSparseLUActive.h"
#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {

namespace {

// |v| and the larger of two magnitudes, lane by lane (exact: the order of a maximum does not
// change it, so every width finds the same largest value).
template <int W>
ORVO_SIMD_INLINE Simd::Doubles<W> Abs(Simd::Doubles<W> v) {
  if constexpr (W == 1) {
    return std::fabs(v);
  } else {
    Simd::Mask<W> bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= Simd::Mask<W>{} + 0x7FFFFFFFFFFFFFFF;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
}

template <int W>
ORVO_SIMD_INLINE Simd::Doubles<W> Larger(Simd::Doubles<W> a, Simd::Doubles<W> b) {
  if constexpr (W == 1) {
    return std::max(a, b);
  } else {
    return a > b ? a : b;
  }
}

template <int W>
ORVO_SIMD_INLINE double Largest(Simd::Doubles<W> v) {
  if constexpr (W == 1) {
    return v;
  } else {
    double largest = v[0];
    for (int q = 1; q < W; ++q) largest = std::max(largest, v[q]);
    return largest;
  }
}

// The rows below row k of a row-major array (rows x cols), from column k + 1 on: row -= l x
// row k with l = row[k] / (k, k) (take(r, l) records l; row[k] becomes 0). Returns the largest
// magnitude left from (k + 1, k + 1) on.
template <int W, class Take>
ORVO_SIMD_INLINE double UpdateRows(double* d, int rows, int cols, int k, Take&& take) {
  using D = Simd::Doubles<W>;
  const double* p = d + static_cast<std::size_t>(k) * cols;
  const double pivot = p[k];
  D big = Simd::Broadcast<W>(0.0);
  double largest = 0.0;
  for (int r = k + 1; r < rows; ++r) {
    double* row = d + static_cast<std::size_t>(r) * cols;
    const double l = row[k] / pivot;  // 0 for a zero: recorded all the same (see Step)
    take(r, l);
    row[k] = 0.0;
    const D lw = Simd::Broadcast<W>(l);
    int c = k + 1;
    for (; c + W <= cols; c += W) {
      const D v = Simd::Load<W>(row + c) - lw * Simd::Load<W>(p + c);
      Simd::Store<W>(row + c, v);
      big = Larger<W>(big, Abs<W>(v));
    }
    for (; c < cols; ++c) {
      row[c] -= l * p[c];
      largest = std::max(largest, std::fabs(row[c]));
    }
  }
  return std::max(largest, Largest<W>(big));
}

class DenseTail {
 public:
  DenseTail(SparseLUActive& active, SparseLUFactors& f) : m_active(active), m_f(f) { Gather(); }

  // Steps while the largest remaining magnitude exceeds drop; the rest is redundant or free.
  void Factor(double drop, double threshold) {
    const int steps = std::min(m_rows, m_cols);
    ReserveFactors(steps);
    int k = 0;
    double largest = Largest(0);
    for (; k < steps; ++k) {
      if (!(largest > drop)) break;
      int pr = k, pc = k;
      FirstAbove(k, threshold * largest, pr, pc);
      Exchange(k, pr, pc);
      largest = Step(k);
    }
    for (int r = k; r < m_rows; ++r) m_f.redundantRows.push_back(m_rowOf[r]);
    for (int c = k; c < m_cols; ++c) m_f.freeCols.push_back(m_colOf[c]);
  }

 private:
  double& At(int r, int c) { return m_d[static_cast<std::size_t>(r) * m_cols + c]; }

  // Room for the entries of `steps` dense steps (every position below and right of a pivot),
  // taken once: growing by doubling would hold up to three times the factors at its peak.
  void ReserveFactors(int steps) {
    const std::size_t p = static_cast<std::size_t>(steps);
    const std::size_t triangle = p * (p - (p > 0)) / 2;
    const std::size_t u = p * static_cast<std::size_t>(m_cols) - triangle;
    const std::size_t l = p * static_cast<std::size_t>(std::max(m_rows - 1, 0)) - triangle;
    m_f.uCol.reserve(m_f.uCol.size() + u);
    m_f.uValue.reserve(m_f.uValue.size() + u);
    m_f.lRow.reserve(m_f.lRow.size() + l);
    m_f.lValue.reserve(m_f.lValue.size() + l);
  }

  // The active rows and columns into the dense array; they leave the sparse structure.
  void Gather() {
    std::vector<int> position(m_active.Cols(), -1);
    for (int j = 0; j < m_active.Cols(); ++j)
      if (m_active.ColActive(j)) {
        position[j] = static_cast<int>(m_colOf.size());
        m_colOf.push_back(j);
      }
    for (int i = 0; i < m_active.Rows(); ++i)
      if (m_active.RowActive(i)) m_rowOf.push_back(i);
    m_rows = static_cast<int>(m_rowOf.size());
    m_cols = static_cast<int>(m_colOf.size());
    // The pools give back what they can before the dense array comes: its peak is theirs.
    m_active.ReleaseColumns();
    m_active.ShrinkRows();
    m_d.assign(static_cast<std::size_t>(m_rows) * m_cols, 0.0);
    for (int r = 0; r < m_rows; ++r) {
      const int i = m_rowOf[r];
      const int* cols = m_active.RowCols(i);
      const double* values = m_active.RowValues(i);
      for (int t = 0, length = m_active.RowLength(i); t < length; ++t)
        At(r, position[cols[t]]) = values[t];
    }
    for (const int i : m_rowOf) m_active.DeactivateRow(i);
    for (const int j : m_colOf) m_active.DeactivateCol(j);
    m_active.ReleaseStorage();
  }

  // The largest magnitude from (k, k) on.
  double Largest(int k) {
    double best = 0.0;
    for (int r = k; r < m_rows; ++r) {
      const double* row = &At(r, 0);
      for (int c = k; c < m_cols; ++c) best = std::max(best, std::fabs(row[c]));
    }
    return best;
  }

  // The first entry from (k, k) on, in row-major order, of magnitude at least bar.
  void FirstAbove(int k, double bar, int& pr, int& pc) {
    for (int r = k; r < m_rows; ++r) {
      const double* row = &At(r, 0);
      for (int c = k; c < m_cols; ++c)
        if (std::fabs(row[c]) >= bar) {
          pr = r;
          pc = c;
          return;
        }
    }
  }

  void Exchange(int k, int pr, int pc) {
    if (pr != k) {
      std::swap_ranges(&At(pr, 0), &At(pr, 0) + m_cols, &At(k, 0));
      std::swap(m_rowOf[pr], m_rowOf[k]);
    }
    if (pc != k) {
      for (int r = 0; r < m_rows; ++r) std::swap(At(r, pc), At(r, k));
      std::swap(m_colOf[pc], m_colOf[k]);
    }
  }

  // Step k on the pivot at (k, k): U row and L column out, the rows below updated. Returns the
  // largest magnitude of what remains (from (k + 1, k + 1) on).
  double Step(int k) {
    const int step = static_cast<int>(m_f.pivotRow.size());
    m_f.pivotRow.push_back(m_rowOf[k]);
    m_f.pivotCol.push_back(m_colOf[k]);
    m_f.stepOfRow[m_rowOf[k]] = step;
    m_f.stepOfCol[m_colOf[k]] = step;
    const double* pivotRow = &At(k, 0);
    // Every position, zeros included: a refactorisation with other values finds them there.
    for (int c = k; c < m_cols; ++c) {
      m_f.uCol.push_back(m_colOf[c]);
      m_f.uValue.push_back(pivotRow[c]);
    }
    m_f.uStart.push_back(static_cast<int>(m_f.uCol.size()));
    const double largest = Update(k);
    m_f.lStart.push_back(static_cast<int>(m_f.lRow.size()));
    return largest;
  }

  double Update(int k);

  SparseLUActive& m_active;
  SparseLUFactors& m_f;
  std::vector<int> m_rowOf, m_colOf;  // the original row and column of each dense position
  int m_rows = 0, m_cols = 0;
  std::vector<double> m_d;  // row-major
};

template <int W>
struct Updater {
  static double Run(double* d, int rows, int cols, int k, GrowingArray<int>& lRow,
                    GrowingArray<double>& lValue, const std::vector<int>& rowOf) {
    return UpdateRows<W>(d, rows, cols, k, [&](int r, double l) {
      lRow.push_back(rowOf[r]);
      lValue.push_back(l);
    });
  }
};

#if ORVO_SIMD_HAVE_4
ORVO_SIMD_TARGET_4 double Update4(double* d, int rows, int cols, int k, GrowingArray<int>& lRow,
                                  GrowingArray<double>& lValue, const std::vector<int>& rowOf) {
  return UpdateRows<4>(d, rows, cols, k, [&](int r, double l) {
    lRow.push_back(rowOf[r]);
    lValue.push_back(l);
  });
}
#endif

double DenseTail::Update(int k) {
  switch (Simd::KernelWidth()) {
#if ORVO_SIMD_HAVE_4
    case 4:
      return Update4(m_d.data(), m_rows, m_cols, k, m_f.lRow, m_f.lValue, m_rowOf);
#endif
#if ORVO_SIMD_HAVE_2
    case 2:
      return Updater<2>::Run(m_d.data(), m_rows, m_cols, k, m_f.lRow, m_f.lValue, m_rowOf);
#endif
    default:
      return Updater<1>::Run(m_d.data(), m_rows, m_cols, k, m_f.lRow, m_f.lValue, m_rowOf);
  }
}

}  // namespace

void FactorDenseTail(SparseLUActive& active, SparseLUFactors& f,
                     const SparseLUParameters& parameters) {
  DenseTail tail(active, f);
  tail.Factor(parameters.dropTolerance, parameters.pivotThreshold);
}

}  // namespace OrvoInternal
