// The side-by-side comparisons of orvo_compare: each comparison is a pair of benchmarks named
// "<case>/<side>" (side "ours" for this library, the reference's name for the other), run in one
// process in rounds; Compare.cpp reduces them to median ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace OrvoBench {

// Registers one benchmark of the comparison run, named "<case>/<side>".
benchmark::internal::Benchmark* Register(const std::string& name,
                                         std::function<void(benchmark::State&)> body);
// Every name registered so far, in registration order.
const std::vector<std::string>& RegisteredBenchmarks();

// Strings, streams, arrays and the hash table against the C++ standard library and snprintf.
void RegisterFoundationBenchmarks();
// SVD, QR, Gauss-Jordan and simplex against Eigen, LAPACK and GLPK, and the size series of the
// plot.
void RegisterMatrixBenchmarks();
// The references' versions, for the report ("Eigen 3.4.0, GLPK 5.0, ...").
std::string MatrixReferenceVersions();

}  // namespace OrvoBench
