#include "OrvoJSONStream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Texts of the JSON layout.
constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";
constexpr const char* kNull = "null";
// Room for the shortest round-trip text of any double ("-2.2250738585072014e-308").
constexpr std::size_t kNumberTextSize = 32;
constexpr const char* kKeyEnd = "\": ";

// Length of the well-formed UTF-8 sequence starting at text[i] (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF); 0 when the bytes there do not form one.
std::uint64_t Utf8SequenceLength(const unsigned char* text, std::uint64_t i, std::uint64_t n) {
  const unsigned char lead = text[i];
  std::uint64_t length;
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
    return 0;
  }
  if (n - i < length) return 0;
  if (text[i + 1] < low || text[i + 1] > high) return 0;
  for (std::uint64_t k = 2; k < length; ++k)
    if (text[i + k] < 0x80 || text[i + k] > 0xBF) return 0;
  return length;
}

void AppendUnicodeEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u00";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

// The text as the contents of a JSON string: quote, backslash and control characters escaped,
// valid UTF-8 kept, any other byte written as the code point of the same value.
std::string Escape(const char* text, std::uint64_t n) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::string out;
  out.reserve(n);
  std::uint64_t i = 0;
  while (i < n) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20)
            AppendUnicodeEscape(out, c);
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const std::uint64_t length = Utf8SequenceLength(bytes, i, n);
    if (length == 0) {
      AppendUnicodeEscape(out, c);
      ++i;
    } else {
      out.append(text + i, length);
      i += length;
    }
  }
  return out;
}

// Byte count of an OrvoString, embedded zero bytes included.
std::uint64_t LengthOf(const OrvoString& s) {
  return s.size() - 1;
}

}  // namespace

OrvoJSONStream::OrvoJSONStream(OrvoStream& s)
    : _stream(&s), _first(true), _indent(0), _compact(false) {}

OrvoJSONStream::OrvoJSONStream(OrvoStream& s, Layout layout)
    : _stream(&s), _first(true), _indent(0), _compact(false), m_layout(layout) {}

OrvoJSONStream::~OrvoJSONStream() {
  *_stream << "\n";
}

void OrvoJSONStream::WriteObjectStart(const OrvoString& name, bool compact) {
  WriteStart(name, '{', compact);
}

void OrvoJSONStream::WriteObjectEnd() {
  WriteEnd('}');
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
  if (!std::isfinite(value)) {
    WriteNull(name);
    return;
  }
  char text[kNumberTextSize];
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
  _first = true;
  if (!_compact) WriteIndentation();
  _compact = compact;
  WriteKey(name);
  *_stream << bracket;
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

void OrvoJSONStream::WriteKey(const OrvoString& name) {
  if (name.isEmpty()) return;
  *_stream << '"' << Escape(name.str(), LengthOf(name)).c_str() << kKeyEnd;
}

void OrvoJSONStream::WriteQuoted(const char* text, std::uint64_t length) {
  *_stream << '"' << Escape(text, length).c_str() << '"';
}
