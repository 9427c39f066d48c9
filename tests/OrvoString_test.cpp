// OrvoString: block layout and size classes, copy on write, every operation family, number
// texts against printf, and a random-operation property test against a std::string model.
#include "OrvoString.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cctype>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "OrvoUtilities.m/src/OrvoStringInternal.h"
#include "support/StringModel.h"

using OrvoInternal::StringBlockSize;
using OrvoInternal::StringShareCount;

namespace {

// The two fields as they are laid out in the object.
OrvoString::str_t Raw(const OrvoString& s) {
  // The object must be exactly the two-field record, so copying its bytes yields buffer and length
  // with nothing left over, and reading them this way never touches an accessor or the share
  // count.
  static_assert(sizeof(OrvoString) == sizeof(OrvoString::str_t));
  OrvoString::str_t raw;
  std::memcpy(&raw, static_cast<const void*>(&s), sizeof raw);
  return raw;
}

// Bytes the allocator really holds for s's block (at least what was asked for).
std::size_t UsableBlockBytes(const OrvoString& s) {
  // The 32-bit share count sits just before the text (LayoutIsBufferThenLength reads it there), so
  // the pointer malloc returned is the buffer minus four bytes, which is what malloc_usable_size
  // needs.
  return malloc_usable_size(Raw(s).buffer - sizeof(std::uint32_t));
}

// The block has exactly the class of its length: the allocator gives at most a little
// rounding more than asked, far less than the gap to the next class.
void ExpectBlockFits(const OrvoString& s) {
  const OrvoString::str_t raw = Raw(s);
  // The stored length excludes the terminating zero that size() counts.
  ASSERT_EQ(raw.length, s.size() - 1);
  // A zero length must mean no block at all, not an empty block.
  if (raw.length == 0) {
    EXPECT_EQ(raw.buffer, nullptr);
    return;
  }
  ASSERT_NE(raw.buffer, nullptr);
  // The expected class for the stored length, for example 60 characters give 256 bytes per the
  // size class table.
  const std::size_t want = StringBlockSize(raw.length);
  const std::size_t usable = UsableBlockBytes(s);
  EXPECT_GE(usable, want) << "length " << raw.length;
  EXPECT_LT(usable, want + 32) << "length " << raw.length;
}

// Built from the pointer and the length rather than as a C string, so zero bytes inside the text
// (made by growing with len) stay in the comparison.
std::string Text(const OrvoString& s) {
  return std::string(s.str(), s.size() - 1);
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 128-byte buffer that vsnprintf always terminates; the longest %g text at
// precision 18 and the longest 64-bit integer both fit well inside it.
std::string Printf(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// --- Layout and size classes -----------------------------------------------------------------

TEST(OrvoStringBlock, SizeClassTable) {
  struct Case {
    std::uint64_t length;
    std::size_t bytes;
  };
  // Each pair is a length and its class in bytes, placed on both sides of every edge: 59 is the
  // last length in 64 bytes and 60 the first in 256, 251/252 and 4090/4091 likewise. Beyond 8192
  // the classes step by 4096, so 8187 gives 12288 and 100000 gives 102400, which is 25 times 4096.
  // Length 0 gives 0: the empty string has no block.
  const Case cases[] = {{0, 0},       {1, 64},       {59, 64},        {60, 256},
                        {251, 256},   {252, 4096},   {4090, 4096},    {4091, 8192},
                        {8186, 8192}, {8187, 12288}, {100000, 102400}};
  for (const Case& c : cases) EXPECT_EQ(StringBlockSize(c.length), c.bytes) << c.length;
}

// The appending fast path's test for one more character agrees with the size classes.
TEST(OrvoStringBlock, OneMoreCharacterRuleMatchesSizeClasses) {
  // The range passes the 64, 256, 4096, 8192 and 12288 edges. For example n = 58 must answer true
  // (59 still fits 64 bytes) and n = 59 false (60 needs 256).
  for (std::uint64_t n = 1; n < 3 * 4096 + 300; ++n) {
    ASSERT_EQ(OrvoInternal::StringBlockTakesOneMore(n),
              StringBlockSize(n + 1) == StringBlockSize(n))
        << n;
  }
}

TEST(OrvoStringBlock, LayoutIsBufferThenLength) {
  OrvoString s("hello");
  const OrvoString::str_t raw = Raw(s);
  // The first field is the pointer that str() returns, and the second is the length without the
  // terminator.
  EXPECT_EQ(raw.buffer, s.str());
  EXPECT_EQ(raw.length, 5u);
  EXPECT_EQ(s.size(), 6u);
  std::uint32_t count;
  // For a string with a single owner the count word before the text holds 1.
  std::memcpy(&count, s.str() - sizeof count, sizeof count);
  EXPECT_EQ(count, 1u);
}

TEST(OrvoStringBlock, EmptyOwnsNothing) {
  OrvoString s;
  EXPECT_EQ(Raw(s).buffer, nullptr);
  // With a null buffer, str() still yields an empty C string and size() still counts the
  // terminator.
  EXPECT_STREQ(s.str(), "");
  EXPECT_TRUE(s.isEmpty());
  EXPECT_TRUE(!s);
  EXPECT_EQ(s.len(), 0);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_TRUE(OrvoString::empty().isEmpty());
  // Empty text, a zero character and a null pointer all build a string without allocating.
  EXPECT_EQ(Raw(OrvoString("")).buffer, nullptr);
  EXPECT_EQ(Raw(OrvoString('\0')).buffer, nullptr);
  EXPECT_EQ(Raw(OrvoString(static_cast<const char*>(nullptr))).buffer, nullptr);
}

TEST(OrvoStringBlock, BlockFollowsLengthBothWays) {
  // 59 characters are the top of the 64-byte class, so the single append moves the text to 256
  // bytes and the loop to 252 moves it to 4096.
  OrvoString s(std::string(59, 'x').c_str());
  ExpectBlockFits(s);
  EXPECT_EQ(StringBlockSize(s.len()), 64u);
  s += 'y';  // 60 characters
  ExpectBlockFits(s);
  EXPECT_EQ(StringBlockSize(s.len()), 256u);
  while (s.len() < 252) s += 'z';
  ExpectBlockFits(s);
  EXPECT_EQ(StringBlockSize(s.len()), 4096u);
  while (s.len() < 300) s += 'w';
  // Shrinking from 300 to 10 characters must move the block down to the 64-byte class;
  // ExpectBlockFits fails if the 4096-byte block is kept. The ten kept characters are the first
  // ten of the original x's.
  s.len(10);
  ExpectBlockFits(s);
  EXPECT_EQ(StringBlockSize(s.len()), 64u);
  EXPECT_EQ(Text(s), std::string(10, 'x'));
}

TEST(OrvoStringBlock, AdoptsRawRecordWithoutCounting) {
  // Build a string whose destructor never runs: its one reference moves to `adopted`.
  alignas(OrvoString) unsigned char storage[sizeof(OrvoString)];
  // Placement new into raw storage means the donor's destructor never runs, so only `adopted`
  // releases the block's one reference.
  const OrvoString* donor = new (storage) OrvoString("adopt me");
  const OrvoString::str_t raw = Raw(*donor);
  // Building from a raw record takes over the reference rather than adding one, so the count stays
  // at 1.
  OrvoString adopted(raw);
  EXPECT_EQ(StringShareCount(adopted), 1u);
  EXPECT_EQ(Text(adopted), "adopt me");
}

// --- Copy on write ---------------------------------------------------------------------------

TEST(OrvoStringShare, CopiesShareUntilChanged) {
  // 70 characters lie in the 256-byte class, so changes such as len(3) and len(400) also move the
  // copy to another class.
  const std::string original(70, 'a');
  struct Change {
    const char* name;
    std::function<void(OrvoString&)> apply;
  };
  // Every mutating member; each must give b its own text before writing so that a is left
  // untouched.
  const Change changes[] = {
      {"append", [](OrvoString& s) { s += "x"; }},
      {"append char", [](OrvoString& s) { s << 'x'; }},
      {"append number", [](OrvoString& s) { s << 42; }},
      {"lower", [](OrvoString& s) { s.lower(); }},
      {"upper", [](OrvoString& s) { s.upper(); }},
      {"replace char", [](OrvoString& s) { s.replace('a', 'b'); }},
      {"len shorter", [](OrvoString& s) { s.len(3); }},
      {"len longer", [](OrvoString& s) { s.len(400); }},
      {"set text", [](OrvoString& s) { s = "other"; }},
      {"set count", [](OrvoString& s) { s.set("other", 2); }},
      {"clear", [](OrvoString& s) { s.clear(); }},
      {"add count", [](OrvoString& s) { s.add("zz", 1); }},
  };
  for (const Change& change : changes) {
    // A fresh pair for each change, so no change can leave a share behind for the next one.
    OrvoString a(original.c_str());
    OrvoString b = a;
    EXPECT_EQ(a.str(), b.str()) << change.name;
    // Copy construction shares the block and raises its count to 2.
    EXPECT_EQ(StringShareCount(a), 2u) << change.name;
    change.apply(b);
    EXPECT_EQ(Text(a), original) << change.name;
    // After the change, a holds the block alone again, which proves b released its reference when
    // it detached.
    EXPECT_EQ(StringShareCount(a), 1u) << change.name;
    EXPECT_NE(a.str(), b.str()) << change.name;
    ExpectBlockFits(a);
    ExpectBlockFits(b);
  }
}

TEST(OrvoStringShare, AssignmentAndMove) {
  OrvoString a("text");
  OrvoString b;
  // Assignment shares just as copy construction does.
  b = a;
  EXPECT_EQ(StringShareCount(a), 2u);
  OrvoString& alias = b;
  // Self-assignment must neither drop nor double the reference.
  b = alias;  // self-assignment keeps the share
  EXPECT_EQ(StringShareCount(a), 2u);
  // Setting from a string whose block is already shared leaves the count at 2.
  b.set(a);
  EXPECT_EQ(StringShareCount(a), 2u);
  // Moving hands b's reference to c without touching the count and leaves b empty.
  OrvoString c(std::move(b));
  EXPECT_TRUE(b.isEmpty());
  EXPECT_EQ(StringShareCount(a), 2u);
  b = std::move(c);
  EXPECT_TRUE(c.isEmpty());
  EXPECT_EQ(Text(b), "text");
  // Clearing the last other holder drops the count back to 1.
  b.clear();
  EXPECT_EQ(StringShareCount(a), 1u);
}

// --- Construction, assignment, appending ------------------------------------------------------

TEST(OrvoStringBuild, CountsCutAtFirstZeroByte) {
  // A zero byte at index 3: a count constructor copies at most that many bytes and stops at the
  // first zero, so 10 gives "abc", 2 gives "ab", and 0 or a null pointer gives an empty string.
  const char bytes[10] = {'a', 'b', 'c', 0, 'd', 'e', 'f', 'g', 'h', 'i'};
  EXPECT_EQ(Text(OrvoString(bytes, 10)), "abc");
  EXPECT_EQ(Text(OrvoString(bytes, 2)), "ab");
  EXPECT_TRUE(OrvoString(bytes, 0).isEmpty());
  EXPECT_TRUE(OrvoString(static_cast<const char*>(nullptr), 5).isEmpty());
  OrvoString s("xyz");
  // The same rule with a string source: a count beyond the length, like 99, just gives the whole
  // text.
  EXPECT_EQ(Text(OrvoString(s, 2)), "xy");
  EXPECT_EQ(Text(OrvoString(s, 99)), "xyz");
  EXPECT_TRUE(OrvoString(s, 0).isEmpty());
  s.set(bytes, 10);
  EXPECT_EQ(Text(s), "abc");
  s.set("abc", 0);
  EXPECT_TRUE(s.isEmpty());
  s = "12";
  s.add(bytes, 10);
  EXPECT_EQ(Text(s), "12abc");
  // Appending with a count cuts the whole text at its first zero byte.
  s.len(8);
  // len(8) pads "12abc" with three zero bytes, and the counted add then cuts the whole text at its
  // first zero, index 5, dropping both the padding and the added "Q".
  s.add("Q", 1);
  EXPECT_EQ(Text(s), "12abc");
}

TEST(OrvoStringBuild, SelfAppendAndConcatenation) {
  OrvoString s("ab");
  // Appending the string itself, in any form, leaves it unchanged: as an object, with a count,
  // from its own buffer start, or by streaming that buffer.
  s += s;
  EXPECT_EQ(Text(s), "ab");
  s.add(s);
  s.add(s, 1);
  s.add(s.str());
  s << s.str();
  EXPECT_EQ(Text(s), "ab");
  // Concatenating two operands with + does join them, even when both are the same string.
  EXPECT_EQ(Text(s + s), "abab");
  // Adding the string's own buffer, or an empty string, returns s itself sharing its block rather
  // than a new text.
  const OrvoString same = s + s.str();
  EXPECT_EQ(same.str(), s.str());  // s itself, shared
  const OrvoString tail = s + OrvoString();
  EXPECT_EQ(tail.str(), s.str());
  EXPECT_EQ(Text("x" + s), "xab");
  EXPECT_EQ(Text(s + "y"), "aby");
  // A null C string on the left adds nothing.
  EXPECT_EQ(Text(static_cast<const char*>(nullptr) + s), "ab");
  EXPECT_EQ(Text(OrvoString() + "y"), "y");
}

TEST(OrvoStringBuild, PointersIntoOwnTextAreSafe) {
  // A pointer into the middle of the own text stays valid while the block moves.
  std::string model(250, 'k');
  model += "tail";
  OrvoString s(model.c_str());
  // The pointer at offset 250 is "tail" inside s's own block; the add must copy it correctly even
  // if the block is reallocated, giving 250 k's and "tailtail".
  s.add(s.str() + 250);  // crosses into the 4096-byte class
  EXPECT_EQ(Text(s), model + "tail");
  // Offset 254 is the second "tail", and setting from it shrinks the text to four characters in
  // the 64-byte class.
  s.set(s.str() + 254);  // shrinks to the 64-byte class
  EXPECT_EQ(Text(s), "tail");
  // From "tail", offset 2 with count 1 takes the single character "i".
  s.set(s.str() + 2, 1);
  EXPECT_EQ(Text(s), "i");
  ExpectBlockFits(s);
}

TEST(OrvoStringBuild, AssignmentVariants) {
  OrvoString s;
  s = 'c';
  EXPECT_EQ(Text(s), "c");
  // Assigning the zero character empties the string.
  s = '\0';
  EXPECT_TRUE(s.isEmpty());
  s = "abc";
  // Assigning the string's own buffer start does nothing.
  s = s.str();  // own buffer: nothing
  EXPECT_EQ(Text(s), "abc");
  // Even with a count the own buffer start is ignored; otherwise the text would be cut to "a".
  s.set(s.str(), 1);  // own buffer: nothing, even with a count
  EXPECT_EQ(Text(s), "abc");
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.isEmpty());
  s.set(OrvoString("hello"), 3);
  EXPECT_EQ(Text(s), "hel");
  // Setting from the same object with a count is ignored; otherwise it would become "h".
  s.set(s, 1);  // the same object: nothing
  EXPECT_EQ(Text(s), "hel");
  s = -12;
  EXPECT_EQ(Text(s), "-12");
  // Assigning a double writes it with 17 significant digits, as %.17g does.
  s = 0.1;
  EXPECT_EQ(Text(s), "0.10000000000000001");
}

// --- Number texts ------------------------------------------------------------------------------

TEST(OrvoStringNumber, Examples) {
  // The second argument is the number of significant digits; 25 is capped at 18, giving the
  // 18-digit text on the next line.
  EXPECT_EQ(Text(OrvoString(1.0 / 3.0, 17)), "0.33333333333333331");
  EXPECT_EQ(Text(OrvoString(1.0 / 3.0, 25)), "0.333333333333333315");
  // Trailing zeros are not written, so 100 at 17 digits stays "100".
  EXPECT_EQ(Text(OrvoString(100.0, 17)), "100");
  OrvoString s("x=");
  // Streaming or adding a double uses 17 digits.
  s << 0.1;
  EXPECT_EQ(Text(s), "x=0.10000000000000001");
  s += 2.5;
  EXPECT_EQ(Text(s), "x=0.100000000000000012.5");
  EXPECT_EQ(Text(OrvoString(0)), "0");
  EXPECT_EQ(Text(OrvoString(INT_MIN)), "-2147483648");
  EXPECT_EQ(Text(OrvoString(ULLONG_MAX)), "18446744073709551615");
  OrvoString t;
  t << 1 << ' ' << 2u << ' ' << -3L << ' ' << 4UL << ' ' << -5LL << ' ' << 6ULL;
  // Adding a double with precision 2 writes 7.25 as "7.2", matching %.2g.
  t.add(7.25, 2);
  EXPECT_EQ(Text(t), "1 2 -3 4 -5 67.2");
}

// Identity of every number text with what snprintf writes in the C locale.
TEST(OrvoStringNumber, IntegersMatchPrintf) {
  // Fixed seeds keep every run reproducible.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    // Shifting right by a random amount spreads the values over every digit count; the arithmetic
    // shift of the signed value keeps negative numbers of every length as well.
    const std::uint64_t bits = rng() >> (rng() % 64);
    const std::int64_t sbits = static_cast<std::int64_t>(rng()) >> (rng() % 64);
    // Casting to int and unsigned keeps only the low bits, which still covers the whole 32-bit
    // range.
    ASSERT_EQ(Text(OrvoString(static_cast<int>(sbits))), Printf("%d", static_cast<int>(sbits)));
    ASSERT_EQ(Text(OrvoString(static_cast<unsigned>(bits))),
              Printf("%u", static_cast<unsigned>(bits)));
    ASSERT_EQ(Text(OrvoString(static_cast<long>(sbits))), Printf("%ld", static_cast<long>(sbits)));
    ASSERT_EQ(Text(OrvoString(static_cast<unsigned long>(bits))),
              Printf("%llu", static_cast<unsigned long long>(bits)));
    ASSERT_EQ(Text(OrvoString(static_cast<long long>(sbits))),
              Printf("%lld", static_cast<long long>(sbits)));
    ASSERT_EQ(Text(OrvoString(static_cast<unsigned long long>(bits))),
              Printf("%llu", static_cast<unsigned long long>(bits)));
  }
  // The most negative values, whose negation does not fit, are checked separately because a random
  // draw almost never produces them.
  EXPECT_EQ(Text(OrvoString(LLONG_MIN)), Printf("%lld", LLONG_MIN));
  EXPECT_EQ(Text(OrvoString(LONG_MIN)), Printf("%ld", LONG_MIN));
}

// The precision the string hands to "%.*g": low 32 bits, signed, capped at 18.
int PrintfPrecision(std::size_t precision) {
  // Traced cases: SIZE_MAX keeps 0xFFFFFFFF, which is -1, and 0x80000000 becomes the most negative
  // int; printf treats a negative precision as if none were given. 0x100000003 gives 3,
  // 0xFFFFFFFF0000000A gives 10, and 25 is capped at 18.
  const std::int32_t p = static_cast<std::int32_t>(precision);
  return p > 18 ? 18 : p;
}

TEST(OrvoStringNumber, DoublesMatchPrintf) {
  std::mt19937_64 rng(2024);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0,
                                -0.0,
                                nan,
                                -nan,
                                inf,
                                -inf,
                                0.5,
                                1.5,
                                2.5,
                                9.5,
                                99999.5,
                                1e15,
                                1e16,
                                1e17,
                                1e18,
                                1e-4,
                                1e-5,
                                123456.0,
                                1234567.0,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min()};
  std::uniform_int_distribution<int> exponent(-320, 310);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    values.push_back(d);  // any bit pattern: NaN payloads, denormals, every exponent
    // 53-bit integer mantissas scaled by a power of two whose exponent, after the division by
    // four, runs from -80 to 77 before the -53.
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), exponent(rng) / 4 - 53));
    // Integers of every digit count times powers of ten from 10^-24 to 10^24, since % keeps the
    // sign of the negative exponent.
    values.push_back(static_cast<double>(static_cast<std::int64_t>(rng()) >> (rng() % 64)) *
                     std::pow(10.0, exponent(rng) % 25));
  }
  // Precisions that exercise the truncation to 32 bits, the sign and the cap in PrintfPrecision.
  const std::size_t special[] = {
      SIZE_MAX, 0x80000000u, 0x100000003ull, 0xFFFFFFFF0000000Aull, 25, 19, 18, 17};
  // Precisions 0 to 20 cover both the 0 case, which %g treats as 1, and the values above the cap.
  std::uniform_int_distribution<int> small(0, 20);
  for (double d : values) {
    const std::size_t p = static_cast<std::size_t>(small(rng));
    ASSERT_EQ(Text(OrvoString(d, p)), Printf("%.*g", PrintfPrecision(p), d)) << "p=" << p;
  }
  for (std::size_t p : special)
    for (std::size_t i = 0; i < 2000; ++i) {
      // Stepping by 7 spreads the samples over the whole list rather than only its fixed head.
      const double d = values[i * 7 % values.size()];
      ASSERT_EQ(Text(OrvoString(d, p)), Printf("%.*g", PrintfPrecision(p), d)) << "p=" << p;
    }
  for (std::size_t i = 0; i < 2000; ++i) {
    OrvoString s;
    s << values[i];
    // Streaming a double matches %.17g.
    ASSERT_EQ(Text(s), Printf("%.*g", 17, values[i]));
  }
}

// Where a quick digit computation could go wrong: next to powers of ten, on exact halves (ties
// at some precision) and on short decimals, at every precision up to 17.
TEST(OrvoStringNumber, DoublesNearRoundingBoundariesMatchPrintf) {
  std::vector<double> values;
  for (int e = -300; e <= 300; e += 3) {
    // For every third power of ten from 1e-300 to 1e300: the value and the next two doubles above
    // it, and the negatives of the value and the next two doubles below it, where the leading
    // digits flip between nines and a one.
    double up = std::pow(10.0, e), down = up;
    for (int step = 0; step < 3; ++step) {
      values.push_back(up);
      values.push_back(-down);
      up = std::nextafter(up, HUGE_VAL);
      down = std::nextafter(down, 0.0);
    }
  }
  for (int i = 0; i < 1000; ++i) {
    // Halves, halves divided by 1024 and numbers with only ten fractional mantissa bits are exact
    // in binary, so at some precision their decimal digits end exactly on a 5, a tie.
    values.push_back(i + 0.5);
    values.push_back((i + 0.5) / 1024.0);
    values.push_back(std::ldexp(1.0 + i / 1024.0, i - 500));
  }
  std::mt19937_64 rng(77);
  for (int i = 0; i < 3000; ++i) {
    const int exponent = static_cast<int>(rng() % 40) - 20;
    // Integers of up to nine digits times powers of ten from 10^-20 to 10^19, whose short decimal
    // forms must come out exactly.
    values.push_back(static_cast<double>(rng() % 1000000000) * std::pow(10.0, exponent));
  }
  for (double d : values)
    for (int p = 1; p <= 17; ++p)
      ASSERT_EQ(Text(OrvoString(d, static_cast<std::size_t>(p))), Printf("%.*g", p, d))
          << "p=" << p;
}

// --- Queries and new strings -------------------------------------------------------------------

TEST(OrvoStringQuery, Find) {
  struct Case {
    const char* text;
    const char* what;
    int from;
    int expected;
  };
  // find returns an index or -1. An empty string finds nothing, not even the empty pattern, while
  // the empty pattern in a non-empty string is found at `from`, and a start past the last match
  // gives -1.
  const Case cases[] = {
      {"", "a", 0, -1},          {"", "", 0, -1},        {"abcabc", "", 3, 3},
      {"abcabc", "bc", 0, 1},    {"abcabc", "bc", 2, 4}, {"abcabc", "bc", 5, -1},
      {"abcabc", "abcd", 0, -1},
  };
  for (const Case& c : cases) {
    const OrvoString s(c.text);
    EXPECT_EQ(s.find(OrvoString(c.what), c.from), c.expected) << c.text << " / " << c.what;
    // The character search must agree with the text search on every one-character case.
    if (std::strlen(c.what) == 1) {
      EXPECT_EQ(s.find(c.what[0], c.from), c.expected) << c.text << " / " << c.what;
    }
  }
  // findLast gives the index of the last match, and -1 when there is none or the string is empty.
  EXPECT_EQ(OrvoString("a/b/c").findLast('/'), 3);
  EXPECT_EQ(OrvoString("abc").findLast('/'), -1);
  EXPECT_EQ(OrvoString().findLast('/'), -1);
  EXPECT_EQ(OrvoString().find('a'), -1);

  // Searches for text stop at a zero byte inside the string (len grows with zero bytes); a
  // search for a character does not.
  OrvoString zeros("ab");
  // len(3) appends one zero byte, and the += then makes the five-byte text "ab\0ab".
  zeros.len(3);
  zeros += "ab";  // "ab\0ab"
  EXPECT_EQ(zeros.find(OrvoString("ab"), 0), 0);
  // Searching from 1 stops at the zero byte at index 2, so the "ab" at index 3 is not found;
  // starting at 3 lies past the zero and finds it.
  EXPECT_EQ(zeros.find(OrvoString("ab"), 1), -1);
  EXPECT_EQ(zeros.find(OrvoString("ab"), 3), 3);
  EXPECT_EQ(zeros.find('a', 1), 3);
  // For the same reason only the first "ab" is replaced, and the zero and the trailing "ab" are
  // kept.
  EXPECT_EQ(Text(zeros.replace(OrvoString("ab"), OrvoString("X"))), std::string("X\0ab", 4));
  OrvoString::token t;
  ASSERT_TRUE(zeros.getLine(t, OrvoString("b")));
  EXPECT_EQ(Text(t.getToken()), "a");
  // The second line starts at index 2; the search for "b" stops at the zero straight away, so the
  // line runs to the end of the text.
  ASSERT_TRUE(zeros.getLine(t, OrvoString("b")));
  EXPECT_EQ(Text(t.getToken()), std::string("\0ab", 3)) << "no separator before the zero byte";
}

TEST(OrvoStringQuery, SubString) {
  struct Case {
    int start, end;
    const char* expected;
  };
  // The end is exclusive and -1 means the end of the text, as in (2, -1) giving "cdef". A negative
  // start counts from 0, as in (-5, 3) giving "abc". A start at or past the end, or past the
  // length, gives an empty text, and the other negative end, -2, gives an empty one as well.
  const Case cases[] = {{2, -1, "cdef"},   {-5, 3, "abc"}, {4, 2, ""},   {9, 12, ""},
                        {0, 99, "abcdef"}, {3, 3, ""},     {-3, -2, ""}, {5, -1, "f"}};
  const OrvoString s("abcdef");
  for (const Case& c : cases)
    EXPECT_EQ(Text(s.subString(c.start, c.end)), c.expected) << c.start << "," << c.end;
  EXPECT_TRUE(OrvoString().subString(0, -1).isEmpty());
}

TEST(OrvoStringQuery, Trim) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    const char* both;
  };
  // Only the given character is trimmed, and only at the edges: the inner x of "xaxbx" stays, and
  // text made only of x trims to nothing.
  const Case cases[] = {{"xxaxx", "axx", "xxa", "a"},
                        {"xxxx", "", "", ""},
                        {"a", "a", "a", "a"},
                        {"", "", "", ""},
                        {"xaxbx", "axbx", "xaxb", "axb"}};
  for (const Case& c : cases) {
    const OrvoString s(c.text);
    EXPECT_EQ(Text(s.trimLeft('x')), c.left) << c.text;
    EXPECT_EQ(Text(s.trimRight('x')), c.right) << c.text;
    EXPECT_EQ(Text(s.trim('x')), c.both) << c.text;
  }
  const OrvoString a("a");
  const OrvoString same = a.trim('x');
  // When nothing is trimmed the result shares the original's block.
  EXPECT_EQ(same.str(), a.str());  // nothing trimmed: shared
  // Without an argument, the spaces around the text are removed.
  EXPECT_EQ(Text(OrvoString("  pad ").trim()), "pad");
}

TEST(OrvoStringQuery, ReplaceText) {
  struct Case {
    const char* text;
    const char* what;
    const char* with;
    const char* expected;
  };
  // All matches are replaced from left to right without overlap ("aaaa" with "aa" gives "bb"), and
  // a replacement is never searched again ("aaa" with "a" to "aa" gives six a's). An empty pattern
  // leaves the text unchanged.
  const Case cases[] = {
      {"cabdab", "ab", "X", "cXdX"},
      {"abcab", "ab", "X", "XcX"},
      {"zzz", "ab", "X", "zzz"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"aaaa", "aa", "b", "bb"},
      {"abc", "abc", "", ""},
      {"", "a", "b", ""},
      {"abc", "", "X", "abc"},
      {"a.b.c", ".", "::", "a::b::c"},
  };
  for (const Case& c : cases) {
    const OrvoString r = OrvoString(c.text).replace(OrvoString(c.what), OrvoString(c.with));
    EXPECT_EQ(Text(r), c.expected) << c.text << " / " << c.what;
    // Each result must also sit in a block of its own class.
    ExpectBlockFits(r);
  }
  // Large results, built in one block of the result's own class, growing or shrinking.
  std::string text, wide, narrow;
  // The 6000-character text has 3000 commas. Replacing each comma with 40 w's gives 3000 + 120000
  // = 123000 characters, and removing the commas gives 3000, so one case grows the result and the
  // other shrinks it.
  for (int i = 0; i < 3000; ++i) text += "k,";
  const std::string with(40, 'w');
  for (char c : text) {
    wide += c == ',' ? with : std::string(1, c);
    if (c != ',') narrow += c;
  }
  const OrvoString big(text.c_str());
  for (const auto& [pattern, replacement, expected] :
       {std::tuple{",", with, wide}, std::tuple{",", std::string(), narrow}}) {
    const OrvoString r = big.replace(OrvoString(pattern), OrvoString(replacement.c_str()));
    EXPECT_EQ(Text(r), expected);
    ExpectBlockFits(r);
  }
}

TEST(OrvoStringQuery, ChangeInPlace) {
  // \xE9 lies outside ASCII and is left alone by lower and upper.
  OrvoString s("MiXeD 1\xE9");
  EXPECT_EQ(Text(s.lower()), "mixed 1\xE9");
  EXPECT_EQ(Text(s.upper()), "MIXED 1\xE9");
  EXPECT_EQ(Text(s.replace('X', '-')), "MI-ED 1\xE9");
  s.len(3);
  EXPECT_EQ(Text(s), "MI-");
  // Growing with len pads with zero bytes and keeps a terminator at the new end.
  s.len(6);  // grows with zero bytes
  EXPECT_EQ(Text(s), std::string("MI-\0\0\0", 6));
  EXPECT_EQ(s.str()[6], '\0');
  // Length 0 releases the block completely.
  s.len(0);
  EXPECT_EQ(Raw(s).buffer, nullptr);
  // Growing an empty string gives all zero bytes.
  s.len(4);
  EXPECT_EQ(Text(s), std::string(4, '\0'));
}

// --- Splitters ---------------------------------------------------------------------------------

std::vector<std::string> Tokens(const OrvoString& s, const OrvoString& delimiters,
                                OrvoString::token& t) {
  // The cursor belongs to the caller, so the test can inspect it after the loop has ended.
  std::vector<std::string> out;
  while (s.getToken(t, delimiters)) out.push_back(Text(t.getToken()));
  return out;
}

TEST(OrvoStringSplit, Tokens) {
  OrvoString::token t;
  // Runs of delimiters make no empty tokens.
  EXPECT_EQ(Tokens("a,,b", ",", t), (std::vector<std::string>{"a", "b"}));
  // After the failing call the cursor is back at position 0 with an empty token, ready for the
  // next string without init.
  EXPECT_EQ(t.getPosition(), 0u);
  EXPECT_TRUE(t.getToken().isEmpty());
  // The cursor is ready to scan again.
  EXPECT_EQ(Tokens(" x y\tz ", " \t", t), (std::vector<std::string>{"x", "y", "z"}));
  // An empty delimiter set gives the whole text as a single token.
  EXPECT_EQ(Tokens("whole rest", "", t), (std::vector<std::string>{"whole rest"}));
  EXPECT_EQ(Tokens(",,,", ",", t), std::vector<std::string>{});
  EXPECT_EQ(Tokens("", ",", t), std::vector<std::string>{});
}

TEST(OrvoStringSplit, Lines) {
  const OrvoString text("l1\nl2");
  OrvoString::token t;
  std::vector<std::string> lines;
  while (text.getLine(t, '\n')) lines.push_back(Text(t.getToken()));
  // A final line without a separator is still returned.
  EXPECT_EQ(lines, (std::vector<std::string>{"l1", "l2"}));
  // Unlike getToken, the failing call leaves the cursor at the end, 2 + 1 + 2 = 5, so init is
  // needed before the next scan.
  EXPECT_EQ(t.getPosition(), 2u + 1 + 2);
  EXPECT_EQ(Text(t.getToken()), "l2");  // left unchanged by the failing call

  const OrvoString crlf("a\r\n\r\nb\r\n");
  t.init();
  lines.clear();
  while (crlf.getLine(t, OrvoString("\r\n"))) lines.push_back(Text(t.getToken()));
  // Empty lines between separators are kept, and a separator at the very end adds no empty line.
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b"}));

  // An empty separator gives the rest as one line.
  t.init();
  lines.clear();
  while (crlf.getLine(t, OrvoString())) lines.push_back(Text(t.getToken()));
  EXPECT_EQ(lines, (std::vector<std::string>{"a\r\n\r\nb\r\n"}));
  // The single line takes up the whole text and moves the cursor to its length.
  EXPECT_EQ(t.getPosition(), static_cast<std::uint64_t>(crlf.len()));
}

// --- Free functions ----------------------------------------------------------------------------

TEST(OrvoStringFree, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    bool equal, greater;
  };
  // Comparison is bytewise and unsigned, so \xE9 is greater than "z", and a prefix is less than
  // any longer text starting with it.
  const Case cases[] = {{"ab", "abc", false, false}, {"abc", "ab", false, true},
                        {"abd", "abc", false, true}, {"\xE9", "z", false, true},
                        {"", "", true, false},       {"abc", "abc", true, false},
                        {"a", "", false, true}};
  // Each operator is checked with two strings and with a C string on either side.
  for (const Case& c : cases) {
    const OrvoString a(c.a), b(c.b);
    EXPECT_EQ(a == b, c.equal) << c.a << " " << c.b;
    EXPECT_EQ(a == c.b, c.equal) << c.a << " " << c.b;
    EXPECT_EQ(c.a == b, c.equal) << c.a << " " << c.b;
    EXPECT_EQ(a > b, c.greater) << c.a << " " << c.b;
    EXPECT_EQ(a > c.b, c.greater) << c.a << " " << c.b;
    EXPECT_EQ(c.a > b, c.greater) << c.a << " " << c.b;
    EXPECT_EQ(a >= b, c.greater || c.equal) << c.a << " " << c.b;
    EXPECT_EQ(a >= c.b, c.greater || c.equal) << c.a << " " << c.b;
    EXPECT_EQ(c.a >= b, c.greater || c.equal) << c.a << " " << c.b;
  }
  const char* null = nullptr;
  // A null C string compares equal to the empty string and less than "a".
  EXPECT_TRUE(OrvoString() == null);
  EXPECT_TRUE(null == OrvoString());
  EXPECT_TRUE(OrvoString("a") > null);
  EXPECT_TRUE(OrvoString("a") != "b");
}

TEST(OrvoStringFree, FillPrefixStreamHash) {
  // FillString pads on the left up to the width; text already that long is unchanged, and a zero
  // fill character adds nothing.
  EXPECT_EQ(Text(FillString("7", 3, '0')), "007");
  EXPECT_EQ(Text(FillString("1234", 3, '0')), "1234");
  EXPECT_EQ(Text(FillString("7", 3, '\0')), "7");
  EXPECT_EQ(Text(FillString("", 2, '-')), "--");
  EXPECT_TRUE(HasPrefix("prefix.rest", "prefix"));
  // Every text has the empty prefix, and a prefix longer than the text never matches.
  EXPECT_TRUE(HasPrefix("abc", ""));
  EXPECT_FALSE(HasPrefix("ab", "abc"));
  EXPECT_FALSE(HasPrefix("abd", "abc"));
  std::ostringstream os;
  // Streaming writes the text, and an empty string writes nothing.
  os << OrvoString("out") << OrvoString();
  EXPECT_EQ(os.str(), "out");
  // Pinned hash values, so any change to the hash shows here; the empty string hashes to 0.
  EXPECT_EQ(OrvoStringHashIt(OrvoString()), 0u);
  EXPECT_EQ(OrvoStringHashIt("a"), 114u);
  EXPECT_EQ(OrvoStringHashIt("abc"), 44537u);
  EXPECT_EQ(OrvoStringHashIt("\xE9"), 4294967290u);
  // Returns 1 for equal texts and 0 otherwise.
  EXPECT_EQ(OrvoStringHashCompare("x", "x"), 1);
  EXPECT_EQ(OrvoStringHashCompare("x", "y"), 0);
}

// --- Property test -----------------------------------------------------------------------------

class OrvoStringProperty : public ::testing::Test {
 protected:
  // With only eight strings, operations often meet shared blocks and the case where the other
  // string is the string itself.
  static constexpr int kPool = 8;
  // Checked after every step: a longer string is cleared together with its model.
  static constexpr std::size_t kMaxLength = 20000;  // keeps the run short

  std::mt19937 rng{20240601};
  OrvoString strings[kPool];
  std::string models[kPool];

  int Pick() { return static_cast<int>(rng() % kPool); }
  // n must be at least 1, since the modulus would otherwise be zero.
  int Below(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  char RandomChar() {
    // The alphabet has case letters, a space, a comma, a newline and a high byte, so case changes,
    // splitters and unsigned comparison are all exercised; it has no zero, so zero bytes enter
    // only through the operations that add them.
    static const char alphabet[] = {'a', 'b', 'c', 'A', ' ', ',', '\n', '\xE9', 'x'};
    return alphabet[rng() % sizeof alphabet];
  }
  std::string RandomText(int maxLength) {
    std::string text;
    // The length is uniform from 0 to maxLength.
    const int n = Below(maxLength + 1);
    for (int i = 0; i < n; ++i) text += RandomChar();
    return text;
  }

  // Every string equals its model, owns a block of its class, and every block's count is
  // the number of pool strings sharing it.
  void CheckAll(const char* op, int step) {
    // For each block, the number of pool strings holding it; between steps the pool strings are
    // the only holders.
    std::map<const char*, std::uint32_t> holders;
    for (int i = 0; i < kPool; ++i) {
      const OrvoString& s = strings[i];
      ASSERT_EQ(Text(s), models[i]) << op << " at step " << step << " string " << i;
      // A terminator must follow the length even after zero bytes have been added inside.
      ASSERT_EQ(s.str()[s.len()], '\0');
      ExpectBlockFits(s);
      if (!s.isEmpty()) ++holders[s.str()];
    }
    for (int i = 0; i < kPool; ++i) {
      if (!strings[i].isEmpty()) {
        // A count above the number of holders means a reference was not released, and one below
        // means a block is shared without being counted.
        ASSERT_EQ(StringShareCount(strings[i]), holders[strings[i].str()])
            << op << " at step " << step;
      }
    }
  }
};

TEST_F(OrvoStringProperty, RandomOperationsFollowTheModel) {
  struct Op {
    const char* name;
    std::function<void(OrvoString& s, std::string& m, int other)> apply;
  };
  // `other` indexes a second pool string (possibly the same one).
  const std::vector<Op> ops = {
      {"copy",
       [&](OrvoString& s, std::string& m, int o) {
         s = strings[o];
         m = models[o];
       }},
      {"add string",
       [&](OrvoString& s, std::string& m, int o) {
         // Appending the string itself is a no-op, so the model changes only for a different
         // string.
         if (&s != &strings[o]) m += models[o];
         s += strings[o];
       }},
      {"add string count",
       [&](OrvoString& s, std::string& m, int o) {
         const std::size_t n = static_cast<std::size_t>(Below(40));
         // The model follows the counted-add rule checked in CountsCutAtFirstZeroByte: nothing is
         // added for an empty source or a zero count, otherwise the whole result is cut at its
         // first zero.
         if (&s != &strings[o] && !models[o].empty() && n) {
           m = StringModel::CutAtZero(
               m + StringModel::CutCount(models[o].c_str(), std::min(n, models[o].size() + 1)));
         }
         s.add(strings[o], n);
       }},
      {"add other's buffer",
       [&](OrvoString& s, std::string& m, int o) {
         const char* p = strings[o].str();
         // A source whose first byte is zero adds nothing, and neither does the own buffer start;
         // a C string ends at its first zero.
         if (*p && p != s.str()) m += StringModel::CutAtZero(models[o]);
         s.add(p);
       }},
      {"add own tail",
       [&](OrvoString& s, std::string& m, int) {
         // k = 0 is the own buffer start, which adds nothing; k = len points at the terminator,
         // which adds nothing either.
         const int k = Below(s.len() + 1);
         const char* p = s.str() + k;
         if (*p && k != 0) m += std::string(p);
         s.add(p);
       }},
      {"add text",
       [&](OrvoString& s, std::string& m, int) {
         // One in eight texts runs up to 5000 characters, so the larger classes are crossed too.
         const std::string text = RandomText(rng() % 8 ? 30 : 5000);
         m += text;
         s << text.c_str();
       }},
      {"add bytes",
       [&](OrvoString& s, std::string& m, int) {
         // A zero byte is placed inside the source; nothing is added if the first part is empty or
         // the count is zero.
         std::string bytes = RandomText(12) + '\0' + RandomText(5);
         const std::size_t n = static_cast<std::size_t>(Below(static_cast<int>(bytes.size()) + 1));
         if (bytes[0] && n) m = StringModel::CutAtZero(m + StringModel::CutCount(bytes.c_str(), n));
         s.add(bytes.c_str(), n);
       }},
      {"add char",
       [&](OrvoString& s, std::string& m, int) {
         // One append in ten adds the zero character, which adds nothing.
         const char c = Below(10) ? RandomChar() : '\0';
         if (c) m += c;
         s += c;
       }},
      {"add number",
       [&](OrvoString& s, std::string& m, int) {
         // mt19937 yields 32 bits, so v covers the whole signed 32-bit range.
         const long long v = static_cast<long long>(rng()) - (1ll << 31);
         m += Printf("%lld", v);
         s << v;
       }},
      {"add double",
       [&](OrvoString& s, std::string& m, int) {
         // A 32-bit integer times a power of two from 2^-60 to 2^19, at precisions 0 to 19; the
         // model caps them at 18 like the string does.
         const double d = std::ldexp(static_cast<double>(rng()), Below(80) - 60);
         const int p = Below(20);
         m += Printf("%.*g", std::min(p, 18), d);
         s.add(d, static_cast<std::size_t>(p));
       }},
      {"set text",
       [&](OrvoString& s, std::string& m, int) {
         m = RandomText(rng() % 4 ? 80 : 300);
         s = m.c_str();
       }},
      {"set bytes",
       [&](OrvoString& s, std::string& m, int) {
         const std::string bytes = RandomText(70) + '\0' + RandomText(5);
         const std::size_t n = static_cast<std::size_t>(Below(static_cast<int>(bytes.size()) + 1));
         // A zero count empties the string.
         m = n ? StringModel::CutCount(bytes.c_str(), n) : std::string();
         s.set(bytes.c_str(), n);
       }},
      {"set string count",
       [&](OrvoString& s, std::string& m, int o) {
         const std::size_t n = static_cast<std::size_t>(Below(300));
         // Setting from the string itself is ignored, so the model changes only for a different
         // string.
         if (&s != &strings[o])
           m = n && !models[o].empty()
                   ? StringModel::CutCount(models[o].c_str(), std::min(n, models[o].size()))
                   : std::string();
         s.set(strings[o], n);
       }},
      {"set own tail",
       [&](OrvoString& s, std::string& m, int) {
         const int k = Below(s.len() + 1);
         const char* p = s.str() + k;
         // The start of the own buffer is ignored, and an empty string has no tail to take.
         if (!s.isEmpty() && k != 0) m = std::string(p);
         s = p;
       }},
      {"len",
       [&](OrvoString& s, std::string& m, int) {
         // Shrinks, or grows by up to 299 zero bytes.
         const std::size_t n = static_cast<std::size_t>(Below(m.size() + 300));
         m.resize(n, '\0');
         s.len(n);
       }},
      {"lower",
       [&](OrvoString& s, std::string& m, int) {
         // tolower in the C locale changes only ASCII letters, matching lower.
         for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         s.lower();
       }},
      {"upper",
       [&](OrvoString& s, std::string& m, int) {
         for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         s.upper();
       }},
      {"replace char",
       [&](OrvoString& s, std::string& m, int) {
         // One replacement in twenty writes zero bytes, which keep the length unchanged.
         const char from = RandomChar(), to = Below(20) ? RandomChar() : '\0';
         for (char& c : m)
           if (c == from) c = to;
         s.replace(from, to);
       }},
      {"replace text",
       [&](OrvoString& s, std::string& m, int o) {
         const std::string what = RandomText(2), with = RandomText(3);
         m = StringModel::Replace(models[o], what, with);
         s = strings[o].replace(what.c_str(), with.c_str());
       }},
      {"subString",
       [&](OrvoString& s, std::string& m, int o) {
         // Bounds run from -5 to four past the size, covering negative and past-the-end positions.
         const int a = Below(models[o].size() + 10) - 5, b = Below(models[o].size() + 10) - 5;
         m = StringModel::SubString(models[o], a, b);
         s = strings[o].subString(a, b);
       }},
      {"trim",
       [&](OrvoString& s, std::string& m, int o) {
         const char c = RandomChar();
         m = StringModel::Trim(models[o], c);
         s = strings[o].trim(c);
       }},
      {"concatenate",
       [&](OrvoString& s, std::string& m, int o) {
         const int k = Pick();
         m = models[o] + models[k];
         s = strings[o] + strings[k];
       }},
      {"concatenate buffer",
       [&](OrvoString& s, std::string& m, int o) {
         const int k = Pick();
         // The comparison is between pointers, so two strings sharing one block also take the
         // own-buffer case and give strings[o] unchanged.
         const bool own = strings[o].str() == strings[k].str();
         m = own ? models[o] : models[o] + StringModel::CutAtZero(models[k]);
         s = strings[o] + strings[k].str();
       }},
      {"fill",
       [&](OrvoString& s, std::string& m, int o) {
         const int width = Below(80);
         const std::size_t length = models[o].size();
         m = static_cast<int>(length) >= width ? models[o]
                                               : std::string(width - length, '0') + models[o];
         s = FillString(strings[o], width, '0');
       }},
      {"clear",
       [&](OrvoString& s, std::string& m, int) {
         m.clear();
         s.clear();
       }},
      {"queries",
       [&](OrvoString& s, std::string& m, int o) {
         const std::string& w = models[o];
         ASSERT_EQ(s == strings[o], m == w);
         // Comparing one byte past the shorter length brings in its terminator, so a prefix
         // compares less.
         ASSERT_EQ(s > strings[o],
                   std::memcmp(m.c_str(), w.c_str(), std::min(m.size(), w.size()) + 1) > 0);
         ASSERT_EQ(HasPrefix(s, strings[o]) != 0, m.compare(0, w.size(), w) == 0);
         // strcmp stops at the first zero, as the hash comparison does.
         ASSERT_EQ(OrvoStringHashCompare(s, strings[o]), std::strcmp(m.c_str(), w.c_str()) == 0);
         const char c = RandomChar();
         const std::size_t last = m.rfind(c);
         ASSERT_EQ(s.findLast(c), last == std::string::npos ? -1 : static_cast<int>(last));
         if (!m.empty()) {
           const int from = Below(static_cast<int>(m.size()) + 1);
           // strstr, like find on text, stops at zero bytes, while the character search on the
           // next lines scans across them as std::string::find does.
           const char* hit = std::strstr(m.c_str() + from, w.c_str());
           ASSERT_EQ(s.find(strings[o], from), hit ? static_cast<int>(hit - m.c_str()) : -1);
           const std::size_t at = m.find(c, from);
           ASSERT_EQ(s.find(c, from), at == std::string::npos ? -1 : static_cast<int>(at));
         }
       }},
      {"split",
       [&](OrvoString& s, std::string& m, int) {
         OrvoString::token t;
         const std::string delimiters = RandomText(3);
         std::vector<std::string> got;
         while (s.getToken(t, delimiters.c_str())) got.push_back(Text(t.getToken()));
         ASSERT_EQ(got, StringModel::Tokens(m, delimiters));
         const std::string separator = RandomText(2);
         got.clear();
         // init starts getLine from the beginning wherever getToken left the cursor.
         t.init();
         while (s.getLine(t, separator.c_str())) got.push_back(Text(t.getToken()));
         ASSERT_EQ(got, StringModel::Lines(m, separator));
       }},
  };

  for (int step = 0; step < 30000; ++step) {
    const Op& op = ops[rng() % ops.size()];
    const int i = Pick();
    const int o = Pick();
    // Each step applies one random operation to a pool string and its model, with a second random
    // index as its source.
    op.apply(strings[i], models[i], o);
    if (models[i].size() > kMaxLength) {
      strings[i].clear();
      models[i].clear();
    }
    // CheckAll runs after every step so that a failure names the operation and the step;
    // ASSERT_NO_FATAL_FAILURE stops the test, since CheckAll's assertions only return from the
    // helper.
    ASSERT_NO_FATAL_FAILURE(CheckAll(op.name, step));
  }
}

}  // namespace
