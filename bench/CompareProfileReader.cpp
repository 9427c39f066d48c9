// `orvo profile` at scale: reading a trace-events file and building its call tree, for a trace
// like the library writes (top-level runs of three nested runs each) of 1 000 000 events, the
// same of 100 000, and a nesting 100 000 deep (identical events, each inside the one before).
// The RATIO line holds the reading linear: ten times the events may cost at most 12 times the
// time. Each iteration reads in a child process, whose peak memory is measured; a line per run
// gives the time and the peak memory per event (orvo profile promises at most 300 bytes).
//
// The cases register themselves when the program starts (there is nothing else to call).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Compare.h"
#include "json_reader.h"
#include "profile_model.h"

namespace {

namespace fs = std::filesystem;

constexpr long long kLargeEvents = 1000000;
constexpr long long kSmallEvents = kLargeEvents / 10;
constexpr long long kDepth = 100000;
constexpr int kNestedRuns = 3;  // per top-level run, as the trace-events benchmark runs them

struct TraceFile {
  std::string path;
  long long events = 0;
};

fs::path Directory() {
  static const fs::path dir = [] {
    std::error_code e;
    fs::path d = fs::temp_directory_path(e) / ("orvo-bench-profile-" + std::to_string(::getpid()));
    fs::create_directories(d, e);
    return d;
  }();
  return dir;
}

// Removes the files when the program ends (it holds its own copy of the folder's name).
struct Cleanup {
  fs::path dir;
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Top-level runs 10 us apart, each holding kNestedRuns runs, written children first as the
// events writer writes them (an event goes out when its run ends).
TraceFile Flat(long long events) {
  static Cleanup cleanup{Directory()};
  TraceFile file{(Directory() / ("flat-" + std::to_string(events) + ".json")).string(), 0};
  std::ofstream out(file.path, std::ios::binary);
  out << "[\n{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":1,\"tid\":0,\"args\":{\"name\":"
         "\"OrvoUtilities\"}}\n";
  char line[256];
  for (long long top = 0; file.events + kNestedRuns + 1 <= events; ++top) {
    const double start = 10.0 * static_cast<double>(top);
    for (int k = 0; k < kNestedRuns; ++k)
      out.write(line,
                std::snprintf(line, sizeof line,
                              ",{\"name\":\"Nested\",\"cat\":\"EMP\",\"ph\":\"X\",\"ts\":%.3f,"
                              "\"dur\":1.500,\"pid\":1,\"tid\":0,\"args\":{\"run\":%lld,"
                              "\"nesting\":1,\"rc\":0}}\n",
                              start + 1.0 + 2.0 * k, top * 4 + k + 2));
    out.write(line, std::snprintf(line, sizeof line,
                                  ",{\"name\":\"Top\",\"cat\":\"EMP\",\"ph\":\"X\",\"ts\":%.3f,"
                                  "\"dur\":8.000,\"pid\":1,\"tid\":0,\"args\":{\"run\":%lld,"
                                  "\"nesting\":0,\"rc\":0}}\n",
                                  start, top * 4 + 1));
    file.events += kNestedRuns + 1;
  }
  out << "]\n";
  return file;
}

// kDepth identical events, each inside the one before.
TraceFile Deep() {
  static Cleanup cleanup{Directory()};
  TraceFile file{(Directory() / "deep.json").string(), kDepth};
  std::ofstream out(file.path, std::ios::binary);
  out << "[\n";
  for (long long i = 0; i < kDepth; ++i)
    out << (i ? "," : "") << "{\"name\":\"Solve\",\"cat\":\"SLV\",\"ph\":\"X\",\"ts\":0,"
        << "\"dur\":1000,\"pid\":1,\"tid\":1,\"args\":{\"run\":" << i << "}}\n";
  out << "]\n";
  return file;
}

struct Measure {
  double seconds = 0.0;
  double peakBytes = 0.0;  // growth of the resident memory while reading
  long long events = 0;
};

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * ::sysconf(_SC_PAGESIZE);
}

// Reads the file and builds its profile as `orvo profile` does, in a child process whose peak
// memory is its own; false when the child failed.
bool ReadInChild(const std::string& path, Measure& m) {
  int channel[2];
  if (::pipe(channel) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    const long baseline = ResidentBytes();
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(path, std::ios::binary);
    OrvoTool::ProblemLog problems;
    OrvoTool::TraceEventReader reader(
        [&in](char* buffer, std::size_t size) -> long long {
          in.read(buffer, static_cast<std::streamsize>(size));
          return in.bad() ? -1 : static_cast<long long>(in.gcount());
        },
        &problems);
    OrvoTool::ProfileBuilder builder(problems);
    for (OrvoTool::TraceEvent event; reader.Next(event);) builder.Add(event);
    const OrvoTool::Profile profile = builder.Build();
    Measure out;
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    out.peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0 - static_cast<double>(baseline);
    out.events = profile.events;
    const bool ok = ::write(channel[1], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    ::_exit(ok ? 0 : 1);
  }
  ::close(channel[1]);
  const bool got = child > 0 && ::read(channel[0], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
  ::close(channel[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Read(benchmark::State& state, const TraceFile& file, const char* what) {
  Measure m;
  for (auto _ : state) {
    if (!ReadInChild(file.path, m) || m.events != file.events) {
      state.SkipWithError("the child process did not read every event");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * file.events);
  std::printf("  %s: %lld events in %.3f s: %.0f ns and %.0f bytes of peak memory per event\n",
              what, m.events, m.seconds, 1e9 * m.seconds / static_cast<double>(m.events),
              m.peakBytes / static_cast<double>(m.events));
  std::fflush(stdout);
}

struct Registrar {
  Registrar() {
    using OrvoBench::Register;
    Register("profile_reader/1m_events", [](benchmark::State& s) {
      static const TraceFile file = Flat(kLargeEvents);
      Read(s, file, "profile_reader/1m_events");
    })->UseRealTime();
    Register("profile_reader/100k_events", [](benchmark::State& s) {
      static const TraceFile file = Flat(kSmallEvents);
      Read(s, file, "profile_reader/100k_events");
    })->UseRealTime();
    Register("profile_reader_deep/100k_levels", [](benchmark::State& s) {
      static const TraceFile file = Deep();
      Read(s, file, "profile_reader_deep/100k_levels");
    })->UseRealTime();
    OrvoBench::AddComparison(
        {"profile_reader_linear", "profile_reader/1m_events", "profile_reader/100k_events", 12.0,
         true, false,
         "orvo profile reading a trace of 1 M events vs the same trace of 100 000 (elapsed "
         "time; linear: at most 12 times)"});
  }
};
const Registrar kRegistrar;

}  // namespace
