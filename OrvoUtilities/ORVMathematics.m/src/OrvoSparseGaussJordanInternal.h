// What the sources of the sparse Gauss-Jordan solvers share (not installed). The solve is split
// by step, one source each:
//
//   OrvoSparseGaussJordanRowKernels.cpp     pivot-row plans and the row operations of a step
//   OrvoSparseGaussJordanDeferredSteps.cpp  eliminations deferred over up to eight pivot steps
//   OrvoSparseGaussJordanLockStep.cpp       phases and tasks of the two-thread solve, its worker
//                                           loop and its process-wide state
//   OrvoSparseGaussJordanSerial.cpp         FindPivot, the serial solve, the results
//   OrvoSparseGaussJordanTwoThread.cpp      the two shares of a search, the two-thread solve
//
// Both solvers defer the eliminations of up to eight pivot steps (DeferredSteps) and let each
// row take them in one visit.
//
// Skip structure: besides the flags, the solvers keep per row one bit per block of 16 columns
// (RowBlocks), so that their row walks visit only the blocks that may hold a flag instead of
// every group of four of a wide row. It only decides where to look: every element sees the
// same operations, in the same order, as in the plain walks.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrvoSparseMatrix.h"

namespace OrvoInternal {

class PlatformEvent;

namespace SparseGaussJordan {

using REFThreadData = OrvoSparseMatrix::REFThreadData;

// From this ORV level on (level 704, hot-fix 0) a row-wise search no longer stops at the first
// good-enough element but finishes its row and keeps the largest element seen.
constexpr unsigned int kLevelGate = 0x02C00000u;

// A pivot whose magnitude exceeds this ends a search early (OrvoSparseGaussJordanSerial.cpp).
double GoodEnough();

// No usable pivot: below tol, or nothing at all (also keeps a tol <= 0 from dividing by 0).
inline bool NoPivot(double p, double tol) {
  return tol > p || p == 0.0;
}

inline bool AnyOfFour(const unsigned char* f) {
  return (f[0] | f[1] | f[2] | f[3]) != 0;
}

inline double SumOfFour(const double* v) {
  return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]) + std::fabs(v[3]);
}

inline bool NonZeroBits(double v) {
  return std::bit_cast<std::uint64_t>(v) != 0;
}

// --- Skip structure ---------------------------------------------------------------------------

constexpr int kBlockShift = 4;  // blocks of 16 columns
constexpr int kBlock = 1 << kBlockShift;
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

// Per row, one bit per block of columns: a clear bit promises that the block's flags are all 0
// and its values all +0.0 (so that an exchange there would change no bit), a set bit promises
// nothing. Built when a solve starts and kept a superset as fill-in arrives (the public row
// operations do not know it, so it lives only during a solve).
class RowBlocks {
 public:
  void Build(const double* values, const unsigned char* flags, int m, int n) {
    m_words = ((n - 1) >> kBlockShift >> 6) + 1;
    m_bits.assign(static_cast<std::size_t>(m) * m_words, 0);
    for (int i = 0; i < m; ++i) Rescan(values, flags, n, i, 0);
  }
  // Recomputes the bits of a row from the block that holds column from on.
  void Rescan(const double* values, const unsigned char* flags, int n, int i, int from) {
    const double* v = values + static_cast<std::size_t>(i) * n;
    const unsigned char* f = flags + static_cast<std::size_t>(i) * n;
    std::uint64_t* row = Row(i);
    for (int b = from >> kBlockShift, begin = b << kBlockShift; begin < n; begin += kBlock, ++b) {
      const int end = std::min(n, begin + kBlock);
      std::uint64_t any = 0;
      for (int j = begin; j < end; ++j) any |= f[j] | std::bit_cast<std::uint64_t>(v[j]);
      const std::uint64_t bit = std::uint64_t{1} << (b & 63);
      row[b >> 6] = any ? row[b >> 6] | bit : row[b >> 6] & ~bit;
    }
  }
  // Rescan of rows i1 and i2 after an exchange of their columns from `from` on: a block clear
  // in both rows holds only unflagged +0.0 on both sides, so it stays clear in both.
  void RescanPair(const double* values, const unsigned char* flags, int n, int i1, int i2,
                  int from) {
    std::uint64_t* r1 = Row(i1);
    std::uint64_t* r2 = Row(i2);
    for (int b = from >> kBlockShift, begin = b << kBlockShift; begin < n; begin += kBlock, ++b) {
      const std::uint64_t bit = std::uint64_t{1} << (b & 63);
      if (!((r1[b >> 6] | r2[b >> 6]) & bit)) continue;
      const int end = std::min(n, begin + kBlock);
      for (const int i : {i1, i2}) {
        const double* v = values + static_cast<std::size_t>(i) * n;
        const unsigned char* f = flags + static_cast<std::size_t>(i) * n;
        std::uint64_t any = 0;
        for (int j = begin; j < end; ++j) any |= f[j] | std::bit_cast<std::uint64_t>(v[j]);
        std::uint64_t& word = Row(i)[b >> 6];
        word = any ? word | bit : word & ~bit;
      }
    }
  }
  const std::uint64_t* Row(int i) const {
    return m_bits.data() + static_cast<std::size_t>(i) * m_words;
  }
  std::uint64_t* Row(int i) { return m_bits.data() + static_cast<std::size_t>(i) * m_words; }
  bool MayHold(int i, int col) const {
    const int b = col >> kBlockShift;
    return (Row(i)[b >> 6] >> (b & 63)) & 1;
  }
  void Mark(int i, int col) {
    const int b = col >> kBlockShift;
    Row(i)[b >> 6] |= std::uint64_t{1} << (b & 63);
  }
  int Words() const { return m_words; }
  // Whether row i may hold a flag in a block whose bit is set in mask (Words() words).
  bool Meets(int i, const std::uint64_t* mask) const {
    const std::uint64_t* row = Row(i);
    std::uint64_t any = 0;
    for (int w = 0; w < m_words; ++w) any |= row[w] & mask[w];
    return any != 0;
  }
  // Row target gains the blocks of row source from column from on.
  void Merge(int target, int source, int from) {
    const int b = from >> kBlockShift;
    std::uint64_t* t = Row(target);
    const std::uint64_t* s = Row(source);
    t[b >> 6] |= s[b >> 6] & (kAllBits << (b & 63));
    for (int w = (b >> 6) + 1; w < m_words; ++w) t[w] |= s[w];
  }

 private:
  int m_words = 1;
  std::vector<std::uint64_t> m_bits;
};

// Calls visit(begin, end) for each run of adjacent blocks of a row that may hold a flag, clipped
// to columns from .. n - 1, in column order; stops as soon as visit returns true and then
// returns true. Without bits the whole range is one run.
template <class Visit>
bool ForEachRun(const std::uint64_t* bits, int from, int n, Visit&& visit) {
  if (from >= n) return false;
  if (!bits) return visit(from, n);
  const int first = from >> kBlockShift;
  const int lastWord = (n - 1) >> kBlockShift >> 6;
  for (int w = first >> 6; w <= lastWord; ++w) {
    std::uint64_t word = bits[w];
    if (w == first >> 6) word &= kAllBits << (first & 63);
    while (word) {
      const int low = std::countr_zero(word);
      const int run = std::countr_one(word >> low);
      const int begin = std::max(from, (w * 64 + low) << kBlockShift);
      const int end = std::min(n, (w * 64 + low + run) << kBlockShift);
      if (begin < end && visit(begin, end)) return true;
      word = low + run >= 64 ? 0 : word & (kAllBits << (low + run));
    }
  }
  return false;
}

// --- Pivot-row plans and row kernels (OrvoSparseGaussJordanRowKernels.cpp) -------------------

// The pivot row of an elimination step, described once for all the rows it is subtracted from:
// segments of flagged columns (gaps of up to kMaxGap unflagged columns inside a segment), each
// cut into groups of four columns with a lane mask per group (all ones where the pivot row has a
// flag) and a tail of up to three columns. A group computes t - f * s in every lane and keeps
// the old bits of t where the mask is 0, so every flagged column sees the same multiplication
// and subtraction as one at a time and every other column keeps its exact bits (the groups at
// the start of a segment whose columns are all flagged need no mask). A group never
// reaches past the row's end (a tail there is done column by column) nor into the next segment
// (gaps between segments are wider than three columns).
constexpr int kMaxGap = 12;
static_assert(kMaxGap >= 3, "a group may reach three columns past its segment");

class PivotRowPlan {
 public:
  struct Segment {
    int begin;      // first flagged column
    int fullEnd;    // groups of four from begin up to here have the pivot row's flags all 1
    int groupsEnd;  // groups of four from begin up to here
    int end;        // then column by column (flag tested) up to here
    // The target's flags gain the pivot row's up to here: rounded up to whole words of flags
    // within the row (where the pivot row's flags are 0 or another segment's, to be gained
    // anyway).
    int flagsEnd;
  };

  // Room for any row of n columns, so that no step allocates.
  explicit PivotRowPlan(int n) {
    m_segments.reserve(static_cast<std::size_t>(n / (kMaxGap + 1) + 1));
    m_masks.reserve(static_cast<std::size_t>(n + 3));
  }

  // The flagged columns from .. n - 1 of row `row`, within the row's blocks.
  void Build(const unsigned char* flags, const RowBlocks& blocks, int n, int row, int from);
  const std::vector<Segment>& Segments() const { return m_segments; }
  const std::int64_t* Masks() const { return m_masks.data(); }

 private:
  void Close(const unsigned char* sf, int n, int begin, int last);

  std::vector<Segment> m_segments;
  std::vector<std::int64_t> m_masks;
};

// t -= factor * s over the plan's columns of one row, tf gaining the pivot row's flags sf.
using PlanApplier = void (*)(const PivotRowPlan& plan, double* t, unsigned char* tf,
                             const double* s, const unsigned char* sf, double factor);

// The kernel of a width (OrvoSimd.h): 1 everywhere, 2 and 4 where the build has them (null
// otherwise; 4 also needs AVX at run time). Every width gives the same bits.
PlanApplier PlanApplierOfWidth(int width);
// The kernel of Simd::KernelWidth().
PlanApplier ChoosePlanApplier();

// SubtractRowByFactor with the pivot row `source` described by plan; the target gains the
// source's blocks.
inline void SubtractRow(double* values, unsigned char* flags, int n, RowBlocks& blocks,
                        const PivotRowPlan& plan, int target, int source, int col, double factor) {
  const std::size_t t = static_cast<std::size_t>(target) * n;
  const std::size_t s = static_cast<std::size_t>(source) * n;
  static const PlanApplier apply = ChoosePlanApplier();
  apply(plan, values + t, flags + t, values + s, flags + s, factor);
  blocks.Merge(target, source, col + 1);
}

// SwapCols on one row, skipped where both columns lie in clear blocks (+0.0 and flag 0 on both
// sides), telling the skip structure where flags and values arrive.
void SwapColumnsInRow(double* values, unsigned char* flags, int n, RowBlocks& blocks, int i, int c1,
                      int c2);

// Makes the pivot at (pr, col) the 1 at (row, col): brings row pr up to row, divides it by the
// pivot and does the same to the right-hand side w (when given).
void NormalisePivotRow(OrvoSparseMatrix& a, unsigned char* flags, RowBlocks& blocks, double* w,
                       int row, int col, int pr);

// --- Deferred eliminations (OrvoSparseGaussJordanDeferredSteps.cpp) ---------------------------

// The eliminations of a solve, deferred over up to kDeferredSteps pivot steps so that each row
// takes all of them (and the column exchanges between them) in one visit while its columns are
// in the cache, instead of every step walking all rows. Each row catches up with the recorded
// events in their order, so every element sees the same operations in the same order as when
// each step eliminates at once. A row is caught up before anything reads it: the pivot search
// catches up the rows it reads, the pivot step its two rows. A pivot row of a recorded step
// keeps its values until every other row has taken that step, so when all catch up the other
// rows go first and the pivot rows follow in the order of their steps. Catching up a row
// writes only that row (and its right-hand side entry) and reads the pivot rows of the
// recorded steps, so two threads may catch up different rows at the same time.
constexpr int kDeferredSteps = 8;

class DeferredSteps {
 public:
  DeferredSteps(OrvoSparseMatrix& a, unsigned char* flags, RowBlocks& blocks, double* w);

  // Columns c1 and c2 are exchanged in every row.
  void SwapColumns(int c1, int c2) {
    m_events.push_back({c1, c2, -1});
    Touch(c1);
    Touch(c2);
  }
  // Row `row` (caught up and normalised, the row after the pivot rows recorded so far)
  // eliminates column col from every other row. Returns true when the steps are full.
  bool Eliminate(int row, int col) {
    if (m_steps == 0) m_firstPivot = row;
    m_plans[m_steps].Build(m_flags, m_blocks, m_n, row, col + 1);
    m_events.push_back({row, col, m_steps});
    Touch(col);
    return ++m_steps == kDeferredSteps;
  }
  bool Empty() const { return m_events.empty(); }

  // Row i takes the events it has not taken yet. Inline where nothing is to be done (every
  // row that a search reads comes here).
  void CatchUp(int i) {
    const int end = static_cast<int>(m_events.size());
    // A row clear in every column an event reads or exchanges is left as it is by all of them.
    if (m_caughtUp[i] == end || !m_blocks.Meets(i, m_touched.data())) {
      m_caughtUp[i] = end;
      return;
    }
    TakeEvents(i, end);
  }
  // Every row takes every recorded event: the other rows first, then the pivot rows of the
  // recorded steps (rows firstPivot .. firstPivot + steps - 1) in order.
  void CatchUpAll() {
    CatchUpOthers(0, m_m);
    CatchUpPivotRows();
  }
  // The rows from .. to - 1 that are not pivot rows of the recorded steps.
  void CatchUpOthers(int from, int to) {
    const int pivotsEnd = m_steps ? m_firstPivot + m_steps : 0;
    for (int i = from; i < to; ++i)
      if (i < m_firstPivot || i >= pivotsEnd) CatchUp(i);
  }
  // After all other rows: the pivot rows, and the record starts afresh.
  void CatchUpPivotRows();

 private:
  struct Event {
    int c1, c2;  // columns exchanged, or the pivot row and column
    int step;    // -1 for an exchange, else the plan of the step
  };

  void Touch(int col) {
    const int b = col >> kBlockShift;
    m_touched[b >> 6] |= std::uint64_t{1} << (b & 63);
  }
  // Row i takes the events from m_caughtUp[i] to end.
  void TakeEvents(int i, int end);

  double* m_values;
  unsigned char* m_flags;
  RowBlocks& m_blocks;
  double* m_w;
  int m_m, m_n;
  std::vector<int> m_caughtUp;           // per row, the events it has taken
  std::vector<std::uint64_t> m_touched;  // blocks of the columns the events read or exchange
  std::vector<Event> m_events;
  std::vector<PivotRowPlan> m_plans;
  int m_steps = 0;  // recorded eliminations
  int m_firstPivot = 0;
};

// --- Results (OrvoSparseGaussJordanSerial.cpp) ------------------------------------------------

// x and kernel from the reduced matrix: pivot variables perm[0 .. rank - 1] take the working
// right-hand side, free ones are 0; kernel row f - rank frees perm[f].
void BuildResults(const OrvoSparseMatrix& a, int rank, const std::vector<int>& perm,
                  const double* w, double* x, OrvoMatrix* kernel);

// --- Lock step of the two-thread solve (OrvoSparseGaussJordanLockStep.cpp) --------------------

// What a phase's tasks do: one share of a pivot search each, or one chunk of rows catching up
// with the deferred steps; the quit phase ends the worker's loop.
enum TaskKind : unsigned { kSearch = 1, kEliminate = 2, kQuit = 3 };

// One thread's way to sleep: the other side sets the event only when `sleeping` says so.
struct Sleeper {
  std::atomic<bool> sleeping{false};
  PlatformEvent* event = nullptr;
};

// The process-wide state of the two-thread solve: this one object, g_TwoThreadSolve (defined
// in OrvoSparseGaussJordanLockStep.cpp), and nothing else at namespace scope. One such solve
// runs at a time (busy); the calling thread alone changes the current row and column and
// publishes the solve's pieces, before the worker reads them.
struct TwoThreadSolveState {
  // The process-wide current pivot row and column; each share's record points to them.
  int currentRow = 0;
  int currentCol = 0;
  // The process-wide counter: found counter during a search (sum of the row-pair numbers where
  // a share stopped at a good-enough pivot), command word during an elimination (0: nothing,
  // else eliminate).
  std::atomic<std::int32_t> counter{0};
  // The phase being run: phase number, kind, end of the tasks left, first task left (see
  // TasksWord). On lines of their own: the waiting thread reads each of them in a loop.
  alignas(64) std::atomic<std::uint64_t> tasks{0};
  alignas(64) std::atomic<int> finished{0};  // tasks of the current phase done
  int taskCount = 0;                         // tasks of the current phase
  Sleeper workerSleep;
  Sleeper callerSleep;
  // Published before the worker starts, withdrawn after it has ended (PublishedSolve): the
  // skip structure, the flags, the deferred steps that the tasks catch rows up with, and both
  // shares' records.
  RowBlocks* blocks = nullptr;
  unsigned char* flags = nullptr;
  DeferredSteps* steps = nullptr;
  REFThreadData* records = nullptr;
  // Taken by the two-thread solve that runs; a second caller meanwhile solves serially.
  std::atomic<bool> busy{false};
};
extern TwoThreadSolveState g_TwoThreadSolve;

// The shared state of one two-thread solve: published before the worker starts, withdrawn when
// this goes out of scope, after the worker has ended.
class PublishedSolve {
 public:
  PublishedSolve(PlatformEvent& go, PlatformEvent& done, RowBlocks& blocks, DeferredSteps& steps,
                 unsigned char* flags, REFThreadData* records);
  ~PublishedSolve();
  PublishedSolve(const PublishedSolve&) = delete;
  PublishedSolve& operator=(const PublishedSolve&) = delete;
};

// The calling thread's side of the phases of a two-thread solve.
class PhaseRunner {
 public:
  // Publishes a phase of `count` tasks, takes tasks with the worker and waits for the last one.
  void Run(unsigned kind, unsigned count);

 private:
  std::uint32_t m_phase = 0;
};

// The chunks of rows that an elimination phase of an m-row solve is cut into.
int EliminationChunks(int m);

// The thread function of the worker: SolveGaussJordanThread on its record.
unsigned int WorkerEntry(void* argument);

// --- Two-thread solve (OrvoSparseGaussJordanTwoThread.cpp) ------------------------------------

// Runs task `task` of `count` of a phase, on whichever thread took it.
void RunTask(unsigned kind, unsigned task, unsigned count);

}  // namespace SparseGaussJordan
}  // namespace OrvoInternal
