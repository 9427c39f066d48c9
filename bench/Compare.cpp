// orvo_compare: every comparison of the benchmark table in one process.
//
// Each pair is registered as two Google Benchmark benchmarks; all of them run with random
// interleaving of their repetitions, so that the load of a shared machine falls on both sides of
// a pair alike. Per benchmark the median over the repetitions is taken; a comparison's ratio is
// median(ours) / median(reference). CPU time is compared, except for the two-thread solve, where
// only the elapsed time means anything.
//
// Output: one "RATIO <name> <ratio> target <= <target>" line per comparison and a closing
// "N of M targets met" on standard output; with --docs=FILE a Markdown report, with
// --plot-data=FILE the SVD and Gauss-Jordan size series for gnuplot.
// Google Benchmark's own flags are accepted; the defaults below are put in front of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Compare.h"

namespace {

const char* const kDefaultFlags[] = {
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_repetitions=11",
    "--benchmark_min_time=0.05",
};

// Blocks below this size come from the heap rather than from their own mapping (32 MiB is the
// largest value the C library accepts), and up to kKeptHeapSize of free heap is never trimmed.
constexpr int kKeptBlockSize = 32 << 20;
constexpr int kKeptHeapSize = 1 << 30;

struct Comparison {
  const char* name;
  const char* ours;       // benchmark name
  const char* reference;  // benchmark name
  double target;          // largest acceptable median ratio
  bool realTime;          // compare elapsed rather than CPU time
  bool noAllocations;     // ours must also allocate nothing
  const char* what;
};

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
    {"svd_6_lapack", "svd_6/ours", "svd_6/lapack", 0.5, false, false,
     "`FactorisationSVD` 6x6 vs LAPACK dgesvd"},
    {"svd_12_lapack", "svd_12/ours", "svd_12/lapack", 0.5, false, false,
     "`FactorisationSVD` 12x12 vs LAPACK dgesvd"},
    {"svd_50", "svd_50/ours", "svd_50/eigen_bdc", 0.8, false, false,
     "`FactorisationSVD` 50x50 vs Eigen BDCSVD (thin U, V)"},
    {"svd_200", "svd_200/ours", "svd_200/eigen_bdc", 0.8, false, false,
     "`FactorisationSVD` 200x200 vs Eigen BDCSVD (thin U, V)"},
    {"svd_50_lapack", "svd_50/ours", "svd_50/lapack", 0.8, false, false,
     "`FactorisationSVD` 50x50 vs LAPACK dgesvd"},
    {"svd_200_lapack", "svd_200/ours", "svd_200/lapack", 0.8, false, false,
     "`FactorisationSVD` 200x200 vs LAPACK dgesvd"},
    {"qr_inverse_50", "qr_inverse_50/ours", "qr_inverse_50/eigen", 1.3, false, false,
     "`InverseQR` 50x50 vs Eigen HouseholderQR solve for the identity"},
    {"gj_300_sparse5", "gj_300_sparse5/ours", "gj_300_sparse5/eigen", 0.3, false, false,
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
       {6, 12, 25, 50, 100, 200},
       {{"ours FactorisationSVD", "svd_%d/ours", false},
        {"LAPACK dgesvd", "svd_%d/lapack", false},
        {"Eigen JacobiSVD", "svd_%d/eigen_jacobi", false},
        {"Eigen BDCSVD", "svd_%d/eigen_bdc", false}}},
      {"Gauss-Jordan with kernel (dense, full rank)",
       {50, 100, 200, 300, 600},
       {{"ours SolveGaussJordan", "gj_dense_%d/ours", true},
        {"ours, two threads", "gj_dense_%d/ours_2threads", true},
        {"Eigen FullPivLU", "gj_dense_%d/eigen", true}}},
  };
  return figures;
}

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
  else if (n == std::floor(n) || n >= 100)
    std::snprintf(text, sizeof text, "%.0f", n);
  else
    std::snprintf(text, sizeof text, "%.2f", n);
  return text;
}

// Collects every repetition and prints one progress line per benchmark.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    const benchmark::CPUInfo& cpu = context.cpu_info;
    std::ostringstream machine;
    machine << cpu.num_cpus << " CPUs at " << std::lround(cpu.cycles_per_second / 1e6) << " MHz";
    if (!cpu.load_avg.empty()) {
      char load[32];
      std::snprintf(load, sizeof load, "%.1f", cpu.load_avg[0]);
      machine << ", load average " << load << " at the start";
    }
    machine_ = machine.str();
    std::cout << "benchmarks on " << machine_ << std::endl;
    return true;
  }

  // Called with the repetitions of one benchmark, then again with its aggregates (ignored).
  void ReportRuns(const std::vector<Run>& runs) override {
    std::string name;
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      name = run.run_name.function_name;
      Samples& s = samples_[name];
      if (run.error_occurred) {
        s.error = run.error_message;
        continue;
      }
      const double unit = NsPerUnit(run.time_unit);
      s.cpuNs.push_back(run.GetAdjustedCPUTime() * unit);
      s.realNs.push_back(run.GetAdjustedRealTime() * unit);
      auto allocs = run.counters.find("allocs");
      if (allocs != run.counters.end()) s.allocs.push_back(allocs->second.value);
    }
    if (name.empty()) return;
    const Samples& s = samples_[name];
    char line[256];
    if (!s.error.empty()) {
      std::snprintf(line, sizeof line, "  %-30s ERROR %s", name.c_str(), s.error.c_str());
    } else {
      std::snprintf(line, sizeof line, "  %-30s cpu %10s  real %10s  allocs/op %8s  (%zu reps)",
                    name.c_str(), FormatTime(Median(s.cpuNs)).c_str(),
                    FormatTime(Median(s.realNs)).c_str(), FormatCount(Median(s.allocs)).c_str(),
                    s.cpuNs.size());
    }
    std::cout << line << std::endl;
  }

  const Samples* Find(const std::string& name) const {
    auto it = samples_.find(name);
    return it == samples_.end() || !it->second.error.empty() || it->second.cpuNs.empty()
               ? nullptr
               : &it->second;
  }
  const std::string& Machine() const { return machine_; }

  double MedianTime(const std::string& name, bool realTime) const {
    const Samples* s = Find(name);
    return s ? Median(realTime ? s->realNs : s->cpuNs) : NAN;
  }
  double MedianAllocs(const std::string& name) const {
    const Samples* s = Find(name);
    return s ? Median(s->allocs) : NAN;
  }

 private:
  std::map<std::string, Samples> samples_;
  std::string machine_;
};

struct Outcome {
  const Comparison* c;
  double ours, reference, ratio, oursAllocs, referenceAllocs;
  bool met;
};

std::string Reference(const Comparison& c) {
  const char* slash = std::strchr(c.reference, '/');
  return slash ? slash + 1 : c.reference;
}

void WriteMarkdown(const std::string& path, const std::vector<Outcome>& outcomes, int met,
                   const CollectingReporter& reporter, const std::string& repetitions) {
  std::ofstream md(path);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
  md << "# Benchmarks\n\n"
     << "Written by `bench/run` on " << date << " (" << reporter.Machine() << "); g++ "
     << __VERSION__ << ", `-O2`, no `-march=native`; " << OrvoBench::MatrixReferenceVersions()
     << ". Each figure is the median of " << repetitions
     << " repetitions interleaved at random with all the others in one process; ratios are "
        "ours / reference, lower is better. Times are CPU time of the calling thread, except "
        "for the two-thread solve (elapsed time). Allocations are calls to malloc and its "
        "relatives (operator new included) per operation, counted in the process.\n\n"
     << "| comparison | what | ours | reference | ratio | target | met | allocs/op ours | "
        "allocs/op reference |\n"
     << "|---|---|---|---|---|---|---|---|---|\n";
  for (const Outcome& o : outcomes) {
    char ratio[32], target[32];
    std::snprintf(ratio, sizeof ratio, "%.3f", o.ratio);
    std::snprintf(target, sizeof target, "%s%g", "≤ ", o.c->target);
    md << "| " << o.c->name << " | " << o.c->what << " | " << FormatTime(o.ours) << " | "
       << FormatTime(o.reference) << " (" << Reference(*o.c) << ") | "
       << (std::isnan(o.ratio) ? "n/a" : ratio) << " | " << target
       << (o.c->noAllocations ? ", 0 allocs" : "") << " | " << (o.met ? "yes" : "**no**") << " | "
       << FormatCount(o.oursAllocs) << " | " << FormatCount(o.referenceAllocs) << " |\n";
  }
  md << "\n"
     << met << " of " << outcomes.size() << " targets met.\n\n"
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
        md << " " << FormatTime(reporter.MedianTime(name, s.realTime)) << " |";
      }
      md << "\n";
    }
    md << "\n";
  }
}

// gnuplot data: one index block per figure (separated by two blank lines), times in µs.
void WritePlotData(const std::string& path, const CollectingReporter& reporter) {
  std::ofstream out(path);
  bool first = true;
  for (const Figure& f : Figures()) {
    if (!first) out << "\n\n";
    first = false;
    out << "# n";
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

}  // namespace

int main(int argc, char** argv) {
  // Keep freed memory in the process: otherwise whichever side happens to free the top of the
  // heap pays for returning it and faulting it in again, which on a virtual machine costs more
  // than the work measured and depends on what ran before.
  mallopt(M_MMAP_THRESHOLD, kKeptBlockSize);
  mallopt(M_TRIM_THRESHOLD, kKeptHeapSize);
  std::string docs, plotData, repetitions = "11";
  std::vector<char*> args = {argv[0]};
  for (const char* flag : kDefaultFlags) args.push_back(const_cast<char*>(flag));
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--docs=", 0) == 0)
      docs = a.substr(7);
    else if (a.rfind("--plot-data=", 0) == 0)
      plotData = a.substr(12);
    else {
      if (a.rfind("--benchmark_repetitions=", 0) == 0) repetitions = a.substr(24);
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  OrvoBench::RegisterFoundationBenchmarks();
  OrvoBench::RegisterMatrixBenchmarks();

  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::vector<Outcome> outcomes;
  int met = 0;
  for (const Comparison& c : kComparisons) {
    Outcome o{
        &c,   reporter.MedianTime(c.ours, c.realTime), reporter.MedianTime(c.reference, c.realTime),
        NAN,  reporter.MedianAllocs(c.ours),           reporter.MedianAllocs(c.reference),
        false};
    o.ratio = o.ours / o.reference;
    o.met = !std::isnan(o.ratio) && o.ratio <= c.target && (!c.noAllocations || o.oursAllocs == 0);
    if (o.met) ++met;
    outcomes.push_back(o);
  }
  std::cout << "\n";
  for (const Outcome& o : outcomes) {
    char line[160];
    if (std::isnan(o.ratio))
      std::snprintf(line, sizeof line, "RATIO %s n/a target <= %g", o.c->name, o.c->target);
    else
      std::snprintf(line, sizeof line, "RATIO %s %.3f target <= %g", o.c->name, o.ratio,
                    o.c->target);
    std::cout << line << "\n";
  }
  std::cout << met << " of " << outcomes.size() << " targets met" << std::endl;

  if (!docs.empty()) WriteMarkdown(docs, outcomes, met, reporter, repetitions);
  if (!plotData.empty()) WritePlotData(plotData, reporter);
  return 0;
}
