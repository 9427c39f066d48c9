// The elimination of the sparse LU: pivot by pivot on the remaining submatrix.
//
// Step k on pivot (p, q): row p as it stands becomes U row k (pivot first) and leaves the
// remaining submatrix; every other row i holding column q takes l = a(i, q) / a(p, q) into L
// column k and becomes row i - l x row p (entries of row p that row i lacks arrive as fill-in);
// column q leaves. A row whose entries all fall to the drop tolerance or below is redundant: it
// is, to that tolerance, a combination of the pivot rows, and leaves with its residual part of b
// in the forward substitution. A column in that state leaves as a free variable. What remains
// when the rows or the columns run out is redundant or free too. Once the remaining submatrix is
// dense enough, it is factored as a dense array.
#include <algorithm>
#include <cmath>

#include "ORVMathematics.m/src/OrvoSparseLUActive.h"
#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"
#include "ORVMathematics.m/src/OrvoSparseLUPivot.h"

namespace OrvoInternal {

namespace {

// The remaining submatrix goes dense when at least this share of it holds entries (then the
// sparse bookkeeping costs more than the zeros a dense step computes)...
constexpr double kDenseShare = 0.8;
// ... and it has at most this many positions (64 MB of doubles).
constexpr long long kDenseArea = 8 << 20;

bool GoesDense(const SparseLUActive& active) {
  const long long area = static_cast<long long>(active.ActiveRows()) * active.ActiveCols();
  return area <= kDenseArea && active.ActiveEntries() >= kDenseShare * area;
}

class Eliminator {
 public:
  Eliminator(SparseLUActive& active, SparseLUFactors& factors, double drop)
      : m_active(active),
        m_f(factors),
        m_drop(drop),
        m_pivotValue(active.Cols(), 0.0),
        m_pivotStamp(active.Cols(), 0),
        m_seenStamp(active.Cols(), 0) {}

  void Step(int p, int q);
  void RedundantRow(int i);
  void FreeColumn(int j);

 private:
  void TakePivotRow(int p, int q, int stamp);
  void EliminateRow(int i, int t, double pivot, int stamp);

  SparseLUActive& m_active;
  SparseLUFactors& m_f;
  const double m_drop;
  std::vector<double> m_pivotValue;  // by column: the pivot row's value
  std::vector<int> m_pivotStamp;     // by column: step + 1 where the pivot row holds it
  std::vector<int> m_seenStamp;      // by column: the row update that met it last
  int m_seen = 0;
  std::vector<std::pair<int, int>> m_columnEntries;  // (row, position in the row), copied
};

// U row k from row p (pivot first); row p leaves the remaining submatrix.
void Eliminator::TakePivotRow(int p, int q, int stamp) {
  const int* cols = m_active.RowCols(p);
  const double* values = m_active.RowValues(p);
  const int length = m_active.RowLength(p);
  const int at = m_active.FindInRow(p, q);
  m_f.uCol.push_back(q);
  m_f.uValue.push_back(values[at]);
  for (int t = 0; t < length; ++t) {
    if (t == at) continue;
    const int j = cols[t];
    m_f.uCol.push_back(j);
    m_f.uValue.push_back(values[t]);
    m_pivotValue[j] = values[t];
    m_pivotStamp[j] = stamp;
  }
  m_f.uStart.push_back(static_cast<int>(m_f.uCol.size()));
  m_active.DropRowEntriesFromCols(p);
  m_active.DeactivateRow(p);
  m_active.CloseRow(p);
}

// Row i (whose entry t is in the pivot column) becomes row i - l x pivot row. An entry that
// holds 0.0 (explicit, or cancelled) is eliminated all the same, fill-in included: the factors'
// patterns then depend on the matrix's pattern only, which is what a refactorisation with
// other values relies on (subtracting 0 x w changes no value).
void Eliminator::EliminateRow(int i, int t, double pivot, int stamp) {
  const double a = m_active.RowValues(i)[t];
  m_active.RemoveEntry(i, t);
  const double l = a / pivot;
  m_f.lRow.push_back(i);
  m_f.lValue.push_back(l);
  ++m_seen;
  const int* cols = m_active.RowCols(i);
  const double* values = m_active.RowValues(i);
  double largest = 0.0;  // the row's new largest magnitude, found on the way
  int met = 0;           // entries of the pivot row that row i holds
  for (int u = 0, length = m_active.RowLength(i); u < length; ++u) {
    const int j = cols[u];
    if (m_pivotStamp[j] == stamp) {
      m_active.SetValue(i, u, values[u] - l * m_pivotValue[j]);
      m_seenStamp[j] = m_seen;
      ++met;
    }
    largest = std::max(largest, std::fabs(values[u]));
  }
  const int uBegin = m_f.uStart[m_f.uStart.size() - 2] + 1;
  const int uEnd = m_f.uStart.back();
  const int fill = uEnd - uBegin - met;
  if (fill > 0) {
    m_active.ReserveRow(i, fill);
    for (int u = uBegin; u < uEnd; ++u) {
      const int j = m_f.uCol[u];
      if (m_seenStamp[j] == m_seen) continue;
      const double v = 0.0 - l * m_pivotValue[j];
      m_active.AppendEntry(i, j, v);
      largest = std::max(largest, std::fabs(v));
    }
  }
  m_active.SetRowMax(i, largest);
  if (m_active.RowMax(i) <= m_drop)
    RedundantRow(i);
  else
    m_active.Relist(true, i);
}

void Eliminator::Step(int p, int q) {
  const int k = static_cast<int>(m_f.pivotRow.size());
  const int stamp = k + 1;
  m_f.pivotRow.push_back(p);
  m_f.pivotCol.push_back(q);
  m_f.stepOfRow[p] = k;
  m_f.stepOfCol[q] = k;
  m_columnEntries.clear();
  for (int s = 0, count = m_active.ColLength(q); s < count; ++s)
    if (m_active.ColRows(q)[s] != p)
      m_columnEntries.emplace_back(m_active.ColRows(q)[s], m_active.ColEntryInRow(q, s));
  TakePivotRow(p, q, stamp);
  const double pivot = m_f.uValue[m_f.uStart[k]];
  for (const auto& [i, t] : m_columnEntries) EliminateRow(i, t, pivot, stamp);
  m_f.lStart.push_back(static_cast<int>(m_f.lRow.size()));
  m_active.DeactivateCol(q);
  m_active.CloseCol(q);
  for (int u = m_f.uStart[k] + 1; u < m_f.uStart[k + 1]; ++u) {
    const int j = m_f.uCol[u];
    if (m_active.ColActive(j)) m_active.Relist(false, j);
  }
}

void Eliminator::RedundantRow(int i) {
  m_active.DropRowEntriesFromCols(i);
  m_active.DeactivateRow(i);
  m_active.CloseRow(i);
  m_f.redundantRows.push_back(i);
}

void Eliminator::FreeColumn(int j) {
  std::vector<int> rows(m_active.ColRows(j), m_active.ColRows(j) + m_active.ColLength(j));
  m_active.DropColEntriesFromRows(j);
  m_active.DeactivateCol(j);
  m_active.CloseCol(j);
  m_f.freeCols.push_back(j);
  for (const int i : rows)
    if (m_active.RowActive(i) && m_active.RowMax(i) <= m_drop) RedundantRow(i);
}

void EliminateByMarkowitz(SparseLUActive& active, Eliminator& eliminator,
                          const SparseLUParameters& parameters, SparseLUFactors& f) {
  std::vector<int> tiny;
  while (active.ActiveRows() > 0 && active.ActiveCols() > 0) {
    if (GoesDense(active)) {
      FactorDenseTail(active, f, parameters);
      return;
    }
    tiny.clear();
    const SparseLUPivot pivot = FindSparseLUPivot(active, parameters, tiny);
    for (const int j : tiny)
      if (active.ColActive(j)) eliminator.FreeColumn(j);
    if (!tiny.empty()) continue;
    if (pivot.row < 0) return;
    eliminator.Step(pivot.row, pivot.col);
  }
}

// The columns in the given order, each on a pivot that passes both thresholds; a column that
// has none waits (its rows' other entries may shrink as the elimination goes on) and joins the
// columns that the Markowitz search takes at the end, with the dense end.
void EliminateInColumnOrder(SparseLUActive& active, Eliminator& eliminator,
                            const SparseLUParameters& parameters, SparseLUFactors& f,
                            const std::vector<int>& order) {
  for (const int j : order) {
    if (active.ActiveRows() == 0) return;
    if (!active.ColActive(j)) continue;
    if (GoesDense(active)) break;
    if (active.ColMax(j) <= parameters.dropTolerance) {
      eliminator.FreeColumn(j);
      continue;
    }
    const SparseLUPivot pivot = FindSparseLUPivotInColumn(active, parameters, j);
    if (pivot.row >= 0) eliminator.Step(pivot.row, pivot.col);
  }
  EliminateByMarkowitz(active, eliminator, parameters, f);
}

}  // namespace

namespace {

// From the loaded remaining submatrix to the end: rows that hold nothing above the drop
// tolerance are redundant at once, then the steps, then what stays active.
void EliminateRemaining(const SparsePattern& a, SparseLUActive& active,
                        const SparseLUParameters& parameters, SparseLUFactors& f) {
  Eliminator eliminator(active, f, parameters.dropTolerance);
  for (int i = 0; i < a.m; ++i)
    if (active.RowActive(i) && active.RowMax(i) <= parameters.dropTolerance)
      eliminator.RedundantRow(i);
  if (parameters.dissection)
    EliminateInColumnOrder(active, eliminator, parameters, f, DissectionColumnOrder(a));
  else
    EliminateByMarkowitz(active, eliminator, parameters, f);
  for (int i = 0; i < a.m; ++i)
    if (active.RowActive(i)) f.redundantRows.push_back(i);
  for (int j = 0; j < a.n; ++j)
    if (active.ColActive(j)) f.freeCols.push_back(j);
  std::sort(f.redundantRows.begin(), f.redundantRows.end());
  std::sort(f.freeCols.begin(), f.freeCols.end());
  f.rank = static_cast<int>(f.pivotRow.size());
}

}  // namespace

void FactorSparseLU(const SparsePattern& a, const SparseLUParameters& parameters,
                    SparseLUFactors& f) {
  f.Clear();
  f.m = a.m;
  f.n = a.n;
  f.stepOfRow.assign(a.m, -1);
  f.stepOfCol.assign(a.n, -1);
  f.lStart.assign(1, 0);
  f.uStart.assign(1, 0);
  SparseLUActive active;
  active.Load(a);
  EliminateRemaining(a, active, parameters, f);
}

void ContinueSparseLU(const SparsePattern& a, const SparsePattern& remaining, int k,
                      const SparseLUParameters& parameters, SparseLUFactors& f) {
  for (int s = k; s < f.rank; ++s) {
    f.stepOfRow[f.pivotRow[s]] = -1;
    f.stepOfCol[f.pivotCol[s]] = -1;
  }
  f.pivotRow.resize(k);
  f.pivotCol.resize(k);
  f.lRow.resize(f.lStart[k]);
  f.lValue.resize(f.lStart[k]);
  f.lStart.resize(k + 1);
  f.uCol.resize(f.uStart[k]);
  f.uValue.resize(f.uStart[k]);
  f.uStart.resize(k + 1);
  f.redundantRows.clear();
  f.freeCols.clear();
  SparseLUActive active;
  active.Load(remaining);
  for (int i = 0; i < a.m; ++i)
    if (f.stepOfRow[i] >= 0) {
      active.DeactivateRow(i);
      active.CloseRow(i);
    }
  for (int j = 0; j < a.n; ++j)
    if (f.stepOfCol[j] >= 0) {
      active.DeactivateCol(j);
      active.CloseCol(j);
    }
  EliminateRemaining(a, active, parameters, f);
}

}  // namespace OrvoInternal
