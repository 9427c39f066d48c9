// The power-of-two equilibration of the scale-aware Gauss-Jordan solves.
//
// Work is on the binary exponents E(i, j) of the non-zero entries: scaling row i by 2^p_i and
// column j by 2^q_j adds p_i + q_j to them and leaves the mantissas alone. The canonical form
// removes those additions exactly: a spanning tree of each connected part of the non-zero
// pattern (found breadth-first from its first row, so it depends on the pattern only) is given
// exponent 0 on its edges; every other entry then keeps the sum of E around its cycle in the
// tree, which no row or column scaling changes. The canonical matrix can be badly graded (a
// tree edge may be a small entry), so it is balanced next by halving the largest exponent of
// every row and column in turn until they all lie in {0, 1}, and finally every row and then
// every column is brought to a largest magnitude in [1, 2). Each of those steps reads only the
// canonical form, so the scaled matrix is the same for every power-of-two scaling of A.
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include "OrvoMatrix.h"
#include "ORVMathematics.m/src/OrvoGaussJordanScaling.h"

namespace OrvoInternal {
namespace {

// The exponent of a zero entry: no pattern edge.
constexpr int kZero = INT_MIN;
// Balancing steps at most: each one halves the spread of the row and column exponents, which
// the double range bounds by about 2^12 per tree edge, so a few dozen suffice.
constexpr int kMaxBalancingSteps = 64;

struct Exponents {
  int m = 0, n = 0;
  std::vector<int> e;  // E(i, j), kZero for zero entries
  int At(int i, int j) const { return e[static_cast<std::size_t>(i) * n + j]; }
};

Exponents ExponentsOf(const OrvoMatrix& a) {
  Exponents x;
  x.m = a.GetNbOfRow();
  x.n = a.GetNbOfCol();
  x.e.resize(static_cast<std::size_t>(x.m) * x.n);
  const double* v = a.GetBuffer();
  for (std::size_t k = 0; k < x.e.size(); ++k) x.e[k] = v[k] != 0.0 ? std::ilogb(v[k]) : kZero;
  return x;
}

// Exponent 0 on the edges of a breadth-first spanning tree of each connected part.
void TreeExponents(const Exponents& x, std::vector<int>& rows, std::vector<int>& cols) {
  const int m = x.m, n = x.n;
  rows.assign(static_cast<std::size_t>(m), 0);
  cols.assign(static_cast<std::size_t>(n), 0);
  std::vector<char> seen(static_cast<std::size_t>(m + n), 0);  // rows, then columns
  std::vector<int> queue;
  queue.reserve(static_cast<std::size_t>(m + n));
  for (int start = 0; start < m; ++start) {
    if (seen[start]) continue;
    seen[start] = 1;
    queue.assign(1, start);
    for (std::size_t q = 0; q < queue.size(); ++q) {
      const int node = queue[q];
      if (node < m) {
        for (int j = 0; j < n; ++j) {
          if (x.At(node, j) == kZero || seen[m + j]) continue;
          seen[m + j] = 1;
          cols[j] = x.At(node, j) - rows[node];
          queue.push_back(m + j);
        }
      } else {
        const int j = node - m;
        for (int i = 0; i < m; ++i) {
          if (x.At(i, j) == kZero || seen[i]) continue;
          seen[i] = 1;
          rows[i] = x.At(i, j) - cols[j];
          queue.push_back(i);
        }
      }
    }
  }
}

// The largest exponent of every row and column of E - r - c (kZero for a zero one).
void LargestExponents(const Exponents& x, const std::vector<int>& rows,
                      const std::vector<int>& cols, std::vector<int>& rowMax,
                      std::vector<int>& colMax) {
  rowMax.assign(static_cast<std::size_t>(x.m), kZero);
  colMax.assign(static_cast<std::size_t>(x.n), kZero);
  for (int i = 0; i < x.m; ++i)
    for (int j = 0; j < x.n; ++j) {
      const int e = x.At(i, j);
      if (e == kZero) continue;
      const int f = e - rows[i] - cols[j];
      if (f > rowMax[i]) rowMax[i] = f;
      if (f > colMax[j]) colMax[j] = f;
    }
}

// floor(v / 2) for any sign.
int HalfDown(int v) {
  return v >= 0 ? v / 2 : -((1 - v) / 2);
}

// Halves the largest exponents of all rows and columns at once until they lie in {0, 1}.
void Balance(const Exponents& x, std::vector<int>& rows, std::vector<int>& cols) {
  std::vector<int> rowMax, colMax;
  for (int step = 0; step < kMaxBalancingSteps; ++step) {
    LargestExponents(x, rows, cols, rowMax, colMax);
    bool changed = false;
    for (int i = 0; i < x.m; ++i)
      if (rowMax[i] != kZero && HalfDown(rowMax[i]) != 0) {
        rows[i] += HalfDown(rowMax[i]);
        changed = true;
      }
    for (int j = 0; j < x.n; ++j)
      if (colMax[j] != kZero && HalfDown(colMax[j]) != 0) {
        cols[j] += HalfDown(colMax[j]);
        changed = true;
      }
    if (!changed) return;
  }
}

// Every row's largest exponent to 0, then every column's (they can only be 0 or below then).
void Normalise(const Exponents& x, std::vector<int>& rows, std::vector<int>& cols, bool columns) {
  std::vector<int> rowMax, colMax;
  LargestExponents(x, rows, cols, rowMax, colMax);
  for (int i = 0; i < x.m; ++i)
    if (rowMax[i] != kZero) rows[i] += rowMax[i];
  if (!columns) return;
  LargestExponents(x, rows, cols, rowMax, colMax);
  for (int j = 0; j < x.n; ++j)
    if (colMax[j] != kZero) cols[j] += colMax[j];
}

}  // namespace

void EquilibrationExponents(const OrvoMatrix& a, bool canonical, std::vector<int>& rows,
                            std::vector<int>& cols) {
  const Exponents x = ExponentsOf(a);
  if (canonical) {
    TreeExponents(x, rows, cols);
    Balance(x, rows, cols);
  } else {
    rows.assign(static_cast<std::size_t>(x.m), 0);
    cols.assign(static_cast<std::size_t>(x.n), 0);
  }
  Normalise(x, rows, cols, canonical);
}

}  // namespace OrvoInternal
