// JSON stream: the layout of objects, arrays and compact objects, the escaping of names and
// values, and a check with a real JSON parser that what is written reads back as written.
#include "OrvoJSONStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoStream.h"
#include "OrvoString.h"

namespace {

// Runs `write` on a JSON stream over a string stream and returns everything written,
// the destructor's line end included.
std::string Written(const std::function<void(OrvoJSONStream&)>& write) {
  std::ostringstream os;
  {
    OrvoStream stream(&os);
    OrvoJSONStream json(stream);
    write(json);
  }
  return os.str();
}

// The bytes as an OrvoString. A string is built from text up to its first zero byte; zero
// bytes at the end are added by lengthening it.
OrvoString Bytes(const std::string& s) {
  OrvoString result(s.data(), s.size());
  result.len(s.size());
  return result;
}

// --- Layout --------------------------------------------------------------------------------

TEST(OrvoJSONStream, WorkedExample) {
  const std::string text = Written([](OrvoJSONStream& j) {
    j.WriteObjectStart("", false);
    j.Write<const char*>("name", "abc");
    j.WriteArrayStart("list");
    j.Write<const char*>("", "x");
    j.Write<const char*>("", "y");
    j.WriteArrayEnd();
    j.WriteObjectStart("point", true);
    j.Write<const char*>("x", "1");
    j.Write<OrvoString>("y", OrvoString("2"));
    j.WriteObjectEnd();
    j.WriteObjectEnd();
  });
  EXPECT_EQ(text,
            "{\n"
            "  \"name\": \"abc\", \n"
            "  \"list\": [\n"
            "    \"x\", \n"
            "    \"y\"\n"
            "  ], \n"
            "  \"point\": {\"x\": \"1\", \"y\": \"2\"}\n"
            "}\n");
}

TEST(OrvoJSONStream, LayoutCases) {
  struct Case {
    const char* name;
    std::function<void(OrvoJSONStream&)> write;
    const char* expected;
  };
  const Case cases[] = {
      {"nothing but the final line end", [](OrvoJSONStream&) {}, "\n"},
      {"empty array, then an item at the same level",
       [](OrvoJSONStream& j) {
         j.WriteObjectStart("", false);
         j.WriteArrayStart("a");
         j.WriteArrayEnd();
         j.Write<const char*>("b", "1");
         j.WriteObjectEnd();
       },
       "{\n  \"a\": [\n\n  ], \n  \"b\": \"1\"\n}\n"},
      {"empty compact object on the line of its key",
       [](OrvoJSONStream& j) {
         j.WriteObjectStart("", false);
         j.WriteObjectStart("e", true);
         j.WriteObjectEnd();
         j.WriteObjectEnd();
       },
       "{\n  \"e\": {}\n}\n"},
      {"an empty name writes only the value",
       [](OrvoJSONStream& j) {
         j.WriteArrayStart("");
         j.Write<const char*>("", "v");
         j.WriteArrayEnd();
       },
       "[\n  \"v\"\n]\n"},
      {"compact top-level object",
       [](OrvoJSONStream& j) {
         j.WriteObjectStart("", true);
         j.Write<const char*>("a", "1");
         j.Write<const char*>("b", "2");
         j.WriteObjectEnd();
       },
       "{\"a\": \"1\", \"b\": \"2\"}\n"},
      {"array inside a compact object: own lines, then compact is off",
       [](OrvoJSONStream& j) {
         j.WriteObjectStart("", false);
         j.WriteObjectStart("c", true);
         j.Write<const char*>("a", "1");
         j.WriteArrayStart("l");
         j.Write<const char*>("", "x");
         j.WriteArrayEnd();
         j.Write<const char*>("b", "2");
         j.WriteObjectEnd();
         j.WriteObjectEnd();
       },
       "{\n  \"c\": {\"a\": \"1\", \"l\": [\n    \"x\"\n  ], \n  \"b\": \"2\"\n}\n}\n"},
      {"null text value writes an empty string",
       [](OrvoJSONStream& j) {
         j.WriteArrayStart("");
         j.Write<const char*>("", nullptr);
         j.WriteArrayEnd();
       },
       "[\n  \"\"\n]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Written(c.write), c.expected);
  }
}

TEST(OrvoJSONStream, IndentIsReadAndReplaced) {
  std::string text = Written([](OrvoJSONStream& j) {
    EXPECT_EQ(j.GetIndent(), 0);
    j.WriteArrayStart("");
    EXPECT_EQ(j.GetIndent(), 1);
    j.SetIndent(3);
    j.Write<const char*>("", "x");
    j.WriteArrayEnd();
    EXPECT_EQ(j.GetIndent(), 2);
  });
  EXPECT_EQ(text, "[\n      \"x\"\n    ]\n");
}

TEST(OrvoJSONStream, StreamWithoutUnderlyingStreamWritesNothing) {
  OrvoStream none(static_cast<std::ostream*>(nullptr));
  {
    OrvoJSONStream json(none);
    json.WriteObjectStart("", false);
    json.Write<const char*>("a", "b");
    json.WriteObjectEnd();
  }
  EXPECT_FALSE(none.good());
}

// --- Escaping ---------------------------------------------------------------------------------

TEST(OrvoJSONStream, EscapesNamesAndValues) {
  const std::string kFFFD = "\xef\xbf\xbd";  // U+FFFD REPLACEMENT CHARACTER
  struct Case {
    std::string raw;
    std::string escaped;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"a\\b", "a\\\\b"},
      {"\b\f\n\r\t", "\\b\\f\\n\\r\\t"},
      {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
      {std::string("a\0", 2), "a\\u0000"},
      {"\x7f/", "\\u007f/"},                           // DEL
      {"\xc2\x85\xc2\xa0", "\\u0085\xc2\xa0"},         // a C1 control; no-break space
      {"\xe2\x80\xa8\xe2\x80\xa9", "\\u2028\\u2029"},  // JavaScript's line ends
      {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // Each ill-formed piece becomes one U+FFFD: a byte that can begin nothing, or the bytes
      // that began a sequence the next byte does not continue.
      {"\xff", kFFFD},                                      // never valid
      {"\x80", kFFFD},                                      // lone continuation
      {"\xc0\x80", kFFFD + kFFFD},                          // overlong zero
      {"\xed\xa0\x80", kFFFD + kFFFD + kFFFD},              // surrogate
      {"\xe2\x82", kFFFD},                                  // cut short
      {"\xe2\x82x", kFFFD + "x"},                           // cut short inside the text
      {"\xf4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},  // above U+10FFFF
      {"\xe9t\xe9", kFFFD + "t" + kFFFD},                   // Latin-1 text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    const std::string text = Written([&c](OrvoJSONStream& j) {
      j.WriteObjectStart("", true);
      j.Write<OrvoString>(Bytes(c.raw), Bytes(c.raw));
      j.WriteObjectEnd();
    });
    EXPECT_EQ(text, "{\"" + c.escaped + "\": \"" + c.escaped + "\"}\n");
  }
  // A quote in a value cannot add keys to the document.
  EXPECT_EQ(Written([](OrvoJSONStream& j) {
              j.WriteObjectStart("", true);
              j.Write<const char*>("k", "v\", \"injected\": \"x");
              j.WriteObjectEnd();
            }),
            "{\"k\": \"v\\\", \\\"injected\\\": \\\"x\"}\n");
}

// --- Typed values and the clean layout ---------------------------------------------------------

// The same calls in a given layout, written through a memory stream and read with GetText.
std::string WrittenIn(OrvoJSONStream::Layout layout,
                      const std::function<void(OrvoJSONStream&)>& write) {
  OrvoStream stream;
  {
    OrvoJSONStream json(stream, layout);
    write(json);
  }
  return stream.GetText().str();
}

TEST(OrvoJSONStream, TypedValuesAreWrittenUnquoted) {
  struct Case {
    const char* name;
    std::function<void(OrvoJSONStream&)> write;
    const char* text;
  };
  const Case cases[] = {
      {"integer", [](OrvoJSONStream& j) { j.WriteInteger("n", 97); }, "\"n\": 97"},
      {"negative integer",
       [](OrvoJSONStream& j) { j.WriteInteger("n", -9223372036854775807LL - 1); },
       "\"n\": -9223372036854775808"},
      {"number", [](OrvoJSONStream& j) { j.WriteNumber("x", 0.1); }, "\"x\": 0.1"},
      {"whole number", [](OrvoJSONStream& j) { j.WriteNumber("x", 2.0); }, "\"x\": 2"},
      {"small number", [](OrvoJSONStream& j) { j.WriteNumber("x", 1e-12); }, "\"x\": 1e-12"},
      {"negative zero", [](OrvoJSONStream& j) { j.WriteNumber("x", -0.0); }, "\"x\": -0"},
      {"largest", [](OrvoJSONStream& j) { j.WriteNumber("x", 1.7976931348623157e308); },
       "\"x\": 1.7976931348623157e+308"},
      {"NaN", [](OrvoJSONStream& j) { j.WriteNumber("x", std::nan("")); }, "\"x\": null"},
      {"infinity", [](OrvoJSONStream& j) { j.WriteNumber("x", -HUGE_VAL); }, "\"x\": null"},
      {"true", [](OrvoJSONStream& j) { j.WriteBool("b", true); }, "\"b\": true"},
      {"false", [](OrvoJSONStream& j) { j.WriteBool("b", false); }, "\"b\": false"},
      {"null", [](OrvoJSONStream& j) { j.WriteNull("z"); }, "\"z\": null"},
      {"escaped key", [](OrvoJSONStream& j) { j.WriteInteger("a\"b", 1); }, "\"a\\\"b\": 1"},
      {"array item", [](OrvoJSONStream& j) { j.WriteBool("", true); }, "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In a compact object, after a string value, and alone on its line in an object.
    EXPECT_EQ(Written([&](OrvoJSONStream& j) {
                j.WriteObjectStart("", true);
                j.Write<const char*>("s", "t");
                c.write(j);
                j.WriteObjectEnd();
              }),
              std::string("{\"s\": \"t\", ") + c.text + "}\n");
    EXPECT_EQ(Written([&](OrvoJSONStream& j) {
                j.WriteObjectStart("", false);
                c.write(j);
                j.WriteObjectEnd();
              }),
              std::string("{\n  ") + c.text + "\n}\n");
  }
}

// A JSON number: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool IsJsonNumber(const std::string& t) {
  std::size_t i = 0;
  auto digits = [&]() {
    const std::size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > start;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.' && (++i, !digits())) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

TEST(OrvoJSONStream, NumbersReadBackExactly) {
  // Random bit patterns cover every exponent, subnormals included; finite ones must read back
  // to the same double from valid JSON number text.
  std::mt19937_64 random(20261213u);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string text = Written([x](OrvoJSONStream& j) { j.WriteNumber("", x); });
    ASSERT_EQ(text.back(), '\n');
    const std::string number = text.substr(0, text.size() - 1);
    ASSERT_TRUE(IsJsonNumber(number)) << number;
    const double back = std::strtod(number.c_str(), nullptr);
    ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << number;
    ++checked;
  }
  EXPECT_GT(checked, 19000);
}

TEST(OrvoJSONStream, CleanLayoutDropsOnlyTheBlankBeforeLineEnds) {
  const auto document = [](OrvoJSONStream& j) {
    j.WriteObjectStart("", false);
    j.Write<const char*>("name", "a, \nb");
    j.WriteInteger("count", 3);
    j.WriteArrayStart("list");
    j.WriteNumber("", 0.5);
    j.WriteArrayStart("");
    j.WriteArrayEnd();
    j.WriteNull("");
    j.WriteArrayEnd();
    j.WriteObjectStart("point", true);
    j.WriteNumber("x", 1);
    j.WriteBool("y", false);
    j.WriteObjectEnd();
    j.WriteObjectEnd();
  };
  const std::string classic = WrittenIn(OrvoJSONStream::LayoutClassic, document);
  const std::string clean = WrittenIn(OrvoJSONStream::LayoutClean, document);
  EXPECT_EQ(classic, Written(document));  // the default layout
  EXPECT_EQ(clean,
            "{\n"
            "  \"name\": \"a, \\nb\",\n"
            "  \"count\": 3,\n"
            "  \"list\": [\n"
            "    0.5,\n"
            "    [\n"
            "\n"
            "    ],\n"
            "    null\n"
            "  ],\n"
            "  \"point\": {\"x\": 1, \"y\": false}\n"
            "}\n");
  std::string expected = classic;
  for (std::size_t at; (at = expected.find(", \n")) != std::string::npos;)
    expected.replace(at, 3, ",\n");
  EXPECT_EQ(clean, expected);
}

TEST(OrvoStream, GetTextGivesTheTextOfAMemoryStream) {
  OrvoStream memory;
  EXPECT_EQ(memory.GetText(), "");
  memory << "abc" << 12 << orvendl;
  const OrvoString first = memory.GetText();
  memory << "more";
  EXPECT_EQ(first, "abc12\n");  // a copy
  EXPECT_EQ(memory.GetText(), "abc12\nmore");

  std::ostringstream outside;
  OrvoStream external(&outside);
  external << "x";
  EXPECT_EQ(external.GetText(), "");  // not a string stream the OrvoStream can read
  std::stringstream readable;
  OrvoStream borrowed(&readable);
  borrowed << "y";
  EXPECT_EQ(borrowed.GetText(), "y");
  OrvoStream none(nullptr);
  EXPECT_EQ(none.GetText(), "");
}

// --- What a JSON parser reads back ------------------------------------------------------------

// Reads a JSON file (strictly: UTF-8, no control characters in strings, no NaN) and writes
// each key and string value, in document order, as the hex of its UTF-8 bytes, one a line.
constexpr const char* kReadBackScript = R"(
import json, sys
def reject(name): raise ValueError(name)
def walk(v, out):
    if isinstance(v, tuple):
        for k, x in v[1]:
            out.append(k); walk(x, out)
    elif isinstance(v, list):
        for x in v: walk(x, out)
    else:
        out.append(v)
doc = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'),
                 object_pairs_hook=lambda pairs: ('object', pairs), parse_constant=reject)
out = []
walk(doc, out)
open(sys.argv[2], 'w').write(''.join(s.encode('utf-8').hex() + '\n' for s in out))
)";

// The text a reader gets from raw bytes: well-formed UTF-8 as it is, each ill-formed piece as
// U+FFFD, a piece being the longest run of bytes that begins some well-formed sequence (at
// least one byte). Decided by code point value, not by lead-byte ranges: the bytes begin a
// sequence of length L when some code point that needs exactly L bytes has them as prefix.
std::string ReadAs(const std::string& raw) {
  static const std::uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  static const std::uint32_t kMaximum[] = {0, 0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  // Whether the k bytes at p begin (or, k == L, are) a well-formed sequence of length L.
  auto begins = [&](const unsigned char* p, std::size_t k, std::size_t L) {
    const unsigned char leadBits[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
    const unsigned char leadMask[] = {0, 0x80, 0xE0, 0xF0, 0xF8};
    if ((p[0] & leadMask[L]) != leadBits[L]) return false;
    std::uint32_t low = p[0] & static_cast<unsigned char>(~leadMask[L]);
    for (std::size_t i = 1; i < k; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      low = (low << 6) | (p[i] & 0x3F);
    }
    // The code points the sequence may still become: [low, high] after the missing bytes.
    std::uint32_t high = low;
    for (std::size_t i = k; i < L; ++i) {
      low <<= 6;
      high = (high << 6) | 0x3F;
    }
    // Some value in range, minimal for L, not a surrogate.
    const std::uint32_t from = std::max(low, kMinimum[L]);
    const std::uint32_t to = std::min(high, kMaximum[L]);
    if (from > to) return false;
    return !(from >= 0xD800 && to <= 0xDFFF);
  };
  std::string out;
  std::size_t i = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
  while (i < raw.size()) {
    std::size_t whole = 0, piece = 1;
    for (std::size_t L = 1; L <= 4; ++L) {
      for (std::size_t k = 1; k <= L && i + k <= raw.size(); ++k) {
        if (!begins(bytes + i, k, L)) break;
        if (k == L) whole = L;
        piece = std::max(piece, k);
      }
    }
    if (whole) {
      out.append(raw, i, whole);
      i += whole;
    } else {
      out += "\xef\xbf\xbd";
      i += piece;
    }
  }
  return out;
}

std::string Hex(const std::string& s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

// Random byte strings that favour what needs care: quotes, backslashes, control characters,
// multi-byte UTF-8 and stray high bytes.
std::string RandomText(std::mt19937& random, bool nonEmpty) {
  static const std::vector<std::string> pieces = {"a",
                                                  "Z",
                                                  " ",
                                                  "\"",
                                                  "\\",
                                                  "/",
                                                  "\n",
                                                  "\t",
                                                  "\x01",
                                                  "\x1f",
                                                  "\x7f",
                                                  "\xc3\xa9",
                                                  "\xe2\x82\xac",
                                                  "\xf0\x9f\x98\x80",
                                                  "\xff",
                                                  "\x80",
                                                  "\xc0",
                                                  "\xed\xa0\x80",
                                                  "\xe2\x82",
                                                  "{",
                                                  "]",
                                                  ":",
                                                  ","};
  std::uniform_int_distribution<int> count(nonEmpty ? 1 : 0, 8);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  for (int n = count(random); n > 0; --n) text += pieces[pick(random)];
  return text;
}

TEST(OrvoJSONStream, ParserReadsBackWhatWasWritten) {
  if (std::system("python3 -c \"import json\" >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is needed to parse the output";

  std::mt19937 random(20240611u);
  std::vector<std::string> expected;  // keys and values in document order, as read back
  const std::string text = Written([&](OrvoJSONStream& j) {
    j.WriteObjectStart("", false);
    for (int i = 0; i < 40; ++i) {
      const std::string name = RandomText(random, true);
      const std::string value = RandomText(random, false);
      expected.push_back(ReadAs(name));
      expected.push_back(ReadAs(value));
      j.Write<OrvoString>(Bytes(name), Bytes(value));
    }
    expected.push_back("list");
    j.WriteArrayStart("list");
    for (int i = 0; i < 20; ++i) {
      const std::string item = RandomText(random, false);
      expected.push_back(ReadAs(item));
      j.Write<OrvoString>("", Bytes(item));
    }
    j.WriteArrayEnd();
    expected.push_back("empty");
    j.WriteArrayStart("empty");
    j.WriteArrayEnd();
    for (int object = 0; object < 5; ++object) {
      const std::string name = RandomText(random, true);
      expected.push_back(ReadAs(name));
      j.WriteObjectStart(Bytes(name), object % 2 == 0);
      for (int i = 0; i < object; ++i) {
        const std::string key = RandomText(random, true);
        const std::string value = RandomText(random, false);
        expected.push_back(ReadAs(key));
        expected.push_back(ReadAs(value));
        j.Write<OrvoString>(Bytes(key), Bytes(value));
      }
      j.WriteObjectEnd();
    }
    j.WriteObjectEnd();
  });

  const auto dir = std::filesystem::temp_directory_path() /
                   ("orvo_json_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const auto document = dir / "document.json", script = dir / "read.py", result = dir / "out.txt";
  std::ofstream(document, std::ios::binary) << text;
  std::ofstream(script) << kReadBackScript;
  const std::string command = "python3 " + script.string() + " " + document.string() + " " +
                              result.string() + " 2>" + (dir / "err.txt").string();
  const int status = std::system(command.c_str());
  std::string errors, line;
  std::ifstream err(dir / "err.txt");
  std::getline(err, errors, '\0');
  ASSERT_EQ(status, 0) << errors << "\n" << text;

  std::vector<std::string> read;
  for (std::ifstream in(result); std::getline(in, line);) read.push_back(line);
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], Hex(expected[i])) << i;
  std::filesystem::remove_all(dir);
}

}  // namespace
