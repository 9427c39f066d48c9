// orvo_compare: every comparison of the benchmark table in one process.
//
// Each benchmark is named "<case>/<side>" (side "ours" for this library, the reference's name
// otherwise). The run is a number of rounds; in every round the cases come in random order and
// the benchmarks of one case (ours and its references) run back to back, also in random order,
// each for a short stretch of Google Benchmark's own timing. A comparison's ratio is the median
// over the rounds of ours / reference measured in the same round, so that the load of a shared
// machine, which drifts over seconds, falls on both sides of a ratio alike. CPU time is compared,
// except for the two-thread solve, where only the elapsed time means anything.
//
// Output: one "RATIO <name> <ratio> target <= <target>" line per comparison, one "ACCURACY
// <name> <ours/reference error> target <= <target> failures <k> (<reference>)" line per accuracy
// measurement (run once after the rounds) and a closing "N of M targets met" on standard output;
// with --docs=FILE a Markdown report, with
// --plot-data=FILE the SVD and Gauss-Jordan size series for gnuplot. --rounds=N (or
// --benchmark_repetitions=N) sets the rounds, --benchmark_filter=REGEX picks benchmarks by name;
// other Google Benchmark flags (--benchmark_min_time=...) are passed on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Compare.h"

namespace {

// Each benchmark runs for at least this long per round (before any flag given by the user).
const char* const kDefaultMinTime = "--benchmark_min_time=0.05";
constexpr int kDefaultRounds = 15;
// The order of the rounds is random, but the same from one run to the next.
constexpr unsigned kShuffleSeed = 2024u;

// Blocks below this size come from the heap rather than from their own mapping (32 MiB is the
// largest value the C library accepts), and up to kKeptHeapSize of free heap is never trimmed.
constexpr int kKeptBlockSize = 32 << 20;
constexpr int kKeptHeapSize = 1 << 30;

using OrvoBench::Comparison;

const Comparison kComparisons[] = {
    {"string_copy_1k", "string_copy_1k/ours", "string_copy_1k/std", 0.15, false, false,
     "copy-construct and destroy a 1000-character string, vs `std::string`"},
    {"string_append_chars", "string_append_chars/ours", "string_append_chars/std", 1.5, false,
     false, "append 10 000 characters one by one, vs `std::string`"},
    {"string_from_double", "string_from_double/ours", "string_from_double/snprintf", 0.25, false,
     false, "`OrvoString(x, 17)` vs `snprintf(\"%.17g\")`, random finite doubles"},
    {"stream_write_double", "stream_write_double/ours", "stream_write_double/snprintf", 0.5, false,
     false, "`WriteDouble` to a memory stream vs `snprintf` (\"C\" locale) + insert"},
    {"array_small_append", "array_small_append/ours", "array_small_append/std", 0.5, false, true,
     "fresh `OrvoArray<int>`, 32 appends, vs `std::vector<int>` (and 0 allocations)"},
    {"array_large_append", "array_large_append/ours", "array_large_append/std", 1.2, false, false,
     "1 000 000 appends vs `std::vector<int>`"},
    {"hashset_mixed", "hashset_mixed/ours", "hashset_mixed/std", 0.7, false, false,
     "insert, locate, remove 100 000 pointers vs `std::unordered_set<void*>`"},
    {"svd_6", "svd_6/ours", "svd_6/eigen_jacobi", 0.35, false, false,
     "`FactorisationSVD` 6x6 vs Eigen JacobiSVD (thin U, V)"},
    {"svd_12", "svd_12/ours", "svd_12/eigen_jacobi", 0.35, false, false,
     "`FactorisationSVD` 12x12 vs Eigen JacobiSVD (thin U, V)"},
    {"svd_6_lapack", "svd_6/ours", "svd_6/openblas", 0.5, false, false,
     "`FactorisationSVD` 6x6 vs OpenBLAS dgesvd (one thread)"},
    {"svd_12_lapack", "svd_12/ours", "svd_12/openblas", 0.5, false, false,
     "`FactorisationSVD` 12x12 vs OpenBLAS dgesvd (one thread)"},
    {"svd_50", "svd_50/ours", "svd_50/eigen_bdc", 0.8, false, false,
     "`FactorisationSVD` 50x50 vs Eigen BDCSVD (thin U, V)"},
    {"svd_200", "svd_200/ours", "svd_200/eigen_bdc", 1.0, false, false,
     "`FactorisationSVD` 200x200 vs Eigen BDCSVD (thin U, V)"},
    {"svd_400", "svd_400/ours", "svd_400/eigen_bdc", 1.0, false, false,
     "`FactorisationSVD` 400x400 vs Eigen BDCSVD (thin U, V)"},
    {"svd_50_lapack", "svd_50/ours", "svd_50/openblas", 0.8, false, false,
     "`FactorisationSVD` 50x50 vs OpenBLAS dgesvd (one thread)"},
    {"svd_200_lapack", "svd_200/ours", "svd_200/openblas", 1.0, false, false,
     "`FactorisationSVD` 200x200 vs OpenBLAS dgesvd (one thread)"},
    {"svd_400_lapack", "svd_400/ours", "svd_400/openblas", 1.0, false, false,
     "`FactorisationSVD` 400x400 vs OpenBLAS dgesvd (one thread)"},
    {"svd_200_reflapack", "svd_200/ours", "svd_200/reflapack", 0.8, false, false,
     "`FactorisationSVD` 200x200 vs reference LAPACK dgesvd (reference BLAS)"},
    {"svd_400_reflapack", "svd_400/ours", "svd_400/reflapack", 0.8, false, false,
     "`FactorisationSVD` 400x400 vs reference LAPACK dgesvd (reference BLAS)"},
    {"qr_inverse_50", "qr_inverse_50/ours", "qr_inverse_50/eigen", 1.3, false, false,
     "`InverseQR` 50x50 vs Eigen HouseholderQR solve for the identity"},
    {"gj_300_sparse5", "gj_300_sparse5/ours", "gj_300_sparse5/eigen", 1.2, false, false,
     "`SolveGaussJordan` + kernel, 300x300, 5% dense, rank 280, vs Eigen FullPivLU solve + kernel"},
    {"gj_300_dense", "gj_300_dense/ours", "gj_300_dense/eigen", 1.5, false, false,
     "the same, 100% dense"},
    {"gj_parallel_600", "gj_dense_600/ours_2threads", "gj_dense_600/ours", 0.65, true, false,
     "two-thread vs serial Gauss-Jordan, 600x600 dense (elapsed time)"},
    {"simplex_small", "simplex_small/ours", "simplex_small/glpk", 1.0, false, false,
     "`SimplexMaximisation` from a feasible start vs GLPK simplex, 20x40 dense LPs"},
};

// The plot: one block per figure, one column per series; a series names its benchmarks with a
// printf pattern taking the size.
struct Series {
  const char* label;
  const char* pattern;
  bool realTime;
};
struct Figure {
  const char* title;
  std::vector<int> sizes;
  std::vector<Series> series;
};

const std::vector<Figure>& Figures() {
  static const std::vector<Figure> figures = {
      {"SVD (square, thin U and V)",
       {6, 12, 25, 50, 100, 200, 400},
       {{"ours FactorisationSVD", "svd_%d/ours", false},
        {"OpenBLAS dgesvd, one thread", "svd_%d/openblas", false},
        {"Eigen JacobiSVD", "svd_%d/eigen_jacobi", false},
        {"Eigen BDCSVD", "svd_%d/eigen_bdc", false},
        {"reference LAPACK dgesvd", "svd_%d/reflapack", false}}},
      {"Gauss-Jordan with kernel (dense, full rank)",
       {50, 100, 200, 300, 600},
       {{"ours SolveGaussJordan", "gj_dense_%d/ours", true},
        {"ours, two threads", "gj_dense_%d/ours_2threads", true},
        {"Eigen FullPivLU", "gj_dense_%d/eigen", true}}},
      {"Gauss-Jordan with kernel on assembly Jacobians (n bodies, 6n unknowns)",
       {100, 200, 400},
       {{"ours SolveGaussJordan", "gj_assembly_%d/ours", false},
        {"ours, two threads (elapsed)", "gj_assembly_%d/ours_2threads", true},
        {"Eigen SparseQR (COLAMD)", "gj_assembly_%d/eigen_sparseqr", false},
        {"SuiteSparseQR", "gj_assembly_%d/suitesparse", false},
        {"Eigen FullPivLU", "gj_assembly_%d/eigen_fullpivlu", false}}},
  };
  return figures;
}

// One benchmark's figures, one entry per round (NaN for a round that did not run it).
struct Samples {
  std::vector<double> cpuNs, realNs, allocs;
  std::string error;
};

double Median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

double NsPerUnit(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond:
      return 1.0;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kSecond:
      return 1e9;
  }
  return 1.0;
}

std::string FormatTime(double ns) {
  char text[32];
  if (std::isnan(ns))
    std::snprintf(text, sizeof text, "n/a");
  else if (ns < 1e3)
    std::snprintf(text, sizeof text, "%.3g ns", ns);
  else if (ns < 1e6)
    std::snprintf(text, sizeof text, "%.3g µs", ns / 1e3);
  else if (ns < 1e9)
    std::snprintf(text, sizeof text, "%.3g ms", ns / 1e6);
  else
    std::snprintf(text, sizeof text, "%.3g s", ns / 1e9);
  return text;
}

std::string FormatCount(double n) {
  char text[32];
  if (std::isnan(n))
    std::snprintf(text, sizeof text, "n/a");
  else if (n > 0 && n < 0.01)
    std::snprintf(text, sizeof text, "< 0.01");  // a buffer growing now and then
  else if (n == std::floor(n) || n >= 100)
    std::snprintf(text, sizeof text, "%.0f", n);
  else
    std::snprintf(text, sizeof text, "%.2g", n);
  return text;
}

double MedianOfKnown(const std::vector<double>& v) {
  std::vector<double> known;
  for (double x : v)
    if (!std::isnan(x)) known.push_back(x);
  return Median(known);
}

// Collects the run of each benchmark in each round.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  explicit CollectingReporter(int rounds) : m_rounds(rounds) {}

  void SetRound(int round) { m_round = round; }

  bool ReportContext(const Context& context) override {
    if (!m_machine.empty()) return true;
    const benchmark::CPUInfo& cpu = context.cpu_info;
    std::ostringstream machine;
    machine << cpu.num_cpus << " CPUs at " << std::lround(cpu.cycles_per_second / 1e6) << " MHz";
    if (!cpu.load_avg.empty()) {
      char load[32];
      std::snprintf(load, sizeof load, "%.1f", cpu.load_avg[0]);
      machine << ", load average " << load << " at the start";
    }
    m_machine = machine.str();
    std::cout << "benchmarks on " << m_machine << std::endl;
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      Samples& s = m_samples[run.run_name.function_name];
      if (s.cpuNs.empty()) {
        s.cpuNs.assign(m_rounds, NAN);
        s.realNs.assign(m_rounds, NAN);
        s.allocs.assign(m_rounds, NAN);
      }
      if (run.error_occurred) {
        if (s.error.empty())
          std::cout << "  " << run.run_name.function_name << ": ERROR " << run.error_message
                    << std::endl;
        s.error = run.error_message;
        continue;
      }
      const double unit = NsPerUnit(run.time_unit);
      s.cpuNs[m_round] = run.GetAdjustedCPUTime() * unit;
      s.realNs[m_round] = run.GetAdjustedRealTime() * unit;
      auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end()) s.allocs[m_round] = allocs->second.value;
    }
  }

  const Samples* Find(const std::string& name) const {
    auto it = m_samples.find(name);
    return it == m_samples.end() || !it->second.error.empty() ? nullptr : &it->second;
  }
  const std::string& Machine() const { return m_machine; }

  double MedianTime(const std::string& name, bool realTime) const {
    const Samples* s = Find(name);
    return s ? MedianOfKnown(realTime ? s->realNs : s->cpuNs) : NAN;
  }
  double MedianAllocs(const std::string& name) const {
    const Samples* s = Find(name);
    return s ? MedianOfKnown(s->allocs) : NAN;
  }
  // The median over the rounds of a / b, both measured in the same round.
  double MedianRatio(const std::string& a, const std::string& b, bool realTime) const {
    const Samples* sa = Find(a);
    const Samples* sb = Find(b);
    if (!sa || !sb) return NAN;
    const std::vector<double>& ta = realTime ? sa->realNs : sa->cpuNs;
    const std::vector<double>& tb = realTime ? sb->realNs : sb->cpuNs;
    std::vector<double> ratios;
    for (int r = 0; r < m_rounds; ++r)
      if (!std::isnan(ta[r]) && !std::isnan(tb[r]) && tb[r] > 0) ratios.push_back(ta[r] / tb[r]);
    return Median(ratios);
  }

  // One line per benchmark: median times and allocations.
  void PrintSummary() const {
    for (const auto& [name, s] : m_samples) {
      if (!s.error.empty()) continue;
      char line[256];
      std::snprintf(line, sizeof line, "  %-30s cpu %10s  real %10s  allocs/op %8s", name.c_str(),
                    FormatTime(MedianOfKnown(s.cpuNs)).c_str(),
                    FormatTime(MedianOfKnown(s.realNs)).c_str(),
                    FormatCount(MedianOfKnown(s.allocs)).c_str());
      std::cout << line << "\n";
    }
  }

 private:
  int m_rounds;
  int m_round = 0;
  std::map<std::string, Samples> m_samples;
  std::string m_machine;
};

struct Outcome {
  const Comparison* c;
  double ours, reference, ratio, oursAllocs, referenceAllocs;
  bool met;
};

std::string Reference(const Comparison& c) {
  const std::size_t slash = c.reference.find('/');
  const std::string side = slash == std::string::npos ? c.reference : c.reference.substr(slash + 1);
  return side == "ours" ? "ours, serial" : side;
}

struct Accuracy {
  std::string name, what;
  double target;
  std::function<OrvoBench::AccuracyResult()> measure;
};

struct AccuracyOutcome {
  const Accuracy* a;
  OrvoBench::AccuracyResult result;
  double ratio;
  bool met;
};

std::vector<Comparison>& AddedComparisons() {
  static std::vector<Comparison> added;
  return added;
}

std::vector<Accuracy>& Accuracies() {
  static std::vector<Accuracy> accuracies;
  return accuracies;
}

// Text for a Markdown table cell: a "|" of the text (an absolute value, say) is escaped.
std::string CellText(const std::string& text) {
  std::string cell;
  for (char ch : text) {
    if (ch == '|') cell += '\\';
    cell += ch;
  }
  return cell;
}

// The hand-written part of an existing report: everything from its first "## " heading on
// (the generated part uses none), so that notes on the figures survive a new run.
std::string HandWrittenPart(const std::string& path) {
  std::ifstream in(path);
  std::string line, kept;
  bool keeping = false;
  while (std::getline(in, line)) {
    if (!keeping && line.rfind("## ", 0) == 0) keeping = true;
    if (keeping) kept += line + "\n";
  }
  return kept;
}

void WriteMarkdown(const std::string& path, const std::vector<Outcome>& outcomes,
                   const std::vector<AccuracyOutcome>& accuracies, int met,
                   const CollectingReporter& reporter, int rounds) {
  const std::string handWritten = HandWrittenPart(path);
  std::ofstream md(path);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
  md << "# Benchmarks\n\n"
     << "Written by `bench/run` on " << date << " (" << reporter.Machine() << "); g++ "
     << __VERSION__ << ", `-O2`, no `-march=native`; " << OrvoBench::MatrixReferenceVersions()
     << ". All in one process, in " << rounds
     << " rounds: in each round the cases come in random order and the benchmarks of a case "
        "(ours and its references) run back to back in random order. Times are medians over the "
        "rounds; a ratio is the median over the rounds of ours / reference from the same round "
        "(so it is not exactly the quotient of the two median times); lower is better. Times "
        "are CPU time of the calling thread, except for the two-thread solve (elapsed time). "
        "Allocations are calls to malloc and its relatives (operator new included) per "
        "operation, counted in the process.\n\n"
     << "| comparison | what | ours | reference | ratio | target | met | allocs/op ours | "
        "allocs/op reference |\n"
     << "|---|---|---|---|---|---|---|---|---|\n";
  for (const Outcome& o : outcomes) {
    char ratio[32], target[32];
    std::snprintf(ratio, sizeof ratio, "%.3f", o.ratio);
    std::snprintf(target, sizeof target, "%s%g", "≤ ", o.c->target);
    md << "| " << o.c->name << " | " << CellText(o.c->what) << " | " << FormatTime(o.ours) << " | "
       << FormatTime(o.reference) << " (" << Reference(*o.c) << ") | "
       << (std::isnan(o.ratio) ? "n/a" : ratio) << " | " << target
       << (o.c->noAllocations ? ", 0 allocs" : "") << " | " << (o.met ? "yes" : "**no**") << " | "
       << FormatCount(o.oursAllocs) << " | " << FormatCount(o.referenceAllocs) << " |\n";
  }
  if (!accuracies.empty()) {
    md << "\n**Accuracy** (untimed, once per run): the error of ours over the error of the "
          "reference on the same matrices, lower is better; a line is met when the ratio is "
          "within its target and ours never reported failure.\n\n"
       << "| accuracy | what | ours | reference | ratio | target | met | cases | failures ours | "
          "failures reference |\n"
       << "|---|---|---|---|---|---|---|---|---|---|\n";
    for (const AccuracyOutcome& o : accuracies) {
      char ours[32], reference[32], ratio[32];
      std::snprintf(ours, sizeof ours, "%.3g", o.result.ours);
      std::snprintf(reference, sizeof reference, "%.3g", o.result.reference);
      std::snprintf(ratio, sizeof ratio, "%.3f", o.ratio);
      md << "| " << o.a->name << " | " << CellText(o.a->what) << " | " << ours << " | " << reference
         << " (" << o.result.referenceUsed << ") | " << (std::isnan(o.ratio) ? "n/a" : ratio)
         << " | ≤ " << o.a->target << ", 0 failures | " << (o.met ? "yes" : "**no**") << " | "
         << o.result.cases << " | " << o.result.oursFailures << " | " << o.result.referenceFailures
         << " |\n";
    }
  }
  md << "\n"
     << met << " of " << outcomes.size() + accuracies.size() << " targets met.\n\n"
     << "![SVD and Gauss-Jordan time against size](benchmarks.png)\n\n";
  for (const Figure& f : Figures()) {
    md << "**" << f.title << "** (median " << (f.series.front().realTime ? "elapsed" : "CPU")
       << " time)\n\n| n |";
    for (const Series& s : f.series) md << " " << s.label << " |";
    md << "\n|---|";
    for (std::size_t i = 0; i < f.series.size(); ++i) md << "---|";
    md << "\n";
    for (int n : f.sizes) {
      md << "| " << n << " |";
      for (const Series& s : f.series) {
        char name[64];
        std::snprintf(name, sizeof name, s.pattern, n);
        const double ns = reporter.MedianTime(name, s.realTime);
        md << " " << (std::isnan(ns) ? "–" : FormatTime(ns)) << " |";
      }
      md << "\n";
    }
    md << "\n";
  }
  md << handWritten;
}

// gnuplot data: one index block per figure (separated by two blank lines), each opening with
// a line of column titles; times in µs, NaN where a benchmark did not run.
void WritePlotData(const std::string& path, const CollectingReporter& reporter) {
  std::ofstream out(path);
  bool first = true;
  for (const Figure& f : Figures()) {
    if (!first) out << "\n\n";
    first = false;
    out << "n";
    for (const Series& s : f.series) out << "\t\"" << s.label << "\"";
    out << "\n";
    for (int n : f.sizes) {
      out << n;
      for (const Series& s : f.series) {
        char name[64];
        std::snprintf(name, sizeof name, s.pattern, n);
        const double ns = reporter.MedianTime(name, s.realTime);
        if (std::isnan(ns))
          out << "\tNaN";
        else
          out << "\t" << ns / 1e3;
      }
      out << "\n";
    }
  }
}

// True, with the value, when arg is "<flag>=<value>".
bool TakeFlag(const std::string& arg, const char* flag, std::string& value) {
  const std::string prefix = std::string(flag) + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

std::vector<std::string>& Registry() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

benchmark::internal::Benchmark* OrvoBench::Register(const std::string& name,
                                                    std::function<void(benchmark::State&)> body) {
  Registry().push_back(name);
  return benchmark::RegisterBenchmark(name.c_str(),
                                      [body](benchmark::State& state) { body(state); });
}

const std::vector<std::string>& OrvoBench::RegisteredBenchmarks() {
  return Registry();
}

void OrvoBench::AddComparison(const Comparison& comparison) {
  AddedComparisons().push_back(comparison);
}

void OrvoBench::AddAccuracy(const std::string& name, const std::string& what, double target,
                            std::function<AccuracyResult()> measure) {
  Accuracies().push_back({name, what, target, std::move(measure)});
}

namespace {

// The runner's own flags; the others go to Google Benchmark (args, null-terminated).
struct Options {
  std::string docs, plotData, filter;
  int rounds = kDefaultRounds;
  std::vector<char*> args;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  o.args = {argv[0], const_cast<char*>(kDefaultMinTime)};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string v;
    if (TakeFlag(a, "--docs", v))
      o.docs = v;
    else if (TakeFlag(a, "--plot-data", v))
      o.plotData = v;
    else if (TakeFlag(a, "--rounds", v) || TakeFlag(a, "--benchmark_repetitions", v))
      o.rounds = std::max(1, std::atoi(v.c_str()));
    else if (TakeFlag(a, "--benchmark_filter", v))
      o.filter = v;
    else
      o.args.push_back(argv[i]);
  }
  return o;
}

void RegisterAll() {
  OrvoBench::RegisterFoundationBenchmarks();
  OrvoBench::RegisterMatrixBenchmarks();
  OrvoBench::RegisterAssemblyBenchmarks();
  OrvoBench::RegisterTraceEventsBenchmarks();
  OrvoBench::RegisterTextbookBenchmarks();
  OrvoBench::RegisterTransformationBenchmarks();
  OrvoBench::RegisterGaussJordanAccuracy();
}

// The cases whose benchmarks the filter picks, each with its benchmarks.
std::vector<std::vector<std::string>> PickedCases(const std::regex& picked) {
  std::map<std::string, std::vector<std::string>> cases;
  for (const std::string& name : OrvoBench::RegisteredBenchmarks())
    if (std::regex_search(name, picked)) cases[name.substr(0, name.find('/'))].push_back(name);
  std::vector<std::vector<std::string>> order;
  for (auto& [name, members] : cases) order.push_back(members);
  return order;
}

// In each round the cases in random order, and the benchmarks of a case back to back in random
// order.
void RunRounds(CollectingReporter& reporter, std::vector<std::vector<std::string>> order,
               int rounds) {
  std::mt19937 rng(kShuffleSeed);
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    reporter.SetRound(round);
    std::shuffle(order.begin(), order.end(), rng);
    for (std::vector<std::string>& members : order) {
      std::shuffle(members.begin(), members.end(), rng);
      // The two-thread benchmarks carry Google Benchmark's "/real_time" suffix.
      for (const std::string& name : members)
        benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "(/real_time)?$");
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "round " << round + 1 << " of " << rounds << " done after " << std::lround(seconds)
              << " s" << std::endl;
  }
}

// The comparisons of the table, then those the bench files added.
std::vector<Comparison> AllComparisons() {
  std::vector<Comparison> comparisons(std::begin(kComparisons), std::end(kComparisons));
  comparisons.insert(comparisons.end(), AddedComparisons().begin(), AddedComparisons().end());
  return comparisons;
}

// Every comparison against its target, with its RATIO line; met counts the targets met. The
// outcomes point into comparisons.
std::vector<Outcome> CompareWithTargets(const std::vector<Comparison>& comparisons,
                                        const CollectingReporter& reporter, int& met) {
  std::vector<Outcome> outcomes;
  for (const Comparison& c : comparisons) {
    Outcome o{&c,
              reporter.MedianTime(c.ours, c.realTime),
              reporter.MedianTime(c.reference, c.realTime),
              reporter.MedianRatio(c.ours, c.reference, c.realTime),
              reporter.MedianAllocs(c.ours),
              reporter.MedianAllocs(c.reference),
              false};
    o.met = !std::isnan(o.ratio) && o.ratio <= c.target && (!c.noAllocations || o.oursAllocs == 0);
    if (o.met) ++met;
    outcomes.push_back(o);
  }
  std::cout << "\n";
  for (const Outcome& o : outcomes) {
    char line[160];
    if (std::isnan(o.ratio))
      std::snprintf(line, sizeof line, "RATIO %s n/a target <= %g", o.c->name.c_str(), o.c->target);
    else
      std::snprintf(line, sizeof line, "RATIO %s %.3f target <= %g", o.c->name.c_str(), o.ratio,
                    o.c->target);
    std::cout << line << "\n";
  }
  return outcomes;
}

// The accuracy lines: each measurement runs once, on the families its bench file builds.
std::vector<AccuracyOutcome> MeasureAccuracies(const std::regex& picked, int& met) {
  std::vector<AccuracyOutcome> accuracies;
  for (const Accuracy& a : Accuracies()) {
    AccuracyOutcome o{&a, {}, NAN, false};
    if (std::regex_search(a.name, picked)) {
      o.result = a.measure();
      o.ratio = o.result.ours / o.result.reference;
      o.met = o.ratio <= a.target && o.result.oursFailures == 0;
    }
    if (o.met) ++met;
    char line[320];
    if (std::isnan(o.ratio))
      std::snprintf(line, sizeof line, "ACCURACY %s n/a target <= %g", a.name.c_str(), a.target);
    else
      std::snprintf(line, sizeof line, "ACCURACY %s %.3f target <= %g failures %d (%s)",
                    a.name.c_str(), o.ratio, a.target, o.result.oursFailures,
                    o.result.referenceUsed.c_str());
    std::cout << line << std::endl;
    accuracies.push_back(o);
  }
  return accuracies;
}

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process: otherwise whichever side happens to free the top of the
  // heap pays for returning it and faulting it in again, which on a virtual machine costs more
  // than the work measured and depends on what ran before.
  mallopt(M_MMAP_THRESHOLD, kKeptBlockSize);
  mallopt(M_TRIM_THRESHOLD, kKeptHeapSize);

  Options options = ParseOptions(argc, argv);
  int count = static_cast<int>(options.args.size());
  options.args.push_back(nullptr);
  benchmark::Initialize(&count, options.args.data());
  if (benchmark::ReportUnrecognizedArguments(count, options.args.data())) return 1;
  RegisterAll();

  const std::regex picked(options.filter.empty() ? std::string(".*") : options.filter);
  CollectingReporter reporter(options.rounds);
  RunRounds(reporter, PickedCases(picked), options.rounds);
  benchmark::Shutdown();
  reporter.PrintSummary();

  int met = 0;
  const std::vector<Comparison> comparisons = AllComparisons();
  const std::vector<Outcome> outcomes = CompareWithTargets(comparisons, reporter, met);
  const std::vector<AccuracyOutcome> accuracies = MeasureAccuracies(picked, met);
  std::cout << met << " of " << outcomes.size() + accuracies.size() << " targets met" << std::endl;

  if (!options.docs.empty())
    WriteMarkdown(options.docs, outcomes, accuracies, met, reporter, options.rounds);
  if (!options.plotData.empty()) WritePlotData(options.plotData, reporter);
  return 0;
}
