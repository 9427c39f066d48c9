// Fault injection: the files a run writes (record, check, status and dump files) cannot be
// opened or written: a directory stands where the file should be, the path leads through a
// regular file, or the file is a full device (/dev/full). The operator run must go on with the
// same return code, and what goes to the other outputs must be exactly what a run without the
// fault writes. Also: the free-name search past thousands of existing files, and OrvoCopyFile
// onto targets that cannot take the copy. Tests run as root, so permissions would not stop a
// write; the faults are made from paths and devices instead.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoOperator.h"
#include "OrvoStream.h"
#include "OrvoSystem.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"
#include "Platform/OrvoPlatform.h"
#include "support/TestEnvironment.h"
#include "support/TestOperators.h"
#include "support/TraceCapture.h"

namespace {

namespace fs = std::filesystem;

constexpr char kFullDevice[] = "/dev/full";
constexpr int kOuterCode = 7;
constexpr int kInnerCode = 3;
constexpr int kTraceLevel = 9;  // every trace line of a run

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool HaveFullDevice() {
  std::error_code ignored;
  return fs::is_character_file(kFullDevice, ignored);
}

OperatorInfo& OuterKind() {
  static OperatorInfo info{"Outer", "OUT", nullptr};
  return info;
}
OperatorInfo& InnerKind() {
  static OperatorInfo info{"Inner", "INN", nullptr};
  return info;
}

// An operator that runs its child (if any) and returns its code; its checks write a line.
class FaultOperator : public RecordedOperator {
 public:
  FaultOperator(const char* name, OperatorInfo& info, int code, FaultOperator* child)
      : RecordedOperator(name, info), code_(code), child_(child) {}

  int childCode = -1;

  int RunOperator() override {
    if (child_) childCode = child_->Run();
    return code_;
  }
  unsigned char CheckInput(OrvoStream& check) const override {
    check << "input of " << Name() << " checked" << orvendl;
    return 1;
  }
  unsigned char CheckOutput(OrvoStream& check) const override {
    check << "output of " << Name() << " checked" << orvendl;
    return 1;
  }

 private:
  int code_;
  FaultOperator* child_;
};

// What one run left behind.
struct Outcome {
  int code = -1;
  int childCode = -1;
  int nestingLevel = -1;
  std::string trace, record, check, status;
};

class FaultInjection : public ::testing::Test {
 protected:
  OrvoGlobalParameters& g = GetGlobalParameters();
  std::vector<fs::path> dirs;

  void SetUp() override {
    ClearProcessEnvironment();
    OrvoFlushEnv();
    EnterDeveloperMode();
  }
  void TearDown() override {
    g.SetReplayFileName("");
    g.CloseStatusStream();
    g.CloseCheckStream();
    OrvoFlushEnv();
    g.Initialize();
    std::error_code ignored;
    for (const fs::path& dir : dirs) {
      fs::permissions(dir, fs::perms::owner_all, ignored);
      fs::remove_all(dir, ignored);
    }
  }

  // Check mode and status lines need developer mode: Initialize grants it from the access
  // code, which is removed again at once (a retry covers a change of date).
  void EnterDeveloperMode() {
    for (int attempt = 0; attempt < 2; ++attempt) {
      InitializeWithDeveloperCode();
      g.SetCheckMode(1);
      if (g.GetCheckMode()) {
        // The run's own trace lines follow the configured trace level (which has no setter).
        OrvoSetEnv("OrvoTraceLevel", OrvoString(kTraceLevel));
        g.InitializeEnv();
        OrvoUnsetEnv("OrvoTraceLevel");
        return;
      }
    }
    FAIL() << "developer mode was not reached";
  }

  fs::path NewDirectory() {
    dirs.push_back(NewTemporaryDirectory("orvo_fault_"));
    EXPECT_FALSE(dirs.back().empty());
    return dirs.back();
  }

  // One recorded, checked, status-reporting run of Outer (which runs Inner) with its files in
  // dir; fault prepares the damage given the record file's path and the status file's path.
  Outcome RunWith(const std::function<void(const fs::path& record, fs::path& status)>& fault) {
    const fs::path dir = NewDirectory();
    g.SetReplayPath(dir.c_str());
    g.SetReplayFileName("run.ORVReplay");
    g.SetReplayMode(3);
    g.SetCheckMode(1);
    g.SetGenerateStatus(1);
    const fs::path record = g.GetReplayFullName().str();
    fs::path status = dir / "status.txt";
    fault(record, status);
    g.OpenStatusStream(status.c_str());

    FaultOperator inner("Inner", InnerKind(), kInnerCode, nullptr);
    FaultOperator outer("Outer", OuterKind(), kOuterCode, &inner);
    Outcome out;
    {
      TraceCapture trace;
      out.code = outer.Run();
      out.trace = trace.Text();
    }
    g.CloseStatusStream();

    out.childCode = outer.childCode;
    out.nestingLevel = g.GetNestingLevel();
    std::error_code ignored;
    if (fs::is_regular_file(record, ignored)) out.record = ReadFile(record);
    const fs::path check = record.string() + ".cio";
    if (fs::is_regular_file(check, ignored)) out.check = ReadFile(check);
    if (fs::is_regular_file(status, ignored)) out.status = ReadFile(status);
    return out;
  }
};

// --- Record, check and status files --------------------------------------------------------------

TEST_F(FaultInjection, RunsGoOnWhenTheirFilesCannotBeWritten) {
  const Outcome clean = RunWith([](const fs::path&, fs::path&) {});
  ASSERT_EQ(clean.code, kOuterCode);
  ASSERT_FALSE(clean.record.empty());
  ASSERT_FALSE(clean.check.empty());
  ASSERT_FALSE(clean.status.empty());
  ASSERT_NE(clean.trace.find("-- RO for Inner (2) returned 3"), std::string::npos) << clean.trace;
  ASSERT_NE(clean.check.find("output of Inner checked"), std::string::npos) << clean.check;
  ASSERT_NE(clean.record.find("output of Outer"), std::string::npos) << clean.record;

  const bool full = HaveFullDevice();
  struct Case {
    const char* what;
    std::function<void(const fs::path&, fs::path&)> fault;
    bool recordLost, checkLost, statusLost;
    bool needsFullDevice;
    bool needsPermissions = false;  // root writes through any mode bits
  };
  const Case cases[] = {
      {"a directory in place of the record file",
       [](const fs::path& record, fs::path&) { fs::create_directory(record); }, true, false, false,
       false},
      {"the record file on a full device",
       [](const fs::path& record, fs::path&) { fs::create_symlink(kFullDevice, record); }, true,
       false, false, true},
      {"a directory in place of the check file",
       [](const fs::path& record, fs::path&) { fs::create_directory(record.string() + ".cio"); },
       false, true, false, false},
      {"the check file on a full device",
       [](const fs::path& record, fs::path&) {
         fs::create_symlink(kFullDevice, record.string() + ".cio");
       },
       false, true, false, true},
      {"the status file on a full device",
       [](const fs::path&, fs::path& status) { status = kFullDevice; }, false, false, true, true},
      {"the status file behind a regular file",
       [](const fs::path& record, fs::path& status) {
         WriteFile(record.parent_path() / "plain", "x");
         status = record.parent_path() / "plain" / "status.txt";
       },
       false, false, true, false},
      {"record and check files behind a regular file",
       [this](const fs::path& record, fs::path&) {
         WriteFile(record.parent_path() / "plain", "x");
         g.SetReplayPath((record.parent_path() / "plain" / "sub").c_str());
       },
       true, true, false, false},
      {"a read-only directory for every file",
       [](const fs::path& record, fs::path&) {
         fs::permissions(record.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       true, true, true, false, true},
  };
  const bool permissionsHold = ::geteuid() != 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.needsFullDevice && !full) || (c.needsPermissions && !permissionsHold)) continue;
    const Outcome out = RunWith(c.fault);
    EXPECT_EQ(out.code, kOuterCode);
    EXPECT_EQ(out.childCode, kInnerCode);
    EXPECT_EQ(out.nestingLevel, 0);
    EXPECT_EQ(out.trace, clean.trace);
    EXPECT_EQ(out.record, c.recordLost ? "" : clean.record);
    EXPECT_EQ(out.check, c.checkLost ? "" : clean.check);
    if (!c.statusLost) {
      EXPECT_EQ(out.status, clean.status);
    }
  }
}

TEST_F(FaultInjection, DumpFileOnAFullDevice) {
  if (!HaveFullDevice()) GTEST_SKIP() << "no " << kFullDevice;
  // The dump stream is made once per process, on the first request: here, onto the device.
  const fs::path dir = NewDirectory();
  g.SetReplayPath(dir.c_str());
  g.SetReplayFileName("dump.ORVReplay");
  fs::create_symlink(kFullDevice, g.GetReplayFullName().str() + std::string(".dump"));
  OrvoStream* dump = g.GetDumpStream();
  ASSERT_NE(dump, nullptr);
  for (int i = 0; i < 10000; ++i) *dump << "dumped line " << i << orvendl;
  dump->WriteDouble(1.5);
  dump->Flush();
  EXPECT_FALSE(dump->good());
  // The stream stays usable: later writes are dropped just as well.
  *dump << "more" << orvendl;
  EXPECT_EQ(g.GetDumpStream(), dump);
}

TEST_F(FaultInjection, StreamsBehindARegularFileDropWhatIsWritten) {
  const fs::path dir = NewDirectory();
  WriteFile(dir / "plain", "kept");
  OrvoStream stream((dir / "plain" / "file.txt").c_str(), OrvoStream::OrvoFileStream, false);
  stream << "text" << 12 << 3.5 << orvendl;
  stream.WriteSections(OrvoStorage::ReplayAll);
  stream.WriteHeader("Name", 1);
  EXPECT_FALSE(stream.good());
  EXPECT_EQ(ReadFile(dir / "plain"), "kept");
}

// --- Free-name search ----------------------------------------------------------------------------

TEST_F(FaultInjection, FreeNameSearchPassesThousandsOfExistingFiles) {
  constexpr int kTaken = 3000;
  const fs::path dir = NewDirectory();
  g.SetReplayFileName("");
  g.Initialize();  // counters back to 1
  EnterDeveloperMode();
  g.SetReplayPath(dir.c_str());
  const std::string prefix = g.GetReplayPrefix().str();
  for (int k = 1; k <= kTaken; ++k) {
    const std::string number = FillString(OrvoString(k), 3, '0').str();
    WriteFile(dir / (prefix + number + ".ORVReplay"), "taken " + number);
    WriteFile(dir / (prefix + std::to_string(k) + ".ORVScript"), "taken");
  }

  g.GenerateNextReplayName("");
  EXPECT_STREQ(g.GetReplayFileName().str(), "3001.ORVReplay");
  g.GenerateNextScriptFileName();
  EXPECT_STREQ(g.GetScriptFileName().str(), "3001.ORVScript");

  // A recorded run takes the free name and leaves every taken file as it was.
  g.SetReplayMode(3);
  g.SetCheckMode(0);
  FaultOperator op("Outer", OuterKind(), kOuterCode, nullptr);
  {
    TraceCapture trace;
    EXPECT_EQ(op.Run(), kOuterCode);
  }
  EXPECT_NE(ReadFile(dir / (prefix + "3001.ORVReplay")).find("input of Outer"), std::string::npos);
  for (int k : {1, 999, 1000, kTaken}) {
    const std::string number = FillString(OrvoString(k), 3, '0').str();
    EXPECT_EQ(ReadFile(dir / (prefix + number + ".ORVReplay")), "taken " + number);
  }
}

// --- File copy -----------------------------------------------------------------------------------

TEST_F(FaultInjection, CopyFileOntoTargetsThatCannotTakeIt) {
  const fs::path dir = NewDirectory();
  const fs::path source = dir / "source.txt";
  const std::string data(200000, 'd');  // more than one block of the copy loop
  WriteFile(source, data);
  WriteFile(dir / "plain", "plain");
  fs::create_directory(dir / "adir");
  fs::create_symlink(source, dir / "link");
  fs::create_hard_link(source, dir / "hard");

  struct Case {
    const char* what;
    fs::path target;
  };
  std::vector<Case> cases = {
      {"a path through a regular file", dir / "plain" / "copy.txt"},
      {"a directory", dir / "adir"},
      {"the source itself", source},
      {"a symbolic link to the source", dir / "link"},
      {"a hard link to the source", dir / "hard"},
  };
  if (HaveFullDevice()) cases.push_back({"a full device", kFullDevice});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrvoCopyFile(source.c_str(), c.target.c_str());
    EXPECT_EQ(ReadFile(source), data);
  }
  EXPECT_EQ(ReadFile(dir / "plain"), "plain");
  EXPECT_TRUE(fs::is_directory(dir / "adir"));
  EXPECT_TRUE(fs::is_empty(dir / "adir"));

  // A missing source leaves an existing target alone; a good copy replaces it.
  WriteFile(dir / "target.txt", "old");
  OrvoCopyFile((dir / "missing.txt").c_str(), (dir / "target.txt").c_str());
  EXPECT_EQ(ReadFile(dir / "target.txt"), "old");
  OrvoCopyFile(source.c_str(), (dir / "target.txt").c_str());
  EXPECT_EQ(ReadFile(dir / "target.txt"), data);
}

}  // namespace
