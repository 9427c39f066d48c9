// OrvoString against std::string and snprintf: appending character by character and in
// pieces, copying (a count increment against a deep copy), splitting into lines, and number
// texts.
#include "OrvoString.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchAllocations.h"

namespace {

// Thirteen characters per piece, so the 1000-piece run builds a 13000-character string.
constexpr const char* kPiece = "section-name ";

void OrvoAppendChars(benchmark::State& state) {
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString s;
    // The string is rebuilt from empty on every iteration, so growth from nothing is timed; i % 26
    // cycles the letters, so i = 27 appends 'b'.
    for (int i = 0; i < state.range(0); ++i) s += static_cast<char>('a' + i % 26);
    // Passing the character pointer to DoNotOptimize keeps the compiler from discarding the
    // appends.
    benchmark::DoNotOptimize(s.str());
  }
  // One item per appended character or piece, so the report is a per-item rate.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdAppendChars(benchmark::State& state) {
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < state.range(0); ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OrvoAppendPieces(benchmark::State& state) {
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString s;
    for (int i = 0; i < state.range(0); ++i) s << kPiece;
    benchmark::DoNotOptimize(s.str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdAppendPieces(benchmark::State& state) {
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < state.range(0); ++i) s += kPiece;
    benchmark::DoNotOptimize(s.c_str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OrvoCopy(benchmark::State& state) {
  // The temporary std::string lives until the end of this full expression, so the OrvoString
  // constructor reads valid characters.
  const OrvoString source(std::string(state.range(0), 'x').c_str());
  // The counter is built only after the source exists, so building the source comes before it.
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString copy(source);
    benchmark::DoNotOptimize(copy.str());
  }
}

void StdCopy(benchmark::State& state) {
  const std::string source(state.range(0), 'x');
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    std::string copy(source);
    benchmark::DoNotOptimize(copy.c_str());
  }
}

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Splitting a text at a two-character separator: the time per line must not grow with the text.
void OrvoGetLines(benchmark::State& state) {
  const OrvoString text(NumberedLines(static_cast<int>(state.range(0))).c_str());
  const OrvoString separator("\r\n");
  for (auto _ : state) {
    // A fresh token per iteration makes each pass start again at the beginning of the text; the
    // loop ends when getLine returns false.
    OrvoString::token t;
    while (text.getLine(t, separator)) benchmark::DoNotOptimize(t.getToken().str());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdGetLines(benchmark::State& state) {
  const std::string text = NumberedLines(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string line;
    for (std::size_t p = 0, at; p < text.size(); p = at + 2) {
      at = text.find("\r\n", p);
      // Without a final separator, the rest of the text becomes the last line.
      if (at == std::string::npos) at = text.size();
      line.assign(text, p, at - p);
      benchmark::DoNotOptimize(line.c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::vector<double> Doubles() {
  // The fixed seed gives the same 1024 values on every run and to both formatting benchmarks.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::vector<double> values(1024);
  // A mantissa in [-1, 1) scaled by 10^-30 through 10^30.
  for (double& d : values) d = mantissa(rng) * std::pow(10.0, exponent(rng));
  return values;
}

void OrvoDoubleText(benchmark::State& state) {
  const std::vector<double> values = Doubles();
  std::size_t i = 0;
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // The & 1023 mask wraps the index over the 1024 values, so i = 1024 reads values[0]; the 17
    // matches the precision given to %.*g below.
    OrvoString s(values[i++ & 1023], 17);
    benchmark::DoNotOptimize(s.str());
  }
}

void SnprintfDoubleText(benchmark::State& state) {
  const std::vector<double> values = Doubles();
  std::size_t i = 0;
  char buffer[64];
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "%.*g", 17, values[i++ & 1023]);
    // Copying into a std::string makes both sides end with an owned string.
    std::string s(buffer);
    benchmark::DoNotOptimize(s.c_str());
  }
}

void OrvoIntegerText(benchmark::State& state) {
  long long v = -123456789;
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    // Starting at -123456789 and stepping 7919, v first turns positive on iteration 15590, so both
    // signs are formatted.
    OrvoString s(v += 7919);
    benchmark::DoNotOptimize(s.str());
  }
}

void SnprintfIntegerText(benchmark::State& state) {
  long long v = -123456789;
  char buffer[48];
  OrvoBench::AllocationCounter allocs(state);
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "%lld", v += 7919);
    std::string s(buffer);
    benchmark::DoNotOptimize(s.c_str());
  }
}

}  // namespace

// Each Arg becomes state.range(0) in the function.
BENCHMARK(OrvoAppendChars)->Arg(50)->Arg(1000)->Arg(100000);
BENCHMARK(StdAppendChars)->Arg(50)->Arg(1000)->Arg(100000);
BENCHMARK(OrvoAppendPieces)->Arg(10)->Arg(1000);
BENCHMARK(StdAppendPieces)->Arg(10)->Arg(1000);
BENCHMARK(OrvoCopy)->Arg(16)->Arg(4000);
BENCHMARK(StdCopy)->Arg(16)->Arg(4000);
BENCHMARK(OrvoGetLines)->Arg(100)->Arg(100000);
BENCHMARK(StdGetLines)->Arg(100)->Arg(100000);
// No Arg here: the number benchmarks never read range(0).
BENCHMARK(OrvoDoubleText);
BENCHMARK(SnprintfDoubleText);
BENCHMARK(OrvoIntegerText);
BENCHMARK(SnprintfIntegerText);

BENCHMARK_MAIN();
