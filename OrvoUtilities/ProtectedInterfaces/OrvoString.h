// OrvoString: the library's byte string.
//
// A string is a pointer to its first character and a 64-bit length. The text is always
// followed by a zero byte, so str() can be passed to any function that takes a C string.
// The characters live in one heap block that starts with a 32-bit reference count:
// copies share the block (a copy costs one increment) and a string copies the block only
// when it is about to change it (copy on write). The block size follows the length alone
// (64 bytes, 256 bytes, then whole 4096-byte steps), so there is no capacity field and a
// block shrinks again when the text gets shorter. The empty string owns no block.
//
// Differences from std::string:
// - copies share their text; the reference count is NOT atomic: a string and every copy
//   made from it belong to one thread at a time (strings with separate blocks are free);
// - operations that take a byte count cut the text at its first zero byte;
// - appending a string (or its own buffer) to itself is ignored (s += s leaves s alone);
// - no exceptions: indices are clamped by subString, other range checks are the caller's;
// - pointers returned by str() stay valid until this string changes or is destroyed.
//
// Example:
//
//   OrvoString name("joint");
//   name << '_' << 7;                          // "joint_7"
//   OrvoString copy = name;                    // shares the block: one increment
//   copy.upper();                              // copies it first: name stays "joint_7"
//   const int at = name.find('_');             // 5; -1 when absent
//   const OrvoString number = name.subString(at + 1);  // "7"
//
//   OrvoString::token t;                       // splitting into fields
//   const OrvoString csv("a,b,,c");
//   int fields = 0;
//   while (csv.getToken(t, ","))               // "a", "b", "c": empty fields are skipped
//     fields += t.getToken().len();
//   std::printf("%s %s %d\n", copy.str(), number.str(), fields);
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "OrvoExport.h"

namespace OrvoInternal {

// Size in bytes of the heap block that holds a text of `length` characters: 0 (no block)
// for the empty text, 64 up to 59 characters, 256 up to 251, then the smallest multiple
// of 4096 strictly greater than length + 5 (count, characters and terminator). Inline so
// that the appending fast path below needs no call.
constexpr std::size_t kStringCountBytes = sizeof(std::uint32_t);
constexpr std::size_t kStringSmallBlock = 64;
constexpr std::size_t kStringMediumBlock = 256;
constexpr std::size_t kStringPageBlock = 4096;  // larger texts grow by whole pages

constexpr std::size_t StringBlockSize(std::uint64_t length) {
  if (length == 0) return 0;
  if (length <= kStringSmallBlock - kStringCountBytes - 1) return kStringSmallBlock;
  if (length <= kStringMediumBlock - kStringCountBytes - 1) return kStringMediumBlock;
  return static_cast<std::size_t>(
      (length + kStringCountBytes + 1) / kStringPageBlock * kStringPageBlock + kStringPageBlock);
}

// True when texts of n (> 0) and of n + 1 characters use blocks of the same size, so that one
// more character fits where the text is (the same rule as StringBlockSize, checked cheaply).
constexpr bool StringBlockTakesOneMore(std::uint64_t n) {
  if (n > kStringMediumBlock - kStringCountBytes - 1)
    return (n + kStringCountBytes + 2) % kStringPageBlock != 0;
  return n != kStringSmallBlock - kStringCountBytes - 1 &&
         n != kStringMediumBlock - kStringCountBytes - 1;
}

}  // namespace OrvoInternal

class ORVO_EXPORT OrvoString {
 public:
  // A raw (buffer, length) pair. OrvoString(const str_t&) adopts one reference the caller
  // already holds on the block, without touching the count.
  struct str_t {
    char* buffer;
    std::uint64_t length;
  };

  // Cursor of the line and token splitters: the next index to look at in the scanned
  // string and the last line or token found (owned by the cursor). Not copyable.
  class ORVO_EXPORT token {
   public:
    token();
    ~token();
    token(const token&) = delete;
    token& operator=(const token&) = delete;

    // Back to the start, current emptied: the cursor can then scan another string.
    void init();
    OrvoString& getToken();
    const OrvoString& getToken() const;
    std::uint64_t getPosition() const { return m_position; }

   private:
    friend class OrvoString;
    std::uint64_t m_position;
    OrvoString* m_current;
  };

  // --- Construction -------------------------------------------------------------------
  OrvoString() noexcept : m_buffer(nullptr), m_length(0) {}
  // A copy only counts one more user of the block (inline: a copy costs no call).
  OrvoString(const OrvoString& s) noexcept : m_buffer(s.m_buffer), m_length(s.m_length) {
    if (m_buffer) incRef();
  }
  OrvoString(OrvoString&& s) noexcept;  // leaves s empty
  // The first n characters of s, cut at the first zero byte.
  OrvoString(const OrvoString& s, std::size_t n);
  OrvoString(char c);
  OrvoString(const char* s);
  // The first n bytes at s, cut at the first zero byte.
  OrvoString(const char* s, std::size_t n);
  // Decimal text of the value.
  OrvoString(int value);
  OrvoString(unsigned int value);
  OrvoString(long value);
  OrvoString(unsigned long value);
  OrvoString(long long value);
  OrvoString(unsigned long long value);
  // "%.*g" text of d with `precision` significant digits, at most 18.
  OrvoString(double d, std::size_t precision);
  explicit OrvoString(const str_t& raw) noexcept : m_buffer(raw.buffer), m_length(raw.length) {}
  // Dropping one of several users of a block is inline; the last one frees it in clear().
  ~OrvoString() {
    if (m_buffer && count() > 1)
      decRef();
    else
      clear();
  }

  static OrvoString empty() { return OrvoString(); }

  // --- Access ---------------------------------------------------------------------------
  int len() const { return static_cast<int>(m_length); }
  std::uint64_t size() const { return m_length + 1; }  // with the terminator
  const char* str() const { return m_buffer ? m_buffer : ""; }
  const char& operator[](int i) const { return str()[i]; }  // no bounds check
  unsigned char isEmpty() const { return m_length == 0; }
  bool operator!() const { return m_length == 0; }

  // --- Assignment -----------------------------------------------------------------------
  OrvoString& operator=(const OrvoString& s);
  OrvoString& operator=(OrvoString&& s) noexcept;
  OrvoString& operator=(const char* s);
  OrvoString& operator=(char c);
  OrvoString& operator=(int value);
  OrvoString& operator=(unsigned int value);
  OrvoString& operator=(long value);
  OrvoString& operator=(unsigned long value);
  OrvoString& operator=(long long value);
  OrvoString& operator=(unsigned long long value);
  OrvoString& operator=(double d);  // 17 significant digits

  OrvoString& set(const OrvoString& s);
  OrvoString& set(const OrvoString& s, std::size_t n);
  OrvoString& set(const char* s);
  OrvoString& set(const char* s, std::size_t n);
  OrvoString& set(char c);
  OrvoString& set(int value);
  OrvoString& set(unsigned int value);
  OrvoString& set(long value);
  OrvoString& set(unsigned long value);
  OrvoString& set(long long value);
  OrvoString& set(unsigned long long value);
  OrvoString& set(double d, std::size_t precision);

  // --- Appending ------------------------------------------------------------------------
  // Appending this string to itself (or its own buffer) does nothing.
  OrvoString& add(const OrvoString& s);
  OrvoString& add(const OrvoString& s, std::size_t n);  // then cut at the first zero byte
  OrvoString& add(const char* s);
  OrvoString& add(const char* s, std::size_t n);  // then cut at the first zero byte
  OrvoString& add(char c);
  OrvoString& add(int value);
  OrvoString& add(unsigned int value);
  OrvoString& add(long value);
  OrvoString& add(unsigned long value);
  OrvoString& add(long long value);
  OrvoString& add(unsigned long long value);
  OrvoString& add(double d, std::size_t precision);

  OrvoString& operator<<(const OrvoString& s) { return add(s); }
  OrvoString& operator<<(const char* s) { return add(s); }
  OrvoString& operator<<(char c) { return *this += c; }
  OrvoString& operator<<(int value) { return add(value); }
  OrvoString& operator<<(unsigned int value) { return add(value); }
  OrvoString& operator<<(long value) { return add(value); }
  OrvoString& operator<<(unsigned long value) { return add(value); }
  OrvoString& operator<<(long long value) { return add(value); }
  OrvoString& operator<<(unsigned long long value) { return add(value); }
  OrvoString& operator<<(double d);  // 17 significant digits

  OrvoString& operator+=(const OrvoString& s) { return add(s); }
  OrvoString& operator+=(const char* s) { return add(s); }
  // Inline while the block is unshared and keeps its size class; add(c) does the rest.
  OrvoString& operator+=(char c) {
    char* const text = m_buffer;
    const std::uint64_t n = m_length;
    if (c && text && count() == 1 && OrvoInternal::StringBlockTakesOneMore(n)) {
      text[n] = c;
      text[n + 1] = 0;
      m_length = n + 1;
      return *this;
    }
    return add(c);
  }
  OrvoString& operator+=(int value) { return add(value); }
  OrvoString& operator+=(unsigned int value) { return add(value); }
  OrvoString& operator+=(long value) { return add(value); }
  OrvoString& operator+=(unsigned long value) { return add(value); }
  OrvoString& operator+=(long long value) { return add(value); }
  OrvoString& operator+=(unsigned long long value) { return add(value); }
  OrvoString& operator+=(double d) { return *this << d; }

  // --- Changing in place ----------------------------------------------------------------
  OrvoString& lower();  // tolower of each byte
  OrvoString& upper();  // toupper of each byte
  OrvoString& replace(char from, char to);
  // Sets the length; a shorter text is cut, a longer one is padded with zero bytes.
  OrvoString& len(std::size_t n);
  void clear();  // releases the block; the string becomes empty

  // --- Queries and new strings ----------------------------------------------------------
  // Index of the first occurrence at or after `from` (0 <= from <= len()), -1 if none.
  int find(const OrvoString& what, int from = 0) const;
  int find(char c, int from = 0) const;
  int findLast(char c) const;
  // Characters [start, end), both clamped to the text; end -1 means up to the end.
  OrvoString subString(int start, int end = -1) const;
  OrvoString trimLeft(char c = ' ') const;
  OrvoString trimRight(char c = ' ') const;
  OrvoString trim(char c = ' ') const;
  // Every non-overlapping occurrence of what, left to right, replaced by with.
  OrvoString replace(const OrvoString& what, const OrvoString& with) const;

  // Splitters: each returns true when a line or token was put into t.getToken().
  // getLine returns the text up to the next separator (or the rest of the text);
  // getToken skips delimiters, returns the next run of non-delimiters, and at the end
  // returns false with the cursor back at the start.
  unsigned char getLine(token& t, const OrvoString& separator) const;
  unsigned char getLine(token& t, char separator) const;
  unsigned char getToken(token& t, const OrvoString& delimiters) const;

 private:
  // The reference count stored just before the text (only while there is a block).
  std::uint32_t& count() const {
    return *reinterpret_cast<std::uint32_t*>(m_buffer - OrvoInternal::kStringCountBytes);
  }
  void incRef() const { ++count(); }
  void decRef() const { --count(); }
  void link(const OrvoString& s);
  void unlink();
  void ensureSize(std::uint64_t n);
  bool pointsIntoText(const char* s) const;
  void doset(char c);
  void doset(const char* s);
  void dosetn(const char* s, std::uint64_t n);
  void doadd(char c);
  void doaddn(const char* s, std::uint64_t n);
  void check();
  template <typename Number>
  void setNumber(Number value);
  template <typename Number>
  void addNumber(Number value);

  char* m_buffer;
  std::uint64_t m_length;
};

// --- Free functions ---------------------------------------------------------------------
ORVO_EXPORT OrvoString operator+(const OrvoString& a, const OrvoString& b);
// Just a when b is null, "" or a's own buffer.
ORVO_EXPORT OrvoString operator+(const OrvoString& a, const char* b);
ORVO_EXPORT OrvoString operator+(const char* a, const OrvoString& b);

// Equality by length and bytes; a null const char* counts as "".
ORVO_EXPORT bool operator==(const OrvoString& a, const OrvoString& b);
ORVO_EXPORT bool operator==(const OrvoString& a, const char* b);
ORVO_EXPORT bool operator==(const char* a, const OrvoString& b);
// Lexicographic by unsigned byte value: "ab" > "abc" is false.
ORVO_EXPORT bool operator>(const OrvoString& a, const OrvoString& b);
ORVO_EXPORT bool operator>(const OrvoString& a, const char* b);
ORVO_EXPORT bool operator>(const char* a, const OrvoString& b);
ORVO_EXPORT bool operator>=(const OrvoString& a, const OrvoString& b);
ORVO_EXPORT bool operator>=(const OrvoString& a, const char* b);
ORVO_EXPORT bool operator>=(const char* a, const OrvoString& b);

// Writes s.str() to os.
ORVO_EXPORT std::ostream& operator<<(std::ostream& os, const OrvoString& s);

// s padded on the left with c up to width characters ("7", 3, '0' gives "007").
ORVO_EXPORT OrvoString FillString(const OrvoString& s, int width, char c);
ORVO_EXPORT unsigned char HasPrefix(const OrvoString& s, const OrvoString& prefix);

// Hash-table helpers: h = length, then h = h * 17 + (signed char) each byte, modulo 2^32.
ORVO_EXPORT unsigned int OrvoStringHashIt(const OrvoString& s);
// 1 when the two texts are equal as C strings, else 0.
ORVO_EXPORT int OrvoStringHashCompare(const OrvoString& a, const OrvoString& b);
