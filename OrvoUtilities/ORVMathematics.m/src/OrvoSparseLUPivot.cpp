// The pivot search of the sparse LU: Markowitz counts under threshold rook pivoting.
//
// A candidate (i, j) is at least pivotThreshold times the largest magnitude of row i and of
// column j in the remaining submatrix; its cost is (row count - 1) x (column count - 1), the
// fill it can cause at most. Columns and rows are searched by increasing count, columns first
// for each count; the search stops when no unsearched entry can cost less than the best found,
// or when a few columns or rows have been searched since a candidate was found. Of equal costs
// the lower row wins, then the lower column: the later of two equal equations is the one left
// redundant, as a person adding constraints one by one would expect.
#include <cmath>
#include <limits>

#include "ORVMathematics.m/src/OrvoSparseLUActive.h"
#include "ORVMathematics.m/src/OrvoSparseLUPivot.h"

namespace OrvoInternal {

namespace {

// Columns or rows searched after the first candidate: more finds cheaper pivots now and then,
// at a search cost that grows with each one (the value of the classic Markowitz codes).
constexpr int kSearchLimit = 4;

struct Search {
  SparseLUActive& active;
  double threshold;
  double drop;
  std::vector<int>& tinyCols;
  SparseLUPivot best;
  long long bestCost = std::numeric_limits<long long>::max();
  int searchedSinceFound = 0;

  bool Done() const { return best.row >= 0 && searchedSinceFound >= kSearchLimit; }

  // Whether (i, j) at this cost loses to the best so far (which it must beat to be taken).
  bool Loses(int i, int j, long long cost) const {
    if (cost != bestCost) return cost > bestCost;
    return i > best.row || (i == best.row && j > best.col);
  }

  void Take(int i, int j, long long cost) {
    best.row = i;
    best.col = j;
    bestCost = cost;
  }

  void SearchColumn(int j, int count) {
    const double colMax = active.ColMax(j);
    if (colMax <= drop) {
      tinyCols.push_back(j);
      return;
    }
    const double bar = threshold * colMax;
    const int* rows = active.ColRows(j);
    for (int s = 0; s < count; ++s) {
      const int i = rows[s];
      const long long cost = static_cast<long long>(active.RowLength(i) - 1) * (count - 1);
      if (Loses(i, j, cost)) continue;
      const double a = std::fabs(active.ColEntryValue(j, s));
      if (a >= bar && a >= threshold * active.RowMax(i)) Take(i, j, cost);
    }
    if (best.row >= 0) ++searchedSinceFound;
  }

  void SearchRow(int i, int count) {
    const double bar = threshold * active.RowMax(i);
    const int* cols = active.RowCols(i);
    const double* values = active.RowValues(i);
    for (int t = 0; t < count; ++t) {
      const double a = std::fabs(values[t]);
      if (a < bar || a <= drop) continue;
      const int j = cols[t];
      const long long cost = static_cast<long long>(count - 1) * (active.ColLength(j) - 1);
      if (Loses(i, j, cost)) continue;
      if (a >= threshold * active.ColMax(j)) Take(i, j, cost);
    }
    if (best.row >= 0) ++searchedSinceFound;
  }
};

}  // namespace

SparseLUPivot FindSparseLUPivot(SparseLUActive& active, const SparseLUParameters& parameters,
                                std::vector<int>& tinyCols) {
  Search search{active, parameters.pivotThreshold, parameters.dropTolerance, tinyCols, {}};
  const CountLists& colLists = active.ColLists();
  const CountLists& rowLists = active.RowLists();
  const int maxCount = std::max(colLists.MaxCount(), rowLists.MaxCount());
  for (int count = 1; count <= maxCount; ++count) {
    for (int j = colLists.First(count); j >= 0 && !search.Done(); j = colLists.Next(j))
      search.SearchColumn(j, count);
    // Every unsearched entry now lies in a row of count >= count and a column of count > count.
    if (search.Done() || search.bestCost <= static_cast<long long>(count - 1) * count) break;
    for (int i = rowLists.First(count); i >= 0 && !search.Done(); i = rowLists.Next(i))
      search.SearchRow(i, count);
    if (search.Done() || search.bestCost <= static_cast<long long>(count) * count) break;
  }
  return search.best;
}

SparseLUPivot FindSparseLUPivotInColumn(SparseLUActive& active,
                                        const SparseLUParameters& parameters, int j) {
  SparseLUPivot best;
  const double bar = parameters.pivotThreshold * active.ColMax(j);
  int bestLength = 0;
  const int* rows = active.ColRows(j);
  for (int s = 0, count = active.ColLength(j); s < count; ++s) {
    const int i = rows[s];
    const double a = std::fabs(active.ColEntryValue(j, s));
    if (a < bar || a < parameters.pivotThreshold * active.RowMax(i)) continue;
    const int length = active.RowLength(i);
    if (best.row < 0 || length < bestLength || (length == bestLength && i < best.row)) {
      best = {i, j};
      bestLength = length;
    }
  }
  return best;
}

}  // namespace OrvoInternal
