// Gauss-Jordan elimination with full pivoting on OrvoSparseMatrix: the pivot search, the serial
// solver, and the two-thread solver in which the calling thread and one worker share each
// pivot search (interleaved rows) and each elimination (two halves of the rows) in lock step.
//
// Lock step: two manual-reset events (go, done) and one atomic counter. The calling thread
// alone changes the current row and column, the matrix outside the shares, and the counter
// before it sets go; the worker only reads them after go. In a search both threads only read;
// in an elimination they write disjoint rows and both read the pivot row, which nobody writes.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "OrvoConstants.h"
#include "OrvoGlobalParameters.h"
#include "OrvoSparseMatrix.h"
#include "OrvoThread.h"
#include "ORVMathematics.m/src/OrvoGaussJordanScaling.h"
#include "OrvoUtilities.m/src/OrvoConstantsInternal.h"
#include "Platform/OrvoPlatform.h"

namespace {

// From this ORV level on (level 704, hot-fix 0) a row-wise search no longer stops at the first
// good-enough element but finishes its row and keeps the largest element seen.
constexpr unsigned int kLevelGate = 0x02C00000u;

using OrvoInternal::PlatformEvent;
using REFThreadData = OrvoSparseMatrix::REFThreadData;

// Process-wide state of the two-thread solver (one such solve at a time, see busy).
int currentRow = 0;
int currentCol = 0;
// Found counter during a search (sum of the row-pair numbers where a share stopped at a
// good-enough pivot), command word during an elimination (0: nothing, else eliminate).
std::atomic<std::int32_t> counter{0};
std::atomic<PlatformEvent*> goEvent{nullptr};
std::atomic<PlatformEvent*> doneEvent{nullptr};
// Taken by the two-thread solve that runs; a second caller meanwhile solves serially.
std::atomic<bool> busy{false};

// A pivot whose magnitude exceeds this ends a search early.
inline double GoodEnough() {
  return OrvoInternal::SqrtOnePointZeroOne;
}

inline bool AnyOfFour(const unsigned char* f) {
  return (f[0] | f[1] | f[2] | f[3]) != 0;
}

inline double SumOfFour(const double* v) {
  return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]) + std::fabs(v[3]);
}

// Which share a record is: the worker's thread object has id 0, the calling thread's id 1.
inline bool IsWorkerShare(const REFThreadData& data) {
  return data.thread && data.thread->GetId() == 0;
}

unsigned int WorkerEntry(void* argument) {
  auto* data = static_cast<REFThreadData*>(argument);
  if (!data || !data->matrix) return 1;
  return static_cast<unsigned int>(data->matrix->SolveGaussJordanThread(*data));
}

// x and kernel from the reduced matrix: pivot variables perm[0 .. rank - 1] take the working
// right-hand side, free ones are 0; kernel row f - rank frees perm[f].
void BuildResults(const OrvoSparseMatrix& a, int rank, const std::vector<int>& perm,
                  const double* w, double* x, OrvoMatrix* kernel) {
  const int n = a.GetNbOfCol();
  if (x && w)
    for (int i = 0; i < rank; ++i) x[perm[i]] = w[i];
  if (kernel) {
    kernel->Resize(n - rank, n);
    kernel->SetZero();
  }
  for (int f = rank; f < n; ++f) {
    const int j = f - rank;
    if (x) x[perm[f]] = 0.0;
    if (kernel) {
      for (int i = 0; i < rank; ++i) kernel->Element(j, perm[i]) = -a.GetElement(i, f);
      kernel->Element(j, perm[f]) = 1.0;
    }
  }
}

// No usable pivot: below tol, or nothing at all (also keeps a tol <= 0 from dividing by 0).
inline bool NoPivot(double p, double tol) {
  return tol > p || p == 0.0;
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

  if (row >= _m) return 0.0;
  const bool newLevel = level >= kLevelGate;
  for (int i = row; i < _m; ++i) {
    const double* v = GetRow(i);
    const unsigned char* f = _flags + i * _n;
    // True when the search ends at element j.
    auto consider = [&](int j) {
      if (!f[j]) return false;
      const double a = std::fabs(v[j]);
      if (!(a > bar)) return false;
      take(i, j, a);
      return !newLevel && best > goodEnough;
    };
    int j = col;
    for (; j + 4 <= _n; j += 4) {
      // A group known zero, or whose magnitudes add up to no more than the bar, has no
      // candidate (a NaN sum proves nothing: its group is tested element by element).
      if (!AnyOfFour(f + j) || SumOfFour(v + j) <= bar) continue;
      for (int q = j; q < j + 4; ++q)
        if (consider(q)) return best;
    }
    for (; j < _n; ++j)
      if (consider(j)) return best;
    if (best > goodEnough) return best;
  }
  return best;
}

// --- Serial solve ---------------------------------------------------------------------------

void OrvoSparseMatrix::SolveGaussJordan(unsigned int level, const double* b, double* x,
                                        OrvoMatrix* kernel, double tol) {
  if (_m <= 0 || _n <= 0) return;
  if (OrvoInternal::GaussJordanEntry(*this, false, level, b, x, kernel, tol)) return;
  std::vector<double> work;
  if (b) work.assign(b, b + _m);
  double* w = b ? work.data() : nullptr;
  std::vector<int> perm(_n);
  std::iota(perm.begin(), perm.end(), 0);

  int k = 0;
  while (k < _m && k < _n) {
    int pr = k;
    int pc = k;
    const double p = FindPivot(level, k, k, pr, pc);
    if (pc != k) {
      std::swap(perm[k], perm[pc]);
      SwapCols(k, pc);
    }
    if (NoPivot(p, tol)) {
      ClearCol(k, k);
      break;
    }
    const double inv = 1.0 / GetElement(pr, k);
    if (pr != k) {
      SwapRows(k, pr, k);
      if (w) std::swap(w[k], w[pr]);
    }
    Element(k, k) = 1.0;
    _flags[k * _n + k] = 1;
    MultRow(k, inv, k + 1);
    if (w) w[k] *= inv;
    for (int i = 0; i < _m; ++i) {
      if (i == k || !_flags[i * _n + k]) continue;
      const double f = GetElement(i, k);
      Element(i, k) = 0.0;
      _flags[i * _n + k] = 0;
      SubtractRowByFactor(i, k, k, f);
      if (w) w[i] -= f * w[k];
    }
    ++k;
  }
  BuildResults(*this, k, perm, w, x, kernel);
}

// --- Two-thread solve -----------------------------------------------------------------------

int OrvoSparseMatrix::ParallelFindPivot(REFThreadData& data) const {
  const double goodEnough = GoodEnough();
  const bool newLevel = data.level >= kLevelGate;
  const int offset = IsWorkerShare(data) ? 0 : 1;
  const int cr = *data.row;
  const int cc = *data.col;
  const int s = cr + offset;
  if (s >= _m) {
    data.pivotValue = 0.0;
    return 0;
  }
  data.pivotRow = s;
  data.pivotCol = cc;
  double best = std::fabs(GetElement(s, cc));
  for (int i = s; i < _m; i += 2) {
    // Rows cr + 2p (worker) and cr + 2p + 1 (calling thread) make up one pair.
    const int pair = (i - offset) / 2 + 1;
    const double* v = GetRow(i);
    const unsigned char* f = _flags + i * _n;
    // True when the search ends at element j (strictly larger only, no margin).
    auto consider = [&](int j) {
      if (!f[j]) return false;
      const double a = std::fabs(v[j]);
      if (!(a > best)) return false;
      data.pivotRow = i;
      data.pivotCol = j;
      best = a;
      return !newLevel && best > goodEnough;
    };
    bool stop = false;
    int j = cc;
    for (; !stop && j + 4 <= _n; j += 4) {
      if (!AnyOfFour(f + j) || SumOfFour(v + j) <= best) continue;
      for (int q = j; !stop && q < j + 4; ++q) stop = consider(q);
    }
    for (; !stop && j < _n; ++j) stop = consider(j);
    if (stop) {
      data.pivotValue = best;
      counter.fetch_add(pair);
      return 0;
    }
    if (best > goodEnough) {
      data.pivotValue = best;
      return 0;
    }
    // The other share found a good-enough pivot in this pair or earlier: nothing here wins.
    const std::int32_t found = counter.load();
    if (found != 0 && found <= pair) break;
  }
  data.pivotValue = best;
  return 0;
}

int OrvoSparseMatrix::ParallelSubtractRows(REFThreadData& data) {
  const int half = (_m + 1) / 2;
  const bool worker = IsWorkerShare(data);
  const int from = worker ? 0 : half;
  const int to = worker ? half : _m;
  const int cr = *data.row;
  const int cc = *data.col;
  double* rhs = data.rhs;
  for (int i = from; i < to; ++i) {
    if (i == cr || !_flags[i * _n + cc]) continue;
    const double f = GetElement(i, cc);
    Element(i, cc) = 0.0;
    _flags[i * _n + cc] = 0;
    SubtractRowByFactor(i, cr, cc, f);
    if (rhs) rhs[i] -= f * rhs[cr];
  }
  return 0;
}

int OrvoSparseMatrix::SolveGaussJordanThread(REFThreadData& data) {
  if (OrvoThreadManager::GetThreadOrdinalId() != 0) return 1;
  PlatformEvent* go = goEvent.load();
  PlatformEvent* done = doneEvent.load();
  if (!go || !done || !data.row || !data.col) return 1;
  go->Wait();
  while (*data.row < _m) {
    if (*data.col >= _n || *data.col >= _m) break;
    go->Reset();
    data.pivotRow = *data.row;
    data.pivotCol = *data.col;
    ParallelFindPivot(data);
    done->Set();
    go->Wait();
    go->Reset();
    if (counter.load() != 0) ParallelSubtractRows(data);
    done->Set();
    go->Wait();
  }
  return 0;
}

void OrvoSparseMatrix::ParallelSolveGaussJordan(unsigned int level, const double* b, double* x,
                                                OrvoMatrix* kernel, double tol) {
  if (_m <= 0 || _n <= 0) return;
  if (OrvoInternal::GaussJordanEntry(*this, true, level, b, x, kernel, tol)) return;
  // Above the good-enough threshold a skipped column may be followed by a pivot right of the
  // diagonal, which only the serial form places correctly.
  if (tol > GoodEnough()) {
    SolveGaussJordan(level, b, x, kernel, tol);
    return;
  }
  bool expected = false;
  if (!busy.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
    SolveGaussJordan(level, b, x, kernel, tol);
    return;
  }
  struct Release {
    ~Release() { busy.store(false, std::memory_order_release); }
  } release;

  std::vector<double> work;
  if (b) work.assign(b, b + _m);
  double* w = b ? work.data() : nullptr;
  std::vector<int> perm(_n);
  std::iota(perm.begin(), perm.end(), 0);

  OrvoThread threads[2] = {OrvoThread(0), OrvoThread(1)};
  REFThreadData records[2];
  for (int t = 0; t < 2; ++t) {
    records[t] =
        REFThreadData{level, this, &threads[t], -1, &currentRow, &currentCol, 0, 0, w, 0.0};
    threads[t].SetThreadData(&records[t]);
    threads[t].SetThreadFunction(&WorkerEntry);
  }
  PlatformEvent go;
  PlatformEvent done;
  goEvent.store(&go);
  doneEvent.store(&done);
  struct ClearEvents {
    ~ClearEvents() {
      goEvent.store(nullptr);
      doneEvent.store(nullptr);
    }
  } clearEvents;

  OrvoThread* worker[1] = {&threads[0]};
  void* handles[1] = {nullptr};
  if (OrvoThreadManager::ParallelRun(worker, 1, handles) != 0) return;

  REFThreadData& mine = records[1];
  const REFThreadData& other = records[0];
  const double goodEnough = GoodEnough();
  currentRow = 0;
  currentCol = 0;
  while (currentRow < _m) {
    if (currentCol >= _n || currentCol >= _m) break;
    const int cr = currentRow;
    const int cc = currentCol;

    counter.store(0);
    go.Set();
    mine.pivotRow = cr;
    mine.pivotCol = cc;
    ParallelFindPivot(mine);
    done.Wait();
    done.Reset();

    const REFThreadData* chosen;
    if (counter.load() != 0) {
      if (mine.pivotValue > goodEnough)
        chosen = other.pivotValue > goodEnough && other.pivotRow < mine.pivotRow ? &other : &mine;
      else
        chosen = &other;
    } else if (other.pivotValue > mine.pivotValue) {
      chosen = &other;
    } else if (mine.pivotValue > other.pivotValue) {
      chosen = &mine;
    } else {
      chosen = other.pivotRow < mine.pivotRow ? &other : &mine;
    }
    const int pr = chosen->pivotRow;
    const int pc = chosen->pivotCol;
    const double p = chosen->pivotValue;

    if (pc != cc) {
      std::swap(perm[cc], perm[pc]);
      SwapCols(cc, pc);
    }
    if (NoPivot(p, tol)) {
      ClearCol(cc, cr);
      counter.store(0);
      go.Set();
      done.Wait();
      done.Reset();
    } else {
      const double inv = 1.0 / GetElement(pr, cc);
      if (pr != cr) {
        SwapRows(cr, pr, cc);
        if (w) std::swap(w[cr], w[pr]);
      }
      Element(cr, cc) = 1.0;
      _flags[cr * _n + cc] = 1;
      MultRow(cr, inv, cc + 1);
      if (w) w[cr] *= inv;
      counter.store(1);
      go.Set();
      ParallelSubtractRows(mine);
      done.Wait();
      done.Reset();
      currentRow = cr + 1;
    }
    currentCol = cc + 1;
  }
  go.Set();
  OrvoThreadManager::WaitHandles(handles, 1);
  OrvoThreadManager::CloseHandles(handles, 1);

  int rank = 0;
  while (rank < _n && rank < _m && _flags[rank * _n + rank]) ++rank;
  BuildResults(*this, rank, perm, w, x, kernel);
}
