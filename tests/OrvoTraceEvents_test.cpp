// Trace events of operator runs: the file's layout, nesting on every thread, the arguments of
// each run, agreement with the elapsed-time accounts, the file's naming, and a file that is
// read while the process still writes it.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoOperator.h"
#include "OrvoSparseMatrix.h"
#include "OrvoSystem.h"
#include "OrvoThread.h"
#include "OrvoUtilities.m/src/OrvoTraceEventsInternal.h"
#include "support/TestEnvironment.h"
#include "support/TestMatrices.h"
#include "support/TestOperators.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMicrosecondsPerTick = 10.0;  // OrvoClock counts 1/100000 s

// One line of the file, as far as the tests look into it. The writer puts the fields in a fixed
// order with no blanks, so plain searches find them.
struct Event {
  std::string name, cat, ph;
  double ts = 0.0, dur = 0.0;
  int tid = 0;
  std::map<std::string, std::string> args;  // values as written (strings without quotes)
  double End() const { return ts + dur; }
  bool IsRun() const { return ph == "X" && args.count("run"); }
  bool IsMeasured() const { return ph == "X" && args.count("measured"); }
};

std::string StringField(const std::string& line, const std::string& key) {
  const std::string head = "\"" + key + "\":\"";
  std::size_t at = line.find(head);
  if (at == std::string::npos) return std::string();
  std::string value;
  for (at += head.size(); at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\') ++at;
    value += line[at];
  }
  return value;
}

double NumberField(const std::string& line, const std::string& key) {
  const std::size_t at = line.find("\"" + key + "\":");
  return at == std::string::npos ? -1.0 : std::atof(line.c_str() + at + key.size() + 3);
}

Event ParseEvent(const std::string& line) {
  Event e;
  e.name = StringField(line, "name");
  e.cat = StringField(line, "cat");
  e.ph = StringField(line, "ph");
  e.ts = NumberField(line, "ts");
  e.dur = NumberField(line, "dur");
  e.tid = static_cast<int>(NumberField(line, "tid"));
  const std::size_t args = line.find("\"args\":{");
  if (args != std::string::npos) {
    std::string body = line.substr(args + 8);
    body = body.substr(0, body.find('}'));
    std::stringstream in(body);
    for (std::string item; std::getline(in, item, ',');) {
      const std::size_t colon = item.find(':');
      std::string key = item.substr(1, colon - 2);
      std::string value = item.substr(colon + 1);
      if (!value.empty() && value.front() == '"') value = value.substr(1, value.size() - 2);
      e.args[key] = value;
    }
  }
  return e;
}

struct EventFile {
  bool opened = false, closed = false;
  std::vector<std::string> lines;  // the event lines, separators removed
  std::vector<Event> events;       // the complete events ("X")
  std::vector<Event> all;
};

// Checks the layout while reading: "[" first, one event a line, each after the first led by a
// comma, "]" last when closed.
EventFile ReadEvents(const fs::path& path) {
  EventFile file;
  std::stringstream in(ReadFile(path));
  std::string line;
  if (!std::getline(in, line)) return file;
  file.opened = line == "[";
  while (std::getline(in, line)) {
    if (line == "]") {
      file.closed = true;
      break;
    }
    if (!file.lines.empty()) {
      EXPECT_EQ(line.substr(0, 1), ",") << line;
      line = line.substr(1);
    }
    EXPECT_EQ(line.front(), '{') << line;
    EXPECT_EQ(line.back(), '}') << line;
    file.lines.push_back(line);
    file.all.push_back(ParseEvent(line));
    if (file.all.back().ph == "X") file.events.push_back(file.all.back());
  }
  return file;
}

// Per thread, any two intervals are disjoint or one holds the other.
void ExpectWellNested(const std::vector<Event>& events) {
  std::map<int, std::vector<Event>> byThread;
  for (const Event& e : events) byThread[e.tid].push_back(e);
  for (auto& [tid, list] : byThread) {
    std::sort(list.begin(), list.end(), [](const Event& a, const Event& b) {
      return a.ts != b.ts ? a.ts < b.ts : a.dur > b.dur;
    });
    std::vector<const Event*> open;
    for (const Event& e : list) {
      while (!open.empty() && open.back()->End() <= e.ts) open.pop_back();
      if (!open.empty()) {
        EXPECT_LE(e.End(), open.back()->End())
            << e.name << " overlaps " << open.back()->name << " on thread " << tid;
      }
      open.push_back(&e);
    }
  }
}

struct Kinds {
  OperatorInfo solve{"Solve", "SLV", nullptr};
  OperatorInfo step{"Step", "STP", nullptr};
  OperatorInfo leaf{"Leaf", "LEF", nullptr};
};
Kinds& TheKinds() {
  static Kinds kinds;
  return kinds;
}

class TraceEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearProcessEnvironment();
    dir = NewTemporaryDirectory("orvo-events-");
    ASSERT_FALSE(dir.empty());
    Set("OrvoMeasureTime", "TRUE");
    Set("OrvoTraceEventsFile", (dir / "events.json").string());
  }
  void TearDown() override {
    OrvoInternal::TraceEventsClose();
    for (const std::string& key : keys) OrvoUnsetEnv(key.c_str());
    GetGlobalParameters().Initialize();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Sets a key in the custom environment and has the global parameters read it again.
  void Set(const std::string& key, const std::string& value) {
    OrvoSetEnv(key.c_str(), value.c_str());
    keys.push_back(key);
    GetGlobalParameters().Initialize();
    GetGlobalParameters().InitializeEnv();
  }

  EventFile Finish() {
    const OrvoString name = OrvoInternal::TraceEventsFileName();
    OrvoInternal::TraceEventsClose();
    return ReadEvents(name.str());
  }

  fs::path dir;
  std::vector<std::string> keys;
};

// Solve { Step { Leaf, Leaf } (measured by a part timer), Leaf }.
struct Tree {
  TreeOperator solve{"Solve", TheKinds().solve};
  TreeOperator step{"Step", TheKinds().step};
  TreeOperator leafA{"Leaf", TheKinds().leaf};
  TreeOperator leafB{"Leaf", TheKinds().leaf};
  TreeOperator leafC{"Leaf", TheKinds().leaf};
  TreeOperator part{"Part", TheKinds().step};
  Tree() {
    solve.Add(step);
    solve.Add(leafC);
    step.Add(leafA);
    step.Add(leafB);
    step.measureWith = &part;
    leafB.returnCode = 7;
    leafA.sleepMicroseconds = 2000;
  }
};

TEST_F(TraceEvents, EveryRunAndMeasuredIntervalIsOneWellNestedEvent) {
  Tree tree;
  constexpr int kTopLevelRuns = 3;
  for (int i = 0; i < kTopLevelRuns; ++i) ASSERT_EQ(tree.solve.Run(), 0);
  const EventFile file = Finish();
  ASSERT_TRUE(file.opened);
  EXPECT_TRUE(file.closed);

  std::map<std::string, int> runs;
  int measured = 0;
  for (const Event& e : file.events) {
    if (e.IsRun()) ++runs[e.name];
    if (e.IsMeasured()) {
      ++measured;
      EXPECT_EQ(e.name, "Part");
      EXPECT_EQ(e.cat, "STP");
    }
  }
  EXPECT_EQ(runs,
            (std::map<std::string, int>{
                {"Solve", kTopLevelRuns}, {"Step", kTopLevelRuns}, {"Leaf", 3 * kTopLevelRuns}}));
  EXPECT_EQ(measured, kTopLevelRuns);
  ExpectWellNested(file.events);

  // The arguments of the runs of one top-level run, in the order they start.
  std::vector<Event> first(file.events.begin(), file.events.end());
  std::sort(first.begin(), first.end(), [](const Event& a, const Event& b) { return a.ts < b.ts; });
  first.resize(6);  // Solve, Step, Part, Leaf, Leaf, Leaf
  struct Expected {
    const char* name;
    const char* cat;
    const char* run;
    const char* nesting;
    const char* rc;
  };
  const Expected expected[] = {{"Solve", "SLV", "1", "0", "0"},
                               {"Step", "STP", "2", "1", "0"},
                               {"Part", "STP", nullptr, nullptr, nullptr},
                               {"Leaf", "LEF", "3", "2", "0"},
                               {"Leaf", "LEF", "4", "2", "7"},
                               {"Leaf", "LEF", "5", "1", "0"}};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first[i].name, expected[i].name);
    EXPECT_EQ(first[i].cat, expected[i].cat);
    if (!expected[i].run) continue;
    EXPECT_EQ(first[i].args["run"], expected[i].run);
    EXPECT_EQ(first[i].args["nesting"], expected[i].nesting);
    EXPECT_EQ(first[i].args["rc"], expected[i].rc);
    EXPECT_EQ(first[i].args.count("parallel"), 0u);
    EXPECT_EQ(first[i].args.count("replay"), 0u);  // nothing recorded
  }
  // The caller's thread names itself once; the process once.
  int threadNames = 0, processNames = 0;
  for (const Event& e : file.all) {
    threadNames += e.name == "thread_name";
    processNames += e.name == "process_name";
  }
  EXPECT_EQ(threadNames, 1);
  EXPECT_EQ(processNames, 1);
}

// The events and the accounts come from clocks of 1 us and 10 us: an account never exceeds the
// events' time by more than one tick per reading pair.
TEST_F(TraceEvents, TimesAgreeWithTheElapsedTimeAccounts) {
  OrvoGlobalParameters& g = GetGlobalParameters();
  Tree tree;
  ASSERT_EQ(tree.solve.Run(), 0);
  const std::int32_t spent = g.GetSpentTime(), lost = g.GetLostTime();
  const EventFile file = Finish();

  std::map<std::string, double> duration;  // by name, the sum over runs
  double partDuration = 0.0;
  for (const Event& e : file.events) {
    if (e.IsRun()) duration[e.name] += e.dur;
    if (e.IsMeasured()) partDuration += e.dur;
  }
  const double solveTicks = duration["Solve"] / kMicrosecondsPerTick;
  // The top-level run holds the spent and the lost time of all runs.
  EXPECT_LE(spent + lost, solveTicks + 2);
  // Each object's own time lies within its runs' events (one tick per run of slack).
  EXPECT_LE(tree.solve.GetTime(), solveTicks + 1);
  EXPECT_LE(tree.step.GetTime(), duration["Step"] / kMicrosecondsPerTick + 1);
  EXPECT_LE(tree.leafA.GetTime() + tree.leafB.GetTime() + tree.leafC.GetTime(),
            duration["Leaf"] / kMicrosecondsPerTick + 3);
  EXPECT_LE(tree.part.GetTime(), partDuration / kMicrosecondsPerTick + 1);
  // The sleeping leaf's event and its own time both hold the 2 ms it slept.
  EXPECT_GE(duration["Leaf"], 2000.0);
  EXPECT_GE(tree.leafA.GetTime(), 200);
  for (const Event& e : file.events) EXPECT_GE(e.dur, 0.0) << e.name;
}

TEST_F(TraceEvents, ParallelModeRunsOnManagerThreadsCarryTheirOrdinals) {
  Set("OrvoParallelMode", "1");
  struct Job {
    TreeOperator op{"Leaf", TheKinds().leaf};
    int runs = 0;
  };
  static constexpr int kThreads = 3, kRuns = 50;
  Job jobs[kThreads];
  OrvoThread threads[kThreads];
  OrvoThread* batch[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    jobs[i].op.returnCode = i;
    threads[i].SetThreadFunction([](void* data) -> unsigned int {
      auto* job = static_cast<Job*>(data);
      for (int k = 0; k < kRuns; ++k) job->runs += job->op.Run() >= 0;
      return 0;
    });
    threads[i].SetThreadData(&jobs[i]);
    batch[i] = &threads[i];
  }
  ASSERT_EQ(OrvoThreadManager::MultiRun(batch, kThreads), 0);
  const EventFile file = Finish();
  EXPECT_TRUE(file.closed);

  std::map<int, int> byThread;
  for (const Event& e : file.events) {
    ASSERT_TRUE(e.IsRun());
    EXPECT_EQ(e.args.at("parallel"), "true");
    EXPECT_EQ(e.args.at("run"), "0");
    EXPECT_EQ(e.args.at("rc"), std::to_string(e.tid));  // thread i runs the job returning i
    ++byThread[e.tid];
  }
  EXPECT_EQ(byThread, (std::map<int, int>{{0, kRuns}, {1, kRuns}, {2, kRuns}}));
  // Each worker names itself after its ordinal.
  std::map<int, std::string> names;
  for (const Event& e : file.all)
    if (e.ph == "M" && e.name == "thread_name") names[e.tid] = e.args.at("name");
  EXPECT_EQ(names, (std::map<int, std::string>{{0, "worker 0"}, {1, "worker 1"}, {2, "worker 2"}}));
}

TEST_F(TraceEvents, RecordedRunsNameTheirRecordAndEventsChangeNoRecordName) {
  Set("OrvoReplayMode", "3");
  Set("OrvoReplayPath", dir.string());
  Tree tree;
  ASSERT_EQ(tree.solve.Run(), 0);
  const EventFile file = Finish();
  std::vector<std::string> recorded;
  for (const Event& e : file.events)
    if (e.IsRun() && e.args.count("replay")) recorded.push_back(e.name + " " + e.args.at("replay"));
  const std::string record = (dir / "Orvo001.ORVReplay").string();
  EXPECT_EQ(recorded, std::vector<std::string>{"Solve " + record});  // only the top level
  EXPECT_TRUE(fs::exists(record));
  // The events file is not counted as a record: the next record name is the same as without it.
  EXPECT_TRUE(fs::exists(dir / "events.json"));
  EXPECT_FALSE(fs::exists(dir / "Orvo002.ORVReplay"));
}

TEST_F(TraceEvents, FileNamesFollowTheReplayPathAndGiveWayToTakenNames) {
  Set("OrvoReplayPath", dir.string());
  struct Case {
    const char* option;
    const char* expected;  // under dir
  };
  const Case cases[] = {
      {"run.json", "run.json"},    // relative: under the replay path
      {"run.json", "run-2.json"},  // taken by the first case
      {"run.json", "run-3.json"},  //
      {"trace", "trace"},          // no extension
      {"trace", "trace-2"},        //
      {"a.b/c", "a.b/c"},          // a dot in a directory is no extension
  };
  fs::create_directories(dir / "a.b");
  TreeOperator leaf("Leaf", TheKinds().leaf);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    Set("OrvoTraceEventsFile", c.option);
    ASSERT_EQ(leaf.Run(), 0);
    EXPECT_EQ(OrvoInternal::TraceEventsFileName().str(), (dir / c.expected).string());
    const EventFile file = Finish();
    EXPECT_TRUE(file.closed);
    EXPECT_EQ(file.events.size(), 1u);
  }
  // An absolute name ignores the replay path.
  const fs::path elsewhere = dir / "a.b" / "abs.json";
  Set("OrvoTraceEventsFile", elsewhere.string());
  ASSERT_EQ(leaf.Run(), 0);
  EXPECT_EQ(OrvoInternal::TraceEventsFileName().str(), elsewhere.string());
}

TEST_F(TraceEvents, ChangingTheOptionSwitchesOrStopsTheFile) {
  TreeOperator leaf("Leaf", TheKinds().leaf);
  ASSERT_EQ(leaf.Run(), 0);
  const OrvoString first = OrvoInternal::TraceEventsFileName();
  // Switched at the next top-level run: the first file is finished then.
  Set("OrvoTraceEventsFile", (dir / "second.json").string());
  ASSERT_EQ(leaf.Run(), 0);
  ASSERT_EQ(leaf.Run(), 0);
  const EventFile before = ReadEvents(first.str());
  EXPECT_TRUE(before.closed);
  EXPECT_EQ(before.events.size(), 1u);
  // Off: no file, nothing written.
  OrvoUnsetEnv("OrvoTraceEventsFile");
  GetGlobalParameters().Initialize();
  GetGlobalParameters().InitializeEnv();
  ASSERT_EQ(leaf.Run(), 0);
  EXPECT_TRUE(OrvoInternal::TraceEventsFileName().isEmpty());
  EXPECT_FALSE(OrvoInternal::TraceEventsOn());
  const EventFile after = ReadEvents(dir / "second.json");
  EXPECT_TRUE(after.closed);
  EXPECT_EQ(after.events.size(), 2u);
}

// After each sequential top-level run the file on disk holds its events: a crash after it loses
// nothing of it, and the text up to the last full line closes with "]".
TEST_F(TraceEvents, TheFileIsReadableWhileTheProcessStillWrites) {
  Tree tree;
  ASSERT_EQ(tree.solve.Run(), 0);
  const EventFile file = ReadEvents(OrvoInternal::TraceEventsFileName().str());
  EXPECT_TRUE(file.opened);
  EXPECT_FALSE(file.closed);
  EXPECT_EQ(file.events.size(), 6u);
}

// In parallel mode every thread's outermost run writes its events out as it ends: a crash after
// the runs lose none of them, whether the runs came one after another or at once.
TEST_F(TraceEvents, ParallelRunsAreOnDiskWhenTheyEnd) {
  Set("OrvoParallelMode", "1");
  TreeOperator first("Leaf", TheKinds().leaf);
  ASSERT_EQ(first.Run(), 0);
  const std::string name = OrvoInternal::TraceEventsFileName().str();
  EXPECT_EQ(ReadEvents(name).events.size(), 1u);
  static constexpr int kThreads = 3, kRuns = 20;
  TreeOperator ops[kThreads] = {
      {"Leaf", TheKinds().leaf}, {"Leaf", TheKinds().leaf}, {"Leaf", TheKinds().leaf}};
  OrvoThread threads[kThreads];
  OrvoThread* batch[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    threads[i].SetThreadFunction([](void* data) -> unsigned int {
      for (int k = 0; k < kRuns; ++k) static_cast<TreeOperator*>(data)->Run();
      return 0;
    });
    threads[i].SetThreadData(&ops[i]);
    batch[i] = &threads[i];
  }
  ASSERT_EQ(OrvoThreadManager::MultiRun(batch, kThreads), 0);
  const EventFile file = ReadEvents(name);
  EXPECT_FALSE(file.closed);
  EXPECT_EQ(file.events.size(), 1u + kThreads * kRuns);
}

TEST_F(TraceEvents, NamesOfAnyBytesGiveValidStrings) {
  OperatorInfo odd("odd", "k\"ind\\", nullptr);
  // UTF-8 kept as it is (an accented letter, a CJK character), a stray byte as U+FFFD.
  const std::string name =
      std::string("q\"u\\o\te\n") + "\xC3\xA9" + "\x01" + "\xE6\x96\x87" + "\xFF";
  TreeOperator op(name, odd);
  ASSERT_EQ(op.Run(), 0);
  const OrvoString fileName = OrvoInternal::TraceEventsFileName();
  OrvoInternal::TraceEventsClose();
  const std::string text = ReadFile(fileName.str());
  EXPECT_NE(text.find("\"name\":\"q\\\"u\\\\o\\te\\n\xC3\xA9\\u0001\xE6\x96\x87\xEF\xBF\xBD\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("cat":"k\"ind\\")"), std::string::npos) << text;
}

// With the detail PHASES the two-thread Gauss-Jordan marks each search and elimination task on
// the thread that ran it, inside the run that solves; with RUNS it marks nothing.
TEST_F(TraceEvents, TheTwoThreadSolverMarksItsPhasesWhenAsked) {
  constexpr int kSize = 40;
  std::mt19937 rng(7);
  const std::vector<double> a = OrvoTestMatrices::RandomValues(rng, kSize, kSize);
  class SolveOperator : public TreeOperator {
   public:
    using TreeOperator::TreeOperator;
    const std::vector<double>* a = nullptr;
    int RunOperator() override {
      OrvoSparseMatrix s(kSize, kSize, a->data());
      std::vector<double> b(kSize, 1.0), x(kSize, 0.0);
      s.ParallelSolveGaussJordan(0, b.data(), x.data(), nullptr, 1e-12);
      return 0;
    }
  };
  for (const char* detail : {"RUNS", "PHASES"}) {
    SCOPED_TRACE(detail);
    Set("OrvoTraceEventsDetail", detail);
    SolveOperator solve("Solve", TheKinds().solve);
    solve.a = &a;
    ASSERT_EQ(solve.Run(), 0);
    const EventFile file = Finish();
    std::map<std::string, std::set<int>> threadsOf;  // phase name -> threads
    std::map<std::string, int> count;
    double runStart = 0.0, runEnd = 0.0;
    for (const Event& e : file.events) {
      if (e.IsRun()) {
        runStart = e.ts;
        runEnd = e.End();
        continue;
      }
      EXPECT_EQ(e.cat, "GaussJordan");
      threadsOf[e.name].insert(e.tid);
      ++count[e.name];
    }
    if (std::string(detail) == "RUNS") {
      EXPECT_TRUE(count.empty());
      continue;
    }
    // Two search tasks a step (the two shares) and at least one elimination task, each on the
    // thread that took it: the worker (ordinal 0) or the caller.
    EXPECT_EQ(count["pivot search"], 2 * kSize);
    EXPECT_GE(count["elimination"], kSize);
    std::set<int> threads = threadsOf["pivot search"];
    threads.insert(threadsOf["elimination"].begin(), threadsOf["elimination"].end());
    threads.erase(0);
    EXPECT_LE(threads.size(), 1u);  // the caller's id besides the worker's
    for (const Event& e : file.events) {
      EXPECT_GE(e.ts, runStart) << e.name;
      EXPECT_LE(e.End(), runEnd) << e.name;
    }
    ExpectWellNested(file.events);
  }
}

}  // namespace
