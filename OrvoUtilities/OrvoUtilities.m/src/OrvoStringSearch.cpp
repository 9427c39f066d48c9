// OrvoString: searching, cutting and splitting (queries that leave the string as it is), and
// the token cursor of the splitters.
#include "OrvoString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "OrvoStringInternal.h"

using OrvoInternal::StringFind;

// --- Queries ----------------------------------------------------------------------------------

int OrvoString::find(const OrvoString& what, int from) const {
  if (!m_length) return -1;
  const char* text = m_buffer + from;
  const std::size_t at =
      StringFind(text, m_length - static_cast<std::uint64_t>(from), what.str(), what.m_length);
  return at == static_cast<std::size_t>(-1) ? -1 : from + static_cast<int>(at);
}

int OrvoString::find(char c, int from) const {
  if (!m_length) return -1;
  const void* hit = std::memchr(m_buffer + from, c, m_length - static_cast<std::uint64_t>(from));
  return hit ? static_cast<int>(static_cast<const char*>(hit) - m_buffer) : -1;
}

int OrvoString::findLast(char c) const {
  for (std::uint64_t i = m_length; i > 0; --i)
    if (m_buffer[i - 1] == c) return static_cast<int>(i - 1);
  return -1;
}

OrvoString OrvoString::subString(int start, int end) const {
  const int length = len();
  const int from = start < 0 ? 0 : (start > length ? length : start);
  const int to = end == -1 ? length : (end < 0 ? 0 : (end > length ? length : end));
  OrvoString result;
  if (to > from) result.dosetn(m_buffer + from, static_cast<std::uint64_t>(to - from));
  return result;
}

OrvoString OrvoString::trimLeft(char c) const {
  std::uint64_t k = 0;
  while (k < m_length && m_buffer[k] == c) ++k;
  return k ? subString(static_cast<int>(k), -1) : *this;
}

OrvoString OrvoString::trimRight(char c) const {
  std::uint64_t end = m_length;  // one past the last character different from c
  while (end > 0 && m_buffer[end - 1] == c) --end;
  return end < m_length ? subString(0, static_cast<int>(end)) : *this;
}

OrvoString OrvoString::trim(char c) const {
  return trimLeft(c).trimRight(c);
}

OrvoString OrvoString::replace(const OrvoString& what, const OrvoString& with) const {
  // An empty pattern would match everywhere without advancing: nothing to replace.
  if (!m_length || !what.m_length) return *this;
  const std::uint64_t m = what.m_length;
  // Calls visit(start, count) for each piece of this text to keep, in order; returns the number
  // of occurrences (each stands for one copy of with, after the piece before it).
  auto forEachPiece = [&](auto&& visit, auto&& occurrence) {
    std::uint64_t hits = 0;
    std::uint64_t p = 0;  // start of the text not yet copied
    for (std::size_t at;
         (at = StringFind(m_buffer + p, m_length - p, what.m_buffer, m)) != std::size_t(-1);) {
      visit(p, at);
      occurrence();
      ++hits;
      p += at + m;
      if (p >= m_length) break;
    }
    // A pattern with a zero byte inside counts its full length and may step past the end.
    if (hits && p < m_length) visit(p, m_length - p);
    return hits;
  };
  // Measured first, so the result is allocated once: growing it piece by piece would copy it
  // over and over where the allocator cannot grow a block in place.
  std::uint64_t total = 0;
  const std::uint64_t hits = forEachPiece([&](std::uint64_t, std::uint64_t n) { total += n; },
                                          [&] { total += with.m_length; });
  if (!hits) return *this;
  OrvoString result;
  if (!total) return result;
  result.ensureSize(total);
  char* out = result.m_buffer;
  forEachPiece(
      [&](std::uint64_t from, std::uint64_t n) {
        std::memcpy(out, m_buffer + from, n);
        out += n;
      },
      [&] {
        if (with.m_length) std::memcpy(out, with.m_buffer, with.m_length);
        out += with.m_length;
      });
  *out = 0;
  result.m_length = total;
  return result;
}

// --- Splitters --------------------------------------------------------------------------------

unsigned char OrvoString::getLine(token& t, const OrvoString& separator) const {
  if (t.m_position >= m_length) return false;
  const char* rest = m_buffer + t.m_position;
  // An empty separator would match without advancing: the rest is one line.
  const std::size_t at = separator.m_length ? StringFind(rest, m_length - t.m_position,
                                                         separator.m_buffer, separator.m_length)
                                            : std::size_t(-1);
  if (at != std::size_t(-1)) {
    t.m_current->dosetn(rest, at);
    t.m_position += at + separator.m_length;
  } else {
    t.m_current->dosetn(rest, m_length - t.m_position);
    t.m_position = m_length;
  }
  return true;
}

unsigned char OrvoString::getLine(token& t, char separator) const {
  if (t.m_position >= m_length) return false;
  const char* rest = m_buffer + t.m_position;
  const void* hit = std::memchr(rest, separator, m_length - t.m_position);
  if (hit) {
    const std::uint64_t at = static_cast<std::uint64_t>(static_cast<const char*>(hit) - rest);
    t.m_current->dosetn(rest, at);
    t.m_position += at + 1;
  } else {
    t.m_current->dosetn(rest, m_length - t.m_position);
    t.m_position = m_length;
  }
  return true;
}

unsigned char OrvoString::getToken(token& t, const OrvoString& delimiters) const {
  bool isDelimiter[256] = {};
  for (std::uint64_t i = 0; i < delimiters.m_length; ++i)
    isDelimiter[static_cast<unsigned char>(delimiters.m_buffer[i])] = true;
  auto delimiterAt = [&](std::uint64_t i) {
    return isDelimiter[static_cast<unsigned char>(m_buffer[i])];
  };
  std::uint64_t p = t.m_position;
  while (p < m_length && delimiterAt(p)) ++p;
  if (p >= m_length) {
    // Ready to scan from the start again.
    t.m_position = 0;
    t.m_current->clear();
    return false;
  }
  const std::uint64_t start = p;
  while (p < m_length && !delimiterAt(p)) ++p;
  t.m_current->dosetn(m_buffer + start, p - start);
  t.m_position = p;
  return true;
}

// --- Token ------------------------------------------------------------------------------------

OrvoString::token::token() : m_position(0), m_current(new OrvoString) {}
OrvoString::token::~token() {
  delete m_current;
}

void OrvoString::token::init() {
  m_position = 0;
  m_current->clear();
}

OrvoString& OrvoString::token::getToken() {
  return *m_current;
}
const OrvoString& OrvoString::token::getToken() const {
  return *m_current;
}
