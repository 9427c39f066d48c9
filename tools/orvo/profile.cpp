// orvo profile: reads a trace-events file (the library's OrvoTraceEventsFile, or any file of
// complete events in the Trace Event Format) and tells where the time went: per kind and per
// call path the calls, total and self time, share and slowest run; --svg draws a flame chart.
//
// A file cut short (a process that crashed while writing it) is read up to its last complete
// event. Events nest per thread by their times: an event inside another on the same thread is
// its callee, and the callee's time is not the caller's self time.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "OrvoTool.h"

namespace OrvoTool {
namespace {

constexpr char kCommand[] = "profile";
constexpr OptionSpec kOptions[] = {{"--json", false}, {"--svg", true}, {"--help", false}};
constexpr char kHelp[] =
    "usage: orvo profile FILE [--json] [--svg OUT.svg]\n"
    "\n"
    "Reads a trace-events file, as OrvoTraceEventsFile=FILE makes the library write one (a JSON\n"
    "array of complete events, \"ph\":\"X\"), and prints per operator kind and per call path the\n"
    "calls, the total time, the self time (less the callees), the share of all time and the\n"
    "slowest run. Events nest per thread by their times. A file cut short by a crash is read up\n"
    "to its last complete event.\n"
    "\n"
    "  --json         the same report as JSON\n"
    "  --svg OUT.svg  also write a flame chart: one box per call path, widths proportional to\n"
    "                 time, the numbers in each box's tooltip\n"
    "\n"
    "The file also opens in timeline viewers that read the Trace Event Format.\n";

// Files larger than this are not read: a trace of that size is not a report's business.
constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{1} << 31;
// JSON nesting deeper than this is not an events file.
constexpr int kMaxDepth = 64;

// --- A small JSON reader ---------------------------------------------------------------------

struct Json {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<Json> items;        // Array elements, or Object values in file order
  std::vector<std::string> keys;  // Object keys, one per item

  const Json* Field(std::string_view key) const {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return &items[i];
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : m_text(text) {}

  // The top-level array (or the traceEvents array of an object), element by element; stops at
  // the first element that is incomplete or broken. False when the text is no events file.
  bool ReadEvents(std::vector<Json>& events, bool& complete) {
    complete = false;
    Blank();
    if (Peek() == '{') {
      // {"traceEvents": [...], ...}: find the array, read it.
      ++m_at;
      for (;;) {
        Blank();
        std::string key;
        if (!ReadString(key)) return false;
        Blank();
        if (!Eat(':')) return false;
        Blank();
        if (key == "traceEvents") break;
        Json skipped;
        if (!ReadValue(skipped, 0)) return false;
        Blank();
        if (!Eat(',')) return false;
      }
    }
    if (!Eat('[')) return false;
    Blank();
    if (Eat(']')) {
      complete = true;
      return true;
    }
    for (;;) {
      Json item;
      Blank();
      if (!ReadValue(item, 0)) return true;  // cut short: what came before stands
      events.push_back(std::move(item));
      Blank();
      if (Eat(']')) {
        complete = true;
        return true;
      }
      if (!Eat(',')) return true;
    }
  }

 private:
  char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }
  bool Eat(char c) {
    if (Peek() != c) return false;
    ++m_at;
    return true;
  }
  void Blank() {
    while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' ||
                                    m_text[m_at] == '\r' || m_text[m_at] == '\t'))
      ++m_at;
  }

  bool ReadValue(Json& value, int depth) {
    if (depth > kMaxDepth) return false;
    const char c = Peek();
    if (c == '{') return ReadObject(value, depth);
    if (c == '[') return ReadArray(value, depth);
    if (c == '"') {
      value.kind = Json::String;
      return ReadString(value.text);
    }
    if (ReadWord("true")) {
      value.kind = Json::Bool;
      value.boolean = true;
      return true;
    }
    if (ReadWord("false")) {
      value.kind = Json::Bool;
      return true;
    }
    if (ReadWord("null")) return true;
    return ReadNumber(value);
  }

  bool ReadWord(std::string_view word) {
    if (m_text.substr(m_at, word.size()) != word) return false;
    m_at += word.size();
    return true;
  }

  bool ReadNumber(Json& value) {
    const std::size_t start = m_at;
    if (Peek() == '-') ++m_at;
    while (m_at < m_text.size() &&
           std::string_view("0123456789.eE+-").find(m_text[m_at]) != std::string_view::npos)
      ++m_at;
    if (m_at == start || m_at >= m_text.size()) return false;  // nothing, or cut short
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_at;
    const auto [end, error] = std::from_chars(first, last, value.number);
    if (error != std::errc() || end != last || !std::isfinite(value.number)) return false;
    value.kind = Json::Number;
    return true;
  }

  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool ReadString(std::string& out) {
    if (!Eat('"')) return false;
    out.clear();
    while (m_at < m_text.size()) {
      const char c = m_text[m_at++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (m_at >= m_text.size()) return false;
      const char e = m_text[m_at++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (m_at + 4 > m_text.size()) return false;
          std::uint32_t code = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = m_text[m_at++];
            code <<= 4;
            if (h >= '0' && h <= '9')
              code |= static_cast<std::uint32_t>(h - '0');
            else if (h >= 'a' && h <= 'f')
              code |= static_cast<std::uint32_t>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
              code |= static_cast<std::uint32_t>(h - 'A' + 10);
            else
              return false;
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          out += e;  // \" \\ \/
      }
    }
    return false;
  }

  bool ReadArray(Json& value, int depth) {
    value.kind = Json::Array;
    ++m_at;
    Blank();
    if (Eat(']')) return true;
    for (;;) {
      Json item;
      Blank();
      if (!ReadValue(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
      Blank();
      if (Eat(']')) return true;
      if (!Eat(',')) return false;
    }
  }

  bool ReadObject(Json& value, int depth) {
    value.kind = Json::Object;
    ++m_at;
    Blank();
    if (Eat('}')) return true;
    for (;;) {
      std::string key;
      Json item;
      Blank();
      if (!ReadString(key)) return false;
      Blank();
      if (!Eat(':')) return false;
      Blank();
      if (!ReadValue(item, depth + 1)) return false;
      value.keys.push_back(std::move(key));
      value.items.push_back(std::move(item));
      Blank();
      if (Eat('}')) return true;
      if (!Eat(',')) return false;
    }
  }

  std::string_view m_text;
  std::size_t m_at = 0;
};

// --- Events and their call tree ------------------------------------------------------------------

struct Event {
  std::string name, kind;
  double ts = 0.0, dur = 0.0;
  long long tid = 0;
  std::optional<long long> run;  // the run number, for operator runs
};

std::string Text(const Json* value) {
  if (!value) return std::string();
  if (value->kind == Json::String) return value->text;
  if (value->kind == Json::Number) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value->number;
    return out.str();
  }
  return std::string();
}

// Complete events only; a measured interval is told apart from its operator's run by its name.
std::vector<Event> CompleteEvents(const std::vector<Json>& items) {
  std::vector<Event> events;
  for (const Json& item : items) {
    if (item.kind != Json::Object) continue;
    const Json* ph = item.Field("ph");
    const Json* ts = item.Field("ts");
    const Json* dur = item.Field("dur");
    if (!ph || ph->text != "X" || !ts || ts->kind != Json::Number || !dur ||
        dur->kind != Json::Number || dur->number < 0)
      continue;
    Event e;
    e.name = Text(item.Field("name"));
    e.kind = Text(item.Field("cat"));
    e.ts = ts->number;
    e.dur = dur->number;
    if (const Json* tid = item.Field("tid"); tid && tid->kind == Json::Number)
      e.tid = static_cast<long long>(tid->number);
    if (const Json* args = item.Field("args"); args && args->kind == Json::Object) {
      if (const Json* run = args->Field("run"); run && run->kind == Json::Number)
        e.run = static_cast<long long>(run->number);
      if (const Json* measured = args->Field("measured"); measured && measured->boolean) {
        e.name += " (measured)";
        e.kind += " (measured)";
      }
    }
    events.push_back(std::move(e));
  }
  return events;
}

// What one kind or one call path adds up to.
struct Totals {
  long long calls = 0;
  double total = 0.0, self = 0.0;
  double slowest = -1.0;
  std::optional<long long> slowestRun;
  long long slowestThread = 0;

  void Add(const Event& e, double self) {
    ++calls;
    total += e.dur;
    this->self += self;
    if (e.dur > slowest) {
      slowest = e.dur;
      slowestRun = e.run;
      slowestThread = e.tid;
    }
  }
};

// One call path: the names from the root down. Children are kept by name.
struct PathNode {
  std::string name, kind;
  Totals totals;
  std::map<std::string, std::unique_ptr<PathNode>> children;

  PathNode& Child(const Event& e) {
    std::unique_ptr<PathNode>& child = children[e.name];
    if (!child) {
      child = std::make_unique<PathNode>();
      child->name = e.name;
      child->kind = e.kind;
    }
    return *child;
  }
};

struct Profile {
  std::size_t events = 0, threads = 0;
  bool complete = false;
  double all = 0.0;  // the sum of every self time: the time the roots cover
  std::map<std::string, Totals> kinds;
  PathNode root;
};

// Per thread, by start time (the longer first on a tie): an event inside the open one is its
// callee. Self time is the duration less the callees' durations.
void Build(std::vector<Event> events, Profile& profile) {
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.tid != b.tid) return a.tid < b.tid;
    return a.ts != b.ts ? a.ts < b.ts : a.dur > b.dur;
  });
  struct Open {
    const Event* event;
    PathNode* node;
    double callees;
  };
  std::vector<Open> stack;
  auto close = [&profile](const Open& open) {
    const double self = std::max(0.0, open.event->dur - open.callees);
    open.node->totals.Add(*open.event, self);
    profile.kinds[open.event->kind].Add(*open.event, self);
    profile.all += self;
  };
  long long thread = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    if (i == 0 || e.tid != thread) {
      while (!stack.empty()) close(stack.back()), stack.pop_back();
      thread = e.tid;
      ++profile.threads;
    }
    while (!stack.empty() && stack.back().event->ts + stack.back().event->dur <= e.ts)
      close(stack.back()), stack.pop_back();
    PathNode& parent = stack.empty() ? profile.root : *stack.back().node;
    if (!stack.empty()) stack.back().callees += e.dur;
    stack.push_back({&e, &parent.Child(e), 0.0});
  }
  while (!stack.empty()) close(stack.back()), stack.pop_back();
  profile.events = events.size();
}

// Children by total time, the longest first; names break ties.
std::vector<const PathNode*> Ordered(const PathNode& node) {
  std::vector<const PathNode*> children;
  for (const auto& [name, child] : node.children) children.push_back(child.get());
  std::stable_sort(children.begin(), children.end(), [](const PathNode* a, const PathNode* b) {
    return a->totals.total > b->totals.total;
  });
  return children;
}

// --- Text --------------------------------------------------------------------------------------

std::string Fixed(double value, int decimals) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(decimals);
  out << value;
  return out.str();
}

std::string Milliseconds(double microseconds) {
  return Fixed(microseconds / 1000.0, 3);
}

std::string Share(double part, double all) {
  return Fixed(all > 0.0 ? 100.0 * part / all : 0.0, 1) + "%";
}

std::string Slowest(const Totals& t) {
  std::string text = Milliseconds(t.slowest);
  text += " (";
  if (t.slowestRun) text += "run " + std::to_string(*t.slowestRun) + ", ";
  return text + "thread " + std::to_string(t.slowestThread) + ")";
}

std::string RightAlign(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

struct Row {
  std::string label;
  const Totals* totals;
};

void WriteTable(OrvoStream& out, const char* head, const std::vector<Row>& rows, double all) {
  std::size_t width = std::string_view(head).size();
  for (const Row& r : rows) width = std::max(width, r.label.size());
  out << (Pad(head, width + 2) + RightAlign("calls", 8) + RightAlign("total ms", 12) +
          RightAlign("self ms", 12) + RightAlign("self %", 8) + "  slowest ms")
             .c_str()
      << orvendl;
  for (const Row& r : rows) {
    const Totals& t = *r.totals;
    out << (Pad(r.label, width + 2) + RightAlign(std::to_string(t.calls), 8) +
            RightAlign(Milliseconds(t.total), 12) + RightAlign(Milliseconds(t.self), 12) +
            RightAlign(Share(t.self, all), 8) + "  " + Slowest(t))
               .c_str()
        << orvendl;
  }
}

void CollectPaths(const PathNode& node, const std::string& prefix, std::vector<Row>& rows) {
  for (const PathNode* child : Ordered(node)) {
    const std::string label = prefix.empty() ? child->name : prefix + " > " + child->name;
    rows.push_back({label, &child->totals});
    CollectPaths(*child, label, rows);
  }
}

std::vector<std::pair<std::string, const Totals*>> KindsByTime(const Profile& p) {
  std::vector<std::pair<std::string, const Totals*>> kinds;
  for (const auto& [name, totals] : p.kinds) kinds.emplace_back(name, &totals);
  std::stable_sort(kinds.begin(), kinds.end(),
                   [](const auto& a, const auto& b) { return a.second->self > b.second->self; });
  return kinds;
}

void WriteText(OrvoStream& out, const std::string& file, const Profile& p) {
  out << "orvo profile: " << file.c_str() << orvendl;
  out << "events:      " << static_cast<long long>(p.events) << " on "
      << static_cast<long long>(p.threads) << (p.threads == 1 ? " thread" : " threads")
      << (p.complete ? "" : "; the file is cut short: read up to its last complete event")
      << orvendl;
  out << "time in all: " << Milliseconds(p.all).c_str()
      << " ms (the top-level events on all threads; self time adds up to it)" << orvendl;
  if (p.events == 0) return;
  std::vector<Row> kinds;
  for (const auto& [name, totals] : KindsByTime(p))
    kinds.push_back({name.empty() ? "-" : name, totals});
  out << orvendl;
  WriteTable(out, "kind", kinds, p.all);
  std::vector<Row> paths;
  CollectPaths(p.root, "", paths);
  out << orvendl;
  WriteTable(out, "call path", paths, p.all);
}

// --- JSON --------------------------------------------------------------------------------------

std::string Quoted(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Number(double value) {
  return Fixed(value, 3);
}

std::string TotalsJSON(const Totals& t, double all) {
  std::string s = "\"calls\": " + std::to_string(t.calls) +
                  ", \"totalMicroseconds\": " + Number(t.total) +
                  ", \"selfMicroseconds\": " + Number(t.self) +
                  ", \"selfShare\": " + Fixed(all > 0.0 ? t.self / all : 0.0, 6) +
                  ", \"slowest\": {\"microseconds\": " + Number(t.slowest) +
                  ", \"run\": " + (t.slowestRun ? std::to_string(*t.slowestRun) : "null") +
                  ", \"thread\": " + std::to_string(t.slowestThread) + "}";
  return s;
}

void CollectPathsJSON(const PathNode& node, std::vector<std::string>& prefix, double all,
                      std::vector<std::string>& lines) {
  for (const PathNode* child : Ordered(node)) {
    prefix.push_back(Quoted(child->name));
    std::string path;
    for (const std::string& name : prefix) path += (path.empty() ? "" : ", ") + name;
    lines.push_back("{\"path\": [" + path + "], \"kind\": " + Quoted(child->kind) + ", " +
                    TotalsJSON(child->totals, all) + "}");
    CollectPathsJSON(*child, prefix, all, lines);
    prefix.pop_back();
  }
}

void WriteJSON(OrvoStream& out, const std::string& file, const Profile& p) {
  out << "{" << orvendl;
  out << "  \"file\": " << Quoted(file).c_str() << "," << orvendl;
  out << "  \"events\": " << static_cast<long long>(p.events) << "," << orvendl;
  out << "  \"threads\": " << static_cast<long long>(p.threads) << "," << orvendl;
  out << "  \"complete\": " << (p.complete ? "true" : "false") << "," << orvendl;
  out << "  \"totalMicroseconds\": " << Number(p.all).c_str() << "," << orvendl;
  out << "  \"kinds\": [";
  const auto kinds = KindsByTime(p);
  for (std::size_t i = 0; i < kinds.size(); ++i)
    out << (i ? "," : "") << "\n    {\"kind\": " << Quoted(kinds[i].first).c_str() << ", "
        << TotalsJSON(*kinds[i].second, p.all).c_str() << "}";
  out << (kinds.empty() ? "" : "\n  ") << "]," << orvendl;
  std::vector<std::string> prefix, lines;
  CollectPathsJSON(p.root, prefix, p.all, lines);
  out << "  \"paths\": [";
  for (std::size_t i = 0; i < lines.size(); ++i)
    out << (i ? "," : "") << "\n    " << lines[i].c_str();
  out << (lines.empty() ? "" : "\n  ") << "]" << orvendl;
  out << "}" << orvendl;
}

// --- The flame chart
// -------------------------------------------------------------------------------

constexpr double kChartWidth = 1200.0;
constexpr double kRowHeight = 18.0;
constexpr double kChartTop = 40.0;
constexpr double kCharWidth = 7.0;  // of the 12 px label font, roughly
constexpr double kMinLabelWidth = 24.0;

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML 1.0 has no place for most control characters.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
          out += ' ';
        else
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

struct Chart {
  double scale = 0.0;  // pixels per microsecond
  double all = 0.0;
  int depth = 0;
  std::string boxes;
};

void DrawBoxes(const PathNode& node, const std::string& path, double x, int level, Chart& chart) {
  for (const PathNode* child : Ordered(node)) {
    const Totals& t = child->totals;
    const double width = t.total * chart.scale;
    const std::string label = path.empty() ? child->name : path + " > " + child->name;
    const double y = kChartTop + level * kRowHeight;
    chart.depth = std::max(chart.depth, level + 1);
    std::string title = label + "\ncalls " + std::to_string(t.calls) + ", total " +
                        Milliseconds(t.total) + " ms, self " + Milliseconds(t.self) + " ms (" +
                        Share(t.self, chart.all) + " of all), slowest " + Slowest(t);
    chart.boxes += "<g class=\"box\"><title>" + Escaped(title) + "</title><rect x=\"" +
                   Fixed(x, 2) + "\" y=\"" + Fixed(y, 2) + "\" width=\"" + Fixed(width, 2) +
                   "\" height=\"" + Fixed(kRowHeight - 1, 2) + "\" fill=\"" + Colour(child->kind) +
                   "\"/>";
    if (width >= kMinLabelWidth) {
      const std::size_t fits = static_cast<std::size_t>((width - 6) / kCharWidth);
      std::string text = child->name;
      if (text.size() > fits) text = fits > 2 ? text.substr(0, fits - 2) + ".." : "";
      if (!text.empty())
        chart.boxes += "<text x=\"" + Fixed(x + 3, 2) + "\" y=\"" + Fixed(y + kRowHeight - 5, 2) +
                       "\">" + Escaped(text) + "</text>";
    }
    chart.boxes += "</g>\n";
    DrawBoxes(*child, label, x, level + 1, chart);
    x += width;
  }
}

bool WriteSvg(const std::string& fileName, const std::string& source, const Profile& p) {
  Chart chart;
  chart.all = p.all;
  chart.scale = p.all > 0.0 ? (kChartWidth - 20.0) / p.all : 0.0;
  DrawBoxes(p.root, "", 10.0, 0, chart);
  const double height = kChartTop + chart.depth * kRowHeight + 30.0;
  std::ofstream out(fileName, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Fixed(kChartWidth, 0)
      << "\" height=\"" << Fixed(height, 0) << "\" viewBox=\"0 0 " << Fixed(kChartWidth, 0) << " "
      << Fixed(height, 0) << "\" font-family=\"Verdana, sans-serif\" font-size=\"12\">\n"
      << "<style>.box rect{stroke:white;stroke-width:0.5} .box:hover rect{stroke:black}"
      << " text{fill:black;pointer-events:none}</style>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#f8f8f8\"/>\n"
      << "<text x=\"10\" y=\"20\" font-size=\"15\">Flame chart of " << Escaped(source)
      << "</text>\n"
      << "<text x=\"10\" y=\"34\" font-size=\"11\" fill=\"#555\">" << p.events << " events, "
      << Milliseconds(p.all) << " ms in all; widths are total time per call path, callees below"
      << " their callers; hover a box for its numbers</text>\n"
      << chart.boxes << "</svg>\n";
  return static_cast<bool>(out.flush());
}

bool ReadWhole(const std::string& fileName, std::string& text) {
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxFileBytes) return false;
  in.seekg(0);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int RunProfile(std::span<char* const> args) {
  ParsedArgs parsed;
  if (const auto done = ParseCommand(kCommand, args, kOptions, 1, kHelp, parsed)) return *done;
  if (parsed.positional.empty()) {
    PrintError(kCommand, "a trace-events file is needed (see orvo profile --help)");
    return kExitError;
  }
  const std::string file = parsed.positional[0];
  std::string text;
  if (!ReadWhole(file, text)) {
    PrintError(kCommand, file + ": cannot read the file");
    return kExitError;
  }
  std::vector<Json> items;
  Profile profile;
  if (!JsonReader(text).ReadEvents(items, profile.complete)) {
    PrintError(kCommand, file + ": not a trace-events file (a JSON array of events)");
    return kExitError;
  }
  Build(CompleteEvents(items), profile);

  if (parsed.Has("--json"))
    WriteJSON(Out(), file, profile);
  else
    WriteText(Out(), file, profile);
  if (parsed.Has("--svg")) {
    const std::string svg = parsed.Get("--svg");
    if (!WriteSvg(svg, file, profile)) {
      PrintError(kCommand, svg + ": cannot write the flame chart");
      return kExitError;
    }
    if (!parsed.Has("--json")) Out() << orvendl << "flame chart: " << svg.c_str() << orvendl;
  }
  Out().Flush();
  return kExitOk;
}

}  // namespace OrvoTool
