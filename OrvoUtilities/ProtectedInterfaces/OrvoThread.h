// Threads for parallel work: OrvoThread describes one thread to start (a caller's id, a thread
// function and its data); OrvoThreadManager starts a batch of them.
//
// Guarantees:
// - Every thread of a batch is created held at a start gate; the system ids of the whole batch
//   are written to a process-wide table of 64 entries before any thread is released, so a thread
//   finds its ordinal in the batch (GetThreadOrdinalId) from its first instruction on.
// - A batch is checked before anything is created: a null array, a count outside 1..64, a null
//   entry or an entry without a thread function fail with nothing started. If creating a thread
//   fails, the threads already created are released without running their function and joined,
//   so no thread of a failed batch ever runs on the caller's data.
// - MultiRun returns only after every thread of the batch has ended. ParallelRun returns at once
//   with one handle per thread; the caller must pass them to WaitHandles and CloseHandles (closing
//   a handle of a running thread waits for it first, so no thread outlives its handle).
//
// Thread use: no locks. One batch is started at a time, and not while threads of an earlier
// batch still ask for their ordinal. Unlike std::thread, the thread data is never copied or
// owned: it must outlive the thread, and the thread function's result is not collected.
#pragma once

#include "OrvoExport.h"

// One thread to be started. A derived class may supply the function and data by overriding
// GetThreadFunction and GetThreadData, which the manager calls once per batch.
class ORVO_EXPORT OrvoThread {
 public:
  using ThreadFunction = unsigned int (*)(void*);

  OrvoThread();
  explicit OrvoThread(int id);
  OrvoThread(const OrvoThread& other);
  OrvoThread& operator=(const OrvoThread& other);

  // --- Virtual slots, in this order ---
  virtual ~OrvoThread();
  virtual void SetThreadFunction(ThreadFunction function);
  virtual ThreadFunction GetThreadFunction() const;
  virtual void SetThreadData(void* data);  // not owned
  virtual void* GetThreadData() const;

  // --- Caller's number for the thread (-1 by default) ---
  void SetId(int id);
  int GetId() const;

 private:
  int _id;
  ThreadFunction _threadFunction;
  void* _threadData;
  [[maybe_unused]] int _reserved;  // kept for layout; copied, never read
};

// Starts batches of threads. Static members only.
class ORVO_EXPORT OrvoThreadManager {
 public:
  OrvoThreadManager() = delete;

  // Largest batch: the size of the thread-id table.
  static constexpr int MaxThreads = 64;

  // --- Information ---
  static int GetProcessorsNumber();
  // System id of the calling thread.
  static unsigned int GetThreadId();
  // First index of the calling thread's id in the table of the latest batch; -1 when absent
  // (for example on the thread that started the batch).
  static int GetThreadOrdinalId();

  // --- Batches: 0 on success, 1 on failure ---
  // Starts threads[0..n-1] and waits until all have ended.
  static int MultiRun(OrvoThread** threads, int n);
  // Starts threads[0..n-1] and returns at once; handles[i] receives the handle of thread i.
  // On failure nothing is started and handles is left untouched.
  static int ParallelRun(OrvoThread** threads, int n, void** handles);

  // --- Handles of ParallelRun ---
  // Waits until every thread of handles[0..n-1] has ended. 1 (without waiting) for a null
  // array, a count below 1 or a null entry.
  static int WaitHandles(void* const* handles, int n);
  // Releases each non-null handle and sets it to null; a thread still running is waited for
  // first. Every handle of ParallelRun must be closed exactly once.
  static void CloseHandles(void** handles, int n);
};
