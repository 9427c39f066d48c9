// OrvoSparseLU: checks, the power-of-two scaling around the factorisation, statuses and
// messages. The factorisation itself is in OrvoSparseLUFactor.cpp and its neighbours.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>

#include "OrvoAssert.h"
#include "OrvoAssertSites.h"
#include "OrvoMatrix.h"
#include "OrvoSparseLU.h"
#include "ORVMathematics.m/src/OrvoSparseCompressedMatrixImpl.h"
#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

using OrvoInternal::SparsePattern;

namespace {

// Default for `pivotThreshold`. `SetPivotThreshold` accepts any value in (0, 1], and
// `FactorScaled` passes the value on unchanged as `parameters.pivotThreshold`.
constexpr double kDefaultPivotThreshold = 0.25;
// Well above the rounding of an elimination on entries of unit size (about 1e-15 per step and
// entry), well below the size of a real entry after scaling (1 .. 2).
constexpr double kDefaultRankTolerance = 1e-11;
// Message of a fresh `Impl`, kept until `Factor` first reaches `FactorScaled` or a check writes
// another message.
constexpr char kNotFactored[] = "no factorisation: Factor has not succeeded";
// From this many columns on, AUTOMATIC takes the nested-dissection order: measured on assembly
// Jacobians, it fills less than the Markowitz search from about 5 000 columns on (a third of
// the factor entries at 38 400 columns) and more below.
constexpr int kDissectionFrom = 4096;

// True for an empty vector. `Factor` and `Refactor` call it before `Scale`, because the largest
// magnitude of a row holding an infinity or NaN would give `UnitExponent` no usable exponent.
bool AllFinite(const std::vector<double>& values) {
  for (const double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// The binary exponent e that brings largest into [1, 2) as largest x 2^e (0 for 0).
int UnitExponent(double largest) {
  // Zero needs its own case: `frexp(0)` yields e = 0, so the formula below would return 1. An
  // all-zero row or column must instead keep exponent 0.
  if (largest == 0.0) return 0;
  int e = 0;
  // `frexp` splits largest into a mantissa in [0.5, 1) times 2^e, so largest x 2^(1 - e) is twice
  // the mantissa, which lies in [1, 2). For example, 12 = 0.75 x 2^4 gives -3, and 12 x 2^-3 =
  // 1.5; 1 = 0.5 x 2^1 gives 0.
  std::frexp(largest, &e);
  return 1 - e;
}

}  // namespace

// Data only: member functions of a class nested in an exported one would be exported too.
struct OrvoSparseLU::Impl {
  double pivotThreshold = kDefaultPivotThreshold;
  double rankTolerance = kDefaultRankTolerance;
  OrvoSparseOrdering ordering = OrvoSparseOrdering_AUTOMATIC;
  OrvoInternal::SparseLUFactors f;
  // These exponents are rebuilt on every `Factor` and `Refactor`.
  std::vector<int> rowExp, colExp;  // the factored matrix is a(i, j) x 2^(rowExp[i] + colExp[j])
  // Copied from the pattern only by `Factor`. `Refactor` compares a new matrix's start and index
  // against these to refuse a changed pattern.
  std::vector<int> start, index;    // the factored pattern
  // Besides the checks, `Solve` refines each solution against this scaled matrix.
  SparsePattern scaled;             // kept for a refactorisation's checks
  bool factored = false;
  // Set by `FactorScaled` and read back through `RefactorFellBack`. `Fail` leaves it unchanged.
  bool fellBack = false;
  OrvoSparseStatus status = OrvoSparseStatus_NOT_FACTORED;
  std::string message = kNotFactored;
};

namespace {

using Impl = OrvoSparseLU::Impl;

// Changes only the message, never the status or the factors. A rejected setting therefore leaves
// `GetStatus` as it was, while `GetMessage` shows the rejection.
OrvoSparseStatus Say(Impl& impl, OrvoSparseStatus s, std::string text) {
  impl.message = std::move(text);
  return s;
}

// Discards the factors and marks the object unfactored. After this, `Solve`, `Kernel` and
// `RedundancyOf` return NOT_FACTORED, and `Refactor` asks for `Factor`.
OrvoSparseStatus Fail(Impl& impl, OrvoSparseStatus s, std::string text) {
  impl.f.Clear();
  impl.factored = false;
  impl.status = s;
  return Say(impl, s, std::move(text));
}

std::string Summary(const Impl& impl) {
  const OrvoInternal::SparseLUFactors& f = impl.f;
  return "rank " + std::to_string(f.rank) + " of " + std::to_string(f.m) + " x " +
         std::to_string(f.n) + ", " + std::to_string(f.Entries()) + " factor entries";
}

// Powers of two for the rows, then the columns, that bring each one's largest magnitude into
// [1, 2); impl.scaled is a scaled so (exact, but for entries that underflow).
void Scale(Impl& impl, const SparsePattern& a) {
  impl.rowExp.assign(a.m, 0);
  impl.colExp.assign(a.n, 0);
  // The pattern is stored by columns, so `index` holds row numbers. One pass over all entries
  // gives each row's largest magnitude.
  std::vector<double> largest(a.m, 0.0);
  for (std::size_t t = 0; t < a.index.size(); ++t)
    largest[a.index[t]] = std::max(largest[a.index[t]], std::fabs(a.value[t]));
  for (int i = 0; i < a.m; ++i) impl.rowExp[i] = UnitExponent(largest[i]);
  // Copies the whole pattern, then overwrites its values column by column below.
  impl.scaled = a;
  for (int j = 0; j < a.n; ++j) {
    double column = 0.0;
    for (int t = a.start[j]; t < a.start[j + 1]; ++t)
      column = std::max(column, std::fabs(std::ldexp(a.value[t], impl.rowExp[a.index[t]])));
    impl.colExp[j] = UnitExponent(column);
    for (int t = a.start[j]; t < a.start[j + 1]; ++t)
      impl.scaled.value[t] = std::ldexp(a.value[t], impl.rowExp[a.index[t]] + impl.colExp[j]);
  }
}

OrvoSparseStatus FactorScaled(Impl& impl, bool refactor) {
  OrvoInternal::SparseLUParameters parameters;
  parameters.pivotThreshold = impl.pivotThreshold;
  parameters.dropTolerance = impl.rankTolerance;
  // AUTOMATIC chooses dissection from `kDissectionFrom` columns on. With n = 4096 it is taken,
  // with n = 4095 it is not. DISSECTION always takes it, whatever the size.
  parameters.dissection =
      impl.ordering == OrvoSparseOrdering_DISSECTION ||
      (impl.ordering == OrvoSparseOrdering_AUTOMATIC && impl.scaled.n >= kDissectionFrom);
  // Reset here, so a `Factor` that follows a fallen-back `Refactor` reports no fallback.
  impl.fellBack = false;
  int stopped = -1;
  if (refactor) {
    OrvoInternal::SparsePattern remaining;
    // A negative result means the old pivot sequence served to the end. Otherwise `stopped` is the
    // step at which it failed, and `remaining` holds what is left to factor from that step on.
    stopped = OrvoInternal::RefactorSparseLU(impl.scaled, parameters, impl.f, remaining);
    impl.fellBack = stopped >= 0;
    if (impl.fellBack)
      OrvoInternal::ContinueSparseLU(impl.scaled, remaining, stopped, parameters, impl.f);
  } else {
    OrvoInternal::FactorSparseLU(impl.scaled, parameters, impl.f);
  }
  // The status is OK even after a fallback. Only `RefactorFellBack` and the message tell the two
  // cases apart.
  impl.factored = true;
  impl.status = OrvoSparseStatus_OK;
  if (!impl.fellBack) return Say(impl, OrvoSparseStatus_OK, Summary(impl));
  return Say(impl, OrvoSparseStatus_OK,
             "refactorisation found a pivot too small or an entry no longer zero at step " +
                 std::to_string(stopped) +
                 ": the steps before it kept, pivots searched afresh "
                 "from there, " +
                 Summary(impl));
}

}  // namespace

// The `Impl` is created with default settings, unfactored, with status NOT_FACTORED.
OrvoSparseLU::OrvoSparseLU() : m_impl(new Impl) {}
OrvoSparseLU::~OrvoSparseLU() {
  delete m_impl;
}

OrvoSparseStatus OrvoSparseLU::SetPivotThreshold(double threshold) {
  // Written as a negation so that NaN, which fails every comparison, is rejected too. `Say`, not
  // `Fail`, is used: an existing factorisation survives a bad setting.
  if (!(threshold > 0.0 && threshold <= 1.0))
    return Say(*m_impl, OrvoSparseStatus_BAD_PARAMETER, "the pivot threshold must lie in (0, 1]");
  m_impl->pivotThreshold = threshold;
  return OrvoSparseStatus_OK;
}

OrvoSparseStatus OrvoSparseLU::SetRankTolerance(double tolerance) {
  // Both ends are excluded here, unlike the pivot threshold. The value reaches the factorisation
  // as `dropTolerance`.
  if (!(tolerance > 0.0 && tolerance < 1.0))
    return Say(*m_impl, OrvoSparseStatus_BAD_PARAMETER, "the rank tolerance must lie in (0, 1)");
  m_impl->rankTolerance = tolerance;
  return OrvoSparseStatus_OK;
}

OrvoSparseStatus OrvoSparseLU::SetOrdering(OrvoSparseOrdering ordering) {
  // Accepts exactly the values from AUTOMATIC to DISSECTION inclusive, by their numeric order.
  if (ordering < OrvoSparseOrdering_AUTOMATIC || ordering > OrvoSparseOrdering_DISSECTION)
    return Say(*m_impl, OrvoSparseStatus_BAD_PARAMETER, "unknown ordering");
  m_impl->ordering = ordering;
  return OrvoSparseStatus_OK;
}

OrvoSparseOrdering OrvoSparseLU::GetOrdering() const {
  return m_impl->ordering;
}

double OrvoSparseLU::GetPivotThreshold() const {
  return m_impl->pivotThreshold;
}
double OrvoSparseLU::GetRankTolerance() const {
  return m_impl->rankTolerance;
}

OrvoSparseStatus OrvoSparseLU::Factor(const OrvoSparseCompressedMatrix& a) {
  Impl& impl = *m_impl;
  const SparsePattern& p = a.m_impl->pattern;
  // Every failure in `Factor` goes through `Fail`, so a previous factorisation is lost even when
  // the new matrix is simply empty.
  if (p.m <= 0 || p.n <= 0)
    return Fail(impl, OrvoSparseStatus_BAD_SIZE, "the matrix is empty (0 rows or columns)");
  if (!AllFinite(p.value)) {
    ORVO_PRECONDITION_FAILED("sparse LU: A finite");
    return Fail(impl, OrvoSparseStatus_NOT_FINITE, "NaN or infinity in the matrix");
  }
  try {
    Scale(impl, p);
    // Stored before factoring. If `FactorScaled` then throws, `factored` stays false, so
    // `Refactor` still refuses this pattern.
    impl.start = p.start;
    impl.index = p.index;
    return FactorScaled(impl, false);
  } catch (const std::bad_alloc&) {
    // Releases the scaled copy so that the memory it held is given back. `rowExp` and `colExp` are
    // left as they are.
    impl.scaled = SparsePattern();
    return Fail(impl, OrvoSparseStatus_OUT_OF_MEMORY, "out of memory: nothing was kept");
  }
}

OrvoSparseStatus OrvoSparseLU::Refactor(const OrvoSparseCompressedMatrix& a) {
  Impl& impl = *m_impl;
  const SparsePattern& p = a.m_impl->pattern;
  // `Say`, not `Fail`: nothing is factored, so the status stays NOT_FACTORED.
  if (!impl.factored)
    return Say(impl, OrvoSparseStatus_NOT_FACTORED, "no factorisation to refactor: call Factor");
  // Dimensions, column starts and row indices must match exactly; only the values may change. A
  // mismatch also discards the old factors.
  if (p.m != impl.f.m || p.n != impl.f.n || p.start != impl.start || p.index != impl.index)
    return Fail(impl, OrvoSparseStatus_PATTERN_CHANGED,
                "the pattern differs from the factored one: call Factor");
  if (!AllFinite(p.value)) {
    ORVO_PRECONDITION_FAILED("sparse LU: A finite");
    return Fail(impl, OrvoSparseStatus_NOT_FINITE, "NaN or infinity in the matrix");
  }
  try {
    // The exponents are computed afresh from the new values, so they may differ from those of the
    // original `Factor`.
    Scale(impl, p);
    return FactorScaled(impl, true);
  } catch (const std::bad_alloc&) {
    impl.scaled = SparsePattern();
    return Fail(impl, OrvoSparseStatus_OUT_OF_MEMORY, "out of memory: nothing was kept");
  }
}

// Returns 1 or 0 for the last call that reached `FactorScaled`.
unsigned char OrvoSparseLU::RefactorFellBack() const {
  return m_impl->fellBack;
}

int OrvoSparseLU::GetNbOfRow() const {
  return m_impl->f.m;
}
int OrvoSparseLU::GetNbOfCol() const {
  return m_impl->f.n;
}
int OrvoSparseLU::GetRank() const {
  return m_impl->f.rank;
}
int OrvoSparseLU::GetNbOfRedundantRows() const {
  return static_cast<int>(m_impl->f.redundantRows.size());
}
// The pointers from here on point into the factors' vectors. The next `Factor`, `Refactor` or
// failure may move or clear them.
const int* OrvoSparseLU::GetRedundantRows() const {
  return m_impl->f.redundantRows.data();
}
int OrvoSparseLU::GetNbOfFreeColumns() const {
  return static_cast<int>(m_impl->f.freeCols.size());
}
const int* OrvoSparseLU::GetFreeColumns() const {
  return m_impl->f.freeCols.data();
}
const int* OrvoSparseLU::GetPivotRows() const {
  return m_impl->f.pivotRow.data();
}
const int* OrvoSparseLU::GetPivotColumns() const {
  return m_impl->f.pivotCol.data();
}
long long OrvoSparseLU::GetNbOfFactorEntries() const {
  return m_impl->f.Entries();
}
OrvoSparseStatus OrvoSparseLU::GetStatus() const {
  return m_impl->status;
}
const char* OrvoSparseLU::GetMessage() const {
  return m_impl->message.c_str();
}

// --- Solves -------------------------------------------------------------------------------------

OrvoSparseStatus OrvoSparseLU::Solve(const double* b, double* x, double* residuals) const {
  return Solve(1, b, x, residuals);
}

// `b` holds `count` blocks of m values, `x` holds blocks of n, and `residuals` holds blocks of one
// value per redundant row. A problem with one right-hand side sets that block to NaN while the
// others are still solved.
OrvoSparseStatus OrvoSparseLU::Solve(int count, const double* b, double* x,
                                     double* residuals) const {
  const Impl& impl = *m_impl;
  const OrvoInternal::SparseLUFactors& f = impl.f;
  const int redundant = static_cast<int>(f.redundantRows.size());
  const double nan = std::nan("");
  auto fillNaN = [&](int k) {
    if (x) std::fill(x + static_cast<std::size_t>(k) * f.n, x + (k + 1) * std::size_t(f.n), nan);
    if (residuals)
      std::fill(residuals + static_cast<std::size_t>(k) * redundant,
                residuals + (k + 1) * std::size_t(redundant), nan);
  };
  // A `count` of 0 accepts null pointers and does nothing. The message is not touched, as this
  // method is const.
  if (count < 0 || (count > 0 && (!b || !x))) return OrvoSparseStatus_BAD_PARAMETER;
  if (!impl.factored) {
    if (x) {
      for (int k = 0; k < count; ++k) fillNaN(k);
    }
    return OrvoSparseStatus_NOT_FACTORED;
  }
  OrvoSparseStatus status = OrvoSparseStatus_OK;
  try {
    // Buffers are allocated once and reused for every right-hand side. `work` gets the 2m + n
    // doubles passed to `RefineOnce`.
    std::vector<double> bs(f.m), y(f.m), xs(f.n), work(2 * std::size_t(f.m) + f.n);
    for (int k = 0; k < count; ++k) {
      const double* bk = b + static_cast<std::size_t>(k) * f.m;
      bool finite = true;
      for (int i = 0; i < f.m; ++i) finite = finite && std::isfinite(bk[i]);
      if (!finite) {
        // Only the first problem reaches the precondition hook. `status` keeps the kind of the
        // most recent problem.
        if (status == OrvoSparseStatus_OK) ORVO_PRECONDITION_FAILED("sparse LU: b finite");
        status = OrvoSparseStatus_NOT_FINITE;
        fillNaN(k);
        continue;
      }
      // Since (R A C)(C^-1 x) = R b, the scaled system is solved with R b. The unknowns come out
      // as C^-1 x and are multiplied by C below.
      for (int i = 0; i < f.m; ++i) bs[i] = std::ldexp(bk[i], impl.rowExp[i]);
      // `y` is worked on in place, while `bs` stays the unchanged right-hand side that refinement
      // needs.
      y = bs;
      OrvoInternal::ForwardSubstitute(f, y.data());
      OrvoInternal::BackSubstitute(f, y.data(), xs.data());
      OrvoInternal::RefineOnce(impl.scaled, f, bs.data(), xs.data(), work.data());
      double* xk = x + static_cast<std::size_t>(k) * f.n;
      bool inRange = true;
      for (int j = 0; j < f.n; ++j) {
        xk[j] = std::ldexp(xs[j], impl.colExp[j]);
        inRange = inRange && std::isfinite(xk[j]);
      }
      for (int r = 0; r < redundant; ++r) {
        const int i = f.redundantRows[r];
        // After forward substitution, a redundant row's entry of `y` is brought back to that row's
        // original scale and reported as its residual.
        const double residual = std::ldexp(y[i], -impl.rowExp[i]);
        inRange = inRange && std::isfinite(residual);
        if (residuals) residuals[static_cast<std::size_t>(k) * redundant + r] = residual;
      }
      // Unscaling can overflow even when the scaled solution is finite. Such a block is replaced
      // entirely by NaN.
      if (!inRange) {
        if (status == OrvoSparseStatus_OK)
          ORVO_PRECONDITION_FAILED("sparse LU: x and the residuals within the double range");
        status = OrvoSparseStatus_OUT_OF_RANGE;
        fillNaN(k);
      }
    }
  } catch (const std::bad_alloc&) {
    // After a failed allocation every block is set to NaN, including those already solved.
    for (int k = 0; k < count; ++k) fillNaN(k);
    return OrvoSparseStatus_OUT_OF_MEMORY;
  }
  return status;
}

// --- Kernel and redundancy ----------------------------------------------------------------------

OrvoSparseStatus OrvoSparseLU::Kernel(OrvoSparseCompressedMatrix& kernel) const {
  const Impl& impl = *m_impl;
  const OrvoInternal::SparseLUFactors& f = impl.f;
  if (!impl.factored) return OrvoSparseStatus_NOT_FACTORED;
  try {
    OrvoInternal::UColumns columns;
    OrvoInternal::BuildUColumns(f, columns);
    const int frees = static_cast<int>(f.freeCols.size());
    std::vector<int> mark(f.n, -1);
    // With no free columns the buffer stays empty, and the loop below makes a kernel with n rows
    // and 0 columns.
    std::vector<double> work(
        frees > 0 ? static_cast<std::size_t>(f.n) * OrvoInternal::kKernelLanes : 0, 0.0);
    std::vector<std::vector<int>> index(OrvoInternal::kKernelLanes);
    std::vector<std::vector<double>> value(OrvoInternal::kKernelLanes);
    SparsePattern k;
    k.m = f.n;
    k.n = frees;
    k.start.assign(1, 0);
    // Free columns are processed `kKernelLanes` at a time, one output column per free column, in
    // the order of `freeCols`.
    for (int first = 0; first < frees; first += OrvoInternal::kKernelLanes) {
      const int count = std::min(OrvoInternal::kKernelLanes, frees - first);
      OrvoInternal::KernelBlock(f, columns, f.freeCols.data() + first, count, mark, work, index,
                                value);
      for (int lane = 0; lane < count; ++lane) {
        // Unscaled, with the free column kept at 1.
        const int free = f.freeCols[first + lane];
        for (std::size_t t = 0; t < index[lane].size(); ++t) {
          // The scaled kernel vector z solves (R A C) z = 0, so C z solves A x = 0. Dividing by
          // 2^colExp[free] keeps the free entry at its scaled value. For example, colExp[j] = 3
          // and colExp[free] = 1 multiply entry j by 4.
          const int shift = impl.colExp[index[lane][t]] - impl.colExp[free];
          k.value.push_back(shift == 0 ? value[lane][t] : std::ldexp(value[lane][t], shift));
        }
        k.index.insert(k.index.end(), index[lane].begin(), index[lane].end());
        k.start.push_back(static_cast<int>(k.index.size()));
      }
    }
    // The output is replaced only once everything is built, so a failed allocation leaves `kernel`
    // as it was.
    OrvoSparseCompressedMatrix::Impl& out = *kernel.m_impl;
    out.pattern = std::move(k);
    out.duplicates = out.zeros = 0;
    out.message.clear();
  } catch (const std::bad_alloc&) {
    return OrvoSparseStatus_OUT_OF_MEMORY;
  }
  return OrvoSparseStatus_OK;
}

OrvoSparseStatus OrvoSparseLU::Kernel(OrvoMatrix& kernel) const {
  OrvoSparseCompressedMatrix sparse;
  const OrvoSparseStatus status = Kernel(sparse);
  if (status != OrvoSparseStatus_OK) return status;
  const SparsePattern& k = sparse.m_impl->pattern;
  // The dense form is transposed: each row c holds one kernel vector with n entries.
  kernel.Resize(k.n, k.m);
  kernel.SetZero();
  for (int c = 0; c < k.n; ++c)
    for (int t = k.start[c]; t < k.start[c + 1]; ++t) kernel(c, k.index[t]) = k.value[t];
  return OrvoSparseStatus_OK;
}

OrvoSparseStatus OrvoSparseLU::RedundancyOf(int k, OrvoSparseCompressedMatrix& w) const {
  const Impl& impl = *m_impl;
  const OrvoInternal::SparseLUFactors& f = impl.f;
  if (!impl.factored) return OrvoSparseStatus_NOT_FACTORED;
  // `k` numbers the entries of `redundantRows`, not the rows of the matrix.
  if (k < 0 || k >= static_cast<int>(f.redundantRows.size())) return OrvoSparseStatus_BAD_INDEX;
  try {
    const int row = f.redundantRows[k];
    SparsePattern p;
    OrvoInternal::RedundantRowCombination(f, row, p.index, p.value);
    for (std::size_t t = 0; t < p.index.size(); ++t)
      p.value[t] = std::ldexp(p.value[t], impl.rowExp[p.index[t]] - impl.rowExp[row]);
    p.m = f.m;
    p.n = 1;
    // The result is a single sparse column with one weight per row of the matrix.
    p.start = {0, static_cast<int>(p.index.size())};
    OrvoSparseCompressedMatrix::Impl& out = *w.m_impl;
    out.pattern = std::move(p);
    out.duplicates = out.zeros = 0;
    out.message.clear();
  } catch (const std::bad_alloc&) {
    return OrvoSparseStatus_OUT_OF_MEMORY;
  }
  return OrvoSparseStatus_OK;
}
