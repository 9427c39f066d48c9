/*
 * Measures the own time of operator objects. OpenMeasurement and CloseMeasurement bracket an
 * interval and subtract what nested measurements and the global lost time added meanwhile, using
 * the shared running total _sTotal. The result accumulates in the object's time, FixTime moves it
 * into the account of the operator's kind, and PrintElapsedTimes prints those accounts as a table
 * and zeroes them. AutoMeasureTime begins a measurement on construction and ends it on
 * destruction.
 */
#include "OrvoMeasureTime.h"

#include <cstdint>

#include "OrvoGlobalParameters.h"
#include "OrvoOperator.h"
#include "OrvoTicksInternal.h"
#include "OrvoTraceEventsInternal.h"
#include "OrvoStream.h"
#include "OrvoSystem.h"

namespace {

using OrvoInternal::AtomicAdd;
using OrvoInternal::AtomicLoad;
using OrvoInternal::AtomicStore;
using OrvoInternal::TicksSub;

// --- The elapsed-time table ----------------------------------------------------------------
// The percent signs are part of the header text. The gaps are written as runs of blanks; the
// values take no field width, so columns line up only as far as the lengths allow.
constexpr char kTableHeader[] = "Id  Call      Time      %%";
constexpr int kGapBeforeCalls = 6;
constexpr int kGapBeforeTime = 10;
constexpr int kGapBeforeShare = 8;
constexpr int kGapBeforeRunCount = 8;
constexpr int kSecondsPrecision = 4;
constexpr int kSharePrecision = 2;
constexpr double kPercent = 100.0;

double Seconds(double ticks) {
  return ticks / OrvoClockPerSec();
}

}  // namespace

// --- Measurements ---------------------------------------------------------------------------

void OrvoOperator::OpenMeasurement() const {
  // Takes the clock, the shared total and the lost time as they are now; CloseMeasurement
  // subtracts all three.
  startClock = OrvoClock();
  startTotal = AtomicLoad(_sTotal);
  startLost = GetGlobalParameters().GetLostTime();
}

void OrvoOperator::CloseMeasurement() const {
  const std::int32_t elapsed = TicksSub(OrvoClock(), startClock);
  // The own time that measurements closed inside this interval have added meanwhile.
  const std::int32_t nested = TicksSub(AtomicLoad(_sTotal), startTotal);
  const std::int32_t lost = TicksSub(GetGlobalParameters().GetLostTime(), startLost);
  // Example: 100 ticks elapsed, nested measurements added 30 to _sTotal and the lost time grew by
  // 5, so own is 65. Adding 65 to _sTotal lets an enclosing measurement subtract 95 for everything
  // measured inside it.
  const std::int32_t own = TicksSub(TicksSub(elapsed, nested), lost);
  AtomicAdd(_sTotal, own);
  time = OrvoInternal::TicksAdd(time, own);
}

void OrvoOperator::BeginMeasureTime() const {
  if (OrvoInternal::TraceEventsOn()) OrvoInternal::TraceMeasureBegin(*this);
  OpenMeasurement();
}

void OrvoOperator::EndMeasureTime() const {
  CloseMeasurement();
  if (OrvoInternal::TraceEventsOn()) OrvoInternal::TraceMeasureEnd(*this);
}

void OrvoOperator::FixTime() {
  // In parallel mode the kind's account is left untouched.
  if (GetGlobalParameters().GetParallelMode() != 0) return;
  if (OperatorInfo* info = GetOperatorInfo()) AtomicAdd(info->time, time);
}

// --- The list of operator kinds -------------------------------------------------------------

void OrvoOperator::AddNewOperator(OperatorInfo* info) {
  if (!info) return;
  info->next = _pFirst;
  _pFirst = info;
}

void OrvoOperator::PrintElapsedTimes(OrvoStream* stream) {
  if (!stream) return;
  OrvoStream& s = *stream;

  double total = 0.0;
  // The total is summed first so that each row can show its share of it.
  for (OperatorInfo* r = _pFirst; r; r = r->next) total += AtomicLoad(r->time);

  s << orvendl << kTableHeader << orvendl;
  s << orvsetfixedfloatfield();
  for (OperatorInfo* r = _pFirst; r; r = r->next) {
    const std::int32_t calls = AtomicLoad(r->calls);
    const double ticks = AtomicLoad(r->time);
    s << r->id;
    // A kind that was never called prints only its id.
    if (calls != 0) {
      s << orvsetw(kGapBeforeCalls) << calls;
      s << orvsetw(kGapBeforeTime) << orvsetprecision(kSecondsPrecision) << Seconds(ticks);
      // Example: 250 of 1000 total ticks prints 25.00.
      s << orvsetw(kGapBeforeShare) << orvsetprecision(kSharePrecision)
        << (total > 0.0 ? ticks * kPercent / total : 0.0);
    }
    s << orvendl;
    // Accounts are zeroed after printing, so each table covers the time since the previous one.
    AtomicStore(r->time, 0);
    AtomicStore(r->calls, 0);
  }
  // The closing row gives the run count and the total in seconds.
  s << orvsetw(kGapBeforeRunCount) << GetGlobalParameters().GetRunCount();
  s << orvsetw(kGapBeforeTime) << orvsetprecision(kSecondsPrecision) << Seconds(total) << orvendl;
}

// --- AutoMeasureTime ------------------------------------------------------------------------

AutoMeasureTime::AutoMeasureTime(const OrvoOperator* op) : m_op(op) {
  // A null operator, or time measurement switched off, makes the guard do nothing.
  if (m_op && GetGlobalParameters().IsMeasureTime()) m_op->BeginMeasureTime();
}

AutoMeasureTime::~AutoMeasureTime() {
  if (m_op && GetGlobalParameters().IsMeasureTime()) m_op->EndMeasureTime();
}

AutoMeasureTime& AutoMeasureTime::operator=(const AutoMeasureTime& other) {
  m_op = other.m_op;
  return *this;
}
