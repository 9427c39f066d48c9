// The cost of trace events per operator run: a top-level run with three nested runs and no work
// of their own, with OrvoTraceEventsFile set (events on) against the same runs with it unset
// (events off, the one test per run that is left). Time measurement is on in both, as a
// profiling user would have it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "BenchAllocations.h"
#include "Compare.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoOperator.h"
#include "../tests/support/TestOperators.h"

namespace {

namespace fs = std::filesystem;

// Every so many top-level runs the events file is switched to a new one and the old one removed
// (outside the timing), so that a long benchmark does not fill the disk.
constexpr int kRunsPerFile = 20000;
constexpr int kNestedRuns = 3;

// Runs its child kNestedRuns times and does nothing else.
class EmptyOperator : public NamedOperator {
 public:
  explicit EmptyOperator(const char* name) : NamedOperator(name, Kind()) {}
  EmptyOperator* child = nullptr;
  int RunOperator() override {
    for (int i = 0; child && i < kNestedRuns; ++i) child->Run();
    return 0;
  }

 private:
  static OperatorInfo& Kind() {
    static OperatorInfo kind("Empty", "EMP", nullptr);
    return kind;
  }
};

void Configure(const std::string& eventsFile) {
  OrvoSetEnv("OrvoMeasureTime", "TRUE");
  if (eventsFile.empty())
    OrvoUnsetEnv("OrvoTraceEventsFile");
  else
    OrvoSetEnv("OrvoTraceEventsFile", eventsFile.c_str());
  GetGlobalParameters().Initialize();
  GetGlobalParameters().InitializeEnv();
}

fs::path Directory() {
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec) / "orvo-bench-events";
  fs::create_directories(dir, ec);
  return dir;
}

void Runs(benchmark::State& state, bool events) {
  const fs::path dir = Directory();
  EmptyOperator top("Top"), nested("Nested");
  top.child = &nested;
  int file = 0, runs = 0;
  auto next = [&] {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    Configure(events ? (dir / ("events" + std::to_string(++file) + ".json")).string() : "");
    top.Run();  // follows the options: opens the new file, finishes the old one
  };
  next();
  {
    OrvoBench::AllocationCounter allocs(state);
    for (auto _ : state) {
      benchmark::DoNotOptimize(top.Run());
      if (++runs % kRunsPerFile == 0) {
        state.PauseTiming();
        next();
        state.ResumeTiming();
      }
    }
  }
  Configure("");
  top.Run();  // finishes the last file
  std::error_code ec;
  fs::remove_all(dir, ec);
  // Per operator run, not per top-level run.
  state.SetItemsProcessed(state.iterations() * (1 + kNestedRuns));
}

}  // namespace

void OrvoBench::RegisterTraceEventsBenchmarks() {
  Register("trace_events_run/ours", [](benchmark::State& s) { Runs(s, true); });
  Register("trace_events_run/off", [](benchmark::State& s) { Runs(s, false); });
  AddComparison({"trace_events_run", "trace_events_run/ours", "trace_events_run/off", 3.0, false,
                 false,
                 "a top-level run with 3 nested runs and no work, time measurement on: trace "
                 "events on vs off (4 events written per iteration)"});
}
