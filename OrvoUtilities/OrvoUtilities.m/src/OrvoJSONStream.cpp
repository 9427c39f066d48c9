/*
 * Writes JSON text to an OrvoStream one field at a time. Start and End calls open and close
 * objects and arrays, and each Write call puts a separator, indentation and an escaped key before
 * its value. Three fields carry the layout between calls: _first (no separator before the next
 * field), _compact (the current container stays on one line) and _indent (the depth of
 * pretty-printed lines). Keys and string values go through AppendJSONString, which replaces
 * ill-formed UTF-8 and escapes quotes, backslashes, control characters and the two JavaScript line
 * separators.
 */
#include "OrvoJSONStream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "OrvoStreamInternal.h"

namespace {

// Texts of the JSON layout.
constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";
constexpr const char* kNull = "null";
// Room for the shortest round-trip text of any double ("-2.2250738585072014e-308").
constexpr std::size_t kNumberTextSize = 32;
constexpr const char* kKeyEnd = "\": ";

}  // namespace

namespace OrvoInternal {

// Returns the length of the well-formed UTF-8 sequence at text, or 0 with invalid set to the
// number of bytes that one replacement character stands for. text must hold at least one byte.
// Example: E2 82 41 fails at the third byte, so invalid is 2 and 41 is read again as a character
// of its own.
std::size_t Utf8Sequence(const unsigned char* text, std::size_t n, std::size_t& invalid) {
  invalid = 0;
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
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
    // Continuation bytes, C0, C1 and F5..FF cannot start a sequence, so that one byte is replaced.
    invalid = 1;
    return 0;
  }
  // The bytes that can still begin a well-formed sequence make up one ill-formed piece.
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    // Only the second byte has a narrowed range, and a byte beyond n counts as missing.
    if (k >= n || text[k] < lo || text[k] > hi) {
      invalid = k;
      return 0;
    }
  }
  return length;
}

void AppendJSONString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = bytes[i];
    std::size_t invalid = 0;
    const std::size_t length = Utf8Sequence(bytes + i, n - i, invalid);
    if (length == 0) {
      out += kReplacementCharacter;
      i += invalid;
      continue;
    }
    // The code point of a two-byte sequence, to find the C1 controls.
    const unsigned cp = length == 2 ? ((c & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu) : c;
    const bool lineSeparator = length == 3 && c == 0xE2 && bytes[i + 1] == 0x80 &&
                               (bytes[i + 2] == 0xA8 || bytes[i + 2] == 0xA9);
    const char* named = c == '"'    ? "\\\""
                        : c == '\\' ? "\\\\"
                        : c == '\b' ? "\\b"
                        : c == '\f' ? "\\f"
                        : c == '\n' ? "\\n"
                        : c == '\r' ? "\\r"
                        : c == '\t' ? "\\t"
                                    : nullptr;
    if (length == 1 && named) {
      out += named;
    } else if ((length <= 2 && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) || lineSeparator) {
      // Control characters, and the two separators that end a line in JavaScript.
      const unsigned value = lineSeparator ? 0x2028u + (bytes[i + 2] - 0xA8u) : cp;
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
    } else {
      // Every other character, multibyte ones included, is copied byte for byte.
      out.append(text.data() + i, length);
    }
    i += length;
  }
}

}  // namespace OrvoInternal

namespace {

// Byte count of an OrvoString, embedded zero bytes included.
std::string Escape(const char* text, std::uint64_t length) {
  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  OrvoInternal::AppendJSONString(out, std::string_view(text, static_cast<std::size_t>(length)));
  return out;
}

std::uint64_t LengthOf(const OrvoString& s) {
  return s.size() - 1;
}

}  // namespace

OrvoJSONStream::OrvoJSONStream(OrvoStream& s)
    : _stream(&s), _first(true), _indent(0), _compact(false) {}

OrvoJSONStream::OrvoJSONStream(OrvoStream& s, Layout layout)
    : _stream(&s), _first(true), _indent(0), _compact(false), m_layout(layout) {}

// The output ends with a newline once the writer is destroyed.
OrvoJSONStream::~OrvoJSONStream() {
  *_stream << "\n";
}

void OrvoJSONStream::WriteObjectStart(const OrvoString& name, bool compact) {
  WriteStart(name, '{', compact);
}

void OrvoJSONStream::WriteObjectEnd() {
  WriteEnd('}');
  // The next sibling of the closed container is then preceded by a separator.
  _first = false;
}

void OrvoJSONStream::WriteArrayStart(const OrvoString& name) {
  WriteStart(name, '[', false);
}

void OrvoJSONStream::WriteArrayEnd() {
  WriteEnd(']');
  _first = false;
}

template <>
void OrvoJSONStream::Write<const char*>(const OrvoString& name, const char* const& value) {
  WriteField(name);
  WriteQuoted(value ? value : "", value ? std::strlen(value) : 0);
}

template <>
void OrvoJSONStream::Write<OrvoString>(const OrvoString& name, const OrvoString& value) {
  WriteField(name);
  WriteQuoted(value.str(), LengthOf(value));
}

void OrvoJSONStream::WriteNumber(const OrvoString& name, double value) {
  // JSON has no NaN or infinity, so these values become null.
  if (!std::isfinite(value)) {
    WriteNull(name);
    return;
  }
  char text[kNumberTextSize];
  // One byte is held back for the terminator, and to_chars without a format gives the shortest
  // text that reads back as the same double.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value);
  *r.ptr = '\0';
  WriteBare(name, text);
}

void OrvoJSONStream::WriteInteger(const OrvoString& name, long long value) {
  char text[kNumberTextSize];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value);
  *r.ptr = '\0';
  WriteBare(name, text);
}

void OrvoJSONStream::WriteBool(const OrvoString& name, bool value) {
  WriteBare(name, value ? kTrue : kFalse);
}

void OrvoJSONStream::WriteNull(const OrvoString& name) {
  WriteBare(name, kNull);
}

void OrvoJSONStream::WriteBare(const OrvoString& name, const char* text) {
  WriteField(name);
  *_stream << text;
}

void OrvoJSONStream::WriteField(const OrvoString& name) {
  // Every field after the first gets a separator. In a compact container that is ", " with no
  // indentation; otherwise it is "," or ", " by layout, then a newline and two blanks per level.
  if (!_first) {
    if (_compact) {
      *_stream << ", ";
      WriteKey(name);
      return;
    }
    *_stream << (m_layout == LayoutClean ? "," : ", ") << "\n";
  } else {
    _first = false;
  }
  if (!_compact) WriteIndentation();
  WriteKey(name);
}

void OrvoJSONStream::WriteStart(const OrvoString& name, char bracket, bool compact) {
  if (!_first) {
    if (_compact)
      *_stream << ", ";
    else
      *_stream << (m_layout == LayoutClean ? "," : ", ") << "\n";
  }
  // The new container has no fields yet. The separator and indentation above follow the enclosing
  // container, because _compact is replaced only after them.
  _first = true;
  if (!_compact) WriteIndentation();
  _compact = compact;
  WriteKey(name);
  *_stream << bracket;
  // A pretty container puts its first field on a new, deeper line, while a compact one keeps it
  // after the bracket.
  if (!_compact) {
    *_stream << "\n";
    ++_indent;
  }
}

void OrvoJSONStream::WriteEnd(char bracket) {
  if (!_compact) {
    --_indent;
    *_stream << "\n";
    WriteIndentation();
  }
  *_stream << bracket;
  _compact = false;
}

void OrvoJSONStream::WriteIndentation() {
  for (std::int32_t i = 0; i < _indent; ++i) *_stream << "  ";
}

OrvoString OrvoJSONStream::Escaped(const char* text, std::size_t size) {
  // Null text gives an empty OrvoString.
  if (!text) return OrvoString();
  const std::string out = Escape(text, size);
  return OrvoString(out.data(), out.size());
}

void OrvoJSONStream::WriteKey(const OrvoString& name) {
  // An empty name writes no key, as for array elements and the outermost container.
  if (name.isEmpty()) return;
  *_stream << '"' << Escape(name.str(), LengthOf(name)).c_str() << kKeyEnd;
}

void OrvoJSONStream::WriteQuoted(const char* text, std::uint64_t length) {
  *_stream << '"' << Escape(text, length).c_str() << '"';
}
