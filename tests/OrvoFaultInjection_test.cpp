// Fault injection: the files a run writes (record, check, status and dump files) cannot be
// opened or written: a directory stands where the file should be, the path leads through a
// regular file, or the file is a full device (/dev/full). The operator run must go on with the
// same return code, and what goes to the other outputs must be exactly what a run without the
// fault writes. Also: the free-name search past thousands of existing files, and OrvoCopyFile
// onto targets that cannot take the copy. Tests run as root, so permissions would not stop a
// write; the faults are made from paths and devices instead.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoOperator.h"
#include "OrvoStream.h"
#include "OrvoSystem.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"
#include "OrvoUtilities.m/src/OrvoTraceEventsInternal.h"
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

// What one run left behind, read from where the run put it (empty when lost).
struct Outcome {
  int code = -1;
  int childCode = -1;
  int nestingLevel = -1;
  std::string trace, record, check, status, notes;
};

// Where a run's files went: names under the run's folder, null when the file is lost.
struct Placement {
  const char* record = "Orvorun.ORVReplay";
  const char* check = "Orvorun.ORVReplay.cio";
  bool statusLost = false;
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
  Outcome RunWith(const std::function<void(const fs::path& record, fs::path& status)>& fault,
                  const Placement& placement = Placement()) {
    const fs::path dir = NewDirectory();
    g.SetReplayPath(dir.c_str());
    g.SetReplayFileName("run.ORVReplay");
    g.SetReplayMode(3);
    g.SetCheckMode(1);
    g.SetGenerateStatus(1);
    const fs::path record = g.GetReplayFullName().str();
    fs::path status = dir / "status.txt";
    fault(record, status);
    ::testing::internal::CaptureStderr();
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
    out.notes = ::testing::internal::GetCapturedStderr();

    out.childCode = outer.childCode;
    out.nestingLevel = g.GetNestingLevel();
    std::error_code ignored;
    auto read = [&](const char* name) {
      return name && fs::is_regular_file(dir / name, ignored) ? ReadFile(dir / name)
                                                              : std::string();
    };
    out.record = read(placement.record);
    out.check = read(placement.check);
    if (fs::is_regular_file(status, ignored)) out.status = ReadFile(status);
    return out;
  }
};

// --- Record, check and status files --------------------------------------------------------------

// A file that cannot be made is lost with one note on standard error naming it and why; a link
// standing at a name is never written through: the file takes the next free name instead.
TEST_F(FaultInjection, RunsGoOnWhenTheirFilesCannotBeWritten) {
  const Outcome clean = RunWith([](const fs::path&, fs::path&) {});
  ASSERT_EQ(clean.code, kOuterCode);
  ASSERT_FALSE(clean.record.empty());
  ASSERT_FALSE(clean.check.empty());
  ASSERT_FALSE(clean.status.empty());
  ASSERT_EQ(clean.notes, "");
  ASSERT_NE(clean.trace.find("-- RO for Inner (2) returned 3"), std::string::npos) << clean.trace;
  ASSERT_NE(clean.check.find("output of Inner checked"), std::string::npos) << clean.check;
  ASSERT_NE(clean.record.find("output of Outer"), std::string::npos) << clean.record;

  const bool full = HaveFullDevice();
  struct Case {
    const char* what;
    std::function<void(const fs::path&, fs::path&)> fault;
    Placement placement;
    const char* note;  // the reason given, or null for no note
    bool needsFullDevice;
    bool needsPermissions = false;  // root writes through any mode bits
  };
  const Case cases[] = {
      {"a directory in place of the record file",
       [](const fs::path& record, fs::path&) { fs::create_directory(record); },
       {nullptr, "Orvorun.ORVReplay.cio"},
       "Orvorun.ORVReplay: a folder stands there",
       false},
      {"a link to a full device in place of the record file",
       [](const fs::path& record, fs::path&) { fs::create_symlink(kFullDevice, record); },
       {"Orvorun-2.ORVReplay", "Orvorun-2.ORVReplay.cio"},
       nullptr,
       true},
      {"a dangling link in place of the record file",
       [](const fs::path& record, fs::path&) {
         fs::create_symlink(record.string() + ".x", record);
       },
       {"Orvorun-2.ORVReplay", "Orvorun-2.ORVReplay.cio"},
       nullptr,
       false},
      {"a directory in place of the check file",
       [](const fs::path& record, fs::path&) { fs::create_directory(record.string() + ".cio"); },
       {"Orvorun.ORVReplay", nullptr},
       "Orvorun.ORVReplay.cio: a folder stands there",
       false},
      {"a link to a full device in place of the check file",
       [](const fs::path& record, fs::path&) {
         fs::create_symlink(kFullDevice, record.string() + ".cio");
       },
       {"Orvorun.ORVReplay", "Orvorun.ORVReplay-2.cio"},
       nullptr,
       true},
      {"the status file on a full device",
       [](const fs::path&, fs::path& status) { status = kFullDevice; },
       {"Orvorun.ORVReplay", "Orvorun.ORVReplay.cio", true},
       nullptr,
       true},
      {"the status file behind a regular file",
       [](const fs::path& record, fs::path& status) {
         WriteFile(record.parent_path() / "plain", "x");
         status = record.parent_path() / "plain" / "status.txt";
       },
       {"Orvorun.ORVReplay", "Orvorun.ORVReplay.cio", true},
       "status.txt: a part of the path is not a folder",
       false},
      {"record and check files behind a regular file",
       [this](const fs::path& record, fs::path&) {
         WriteFile(record.parent_path() / "plain", "x");
         g.SetReplayPath((record.parent_path() / "plain" / "sub").c_str());
       },
       {nullptr, nullptr},
       "Orvorun.ORVReplay: a part of the path is not a folder",
       false},
      {"a read-only directory for every file",
       [](const fs::path& record, fs::path&) {
         fs::permissions(record.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       {nullptr, nullptr, true},
       "permission denied",
       false,
       true},
  };
  const bool permissionsHold = ::geteuid() != 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.needsFullDevice && !full) || (c.needsPermissions && !permissionsHold)) continue;
    const Outcome out = RunWith(c.fault, c.placement);
    EXPECT_EQ(out.code, kOuterCode);
    EXPECT_EQ(out.childCode, kInnerCode);
    EXPECT_EQ(out.nestingLevel, 0);
    EXPECT_EQ(out.trace, clean.trace);
    EXPECT_EQ(out.record, c.placement.record ? clean.record : "");
    EXPECT_EQ(out.check, c.placement.check ? clean.check : "");
    if (!c.placement.statusLost) {
      EXPECT_EQ(out.status, clean.status);
    }
    if (c.note) {
      EXPECT_NE(out.notes.find(std::string("OrvoUtilities: cannot write ")), std::string::npos)
          << out.notes;
      EXPECT_NE(out.notes.find(c.note), std::string::npos) << out.notes;
    } else {
      EXPECT_EQ(out.notes, "");
    }
  }
}

// The dump stream is made once per process, on the first request. A link standing at its name
// is left alone; a device the stream writes to fails every write, and the stream stays usable.
TEST_F(FaultInjection, DumpFileBehindALinkAndStreamsOnAFullDevice) {
  if (!HaveFullDevice()) GTEST_SKIP() << "no " << kFullDevice;
  const fs::path dir = NewDirectory();
  g.SetReplayPath(dir.c_str());
  g.SetReplayFileName("dump.ORVReplay");
  const std::string dumpName = g.GetReplayFullName().str() + std::string(".dump");
  fs::create_symlink(kFullDevice, dumpName);
  OrvoStream* dump = g.GetDumpStream();
  ASSERT_NE(dump, nullptr);
  *dump << "dumped line" << orvendl;
  dump->Flush();
  EXPECT_TRUE(dump->good());
  EXPECT_EQ(ReadFile(dir / "Orvodump.ORVReplay-2.dump"), "dumped line\n");
  EXPECT_TRUE(fs::is_symlink(dumpName));

  g.OpenStatusStream(kFullDevice);
  OrvoStream* status = g.GetStatusStream();
  ASSERT_NE(status, nullptr);
  for (int i = 0; i < 10000; ++i) *status << "status line " << i << orvendl;
  status->WriteDouble(1.5);
  status->Flush();
  EXPECT_FALSE(status->good());
  *status << "more" << orvendl;  // later writes are dropped just as well
  EXPECT_EQ(g.GetStatusStream(), status);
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

// --- The trace-events file at paths that are not regular files
// ------------------------------------

// A device or a pipe named as the events file is written as named; a folder, a pipe nobody reads
// and a path that cannot be made are refused with one note; a link or a file at the name gives
// way to the next free name and is left as it was.
TEST_F(FaultInjection, EventsFileAtPathsThatAreNotRegularFiles) {
  const fs::path dir = NewDirectory();
  WriteFile(dir / "kept.json", "kept");
  fs::create_symlink(dir / "kept.json", dir / "link.json");
  fs::create_symlink(dir / "nowhere.json", dir / "dangling.json");
  fs::create_directory(dir / "folder.json");
  WriteFile(dir / "readonly.json", "read-only");
  fs::permissions(dir / "readonly.json", fs::perms::owner_read);
  ASSERT_EQ(::mkfifo((dir / "unread.fifo").c_str(), 0600), 0);
  const std::string longName = (dir / std::string(5000, 'n')).string();
  g.SetCheckMode(0);  // the runs write no check file, only events
  g.SetReplayPath(dir.c_str());
  struct Case {
    std::string option;
    std::string written;  // the file the events go to; empty: refused
    const char* note;     // the reason of the note, or null for none
  };
  std::vector<Case> cases = {
      {"/dev/null", "/dev/null", nullptr},
      {(dir / "link.json").string(), (dir / "link-2.json").string(), nullptr},
      {(dir / "dangling.json").string(), (dir / "dangling-2.json").string(), nullptr},
      {(dir / "readonly.json").string(), (dir / "readonly-2.json").string(), nullptr},
      {(dir / "folder.json").string(), "", "folder.json: a folder stands there"},
      {(dir / "unread.fifo").string(), "", "unread.fifo: nothing reads from it"},
      {(dir / "missing" / "x.json").string(), "", "missing/x.json: no such folder"},
      {longName, "", ": the name is too long"},
  };
  if (HaveFullDevice()) cases.push_back({kFullDevice, kFullDevice, nullptr});
  OperatorInfo kind("Leaf", "LEF", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option.substr(0, 200));
    OrvoSetEnv("OrvoTraceEventsFile", c.option.c_str());
    g.InitializeEnv();
    ::testing::internal::CaptureStderr();
    FaultOperator leaf("Leaf", kind, 0, nullptr);
    leaf.Run();
    EXPECT_EQ(OrvoInternal::TraceEventsFileName().str(), c.written);
    OrvoInternal::TraceEventsClose();
    const std::string notes = ::testing::internal::GetCapturedStderr();
    if (c.note) {
      EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 1) << notes;
      EXPECT_EQ(notes.rfind("OrvoUtilities: cannot write " + c.option, 0), 0u) << notes;
      EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
    } else {
      EXPECT_EQ(notes, "");
    }
    if (!c.written.empty() && c.written.rfind("/dev/", 0) != 0)
      EXPECT_EQ(ReadFile(c.written).substr(0, 2), "[\n");
  }
  OrvoUnsetEnv("OrvoTraceEventsFile");
  g.InitializeEnv();
  // Nothing was made beside the devices, the folder or the pipe, and what stood there is intact.
  for (const char* name : {"/dev/null-2", "/dev/full-2"}) EXPECT_FALSE(fs::exists(name)) << name;
  for (const char* name : {"folder-2.json", "unread-2.fifo", "nowhere.json", "missing"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  EXPECT_EQ(ReadFile(dir / "kept.json"), "kept");
  EXPECT_EQ(ReadFile(dir / "readonly.json"), "read-only");
  EXPECT_TRUE(fs::is_empty(dir / "folder.json"));
}

// A pipe with a reader takes the whole file.
TEST_F(FaultInjection, EventsFileIntoAPipe) {
  const fs::path dir = NewDirectory();
  const fs::path fifo = dir / "events.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  g.SetCheckMode(0);
  g.SetReplayPath(dir.c_str());
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string received;
  std::thread drain([&] {
    ::fcntl(reader, F_SETFL, 0);  // blocking from here on
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(reader, buffer, sizeof buffer);
      if (got > 0) {
        received.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 && !received.empty() && received.back() == '\n' && received.size() >= 2 &&
                 received[received.size() - 2] == ']') {
        break;
      } else if (got < 0 && errno != EINTR && errno != EAGAIN) {
        break;
      }
    }
  });
  OrvoSetEnv("OrvoTraceEventsFile", fifo.c_str());
  g.InitializeEnv();
  OperatorInfo kind("Leaf", "LEF", nullptr);
  FaultOperator leaf("Piped", kind, 0, nullptr);
  leaf.Run();
  EXPECT_EQ(OrvoInternal::TraceEventsFileName().str(), fifo.string());
  OrvoInternal::TraceEventsClose();
  drain.join();
  ::close(reader);
  OrvoUnsetEnv("OrvoTraceEventsFile");
  g.InitializeEnv();
  EXPECT_EQ(received.substr(0, 2), "[\n");
  EXPECT_NE(received.find("\"name\":\"Piped\""), std::string::npos) << received;
  EXPECT_EQ(received.substr(received.size() - 2), "]\n");
  EXPECT_FALSE(fs::exists(dir / "events-2.fifo"));
}

// --- Processes sharing one folder ----------------------------------------------------------------

// Processes started at once, each recording its runs into one folder and writing its events to
// one file name, keep every record and every events file, whole and under a name of its own.
TEST_F(FaultInjection, ProcessesSharingAFolderLoseNoFile) {
  constexpr int kProcesses = 8;
  constexpr int kRecords = 5;
  constexpr int kRounds = 20;
  OperatorInfo kind("Shared", "SHR", nullptr);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path dir = NewDirectory();
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // Waits until the parent closes the gate, so that all start together.
        ::close(gate[1]);
        char c;
        while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        OrvoSetEnv("OrvoReplayPath", dir.c_str());
        OrvoSetEnv("OrvoReplayMode", "3");
        OrvoSetEnv("OrvoTraceEventsFile", "events.json");
        g.SetCheckMode(0);
        g.InitializeEnv();
        for (int r = 0; r < kRecords; ++r) {
          FaultOperator op(("P" + std::to_string(p) + "R" + std::to_string(r)).c_str(), kind, 0,
                           nullptr);
          op.Run();
        }
        OrvoInternal::TraceEventsClose();
        std::fflush(nullptr);
        ::_exit(0);
      }
      children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Every record once, each in a file of its own; one whole events file per process.
    std::multiset<std::string> recorded;
    std::set<std::string> eventProcesses;
    int records = 0, eventFiles = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      const std::string text = ReadFile(entry.path());
      if (entry.path().extension() == ".ORVReplay") {
        ++records;
        const std::size_t at = text.find("input of ");
        ASSERT_NE(at, std::string::npos) << name;
        recorded.insert(text.substr(at + 9, text.find('\n', at) - at - 9));
      } else if (entry.path().extension() == ".json") {
        ++eventFiles;
        EXPECT_EQ(text.substr(0, 2), "[\n") << name;
        EXPECT_EQ(text.substr(text.size() - 2), "]\n") << name;
        std::set<std::string> processes;
        int runs = 0;
        for (std::size_t at = text.find("\"name\":\"P"); at != std::string::npos;
             at = text.find("\"name\":\"P", at + 1), ++runs)
          processes.insert(text.substr(at + 9, text.find('R', at) - at - 9));
        EXPECT_EQ(runs, kRecords) << name;
        EXPECT_EQ(processes.size(), 1u) << name;
        eventProcesses.insert(processes.begin(), processes.end());
      }
    }
    EXPECT_EQ(records, kProcesses * kRecords);
    EXPECT_EQ(recorded.size(), static_cast<std::size_t>(kProcesses * kRecords));
    EXPECT_EQ(std::set<std::string>(recorded.begin(), recorded.end()).size(), recorded.size());
    EXPECT_EQ(eventFiles, kProcesses);
    EXPECT_EQ(eventProcesses.size(), static_cast<std::size_t>(kProcesses));
    if (HasFailure()) break;
  }
}

}  // namespace
