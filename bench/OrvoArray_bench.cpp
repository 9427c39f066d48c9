// OrvoArray against std::vector: appending element by element and copying whole arrays, for
// sizes inside the in-object storage (no heap for OrvoArray) and well beyond it.
#include "OrvoArray.h"

#include <benchmark/benchmark.h>

#include <type_traits>
#include <vector>

#include "BenchAllocations.h"

namespace {

// Value<T> gives each benchmark an element to store for index i: for pointer types an address
// inside a static block of 65536 ints, with i masked by 0xffff so any index wraps (i = 70000 gives
// &objects[4464]); for arithmetic types the converted index, so for unsigned char 300 becomes 44.
template <class T>
T Value(int i) {
  if constexpr (std::is_pointer_v<T>) {
    static int objects[1 << 16];
    return &objects[i & 0xffff];
  } else {
    return static_cast<T>(i);
  }
}

template <class T>
void OrvoAppend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // Constructed inside the loop, so every iteration grows the array from empty and also pays for
    // its destruction.
    OrvoArray<T> a;
    for (int i = 0; i < n; ++i) a.Append(Value<T>(i));
    benchmark::DoNotOptimize(a.GetBuffer());
  }
  // Items are elements appended, so per-element rates can be compared across sizes.
  state.SetItemsProcessed(state.iterations() * n);
}

template <class T>
void StdPushBack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    std::vector<T> v;
    for (int i = 0; i < n; ++i) v.push_back(Value<T>(i));
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <class T>
void OrvoCopy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  // The source is filled before the counter exists, so only the copies below are counted and
  // timed.
  OrvoArray<T> source;
  for (int i = 0; i < n; ++i) source.Append(Value<T>(i));
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoArray<T> copy(source);
    benchmark::DoNotOptimize(copy.GetBuffer());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

template <class T>
void StdCopy(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<T> source;
  for (int i = 0; i < n; ++i) source.push_back(Value<T>(i));
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    std::vector<T> copy(source);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// 8 and 16 fit in every in-object buffer; the others live on the heap.
void Sizes(benchmark::internal::Benchmark* b) {
  // A multiplier of 8 over 8..32768 gives 8, 64, 512, 4096 and 32768; Arg(16) adds 16.
  b->RangeMultiplier(8)->Range(8, 32768)->Arg(16);
}

}  // namespace

// Appending is measured for four element types, copying only for int and double.
BENCHMARK(OrvoAppend<int>)->Apply(Sizes);
BENCHMARK(StdPushBack<int>)->Apply(Sizes);
BENCHMARK(OrvoAppend<double>)->Apply(Sizes);
BENCHMARK(StdPushBack<double>)->Apply(Sizes);
BENCHMARK(OrvoAppend<void*>)->Apply(Sizes);
BENCHMARK(StdPushBack<void*>)->Apply(Sizes);
BENCHMARK(OrvoAppend<unsigned char>)->Apply(Sizes);
BENCHMARK(StdPushBack<unsigned char>)->Apply(Sizes);
BENCHMARK(OrvoCopy<int>)->Apply(Sizes);
BENCHMARK(StdCopy<int>)->Apply(Sizes);
BENCHMARK(OrvoCopy<double>)->Apply(Sizes);
BENCHMARK(StdCopy<double>)->Apply(Sizes);

BENCHMARK_MAIN();
