// libFuzzer target for the sparse LU: triplets decoded from bytes (entries, duplicates, rows and
// columns that repeat others scaled, so that rank deficiency is common) go through
// SetFromTriplets, Factor, Solve, Kernel, RedundancyOf and Refactor; bad sizes, indices,
// parameters and values through the calls that must refuse them with the documented status.
// Any input must end without crash. On every factorisation that succeeds:
//   - pivot rows and redundant rows split the rows, pivot and free columns the columns;
//   - the kernel has n - rank vectors, vector k holds free column k at 1 and the other free
//     columns at 0, the dense kernel is the sparse one, and A maps each vector near zero;
//   - x keeps the free variables at 0 and solves the pivot rows; for b = A x0 (consistent) it
//     solves every row, and the residuals of the redundant rows are near zero; for any b, the
//     residual of a redundant row is w' b for its combination w from RedundancyOf (w at 1 on
//     the row, elsewhere only on pivot rows, w' A near zero);
//   - several right-hand sides at once give the bits of one at a time.
// "Near" is measured where the factorisation works: rows and columns scaled by powers of two
// so that each one's largest magnitude lies in [1, 2), as the header describes; there every
// check allows kBound times the size of the vectors involved, far above the rounding and the
// dropped entries of matrices up to kMaxSide (pivots at least a quarter of their row's and
// column's largest).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoSparseLU.h"

namespace {

using OrvoFuzz::Input;
using Values = std::vector<double>;

constexpr int kMaxSide = 12;
constexpr int kMaxOps = 80;
constexpr int kMaxEntries = 400;  // copies of rows and columns would otherwise double them
constexpr double kBound = 1e-6;
// Values in this range (or zero) keep products, sums and the solution far from overflow; only
// then are the numerical checks made (the structural ones always are).
constexpr double kModerateMin = 1e-6;
constexpr double kModerateMax = 1e6;
// Thresholds and tolerances the checks hold for (pivots at least a quarter of the largest).
constexpr double kThresholds[] = {0.25, 0.5, 1.0};
constexpr double kTolerances[] = {1e-11, 1e-9, 1e-13};

struct Triplets {
  int m = 0, n = 0;
  std::vector<int> rows, cols;
  Values values;
  void Add(int i, int j, double v) {
    rows.push_back(i);
    cols.push_back(j);
    values.push_back(v);
  }
  int Count() const { return static_cast<int>(values.size()); }
};

double Value(Input& in, bool wild) {
  if (wild) {
    static const double kWild[] = {NAN,    INFINITY, -INFINITY, DBL_MAX, 1e300, 1e-300,
                                   5e-324, DBL_MIN,  1e154,     -0.0,    1e-20, 1e20};
    const unsigned pick = in.Below(16);
    if (pick < 12) return kWild[pick];
    if (pick == 12) return in.Double();
  }
  static const double kPlain[] = {1.0, -1.0, 2.0, 0.5, 3.0, -7.0, 10.0, 1e-3, 1e3, 0.0};
  const unsigned pick = in.Below(14);
  if (pick < 10) return kPlain[pick];
  return (static_cast<double>(in.U16()) - 32768.0) / 64.0;  // -512 .. 512
}

// Entries, and rows or columns that add a multiple of another (an exact or near dependency).
Triplets Decode(Input& in, int m, int n, bool wild) {
  Triplets t;
  t.m = m;
  t.n = n;
  const int ops = static_cast<int>(in.Below(kMaxOps + 1));
  for (int op = 0; op < ops && !in.AtEnd(); ++op) {
    const unsigned kind = in.Below(10);
    if (kind < 8) {
      t.Add(in.Range(0, m - 1), in.Range(0, n - 1), Value(in, wild));
      continue;
    }
    const bool rows = kind == 8;
    const int from = rows ? in.Range(0, m - 1) : in.Range(0, n - 1);
    const int to = rows ? in.Range(0, m - 1) : in.Range(0, n - 1);
    const double factor = Value(in, false);
    const int count = t.Count();
    for (int k = 0; k < count && t.Count() < kMaxEntries; ++k) {
      if (rows && t.rows[k] == from) t.Add(to, t.cols[k], factor * t.values[k]);
      if (!rows && t.cols[k] == from) t.Add(t.rows[k], to, factor * t.values[k]);
    }
  }
  return t;
}

bool Moderate(const double* v, int count) {
  for (int k = 0; k < count; ++k) {
    const double a = std::fabs(v[k]);
    if (!(a == 0.0 || (a >= kModerateMin && a <= kModerateMax))) return false;
  }
  return true;
}

// Bit for bit (NaN equal to itself): several right-hand sides at once against one at a time.
bool SameBits(const double* a, const double* b, int count) {
  return count == 0 || std::memcmp(a, b, sizeof(double) * count) == 0;
}

bool AllNaN(const double* v, int count) {
  for (int k = 0; k < count; ++k)
    if (!std::isnan(v[k])) return false;
  return true;
}

// The binary exponent that brings largest into [1, 2) (0 for 0).
int UnitExponent(double largest) {
  if (largest == 0.0) return 0;
  int e = 0;
  std::frexp(largest, &e);
  return 1 - e;
}

// A, its power-of-two scaling and products measured in the scaled units.
struct Scaled {
  const OrvoSparseCompressedMatrix& a;
  int m, n;
  std::vector<int> rowExp, colExp;

  explicit Scaled(const OrvoSparseCompressedMatrix& matrix)
      : a(matrix), m(matrix.GetNbOfRow()), n(matrix.GetNbOfCol()), rowExp(m), colExp(n) {
    const int* start = a.GetColumnStarts();
    const int* index = a.GetRowIndices();
    const double* value = a.GetValues();
    Values largest(m, 0.0);
    for (int t = 0; t < start[n]; ++t)
      largest[index[t]] = std::fmax(largest[index[t]], std::fabs(value[t]));
    for (int i = 0; i < m; ++i) rowExp[i] = UnitExponent(largest[i]);
    for (int j = 0; j < n; ++j) {
      double column = 0.0;
      for (int t = start[j]; t < start[j + 1]; ++t)
        column = std::fmax(column, std::fabs(std::ldexp(value[t], rowExp[index[t]])));
      colExp[j] = UnitExponent(column);
    }
  }
  // x in scaled units: x_j 2^-colExp[j]; its largest magnitude.
  double XSize(const double* x) const {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s = std::max(s, std::fabs(std::ldexp(x[j], -colExp[j])));
    return s;
  }
  double BSize(const double* b) const {
    double s = 0.0;
    for (int i = 0; i < m; ++i) s = std::max(s, std::fabs(std::ldexp(b[i], rowExp[i])));
    return s;
  }
  // (A x - b)_i in scaled units (b null: A x), in long double.
  std::vector<long double> Residual(const double* x, const double* b) const {
    std::vector<long double> r(m, 0.0L);
    for (int j = 0; j < n; ++j)
      for (int t = a.GetColumnStarts()[j]; t < a.GetColumnStarts()[j + 1]; ++t)
        r[a.GetRowIndices()[t]] += static_cast<long double>(a.GetValues()[t]) * x[j];
    for (int i = 0; i < m; ++i) r[i] = std::ldexp(r[i] - (b ? b[i] : 0.0L), rowExp[i]);
    return r;
  }
};

struct Factored {
  const OrvoSparseCompressedMatrix& a;
  const OrvoSparseLU& lu;
  const Scaled& s;
  bool moderate;  // values moderate: numerical checks apply
};

// Pivots, redundant rows and free columns partition the rows and columns.
void CheckStructure(const Factored& f) {
  const OrvoSparseLU& lu = f.lu;
  const int m = f.s.m, n = f.s.n, rank = lu.GetRank();
  ORVO_FUZZ_CHECK(lu.GetNbOfRow() == m && lu.GetNbOfCol() == n);
  ORVO_FUZZ_CHECK(rank >= 0 && rank <= std::min(m, n));
  ORVO_FUZZ_CHECK(lu.GetNbOfRedundantRows() == m - rank);
  ORVO_FUZZ_CHECK(lu.GetNbOfFreeColumns() == n - rank);
  std::vector<int> rowSeen(m, 0), colSeen(n, 0);
  for (int k = 0; k < rank; ++k) {
    ORVO_FUZZ_CHECK(lu.GetPivotRows()[k] >= 0 && lu.GetPivotRows()[k] < m);
    ORVO_FUZZ_CHECK(lu.GetPivotColumns()[k] >= 0 && lu.GetPivotColumns()[k] < n);
    ++rowSeen[lu.GetPivotRows()[k]];
    ++colSeen[lu.GetPivotColumns()[k]];
  }
  for (int k = 0; k < m - rank; ++k) {
    const int i = lu.GetRedundantRows()[k];
    ORVO_FUZZ_CHECK(i >= 0 && i < m);
    ORVO_FUZZ_CHECK(k == 0 || lu.GetRedundantRows()[k - 1] < i);
    ++rowSeen[i];
  }
  for (int k = 0; k < n - rank; ++k) {
    const int j = lu.GetFreeColumns()[k];
    ORVO_FUZZ_CHECK(j >= 0 && j < n);
    ORVO_FUZZ_CHECK(k == 0 || lu.GetFreeColumns()[k - 1] < j);
    ++colSeen[j];
  }
  for (int i = 0; i < m; ++i) ORVO_FUZZ_CHECK(rowSeen[i] == 1);
  for (int j = 0; j < n; ++j) ORVO_FUZZ_CHECK(colSeen[j] == 1);
}

// The kernel: shape, the free-variable pattern, the dense form, A K near zero.
void CheckKernel(const Factored& f) {
  const OrvoSparseLU& lu = f.lu;
  const int n = f.s.n, frees = lu.GetNbOfFreeColumns();
  OrvoSparseCompressedMatrix k;
  ORVO_FUZZ_CHECK(lu.Kernel(k) == OrvoSparseStatus_OK);
  ORVO_FUZZ_CHECK(k.GetNbOfRow() == n && k.GetNbOfCol() == frees);
  OrvoMatrix dense, fromSparse;
  ORVO_FUZZ_CHECK(lu.Kernel(dense) == OrvoSparseStatus_OK);
  ORVO_FUZZ_CHECK(dense.GetNbOfRow() == frees && dense.GetNbOfCol() == n);
  k.GetDense(fromSparse);
  for (int c = 0; c < frees; ++c) {
    Values v(n);
    for (int j = 0; j < n; ++j) {
      v[j] = fromSparse(j, c);
      ORVO_FUZZ_CHECK(dense(c, j) == v[j]);
    }
    for (int l = 0; l < frees; ++l)
      ORVO_FUZZ_CHECK(v[lu.GetFreeColumns()[l]] == (l == c ? 1.0 : 0.0));
    if (!f.moderate) continue;
    const double size = f.s.XSize(v.data());
    for (const long double r : f.s.Residual(v.data(), nullptr))
      ORVO_FUZZ_CHECK(std::fabs(r) <= kBound * size);
  }
}

// For each redundant row: w at 1 there, elsewhere only on pivot rows, w' A near zero; returns
// the combinations (dense, m values each) in scaled units w_i 2^(rowExp[row] - rowExp[i]).
std::vector<Values> CheckRedundancy(const Factored& f) {
  const OrvoSparseLU& lu = f.lu;
  const Scaled& s = f.s;
  std::vector<char> pivot(s.m, 0);
  for (int k = 0; k < lu.GetRank(); ++k) pivot[lu.GetPivotRows()[k]] = 1;
  std::vector<Values> out;
  for (int k = 0; k < lu.GetNbOfRedundantRows(); ++k) {
    const int row = lu.GetRedundantRows()[k];
    OrvoSparseCompressedMatrix w;
    ORVO_FUZZ_CHECK(lu.RedundancyOf(k, w) == OrvoSparseStatus_OK);
    ORVO_FUZZ_CHECK(w.GetNbOfRow() == s.m && w.GetNbOfCol() == 1);
    Values dense(s.m, 0.0), scaled(s.m, 0.0);
    for (int t = 0; t < w.GetNbOfNonZeros(); ++t) {
      const int i = w.GetRowIndices()[t];
      ORVO_FUZZ_CHECK(i == row || pivot[i]);
      dense[i] = w.GetValues()[t];
      scaled[i] = std::ldexp(dense[i], s.rowExp[row] - s.rowExp[i]);
    }
    ORVO_FUZZ_CHECK(dense[row] == 1.0);
    if (f.moderate) {
      double size = 0.0;
      for (const double v : scaled) size += std::fabs(v);
      for (int j = 0; j < s.n; ++j) {
        long double sum = 0.0L;
        for (int t = f.a.GetColumnStarts()[j]; t < f.a.GetColumnStarts()[j + 1]; ++t)
          sum += static_cast<long double>(dense[f.a.GetRowIndices()[t]]) * f.a.GetValues()[t];
        ORVO_FUZZ_CHECK(std::fabs(std::ldexp(sum, s.rowExp[row] + s.colExp[j])) <= kBound * size);
      }
    }
    out.push_back(std::move(scaled));
  }
  OrvoSparseCompressedMatrix w;
  ORVO_FUZZ_CHECK(lu.RedundancyOf(-1, w) == OrvoSparseStatus_BAD_INDEX);
  ORVO_FUZZ_CHECK(lu.RedundancyOf(lu.GetNbOfRedundantRows(), w) == OrvoSparseStatus_BAD_INDEX);
  return out;
}

// One right-hand side: free variables at 0, pivot rows solved, each redundant row's residual
// w' b; b = A x0 (x0 given): every row solved and the residuals near zero.
void CheckSolve(const Factored& f, const std::vector<Values>& combinations, const Values& b,
                const double* x0) {
  const OrvoSparseLU& lu = f.lu;
  const Scaled& s = f.s;
  const int redundant = lu.GetNbOfRedundantRows();
  Values x(s.n, -1.0), residuals(redundant + 1, -1.0);
  const OrvoSparseStatus status = lu.Solve(b.data(), x.data(), residuals.data());
  ORVO_FUZZ_CHECK(residuals[redundant] == -1.0);  // nothing written past the end
  // A b far beyond the scale of a tiny row leaves the range: said so, never infinities.
  ORVO_FUZZ_CHECK(status == OrvoSparseStatus_OK || status == OrvoSparseStatus_OUT_OF_RANGE);
  for (const double v : x)
    ORVO_FUZZ_CHECK(status == OrvoSparseStatus_OK ? std::isfinite(v) : std::isnan(v));
  if (status != OrvoSparseStatus_OK) return;
  for (int k = 0; k < lu.GetNbOfFreeColumns(); ++k)
    ORVO_FUZZ_CHECK(x[lu.GetFreeColumns()[k]] == 0.0);
  if (!f.moderate) return;
  const double size = s.XSize(x.data()) + s.BSize(b.data()) + (x0 ? s.XSize(x0) : 0.0);
  const std::vector<long double> r = s.Residual(x.data(), b.data());
  for (int k = 0; k < lu.GetRank(); ++k)
    ORVO_FUZZ_CHECK(std::fabs(r[lu.GetPivotRows()[k]]) <= kBound * size);
  for (int k = 0; k < redundant; ++k) {
    const int row = lu.GetRedundantRows()[k];
    long double wb = 0.0L;
    double wSize = 0.0;
    for (int i = 0; i < s.m; ++i) {
      wb += static_cast<long double>(combinations[k][i]) * std::ldexp(b[i], s.rowExp[i]);
      wSize += std::fabs(combinations[k][i]);
    }
    const double scaledResidual = std::ldexp(residuals[k], s.rowExp[row]);
    ORVO_FUZZ_CHECK(std::fabs(scaledResidual - wb) <= kBound * wSize * size);
    if (!x0) continue;
    ORVO_FUZZ_CHECK(std::fabs(scaledResidual) <= kBound * wSize * size);
    ORVO_FUZZ_CHECK(std::fabs(r[row]) <= kBound * wSize * size);
  }
}

// Consistent and arbitrary right-hand sides, one at a time and both at once.
void CheckSolves(const Factored& f, const std::vector<Values>& combinations, Input& in) {
  const Scaled& s = f.s;
  Values x0(s.n), b(2 * static_cast<std::size_t>(s.m));
  for (double& v : x0) v = in.Range(-3, 3);
  f.a.Multiply(x0.data(), b.data());
  for (int i = 0; i < s.m; ++i) b[s.m + i] = Value(in, false);
  if (!std::all_of(b.begin(), b.end(), [](double v) { return std::isfinite(v); })) return;
  CheckSolve(f, combinations, Values(b.begin(), b.begin() + s.m), x0.data());
  CheckSolve(f, combinations, Values(b.begin() + s.m, b.end()), nullptr);
  const int redundant = f.lu.GetNbOfRedundantRows();
  Values both(2 * static_cast<std::size_t>(s.n)), one(s.n);
  Values bothResiduals(2 * static_cast<std::size_t>(redundant) + 1), oneResiduals(redundant + 1);
  const OrvoSparseStatus bothStatus = f.lu.Solve(2, b.data(), both.data(), bothResiduals.data());
  ORVO_FUZZ_CHECK(bothStatus == OrvoSparseStatus_OK || bothStatus == OrvoSparseStatus_OUT_OF_RANGE);
  for (int k = 0; k < 2; ++k) {
    const OrvoSparseStatus oneStatus =
        f.lu.Solve(b.data() + k * s.m, one.data(), oneResiduals.data());
    ORVO_FUZZ_CHECK(oneStatus == OrvoSparseStatus_OK || bothStatus != OrvoSparseStatus_OK);
    ORVO_FUZZ_CHECK(SameBits(one.data(), both.data() + k * s.n, s.n));
    ORVO_FUZZ_CHECK(SameBits(oneResiduals.data(), bothResiduals.data() + k * redundant, redundant));
  }
}

void CheckFactored(const OrvoSparseCompressedMatrix& a, const OrvoSparseLU& lu, Input& in) {
  const Scaled s(a);
  const Factored f{a, lu, s, Moderate(a.GetValues(), a.GetNbOfNonZeros())};
  CheckStructure(f);
  CheckKernel(f);
  const std::vector<Values> combinations = CheckRedundancy(f);
  CheckSolves(f, combinations, in);
}

// A failed or missing factorisation: the documented status, x all NaN.
void CheckNotFactored(const OrvoSparseLU& lu, int m, int n) {
  const int rows = std::max(m, 1), cols = std::max(n, 1);
  Values b(rows, 1.0), x(cols, 0.0);
  ORVO_FUZZ_CHECK(lu.Solve(b.data(), x.data(), nullptr) == OrvoSparseStatus_NOT_FACTORED);
  OrvoSparseCompressedMatrix k;
  ORVO_FUZZ_CHECK(lu.Kernel(k) == OrvoSparseStatus_NOT_FACTORED);
  ORVO_FUZZ_CHECK(lu.RedundancyOf(0, k) == OrvoSparseStatus_NOT_FACTORED);
}

// Refactor: new values of the same pattern factor (afresh or along the old pivots) and pass the
// same checks; another pattern is refused and leaves no factorisation.
void CheckRefactor(OrvoSparseCompressedMatrix& a, OrvoSparseLU& lu, Input& in) {
  double* values = a.GetValues();
  for (int t = 0; t < a.GetNbOfNonZeros(); ++t)
    if (in.Bool()) values[t] = Value(in, false);
  ORVO_FUZZ_CHECK(lu.Refactor(a) == OrvoSparseStatus_OK);
  CheckFactored(a, lu, in);
  if (a.GetNbOfNonZeros() == 0 || in.Bool()) return;
  // The same sizes with one entry fewer: another pattern.
  std::vector<int> rows(a.GetRowIndices() + 1, a.GetRowIndices() + a.GetNbOfNonZeros());
  std::vector<int> cols;
  for (int j = 0; j < a.GetNbOfCol(); ++j)
    for (int t = a.GetColumnStarts()[j]; t < a.GetColumnStarts()[j + 1]; ++t) cols.push_back(j);
  cols.erase(cols.begin());
  const Values rest(a.GetValues() + 1, a.GetValues() + a.GetNbOfNonZeros());
  OrvoSparseCompressedMatrix other;
  ORVO_FUZZ_CHECK(other.SetFromTriplets(a.GetNbOfRow(), a.GetNbOfCol(),
                                        static_cast<int>(rest.size()), rows.data(), cols.data(),
                                        rest.data()) == OrvoSparseStatus_OK);
  ORVO_FUZZ_CHECK(lu.Refactor(other) == OrvoSparseStatus_PATTERN_CHANGED);
  CheckNotFactored(lu, a.GetNbOfRow(), a.GetNbOfCol());
}

// Bad sizes, indices and parameters: the documented status and an empty matrix.
void CheckBadCalls(Input& in) {
  const int m = static_cast<int>(static_cast<std::int8_t>(in.Byte())) % (kMaxSide + 2);
  const int n = static_cast<int>(static_cast<std::int8_t>(in.Byte())) % (kMaxSide + 2);
  const int row = static_cast<std::int8_t>(in.Byte()), col = static_cast<std::int8_t>(in.Byte());
  const double value = 1.0;
  OrvoSparseCompressedMatrix a;
  const OrvoSparseStatus s = a.SetFromTriplets(m, n, 1, &row, &col, &value);
  if (m <= 0 || n <= 0)
    ORVO_FUZZ_CHECK(s == OrvoSparseStatus_BAD_SIZE);
  else if (row < 0 || row >= m || col < 0 || col >= n)
    ORVO_FUZZ_CHECK(s == OrvoSparseStatus_BAD_INDEX);
  else
    ORVO_FUZZ_CHECK(s == OrvoSparseStatus_OK);
  if (s != OrvoSparseStatus_OK) {
    ORVO_FUZZ_CHECK(a.GetNbOfRow() == 0 && a.GetNbOfCol() == 0 && a.GetNbOfNonZeros() == 0);
    ORVO_FUZZ_CHECK(*a.GetMessage() != '\0');
  }
  ORVO_FUZZ_CHECK(a.SetFromTriplets(std::max(m, 1), std::max(n, 1), 1, nullptr, nullptr, nullptr) ==
                  OrvoSparseStatus_BAD_PARAMETER);
  OrvoSparseLU lu;
  ORVO_FUZZ_CHECK(lu.Factor(a) == OrvoSparseStatus_BAD_SIZE);
  CheckNotFactored(lu, m, n);
  const double parameter = Value(in, true);
  const OrvoSparseStatus threshold = lu.SetPivotThreshold(parameter);
  ORVO_FUZZ_CHECK((threshold == OrvoSparseStatus_OK) == (parameter > 0.0 && parameter <= 1.0));
  ORVO_FUZZ_CHECK(lu.GetPivotThreshold() == (threshold == OrvoSparseStatus_OK ? parameter : 0.25));
  const OrvoSparseStatus tolerance = lu.SetRankTolerance(parameter);
  ORVO_FUZZ_CHECK((tolerance == OrvoSparseStatus_OK) == (parameter > 0.0 && parameter < 1.0));
  // Column starts that descend.
  const int starts[3] = {0, 1, 0};
  const int index[1] = {0};
  ORVO_FUZZ_CHECK(a.SetFromColumns(1, 2, starts, index, &value) == OrvoSparseStatus_BAD_INDEX);
}

// Non-finite values in A or b: NaN x and the documented status.
void CheckNotFinite(const OrvoSparseCompressedMatrix& a, OrvoSparseLU& lu, Input& in) {
  const OrvoSparseStatus s = lu.Factor(a);
  const bool finite = std::all_of(a.GetValues(), a.GetValues() + a.GetNbOfNonZeros(),
                                  [](double v) { return std::isfinite(v); });
  if (!finite) {
    ORVO_FUZZ_CHECK(s == OrvoSparseStatus_NOT_FINITE);
    CheckNotFactored(lu, a.GetNbOfRow(), a.GetNbOfCol());
    return;
  }
  ORVO_FUZZ_CHECK(s == OrvoSparseStatus_OK);
  Values b(a.GetNbOfRow(), 1.0), x(a.GetNbOfCol(), 0.0);
  b[in.Below(static_cast<unsigned>(b.size()))] = in.Bool() ? NAN : -INFINITY;
  ORVO_FUZZ_CHECK(lu.Solve(b.data(), x.data(), nullptr) == OrvoSparseStatus_NOT_FINITE);
  ORVO_FUZZ_CHECK(AllNaN(x.data(), a.GetNbOfCol()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // NaN and infinity are reported through the assertion handler: silently here.
  GetGlobalParameters().SetAssertMode(OrvoAssertMode_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const unsigned mode = in.Byte();
  if (mode % 16 == 15) {
    CheckBadCalls(in);
    return 0;
  }
  const int m = in.Range(1, kMaxSide), n = in.Range(1, kMaxSide);
  const bool wild = mode & 0x10;
  const Triplets t = Decode(in, m, n, wild);
  OrvoSparseCompressedMatrix a;
  ORVO_FUZZ_CHECK(a.SetFromTriplets(m, n, t.Count(), t.rows.data(), t.cols.data(),
                                    t.values.data()) == OrvoSparseStatus_OK);
  ORVO_FUZZ_CHECK(a.GetNbOfNonZeros() + a.GetNbOfDuplicates() == t.Count());
  OrvoSparseLU lu;
  ORVO_FUZZ_CHECK(lu.SetPivotThreshold(kThresholds[in.Below(std::size(kThresholds))]) ==
                  OrvoSparseStatus_OK);
  ORVO_FUZZ_CHECK(lu.SetRankTolerance(kTolerances[in.Below(std::size(kTolerances))]) ==
                  OrvoSparseStatus_OK);
  if (mode & 0x20) {
    CheckNotFinite(a, lu, in);
    return 0;
  }
  const OrvoSparseStatus s = lu.Factor(a);
  const bool finite = std::all_of(a.GetValues(), a.GetValues() + a.GetNbOfNonZeros(),
                                  [](double v) { return std::isfinite(v); });
  ORVO_FUZZ_CHECK(s == (finite ? OrvoSparseStatus_OK : OrvoSparseStatus_NOT_FINITE));
  if (s != OrvoSparseStatus_OK) {
    CheckNotFactored(lu, m, n);
    return 0;
  }
  CheckFactored(a, lu, in);
  if (mode & 0x40) CheckRefactor(a, lu, in);
  return 0;
}
