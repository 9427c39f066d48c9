// The dense end of the sparse LU: once the remaining submatrix is dense enough, it is gathered
// into a dense array and factored with threshold complete pivoting (the first entry in row
// order within pivotThreshold of the largest remaining magnitude, so that the earlier of two
// equal equations is the one kept, as in the sparse steps), which reveals the rank of what
// remains and works on contiguous rows. The steps go into the same factors as the sparse ones: U rows and
// L columns list the non-zero entries only.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ORVMathematics.m/src/OrvoSparseLUActive.h"
#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {

namespace {

class DenseTail {
 public:
  DenseTail(SparseLUActive& active, SparseLUFactors& f) : m_active(active), m_f(f) { Gather(); }

  // Steps while the largest remaining magnitude exceeds drop; the rest is redundant or free.
  void Factor(double drop, double threshold) {
    const int steps = std::min(m_rows, m_cols);
    int k = 0;
    for (; k < steps; ++k) {
      const double largest = Largest(k);
      if (!(largest > drop)) break;
      int pr = k, pc = k;
      FirstAbove(k, threshold * largest, pr, pc);
      Exchange(k, pr, pc);
      Step(k);
    }
    for (int r = k; r < m_rows; ++r) m_f.redundantRows.push_back(m_rowOf[r]);
    for (int c = k; c < m_cols; ++c) m_f.freeCols.push_back(m_colOf[c]);
  }

 private:
  double& At(int r, int c) { return m_d[static_cast<std::size_t>(r) * m_cols + c]; }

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
    m_d.assign(static_cast<std::size_t>(m_rows) * m_cols, 0.0);
    for (int r = 0; r < m_rows; ++r) {
      const int i = m_rowOf[r];
      const int* cols = m_active.RowCols(i);
      const double* values = m_active.RowValues(i);
      for (int t = 0, length = m_active.RowLength(i); t < length; ++t)
        At(r, position[cols[t]]) = values[t];
    }
    for (const int i : m_rowOf) {
      m_active.DropRowEntriesFromCols(i);
      m_active.DeactivateRow(i);
      m_active.CloseRow(i);
    }
    for (const int j : m_colOf) {
      m_active.DeactivateCol(j);
      m_active.CloseCol(j);
    }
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

  // Step k on the pivot at (k, k): U row and L column out, the rows below updated.
  void Step(int k) {
    const int step = static_cast<int>(m_f.pivotRow.size());
    m_f.pivotRow.push_back(m_rowOf[k]);
    m_f.pivotCol.push_back(m_colOf[k]);
    m_f.stepOfRow[m_rowOf[k]] = step;
    m_f.stepOfCol[m_colOf[k]] = step;
    const double* pivotRow = &At(k, 0);
    const double pivot = pivotRow[k];
    for (int c = k; c < m_cols; ++c)
      if (c == k || pivotRow[c] != 0.0) {
        m_f.uCol.push_back(m_colOf[c]);
        m_f.uValue.push_back(pivotRow[c]);
      }
    m_f.uStart.push_back(static_cast<int>(m_f.uCol.size()));
    for (int r = k + 1; r < m_rows; ++r) {
      double* row = &At(r, 0);
      const double a = row[k];
      if (a == 0.0) continue;
      const double l = a / pivot;
      m_f.lRow.push_back(m_rowOf[r]);
      m_f.lValue.push_back(l);
      row[k] = 0.0;
      for (int c = k + 1; c < m_cols; ++c) row[c] -= l * pivotRow[c];
    }
    m_f.lStart.push_back(static_cast<int>(m_f.lRow.size()));
  }

  SparseLUActive& m_active;
  SparseLUFactors& m_f;
  std::vector<int> m_rowOf, m_colOf;  // the original row and column of each dense position
  int m_rows = 0, m_cols = 0;
  std::vector<double> m_d;  // row-major
};

}  // namespace

void FactorDenseTail(SparseLUActive& active, SparseLUFactors& f,
                     const SparseLUParameters& parameters) {
  DenseTail tail(active, f);
  tail.Factor(parameters.dropTolerance, parameters.pivotThreshold);
}

}  // namespace OrvoInternal
