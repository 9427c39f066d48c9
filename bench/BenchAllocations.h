// Heap allocations per benchmark iteration, counted for the whole process.
//
// Every benchmark binary links BenchAllocations.cpp, which replaces malloc and its relatives
// with thin wrappers around the C library's own allocator. Each call that hands out memory
// (malloc, calloc, realloc, the aligned forms; operator new goes through malloc) adds one to a
// process-wide count; free adds nothing. The count covers every library in the process, so
// ours and the references (Eigen, LAPACK, GLPK, the C++ standard library) are counted alike.
//
// Usage: construct an AllocationCounter just before the timed loop; when it goes out of scope it
// reports the calls made since as the counter "allocs" (per iteration).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace OrvoBench {

// Bytes of the blocks handed out by malloc and its relatives (operator new included) while
// tracking is on, less those freed: TrackBytes(true) starts from 0, BytesPeak() is the highest
// level since. Only blocks allocated while tracking may be freed or resized while it is on.
void TrackBytes(bool on);
long long BytesPeak();

// Allocations made by the process so far. Threads add to it without a locked instruction (a
// plain load and store), so allocations racing on two threads may be counted once.
std::uint64_t AllocationCount();

class AllocationCounter {
 public:
  explicit AllocationCounter(benchmark::State& state) : state_(state), start_(AllocationCount()) {}
  ~AllocationCounter() {
    state_.counters["allocs"] = benchmark::Counter(static_cast<double>(AllocationCount() - start_),
                                                   benchmark::Counter::kAvgIterations);
  }
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

 private:
  benchmark::State& state_;
  std::uint64_t start_;
};

}  // namespace OrvoBench
