// The picture of `orvo profile --svg`: two views of one events file, one above the other.
// - The timeline: one lane per thread (in order of its first event, named as the file names
//   it), each event a box at its start and as wide as its duration, nested events below their
//   callers, under a time axis with ticks in ms or µs from the first event.
// - The flame chart: the call paths merged over threads and time, one box per path, widths
//   proportional to total time, callees below their callers.
// Every box's tooltip holds its numbers. The output is well-formed XML in valid UTF-8; its size
// is bounded by the lanes, levels and widths drawn (in a large file, events too narrow to see
// are counted, not drawn), so any events file gives a picture a browser opens.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"
#include "profile_model.h"
#include "profile_report.h"

namespace OrvoTool {
namespace {

constexpr double kChartWidth = 1200.0;
constexpr double kMargin = 10.0;
constexpr double kRowHeight = 18.0;
constexpr double kCharWidth = 7.0;  // of the 12 px label font, roughly
constexpr double kMinLabelWidth = 24.0;
// The timeline: lane names left of the boxes, the axis above them.
constexpr double kLaneLabelWidth = 110.0;
constexpr std::size_t kLaneLabelChars = 15;  // fits kLaneLabelWidth at 11 px
constexpr double kLaneGap = 6.0;
constexpr double kAxisHeight = 26.0;
constexpr double kTargetTicks = 8.0;    // about this many labelled ticks across the axis
constexpr double kEndLabelRoom = 30.0;  // a tick this near the right edge ends its label there
// Up to this many events every one is drawn (the picture of a file shows all its events, however
// short); beyond it narrower events than kMinRunWidth px, which cannot be seen, are left out, so
// that the file stays a picture.
constexpr std::size_t kDrawAllRuns = 10000;
constexpr double kMinRunWidth = 0.2;
// Lanes and levels drawn; more are counted in the caption (a picture, not a dump).
constexpr std::size_t kMaxLanes = 64;
constexpr std::uint32_t kMaxLaneLevels = 24;
// The flame chart draws this many levels; deeper paths are left out (and said to be).
constexpr std::uint32_t kMaxChartLevels = 128;

// Text for XML: markup characters as entities; characters XML 1.0 has no place for (most
// control characters, U+FFFE, U+FFFF) as a blank or U+FFFD. The text is valid UTF-8.
std::string Xml(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (byte < 0x20 && c != '\t' && c != '\n') {
      out += ' ';
    } else if (byte == 0xEF && i + 2 < text.size() && text[i + 1] == '\xBF' &&
               (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      out += "\xEF\xBF\xBD";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// A warm colour that stays with a kind from chart to chart.
std::string Colour(const std::string& kind) {
  std::uint32_t h = 2166136261u;
  for (const char c : kind) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  const int red = 205 + static_cast<int>(h % 50);
  const int green = 80 + static_cast<int>((h >> 8) % 130);
  const int blue = 40 + static_cast<int>((h >> 16) % 50);
  return "rgb(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) +
         ")";
}

// The time axis: a tick every step microseconds from the first event, labelled in ms when the
// events span a millisecond or more and in µs below.
struct Axis {
  double x0 = 0.0, width = 0.0;  // where time 0 and the span are drawn
  double scale = 0.0;            // pixels per microsecond
  double step = 0.0;             // microseconds between ticks
  bool ms = false;
  int decimals = 0;

  Axis(double x, double w, double span) : x0(x), width(w) {
    if (!(span > 0.0)) return;
    scale = width / span;
    const double raw = span / kTargetTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    step = magnitude * 10.0;
    for (const double m : {1.0, 2.0, 5.0})
      if (m * magnitude >= raw) {
        step = m * magnitude;
        break;
      }
    ms = span >= 1000.0;
    const double shown = ms ? step / 1000.0 : step;
    decimals = std::max(0, -static_cast<int>(std::floor(std::log10(shown) + 1e-9)));
  }
  std::string Label(double microseconds) const {
    return Fixed(ms ? microseconds / 1000.0 : microseconds, decimals) + (ms ? " ms" : " \xC2\xB5s");
  }
};

void WriteAxis(std::ostream& out, const Axis& axis, double top, double bottom, double span) {
  out << "<g class=\"axis\" font-size=\"10\" fill=\"#333\">\n"
      << "<line x1=\"" << Fixed(axis.x0, 2) << "\" y1=\"" << Fixed(top + kAxisHeight - 4, 2)
      << "\" x2=\"" << Fixed(axis.x0 + axis.width, 2) << "\" y2=\""
      << Fixed(top + kAxisHeight - 4, 2) << "\" stroke=\"#333\"/>\n";
  const long long ticks = axis.step > 0.0 ? static_cast<long long>(span / axis.step + 1e-9) : 0;
  for (long long i = 0; i <= ticks; ++i) {
    const double t = static_cast<double>(i) * axis.step;
    const double x = axis.x0 + t * axis.scale;
    out << "<line x1=\"" << Fixed(x, 2) << "\" y1=\"" << Fixed(top + kAxisHeight - 8, 2)
        << "\" x2=\"" << Fixed(x, 2) << "\" y2=\"" << Fixed(bottom, 2)
        << "\" stroke=\"#ccc\" stroke-width=\"0.5\"/>"
        << "<text class=\"tick\" x=\"" << Fixed(x, 2) << "\" y=\""
        << Fixed(top + kAxisHeight - 10, 2) << "\" text-anchor=\""
        << (x > axis.x0 + axis.width - kEndLabelRoom ? "end" : "middle") << "\">"
        << Xml(axis.Label(t)) << "</text>\n";
  }
  out << "</g>\n";
}

// A box with its tooltip and, when it fits, its name.
void WriteLabelledBox(std::ostream& out, const char* cls, const std::string& title, double x,
                      double y, double width, const std::string& kind, const std::string& name) {
  out << "<g class=\"" << cls << "\"><title>" << Xml(title) << "</title><rect x=\"" << Fixed(x, 2)
      << "\" y=\"" << Fixed(y, 2) << "\" width=\"" << Fixed(width, 2) << "\" height=\""
      << Fixed(kRowHeight - 1, 2) << "\" fill=\"" << Colour(kind) << "\"/>";
  if (width >= kMinLabelWidth) {
    const std::size_t fits = static_cast<std::size_t>((width - 6) / kCharWidth);
    const std::string text = CharCount(name) <= fits ? name : fits > 2 ? Shown(name, fits) : "";
    if (!text.empty())
      out << "<text x=\"" << Fixed(x + 3, 2) << "\" y=\"" << Fixed(y + kRowHeight - 5, 2) << "\">"
          << Xml(text) << "</text>";
  }
  out << "</g>\n";
}

// What the timeline leaves out, for the caption.
struct LeftOut {
  long long narrow = 0, deep = 0, lanes = 0;
};

double LaneHeight(const Lane& lane) {
  return std::min(lane.levels, kMaxLaneLevels) * kRowHeight;
}

// The lanes from top, the axis above them; the height they take.
double WriteTimeline(std::ostream& out, const Profile& p, double top, LeftOut& left) {
  const std::size_t lanes = std::min(p.lanes.size(), kMaxLanes);
  std::vector<double> laneTop(lanes);
  double y = top + kAxisHeight;
  for (std::size_t i = 0; i < lanes; ++i) {
    laneTop[i] = y;
    y += LaneHeight(p.lanes[i]) + kLaneGap;
  }
  const double span = p.end - p.start;
  const Axis axis(kMargin + kLaneLabelWidth, kChartWidth - 2 * kMargin - kLaneLabelWidth, span);
  out << "<g class=\"timeline\">\n";
  for (std::size_t i = 0; i < lanes; ++i)
    out << "<g class=\"lane\"><rect x=\"" << Fixed(kMargin, 2) << "\" y=\"" << Fixed(laneTop[i], 2)
        << "\" width=\"" << Fixed(kChartWidth - 2 * kMargin, 2) << "\" height=\""
        << Fixed(LaneHeight(p.lanes[i]), 2) << "\" fill=\"#eeeeee\"/><text x=\""
        << Fixed(kMargin + 3, 2) << "\" y=\"" << Fixed(laneTop[i] + kRowHeight - 5, 2)
        << "\" font-size=\"11\">" << Xml(Shown(p.ThreadName(p.lanes[i].tid), kLaneLabelChars))
        << "</text></g>\n";
  WriteAxis(out, axis, top, y - kLaneGap, span);
  for (const TimedRun& r : p.runs) {
    if (r.lane >= lanes) {
      ++left.lanes;
      continue;
    }
    if (r.depth > kMaxLaneLevels) {
      ++left.deep;
      continue;
    }
    const double width = r.dur * axis.scale;
    if (p.runs.size() > kDrawAllRuns && width < kMinRunWidth) {
      ++left.narrow;
      continue;
    }
    const std::string& name = p.texts[r.name];
    const std::string title = Shown(name) + "\n" + Shown(p.ThreadName(p.lanes[r.lane].tid)) +
                              ", from " + Milliseconds(r.ts - p.start) + " ms for " +
                              Milliseconds(r.dur) + " ms, own time " + Milliseconds(r.self) +
                              " ms" + (r.run >= 0 ? ", run " + std::to_string(r.run) : "");
    WriteLabelledBox(out, "run", title, axis.x0 + (r.ts - p.start) * axis.scale,
                     laneTop[r.lane] + (r.depth - 1) * kRowHeight, width, p.texts[r.kind], name);
  }
  out << "</g>\n";
  return y - top;
}

void WriteBox(std::ostream& out, const Profile& p, std::uint32_t node,
              const std::vector<std::uint32_t>& path, double x, double top, double scale) {
  const PathNode& n = p.nodes[node];
  const Totals& t = n.totals;
  const std::string title = PathLabel(p, path) + "\ncalls " + std::to_string(t.calls) + ", total " +
                            Milliseconds(t.total) + " ms, self " + Milliseconds(t.self) + " ms (" +
                            Share(t.self, p.all) + " of all), slowest " + Slowest(p, t);
  WriteLabelledBox(out, "box", title, x, top + (n.depth - 1) * kRowHeight, t.total * scale,
                   p.texts[n.kind], p.texts[n.name]);
}

void WriteFlameChart(std::ostream& out, const Profile& p, double top) {
  const double scale = p.all > 0.0 ? (kChartWidth - 2 * kMargin) / p.all : 0.0;
  // x of each pending box: a parent hands its children consecutive places from its own x, and
  // the roots stand side by side.
  std::vector<double> x(p.nodes.size(), kMargin);
  double next = kMargin;
  for (const std::uint32_t root : p.Children(0)) {
    x[root] = next;
    next += p.nodes[root].totals.total * scale;
  }
  WalkPaths(p, kMaxChartLevels, [&](std::uint32_t node, const std::vector<std::uint32_t>& path) {
    WriteBox(out, p, node, path, x[node], top, scale);
    double next = x[node];
    for (const std::uint32_t child : p.Children(node)) {
      x[child] = next;
      next += p.nodes[child].totals.total * scale;
    }
  });
}

std::string Count(long long n, const char* what) {
  return std::to_string(n) + (n == 1 ? " event " : " events ") + what;
}

std::string TimelineCaption(const Profile& p, const LeftOut& left) {
  std::string text = "Timeline: " + std::to_string(p.lanes.size()) +
                     (p.lanes.size() == 1 ? " thread" : " threads") +
                     ", each event at its time, nested events below their callers";
  if (left.narrow) text += "; " + Count(left.narrow, "too short to see");
  if (left.deep)
    text += "; " + Count(left.deep, "nested deeper than ") + std::to_string(kMaxLaneLevels);
  if (left.lanes)
    text += "; " + Count(left.lanes, "on threads after the first ") + std::to_string(kMaxLanes);
  return text + (left.narrow + left.deep + left.lanes ? " (not drawn)" : "");
}

}  // namespace

bool WriteSvg(const std::string& fileName, const std::string& source, const Profile& p) {
  // The timeline goes to a buffer first: the flame chart's place depends on its height.
  std::ostringstream timeline;
  timeline.imbue(std::locale::classic());
  LeftOut left;
  constexpr double kTimelineTop = 64.0;
  const double timelineHeight = WriteTimeline(timeline, p, kTimelineTop, left);
  const double flameTop = kTimelineTop + timelineHeight + 34.0;
  const std::uint32_t levels = std::min(p.maxDepth, kMaxChartLevels);
  const double height = flameTop + levels * kRowHeight + 20.0;
  std::ofstream out(fileName, std::ios::binary);
  out.imbue(std::locale::classic());
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Fixed(kChartWidth, 0)
      << "\" height=\"" << Fixed(height, 0) << "\" viewBox=\"0 0 " << Fixed(kChartWidth, 0) << " "
      << Fixed(height, 0) << "\" font-family=\"Verdana, sans-serif\" font-size=\"12\">\n"
      << "<style>.box rect,.run rect{stroke:white;stroke-width:0.5}"
      << " .box:hover rect,.run:hover rect{stroke:black} text{fill:black;pointer-events:none}"
      << "</style>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#f8f8f8\"/>\n"
      << "<text x=\"10\" y=\"20\" font-size=\"15\">Profile of " << Xml(ValidUtf8(source))
      << "</text>\n"
      << "<text x=\"10\" y=\"34\" font-size=\"11\" fill=\"#555\">" << p.events << " events, "
      << Milliseconds(p.all) << " ms in all; hover a box for its numbers</text>\n"
      << "<text class=\"heading\" x=\"10\" y=\"54\" font-size=\"13\">"
      << Xml(TimelineCaption(p, left)) << "</text>\n"
      << timeline.str() << "<text class=\"heading\" x=\"10\" y=\"" << Fixed(flameTop - 10, 2)
      << "\" font-size=\"13\">Flame chart: call paths merged over threads and time, widths are"
      << " total time, callees below their callers"
      << (p.maxDepth > kMaxChartLevels
              ? "; levels below " + std::to_string(kMaxChartLevels) + " are not drawn"
              : std::string())
      << "</text>\n";
  WriteFlameChart(out, p, flameTop);
  out << "</svg>\n";
  return static_cast<bool>(out.flush());
}

}  // namespace OrvoTool
