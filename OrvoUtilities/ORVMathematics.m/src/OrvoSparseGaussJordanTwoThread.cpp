// The two-thread sparse Gauss-Jordan solve: the calling thread runs each pivot search (as two
// interleaved row shares) and shares each round of deferred eliminations (chunks of the rows)
// with one worker in lock step (OrvoSparseGaussJordanLockStep.cpp). In an elimination the two
// threads catch up disjoint rows and both read the pivot rows of the deferred steps, which
// nobody writes meanwhile.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

#include "OrvoSparseMatrix.h"
#include "OrvoThread.h"
#include "ORVMathematics.m/src/OrvoGaussJordanScaling.h"
#include "ORVMathematics.m/src/OrvoSparseGaussJordanInternal.h"
#include "OrvoTraceEventsInternal.h"
#include "Platform/OrvoPlatform.h"

using namespace OrvoInternal::SparseGaussJordan;

namespace {

// Which share a record is: the worker's thread object has id 0, the calling thread's id 1.
inline bool IsWorkerShare(const REFThreadData& data) {
  return data.thread && data.thread->GetId() == 0;
}

// One share of a two-thread search (ParallelFindPivot).
// prepare(i) runs before row i is read.
template <class Prepare>
int SearchShare(const double* values, const unsigned char* flags, int m, int n,
                const RowBlocks* blocks, REFThreadData& data, Prepare&& prepare) {
  const double goodEnough = GoodEnough();
  const bool newLevel = data.level >= kLevelGate;
  const int offset = IsWorkerShare(data) ? 0 : 1;
  const int cr = *data.row;
  const int cc = *data.col;
  const int s = cr + offset;
  if (s >= m) {
    data.pivotValue = 0.0;
    return 0;
  }
  data.pivotRow = s;
  data.pivotCol = cc;
  prepare(s);
  double best = std::fabs(values[static_cast<std::size_t>(s) * n + cc]);
  for (int i = s; i < m; i += 2) {
    prepare(i);
    // Rows cr + 2p (worker) and cr + 2p + 1 (calling thread) make up one pair.
    const int pair = (i - offset) / 2 + 1;
    const double* v = values + static_cast<std::size_t>(i) * n;
    const unsigned char* f = flags + static_cast<std::size_t>(i) * n;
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
    const bool stop = ForEachRun(blocks ? blocks->Row(i) : nullptr, cc, n, [&](int j, int end) {
      for (; j + 4 <= end; j += 4) {
        if (!AnyOfFour(f + j) || SumOfFour(v + j) <= best) continue;
        for (int q = j; q < j + 4; ++q)
          if (consider(q)) return true;
      }
      for (; j < end; ++j)
        if (consider(j)) return true;
      return false;
    });
    if (stop) {
      data.pivotValue = best;
      g_TwoThreadSolve.counter.fetch_add(pair);
      return 0;
    }
    if (best > goodEnough) {
      data.pivotValue = best;
      return 0;
    }
    // The other share found a good-enough pivot in this pair or earlier: nothing here wins.
    const std::int32_t found = g_TwoThreadSolve.counter.load();
    if (found != 0 && found <= pair) break;
  }
  data.pivotValue = best;
  return 0;
}

// Eliminates column cc with the pivot row cr from the rows from .. to - 1 that have a flag there,
// after exchanging columns cc and pc in each of them except in rows cr and pr (the calling
// thread has done those). Every row sees the exchange before anything else of the step.
void EliminateRows(double* values, unsigned char* flags, int n, RowBlocks& blocks,
                   const PivotRowPlan& plan, int from, int to, int cr, int cc, int pr, int pc,
                   double* rhs) {
  for (int i = from; i < to; ++i) {
    if (i == cr) continue;
    if (i != pr) SwapColumnsInRow(values, flags, n, blocks, i, cc, pc);
    const std::size_t k = static_cast<std::size_t>(i) * n + cc;
    if (!blocks.MayHold(i, cc) || !flags[k]) continue;
    const double f = values[k];
    values[k] = 0.0;
    flags[k] = 0;
    SubtractRow(values, flags, n, blocks, plan, i, cr, cc, f);
    if (rhs) rhs[i] -= f * rhs[cr];
  }
}

// Names of the phase events (trace-events detail PHASES).
constexpr char kTraceCategory[] = "GaussJordan";
constexpr char kTraceSearch[] = "pivot search";
constexpr char kTraceElimination[] = "elimination";

// The pivot of a two-thread search from the two shares' findings. When a search stopped at a
// good-enough element (goodEnoughFound): the calling thread's if it is one and the worker's is
// not one above it, else the worker's. Otherwise the larger, a tie going to the upper row.
const REFThreadData& ChooseSharedPivot(bool goodEnoughFound, const REFThreadData& mine,
                                       const REFThreadData& other, double goodEnough) {
  if (goodEnoughFound) {
    if (mine.pivotValue > goodEnough)
      return other.pivotValue > goodEnough && other.pivotRow < mine.pivotRow ? other : mine;
    return other;
  }
  if (other.pivotValue > mine.pivotValue) return other;
  if (mine.pivotValue > other.pivotValue) return mine;
  return other.pivotRow < mine.pivotRow ? other : mine;
}

// The pivot steps of a two-thread solve on the calling thread, once the worker runs: each
// search runs both shares here, each round of deferred eliminations is a phase of chunks that
// both threads take. Ends with the quit phase.
class TwoThreadPivotSteps {
 public:
  TwoThreadPivotSteps(OrvoSparseMatrix& a, unsigned char* flags, RowBlocks& blocks,
                      DeferredSteps& steps, double* w, std::vector<int>& perm,
                      REFThreadData* records)
      : m_a(a),
        m_flags(flags),
        m_blocks(blocks),
        m_steps(steps),
        m_w(w),
        m_perm(perm),
        m_mine(records[1]),
        m_other(records[0]),
        m_chunks(EliminationChunks(a.GetNbOfRow())) {}

  void Run(double tol) {
    TwoThreadSolveState& shared = g_TwoThreadSolve;
    const int m = m_a.GetNbOfRow();
    const int n = m_a.GetNbOfCol();
    const double goodEnough = GoodEnough();
    shared.currentRow = 0;
    shared.currentCol = 0;
    while (shared.currentRow < m) {
      if (shared.currentCol >= n || shared.currentCol >= m) break;
      const int cr = shared.currentRow;
      const int cc = shared.currentCol;

      // The search reads a row or a few: both shares here cost less than a handoff to the
      // worker.
      shared.counter.store(0);
      RunTask(kSearch, 0, 2);
      RunTask(kSearch, 1, 2);

      const REFThreadData& chosen =
          ChooseSharedPivot(shared.counter.load() != 0, m_mine, m_other, goodEnough);
      const int pr = chosen.pivotRow;
      const int pc = chosen.pivotCol;
      const double p = chosen.pivotValue;

      if (pc != cc) {
        std::swap(m_perm[cc], m_perm[pc]);
        m_steps.SwapColumns(cc, pc);
      }
      if (NoPivot(p, tol)) {
        CatchUpAll();
        m_a.ClearCol(cc, cr);
      } else {
        m_steps.CatchUp(cr);
        m_steps.CatchUp(pr);
        NormalisePivotRow(m_a, m_flags, m_blocks, m_w, cr, cc, pr);
        if (m_steps.Eliminate(cr, cc)) CatchUpAll();
        shared.currentRow = cr + 1;
      }
      shared.currentCol = cc + 1;
    }
    CatchUpAll();
    m_phases.Run(kQuit, 0);
  }

 private:
  // The deferred steps taken by all rows: the tasks take the other rows, then the calling
  // thread the pivot rows.
  void CatchUpAll() {
    if (m_steps.Empty()) return;
    g_TwoThreadSolve.counter.store(1);
    m_phases.Run(kEliminate, static_cast<unsigned>(m_chunks));
    m_steps.CatchUpPivotRows();
  }

  OrvoSparseMatrix& m_a;
  unsigned char* m_flags;
  RowBlocks& m_blocks;
  DeferredSteps& m_steps;
  double* m_w;
  std::vector<int>& m_perm;
  REFThreadData& m_mine;
  const REFThreadData& m_other;
  const int m_chunks;
  PhaseRunner m_phases;
};

}  // namespace

namespace OrvoInternal::SparseGaussJordan {

// A search task is one share (the worker's rows or the calling thread's; the solve runs both on
// the calling thread), an elimination task one chunk of rows.
void RunTask(unsigned kind, unsigned task, unsigned count) {
  TwoThreadSolveState& shared = g_TwoThreadSolve;
  REFThreadData& share = shared.records[kind == kSearch ? task : 0];
  // With the trace-events detail PHASES each task is an event on the thread that ran it, so a
  // timeline shows where either thread waits; otherwise this is one test.
  const OrvoInternal::TracePhase trace(kind == kSearch ? kTraceSearch : kTraceElimination,
                                       kTraceCategory, *share.row);
  OrvoSparseMatrix& a = *share.matrix;
  if (kind == kSearch) {
    share.pivotRow = *share.row;
    share.pivotCol = *share.col;
    DeferredSteps* steps = shared.steps;
    SearchShare(a.GetBuffer(), shared.flags, a.GetNbOfRow(), a.GetNbOfCol(), shared.blocks, share,
                [steps](int i) { steps->CatchUp(i); });
    return;
  }
  const long long m = a.GetNbOfRow();
  shared.steps->CatchUpOthers(static_cast<int>(m * task / count),
                              static_cast<int>(m * (task + 1) / count));
}

}  // namespace OrvoInternal::SparseGaussJordan

int OrvoSparseMatrix::ParallelFindPivot(REFThreadData& data) const {
  return SearchShare(GetBuffer(), _flags, _m, _n, g_TwoThreadSolve.blocks, data, [](int) {});
}

// One share of an elimination: the worker's record takes rows 0 .. half - 1, the calling
// thread's the rest. (The solve itself cuts the rows into chunks that either thread takes, see
// RunTask.)
int OrvoSparseMatrix::ParallelSubtractRows(REFThreadData& data) {
  RowBlocks& blocks = *g_TwoThreadSolve.blocks;
  const int half = (_m + 1) / 2;
  const bool worker = IsWorkerShare(data);
  PivotRowPlan plan(_n);
  plan.Build(_flags, blocks, _n, *data.row, *data.col + 1);
  EliminateRows(GetBuffer(), _flags, _n, blocks, plan, worker ? 0 : half, worker ? half : _m,
                *data.row, *data.col, *data.row, *data.col, data.rhs);
  return 0;
}

void OrvoSparseMatrix::ParallelSolveGaussJordan(unsigned int level, const double* b, double* x,
                                                OrvoMatrix* kernel, double tol) {
  if (_m <= 0 || _n <= 0) return;
  OrvoInternal::GaussJordanEntry(*this, true, level, b, x, kernel, tol);
}

void OrvoInternal::SparseGaussJordanElimination::TwoThread(OrvoSparseMatrix& a, unsigned int level,
                                                           const double* b, double* x,
                                                           OrvoMatrix* kernel, double tol) {
  // Above the good-enough threshold a skipped column may be followed by a pivot right of the
  // diagonal, which only the serial form places correctly.
  if (tol > GoodEnough()) {
    Serial(a, level, b, x, kernel, tol);
    return;
  }
  TwoThreadSolveState& shared = g_TwoThreadSolve;
  bool expected = false;
  if (!shared.busy.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
    Serial(a, level, b, x, kernel, tol);
    return;
  }
  struct Release {
    ~Release() { g_TwoThreadSolve.busy.store(false, std::memory_order_release); }
  } release;

  const int m = a._m, n = a._n;
  unsigned char* flags = a._flags;
  std::vector<double> work;
  if (b) work.assign(b, b + m);
  double* w = b ? work.data() : nullptr;
  std::vector<int> perm(n);
  std::iota(perm.begin(), perm.end(), 0);

  OrvoThread threads[2] = {OrvoThread(0), OrvoThread(1)};
  REFThreadData records[2];
  for (int t = 0; t < 2; ++t) {
    records[t] = REFThreadData{level, &a, &threads[t], -1, &shared.currentRow, &shared.currentCol,
                               0,     0,  w,           0.0};
    threads[t].SetThreadData(&records[t]);
    threads[t].SetThreadFunction(&WorkerEntry);
  }
  OrvoInternal::PlatformEvent go;
  OrvoInternal::PlatformEvent done;
  RowBlocks blocks;
  blocks.Build(a.GetBuffer(), flags, m, n);
  DeferredSteps steps(a, flags, blocks, w);
  const PublishedSolve published(go, done, blocks, steps, flags, records);

  OrvoThread* worker[1] = {&threads[0]};
  void* handles[1] = {nullptr};
  if (OrvoThreadManager::ParallelRun(worker, 1, handles) != 0) return;
  TwoThreadPivotSteps(a, flags, blocks, steps, w, perm, records).Run(tol);
  OrvoThreadManager::WaitHandles(handles, 1);
  OrvoThreadManager::CloseHandles(handles, 1);

  int rank = 0;
  while (rank < n && rank < m && flags[rank * n + rank]) ++rank;
  BuildResults(a, rank, perm, w, x, kernel);
}
