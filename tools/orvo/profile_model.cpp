// The call tree of `orvo profile`; see profile_model.h.
#include "profile_model.h"

#include <algorithm>
#include <tuple>

namespace OrvoTool {
namespace {

constexpr char kMeasuredSuffix[] = " (measured)";
// The events writer rounds starts and durations to a thousandth of a microsecond each, so a
// callee may seem to end up to this much after its caller.
constexpr double kNestingSlack = 0.0025;

constexpr const char* kEndWithoutBegin = "an \"E\" event without a \"B\" before it on its thread";
constexpr const char* kEndBeforeBegin = "an \"E\" event earlier than its \"B\"";
constexpr const char* kBeginWithoutEnd = "a \"B\" event without its \"E\"";
constexpr const char* kOverlap =
    "an event that starts inside another on its thread and ends after it (nested further out)";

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

std::uint32_t ProfileBuilder::Text(const std::string& text) {
  const auto [it, added] = m_textIds.try_emplace(text, static_cast<std::uint32_t>(m_texts.size()));
  if (added) m_texts.push_back(text);
  return it->second;
}

void ProfileBuilder::Add(const TraceEvent& e) {
  const std::uint32_t name = e.measured ? Text(e.name + kMeasuredSuffix) : Text(e.name);
  const std::uint32_t kind = e.measured ? Text(e.kind + kMeasuredSuffix) : Text(e.kind);
  const std::int64_t run = e.hasRun ? e.run : -1;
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
    if (!(e.ts >= b.ts)) {
      m_problems.Skipped(b.line, kEndBeforeBegin);
      return;
    }
    m_events.push_back({b.ts, e.ts - b.ts, e.tid, b.run, b.name, b.kind, b.line});
    return;
  }
  m_events.push_back({e.ts, e.dur, e.tid, run, name, kind, e.line});
}

std::uint32_t ProfileBuilder::ChildNode(Profile& profile, std::uint32_t parent, const Timed& e) {
  const std::uint64_t key = (static_cast<std::uint64_t>(parent) << 32) | e.name;
  const auto [it, added] =
      m_children.try_emplace(key, static_cast<std::uint32_t>(profile.nodes.size()));
  if (!added) return it->second;
  PathNode node;
  node.name = e.name;
  node.kind = e.kind;
  node.parent = parent;
  node.depth = profile.nodes[parent].depth + 1;
  node.nextSibling = profile.nodes[parent].firstChild;
  profile.nodes[parent].firstChild = it->second;
  profile.maxDepth = std::max(profile.maxDepth, node.depth);
  profile.nodes.push_back(node);
  return it->second;
}

// An open event on the stack of its thread.
struct ProfileBuilder::Frame {
  const Timed* event;
  double end;
  double covered;    // time the callees cover, each instant once
  double coveredTo;  // the callees cover nothing after this
  std::uint32_t node;
};

// Per thread, by start (the longer first on a tie, then in file order): an event inside the
// open one is its callee.
void ProfileBuilder::Nest(Profile& profile) {
  std::vector<bool> kindSeen(m_texts.size(), false);
  std::vector<Frame> stack;
  auto close = [&] {
    const Frame& f = stack.back();
    const Timed& e = *f.event;
    const double self = std::max(0.0, e.dur - f.covered);
    AddTo(profile.nodes[f.node].totals, e.dur, self, e.run, e.tid);
    AddTo(profile.kinds[e.kind], e.dur, self, e.run, e.tid);
    if (!kindSeen[e.kind]) {
      kindSeen[e.kind] = true;
      profile.kindOrder.push_back(e.kind);
    }
    profile.all += self;
    stack.pop_back();
  };
  for (std::size_t i = 0; i < m_events.size(); ++i) {
    const Timed& e = m_events[i];
    if (i == 0 || e.tid != m_events[i - 1].tid) {
      while (!stack.empty()) close();
      ++profile.threads;
    }
    while (!stack.empty() && stack.back().end <= e.ts) close();
    const double end = e.ts + e.dur;
    if (!stack.empty() && end > stack.back().end + kNestingSlack) {
      m_problems.Renested(e.line, kOverlap);
      while (!stack.empty() && end > stack.back().end + kNestingSlack) close();
    }
    std::uint32_t parent = 0;
    if (!stack.empty()) {
      Frame& f = stack.back();
      parent = f.node;
      const double from = std::max(e.ts, f.coveredTo);
      const double to = std::min(end, f.end);
      if (to > from) f.covered += to - from;
      f.coveredTo = std::max(f.coveredTo, to);
    }
    const std::uint32_t node = ChildNode(profile, parent, e);
    stack.push_back({&e, end, 0.0, e.ts, node});
  }
  while (!stack.empty()) close();
  profile.events = static_cast<long long>(m_events.size());
}

Profile ProfileBuilder::Build() {
  for (const auto& [tid, open] : m_begun)
    for (const Begun& b : open) m_problems.Skipped(b.line, kBeginWithoutEnd);
  m_begun.clear();
  std::sort(m_events.begin(), m_events.end(), [](const Timed& a, const Timed& b) {
    return std::tie(a.tid, a.ts, b.dur, a.line) < std::tie(b.tid, b.ts, a.dur, b.line);
  });
  Profile profile;
  profile.kinds.resize(m_texts.size());
  profile.nodes.emplace_back();
  Nest(profile);
  profile.texts = std::move(m_texts);
  m_texts.clear();
  m_textIds.clear();
  m_events.clear();
  m_children.clear();
  return profile;
}

}  // namespace OrvoTool
