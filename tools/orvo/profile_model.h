// The call tree of `orvo profile`: timed events (json_reader.h) nested per thread by their
// times, added up per operator kind and per call path.
//
// An event that starts inside another on the same thread and ends within it is its callee;
// the self time of an event is its duration less the time its callees cover (overlapping
// callees are counted once). An event that starts inside another but ends after it cannot be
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
//   const Profile profile = builder.Build();
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "json_reader.h"

namespace OrvoTool {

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

struct Profile {
  long long events = 0;  // events nested (complete ones and B/E pairs)
  long long threads = 0;
  double all = 0.0;  // the sum of every self time: the time the roots cover
  std::uint32_t maxDepth = 0;
  std::vector<std::string> texts;        // names and kinds; texts[0] is empty
  std::vector<Totals> kinds;             // by index into texts (the kinds' entries only are used)
  std::vector<std::uint32_t> kindOrder;  // the kinds that occur
  std::deque<PathNode> nodes;            // nodes[0] is the root

  // A node's children, the longest total first, names breaking ties.
  std::vector<std::uint32_t> Children(std::uint32_t node) const;
};

class ProfileBuilder {
 public:
  explicit ProfileBuilder(ProblemLog& problems) : m_problems(problems) { Text(std::string()); }

  void Add(const TraceEvent& event);
  // Ends the "B" events still open (counted as skipped), nests everything and adds it up.
  Profile Build();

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
  std::uint32_t ChildNode(Profile& profile, std::uint32_t parent, const Timed& e);

  ProblemLog& m_problems;
  std::deque<Timed> m_events;
  std::unordered_map<std::int64_t, std::vector<Begun>> m_begun;  // open "B" events per thread
  std::unordered_map<std::string, std::uint32_t> m_textIds;
  std::vector<std::string> m_texts;
  std::unordered_map<std::uint64_t, std::uint32_t> m_children;  // (parent, name) -> node
};

}  // namespace OrvoTool
