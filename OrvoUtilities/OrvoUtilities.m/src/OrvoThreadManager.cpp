#include "OrvoThread.h"

#include <array>
#include <cstdint>

#include "OrvoThreadTable.h"
#include "Platform/OrvoPlatform.h"

namespace {

// System ids of the latest batch, by ordinal. Written only by the thread starting a batch,
// before any thread of the batch is released; read by the threads of the batch afterwards.
std::uint32_t threadTable[OrvoThreadManager::MaxThreads] = {};

using Handles = std::array<void*, OrvoThreadManager::MaxThreads>;

// Creates the whole batch held at its start gate and fills the table; nothing runs yet.
// Returns false, with nothing left behind, when the batch is invalid or a thread cannot be
// created (the threads already created are released without running and joined).
bool CreateBatch(OrvoThread** threads, int n, Handles& handles) {
  if (!threads || n < 1 || n > OrvoThreadManager::MaxThreads) return false;

  // Each entry is asked once, so a derived class sees one call per slot and batch.
  std::array<OrvoThread::ThreadFunction, OrvoThreadManager::MaxThreads> functions{};
  std::array<void*, OrvoThreadManager::MaxThreads> data{};
  for (int i = 0; i < n; ++i) {
    if (!threads[i]) return false;
    functions[i] = threads[i]->GetThreadFunction();
    if (!functions[i]) return false;
    data[i] = threads[i]->GetThreadData();
  }

  std::array<std::uint32_t, OrvoThreadManager::MaxThreads> ids{};
  for (int i = 0; i < n; ++i) {
    handles[i] = OrvoInternal::PlatformThreadCreateSuspended(functions[i], data[i], &ids[i]);
    if (!handles[i]) {
      for (int j = 0; j < i; ++j) OrvoInternal::PlatformThreadClose(handles[j]);
      return false;
    }
  }
  for (int i = 0; i < n; ++i) threadTable[i] = ids[i];
  return true;
}

void ResumeBatch(const Handles& handles, int n) {
  for (int i = 0; i < n; ++i) OrvoInternal::PlatformThreadResume(handles[i]);
}

}  // namespace

namespace OrvoInternal {

std::uint32_t ThreadTableEntry(int index) {
  if (index < 0 || index >= OrvoThreadManager::MaxThreads) return 0;
  return threadTable[index];
}

}  // namespace OrvoInternal

int OrvoThreadManager::GetProcessorsNumber() {
  return OrvoInternal::PlatformProcessorCount();
}

unsigned int OrvoThreadManager::GetThreadId() {
  return OrvoInternal::PlatformCurrentThreadId();
}

int OrvoThreadManager::GetThreadOrdinalId() {
  const std::uint32_t self = OrvoInternal::PlatformCurrentThreadId();
  for (int i = 0; i < MaxThreads; ++i)
    if (threadTable[i] == self) return i;
  return -1;
}

int OrvoThreadManager::MultiRun(OrvoThread** threads, int n) {
  Handles handles{};
  if (!CreateBatch(threads, n, handles)) return 1;
  ResumeBatch(handles, n);
  const bool waited = OrvoInternal::PlatformThreadWaitAll(handles.data(), n);
  for (int i = 0; i < n; ++i) OrvoInternal::PlatformThreadClose(handles[i]);
  return waited ? 0 : 1;
}

int OrvoThreadManager::ParallelRun(OrvoThread** threads, int n, void** handles) {
  if (!handles) return 1;
  Handles created{};
  if (!CreateBatch(threads, n, created)) return 1;
  for (int i = 0; i < n; ++i) handles[i] = created[i];
  ResumeBatch(created, n);
  return 0;
}

int OrvoThreadManager::WaitHandles(void* const* handles, int n) {
  if (n < 1) return 1;
  return OrvoInternal::PlatformThreadWaitAll(handles, n) ? 0 : 1;
}

void OrvoThreadManager::CloseHandles(void** handles, int n) {
  if (!handles) return;
  for (int i = 0; i < n; ++i) {
    OrvoInternal::PlatformThreadClose(handles[i]);
    handles[i] = nullptr;
  }
}
