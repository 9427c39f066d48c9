// The operator run protocol: check files, trace lines, status lines, record files and their
// names, nesting, run numbers, interruption, trace-level silencing, parallel mode and play-back
// capture, seen through real derived operators run in a temporary directory.
//
// Every test runs in developer mode (check mode, replay method and trace level need it) with
// the process environment cleared of the library's keys; the trace stream (standard output)
// is captured for the length of each test.
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoConstants.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoOperator.h"
#include "OrvoStream.h"
#include "OrvoSystem.h"
#include "OrvoUnderPlayBack.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"
#include "Platform/OrvoPlatform.h"
#include "support/TestEnvironment.h"
#include "support/TestOperators.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned int kSolveLevel = (19u << 16) | 2u;  // shows as 19 hf2

std::string FixtureText(const char* name) {
  return ReadFile(fs::path(ORVO_TEST_FIXTURES) / "operator" / name);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line with every decimal number ("-0.0213") replaced by "#." and its count of decimals.
std::string Shape(const std::string& line) {
  std::string shape;
  std::size_t i = 0;
  auto digits = [&line](std::size_t from) {
    std::size_t to = from;
    while (to < line.size() && std::isdigit(static_cast<unsigned char>(line[to]))) ++to;
    return to;
  };
  while (i < line.size()) {
    const std::size_t start = (line[i] == '-') ? i + 1 : i;
    const std::size_t point = digits(start);
    if (point > start && point < line.size() && line[point] == '.' &&
        digits(point + 1) > point + 1) {
      const std::size_t end = digits(point + 1);
      shape += "#." + std::to_string(end - point - 1);
      i = end;
    } else {
      shape += line[i++];
    }
  }
  return shape;
}

std::string MemoryText(OrvoStream& stream) {
  auto* text = dynamic_cast<std::stringstream*>(stream.GetStream());
  return text ? text->str() : std::string();
}

// The kinds of the test operators. Records live for the whole process: the list only points
// to them.
struct Kinds {
  OperatorInfo solve{"Solve", "SLV", nullptr};
  OperatorInfo inner{"Inner", "INR", nullptr};
  OperatorInfo leaf{"Leaf", "LEF", nullptr};
  OperatorInfo bare{"Bare", "BAR", ""};  // record files without a suffix
  OperatorInfo custom{"Custom", "CST", ".ORVCustom"};
};
Kinds& TheKinds() {
  static Kinds kinds;
  return kinds;
}

// What a test operator saw while its work ran.
struct Seen {
  int runs = 0;
  int nestingLevel = -1;
  int traceLevel = -1;
};

// A test operator: runs its children, then returns its code. Its input and output are one
// line each, its checks write a note and answer as told.
class TestOperator : public RecordedOperator {
 public:
  TestOperator(const char* name, OperatorInfo& info) : RecordedOperator(name, info, "Stream") {}

  void Add(TestOperator& child) { children_.push_back(&child); }

  int returnCode = 0;
  unsigned char inputPasses = 1;
  unsigned char outputPasses = 1;
  const char* checkNote = nullptr;  // written by both checks when set
  int sleepMs = 0;
  Seen seen;

  int RunOperator() override {
    OrvoGlobalParameters& g = GetGlobalParameters();
    ++seen.runs;
    seen.nestingLevel = g.GetNestingLevel();
    seen.traceLevel = g.GetTraceLevel();
    if (sleepMs > 0) ::usleep(static_cast<useconds_t>(sleepMs) * 1000);
    for (TestOperator* child : children_) child->Run();
    return returnCode;
  }
  unsigned char CheckInput(OrvoStream& check) const override {
    if (checkNote) check << checkNote << orvendl;
    return inputPasses;
  }
  unsigned char CheckOutput(OrvoStream& check) const override {
    if (checkNote) check << checkNote << orvendl;
    return outputPasses;
  }

 private:
  std::vector<TestOperator*> children_;
};

class Interrupter : public OrvoInterruptInterface {
 public:
  explicit Interrupter(unsigned char stop) : stop_(stop) {}
  unsigned char IsInterrupted() override {
    ++asked;
    return stop_;
  }
  int asked = 0;

 private:
  unsigned char stop_;
};

// A play-back object registered for the length of a test.
class CapturingPlayBack : public OrvoUnderPlayBack {
 public:
  struct Capture {
    int phase;
    std::string name;
    std::string text;
  };
  unsigned char active = 1;
  std::vector<Capture> captures;

  unsigned char IsActive() override { return active; }
  int OnOperatorStream(int phase, OrvoOperator* op, OrvoStream* stream) override {
    captures.push_back({phase, op->GetName().str(), MemoryText(*stream)});
    return 0;
  }
  int ClientOperation2(void*) override { return 0; }
  int ClientOperation3(void*) override { return 0; }
};

class OperatorRun : public ::testing::Test {
 protected:
  OrvoGlobalParameters& g = GetGlobalParameters();
  Kinds& kinds = TheKinds();
  fs::path dir;
  std::ostringstream trace;
  std::streambuf* savedCout = nullptr;

  void SetUp() override {
    ClearProcessEnvironment();
    OrvoFlushEnv();
    EnterDeveloperMode();
    dir = NewTemporaryDirectory("orvo_operator_");
    ASSERT_FALSE(dir.empty());
    g.SetReplayPath(dir.string().c_str());
    for (OperatorInfo* r = OrvoOperator::_pFirst; r; r = r->next) r->time = r->calls = 0;
    savedCout = std::cout.rdbuf(trace.rdbuf());
  }
  void TearDown() override {
    std::cout.rdbuf(savedCout);
    g.CloseStatusStream();
    OrvoFlushEnv();
    g.Initialize();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // Initialize establishes developer mode from OrvoUseSystemConstants; the key is removed
  // again so that the custom environment is empty. A retry covers a change of date.
  void EnterDeveloperMode() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      InitializeWithDeveloperCode();
      g.SetTraceLevel(1);
      if (g.GetTraceLevel() == 1) {
        g.SetTraceLevel(0);
        return;
      }
    }
    FAIL() << "developer mode was not reached";
  }

  // Reads the environment again with key set to value (parallel mode and the configured
  // trace level have no setter).
  void Configure(const char* key, const char* value) {
    OrvoSetEnv(key, value);
    g.InitializeEnv();
    OrvoUnsetEnv(key);
  }

  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
      names.insert(entry.path().filename().string());
    return names;
  }
  std::string File(const char* name) const { return ReadFile(dir / name); }
  std::string CheckFile() const { return File("Orvo001.ORVReplay.cio"); }
};

// --- Check file, trace and nesting ----------------------------------------------------------

TEST_F(OperatorRun, WorkedExampleWritesTheCheckLines) {
  TestOperator solve("Solve", kinds.solve);
  solve.SetORVLevel(kSolveLevel);
  g.SetCheckMode(1);

  EXPECT_EQ(solve.Run(), 0);

  // Replay mode 0: no record file, but the check file is named after the generated name.
  EXPECT_EQ(Files(), std::set<std::string>{"Orvo001.ORVReplay.cio"});
  EXPECT_EQ(CheckFile(),
            "CI for Solve: (1)\n"
            " ORV level = 19 hf2\n"
            "CI for Solve: OK\n"
            "RO for Solve returned 0\n"
            "CO for Solve: (1)\n"
            "CO for Solve: OK\n"
            "\n");
  EXPECT_EQ(trace.str(), "");  // trace level 0
  EXPECT_EQ(g.GetNestingLevel(), 0);
  EXPECT_EQ(g.GetCheckStream(), nullptr);  // closed by the top-level run
}

TEST_F(OperatorRun, ORVLevelLine) {
  struct Case {
    unsigned int level;
    const char* line;
  };
  const Case cases[] = {
      {0xFFFFFFFFu, " ORV level = 65535 hf65535"},  // never set
      {19u << 16, " ORV level = 19"},
      {(7u << 16) | 1u, " ORV level = 7 hf1"},
      {0u, " ORV level = 0"},
  };
  for (const Case& c : cases) {
    TestOperator op("Solve", kinds.solve);
    if (c.level != 0xFFFFFFFFu) op.SetORVLevel(c.level);
    EXPECT_EQ(op.GetORVLevel(), c.level);
    g.SetCheckMode(1);
    op.Run();
    const std::vector<std::string> lines = Lines(CheckFile());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.line) << std::hex << c.level;
    // Without a record the check file keeps the generated name: each run needs it free.
    fs::remove(dir / "Orvo001.ORVReplay.cio");
  }
}

// Solve runs Inner (which runs Leaf) and then Other: the nested lines sit between Solve's
// input verdict and its "RO for" line, indented by two blanks per level, numbered in the order
// the runs start. The environment is listed once, at the head.
TEST_F(OperatorRun, NestedRunsShareTheCheckFileAndTheTrace) {
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  TestOperator leaf("Leaf", kinds.leaf);
  TestOperator other("Other", kinds.inner);
  solve.SetORVLevel(kSolveLevel);
  inner.SetORVLevel(1u << 16);
  other.SetORVLevel(3u << 16);
  solve.Add(inner);
  inner.Add(leaf);
  solve.Add(other);
  other.checkNote = "note of Other";
  leaf.returnCode = 9;
  Configure("OrvoTraceLevel", "1");
  OrvoSetEnv("OrvoTestNote", "nested");
  g.SetCheckMode(1);

  EXPECT_EQ(solve.Run(), 0);

  EXPECT_EQ(CheckFile(), FixtureText("nested.cio"));
  EXPECT_EQ(trace.str(), FixtureText("nested.trace"));
  EXPECT_EQ(solve.seen.nestingLevel, 1);
  EXPECT_EQ(inner.seen.nestingLevel, 2);
  EXPECT_EQ(leaf.seen.nestingLevel, 3);
  EXPECT_EQ(g.GetNestingLevel(), 0);
  EXPECT_EQ(g.GetCheckIndent(), 0);
  EXPECT_EQ(g.GetRunCount(), 4);
}

TEST_F(OperatorRun, EachTopLevelRunStartsNumberingAgain) {
  TestOperator first("Solve", kinds.solve);
  TestOperator second("Leaf", kinds.leaf);
  TestOperator nested("Inner", kinds.inner);
  second.Add(nested);
  g.SetTraceLevel(1);
  Configure("OrvoTraceLevel", "1");

  first.Run();
  second.Run();

  EXPECT_EQ(trace.str(),
            "-- RO for Solve (1):\n"
            "-- RO for Solve (1) returned 0\n"
            "-- RO for Leaf (1):\n"
            "-- RO for Inner (2):\n"
            "-- RO for Inner (2) returned 0\n"
            "-- RO for Leaf (1) returned 0\n");
}

TEST_F(OperatorRun, FailedChecksSayKOEverywhereButTheStatus) {
  TestOperator solve("Solve", kinds.solve);
  solve.SetORVLevel(19u << 16);
  solve.inputPasses = 0;
  solve.outputPasses = 0;
  solve.returnCode = 3;
  g.SetCheckMode(1);
  g.SetGenerateStatus(1);
  Configure("OrvoTraceLevel", "1");
  g.OpenStatusStream((dir / "status.txt").string().c_str());

  EXPECT_EQ(solve.Run(), 3);  // a failed check does not change the code
  g.CloseStatusStream();

  EXPECT_EQ(CheckFile(),
            "CI for Solve: (1)\n"
            " ORV level = 19\n"
            "CI for Solve: KO\n"
            "RO for Solve returned 3\n"
            "CO for Solve: (1)\n"
            "CO for Solve: KO\n"
            "\n");
  EXPECT_EQ(trace.str(),
            "-- CI for Solve (1):\n"
            "-- CI for Solve (1) returned KO\n"
            "-- RO for Solve (1):\n"
            "-- RO for Solve (1) returned 3\n"
            "-- CO for Solve (1):\n"
            "-- CO for Solve (1) returned KO\n");
  EXPECT_EQ(File("status.txt"),
            "CheckInput : \n"
            "   CheckUp(Input) : KO\n"
            "succeeded.\n"
            "\n"
            "CheckOutput : \n"
            "   CheckUp(Output) : KO\n"
            "succeeded.\n"
            "\n");
}

TEST_F(OperatorRun, NestedRunsWriteNoStatusLines) {
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  solve.Add(inner);
  g.SetCheckMode(1);
  g.SetGenerateStatus(1);
  g.OpenStatusStream((dir / "status.txt").string().c_str());

  solve.Run();
  g.CloseStatusStream();

  EXPECT_EQ(File("status.txt"),
            "CheckInput : \n   CheckUp(Input) : OK\nsucceeded.\n\n"
            "CheckOutput : \n   CheckUp(Output) : OK\nsucceeded.\n\n");
}

TEST_F(OperatorRun, InterruptedRunSkipsOnlyTheWork) {
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  solve.Add(inner);
  Interrupter stop(1);
  solve.SetInterrupt(&stop);
  solve.SetORVLevel(19u << 16);
  g.SetCheckMode(1);
  Configure("OrvoTraceLevel", "1");

  EXPECT_EQ(solve.Run(), 4);

  EXPECT_EQ(stop.asked, 1);
  EXPECT_EQ(solve.seen.runs, 0);
  EXPECT_EQ(inner.seen.runs, 0);
  EXPECT_EQ(CheckFile(),
            "CI for Solve: (1)\n"
            " ORV level = 19\n"
            "CI for Solve: OK\n"
            "RO for Solve returned 4\n"
            "CO for Solve: (1)\n"
            "CO for Solve: OK\n"
            "\n");
  EXPECT_NE(trace.str().find("-- RO for Solve (1) returned 4\n"), std::string::npos);
}

TEST_F(OperatorRun, InterruptObjectThatLetsTheRunGo) {
  TestOperator solve("Solve", kinds.solve);
  Interrupter go(0);
  solve.SetInterrupt(&go);
  solve.returnCode = 7;
  EXPECT_EQ(solve.Run(), 7);
  EXPECT_EQ(go.asked, 1);
  EXPECT_EQ(solve.seen.runs, 1);
}

// --- Record files ---------------------------------------------------------------------------

TEST_F(OperatorRun, ReplayModeBitsChooseWhatIsRecorded) {
  const std::string header = "#SolveStream\n#0\n# ORV version ORV_16W16 level 19 hf2\n\n";
  const std::string input = header + "input of Solve\n";
  const std::string output = "#=======Output=======\noutput of Solve\n";
  struct Case {
    int mode;
    std::string text;
  };
  const Case cases[] = {
      {1, input}, {2, output}, {3, input + output}, {4, ""},  // 4: created, left empty
  };
  for (const Case& c : cases) {
    TestOperator solve("Solve", kinds.solve);
    solve.SetORVLevel(kSolveLevel);
    g.SetReplayMode(c.mode);
    solve.Run();
    std::set<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u) << "mode " << c.mode;
    EXPECT_EQ(File(files.begin()->c_str()), c.text) << "mode " << c.mode;
    fs::remove(dir / *files.begin());
  }
}

// Each case runs Solve { Inner { Leaf }, Other } with replay mode 3.
TEST_F(OperatorRun, ReplayMethodChoosesTheRecordedRuns) {
  struct Case {
    const char* method;
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"", {"Orvo001.ORVReplay"}},
      {"FULL",
       {"Orvo001.ORVReplay", "Orvo001.ORVReplay.0002.Inner", "Orvo001.ORVReplay.0003.Leaf",
        "Orvo001.ORVReplay.0004.Other"}},
      {"Inner", {"Orvo001.ORVReplay.0002.Inner"}},
      {"Solve", {"Orvo001.ORVReplay"}},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path(), ignored);
    TestOperator solve("Solve", kinds.solve);
    TestOperator inner("Inner", kinds.inner);
    TestOperator leaf("Leaf", kinds.leaf);
    TestOperator other("Other", kinds.inner);
    solve.Add(inner);
    inner.Add(leaf);
    solve.Add(other);
    g.SetReplayMode(3);
    g.SetReplayMethod(c.method);
    solve.Run();
    EXPECT_EQ(Files(), c.files) << "method '" << c.method << "'";
  }
}

TEST_F(OperatorRun, NestedRecordsHaveNoVersionLine) {
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  solve.Add(inner);
  g.SetReplayMode(3);
  g.SetReplayMethod("FULL");
  solve.Run();
  EXPECT_EQ(File("Orvo001.ORVReplay.0002.Inner"),
            "#InnerStream\n#0\n\ninput of Inner\n#=======Output=======\noutput of Inner\n");
}

TEST_F(OperatorRun, RunNumbersOfFiveDigitsKeepAllDigits) {
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  solve.Add(inner);
  g.SetReplayMode(1);
  g.SetReplayMethod("Inner");
  // The run count is restarted only at the top level: enter as if nested in a long run.
  g.SetNestingLevel(1);
  g.SetRunCount(12344);
  inner.Run();
  g.SetNestingLevel(0);
  EXPECT_EQ(Files(), std::set<std::string>{"Orvo001.ORVReplay.12345.Inner"});
}

TEST_F(OperatorRun, SecondTopLevelRunTakesTheNextRecordName) {
  TestOperator solve("Solve", kinds.solve);
  g.SetReplayMode(3);
  solve.Run();
  solve.Run();
  EXPECT_EQ(Files(), (std::set<std::string>{"Orvo001.ORVReplay", "Orvo002.ORVReplay"}));
}

TEST_F(OperatorRun, KindSuffixReplacesTheRecordExtensionForOneRun) {
  struct Case {
    OperatorInfo* kind;
    const char* file;
  };
  const Case cases[] = {
      {&kinds.custom, "Orvo001.ORVCustom"},
      {&kinds.bare, "Orvo001"},
  };
  for (const Case& c : cases) {
    TestOperator op("Solve", *c.kind);
    g.SetReplayMode(3);
    op.Run();
    EXPECT_TRUE(Files().count(c.file)) << c.file;
    fs::remove(dir / c.file);
    // The suffix is the default one again afterwards.
    EXPECT_EQ(OrvoGetFileExt(g.GetReplayFileName()), OrvoString(chReplayExt));
  }
}

TEST_F(OperatorRun, FilesThatCannotBeOpenedDoNotAffectTheRun) {
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  solve.Add(inner);
  solve.returnCode = 5;
  g.SetReplayPath((dir / "missing" / "deeper").string().c_str());
  g.SetReplayMode(3);
  g.SetReplayMethod("FULL");
  g.SetCheckMode(1);
  g.SetMeasureTime(1);
  Configure("OrvoTraceLevel", "1");

  EXPECT_EQ(solve.Run(), 5);

  EXPECT_EQ(inner.seen.runs, 1);
  EXPECT_TRUE(Files().empty());
  EXPECT_NE(trace.str().find("-- CO for Solve (1) returned OK\n"), std::string::npos);
  EXPECT_EQ(g.GetNestingLevel(), 0);
  EXPECT_EQ(g.GetCheckIndent(), 0);
  EXPECT_EQ(g.GetCheckStream(), nullptr);
}

// --- Trace level ----------------------------------------------------------------------------

TEST_F(OperatorRun, ReplayMethodSilencesTheOtherOperators) {
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  TestOperator leaf("Leaf", kinds.leaf);
  solve.Add(inner);
  inner.Add(leaf);
  Configure("OrvoTraceLevel", "2");
  g.SetReplayMethod("Inner");
  g.SetTraceLevel(5);  // not the configured level: put back after the run

  solve.Run();

  EXPECT_EQ(solve.seen.traceLevel, 0);
  EXPECT_EQ(inner.seen.traceLevel, 2);  // reset to the configured level
  EXPECT_EQ(leaf.seen.traceLevel, 0);
  EXPECT_EQ(g.GetTraceLevel(), 5);
  // The protocol's own lines follow the level read before the silencing.
  EXPECT_NE(trace.str().find("-- RO for Leaf (3):\n"), std::string::npos);
}

TEST_F(OperatorRun, ReplayMethodFullSilencesNothing) {
  TestOperator solve("Solve", kinds.solve);
  Configure("OrvoTraceLevel", "2");
  g.SetReplayMethod("FULL");
  solve.Run();
  EXPECT_EQ(solve.seen.traceLevel, 2);
}

// --- Parallel mode --------------------------------------------------------------------------

TEST_F(OperatorRun, ParallelModeOnlyRunsTheWork) {
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  solve.Add(inner);
  solve.returnCode = 6;
  Configure("OrvoTraceLevel", "1");
  Configure("OrvoParallelMode", "1");
  ASSERT_NE(g.GetParallelMode(), 0);
  g.SetReplayMode(3);
  g.SetReplayMethod("FULL");
  g.SetCheckMode(1);
  g.SetTraceLevel(4);
  g.SetRunCount(0);
  g.IncRunCount();

  EXPECT_EQ(solve.Run(), 6);

  EXPECT_EQ(inner.seen.runs, 1);
  EXPECT_EQ(solve.seen.nestingLevel, 0);
  EXPECT_EQ(inner.seen.nestingLevel, 0);
  EXPECT_EQ(trace.str(), "");
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(g.GetRunCount(), 1);
  EXPECT_EQ(g.GetTraceLevel(), 4);
  EXPECT_EQ(g.GetNestingLevel(), 0);
}

// --- Play-back capture ----------------------------------------------------------------------

TEST_F(OperatorRun, ActivePlayBackReceivesTopLevelInputAndOutput) {
  CapturingPlayBack playBack;
  ASSERT_EQ(OrvoUnderPlayBack::GetRegisteredObject(), &playBack);
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  solve.Add(inner);
  solve.SetORVLevel(kSolveLevel);

  solve.Run();

  ASSERT_EQ(playBack.captures.size(), 2u);
  EXPECT_EQ(playBack.captures[0].phase, 0);
  EXPECT_EQ(playBack.captures[0].name, "Solve");
  EXPECT_EQ(playBack.captures[0].text,
            "#SolveStream\n#0\n# ORV version ORV_16W16 level 19 hf2\n\ninput of Solve\n");
  EXPECT_EQ(playBack.captures[1].phase, 1);
  EXPECT_EQ(playBack.captures[1].text, "#=======Output=======\noutput of Solve\n");
  EXPECT_TRUE(Files().empty());  // capture writes no file
}

TEST_F(OperatorRun, InactivePlayBackCapturesNothing) {
  CapturingPlayBack playBack;
  playBack.active = 0;
  TestOperator solve("Solve", kinds.solve);
  solve.Run();
  EXPECT_TRUE(playBack.captures.empty());
}

// --- Timing ---------------------------------------------------------------------------------

TEST_F(OperatorRun, MeasuredRunEndsTheCheckFileWithTimesAndTable) {
  TestOperator solve("Solve", kinds.solve);
  TestOperator inner("Inner", kinds.inner);
  solve.Add(inner);
  inner.sleepMs = 20;
  g.SetCheckMode(1);
  g.SetMeasureTime(1);
  g.SetGenerateStatus(1);
  g.OpenStatusStream((dir / "status.txt").string().c_str());
  const std::int32_t totalBefore = OrvoOperator::_sTotal;

  solve.Run();
  g.CloseStatusStream();

  // Own times exclude what was measured inside: together they are what _sTotal gained.
  EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(totalBefore) +
                                      static_cast<std::uint32_t>(solve.GetTime()) +
                                      static_cast<std::uint32_t>(inner.GetTime())),
            OrvoOperator::_sTotal);
  EXPECT_GE(inner.GetTime(), 20 * OrvoClockPerSec() / 1000);  // it slept at least that long
  // The kind of the top-level operator is left at minus its time until FixTime evens it out;
  // the table zeroed the counts.
  EXPECT_EQ(kinds.solve.time, -solve.GetTime());
  EXPECT_EQ(kinds.solve.calls, 0);
  EXPECT_EQ(kinds.inner.calls, 0);
  solve.FixTime();
  EXPECT_EQ(kinds.solve.time, 0);

  // Times depend on the machine: a decimal number is compared by its shape, "#.4" for one
  // with four decimals. In the table the newest kind comes first, kinds without runs show
  // their id alone, and the last line holds the run count and the total, with no label.
  EXPECT_EQ(Shape(CheckFile()),
            "CI for Solve: (1)\n"
            " ORV level = 65535 hf65535\n"
            "CI for Solve: OK\n"
            "  CI for Inner: (2)\n"
            "   ORV level = 65535 hf65535\n"
            "  CI for Inner: OK\n"
            "  RO for Inner returned 0\n"
            "  RO for Inner spent #.4 sec\n"
            "  CO for Inner: (2)\n"
            "  CO for Inner: OK\n"
            "\n"
            "RO for Solve returned 0\n"
            "RO for Solve spent #.4 sec\n"
            "CO for Solve: (1)\n"
            "CO for Solve: OK\n"
            "\n"
            "Spent time: #.4 sec\n"
            "Lost time:  #.4 sec\n"
            "\n"
            "Id  Call      Time      %%\n"
            "CST\n"
            "BAR\n"
            "LEF\n"
            "INR      1          #.4        #.2\n"
            "SLV      1          #.4        #.2\n"
            "        2          #.4\n");
  // The inner kind ran once and holds none of the time.
  EXPECT_NE(CheckFile().find("\nINR      1          0.0000        0.00\n"), std::string::npos);
  const std::string status = File("status.txt");
  EXPECT_NE(status.find("RunOperator :\n   CPUTime        : "), std::string::npos);
}

TEST_F(OperatorRun, UnmeasuredRunWritesNoTimes) {
  TestOperator solve("Solve", kinds.solve);
  g.SetCheckMode(1);
  g.SetGenerateStatus(1);
  g.OpenStatusStream((dir / "status.txt").string().c_str());
  const std::int32_t callsBefore = kinds.solve.calls;
  const std::int32_t totalBefore = OrvoOperator::_sTotal;

  solve.Run();
  g.CloseStatusStream();

  const std::string check = CheckFile();
  EXPECT_EQ(check.find(" spent "), std::string::npos);
  EXPECT_EQ(check.find("Spent time"), std::string::npos);
  EXPECT_EQ(check.find("Id  Call"), std::string::npos);
  EXPECT_EQ(File("status.txt").find("RunOperator"), std::string::npos);
  EXPECT_EQ(kinds.solve.calls, callsBefore);
  EXPECT_EQ(OrvoOperator::_sTotal, totalBefore);
  EXPECT_EQ(solve.GetTime(), 0);
}

TEST_F(OperatorRun, MeasuredRunWithoutCheckFileCountsCalls) {
  TestOperator solve("Solve", kinds.solve);
  g.SetMeasureTime(1);
  const std::int32_t before = kinds.solve.calls;
  solve.Run();
  solve.Run();
  EXPECT_EQ(kinds.solve.calls, before + 2);
}

// --- Defaults of the base class -------------------------------------------------------------

TEST_F(OperatorRun, BaseClassDefaults) {
  TestOperator op("Solve", kinds.solve);
  EXPECT_EQ(op.GetORVLevel(), 0xFFFFFFFFu);
  EXPECT_EQ(op.GetTime(), 0);
  op.SetTime(42);
  EXPECT_EQ(op.GetTime(), 42);
  EXPECT_EQ(op.GetVersionOfStream(), 0);
  OrvoStream memory;
  EXPECT_TRUE(op.OrvoOperator::CheckInput(memory));
  EXPECT_TRUE(op.OrvoOperator::CheckOutput(memory));
  op.OrvoOperator::WriteOutput(memory);
  EXPECT_EQ(MemoryText(memory), "#=======Output=======\n");
}

}  // namespace
