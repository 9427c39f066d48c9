// Optimisation over the solutions of A x = b: a revised simplex method with an explicit basis
// inverse (maximise obj . x, x >= 0), its phase-one start point, and the priority-level
// minimum-norm correction of a solution along a null-space basis.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "OrvoAssertSites.h"
#include "OrvoBoolArray.h"
#include "OrvoConstants.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"

namespace {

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

// One run of SimplexMaximisation: the working copy S of A (its columns in the order perm of
// the variables) with the reduced right-hand side bl, and after the set-up the basic values,
// the permuted objective, the basis inverse and S transposed.
struct SimplexRun {
  SimplexRun(const OrvoMatrix& a, const OrvoVector& b, double tolerance)
      : m(a.GetNbOfRow()),
        n(a.GetNbOfCol()),
        tol(tolerance),
        s(m, n, a.GetBuffer()),
        bl(static_cast<size_t>(m)),
        perm(static_cast<size_t>(n)) {
    for (int i = 0; i < m; ++i) bl[i] = b[i];
    std::iota(perm.begin(), perm.end(), 0);
  }

  int m;
  int n;
  double tol;
  OrvoSparseMatrix s;
  std::vector<double> bl;
  std::vector<int> perm;
  int basic = 0;  // rows kept = basic variables, once the basis is complete
  std::vector<double> xB;
  std::vector<double> cP;
  OrvoMatrix binv;
  OrvoSparseMatrix t;         // row j: the column of the variable perm[j]
  std::vector<double> alpha;  // Binv times the entering column
};

// The row from r on with the largest |S(i, r)| above tol (the first wins ties), or -1.
int PivotRow(const SimplexRun& run, int r) {
  int p = -1;
  double best = run.tol;
  for (int i = r; i < run.m; ++i) {
    const double a = std::fabs(run.s.GetElement(i, r));
    if (a > best) {
      best = a;
      p = i;
    }
  }
  return p;
}

// The column from r on with the largest |S(r, c)| above tol (the first wins ties), or -1.
int PivotColumn(const SimplexRun& run, int r) {
  int q = -1;
  double best = run.tol;
  for (int c = r; c < run.n; ++c) {
    const double a = std::fabs(run.s.GetElement(r, c));
    if (a > best) {
      best = a;
      q = c;
    }
  }
  return q;
}

// Basis from the start point: its non-zero entries, in order, become the first columns. False
// for more non-zero entries than rows or a column without a pivot; r is the next free row.
bool BasisFromStartPoint(SimplexRun& run, const OrvoVector& x, int& r) {
  r = 0;
  for (int j = 0; j < run.n; ++j) {
    if (x[run.perm[j]] == 0.0) continue;
    if (j != r) {
      run.s.SwapCols(j, r);
      std::swap(run.perm[j], run.perm[r]);
    }
    if (r >= run.m) return false;
    const int p = PivotRow(run, r);
    if (p < 0) return false;
    if (p != r) {
      run.s.SwapRows(p, r, 0);
      std::swap(run.bl[p], run.bl[r]);
    }
    PivotDown(run.s, run.bl, r, run.m);
    ++r;
  }
  return true;
}

// Remaining rows from r on: a degenerate basic variable each, or the row is dependent and
// dropped (the rows behind it move up, and so does bl).
void CompleteBasis(SimplexRun& run, int r) {
  int rows = run.m;
  while (r < rows) {
    const int q = PivotColumn(run, r);
    if (q >= 0) {
      if (q != r) {
        run.s.SwapCols(q, r);
        std::swap(run.perm[q], run.perm[r]);
      }
      PivotDown(run.s, run.bl, r, rows);
      ++r;
    } else {
      for (int i = r; i + 1 < rows; ++i) run.s.SwapRows(i, i + 1, 0);
      run.bl.erase(run.bl.begin() + r);
      --rows;
    }
  }
  run.basic = rows;
}

// Revised simplex set-up: basic values, permuted objective, the inverse of the leading upper
// triangular block (column by column by back substitution) and S transposed.
void SetUpRevisedSimplex(SimplexRun& run, const OrvoVector& x, const OrvoVector& obj) {
  const int mb = run.basic;
  const int n = run.n;
  run.xB.resize(static_cast<size_t>(mb));
  for (int i = 0; i < mb; ++i) run.xB[i] = x[run.perm[i]];
  run.cP.resize(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) run.cP[j] = obj[run.perm[j]];

  run.binv = OrvoMatrix(mb, mb, nullptr);
  for (int c = 0; c < mb; ++c) {
    for (int i = c; i >= 0; --i) {
      double sum = i == c ? 1.0 : 0.0;
      const double* row = run.s.GetRow(i);
      for (int k = i + 1; k <= c; ++k) sum -= row[k] * run.binv(k, c);
      run.binv(i, c) = sum / row[i];
    }
  }

  std::vector<double> values(static_cast<size_t>(n) * static_cast<size_t>(mb));
  for (int i = 0; i < mb; ++i)
    for (int j = 0; j < n; ++j) values[static_cast<size_t>(j) * mb + i] = run.s.GetElement(i, j);
  run.t = OrvoSparseMatrix(n, mb, values.data());
  run.bl.resize(static_cast<size_t>(mb));
  run.alpha.resize(static_cast<size_t>(mb));
}

// Entering variable: the largest reduced cost above tol, lowest position on ties (against
// cycling: the lowest variable with a reduced cost above tol), or -1 when the basis is optimal.
int EnteringVariable(const SimplexRun& run, bool smallestIndex) {
  const int mb = run.basic;
  int enter = -1;
  double bestCost = run.tol;
  for (int j = mb; j < run.n; ++j) {
    const double* column = run.t.GetRow(j);
    double sum = 0.0;
    for (int i = 0; i < mb; ++i) sum += Dot(mb, run.binv.GetRow(i), column) * run.cP[i];
    const double d = run.cP[j] - sum;
    if (smallestIndex ? d > run.tol && (enter < 0 || run.perm[j] < run.perm[enter])
                      : d > bestCost) {
      bestCost = d;
      enter = j;
    }
  }
  return enter;
}

// Ratio test for the entering column (alpha = Binv times it): the first smallest ratio leaves
// (against cycling: the lowest variable). -1 when the objective is unbounded.
int LeavingVariable(SimplexRun& run, int enter, bool smallestIndex, double& theta) {
  const int mb = run.basic;
  const double* column = run.t.GetRow(enter);
  theta = OrvodoubleMax;
  int leave = -1;
  for (int i = 0; i < mb; ++i) {
    run.alpha[i] = Dot(mb, run.binv.GetRow(i), column);
    if (run.alpha[i] > run.tol) {
      const double ratio = Dot(mb, run.binv.GetRow(i), run.bl.data()) / run.alpha[i];
      if (ratio < theta ||
          (smallestIndex && leave >= 0 && ratio == theta && run.perm[i] < run.perm[leave])) {
        theta = ratio;
        leave = i;
      }
    }
  }
  return leave;
}

// The exchange: new basic values, the entering and leaving variables trade places, and a
// rank-one update of the basis inverse with w = Binv * (new basic column), which is alpha.
void Exchange(SimplexRun& run, int enter, int leave, double theta) {
  const int mb = run.basic;
  for (int i = 0; i < mb; ++i) {
    run.xB[i] -= run.alpha[i] * theta;
    if (run.xB[i] < 0.0) run.xB[i] = 0.0;
  }
  run.xB[leave] = theta;
  std::swap(run.cP[leave], run.cP[enter]);
  std::swap(run.perm[leave], run.perm[enter]);
  run.t.SwapRows(leave, enter, 0);

  const double pivot = run.alpha[leave];
  const double* pivotRow = run.binv.GetRow(leave);
  for (int i = 0; i < mb; ++i) {
    if (i == leave) continue;
    const double f = -run.alpha[i] / pivot;
    double* row = run.binv.GetRow(i);
    for (int k = 0; k < mb; ++k) row[k] += f * pivotRow[k];
  }
  double* leaveRow = run.binv.GetRow(leave);
  for (int k = 0; k < mb; ++k) leaveRow[k] /= pivot;
}

}  // namespace

// --- Simplex --------------------------------------------------------------------------------

unsigned char OrvoMatrix::SimplexMaximisation(OrvoVector& x, const OrvoVector& obj,
                                              const OrvoVector& b, double limit,
                                              double tolerance) const {
  if (_m > _n) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::MatrixSimplex);
    return false;
  }
  SimplexRun run(*this, b, tolerance);
  int r = 0;
  if (!BasisFromStartPoint(run, x, r)) return false;
  CompleteBasis(run, r);
  SetUpRevisedSimplex(run, x, obj);

  const int mb = run.basic;
  const int n = _n;
  const int smallestIndexFrom =
      std::max(kSimplexExchangesMinimum, kSimplexExchangesPerVariable * n);
  for (int exchange = 0;; ++exchange) {
    if (mb >= n) break;
    if (exchange >= 2 * smallestIndexFrom) return false;
    const bool smallestIndex = exchange >= smallestIndexFrom;
    const int enter = EnteringVariable(run, smallestIndex);
    if (enter < 0) break;
    if (mb < 1) return false;
    double theta = 0.0;
    const int leave = LeavingVariable(run, enter, smallestIndex, theta);
    if (leave < 0) return false;  // unbounded
    Exchange(run, enter, leave, theta);
    if (Dot(mb, run.xB.data(), run.cP.data()) > limit) break;
  }

  for (int j = 0; j < n; ++j) x[j] = 0.0;
  for (int i = 0; i < mb; ++i) x[run.perm[i]] = run.xB[i];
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
