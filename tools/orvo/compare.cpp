// orvo compare: validates a replayed run against its reference, section by section.
//
// Sections are matched by part, run index and name. Options lines and body lines are cut into
// words at blanks and punctuation; words that read as numbers on both sides are compared with
// |a - b| <= abs + rel * max(|a|, |b|), everything else (punctuation and blanks included) must
// be equal byte for byte.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OrvoJSONStream.h"
#include "OrvoOptionCatalog.h"
#include "OrvoTool.h"

namespace OrvoTool {
namespace {

constexpr char kCommand[] = "compare";
// --json is a flag; --rel and --abs each need a value.
constexpr OptionSpec kOptions[] = {{"--rel", true}, {"--abs", true}, {"--json", false}};
constexpr char kHelp[] =
    "usage: orvo compare A B [--rel R] [--abs E] [--json]\n"
    "\n"
    "Compares two record files section by section: sections are matched by part, run index and\n"
    "name; in options and body lines, numbers are equal when |a - b| <= E + R * max(|a|, |b|),\n"
    "all other text must be equal exactly. The header's name and version must match; differences\n"
    "of the version line and of the environment section are shown as notes only.\n"
    "\n"
    "  --rel R  relative tolerance (default 1e-9)\n"
    "  --abs E  absolute tolerance (default 1e-12)\n"
    "  --json   write a JSON document instead of text\n"
    "\n"
    "Exit status: 0 equal within tolerance, 1 different, 2 error (unreadable or malformed file).\n";
constexpr double kDefaultRel = 1e-9;
constexpr double kDefaultAbs = 1e-12;
// Blanks, commas, brackets, '=', ':' and quotes split words. '.', '-', '+' and letters are not in
// the list, so "-1.5e-3" stays one word.
constexpr char kSeparators[] = " \t,;()[]{}=:\"'";
constexpr char kNoLine[] = "(no line)";
constexpr char kMissing[] = "(missing)";
constexpr char kPresent[] = "(present)";

struct Difference {
  std::string where;  // section ("output 0 Solution") or "header"
  int line = 0;       // body line number, from 1; 0 when field says what differs
  std::string field;  // "options", a header field; empty for a body line or a whole section
  // The two sides; absent where a side lacks the line (or the section).
  std::optional<std::string> a, b;
  bool whole = false;  // a and b are whole lines or texts, not single words
  // As Compare builds them, a section difference has exactly one side set, to "(present)".
  bool Section() const { return line == 0 && field.empty(); }
};

Difference LineDifference(const std::string& where, int line, const std::string& field,
                          std::optional<std::string> a, std::optional<std::string> b, bool whole) {
  Difference d;
  d.where = where;
  d.line = line;
  d.field = field;
  d.a = std::move(a);
  d.b = std::move(b);
  d.whole = whole;
  return d;
}

struct Result {
  std::vector<Difference> differences;
  std::vector<std::string> notes;
  // compared counts section pairs found in both files, and differingSections counts those pairs
  // with at least one difference. onlyA and onlyB count unmatched sections.
  int compared = 0, onlyA = 0, onlyB = 0, differingSections = 0;
};

struct Tolerance {
  double rel = kDefaultRel;
  double abs = kDefaultAbs;
};

// A word as a number: the library's exact and fixed-size forms (a point may follow an exponent,
// "1e200."), an optional plus sign, infinities and NaN.
std::optional<double> AsNumber(const std::string& word) {
  const char* first = word.data();
  const char* last = first + word.size();
  // from_chars rejects a leading plus, so one is skipped; "+" alone is then empty and not a
  // number.
  if (first != last && *first == '+') ++first;
  if (first == last) return std::nullopt;
  double value = 0.0;
  const auto result = std::from_chars(first, last, value);
  // Out-of-range words such as "1e999" do not count as numbers, so they must match byte for byte.
  if (result.ec == std::errc::result_out_of_range) return std::nullopt;
  if (result.ec != std::errc()) return std::nullopt;
  const char* end = result.ptr;
  // A single trailing '.' is accepted only after an exponent. "1e200." reads as 1e200, while
  // "1.5." stops before the second point and is no number.
  if (end + 1 == last && *end == '.' &&
      std::string(first, end).find_first_of("eE") != std::string::npos)
    end = last;
  if (end != last) return std::nullopt;
  return value;
}

bool NumbersMatch(double a, double b, const Tolerance& tol) {
  // Two NaNs count as equal, unlike ==, and a NaN never matches a number.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // Without this, inf and -inf would pass, since |a - b| and rel * max are then both infinite.
  if (std::isinf(a) || std::isinf(b)) return a == b;
  // With the defaults, 1000 and 1000.0000005 differ by 5e-7 and the bound is 1e-12 + 1e-9 *
  // 1000.0000005, about 1e-6, so they match.
  return std::fabs(a - b) <= tol.abs + tol.rel * std::max(std::fabs(a), std::fabs(b));
}

// Alternating runs of separators and words; the separators are kept as tokens.
std::vector<std::string> Tokens(const std::string& line) {
  // "a=1.5, b" gives "a", "=", "1.5", ", ", "b"; joining the tokens rebuilds the line exactly.
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const bool separator = std::string_view(kSeparators).find(line[i]) != std::string_view::npos;
    std::size_t j = i;
    while (j < line.size() &&
           (std::string_view(kSeparators).find(line[j]) != std::string_view::npos) == separator)
      ++j;
    tokens.push_back(line.substr(i, j - i));
    i = j;
  }
  return tokens;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Appends the differences of two lines; true when they match.
bool CompareLine(const std::string& where, int line, const std::string& field, const std::string& a,
                 const std::string& b, const Tolerance& tol, Result& result) {
  // Identical lines return before any tokenising.
  if (a == b) return true;
  const std::vector<std::string> ta = Tokens(a), tb = Tokens(b);
  // The shapes agree when the token counts are equal and every unequal pair reads as numbers on
  // both sides. Separators never read as numbers, so they must be equal. "x 1" against "y 1"
  // therefore fails here.
  bool sameShape = ta.size() == tb.size();
  for (std::size_t i = 0; sameShape && i < ta.size(); ++i)
    if (ta[i] != tb[i] && !(AsNumber(ta[i]) && AsNumber(tb[i]))) sameShape = false;
  if (!sameShape) {
    // A shape mismatch is one difference holding both whole lines.
    result.differences.push_back(LineDifference(where, line, field, a, b, true));
    return false;
  }
  bool match = true;
  for (std::size_t i = 0; i < ta.size(); ++i) {
    if (ta[i] == tb[i]) continue;
    // Both AsNumber calls succeed here because sameShape checked every unequal pair.
    if (NumbersMatch(*AsNumber(ta[i]), *AsNumber(tb[i]), tol)) continue;
    // Each pair of numbers outside tolerance is its own difference, so one line can add several.
    result.differences.push_back(LineDifference(where, line, field, ta[i], tb[i], false));
    match = false;
  }
  return match;
}

std::vector<std::string> Lines(const OrvoString& body) {
  std::vector<std::string> lines;
  std::string text = body.str();
  if (text.empty()) return lines;
  // "a\nb\n" gives two lines. "a\n\n" gives "a" and "", because only one final line end is
  // dropped.
  if (text.back() == '\n') text.pop_back();  // one final line end is not an extra line
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    // Blank lines stay as empty strings, so line numbers follow the body.
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string SectionName(const OrvoStorage::Section& s) {
  return std::string(PartName(s.part)) + " " + std::to_string(s.index) + " " + s.name.str();
}

// When a file holds several sections with the same key, this always returns the first of them.
const OrvoStorage::Section* Find(const OrvoStorage& storage, const OrvoStorage::Section& key) {
  for (const OrvoStorage::Section* s = storage.GetFirstSection(); s; s = s->next)
    if (s->part == key.part && s->index == key.index && s->name == key.name) return s;
  return nullptr;
}

void CompareSection(const OrvoStorage::Section& a, const OrvoStorage::Section& b,
                    const Tolerance& tol, Result& result) {
  const std::string where = SectionName(a);
  bool match = CompareLine(where, 0, "options", a.options.str(), b.options.str(), tol, result);
  const std::vector<std::string> la = Lines(a.body), lb = Lines(b.body);
  for (std::size_t i = 0; i < std::max(la.size(), lb.size()); ++i) {
    const int line = static_cast<int>(i + 1);
    if (i >= la.size() || i >= lb.size()) {
      result.differences.push_back(LineDifference(
          where, line, "", i < la.size() ? std::optional<std::string>(la[i]) : std::nullopt,
          i < lb.size() ? std::optional<std::string>(lb[i]) : std::nullopt, true));
      match = false;
      continue;
    }
    // CompareLine is called before "&& match" so every line's differences are recorded after a
    // first mismatch; the order keeps an earlier failure without cutting the call short.
    match = CompareLine(where, line, "", la[i], lb[i], tol, result) && match;
  }
  // Counted once per matched pair, equal or not.
  ++result.compared;
  if (!match) ++result.differingSections;
}

std::string HeaderVersionLine(const OrvoRecordFileReader& r) {
  // This text is compared only to produce a note.
  if (!r.HasVersionLine()) return "(none)";
  std::string text = r.GetVersionTag().str();
  if (r.HasLevel())
    text += " level " + std::to_string(r.GetLevel() >> 16) + " hf" +
            std::to_string(r.GetLevel() & 0xFFFFu);
  return text;
}

void CompareHeaders(const OrvoRecordFileReader& a, const OrvoRecordFileReader& b, Result& result) {
  // A missing header reads as "(missing)", so two files without headers do not differ by name. The
  // difference then leaves that side absent.
  const std::string nameA = a.HasHeader() ? a.GetName().str() : kMissing;
  const std::string nameB = b.HasHeader() ? b.GetName().str() : kMissing;
  if (nameA != nameB)
    result.differences.push_back(LineDifference(
        "header", 0, "name", a.HasHeader() ? std::optional<std::string>(nameA) : std::nullopt,
        b.HasHeader() ? std::optional<std::string>(nameB) : std::nullopt, true));
  // The version is compared only when both files have a header.
  if (a.HasHeader() && b.HasHeader() && a.GetVersion() != b.GetVersion())
    result.differences.push_back(LineDifference("header", 0, "version",
                                                std::to_string(a.GetVersion()),
                                                std::to_string(b.GetVersion()), false));
  // Differences in the version line become notes, which never count as differences.
  if (HeaderVersionLine(a) != HeaderVersionLine(b))
    result.notes.push_back("version line: A " + HeaderVersionLine(a) + ", B " +
                           HeaderVersionLine(b));

  // The environment: every key whose value differs or that only one side sets.
  auto valueOf = [](const OrvoRecordFileReader& r,
                    const OrvoString& key) -> std::optional<std::string> {
    // The first entry with the key wins. An absent key gives nullopt, which differs from an empty
    // value.
    for (int i = 0; i < r.GetEnvironmentCount(); ++i)
      if (r.GetEnvironmentEntry(i).key == key)
        return std::string(r.GetEnvironmentEntry(i).value.str());
    return std::nullopt;
  };
  auto noteKey = [&](const OrvoString& key) {
    const auto va = valueOf(a, key), vb = valueOf(b, key);
    // Equal values, or a key absent on both sides, add nothing.
    if (va == vb) return;
    // Values of secret keys are not shown; that they differ is enough.
    const bool secret = OrvoOptionCatalog::IsSecretKey(key);
    result.notes.push_back(std::string("environment ") + key.str() + ": A " +
                           (va ? (secret ? OrvoOptionCatalog::GetSecretMask() : *va) : kMissing) +
                           ", B " +
                           (vb ? (secret ? OrvoOptionCatalog::GetSecretMask() : *vb) : kMissing));
  };
  for (int i = 0; i < a.GetEnvironmentCount(); ++i) noteKey(a.GetEnvironmentEntry(i).key);
  // B's loop skips keys A sets, because A's loop already handled them.
  for (int i = 0; i < b.GetEnvironmentCount(); ++i)
    if (!valueOf(a, b.GetEnvironmentEntry(i).key)) noteKey(b.GetEnvironmentEntry(i).key);
}

Result Compare(const OrvoRecordFileReader& ra, const OrvoStorage& a, const OrvoRecordFileReader& rb,
               const OrvoStorage& b, const Tolerance& tol) {
  Result result;
  CompareHeaders(ra, rb, result);
  // A's sections come first, in A's order; sections found only in B are added last.
  for (const OrvoStorage::Section* s = a.GetFirstSection(); s; s = s->next) {
    if (const OrvoStorage::Section* t = Find(b, *s)) {
      CompareSection(*s, *t, tol, result);
    } else {
      // An unmatched section is a single difference with "(present)" on its side; its lines are
      // not listed.
      result.differences.push_back(
          LineDifference(SectionName(*s), 0, "", kPresent, std::nullopt, false));
      ++result.onlyA;
    }
  }
  for (const OrvoStorage::Section* t = b.GetFirstSection(); t; t = t->next) {
    if (Find(a, *t)) continue;
    result.differences.push_back(
        LineDifference(SectionName(*t), 0, "", std::nullopt, kPresent, false));
    ++result.onlyB;
  }
  return result;
}

std::string NumberText(double x) {
  return OrvoString(x, 6).str();
}

// "1 section", "2 sections".
std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string SummaryText(const Result& r) {
  // Gives, for example, "3 sections compared, 1 differ, 0 only in A, 1 only in B; 2 differences".
  return Count(static_cast<std::size_t>(r.compared), "section", "sections") + " compared, " +
         std::to_string(r.differingSections) + " differ, " + std::to_string(r.onlyA) +
         " only in A, " + std::to_string(r.onlyB) + " only in B; " +
         Count(r.differences.size(), "difference", "differences");
}

// One side of a difference as the text report shows it.
std::string Shown(const std::optional<std::string>& side, bool whole, const char* absent) {
  // absent stands in for a side that has nothing.
  if (!side) return absent;
  return whole ? Quoted(*side) : *side;
}

void WriteText(const std::string& fileA, const std::string& fileB, const Tolerance& tol,
               const Result& r) {
  OrvoStream& out = Out();
  out << "A: " << fileA.c_str() << orvendl;
  out << "B: " << fileB.c_str() << orvendl;
  for (const std::string& note : r.notes) out << "note: " << note.c_str() << orvendl;
  for (const Difference& d : r.differences) {
    std::string line = d.where;
    // A missing body line reads "(no line)", a missing header field or section "(missing)".
    const char* absent = d.line > 0 ? kNoLine : kMissing;
    if (d.Section()) {
      // Only the side holding "(present)" decides the wording.
      line += d.a ? ": only in A" : ": only in B";
    } else {
      // Field differences show the field in place of a line number, e.g. "header version: A 3, B
      // 4". Whole lines are quoted, single words are not.
      line += " " + (d.line > 0 ? "line " + std::to_string(d.line) : d.field) + ": A " +
              Shown(d.a, d.whole, absent) + ", B " + Shown(d.b, d.whole, absent);
    }
    out << line.c_str() << orvendl;
  }
  out << SummaryText(r).c_str() << orvendl;
  // The verdict follows the differences only, so files with notes alone still read as equal.
  out << (r.differences.empty() ? "equal within tolerance" : "files differ") << " (rel "
      << NumberText(tol.rel).c_str() << ", abs " << NumberText(tol.abs).c_str() << ")" << orvendl;
}

void WriteSide(OrvoJSONStream& json, const char* name, const std::optional<std::string>& side) {
  if (side)
    json.Write<OrvoString>(name, side->c_str());
  else
    json.WriteNull(name);
}

// Typed JSON: numbers and booleans unquoted, a side that is missing is null, texts raw.
void WriteJSON(const std::string& fileA, const std::string& fileB, const Tolerance& tol,
               const Result& r) {
  OrvoJSONStream json(Out(), OrvoJSONStream::LayoutClean);
  json.WriteObjectStart("", false);
  json.Write<OrvoString>("a", fileA.c_str());
  json.Write<OrvoString>("b", fileB.c_str());
  json.WriteNumber("rel", tol.rel);
  json.WriteNumber("abs", tol.abs);
  json.WriteBool("equal", r.differences.empty());
  json.WriteObjectStart("summary", true);
  json.WriteInteger("compared", r.compared);
  json.WriteInteger("differingSections", r.differingSections);
  json.WriteInteger("onlyInA", r.onlyA);
  json.WriteInteger("onlyInB", r.onlyB);
  json.WriteInteger("differences", static_cast<long long>(r.differences.size()));
  json.WriteObjectEnd();
  json.WriteArrayStart("notes");
  for (const std::string& note : r.notes) json.Write<OrvoString>("", note.c_str());
  json.WriteArrayEnd();
  json.WriteArrayStart("differences");
  for (const Difference& d : r.differences) {
    json.WriteObjectStart("", true);
    json.Write<OrvoString>("section", d.where.c_str());
    // line is null for field and section differences.
    if (d.line > 0)
      json.WriteInteger("line", d.line);
    else
      json.WriteNull("line");
    if (d.field.empty())
      json.WriteNull("field");
    else
      json.Write<OrvoString>("field", d.field.c_str());
    // The header name is a "line" because it is stored whole; the header version is a "word".
    json.Write<const char*>("kind", d.Section() ? "section" : d.whole ? "line" : "word");
    if (d.Section()) {
      // Section differences carry two booleans in place of the "(present)" text.
      json.WriteBool("inA", d.a.has_value());
      json.WriteBool("inB", d.b.has_value());
    } else {
      WriteSide(json, "a", d.a);
      WriteSide(json, "b", d.b);
    }
    json.WriteObjectEnd();
  }
  json.WriteArrayEnd();
  json.WriteObjectEnd();
}

bool ReadTolerance(const ParsedArgs& parsed, const char* name, double& value) {
  // An absent option keeps the default already in value.
  if (!parsed.Has(name)) return true;
  const std::string text = parsed.Get(name);
  // Negative and non-finite values are rejected. Zero is allowed: with rel 0 and abs 0, numbers
  // must be exactly equal.
  if (ParseDouble(text, value) && value >= 0.0) return true;
  PrintError(kCommand, std::string("option ") + name + " needs a number >= 0, not '" + text + "'");
  return false;
}

}  // namespace

int RunCompare(std::span<char* const> args) {
  ParsedArgs parsed;
  // maxPositional 2 makes a third file an error; fewer than two is checked next.
  if (const auto done = ParseCommand(kCommand, args, kOptions, 2, kHelp, parsed)) return *done;
  if (parsed.positional.size() < 2) {
    PrintError(kCommand, "needs two files A and B (see orvo compare --help)");
    return kExitError;
  }
  Tolerance tol;
  // --rel is read first, so only its error shows when both options are bad.
  if (!ReadTolerance(parsed, "--rel", tol.rel) || !ReadTolerance(parsed, "--abs", tol.abs))
    return kExitError;

  OrvoRecordFileReader readerA, readerB;
  OrvoStorage a, b;
  // A is read first; if A fails, B is never read.
  if (!ReadRecord(kCommand, parsed.positional[0], readerA, a) ||
      !ReadRecord(kCommand, parsed.positional[1], readerB, b))
    return kExitError;

  const Result result = Compare(readerA, a, readerB, b, tol);
  if (parsed.Has("--json"))
    WriteJSON(parsed.positional[0], parsed.positional[1], tol, result);
  else
    WriteText(parsed.positional[0], parsed.positional[1], tol, result);
  Out().Flush();
  // Any difference gives 1, notes excluded; every earlier failure has already returned 2.
  return result.differences.empty() ? kExitOk : kExitDiffer;
}

}  // namespace OrvoTool
