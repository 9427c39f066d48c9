// The trace-events reader and call tree of `orvo profile` (tools/orvo/json_reader.h and
// profile_model.h): strings as JSON means them (surrogate pairs, lone surrogates, bad UTF-8),
// every class of unusable event counted with its line, files cut short, broken, empty or not
// events at all, depth without recursion, and the library's own escaping read back exactly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoUtilities.m/src/OrvoStreamInternal.h"
#include "json_reader.h"
#include "profile_model.h"

namespace {

using OrvoTool::ProblemLog;
using OrvoTool::Profile;
using OrvoTool::ProfileBuilder;
using OrvoTool::TextSourceOf;
using OrvoTool::TraceEvent;
using OrvoTool::TraceEventReader;
using End = TraceEventReader::End;

// The bytes the reader puts in place of each unusable escape or byte, as the cases below expect:
// one per bad unit, so an encoded surrogate of three bytes gives three.
const std::string kFFFD = "\xEF\xBF\xBD";

// Everything one reading yields: the events in file order, how the reading ended, the line it
// ended on, and the problems it logged.
struct Read {
  std::vector<TraceEvent> events;
  // Stays NotYet only until ReadAll copies in the reader's own ending.
  End end = End::NotYet;
  std::size_t endLine = 0;
  ProblemLog problems;
};

// Reads the text through TextSourceOf. The chunk value goes to the source, and tests pass small
// ones so that escapes, multibyte characters and events straddle reads. The default, 1 << 16, is
// 65536.
Read ReadAll(const std::string& text, std::size_t chunk = 1 << 16) {
  Read r;
  TraceEventReader reader(TextSourceOf(text, chunk), &r.problems);
  // Next fills e and returns false once no more events come. Each event is copied into the vector,
  // so e is reused. Ending and EndLine are asked for only after that.
  for (TraceEvent e; reader.Next(e);) r.events.push_back(e);
  r.end = reader.Ending();
  r.endLine = reader.EndLine();
  return r;
}

// The same reading, but each event goes to a ProfileBuilder that shares the caller's log, so
// problems found by the reader and by the builder land in one ProblemLog.
Profile Build(const std::string& text, ProblemLog& problems) {
  TraceEventReader reader(TextSourceOf(text), &problems);
  ProfileBuilder builder(problems);
  for (TraceEvent e; reader.Next(e);) builder.Add(e);
  return builder.Build();
}

// Builds one complete ("X") event as JSON text. The name goes in between quotes as given, so
// callers pass it escaped as it must stand in the file. std::to_string writes doubles with six
// decimals, e.g. 0.5 as 0.500000.
std::string Event(const std::string& name, double ts, double dur, int tid = 1) {
  return "{\"name\":\"" + name + "\",\"cat\":\"K\",\"ph\":\"X\",\"ts\":" + std::to_string(ts) +
         ",\"dur\":" + std::to_string(dur) + ",\"pid\":1,\"tid\":" + std::to_string(tid) + "}";
}

// --- Strings ------------------------------------------------------------------------------------

TEST(ProfileReader, StringsAreDecodedToValidUtf8) {
  struct Case {
    const char* json;  // the name as it stands in the file
    std::string name;  // what the reader gives
  };
  // Each json value is the name inside one event, and name is the UTF-8 the reader must return. A
  // high surrogate followed by anything but a low one gives one replacement, and the next unit is
  // read afresh, as the case with two highs shows.
  const Case cases[] = {
      {R"(plain)", "plain"},
      {R"(q\"b\\s\/\b\f\n\r\t)", "q\"b\\s/\b\f\n\r\t"},
      {R"(\u00e9\u6587)", "\xC3\xA9\xE6\x96\x87"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
      {R"(\uD83D\uDE00!)", "\xF0\x9F\x98\x80!"},
      {R"(\ud83dx)", kFFFD + "x"},       // a lone high surrogate
      {R"(\ude00)", kFFFD},              // a lone low surrogate
      {R"(\ud83d\u0041)", kFFFD + "A"},  // high, then no low one
      {R"(\ud83d\ud83d\ude00)", kFFFD + "\xF0\x9F\x98\x80"},
      {R"(a\u0000b)", std::string("a\0b", 3)},
      {"\xC3\xA9 raw", "\xC3\xA9 raw"},
      {"\xFF", kFFFD},  // bytes that are no UTF-8
      {"\xC3", kFFFD},
      {"\xE2\x82x", kFFFD + "x"},
      {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},  // an encoded surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Read r = ReadAll("[" + Event(c.json, 0, 1) + "]");
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].name, c.name);
    // No bad string makes the file unusable: the reading still ends Complete.
    EXPECT_EQ(r.end, End::Complete);
  }
}

// Any text that is valid UTF-8, escaped by the library's one escaper, reads back exactly.
TEST(ProfileReader, TheLibrarysEscapingReadsBackExactly) {
  // A fixed seed gives the same texts on every run, so a failure repeats.
  std::mt19937 random(20240613u);
  // Control characters, the characters JSON escapes or may escape, and the code points on each
  // side of the borders between UTF-8 lengths (0x7F/0x80, 0x7FF/0x800, 0xFFFF/0x10000), up to
  // 0x10FFFF.
  const std::uint32_t special[] = {0,      1,      0x1F,   '"',    '\\',   '/',     0x7F,
                                   0x80,   0x9F,   0xA0,   0x7FF,  0x800,  0x2028,  0x2029,
                                   0xD7FF, 0xE000, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x10FFFF};
  // kind is 0 one time in four, so about a quarter of the code points come from special and the
  // rest from the whole range.
  std::uniform_int_distribution<std::uint32_t> any(0, 0x10FFFF), pick(0, std::size(special) - 1),
      length(0, 12), kind(0, 3);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // From 0 to 12 code points, so empty names are tried too.
    for (std::uint32_t n = length(random); n > 0; --n) {
      std::uint32_t cp = kind(random) == 0 ? special[pick(random)] : any(random);
      // Code points 0xD800..0xDFFF have no valid UTF-8 form, so they become 'x'.
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 'x';
      // UTF-8 encoding by length. For example, 0xE9 takes the two-byte branch: 0xC0 | (0xE9 >> 6)
      // = 0xC3 and 0x80 | 0x29 = 0xA9, the bytes the string test expects for the same character.
      if (cp < 0x80) {
        text += static_cast<char>(cp);
      } else if (cp < 0x800) {
        text += static_cast<char>(0xC0 | (cp >> 6));
        text += static_cast<char>(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        text += static_cast<char>(0xE0 | (cp >> 12));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
      } else {
        text += static_cast<char>(0xF0 | (cp >> 18));
        text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (cp & 0x3F));
      }
    }
    std::string escaped;
    OrvoInternal::AppendJSONString(escaped, text);
    // Chunk sizes 1 to 7 in turn, so escapes and multibyte characters are cut between reads.
    const Read r = ReadAll("[" + Event(escaped, 0, 1) + "]", 1 + round % 7);
    ASSERT_EQ(r.events.size(), 1u) << escaped;
    ASSERT_EQ(r.events[0].name, text) << escaped;
    // The escaper's output is valid UTF-8 itself: ValidUtf8 hands it back unchanged.
    EXPECT_EQ(OrvoTool::ValidUtf8(escaped), escaped);
  }
}

// --- Unusable events, each counted
// ----------------------------------------------------------------

TEST(ProfileReader, EveryUnusableEventIsCountedWithItsLineAndReason) {
  // skipped and renested are the counts the log must show. reason only has to appear somewhere in
  // the first reason logged.
  struct Case {
    std::string event;
    long long skipped, renested;
    const char* reason;
  };
  // Runs 0..10 on tid 1. The last case overlaps it.
  const std::string good = Event("Good", 0, 10);
  // Every case but the last is skipped. 1e400 overflows a double, and a "tid" must be a whole
  // number. The last event crosses the end of Good, so it is renested instead and still counted.
  const Case cases[] = {
      {"3", 1, 0, "not an object"},
      {R"({"name":"a","ts":0,"dur":1})", 1, 0, "without a \"ph\""},
      {R"({"name":"a","ph":"X","ts":0})", 1, 0, "without \"dur\""},
      {R"({"name":"a","ph":"X","dur":1})", 1, 0, "without \"ts\""},
      {R"({"name":"a","ph":"X","ts":0,"dur":-1})", 1, 0, "\"dur\" is negative"},
      {R"({"name":"a","ph":"X","ts":0,"dur":"5"})", 1, 0, "\"dur\" is not a number"},
      {R"({"name":"a","ph":"X","ts":1e300,"dur":1})", 1, 0, "\"ts\" is not finite"},
      {R"({"name":"a","ph":"X","ts":1e400,"dur":1})", 1, 0, "\"ts\" is not finite"},
      {R"({"name":"a","ph":"X","ts":0,"dur":1e400})", 1, 0, "\"dur\" is not finite"},
      {R"({"name":"a","ph":"X","ts":0,"dur":1,"tid":1e300})", 1, 0, "\"tid\" is not an integer"},
      {R"({"name":"a","ph":"X","ts":0,"dur":1,"tid":1.5})", 1, 0, "\"tid\" is not an integer"},
      {R"({"name":"a","ph":"X","ts":0,"dur":1,"args":{"run":1e300}})", 1, 0, "\"run\" is not"},
      {R"({"name":"a","ph":"E","ts":5,"tid":1})", 1, 0, "\"E\" event without a \"B\""},
      {R"({"name":"a","ph":"B","ts":5,"tid":1})", 1, 0, "\"B\" event without its \"E\""},
      {R"({"name":"a","ph":"B","ts":5,"tid":3}, {"ph":"E","ts":4,"tid":3})", 1, 0,
       "earlier than its \"B\""},
      // Starts inside Good (0..10) and ends after it.
      {Event("Over", 5, 10), 0, 1, "ends after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // The offending event on line 3, after a good one and a metadata event (never counted).
    const std::string text = "[\n" + good + ",\n" + c.event + ",\n" +
                             R"({"name":"thread_name","ph":"M","tid":1,"args":{"name":"x"}})" +
                             "\n]\n";
    ProblemLog problems;
    const Profile p = Build(text, problems);
    EXPECT_EQ(problems.SkippedCount(), c.skipped);
    EXPECT_EQ(problems.RenestedCount(), c.renested);
    EXPECT_EQ(problems.FirstLine(), 3u);
    EXPECT_NE(problems.FirstReason().find(c.reason), std::string::npos) << problems.FirstReason();
    // Good counts, and so does a renested event. Skipped ones and the metadata event never do.
    EXPECT_EQ(p.events, 1 + c.renested);
    // Even with overflowing values in the file, the total stays finite.
    EXPECT_TRUE(std::isfinite(p.all));
  }
}

// An "E" event carries no name: it closes the latest open "B" on its tid, and the pair becomes one
// complete event spanning both times.
TEST(ProfileReader, BeginEndPairsCountAsCompleteEvents) {
  const std::string text = R"([
{"name":"Outer","cat":"O","ph":"B","ts":0,"tid":1},
{"name":"Inner","cat":"I","ph":"B","ts":2,"tid":1},
{"ph":"E","ts":5,"tid":1},
{"ph":"E","ts":10,"tid":1}
])";
  ProblemLog problems;
  const Profile p = Build(text, problems);
  EXPECT_FALSE(problems.Any());
  ASSERT_EQ(p.events, 2);
  // p.all adds the self times of all events: Outer's 7 plus Inner's 3 gives 10.
  EXPECT_EQ(p.all, 10.0);
  // Node 0 is the root above the outermost calls; Children gives node indices.
  const std::vector<std::uint32_t> roots = p.Children(0);
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(p.texts[p.nodes[roots[0]].name], "Outer");
  // Outer 0..10 less Inner 2..5 leaves 10 - 3 = 7.
  EXPECT_EQ(p.nodes[roots[0]].totals.self, 7.0);
  const std::vector<std::uint32_t> inner = p.Children(roots[0]);
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(p.nodes[inner[0]].totals.total, 3.0);
}

// Callees that overlap one another cover their caller's time once.
TEST(ProfileReader, SelfTimeCountsOverlappingCalleesOnce) {
  // Root runs 0..100, A 10..40 and B 20..50.
  const std::string text = "[" + Event("Root", 0, 100) + "," + Event("A", 10, 30) + "," +
                           Event("B", 20, 30) + "]";  // B starts inside A, ends after it
  ProblemLog problems;
  const Profile p = Build(text, problems);
  // B ends after A, so it cannot nest inside A; it is counted once as renested.
  EXPECT_EQ(problems.RenestedCount(), 1);
  const std::uint32_t root = p.Children(0).at(0);
  EXPECT_EQ(p.nodes[root].totals.self, 60.0);  // 100 less 10..50
  // A and B each ran 20..40: it is in both their self times.
  EXPECT_EQ(p.all, 60.0 + 30.0 + 30.0);
}

// Own time against a model on a grid of whole microseconds: the run's cells that no nested run
// covers. Nested runs overlap one another and reach past the run's end.
TEST(ProfileReader, OwnTimeIsTheTimeNoNestedRunCovers) {
  std::mt19937 random(20261213);
  for (int trial = 0; trial < 500; ++trial) {
    // start is in 0..49 and duration in 0..199; 0 gives an empty run.
    const int start = static_cast<int>(random() % 50), duration = static_cast<int>(random() % 200);
    std::vector<std::pair<int, int>> nested(random() % 6);
    for (auto& [from, to] : nested) {
      // Each nested run starts inside the run or at its end and lasts 0..79 microseconds, so it
      // may pass the end.
      from = start + static_cast<int>(random() % (duration + 1));
      to = from + static_cast<int>(random() % 80);
    }
    // Sorted by start, the order in which the nested runs are passed to OwnTime.
    std::sort(nested.begin(), nested.end());
    OrvoTool::OwnTime own(start, duration);
    // One cell per microsecond of the run.
    std::vector<bool> covered(static_cast<std::size_t>(duration), false);
    for (const auto& [from, to] : nested) {
      own.Nested(from, to);
      // Cells at or past start + duration lie outside the run and stay unmarked.
      for (int t = from; t < std::min(to, start + duration); ++t)
        covered[static_cast<std::size_t>(t - start)] = true;
    }
    const auto free = std::count(covered.begin(), covered.end(), false);
    // For example, with start 0, duration 10 and nested runs 2..5 and 4..8, cells 2..7 are
    // covered, 6 of them, so own time is 4.
    EXPECT_EQ(own.Value(), static_cast<double>(free)) << "trial " << trial;
  }
}

// Threads are named as "thread_name" metadata names them, wherever it stands in the file; the
// timeline's lanes come in order of their first events, each run at its depth on its lane.
TEST(ProfileReader, ThreadNamesAndTheTimelinesLanes) {
  // Names stand both before and after the events: tid 3 first, tid 9 last. The names for tid 1e300
  // and tid 4 (whose name is not a string) are dropped without a logged problem.
  const std::string text = R"([
{"name":"thread_name","ph":"M","tid":3,"args":{"name":"worker 1"}},
{"name":"thread_name","ph":"M","tid":1e300,"args":{"name":"no thread"}},
{"name":"thread_name","ph":"M","tid":4,"args":{"name":7}},
{"name":"A","cat":"K","ph":"X","ts":50,"dur":100,"tid":3},
{"name":"B","cat":"K","ph":"X","ts":60,"dur":20,"tid":3},
{"name":"C","cat":"K","ph":"X","ts":10,"dur":400,"tid":9},
{"name":"D","cat":"K","ph":"X","ts":20,"dur":5,"tid":4},
{"name":"thread_name","ph":"M","tid":9,"args":{"name":"thread 0"}}
])";
  ProblemLog problems;
  TraceEventReader reader(TextSourceOf(text), &problems);
  // true keeps the timed runs for the timeline.
  ProfileBuilder builder(problems, true);
  for (TraceEvent e; reader.Next(e);) builder.Add(e);
  // The thread names come from the reader after the whole file is read, so the late name for tid 9
  // is there.
  const Profile p = builder.Build(reader.ThreadNames());
  EXPECT_FALSE(problems.Any());
  const std::map<std::int64_t, std::string> names = {{3, "worker 1"}, {9, "thread 0"}};
  EXPECT_EQ(p.threadNames, names);
  EXPECT_EQ(p.ThreadName(9), "thread 0");
  // A tid without a name is shown as "tid " and its number.
  EXPECT_EQ(p.ThreadName(4), "tid 4");
  // Lanes follow the time of each thread's first event, not file order: C at 10 (tid 9), D at 20
  // (tid 4), A at 50 (tid 3).
  ASSERT_EQ(p.lanes.size(), 3u);
  EXPECT_EQ(p.lanes[0].tid, 9);
  EXPECT_EQ(p.lanes[1].tid, 4);
  EXPECT_EQ(p.lanes[2].tid, 3);
  // A (50..150) holds B (60..80), so tid 3 needs two levels.
  EXPECT_EQ(p.lanes[2].levels, 2u);
  EXPECT_EQ(p.start, 10.0);
  // The earliest start is 10, from C; the latest end is 10 + 400 = 410.
  EXPECT_EQ(p.end, 410.0);
  ASSERT_EQ(p.runs.size(), 4u);
  for (const OrvoTool::TimedRun& r : p.runs) {
    const std::string& name = p.texts[r.name];
    EXPECT_EQ(r.lane, name == "C" ? 0u : name == "D" ? 1u : 2u) << name;
    // Depths start at 1; only B runs inside another run.
    EXPECT_EQ(r.depth, name == "B" ? 2u : 1u) << name;
    // A's self time is 100 less B's 20; the others have nothing nested.
    EXPECT_EQ(r.self, name == "A" ? 80.0 : r.dur) << name;
  }
  // Without a timeline the runs are not kept.
  ProblemLog again;
  // Build makes its builder without the second argument.
  EXPECT_TRUE(Build(text, again).runs.empty());
}

// --- Files --------------------------------------------------------------------------------------

TEST(ProfileReader, FilesCutBrokenEmptyOrNotEvents) {
  const std::string two = "[\n" + Event("A", 0, 1) + ",\n" + Event("B", 2, 1) + "\n]\n";
  struct Case {
    std::string text;
    End end;
    std::size_t events;
    long long skipped;
  };
  // substr drops the last 10 bytes, so the text ends inside B. The "traceEvents" case finds the
  // events under that key after another key holding nested values. A missing colon, or two events
  // without a comma, breaks the file after A and counts one skipped. Whitespace alone is Empty;
  // other text that is not events is NotEvents.
  const Case cases[] = {
      {two, End::Complete, 2, 0},
      {"{\"other\":[1,{\"x\":2}],\"traceEvents\":" + two + "}", End::Complete, 2, 0},
      {two.substr(0, two.size() - 10), End::CutShort, 1, 0},    // inside the second event
      {"[\n" + Event("A", 0, 1) + ",\n", End::CutShort, 1, 0},  // the writer not finished
      {"[\n" + Event("A", 0, 1) + ",\n{\"name\" 5}\n]", End::Broken, 1, 1},
      {"[\n" + Event("A", 0, 1) + " " + Event("B", 0, 1) + "]", End::Broken, 1, 1},
      {"", End::Empty, 0, 0},
      {" \n\t\r\n", End::Empty, 0, 0},
      {"[]", End::Complete, 0, 0},
      {"[", End::CutShort, 0, 0},
      {"not json", End::NotEvents, 0, 0},
      {"{\"a\":1}", End::NotEvents, 0, 0},
      {"3", End::NotEvents, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Read r = ReadAll(c.text);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.events.size(), c.events);
    EXPECT_EQ(r.problems.SkippedCount(), c.skipped);
  }
}

// The same text read in chunks of any size gives the same events.
TEST(ProfileReader, ChunksOfAnySizeReadAlike) {
  // 40 events whose names hold an escaped two-byte character and an escaped surrogate pair, spread
  // over tids 0, 1 and 2.
  std::string text = "[\n";
  for (int i = 0; i < 40; ++i)
    text +=
        (i ? "," : "") + Event("n\\u00e9\\ud83d\\ude00" + std::to_string(i), i, 0.5, i % 3) + "\n";
  text += "]\n";
  const Read whole = ReadAll(text);
  ASSERT_EQ(whole.events.size(), 40u);
  // Sizes 1, 2, 3 and 5 cut through the six- and twelve-byte escapes; 64 cuts events apart.
  for (std::size_t chunk : {1, 2, 3, 5, 64}) {
    const Read r = ReadAll(text, chunk);
    ASSERT_EQ(r.events.size(), whole.events.size()) << chunk;
    for (std::size_t i = 0; i < r.events.size(); ++i) {
      EXPECT_EQ(r.events[i].name, whole.events[i].name);
      // Line numbers must not depend on where the chunks end.
      EXPECT_EQ(r.events[i].line, whole.events[i].line);
      EXPECT_EQ(r.events[i].tid, whole.events[i].tid);
    }
  }
}

// --- Depth --------------------------------------------------------------------------------------

constexpr int kDeep = 100000;

TEST(ProfileReader, DeepJSONValuesAreSkippedWithoutRecursion) {
  // 100000 opening brackets, then as many closing ones: one valid value nested 100000 deep.
  const std::string args = std::string(kDeep, '[') + std::string(kDeep, ']');
  const std::string text =
      R"([{"name":"a","ph":"X","ts":0,"dur":1,"args":{"deep":)" + args + R"(,"run":4}}])";
  const Read r = ReadAll(text);
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_TRUE(r.events[0].hasRun);
  EXPECT_EQ(r.events[0].run, 4);
}

// Every event covers 0..1000 on tid 1. With equal bounds, each nests inside the one before, which
// makes a chain kDeep deep.
TEST(ProfileReader, A100000DeepNestingOfEvents) {
  std::string text = "[\n";
  for (int i = 0; i < kDeep; ++i) text += (i ? "," : "") + Event("Solve", 0, 1000) + "\n";
  text += "]\n";
  ProblemLog problems;
  const Profile p = Build(text, problems);
  EXPECT_FALSE(problems.Any());
  EXPECT_EQ(p.events, kDeep);
  EXPECT_EQ(p.maxDepth, static_cast<std::uint32_t>(kDeep));
  // One node per depth, plus the root.
  EXPECT_EQ(p.nodes.size(), static_cast<std::size_t>(kDeep) + 1);
  // Only the innermost event has self time, 1000; every other one is covered entirely by its
  // callee.
  EXPECT_EQ(p.all, 1000.0);
}

// One event larger than the bound ends the reading instead of filling memory.
TEST(ProfileReader, AnEventTooLargeToHold) {
  // An event whose name string opens and never closes.
  const std::string head = R"([{"name":")";
  std::size_t at = 0;
  // The source fills every request in full and never signals an end: after head it gives 'x'
  // forever. at counts the bytes handed out.
  TraceEventReader reader([&](char* buffer, std::size_t size) -> long long {
    for (std::size_t i = 0; i < size; ++i, ++at) buffer[i] = at < head.size() ? head[at] : 'x';
    return static_cast<long long>(size);
  });
  TraceEvent e;
  // Next gives up instead of reading forever.
  EXPECT_FALSE(reader.Next(e));
  EXPECT_EQ(reader.Ending(), End::TooLarge);
  // The reader must stop within kMaxEventBytes plus 131072 bytes, slack for what it requested
  // before the bound was passed.
  EXPECT_LE(at, OrvoTool::kMaxEventBytes + (std::size_t{1} << 17));
}

}  // namespace
