// Optimisation over the solutions of A x = b: a revised simplex method with an explicit basis
// inverse (maximise obj . x, x >= 0), its phase-one start point, and the priority-level
// minimum-norm correction of a solution along a null-space basis.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "OrvoAssert.h"
#include "OrvoBoolArray.h"
#include "OrvoConstants.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"

namespace {

constexpr const char* kMatrixSourceFile = "OrvoUtilities/ORVMathematics.m/src/OrvoMatrix";
constexpr const char* kSimplexCondition = "_m <= _n";
constexpr unsigned int kSimplexLine = 353;

// Tolerance of the phase-one run that looks for a start point.
constexpr double kStartPointTolerance = 1e-10;

// The largest-reduced-cost rule can cycle for ever on degenerate problems. A run that needs
// more exchanges than this (a few per variable is typical) goes on with the smallest-index
// rule, which cannot cycle; twice as many end the run as failed.
constexpr int kSimplexExchangesPerVariable = 50;
constexpr int kSimplexExchangesMinimum = 1000;

// sum of x[i] * y[i], i ascending.
inline double Dot(int k, const double* x, const double* y) {
  double s = 0.0;
  for (int i = 0; i < k; ++i) s += x[i] * y[i];
  return s;
}

// Set-up step on S: row r is scaled so its pivot is 1 and column r is eliminated from the rows
// below it (rows < rows); bl follows.
void PivotDown(OrvoSparseMatrix& s, std::vector<double>& bl, int r, int rows) {
  const double f = 1.0 / s.GetElement(r, r);
  s.MultRow(r, f, r);
  bl[r] *= f;
  for (int i = r + 1; i < rows; ++i) {
    const double a = s.GetElement(i, r);
    if (a == 0.0) continue;
    s.SubtractRowByFactor(i, r, r, a);
    s.Element(i, r) = 0.0;
    s.SetToZero(i, r);
    bl[i] -= a * bl[r];
  }
}

}  // namespace

// --- Simplex --------------------------------------------------------------------------------

unsigned char OrvoMatrix::SimplexMaximisation(OrvoVector& x, const OrvoVector& obj,
                                              const OrvoVector& b, double limit,
                                              double tolerance) const {
  if (_m > _n) {
    OrvoAssertError(kSimplexCondition, kMatrixSourceFile, kSimplexLine);
    return false;
  }
  const int m = _m;
  const int n = _n;
  OrvoSparseMatrix s(m, n, GetBuffer());
  std::vector<double> bl(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) bl[i] = b[i];
  std::vector<int> perm(static_cast<size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);

  // Basis from the start point: its non-zero entries, in order, become the first columns.
  int r = 0;
  for (int j = 0; j < n; ++j) {
    if (x[perm[j]] == 0.0) continue;
    if (j != r) {
      s.SwapCols(j, r);
      std::swap(perm[j], perm[r]);
    }
    if (r >= m) return false;
    int p = -1;
    double best = tolerance;
    for (int i = r; i < m; ++i) {
      const double a = std::fabs(s.GetElement(i, r));
      if (a > best) {
        best = a;
        p = i;
      }
    }
    if (p < 0) return false;
    if (p != r) {
      s.SwapRows(p, r, 0);
      std::swap(bl[p], bl[r]);
    }
    PivotDown(s, bl, r, m);
    ++r;
  }

  // Remaining rows: a degenerate basic variable each, or the row is dependent and dropped
  // (the rows behind it move up, and so does bl).
  int rows = m;
  while (r < rows) {
    int q = -1;
    double best = tolerance;
    for (int c = r; c < n; ++c) {
      const double a = std::fabs(s.GetElement(r, c));
      if (a > best) {
        best = a;
        q = c;
      }
    }
    if (q >= 0) {
      if (q != r) {
        s.SwapCols(q, r);
        std::swap(perm[q], perm[r]);
      }
      PivotDown(s, bl, r, rows);
      ++r;
    } else {
      for (int i = r; i + 1 < rows; ++i) s.SwapRows(i, i + 1, 0);
      bl.erase(bl.begin() + r);
      --rows;
    }
  }
  const int mb = rows;  // rows kept = basic variables

  // Revised simplex set-up.
  std::vector<double> xB(static_cast<size_t>(mb));
  for (int i = 0; i < mb; ++i) xB[i] = x[perm[i]];
  std::vector<double> cP(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) cP[j] = obj[perm[j]];

  // Inverse of the leading upper triangular block, column by column by back substitution.
  OrvoMatrix binv(mb, mb, nullptr);
  for (int c = 0; c < mb; ++c) {
    for (int i = c; i >= 0; --i) {
      double sum = i == c ? 1.0 : 0.0;
      const double* row = s.GetRow(i);
      for (int k = i + 1; k <= c; ++k) sum -= row[k] * binv(k, c);
      binv(i, c) = sum / row[i];
    }
  }

  // Transposed S: row j is the column of the variable perm[j] (over the kept rows).
  OrvoSparseMatrix t;
  {
    std::vector<double> values(static_cast<size_t>(n) * static_cast<size_t>(mb));
    for (int i = 0; i < mb; ++i)
      for (int j = 0; j < n; ++j) values[static_cast<size_t>(j) * mb + i] = s.GetElement(i, j);
    t = OrvoSparseMatrix(n, mb, values.data());
  }
  bl.resize(static_cast<size_t>(mb));

  std::vector<double> alpha(static_cast<size_t>(mb));
  const int smallestIndexFrom =
      std::max(kSimplexExchangesMinimum, kSimplexExchangesPerVariable * n);
  for (int exchange = 0;; ++exchange) {
    if (mb >= n) break;
    if (exchange >= 2 * smallestIndexFrom) return false;
    const bool smallestIndex = exchange >= smallestIndexFrom;

    // Entering variable: the largest reduced cost above tolerance, lowest position on ties
    // (against cycling: the lowest variable with a reduced cost above tolerance).
    int enter = -1;
    double bestCost = tolerance;
    for (int j = mb; j < n; ++j) {
      const double* column = t.GetRow(j);
      double sum = 0.0;
      for (int i = 0; i < mb; ++i) sum += Dot(mb, binv.GetRow(i), column) * cP[i];
      const double d = cP[j] - sum;
      if (smallestIndex ? d > tolerance && (enter < 0 || perm[j] < perm[enter]) : d > bestCost) {
        bestCost = d;
        enter = j;
      }
    }
    if (enter < 0) break;
    if (mb < 1) return false;

    // Ratio test: the first smallest ratio leaves (against cycling: the lowest variable).
    const double* column = t.GetRow(enter);
    double theta = OrvodoubleMax;
    int leave = -1;
    for (int i = 0; i < mb; ++i) {
      alpha[i] = Dot(mb, binv.GetRow(i), column);
      if (alpha[i] > tolerance) {
        const double ratio = Dot(mb, binv.GetRow(i), bl.data()) / alpha[i];
        if (ratio < theta ||
            (smallestIndex && leave >= 0 && ratio == theta && perm[i] < perm[leave])) {
          theta = ratio;
          leave = i;
        }
      }
    }
    if (leave < 0) return false;  // unbounded

    for (int i = 0; i < mb; ++i) {
      xB[i] -= alpha[i] * theta;
      if (xB[i] < 0.0) xB[i] = 0.0;
    }
    xB[leave] = theta;
    std::swap(cP[leave], cP[enter]);
    std::swap(perm[leave], perm[enter]);
    t.SwapRows(leave, enter, 0);

    // Rank-one update of the basis inverse with w = Binv * (new basic column), which is alpha.
    const double pivot = alpha[leave];
    const double* pivotRow = binv.GetRow(leave);
    for (int i = 0; i < mb; ++i) {
      if (i == leave) continue;
      const double f = -alpha[i] / pivot;
      double* row = binv.GetRow(i);
      for (int k = 0; k < mb; ++k) row[k] += f * pivotRow[k];
    }
    double* leaveRow = binv.GetRow(leave);
    for (int k = 0; k < mb; ++k) leaveRow[k] /= pivot;

    if (Dot(mb, xB.data(), cP.data()) > limit) break;
  }

  for (int j = 0; j < n; ++j) x[j] = 0.0;
  for (int i = 0; i < mb; ++i) x[perm[i]] = xB[i];
  return true;
}

unsigned char OrvoMatrix::InitializeSimplexStartPoint(OrvoVector& x, const OrvoVector& b,
                                                      double limit) const {
  const int m = _m;
  const int n = _n;
  // [A | D] with D = diag(sign b): x = 0 with artificial i = |b[i]| solves it.
  OrvoMatrix extended(m, n + m, nullptr);
  for (int i = 0; i < m; ++i) {
    const double* row = GetRow(i);
    double* target = extended.GetRow(i);
    for (int j = 0; j < n; ++j) target[j] = row[j];
    target[n + i] = b[i] > 0.0 ? 1.0 : (b[i] < 0.0 ? -1.0 : 0.0);
  }
  OrvoVector start(n + m, nullptr);
  OrvoVector objective(n + m, nullptr);
  for (int i = 0; i < m; ++i) {
    start[n + i] = std::fabs(b[i]);
    // Phase one: maximising minus the sum of the artificial variables drives them to 0.
    objective[n + i] = -1.0;
  }
  if (!extended.SimplexMaximisation(start, objective, b, limit, kStartPointTolerance)) return false;
  // A dependent row of A leaves its artificial variable basic at a rounding residue of b;
  // anything larger means that no x >= 0 solves the system.
  double scale = 1.0;
  for (int i = 0; i < m; ++i) scale = std::max(scale, std::fabs(b[i]));
  for (int i = 0; i < m; ++i)
    if (!(start[n + i] <= kStartPointTolerance * scale)) return false;
  x.Resize(n);
  for (int j = 0; j < n; ++j) x[j] = start[j];
  return true;
}

// --- Minimum norm ---------------------------------------------------------------------------

void OrvoMatrix::MinimizeNorm(double* x, const int* levels, double tol1, double tol2,
                              unsigned char& flag, int& rowIndex, int& level, OrvoBoolArray* used) {
  if (!x || !levels || _m <= 0 || _n <= 0) return;
  const int k = _m;
  const int n = _n;
  int maxLevel = 0;
  for (int j = 0; j < n; ++j) maxLevel = std::max(maxLevel, levels[j]);
  if (!used || level == -1) level = maxLevel;
  const bool stepMode = used != nullptr;
  OrvoBoolArray local;
  if (!stepMode) {
    local.Fill(k, 0);
    used = &local;
  }

  // sum of a[j] * b[j] over the variables of level L.
  auto levelDot = [&](const double* a, const double* b, int L) {
    double s = 0.0;
    for (int j = 0; j < n; ++j)
      if (levels[j] == L) s += a[j] * b[j];
    return s;
  };

  unsigned char working = flag;
  int L = level;
  while (L >= 0) {
    const double thr = working ? tol2 * tol2 : tol1 * tol1;
    int selected = -1;
    double best = thr;
    for (int r = 0; r < k; ++r) {
      if ((*used)[r]) continue;
      const double* row = GetRow(r);
      const double sr = levelDot(row, row, L);
      // A row without weight on this level has no direction to offer (and would divide by 0).
      if (sr >= best && sr > 0.0) {
        best = sr;
        selected = r;
      }
    }
    if (selected < 0) {
      --L;
      working = stepMode ? 1 : flag;
      continue;
    }

    used->Set(selected, 1);
    const double* chosen = GetRow(selected);
    const double sStar = best;
    for (int t = 0; t < k; ++t) {
      if ((*used)[t]) continue;
      double* row = GetRow(t);
      const double d = levelDot(row, chosen, L) / sStar;
      for (int j = 0; j < n; ++j) row[j] -= d * chosen[j];
    }
    const double p = levelDot(x, chosen, L) / sStar;
    for (int j = 0; j < n; ++j) x[j] -= p * chosen[j];
    double q = 0.0;
    for (int j = 0; j < n; ++j)
      if (levels[j] == L) q += (p * chosen[j]) * (p * chosen[j]);
    if (q > tol1 * tol1) working = 0;
    if (stepMode) {
      flag = working;
      rowIndex = selected;
      level = L;
      return;
    }
  }
}
