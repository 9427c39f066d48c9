// The serial sparse Gauss-Jordan solve: the pivot search (FindPivot, and its row-order walk over
// the skip structure), the solve itself and the results that both solvers build.
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "OrvoConstants.h"
#include "OrvoConstantsInternal.h"
#include "OrvoGlobalParameters.h"
#include "OrvoSparseMatrix.h"
#include "ORVMathematics.m/src/OrvoGaussJordanScaling.h"
#include "ORVMathematics.m/src/OrvoSparseGaussJordanInternal.h"

namespace OrvoInternal::SparseGaussJordan {

// The magnitude above which a pivot search may stop early; TwoThread also hands any tol above it
// to Serial.
double GoodEnough() {
  return OrvoInternal::SqrtOnePointZeroOne;
}

// Reads a in reduced form, with the first rank rows pivoting on the first rank permuted columns.
// For n = 3, rank = 2 and perm = {0, 1, 2}, the single kernel row is (-a(0,2), -a(1,2), 1).
void BuildResults(const OrvoSparseMatrix& a, int rank, const std::vector<int>& perm,
                  const double* w, double* x, OrvoMatrix* kernel) {
  const int n = a.GetNbOfCol();
  // Pivot entries of x are written only when a right-hand side was given, but free entries are
  // zeroed whenever x is given.
  if (x && w)
    for (int i = 0; i < rank; ++i) x[perm[i]] = w[i];
  if (kernel) {
    kernel->Resize(n - rank, n);
    kernel->SetZero();
  }
  // Each free column f sets its own unknown to 1 in kernel row f - rank, and every pivot unknown
  // takes minus its coefficient in column f.
  for (int f = rank; f < n; ++f) {
    const int j = f - rank;
    if (x) x[perm[f]] = 0.0;
    if (kernel) {
      for (int i = 0; i < rank; ++i) kernel->Element(j, perm[i]) = -a.GetElement(i, f);
      kernel->Element(j, perm[f]) = 1.0;
    }
  }
}

}  // namespace OrvoInternal::SparseGaussJordan

using namespace OrvoInternal::SparseGaussJordan;

namespace {

// The row-order search of FindPivot over the rows' runs (all columns without blocks).
// prepare(i) runs before row i is read.
template <class Prepare>
double FindPivotByRows(const double* values, const unsigned char* flags, int m, int n,
                       const RowBlocks* blocks, bool newLevel, int row, int col, int& pivotRow,
                       int& pivotCol, Prepare&& prepare) {
  const double goodEnough = GoodEnough();
  // The bar starts at 0, so the first flagged element with a magnitude above zero becomes the
  // pivot. Each later pivot must exceed OrvoGausPivThreshold times the current best.
  double best = 0.0;
  double bar = 0.0;
  for (int i = row; i < m; ++i) {
    prepare(i);
    const double* v = values + static_cast<std::size_t>(i) * n;
    const unsigned char* f = flags + static_cast<std::size_t>(i) * n;
    // True when the search ends at element j.
    auto consider = [&](int j) {
      if (!f[j]) return false;
      const double a = std::fabs(v[j]);
      // The negated test also rejects a NaN magnitude.
      if (!(a > bar)) return false;
      pivotRow = i;
      pivotCol = j;
      best = a;
      bar = OrvoGausPivThreshold * a;
      return !newLevel && best > goodEnough;
    };
    const bool stop = ForEachRun(blocks ? blocks->Row(i) : nullptr, col, n, [&](int j, int end) {
      for (; j + 4 <= end; j += 4) {
        // A group known zero, or whose magnitudes add up to no more than the bar, has no
        // candidate (a NaN sum proves nothing: its group is tested element by element).
        if (!AnyOfFour(f + j) || SumOfFour(v + j) <= bar) continue;
        for (int q = j; q < j + 4; ++q)
          if (consider(q)) return true;
      }
      for (; j < end; ++j)
        if (consider(j)) return true;
      return false;
    });
    // The search stops after the first row that yields a good-enough pivot, so later rows are
    // never caught up or read.
    if (stop || best > goodEnough) return best;
  }
  return best;
}

}  // namespace

// --- Pivot search ---------------------------------------------------------------------------

double OrvoSparseMatrix::FindPivot(unsigned int level, int row, int col, int& pivotRow,
                                   int& pivotCol) const {
  const double goodEnough = GoodEnough();
  double best = 0.0;
  double bar = 0.0;
  auto take = [&](int i, int j, double a) {
    pivotRow = i;
    pivotCol = j;
    best = a;
    bar = OrvoGausPivThreshold * a;
  };

  // The column-order search ignores level: it returns at the first element above goodEnough,
  // whatever the level.
  if (GetGlobalParameters().GetREFOrder() == OrvoREFOrder_COLUMNS) {
    if (col >= _n) return 0.0;
    for (int j = col; j < _n; ++j) {
      for (int i = row; i < _m; ++i) {
        const int k = i * _n + j;
        if (!_flags[k]) continue;
        const double a = std::fabs(_buffer[k]);
        if (!(a > bar)) continue;
        take(i, j, a);
        if (best > goodEnough) return best;
      }
    }
    return best;
  }

  // Searches without a skip structure or catch-up, so every column from col to n is read.
  if (row >= _m) return 0.0;
  return FindPivotByRows(GetBuffer(), _flags, _m, _n, nullptr, level >= kLevelGate, row, col,
                         pivotRow, pivotCol, [](int) {});
}

// --- Serial solve ---------------------------------------------------------------------------

void OrvoSparseMatrix::SolveGaussJordan(unsigned int level, const double* b, double* x,
                                        OrvoMatrix* kernel, double tol) {
  // An empty matrix leaves x and kernel untouched.
  if (_m <= 0 || _n <= 0) return;
  OrvoInternal::GaussJordanEntry(*this, false, level, b, x, kernel, tol);
}

void OrvoInternal::SparseGaussJordanElimination::Serial(OrvoSparseMatrix& a, unsigned int level,
                                                        const double* b, double* x,
                                                        OrvoMatrix* kernel, double tol) {
  const int m = a._m, n = a._n;
  unsigned char* flags = a._flags;
  std::vector<double> work;
  // The solve works on a copy of b, so the caller's array is never changed.
  if (b) work.assign(b, b + m);
  double* w = b ? work.data() : nullptr;
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 0);

  double* values = a.GetBuffer();
  RowBlocks blocks;
  // Blocks record where each row may hold flags or nonzero bits, and DeferredSteps holds
  // eliminations until a row is caught up.
  blocks.Build(values, flags, m, n);
  DeferredSteps steps(a, flags, blocks, w);
  const bool columns = GetGlobalParameters().GetREFOrder() == OrvoREFOrder_COLUMNS;
  const bool newLevel = level >= kLevelGate;
  int k = 0;
  while (k < m && k < n) {
    int pr = k;
    int pc = k;
    // A search by columns reads every row.
    if (columns) steps.CatchUpAll();
    const double p = columns ? a.FindPivot(level, k, k, pr, pc)
                             : FindPivotByRows(values, flags, m, n, &blocks, newLevel, k, k, pr, pc,
                                               [&](int i) { steps.CatchUp(i); });
    // The exchange is recorded even when no pivot follows, so perm stays in step with the columns
    // of a.
    if (pc != k) {
      std::swap(perm[k], perm[pc]);
      steps.SwapColumns(k, pc);
    }
    // With no usable pivot, k becomes the rank and the remaining columns count as free.
    if (NoPivot(p, tol)) {
      steps.CatchUpAll();
      a.ClearCol(k, k);
      break;
    }
    // The current row and the pivot row must hold every deferred step before NormalisePivotRow
    // exchanges and scales them.
    steps.CatchUp(k);
    steps.CatchUp(pr);
    NormalisePivotRow(a, flags, blocks, w, k, k, pr);
    // When Eliminate returns true, every row is caught up at once instead of on demand.
    if (steps.Eliminate(k, k)) steps.CatchUpAll();
    ++k;
  }
  // BuildResults reads a(i, f) in every pivot row, so no step may stay deferred.
  steps.CatchUpAll();
  BuildResults(a, k, perm, w, x, kernel);
}
