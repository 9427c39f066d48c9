// The counting allocator of the benchmark binaries: malloc and its relatives, defined in the
// executable, take precedence over the C library's for every library of the process; each
// forwards to the C library's own entry point after counting.
#include "BenchAllocations.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#include <malloc.h>

#include "../tests/support/LibcAllocator.h"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

// A locked increment would cost more than some of the operations measured; a lost count when
// two threads allocate at the same instant is acceptable for a report.
inline void Count() {
  g_allocations.store(g_allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

std::atomic<bool> g_trackBytes{false};
std::atomic<long long> g_bytesInUse{0}, g_bytesPeak{0};

void AddBytes(long long bytes) {
  const long long now = g_bytesInUse.load(std::memory_order_relaxed) + bytes;
  g_bytesInUse.store(now, std::memory_order_relaxed);
  if (now > g_bytesPeak.load(std::memory_order_relaxed))
    g_bytesPeak.store(now, std::memory_order_relaxed);
}

void* Allocated(void* p) {
  if (p && g_trackBytes.load(std::memory_order_relaxed))
    AddBytes(static_cast<long long>(malloc_usable_size(p)));
  return p;
}

void Freeing(void* p) {
  if (p && g_trackBytes.load(std::memory_order_relaxed))
    AddBytes(-static_cast<long long>(malloc_usable_size(p)));
}

bool IsPowerOfTwo(std::size_t n) {
  return n && !(n & (n - 1));
}

}  // namespace

void OrvoBench::TrackBytes(bool on) {
  if (on) {
    g_bytesInUse.store(0);
    g_bytesPeak.store(0);
  }
  g_trackBytes.store(on);
}

long long OrvoBench::BytesPeak() {
  return g_bytesPeak.load();
}

std::uint64_t OrvoBench::AllocationCount() {
  return g_allocations.load(std::memory_order_relaxed);
}

extern "C" {

void* malloc(std::size_t size) noexcept {
  Count();
  return Allocated(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  Count();
  return Allocated(__libc_calloc(count, size));
}

// A realloc to size 0 frees and counts nothing.
void* realloc(void* p, std::size_t size) noexcept {
  if (size) Count();
  Freeing(p);
  void* moved = __libc_realloc(p, size);
  if (!moved && size) {  // failed: p stays as it was
    Allocated(p);
    return nullptr;
  }
  return Allocated(moved);
}

void free(void* p) noexcept {
  Freeing(p);
  __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  Count();
  return Allocated(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  Count();
  return Allocated(__libc_memalign(alignment, size));
}

int posix_memalign(void** p, std::size_t alignment, std::size_t size) noexcept {
  if (!IsPowerOfTwo(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  Count();
  void* block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *p = Allocated(block);
  return 0;
}

}  // extern "C"
