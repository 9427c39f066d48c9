// The fast path of the "%.*g" texts of doubles (string number texts, WriteDouble).
//
// With P significant digits, the digits of x are D = round(|x| * 10^(P - 1 - E)), E being the
// decimal exponent of x. The product is formed in double-double arithmetic (a pair of doubles
// carrying about 104 bits) from a table of powers of ten accurate to better than 2^-90; that
// decides the rounding exactly unless the fraction of the product lies within 2^-30 of one half
// (exact ties included). In that case, and for values outside the table's range (very large or
// very small magnitudes, zero, infinities, NaN), the function declines and the caller falls back
// to the general algorithm of std::to_chars, so every text is the correctly rounded one.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "OrvoStringInternal.h"

namespace {

struct DoubleDouble {
  double hi, lo;
};

// Dekker's splitter (2^27 + 1): exact products without a fused multiply-add.
constexpr double kSplitter = 134217729.0;

DoubleDouble QuickTwoSum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

// a * b exactly, as hi + lo.
DoubleDouble TwoProduct(double a, double b) {
  const double p = a * b;
  const double ta = kSplitter * a, ah = ta - (ta - a), al = a - ah;
  const double tb = kSplitter * b, bh = tb - (tb - b), bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble Multiply(const DoubleDouble& a, double b) {
  DoubleDouble p = TwoProduct(a.hi, b);
  p.lo += a.lo * b;
  return QuickTwoSum(p.hi, p.lo);
}

DoubleDouble Divide(const DoubleDouble& a, double b) {
  const double q = a.hi / b;
  const DoubleDouble p = TwoProduct(q, b);
  return QuickTwoSum(q, ((a.hi - p.hi) - p.lo + a.lo) / b);
}

// Powers 10^k for |k| <= kMaxPower, built once by steps of ten (at most 282 steps of about
// 2^-104 each). The range keeps every product of the splitter finite and every partial product
// of a digit computation a normal number.
constexpr int kMaxPower = 282;
// Magnitudes handled: decimal exponents in [kMinExponent, kMaxExponent].
constexpr int kMinExponent = -264;
constexpr int kMaxExponent = 280;

struct PowerTable {
  DoubleDouble power[2 * kMaxPower + 1];
  PowerTable() {
    power[kMaxPower] = {1.0, 0.0};
    for (int k = 1; k <= kMaxPower; ++k) {
      power[kMaxPower + k] = Multiply(power[kMaxPower + k - 1], 10.0);
      power[kMaxPower - k] = Divide(power[kMaxPower - k + 1], 10.0);
    }
  }
};

const DoubleDouble& PowerOfTen(int k) {
  static const PowerTable table;
  return table.power[kMaxPower + k];
}

constexpr std::int64_t kIntegerPowers[] = {1,
                                           10,
                                           100,
                                           1000,
                                           10000,
                                           100000,
                                           1000000,
                                           10000000,
                                           100000000,
                                           1000000000,
                                           10000000000,
                                           100000000000,
                                           1000000000000,
                                           10000000000000,
                                           100000000000000,
                                           1000000000000000,
                                           10000000000000000,
                                           100000000000000000,
                                           1000000000000000000};

// floor(k * log10(2)) as (k * kLog10Of2Scaled) >> kLog10Of2Shift, exact for |k| < 1700.
constexpr int kLog10Of2Scaled = 78913;
constexpr int kLog10Of2Shift = 18;
// A fraction this close to one half is left to the general algorithm.
constexpr double kUndecided = 0x1p-30;
// Estimates of the decimal exponent are off by one at most; a few corrections suffice.
constexpr int kExponentAttempts = 3;

// The two-digit texts "00" to "99", one after the other.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

// The four digits of v < 10000 at out.
void WriteFourDigits(char* out, std::uint32_t v) {
  std::memcpy(out, kDigitPairs.text + 2 * (v / 100), 2);
  std::memcpy(out + 2, kDigitPairs.text + 2 * (v % 100), 2);
}

// The 17 decimal digits of v < 10^17 (leading zeros included) at out, in independent groups
// of four rather than one long chain of divisions.
void WriteSeventeenDigits(char* out, std::uint64_t v) {
  const std::uint64_t high = v / 100000000;  // 9 digits
  const auto low = static_cast<std::uint32_t>(v - high * 100000000);
  const auto top = static_cast<std::uint32_t>(high / 10000);  // 5 digits
  const auto middle = static_cast<std::uint32_t>(high - std::uint64_t{top} * 10000);
  out[0] = static_cast<char>('0' + top / 10000);
  WriteFourDigits(out + 1, top % 10000);
  WriteFourDigits(out + 5, middle);
  WriteFourDigits(out + 9, low / 10000);
  WriteFourDigits(out + 13, low % 10000);
}

char* WriteExponent(char* out, int e) {
  *out++ = 'e';
  *out++ = e < 0 ? '-' : '+';
  if (e < 0) e = -e;
  if (e >= 100) *out++ = static_cast<char>('0' + e / 100);
  *out++ = static_cast<char>('0' + e / 10 % 10);
  *out++ = static_cast<char>('0' + e % 10);
  return out;
}

}  // namespace

std::size_t OrvoInternal::StringFormatDoubleFast(char* buffer, double d, int digits) {
  if (digits < 1 || digits > kStringFastDigits) return 0;
  const double a = std::fabs(d);
  // Also false for NaN.
  if (!(a >= 1e-264 && a < 1e280)) return 0;

  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int binaryExponent = static_cast<int>(bits >> 52) - 1022;      // a in [2^(b-1), 2^b)
  int e = ((binaryExponent - 1) * kLog10Of2Scaled) >> kLog10Of2Shift;  // E or E - 1

  const std::int64_t low = kIntegerPowers[digits - 1], high = kIntegerPowers[digits];
  std::int64_t value = 0;
  bool found = false;
  for (int attempt = 0; attempt < kExponentAttempts && !found; ++attempt) {
    if (e < kMinExponent || e > kMaxExponent) return 0;
    const DoubleDouble p = Multiply(PowerOfTen(digits - 1 - e), a);
    // p.hi is positive and below 10^18: truncation is its floor. The rest is below the few
    // units of p.lo in magnitude; its floor goes into the integer part.
    const auto whole = static_cast<std::int64_t>(p.hi);
    double rest = (p.hi - static_cast<double>(whole)) + p.lo;
    auto carry = static_cast<std::int64_t>(rest);
    if (static_cast<double>(carry) > rest) --carry;
    rest -= static_cast<double>(carry);
    value = whole + carry;
    if (value >= high) {
      ++e;
    } else if (value < low) {
      --e;
    } else {
      if (std::fabs(rest - 0.5) < kUndecided) return 0;
      if (rest > 0.5) ++value;
      if (value == high) {
        value = low;
        ++e;
      }
      found = true;
    }
  }
  if (!found || e < kMinExponent || e > kMaxExponent) return 0;

  // The digits, then "%g"'s layout: trailing zeros dropped, and the point with them when no
  // fraction digit is left.
  char text[kStringFastDigits];
  static_assert(kStringFastDigits == 17, "the digit writer writes 17 digits");
  // value has `digits` digits: scaled up to 17, the first `digits` characters are its own.
  WriteSeventeenDigits(text, static_cast<std::uint64_t>(value) *
                                 static_cast<std::uint64_t>(kIntegerPowers[17 - digits]));
  int kept = digits;
  while (kept > 1 && text[kept - 1] == '0') --kept;

  char* out = buffer;
  if (std::signbit(d)) *out++ = '-';
  if (e < -4 || e >= digits) {
    *out++ = text[0];
    if (kept > 1) {
      *out++ = '.';
      std::memcpy(out, text + 1, static_cast<std::size_t>(kept - 1));
      out += kept - 1;
    }
    out = WriteExponent(out, e);
  } else if (e >= 0) {
    std::memcpy(out, text, static_cast<std::size_t>(e + 1));
    out += e + 1;
    if (kept > e + 1) {
      *out++ = '.';
      std::memcpy(out, text + e + 1, static_cast<std::size_t>(kept - e - 1));
      out += kept - e - 1;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > e; --i) *out++ = '0';
    std::memcpy(out, text, static_cast<std::size_t>(kept));
    out += kept;
  }
  *out = 0;
  return static_cast<std::size_t>(out - buffer);
}
