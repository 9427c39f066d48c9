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
#include "OrvoSystem.h"
#include "OrvoUnderPlayBack.h"

namespace {

using OrvoInternal::TicksAdd;
using OrvoInternal::TicksSub;

// --- Texts of the run protocol ----------------------------------------------------------------
constexpr char kReplayMethodFull[] = "FULL";  // every run, nested ones included, is recorded
constexpr char kCheckExtension[] = ".cio";
constexpr char kTailSeparator[] = ".";
constexpr int kTailRunDigits = 4;  // run 7 gives the tail .0007.<name>
constexpr char kTailFill = '0';

constexpr char kTraceCheckInput[] = "-- CI for ";
constexpr char kTraceRunOperator[] = "-- RO for ";
constexpr char kTraceCheckOutput[] = "-- CO for ";
constexpr char kTraceRunOpen[] = " (";
constexpr char kTraceRunClose[] = "):";
constexpr char kTraceReturned[] = ") returned ";

constexpr char kCheckInputHead[] = "CI for ";
constexpr char kCheckOutputHead[] = "CO for ";
constexpr char kCheckRunHead[] = "RO for ";
constexpr char kCheckRunOpen[] = ": (";
constexpr char kCheckRunClose[] = ")";
constexpr char kCheckOutputColon[] = ":";
constexpr char kCheckOutputRunOpen[] = " (";
constexpr char kCheckVerdict[] = ": ";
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

// The run protocol. The steps follow one another in a fixed order; the letters name them.
int OrvoOperator::Run() {
  OrvoGlobalParameters& gp = GetGlobalParameters();

  // A. Entry. The trace event of the run spans the whole protocol; a sequential top-level run
  // follows the events options first.
  const bool parallel = gp.GetParallelMode() != 0;
  const int nesting = gp.GetNestingLevel();
  const bool topLevel = nesting == 0;
  if (!parallel && topLevel) OrvoInternal::TraceEventsFollowOptions();
  const bool events = OrvoInternal::TraceEventsOn();
  const double eventStart = events ? OrvoInternal::TraceEventsNow() : 0.0;
  if (!parallel && topLevel) gp.SetRunCount(0);
  const bool measure = gp.IsMeasureTime() != 0;
  std::int32_t t0 = measure ? OrvoClock() : 0;
  int mode = parallel ? 0 : gp.GetReplayMode();
  // Parallel mode records nothing, so it needs no method; not copying the shared text there
  // keeps its reference count to one thread.
  const OrvoString method = parallel ? OrvoString() : gp.GetReplayMethod();
  // Without a replay method only top-level runs are recorded.
  if (gp.GetNestingLevel() > 0 && method.isEmpty()) mode = 0;

  OrvoUnderPlayBack* playBack = nullptr;
  if (topLevel) {
    OrvoUnderPlayBack* candidate = gp.IsUnderPlayBack();
    if (candidate && candidate->IsActive()) playBack = candidate;
  }

  int savedTrace = 0;
  int trace = 0;
  if (!parallel) {
    savedTrace = gp.GetTraceLevel();
    gp.ResetTraceLevel();
    trace = gp.GetTraceLevel();
    // While an operator other than the one the replay method names runs, tracing is off.
    if (!method.isEmpty() && !(method == kReplayMethodFull) && !(method == GetName()))
      gp.SetTraceLevel(0);
  }
  const int run = parallel ? 0 : gp.IncRunCount();
  const bool tracing = trace >= kRunTraceLevel;
  auto traceStream = [&gp]() -> OrvoStream& { return *gp.GetTraceStream(); };

  // B. Record-file name.
  OrvoString file;
  if (!parallel && (mode != 0 || gp.GetCheckMode())) {
    const OperatorInfo* info = GetOperatorInfo();
    const char* suffix = info ? info->replaySuffix : nullptr;
    if (suffix) gp.SetReplaySuffix(suffix);
    OrvoString tail;
    if (gp.GetNestingLevel() >= 1 && !method.isEmpty())
      tail = OrvoString(kTailSeparator) + FillString(OrvoString(run), kTailRunDigits, kTailFill) +
             kTailSeparator + GetName();
    gp.GenerateNextReplayName(tail);
    file = gp.GetReplayFullName() + tail;
    if (suffix) gp.SetReplaySuffix(chReplayExt);
  }

  // C. Status stream: top-level runs only. Fetched at each use, in case the work closes it.
  const bool withStatus = gp.GetGenerateStatus() && topLevel;
  auto statusStream = [&gp, withStatus]() { return withStatus ? gp.GetStatusStream() : nullptr; };

  // D. Recording the input.
  std::unique_ptr<OrvoStream> record;
  const bool recorded =
      mode != 0 && (method.isEmpty() || method == kReplayMethodFull || method == GetName());
  if (recorded) {
    // A file that cannot be opened gives a stream that drops everything.
    record = std::make_unique<OrvoStream>(file, OrvoStream::OrvoFileStream, false);
    if (mode & kRecordInputBit) {
      WriteInput(*record);
      record->Flush();
    }
  }
  if (playBack) {
    OrvoStream captured;
    WriteInput(captured);
    captured.Flush();
    playBack->OnOperatorStream(kPlayBackInput, this, &captured);
  }

  // E. Checking the input. Nested runs write into the check file of the top-level run.
  bool checking = false;
  if (gp.GetCheckMode() && !parallel) {
    if (topLevel) gp.OpenCheckStream(file + kCheckExtension);
    if (OrvoStream* check = gp.GetCheckStream()) {
      checking = true;
      ResetNotation(*check);
      const int w = gp.GetCheckIndent();
      if (tracing)
        traceStream() << kTraceCheckInput << GetName() << kTraceRunOpen << run << kTraceRunClose
                      << orvendl;
      if (topLevel) OrvoPrintEnv(*check);
      *check << orvsetw(w) << kCheckInputHead << GetName() << kCheckRunOpen << run << kCheckRunClose
             << orvendl;
      *check << orvsetw(w) << kCheckLevel << (level >> kLevelShift);
      if ((level & kHotFixMask) != 0) *check << kCheckHotFix << (level & kHotFixMask);
      *check << orvendl;
      const char* verdict = Verdict(CheckInput(*check) != 0);
      *check << orvsetw(w) << kCheckInputHead << GetName() << kCheckVerdict << verdict << orvendl;
      gp.IncCheckIndent();
      check->Flush();
      if (tracing)
        traceStream() << kTraceCheckInput << GetName() << kTraceRunOpen << run << kTraceReturned
                      << verdict << orvendl;
      WriteStatusBlock(statusStream(), kStatusCheckInput, kStatusCheckUpInput, verdict);
    }
  }

  // F. Entering the work.
  if (!parallel) {
    if (tracing)
      traceStream() << kTraceRunOperator << GetName() << kTraceRunOpen << run << kTraceRunClose
                    << orvendl;
    gp.SetNestingLevel(gp.GetNestingLevel() + 1);
  }

  // G. The work. Its own time is the elapsed time less what nested runs added to the spent
  // and the lost time meanwhile.
  std::int32_t pre = 0;
  std::int32_t spent0 = 0;
  std::int32_t lost0 = 0;
  std::int32_t cpu = 0;
  if (measure) {
    OpenMeasurement();
    pre = TicksSub(OrvoClock(), t0);
    t0 = OrvoClock();
    spent0 = gp.GetSpentTime();
    lost0 = gp.GetLostTime();
  }
  int rc = kInterruptedCode;
  if (!interrupt || !interrupt->IsInterrupted()) rc = RunOperator();
  if (measure) {
    cpu = TicksAdd(TicksAdd(TicksSub(OrvoClock(), t0), TicksSub(spent0, gp.GetSpentTime())),
                   TicksSub(lost0, gp.GetLostTime()));
    t0 = OrvoClock();
    gp.AddSpentTime(cpu);
    CloseMeasurement();
    if (OrvoStream* status = statusStream()) {
      // Runs in parallel mode share the status stream: one block at a time, never interleaved.
      std::lock_guard<std::mutex> lock(StatusBlockMutex());
      *status << kStatusRunOperator << orvendl;
      *status << kStatusCPUTime << static_cast<double>(cpu) << orvendl;
      *status << kStatusSucceeded << orvendl;
      *status << orvendl;
    }
  }

  // H. Leaving the work.
  if (!parallel) {
    gp.SetNestingLevel(gp.GetNestingLevel() - 1);
    if (tracing)
      traceStream() << kTraceRunOperator << GetName() << kTraceRunOpen << run << kTraceReturned
                    << rc << orvendl;
  }

  // I. Recording the output; the record file is closed before the output is checked.
  if (record && (mode & kRecordOutputBit)) {
    WriteOutput(*record);
    record->Flush();
  }
  if (playBack) {
    OrvoStream captured;
    WriteOutput(captured);
    captured.Flush();
    playBack->OnOperatorStream(kPlayBackOutput, this, &captured);
  }
  record.reset();

  // J. Checking the output. The check stream is fetched again: the work may not have left
  // the one of step E in place.
  OrvoStream* check = checking ? gp.GetCheckStream() : nullptr;
  if (check) {
    const int w = gp.DecCheckIndent();
    *check << orvsetw(w) << kCheckRunHead << GetName() << kCheckReturned << rc << orvendl;
    if (measure) {
      *check << orvsetfixedfloatfield();
      *check << orvsetw(w) << kCheckRunHead << GetName() << kCheckSpent
             << orvsetprecision(kCheckSecondsPrecision) << Seconds(cpu) << kCheckSeconds << orvendl;
    }
    if (tracing)
      traceStream() << kTraceCheckOutput << GetName() << kTraceRunOpen << run << kTraceRunClose
                    << orvendl;
    *check << orvsetw(w) << kCheckOutputHead << GetName() << kCheckOutputColon
           << kCheckOutputRunOpen << run << kCheckRunClose << orvendl;
    ResetNotation(*check);
    const char* verdict = Verdict(CheckOutput(*check) != 0);
    *check << orvsetw(w) << kCheckOutputHead << GetName() << kCheckVerdict << verdict << orvendl;
    *check << orvendl;
    check->Flush();
    if (tracing)
      traceStream() << kTraceCheckOutput << GetName() << kTraceRunOpen << run << kTraceReturned
                    << verdict << orvendl;
    WriteStatusBlock(statusStream(), kStatusCheckOutput, kStatusCheckUpOutput, verdict);
  }

  // K. The protocol's own time before and after the work counts as lost.
  OperatorInfo* info = GetOperatorInfo();
  if (measure) {
    gp.AddLostTime(TicksAdd(pre, TicksSub(OrvoClock(), t0)));
    if (info) OrvoInternal::AtomicAdd(info->calls, 1);
  }

  // L. Closing the check file of a top-level run.
  check = checking ? gp.GetCheckStream() : nullptr;
  if (check && measure && topLevel) {
    const int w = gp.GetCheckIndent();
    *check << orvsetfixedfloatfield();
    *check << orvsetw(w) << kCheckSpentTime << orvsetprecision(kCheckSecondsPrecision)
           << Seconds(gp.GetSpentTime()) << kCheckSeconds << orvendl;
    *check << orvsetw(w) << kCheckLostTime << orvsetprecision(kCheckSecondsPrecision)
           << Seconds(gp.GetLostTime()) << kCheckSeconds << orvendl;
    check->Flush();
    // The table shows the top-level operator's own time in its kind; the kind's account is
    // then put back, to be evened out by the operator's FixTime.
    if (info) OrvoInternal::AtomicAdd(info->time, time);
    PrintElapsedTimes(check);
    if (info) OrvoInternal::AtomicAdd(info->time, TicksSub(0, time));
  }
  if (checking && topLevel) gp.CloseCheckStream();

  // M. Exit.
  if (!parallel) gp.SetTraceLevel(savedTrace);
  if (events) {
    OrvoInternal::TraceRunRecord event;
    event.start = eventStart;
    event.run = run;
    event.nesting = nesting;
    event.rc = rc;
    event.parallel = parallel;
    event.replayFile = recorded ? &file : nullptr;
    OrvoInternal::TraceRunEvent(*this, event);
    // A crash soon after a sequential top-level run keeps its events (written at most 0.1 s apart).
    if (!parallel && topLevel) OrvoInternal::TraceEventsFlush();
  }
  return rc;
}
