// The trace-events writer: see OrvoTraceEventsInternal.h for the file and its cost.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "OrvoGlobalParameters.h"
#include "OrvoOperator.h"
#include "OrvoString.h"
#include "OrvoSystem.h"
#include "OrvoThread.h"
#include "OrvoFileText.h"
#include "OrvoStreamInternal.h"
#include "OrvoTraceEventsInternal.h"
#include "Platform/OrvoPlatform.h"

namespace OrvoInternal {

std::atomic<int> g_TraceEventsLevel{kTraceEventsUnread};

}  // namespace OrvoInternal

namespace {

using namespace OrvoInternal;

// One process in the file; the threads tell the runs apart.
constexpr int kProcessId = 1;
constexpr char kProcessName[] = "OrvoUtilities";
// Threads the thread manager does not know get ids from here on, in the order they first write.
constexpr int kOtherThreadBase = 1000;
// The buffer goes to the file once it holds this much.
constexpr std::size_t kFlushBytes = 64 * 1024;
// A sequential top-level run's end writes the buffer out when the last write is this old
// (microseconds): a crash then loses at most this much, and a loop of short runs pays one write
// per interval (a write per run would make each run with events cost four times one without).
constexpr double kFlushInterval = 100000.0;

// --- Text ------------------------------------------------------------------------------------

// A JSON string body, escaped as the JSON stream escapes it: any name gives valid UTF-8 JSON.
void AppendEscaped(std::string& out, std::string_view text) {
  AppendJSONString(out, text);
}

// Microseconds with three decimals; std::to_chars is exact, fast and knows no locale.
void AppendMicroseconds(std::string& out, double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  if (result.ec == std::errc()) out.append(text, result.ptr);
}

void AppendInt(std::string& out, long long value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  if (result.ec == std::errc()) out.append(text, result.ptr);
}

// {"name":..,"cat":..,"ph":"X","ts":..,"dur":..,"pid":..,"tid":..,"args":{  -- args follow.
void AppendHead(std::string& out, std::string_view name, std::string_view category, double start,
                double end, int tid) {
  out += "{\"name\":\"";
  AppendEscaped(out, name);
  out += "\",\"cat\":\"";
  AppendEscaped(out, category);
  out += "\",\"ph\":\"X\",\"ts\":";
  AppendMicroseconds(out, start);
  out += ",\"dur\":";
  AppendMicroseconds(out, end > start ? end - start : 0.0);
  out += ",\"pid\":";
  AppendInt(out, kProcessId);
  out += ",\"tid\":";
  AppendInt(out, tid);
  out += ",\"args\":{";
}

std::string MetadataEvent(const char* what, int tid, const std::string& name) {
  std::string line = "{\"name\":\"";
  line += what;
  line += "\",\"ph\":\"M\",\"pid\":";
  AppendInt(line, kProcessId);
  line += ",\"tid\":";
  AppendInt(line, tid);
  line += ",\"args\":{\"name\":\"";
  AppendEscaped(line, name);
  line += "\"}}";
  return line;
}

// --- File names ------------------------------------------------------------------------------

bool IsAbsolute(const std::string& path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() >= 2 && path[1] == ':';  // a drive letter
}

// --- The writer --------------------------------------------------------------------------------

struct Writer {
  std::mutex mutex;
  bool open = false;  // a file is being written
  PlatformFileHandle file = -1;
  std::string buffer;
  bool firstEvent = true;
  // The options the writer follows, as last read; an unwritable file is not retried until they
  // change.
  std::string optionFile;
  int optionDetail = 0;
  bool optionsRead = false;
  std::string fileName;
  bool exitHookSet = false;
  bool everWritten = false;  // since the file was opened
  double lastWrite = 0.0;    // TraceEventsNow() of the last write
};

// Made on first use and never destroyed: events may come from other static destructors.
Writer& TheWriter() {
  static Writer* writer = new Writer;
  return *writer;
}

// Each opened file counts up, so every thread names itself once in every file.
std::atomic<int> g_FileGeneration{0};
std::atomic<int> g_OtherThreads{0};

struct ThreadIdentity {
  int tid = -1;
  int namedInFile = 0;
};
thread_local ThreadIdentity t_Thread;

// A failed write (a full disk, a device that takes nothing) drops the text: the runs go on.
void WriteBufferLocked(Writer& w) {
  if (w.open && !w.buffer.empty()) PlatformWriteFile(w.file, w.buffer.data(), w.buffer.size());
  w.buffer.clear();
}

void AppendLineLocked(Writer& w, const std::string& line) {
  if (!w.open) return;
  w.buffer += w.firstEvent ? "" : ",";
  w.buffer += line;
  w.buffer += '\n';
  w.firstEvent = false;
  if (w.buffer.size() >= kFlushBytes) WriteBufferLocked(w);
}

// Finishes the file. The level is the caller's business: it is read without the lock, so it
// changes once, to its final value, never to a passing one.
void CloseLocked(Writer& w) {
  if (!w.open) return;
  w.buffer += "]\n";
  WriteBufferLocked(w);
  PlatformCloseFile(w.file);
  w.open = false;
  w.file = -1;
  w.fileName.clear();
}

void CloseAtExit() {
  Writer& w = TheWriter();
  std::lock_guard<std::mutex> lock(w.mutex);
  CloseLocked(w);
  g_TraceEventsLevel.store(kTraceEventsOff, std::memory_order_relaxed);
}

bool OpenLocked(Writer& w, const std::string& option) {
  const OrvoString& replayPath = GetGlobalParameters().GetReplayPath();
  std::string path = option;
  if (!IsAbsolute(path) && !replayPath.isEmpty())
    path = OrvoMakePath(replayPath, OrvoString(option.c_str())).str();
  // Made new, so that processes sharing a folder each write a file of their own.
  CreatedFile file;
  if (!CreateNewFile(NumberedNames(path), file)) return false;
  w.open = true;
  w.file = file.handle;
  w.fileName = file.path;
  w.firstEvent = true;
  w.everWritten = false;
  w.buffer = "[\n";
  AppendLineLocked(w, MetadataEvent("process_name", 0, kProcessName));
  g_FileGeneration.fetch_add(1, std::memory_order_relaxed);
  if (!w.exitHookSet) w.exitHookSet = std::atexit(CloseAtExit) == 0;
  return true;
}

int LevelOf(const std::string& file, int detail) {
  if (file.empty()) return kTraceEventsOff;
  return detail == OrvoTraceEventsDetail_PHASES ? kTraceEventsPhases : kTraceEventsRuns;
}

// The two options as the global parameters hold them.
void OptionsNow(std::string& file, int& detail) {
  const OrvoGlobalParameters& gp = GetGlobalParameters();
  file = gp.GetTraceEventsFile().str();
  detail = gp.GetTraceEventsDetail();
}

bool FileOptionEmpty() {
  return GetGlobalParameters().GetTraceEventsFile().isEmpty();
}

// Compares the options with what the writer follows and acts on a change.
void FollowLocked(Writer& w) {
  std::string file;
  int detail = 0;
  OptionsNow(file, detail);
  if (w.optionsRead && file == w.optionFile && detail == w.optionDetail) {
    // Unchanged options keep the level; only an unread level needs a value.
    if (g_TraceEventsLevel.load(std::memory_order_relaxed) == kTraceEventsUnread)
      g_TraceEventsLevel.store(kTraceEventsOff, std::memory_order_relaxed);
    return;
  }
  const bool sameFile = w.optionsRead && file == w.optionFile && w.open;
  w.optionsRead = true;
  w.optionFile = file;
  w.optionDetail = detail;
  if (sameFile) {  // only the detail changed: the same file goes on
    g_TraceEventsLevel.store(LevelOf(file, detail), std::memory_order_relaxed);
    return;
  }
  CloseLocked(w);
  const bool opened = !file.empty() && OpenLocked(w, file);
  g_TraceEventsLevel.store(opened ? LevelOf(file, detail) : kTraceEventsOff,
                           std::memory_order_relaxed);
}

int ThreadId(Writer& w) {
  ThreadIdentity& self = t_Thread;
  if (self.tid < 0) {
    const int ordinal = OrvoThreadManager::GetThreadOrdinalId();
    self.tid = ordinal >= 0
                   ? ordinal
                   : kOtherThreadBase + g_OtherThreads.fetch_add(1, std::memory_order_relaxed);
  }
  const int generation = g_FileGeneration.load(std::memory_order_relaxed);
  if (self.namedInFile != generation) {
    self.namedInFile = generation;
    const bool known = self.tid < kOtherThreadBase;
    const std::string name = known ? "worker " + std::to_string(self.tid)
                                   : "thread " + std::to_string(self.tid - kOtherThreadBase);
    AppendLineLocked(w, MetadataEvent("thread_name", self.tid, name));
  }
  return self.tid;
}

// Formats in a per-thread line, then appends under the lock.
template <typename Format>
void Emit(Format&& format) {
  thread_local std::string line;
  Writer& w = TheWriter();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (!w.open) return;
  line.clear();
  format(line, ThreadId(w));
  AppendLineLocked(w, line);
}

std::string_view View(const OrvoString& text) {
  return std::string_view(text.str(), static_cast<std::size_t>(text.len()));
}

// The kind's id, read in place: a copy would count a reference on a string that runs on other
// threads share.
std::string_view KindId(const OrvoOperator& op) {
  const OperatorInfo* info = op.GetOperatorInfo();
  return info ? View(info->id) : std::string_view();
}

// Open measured intervals of this thread: object and start.
struct OpenInterval {
  const OrvoOperator* op;
  double start;
};
thread_local std::vector<OpenInterval> t_OpenIntervals;

}  // namespace

namespace OrvoInternal {

int TraceEventsFirstLook() {
  Writer& w = TheWriter();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (g_TraceEventsLevel.load(std::memory_order_relaxed) == kTraceEventsUnread) FollowLocked(w);
  return g_TraceEventsLevel.load(std::memory_order_relaxed);
}

void TraceEventsFollowOptions() {
  // Off with no file asked for: nothing to compare.
  if (g_TraceEventsLevel.load(std::memory_order_relaxed) == kTraceEventsOff && FileOptionEmpty())
    return;
  Writer& w = TheWriter();
  std::lock_guard<std::mutex> lock(w.mutex);
  FollowLocked(w);
}

void TraceEventsFlush(bool always) {
  const double now = TraceEventsNow();
  Writer& w = TheWriter();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (!always && w.everWritten && now - w.lastWrite < kFlushInterval) return;
  WriteBufferLocked(w);
  w.everWritten = true;
  w.lastWrite = now;
}

void TraceEventsClose() {
  Writer& w = TheWriter();
  std::lock_guard<std::mutex> lock(w.mutex);
  CloseLocked(w);
  w.optionsRead = false;
  g_TraceEventsLevel.store(kTraceEventsUnread, std::memory_order_relaxed);
}

OrvoString TraceEventsFileName() {
  Writer& w = TheWriter();
  std::lock_guard<std::mutex> lock(w.mutex);
  return OrvoString(w.fileName.c_str());
}

double TraceEventsNow() {
  using Micro = std::chrono::duration<double, std::micro>;
  return std::chrono::duration_cast<Micro>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TraceRunEvent(const OrvoOperator& op, const TraceRunRecord& record) {
  const double end = TraceEventsNow();
  const OrvoString name = op.GetName();
  const std::string_view kind = KindId(op);
  Emit([&](std::string& line, int tid) {
    AppendHead(line, View(name), kind, record.start, end, tid);
    line += "\"run\":";
    AppendInt(line, record.run);
    line += ",\"nesting\":";
    AppendInt(line, record.nesting);
    line += ",\"rc\":";
    AppendInt(line, record.rc);
    if (record.parallel) line += ",\"parallel\":true";
    if (record.replayFile && !record.replayFile->isEmpty()) {
      line += ",\"replay\":\"";
      AppendEscaped(line, View(*record.replayFile));
      line += '"';
    }
    line += "}}";
  });
}

void TraceMeasureBegin(const OrvoOperator& op) {
  t_OpenIntervals.push_back({&op, TraceEventsNow()});
}

void TraceMeasureEnd(const OrvoOperator& op) {
  std::vector<OpenInterval>& open = t_OpenIntervals;
  for (std::size_t i = open.size(); i-- > 0;) {
    if (open[i].op != &op) continue;
    const double start = open[i].start;
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    const double end = TraceEventsNow();
    const OrvoString name = op.GetName();
    const std::string_view kind = KindId(op);
    Emit([&](std::string& line, int tid) {
      AppendHead(line, View(name), kind, start, end, tid);
      line += "\"measured\":true}}";
    });
    return;
  }
}

void TracePhaseEvent(const char* name, const char* category, double start, int step) {
  const double end = TraceEventsNow();
  Emit([&](std::string& line, int tid) {
    AppendHead(line, name, category, start, end, tid);
    line += "\"step\":";
    AppendInt(line, step);
    line += "}}";
  });
}

}  // namespace OrvoInternal
