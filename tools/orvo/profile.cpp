// orvo profile: reads a trace-events file (the library's OrvoTraceEventsFile, or any file of
// timed events in the Trace Event Format) and tells where the time went: per kind and per call
// path the calls, total and self time, share and slowest run; --svg draws a timeline and a flame
// chart (profile_svg.cpp).
//
// The reading (json_reader.h) and the call tree (profile_model.h) are linear and iterative;
// this file writes the reports, whose size is linear in the call paths too: a deep path is
// shown by its first and last names.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "OrvoJSONStream.h"
#include "OrvoTool.h"
#include "json_reader.h"
#include "profile_model.h"
#include "profile_report.h"

namespace OrvoTool {
namespace {

// Names the command both for argument parsing and as the prefix of every error printed.
constexpr char kCommand[] = "profile";
// --svg is the only option marked true, and it is the one whose value is read with Get.
constexpr OptionSpec kOptions[] = {
    {"--json", false}, {"--svg", true}, {"--strict", false}, {"--help", false}};
constexpr char kHelp[] =
    "usage: orvo profile FILE [--json] [--svg OUT.svg] [--strict]\n"
    "\n"
    "Reads a trace-events file, as OrvoTraceEventsFile=FILE makes the library write one (a JSON\n"
    "array of complete events, \"ph\":\"X\"; \"B\"/\"E\" pairs are read too), and prints per\n"
    "operator kind and per call path the calls, the total time, the self time (less the\n"
    "callees), the share of all time and the slowest run. Events nest per thread by their\n"
    "times. A file cut short by a crash is read up to its last complete event; an empty file\n"
    "has no events.\n"
    "\n"
    "Events that cannot be used (no or a negative duration, a time or number out of range, an\n"
    "\"E\" without its \"B\", ...) are skipped, and events that overlap the one they start in are\n"
    "nested further out; both are counted in one line on standard error, with the first\n"
    "offending line of the file and why.\n"
    "\n"
    "  --json         the same report as JSON; each call path has an id, its parent's id and\n"
    "                 depth, and the names from the root while there are at most 32\n"
    "  --svg OUT.svg  also write a picture of two views: a timeline (one lane per thread,\n"
    "                 one box per event at its time, a time axis) and a flame chart (one box\n"
    "                 per call path, widths proportional to total time); hover a box for its\n"
    "                 numbers\n"
    "  --strict       skipped or re-nested events are an error (status 2, no report)\n"
    "\n"
    "The file also opens in timeline viewers that read the Trace Event Format.\n";

// A call path deeper than this is labelled by its first and last names.
constexpr std::uint32_t kLabelHead = 2, kLabelTail = 3;
// JSON gives the names of a path from the root up to this depth; deeper paths by their parent.
constexpr std::uint32_t kJsonPathNames = 32;

}  // namespace

// --- Text helpers --------------------------------------------------------------------------

// Characters of valid UTF-8 text (bytes that do not continue a character).
std::size_t CharCount(std::string_view text) {
  // Counts every byte that is not a continuation byte (10xxxxxx): "é" is the two bytes C3 A9 and
  // counts as 1. Column widths are measured this way, so multibyte names pad correctly.
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

namespace {

// The first count characters of valid UTF-8 text, cut on a character boundary.
std::string_view FirstChars(std::string_view text, std::size_t count) {
  // Stops at the lead byte of character number count, counted from 0, so the prefix holds exactly
  // count characters. For "aéb" and count 2, it breaks at 'b' (byte 3) and returns "aé". A shorter
  // text is returned whole.
  std::size_t i = 0;
  for (std::size_t n = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == count) break;
  return text.substr(0, i);
}

}  // namespace

// At most max characters; a longer text keeps max - 1 and ends with an ellipsis.
std::string Shown(std::string_view text, std::size_t max) {
  // The ellipsis U+2026 is three bytes but one character, so "abcdef" with max 4 becomes "abc…",
  // four characters. With max 0 only the ellipsis is left, still one character.
  if (CharCount(text) <= max) return std::string(text);
  return std::string(FirstChars(text, max > 0 ? max - 1 : 0)) + "\xE2\x80\xA6";
}

namespace {

// A text already at or over the width comes back unchanged, so an overlong cell widens its row
// instead of being cut.
std::string PadRight(const std::string& text, std::size_t width) {
  const std::size_t n = CharCount(text);
  return n >= width ? text : text + std::string(width - n, ' ');
}

std::string PadLeft(const std::string& text, std::size_t width) {
  const std::size_t n = CharCount(text);
  return n >= width ? text : std::string(width - n, ' ') + text;
}

}  // namespace

// Decimal text with a fixed number of decimals; a value that is not finite has none to show.
std::string Fixed(double value, int decimals) {
  // JSON has no NaN or infinity, so these print as null in both reports. The classic locale keeps
  // '.' as the decimal point whatever the global locale is.
  if (!std::isfinite(value)) return "null";
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(decimals);
  out << value;
  return out.str();
}

// 1500 microseconds give "1.500".
std::string Milliseconds(double microseconds) {
  return Fixed(microseconds / 1000.0, 3);
}

// 250 of 1000 gives "25.0%". A total of 0 gives "0.0%" instead of a division by zero.
std::string Share(double part, double all) {
  return Fixed(all > 0.0 ? 100.0 * part / all : 0.0, 1) + "%";
}

// The thread as the events file names it: "(run 3, thread 0)", "(worker 1)", "(tid 7)".
std::string Slowest(const Profile& p, const Totals& t) {
  // Gives "12.000 (run 3, " followed by the thread name. The run part appears only when the
  // slowest event has a run.
  std::string text = Milliseconds(t.slowest) + " (";
  if (t.slowestHasRun) text += "run " + std::to_string(t.slowestRun) + ", ";
  return text + Shown(p.ThreadName(t.slowestThread)) + ")";
}

// --- Call paths ------------------------------------------------------------------------------

// "A > B > C", or for a deep path its first and last names around the count left out.
std::string PathLabel(const Profile& p, const std::vector<std::uint32_t>& path) {
  auto name = [&](std::uint32_t node) { return Shown(p.texts[p.nodes[node].name]); };
  std::string label;
  const std::size_t n = path.size();
  // Cuts only above 2 + 3 + 1 = 6 names, so the marker always hides at least two. A path of 10
  // reads "A > B > (5 more) > H > I > J".
  const bool cut = n > kLabelHead + kLabelTail + 1;
  for (std::size_t i = 0; i < n; ++i) {
    if (cut && i == kLabelHead) {
      label += " > (" + std::to_string(n - kLabelHead - kLabelTail) + " more)";
      // Set one before the first of the last kLabelTail names, because the loop's ++i follows.
      i = n - kLabelTail - 1;
      continue;
    }
    if (!label.empty()) label += " > ";
    label += name(path[i]);
  }
  return label;
}

namespace {

// --- Text ----------------------------------------------------------------------------------

void WriteRow(OrvoStream& out, const Profile& p, const std::string& label, std::size_t width,
              const Totals& t) {
  // Column widths are label width + 2, then 8, 12, 12 and 8 characters. WriteHead uses the same
  // widths so the headings line up. The share is self time over all top-level time.
  out << (PadRight(label, width + 2) + PadLeft(std::to_string(t.calls), 8) +
          PadLeft(Milliseconds(t.total), 12) + PadLeft(Milliseconds(t.self), 12) +
          PadLeft(Share(t.self, p.all), 8) + "  " + Slowest(p, t))
             .c_str()
      << orvendl;
}

void WriteHead(OrvoStream& out, const char* head, std::size_t width) {
  out << (PadRight(head, width + 2) + PadLeft("calls", 8) + PadLeft("total ms", 12) +
          PadLeft("self ms", 12) + PadLeft("self %", 8) + "  slowest ms")
             .c_str()
      << orvendl;
}

// Most self time comes first. Ties fall back to the kind's text, so equal kinds always print in
// the same order.
std::vector<std::uint32_t> KindsByTime(const Profile& p) {
  std::vector<std::uint32_t> kinds = p.kindOrder;
  std::sort(kinds.begin(), kinds.end(), [&p](std::uint32_t a, std::uint32_t b) {
    if (p.kinds[a].self != p.kinds[b].self) return p.kinds[a].self > p.kinds[b].self;
    return p.texts[a] < p.texts[b];
  });
  return kinds;
}

// A kind with empty text prints as "-" so the column is never blank.
std::string KindLabel(const Profile& p, std::uint32_t kind) {
  return p.texts[kind].empty() ? "-" : Shown(p.texts[kind]);
}

// How the reader reached the end of the file. problems must point at the log before WriteJSON
// runs, since WriteJSON dereferences it.
struct Reading {
  std::string file;
  TraceEventReader::End end = TraceEventReader::End::NotYet;
  std::size_t endLine = 0;
  const ProblemLog* problems = nullptr;
};

// Appended to the "events:" line. Endings not listed add nothing.
std::string ReadingNote(const Reading& r) {
  switch (r.end) {
    case TraceEventReader::End::CutShort:
      return "; the file is cut short: read up to its last complete event";
    case TraceEventReader::End::Broken:
      return "; the file stops being JSON at line " + std::to_string(r.endLine) +
             ": read up to there";
    case TraceEventReader::End::Empty:
      return " (no events: the file is empty)";
    default:
      return std::string();
  }
}

// The three heading lines are always written; the tables only when there are events. The starting
// widths 4 and 9 are the lengths of "kind" and "call path".
void WriteText(OrvoStream& out, const Reading& r, const Profile& p) {
  out << "orvo profile: " << r.file.c_str() << orvendl;
  out << "events:      " << p.events << " on " << p.threads
      << (p.threads == 1 ? " thread" : " threads") << ReadingNote(r).c_str() << orvendl;
  out << "time in all: " << Milliseconds(p.all).c_str()
      << " ms (the top-level events on all threads; self time adds up to it)" << orvendl;
  if (p.events == 0) return;
  std::size_t width = 4;
  for (const std::uint32_t kind : p.kindOrder)
    width = std::max(width, CharCount(KindLabel(p, kind)));
  out << orvendl;
  WriteHead(out, "kind", width);
  for (const std::uint32_t kind : KindsByTime(p))
    WriteRow(out, p, KindLabel(p, kind), width, p.kinds[kind]);
  // Two walks: the widest label first, then the rows, so that no label is kept.
  width = 9;
  // Each label is built once here for its width and again for its row.
  WalkPaths(p, UINT32_MAX, [&](std::uint32_t, const std::vector<std::uint32_t>& path) {
    width = std::max(width, CharCount(PathLabel(p, path)));
  });
  out << orvendl;
  WriteHead(out, "call path", width);
  WalkPaths(p, UINT32_MAX, [&](std::uint32_t node, const std::vector<std::uint32_t>& path) {
    WriteRow(out, p, PathLabel(p, path), width, p.nodes[node].totals);
  });
}

// --- JSON ----------------------------------------------------------------------------------

// A JSON string, escaped as the library escapes its own.
std::string Quoted(std::string_view text) {
  // Escaping is left to OrvoJSONStream, so the report escapes strings as the library's own JSON
  // does.
  const OrvoString escaped = OrvoJSONStream::Escaped(text.data(), text.size());
  return "\"" + std::string(escaped.str(), static_cast<std::size_t>(escaped.len())) + "\"";
}

// Yields fields without braces, so callers put their own id or kind first. selfShare is a fraction
// of 1 with six decimals, unlike the text report's percentage.
std::string TotalsJSON(const Profile& p, const Totals& t) {
  const double all = p.all;
  return "\"calls\": " + std::to_string(t.calls) + ", \"totalMicroseconds\": " + Fixed(t.total, 3) +
         ", \"selfMicroseconds\": " + Fixed(t.self, 3) +
         ", \"selfShare\": " + Fixed(all > 0.0 ? t.self / all : 0.0, 6) +
         ", \"slowest\": {\"microseconds\": " + Fixed(t.slowest, 3) +
         ", \"run\": " + (t.slowestHasRun ? std::to_string(t.slowestRun) : "null") +
         ", \"thread\": " + std::to_string(t.slowestThread) +
         ", \"threadName\": " + Quoted(p.ThreadName(t.slowestThread)) + "}";
}

void WriteJSON(OrvoStream& out, const Reading& r, const Profile& p) {
  const ProblemLog& log = *r.problems;
  out << "{" << orvendl;
  out << "  \"file\": " << Quoted(r.file).c_str() << "," << orvendl;
  out << "  \"events\": " << p.events << "," << orvendl;
  out << "  \"threads\": " << p.threads << "," << orvendl;
  // A file that is cut short or stops being JSON still gets a report, but with "complete": false.
  const bool complete =
      r.end == TraceEventReader::End::Complete || r.end == TraceEventReader::End::Empty;
  out << "  \"complete\": " << (complete ? "true" : "false") << "," << orvendl;
  out << "  \"skipped\": " << log.SkippedCount() << ", \"renested\": " << log.RenestedCount() << ","
      << orvendl;
  // firstProblem is written only when something was skipped or re-nested.
  if (log.Any())
    out << "  \"firstProblem\": {\"line\": " << static_cast<long long>(log.FirstLine())
        << ", \"reason\": " << Quoted(log.FirstReason()).c_str() << "}," << orvendl;
  out << "  \"totalMicroseconds\": " << Fixed(p.all, 3).c_str() << "," << orvendl;
  out << "  \"kinds\": [";
  const char* separator = "";
  for (const std::uint32_t kind : KindsByTime(p)) {
    out << separator << "\n    {\"kind\": " << Quoted(p.texts[kind]).c_str() << ", "
        << TotalsJSON(p, p.kinds[kind]).c_str() << "}";
    separator = ",";
  }
  // The closing bracket gets its own indented line only when the array has items.
  out << (p.kindOrder.empty() ? "" : "\n  ") << "]," << orvendl;
  out << "  \"paths\": [";
  separator = "";
  WalkPaths(p, UINT32_MAX, [&](std::uint32_t node, const std::vector<std::uint32_t>& path) {
    const PathNode& n = p.nodes[node];
    // A parent id of 0 is written as null. The closing bracket below likewise treats only nodes
    // past index 0 as items.
    std::string line = "{\"id\": " + std::to_string(node) +
                       ", \"parent\": " + (n.parent ? std::to_string(n.parent) : "null") +
                       ", \"depth\": " + std::to_string(n.depth) +
                       ", \"name\": " + Quoted(p.texts[n.name]) +
                       ", \"kind\": " + Quoted(p.texts[n.kind]);
    // Deep paths leave out their names, so the output stays linear in the number of paths. A
    // reader rebuilds such a path from the parent ids.
    if (n.depth <= kJsonPathNames) {
      line += ", \"path\": [";
      for (std::size_t i = 0; i < path.size(); ++i)
        line += (i ? ", " : "") + Quoted(p.texts[p.nodes[path[i]].name]);
      line += "]";
    }
    line += ", " + TotalsJSON(p, n.totals) + "}";
    out << separator << "\n    " << line.c_str();
    separator = ",";
  });
  out << (p.nodes.size() > 1 ? "\n  " : "") << "]" << orvendl;
  out << "}" << orvendl;
}

// --- Reading -------------------------------------------------------------------------------

TextSource FileSource(std::ifstream& in) {
  // Captures the stream by reference, so in must outlive the reader. Only a hard error (bad) gives
  // -1. The short last read at the end of the file sets failbit, not badbit, and returns its byte
  // count, and 0 after that.
  return [&in](char* buffer, std::size_t size) -> long long {
    in.read(buffer, static_cast<std::streamsize>(size));
    if (in.bad()) return -1;
    return static_cast<long long>(in.gcount());
  };
}

// "3 events skipped, 1 re-nested; the first at line 8: ...".
std::string ProblemLine(const ProblemLog& log) {
  // Only skipped gives "3 events skipped; ...", only re-nested gives "1 event re-nested; ...", and
  // both give "3 events skipped, 1 re-nested; ...". It is called only when the log has a problem.
  auto count = [](long long n, const char* what) {
    return std::to_string(n) + (n == 1 ? " event " : " events ") + what;
  };
  std::string line;
  if (log.SkippedCount()) line = count(log.SkippedCount(), "skipped");
  if (log.RenestedCount())
    line += (line.empty() ? count(log.RenestedCount(), "re-nested")
                          : ", " + std::to_string(log.RenestedCount()) + " re-nested");
  return line + "; the first at line " + std::to_string(log.FirstLine()) + ": " + log.FirstReason();
}

}  // namespace

// Parses the arguments, streams events one at a time from the reader into the builder, stops on
// fatal endings, builds the profile, reports problems, then writes the text or JSON report and, if
// asked, the picture.
int RunProfile(std::span<char* const> args) {
  ParsedArgs parsed;
  // A returned status, as for --help or a bad option, ends the command at once.
  if (const auto done = ParseCommand(kCommand, args, kOptions, 1, kHelp, parsed)) return *done;
  if (parsed.positional.empty()) {
    PrintError(kCommand, "a trace-events file is needed (see orvo profile --help)");
    return kExitError;
  }
  Reading reading;
  reading.file = parsed.positional[0];
  std::ifstream in(reading.file, std::ios::binary);
  if (!in) {
    PrintError(kCommand, reading.file + ": cannot read the file");
    return kExitError;
  }
  ProblemLog problems;
  reading.problems = &problems;
  TraceEventReader reader(FileSource(in), &problems);
  // Whether a picture will be drawn is passed to the builder before any event is added.
  ProfileBuilder builder(problems, parsed.Has("--svg"));
  for (TraceEvent event; reader.Next(event);) builder.Add(event);
  reading.end = reader.Ending();
  reading.endLine = reader.EndLine();
  // These three endings print an error and produce no report. A file that is cut short or broken
  // is still reported up to where reading stopped.
  if (reading.end == TraceEventReader::End::NotEvents ||
      reading.end == TraceEventReader::End::TooLarge ||
      reading.end == TraceEventReader::End::ReadError) {
    PrintError(kCommand,
               reading.file + ":" + std::to_string(reader.EndLine()) + ": " + reader.EndReason());
    return kExitError;
  }
  const Profile profile = builder.Build(reader.ThreadNames());
  // The problem line goes to standard error even without --strict. With --strict the command stops
  // before any report is written.
  if (problems.Any()) {
    PrintError(kCommand, reading.file + ": " + ProblemLine(problems));
    if (parsed.Has("--strict")) return kExitError;
  }

  if (parsed.Has("--json"))
    WriteJSON(Out(), reading, profile);
  else
    WriteText(Out(), reading, profile);
  // The picture is written after the report, so a failed SVG write still leaves the report printed
  // but returns an error status.
  if (parsed.Has("--svg")) {
    const std::string svg = parsed.Get("--svg");
    if (!WriteSvg(svg, reading.file, profile)) {
      PrintError(kCommand, svg + ": cannot write the picture");
      return kExitError;
    }
    // In JSON mode nothing is added, so standard output stays one JSON document.
    if (!parsed.Has("--json"))
      Out() << orvendl << "timeline and flame chart: " << svg.c_str() << orvendl;
  }
  Out().Flush();
  return kExitOk;
}

}  // namespace OrvoTool
