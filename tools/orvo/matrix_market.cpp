// orvo matrix: the Matrix Market coordinate reader (see matrix_market.h).
#include "matrix_market.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <fstream>
#include <string_view>

namespace OrvoTool {
namespace {

// The banner word is compared exactly, with case, here and in IsMatrixMarketFile, while the four
// words after it are lower-cased before they are compared.
constexpr char kBanner[] = "%%MatrixMarket";
// Entries reserved before any is read: a header may promise more than the file holds.
constexpr long long kReserveAtMost = 1 << 20;

// With kPattern an entry line has no value token, and ReadEntry stores 1.0 for it.
enum class Field { kReal, kInteger, kPattern };
// kSymmetric and kSkew files hold only the lower triangle, and ReadEntry adds the mirrored entry
// itself.
enum class Symmetry { kGeneral, kSymmetric, kSkew };

// Stays real and general unless ReadBanner accepts the field and the symmetry words.
struct Header {
  Field field = Field::kReal;
  Symmetry symmetry = Symmetry::kGeneral;
};

// Splits on spaces and tabs only, so runs of them give no empty tokens: " 3\t 4 " gives {"3",
// "4"}. Any other byte, a '\r' for one, stays inside a token. The views point into line, which
// must outlive them.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
    const std::size_t start = k;
    while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
    if (k > start) tokens.push_back(line.substr(start, k - start));
  }
  return tokens;
}

// Goes through unsigned char so that bytes above 127 reach tolower as non-negative values.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// from_chars rejects a leading '+', so one is dropped first. All of the text must be used, so
// "12x", "1.0" and an empty token fail, and so does a value that overflows long long.
bool ParseInteger(std::string_view text, long long& value) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Any number the C++ library reads, "nan" and "inf" included (told apart by the caller).
bool ParseValue(std::string_view text, double& value) {
  // from_chars reports overflow as an error, so "1e999" fails here as "expected a number" and
  // never reaches the non-finite check.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The banner's words; an empty string when they are fine, else what is wrong.
std::string ReadBanner(std::string_view line, Header& h) {
  // Needs exactly five tokens, so "%%MatrixMarket MATRIX Coordinate Real General" passes, but a
  // sixth word fails.
  const std::vector<std::string_view> t = Tokens(line);
  if (t.size() != 5 || t[0] != kBanner)
    return "expected the banner \"%%MatrixMarket matrix coordinate <field> <symmetry>\"";
  if (Lower(t[1]) != "matrix") return "only matrices are read, not '" + std::string(t[1]) + "'";
  const std::string format = Lower(t[2]), field = Lower(t[3]), symmetry = Lower(t[4]);
  if (format == "array")
    return "array (dense) format is not read: write the matrix in coordinate format";
  if (format != "coordinate") return "unknown format '" + std::string(t[2]) + "'";
  if (field == "complex") return "complex values are not read: only real, integer or pattern";
  // "double" is taken as a synonym of real.
  if (field == "real" || field == "double")
    h.field = Field::kReal;
  else if (field == "integer")
    h.field = Field::kInteger;
  else if (field == "pattern")
    h.field = Field::kPattern;
  else
    return "unknown field '" + std::string(t[3]) + "'";
  if (symmetry == "hermitian") return "hermitian matrices are complex: not read";
  if (symmetry == "general")
    h.symmetry = Symmetry::kGeneral;
  else if (symmetry == "symmetric")
    h.symmetry = Symmetry::kSymmetric;
  else if (symmetry == "skew-symmetric")
    h.symmetry = Symmetry::kSkew;
  else
    return "unknown symmetry '" + std::string(t[4]) + "'";
  return "";
}

// Keeps references to the file name and to the output, so both must outlive it. m_line counts
// every physical line, comments and blanks included, so each error names the line as it appears in
// the file.
class Reader {
 public:
  Reader(const std::string& file, MatrixMarket& out) : m_file(file), m_out(out) {}

  bool Run(std::istream& in);

 private:
  // Builds "FILE:LINE: what" from the last line read and returns false, so a caller can end with
  // return Fail(...).
  bool Fail(const std::string& what) {
    m_out.error = m_file + ":" + std::to_string(m_line) + ": " + what;
    return false;
  }
  // The next line that is neither a comment nor blank; false at the end of the file.
  bool NextDataLine(std::istream& in, std::string& line) {
    while (std::getline(in, line)) {
      ++m_line;
      // The stream is opened binary, so a CRLF file leaves a '\r' that would otherwise end up in
      // the last token.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // A '%' counts as a comment only in the first column; an indented '%' line is read as data.
      if (line.empty() || line[0] == '%') continue;
      // A line of only spaces and tabs is skipped like an empty one.
      if (Tokens(line).empty()) continue;
      return true;
    }
    return false;
  }
  bool ReadSizes(const std::string& line);
  bool ReadEntry(const std::string& line);

  const std::string& m_file;
  MatrixMarket& m_out;
  Header m_header;
  long long m_line = 0;
  // The announced entry count, which bounds the loop in Run; mirrored entries are not counted in
  // it.
  long long m_entries = 0;
};

bool Reader::ReadSizes(const std::string& line) {
  const std::vector<std::string_view> t = Tokens(line);
  long long m = 0, n = 0, count = 0;
  if (t.size() != 3 || !ParseInteger(t[0], m) || !ParseInteger(t[1], n) ||
      !ParseInteger(t[2], count))
    return Fail("expected \"rows columns entries\" (three whole numbers)");
  // Indices are stored as int, so larger sizes could not be represented.
  if (m <= 0 || n <= 0 || m > INT_MAX || n > INT_MAX)
    return Fail("rows and columns must lie in 1 .. " + std::to_string(INT_MAX));
  // Mirrored entries count twice in the end.
  if (count < 0 || count > INT_MAX / 2)
    return Fail("the entry count must lie in 0 .. " + std::to_string(INT_MAX / 2));
  // Mirroring (i, j) to (j, i) needs a square matrix.
  if (m_header.symmetry != Symmetry::kGeneral && m != n)
    return Fail("a symmetric or skew-symmetric matrix must be square");
  m_out.m = static_cast<int>(m);
  m_out.n = static_cast<int>(n);
  m_entries = count;
  // At most count * 2 entries can be stored, one per line plus one mirror, and the bound on count
  // keeps that doubling inside long long and int. A count of 100 reserves 200, and a count of
  // 5000000 reserves only 1048576.
  const long long reserve = std::min(2 * count, kReserveAtMost);
  m_out.rows.reserve(reserve);
  m_out.cols.reserve(reserve);
  m_out.values.reserve(reserve);
  return true;
}

bool Reader::ReadEntry(const std::string& line) {
  const std::vector<std::string_view> t = Tokens(line);
  // Pattern lines are "i j", and real and integer lines are "i j value".
  const std::size_t wanted = m_header.field == Field::kPattern ? 2 : 3;
  long long i = 0, j = 0;
  if (t.size() != wanted || !ParseInteger(t[0], i) || !ParseInteger(t[1], j))
    return Fail(wanted == 2 ? "expected \"row column\"" : "expected \"row column value\"");
  // Indices are from 1, so the bounds are 1..m and 1..n, checked before any value is parsed.
  if (i < 1 || i > m_out.m || j < 1 || j > m_out.n)
    return Fail("entry (" + std::to_string(i) + ", " + std::to_string(j) + ") outside the " +
                std::to_string(m_out.m) + " x " + std::to_string(m_out.n) + " matrix");
  double v = 1.0;
  long long whole = 0;
  // Whole numbers go through long long. Values beyond 2^53 can lose precision when they become
  // double.
  if (m_header.field == Field::kInteger) {
    if (!ParseInteger(t[2], whole))
      return Fail("expected a whole number, not '" + std::string(t[2]) + "'");
    v = static_cast<double>(whole);
  } else if (m_header.field == Field::kReal) {
    if (!ParseValue(t[2], v)) return Fail("expected a number, not '" + std::string(t[2]) + "'");
    // "nan" and "inf" parse, so they are caught here, and nonFinite tells the caller that this
    // error is about the value and not about the layout.
    if (!std::isfinite(v)) {
      m_out.nonFinite = true;
      return Fail("the value at (" + std::to_string(i) + ", " + std::to_string(j) +
                  ") is not a finite number; nothing computed");
    }
  }
  // Checked after the value, so a bad value above the diagonal is reported as a bad value.
  if (m_header.symmetry != Symmetry::kGeneral && i < j)
    return Fail("entry (" + std::to_string(i) + ", " + std::to_string(j) +
                ") above the diagonal: a symmetric file holds the lower triangle");
  if (m_header.symmetry == Symmetry::kSkew && i == j)
    return Fail("entry (" + std::to_string(i) + ", " + std::to_string(j) +
                ") on the diagonal of a skew-symmetric matrix");
  // Turns indices from 1 into indices from 0. Both indices were checked against m and n, so they
  // fit in int.
  auto add = [&](long long r, long long c, double value) {
    m_out.rows.push_back(static_cast<int>(r - 1));
    m_out.cols.push_back(static_cast<int>(c - 1));
    m_out.values.push_back(value);
  };
  add(i, j, v);
  // A symmetric (3, 1, 2.5) stores (2, 0, 2.5) and (0, 2, 2.5). A diagonal entry is stored once.
  if (m_header.symmetry == Symmetry::kSymmetric && i != j) add(j, i, v);
  // A skew (3, 1, 2.5) stores (2, 0, 2.5) and (0, 2, -2.5). The diagonal was rejected above.
  if (m_header.symmetry == Symmetry::kSkew) add(j, i, -v);
  return true;
}

// Reads in a fixed order: banner, sizes, exactly m_entries entry lines, then nothing but comments
// or blanks.
bool Reader::Run(std::istream& in) {
  std::string line;
  // The banner must be the very first line, so it is read directly and not through NextDataLine: a
  // comment or blank line before it fails.
  if (!std::getline(in, line)) return Fail("empty file: expected the Matrix Market banner");
  ++m_line;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (const std::string wrong = ReadBanner(line, m_header); !wrong.empty()) return Fail(wrong);
  if (!NextDataLine(in, line)) return Fail("the file ends before the line of sizes");
  if (!ReadSizes(line)) return false;
  for (long long k = 0; k < m_entries; ++k) {
    if (!NextDataLine(in, line))
      return Fail("the file ends after " + std::to_string(k) + " of " + std::to_string(m_entries) +
                  " entries");
    if (!ReadEntry(line)) return false;
  }
  // One extra data line fails the whole read; trailing comments and blank lines do not.
  if (NextDataLine(in, line))
    return Fail("more entries than the " + std::to_string(m_entries) + " announced");
  return true;
}

}  // namespace

// Checks only the prefix of the first line, so a file whose later banner words are wrong still
// passes here. A missing or empty file gives false.
bool IsMatrixMarketFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string first;
  return in && std::getline(in, first) && first.rfind(kBanner, 0) == 0;
}

bool ReadMatrixMarket(const std::string& file, MatrixMarket& out) {
  // Reset first, so nothing from an earlier read survives.
  out = MatrixMarket();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    out.error = file + ": expected an existing file";
    return false;
  }
  Reader reader(file, out);
  if (reader.Run(in)) return true;
  // On failure the entries are dropped, but error, nonFinite and any m and n already read are
  // kept.
  out.rows.clear();
  out.cols.clear();
  out.values.clear();
  return false;
}

}  // namespace OrvoTool
