// libFuzzer target for OrvoString: the bytes decode into a sequence of operations on four string
// slots, run side by side with a std::string model of the string's rules (cut at the first zero
// byte, self-appends ignored, clamped cuts, strstr searches, ...). After every step each slot
// must hold its model's bytes and terminator, and the shared-block counts must match the slots
// that share each block. Any divergence aborts.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "../tests/support/StringModel.h"
#include "FuzzInput.h"
#include "OrvoString.h"
#include "OrvoUtilities.m/src/OrvoStringInternal.h"

namespace {

using OrvoFuzz::Input;
constexpr int kSlots = 4;
constexpr int kMaxSteps = 256;
// Growth stops here, so doubling operations cannot run away.
constexpr std::size_t kMaxModelLength = 1 << 15;
// Searches repeated along a text take time quadratic in its length under AddressSanitizer
// (its strstr measures the whole rest of the text on every call): only shorter texts here.
constexpr std::size_t kMaxSearchedLength = 2048;

// The model: the string's rules on std::string, shared with the string's property test.
using namespace StringModel;

// --- The checks --------------------------------------------------------------------------------

void CheckSame(const OrvoString& s, const std::string& model) {
  ORVO_FUZZ_CHECK(s.len() == static_cast<int>(model.size()));
  ORVO_FUZZ_CHECK(s.size() == model.size() + 1);
  ORVO_FUZZ_CHECK(s.isEmpty() == model.empty());
  ORVO_FUZZ_CHECK(s.str() != nullptr);
  ORVO_FUZZ_CHECK(std::memcmp(s.str(), model.c_str(), model.size() + 1) == 0);
}

struct Harness {
  OrvoString s[kSlots];
  std::string m[kSlots];
  OrvoString::token token;
  Cursor modelToken;

  void CheckAll() {
    for (int i = 0; i < kSlots; ++i) {
      CheckSame(s[i], m[i]);
      // The block's count is the number of slots whose buffer is that block.
      std::uint32_t sharers = 0;
      for (int j = 0; j < kSlots; ++j)
        if (!s[i].isEmpty() && s[j].str() == s[i].str()) ++sharers;
      ORVO_FUZZ_CHECK(OrvoInternal::StringShareCount(s[i]) == sharers);
    }
    CheckSame(token.getToken(), modelToken.current);
    ORVO_FUZZ_CHECK(token.getPosition() == modelToken.position);
  }
};

// A text argument: a zero-terminated piece of the input, sometimes null.
const char* Text(Input& in, std::string& holder, bool allowNull) {
  if (allowNull && in.Below(8) == 0) return nullptr;
  holder = CutAtZero(in.Bytes(24));
  return holder.c_str();
}

void Step(Harness& h, Input& in) {
  const int a = static_cast<int>(in.Below(kSlots));
  const int b = static_cast<int>(in.Below(kSlots));
  OrvoString& s = h.s[a];
  std::string& m = h.m[a];
  const bool mayGrow = m.size() < kMaxModelLength && h.m[b].size() < kMaxModelLength;
  std::string holder;
  switch (in.Below(40)) {
    case 0: {  // set(const char*, n): the first n bytes, cut at the first zero byte
      const std::string bytes = in.Bytes(300);
      const std::size_t n = in.Below(static_cast<unsigned>(bytes.size() + 1));
      s.set(bytes.data(), n);
      m = n ? CutAtZero(bytes.substr(0, n)) : std::string();
      break;
    }
    case 1: {  // set(const char*) and operator=(const char*)
      const char* t = Text(in, holder, true);
      if (in.Bool())
        s.set(t);
      else
        s = t;
      m = t ? t : "";
      break;
    }
    case 2:  // sharing copy
      s = h.s[b];
      m = h.m[b];
      break;
    case 3:  // add(OrvoString): nothing for itself
      if (!mayGrow) break;
      if (in.Bool())
        s.add(h.s[b]);
      else
        s += h.s[b];
      if (a != b) m += h.m[b];
      break;
    case 4: {  // add(const char*) of another slot's buffer: nothing when it is our own buffer
      if (!mayGrow) break;
      const bool own = !s.isEmpty() && h.s[b].str() == s.str();
      s.add(h.s[b].str());
      if (!own) m += h.m[b].c_str();
      break;
    }
    case 5: {  // add(const char*) of a piece of our own text
      if (s.isEmpty() || !mayGrow) break;
      const int k = 1 + static_cast<int>(in.Below(static_cast<unsigned>(s.len())));
      const std::string piece = m.c_str() + k;
      s << (s.str() + k);
      m += piece;
      break;
    }
    case 6: {  // add(char)
      const char c = static_cast<char>(in.Byte());
      if (in.Bool())
        s += c;
      else
        s.add(c);
      if (c) m += c;
      break;
    }
    case 7: {  // add(const char*, n): appended, then the whole text cut at its first zero
      if (!mayGrow) break;
      const std::string bytes = in.Bytes(300);
      const std::size_t n = in.Below(static_cast<unsigned>(bytes.size() + 1));
      s.add(bytes.data(), n);
      if (n && bytes[0]) m = CutAtZero(m + bytes.substr(0, n));
      break;
    }
    case 8: {  // add(OrvoString, n)
      if (!mayGrow) break;
      const std::size_t n = in.Below(400);
      s.add(h.s[b], n);
      if (a != b && !h.m[b].empty() && n) m = CutAtZero(m + h.m[b].substr(0, n));
      break;
    }
    case 9: {  // set(OrvoString, n)
      const std::size_t n = in.Below(400);
      s.set(h.s[b], n);
      if (a != b) m = n ? CutAtZero(h.m[b].substr(0, n)) : std::string();
      break;
    }
    case 10: {  // the integer forms
      const std::uint64_t v = in.U64();
      const bool append = in.Bool() && mayGrow;
      std::string text;
      OrvoString n;
      switch (in.Below(6)) {
        case 0:
          n = static_cast<int>(v);
          text = std::to_string(static_cast<int>(v));
          break;
        case 1:
          n = static_cast<unsigned>(v);
          text = std::to_string(static_cast<unsigned>(v));
          break;
        case 2:
          n = static_cast<long>(v);
          text = std::to_string(static_cast<long>(v));
          break;
        case 3:
          n = static_cast<unsigned long>(v);
          text = std::to_string(static_cast<unsigned long>(v));
          break;
        case 4:
          n = static_cast<long long>(v);
          text = std::to_string(static_cast<long long>(v));
          break;
        default:
          n = static_cast<unsigned long long>(v);
          text = std::to_string(static_cast<unsigned long long>(v));
          break;
      }
      CheckSame(n, text);
      if (append) {
        s.add(static_cast<long long>(v));
        m += std::to_string(static_cast<long long>(v));
      } else {
        s.set(static_cast<int>(v));
        m = std::to_string(static_cast<int>(v));
      }
      break;
    }
    case 11: {  // the double forms
      const double d = in.Double();
      const std::size_t precision = in.Bool() ? in.Below(24) : static_cast<std::size_t>(in.U64());
      switch (in.Below(4)) {
        case 0:
          s.set(d, precision);
          m = FormatDouble(d, precision);
          break;
        case 1:
          if (!mayGrow) break;
          s.add(d, precision);
          m += FormatDouble(d, precision);
          break;
        case 2:
          if (!mayGrow) break;
          s << d;
          m += FormatDouble(d, 17);
          break;
        default:
          s = d;
          m = FormatDouble(d, 17);
          break;
      }
      CheckSame(OrvoString(d, precision), FormatDouble(d, precision));
      break;
    }
    case 12:
      s.lower();
      for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      break;
    case 13:
      s.upper();
      for (char& c : m) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      break;
    case 14: {  // replace(char, char): may put zero bytes inside the text
      const char from = static_cast<char>(in.Byte()), to = static_cast<char>(in.Byte());
      s.replace(from, to);
      for (char& c : m)
        if (c == from) c = to;
      break;
    }
    case 15: {  // len(n): cut, or grown with zero bytes
      const std::size_t n = in.Below(4200);
      s.len(n);
      m.resize(n, '\0');
      break;
    }
    case 16:
      s.clear();
      m.clear();
      break;
    case 17: {  // find(OrvoString, from)
      const int from = static_cast<int>(in.Below(static_cast<unsigned>(m.size() + 1)));
      const int found = s.find(h.s[b], from);
      int expected = -1;
      if (!m.empty()) {
        const std::size_t at = Strstr(m.c_str() + from, h.m[b].c_str());
        if (at != std::string::npos) expected = from + static_cast<int>(at);
      }
      ORVO_FUZZ_CHECK(found == expected);
      break;
    }
    case 18: {  // find(char, from), findLast(char)
      const char c = static_cast<char>(in.Byte());
      const int from = static_cast<int>(in.Below(static_cast<unsigned>(m.size() + 1)));
      const std::size_t at =
          m.empty() ? std::string::npos : m.find(c, static_cast<std::size_t>(from));
      ORVO_FUZZ_CHECK(s.find(c, from) == (at == std::string::npos ? -1 : static_cast<int>(at)));
      const std::size_t last = m.rfind(c);
      ORVO_FUZZ_CHECK(s.findLast(c) == (last == std::string::npos ? -1 : static_cast<int>(last)));
      break;
    }
    case 19: {  // subString: clamped
      const int start = static_cast<int>(static_cast<std::int16_t>(in.U16()));
      const int end = in.Below(4) == 0 ? -1 : static_cast<int>(static_cast<std::int16_t>(in.U16()));
      const OrvoString cut = h.s[b].subString(start, end);
      const std::string expected = SubString(h.m[b], start, end);
      CheckSame(cut, expected);
      if (!expected.empty()) ORVO_FUZZ_CHECK(OrvoInternal::StringShareCount(cut) == 1);
      s = cut;
      m = expected;
      break;
    }
    case 20: {  // trims: a shared copy when nothing is trimmed
      const char c = in.Below(4) == 0 ? static_cast<char>(in.Byte()) : ' ';
      const unsigned which = in.Below(3);
      const OrvoString& from = h.s[b];
      OrvoString t = which == 0 ? from.trimLeft(c) : which == 1 ? from.trimRight(c) : from.trim(c);
      std::string expected = which == 0   ? TrimLeft(h.m[b], c)
                             : which == 1 ? TrimRight(h.m[b], c)
                                          : TrimRight(TrimLeft(h.m[b], c), c);
      CheckSame(t, expected);
      if (expected.size() == h.m[b].size() && !expected.empty())
        ORVO_FUZZ_CHECK(t.str() == from.str());
      s = t;
      m = expected;
      break;
    }
    case 21: {  // replace(what, with)
      const int c = static_cast<int>(in.Below(kSlots));
      if (h.m[b].size() > kMaxSearchedLength) break;
      // The model first: results past the growth limit are not built at all (a few of them can
      // reach tens of megabytes and would slow every run down).
      const std::string expected = Replace(h.m[b], h.m[c], m);
      if (expected.size() > kMaxModelLength) break;
      const OrvoString r = h.s[b].replace(h.s[c], s);
      CheckSame(r, expected);
      s = r;
      m = expected;
      break;
    }
    case 22: {  // replace with a pattern taken from the input
      if (m.size() > kMaxSearchedLength) break;
      const OrvoString what(in.Bytes(4).c_str());
      const OrvoString with(in.Bytes(6).c_str());
      const OrvoString r = s.replace(what, with);
      const std::string expected = Replace(m, what.str(), with.str());
      CheckSame(r, expected);
      s = r;
      m = expected;
      break;
    }
    case 23: {  // getLine with a string separator, on any slot (the cursor is not reset)
      const bool got = h.s[b].getLine(h.token, h.s[a]);
      ORVO_FUZZ_CHECK(got == GetLine(h.m[b], h.modelToken, h.m[a]));
      break;
    }
    case 24: {
      const char c = in.Below(4) == 0 ? static_cast<char>(in.Byte()) : '\n';
      const bool got = h.s[b].getLine(h.token, c);
      ORVO_FUZZ_CHECK(got == GetLine(h.m[b], h.modelToken, c));
      break;
    }
    case 25: {
      const bool got = h.s[b].getToken(h.token, h.s[a]);
      ORVO_FUZZ_CHECK(got == GetToken(h.m[b], h.modelToken, h.m[a]));
      break;
    }
    case 26:
      h.token.init();
      h.modelToken = Cursor();
      break;
    case 27: {  // comparisons between slots
      const OrvoString& x = h.s[b];
      const std::string& mx = h.m[b];
      ORVO_FUZZ_CHECK((s == x) == (m == mx));
      ORVO_FUZZ_CHECK((s > x) == (CompareWithTerminator(m, mx) > 0));
      ORVO_FUZZ_CHECK((s >= x) == (CompareWithTerminator(m, mx) >= 0));
      ORVO_FUZZ_CHECK(HasPrefix(s, x) ==
                      (mx.size() <= m.size() && std::memcmp(m.data(), mx.data(), mx.size()) == 0));
      ORVO_FUZZ_CHECK(OrvoStringHashCompare(s, x) == (std::strcmp(m.c_str(), mx.c_str()) == 0));
      break;
    }
    case 28: {  // comparisons with C strings (null counts as "")
      const char* t = Text(in, holder, true);
      const char* text = t ? t : "";
      const std::size_t lt = std::strlen(text);
      ORVO_FUZZ_CHECK((s == t) == (m.size() == lt && std::memcmp(m.data(), text, lt) == 0));
      ORVO_FUZZ_CHECK((t == s) == (s == t));
      ORVO_FUZZ_CHECK((s > t) == (std::strcmp(m.c_str(), text) > 0));
      ORVO_FUZZ_CHECK((s >= t) == (std::strcmp(m.c_str(), text) >= 0));
      ORVO_FUZZ_CHECK((t > s) == (std::strcmp(text, m.c_str()) > 0));
      ORVO_FUZZ_CHECK((t >= s) == (std::strcmp(text, m.c_str()) >= 0));
      break;
    }
    case 29: {  // operator+ of two strings; shares the left block when the right is empty
      if (!mayGrow) break;
      const OrvoString sum = s + h.s[b];
      CheckSame(sum, m + h.m[b]);
      if (h.m[b].empty() && !m.empty()) ORVO_FUZZ_CHECK(sum.str() == s.str());
      s = sum;
      m += h.m[b];
      break;
    }
    case 30: {  // operator+ with C strings, including a's own buffer
      if (!mayGrow) break;
      const bool own = in.Bool();
      const char* t = own ? h.s[b].str() : Text(in, holder, true);
      const bool same = t && !s.isEmpty() && t == s.str();
      const std::string right = t ? t : "";
      const OrvoString left = s + t;
      CheckSame(left, same ? m : m + right);
      const OrvoString before = t + s;
      CheckSame(before, right + m);
      if (in.Bool()) {
        s = left;
        if (!same) m += right;
      } else {
        s = before;
        m = right + m;
      }
      break;
    }
    case 31: {  // FillString
      const int width = static_cast<int>(in.Below(300)) - 20;
      const char c = in.Below(8) == 0 ? '\0' : static_cast<char>(in.Byte());
      const OrvoString f = FillString(h.s[b], width, c);
      std::string expected = h.m[b];
      if (static_cast<int>(expected.size()) < width && c)
        expected = std::string(static_cast<std::size_t>(width) - expected.size(), c) + expected;
      CheckSame(f, expected);
      s = f;
      m = expected;
      break;
    }
    case 32:
      ORVO_FUZZ_CHECK(OrvoStringHashIt(s) == Hash(m));
      break;
    case 33: {  // constructors
      const std::string bytes = in.Bytes(80);
      const std::size_t n = in.Below(100);
      switch (in.Below(5)) {
        case 0: {
          OrvoString c(h.s[b], n);
          const std::string e = n ? CutAtZero(h.m[b].substr(0, n)) : std::string();
          CheckSame(c, e);
          s = c;
          m = e;
          break;
        }
        case 1: {
          const char c = bytes.empty() ? 'x' : bytes[0];
          s = OrvoString(c);
          m = c ? std::string(1, c) : std::string();
          break;
        }
        case 2:
          s = OrvoString(bytes.c_str());
          m = CutAtZero(bytes);
          break;
        case 3: {
          const std::size_t k = n < bytes.size() ? n : bytes.size();
          s = OrvoString(bytes.data(), k);
          m = k ? CutAtZero(bytes.substr(0, k)) : std::string();
          break;
        }
        default:
          s = OrvoString(h.s[b]);
          m = h.m[b];
          break;
      }
      break;
    }
    case 34: {  // a copy changed: the original stays as it was
      OrvoString copy = h.s[b];
      copy.add('!');
      copy.replace('a', 'b');
      CheckSame(h.s[b], h.m[b]);
      std::string expected = h.m[b] + '!';
      for (char& c : expected)
        if (c == 'a') c = 'b';
      CheckSame(copy, expected);
      break;
    }
    case 35: {  // self operations
      if (!mayGrow) break;
      s += s;
      s.add(s);
      s.add(s.str());
      s.add(s, in.Below(10));
      s.set(s);
      s.set(s.str());
      s.set(s, in.Below(10));
      h.s[a] = s;
      break;
    }
    case 36: {  // set(const char*) from inside our own text
      if (s.isEmpty()) break;
      const int k = static_cast<int>(in.Below(static_cast<unsigned>(s.len() + 1)));
      const std::string expected = m.c_str() + k;
      if (k == 0) break;  // our own buffer: nothing to do
      if (in.Bool()) {
        s.set(s.str() + k);
        m = expected;
      } else {
        const std::size_t n =
            in.Below(static_cast<unsigned>(m.size() - static_cast<std::size_t>(k) + 1));
        s.set(s.str() + k, n);
        m = n ? CutAtZero(m.substr(static_cast<std::size_t>(k), n)) : std::string();
      }
      break;
    }
    case 37: {  // add(const char*, n) from inside our own text
      if (s.isEmpty() || !mayGrow) break;
      const int k = 1 + static_cast<int>(in.Below(static_cast<unsigned>(s.len())));
      const std::size_t n =
          in.Below(static_cast<unsigned>(m.size() - static_cast<std::size_t>(k) + 1));
      const std::string piece = m.substr(static_cast<std::size_t>(k), n);
      s.add(s.str() + k, n);
      if (n && piece[0]) m = CutAtZero(m + piece);
      break;
    }
    case 38: {  // move construction and assignment leave the source empty
      OrvoString moved(static_cast<OrvoString&&>(h.s[b]));
      CheckSame(h.s[b], std::string());
      CheckSame(moved, h.m[b]);
      h.s[b] = static_cast<OrvoString&&>(moved);
      break;
    }
    default: {  // a large text, to cross the page-sized classes
      if (!mayGrow) break;
      const std::size_t n = 200 + in.Below(9000);
      const char c = static_cast<char>('a' + in.Below(26));
      const std::string big(n, c);
      s.add(big.c_str());
      m += big;
      break;
    }
  }
  h.CheckAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Harness h;
  for (int step = 0; step < kMaxSteps && !in.AtEnd(); ++step) Step(h, in);
  return 0;
}
