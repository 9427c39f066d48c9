// Solves with the sparse LU's factors: forward and back substitution, kernel vectors (a sparse
// back substitution over the steps a free column reaches), and the combination of pivot rows
// that a redundant row repeats.
#include <algorithm>

#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {

void TransposePattern(const SparsePattern& columns, SparsePattern& rows) {
  rows.m = columns.n;
  rows.n = columns.m;
  rows.start.assign(columns.m + 1, 0);
  for (const int i : columns.index) ++rows.start[i + 1];
  for (int i = 0; i < columns.m; ++i) rows.start[i + 1] += rows.start[i];
  rows.index.resize(columns.index.size());
  rows.value.resize(columns.index.size());
  std::vector<int> next(rows.start.begin(), rows.start.end() - 1);
  for (int j = 0; j < columns.n; ++j)
    for (int t = columns.start[j]; t < columns.start[j + 1]; ++t) {
      const int at = next[columns.index[t]]++;
      rows.index[at] = j;
      rows.value[at] = columns.value[t];
    }
}

void ForwardSubstitute(const SparseLUFactors& f, double* y) {
  for (int k = 0; k < f.rank; ++k) {
    const double pivotValue = y[f.pivotRow[k]];
    if (pivotValue == 0.0) continue;  // subtracting l x 0 changes no value
    for (int t = f.lStart[k]; t < f.lStart[k + 1]; ++t) y[f.lRow[t]] -= f.lValue[t] * pivotValue;
  }
}

void BackSubstitute(const SparseLUFactors& f, const double* y, double* x) {
  std::fill(x, x + f.n, 0.0);
  for (int k = f.rank - 1; k >= 0; --k) {
    double s = y[f.pivotRow[k]];
    for (int t = f.uStart[k] + 1; t < f.uStart[k + 1]; ++t) s -= f.uValue[t] * x[f.uCol[t]];
    x[f.pivotCol[k]] = s / f.uValue[f.uStart[k]];
  }
}

void BuildUColumns(const SparseLUFactors& f, UColumns& columns) {
  columns.start.assign(f.n + 1, 0);
  for (int k = 0; k < f.rank; ++k)
    for (int t = f.uStart[k] + 1; t < f.uStart[k + 1]; ++t) ++columns.start[f.uCol[t] + 1];
  for (int j = 0; j < f.n; ++j) columns.start[j + 1] += columns.start[j];
  columns.step.resize(columns.start[f.n]);
  columns.value.resize(columns.start[f.n]);
  std::vector<int> next(columns.start.begin(), columns.start.end() - 1);
  for (int k = 0; k < f.rank; ++k)
    for (int t = f.uStart[k] + 1; t < f.uStart[k + 1]; ++t) {
      const int at = next[f.uCol[t]]++;
      columns.step[at] = k;
      columns.value[at] = f.uValue[t];
    }
}

// x[free] = 1, the other free columns 0, U x = 0 over the pivot rows: x[q_k] for the steps whose
// U row reaches column free through the columns of later steps. Each reached step is solved
// after every later one (descending step order), as the dense back substitution would.
void KernelVector(const SparseLUFactors& f, const UColumns& columns, int free,
                  std::vector<int>& index, std::vector<double>& value, std::vector<int>& mark,
                  std::vector<double>& work) {
  std::vector<int> steps;
  std::vector<int> stack(1, free);
  mark[free] = 1;
  while (!stack.empty()) {
    const int c = stack.back();
    stack.pop_back();
    for (int t = columns.start[c]; t < columns.start[c + 1]; ++t) {
      const int k = columns.step[t];
      const int q = f.pivotCol[k];
      if (mark[q] >= 0) continue;
      mark[q] = 1;
      steps.push_back(k);
      stack.push_back(q);
    }
  }
  std::sort(steps.begin(), steps.end(), std::greater<int>());
  work[free] = 1.0;
  for (const int k : steps) {
    double s = 0.0;
    for (int t = f.uStart[k] + 1; t < f.uStart[k + 1]; ++t) s -= f.uValue[t] * work[f.uCol[t]];
    work[f.pivotCol[k]] = s / f.uValue[f.uStart[k]];
  }
  index.clear();
  value.clear();
  for (const int k : steps) index.push_back(f.pivotCol[k]);
  std::sort(index.begin(), index.end());
  for (const int j : index) value.push_back(work[j]);
  for (const int j : index) {
    work[j] = 0.0;
    mark[j] = -1;
  }
  work[free] = 0.0;
  mark[free] = -1;
}

// Row `row` = l^T U over the steps, and the pivot rows = L11 U, so row = c^T (pivot rows) with
// c^T L11 = l^T: solved from the last step down (L11 is unit lower triangular by steps).
void RedundantRowCombination(const SparseLUFactors& f, int row, std::vector<int>& index,
                             std::vector<double>& value) {
  std::vector<double> c(f.rank, 0.0);
  for (int k = 0; k < f.rank; ++k)
    for (int t = f.lStart[k]; t < f.lStart[k + 1]; ++t)
      if (f.lRow[t] == row) c[k] = f.lValue[t];
  for (int k = f.rank - 1; k >= 0; --k) {
    double s = c[k];
    for (int t = f.lStart[k]; t < f.lStart[k + 1]; ++t) {
      const int j = f.stepOfRow[f.lRow[t]];
      if (j >= 0) s -= f.lValue[t] * c[j];
    }
    c[k] = s;
  }
  std::vector<std::pair<int, double>> entries(1, {row, 1.0});
  for (int k = 0; k < f.rank; ++k)
    if (c[k] != 0.0) entries.push_back({f.pivotRow[k], -c[k]});
  std::sort(entries.begin(), entries.end());
  index.clear();
  value.clear();
  for (const auto& [i, v] : entries) {
    index.push_back(i);
    value.push_back(v);
  }
}

}  // namespace OrvoInternal
