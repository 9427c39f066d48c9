// Trace events: a timeline of operator runs, measured intervals and solver phases, written as
// complete events ("ph":"X") of the Trace Event Format in its JSON array form, which timeline
// viewers open as they are. Internal to the library (not exported).
//
// The file is named by the option OrvoTraceEventsFile (relative names go under the replay
// path; a taken name gives way to a free one, name-2.json, name-3.json, ...); the option
// OrvoTraceEventsDetail adds the search and elimination phases of the two-thread sparse solver.
// The options are followed when the first event is asked for and at the start of every
// sequential top-level run; they steer nothing but where the events go.
//
// Layout: "[" on the first line, then one event per line, each after the first preceded by a
// comma, and "]" when the process ends normally or the file is switched. A file cut short by a
// crash is closed by dropping its last, incomplete line and adding "]".
//
// Cost: off, each site tests one relaxed atomic. On, an event is formatted on the caller's
// stack and appended to a buffer under a mutex; the buffer goes to the file when it is full,
// at the end of every parallel run that is the outermost of its thread (a crash loses none of
// them), at the end of the first sequential top-level run and of any that ends 0.1 s or more
// after the last write, and at exit. Safe from any thread.
//
// The file is made new (OrvoFileText.h): a name taken by a file or a link gives way to the next
// free one; a device or a pipe named there is written as named; a file that cannot be made (a
// folder at the name, a pipe nobody reads, a missing folder) leaves events off with one note on
// standard error.
#pragma once

#include <atomic>
#include <cstdint>

class OrvoOperator;
class OrvoString;

namespace OrvoInternal {

// What the events cover; -1 until the options were first read.
enum TraceEventsLevel : int {
  kTraceEventsUnread = -1,
  kTraceEventsOff = 0,
  kTraceEventsRuns = 1,    // runs and measured intervals
  kTraceEventsPhases = 2,  // and the phases of the two-thread sparse solver
};

extern std::atomic<int> g_TraceEventsLevel;

// Reads the options the first time; returns the level then in force.
int TraceEventsFirstLook();

inline int TraceEventsLevelNow() {
  const int level = g_TraceEventsLevel.load(std::memory_order_relaxed);
  return level != kTraceEventsUnread ? level : TraceEventsFirstLook();
}

inline bool TraceEventsOn() {
  return TraceEventsLevelNow() > kTraceEventsOff;
}

// Follows the options again (a sequential top-level run calls it on entry): opens, switches or
// closes the file when the file option or the detail changed.
void TraceEventsFollowOptions();

// Writes the buffer to the file; unless always, not when it was written less than 0.1 s ago
// (the first call after opening always writes).
void TraceEventsFlush(bool always);

// Finishes the file (closing bracket); the next event reads the options anew (and so opens a
// new file, under a free name, if they still ask for one).
void TraceEventsClose();

// The name of the file being written; empty when events are off.
OrvoString TraceEventsFileName();

// Microseconds of a steady clock, counted from the opening of the events file.
double TraceEventsNow();

// --- Events ---------------------------------------------------------------------------------
struct TraceRunRecord {
  double start = 0.0;  // TraceEventsNow() at entry
  int run = 0;         // run number; 0 in parallel mode
  int nesting = 0;     // nesting level at entry
  int rc = 0;
  bool parallel = false;
  const OrvoString* replayFile = nullptr;  // the record file, when the run was recorded
};

// One operator run; name = the operator's name, cat = its kind's id.
void TraceRunEvent(const OrvoOperator& op, const TraceRunRecord& record);

// Measured intervals (BeginMeasureTime/EndMeasureTime, AutoMeasureTime): the start is kept per
// thread and object, so an end without a start on the same thread writes nothing.
void TraceMeasureBegin(const OrvoOperator& op);
void TraceMeasureEnd(const OrvoOperator& op);

// A phase of a solver (name and category are static texts), when the detail asks for it.
inline bool TracePhasesOn() {
  return g_TraceEventsLevel.load(std::memory_order_relaxed) >= kTraceEventsPhases;
}
void TracePhaseEvent(const char* name, const char* category, double start, int step);

// Marks one phase of a solver for the time the scope lasts; one test when the detail is off.
// Usage: { OrvoInternal::TracePhase phase("search", "GaussJordan", step); ... }
class TracePhase {
 public:
  TracePhase(const char* name, const char* category, int step)
      : m_name(TracePhasesOn() ? name : nullptr),
        m_category(category),
        m_step(step),
        m_start(m_name ? TraceEventsNow() : 0.0) {}
  ~TracePhase() {
    if (m_name) TracePhaseEvent(m_name, m_category, m_start, m_step);
  }
  TracePhase(const TracePhase&) = delete;
  TracePhase& operator=(const TracePhase&) = delete;

 private:
  const char* m_name;
  const char* m_category;
  int m_step;
  double m_start;
};

}  // namespace OrvoInternal
