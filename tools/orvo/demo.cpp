// orvo demo: a small but real solve under the run protocol, recorded and timed. The solve and
// its operators are in demo_solve.cpp; this file is the command: the settings it makes through
// the custom environment, the report of the run, the record files it wrote (read back) and the
// own time per operator kind, read from the run's trace events as `orvo profile` reads them
// (profile_model.h), so that both tell the same figures for one run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "OrvoConstants.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoOperator.h"
#include "OrvoSystem.h"
#include "OrvoTool.h"
#include "OrvoVersion.h"
#include "demo_solve.h"
#include "json_reader.h"
#include "profile_model.h"
#include "profile_report.h"

namespace OrvoTool {
namespace {

using namespace Demo;
namespace fs = std::filesystem;

constexpr char kCommand[] = "demo";
constexpr OptionSpec kOptions[] = {{"--help", false}};
constexpr char kHelp[] =
    "usage: orvo demo [DIR]\n"
    "\n"
    "Runs a small solve of OrvoUtilities under its operator run protocol, with recording and time\n"
    "measurement switched on through the custom environment (OrvoSetEnv): a chain of rigid\n"
    "bodies joined by ball joints, its rank-deficient constraint Jacobian, the rank by SVD, the\n"
    "Gauss-Jordan solution with kernel and minimum-norm correction, and the rigid-motion update\n"
    "of the bodies by their twists. Prints what it did, the residuals, the record files it wrote\n"
    "(read back with the library's reader) and the own time per operator kind. The runs'\n"
    "trace events go to orvo-events.json beside the records: a timeline for a trace viewer,\n"
    "or a report, a timeline and a flame chart with `orvo profile`. The own times are read\n"
    "from those events as `orvo profile` reads them: both give the same figures.\n"
    "\n"
    "DIR receives the record files; by default a new folder orvo-demo[-N] in the current\n"
    "directory. The run is deterministic (fixed seed): its records compare equal to themselves.\n";

// --- The settings the demo makes through the custom environment ---------------------------------
constexpr char kReplayModeKey[] = "OrvoReplayMode";
constexpr char kReplayModeValue[] = "3";  // record input and output
constexpr char kReplayPathKey[] = "OrvoReplayPath";
constexpr char kMeasureTimeKey[] = "OrvoMeasureTime";
constexpr char kMeasureTimeValue[] = "TRUE";
constexpr char kDefaultDirectory[] = "orvo-demo";
constexpr char kRecordExtension[] = ".ORVReplay";
constexpr char kTraceEventsKey[] = "OrvoTraceEventsFile";
constexpr char kTraceEventsValue[] = "orvo-events.json";  // relative: beside the records
constexpr char kTraceEventsStem[] = "orvo-events";
constexpr char kTraceEventsExtension[] = ".json";

// --- Files ---------------------------------------------------------------------------------------
using Snapshot = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

Snapshot Take(const fs::path& dir) {
  Snapshot files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e1, e2;
    if (!it->is_regular_file(e1)) continue;
    files[it->path().filename().string()] = {it->file_size(e1), it->last_write_time(e2)};
  }
  return files;
}

std::vector<std::string> Written(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> names;
  for (const auto& [name, stamp] : after) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != stamp) names.push_back(name);
  }
  return names;
}

bool ChooseDirectory(const ParsedArgs& parsed, fs::path& dir) {
  std::error_code ec;
  if (!parsed.positional.empty()) {
    dir = parsed.positional[0];
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
      PrintError(kCommand, dir.string() + ": not a directory");
      return false;
    }
  } else {
    // The first free name, counting from 1 as the library's record names do: orvo-demo, then
    // orvo-demo-1, orvo-demo-2, ...
    dir = kDefaultDirectory;
    for (int k = 1; fs::exists(dir, ec); ++k)
      dir = std::string(kDefaultDirectory) + "-" + std::to_string(k);
  }
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    PrintError(kCommand, dir.string() + ": cannot create the directory");
    return false;
  }
  return true;
}

// --- The time table -------------------------------------------------------------------------
// The own time per kind, from the run's trace events nested and added up by the profile's
// model: the very figures `orvo profile` prints for the same file.
std::string MillisecondsOf(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds * 1e3);
  return text;
}

// The events written so far (the file is closed at exit: a complete prefix reads as cut short).
bool ReadEvents(const std::string& path, Profile& profile) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  ProblemLog problems;
  TraceEventReader reader(
      [&in](char* buffer, std::size_t size) -> long long {
        in.read(buffer, static_cast<std::streamsize>(size));
        return in.bad() ? -1 : static_cast<long long>(in.gcount());
      },
      &problems);
  ProfileBuilder builder(problems);
  for (TraceEvent event; reader.Next(event);) builder.Add(event);
  const TraceEventReader::End end = reader.Ending();
  if (end != TraceEventReader::End::Complete && end != TraceEventReader::End::CutShort)
    return false;
  profile = builder.Build(reader.ThreadNames());
  return true;
}

constexpr const char* kKinds[] = {"DemoSolve", "RankBySVD", "GaussJordan", "RigidMotion"};

void WriteTimeTable(OrvoStream& out, const Profile& p) {
  struct Row {
    std::string kind, calls, ms, share;
  };
  std::vector<Row> rows = {{"kind", "calls", "own time (ms)", "share"}};
  long long totalCalls = 0;
  for (const char* kind : kKinds) {
    const Totals* t = p.KindTotals(kind);
    const Totals none;
    const Totals& totals = t ? *t : none;
    totalCalls += totals.calls;
    rows.push_back(
        {kind, std::to_string(totals.calls), Milliseconds(totals.self), Share(totals.self, p.all)});
  }
  rows.push_back({"total", std::to_string(totalCalls), Milliseconds(p.all), Share(p.all, p.all)});
  std::size_t w[4] = {0, 0, 0, 0};
  for (const Row& r : rows) {
    w[0] = std::max(w[0], r.kind.size());
    w[1] = std::max(w[1], r.calls.size());
    w[2] = std::max(w[2], r.ms.size());
    w[3] = std::max(w[3], r.share.size());
  }
  auto right = [](const std::string& text, std::size_t width) {
    return std::string(width - text.size(), ' ') + text;
  };
  out << "time per operator kind (own time: each run's time less the runs nested directly in it,"
      << " from the events as orvo profile reads them):" << orvendl;
  for (const Row& r : rows)
    out << ("  " + Pad(r.kind, w[0]) + "  " + right(r.calls, w[1]) + "  " + right(r.ms, w[2]) +
            "  " + right(r.share, w[3]))
               .c_str()
        << orvendl;
}

// Registers key=value in the custom environment; tells when the process environment wins.
void Set(const char* key, const std::string& value, std::vector<std::string>& notes) {
  OrvoSetEnv(key, value.c_str());
  const OrvoString effective = OrvoGetEnv(key);
  if (!(effective == value.c_str()))
    notes.push_back(std::string(key) + " is set in the process environment to \"" +
                    effective.str() + "\", which wins over the demo's " + value);
}

// Makes the demo's settings before anything builds the global parameters (they read the
// environment once) and prints them.
void ApplySettings(OrvoStream& out, const fs::path& dir) {
  std::vector<std::string> notes;
  Set(kReplayModeKey, kReplayModeValue, notes);
  Set(kReplayPathKey, dir.string(), notes);
  Set(kMeasureTimeKey, kMeasureTimeValue, notes);
  Set(kTraceEventsKey, kTraceEventsValue, notes);
  GetGlobalParameters();  // built now, from these settings
  out << "orvo demo: a small solve under the run protocol of OrvoUtilities " << ORVO_VERSION_STRING
      << orvendl;
  out << "format:     " << kFormatLine << GetORVVersion() << kFormatExplained << orvendl;
  out << "directory:  " << dir.string().c_str() << orvendl;
  out << "settings:   " << kReplayModeKey << "=" << kReplayModeValue << " " << kReplayPathKey << "="
      << dir.string().c_str() << " " << kMeasureTimeKey << "=" << kMeasureTimeValue << " "
      << kTraceEventsKey << "=" << kTraceEventsValue << " (custom environment, OrvoSetEnv)"
      << orvendl;
  for (const std::string& note : notes) out << "note:       " << note.c_str() << orvendl;
}

// What the solve found: the scene, the runs, the rank, the residuals and the motion.
void WriteSummary(OrvoStream& out, const SolveOperator& solve, int rc) {
  const int n = solve.jacobian.GetNbOfCol();
  const int kernelRows = solve.solveStep.kernel.GetNbOfRow();
  out << orvendl;
  out << "scene:      " << kBodies << " rigid bodies in a chain, " << kBodies - 1
      << " ball joints with gaps of " << Short(kGapSize).c_str() << ", body 0 fixed; seed "
      << static_cast<unsigned long long>(kSeed) << orvendl;
  out << "Jacobian:   " << solve.jacobian.GetNbOfRow() << " rows (" << kRedundantRows
      << " redundant) x " << n << " unknowns (a twist per body)" << orvendl;
  out << "runs:       DemoSolve returned " << rc << "; nested RankBySVD " << solve.codes[0]
      << ", GaussJordan " << solve.codes[1] << ", RigidMotion " << solve.codes[2] << " ("
      << GetGlobalParameters().GetRunCount() << " runs)" << orvendl;
  out << "rank:       " << solve.rankStep.rank << " by SVD (singular values "
      << Short(solve.rankStep.largest).c_str() << " .. "
      << Short(solve.rankStep.smallestKept).c_str() << " kept, at most "
      << Short(solve.rankStep.largestDropped).c_str() << " dropped), " << n - kernelRows
      << " by Gauss-Jordan" << orvendl;
  out << "solution:   minimum-norm twists by Gauss-Jordan; kernel of dimension " << kernelRows
      << orvendl;
  out << "residual:   |J x - b| = " << Short(solve.residual).c_str()
      << ", |J K^T| = " << Short(solve.kernelResidual).c_str()
      << ", |K x| = " << Short(solve.kernelComponent).c_str() << ", SVD solution differs by "
      << Short(solve.svdDifference).c_str() << orvendl;
  out << "motion:     bodies moved by their twists; largest joint gap "
      << Short(solve.gapBefore).c_str() << " before, " << Short(solve.gapAfter).c_str()
      << " after (second order in the step)" << orvendl;
}

// The files the run wrote, the records read back with the library's reader. False when a
// record does not read back.
bool ListFiles(OrvoStream& out, const fs::path& dir, const std::vector<std::string>& files,
               std::string& events) {
  out << orvendl << "files written in " << dir.string().c_str() << ":" << orvendl;
  bool readable = true;
  if (files.empty()) out << "  (none: recording is off)" << orvendl;
  for (const std::string& name : files) {
    const std::string path = (dir / name).string();
    // orvo-events.json, or orvo-events-2.json and so on when the directory had one already.
    if (name.starts_with(kTraceEventsStem) && name.ends_with(kTraceEventsExtension)) {
      events = path;
      out << "  events:      " << path.c_str() << orvendl;
      out << "               a timeline of the runs: open it at https://ui.perfetto.dev or in"
          << " chrome://tracing," << orvendl;
      out << "               or see where the time went: orvo profile " << path.c_str()
          << " --svg profile.svg" << orvendl;
      continue;
    }
    if (!std::string_view(name).ends_with(kRecordExtension)) {
      out << "  file:        " << path.c_str() << orvendl;
      continue;
    }
    OrvoRecordFileReader reader;
    OrvoStorage storage;
    if (!ReadRecord(kCommand, path, reader, storage)) {
      readable = false;
      continue;
    }
    WriteRecordListing(out, path, reader, storage, "  ");
  }
  return readable;
}

// The own times from the events file, the run protocol's time from the library's accounts and
// the wall clock.
void WriteTimes(OrvoStream& out, const std::string& events, double seconds) {
  OrvoGlobalParameters& gp = GetGlobalParameters();
  out << orvendl;
  Profile profile;
  if (!events.empty() && ReadEvents(events, profile)) {
    WriteTimeTable(out, profile);
  } else {
    out << "time per operator kind: (no trace events to read: " << kTraceEventsKey
        << " is off or its file unreadable)" << orvendl;
  }
  if (gp.IsMeasureTime())
    out << "run protocol:  "
        << MillisecondsOf(static_cast<double>(gp.GetLostTime()) / OrvoClockPerSec()).c_str()
        << " ms (recording, checking and timing around the runs, by the library's timing"
        << " accounts; inside the runs' times above)" << orvendl;
  out << "wall clock:    " << MillisecondsOf(seconds).c_str()
      << " ms (the whole top-level run, as the program sees it)" << orvendl;
}

}  // namespace

int RunDemo(std::span<char* const> args) {
  ParsedArgs parsed;
  if (const auto done = ParseCommand(kCommand, args, kOptions, 1, kHelp, parsed)) return *done;
  fs::path dir;
  if (!ChooseDirectory(parsed, dir)) return kExitError;
  OrvoStream& out = Out();
  ApplySettings(out, dir);

  Random random(kSeed);
  SolveOperator solve;
  solve.start = MakeScene(random);
  // Register the kinds in a fixed order: the elapsed-time table lists the newest first.
  for (const char* kind : {"RigidMotion", "GaussJordan", "RankBySVD", "DemoSolve"}) Kind(kind);

  const Snapshot before = Take(dir);
  const auto started = std::chrono::steady_clock::now();
  const int rc = solve.Run();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const Snapshot after = Take(dir);

  WriteSummary(out, solve, rc);
  std::string events;
  const bool readable = ListFiles(out, dir, Written(before, after), events);
  WriteTimes(out, events, seconds);
  out.Flush();

  const bool solved =
      rc == 0 && solve.residual < kSolvedBound && solve.kernelResidual < kSolvedBound;
  if (!solved) PrintError(kCommand, "the solve did not succeed (see above)");
  return solved && readable ? kExitOk : kExitError;
}

}  // namespace OrvoTool
