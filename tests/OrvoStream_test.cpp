// OrvoStream and its manipulators: the three kinds, writes without a stream, the standard
// inserters, the manipulators, and the two record-file number formats.
#include "OrvoStream.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>

#include "OrvoUtilities.m/src/OrvoStreamInternal.h"
#include "support/TestEnvironment.h"

namespace {

// The text collected by a memory stream.
std::string Text(const OrvoStream& s) {
  // Valid only for memory streams, where GetStream is the stringstream collecting the text.
  return static_cast<std::stringstream*>(s.GetStream())->str();
}

// A temporary file name unique to the running test, removed afterwards.
class TempFile {
 public:
  // The name comes from the current test so each test has its own file. Any file left from an
  // earlier run is removed first, so the append test starts from a known state.
  TempFile() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            (std::string("OrvoStream_") + info->name() + ".txt");
    std::filesystem::remove(path_);
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }
  // The OrvoString form that the OrvoStream file constructor takes.
  OrvoString name() const { return OrvoString(path_.string().c_str()); }

 private:
  std::filesystem::path path_;
};

// Sets the global precision for one test.
class PrecisionScope {
 public:
  // The precision is process-wide. The destructor restores the default (3, see the default test),
  // not the value found on entry.
  explicit PrecisionScope(int p) { OrvoInternal::SetFixedDoublePrecisionForTesting(p); }
  ~PrecisionScope() { OrvoInternal::ResetFixedDoublePrecisionForTesting(); }
};

// Each call uses a fresh memory stream, so the fixed notation and precision that
// WriteFixedSizeDouble leaves behind do not affect the next value.
std::string FixedSize(double x, int precision) {
  PrecisionScope scope(precision);
  OrvoStream s;
  s.WriteFixedSizeDouble(x);
  return Text(s);
}

// Every write of the interface, once.
void WriteEverything(OrvoStream& s) {
  // Gives a valid address for the pointer inserter; its value is never used.
  int dummy = 0;
  s << OrvoString("text") << "chars" << 'c' << 1 << 2u << 3L << 4UL << 5LL << 6ULL << 7.5
    << static_cast<const void*>(&dummy) << orvendl << orvsetw(4) << orvsetfill('*')
    << orvsetprecision(3) << orvsetfixedfloatfield();
  s.WriteString("string");
  s.WriteInt(8);
  s.WriteLong(9);
  s.WriteShort(10);
  s.WriteLine("line");
  s.WriteDelimiter();
  s.WriteDouble(0.1);
  s.WriteFixedSizeDouble(123.456);
  s.Flush();
}

// A locale whose decimal separator is a comma.
struct CommaNumpunct : std::numpunct<char> {
  // Only the decimal point differs from the classic facet.
  char do_decimal_point() const override { return ','; }
};

// Installs a locale as the global C++ locale for one test, and puts it back.
class GlobalLocaleScope {
 public:
  // std::locale::global returns the locale it replaces; that one is kept and put back in the
  // destructor.
  explicit GlobalLocaleScope(const std::locale& loc) : previous_(std::locale::global(loc)) {}
  ~GlobalLocaleScope() { std::locale::global(previous_); }

 private:
  std::locale previous_;
};

}  // namespace

// --- Kinds ----------------------------------------------------------------------------------

TEST(OrvoStreamKinds, MemoryStreamCollectsText) {
  // The default constructor makes a memory stream whose output stream and read-write stream are
  // the same stringstream.
  OrvoStream s;
  EXPECT_TRUE(s.good());
  ASSERT_NE(s.GetStream(), nullptr);
  EXPECT_EQ(s.GetOutputStream(), static_cast<std::ostream*>(s.GetStream()));
  s << "abc" << 12;
  EXPECT_EQ(Text(s), "abc12");
}

// The OrvoStream does not close or destroy a stream it is given, so the caller can keep writing to
// it afterwards.
TEST(OrvoStreamKinds, ExternalStreamWritesToTheCallersStream) {
  std::ostringstream out;
  {
    OrvoStream s(&out);
    EXPECT_TRUE(s.good());
    EXPECT_EQ(s.GetOutputStream(), &out);
    EXPECT_EQ(s.GetStream(), nullptr);  // an ostringstream is not a read-and-write stream
    s << "kept";
  }
  out << " after";  // the caller's stream outlives the OrvoStream
  EXPECT_EQ(out.str(), "kept after");
}

// A read-write stream given by the caller is returned as is by GetStream.
TEST(OrvoStreamKinds, ExternalReadWriteStreamIsReachable) {
  std::stringstream io;
  OrvoStream s(&io);
  EXPECT_EQ(s.GetStream(), &io);
}

// None of the three has an underlying stream: one is built on a null ostream, the other two are
// the external and memory kinds built by name with false. Every write is dropped, and good stays
// false.
TEST(OrvoStreamKinds, StreamsWithoutUnderlyingStreamDropEverything) {
  OrvoStream null(static_cast<std::ostream*>(nullptr));
  OrvoStream external("ignored-name", OrvoStream::OrvoExternalStream, false);
  OrvoStream memory("ignored-name", OrvoStream::OrvoMemoryStream, false);
  for (OrvoStream* s : {&null, &external, &memory}) {
    EXPECT_EQ(s->GetOutputStream(), nullptr);
    EXPECT_EQ(s->GetStream(), nullptr);
    EXPECT_FALSE(s->good());
    WriteEverything(*s);
    // clear cannot make these good, since there is no stream whose state it could reset.
    s->clear();
    EXPECT_FALSE(s->good());
  }
  // The name is not used to create a file for these kinds.
  EXPECT_FALSE(std::filesystem::exists("ignored-name"));
}

// With true the text goes after the existing content. With false the file is emptied first,
// leaving only "fresh".
TEST(OrvoStreamKinds, FileStreamEmptiesOrAppends) {
  TempFile file;
  { std::ofstream(file.path()) << "old text\n"; }
  {
    OrvoStream s(file.name(), OrvoStream::OrvoFileStream, true);
    EXPECT_TRUE(s.good());
    EXPECT_NE(s.GetStream(), nullptr);
    s << "appended\n";
  }
  EXPECT_EQ(ReadFile(file.path()), "old text\nappended\n");
  {
    OrvoStream s(file.name(), OrvoStream::OrvoFileStream, false);
    s << "fresh";
  }
  EXPECT_EQ(ReadFile(file.path()), "fresh");
}

// Unlike the streams above, a failed file still has an output stream, but it is in a failed state.
// Writes do nothing, and it stays not good.
TEST(OrvoStreamKinds, FileThatCannotBeOpenedFailsQuietly) {
  OrvoStream s("/nonexistent-directory/file.txt", OrvoStream::OrvoFileStream, false);
  EXPECT_NE(s.GetOutputStream(), nullptr);
  EXPECT_FALSE(s.good());
  WriteEverything(s);  // ignored by the failed stream
  EXPECT_FALSE(s.good());
}

// clear resets the caller's stream itself, so later writes reach out.
TEST(OrvoStreamKinds, ClearReturnsAFailedStreamToGood) {
  std::ostringstream out;
  out.setstate(std::ios::failbit);
  OrvoStream s(&out);
  EXPECT_FALSE(s.good());
  s.clear();
  EXPECT_TRUE(s.good());
  s << "x";
  EXPECT_EQ(out.str(), "x");
}

// Flush pushes the buffered text to the file, so ReadFile sees it while the stream is still open.
TEST(OrvoStreamKinds, FlushMakesFileTextVisible) {
  TempFile file;
  OrvoStream s(file.name(), OrvoStream::OrvoFileStream, false);
  s << "flushed";
  s.Flush();
  EXPECT_EQ(ReadFile(file.path()), "flushed");
  s << " line";
  s.WriteLine("");  // std::endl flushes too
  EXPECT_EQ(ReadFile(file.path()), "flushed line\n");
}

// --- Writes ---------------------------------------------------------------------------------

TEST(OrvoStreamWrites, StandardInsertersAndTexts) {
  // Integers print in full at their own width, and plain doubles use six significant digits
  // ("0.333333", "1e+20"). The Write methods add no separators between values, and WriteDelimiter
  // writes ";" and a newline.
  OrvoStream s;
  s << OrvoString("str") << "|" << 'c' << "|" << -1 << "|" << 4294967295u << "|" << -2L << "|"
    << 3UL << "|" << -9000000000LL << "|" << 18446744073709551615ULL << "|" << 0.1 << "|"
    << 1.0 / 3.0 << "|" << 1e20;
  s.WriteString("|w");
  s.WriteInt(-7);
  // Written as an expression so it stays int-typed; 2147483648 does not fit in int.
  s.WriteLong(-2147483647 - 1);
  s.WriteShort(-32768);
  s.WriteDelimiter();
  s.WriteLine("line");
  EXPECT_EQ(Text(s),
            "str|c|-1|4294967295|-2|3|-9000000000|18446744073709551615|0.1|0.333333|1e+20|w-7"
            "-2147483648-32768;\nline\n");
}

// A null text writes nothing, and the stream stays good, so the text after it still appears.
TEST(OrvoStreamWrites, NullTextWritesNothingAndKeepsTheStreamGood) {
  OrvoStream s;
  s << static_cast<const char*>(nullptr) << "after";
  EXPECT_TRUE(s.good());
  EXPECT_EQ(Text(s), "after");
}

// Compared with a plain ostringstream because the text of a pointer depends on the implementation.
TEST(OrvoStreamWrites, PointerUsesTheStandardInserter) {
  int value = 0;
  std::ostringstream expected;
  expected << static_cast<const void*>(&value);
  OrvoStream s;
  s << static_cast<const void*>(&value);
  EXPECT_EQ(Text(s), expected.str());
}

// Each insertion returns the same OrvoStream, so text and manipulators chain.
TEST(OrvoStreamWrites, ChainsWithStreamFunctions) {
  OrvoStream s;
  OrvoStream& r = s << "a" << orvendl << "b";
  EXPECT_EQ(&r, &s);
  EXPECT_EQ(Text(s), "a\nb");
}

// --- Manipulators ---------------------------------------------------------------------------

TEST(OrvoManip, ManipulatorTexts) {
  struct Case {
    const char* what;
    void (*write)(OrvoStream&);
    const char* expected;
  };
  // orvsetw writes its padding at once, in the fill character, instead of setting a width for the
  // next item. So setw(2) then 7 gives "  7", and zero or negative widths write nothing. The fill
  // and the precision stay set: setw(1) then setw(2) gives three dots.
  const Case cases[] = {
      {"setw indents", [](OrvoStream& s) { s << orvsetw(3) << "ab"; }, "   ab"},
      {"setw then number", [](OrvoStream& s) { s << orvsetw(2) << 7; }, "  7"},
      {"setw zero", [](OrvoStream& s) { s << orvsetw(0) << "x"; }, "x"},
      {"setw negative", [](OrvoStream& s) { s << orvsetw(-3) << "x"; }, "x"},
      {"fill then setw", [](OrvoStream& s) { s << orvsetfill('*') << orvsetw(2); }, "**"},
      {"fill stays", [](OrvoStream& s) { s << orvsetfill('.') << orvsetw(1) << orvsetw(2); },
       "..."},
      {"precision", [](OrvoStream& s) { s << orvsetprecision(3) << 3.14159; }, "3.14"},
      {"precision stays", [](OrvoStream& s) { s << orvsetprecision(2) << 1.234 << " " << 5.678; },
       "1.2 5.7"},
      {"fixed", [](OrvoStream& s) { s << orvsetfixedfloatfield() << 2.5; }, "2.500000"},
      {"fixed with precision",
       [](OrvoStream& s) { s << orvsetfixedfloatfield() << orvsetprecision(1) << 2.25; }, "2.2"},
      {"endl", [](OrvoStream& s) { s << "a" << orvendl; }, "a\n"},
  };
  for (const Case& c : cases) {
    OrvoStream s;
    c.write(s);
    // The case name is shown on failure.
    EXPECT_EQ(Text(s), c.expected) << c.what;
  }
}

// A width already pending on the stream is used up right away with the new fill: width 3 gives
// "###" before an unpadded x.
TEST(OrvoManip, FillIsWrittenAtOnceWhenAWidthIsPending) {
  OrvoStream s;
  s.GetOutputStream()->width(3);
  s << orvsetfill('#') << "x";
  EXPECT_EQ(Text(s), "###x");
}

// The fixed flag is added without clearing scientific, so both bits end up set.
TEST(OrvoManip, FixedFlagKeepsOtherFloatFlags) {
  OrvoStream s;
  s.GetOutputStream()->setf(std::ios::scientific);
  s << orvsetfixedfloatfield();
  const std::ios::fmtflags flags = s.GetOutputStream()->flags();
  EXPECT_TRUE(flags & std::ios::fixed);
  EXPECT_TRUE(flags & std::ios::scientific);
}

// The copy carries the width assigned last, 2, not the first one.
TEST(OrvoManip, CopiedManipulatorDoesTheSame) {
  OrvoManip m = orvsetw(1);
  m = orvsetw(2);
  const OrvoManip copy(m);
  OrvoStream s;
  s << copy << "x";
  EXPECT_EQ(Text(s), "  x");
}

// --- WriteDouble ----------------------------------------------------------------------------

TEST(OrvoStreamWriteDouble, SeventeenSignificantDigits) {
  // Values are written with 17 significant digits, enough to read every finite double back
  // exactly, and trailing zeros are dropped (1.0 gives "1").
  const struct {
    double x;
    const char* expected;
  } cases[] = {
      {0.1, "0.10000000000000001"},
      {1.0, "1"},
      {-2.5, "-2.5"},
      {1.0 / 3.0, "0.33333333333333331"},
      {1e300, "1.0000000000000001e+300"},
      {0.0, "0"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) {
    OrvoStream s;
    s.WriteDouble(c.x);
    EXPECT_EQ(Text(s), c.expected) << c.x;
  }
}

// 2000 values with mantissa in [-1, 1) scaled by 2 to the power -300 through 300. Reading each
// text back with strtod must give the same double.
TEST(OrvoStreamWriteDouble, ReadsBackToTheSameDouble) {
  std::mt19937_64 rng(20240611);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int i = 0; i < 2000; ++i) {
    const double x = std::ldexp(mantissa(rng), exponent(rng));
    OrvoStream s;
    s.WriteDouble(x);
    EXPECT_EQ(std::strtod(Text(s).c_str(), nullptr), x) << Text(s);
  }
}

// The stream's own inserter follows the comma in the global locale, while WriteDouble writes a
// point regardless.
TEST(OrvoStreamWriteDouble, CommaLocaleOfTheStreamIsIgnored) {
  GlobalLocaleScope scope(std::locale(std::locale::classic(), new CommaNumpunct));
  OrvoStream s;  // takes the global locale
  s << 0.5 << " ";
  s.WriteDouble(0.5);
  s << " ";
  s.WriteDouble(0.1);
  s << " ";
  s.WriteDouble(1.0);
  EXPECT_EQ(Text(s), "0,5 0.5 0.10000000000000001 1");
}

// Tries common locales until one has a comma as the C decimal point. The test is skipped when none
// is installed.
TEST(OrvoStreamWriteDouble, CommaProcessLocaleIsIgnored) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                         "de_DE",       "fr_FR",      "nl_NL.UTF-8", "it_IT.UTF-8"};
  // Saved so the process locale can be restored on every path, including the skip.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const char* found = nullptr;
  for (const char* name : names) {
    if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',') {
      found = name;
      break;
    }
  }
  if (found == nullptr) {
    std::setlocale(LC_ALL, previous.c_str());
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  // Confirms that C formatting really uses the comma before WriteDouble is checked.
  char check[16];
  std::snprintf(check, sizeof check, "%.1f", 0.5);
  EXPECT_STREQ(check, "0,5") << found;
  OrvoStream s;
  s.WriteDouble(0.1);
  s << " ";
  s.WriteDouble(1.0);
  s << " ";
  s.WriteDouble(-2.5e-7);
  // Restored before the assertion, so a failure does not leave the comma locale set for later
  // tests.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(Text(s), "0.10000000000000001 1 -2.4999999999999999e-07");
}

// --- WriteFixedSizeDouble -------------------------------------------------------------------

TEST(OrvoStreamFixedSize, WorkedExamples) {
  // A text has P+3 characters, sign included. At P=3, 123.456 gives "123.46", and the minus sign
  // takes a digit ("-123.5"). Values with many integer digits end in a bare point ("12346."),
  // while larger or tiny ones switch to mantissa and exponent ("1.23e8"). Negative zero is written
  // as zero.
  const struct {
    int p;
    double x;
    const char* expected;
  } cases[] = {
      {3, 123.456, "123.46"},
      {3, -123.456, "-123.5"},
      {3, 0.05, "0.0500"},
      {3, 2.0, "2.0000"},
      {3, 1234.4, "1234.4"},
      {3, 12345.6, "12346."},
      {3, 123456789.0, "1.23e8"},
      {3, 1.5e-8, "1.5e-8"},
      {3, 1e200, "1e200."},
      {3, 1e-20, "1.e-20"},
      {3, -1e200, "-1e200"},
      {3, 0.0, "0.0000"},
      {3, -0.0, "0.0000"},
      // Rounding may carry, and a power-of-ten exponent takes one more digit than counted.
      {3, 99.99999999, "100.000"},
      {3, 1e10, "1.00e10"},
      {6, 123.456, "123.45600"},
      {6, -123.456, "-123.4560"},
      {6, 0.05, "0.0500000"},
      {6, 12345678.4, "12345678."},
      {6, 123456789.0, "1.23457e8"},
      {6, 1.5e-8, "1.5000e-8"},
      {6, 0.0, "0.0000000"},
  };
  for (const auto& c : cases) {
    // On failure the message shows P and x.
    EXPECT_EQ(FixedSize(c.x, c.p), c.expected) << "P=" << c.p << " x=" << c.x;
  }
}

// Reset gives the built-in precision 3, so 123.456 becomes the six characters "123.46".
TEST(OrvoStreamFixedSize, DefaultPrecisionIsThree) {
  OrvoInternal::ResetFixedDoublePrecisionForTesting();
  EXPECT_EQ(OrvoInternal::FixedDoublePrecision(), 3);
  OrvoStream s;
  s.WriteFixedSizeDouble(123.456);
  EXPECT_EQ(Text(s), "123.46");
}

// Magnitudes range from about 1e-300 to 9e300, and every second value is negated. Each text must
// have P+3 or P+4 characters and read back within a factor between 0.5 and 1.5 of x.
TEST(OrvoStreamFixedSize, TextsHavePPlusThreeCharacters) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mantissa(1.0, 9.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (int p : {3, 6}) {
    for (int i = 0; i < 2000; ++i) {
      double x = mantissa(rng) * std::pow(10.0, exponent(rng));
      if (i % 2 == 1) x = -x;
      const std::string text = FixedSize(x, p);
      // e is used only in the failure message, to show the decade of x.
      const int e = static_cast<int>(std::floor(std::log10(std::fabs(x))));
      // Allow the documented one-character overshoots: a carry, or a power-of-ten exponent.
      EXPECT_GE(text.size(), static_cast<std::size_t>(p + 3)) << text;
      EXPECT_LE(text.size(), static_cast<std::size_t>(p + 4)) << text;
      // What was written reads back close to x.
      const std::size_t mark = text.find('e');
      double value = std::strtod(text.c_str(), nullptr);
      // With an exponent, the mantissa before "e" and the integer after it are read separately and
      // multiplied back together.
      if (mark != std::string::npos) {
        std::string mantissaText = text.substr(0, mark);
        value = std::strtod(mantissaText.c_str(), nullptr) *
                std::pow(10.0, std::stoi(text.substr(mark + 1)));
      }
      EXPECT_NEAR(value / x, 1.0, 0.5) << text << " e=" << e;
    }
  }
}

// Infinity and NaN ignore the width rule and match what the standard inserter writes in fixed
// notation.
TEST(OrvoStreamFixedSize, InfinityAndNaNAsTheInserterWritesThem) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int p : {3, 6}) {
    for (double x : {inf, -inf, nan}) {
      std::ostringstream expected;
      expected << std::fixed << x;
      EXPECT_EQ(FixedSize(x, p), expected.str()) << x;
    }
  }
  EXPECT_EQ(FixedSize(inf, 3), "inf");
  EXPECT_EQ(FixedSize(-inf, 3), "-inf");
}

// At large P the integer digits go past 32-bit range, and 9.5e18 and 1.5e19 go past the signed
// 64-bit range, while 9.0e18 is just below it. Rounding still does not wrap: 98765432109.6 becomes
// "98765432110.".
TEST(OrvoStreamFixedSize, LargePrecisionsDoNotOverflowTheIntegerStep) {
  const struct {
    int p;
    double x;
    const char* expected;
  } cases[] = {
      {8, 9876543210.4, "9876543210."},
      {9, 98765432109.6, "98765432110."},
      {12, 12345678901234.4, "12345678901234."},
      {17, 9.0e18, "9000000000000000000."},
      {17, 9.5e18, "9500000000000000000."},
      {18, 1.5e19, "15000000000000000000."},
      {8, 123.456, "123.4560000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FixedSize(c.x, c.p), c.expected) << "P=" << c.p;
  }
}

// A negative P gives the same text as P=0: three characters, as in "5.0".
TEST(OrvoStreamFixedSize, NegativePrecisionCountsAsZero) {
  EXPECT_EQ(FixedSize(5.0, -4), FixedSize(5.0, 0));
  EXPECT_EQ(FixedSize(0.01, -1), FixedSize(0.01, 0));
  EXPECT_EQ(FixedSize(5.0, 0), "5.0");
}

// Subnormal values still get mantissa digits up to P+3 characters: denorm_min at P=6 gives
// "4.94e-324", nine characters. The largest double gives "1.798e308".
TEST(OrvoStreamFixedSize, SubnormalValuesKeepAFiniteMantissa) {
  EXPECT_EQ(FixedSize(1e-310, 3), "1e-310");
  EXPECT_EQ(FixedSize(2.5e-315, 6), "2.50e-315");
  EXPECT_EQ(FixedSize(-2.5e-320, 6), "-2.5e-320");
  EXPECT_EQ(FixedSize(std::numeric_limits<double>::denorm_min(), 6), "4.94e-324");
  EXPECT_EQ(FixedSize(std::numeric_limits<double>::max(), 6), "1.798e308");
}

// WriteFixedSizeDouble leaves fixed notation and its precision on the stream, so the next plain
// double, 1.0, prints as "1.00".
TEST(OrvoStreamFixedSize, SettingsStayOnTheStream) {
  PrecisionScope scope(3);
  OrvoStream s;
  s.WriteFixedSizeDouble(123.456);  // fixed notation, precision 2
  s << " " << 1.0;
  EXPECT_EQ(Text(s), "123.46 1.00");
}

TEST(OrvoStreamFixedSize, PrecisionSettingsWriteAnEmptyText) {
  // A width set on the underlying stream is taken up by the first precision setting.
  PrecisionScope scope(3);
  OrvoStream s;
  s.GetOutputStream()->width(2);
  s.WriteFixedSizeDouble(2.0);
  // Two spaces come from the width of 2, followed by the six characters of the value, unpadded.
  EXPECT_EQ(Text(s), "  2.0000");
}
