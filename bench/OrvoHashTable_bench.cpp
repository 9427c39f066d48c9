// OrvoHashTable against std::unordered_set<void*> on pointer-identity keys: filling,
// looking up, emptying and walking tables of 16 to 64k objects.
#include "OrvoHashTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <unordered_set>
#include <vector>

#include "BenchAllocations.h"

namespace {

// Addresses of a shuffled array, as the solver's objects would arrive.
std::vector<void*> Objects(std::size_t n) {
  // Static, so every call hands out addresses from the same block of 65536 doubles; n must not
  // exceed 1 << 16, the largest size registered below.
  static std::vector<double> storage(1 << 16);
  std::vector<void*> objects;
  for (std::size_t i = 0; i < n; ++i) objects.push_back(&storage[i]);
  // A fixed seed gives the Orvo and std benchmarks of the same size the same insertion order.
  std::shuffle(objects.begin(), objects.end(), std::mt19937(1u));
  return objects;
}

void OrvoInsert(benchmark::State& state) {
  const std::vector<void*> objects = Objects(state.range(0));
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // A fresh table per iteration means each pass includes growing the table from empty.
    OrvoHashTable table;
    for (void* obj : objects) benchmark::DoNotOptimize(table.Insert(obj));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdInsert(benchmark::State& state) {
  const std::vector<void*> objects = Objects(state.range(0));
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    std::unordered_set<void*> set;
    for (void* obj : objects) benchmark::DoNotOptimize(set.insert(obj));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OrvoLocate(benchmark::State& state) {
  const std::vector<void*> objects = Objects(state.range(0));
  // Filled once before the counter and the loop, so the timed part is lookups only, and every key
  // looked up is present.
  OrvoHashTable table;
  for (void* obj : objects) table.Insert(obj);
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    for (void* obj : objects) benchmark::DoNotOptimize(table.Locate(obj));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdLocate(benchmark::State& state) {
  const std::vector<void*> objects = Objects(state.range(0));
  // Built from the same shuffled keys as the Orvo table, outside the timing.
  std::unordered_set<void*> set(objects.begin(), objects.end());
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    for (void* obj : objects) benchmark::DoNotOptimize(set.find(obj));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OrvoInsertRemove(benchmark::State& state) {
  const std::vector<void*> objects = Objects(state.range(0));
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoHashTable table;
    // Both the filling and the removal are timed, yet items count n per iteration, so the rate is
    // per object, not per operation.
    for (void* obj : objects) table.Insert(obj);
    for (void* obj : objects) benchmark::DoNotOptimize(table.Remove(obj));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdInsertRemove(benchmark::State& state) {
  const std::vector<void*> objects = Objects(state.range(0));
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    std::unordered_set<void*> set;
    for (void* obj : objects) set.insert(obj);
    for (void* obj : objects) benchmark::DoNotOptimize(set.erase(obj));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OrvoWalk(benchmark::State& state) {
  const std::vector<void*> objects = Objects(state.range(0));
  OrvoHashTable table;
  for (void* obj : objects) table.Insert(obj);
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // Resetting the cursor to null starts each walk from the beginning; the walk stops at the
    // first null return, and none of the keys here is null.
    void* cursor = nullptr;
    while (void* obj = table.GetNextInWalk(cursor)) benchmark::DoNotOptimize(obj);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdWalk(benchmark::State& state) {
  const std::vector<void*> objects = Objects(state.range(0));
  std::unordered_set<void*> set(objects.begin(), objects.end());
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // Iterates the set's own order, which need not match the Orvo walk order.
    for (void* obj : set) benchmark::DoNotOptimize(obj);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// A multiplier of 16 over 16..65536 gives sizes 16, 256, 4096 and 65536.
BENCHMARK(OrvoInsert)->RangeMultiplier(16)->Range(16, 1 << 16);
BENCHMARK(StdInsert)->RangeMultiplier(16)->Range(16, 1 << 16);
BENCHMARK(OrvoLocate)->RangeMultiplier(16)->Range(16, 1 << 16);
BENCHMARK(StdLocate)->RangeMultiplier(16)->Range(16, 1 << 16);
BENCHMARK(OrvoInsertRemove)->RangeMultiplier(16)->Range(16, 1 << 16);
BENCHMARK(StdInsertRemove)->RangeMultiplier(16)->Range(16, 1 << 16);
BENCHMARK(OrvoWalk)->RangeMultiplier(16)->Range(16, 1 << 16);
BENCHMARK(StdWalk)->RangeMultiplier(16)->Range(16, 1 << 16);

BENCHMARK_MAIN();
