// The lock step of the two-thread sparse Gauss-Jordan solve: the calling thread publishes each
// phase as tasks in one atomic word (phase number, kind, task count, next task); both threads
// take tasks from it until none is left, so the work goes to whichever thread is free and, when
// the worker is slow to wake on a busy machine, the calling thread does the tasks itself instead
// of waiting. Which thread runs a task changes nothing in the result. The calling thread alone
// changes the current row and column, the matrix outside the tasks, the row list and the
// counter, before it publishes a phase; the worker reads them only after it has taken a task of
// that phase. A waiting thread spins a bounded while (yielding now and then) before it sleeps on
// its manual-reset event, so a handoff costs well under a microsecond instead of a wake-up
// through the kernel.
//
// This file owns the process-wide state of the two-thread solve (g_TwoThreadSolve): the
// current pivot row and column, the counter, the phase word and the two sleepers.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "OrvoSparseMatrix.h"
#include "OrvoThread.h"
#include "ORVMathematics.m/src/OrvoSparseGaussJordanInternal.h"
#include "Platform/OrvoPlatform.h"

namespace OrvoInternal::SparseGaussJordan {

TwoThreadSolveState g_TwoThreadSolve;

namespace {

// The tasks word: phase (24 bits), kind (8), end of the tasks left (16), first task left (16).
// The worker takes tasks from the front, the calling thread from the end: while both are
// punctual each keeps the same rows from one step to the next (and in its cache).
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

// Takes and runs tasks of the given phase, from the front or from the end, until none is left.
void TakeTasks(std::uint32_t phase, bool fromFront) {
  TwoThreadSolveState& shared = g_TwoThreadSolve;
  std::uint64_t w = shared.tasks.load(std::memory_order_acquire);
  for (;;) {
    if (PhaseOf(w) != phase || NextOf(w) >= EndOf(w)) return;
    const std::uint64_t taken = fromFront ? w + 1 : w - (std::uint64_t{1} << 16);
    if (!shared.tasks.compare_exchange_weak(w, taken, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
      continue;
    RunTask(KindOf(w), fromFront ? NextOf(w) : EndOf(w) - 1,
            static_cast<unsigned>(shared.taskCount));
    shared.finished.fetch_add(1, std::memory_order_seq_cst);
    Wake(shared.callerSleep);
    w = shared.tasks.load(std::memory_order_acquire);
  }
}

}  // namespace

int EliminationChunks(int m) {
  return std::min(m, std::clamp(m / kChunkRows, kMinChunks, kMaxChunks));
}

PublishedSolve::PublishedSolve(PlatformEvent& go, PlatformEvent& done, RowBlocks& blocks,
                               DeferredSteps& steps, unsigned char* flags, REFThreadData* records) {
  TwoThreadSolveState& shared = g_TwoThreadSolve;
  shared.tasks.store(0);
  shared.finished.store(0);
  shared.workerSleep.event = &go;
  shared.callerSleep.event = &done;
  shared.blocks = &blocks;
  shared.steps = &steps;
  shared.flags = flags;
  shared.records = records;
}

PublishedSolve::~PublishedSolve() {
  TwoThreadSolveState& shared = g_TwoThreadSolve;
  shared.workerSleep.event = nullptr;
  shared.callerSleep.event = nullptr;
  shared.blocks = nullptr;
  shared.steps = nullptr;
  shared.flags = nullptr;
  shared.records = nullptr;
}

void PhaseRunner::Run(unsigned kind, unsigned count) {
  TwoThreadSolveState& shared = g_TwoThreadSolve;
  m_phase = (m_phase + 1) & kPhaseMask;
  shared.finished.store(0, std::memory_order_relaxed);
  shared.taskCount = static_cast<int>(count);
  shared.tasks.store(TasksWord(m_phase, kind, count), std::memory_order_seq_cst);
  Wake(shared.workerSleep);
  if (kind == kQuit) return;
  TakeTasks(m_phase, false);
  Await(shared.callerSleep,
        [&] { return shared.finished.load(std::memory_order_acquire) == static_cast<int>(count); });
}

unsigned int WorkerEntry(void* argument) {
  auto* data = static_cast<REFThreadData*>(argument);
  if (!data || !data->matrix) return 1;
  return static_cast<unsigned int>(data->matrix->SolveGaussJordanThread(*data));
}

}  // namespace OrvoInternal::SparseGaussJordan

// Takes tasks of each phase the calling thread publishes, until the phase that says quit.
int OrvoSparseMatrix::SolveGaussJordanThread(REFThreadData& data) {
  using namespace OrvoInternal::SparseGaussJordan;
  TwoThreadSolveState& shared = g_TwoThreadSolve;
  if (OrvoThreadManager::GetThreadOrdinalId() != 0) return 1;
  if (!shared.workerSleep.event || !shared.callerSleep.event || !shared.blocks || !shared.steps ||
      !shared.records || !data.row || !data.col)
    return 1;
  std::uint32_t last = 0;
  for (;;) {
    std::uint64_t w = 0;
    Await(shared.workerSleep, [&] {
      w = shared.tasks.load(std::memory_order_acquire);
      return PhaseOf(w) != last;
    });
    last = PhaseOf(w);
    if (KindOf(w) == kQuit) return 0;
    TakeTasks(last, true);
  }
}
