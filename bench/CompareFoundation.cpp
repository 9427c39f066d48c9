// Foundation pairs: OrvoString, OrvoStream, OrvoArray and OrvoHashTable against what a user would
// otherwise take (std::string, snprintf, std::vector, std::unordered_set).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchAllocations.h"
#include "Compare.h"
#include "OrvoArray.h"
#include "OrvoHashTable.h"
#include "OrvoStream.h"
#include "OrvoString.h"

namespace {

using benchmark::State;
using OrvoBench::AllocationCounter;

constexpr int kCopyLength = 1000;
constexpr int kAppendedChars = 10000;
constexpr int kSmallAppends = 32;
constexpr int kLargeAppends = 1000000;
constexpr int kHashObjects = 100000;
// Number texts cycle through this many random doubles; a stream is emptied after as many writes.
constexpr std::size_t kDoubleCount = 4096;
constexpr int kDoubleDigits = 17;

// Random finite doubles over a wide range of magnitudes, both signs.
const std::vector<double>& RandomDoubles() {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(11u);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::vector<double> v(kDoubleCount);
    for (double& d : v) d = mantissa(rng) * std::pow(10.0, exponent(rng));
    return v;
  }();
  return values;
}

// --- Strings --------------------------------------------------------------------------------

void StringCopyOurs(State& state) {
  const OrvoString source(std::string(kCopyLength, 'x').c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString copy(source);
    benchmark::DoNotOptimize(copy.str());
    benchmark::ClobberMemory();
  }
}

void StringCopyStd(State& state) {
  const std::string source(kCopyLength, 'x');
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::string copy(source);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

void StringAppendOurs(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString s;
    for (int i = 0; i < kAppendedChars; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s.str());
    benchmark::ClobberMemory();
  }
}

void StringAppendStd(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kAppendedChars; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
}

void StringFromDoubleOurs(State& state) {
  const std::vector<double>& values = RandomDoubles();
  std::size_t i = 0;
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString s(values[i++ % kDoubleCount], kDoubleDigits);
    benchmark::DoNotOptimize(s.str());
    benchmark::ClobberMemory();
  }
}

void StringFromDoubleSnprintf(State& state) {
  const std::vector<double>& values = RandomDoubles();
  std::size_t i = 0;
  char buffer[64];
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "%.*g", kDoubleDigits, values[i++ % kDoubleCount]);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
}

// --- Streams --------------------------------------------------------------------------------

void StreamWriteDoubleOurs(State& state) {
  const std::vector<double>& values = RandomDoubles();
  OrvoStream stream;  // memory kind
  auto* text = dynamic_cast<std::stringstream*>(stream.GetStream());
  if (!text) {
    state.SkipWithError("the memory stream is not a std::stringstream");
    return;
  }
  std::size_t i = 0;
  AllocationCounter allocs(state);
  for (auto _ : state) {
    stream.WriteDouble(values[i % kDoubleCount]);
    if (++i % kDoubleCount == 0) text->str(std::string());
  }
}

void StreamWriteDoubleSnprintf(State& state) {
  const std::vector<double>& values = RandomDoubles();
  std::stringstream text;
  char buffer[112];
  std::size_t i = 0;
  AllocationCounter allocs(state);
  for (auto _ : state) {
    // The process runs in the "C" locale, so plain snprintf writes a decimal point.
    std::snprintf(buffer, sizeof buffer, "%.17g", values[i % kDoubleCount]);
    text << buffer;
    if (++i % kDoubleCount == 0) text.str(std::string());
  }
}

// --- Arrays ---------------------------------------------------------------------------------

void ArraySmallOurs(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoArray<int> a;
    for (int i = 0; i < kSmallAppends; ++i) a.Append(i);
    benchmark::DoNotOptimize(a.GetBuffer());
    benchmark::ClobberMemory();
  }
}

void ArraySmallStd(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < kSmallAppends; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
}

void ArrayLargeOurs(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoArray<int> a;
    for (int i = 0; i < kLargeAppends; ++i) a.Append(i);
    benchmark::DoNotOptimize(a.GetBuffer());
    benchmark::ClobberMemory();
  }
}

void ArrayLargeStd(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < kLargeAppends; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
}

// --- Hash set -------------------------------------------------------------------------------

// Addresses of the objects of one array, as the solver's objects would arrive: insertion, lookup
// and removal each walk them in a different shuffled order.
struct HashOrders {
  std::vector<void*> insert, locate, remove;
};

const HashOrders& Orders() {
  static const HashOrders orders = [] {
    static std::vector<double> objects(kHashObjects);
    HashOrders o;
    for (double& d : objects) o.insert.push_back(&d);
    std::mt19937 rng(3u);
    std::shuffle(o.insert.begin(), o.insert.end(), rng);
    o.locate = o.insert;
    std::shuffle(o.locate.begin(), o.locate.end(), rng);
    o.remove = o.insert;
    std::shuffle(o.remove.begin(), o.remove.end(), rng);
    return o;
  }();
  return orders;
}

void HashMixedOurs(State& state) {
  const HashOrders& o = Orders();
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoHashTable table;
    for (void* p : o.insert) benchmark::DoNotOptimize(table.Insert(p));
    for (void* p : o.locate) benchmark::DoNotOptimize(table.Locate(p));
    for (void* p : o.remove) benchmark::DoNotOptimize(table.Remove(p));
  }
}

void HashMixedStd(State& state) {
  const HashOrders& o = Orders();
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::unordered_set<void*> set;
    for (void* p : o.insert) benchmark::DoNotOptimize(set.insert(p));
    for (void* p : o.locate) benchmark::DoNotOptimize(set.find(p));
    for (void* p : o.remove) benchmark::DoNotOptimize(set.erase(p));
  }
}

}  // namespace

void OrvoBench::RegisterFoundationBenchmarks() {
  Register("string_copy_1k/ours", StringCopyOurs);
  Register("string_copy_1k/std", StringCopyStd);
  Register("string_append_chars/ours", StringAppendOurs);
  Register("string_append_chars/std", StringAppendStd);
  Register("string_from_double/ours", StringFromDoubleOurs);
  Register("string_from_double/snprintf", StringFromDoubleSnprintf);
  Register("stream_write_double/ours", StreamWriteDoubleOurs);
  Register("stream_write_double/snprintf", StreamWriteDoubleSnprintf);
  Register("array_small_append/ours", ArraySmallOurs);
  Register("array_small_append/std", ArraySmallStd);
  Register("array_large_append/ours", ArrayLargeOurs);
  Register("array_large_append/std", ArrayLargeStd);
  Register("hashset_mixed/ours", HashMixedOurs);
  Register("hashset_mixed/std", HashMixedStd);
}
