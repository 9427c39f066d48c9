// AutoMeasureTime: a scope timer that measures part of an operator's work outside Run.
//
// When time measurement is on (IsMeasureTime of the global parameters), construction opens a
// measurement of the operator (BeginMeasureTime) and destruction closes it (EndMeasureTime), so
// the scope's own time is added to the operator's time and to OrvoOperator::_sTotal. The switch
// is read at both ends; with it off, or with a null operator, the timer does nothing. The
// operator is not owned and must outlive the timer; one object's intervals must not overlap.
// Unlike a std::chrono stopwatch it keeps no time of its own: the accounts live in
// OrvoOperator (see OrvoOperator.h for the timing members and the elapsed-time table).
#pragma once

#include "OrvoExport.h"
#include "OrvoOperator.h"

class ORVO_EXPORT AutoMeasureTime {
 public:
  explicit AutoMeasureTime(const OrvoOperator* op);
  ~AutoMeasureTime();

  // A copy would close the same measurement twice.
  AutoMeasureTime(const AutoMeasureTime&) = delete;
  // Copies the pointer: this timer then closes the other operator's measurement.
  AutoMeasureTime& operator=(const AutoMeasureTime& other);

 private:
  const OrvoOperator* m_op;
};
