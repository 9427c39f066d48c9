// A new factorisation of new values along the old pivot order, row by row (left-looking): the
// pivot row of step k takes the updates of the earlier steps that its L row lists, in step order,
// and what remains at U row k's columns becomes U row k. Each entry sees the same operations in
// the same order as in the right-looking elimination, so the same values give the same factors
// bit for bit. No search and no growing storage: the factors' patterns are the old ones.
//
// It stops at the first step where the old order no longer fits the values: a pivot below the
// drop tolerance or below an eighth of pivotThreshold times the largest entry of its U row, an
// entry outside the old patterns above the drop tolerance, or a redundant row that is no longer
// one. The steps before it hold; the rows not pivoted yet, reduced by those steps, are the
// remaining submatrix from which the caller searches pivots afresh.
#include <climits>
#include <cmath>
#include <vector>

#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {

namespace {

// A refactorisation keeps a pivot down to this share of the pivot threshold: the first
// factorisation's choice may sit near the threshold, and a Newton step moves values a little;
// the growth of a step stays bounded (by 1 / (threshold x share)).
constexpr double kRefactorThresholdShare = 0.125;

class Refactorer {
 public:
  Refactorer(const SparsePattern& a, const SparseLUParameters& parameters, const SparseLUFactors& f)
      : m_f(f),
        m_drop(parameters.dropTolerance),
        m_threshold(parameters.pivotThreshold * kRefactorThresholdShare) {
    TransposePattern(a, m_rows);
    m_x.assign(f.n, 0.0);
    m_touchedStamp.assign(f.n, 0);
    m_patternStamp.assign(f.n, 0);
    m_lValue = f.lValue;
    m_uValue = f.uValue;
    BuildLRows();
  }

  // The step where the old order stopped fitting (rank: a redundant row that no longer is), or
  // -1 when every step held.
  int Run() {
    for (int k = 0; k < m_f.rank; ++k)
      if (!Row(m_f.pivotRow[k], k)) return k;
    for (const int i : m_f.redundantRows)
      if (!Row(i, -1)) return m_f.rank;
    return -1;
  }

  // A row found redundant left the elimination with what it held then: the steps after that
  // did not reduce it. Where new values leave something there, the remaining submatrix must
  // start no later than the first such step.
  int StartOfRemaining(int k) {
    for (const int i : m_f.redundantRows) {
      Reduce(i, k);
      for (const int j : m_touched) {
        const int s = m_f.stepOfCol[j];
        if (s >= 0 && s < k && m_x[j] != 0.0) k = s;
      }
      for (const int j : m_touched) m_x[j] = 0.0;
    }
    return k;
  }

  // The rows not pivoted before step k, through their L steps before k: the remaining
  // submatrix at step k, by columns (rows ascending), over the columns not pivoted before k.
  void RemainingAt(int k, SparsePattern& remaining) {
    std::vector<int> rows, cols;
    std::vector<double> values;
    for (int i = 0; i < m_f.m; ++i) {
      const int step = m_f.stepOfRow[i];
      if (step >= 0 && step < k) continue;
      Reduce(i, k);
      for (const int j : m_touched) {
        const int s = m_f.stepOfCol[j];
        if (s >= 0 && s < k) continue;
        rows.push_back(i);
        cols.push_back(j);
        values.push_back(m_x[j]);
      }
      for (const int j : m_touched) m_x[j] = 0.0;
    }
    remaining.m = m_f.m;
    remaining.n = m_f.n;
    remaining.start.assign(m_f.n + 1, 0);
    for (const int j : cols) ++remaining.start[j + 1];
    for (int j = 0; j < m_f.n; ++j) remaining.start[j + 1] += remaining.start[j];
    remaining.index.resize(rows.size());
    remaining.value.resize(rows.size());
    std::vector<int> next(remaining.start.begin(), remaining.start.end() - 1);
    for (std::size_t t = 0; t < rows.size(); ++t) {
      const int at = next[cols[t]]++;
      remaining.index[at] = rows[t];
      remaining.value[at] = values[t];
    }
  }
  GrowingArray<double>& LValues() { return m_lValue; }
  GrowingArray<double>& UValues() { return m_uValue; }

 private:
  // The L entries of each row in step order: positions in lRow/lValue and their steps.
  void BuildLRows() {
    m_lRowStart.assign(m_f.m + 1, 0);
    for (const int i : m_f.lRow) ++m_lRowStart[i + 1];
    for (int i = 0; i < m_f.m; ++i) m_lRowStart[i + 1] += m_lRowStart[i];
    m_lRowPos.resize(m_f.lRow.size());
    m_lRowStep.resize(m_f.lRow.size());
    std::vector<int> next(m_lRowStart.begin(), m_lRowStart.end() - 1);
    for (int k = 0; k < m_f.rank; ++k)
      for (int t = m_f.lStart[k]; t < m_f.lStart[k + 1]; ++t) {
        const int at = next[m_f.lRow[t]]++;
        m_lRowPos[at] = t;
        m_lRowStep[at] = k;
      }
  }

  void Touch(int j) {
    if (m_touchedStamp[j] == m_stamp) return;
    m_touchedStamp[j] = m_stamp;
    m_touched.push_back(j);
  }

  // Row i through its L steps; then U row `step` from it, or (step -1) a check that nothing
  // remains.
  bool Row(int i, int step) {
    Reduce(i, INT_MAX);
    const bool ok = step >= 0 ? TakeURow(step) : NothingRemains();
    for (const int j : m_touched) m_x[j] = 0.0;
    return ok;
  }

  // Row i scattered into m_x (its columns in m_touched) through its L steps before `limit`.
  void Reduce(int i, int limit) {
    ++m_stamp;
    m_touched.clear();
    for (int t = m_rows.start[i]; t < m_rows.start[i + 1]; ++t) {
      Touch(m_rows.index[t]);
      m_x[m_rows.index[t]] = m_rows.value[t];
    }
    for (int s = m_lRowStart[i]; s < m_lRowStart[i + 1] && m_lRowStep[s] < limit; ++s) {
      const int t = m_lRowPos[s];
      const int k = m_lRowStep[s];
      const int c = m_f.pivotCol[k];
      const double l = m_x[c] / m_uValue[m_f.uStart[k]];
      m_lValue[t] = l;
      m_x[c] = 0.0;
      for (int u = m_f.uStart[k] + 1; u < m_f.uStart[k + 1]; ++u) {
        Touch(m_f.uCol[u]);
        m_x[m_f.uCol[u]] -= l * m_uValue[u];
      }
    }
  }

  bool TakeURow(int k) {
    const int begin = m_f.uStart[k];
    const int end = m_f.uStart[k + 1];
    double largest = 0.0;
    for (int u = begin; u < end; ++u) {
      const int j = m_f.uCol[u];
      m_patternStamp[j] = m_stamp;
      m_uValue[u] = m_x[j];
      largest = std::fmax(largest, std::fabs(m_x[j]));
    }
    const double pivot = std::fabs(m_uValue[begin]);
    if (!(pivot > m_drop) || pivot < m_threshold * largest) return false;
    for (const int j : m_touched) {
      if (m_patternStamp[j] == m_stamp) continue;
      const int s = m_f.stepOfCol[j];
      if (s >= 0 && s < k) {
        if (m_x[j] != 0.0) return false;  // an earlier pivot column the old L row did not list
      } else if (std::fabs(m_x[j]) > m_drop) {
        return false;  // fill the old factors do not hold
      }
    }
    return true;
  }

  bool NothingRemains() const {
    for (const int j : m_touched) {
      const int s = m_f.stepOfCol[j];
      const bool eliminated = s >= 0 && m_x[j] == 0.0;
      if (!eliminated && std::fabs(m_x[j]) > m_drop) return false;
    }
    return true;
  }

  const SparseLUFactors& m_f;
  const double m_drop;
  const double m_threshold;
  SparsePattern m_rows;
  std::vector<int> m_lRowStart, m_lRowPos, m_lRowStep;
  std::vector<double> m_x;
  std::vector<int> m_touchedStamp, m_patternStamp, m_touched;
  GrowingArray<double> m_lValue, m_uValue;
  int m_stamp = 0;
};

}  // namespace

int RefactorSparseLU(const SparsePattern& a, const SparseLUParameters& parameters,
                     SparseLUFactors& f, SparsePattern& remaining) {
  Refactorer refactorer(a, parameters, f);
  int stopped = refactorer.Run();
  if (stopped >= 0) {
    stopped = refactorer.StartOfRemaining(stopped);
    refactorer.RemainingAt(stopped, remaining);
  }
  f.lValue.swap(refactorer.LValues());
  f.uValue.swap(refactorer.UValues());
  return stopped;
}

}  // namespace OrvoInternal
