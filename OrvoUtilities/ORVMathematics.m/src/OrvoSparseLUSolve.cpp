// Solves with the sparse LU's factors: forward and back substitution, kernel vectors (a sparse
// back substitution over the steps a free column reaches), and the combination of pivot rows
// that a redundant row repeats.
#include <algorithm>
#include <cmath>

#include "ORVMathematics.m/src/OrvoSimd.h"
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

namespace {

// r = b - a x on the pivot rows (redundant rows 0: no x reaches their residual); the largest
// magnitude of r.
double PivotRowResidual(const SparsePattern& a, const SparseLUFactors& f, const double* b,
                        const double* x, double* r) {
  std::copy(b, b + f.m, r);
  for (int j = 0; j < a.n; ++j) {
    const double xj = x[j];
    if (xj == 0.0) continue;
    for (int t = a.start[j]; t < a.start[j + 1]; ++t) r[a.index[t]] -= a.value[t] * xj;
  }
  for (const int i : f.redundantRows) r[i] = 0.0;
  double largest = 0.0;
  for (int i = 0; i < f.m; ++i) largest = std::fmax(largest, std::fabs(r[i]));
  return largest;
}

}  // namespace

void RefineOnce(const SparsePattern& a, const SparseLUFactors& f, const double* b, double* x,
                double* work) {
  double* r = work;
  double* dx = work + f.m;
  double* refined = dx + f.n;  // m values: the residual of x + dx
  const double before = PivotRowResidual(a, f, b, x, r);
  if (!(before > 0.0)) return;
  ForwardSubstitute(f, r);
  BackSubstitute(f, r, dx);
  for (int j = 0; j < f.n; ++j) dx[j] += x[j];
  if (PivotRowResidual(a, f, b, dx, refined) < before) std::copy(dx, dx + f.n, x);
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

namespace {

// The steps whose U row reaches one of the free columns through the columns of later steps
// (descending), and the columns they pivot on with the free ones (ascending); marks them.
void Reach(const SparseLUFactors& f, const UColumns& columns, const int* frees, int count,
           std::vector<int>& mark, std::vector<int>& steps, std::vector<int>& reached) {
  std::vector<int> stack(frees, frees + count);
  reached.assign(frees, frees + count);
  steps.clear();
  for (int lane = 0; lane < count; ++lane) mark[frees[lane]] = 1;
  while (!stack.empty()) {
    const int c = stack.back();
    stack.pop_back();
    for (int t = columns.start[c]; t < columns.start[c + 1]; ++t) {
      const int k = columns.step[t];
      const int q = f.pivotCol[k];
      if (mark[q] >= 0) continue;
      mark[q] = 1;
      steps.push_back(k);
      reached.push_back(q);
      stack.push_back(q);
    }
  }
  std::sort(steps.begin(), steps.end(), std::greater<int>());
  std::sort(reached.begin(), reached.end());
}

// x[q_k] = -(sum over U row k of u x) / u_kk for the steps given, kKernelLanes vectors side by
// side (work: column j's lanes at j * kKernelLanes); each lane as the scalar loop computes it.
template <int W>
ORVO_SIMD_INLINE void SolveSteps(const SparseLUFactors& f, const std::vector<int>& steps,
                                 double* work) {
  using D = Simd::Doubles<W>;
  constexpr int kPacks = kKernelLanes / W;
  for (const int k : steps) {
    D sum[kPacks];
    for (int p = 0; p < kPacks; ++p) sum[p] = Simd::Broadcast<W>(0.0);
    for (int t = f.uStart[k] + 1; t < f.uStart[k + 1]; ++t) {
      const D u = Simd::Broadcast<W>(f.uValue[t]);
      const double* w = work + static_cast<std::size_t>(f.uCol[t]) * kKernelLanes;
      for (int p = 0; p < kPacks; ++p) sum[p] = sum[p] - u * Simd::Load<W>(w + p * W);
    }
    const D pivot = Simd::Broadcast<W>(f.uValue[f.uStart[k]]);
    double* x = work + static_cast<std::size_t>(f.pivotCol[k]) * kKernelLanes;
    for (int p = 0; p < kPacks; ++p) Simd::Store<W>(x + p * W, sum[p] / pivot);
  }
}

#if ORVO_SIMD_HAVE_4
ORVO_SIMD_TARGET_4 void SolveSteps4(const SparseLUFactors& f, const std::vector<int>& steps,
                                    double* work) {
  SolveSteps<4>(f, steps, work);
}
#endif

void SolveStepsOfWidth(const SparseLUFactors& f, const std::vector<int>& steps, double* work) {
  switch (Simd::KernelWidth()) {
#if ORVO_SIMD_HAVE_4
    case 4:
      return SolveSteps4(f, steps, work);
#endif
#if ORVO_SIMD_HAVE_2
    case 2:
      return SolveSteps<2>(f, steps, work);
#endif
    default:
      return SolveSteps<1>(f, steps, work);
  }
}

}  // namespace

// For each free column of the block: x[free] = 1, the other free columns 0, U x = 0 over the
// pivot rows. Only the steps whose U row reaches a block's free column are solved, in
// descending step order as the dense back substitution would.
void KernelBlock(const SparseLUFactors& f, const UColumns& columns, const int* frees, int count,
                 std::vector<int>& mark, std::vector<double>& work,
                 std::vector<std::vector<int>>& index, std::vector<std::vector<double>>& value) {
  std::vector<int> steps, reached;
  Reach(f, columns, frees, count, mark, steps, reached);
  for (int lane = 0; lane < count; ++lane)
    work[static_cast<std::size_t>(frees[lane]) * kKernelLanes + lane] = 1.0;
  SolveStepsOfWidth(f, steps, work.data());
  for (int lane = 0; lane < count; ++lane) {
    index[lane].clear();
    value[lane].clear();
  }
  for (const int j : reached) {
    double* x = work.data() + static_cast<std::size_t>(j) * kKernelLanes;
    for (int lane = 0; lane < count; ++lane)
      if (x[lane] != 0.0) {
        index[lane].push_back(j);
        value[lane].push_back(x[lane]);
      }
    std::fill(x, x + kKernelLanes, 0.0);
    mark[j] = -1;
  }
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
