// Gauss-Jordan elimination with full pivoting on OrvoSparseMatrix: the pivot search, the serial
// solver, and the two-thread solver, whose calling thread runs each pivot search (as two
// interleaved row shares) and shares each round of deferred eliminations (chunks of the rows)
// with one worker in lock step. Both solvers defer the eliminations of up to eight pivot steps
// (DeferredSteps) and let each row take them in one visit.
//
// Lock step: the calling thread publishes each phase as tasks in one atomic word (phase number,
// kind, task count, next task); both threads take tasks from it until none is left, so the work
// goes to whichever thread is free and, when the worker is slow to wake on a busy machine, the
// calling thread does the tasks itself instead of waiting. Which thread runs a task changes
// nothing in the result. The calling thread alone changes the current row and column, the
// matrix outside the tasks, the row list and the counter, before it publishes a phase; the
// worker reads them only after it has taken a task of that phase. In an elimination they catch
// up disjoint rows and both read the pivot rows of the deferred steps, which nobody writes
// meanwhile. A waiting thread spins a bounded while (yielding now and then) before it sleeps on
// its manual-reset event, so a handoff costs well under a microsecond instead of a wake-up
// through the kernel.
//
// Skip structure: besides the flags, the solvers keep per row one bit per block of 16 columns
// (RowBlocks), so that their row walks visit only the blocks that may hold a flag instead of
// every group of four of a wide row. It only decides where to look: every element sees the
// same operations, in the same order, as in the plain walks.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "OrvoConstants.h"
#include "OrvoGlobalParameters.h"
#include "OrvoSparseMatrix.h"
#include "OrvoThread.h"
#include "ORVMathematics.m/src/OrvoGaussJordanScaling.h"
#include "OrvoConstantsInternal.h"
#include "OrvoTraceEventsInternal.h"
#include "Platform/OrvoPlatform.h"

#if defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

// From this ORV level on (level 704, hot-fix 0) a row-wise search no longer stops at the first
// good-enough element but finishes its row and keeps the largest element seen.
constexpr unsigned int kLevelGate = 0x02C00000u;

using OrvoInternal::PlatformEvent;
using REFThreadData = OrvoSparseMatrix::REFThreadData;

// --- Skip structure ---------------------------------------------------------------------------

constexpr int kBlockShift = 4;  // blocks of 16 columns
constexpr int kBlock = 1 << kBlockShift;
constexpr std::uint64_t kAllBits = ~std::uint64_t{0};

inline bool NonZeroBits(double v) {
  return std::bit_cast<std::uint64_t>(v) != 0;
}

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

// --- Lock step of the two-thread solve ----------------------------------------------------

// The tasks word: phase (24 bits), kind (8), end of the tasks left (16), first task left (16).
// The worker takes tasks from the front, the calling thread from the end: while both are
// punctual each keeps the same rows from one step to the next (and in its cache).
enum TaskKind : unsigned { kSearch = 1, kEliminate = 2, kQuit = 3 };
constexpr std::uint32_t kPhaseMask = 0xFFFFFF;
inline std::uint64_t TasksWord(std::uint32_t phase, unsigned kind, unsigned count) {
  return std::uint64_t{phase & kPhaseMask} << 40 | std::uint64_t{kind} << 32 |
         std::uint64_t{count} << 16;
}
inline std::uint32_t PhaseOf(std::uint64_t w) {
  return static_cast<std::uint32_t>(w >> 40);
}
inline unsigned KindOf(std::uint64_t w) {
  return static_cast<unsigned>(w >> 32) & 0xFF;
}
inline unsigned EndOf(std::uint64_t w) {
  return static_cast<unsigned>(w >> 16) & 0xFFFF;
}
inline unsigned NextOf(std::uint64_t w) {
  return static_cast<unsigned>(w) & 0xFFFF;
}

// An elimination is cut into chunks of about kChunkRows rows, at least kMinChunks and at most
// kMaxChunks of them (never more than the rows); each chunk catches up its own rows with the
// deferred steps. Many chunks let the threads share out a round whose rows to eliminate gather
// in a few places (the band of an assembly).
constexpr int kChunkRows = 32;
constexpr int kMinChunks = 16;
constexpr int kMaxChunks = 64;

// A waiting thread spins this many times before it sleeps on its event, and offers its core to
// another thread every kSpinsPerYield of them: on a busy machine the thread it waits for may
// need that core (the bound is about 100 microseconds on an idle machine).
constexpr int kSpins = 4096;
constexpr int kSpinsPerYield = 64;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

// One thread's way to sleep: the other side sets the event only when `sleeping` says so.
struct Sleeper {
  std::atomic<bool> sleeping{false};
  PlatformEvent* event = nullptr;
};

void Wake(Sleeper& s) {
  if (s.sleeping.load(std::memory_order_seq_cst)) s.event->Set();
}

// Returns once ready() holds (ready reads the atomics with at least acquire order).
template <class Ready>
void Await(Sleeper& s, Ready&& ready) {
  for (int spin = 1; spin <= kSpins; ++spin) {
    if (ready()) return;
    if (spin % kSpinsPerYield == 0)
      OrvoInternal::PlatformThreadYield();
    else
      CpuRelax();
  }
  // Reset before announcing the sleep and checking again: a Set that follows the check cannot
  // be lost, an older one only costs another round.
  for (;;) {
    s.event->Reset();
    s.sleeping.store(true, std::memory_order_seq_cst);
    if (ready()) break;
    s.event->Wait();
  }
  s.sleeping.store(false, std::memory_order_relaxed);
}

// Process-wide state of the two-thread solver (one such solve at a time, see busy).
int currentRow = 0;
int currentCol = 0;
// Found counter during a search (sum of the row-pair numbers where a share stopped at a
// good-enough pivot), command word during an elimination (0: nothing, else eliminate).
std::atomic<std::int32_t> counter{0};
// On lines of their own: the waiting thread reads each of them in a loop.
alignas(64) std::atomic<std::uint64_t> tasks{0};
alignas(64) std::atomic<int> finished{0};  // tasks of the current phase done
int taskCount = 0;                         // tasks of the current phase
Sleeper workerSleep;
Sleeper callerSleep;
// Published before the worker starts, withdrawn after it has ended: the skip structure and
// both shares' records.
RowBlocks* sharedBlocks = nullptr;
REFThreadData* sharedRecords = nullptr;
// Taken by the two-thread solve that runs; a second caller meanwhile solves serially.
std::atomic<bool> busy{false};

// Takes and runs tasks of the given phase, from the front or from the end, until none is left:
// run(kind, task, count).
template <class Run>
void TakeTasks(std::uint32_t phase, bool fromFront, Run&& run) {
  std::uint64_t w = tasks.load(std::memory_order_acquire);
  for (;;) {
    if (PhaseOf(w) != phase || NextOf(w) >= EndOf(w)) return;
    const std::uint64_t taken = fromFront ? w + 1 : w - (std::uint64_t{1} << 16);
    if (!tasks.compare_exchange_weak(w, taken, std::memory_order_acq_rel,
                                     std::memory_order_acquire))
      continue;
    run(KindOf(w), fromFront ? NextOf(w) : EndOf(w) - 1, static_cast<unsigned>(taskCount));
    finished.fetch_add(1, std::memory_order_seq_cst);
    Wake(callerSleep);
    w = tasks.load(std::memory_order_acquire);
  }
}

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

// The row-order search of FindPivot over the rows' runs (all columns without blocks).
// prepare(i) runs before row i is read.
template <class Prepare>
double FindPivotByRows(const double* values, const unsigned char* flags, int m, int n,
                       const RowBlocks* blocks, bool newLevel, int row, int col, int& pivotRow,
                       int& pivotCol, Prepare&& prepare) {
  const double goodEnough = GoodEnough();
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
    if (stop || best > goodEnough) return best;
  }
  return best;
}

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
  void Build(const unsigned char* flags, const RowBlocks& blocks, int n, int row, int from) {
    const unsigned char* sf = flags + static_cast<std::size_t>(row) * n;
    m_segments.clear();
    m_masks.clear();
    int begin = -1;
    int last = -1;  // one past the last flagged column of the open segment
    ForEachRun(blocks.Row(row), from, n, [&](int j, int end) {
      for (; j < end; ++j) {
        if (!sf[j]) continue;
        if (begin >= 0 && j - last > kMaxGap) Close(sf, n, begin, last);
        if (begin < 0 || j - last > kMaxGap) begin = j;
        last = j + 1;
      }
      return false;
    });
    if (begin >= 0) Close(sf, n, begin, last);
  }
  const std::vector<Segment>& Segments() const { return m_segments; }
  const std::int64_t* Masks() const { return m_masks.data(); }

 private:
  void Close(const unsigned char* sf, int n, int begin, int last) {
    int groupsEnd = begin + (last - begin + 3) / 4 * 4;
    int end = groupsEnd;
    if (groupsEnd > n) {
      groupsEnd = begin + (n - begin) / 4 * 4;
      end = last;
    }
    int fullEnd = begin;
    while (fullEnd < groupsEnd && sf[fullEnd] && sf[fullEnd + 1] && sf[fullEnd + 2] &&
           sf[fullEnd + 3])
      fullEnd += 4;
    for (int j = begin; j < groupsEnd; ++j) m_masks.push_back(sf[j] ? -1 : 0);
    m_segments.push_back(
        {begin, fullEnd, groupsEnd, end, std::min(n, begin + (end - begin + 15) / 16 * 16)});
  }

  std::vector<Segment> m_segments;
  std::vector<std::int64_t> m_masks;
};

// tf[0 .. count - 1] |= sf[...], sixteen and eight at a time.
inline void OrFlags(unsigned char* tf, const unsigned char* sf, int count) {
  int j = 0;
  for (; j + 16 <= count; j += 16) {
    std::uint64_t a[2], b[2];
    std::memcpy(a, tf + j, sizeof a);
    std::memcpy(b, sf + j, sizeof b);
    a[0] |= b[0];
    a[1] |= b[1];
    std::memcpy(tf + j, a, sizeof a);
  }
  for (; j + 8 <= count; j += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, tf + j, sizeof a);
    std::memcpy(&b, sf + j, sizeof b);
    a |= b;
    std::memcpy(tf + j, &a, sizeof a);
  }
  for (; j < count; ++j) tf[j] |= sf[j];
}

#if defined(__GNUC__) || defined(__clang__)
// The plan applied to one row with vectors of Lanes doubles (2: SSE2, 4: AVX): no fused
// multiply-add is enabled for either, so each product and difference rounds on its own.
typedef double Double2 __attribute__((vector_size(16)));
typedef std::int64_t Mask2 __attribute__((vector_size(16)));

template <class Vec, class Mask>
__attribute__((always_inline)) inline void ApplyPlanWith(const PivotRowPlan& plan, double* t,
                                                         unsigned char* tf, const double* s,
                                                         const unsigned char* sf, double factor) {
  constexpr int Lanes = sizeof(Vec) / sizeof(double);
  Vec f;
  for (int q = 0; q < Lanes; ++q) f[q] = factor;
  const std::int64_t* mask = plan.Masks();
  for (const PivotRowPlan::Segment& seg : plan.Segments()) {
    int j = seg.begin;
    for (; j < seg.groupsEnd; j += Lanes, mask += Lanes) {
      Vec a, b;
      Mask m;
      std::memcpy(&a, t + j, sizeof a);
      std::memcpy(&b, s + j, sizeof b);
      std::memcpy(&m, mask, sizeof m);
      const Vec r = a - f * b;
      const Mask kept = ((Mask)r & m) | ((Mask)a & ~m);
      std::memcpy(t + j, &kept, sizeof kept);
    }
    for (; j < seg.end; ++j)
      if (sf[j]) t[j] -= factor * s[j];
    OrFlags(tf + seg.begin, sf + seg.begin, seg.flagsEnd - seg.begin);
  }
}

void ApplyPlanSse2(const PivotRowPlan& plan, double* t, unsigned char* tf, const double* s,
                   const unsigned char* sf, double factor) {
  ApplyPlanWith<Double2, Mask2>(plan, t, tf, s, sf, factor);
}

#if defined(__x86_64__) && !defined(_WIN32)
// Four doubles per register where the processor has AVX (chosen at run time), two groups at a
// time. Not on Windows, whose 16-byte
// stack alignment GCC does not raise for them.
// r where the mask is all ones, else a: a ^ ((a ^ r) & mask), bit for bit (a blend on the sign
// bits is turned into element-wise branches by some compilers without AVX2).
__attribute__((target("avx"))) inline __m256d Keep(__m256d a, __m256d r, const double* mask) {
  return _mm256_xor_pd(a, _mm256_and_pd(_mm256_xor_pd(a, r), _mm256_loadu_pd(mask)));
}

__attribute__((target("avx"))) void ApplyPlanAvx(const PivotRowPlan& plan, double* t,
                                                 unsigned char* tf, const double* s,
                                                 const unsigned char* sf, double factor) {
  const __m256d f = _mm256_set1_pd(factor);
  const double* mask = reinterpret_cast<const double*>(plan.Masks());
  for (const PivotRowPlan::Segment& seg : plan.Segments()) {
    const int fullEnd = seg.fullEnd;
    const int groupsEnd = seg.groupsEnd;
    int j = seg.begin;
    for (; j + 8 <= fullEnd; j += 8) {
      const __m256d a0 = _mm256_loadu_pd(t + j);
      const __m256d a1 = _mm256_loadu_pd(t + j + 4);
      _mm256_storeu_pd(t + j, _mm256_sub_pd(a0, _mm256_mul_pd(f, _mm256_loadu_pd(s + j))));
      _mm256_storeu_pd(t + j + 4, _mm256_sub_pd(a1, _mm256_mul_pd(f, _mm256_loadu_pd(s + j + 4))));
    }
    if (j < fullEnd) {
      const __m256d a = _mm256_loadu_pd(t + j);
      _mm256_storeu_pd(t + j, _mm256_sub_pd(a, _mm256_mul_pd(f, _mm256_loadu_pd(s + j))));
      j += 4;
    }
    mask += fullEnd - seg.begin;
    for (; j + 8 <= groupsEnd; j += 8, mask += 8) {
      const __m256d a0 = _mm256_loadu_pd(t + j);
      const __m256d a1 = _mm256_loadu_pd(t + j + 4);
      const __m256d r0 = _mm256_sub_pd(a0, _mm256_mul_pd(f, _mm256_loadu_pd(s + j)));
      const __m256d r1 = _mm256_sub_pd(a1, _mm256_mul_pd(f, _mm256_loadu_pd(s + j + 4)));
      _mm256_storeu_pd(t + j, Keep(a0, r0, mask));
      _mm256_storeu_pd(t + j + 4, Keep(a1, r1, mask + 4));
    }
    if (j < groupsEnd) {
      const __m256d a = _mm256_loadu_pd(t + j);
      const __m256d r = _mm256_sub_pd(a, _mm256_mul_pd(f, _mm256_loadu_pd(s + j)));
      _mm256_storeu_pd(t + j, Keep(a, r, mask));
      j += 4;
      mask += 4;
    }
    for (; j < seg.end; ++j)
      if (sf[j]) t[j] -= factor * s[j];
    OrFlags(tf + seg.begin, sf + seg.begin, seg.flagsEnd - seg.begin);
  }
}
#define ORVO_GJ_AVX 1
#endif
#else
void ApplyPlanSse2(const PivotRowPlan& plan, double* t, unsigned char* tf, const double* s,
                   const unsigned char* sf, double factor) {
  for (const PivotRowPlan::Segment& seg : plan.Segments())
    for (int j = seg.begin; j < seg.end; ++j)
      if (sf[j]) t[j] -= factor * s[j], tf[j] = 1;
}
#endif

using PlanApplier = void (*)(const PivotRowPlan&, double*, unsigned char*, const double*,
                             const unsigned char*, double);

PlanApplier ChoosePlanApplier() {
#ifdef ORVO_GJ_AVX
  if (__builtin_cpu_supports("avx")) return ApplyPlanAvx;
#endif
  return ApplyPlanSse2;
}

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
                      int c2) {
  if (c1 == c2 || (!blocks.MayHold(i, c1) && !blocks.MayHold(i, c2))) return;
  const std::size_t a = static_cast<std::size_t>(i) * n + c1;
  const std::size_t b = static_cast<std::size_t>(i) * n + c2;
  std::swap(values[a], values[b]);
  std::swap(flags[a], flags[b]);
  if (flags[a] || NonZeroBits(values[a])) blocks.Mark(i, c1);
  if (flags[b] || NonZeroBits(values[b])) blocks.Mark(i, c2);
}

// MultRow (groups of four from fromCol, a whole group when any of its flags is 1, so that a
// 0.0 in it may become -0.0), telling the skip structure which blocks such a group touched.
void ScaleRow(double* values, const unsigned char* flags, int n, RowBlocks& blocks, int row,
              double factor, int fromCol) {
  double* v = values + static_cast<std::size_t>(row) * n;
  const unsigned char* f = flags + static_cast<std::size_t>(row) * n;
  int j = fromCol;
  for (; j + 4 <= n; j += 4) {
    if (!AnyOfFour(f + j)) continue;
    v[j] *= factor;
    v[j + 1] *= factor;
    v[j + 2] *= factor;
    v[j + 3] *= factor;
    blocks.Mark(row, j);
    blocks.Mark(row, j + 3);
  }
  for (; j < n; ++j)
    if (f[j]) v[j] *= factor;
}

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
  DeferredSteps(OrvoSparseMatrix& a, unsigned char* flags, RowBlocks& blocks, double* w)
      : m_values(a.GetBuffer()),
        m_flags(flags),
        m_blocks(blocks),
        m_w(w),
        m_m(a.GetNbOfRow()),
        m_n(a.GetNbOfCol()),
        m_caughtUp(static_cast<std::size_t>(m_m), 0),
        m_touched(static_cast<std::size_t>(blocks.Words()), 0) {
    m_events.reserve(2 * kDeferredSteps);
    m_plans.reserve(kDeferredSteps);
    for (int d = 0; d < kDeferredSteps; ++d) m_plans.emplace_back(m_n);
  }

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

  void CatchUp(int i) {
    const int end = static_cast<int>(m_events.size());
    // A row clear in every column an event reads or exchanges is left as it is by all of them.
    if (m_caughtUp[i] == end || !m_blocks.Meets(i, m_touched.data())) {
      m_caughtUp[i] = end;
      return;
    }
    // Locals: the flag stores below could otherwise make the compiler reload every member.
    double* const values = m_values;
    unsigned char* const flags = m_flags;
    double* const w = m_w;
    const int n = m_n;
    const std::uint64_t* const bits = m_blocks.Row(i);
    const Event* const events = m_events.data();
    auto mayHold = [bits](int col) {
      const int b = col >> kBlockShift;
      return (bits[b >> 6] >> (b & 63)) & 1;
    };
    for (int e = m_caughtUp[i]; e < end; ++e) {
      const Event ev = events[e];
      if (ev.step < 0) {
        // SwapColumnsInRow (the exchanged columns differ).
        if (!mayHold(ev.c1) && !mayHold(ev.c2)) continue;
        const std::size_t a = static_cast<std::size_t>(i) * n + ev.c1;
        const std::size_t b = static_cast<std::size_t>(i) * n + ev.c2;
        std::swap(values[a], values[b]);
        std::swap(flags[a], flags[b]);
        if (flags[a] || NonZeroBits(values[a])) m_blocks.Mark(i, ev.c1);
        if (flags[b] || NonZeroBits(values[b])) m_blocks.Mark(i, ev.c2);
        continue;
      }
      const int r = ev.c1;  // the pivot row and column of the step
      const int k = ev.c2;
      const std::size_t at = static_cast<std::size_t>(i) * n + k;
      if (i == r || !mayHold(k) || !flags[at]) continue;
      const double f = values[at];
      values[at] = 0.0;
      flags[at] = 0;
      SubtractRow(values, flags, n, m_blocks, m_plans[ev.step], i, r, k, f);
      if (w) w[i] -= f * w[r];
    }
    m_caughtUp[i] = end;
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
  void CatchUpPivotRows() {
    const int pivotsEnd = m_steps ? m_firstPivot + m_steps : 0;
    for (int i = m_firstPivot; i < pivotsEnd; ++i) CatchUp(i);
    m_events.clear();
    std::fill(m_caughtUp.begin(), m_caughtUp.end(), 0);
    std::fill(m_touched.begin(), m_touched.end(), 0);
    m_steps = 0;
  }

 private:
  struct Event {
    int c1, c2;  // columns exchanged, or the pivot row and column
    int step;    // -1 for an exchange, else the plan of the step
  };

  void Touch(int col) {
    const int b = col >> kBlockShift;
    m_touched[b >> 6] |= std::uint64_t{1} << (b & 63);
  }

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

unsigned char* sharedFlags = nullptr;  // published with sharedBlocks
// The deferred steps: the tasks catch up rows with them.
DeferredSteps* sharedSteps = nullptr;

// Names of the phase events (trace-events detail PHASES).
constexpr char kTraceCategory[] = "GaussJordan";
constexpr char kTraceSearch[] = "pivot search";
constexpr char kTraceElimination[] = "elimination";

// Runs task `task` of `count` of a phase, on whichever thread took it: a search task is one
// share (the worker's rows or the calling thread's; the solve runs both on the calling thread),
// an elimination task one chunk of rows.
void RunTask(unsigned kind, unsigned task, unsigned count) {
  REFThreadData& share = sharedRecords[kind == kSearch ? task : 0];
  // With the trace-events detail PHASES each task is an event on the thread that ran it, so a
  // timeline shows where either thread waits; otherwise this is one test.
  const OrvoInternal::TracePhase trace(kind == kSearch ? kTraceSearch : kTraceElimination,
                                       kTraceCategory, *share.row);
  OrvoSparseMatrix& a = *share.matrix;
  if (kind == kSearch) {
    share.pivotRow = *share.row;
    share.pivotCol = *share.col;
    SearchShare(a.GetBuffer(), sharedFlags, a.GetNbOfRow(), a.GetNbOfCol(), sharedBlocks, share,
                [](int i) { sharedSteps->CatchUp(i); });
    return;
  }
  const long long m = a.GetNbOfRow();
  sharedSteps->CatchUpOthers(static_cast<int>(m * task / count),
                             static_cast<int>(m * (task + 1) / count));
}

// The shared state of one two-thread solve: published before the worker starts, withdrawn when
// this goes out of scope, after the worker has ended.
class PublishedSolve {
 public:
  PublishedSolve(PlatformEvent& go, PlatformEvent& done, RowBlocks& blocks, DeferredSteps& steps,
                 unsigned char* flags, REFThreadData* records) {
    tasks.store(0);
    finished.store(0);
    workerSleep.event = &go;
    callerSleep.event = &done;
    sharedBlocks = &blocks;
    sharedSteps = &steps;
    sharedFlags = flags;
    sharedRecords = records;
  }
  ~PublishedSolve() {
    workerSleep.event = nullptr;
    callerSleep.event = nullptr;
    sharedBlocks = nullptr;
    sharedSteps = nullptr;
    sharedFlags = nullptr;
    sharedRecords = nullptr;
  }
  PublishedSolve(const PublishedSolve&) = delete;
  PublishedSolve& operator=(const PublishedSolve&) = delete;
};

// The calling thread's side of the phases of a two-thread solve.
class PhaseRunner {
 public:
  // Publishes a phase of `count` tasks, takes tasks with the worker and waits for the last one.
  void Run(unsigned kind, unsigned count) {
    m_phase = (m_phase + 1) & kPhaseMask;
    finished.store(0, std::memory_order_relaxed);
    taskCount = static_cast<int>(count);
    tasks.store(TasksWord(m_phase, kind, count), std::memory_order_seq_cst);
    Wake(workerSleep);
    if (kind == kQuit) return;
    TakeTasks(m_phase, false, RunTask);
    Await(callerSleep,
          [&] { return finished.load(std::memory_order_acquire) == static_cast<int>(count); });
  }

 private:
  std::uint32_t m_phase = 0;
};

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

// Makes the pivot at (pr, col) the 1 at (row, col): brings row pr up to row, divides it by the
// pivot and does the same to the right-hand side w (when given).
void NormalisePivotRow(OrvoSparseMatrix& a, unsigned char* flags, RowBlocks& blocks, double* w,
                       int row, int col, int pr) {
  double* values = a.GetBuffer();
  const int n = a.GetNbOfCol();
  const double inv = 1.0 / a.GetElement(pr, col);
  if (pr != row) {
    a.SwapRows(row, pr, col);
    blocks.RescanPair(values, flags, n, row, pr, col);
    if (w) std::swap(w[row], w[pr]);
  }
  a.Element(row, col) = 1.0;
  flags[row * n + col] = 1;
  blocks.Mark(row, col);
  ScaleRow(values, flags, n, blocks, row, inv, col + 1);
  if (w) w[row] *= inv;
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
  return FindPivotByRows(GetBuffer(), _flags, _m, _n, nullptr, level >= kLevelGate, row, col,
                         pivotRow, pivotCol, [](int) {});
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

  double* values = GetBuffer();
  RowBlocks blocks;
  blocks.Build(values, _flags, _m, _n);
  DeferredSteps steps(*this, _flags, blocks, w);
  const bool columns = GetGlobalParameters().GetREFOrder() == OrvoREFOrder_COLUMNS;
  const bool newLevel = level >= kLevelGate;
  int k = 0;
  while (k < _m && k < _n) {
    int pr = k;
    int pc = k;
    // A search by columns reads every row.
    if (columns) steps.CatchUpAll();
    const double p = columns ? FindPivot(level, k, k, pr, pc)
                             : FindPivotByRows(values, _flags, _m, _n, &blocks, newLevel, k, k, pr,
                                               pc, [&](int i) { steps.CatchUp(i); });
    if (pc != k) {
      std::swap(perm[k], perm[pc]);
      steps.SwapColumns(k, pc);
    }
    if (NoPivot(p, tol)) {
      steps.CatchUpAll();
      ClearCol(k, k);
      break;
    }
    steps.CatchUp(k);
    steps.CatchUp(pr);
    NormalisePivotRow(*this, _flags, blocks, w, k, k, pr);
    if (steps.Eliminate(k, k)) steps.CatchUpAll();
    ++k;
  }
  steps.CatchUpAll();
  BuildResults(*this, k, perm, w, x, kernel);
}

// --- Two-thread solve -----------------------------------------------------------------------

int OrvoSparseMatrix::ParallelFindPivot(REFThreadData& data) const {
  return SearchShare(GetBuffer(), _flags, _m, _n, sharedBlocks, data, [](int) {});
}

// One share of an elimination: the worker's record takes rows 0 .. half - 1, the calling
// thread's the rest. (The solve itself cuts the rows into chunks that either thread takes, see
// RunTask.)
int OrvoSparseMatrix::ParallelSubtractRows(REFThreadData& data) {
  const int half = (_m + 1) / 2;
  const bool worker = IsWorkerShare(data);
  PivotRowPlan plan(_n);
  plan.Build(_flags, *sharedBlocks, _n, *data.row, *data.col + 1);
  EliminateRows(GetBuffer(), _flags, _n, *sharedBlocks, plan, worker ? 0 : half, worker ? half : _m,
                *data.row, *data.col, *data.row, *data.col, data.rhs);
  return 0;
}

// Takes tasks of each phase the calling thread publishes, until the phase that says quit.
int OrvoSparseMatrix::SolveGaussJordanThread(REFThreadData& data) {
  if (OrvoThreadManager::GetThreadOrdinalId() != 0) return 1;
  if (!workerSleep.event || !callerSleep.event || !sharedBlocks || !sharedSteps || !sharedRecords ||
      !data.row || !data.col)
    return 1;
  std::uint32_t last = 0;
  for (;;) {
    std::uint64_t w = 0;
    Await(workerSleep, [&] {
      w = tasks.load(std::memory_order_acquire);
      return PhaseOf(w) != last;
    });
    last = PhaseOf(w);
    if (KindOf(w) == kQuit) return 0;
    TakeTasks(last, true, RunTask);
  }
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
  RowBlocks blocks;
  blocks.Build(GetBuffer(), _flags, _m, _n);
  DeferredSteps steps(*this, _flags, blocks, w);
  const PublishedSolve published(go, done, blocks, steps, _flags, records);

  OrvoThread* worker[1] = {&threads[0]};
  void* handles[1] = {nullptr};
  if (OrvoThreadManager::ParallelRun(worker, 1, handles) != 0) return;

  REFThreadData& mine = records[1];
  const REFThreadData& other = records[0];
  const double goodEnough = GoodEnough();
  PhaseRunner phases;
  const int chunks = std::min(_m, std::clamp(_m / kChunkRows, kMinChunks, kMaxChunks));
  // The deferred steps taken by all rows: the tasks take the other rows, then the calling
  // thread the pivot rows.
  auto catchUpAll = [&] {
    if (steps.Empty()) return;
    counter.store(1);
    phases.Run(kEliminate, static_cast<unsigned>(chunks));
    steps.CatchUpPivotRows();
  };
  currentRow = 0;
  currentCol = 0;
  while (currentRow < _m) {
    if (currentCol >= _n || currentCol >= _m) break;
    const int cr = currentRow;
    const int cc = currentCol;

    // The search reads a row or a few: both shares here cost less than a handoff to the worker.
    counter.store(0);
    RunTask(kSearch, 0, 2);
    RunTask(kSearch, 1, 2);

    const REFThreadData& chosen = ChooseSharedPivot(counter.load() != 0, mine, other, goodEnough);
    const int pr = chosen.pivotRow;
    const int pc = chosen.pivotCol;
    const double p = chosen.pivotValue;

    if (pc != cc) {
      std::swap(perm[cc], perm[pc]);
      steps.SwapColumns(cc, pc);
    }
    if (NoPivot(p, tol)) {
      catchUpAll();
      ClearCol(cc, cr);
    } else {
      steps.CatchUp(cr);
      steps.CatchUp(pr);
      NormalisePivotRow(*this, _flags, blocks, w, cr, cc, pr);
      if (steps.Eliminate(cr, cc)) catchUpAll();
      currentRow = cr + 1;
    }
    currentCol = cc + 1;
  }
  catchUpAll();
  phases.Run(kQuit, 0);
  OrvoThreadManager::WaitHandles(handles, 1);
  OrvoThreadManager::CloseHandles(handles, 1);

  int rank = 0;
  while (rank < _n && rank < _m && _flags[rank * _n + rank]) ++rank;
  BuildResults(*this, rank, perm, w, x, kernel);
}
