// The call tree of `orvo profile`: timed events (json_reader.h) nested per thread by their
// times, added up per operator kind and per call path.
//
// An event that starts inside another on the same thread and ends within it is its callee;
// the self (own) time of an event is its duration less the time its direct callees cover
// (overlapping callees are counted once): OwnTime below, the one definition that `orvo profile`
// and `orvo demo` both report. An event that starts inside another but ends after it cannot be
// its callee: it is re-nested under the innermost open event that holds it whole (or made a
// root), and the log counts it. "B"/"E" pairs become complete events; an "E" without its "B"
// and a "B" without its "E" are skipped and counted.
//
// Cost: time O(n log n) for n events (one sort) and linear in the depth of nesting; memory
// about 50 bytes per event plus about 150 per distinct call path, nothing recursive.
//
// Usage:
//   ProblemLog problems;
//   TraceEventReader reader(source, &problems);
//   ProfileBuilder builder(problems);
//   for (TraceEvent e; reader.Next(e);) builder.Add(e);
//   const Profile profile = builder.Build(reader.ThreadNames());
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json_reader.h"

namespace OrvoTool {

// The own time of a run: its duration less the time the runs nested directly in it cover, each
// instant once (nested runs that overlap one another, or reach past its end, count once and
// only inside it). The nested runs are given in order of their starts.
class OwnTime {
 public:
  OwnTime(double start, double duration)
      : m_end(start + duration), m_duration(duration), m_coveredTo(start) {}
  void Nested(double start, double end);
  double Value() const;

 private:
  double m_end, m_duration;
  double m_covered = 0.0;
  double m_coveredTo;  // the nested runs cover nothing after this
};

// What one kind or one call path adds up to (microseconds).
struct Totals {
  long long calls = 0;
  double total = 0.0, self = 0.0;
  double slowest = -1.0;
  bool slowestHasRun = false;
  std::int64_t slowestRun = 0;
  std::int64_t slowestThread = 0;
};

// One call path: the path of its parent and one more name.
struct PathNode {
  std::uint32_t name = 0, kind = 0;               // indices into Profile::texts
  std::uint32_t parent = 0;                       // the root's parent is the root itself
  std::uint32_t depth = 0;                        // 1 for a path of one name; the root has 0
  std::uint32_t firstChild = 0, nextSibling = 0;  // 0: none (the root is no child)
  Totals totals;
};

// One event as the timeline draws it (kept when the builder is asked to).
struct TimedRun {
  double ts = 0.0, dur = 0.0, self = 0.0;
  std::uint32_t name = 0, kind = 0;  // indices into Profile::texts
  std::uint32_t depth = 0;           // 1 for a run no other holds
  std::uint32_t lane = 0;            // index into Profile::lanes
  std::int64_t run = -1;             // -1: none
};

// A thread of the timeline, in order of its first event.
struct Lane {
  std::int64_t tid = 0;
  std::uint32_t levels = 0;  // the deepest nesting on it
  double first = 0.0;        // its first event's start
};

struct Profile {
  long long events = 0;  // events nested (complete ones and B/E pairs)
  long long threads = 0;
  double all = 0.0;  // the sum of every self time: the time the roots cover
  std::uint32_t maxDepth = 0;
  std::vector<std::string> texts;        // names and kinds; texts[0] is empty
  std::vector<Totals> kinds;             // by index into texts (the kinds' entries only are used)
  std::vector<std::uint32_t> kindOrder;  // the kinds that occur
  std::deque<PathNode> nodes;            // nodes[0] is the root
  std::map<std::int64_t, std::string> threadNames;  // as the file names them
  std::vector<Lane> lanes;                          // kept with the runs
  std::vector<TimedRun> runs;                       // by thread id, then start
  double start = 0.0, end = 0.0;                    // of all events

  // The name the events file gives the thread ("thread 0", "worker 1"), else "tid N".
  std::string ThreadName(std::int64_t tid) const;
  // The totals of a kind by its text; null when no event has it.
  const Totals* KindTotals(std::string_view kind) const;
  // A node's children, the longest total first, names breaking ties.
  std::vector<std::uint32_t> Children(std::uint32_t node) const;
};

class ProfileBuilder {
 public:
  // keepRuns: the profile keeps every event for a timeline (about 40 bytes each).
  explicit ProfileBuilder(ProblemLog& problems, bool keepRuns = false)
      : m_problems(problems), m_keepRuns(keepRuns) {
    Text(std::string());
  }

  void Add(const TraceEvent& event);
  // Ends the "B" events still open (counted as skipped), nests everything and adds it up.
  Profile Build(const std::map<std::int64_t, std::string>& threadNames = {});

 private:
  struct Timed {
    double ts, dur;
    std::int64_t tid;
    std::int64_t run;  // -1: none
    std::uint32_t name, kind;
    std::uint64_t line;
  };
  struct Begun {
    double ts;
    std::int64_t run;
    std::uint32_t name, kind;
    std::uint64_t line;
  };
  struct Frame;
  struct Nesting;

  std::uint32_t Text(const std::string& text);
  void Nest(Profile& profile);
  void KeepRun(Profile& profile, const Timed& e, std::uint32_t depth);
  static void OrderLanes(Profile& profile);
  std::uint32_t ChildNode(Profile& profile, std::uint32_t parent, const Timed& e);

  ProblemLog& m_problems;
  bool m_keepRuns;
  std::deque<Timed> m_events;
  std::unordered_map<std::int64_t, std::vector<Begun>> m_begun;  // open "B" events per thread
  std::unordered_map<std::string, std::uint32_t> m_textIds;
  std::vector<std::string> m_texts;
  std::unordered_map<std::uint64_t, std::uint32_t> m_children;  // (parent, name) -> node
};

}  // namespace OrvoTool
