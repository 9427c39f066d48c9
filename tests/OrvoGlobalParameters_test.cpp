// The global parameters: creation, run state, record and script names against real files, the
// rounding mode and the diagnostic streams.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoOperator.h"
#include "OrvoStorage.h"
#include "OrvoStream.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"
#include "Platform/OrvoPlatform.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using OrvoInternal::PlatformRounding;

#if defined(_WIN32)
// Path separator used by InDir, so that expected full names match the path the library joins with
// the record and script names.
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// Creates an empty file, or truncates one, so the name generators see that name as taken; the
// temporary stream closes at the end of the statement.
void Touch(const fs::path& path) {
  std::ofstream(path) << "";
}

// Each test starts from the defaults, in a fresh temporary directory for the files it names.
class GlobalParameters : public ::testing::Test {
 protected:
  using G = OrvoGlobalParameters;

  // Both the process environment and Orvo's own environment table are cleared before Initialize,
  // so options start from their defaults and not from whatever an earlier test left behind.
  void SetUp() override {
    ClearProcessEnvironment();
    OrvoFlushEnv();
    // The directory name carries the process id and the test name, so test processes running side
    // by side never share a directory; remove_all drops leftovers from an earlier run.
    dir_ = fs::temp_directory_path() /
           ("orvo-gp-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    g.Initialize();
    // The status stream and both explicit names are cleared after Initialize, so every test starts
    // with no status stream and with the counter-built record and script names.
    g.CloseStatusStream();
    g.SetReplayFileName("");
    g.SetScriptFileName("");
  }
  void TearDown() override {
    // Streams are closed before remove_all, so their files are flushed and released before the
    // directory goes.
    g.CloseCheckStream();
    g.CloseStatusStream();
    OrvoFlushEnv();
    ::unsetenv("QTR_LOG_NAME");
    g.Initialize();
    // InitializeFPU changes the rounding mode of the whole process, so it is put back to Nearest
    // here; otherwise later tests in the same process would compute under another mode.
    OrvoInternal::PlatformSetRounding(PlatformRounding::Nearest);
    fs::remove_all(dir_);
  }

  std::string Dir() const { return dir_.string(); }
  std::string InDir(const std::string& name) const { return Dir() + kSep + name; }

  // A reference to the object returned by GetGlobalParameters, which is one shared object (the
  // creation test checks the same address twice), so every test sees the state the previous one
  // left; SetUp and TearDown exist for that reason.
  G& g = GetGlobalParameters();
  fs::path dir_;
};

}  // namespace

// Runs first in its process (ctest runs each test in a process of its own), so it sees the
// object being built: defaults, then the environment, then the rounding mode.
TEST(GlobalParametersCreation, DefaultsThenEnvironmentThenRounding) {
  // The variables are set before the first call to GetGlobalParameters, so that the call builds
  // the object from them.
  ClearProcessEnvironment();
  OrvoSetEnv("OrvoReplayMode", "3");
  OrvoSetEnv("OrvoRoundMode", "DOWN");
  OrvoSetEnv("OrvoLevel", "700");
  OrvoGlobalParameters& g = GetGlobalParameters();
  EXPECT_EQ(&g, &GetGlobalParameters());
  EXPECT_EQ(g.GetReplayMode(), 3);
  EXPECT_EQ(g.GetORVOpenConfigurationLevel(), 700);
  // Building the object applied the DOWN round mode to the process at once; no InitializeFPU call
  // was needed.
  EXPECT_EQ(OrvoInternal::PlatformGetRounding(), PlatformRounding::Down);
  g.SetReplayMode(0);
  g.ResetReplayMode();
  // SetReplayMode(0) does not change the saved start mode, so ResetReplayMode brings back 3.
  EXPECT_EQ(g.GetReplayMode(), 3) << "the start replay mode is what the environment gave";
  EXPECT_EQ(g.GetRunCount(), 0);
  EXPECT_EQ(g.GetNestingLevel(), 0);
  EXPECT_EQ(g.GetCheckStream(), nullptr);
  EXPECT_EQ(g.GetStatusStream(), nullptr);
  // There is no fixture here, so this test restores the rounding mode and the environment itself.
  OrvoInternal::PlatformSetRounding(PlatformRounding::Nearest);
  OrvoFlushEnv();
}

namespace {

// --- Run state ------------------------------------------------------------------------------

TEST_F(GlobalParameters, RunCountAndTimes) {
  g.SetSpentTime(100);
  g.SetLostTime(20);
  // IncRunCount returns the count after the increment.
  EXPECT_EQ(g.IncRunCount(), 1);
  EXPECT_EQ(g.IncRunCount(), 2);
  g.SetRunCount(5);
  EXPECT_EQ(g.GetRunCount(), 5);
  EXPECT_EQ(g.GetSpentTime(), 100);
  EXPECT_EQ(g.GetLostTime(), 20);
  // Setting the run count to zero also zeroes the spent and lost times; SetRunCount(5) above left
  // them as they were.
  g.SetRunCount(0);
  EXPECT_EQ(g.GetSpentTime(), 0);
  EXPECT_EQ(g.GetLostTime(), 0);
  g.SetNestingLevel(2);
  EXPECT_EQ(g.GetNestingLevel(), 2);
}

TEST_F(GlobalParameters, Indents) {
  // The check indent moves in steps of 2.
  EXPECT_EQ(g.IncCheckIndent(), 2);
  EXPECT_EQ(g.IncCheckIndent(), 4);
  EXPECT_EQ(g.DecCheckIndent(), 2);
  EXPECT_EQ(g.GetCheckIndent(), 2);

  // The IC indent moves by 3 while below 12 and by 2 from 12 on, so it rises 3, 6, 9, 12, 14, 16;
  // going down it takes the same steps in reverse: 14, 12 by 2, then 9, 6, 3, 0 by 3.
  const int up[] = {3, 6, 9, 12, 14, 16};
  for (int expected : up) EXPECT_EQ(g.IncICIndent(), expected);
  const int down[] = {14, 12, 9, 6, 3, 0};
  for (int expected : down) EXPECT_EQ(g.DecICIndent(), expected);
  EXPECT_EQ(g.GetICIndent(), 0);
}

TEST_F(GlobalParameters, FlushThenResetRestoresTheReplayMode) {
  g.SetReplayMode(4);
  // FlushReplayMode stores the current mode, 4, before setting it to 0, and ResetReplayMode brings
  // that stored value back.
  g.FlushReplayMode();
  EXPECT_EQ(g.GetReplayMode(), 0);
  g.ResetReplayMode();
  EXPECT_EQ(g.GetReplayMode(), 4);
}

TEST_F(GlobalParameters, PlainFlags) {
  g.SetTestMode(1);
  g.SetDiagNotRun(1);
  g.SetNVQMFileName("nvqm.txt");
  EXPECT_EQ(g.GetTestMode(), 1);
  EXPECT_EQ(g.IsDiagNotRun(), 1);
  EXPECT_EQ(g.GetNVQMFileName(), "nvqm.txt");
  // Initialize clears the test mode and the flag; the NVQM name is not checked after it.
  g.Initialize();
  EXPECT_EQ(g.GetTestMode(), 0);
  EXPECT_EQ(g.IsDiagNotRun(), 0);
}

TEST_F(GlobalParameters, InitializeRestartsTheRunState) {
  g.IncRunCount();
  g.SetNestingLevel(3);
  g.IncCheckIndent();
  g.IncICIndent();
  g.SetSpentTime(7);
  // The file is opened under the test's own directory so that the text can be read back after
  // Initialize closes the stream.
  g.OpenCheckStream(InDir("x.cio").c_str());
  *g.GetCheckStream() << "checked";
  g.Initialize();
  EXPECT_EQ(g.GetRunCount(), 0);
  EXPECT_EQ(g.GetNestingLevel(), 0);
  EXPECT_EQ(g.GetCheckIndent(), 0);
  EXPECT_EQ(g.GetICIndent(), 0);
  EXPECT_EQ(g.GetSpentTime(), 0);
  EXPECT_EQ(g.GetCheckStream(), nullptr);
  // The text reached the file, so Initialize closed and flushed the check stream; it did not just
  // drop the pointer.
  EXPECT_EQ(ReadFile(InDir("x.cio")), "checked") << "the open check file was closed, not lost";
}

TEST_F(GlobalParameters, SaveAndRestoreCopyTheWholeOptions) {
  OrvoSetEnv("OrvoLevel", "600");
  // The level comes from the environment only through InitializeEnv.
  g.InitializeEnv();
  g.SetPrecision(7);
  g.Save();
  // Initialize restores the default precision 3 and level 730 even though OrvoLevel still holds
  // 600, so Initialize does not read the environment for the level.
  g.Initialize();
  EXPECT_EQ(g.GetPrecision(), 3);
  EXPECT_EQ(g.GetORVOpenConfigurationLevel(), 730);
  // Restore copies back every saved option, and the level travels with them.
  g.Restore();
  EXPECT_EQ(g.GetPrecision(), 7);
  EXPECT_EQ(g.GetORVOpenConfigurationLevel(), 600) << "the level copy follows the options";
}

TEST_F(GlobalParameters, DeveloperModeTravelsWithSavedOptions) {
  // Saved outside developer mode, restored inside it: the restored options are not developer.
  g.Save();
  // Developer mode is entered through an access code built from today's local date, and Initialize
  // picks it up from the environment.
  OrvoSetEnv("OrvoUseSystemConstants",
             OrvoString(OrvoInternal::DeveloperAccessCode(OrvoInternal::PlatformLocalDate())));
  g.Initialize();
  g.SetTraceLevel(2);
  // In developer mode the trace level setter takes effect; if the date changed between building
  // the code and Initialize reading it, the mode was not entered and the test cannot go on.
  if (g.GetTraceLevel() != 2) GTEST_SKIP() << "the date changed while entering developer mode";
  g.Restore();
  // The options restored from before developer mode ignore SetTraceLevel, so the level stays 0.
  g.SetTraceLevel(5);
  EXPECT_EQ(g.GetTraceLevel(), 0);
}

TEST_F(GlobalParameters, NoPlayBackWithoutTheVariable) {
  // SetUp cleared the environment, so there is no play-back source and the pointer is null.
  EXPECT_EQ(g.IsUnderPlayBack(), nullptr);
}

// --- Record and script names ------------------------------------------------------------------

TEST_F(GlobalParameters, DefaultNames) {
  // With no path and no log name, a full name is the "Orvo" prefix plus the file name. The record
  // counter is zero-padded to three digits ("001"), while the script counter is not ("1").
  EXPECT_EQ(g.GetReplayPrefix(), "Orvo");
  EXPECT_EQ(g.GetReplayFileName(), "001.ORVReplay");
  EXPECT_EQ(g.GetReplayFullName(), "Orvo001.ORVReplay");
  EXPECT_EQ(g.GetScriptFileName(), "1.ORVScript");
  EXPECT_EQ(g.GetScriptFullName(), "Orvo1.ORVScript");
}

TEST_F(GlobalParameters, PrefixFromTheLogName) {
  struct Case {
    // The inProcess flag chooses between the real process environment (setenv) and Orvo's own
    // table (OrvoSetEnv); both are read for the log name.
    const char* logName;  // null: unset
    bool inProcess;
    const char* prefix;
  };
  // An unset or empty log name gives the "Orvo" prefix; any other name gets "_" appended, so "T12"
  // becomes "T12_".
  const Case cases[] = {
      {nullptr, false, "Orvo"},
      {"", true, "Orvo"},
      {"T", false, "T_"},
      {"T12", true, "T12_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logName ? c.logName : "(unset)");
    ::unsetenv("QTR_LOG_NAME");
    OrvoFlushEnv();
    if (c.logName && c.inProcess) ::setenv("QTR_LOG_NAME", c.logName, 1);
    if (c.logName && !c.inProcess) OrvoSetEnv("QTR_LOG_NAME", c.logName);
    g.Initialize();
    EXPECT_EQ(g.GetReplayPrefix(), c.prefix);
  }
}

TEST_F(GlobalParameters, PrefixIsComputedOnce) {
  OrvoSetEnv("QTR_LOG_NAME", "A");
  EXPECT_EQ(g.GetReplayPrefix(), "A_");
  OrvoSetEnv("QTR_LOG_NAME", "B");
  // The prefix is computed on the first call and kept, so the later change of QTR_LOG_NAME is not
  // seen.
  EXPECT_EQ(g.GetReplayPrefix(), "A_");
}

TEST_F(GlobalParameters, TestModeKeepsAnEmptyPrefix) {
  OrvoSetEnv("QTR_LOG_NAME", "T");
  g.SetTestMode(1);
  // Test mode gives an empty prefix, so the full name is the bare file name. Leaving test mode
  // gives "T_", so the empty value was never stored as the computed prefix.
  EXPECT_EQ(g.GetReplayPrefix(), "");
  EXPECT_EQ(g.GetReplayFullName(), "001.ORVReplay");
  g.SetTestMode(0);
  EXPECT_EQ(g.GetReplayPrefix(), "T_");
}

TEST_F(GlobalParameters, FullNamesUseThePathAndTheLogName) {
  OrvoSetEnv("QTR_LOG_NAME", "T12");
  OrvoSetEnv("OrvoReplayPath", Dir().c_str());
  // InitializeEnv reads both the replay path and the log name; each full name is the path, the
  // separator, the prefix and then the file name.
  g.InitializeEnv();
  EXPECT_EQ(g.GetReplayFullName(), InDir("T12_001.ORVReplay").c_str());
  EXPECT_EQ(g.GetScriptFullName(), InDir("T12_1.ORVScript").c_str());
}

TEST_F(GlobalParameters, ExplicitNames) {
  g.SetReplayFileName("mine.ORVReplay");
  g.SetScriptFileName("mine.ORVScript");
  EXPECT_EQ(g.GetReplayFileName(), "mine.ORVReplay");
  // An explicit name is used as given, with the prefix still put in front.
  EXPECT_EQ(g.GetReplayFullName(), "Orvomine.ORVReplay");
  EXPECT_EQ(g.GetScriptFileName(), "mine.ORVScript");
  g.SetScriptFileName("");
  // With no explicit script name, test mode builds the script name from the record file name plus
  // ".ORVScript".
  g.SetTestMode(1);
  EXPECT_EQ(g.GetScriptFileName(), "mine.ORVReplay.ORVScript");
}

TEST_F(GlobalParameters, NextReplayNameSkipsExistingFiles) {
  g.SetReplayPath(Dir().c_str());
  Touch(InDir("Orvo001.ORVReplay"));
  Touch(InDir("Orvo002.ORVReplay"));
  // The generator tries counter names under the replay path until one is free: 001 and 002 exist,
  // so the counter stops at 003.
  g.GenerateNextReplayName("");
  EXPECT_EQ(g.GetReplayFileName(), "003.ORVReplay");
  g.GenerateNextReplayName("");  // still free: stays
  EXPECT_EQ(g.GetReplayFullName(), InDir("Orvo003.ORVReplay").c_str());
}

// The argument is a tail added to each candidate name only for the existence check; the stored
// name does not include it.
TEST_F(GlobalParameters, NextReplayNameChecksTheNameWithItsTail) {
  g.SetReplayPath(Dir().c_str());
  Touch(InDir("Orvo001.ORVReplay"));  // taken without the tail only
  Touch(InDir("Orvo002.ORVReplay.0001.Op"));
  g.GenerateNextReplayName(".0001.Op");
  // "Orvo001.ORVReplay.0001.Op" does not exist, so 001 counts as free even though the file without
  // the tail does.
  EXPECT_EQ(g.GetReplayFileName(), "001.ORVReplay");
  g.SetReplayFileName("");
  Touch(InDir("Orvo001.ORVReplay.0001.Op"));
  // Now 001 and 002 both exist with the tail, so the counter moves on to 003.
  g.GenerateNextReplayName(".0001.Op");
  EXPECT_EQ(g.GetReplayFileName(), "003.ORVReplay");
}

TEST_F(GlobalParameters, NextReplayNameActsOnlyWithoutExplicitNameInScriptModeNone) {
  g.SetReplayPath(Dir().c_str());
  Touch(InDir("Orvo001.ORVReplay"));
  g.SetScriptMode(OrvoScriptMode_FULL);
  // In FULL script mode the generator does nothing, so 001 stays although its file exists.
  g.GenerateNextReplayName("");
  EXPECT_EQ(g.GetReplayFileName(), "001.ORVReplay");
  g.SetScriptMode(OrvoScriptMode_NONE);
  g.SetReplayFileName("explicit.ORVReplay");
  g.GenerateNextReplayName("");
  // With an explicit name in place the generator left the counter alone, so clearing the name
  // shows 001 again.
  g.SetReplayFileName("");
  EXPECT_EQ(g.GetReplayFileName(), "001.ORVReplay");
}

TEST_F(GlobalParameters, CounterKeepsAllItsDigits) {
  g.SetReplayPath(Dir().c_str());
  // Creates Orvo001 through Orvo999, each padded to three digits, so that every three-digit name
  // is taken.
  for (int i = 1; i < 1000; ++i) {
    std::string number = std::to_string(i);
    Touch(InDir("Orvo" + std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number +
                ".ORVReplay"));
  }
  g.GenerateNextReplayName("");
  // The padding is a minimum width: the counter goes on to 1000 and keeps all four digits.
  EXPECT_EQ(g.GetReplayFileName(), "1000.ORVReplay");
}

TEST_F(GlobalParameters, NextScriptNameSkipsExistingFiles) {
  g.SetReplayPath(Dir().c_str());
  Touch(InDir("Orvo1.ORVScript"));
  Touch(InDir("Orvo2.ORVScript"));
  // Script names follow their own unpadded counter: 1 and 2 are taken, so 3.
  g.GenerateNextScriptFileName();
  EXPECT_EQ(g.GetScriptFileName(), "3.ORVScript");
  g.SetScriptFileName("fixed.ORVScript");
  Touch(InDir("Orvofixed.ORVScript"));
  g.GenerateNextScriptFileName();  // an explicit name is left alone
  g.SetScriptFileName("");
  EXPECT_EQ(g.GetScriptFileName(), "3.ORVScript");
}

TEST_F(GlobalParameters, NextScriptNameInTestModeEndsEvenWhenTheNameExists) {
  g.SetReplayPath(Dir().c_str());
  // The prefix is set directly here, and test mode keeps it, unlike the computed prefix in
  // TestModeKeepsAnEmptyPrefix.
  g.SetReplayPrefix("P");
  g.SetTestMode(1);
  g.SetReplayFileName("r");
  Touch(InDir("Pr.ORVScript"));
  // In test mode the script name is derived from the record name "r", and the generator returns
  // even though "Pr.ORVScript" already exists.
  g.GenerateNextScriptFileName();  // the name does not follow the counter
  EXPECT_EQ(g.GetScriptFullName(), InDir("Pr.ORVScript").c_str());
  g.SetTestMode(0);
  // Outside test mode the counter name shows again, still at 1, because the call in test mode
  // never advanced it.
  EXPECT_EQ(g.GetScriptFileName(), "1.ORVScript");
}

TEST_F(GlobalParameters, ReplayNameForAScript) {
  struct Case {
    const char* digits;  // OrvoReplayDigits; null: default 0
    int index;
    const char* expected;
  };
  // The name is the base, "_", the index zero-padded to OrvoReplayDigits, and the suffix: 3 digits
  // give "007", the default gives "7", and 2 digits with 1234 keep all four digits.
  const Case cases[] = {
      {"3", 7, "s_007.ORVReplay"},
      {nullptr, 7, "s_7.ORVReplay"},
      {"2", 1234, "s_1234.ORVReplay"},
  };
  for (const Case& c : cases) {
    g.Initialize();
    if (c.digits) OrvoSetEnv("OrvoReplayDigits", c.digits);
    g.InitializeEnv();
    // The variable is removed once InitializeEnv has read it, so the next case starts from the
    // default; the digit count itself stays in the parameters.
    OrvoUnsetEnv("OrvoReplayDigits");
    g.SetReplayFileNameForScript("s", c.index);
    EXPECT_EQ(g.GetReplayFileName(), c.expected);
  }
  // No Initialize runs after the loop, so the two digits of the last case still apply, and the
  // suffix replaces ".ORVReplay".
  g.SetReplaySuffix(".x");
  g.SetReplayFileNameForScript("s", 1);
  EXPECT_EQ(g.GetReplayFileName(), "s_01.x");  // digits 2 from the last case
}

// --- Rounding mode ------------------------------------------------------------------------------

TEST_F(GlobalParameters, InitializeFPUAppliesTheRoundMode) {
  struct Case {
    const char* mode;
    PlatformRounding rounding;
  };
  const Case cases[] = {
      {"UP", PlatformRounding::Up},
      {"DOWN", PlatformRounding::Down},
      {"TRUNC", PlatformRounding::TowardZero},
      {"NEAR", PlatformRounding::Nearest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    OrvoSetEnv("OrvoRoundMode", c.mode);
    g.InitializeEnv();
    // InitializeEnv only reads the keyword; InitializeFPU applies it, and TRUNC maps to rounding
    // toward zero.
    g.InitializeFPU();
    EXPECT_EQ(OrvoInternal::PlatformGetRounding(), c.rounding);
  }
  OrvoInternal::PlatformSetRounding(PlatformRounding::Nearest);
}

// --- Streams ------------------------------------------------------------------------------------

TEST_F(GlobalParameters, TraceAndErrorStreamsAreTheStandardOnes) {
  OrvoStream* trace = g.GetTraceStream();
  ASSERT_NE(trace, nullptr);
  // A second call returns the same object, so each stream is made once and then kept.
  EXPECT_EQ(trace, g.GetTraceStream());
  EXPECT_EQ(trace->GetOutputStream(), &std::cout);
  OrvoStream* error = g.GetErrorStream();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error, g.GetErrorStream());
  EXPECT_EQ(error->GetOutputStream(), &std::cerr);
}

TEST_F(GlobalParameters, DumpStreamIsNamedAfterTheRecordFile) {
  g.SetReplayPath(Dir().c_str());
  OrvoStream* dump = g.GetDumpStream();
  ASSERT_NE(dump, nullptr);
  *dump << "dumped";
  // The flush is needed for the text to be in the file before it is read back.
  dump->Flush();
  // The dump file is the record's full name with ".dump" appended.
  EXPECT_EQ(ReadFile(InDir("Orvo001.ORVReplay.dump")), "dumped");
  g.SetReplayFileName("other.ORVReplay");
  EXPECT_EQ(g.GetDumpStream(), dump) << "created once, on the name of that moment";
}

TEST_F(GlobalParameters, CheckAndStatusStreams) {
  struct Slot {
    const char* name;
    // The lambdas below capture nothing, so they convert to these plain function pointers; one
    // table runs the same steps on the check slot and the status slot.
    void (*open)(G&, const OrvoString&);
    void (*close)(G&);
    OrvoStream* (*get)(G&);
  };
  const Slot slots[] = {
      {"check", [](G& p, const OrvoString& n) { p.OpenCheckStream(n); },
       [](G& p) { p.CloseCheckStream(); }, [](G& p) { return p.GetCheckStream(); }},
      {"status", [](G& p, const OrvoString& n) { p.OpenStatusStream(n); },
       [](G& p) { p.CloseStatusStream(); }, [](G& p) { return p.GetStatusStream(); }},
  };
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.get(g), nullptr);
    const std::string first = InDir(std::string(s.name) + "1.txt");
    const std::string second = InDir(std::string(s.name) + "2.txt");
    { std::ofstream(first) << "old text"; }
    s.open(g, first.c_str());
    ASSERT_NE(s.get(g), nullptr);
    *s.get(g) << "one";
    s.open(g, second.c_str());  // replaces (and closes) the first
    *s.get(g) << "two";
    s.close(g);
    EXPECT_EQ(s.get(g), nullptr);
    s.close(g);  // closing an empty slot is harmless
    // A taken name is left as it was: the stream takes the next free one.
    EXPECT_EQ(ReadFile(first), "old text");
    // The stream took "<name>1-2.txt" in place of the taken "<name>1.txt"; its text is there
    // because opening the second file closed and flushed the first.
    EXPECT_EQ(ReadFile(InDir(std::string(s.name) + "1-2.txt")), "one");
    EXPECT_EQ(ReadFile(second), "two");
  }
}

TEST_F(GlobalParameters, UnopenableFileGivesAStreamThatDropsWrites) {
  // The directory does not exist, yet the open still gives a stream object.
  g.OpenCheckStream(InDir("missing-dir/x.cio").c_str());
  ASSERT_NE(g.GetCheckStream(), nullptr);
  *g.GetCheckStream() << "lost";
  // The write fails quietly: the stream reports a bad state instead of throwing or crashing.
  EXPECT_FALSE(g.GetCheckStream()->good());
}

// --- Every numeric option at its extremes, through the code that reads it ----------------------

// The smallest operator: records its input and output lines when the replay mode asks for it.
class PlainOperator : public OrvoOperator {
 public:
  int RunOperator() override { return 0; }
  OrvoString GetNameOfStream() const override { return "Plain"; }
  OrvoString GetName() const override { return "Plain"; }
  void ClearData() override {}
  OperatorInfo* GetOperatorInfo() const override {
    // A function-local static, so the pointer returned stays valid after each call and is shared
    // by all instances.
    static OperatorInfo info("Plain", "PLN", nullptr);
    return &info;
  }
};

// No option value, however large, negative or malformed, may crash a reader or make it write
// without bound: every number-read row of the table (and the levels) is set to each extreme and
// every reader runs on what the table made of it. Walks the library's own table, so a row added
// later is driven too.
TEST_F(GlobalParameters, EveryNumericOptionAtItsExtremesThroughItsReaders) {
  using OrvoInternal::OptionRule;
  // Values at and just past the int range, small values, huge values, malformed text, leading
  // whitespace and exponent notation.
  const char* const extremes[] = {
      "-2147483648", "-2147483649", "-1",       "0",          "1",          "7",
      "308",         "309",         "10000000", "1000000000", "2147483647", "99999999999999999999",
      "abc",         "12abc",       " -3",      "\t+4",       "1e9"};
  // The two level options are added by hand; every table row read as an integer follows, and the
  // assertion makes sure the table walk really found rows.
  std::vector<std::string> keys = {"OrvoLevel", "OrvoHFLevel"};
  for (const OrvoInternal::OptionRow& row : OrvoInternal::OptionTable())
    if (row.rule == OptionRule::Int || row.rule == OptionRule::IntRange) keys.push_back(row.key);
  ASSERT_GE(keys.size(), 15u);

  struct Reader {
    const char* name;
    std::function<void(G&)> run;
  };
  const std::string dir = Dir();
  const Reader readers[] = {
      {"fixed-size doubles",
       [](G& g) {
         // Precision is clamped to 0..kMaxPrecision the way the writer reads it, plus 3 characters
         // for the sign, the point and the leading digit.
         const long long width =
             std::min<long long>(std::max(g.GetPrecision(), 0), OrvoInternal::kMaxPrecision) + 3;
         for (double x : {0.0, -1.5, 99.99999999, 123456789.0, -1e300, 1e-300, 5e-324}) {
           OrvoStream text;
           text.WriteFixedSizeDouble(x);
           // The format's own overruns (a carry, a power-of-ten exponent) are a few characters.
           EXPECT_LE(text.GetText().len(), width + 4) << x;
         }
       }},
      {"matrix text",
       [](G& g) {
         const double values[] = {1.0, -2.5, 1e-9, 3e12, 0.0, -7.0};
         OrvoStream text;
         OrvoMatrix(2, 3, values).Write("M", &text);
         const long long width =
             std::min<long long>(std::max(g.GetPrecision(), 0), OrvoInternal::kMaxPrecision) + 7;
         // Each of the six values may take the clamped width plus two characters of separator, and
         // 40 characters cover the "M := matrix(2, 3, [" header and the closing text.
         EXPECT_LE(text.GetText().len(), 6 * (width + 2) + 40);
         EXPECT_EQ(text.GetText().find("M := matrix(2, 3, ["), 0);
       }},
      {"record name for a script",
       [](G& g) {
         g.SetReplayFileNameForScript("s", 7);
         const std::string name = g.GetReplayFileName().str();
         // "s_" is 2 characters, the padded index is at most kMaxReplayDigits, and ".ORVReplay" is
         // 10, so any digit count is bounded; index 7 always ends the name as "7.ORVReplay".
         EXPECT_LE(name.size(), 2u + OrvoInternal::kMaxReplayDigits + 10u);
         EXPECT_EQ(name.substr(name.size() - 11), "7.ORVReplay");
       }},
      {"operator run",
       [&dir](G& g) {
         g.SetReplayPath(dir.c_str());
         PlainOperator op;
         EXPECT_EQ(op.Run(), 0);
         // Run must bring the nesting level back to 0 whatever the options made it record.
         EXPECT_EQ(g.GetNestingLevel(), 0);
       }},
      {"Gauss-Jordan solve",
       [](G&) {
         // Each row of a sums to the matching entry of b (2+1+0=3, 1+3+1=5, 0+1+4=5), so the exact
         // solution is all ones.
         const double a[] = {2.0, 1.0, 0.0, 1.0, 3.0, 1.0, 0.0, 1.0, 4.0};
         const double b[] = {3.0, 5.0, 5.0};
         double x[3] = {0.0, 0.0, 0.0};
         OrvoMatrix(3, 3, a).SolveGaussJordan(0, b, x, 1, nullptr, nullptr, 1e-12);
         for (double xi : x) EXPECT_NEAR(xi, 1.0, 1e-12);
       }},
      {"record sections",
       [](G&) {
         OrvoStorage storage;
         EXPECT_TRUE(storage.AddSection("S", "o", "b", OrvoStorage::ReplayInput, 0));
       }},
      {"levels",
       [](G& g) {
         unsigned short level = 0, hf = 0;
         // Both levels come back through the reference arguments; the main level must stay within
         // kOpenConfigurationLevel whatever the text was.
         g.GetORVOpenConfigurationLevels(level, hf);
         EXPECT_LE(level, OrvoInternal::kOpenConfigurationLevel);
       }},
  };

  ::testing::internal::CaptureStdout();  // trace levels reached in developer mode write traces
  for (const std::string& key : keys) {
    for (const char* text : extremes) {
      SCOPED_TRACE(key + "=" + text);
      InitializeWithDeveloperCode();  // so that the trace level is taken too
      // The key is set, read and removed, so the next key starts from the developer defaults
      // alone.
      OrvoSetEnv(key.c_str(), text);
      g.InitializeEnv();
      OrvoUnsetEnv(key.c_str());
      // InitializeEnv clamps the values it reads: precision and digits never pass their maxima,
      // whatever the text.
      EXPECT_LE(g.GetPrecision(), OrvoInternal::kMaxPrecision);
      EXPECT_LE(g.GetReplayDigits(), OrvoInternal::kMaxReplayDigits);
      for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        reader.run(g);
      }
      g.SetReplayFileName("");
    }
  }
  // Setters store any number; the writers bound it where they read it.
  for (int huge : {INT32_MAX, 10000000, -5}) {
    SCOPED_TRACE(huge);
    // Initialize leaves developer mode, and SetPrecision then stores the value unclamped, so each
    // reader has to bound it itself.
    g.Initialize();
    g.SetPrecision(huge);
    for (const Reader& reader : readers) reader.run(g);
  }
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
