// The side-by-side comparisons of orvo_compare: each comparison is a pair of benchmarks named
// "<case>/<side>" (side "ours" for this library, the reference's name for the other), run in one
// process in rounds; Compare.cpp reduces them to median ratios.
//
// Two kinds of lines come out, both counted in "N of M targets met":
//   RATIO <name> <ours/reference time> target <= <t>
//   ACCURACY <name> <ours/reference error> target <= <t> failures <k> (<reference used>)
//
// To add a RATIO line from a bench file of your own: register the two benchmarks with Register()
// and call AddComparison() from your Register...Benchmarks() function. A case registered without
// a comparison is timed in the same rounds and listed in the summary (median time and
// allocations per benchmark), with no line and no target.
// To add an ACCURACY line: call AddAccuracy() with a function that runs both sides once on a
// family of matrices (untimed, after the timing rounds) and returns the two errors and the
// failures. The line is met when ours / reference <= target and neither side failed where it
// must not (AccuracyResult::oursFailures == 0; reference failures are reported, not counted).
// A LAPACK to compare with comes from OpenBlasLapack() (the primary reference: OpenBLAS, one
// thread) or ReferenceLapack() (the reference implementation on the reference BLAS); both are
// loaded by path, so each line can say which one it used.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace OrvoBench {

// Registers one benchmark of the comparison run, named "<case>/<side>".
benchmark::internal::Benchmark* Register(const std::string& name,
                                         std::function<void(benchmark::State&)> body);
// Every name registered so far, in registration order.
const std::vector<std::string>& RegisteredBenchmarks();

// One RATIO line: the median over the rounds of time(ours) / time(reference).
struct Comparison {
  std::string name;
  std::string ours;       // benchmark name
  std::string reference;  // benchmark name
  double target;          // largest acceptable median ratio
  bool realTime;          // compare elapsed rather than CPU time
  bool noAllocations;     // ours must also allocate nothing
  std::string what;       // one line for the table
};
// Appends a comparison after those of the built-in table.
void AddComparison(const Comparison& comparison);

// What one accuracy measurement returns. The errors are any figure where lower is better (the
// largest backward error over a family, say); the ratio of the line is ours / reference.
struct AccuracyResult {
  double ours = 0.0;
  double reference = 0.0;
  int cases = 0;              // matrices tried
  int oursFailures = 0;       // calls of ours that reported failure (must be 0)
  int referenceFailures = 0;  // calls of the reference that reported failure
  std::string referenceUsed;  // e.g. "OpenBLAS 0.3.21 dgesvd, one thread"
};
void AddAccuracy(const std::string& name, const std::string& what, double target,
                 std::function<AccuracyResult()> measure);

// --- LAPACK, loaded by path -------------------------------------------------------------------

using DgesvdFunction = void (*)(const char* jobu, const char* jobvt, const int* m, const int* n,
                                double* a, const int* lda, double* s, double* u, const int* ldu,
                                double* vt, const int* ldvt, double* work, const int* lwork,
                                int* info, std::size_t jobuLength, std::size_t jobvtLength);
using DgelsyFunction = void (*)(const int* m, const int* n, const int* nrhs, double* a,
                                const int* lda, double* b, const int* ldb, int* jpvt,
                                const double* rcond, int* rank, double* work, const int* lwork,
                                int* info);

struct LapackImpl {
  std::string side;   // benchmark side name: "openblas" or "reflapack"
  std::string label;  // what it is, with version and the file it came from
  DgesvdFunction dgesvd = nullptr;
  DgelsyFunction dgelsy = nullptr;
  std::string error;  // why it could not be loaded (empty when loaded)
  bool Loaded() const { return dgesvd != nullptr && dgelsy != nullptr; }
};
// OpenBLAS (Debian libopenblas0-pthread), set to one thread.
const LapackImpl& OpenBlasLapack();
// Reference LAPACK on the reference BLAS (Debian liblapack3, libblas3).
const LapackImpl& ReferenceLapack();

// Strings, streams, arrays and the hash table against the C++ standard library and snprintf.
void RegisterFoundationBenchmarks();
// SVD, QR, Gauss-Jordan and simplex against Eigen, LAPACK and GLPK, and the size series of the
// plot; the SVD accuracy lines.
void RegisterMatrixBenchmarks();
// The scale-aware Gauss-Jordan solve against LAPACK: the ACCURACY lines gj_scaled_*.
void RegisterGaussJordanAccuracy();
// Gauss-Jordan on assembly Jacobians against Eigen SparseQR, SuiteSparseQR and FullPivLU, and
// the two-thread solve against the serial one.
void RegisterAssemblyBenchmarks();
// A run with trace events on against the same run with them off.
void RegisterTraceEventsBenchmarks();
// QR, SVD, products and sparse Gauss-Jordan against their textbook forms (no targets).
void RegisterTextbookBenchmarks();
// OrvoTransformation against the plain formulas (no targets).
void RegisterTransformationBenchmarks();
// Eigen FullPivLU on the m x n row-major system (values, rhs): each iteration factors, solves
// and forms the kernel. Skips with an error unless the kernel has kernelDimension columns;
// threshold > 0 replaces Eigen's default rank threshold.
void FullPivLuSolve(benchmark::State& state, int m, int n, const double* values, const double* rhs,
                    int kernelDimension, double threshold);
// The references' versions, for the report ("Eigen 3.4.0, GLPK 5.0, ...").
std::string MatrixReferenceVersions();

}  // namespace OrvoBench
