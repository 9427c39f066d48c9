// The call tree of `orvo profile`; see profile_model.h.
#include "profile_model.h"

#include <algorithm>
#include <tuple>

namespace OrvoTool {
namespace {

// Appended to both the name and the kind of a measured event, so measured and unmeasured events of
// one name get separate texts, call paths and kind totals.
constexpr char kMeasuredSuffix[] = " (measured)";
// The events writer rounds starts and durations to a thousandth of a microsecond each, so a
// callee may seem to end up to this much after its caller.
constexpr double kNestingSlack = 0.0025;

// Messages for the problem log: the first three go with skipped events, the last with re-nested
// ones.
constexpr const char* kEndWithoutBegin = "an \"E\" event without a \"B\" before it on its thread";
constexpr const char* kEndBeforeBegin = "an \"E\" event earlier than its \"B\"";
constexpr const char* kBeginWithoutEnd = "a \"B\" event without its \"E\"";
constexpr const char* kOverlap =
    "an event that starts inside another on its thread and ends after it (nested further out)";

// Totals::slowest starts at -1, so the first call always becomes the slowest. A later call of
// equal duration keeps the earlier one, and slowestHasRun is false for run -1.
void AddTo(Totals& t, double dur, double self, std::int64_t run, std::int64_t tid) {
  ++t.calls;
  t.total += dur;
  t.self += self;
  if (dur > t.slowest) {
    t.slowest = dur;
    t.slowestHasRun = run >= 0;
    t.slowestRun = run;
    t.slowestThread = tid;
  }
}

}  // namespace

// Adds only the part of the callee after what is already covered and before the caller's end.
// Caller 0..10 with callees 2..6 then 4..12: the first adds 4 and covers to 6; the second adds
// 6..10, so 4 more. Covered is 8 and own time is 2. Callees must arrive in order of start, which
// the sort in Build gives.
void OwnTime::Nested(double start, double end) {
  const double from = std::max(start, m_coveredTo);
  const double to = std::min(end, m_end);
  if (to > from) m_covered += to - from;
  m_coveredTo = std::max(m_coveredTo, to);
}

double OwnTime::Value() const {
  return std::max(0.0, m_duration - m_covered);
}

std::string Profile::ThreadName(std::int64_t tid) const {
  const auto it = threadNames.find(tid);
  return it != threadNames.end() ? it->second : "tid " + std::to_string(tid);
}

// A linear scan over the kinds that occur, matching by text rather than by index.
const Totals* Profile::KindTotals(std::string_view kind) const {
  for (const std::uint32_t k : kindOrder)
    if (texts[k] == kind) return &kinds[k];
  return nullptr;
}

// The sibling list runs newest first. The sort orders by total, then by name, then by node index,
// so equal totals and names still give a fixed order.
std::vector<std::uint32_t> Profile::Children(std::uint32_t node) const {
  std::vector<std::uint32_t> children;
  for (std::uint32_t c = nodes[node].firstChild; c != 0; c = nodes[c].nextSibling)
    children.push_back(c);
  std::sort(children.begin(), children.end(), [this](std::uint32_t a, std::uint32_t b) {
    const PathNode& x = nodes[a];
    const PathNode& y = nodes[b];
    if (x.totals.total != y.totals.total) return x.totals.total > y.totals.total;
    if (texts[x.name] != texts[y.name]) return texts[x.name] < texts[y.name];
    return a < b;
  });
  return children;
}

// Interns a text. The constructor's first call makes the empty text id 0.
std::uint32_t ProfileBuilder::Text(const std::string& text) {
  const auto [it, added] = m_textIds.try_emplace(text, static_cast<std::uint32_t>(m_texts.size()));
  if (added) m_texts.push_back(text);
  return it->second;
}

void ProfileBuilder::Add(const TraceEvent& e) {
  const std::uint32_t name = e.measured ? Text(e.name + kMeasuredSuffix) : Text(e.name);
  const std::uint32_t kind = e.measured ? Text(e.kind + kMeasuredSuffix) : Text(e.kind);
  // -1 marks an event without a run.
  const std::int64_t run = e.hasRun ? e.run : -1;
  // A "B" waits on its thread's stack, and an "E" closes the latest "B" still open on that thread.
  if (e.phase == 'B') {
    m_begun[e.tid].push_back({e.ts, run, name, kind, e.line});
    return;
  }
  if (e.phase == 'E') {
    const auto open = m_begun.find(e.tid);
    if (open == m_begun.end() || open->second.empty()) {
      m_problems.Skipped(e.line, kEndWithoutBegin);
      return;
    }
    const Begun b = open->second.back();
    open->second.pop_back();
    // Negated so that a NaN time is also rejected. The "B" stays popped either way.
    if (!(e.ts >= b.ts)) {
      m_problems.Skipped(b.line, kEndBeforeBegin);
      return;
    }
    m_events.push_back({b.ts, e.ts - b.ts, e.tid, b.run, b.name, b.kind, b.line});
    return;
  }
  // Any other phase is taken as complete, with its own duration.
  m_events.push_back({e.ts, e.dur, e.tid, run, name, kind, e.line});
}

std::uint32_t ProfileBuilder::ChildNode(Profile& profile, std::uint32_t parent, const Timed& e) {
  // The parent is in the high 32 bits and the name in the low. A name under one parent reuses one
  // node, which keeps the kind of its first event.
  const std::uint64_t key = (static_cast<std::uint64_t>(parent) << 32) | e.name;
  const auto [it, added] =
      m_children.try_emplace(key, static_cast<std::uint32_t>(profile.nodes.size()));
  if (!added) return it->second;
  PathNode node;
  node.name = e.name;
  node.kind = e.kind;
  node.parent = parent;
  node.depth = profile.nodes[parent].depth + 1;
  // The new node goes to the head of the parent's list. Its index is nodes.size() from before the
  // push_back.
  node.nextSibling = profile.nodes[parent].firstChild;
  profile.nodes[parent].firstChild = it->second;
  profile.maxDepth = std::max(profile.maxDepth, node.depth);
  profile.nodes.push_back(node);
  return it->second;
}

// An open event on the stack of its thread.
struct ProfileBuilder::Frame {
  // Points into m_events, which Nest does not change.
  const Timed* event;
  double end;
  OwnTime own;
  std::uint32_t node;
  // This is runs.size() taken before KeepRun appends the run, so it is that run's index.
  std::size_t run;  // index into Profile::runs when they are kept
};

// Per thread, by start (the longer first on a tie, then in file order): an event inside the
// open one is its callee.
void ProfileBuilder::Nest(Profile& profile) {
  // Each kind goes into kindOrder once, in order of its first close.
  std::vector<bool> kindSeen(m_texts.size(), false);
  std::vector<Frame> stack;
  // Pops the innermost frame and credits its duration and own time to its path and its kind. The
  // own times of all events add up to profile.all.
  auto close = [&] {
    const Frame& f = stack.back();
    const Timed& e = *f.event;
    const double self = f.own.Value();
    AddTo(profile.nodes[f.node].totals, e.dur, self, e.run, e.tid);
    AddTo(profile.kinds[e.kind], e.dur, self, e.run, e.tid);
    if (!kindSeen[e.kind]) {
      kindSeen[e.kind] = true;
      profile.kindOrder.push_back(e.kind);
    }
    if (m_keepRuns) profile.runs[f.run].self = self;
    profile.all += self;
    stack.pop_back();
  };
  for (std::size_t i = 0; i < m_events.size(); ++i) {
    const Timed& e = m_events[i];
    // Events are sorted by thread, so a new thread id closes the previous thread's frames and
    // starts its lane.
    if (i == 0 || e.tid != m_events[i - 1].tid) {
      while (!stack.empty()) close();
      ++profile.threads;
      if (m_keepRuns) profile.lanes.push_back({e.tid, 0, e.ts});
    }
    while (!stack.empty() && stack.back().end <= e.ts) close();
    const double end = e.ts + e.dur;
    // With the caller ending at 10.000, an end of 10.002 still nests, but 10.003 is re-nested. It
    // is logged once, and every frame it overreaches is closed.
    if (!stack.empty() && end > stack.back().end + kNestingSlack) {
      m_problems.Renested(e.line, kOverlap);
      while (!stack.empty() && end > stack.back().end + kNestingSlack) close();
    }
    std::uint32_t parent = 0;
    if (!stack.empty()) {
      parent = stack.back().node;
      stack.back().own.Nested(e.ts, end);
    }
    const std::uint32_t node = ChildNode(profile, parent, e);
    // After the push, stack.size() is this event's depth.
    stack.push_back({&e, end, OwnTime(e.ts, e.dur), node, profile.runs.size()});
    if (m_keepRuns) KeepRun(profile, e, static_cast<std::uint32_t>(stack.size()));
  }
  while (!stack.empty()) close();
  profile.events = static_cast<long long>(m_events.size());
}

void ProfileBuilder::KeepRun(Profile& profile, const Timed& e, std::uint32_t depth) {
  // The last lane is this thread's, pushed by Nest before any of its runs.
  Lane& lane = profile.lanes.back();
  lane.levels = std::max(lane.levels, depth);
  TimedRun run;
  run.ts = e.ts;
  run.dur = e.dur;
  run.name = e.name;
  run.kind = e.kind;
  run.depth = depth;
  run.lane = static_cast<std::uint32_t>(profile.lanes.size() - 1);
  run.run = e.run;
  profile.runs.push_back(run);
}

// The lanes in order of their first events (thread ids breaking ties).
void ProfileBuilder::OrderLanes(Profile& profile) {
  std::vector<std::uint32_t> order(profile.lanes.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Lanes were appended in thread-id order, so the stable sort leaves ties in that order.
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return profile.lanes[a].first < profile.lanes[b].first;
  });
  std::vector<std::uint32_t> position(order.size());
  std::vector<Lane> lanes(order.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    // Maps each old lane index to its new one, so the runs can be renumbered below.
    position[order[i]] = i;
    lanes[i] = profile.lanes[order[i]];
  }
  profile.lanes = std::move(lanes);
  for (TimedRun& run : profile.runs) run.lane = position[run.lane];
}

Profile ProfileBuilder::Build(const std::map<std::int64_t, std::string>& threadNames) {
  for (const auto& [tid, open] : m_begun)
    for (const Begun& b : open) m_problems.Skipped(b.line, kBeginWithoutEnd);
  m_begun.clear();
  std::sort(m_events.begin(), m_events.end(), [](const Timed& a, const Timed& b) {
    // By thread, then start, then longer duration first (a and b swapped), then line. An enclosing
    // event that starts at the same time thus comes before its callee.
    return std::tie(a.tid, a.ts, b.dur, a.line) < std::tie(b.tid, b.ts, a.dur, b.line);
  });
  Profile profile;
  // Sized to every text, so a kind's text id indexes its totals.
  profile.kinds.resize(m_texts.size());
  profile.nodes.emplace_back();
  profile.threadNames = threadNames;
  for (std::size_t i = 0; i < m_events.size(); ++i) {
    const Timed& e = m_events[i];
    // The first event seeds start and end, and later ones widen them.
    profile.start = i ? std::min(profile.start, e.ts) : e.ts;
    profile.end = i ? std::max(profile.end, e.ts + e.dur) : e.ts + e.dur;
  }
  Nest(profile);
  if (m_keepRuns) OrderLanes(profile);
  // The moved-from vector is cleared, as are the other containers, leaving the builder empty.
  profile.texts = std::move(m_texts);
  m_texts.clear();
  m_textIds.clear();
  m_events.clear();
  m_children.clear();
  return profile;
}

}  // namespace OrvoTool
