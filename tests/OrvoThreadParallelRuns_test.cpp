// Parallel-mode runs from several threads of the thread manager at once, as a solver's workers
// make them: time measurement, status lines and trace events on. Run under ThreadSanitizer in
// CI; here the shared accounts and the events file are checked against what the threads did.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoOperator.h"
#include "OrvoThread.h"
#include "OrvoUnderPlayBack.h"
#include "OrvoUtilities.m/src/OrvoTraceEventsInternal.h"
#include "support/TestEnvironment.h"
#include "support/TestOperators.h"

namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 4;
constexpr int kRunsPerThread = 2000;

OperatorInfo& WorkKind() {
  static OperatorInfo kind("ParallelWork", "PWK", nullptr);
  return kind;
}

struct WorkerData {
  int runs = 0;
  int failures = 0;  // runs whose return code was not the operator's
};

// Each worker runs its own operator (one object per thread, as the protocol asks), nested
// below a measured part of another object of its own.
unsigned int Work(void* data) {
  auto& done = *static_cast<WorkerData*>(data);
  TreeOperator outer("Outer", WorkKind());
  TreeOperator timer("Part", WorkKind());
  outer.returnCode = 3;
  outer.workIterations = 50;
  outer.measureWith = &timer;
  for (int i = 0; i < kRunsPerThread; ++i) {
    if (outer.Run() != 3) ++done.failures;
    ++done.runs;
  }
  return 0;
}

class ParallelRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearProcessEnvironment();
    dir = NewTemporaryDirectory("orvo-parallel-");
    ASSERT_FALSE(dir.empty());
    OrvoSetEnv("OrvoParallelMode", "1");
    OrvoSetEnv("OrvoMeasureTime", "TRUE");
    OrvoSetEnv("OrvoGenerateStatus", "TRUE");
    OrvoSetEnv("OrvoReplayMethod", "SS");  // a shared text that parallel runs must not copy
    OrvoSetEnv("OrvoTraceEventsFile", (dir / "events.json").string().c_str());
    // The global parameters are built on this thread before any worker starts.
    OrvoGlobalParameters& g = GetGlobalParameters();
    g.Initialize();
    g.InitializeEnv();
    g.OpenStatusStream((dir / "status.txt").string().c_str());
  }
  void TearDown() override {
    GetGlobalParameters().CloseStatusStream();
    OrvoInternal::TraceEventsClose();
    for (const char* key : {"OrvoParallelMode", "OrvoMeasureTime", "OrvoGenerateStatus",
                            "OrvoReplayMethod", "OrvoTraceEventsFile"})
      OrvoUnsetEnv(key);
    GetGlobalParameters().Initialize();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  fs::path dir;
};

TEST_F(ParallelRuns, ManyThreadsRunAtOnceAndEveryRunIsAccounted) {
  OrvoGlobalParameters& g = GetGlobalParameters();
  const std::int32_t lostBefore = g.GetLostTime();
  WorkerData data[kThreads];
  OrvoThread threads[kThreads];
  OrvoThread* batch[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    threads[i].SetThreadFunction(Work);
    threads[i].SetThreadData(&data[i]);
    batch[i] = &threads[i];
  }
  ASSERT_EQ(OrvoThreadManager::MultiRun(batch, kThreads), 0);

  for (const WorkerData& d : data) {
    EXPECT_EQ(d.runs, kRunsPerThread);
    EXPECT_EQ(d.failures, 0);
  }
  // Every measured run counted once in its kind; nothing nested or numbered in parallel mode.
  EXPECT_EQ(WorkKind().calls, kThreads * kRunsPerThread);
  EXPECT_EQ(g.GetRunCount(), 0);
  EXPECT_EQ(g.GetNestingLevel(), 0);
  EXPECT_GE(g.GetLostTime(), lostBefore);
  EXPECT_EQ(OrvoUnderPlayBack::GetSingleton(0), nullptr);

  // One status block per run, none torn: "RunOperator :" opens each.
  g.CloseStatusStream();
  const std::string status = ReadFile(dir / "status.txt");
  std::size_t blocks = 0;
  for (std::size_t at = status.find("RunOperator :\n"); at != std::string::npos;
       at = status.find("RunOperator :\n", at + 1))
    ++blocks;
  EXPECT_EQ(blocks, static_cast<std::size_t>(kThreads * kRunsPerThread));

  // Per worker thread: one run event and one measured interval per run, all in parallel mode.
  OrvoInternal::TraceEventsClose();
  const std::string events = ReadFile(dir / "events.json");
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.substr(0, 2), "[\n");
  EXPECT_EQ(events.substr(events.size() - 2), "]\n");
  std::map<int, int> runsByThread, measuredByThread;
  std::size_t start = 2;
  while (start < events.size() - 2) {
    const std::size_t end = events.find('\n', start);
    const std::string line = events.substr(start, end - start);
    start = end + 1;
    if (line.find("\"ph\":\"X\"") == std::string::npos) continue;
    const std::size_t tidAt = line.find("\"tid\":");
    ASSERT_NE(tidAt, std::string::npos) << line;
    const int tid = std::atoi(line.c_str() + tidAt + 6);
    if (line.find("\"measured\":true") != std::string::npos) {
      EXPECT_NE(line.find("\"name\":\"Part\""), std::string::npos) << line;
      ++measuredByThread[tid];
    } else {
      EXPECT_NE(line.find("\"name\":\"Outer\",\"cat\":\"PWK\""), std::string::npos) << line;
      EXPECT_NE(line.find("\"run\":0,\"nesting\":0,\"rc\":3,\"parallel\":true"), std::string::npos)
          << line;
      ++runsByThread[tid];
    }
  }
  std::map<int, int> expected;
  for (int ordinal = 0; ordinal < kThreads; ++ordinal) expected[ordinal] = kRunsPerThread;
  EXPECT_EQ(runsByThread, expected);
  EXPECT_EQ(measuredByThread, expected);
}

}  // namespace
