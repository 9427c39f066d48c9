// The record file's layout, line by line: the header, the environment section, part
// separators and sections (see OrvoRecordParserInternal.h).
#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>

#include "OrvoConstants.h"
#include "OrvoFileText.h"
#include "OrvoRecordLayoutInternal.h"
#include "OrvoRecordParserInternal.h"

namespace OrvoInternal::RecordParse {
namespace {

// --- Layout tokens (shared with the writers) ---------------------------------------------------
constexpr std::string_view kVersionLinePrefix = OrvoInternal::kRecordVersionLine;
constexpr std::string_view kLevelWord = OrvoInternal::kRecordLevel;
constexpr std::string_view kHotFixWord = OrvoInternal::kRecordHotFix;
constexpr std::string_view kEnvironmentHeader = OrvoInternal::kEnvironmentHeader;
constexpr char kEnvironmentAssign = OrvoInternal::kEnvironmentAssign;
constexpr char kEnvironmentEnd = OrvoInternal::kEnvironmentEnd;
constexpr std::string_view kSeparatorOpen = OrvoInternal::kRecordSeparatorOpen;
constexpr std::string_view kSeparatorClose = OrvoInternal::kRecordSeparatorClose;

struct PartWord {
  std::string_view word;
  Part part;
};
constexpr PartWord kPartWords[] = {{" Script ", OrvoStorage::ReplayScript},
                                   {" Input ", OrvoStorage::ReplayInput},
                                   {" Output ", OrvoStorage::ReplayOutput},
                                   {" Reference ", OrvoStorage::ReplayReference}};

// The level and the hot-fix number are the two 16-bit halves of the ORV level.
constexpr unsigned kLevelShift = 16;
constexpr std::uint32_t kHalfLevelMax = 0xFFFFu;

// How much of an offending line an error shows.
constexpr std::size_t kExcerptBytes = 40;

// --- What the parse expected, where it failed -----------------------------------------------
constexpr const char* kExpectNoZeroByte = "text without zero bytes";
constexpr const char* kExpectVersion = "'#' followed by the stream version (a decimal number)";
constexpr const char* kExpectVersionLine =
    "an empty line or the line '# ORV version <tag>[ level <n>[ hf<n>]]'";
constexpr const char* kExpectWellFormedVersionLine =
    "'# ORV version <tag>[ level <n>[ hf<n>]]' with numbers up to 65535";
constexpr const char* kExpectHeaderEnd = "an empty line after the record header";
constexpr const char* kExpectEnvironmentGap = "an empty line after '#!ENVIRONMENT'";
constexpr const char* kExpectEnvironmentEntry =
    "an environment entry 'key=value;' or the empty line that closes the section";
constexpr const char* kExpectSeparator =
    "a part separator '#!!======= <Script|Input|Output|Reference> [<run> ]======='";
constexpr const char* kExpectInputBeforeOutput =
    "the input separator of the same run before this output separator";
constexpr const char* kExpectSectionName =
    "a section name, a part separator or the end of the file";
constexpr const char* kExpectSectionGap = "an empty line after the section name";
constexpr const char* kExpectUniqueSection =
    "a section name not used before in the same part and run";

constexpr const char* kFoundEmptyLine = "an empty line";
constexpr const char* kFoundZeroByte = "a zero byte";

// --- Small parsers -------------------------------------------------------------------------

// A decimal int32 exactly as the stream writes one: optional '-', no leading zeros, no '+'.
bool ParseInt32(std::string_view text, std::int32_t& value) {
  if (text.empty() || text.size() > 11) return false;
  std::int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  char canonical[16];
  const auto written = std::to_chars(canonical, canonical + sizeof canonical, v);
  if (std::string_view(canonical, written.ptr - canonical) != text) return false;
  value = v;
  return true;
}

// An unsigned decimal up to 65535, written without leading zeros.
bool ParseHalfLevel(std::string_view text, std::uint32_t& value) {
  std::int32_t v = 0;
  if (text.empty() || text[0] == '-' || !ParseInt32(text, v)) return false;
  if (static_cast<std::uint32_t>(v) > kHalfLevelMax) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A quoted excerpt of a line for an error; bytes outside printable ASCII as \xHH.
std::string Excerpt(std::string_view line) {
  if (line.empty()) return kFoundEmptyLine;
  return OrvoInternal::QuotedExcerpt(line, kExcerptBytes);
}

// --- Lines ----------------------------------------------------------------------------------

// The lines of a text that ends with a line end, read with a look-ahead of a few lines and
// without copying. A line is given without its "\n" or "\r\n".
class LineReader {
 public:
  static constexpr int kLookahead = 4;

  explicit LineReader(std::string_view text) : m_text(text) {}

  // The line `ahead` lines after the current one (0: the current line); null past the end.
  const std::string_view* Peek(int ahead) {
    while (m_count <= ahead)
      if (!ScanNext()) return nullptr;
    return &m_ring[(m_head + ahead) % kLookahead];
  }
  void Advance() {
    if (m_count == 0 && !ScanNext()) return;
    m_head = (m_head + 1) % kLookahead;
    --m_count;
    ++m_number;
  }
  // 1-based number of the current line.
  std::size_t Number() const { return m_number; }

 private:
  bool ScanNext() {
    if (m_offset >= m_text.size()) return false;
    std::size_t end = m_text.find('\n', m_offset);
    if (end == std::string_view::npos) end = m_text.size();
    std::string_view line = m_text.substr(m_offset, end - m_offset);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    m_ring[(m_head + m_count) % kLookahead] = line;
    ++m_count;
    m_offset = end + 1;
    return true;
  }

  std::string_view m_text;
  std::size_t m_offset = 0;
  std::string_view m_ring[kLookahead];
  int m_head = 0;
  int m_count = 0;
  std::size_t m_number = 1;
};

// --- The parse ------------------------------------------------------------------------------

class RecordParser {
 public:
  RecordParser(std::string_view text, Part leadingPart, const OrvoStorage& storage)
      : m_text(text), m_lines(text), m_leadingPart(leadingPart), m_storage(storage) {
    m_outputSeparator = std::string(chLineComment) + chOutputSeparator;
    m_referenceSeparator = std::string(chLineComment) + chReferenceSeparator;
  }

  // False with error set when the text does not follow the layout.
  bool Parse(ParseResult& result, ParseError& error) {
    m_result = &result;
    m_error = &error;
    if (!CheckBytes() || !ParseHeader()) return false;
    result.headerRead = true;
    if (!ParseEnvironment()) return false;
    result.environmentRead = true;
    return ParseSections();
  }

 private:
  bool Fail(std::size_t line, const char* expected, std::string found) {
    m_error->line = line;
    m_error->expected = expected;
    m_error->found = std::move(found);
    return false;
  }
  // Fails on the line `ahead` lines after the current one, naming what stands there.
  bool FailAt(int ahead, const char* expected) {
    const std::string_view* line = m_lines.Peek(ahead);
    return Fail(m_lines.Number() + ahead, expected, line ? Excerpt(*line) : kFoundEnd);
  }

  // Zero bytes never come out of the writer (a tail of them is a cut, taken off before, as is
  // a last line without a line end).
  bool CheckBytes() {
    const std::size_t zero = m_text.find('\0');
    if (zero != std::string_view::npos)
      return Fail(LineNumberAt(m_text, zero), kExpectNoZeroByte, kFoundZeroByte);
    return true;
  }

  bool IsSeparatorLine(std::string_view line) const {
    return StartsWith(line, kSeparatorOpen) || line == m_outputSeparator ||
           line == m_referenceSeparator;
  }

  // A line that can head a section: not empty, not a separator, followed by an empty line.
  bool IsSectionStart(int ahead) {
    const std::string_view* line = m_lines.Peek(ahead);
    if (!line || line->empty() || IsSeparatorLine(*line)) return false;
    const std::string_view* next = m_lines.Peek(ahead + 1);
    return next && next->empty();
  }

  // "#name", "#version", maybe the version line, then an empty line.
  bool ParseHeader() {
    const std::string_view* first = m_lines.Peek(0);
    if (!first || !StartsWith(*first, chLineComment) || IsSeparatorLine(*first) ||
        *first == kEnvironmentHeader)
      return true;
    m_result->hasHeader = true;
    m_result->name = first->substr(std::strlen(chLineComment));
    m_lines.Advance();

    const std::string_view* versionLine = m_lines.Peek(0);
    if (!versionLine || !StartsWith(*versionLine, chLineComment) ||
        !ParseInt32(versionLine->substr(std::strlen(chLineComment)), m_result->version))
      return FailAt(0, kExpectVersion);
    m_lines.Advance();

    const std::string_view* third = m_lines.Peek(0);
    if (third && StartsWith(*third, kVersionLinePrefix)) {
      if (!ParseVersionLine(third->substr(kVersionLinePrefix.size())))
        return FailAt(0, kExpectWellFormedVersionLine);
      m_lines.Advance();
      const std::string_view* gap = m_lines.Peek(0);
      if (!gap || !gap->empty()) return FailAt(0, kExpectHeaderEnd);
    } else if (!third || !third->empty()) {
      return FailAt(0, kExpectVersionLine);
    }
    m_lines.Advance();
    return true;
  }

  // "<tag>" or "<tag> level <n>" or "<tag> level <n> hf<n>".
  bool ParseVersionLine(std::string_view rest) {
    const std::size_t levelAt = rest.find(kLevelWord);
    const std::string_view tag = rest.substr(0, levelAt);
    if (tag.empty()) return false;
    m_result->hasVersionLine = true;
    m_result->versionTag = tag;
    if (levelAt == std::string_view::npos) return true;

    const std::string_view numbers = rest.substr(levelAt + kLevelWord.size());
    const std::size_t hotFixAt = numbers.find(kHotFixWord);
    std::uint32_t level = 0;
    std::uint32_t hotFix = 0;
    if (!ParseHalfLevel(numbers.substr(0, hotFixAt), level)) return false;
    if (hotFixAt != std::string_view::npos &&
        !ParseHalfLevel(numbers.substr(hotFixAt + kHotFixWord.size()), hotFix))
      return false;
    m_result->hasLevel = true;
    m_result->level = (level << kLevelShift) | hotFix;
    return true;
  }

  // "#!ENVIRONMENT", an empty line, "key=value;" lines, an empty line.
  bool ParseEnvironment() {
    const std::string_view* first = m_lines.Peek(0);
    if (!first || *first != kEnvironmentHeader) return true;
    m_lines.Advance();
    const std::string_view* gap = m_lines.Peek(0);
    if (!gap || !gap->empty()) return FailAt(0, kExpectEnvironmentGap);
    m_lines.Advance();
    for (;;) {
      const std::string_view* line = m_lines.Peek(0);
      if (!line) return FailAt(0, kExpectEnvironmentEntry);
      if (line->empty()) break;
      const std::size_t assign = line->find(kEnvironmentAssign);
      if (assign == 0 || assign == std::string_view::npos || line->back() != kEnvironmentEnd ||
          assign == line->size() - 1)
        return FailAt(0, kExpectEnvironmentEntry);
      m_result->environment.emplace_back(line->substr(0, assign),
                                         line->substr(assign + 1, line->size() - assign - 2));
      m_lines.Advance();
    }
    m_lines.Advance();
    return true;
  }

  // A separator line: its part and run index, or false when it is malformed.
  bool ParseSeparator(std::string_view line, Part& part, std::int32_t& index) const {
    index = 0;
    if (line == m_outputSeparator) {
      part = OrvoStorage::ReplayOutput;
      return true;
    }
    if (line == m_referenceSeparator) {
      part = OrvoStorage::ReplayReference;
      return true;
    }
    std::string_view rest = line.substr(kSeparatorOpen.size());
    const PartWord* found = nullptr;
    for (const PartWord& w : kPartWords)
      if (StartsWith(rest, w.word)) found = &w;
    if (!found) return false;
    part = found->part;
    rest.remove_prefix(found->word.size());
    if (rest == kSeparatorClose) return true;
    // "<run> =======", the run never 0 (run 0 has no number).
    if (rest.size() <= kSeparatorClose.size() + 1 ||
        rest.substr(rest.size() - kSeparatorClose.size()) != kSeparatorClose ||
        rest[rest.size() - kSeparatorClose.size() - 1] != ' ')
      return false;
    return ParseInt32(rest.substr(0, rest.size() - kSeparatorClose.size() - 1), index) &&
           index != 0;
  }

  bool ParseSections() {
    // Names already in the caller's storage, then those read, by part and index.
    std::set<std::tuple<int, std::int32_t, std::string>> used;
    for (const OrvoStorage::Section* s = m_storage.GetFirstSection(); s; s = s->next)
      used.emplace(static_cast<int>(s->part), s->index, std::string(s->name.str(), s->name.len()));

    Part part = m_leadingPart;
    std::int32_t index = 0;
    for (;;) {
      const std::string_view* line = m_lines.Peek(0);
      if (!line) return true;

      if (IsSeparatorLine(*line)) {
        Part next = part;
        std::int32_t nextIndex = 0;
        if (!ParseSeparator(*line, next, nextIndex)) return FailAt(0, kExpectSeparator);
        if (next == OrvoStorage::ReplayOutput && nextIndex != 0 &&
            !(part == OrvoStorage::ReplayInput && index == nextIndex))
          return FailAt(0, kExpectInputBeforeOutput);
        part = next;
        index = nextIndex;
        m_lines.Advance();
        continue;
      }

      if (line->empty()) return FailAt(0, kExpectSectionName);
      if (!IsSectionStart(0)) return FailAt(1, kExpectSectionGap);

      StagedSection section;
      const std::size_t blank = line->find(' ');
      section.name = line->substr(0, blank);
      if (blank != std::string_view::npos) section.options = line->substr(blank + 1);
      section.part = part;
      section.index = index;
      if (!used.emplace(static_cast<int>(part), index, std::string(section.name)).second)
        return FailAt(0, kExpectUniqueSection);
      m_lines.Advance();
      m_lines.Advance();
      section.decidedAt = ReadBody(section.body);
      section.lastLine = m_lines.Number() - 1;
      m_result->sections.push_back(std::move(section));
    }
  }

  // The body lines up to the next section, separator or the end. Returns the last line that
  // deciding where the body ends looked at (the largest size_t at the end of the text).
  std::size_t ReadBody(std::string& body) {
    bool first = true;
    for (;;) {
      const std::string_view* line = m_lines.Peek(0);
      if (!line) return static_cast<std::size_t>(-1);
      if (IsSeparatorLine(*line)) return m_lines.Number();
      const bool closesBody = IsSectionStart(0);
      // The empty line, the line after it and the one after that (IsSectionStart(2)).
      const std::size_t decidedAt = m_lines.Number() + 3;
      if (closesBody) {
        // The line after the empty one decides: a body line there means a new section here.
        const std::string_view* after = m_lines.Peek(2);
        if (after && !IsSeparatorLine(*after) && !IsSectionStart(2)) return decidedAt;
      }
      if (!first) body += '\n';
      body.append(line->data(), line->size());
      first = false;
      m_lines.Advance();
      if (closesBody) {
        body += '\n';  // the empty line was the body's own final line end
        m_lines.Advance();
        return decidedAt;
      }
    }
  }

  std::string_view m_text;
  LineReader m_lines;
  Part m_leadingPart;
  const OrvoStorage& m_storage;
  std::string m_outputSeparator;
  std::string m_referenceSeparator;
  ParseResult* m_result = nullptr;
  ParseError* m_error = nullptr;
};

}  // namespace

bool ParseRecord(std::string_view text, Part leadingPart, const OrvoStorage& storage,
                 ParseResult& result, ParseError& error) {
  return RecordParser(text, leadingPart, storage).Parse(result, error);
}

std::size_t LineNumberAt(std::string_view text, std::size_t offset) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

Cut FindCut(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == '\0') --end;
  Cut cut;
  cut.inLine = end < text.size() || (end > 0 && text[end - 1] != '\n');
  if (!cut.inLine) {
    cut.kept = text.size();
    return cut;
  }
  const std::size_t lastLineEnd = text.rfind('\n', end == 0 ? 0 : end - 1);
  cut.kept = lastLineEnd == std::string_view::npos ? 0 : lastLineEnd + 1;
  return cut;
}

void KeepComplete(ParseResult& result, std::size_t lines) {
  while (!result.sections.empty() && result.sections.back().decidedAt > lines)
    result.sections.pop_back();
  if (!result.headerRead) {
    result.hasHeader = false;
    result.name = std::string_view();
    result.version = 0;
    result.hasVersionLine = false;
    result.versionTag = std::string_view();
    result.hasLevel = false;
    result.level = 0;
  }
  if (!result.environmentRead) result.environment.clear();
}

}  // namespace OrvoInternal::RecordParse
