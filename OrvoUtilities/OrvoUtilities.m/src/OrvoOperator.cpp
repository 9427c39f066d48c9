#include "OrvoOperator.h"

#include <cstdint>
#include <ios>
#include <memory>
#include <mutex>
#include <ostream>

#include "OrvoConstants.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoTicksInternal.h"
#include "OrvoTraceEventsInternal.h"
#include "OrvoStream.h"
#include "OrvoStreamInternal.h"
#include "OrvoSystem.h"
#include "OrvoUnderPlayBack.h"

namespace {

using OrvoInternal::TicksAdd;
using OrvoInternal::TicksSub;

// --- Texts of the run protocol ----------------------------------------------------------------
constexpr char kReplayMethodFull[] = "FULL";  // every run, nested ones included, is recorded
constexpr char kCheckExtension[] = ".cio";
constexpr int kTailRunDigits = 4;  // run 7 gives the tail .0007.<name>

constexpr char kTraceCheckInput[] = "-- CI for ";
constexpr char kTraceRunOperator[] = "-- RO for ";
constexpr char kTraceCheckOutput[] = "-- CO for ";
constexpr char kTraceReturned[] = ") returned ";

constexpr char kCheckInputHead[] = "CI for ";
constexpr char kCheckOutputHead[] = "CO for ";
constexpr char kCheckRunHead[] = "RO for ";
constexpr char kCheckLevel[] = " ORV level = ";
constexpr char kCheckHotFix[] = " hf";
constexpr char kCheckReturned[] = " returned ";
constexpr char kCheckSpent[] = " spent ";
constexpr char kCheckSeconds[] = " sec";
constexpr char kCheckSpentTime[] = "Spent time: ";
constexpr char kCheckLostTime[] = "Lost time:  ";
constexpr int kCheckSecondsPrecision = 4;

constexpr char kPassed[] = "OK";
constexpr char kFailed[] = "KO";

constexpr char kStatusCheckInput[] = "CheckInput : ";
constexpr char kStatusCheckUpInput[] = "   CheckUp(Input) : ";
constexpr char kStatusRunOperator[] = "RunOperator :";
constexpr char kStatusCPUTime[] = "   CPUTime        : ";
constexpr char kStatusCheckOutput[] = "CheckOutput : ";
constexpr char kStatusCheckUpOutput[] = "   CheckUp(Output) : ";
// The status stream reports every phase as done, whatever the verdict.
constexpr char kStatusSucceeded[] = "succeeded.";

// The trace lines of Run itself are written from this trace level on.
constexpr int kRunTraceLevel = 1;

// Return code of a run that the interrupt object stopped before it began.
constexpr int kInterruptedCode = 4;

// Play-back phases.
constexpr int kPlayBackInput = 0;
constexpr int kPlayBackOutput = 1;

// Replay-mode bits.
constexpr int kRecordInputBit = 1;
constexpr int kRecordOutputBit = 2;

constexpr std::uint32_t kUnsetLevel = 0xFFFFFFFFu;
constexpr int kLevelShift = 16;
constexpr std::uint32_t kHotFixMask = 0xFFFFu;

const char* Verdict(bool passed) {
  return passed ? kPassed : kFailed;
}

// Back to the default floating-point notation, neither fixed nor scientific.
void ResetNotation(OrvoStream& s) {
  if (std::ostream* os = s.GetOutputStream()) os->unsetf(std::ios::floatfield);
}

double Seconds(std::int32_t ticks) {
  return static_cast<double>(ticks) / OrvoClockPerSec();
}

std::mutex& StatusBlockMutex() {
  static std::mutex mutex;
  return mutex;
}

// The three lines and the empty line of one status block.
void WriteStatusBlock(OrvoStream* status, const char* head, const char* label,
                      const char* verdict) {
  if (!status) return;
  *status << head << orvendl;
  *status << label << verdict << orvendl;
  *status << kStatusSucceeded << orvendl;
  *status << orvendl;
}

// What the steps of one run share: the switches read at entry, the run number, the record file and
// its stream, and the times of the work.
// Runs open on this thread. Parallel runs do not nest the process's nesting level, so the
// outermost run of a thread is told by this count.
thread_local int t_RunsOpen = 0;

struct ThreadRunDepth {
  ThreadRunDepth() : outermost(t_RunsOpen++ == 0) {}
  ~ThreadRunDepth() { --t_RunsOpen; }
  ThreadRunDepth(const ThreadRunDepth&) = delete;
  ThreadRunDepth& operator=(const ThreadRunDepth&) = delete;
  const bool outermost;
};

struct RunContext {
  RunContext(OrvoGlobalParameters& parameters, OrvoOperator& runOperator)
      : gp(parameters), op(runOperator) {}

  OrvoGlobalParameters& gp;
  OrvoOperator& op;
  ThreadRunDepth depth;

  // A. Entry.
  bool parallel = false;
  int nesting = 0;  // nesting level at entry
  bool topLevel = false;
  bool events = false;  // a trace event spans the whole run
  double eventStart = 0.0;
  bool measure = false;
  int mode = 0;  // replay-mode bits; 0 records nothing
  // Parallel mode records nothing, so it needs no method; not copying the shared text there keeps
  // its reference count to one thread.
  OrvoString method;
  OrvoUnderPlayBack* playBack = nullptr;  // set when the run is captured for play-back
  int savedTrace = 0;
  bool tracing = false;  // Run's own trace lines follow the level read before any silencing
  int run = 0;

  // B to E. Record file, status stream, check stream.
  OrvoString file;
  bool withStatus = false;
  bool recorded = false;
  std::unique_ptr<OrvoStream> record;
  bool checking = false;  // a check stream was obtained in step E

  // G. The work and its times, clock ticks.
  std::int32_t t0 = 0;
  std::int32_t pre = 0;  // the protocol's time before the work
  std::int32_t spent0 = 0;
  std::int32_t lost0 = 0;
  std::int32_t cpu = 0;
  int rc = kInterruptedCode;
  OperatorInfo* info = nullptr;  // fetched in step K
};

// The trace stream is written only from kRunTraceLevel on.
OrvoStream& TraceStream(RunContext& c) {
  return *c.gp.GetTraceStream();
}

// Top-level runs only. Fetched at each use, in case the work closes it.
OrvoStream* StatusStream(RunContext& c) {
  return c.withStatus ? c.gp.GetStatusStream() : nullptr;
}

// A. Entry. The trace event of the run spans the whole protocol; a sequential top-level run follows
// the events options first.
void EnterRun(RunContext& c) {
  OrvoGlobalParameters& gp = c.gp;
  c.parallel = gp.GetParallelMode() != 0;
  c.nesting = gp.GetNestingLevel();
  c.topLevel = c.nesting == 0;
  if (!c.parallel && c.topLevel) OrvoInternal::TraceEventsFollowOptions();
  c.events = OrvoInternal::TraceEventsOn();
  c.eventStart = c.events ? OrvoInternal::TraceEventsNow() : 0.0;
  if (!c.parallel && c.topLevel) gp.SetRunCount(0);
  c.measure = gp.IsMeasureTime() != 0;
  c.t0 = c.measure ? OrvoClock() : 0;
  c.mode = c.parallel ? 0 : gp.GetReplayMode();
  if (!c.parallel) c.method = gp.GetReplayMethod();
  // Without a replay method only top-level runs are recorded.
  if (gp.GetNestingLevel() > 0 && c.method.isEmpty()) c.mode = 0;

  if (c.topLevel) {
    OrvoUnderPlayBack* candidate = gp.IsUnderPlayBack();
    if (candidate && candidate->IsActive()) c.playBack = candidate;
  }

  int trace = 0;
  if (!c.parallel) {
    c.savedTrace = gp.GetTraceLevel();
    gp.ResetTraceLevel();
    trace = gp.GetTraceLevel();
    // While an operator other than the one the replay method names runs, tracing is off.
    if (!c.method.isEmpty() && !(c.method == kReplayMethodFull) && !(c.method == c.op.GetName()))
      gp.SetTraceLevel(0);
  }
  c.run = c.parallel ? 0 : gp.IncRunCount();
  c.tracing = trace >= kRunTraceLevel;
}

// B, for a recorded run: the record file is made new under the name just generated. When
// another process took that name meanwhile, the counter moves on to the next free name; a name
// that does not follow the counter (a fixed or a script's record name) gives way to name-2,
// name-3, ... The check file follows the name taken. A file that cannot be made gives a stream
// that drops everything.
void CreateRecordFile(RunContext& c, const OrvoString& tail) {
  OrvoGlobalParameters& gp = c.gp;
  const std::string wanted = c.file.str();
  std::string previous = wanted;
  bool numbered = false;  // the counter does not move the name
  auto candidates = [&](int k) -> std::string {
    if (k == 1) return wanted;
    if (!numbered) {
      gp.GenerateNextReplayName(tail);
      std::string next = (gp.GetReplayFullName() + tail).str();
      numbered = next == previous;
      if (!numbered) return previous = std::move(next);
    }
    return OrvoInternal::NumberedName(wanted, k);
  };
  std::string taken;
  c.record.reset(OrvoInternal::NewCreatedFileStream(candidates, &taken));
  if (!taken.empty()) c.file = OrvoString(taken.c_str());
}

// B. Record-file name, also the base of the check-file name.
void NameRecordFile(RunContext& c) {
  OrvoGlobalParameters& gp = c.gp;
  if (c.parallel || !(c.mode != 0 || gp.GetCheckMode())) return;
  const OperatorInfo* info = c.op.GetOperatorInfo();
  const char* suffix = info ? info->replaySuffix : nullptr;
  if (suffix) gp.SetReplaySuffix(suffix);
  OrvoString tail;
  if (gp.GetNestingLevel() >= 1 && !c.method.isEmpty())
    tail =
        OrvoString(".") + FillString(OrvoString(c.run), kTailRunDigits, '0') + "." + c.op.GetName();
  gp.GenerateNextReplayName(tail);
  c.file = gp.GetReplayFullName() + tail;
  c.recorded = c.mode != 0 &&
               (c.method.isEmpty() || c.method == kReplayMethodFull || c.method == c.op.GetName());
  if (c.recorded) CreateRecordFile(c, tail);
  if (suffix) gp.SetReplaySuffix(chReplayExt);
}

// D. Recording the input, into the record file and for play-back.
void RecordInput(RunContext& c) {
  if (c.recorded) {
    if (c.mode & kRecordInputBit) {
      c.op.WriteInput(*c.record);
      c.record->Flush();
    }
  }
  if (c.playBack) {
    OrvoStream captured;
    c.op.WriteInput(captured);
    captured.Flush();
    c.playBack->OnOperatorStream(kPlayBackInput, &c.op, &captured);
  }
}

// E. Checking the input. Nested runs write into the check file of the top-level run.
void CheckRunInput(RunContext& c, unsigned int level) {
  OrvoGlobalParameters& gp = c.gp;
  if (!(gp.GetCheckMode() && !c.parallel)) return;
  if (c.topLevel) gp.OpenCheckStream(c.file + kCheckExtension);
  OrvoStream* check = gp.GetCheckStream();
  if (!check) return;
  c.checking = true;
  ResetNotation(*check);
  const int w = gp.GetCheckIndent();
  if (c.tracing)
    TraceStream(c) << kTraceCheckInput << c.op.GetName() << " (" << c.run << "):" << orvendl;
  if (c.topLevel) OrvoPrintEnv(*check);
  *check << orvsetw(w) << kCheckInputHead << c.op.GetName() << ": (" << c.run << ")" << orvendl;
  *check << orvsetw(w) << kCheckLevel << (level >> kLevelShift);
  if ((level & kHotFixMask) != 0) *check << kCheckHotFix << (level & kHotFixMask);
  *check << orvendl;
  const char* verdict = Verdict(c.op.CheckInput(*check) != 0);
  *check << orvsetw(w) << kCheckInputHead << c.op.GetName() << ": " << verdict << orvendl;
  gp.IncCheckIndent();
  check->Flush();
  if (c.tracing)
    TraceStream(c) << kTraceCheckInput << c.op.GetName() << " (" << c.run << kTraceReturned
                   << verdict << orvendl;
  WriteStatusBlock(StatusStream(c), kStatusCheckInput, kStatusCheckUpInput, verdict);
}

// F. Entering the work.
void EnterWork(RunContext& c) {
  if (c.parallel) return;
  if (c.tracing)
    TraceStream(c) << kTraceRunOperator << c.op.GetName() << " (" << c.run << "):" << orvendl;
  c.gp.SetNestingLevel(c.gp.GetNestingLevel() + 1);
}

// G1, once the own-time measurement of the operator object is open: the protocol's time so far, and
// the start of the work.
void StartWorkClock(RunContext& c) {
  c.pre = TicksSub(OrvoClock(), c.t0);
  c.t0 = OrvoClock();
  c.spent0 = c.gp.GetSpentTime();
  c.lost0 = c.gp.GetLostTime();
}

// G3, before the own-time measurement closes. The work's own time is the elapsed time less what
// nested runs added to the spent and the lost time meanwhile.
void StopWorkClock(RunContext& c) {
  OrvoGlobalParameters& gp = c.gp;
  c.cpu = TicksAdd(TicksAdd(TicksSub(OrvoClock(), c.t0), TicksSub(c.spent0, gp.GetSpentTime())),
                   TicksSub(c.lost0, gp.GetLostTime()));
  c.t0 = OrvoClock();
  gp.AddSpentTime(c.cpu);
}

// G3, the status block of the work.
void WriteWorkStatus(RunContext& c) {
  if (OrvoStream* status = StatusStream(c)) {
    // Runs in parallel mode share the status stream: one block at a time, never interleaved.
    std::lock_guard<std::mutex> lock(StatusBlockMutex());
    *status << kStatusRunOperator << orvendl;
    *status << kStatusCPUTime << static_cast<double>(c.cpu) << orvendl;
    *status << kStatusSucceeded << orvendl;
    *status << orvendl;
  }
}

// H. Leaving the work.
void LeaveWork(RunContext& c) {
  if (c.parallel) return;
  c.gp.SetNestingLevel(c.gp.GetNestingLevel() - 1);
  if (c.tracing)
    TraceStream(c) << kTraceRunOperator << c.op.GetName() << " (" << c.run << kTraceReturned << c.rc
                   << orvendl;
}

// I. Recording the output; the record file is closed before the output is checked.
void RecordOutput(RunContext& c) {
  if (c.record && (c.mode & kRecordOutputBit)) {
    c.op.WriteOutput(*c.record);
    c.record->Flush();
  }
  if (c.playBack) {
    OrvoStream captured;
    c.op.WriteOutput(captured);
    captured.Flush();
    c.playBack->OnOperatorStream(kPlayBackOutput, &c.op, &captured);
  }
  c.record.reset();
}

// J. Checking the output. The check stream is fetched again: the work may not have left the one of
// step E in place.
void CheckRunOutput(RunContext& c) {
  OrvoStream* check = c.checking ? c.gp.GetCheckStream() : nullptr;
  if (!check) return;
  const int w = c.gp.DecCheckIndent();
  *check << orvsetw(w) << kCheckRunHead << c.op.GetName() << kCheckReturned << c.rc << orvendl;
  if (c.measure) {
    *check << orvsetfixedfloatfield();
    *check << orvsetw(w) << kCheckRunHead << c.op.GetName() << kCheckSpent
           << orvsetprecision(kCheckSecondsPrecision) << Seconds(c.cpu) << kCheckSeconds << orvendl;
  }
  if (c.tracing)
    TraceStream(c) << kTraceCheckOutput << c.op.GetName() << " (" << c.run << "):" << orvendl;
  *check << orvsetw(w) << kCheckOutputHead << c.op.GetName() << ": (" << c.run << ")" << orvendl;
  ResetNotation(*check);
  const char* verdict = Verdict(c.op.CheckOutput(*check) != 0);
  *check << orvsetw(w) << kCheckOutputHead << c.op.GetName() << ": " << verdict << orvendl;
  *check << orvendl;
  check->Flush();
  if (c.tracing)
    TraceStream(c) << kTraceCheckOutput << c.op.GetName() << " (" << c.run << kTraceReturned
                   << verdict << orvendl;
  WriteStatusBlock(StatusStream(c), kStatusCheckOutput, kStatusCheckUpOutput, verdict);
}

// K. The protocol's own time before and after the work counts as lost.
void CountProtocolTime(RunContext& c) {
  c.info = c.op.GetOperatorInfo();
  if (!c.measure) return;
  c.gp.AddLostTime(TicksAdd(c.pre, TicksSub(OrvoClock(), c.t0)));
  if (c.info) OrvoInternal::AtomicAdd(c.info->calls, 1);
}

// L. Closing the check file of a top-level run, after its spent and lost time and the elapsed-time
// table. ownTime is the operator object's accumulated time.
void CloseCheckFile(RunContext& c, std::int32_t ownTime) {
  OrvoGlobalParameters& gp = c.gp;
  OrvoStream* check = c.checking ? gp.GetCheckStream() : nullptr;
  if (check && c.measure && c.topLevel) {
    const int w = gp.GetCheckIndent();
    *check << orvsetfixedfloatfield();
    *check << orvsetw(w) << kCheckSpentTime << orvsetprecision(kCheckSecondsPrecision)
           << Seconds(gp.GetSpentTime()) << kCheckSeconds << orvendl;
    *check << orvsetw(w) << kCheckLostTime << orvsetprecision(kCheckSecondsPrecision)
           << Seconds(gp.GetLostTime()) << kCheckSeconds << orvendl;
    check->Flush();
    // The table shows the top-level operator's own time in its kind; the kind's account is then put
    // back, to be evened out by the operator's FixTime.
    if (c.info) OrvoInternal::AtomicAdd(c.info->time, ownTime);
    OrvoOperator::PrintElapsedTimes(check);
    if (c.info) OrvoInternal::AtomicAdd(c.info->time, TicksSub(0, ownTime));
  }
  if (c.checking && c.topLevel) gp.CloseCheckStream();
}

// M. Exit: the trace level as it was before the run, and the run's trace event.
void ExitRun(RunContext& c) {
  if (!c.parallel) c.gp.SetTraceLevel(c.savedTrace);
  if (!c.events) return;
  OrvoInternal::TraceRunRecord event;
  event.start = c.eventStart;
  event.run = c.run;
  event.nesting = c.nesting;
  event.rc = c.rc;
  event.parallel = c.parallel;
  event.replayFile = c.recorded ? &c.file : nullptr;
  OrvoInternal::TraceRunEvent(c.op, event);
  // A parallel run that is its thread's outermost writes its events at once, so that a crash
  // loses none of them; a sequential top-level run at most every 0.1 s.
  if (c.parallel ? c.depth.outermost : c.topLevel) OrvoInternal::TraceEventsFlush(c.parallel);
}

}  // namespace

// --- OrvoInterruptInterface -----------------------------------------------------------------

OrvoInterruptInterface::~OrvoInterruptInterface() = default;

// --- OperatorInfo ---------------------------------------------------------------------------

OperatorInfo::OperatorInfo(const OrvoString& name, const OrvoString& id, const char* replaySuffix)
    : name(name),
      id(id),
      replaySuffix(replaySuffix),
      next(OrvoOperator::_pFirst),
      time(0),
      calls(0) {
  OrvoOperator::_pFirst = this;
}

OperatorInfo::OperatorInfo(const OperatorInfo& other) = default;

OperatorInfo& OperatorInfo::operator=(const OperatorInfo& other) = default;

OperatorInfo::~OperatorInfo() = default;

// --- OrvoOperator ---------------------------------------------------------------------------

OperatorInfo* OrvoOperator::_pFirst = nullptr;
std::int32_t OrvoOperator::_sTotal = 0;

OrvoOperator::OrvoOperator()
    : interrupt(nullptr),
      flag(0),
      time(0),
      startClock(0),
      startTotal(0),
      startLost(0),
      level(kUnsetLevel) {
  GetGlobalParameters().InitializeFPU();
}

OrvoOperator::~OrvoOperator() {
  interrupt = nullptr;
}

void OrvoOperator::InitWithEnv() {}

void OrvoOperator::SetInterrupt(OrvoInterruptInterface* newInterrupt) {
  interrupt = newInterrupt;
}

int OrvoOperator::GetVersionOfStream() const {
  return 0;
}

unsigned char OrvoOperator::CheckInput(OrvoStream&) const {
  return 1;
}

unsigned char OrvoOperator::CheckOutput(OrvoStream&) const {
  return 1;
}

void OrvoOperator::WriteInput(OrvoStream& record) const {
  record.WriteHeader(GetNameOfStream(), GetVersionOfStream(), level);
}

void OrvoOperator::WriteOutput(OrvoStream& record) const {
  record.WriteString(OrvoString(chLineComment) + chOutputSeparator);
  record.WriteString("\n");
}

void OrvoOperator::SetORVLevel(unsigned int newLevel) {
  level = newLevel;
}

// The run protocol: its steps follow one another in a fixed order; the letters name them.
int OrvoOperator::Run() {
  RunContext c(GetGlobalParameters(), *this);
  EnterRun(c);        // A
  NameRecordFile(c);  // B
  // C. Status lines: top-level runs only.
  c.withStatus = c.gp.GetGenerateStatus() && c.topLevel;
  RecordInput(c);           // D
  CheckRunInput(c, level);  // E
  EnterWork(c);             // F

  // G. The work, skipped when the interrupt object stops the run.
  if (c.measure) {
    OpenMeasurement();
    StartWorkClock(c);
  }
  if (!interrupt || !interrupt->IsInterrupted()) c.rc = RunOperator();
  if (c.measure) {
    StopWorkClock(c);
    CloseMeasurement();
    WriteWorkStatus(c);
  }

  LeaveWork(c);             // H
  RecordOutput(c);          // I
  CheckRunOutput(c);        // J
  CountProtocolTime(c);     // K
  CloseCheckFile(c, time);  // L
  ExitRun(c);               // M
  return c.rc;
}
