#include "OrvoString.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <ostream>

#include "OrvoStringInternal.h"
#include "Platform/OrvoPlatform.h"

namespace {

// The block starts with the 32-bit reference count; the buffer points just past it.
constexpr std::size_t kCountBytes = OrvoInternal::kStringCountBytes;
// Local buffer for integer texts; the longest is 20 digits and a sign.
constexpr std::size_t kIntegerTextSize = 48;
// Significant digits of the double operator forms, and the cap of the precision argument.
constexpr std::size_t kOperatorDigits = 17;
constexpr std::int32_t kMaxDigits = 18;
// printf's precision when a negative one is given.
constexpr int kDefaultPrintfDigits = 6;

std::uint32_t* CountOf(char* buffer) {
  return reinterpret_cast<std::uint32_t*>(buffer - kCountBytes);
}

// A fresh block for `length` characters with count 1; returns its buffer.
char* NewBlock(std::uint64_t length) {
  void* block = std::malloc(OrvoInternal::StringBlockSize(length));
  if (!block) throw std::bad_alloc();
  *static_cast<std::uint32_t*>(block) = 1;
  return static_cast<char*>(block) + kCountBytes;
}

// A string made of two pieces in one new block (neither piece empty).
OrvoString Concat(const char* a, std::uint64_t la, const char* b, std::uint64_t lb) {
  char* buffer = NewBlock(la + lb);
  std::memcpy(buffer, a, la);
  std::memcpy(buffer + la, b, lb);
  buffer[la + lb] = 0;
  return OrvoString(OrvoString::str_t{buffer, la + lb});
}

// Decimal digits as "%d", "%u", "%ld", "%lld" and "%llu" write them, without locale.
// (Written out rather than with std::to_chars, whose integer templates would otherwise be
// instantiated and exported from the shared library.)
template <typename Integer>
std::size_t FormatInteger(char* buffer, Integer value) {
  char digits[kIntegerTextSize];
  char* p = digits + sizeof digits;
  const bool negative = value < 0;
  // Work on the magnitude as unsigned, so the most negative value needs no special case.
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  if (negative) magnitude = 0ull - magnitude;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) *--p = '-';
  const std::size_t length = static_cast<std::size_t>(digits + sizeof digits - p);
  std::memcpy(buffer, p, length);
  buffer[length] = 0;
  return length;
}

// Length of the first n bytes at s cut at the first zero byte; reads no byte past that zero.
std::uint64_t CutLength(const char* s, std::uint64_t n) {
  const void* zero = std::memchr(s, 0, n);
  return zero ? static_cast<std::uint64_t>(static_cast<const char*>(zero) - s) : n;
}

std::uint64_t Min(std::uint64_t a, std::uint64_t b) {
  return a < b ? a : b;
}

// strstr's answer within the n bytes at text: the first occurrence of what (cut at its first zero
// byte) before text's first zero byte; -1 when absent. memmem stays linear where some strstr
// builds are quadratic in the lengths, and only the bytes up to the hit are checked for a zero,
// so scanning a text line by line stays linear too.
std::size_t FindInText(const char* text, std::uint64_t n, const char* what, std::uint64_t m) {
  m = CutLength(what, m);
  if (!m) return 0;
  const void* hit = OrvoInternal::PlatformFindBytes(text, n, what, m);
  if (!hit) return static_cast<std::size_t>(-1);
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
  return std::memchr(text, 0, at) ? static_cast<std::size_t>(-1) : at;
}

}  // namespace

namespace OrvoInternal {

std::uint32_t StringShareCount(const OrvoString& s) {
  if (s.isEmpty()) return 0;
  return *CountOf(const_cast<char*>(s.str()));
}

std::size_t StringFormatDouble(char* buffer, double d, std::size_t precision) {
  std::int32_t digits = static_cast<std::int32_t>(precision);
  if (digits > kMaxDigits) digits = kMaxDigits;
  if (digits < 0) digits = kDefaultPrintfDigits;
  if (const std::size_t n = StringFormatDoubleFast(buffer, d, digits == 0 ? 1 : digits)) return n;
  // The general format with a precision is defined as printf's "%.*g" in the C locale
  // (precision 0 counts as 1, "inf", "nan" and their signs included).
  const std::to_chars_result r = std::to_chars(buffer, buffer + kStringDoubleTextSize - 1, d,
                                               std::chars_format::general, digits);
  *r.ptr = 0;
  return static_cast<std::size_t>(r.ptr - buffer);
}

}  // namespace OrvoInternal

using OrvoInternal::StringBlockSize;

// --- Block management ---------------------------------------------------------------------

void OrvoString::link(const OrvoString& s) {
  m_buffer = s.m_buffer;
  m_length = s.m_length;
  if (m_buffer) incRef();
}

void OrvoString::unlink() {
  if (!m_buffer || count() <= 1) return;
  char* fresh = NewBlock(m_length);
  std::memcpy(fresh, m_buffer, m_length + 1);
  decRef();
  m_buffer = fresh;
}

void OrvoString::ensureSize(std::uint64_t n) {
  const std::size_t want = StringBlockSize(n);
  if (!m_buffer) {
    if (want) m_buffer = NewBlock(n);
    return;
  }
  if (want == StringBlockSize(m_length)) return;
  char* block = m_buffer - kCountBytes;
  if (want == 0) {
    std::free(block);
    m_buffer = nullptr;
    return;
  }
  void* moved = std::realloc(block, want);
  if (!moved) throw std::bad_alloc();
  m_buffer = static_cast<char*>(moved) + kCountBytes;
}

bool OrvoString::pointsIntoText(const char* s) const {
  std::less_equal<const char*> le;
  return m_buffer && le(m_buffer, s) && le(s, m_buffer + m_length);
}

void OrvoString::clear() {
  if (m_buffer) {
    if (count() > 1)
      decRef();
    else
      std::free(m_buffer - kCountBytes);
  }
  m_buffer = nullptr;
  m_length = 0;
}

// --- Raw writers ----------------------------------------------------------------------------

void OrvoString::dosetn(const char* s, std::uint64_t n) {
  if (pointsIntoText(s) && count() == 1) {
    // A piece of our own text (never longer than the text): move it to the front first,
    // since resizing the block may move it.
    std::memmove(m_buffer, s, n);
    m_buffer[n] = 0;
    ensureSize(n);
    m_length = n;
    return;
  }
  // The old text is overwritten: drop a shared block or one of the wrong class instead of
  // copying it.
  if (m_buffer && (count() > 1 || StringBlockSize(n) != StringBlockSize(m_length))) clear();
  ensureSize(n);
  if (n) {
    std::memcpy(m_buffer, s, n);
    m_buffer[n] = 0;
  }
  m_length = n;
}

void OrvoString::doset(const char* s) {
  dosetn(s, std::strlen(s));
}
void OrvoString::doset(char c) {
  dosetn(&c, 1);
}

void OrvoString::doaddn(const char* s, std::uint64_t n) {
  if (n == 0) return;
  if (m_buffer && count() == 1 && StringBlockSize(m_length + n) == StringBlockSize(m_length)) {
    // The common case: room within the block's class, nothing moves.
    std::memcpy(m_buffer + m_length, s, n);
    m_length += n;
    m_buffer[m_length] = 0;
    return;
  }
  unlink();
  // Appending part of our own text: the block may move when it grows.
  const bool own = pointsIntoText(s);
  const std::size_t offset = own ? static_cast<std::size_t>(s - m_buffer) : 0;
  ensureSize(m_length + n);
  if (own) s = m_buffer + offset;
  std::memmove(m_buffer + m_length, s, n);
  m_length += n;
  m_buffer[m_length] = 0;
}

void OrvoString::doadd(char c) {
  doaddn(&c, 1);
}

void OrvoString::check() {
  if (!m_buffer) return;
  unlink();
  const std::uint64_t n = std::strlen(m_buffer);
  if (n == m_length) return;
  ensureSize(n);
  m_length = n;
}

template <typename Number>
void OrvoString::setNumber(Number value) {
  char text[kIntegerTextSize];
  dosetn(text, FormatInteger(text, value));
}

template <typename Number>
void OrvoString::addNumber(Number value) {
  char text[kIntegerTextSize];
  doaddn(text, FormatInteger(text, value));
}

// --- Construction -----------------------------------------------------------------------------

OrvoString::OrvoString(OrvoString&& s) noexcept : m_buffer(s.m_buffer), m_length(s.m_length) {
  s.m_buffer = nullptr;
  s.m_length = 0;
}

OrvoString::OrvoString(const OrvoString& s, std::size_t n) : OrvoString() {
  if (s.m_length && n) dosetn(s.m_buffer, CutLength(s.m_buffer, Min(n, s.m_length)));
}

OrvoString::OrvoString(char c) : OrvoString() {
  if (c) doset(c);
}

OrvoString::OrvoString(const char* s) : OrvoString() {
  if (s && *s) doset(s);
}

OrvoString::OrvoString(const char* s, std::size_t n) : OrvoString() {
  if (s && *s && n) dosetn(s, CutLength(s, n));
}

OrvoString::OrvoString(int value) : OrvoString() {
  setNumber(value);
}
OrvoString::OrvoString(unsigned int value) : OrvoString() {
  setNumber(value);
}
OrvoString::OrvoString(long value) : OrvoString() {
  setNumber(value);
}
OrvoString::OrvoString(unsigned long value) : OrvoString() {
  setNumber(value);
}
OrvoString::OrvoString(long long value) : OrvoString() {
  setNumber(value);
}
OrvoString::OrvoString(unsigned long long value) : OrvoString() {
  setNumber(value);
}

OrvoString::OrvoString(double d, std::size_t precision) : OrvoString() {
  // A number text is never empty: one fresh block, no other member involved.
  char text[OrvoInternal::kStringDoubleTextSize];
  const std::size_t n = OrvoInternal::StringFormatDouble(text, d, precision);
  m_buffer = NewBlock(n);
  std::memcpy(m_buffer, text, n + 1);
  m_length = n;
}

// --- Assignment -------------------------------------------------------------------------------

OrvoString& OrvoString::operator=(const OrvoString& s) {
  return set(s);
}

OrvoString& OrvoString::operator=(OrvoString&& s) noexcept {
  if (&s != this) {
    clear();
    m_buffer = s.m_buffer;
    m_length = s.m_length;
    s.m_buffer = nullptr;
    s.m_length = 0;
  }
  return *this;
}

OrvoString& OrvoString::operator=(const char* s) {
  return set(s);
}
OrvoString& OrvoString::operator=(char c) {
  return set(c);
}
OrvoString& OrvoString::operator=(int value) {
  return set(value);
}
OrvoString& OrvoString::operator=(unsigned int value) {
  return set(value);
}
OrvoString& OrvoString::operator=(long value) {
  return set(value);
}
OrvoString& OrvoString::operator=(unsigned long value) {
  return set(value);
}
OrvoString& OrvoString::operator=(long long value) {
  return set(value);
}
OrvoString& OrvoString::operator=(unsigned long long value) {
  return set(value);
}
OrvoString& OrvoString::operator=(double d) {
  return set(d, kOperatorDigits);
}

OrvoString& OrvoString::set(const OrvoString& s) {
  if (&s == this || (m_buffer && s.m_buffer == m_buffer)) return *this;
  clear();
  link(s);
  return *this;
}

OrvoString& OrvoString::set(const OrvoString& s, std::size_t n) {
  if (&s == this) return *this;
  const std::uint64_t k = (s.m_length && n) ? CutLength(s.m_buffer, Min(n, s.m_length)) : 0;
  if (k == 0)
    clear();
  else
    dosetn(s.m_buffer, k);
  return *this;
}

OrvoString& OrvoString::set(const char* s) {
  if (m_buffer && s == m_buffer) return *this;
  if (!s || !*s)
    clear();
  else
    doset(s);
  return *this;
}

OrvoString& OrvoString::set(const char* s, std::size_t n) {
  if (m_buffer && s == m_buffer) return *this;
  if (!s || !*s || !n)
    clear();
  else
    dosetn(s, CutLength(s, n));
  return *this;
}

OrvoString& OrvoString::set(char c) {
  if (c)
    doset(c);
  else
    clear();
  return *this;
}

OrvoString& OrvoString::set(int value) {
  setNumber(value);
  return *this;
}
OrvoString& OrvoString::set(unsigned int value) {
  setNumber(value);
  return *this;
}
OrvoString& OrvoString::set(long value) {
  setNumber(value);
  return *this;
}
OrvoString& OrvoString::set(unsigned long value) {
  setNumber(value);
  return *this;
}
OrvoString& OrvoString::set(long long value) {
  setNumber(value);
  return *this;
}
OrvoString& OrvoString::set(unsigned long long value) {
  setNumber(value);
  return *this;
}

OrvoString& OrvoString::set(double d, std::size_t precision) {
  char text[OrvoInternal::kStringDoubleTextSize];
  dosetn(text, OrvoInternal::StringFormatDouble(text, d, precision));
  return *this;
}

// --- Appending --------------------------------------------------------------------------------

OrvoString& OrvoString::add(const OrvoString& s) {
  if (&s != this && s.m_length) doaddn(s.m_buffer, s.m_length);
  return *this;
}

OrvoString& OrvoString::add(const OrvoString& s, std::size_t n) {
  if (&s == this || !s.m_length || !n) return *this;
  doaddn(s.m_buffer, CutLength(s.m_buffer, Min(n, s.m_length)));
  check();
  return *this;
}

OrvoString& OrvoString::add(const char* s) {
  if (s && *s && s != m_buffer) doaddn(s, std::strlen(s));
  return *this;
}

OrvoString& OrvoString::add(const char* s, std::size_t n) {
  if (!s || !*s || s == m_buffer || !n) return *this;
  doaddn(s, CutLength(s, n));
  check();
  return *this;
}

OrvoString& OrvoString::add(char c) {
  if (c) doadd(c);
  return *this;
}

OrvoString& OrvoString::add(int value) {
  addNumber(value);
  return *this;
}
OrvoString& OrvoString::add(unsigned int value) {
  addNumber(value);
  return *this;
}
OrvoString& OrvoString::add(long value) {
  addNumber(value);
  return *this;
}
OrvoString& OrvoString::add(unsigned long value) {
  addNumber(value);
  return *this;
}
OrvoString& OrvoString::add(long long value) {
  addNumber(value);
  return *this;
}
OrvoString& OrvoString::add(unsigned long long value) {
  addNumber(value);
  return *this;
}

OrvoString& OrvoString::add(double d, std::size_t precision) {
  char text[OrvoInternal::kStringDoubleTextSize];
  doaddn(text, OrvoInternal::StringFormatDouble(text, d, precision));
  return *this;
}

OrvoString& OrvoString::operator<<(double d) {
  return add(d, kOperatorDigits);
}

// --- Changing in place --------------------------------------------------------------------------

OrvoString& OrvoString::lower() {
  unlink();
  for (std::uint64_t i = 0; i < m_length; ++i)
    m_buffer[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(m_buffer[i])));
  return *this;
}

OrvoString& OrvoString::upper() {
  unlink();
  for (std::uint64_t i = 0; i < m_length; ++i)
    m_buffer[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(m_buffer[i])));
  return *this;
}

OrvoString& OrvoString::replace(char from, char to) {
  unlink();
  for (std::uint64_t i = 0; i < m_length; ++i)
    if (m_buffer[i] == from) m_buffer[i] = to;
  return *this;
}

OrvoString& OrvoString::len(std::size_t n) {
  if (n == 0) {
    clear();
    return *this;
  }
  unlink();
  const std::uint64_t old = m_length;
  if (n < old) m_buffer[n] = 0;
  ensureSize(n);
  // Growing: the new characters and the terminator are zero bytes, never stale memory.
  if (n > old) std::memset(m_buffer + old, 0, n - old + 1);
  m_length = n;
  return *this;
}

// --- Queries ----------------------------------------------------------------------------------

int OrvoString::find(const OrvoString& what, int from) const {
  if (!m_length) return -1;
  const char* text = m_buffer + from;
  const std::size_t at =
      FindInText(text, m_length - static_cast<std::uint64_t>(from), what.str(), what.m_length);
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
         (at = FindInText(m_buffer + p, m_length - p, what.m_buffer, m)) != std::size_t(-1);) {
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
  if (t.position >= m_length) return false;
  const char* rest = m_buffer + t.position;
  // An empty separator would match without advancing: the rest is one line.
  const std::size_t at = separator.m_length ? FindInText(rest, m_length - t.position,
                                                         separator.m_buffer, separator.m_length)
                                            : std::size_t(-1);
  if (at != std::size_t(-1)) {
    t.current->dosetn(rest, at);
    t.position += at + separator.m_length;
  } else {
    t.current->dosetn(rest, m_length - t.position);
    t.position = m_length;
  }
  return true;
}

unsigned char OrvoString::getLine(token& t, char separator) const {
  if (t.position >= m_length) return false;
  const char* rest = m_buffer + t.position;
  const void* hit = std::memchr(rest, separator, m_length - t.position);
  if (hit) {
    const std::uint64_t at = static_cast<std::uint64_t>(static_cast<const char*>(hit) - rest);
    t.current->dosetn(rest, at);
    t.position += at + 1;
  } else {
    t.current->dosetn(rest, m_length - t.position);
    t.position = m_length;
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
  std::uint64_t p = t.position;
  while (p < m_length && delimiterAt(p)) ++p;
  if (p >= m_length) {
    // Ready to scan from the start again.
    t.position = 0;
    t.current->clear();
    return false;
  }
  const std::uint64_t start = p;
  while (p < m_length && !delimiterAt(p)) ++p;
  t.current->dosetn(m_buffer + start, p - start);
  t.position = p;
  return true;
}

// --- Token ------------------------------------------------------------------------------------

OrvoString::token::token() : position(0), current(new OrvoString) {}
OrvoString::token::~token() {
  delete current;
}

void OrvoString::token::init() {
  position = 0;
  current->clear();
}

OrvoString& OrvoString::token::getToken() {
  return *current;
}
const OrvoString& OrvoString::token::getToken() const {
  return *current;
}

// --- Free functions ---------------------------------------------------------------------------

OrvoString operator+(const OrvoString& a, const OrvoString& b) {
  if (b.isEmpty()) return a;
  if (a.isEmpty()) return b;
  return Concat(a.str(), a.size() - 1, b.str(), b.size() - 1);
}

OrvoString operator+(const OrvoString& a, const char* b) {
  if (!b || !*b || b == a.str()) return a;
  if (a.isEmpty()) return OrvoString(b);
  return Concat(a.str(), a.size() - 1, b, std::strlen(b));
}

OrvoString operator+(const char* a, const OrvoString& b) {
  if (!a || !*a) return b;
  if (b.isEmpty()) return OrvoString(a);
  return Concat(a, std::strlen(a), b.str(), b.size() - 1);
}

bool operator==(const OrvoString& a, const OrvoString& b) {
  if (&a == &b) return true;
  if (a.size() != b.size()) return false;
  return std::memcmp(a.str(), b.str(), a.size() - 1) == 0;
}

bool operator==(const OrvoString& a, const char* b) {
  const std::size_t lb = b ? std::strlen(b) : 0;
  return lb == a.size() - 1 && std::memcmp(a.str(), b ? b : "", lb) == 0;
}

bool operator==(const char* a, const OrvoString& b) {
  return b == a;
}

namespace {
// Compares including the shorter text's terminator, so a prefix is never greater.
int CompareStrings(const OrvoString& a, const OrvoString& b) {
  const std::uint64_t n = a.size() < b.size() ? a.size() : b.size();
  return std::memcmp(a.str(), b.str(), n);
}
const char* OrEmpty(const char* s) {
  return s ? s : "";
}
}  // namespace

bool operator>(const OrvoString& a, const OrvoString& b) {
  return CompareStrings(a, b) > 0;
}
bool operator>(const OrvoString& a, const char* b) {
  return std::strcmp(a.str(), OrEmpty(b)) > 0;
}
bool operator>(const char* a, const OrvoString& b) {
  return std::strcmp(OrEmpty(a), b.str()) > 0;
}
bool operator>=(const OrvoString& a, const OrvoString& b) {
  return CompareStrings(a, b) >= 0;
}
bool operator>=(const OrvoString& a, const char* b) {
  return std::strcmp(a.str(), OrEmpty(b)) >= 0;
}
bool operator>=(const char* a, const OrvoString& b) {
  return std::strcmp(OrEmpty(a), b.str()) >= 0;
}

std::ostream& operator<<(std::ostream& os, const OrvoString& s) {
  return os << s.str();
}

OrvoString FillString(const OrvoString& s, int width, char c) {
  const int length = s.len();
  if (length >= width || c == 0) return s;
  const std::uint64_t pad = static_cast<std::uint64_t>(width - length);
  char* buffer = NewBlock(static_cast<std::uint64_t>(width));
  std::memset(buffer, c, pad);
  std::memcpy(buffer + pad, s.str(), static_cast<std::size_t>(length) + 1);
  return OrvoString(OrvoString::str_t{buffer, static_cast<std::uint64_t>(width)});
}

unsigned char HasPrefix(const OrvoString& s, const OrvoString& prefix) {
  return prefix.size() <= s.size() && std::memcmp(s.str(), prefix.str(), prefix.size() - 1) == 0;
}

unsigned int OrvoStringHashIt(const OrvoString& s) {
  std::uint32_t h = static_cast<std::uint32_t>(s.size() - 1);
  const char* text = s.str();
  for (std::uint64_t i = 0; i + 1 < s.size(); ++i)
    h = h * 17u +
        static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i])));
  return h;
}

int OrvoStringHashCompare(const OrvoString& a, const OrvoString& b) {
  return std::strcmp(a.str(), b.str()) == 0 ? 1 : 0;
}
