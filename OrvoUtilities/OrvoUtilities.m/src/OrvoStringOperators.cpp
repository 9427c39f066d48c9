// OrvoString: the free functions: concatenation, comparison, padding, prefix test and hashing.
#include "OrvoString.h"

#include <cstring>
#include <ostream>

#include "OrvoStringInternal.h"

// --- Free functions ---------------------------------------------------------------------------

OrvoString operator+(const OrvoString& a, const OrvoString& b) {
  // An empty side gives the other operand back; otherwise StringConcat joins both texts in one new
  // block, size() - 1 being each length.
  if (b.isEmpty()) return a;
  if (a.isEmpty()) return b;
  return OrvoInternal::StringConcat(a.str(), a.size() - 1, b.str(), b.size() - 1);
}

OrvoString operator+(const OrvoString& a, const char* b) {
  if (!b || !*b || b == a.str()) return a;
  if (a.isEmpty()) return OrvoString(b);
  return OrvoInternal::StringConcat(a.str(), a.size() - 1, b, std::strlen(b));
}

OrvoString operator+(const char* a, const OrvoString& b) {
  if (!a || !*a) return b;
  if (b.isEmpty()) return OrvoString(a);
  return OrvoInternal::StringConcat(a, std::strlen(a), b.str(), b.size() - 1);
}

bool operator==(const OrvoString& a, const OrvoString& b) {
  if (&a == &b) return true;
  // Equal sizes come first; memcmp then checks every byte of the text, zero bytes inside included.
  if (a.size() != b.size()) return false;
  return std::memcmp(a.str(), b.str(), a.size() - 1) == 0;
}

bool operator==(const OrvoString& a, const char* b) {
  // A null b is taken as empty text.
  const std::size_t lb = b ? std::strlen(b) : 0;
  return lb == a.size() - 1 && std::memcmp(a.str(), b ? b : "", lb) == 0;
}

bool operator==(const char* a, const OrvoString& b) {
  return b == a;
}

namespace {
// Compares including the shorter text's terminator, so a prefix is never greater.
int CompareStrings(const OrvoString& a, const OrvoString& b) {
  // Example: "ab" against "abc" compares min(3, 4) = 3 bytes, and the terminator 0 falls below
  // 'c', so "ab" is the smaller.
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
  // The overloads taking a C string use strcmp, which stops at the first zero byte; a null side
  // counts as empty.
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
  // Pads on the left: "42" with width 5 and '0' gives "00042"; a text already as wide, or a zero
  // fill character, comes back unchanged.
  if (length >= width || c == 0) return s;
  const std::uint64_t pad = static_cast<std::uint64_t>(width - length);
  char* buffer = OrvoInternal::NewStringBlock(static_cast<std::uint64_t>(width));
  std::memset(buffer, c, pad);
  // Copies the terminator too, so the block's text ends at index width.
  std::memcpy(buffer + pad, s.str(), static_cast<std::size_t>(length) + 1);
  return OrvoString(OrvoString::str_t{buffer, static_cast<std::uint64_t>(width)});
}

unsigned char HasPrefix(const OrvoString& s, const OrvoString& prefix) {
  // An empty prefix matches any string, since memcmp then compares zero bytes.
  return prefix.size() <= s.size() && std::memcmp(s.str(), prefix.str(), prefix.size() - 1) == 0;
}

unsigned int OrvoStringHashIt(const OrvoString& s) {
  // Starts from the length and folds in each byte as h * 17 plus the byte sign-extended; for "A",
  // h = 1 * 17 + 65 = 82.
  std::uint32_t h = static_cast<std::uint32_t>(s.size() - 1);
  const char* text = s.str();
  for (std::uint64_t i = 0; i + 1 < s.size(); ++i)
    h = h * 17u +
        static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i])));
  return h;
}

int OrvoStringHashCompare(const OrvoString& a, const OrvoString& b) {
  // Returns 1 for texts equal up to their first zero byte, else 0.
  return std::strcmp(a.str(), b.str()) == 0 ? 1 : 0;
}
