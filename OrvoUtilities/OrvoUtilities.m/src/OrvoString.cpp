// OrvoString: its shared blocks, the raw writers, construction, assignment, set and add, and the
// changes in place. Searching and splitting are in OrvoStringSearch.cpp, the free functions in
// OrvoStringOperators.cpp, number texts in OrvoStringNumberText.cpp.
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
// Caps the precision argument of StringFormatDouble.
constexpr std::int32_t kMaxDigits = 18;
// printf's precision when a negative one is given.
constexpr int kDefaultPrintfDigits = 6;

// buffer must come from NewStringBlock, whose 32-bit count sits just before the text.
std::uint32_t* CountOf(char* buffer) {
  return reinterpret_cast<std::uint32_t*>(buffer - kCountBytes);
}

// Decimal digits as "%d", "%u", "%ld", "%lld" and "%llu" write them, without locale.
// (Written out rather than with std::to_chars, whose integer templates would otherwise be
// instantiated and exported from the shared library.)
template <typename Integer>
std::size_t FormatInteger(char* buffer, Integer value) {
  // Digits are written backwards from the end of the local buffer, then copied to the front of
  // buffer.
  char digits[kIntegerTextSize];
  char* p = digits + sizeof digits;
  const bool negative = value < 0;
  // Work on the magnitude as unsigned, so the most negative value needs no special case.
  unsigned long long magnitude = static_cast<unsigned long long>(value);
  // Negates in unsigned arithmetic. For -5 the cast gives 2^64 - 5 and the negation gives 5; the
  // most negative 64-bit value gives 2^63.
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

std::uint64_t Min(std::uint64_t a, std::uint64_t b) {
  return a < b ? a : b;
}

}  // namespace

namespace OrvoInternal {

// Sets the count to 1 and returns the address past it. The caller writes the text and the
// terminator. Failure throws bad_alloc rather than returning null.
char* NewStringBlock(std::uint64_t length) {
  void* block = std::malloc(OrvoInternal::StringBlockSize(length));
  if (!block) throw std::bad_alloc();
  *static_cast<std::uint32_t*>(block) = 1;
  return static_cast<char*>(block) + kCountBytes;
}

OrvoString StringConcat(const char* a, std::uint64_t la, const char* b, std::uint64_t lb) {
  // One block of la + lb plus room for the terminator; both pieces are copied raw, so neither
  // needs a terminator.
  char* buffer = NewStringBlock(la + lb);
  std::memcpy(buffer, a, la);
  std::memcpy(buffer + la, b, lb);
  buffer[la + lb] = 0;
  return OrvoString(OrvoString::str_t{buffer, la + lb});
}

// Stops at the first zero byte: "ab\0cd" with n = 5 gives 2.
std::uint64_t StringCutLength(const char* s, std::uint64_t n) {
  const void* zero = std::memchr(s, 0, n);
  return zero ? static_cast<std::uint64_t>(static_cast<const char*>(zero) - s) : n;
}

std::size_t StringFind(const char* text, std::uint64_t n, const char* what, std::uint64_t m) {
  // The pattern is cut at its first zero byte, and an empty pattern matches at 0.
  m = StringCutLength(what, m);
  if (!m) return 0;
  const void* hit = OrvoInternal::PlatformFindBytes(text, n, what, m);
  if (!hit) return static_cast<std::size_t>(-1);
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text);
  // A hit that lies past a zero byte in text counts as no hit: "a\0b" searched for "b" gives -1.
  return std::memchr(text, 0, at) ? static_cast<std::size_t>(-1) : at;
}

std::uint32_t StringShareCount(const OrvoString& s) {
  // An empty string owns no block, so its share count is 0.
  if (s.isEmpty()) return 0;
  return *CountOf(const_cast<char*>(s.str()));
}

std::size_t StringFormatDouble(char* buffer, double d, std::size_t precision) {
  std::int32_t digits = static_cast<std::int32_t>(precision);
  // Clamps the digit count: 20 becomes 18. A precision whose 32-bit value is negative, such as
  // (size_t)-1, becomes 6.
  if (digits > kMaxDigits) digits = kMaxDigits;
  if (digits < 0) digits = kDefaultPrintfDigits;
  // The fast formatter is tried first; a return of 0 falls through to to_chars. A precision of 0
  // is passed as 1.
  if (const std::size_t n = StringFormatDoubleFast(buffer, d, digits == 0 ? 1 : digits)) return n;
  // The general format with a precision is defined as printf's "%.*g" in the C locale
  // (precision 0 counts as 1, "inf", "nan" and their signs included).
  const std::to_chars_result r = std::to_chars(buffer, buffer + kStringDoubleTextSize - 1, d,
                                               std::chars_format::general, digits);
  *r.ptr = 0;
  // The length excludes the terminator written just above.
  return static_cast<std::size_t>(r.ptr - buffer);
}

}  // namespace OrvoInternal

using OrvoInternal::NewStringBlock;
using OrvoInternal::StringBlockSize;
using OrvoInternal::StringCutLength;

// --- Block management ---------------------------------------------------------------------

void OrvoString::link(const OrvoString& s) {
  // Shares the block; the count goes up only when there is a block to count.
  m_buffer = s.m_buffer;
  m_length = s.m_length;
  if (m_buffer) incRef();
}

void OrvoString::unlink() {
  // Copy-on-write: an unshared block is left alone. Otherwise the text and its terminator
  // (m_length + 1 bytes) go to a fresh block, and this string's reference to the old one is
  // dropped.
  if (!m_buffer || count() <= 1) return;
  char* fresh = NewStringBlock(m_length);
  std::memcpy(fresh, m_buffer, m_length + 1);
  decRef();
  m_buffer = fresh;
}

void OrvoString::ensureSize(std::uint64_t n) {
  // Blocks come in size classes. A length in the same class as the current one keeps the block, so
  // small changes never reallocate.
  const std::size_t want = StringBlockSize(n);
  if (!m_buffer) {
    if (want) m_buffer = NewStringBlock(n);
    return;
  }
  if (want == StringBlockSize(m_length)) return;
  char* block = m_buffer - kCountBytes;
  if (want == 0) {
    std::free(block);
    m_buffer = nullptr;
    return;
  }
  // realloc carries the count along with the text. Pointers into the old block are invalid after
  // this.
  void* moved = std::realloc(block, want);
  if (!moved) throw std::bad_alloc();
  m_buffer = static_cast<char*>(moved) + kCountBytes;
}

bool OrvoString::pointsIntoText(const char* s) const {
  // std::less_equal orders unrelated pointers too. The range includes the terminator position.
  std::less_equal<const char*> le;
  return m_buffer && le(m_buffer, s) && le(s, m_buffer + m_length);
}

void OrvoString::clear() {
  // A shared block loses one reference; the last holder frees it, count included.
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
  // Only for an unshared block. The text is moved to the front before ensureSize, because a
  // shrinking realloc could drop or move the source bytes.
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
  // A hit means the block is unshared and the new length stays in its class, so the bytes are
  // written in place.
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
  // Keeps the offset, not the pointer, because ensureSize may move the block; s is rebuilt from it
  // afterwards.
  const std::size_t offset = own ? static_cast<std::size_t>(s - m_buffer) : 0;
  ensureSize(m_length + n);
  if (own) s = m_buffer + offset;
  // memmove, since the source may lie in the same block as the destination.
  std::memmove(m_buffer + m_length, s, n);
  m_length += n;
  m_buffer[m_length] = 0;
}

void OrvoString::doadd(char c) {
  doaddn(&c, 1);
}

void OrvoString::check() {
  if (!m_buffer) return;
  // Unlinked first, because the length may be shortened in place. The length is then reset to the
  // first zero byte.
  unlink();
  const std::uint64_t n = std::strlen(m_buffer);
  if (n == m_length) return;
  ensureSize(n);
  m_length = n;
}

template <typename Number>
void OrvoString::setNumber(Number value) {
  char text[kIntegerTextSize];
  // The number text is at most 21 characters, so one local buffer serves every integer type.
  dosetn(text, FormatInteger(text, value));
}

template <typename Number>
void OrvoString::addNumber(Number value) {
  char text[kIntegerTextSize];
  doaddn(text, FormatInteger(text, value));
}

// --- Construction -----------------------------------------------------------------------------

OrvoString::OrvoString(OrvoString&& s) noexcept : m_buffer(s.m_buffer), m_length(s.m_length) {
  // Leaves the source empty, so its destructor frees nothing.
  s.m_buffer = nullptr;
  s.m_length = 0;
}

OrvoString::OrvoString(const OrvoString& s, std::size_t n) : OrvoString() {
  // Takes at most n characters, ending early at a zero byte: ("abc", 2) gives "ab".
  if (s.m_length && n) dosetn(s.m_buffer, StringCutLength(s.m_buffer, Min(n, s.m_length)));
}

OrvoString::OrvoString(char c) : OrvoString() {
  // A zero character gives the empty string, not a one-byte string holding a zero.
  if (c) doset(c);
}

OrvoString::OrvoString(const char* s) : OrvoString() {
  if (s && *s) doset(s);
}

OrvoString::OrvoString(const char* s, std::size_t n) : OrvoString() {
  if (s && *s && n) dosetn(s, StringCutLength(s, n));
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
  // The text is never empty, so a fresh block is always made; n + 1 copies the terminator too.
  m_buffer = NewStringBlock(n);
  std::memcpy(m_buffer, text, n + 1);
  m_length = n;
}

// --- Assignment -------------------------------------------------------------------------------

OrvoString& OrvoString::operator=(const OrvoString& s) {
  return set(s);
}

OrvoString& OrvoString::operator=(OrvoString&& s) noexcept {
  // Self-move is a no-op. Without the check, clear would free the block that is then reinstalled.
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
  // The 17 significant digits are enough to read any double back unchanged.
  return set(d, kOperatorDigits);
}

OrvoString& OrvoString::set(const OrvoString& s) {
  // Already sharing the same block is a no-op, so the count is not dropped and raised again.
  if (&s == this || (m_buffer && s.m_buffer == m_buffer)) return *this;
  clear();
  link(s);
  return *this;
}

OrvoString& OrvoString::set(const OrvoString& s, std::size_t n) {
  if (&s == this) return *this;
  // A length of 0 comes from an empty source, n = 0, or a leading zero byte; each case clears.
  const std::uint64_t k = (s.m_length && n) ? StringCutLength(s.m_buffer, Min(n, s.m_length)) : 0;
  if (k == 0)
    clear();
  else
    dosetn(s.m_buffer, k);
  return *this;
}

OrvoString& OrvoString::set(const char* s) {
  // Setting a string to its own text is a no-op.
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
    dosetn(s, StringCutLength(s, n));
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
  // Appending the string to itself is skipped; it is left unchanged.
  if (&s != this && s.m_length) doaddn(s.m_buffer, s.m_length);
  return *this;
}

OrvoString& OrvoString::add(const OrvoString& s, std::size_t n) {
  if (&s == this || !s.m_length || !n) return *this;
  doaddn(s.m_buffer, StringCutLength(s.m_buffer, Min(n, s.m_length)));
  // check resets the length to the first zero byte after the append.
  check();
  return *this;
}

OrvoString& OrvoString::add(const char* s) {
  // A pointer to this string's own text is skipped, like the self-append above.
  if (s && *s && s != m_buffer) doaddn(s, std::strlen(s));
  return *this;
}

OrvoString& OrvoString::add(const char* s, std::size_t n) {
  if (!s || !*s || s == m_buffer || !n) return *this;
  doaddn(s, StringCutLength(s, n));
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
  // unlink comes first so that other holders of a shared block keep their text; the same holds for
  // upper and replace.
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
  // A length of 0 frees the block rather than keeping an empty one.
  if (n == 0) {
    clear();
    return *this;
  }
  unlink();
  const std::uint64_t old = m_length;
  // The terminator is written before ensureSize, because shrinking the block drops the bytes past
  // n.
  if (n < old) m_buffer[n] = 0;
  ensureSize(n);
  // Growing: the new characters and the terminator are zero bytes, never stale memory.
  if (n > old) std::memset(m_buffer + old, 0, n - old + 1);
  m_length = n;
  return *this;
}
