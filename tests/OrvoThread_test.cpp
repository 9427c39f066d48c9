// Threads: thread objects, batches started by the manager, the thread-id table and the
// handles handed out by ParallelRun.
#include "OrvoThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "OrvoUtilities.m/src/OrvoThreadTable.h"
#include "Platform/OrvoPlatform.h"

namespace {

// What a thread of a batch saw about itself.
struct Probe {
  // -2 differs from the -1 reported outside a batch, so a probe the thread never wrote is told
  // apart.
  int ordinal = -2;
  unsigned int id = 0;
  bool ran = false;
};

// Runs on the batch thread and records the ordinal and platform id the manager gives that thread.
unsigned int RecordSelf(void* data) {
  auto* probe = static_cast<Probe*>(data);
  probe->ordinal = OrvoThreadManager::GetThreadOrdinalId();
  probe->id = OrvoThreadManager::GetThreadId();
  probe->ran = true;
  return 0;
}

// A batch of n thread objects, thread i running `function` on probes[i].
struct Batch {
  // The vectors get their size once in the initializer and never grow, so the pointers into
  // objects and probes stay valid. Thread i gets id i and probes[i].
  explicit Batch(int n, OrvoThread::ThreadFunction function = RecordSelf)
      : objects(n), probes(n), pointers(n) {
    for (int i = 0; i < n; ++i) {
      objects[i].SetId(i);
      objects[i].SetThreadFunction(function);
      objects[i].SetThreadData(&probes[i]);
      pointers[i] = &objects[i];
    }
  }
  // Counts the probes whose function ran, so 0 means nothing was started.
  int RunCount() const {
    int count = 0;
    for (const Probe& p : probes) count += p.ran ? 1 : 0;
    return count;
  }
  std::vector<OrvoThread> objects;
  std::vector<Probe> probes;
  std::vector<OrvoThread*> pointers;
};

// --- OrvoThread -------------------------------------------------------------------------

TEST(OrvoThread, DefaultsAndIdConstructor) {
  // A default object has id -1 and no function or data. The id constructor sets only the id.
  OrvoThread plain;
  EXPECT_EQ(plain.GetId(), -1);
  EXPECT_EQ(plain.GetThreadFunction(), nullptr);
  EXPECT_EQ(plain.GetThreadData(), nullptr);

  OrvoThread numbered(7);
  EXPECT_EQ(numbered.GetId(), 7);
  EXPECT_EQ(numbered.GetThreadFunction(), nullptr);
  EXPECT_EQ(numbered.GetThreadData(), nullptr);
}

TEST(OrvoThread, CopyAndAssignmentTakeEveryField) {
  Probe probe;
  OrvoThread source(3);
  source.SetThreadFunction(RecordSelf);
  source.SetThreadData(&probe);

  OrvoThread copy(source);
  OrvoThread assigned;
  assigned = source;
  for (const OrvoThread* t : {&copy, &assigned}) {
    EXPECT_EQ(t->GetId(), 3);
    EXPECT_EQ(t->GetThreadFunction(), &RecordSelf);
    EXPECT_EQ(t->GetThreadData(), &probe);
  }
  // Changing the source afterwards must not reach the copy.
  source.SetId(4);
  EXPECT_EQ(copy.GetId(), 3);
}

// --- Information --------------------------------------------------------------------------

TEST(OrvoThreadManager, ProcessorsAndThreadIds) {
  // Another std::thread, not started by the manager, must still get an id different from the
  // caller's.
  EXPECT_GE(OrvoThreadManager::GetProcessorsNumber(), 1);
  const unsigned int self = OrvoThreadManager::GetThreadId();
  EXPECT_EQ(self, OrvoInternal::PlatformCurrentThreadId());
  unsigned int other = self;
  std::thread([&other] { other = OrvoThreadManager::GetThreadId(); }).join();
  EXPECT_NE(other, self);
}

// --- MultiRun -------------------------------------------------------------------------------

TEST(OrvoThreadManager, EveryThreadOfABatchSeesItsOrdinal) {
  // For each size, ordinals follow array order, table entry i holds thread i's platform id, and
  // all ids are distinct.
  for (int n : {1, 2, 7, OrvoThreadManager::MaxThreads}) {
    SCOPED_TRACE(n);
    Batch batch(n);
    ASSERT_EQ(OrvoThreadManager::MultiRun(batch.pointers.data(), n), 0);
    std::set<unsigned int> ids;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(batch.probes[i].ran);
      EXPECT_EQ(batch.probes[i].ordinal, i);
      EXPECT_EQ(OrvoInternal::ThreadTableEntry(i), batch.probes[i].id);
      ids.insert(batch.probes[i].id);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
    // The thread that started the batch is not part of it.
    EXPECT_EQ(OrvoThreadManager::GetThreadOrdinalId(), -1);
  }
}

// Every thread waits until the whole batch has arrived, so all of them run at once; MultiRun
// must not return before the last one has finished its work.
struct Rendezvous {
  // The counter is atomic because every thread increments and polls it. size is written before
  // MultiRun and only read by the threads.
  std::atomic<int> arrived{0};
  int size = 0;
};
struct RendezvousProbe {
  Rendezvous* rendezvous = nullptr;
  bool finished = false;
};

// The spin deadlocks unless every thread runs at once. The extra yields delay finished, so an
// early return from MultiRun would see it still false.
unsigned int MeetThenFinish(void* data) {
  auto* probe = static_cast<RendezvousProbe*>(data);
  probe->rendezvous->arrived.fetch_add(1);
  while (probe->rendezvous->arrived.load() < probe->rendezvous->size) std::this_thread::yield();
  for (int i = 0; i < 100; ++i) std::this_thread::yield();
  probe->finished = true;
  return 0;
}

TEST(OrvoThreadManager, MultiRunReturnsAfterEveryThreadFunction) {
  const int n = 16;
  Rendezvous rendezvous;
  rendezvous.size = n;
  std::vector<RendezvousProbe> probes(n);
  std::vector<OrvoThread> objects(n);
  std::vector<OrvoThread*> pointers(n);
  for (int i = 0; i < n; ++i) {
    probes[i].rendezvous = &rendezvous;
    objects[i].SetThreadFunction(MeetThenFinish);
    objects[i].SetThreadData(&probes[i]);
    pointers[i] = &objects[i];
  }
  ASSERT_EQ(OrvoThreadManager::MultiRun(pointers.data(), n), 0);
  for (const RendezvousProbe& p : probes) EXPECT_TRUE(p.finished);
}

// Only entry 0 is rewritten by the one-thread batch. Entry 1 keeps the id from the earlier
// two-thread batch.
TEST(OrvoThreadManager, SmallerBatchLeavesLaterTableEntries) {
  Batch two(2);
  ASSERT_EQ(OrvoThreadManager::MultiRun(two.pointers.data(), 2), 0);
  Batch one(1);
  ASSERT_EQ(OrvoThreadManager::MultiRun(one.pointers.data(), 1), 0);
  EXPECT_EQ(OrvoInternal::ThreadTableEntry(0), one.probes[0].id);
  EXPECT_EQ(OrvoInternal::ThreadTableEntry(1), two.probes[1].id);
  EXPECT_EQ(one.probes[0].ordinal, 0);
}

// A thread object that supplies function and data through its own overrides.
class CountingThread : public OrvoThread {
 public:
  // The counters are mutable because the overrides are const.
  explicit CountingThread(Probe* probe) : probe_(probe) {}
  ThreadFunction GetThreadFunction() const override {
    ++functionCalls;
    return RecordSelf;
  }
  void* GetThreadData() const override {
    ++dataCalls;
    return probe_;
  }
  mutable int functionCalls = 0;
  mutable int dataCalls = 0;

 private:
  Probe* probe_;
};

// The manager must ask each derived object once for its function and once for its data.
TEST(OrvoThreadManager, UsesTheOverridesOfDerivedThreads) {
  Probe first, second;
  CountingThread a(&first), b(&second);
  OrvoThread* threads[] = {&a, &b};
  ASSERT_EQ(OrvoThreadManager::MultiRun(threads, 2), 0);
  EXPECT_EQ(first.ordinal, 0);
  EXPECT_EQ(second.ordinal, 1);
  for (const CountingThread* t : {&a, &b}) {
    EXPECT_EQ(t->functionCalls, 1);
    EXPECT_EQ(t->dataCalls, 1);
  }
}

// --- Invalid batches: nothing is started ------------------------------------------------

TEST(OrvoThreadManager, InvalidBatchesStartNothing) {
  enum class Fault { NullArray, NullEntry, MissingFunction, None };
  struct Case {
    const char* name;
    Fault fault;
    int n;
  };
  const Case cases[] = {
      {"null array", Fault::NullArray, 2},
      {"count 0", Fault::None, 0},
      {"negative count", Fault::None, -1},
      {"count above the table", Fault::None, OrvoThreadManager::MaxThreads + 1},
      {"null entry", Fault::NullEntry, 3},
      {"entry without function", Fault::MissingFunction, 3},
  };
  // A known table to compare with afterwards.
  Batch before(3);
  ASSERT_EQ(OrvoThreadManager::MultiRun(before.pointers.data(), 3), 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses MaxThreads + 1 objects so the over-limit count has enough entries to index.
    Batch batch(OrvoThreadManager::MaxThreads + 1);
    if (c.fault == Fault::NullEntry) batch.pointers[2] = nullptr;
    if (c.fault == Fault::MissingFunction) batch.objects[2].SetThreadFunction(nullptr);
    OrvoThread** threads = c.fault == Fault::NullArray ? nullptr : batch.pointers.data();

    EXPECT_EQ(OrvoThreadManager::MultiRun(threads, c.n), 1);
    void* handles[OrvoThreadManager::MaxThreads + 1];
    // Each handle is pre-filled with &batch as a marker, so any write by ParallelRun shows.
    for (void*& h : handles) h = &batch;  // marks "untouched"
    EXPECT_EQ(OrvoThreadManager::ParallelRun(threads, c.n, handles), 1);
    for (void* h : handles) EXPECT_EQ(h, &batch);

    EXPECT_EQ(batch.RunCount(), 0);
    // The table from the valid batch before must survive every rejected call.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(OrvoInternal::ThreadTableEntry(i), before.probes[i].id);
  }

  // A null handle array is rejected even for a valid batch, and nothing runs.
  Batch valid(1);
  EXPECT_EQ(OrvoThreadManager::ParallelRun(valid.pointers.data(), 1, nullptr), 1);
  EXPECT_EQ(valid.RunCount(), 0);
}

// --- ParallelRun and its handles -------------------------------------------------------------

struct GatedWork {
  OrvoInternal::PlatformEvent go;
  std::atomic<bool> done{false};
  int ordinal = -2;
};

// Records the ordinal first, then blocks on go, so the thread cannot end before the test sets it.
unsigned int WaitForGoThenFinish(void* data) {
  auto* work = static_cast<GatedWork*>(data);
  work->ordinal = OrvoThreadManager::GetThreadOrdinalId();
  work->go.Wait();
  work->done.store(true);
  return 0;
}

TEST(OrvoThreadManager, ParallelRunReturnsBeforeItsThreadEnds) {
  GatedWork work;
  OrvoThread thread(0);
  thread.SetThreadFunction(WaitForGoThenFinish);
  thread.SetThreadData(&work);
  OrvoThread* threads[] = {&thread};
  void* handles[1] = {nullptr};

  // ParallelRun returns 0 while its thread is still blocked. WaitHandles then waits for it, and
  // CloseHandles sets each entry to null.
  ASSERT_EQ(OrvoThreadManager::ParallelRun(threads, 1, handles), 0);
  ASSERT_NE(handles[0], nullptr);
  EXPECT_FALSE(work.done.load());  // it cannot end before go is set
  work.go.Set();
  EXPECT_EQ(OrvoThreadManager::WaitHandles(handles, 1), 0);
  EXPECT_TRUE(work.done.load());
  EXPECT_EQ(work.ordinal, 0);
  OrvoThreadManager::CloseHandles(handles, 1);
  EXPECT_EQ(handles[0], nullptr);
  OrvoThreadManager::CloseHandles(handles, 1);  // a closed entry is null: harmless
}

// The capture-less lambda converts to the plain function pointer. CloseHandles on running threads
// must wait, since every probe is complete right after it.
TEST(OrvoThreadManager, ClosingARunningThreadWaitsForIt) {
  const int n = 4;
  Batch batch(n, [](void* data) -> unsigned int {
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    return RecordSelf(data);
  });
  std::vector<void*> handles(n, nullptr);
  ASSERT_EQ(OrvoThreadManager::ParallelRun(batch.pointers.data(), n, handles.data()), 0);
  OrvoThreadManager::CloseHandles(handles.data(), n);
  EXPECT_EQ(batch.RunCount(), n);
  for (int i = 0; i < n; ++i) EXPECT_EQ(batch.probes[i].ordinal, i);
}

// WaitHandles returns 1 for a null array, a zero count or null entries. CloseHandles returns
// quietly for the same inputs.
TEST(OrvoThreadManager, WaitHandlesRejectsMissingHandles) {
  void* none[2] = {nullptr, nullptr};
  EXPECT_EQ(OrvoThreadManager::WaitHandles(nullptr, 1), 1);
  EXPECT_EQ(OrvoThreadManager::WaitHandles(none, 0), 1);
  EXPECT_EQ(OrvoThreadManager::WaitHandles(none, 2), 1);
  OrvoThreadManager::CloseHandles(nullptr, 2);
  OrvoThreadManager::CloseHandles(none, 2);
}

}  // namespace
