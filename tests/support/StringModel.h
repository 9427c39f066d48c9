// The rules of OrvoString restated over std::string (which may hold zero bytes): the reference
// the string's property test and its fuzz target compare against.
//
// A text is cut at its first zero byte, cuts are clamped to the text, searches behave as strstr
// on the zero-terminated texts, and an empty pattern replaces nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace StringModel {

// The text up to its first zero byte.
inline std::string CutAtZero(const std::string& s) {
  return s.substr(0, std::strlen(s.c_str()));
}

// The first n bytes of s, or fewer when a zero byte comes earlier.
inline std::string CutCount(const char* s, std::size_t n) {
  const void* zero = std::memchr(s, 0, n);
  return std::string(s, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - s) : n);
}

// The %.*g text of d with at most 18 digits.
inline std::string FormatDouble(double d, std::size_t precision) {
  std::int32_t digits = static_cast<std::int32_t>(precision);
  if (digits > 18) digits = 18;
  char text[128];
  std::snprintf(text, sizeof text, "%.*g", digits, d);
  return text;
}

// subString(start, end): both ends clamped to the text, end -1 meaning the end.
inline std::string SubString(const std::string& t, int start, int end) {
  const int length = static_cast<int>(t.size());
  const int from = std::min(std::max(start, 0), length);
  const int to = end == -1 ? length : std::min(std::max(end, 0), length);
  return to > from ? t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))
                   : std::string();
}

inline std::string TrimLeft(const std::string& t, char c) {
  std::size_t k = 0;
  while (k < t.size() && t[k] == c) ++k;
  return t.substr(k);
}

inline std::string TrimRight(const std::string& t, char c) {
  std::size_t end = t.size();
  while (end > 0 && t[end - 1] == c) --end;
  return t.substr(0, end);
}

inline std::string Trim(const std::string& t, char c) {
  return TrimRight(TrimLeft(t, c), c);
}

// strstr's answer on the zero-terminated texts, as an offset; npos when absent. (Not strstr
// itself: some builds of it are quadratic in the lengths, which turns long texts into timeouts.)
inline std::size_t Strstr(const char* text, const char* what) {
  return std::string_view(text).find(std::string_view(what));
}

// Every match of what, left to right and not overlapping, replaced by with.
inline std::string Replace(const std::string& t, const std::string& what, const std::string& with) {
  if (t.empty() || what.empty()) return t;
  std::string result;
  std::size_t p = 0;
  for (;;) {
    const std::size_t at = Strstr(t.c_str() + p, what.c_str());
    if (at == std::string::npos) break;
    result += t.substr(p, at);
    result += with;
    p += at + what.size();
    if (p >= t.size()) break;
  }
  if (p < t.size()) result += t.substr(p);
  return result;
}

// memcmp over the shorter text and its terminator, as the comparison operators see it.
inline int CompareWithTerminator(const std::string& a, const std::string& b) {
  return std::memcmp(a.c_str(), b.c_str(), std::min(a.size(), b.size()) + 1);
}

// The string's hash: length, then h * 17 + each (signed) byte.
inline unsigned int Hash(const std::string& t) {
  std::uint32_t h = static_cast<std::uint32_t>(t.size());
  for (char c : t)
    h = h * 17u +
        static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  return h;
}

// A line or token cursor over a text.
struct Cursor {
  std::uint64_t position = 0;
  std::string current;
};

// The next line up to the separator text (the rest when it does not occur); false at the end.
inline bool GetLine(const std::string& t, Cursor& k, const std::string& separator) {
  if (k.position >= t.size()) return false;
  const std::size_t at =
      separator.empty() ? std::string::npos : Strstr(t.c_str() + k.position, separator.c_str());
  if (at != std::string::npos) {
    k.current = t.substr(k.position, at);
    k.position += at + separator.size();
  } else {
    k.current = t.substr(k.position);
    k.position = t.size();
  }
  return true;
}

// The next line up to the separator byte; false at the end.
inline bool GetLine(const std::string& t, Cursor& k, char separator) {
  if (k.position >= t.size()) return false;
  const std::size_t at = t.find(separator, k.position);
  if (at != std::string::npos) {
    k.current = t.substr(k.position, at - k.position);
    k.position = at + 1;
  } else {
    k.current = t.substr(k.position);
    k.position = t.size();
  }
  return true;
}

// The next non-empty run of bytes outside delimiters; false (and the cursor reset) at the end.
inline bool GetToken(const std::string& t, Cursor& k, const std::string& delimiters) {
  auto isDelimiter = [&](std::size_t i) { return delimiters.find(t[i]) != std::string::npos; };
  std::uint64_t p = k.position;
  while (p < t.size() && isDelimiter(p)) ++p;
  if (p >= t.size()) {
    k.position = 0;
    k.current.clear();
    return false;
  }
  const std::uint64_t start = p;
  while (p < t.size() && !isDelimiter(p)) ++p;
  k.current = t.substr(start, p - start);
  k.position = p;
  return true;
}

// All tokens of t, and all lines of t, in order.
inline std::vector<std::string> Tokens(const std::string& t, const std::string& delimiters) {
  std::vector<std::string> out;
  Cursor k;
  while (GetToken(t, k, delimiters)) out.push_back(k.current);
  return out;
}

inline std::vector<std::string> Lines(const std::string& t, const std::string& separator) {
  std::vector<std::string> out;
  Cursor k;
  while (GetLine(t, k, separator)) out.push_back(k.current);
  return out;
}

}  // namespace StringModel
