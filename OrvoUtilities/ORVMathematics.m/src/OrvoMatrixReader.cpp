// The reader of the matrix text form: a hand-written scanner over the whole text, one statement
// at a time, that stages values and builds the matrices only when every statement is sound.
#include "OrvoMatrixReader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "OrvoFileText.h"

namespace {

// Files above this size are refused rather than read: the tool reads small matrices, and the
// staged values take up to four times the text.
constexpr std::size_t kMaxTextBytes = std::size_t{64} << 20;
// The excerpt scan in Excerpt gathers at most one byte more than this before handing the run to
// QuotedExcerpt with this limit.
constexpr std::size_t kExcerptBytes = 24;

constexpr char kAssign[] = ":=";
constexpr char kKeyword[] = "matrix";
// Together with IsNameChar these end a name. Because ':' is among them, "a:=" splits into the name
// "a" and the assignment with no blank between.
constexpr char kNameStops[] = ":;#,()[]=";
constexpr char kComment = '#';

// What the errors say was expected.
constexpr char kExpectExistingFile[] = "an existing file";
constexpr char kExpectRegularFile[] = "a regular file";
constexpr char kExpectReadableFile[] = "a readable file";
constexpr char kExpectSmallText[] = "at most 64 MiB of text";
constexpr char kExpectMemory[] = "enough memory for the values";
// ReadFileText returns one of these strings on failure, and ReadFile stores the returned pointer
// as the expectation. A null return means the text was read.
constexpr OrvoInternal::FileTextExpectations kFileExpectations = {
    kExpectExistingFile, kExpectRegularFile, kExpectReadableFile, kExpectSmallText, kExpectMemory};
constexpr char kExpectAssign[] = "\":=\" after the matrix name";
constexpr char kExpectKeyword[] = "\"matrix\"";
constexpr char kExpectOpenParen[] = "\"(\" after \"matrix\"";
constexpr char kExpectRowCount[] = "the row count (a decimal integer)";
constexpr char kExpectColumnCount[] = "the column count (a decimal integer)";
constexpr char kExpectCountComma[] = "\",\" after the row count";
constexpr char kExpectValuesComma[] = "\",\" after the column count";
// The limit is INT_MAX, kept by the check in Statement that rows times columns fits an int.
constexpr char kExpectSizeLimit[] = "a matrix of at most 2147483647 values";
constexpr char kExpectOpenValues[] = "\"[\" opening the rows";
constexpr char kExpectOpenRow[] = "\"[\" opening a row";
constexpr char kExpectNextRow[] = "\",\" and the next row (fewer rows than the row count)";
constexpr char kExpectRowsEnd[] = "\"]\" closing the rows (as many rows as the row count)";
constexpr char kExpectValue[] = "a number";
constexpr char kExpectFiniteRange[] = "a number within the range of a double";
constexpr char kExpectNextValue[] = "\",\" and the next value (fewer values than the column count)";
constexpr char kExpectRowEnd[] = "\"]\" closing the row (as many values as the column count)";
constexpr char kExpectCloseParen[] = "\")\" closing \"matrix(\"";
constexpr char kExpectSemicolon[] = "\";\" ending the statement";
constexpr char kFoundEnd[] = "the end of the input";
constexpr char kFoundZeroByte[] = "a zero byte";
constexpr char kExpectedLabel[] = ": expected ";
constexpr char kFoundLabel[] = ", found ";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Any byte above space except DEL and the stops counts, so bytes of 0x80 and above (UTF-8
// sequences) may form names.
bool IsNameChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u > 0x20 && u != 0x7F && std::string_view(kNameStops).find(c) == std::string_view::npos;
}

// Characters a number may be made of (letters for exponents, inf and nan).
bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '+' || c == '-';
}

// offset is a byte offset into the text; Position turns it into line and column only when the
// error is reported.
struct Error {
  std::size_t offset = 0;
  std::string expected;
  std::string found;
};

// values is filled row after row by Row, so after a sound statement it holds rows * columns values
// in row-major order.
struct Staged {
  std::string name;
  int rows = 0;
  int columns = 0;
  std::vector<double> values;
};

// The text at offset as an error shows it: one punctuation character, or the run of word
// characters there, quoted, with bytes outside printable ASCII as \xHH.
std::string Excerpt(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return kFoundEnd;
  if (text[offset] == '\0') return kFoundZeroByte;
  // Punctuation and unprintable bytes keep this single-character excerpt; only number or name
  // characters extend it.
  std::size_t end = offset + 1;
  if (IsNumberChar(text[offset]) || IsNameChar(text[offset]))
    while (end < text.size() && end - offset < kExcerptBytes + 1 &&
           (IsNumberChar(text[end]) || IsNameChar(text[end])))
      ++end;
  return OrvoInternal::QuotedExcerpt(text.substr(offset, end - offset), kExcerptBytes);
}

// A single forward pass: m_pos only advances, except where Count and the size check step back so
// that an error points at the start of a token.
class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  // Fills staged; false with error set on the first fault.
  bool Parse(std::vector<Staged>& staged, Error& error) {
    while (true) {
      SkipBlanks();
      if (AtEnd()) return true;
      // The entry is added before it is filled, so a failed statement leaves a partial last entry;
      // ReadText discards staged on failure.
      staged.emplace_back();
      if (!Statement(staged.back())) {
        error = m_error;
        return false;
      }
    }
  }

 private:
  bool AtEnd() const { return m_pos >= m_text.size(); }
  // Yields '\0' at the end, which Statement only compares with ']'.
  char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

  void SkipBlanks() {
    while (!AtEnd()) {
      if (IsBlank(m_text[m_pos])) {
        ++m_pos;
      } else if (m_text[m_pos] == kComment) {
        while (!AtEnd() && m_text[m_pos] != '\n') ++m_pos;
      } else {
        break;
      }
    }
  }

  // The error records the current position, so callers place m_pos on the offending token before
  // calling.
  bool Fail(const char* expected) {
    m_error.offset = m_pos;
    m_error.expected = expected;
    m_error.found = Excerpt(m_text, m_pos);
    return false;
  }

  // Skips blanks, then takes the literal or fails.
  bool Expect(std::string_view literal, const char* expected) {
    SkipBlanks();
    // substr shortens at the end of the text, so a literal cut off by the end simply fails to
    // match. This holds because m_pos never passes the text size.
    if (m_text.substr(m_pos, literal.size()) != literal) return Fail(expected);
    m_pos += literal.size();
    return true;
  }

  // Only digits are accepted: no sign, leading zeros allowed. A count above INT_MAX (e.g.
  // "3000000000") makes from_chars fail, and m_pos returns to the first digit for the error.
  bool Count(int& value, const char* expected) {
    SkipBlanks();
    const std::size_t start = m_pos;
    while (!AtEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') ++m_pos;
    if (m_pos == start) return Fail(expected);
    const auto [end, ec] = std::from_chars(m_text.data() + start, m_text.data() + m_pos, value);
    if (ec != std::errc() || end != m_text.data() + m_pos) {
      m_pos = start;
      return Fail(expected);
    }
    return true;
  }

  // On any failure m_pos stays at the start of the run, so the error shows the whole number.
  bool Value(double& value) {
    SkipBlanks();
    const std::size_t start = m_pos;
    std::size_t end = m_pos;
    while (end < m_text.size() && IsNumberChar(m_text[end])) ++end;
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + end;
    // Only one plus is stripped: "++1" and "+-1" reach from_chars with a sign it rejects.
    if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
    if (first == last) return Fail(kExpectValue);
    const auto [stop, ec] = std::from_chars(first, last, value);
    // For example "1e400" lands here and not in the generic number error.
    if (ec == std::errc::result_out_of_range) return Fail(kExpectFiniteRange);
    if (ec != std::errc()) return Fail(kExpectValue);
    const char* used = stop;
    // The fixed-size form may end with a point after the exponent ("1e200.").
    if (used + 1 == last && *used == '.' &&
        std::string_view(first, static_cast<std::size_t>(used - first)).find_first_of("eE") !=
            std::string_view::npos)
      used = last;
    if (used != last) return Fail(kExpectValue);
    m_pos = end;
    return true;
  }

  // Values are appended to s.values, which carries on across rows. With zero columns a row is just
  // "[]".
  bool Row(Staged& s) {
    if (!Expect("[", kExpectOpenRow)) return false;
    for (int j = 0; j < s.columns; ++j) {
      if (j > 0 && !Expect(",", kExpectNextValue)) return false;
      double value = 0.0;
      if (!Value(value)) return false;
      s.values.push_back(value);
    }
    return Expect("]", kExpectRowEnd);
  }

  // The name is whatever run of name characters stands here and may be empty, as in ":= matrix(0,
  // 0, [])". Parse has already skipped the blanks before it.
  bool Statement(Staged& s) {
    const std::size_t nameStart = m_pos;
    while (!AtEnd() && IsNameChar(m_text[m_pos])) ++m_pos;
    s.name.assign(m_text.substr(nameStart, m_pos - nameStart));
    if (!Expect(kAssign, kExpectAssign)) return false;
    if (!Expect(kKeyword, kExpectKeyword)) return false;
    if (!Expect("(", kExpectOpenParen)) return false;
    if (!Count(s.rows, kExpectRowCount)) return false;
    if (!Expect(",", kExpectCountComma)) return false;
    const std::size_t columnsAt = m_pos;
    if (!Count(s.columns, kExpectColumnCount)) return false;
    // The size check keeps rows * columns within an int. For example 65536 x 32768 = 2^31 is
    // refused, while a zero dimension skips the division.
    if (s.columns != 0 && s.rows > INT_MAX / s.columns) {
      // Back to the column count, past blanks, so the error points at its first digit.
      m_pos = columnsAt;
      SkipBlanks();
      return Fail(kExpectSizeLimit);
    }
    if (!Expect(",", kExpectValuesComma)) return false;
    if (!Expect("[", kExpectOpenValues)) return false;

    SkipBlanks();
    // "[]" with no row is allowed only when a dimension is zero. With rows > 0 and zero columns
    // the full form "[[], []]" is still accepted by the loop.
    if (Peek() == ']' && (s.rows == 0 || s.columns == 0)) {
      ++m_pos;  // no row written at all: the sparse form of a matrix without values
    } else {
      for (int i = 0; i < s.rows; ++i) {
        if (i > 0 && !Expect(",", kExpectNextRow)) return false;
        if (!Row(s)) return false;
      }
      if (!Expect("]", kExpectRowsEnd)) return false;
    }
    if (!Expect(")", kExpectCloseParen)) return false;
    return Expect(";", kExpectSemicolon);
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  Error m_error;
};

// 1-based line and column (bytes) of offset.
void Position(std::string_view text, std::size_t offset, std::size_t& line, std::size_t& column) {
  line = 1;
  std::size_t lineStart = 0;
  const std::size_t end = std::min(offset, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  column = offset - lineStart + 1;
}

// Positions are kept as int32 values, so larger ones saturate at INT32_MAX.
std::int32_t Clamp(std::size_t value) {
  return static_cast<std::int32_t>(std::min<std::size_t>(value, INT32_MAX));
}

// These are returned for an index out of range so that the getters always hand out a reference
// with static lifetime.
const OrvoString kEmptyName;
const OrvoMatrix kEmptyMatrix;

}  // namespace

OrvoMatrixReader::OrvoMatrixReader() {
  Reset();
}

OrvoMatrixReader::~OrvoMatrixReader() = default;

// Clears results and error alike; each read begins with it, so a reader holds only the outcome of
// its last read.
void OrvoMatrixReader::Reset() {
  m_names.clear();
  m_matrices.clear();
  m_hasError = 0;
  m_errorSource.clear();
  m_errorLine = 0;
  m_errorColumn = 0;
  m_errorExpected.clear();
  m_errorFound.clear();
}

const OrvoString& OrvoMatrixReader::GetName(int i) const {
  if (i < 0 || i >= GetMatrixCount()) return kEmptyName;
  return m_names[static_cast<std::size_t>(i)];
}

const OrvoMatrix& OrvoMatrixReader::GetMatrix(int i) const {
  if (i < 0 || i >= GetMatrixCount()) return kEmptyMatrix;
  return *m_matrices[static_cast<std::size_t>(i)];
}

unsigned char OrvoMatrixReader::ReadFile(const OrvoString& fileName) {
  Reset();
  std::string text;
  const char* expected =
      OrvoInternal::ReadFileText(fileName, kMaxTextBytes, kFileExpectations, text);
  // ReadText resets again and records fileName as the source of any parse error.
  if (!expected) return ReadText(text.data(), text.size(), fileName);
  m_hasError = 1;
  m_errorSource = fileName;
  m_errorExpected = expected;
  return 0;
}

unsigned char OrvoMatrixReader::ReadText(const char* data, std::size_t size,
                                         const OrvoString& sourceName) {
  Reset();
  // A null data pointer reads as empty text: success with no matrices.
  const std::string_view text = data ? std::string_view(data, size) : std::string_view();
  auto fail = [&](std::size_t line, std::size_t column, const std::string& expected,
                  const std::string& found) {
    // Reset first, so no partial results survive an error.
    Reset();
    m_hasError = 1;
    m_errorSource = sourceName;
    m_errorLine = Clamp(line);
    m_errorColumn = Clamp(column);
    m_errorExpected = OrvoString(expected.data(), expected.size());
    m_errorFound = OrvoString(found.data(), found.size());
    return static_cast<unsigned char>(0);
  };
  // Checked here too, since text passed in directly never went through ReadFileText's limit.
  if (text.size() > kMaxTextBytes) return fail(0, 0, kExpectSmallText, std::string());

  // Names and matrices are built in locals and swapped in only at the end, so a bad_alloc anywhere
  // in staging or building leaves no half-filled members.
  try {
    std::vector<Staged> staged;
    Error error;
    Parser parser(text);
    if (!parser.Parse(staged, error)) {
      std::size_t line = 0, column = 0;
      Position(text, error.offset, line, column);
      return fail(line, column, error.expected, error.found);
    }
    std::vector<OrvoString> names;
    std::vector<std::unique_ptr<OrvoMatrix>> matrices;
    names.reserve(staged.size());
    matrices.reserve(staged.size());
    for (const Staged& s : staged) {
      names.emplace_back(s.name.data(), s.name.size());
      matrices.push_back(std::make_unique<OrvoMatrix>(
          s.rows, s.columns, s.values.empty() ? nullptr : s.values.data()));
    }
    m_names.swap(names);
    m_matrices.swap(matrices);
    return 1;
  } catch (const std::bad_alloc&) {
    return fail(0, 0, kExpectMemory, std::string());
  }
}

// The message reads source, then ":line:column" when a position is known, then ": expected …" and,
// when something was found, ", found …".
OrvoString OrvoMatrixReader::GetErrorMessage() const {
  if (!m_hasError) return OrvoString();
  OrvoString message = m_errorSource;
  if (m_errorLine > 0) message << ":" << m_errorLine << ":" << m_errorColumn;
  message << kExpectedLabel << m_errorExpected;
  if (!m_errorFound.isEmpty()) message << kFoundLabel << m_errorFound;
  return message;
}
