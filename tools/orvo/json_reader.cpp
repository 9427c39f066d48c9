// The trace-events reader of `orvo profile`; see json_reader.h.
#include "json_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

namespace OrvoTool {
namespace {

// Bytes read from the source at a time.
constexpr std::size_t kChunk = std::size_t{1} << 16;
// The same three bytes stand for every ill-formed piece, both in ValidUtf8 and in decoded strings.
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER

// What the reader expected where the JSON broke off.
constexpr const char* kExpectValue = "a JSON value";
constexpr const char* kExpectText = "a text in double quotes";
constexpr const char* kExpectColon = "':' after a member's name";
constexpr const char* kExpectNumber = "a JSON number";
constexpr const char* kExpectEscape = "an escape \\\" \\\\ \\/ \\b \\f \\n \\r \\t or \\uXXXX";
constexpr const char* kExpectNoControl = "no control character inside a text";
constexpr const char* kExpectSeparator = "',' or the end of the array or object";
constexpr const char* kExpectEventSeparator = "',' or ']' between the events";
// Used twice: as the expectation passed to Expected when the top level is not '[' and as the end
// reason of End::NotEvents.
constexpr const char* kNotEvents =
    "not a trace-events file (a JSON array of events, or an object with \"traceEvents\")";
constexpr const char* kTooLarge = "an event of more than 64 MiB";
constexpr const char* kReadFailed = "the file could not be read";

// Why an event is skipped.
constexpr const char* kNotAnObject = "an element that is not an object";
// These reasons go to the problem log together with the event's line, and the reader then moves on
// to the next element.
constexpr const char* kNoPhase = "an event without a \"ph\" text";
constexpr const char* kNoTs = "an event without \"ts\"";
constexpr const char* kNoDur = "an \"X\" event without \"dur\"";
constexpr const char* kTsNotNumber = "\"ts\" is not a number";
constexpr const char* kTsRange = "\"ts\" is not finite or beyond 10^15 microseconds";
constexpr const char* kDurNotNumber = "\"dur\" is not a number";
constexpr const char* kDurNegative = "\"dur\" is negative";
constexpr const char* kDurRange = "\"dur\" is not finite or beyond 10^15 microseconds";
constexpr const char* kTidNotInteger = "\"tid\" is not an integer of at most 2^53";
constexpr const char* kRunNotInteger = "\"args\".\"run\" is not a whole number of at most 2^53";
constexpr const char* kNotJSON = "the text is not JSON from here on";

// Length of the well-formed UTF-8 sequence at text (n > 0 bytes), or 0 with invalid set to the
// length of the ill-formed piece that one U+FFFD stands for (the bytes that could still begin
// a sequence; at least 1).
std::size_t Utf8Length(const unsigned char* text, std::size_t n, std::size_t& invalid) {
  invalid = 0;
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  std::size_t length;
  // low and high bound only the second byte. They are narrowed for E0 and F0 to refuse overlong
  // forms, for ED to refuse surrogates and for F4 to refuse code points above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    // Covers 0x80–0xC1 and 0xF5–0xFF, which can never start a sequence, so one byte gets one
    // U+FFFD. For example E0 80 80 yields three replacements: E0 fails on its second byte with
    // invalid 1, and each 80 fails here.
    invalid = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    // A sequence cut off by the end of the text is ill-formed too, and invalid covers the bytes
    // that still fit. For example E2 82 at the end gives k = 2 >= n = 2, so one U+FFFD replaces
    // both bytes.
    if (k >= n || text[k] < lo || text[k] > hi) {
      invalid = k;
      return 0;
    }
  }
  return length;
}

// Escape only passes code points up to 0x10FFFF, with lone surrogates already turned into 0xFFFD.
// For example 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

// Whole, finite and within kMaxInteger; tid and args.run must pass this before they are cast to
// int64.
bool IsWholeNumber(double value) {
  return std::isfinite(value) && std::fabs(value) <= kMaxInteger && std::trunc(value) == value;
}

}  // namespace

// text is captured as a view, so it must outlive the source. chunk caps each read, which lets
// callers put chunk boundaries anywhere. Once the text is used up a call returns 0, which the
// reader takes as the end; a chunk of 0 ends it at once.
TextSource TextSourceOf(std::string_view text, std::size_t chunk) {
  return [text, chunk, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t n = std::min({size, chunk, text.size() - at});
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return static_cast<long long>(n);
  };
}

// Valid sequences are copied as they are. Each ill-formed piece becomes one U+FFFD, and the scan
// always moves on by at least one byte.
std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t invalid = 0;
    const std::size_t length = Utf8Length(bytes + i, text.size() - i, invalid);
    if (length) {
      out.append(text.data() + i, length);
      i += length;
    } else {
      out += kReplacement;
      i += invalid;
    }
  }
  return out;
}

// Without a log, problems go to the reader's own log, so m_problems is never null.
TraceEventReader::TraceEventReader(TextSource source, ProblemLog* problems)
    : m_source(std::move(source)), m_problems(problems ? problems : &m_ownProblems) {}

// --- Text ----------------------------------------------------------------------------------------

// Drops what was read and appends the next chunk; false at the end of the source, or when the
// event being read outgrows kMaxEventBytes.
bool TraceEventReader::Fill() {
  if (m_sourceDone) return false;
  // Only the consumed prefix is dropped. m_dropped adds up what was dropped, so m_dropped + m_at
  // is the absolute offset in the source.
  m_text.erase(0, m_at);
  m_dropped += m_at;
  m_at = 0;
  // The check runs only when text is refilled, so an event can exceed kMaxEventBytes by up to one
  // chunk before reading stops. After that, every later read sees the end.
  if (m_dropped - m_elementStart > kMaxEventBytes) {
    m_tooLarge = true;
    m_sourceDone = true;
    return false;
  }
  const std::size_t old = m_text.size();
  m_text.resize(old + kChunk);
  const long long got = m_source(m_text.data() + old, kChunk);
  // The buffer shrinks back to what was actually read. A negative count means a read error, which
  // Finish then reports before anything else.
  m_text.resize(old + static_cast<std::size_t>(got > 0 ? got : 0));
  if (got <= 0) {
    m_sourceDone = true;
    m_readError = got < 0;
    return false;
  }
  return true;
}

int TraceEventReader::Peek() {
  // -1 means the source is at its end. Peek never consumes a byte.
  if (m_at < m_text.size() || Fill()) return static_cast<unsigned char>(m_text[m_at]);
  return -1;
}

int TraceEventReader::PeekAt(std::size_t ahead) {
  // A loop, because one Fill may add fewer bytes than are needed to reach the requested position.
  while (m_at + ahead >= m_text.size()) {
    if (m_sourceDone) return -1;
    // Keep what is not read yet: Fill drops only what lies before m_at.
    if (!Fill()) return -1;
  }
  return static_cast<unsigned char>(m_text[m_at + ahead]);
}

void TraceEventReader::Blanks() {
  for (;;) {
    const int c = Peek();
    if (c == '\n') {
      // Only '\n' counts toward m_line, so a "\r\n" pair counts once.
      ++m_line;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return;
    }
    Take();
  }
}

bool TraceEventReader::Eat(char c) {
  if (Peek() != static_cast<unsigned char>(c)) return false;
  Take();
  return true;
}

TraceEventReader::Step TraceEventReader::Fail(const char* reason) {
  m_failure = reason;
  return Step::Broken;
}

TraceEventReader::Step TraceEventReader::Expected(const char* what) {
  // When the input has run out, the text was cut short rather than broken, so a truncated file
  // ends as CutShort and not Broken.
  return Peek() < 0 ? Step::Ran : Fail(what);
}

// --- JSON values ---------------------------------------------------------------------------------

TraceEventReader::Step TraceEventReader::Word(std::string_view word) {
  // Matches byte by byte: "tru" followed by the end gives Ran, while "trux" gives Broken.
  for (const char c : word) {
    const int got = Peek();
    if (got < 0) return Step::Ran;
    if (got != static_cast<unsigned char>(c)) return Fail(kExpectValue);
    Take();
  }
  return Step::Ok;
}

// A string; decoded into *out when out is given.
TraceEventReader::Step TraceEventReader::String(std::string* out) {
  // Without out the text is only checked and dropped, which is how Skip and Scalar use it.
  if (!Eat('"')) return Expected(kExpectText);
  if (out) out->clear();
  for (;;) {
    const int c = Peek();
    if (c < 0) return Step::Ran;
    if (c == '"') {
      Take();
      return Step::Ok;
    }
    if (c == '\\') {
      if (const Step s = Escape(out); s != Step::Ok) return s;
      continue;
    }
    if (c < 0x20) return Fail(kExpectNoControl);
    if (c < 0x80) {
      if (out) *out += static_cast<char>(c);
      Take();
      continue;
    }
    // Up to four bytes are peeked, fewer near the end. An ill-formed piece moves on by invalid,
    // which is at least 1, so the loop always advances.
    unsigned char bytes[4];
    std::size_t n = 0;
    for (; n < 4; ++n) {
      const int b = PeekAt(n);
      if (b < 0) break;
      bytes[n] = static_cast<unsigned char>(b);
    }
    std::size_t invalid = 0;
    const std::size_t length = Utf8Length(bytes, n, invalid);
    if (out) {
      if (length)
        out->append(reinterpret_cast<const char*>(bytes), length);
      else
        *out += kReplacement;
    }
    m_at += length ? length : invalid;
  }
}

// \uXXXX, returning the code unit, or -1 when the four digits are not there.
long TraceEventReader::CodeUnit() {
  // Only looks at the bytes and consumes none. It needs exactly a backslash, 'u' and four hex
  // digits.
  if (PeekAt(0) != '\\' || PeekAt(1) != 'u') return -1;
  long unit = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    const int digit = HexValue(PeekAt(k));
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

TraceEventReader::Step TraceEventReader::Escape(std::string* out) {
  const int e = PeekAt(1);
  if (e < 0) return Step::Ran;
  // The two strings run in parallel: the position of the escape letter in kNamed picks its byte in
  // kMeaning. For example 'n' sits at index 5 and gives '\n'.
  static constexpr char kNamed[] = "\"\\/bfnrt";
  static constexpr char kMeaning[] = "\"\\/\b\f\n\r\t";
  // The test of e skips a NUL byte, which strchr would otherwise match against the terminator of
  // kNamed.
  if (const char* named = e ? std::strchr(kNamed, e) : nullptr) {
    if (out) *out += kMeaning[named - kNamed];
    m_at += 2;
    return Step::Ok;
  }
  if (e != 'u') return Fail(kExpectEscape);
  const long unit = CodeUnit();
  // If the input ends inside the four digits the text ran out; otherwise the escape is broken.
  if (unit < 0) return PeekAt(5) < 0 ? Step::Ran : Fail(kExpectEscape);
  m_at += 6;
  std::uint32_t code = static_cast<std::uint32_t>(unit);
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A high surrogate takes the low one that follows it; alone it is no character.
    const long low = CodeUnit();
    if (low >= 0xDC00 && low <= 0xDFFF) {
      m_at += 6;
      // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
             (static_cast<std::uint32_t>(low) - 0xDC00);
    } else {
      code = 0xFFFD;
    }
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    code = 0xFFFD;
  }
  if (out) AppendUtf8(*out, code);
  return Step::Ok;
}

// A number as JSON writes one; a value beyond the double range reads as an infinity.
TraceEventReader::Step TraceEventReader::Number(double& value) {
  // Every character is consumed, but only the first kMaxNumberChars go into the token; the rest
  // only set tooLong.
  char token[kMaxNumberChars + 1];
  std::size_t n = 0;
  bool tooLong = false;
  auto take = [&] {
    if (n < kMaxNumberChars)
      token[n++] = static_cast<char>(Peek());
    else
      tooLong = true;
    Take();
  };
  if (Peek() == '-') take();
  // A leading zero ends the integer part, so "0123" reads 0 and leaves "123" for the caller, which
  // then fails to find a separator.
  if (Peek() == '0') {
    take();
  } else if (IsDigit(Peek())) {
    while (IsDigit(Peek())) take();
  } else {
    return Expected(kExpectNumber);
  }
  if (Peek() == '.') {
    take();
    if (!IsDigit(Peek())) return Expected(kExpectNumber);
    while (IsDigit(Peek())) take();
  }
  if (Peek() == 'e' || Peek() == 'E') {
    take();
    if (Peek() == '+' || Peek() == '-') take();
    if (!IsDigit(Peek())) return Expected(kExpectNumber);
    while (IsDigit(Peek())) take();
  }
  const bool negative = token[0] == '-';
  const auto [end, error] = std::from_chars(token, token + n, value);
  // Past the double range, or a text too long to be a time: out of range, never cast.
  if (tooLong || error != std::errc() || end != token + n) value = negative ? -HUGE_VAL : HUGE_VAL;
  return Step::Ok;
}

// Any value, read and dropped; containers are walked with a stack of their closers, so any
// depth costs no call depth.
TraceEventReader::Step TraceEventReader::Skip() {
  // m_closers is a member reused by every call and cleared here. Nothing that Skip calls calls
  // Skip in turn.
  m_closers.clear();
  for (;;) {
    Blanks();
    const int c = Peek();
    if (c < 0) return Step::Ran;
    bool opened = false;
    if (c == '{' || c == '[') {
      Take();
      m_closers.push_back(c == '{' ? '}' : ']');
      opened = true;
    } else if (const Step s = Scalar(); s != Step::Ok) {
      return s;
    }
    // After an opening: the closer at once, or a member or element. After a value: ',' or
    // closers, as many as end here.
    for (;;) {
      Blanks();
      if (m_closers.empty()) return Step::Ok;
      const char closer = m_closers.back();
      if (Eat(closer)) {
        m_closers.pop_back();
        opened = false;
        continue;
      }
      // Right after an opening, the first member or element needs no comma.
      if (!opened && !Eat(',')) return Expected(kExpectSeparator);
      // Inside an object, each member starts with its name and a colon, and the outer loop then
      // reads its value. For example "[1,{}]" pushes ']', reads 1, eats ',', pushes '}', pops it
      // at once, then pops ']' and returns Ok.
      if (closer == '}') {
        if (const Step s = String(nullptr); s != Step::Ok) return s;
        Blanks();
        if (!Eat(':')) return Expected(kExpectColon);
      }
      break;
    }
  }
}

TraceEventReader::Step TraceEventReader::Scalar() {
  const int c = Peek();
  if (c == '"') return String(nullptr);
  if (c == 't') return Word("true");
  if (c == 'f') return Word("false");
  if (c == 'n') return Word("null");
  double ignored = 0.0;
  // Anything that is not a text or a word is read as a number, so a stray character ends as
  // Expected(kExpectNumber).
  return Number(ignored);
}

// --- Events --------------------------------------------------------------------------------------

// A number member of an event: its value when it is one, with why not otherwise.
TraceEventReader::Step TraceEventReader::NumberField(double& value, bool& isNumber) {
  // The kind is decided by the first character alone. Any other value is skipped whole, and
  // isNumber tells the caller to record a problem.
  const int c = Peek();
  isNumber = c == '-' || IsDigit(c);
  return isNumber ? Number(value) : Skip();
}

TraceEventReader::Step TraceEventReader::Field(std::string_view key, TraceEvent& event,
                                               EventFields& fields) {
  const int c = Peek();
  if (key == "name" || key == "cat") {
    if (c != '"') return Skip();  // a name of another type counts as none
    return String(key == "name" ? &event.name : &event.kind);
  }
  if (key == "ph") {
    // hasPhase is set only for a text, so a "ph" of another type counts as missing.
    fields.hasPhase = c == '"';
    return fields.hasPhase ? String(&fields.phase) : Skip();
  }
  double value = 0.0;
  bool isNumber = false;
  if (key == "ts" || key == "dur" || key == "tid") {
    if (const Step s = NumberField(value, isNumber); s != Step::Ok) return s;
    if (key == "ts") {
      fields.hasTs = true;
      event.ts = value;
      // ts is kept even when it is wrong; the problem is recorded in fields and decides later in
      // Element.
      if (!isNumber)
        fields.Problem(kTsNotNumber);
      else if (!(std::fabs(value) <= kMaxMicroseconds))
        fields.Problem(kTsRange);
    } else if (key == "dur") {
      fields.hasDur = true;
      event.dur = value;
      if (!isNumber)
        fields.Problem(kDurNotNumber);
      else if (value < 0.0 && value >= -kMaxMicroseconds)
        fields.Problem(kDurNegative);
      else if (!(std::fabs(value) <= kMaxMicroseconds))
        fields.Problem(kDurRange);
    } else if (!isNumber || !IsWholeNumber(value)) {
      fields.Problem(kTidNotInteger);
    } else {
      // A bad tid is not stored, so tid keeps the 0 that Element set.
      event.tid = static_cast<std::int64_t>(value);
    }
    return Step::Ok;
  }
  // An args value that is not an object is skipped like any unknown member.
  if (key == "args" && c == '{') return Args(event, fields);
  return Skip();
}

TraceEventReader::Step TraceEventReader::Args(TraceEvent& event, EventFields& fields) {
  Take();  // '{'
  for (bool first = true;; first = false) {
    Blanks();
    if (Eat('}')) return Step::Ok;
    if (!first && !Eat(',')) return Expected(kExpectSeparator);
    Blanks();
    if (const Step s = String(&m_key); s != Step::Ok) return s;
    Blanks();
    if (!Eat(':')) return Expected(kExpectColon);
    Blanks();
    if (m_key == "run") {
      double value = 0.0;
      bool isNumber = false;
      if (const Step s = NumberField(value, isNumber); s != Step::Ok) return s;
      // run must be a whole number that is not negative; 3.5, -1 or a text each give the same
      // problem.
      if (isNumber && IsWholeNumber(value) && value >= 0.0) {
        event.hasRun = true;
        event.run = static_cast<std::int64_t>(value);
      } else {
        fields.Problem(kRunNotInteger);
      }
    } else if (m_key == "name" && Peek() == '"') {
      if (const Step s = String(&fields.argName); s != Step::Ok) return s;
      fields.hasArgName = true;
    } else if (m_key == "measured" && Peek() == 't') {
      if (const Step s = Word("true"); s != Step::Ok) return s;
      event.measured = true;
    } else if (const Step s = Skip(); s != Step::Ok) {
      return s;
    }
    Blanks();
  }
}

// One element of the events array; timed tells whether it is an event to hand out.
TraceEventReader::Step TraceEventReader::Element(TraceEvent& event, bool& timed) {
  timed = false;
  if (Peek() != '{') {
    const Step s = Skip();
    // The element is reported only when it was read through; a broken or cut-off element ends the
    // reading instead.
    if (s == Step::Ok) m_problems->Skipped(event.line, kNotAnObject);
    return s;
  }
  Take();
  event.name.clear();
  event.kind.clear();
  // The caller's event is reused from element to element, so every field is reset here; Next has
  // already set line.
  event.ts = event.dur = 0.0;
  event.tid = event.run = 0;
  event.hasRun = event.measured = false;
  EventFields fields;
  for (bool first = true;; first = false) {
    Blanks();
    if (Eat('}')) break;
    if (!first && !Eat(',')) return Expected(kExpectSeparator);
    Blanks();
    if (const Step s = String(&m_key); s != Step::Ok) return s;
    Blanks();
    if (!Eat(':')) return Expected(kExpectColon);
    Blanks();
    if (const Step s = Field(m_key, event, fields); s != Step::Ok) return s;
  }
  // An event without a phase is skipped, whatever else is wrong with it.
  if (!fields.hasPhase) {
    m_problems->Skipped(event.line, kNoPhase);
    return Step::Ok;
  }
  // Thread names come from metadata events without problems and are keyed by tid, which is 0 when
  // missing.
  if (fields.phase == "M" && event.name == "thread_name" && fields.hasArgName && !fields.problem)
    m_threadNames[event.tid] = std::move(fields.argName);
  // Only X, B and E events are handed out; others are dropped without a problem.
  if (fields.phase != "X" && fields.phase != "B" && fields.phase != "E")
    return Step::Ok;  // metadata, instants, counters: not timed
  event.phase = fields.phase[0];
  // A field problem comes first; a missing ts, and then a missing dur on an X event, are reported
  // only when there is none.
  const char* problem = fields.problem;
  if (!problem && !fields.hasTs) problem = kNoTs;
  if (!problem && event.phase == 'X' && !fields.hasDur) problem = kNoDur;
  if (problem) {
    m_problems->Skipped(event.line, problem);
    return Step::Ok;
  }
  timed = true;
  return Step::Ok;
}

// --- The array -----------------------------------------------------------------------------------

bool TraceEventReader::Stop(End end, std::string reason) {
  // Returns false so callers can return Stop directly. Once m_end leaves NotYet, Next returns
  // false at once.
  m_end = end;
  m_endLine = m_line;
  m_endReason = std::move(reason);
  return false;
}

// Why the text ran out or broke off: the end of the reading.
bool TraceEventReader::Finish(Step step, End broken) {
  // A size overrun or a read error also ends the source and would look like a cut-short text, so
  // both are checked first.
  if (m_tooLarge) return Stop(End::TooLarge, kTooLarge);
  if (m_readError) return Stop(End::ReadError, kReadFailed);
  if (step == Step::Ran) return Stop(End::CutShort, std::string());
  if (broken == End::NotEvents) return Stop(End::NotEvents, kNotEvents);
  // Broken JSON is also logged as a skipped piece at the line where it broke.
  m_problems->Skipped(m_line, kNotJSON);
  return Stop(End::Broken, std::string(kNotJSON) + ": expected " + m_failure);
}

// Up to the first element: '[', or '{' and the members before "traceEvents".
bool TraceEventReader::Start() {
  m_started = true;
  Blanks();
  // A source that is empty or holds only blanks ends as Empty, unless the read failed.
  if (Peek() < 0) return m_readError ? Stop(End::ReadError, kReadFailed) : Stop(End::Empty, "");
  if (Eat('{')) {
    for (bool first = true;; first = false) {
      Blanks();
      if (Eat('}')) return Stop(End::NotEvents, kNotEvents);
      if (!first && !Eat(',')) return Finish(Expected(kExpectSeparator), End::NotEvents);
      Blanks();
      if (const Step s = String(&m_key); s != Step::Ok) return Finish(s, End::NotEvents);
      Blanks();
      if (!Eat(':')) return Finish(Expected(kExpectColon), End::NotEvents);
      Blanks();
      // Members before traceEvents are skipped, and a traceEvents whose value is not an array is
      // skipped too. Members after the array are never read.
      if (m_key == "traceEvents" && Peek() == '[') break;
      if (const Step s = Skip(); s != Step::Ok) return Finish(s, End::NotEvents);
    }
  }
  // A top level that is not '[' fails through Expected, and Finish turns that into NotEvents; if
  // the text runs out first it ends as CutShort.
  if (!Eat('[')) return Finish(Expected(kNotEvents), End::NotEvents);
  return true;
}

// Returns true with each timed event and false once the reading ends. The way it ended stays in
// m_end and m_endReason.
bool TraceEventReader::Next(TraceEvent& event) {
  if (m_end != End::NotYet) return false;
  if (!m_started && !Start()) return false;
  for (;;) {
    Blanks();
    if (Eat(']')) return Stop(End::Complete, std::string());
    // m_firstElement is a member, so the comma check holds across calls.
    if (!m_firstElement && !Eat(',')) return Finish(Expected(kExpectEventSeparator), End::Broken);
    m_firstElement = false;
    Blanks();
    event.line = m_line;
    // The absolute offset where the element starts; Fill measures the event's size from it.
    m_elementStart = m_dropped + m_at;
    bool timed = false;
    if (const Step s = Element(event, timed); s != Step::Ok) return Finish(s, End::Broken);
    ++m_elements;
    if (timed) return true;
  }
}

}  // namespace OrvoTool
