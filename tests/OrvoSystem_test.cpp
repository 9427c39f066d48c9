// Exported constants, the tick clock, the file-name functions, the file copy and the version.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>

#include "OrvoConstants.h"
#include "OrvoSystem.h"
#include "OrvoUtilities.m/src/OrvoConstantsInternal.h"
#include "Platform/OrvoPlatform.h"

namespace {

// --- Constants -------------------------------------------------------------------------------

TEST(OrvoConstants, DoublesHaveTheirValues) {
  // One table row per constant: the name is only for the failure message, and EXPECT_EQ compares
  // the doubles exactly, so each expected literal must be the very double the constant holds.
  struct Case {
    const char* name;
    double value;
    double expected;
  };
  const Case cases[] = {
      {"OrvoEpsilon", OrvoEpsilon, 1e-15},
      {"OrvoGoalAccuracy", OrvoGoalAccuracy, 1e-12},
      {"OrvoSquareGoalAccuracy", OrvoSquareGoalAccuracy, 1e-24},
      {"OrvoMinAccuracy", OrvoMinAccuracy, 1e-8},
      {"OrvoRRGaussAccuracy", OrvoRRGaussAccuracy, 1e-10},
      {"OrvoRRNormalizingFactor", OrvoRRNormalizingFactor, 1e-8},
      {"OrvoGausPivThreshold", OrvoGausPivThreshold, 1.00000000005},
      {"OrvoOverDefinedRatio", OrvoOverDefinedRatio, 1e-6},
      {"OrvoDomainInfinity", OrvoDomainInfinity, 1e12},
      {"OrvoDefaultTolerance", OrvoDefaultTolerance, 1e-9},
      {"OrvoDefaultLinearTolerance", OrvoDefaultLinearTolerance, 1e-6},
      {"OrvoDefaultAngularTolerance", OrvoDefaultAngularTolerance, 1e-9},
      {"OrvoDefaultGoalDiscrepancy", OrvoDefaultGoalDiscrepancy, 1.0},
      {"OrvoBadStiffness", OrvoBadStiffness, -1.0},
      {"OrvoNotSoft", OrvoNotSoft, -1.0},
      {"OrvoMandatory", OrvoMandatory, 1000.0},
      {"OrvoDiscrepancy_MissedValidation", OrvoDiscrepancy_MissedValidation, 9999.0},
      {"OrvoDiscrepancy_ChiralityChanged", OrvoDiscrepancy_ChiralityChanged, 8888.0},
      {"OrvoDiscrepancy_UnsupportedConstraints", OrvoDiscrepancy_UnsupportedConstraints, 7777.0},
      {"OrvoDiscrepancy_NotMoved", OrvoDiscrepancy_NotMoved, 6666.0},
      {"OrvodoubleMax", OrvodoubleMax, 1.7976931348623157e308},
  };
  // All rows share one assertion, so streaming c.name is what tells a failure which constant it
  // was.
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
  // The threshold is 1 plus 5e-11, which is far above double precision near 1, so it must stay
  // distinct from exactly 1.0.
  EXPECT_NE(OrvoGausPivThreshold, 1.0);
  // The decimal literal in the table rounds to the largest finite double, so both checks must
  // agree.
  EXPECT_EQ(OrvodoubleMax, std::numeric_limits<double>::max());
}

// EXPECT_EQ against std::sqrt requires these values to be computed with sqrt when the library
// loads, not written as rounded literals. The EXPECT_NEAR lines pin the numbers: sqrt(1e-12) is
// 1e-6 and sqrt(1.01) is about 1.004987562112089.
TEST(OrvoConstants, LoadTimeSquareRootsAreComputed) {
  EXPECT_EQ(OrvoSqrtGoalAccuracy, std::sqrt(OrvoGoalAccuracy));
  EXPECT_NEAR(OrvoSqrtGoalAccuracy, 1e-6, 1e-20);
  EXPECT_EQ(OrvoInternal::SqrtOnePointZeroOne, std::sqrt(1.01));
  EXPECT_NEAR(OrvoInternal::SqrtOnePointZeroOne, 1.004987562112089, 1e-15);
}

// OrvoValidativeAccuracy is a writable global shared by every test in the process. EXPECT (not
// ASSERT) is used so the reset to the 1e-4 default still runs after a failure.
TEST(OrvoConstants, ValidativeAccuracyIsWritable) {
  EXPECT_EQ(OrvoValidativeAccuracy, 1e-4);
  OrvoValidativeAccuracy = 1e-3;
  EXPECT_EQ(OrvoValidativeAccuracy, 1e-3);
  OrvoValidativeAccuracy = 1e-4;
}

// The static_asserts fix the declared types at compile time. The "long" limits are 32-bit
// std::int32_t whatever the platform's long is, and the 64-bit ones are long long.
TEST(OrvoConstants, IntegerLimitsHaveTheirWidthsAndValues) {
  static_assert(std::is_same_v<decltype(OrvocharMax), const signed char>);
  static_assert(std::is_same_v<decltype(OrvoucharMax), const unsigned char>);
  static_assert(std::is_same_v<decltype(OrvoshortMax), const std::int16_t>);
  static_assert(std::is_same_v<decltype(OrvoushortMax), const std::uint16_t>);
  static_assert(std::is_same_v<decltype(OrvointMax), const int>);
  static_assert(std::is_same_v<decltype(OrvouintMax), const unsigned int>);
  static_assert(std::is_same_v<decltype(OrvolongMax), const std::int32_t>);
  static_assert(std::is_same_v<decltype(OrvoulongMax), const std::uint32_t>);
  static_assert(std::is_same_v<decltype(Orvoint32Min), const std::int32_t>);
  static_assert(std::is_same_v<decltype(Orvouint32Max), const std::uint32_t>);
  static_assert(std::is_same_v<decltype(Orvoint64Max), const long long>);
  static_assert(std::is_same_v<decltype(Orvouint64Max), const unsigned long long>);

  // The values are widened to long long so every limit up to 32 bits unsigned fits in one row
  // type. Orvouint64Max does not fit, so it is checked on its own.
  struct Case {
    const char* name;
    long long value;
    long long expected;
  };
  // The 64-bit minimum is written as -9223372036854775807LL - 1 because 9223372036854775808 does
  // not fit in a long long literal.
  const Case cases[] = {
      {"OrvocharMax", OrvocharMax, 127},
      {"OrvocharMin", OrvocharMin, -128},
      {"OrvoucharMax", OrvoucharMax, 255},
      {"OrvoshortMax", OrvoshortMax, 32767},
      {"OrvoshortMin", OrvoshortMin, -32768},
      {"OrvoushortMax", OrvoushortMax, 65535},
      {"OrvointMax", OrvointMax, 2147483647},
      {"OrvointMin", OrvointMin, -2147483648LL},
      {"OrvouintMax", OrvouintMax, 4294967295LL},
      {"OrvolongMax", OrvolongMax, 2147483647},
      {"OrvolongMin", OrvolongMin, -2147483648LL},
      {"OrvoulongMax", OrvoulongMax, 4294967295LL},
      {"Orvoint32Max", Orvoint32Max, 2147483647},
      {"Orvoint32Min", Orvoint32Min, -2147483648LL},
      {"Orvouint32Max", Orvouint32Max, 4294967295LL},
      {"Orvoint64Max", Orvoint64Max, 9223372036854775807LL},
      {"Orvoint64Min", Orvoint64Min, -9223372036854775807LL - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
  EXPECT_EQ(Orvouint64Max, 18446744073709551615ULL);
}

// EXPECT_STREQ compares the characters, not the pointers, so the tokens may live anywhere.
TEST(OrvoConstants, RecordFileTokens) {
  struct Case {
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {chReplayExt, ".ORVReplay"},
      {chScriptExt, ".ORVScript"},
      {chOutputSeparator, "=======Output======="},
      {chReferenceSeparator, "=====Reference======"},
      {chLineComment, "#"},
      {chRigidSetPrefix, "rs"},
      {chSketchPrefix, "sk"},
      {chAxisPrefix, "ax"},
      {chOpeningBrace, "["},
      {chClosingBrace, "]"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.value, c.expected);
  // Both separator lines are exactly 20 characters wide.
  EXPECT_EQ(std::string(chOutputSeparator).size(), 20u);
  EXPECT_EQ(std::string(chReferenceSeparator).size(), 20u);
}

// The version text is compared in full.
TEST(OrvoSystem, VersionTag) {
  EXPECT_STREQ(GetORVVersion(), "ORV_16W16");
}

// --- Clock -----------------------------------------------------------------------------------

TEST(OrvoClock, CountsTicksOfTenMicroseconds) {
  // OrvoClock returns a signed 32-bit tick count. At 100000 ticks a second, one tick is 10
  // microseconds.
  static_assert(std::is_same_v<decltype(OrvoClock()), std::int32_t>);
  EXPECT_EQ(OrvoClockPerSec(), 100000);

  // Bracket two clock readings with the steady clock: the ticks between them lie within the
  // bracket, whatever the machine's load.
  using Steady = std::chrono::steady_clock;
  using Ticks = std::chrono::duration<long long, std::ratio<1, 100000>>;
  // The order matters: outerStart comes before the first reading and innerStart after it, and the
  // same holds mirrored at the end. The true tick span therefore lies between the inner and outer
  // steady-clock intervals.
  Steady::time_point outerStart = Steady::now();
  std::int32_t first = OrvoClock();
  Steady::time_point innerStart = Steady::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Steady::time_point innerEnd = Steady::now();
  std::int32_t second = OrvoClock();
  Steady::time_point outerEnd = Steady::now();

  // Differences of two readings stay right across the 32-bit wrap.
  long long elapsed = static_cast<std::uint32_t>(second) - static_cast<std::uint32_t>(first);
  // duration_cast truncates, so the inner and outer counts can each be a tick short. For example,
  // 20.0049 ms becomes 2000 ticks, which is why there is a one-tick slack on each bound.
  long long inner = std::chrono::duration_cast<Ticks>(innerEnd - innerStart).count();
  long long outer = std::chrono::duration_cast<Ticks>(outerEnd - outerStart).count();
  EXPECT_GE(elapsed, inner - 1);
  EXPECT_LE(elapsed, outer + 1);
  // 20 ms at 10 microseconds a tick is 2000 ticks.
  EXPECT_GE(elapsed, 2000);  // at least the 20 ms slept
}

// --- File names ------------------------------------------------------------------------------

struct NameCase {
  const char* path;
  const char* expected;
};

// The function pointer must take an OrvoString const&, and each const char* path converts at the
// call. The message names the function and the input that failed.
void ExpectEach(OrvoString (*function)(OrvoString const&), const char* name,
                std::initializer_list<NameCase> cases) {
  for (const NameCase& c : cases)
    EXPECT_STREQ(function(c.path).str(), c.expected) << name << "(\"" << c.path << "\")";
}

// The extension is the text from the last dot after the last separator of either kind. When there
// is no such dot, ext is appended. ext replaces the extension verbatim with no dot added, so
// "file." with "x" gives "filex", and an empty ext removes the extension. A leading dot also
// counts as an extension, so ".txt" becomes ".x".
TEST(OrvoFileNames, ChangeFileExt) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  };
  const Case cases[] = {
      {"a/b.txt", ".dat", "a/b.dat"},
      {"a\\b.txt", ".dat", "a\\b.dat"},
      {"dir.d/file", ".x", "dir.d/file.x"},
      {"dir.d\\file", ".x", "dir.d\\file.x"},
      {".txt", ".x", ".x"},
      {"", ".x", ".x"},
      {"model", ".ORVReplay", "model.ORVReplay"},
      {"a.b.c", "", "a.b"},
      {"file.", "x", "filex"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(OrvoChangeFileExt(c.path, c.ext).str(), c.expected) << c.path << " " << c.ext;
}

// The result includes the dot. A dot that sits before a separator is ignored, and a name that
// starts with a dot is all extension.
TEST(OrvoFileNames, GetFileExt) {
  ExpectEach(OrvoGetFileExt, "OrvoGetFileExt",
             {{"file.", "."},
              {"a.b/c", ""},
              {"a.b\\c", ""},
              {".profile", ".profile"},
              {"dir/model.ORVReplay", ".ORVReplay"},
              {"a.b.c", ".c"},
              {"noext", ""},
              {"", ""}});
}

// The boundary cases pin where the cut happens: a dot at index 0 or 2 is cut, one at index 1 is
// kept.
TEST(OrvoFileNames, RemoveExt) {
  ExpectEach(OrvoRemoveExt, "OrvoRemoveExt",
             {{"model.ORVReplay", "model"},
              {"a.txt", "a.txt"},  // a dot at index 1 is kept
              {".txt", ""},
              {"dir.old/file", "dir"},  // separators are not looked at
              {"ab.txt", "ab"},
              {"noext", "noext"},
              {"", ""}});
}

// Either separator is recognised, and the rightmost one ends the directory part, which keeps its
// trailing separator.
TEST(OrvoFileNames, DirectoryAndFileParts) {
  const NameCase dirCases[] = {
      {"a/b\\c.txt", "a/b\\"},  // the later separator wins
      {"a\\b/c.txt", "a\\b/"}, {"c.txt", ""}, {"dir/", "dir/"}, {"/", "/"}, {"", ""},
  };
  // The two directory functions must agree on every case.
  for (const NameCase& c : dirCases) {
    EXPECT_STREQ(OrvoExtractDirName(c.path).str(), c.expected) << c.path;
    EXPECT_STREQ(OrvoExtractFileFolder(c.path).str(), c.expected) << c.path;
  }
  // The file name is whatever follows the last separator, so it is empty when the path ends in
  // one.
  ExpectEach(OrvoExtractFileName, "OrvoExtractFileName",
             {{"a/b\\c.txt", "c.txt"},
              {"a\\b/c.txt", "c.txt"},
              {"dir/", ""},
              {"dir\\", ""},
              {"c.txt", "c.txt"},
              {"", ""}});
}

// The cases show text after "InputData/Sketch/" (with backslashes, or with a doubled slash) kept
// as "Case12/model.ORVReplay". After "InputData/" alone, only the name is kept. Any other path is
// returned whole with '/' separators.
TEST(OrvoFileNames, ExtractFullFileName) {
  ExpectEach(OrvoExtractFullFileName, "OrvoExtractFullFileName",
             {{"D:/tests/InputData/Sketch/Case12/model.ORVReplay", "Case12/model.ORVReplay"},
              {"D:\\tests\\InputData\\Sketch\\Case12\\model.ORVReplay", "Case12/model.ORVReplay"},
              {"D:/tests/InputData/Sketch//Case12/model.ORVReplay", "Case12/model.ORVReplay"},
              {"D:/tests/InputData/model.ORVReplay", "model.ORVReplay"},
              {"D:/tests/InputData/", ""},
              {"D:/tests/InputData", ""},
              {"D:\\tests\\other\\model.ORVReplay", "D:/tests/other/model.ORVReplay"},
              {"", ""}});
}

// A separator is always inserted between a non-empty directory and the file, even after a trailing
// one or before an empty file name.
TEST(OrvoFileNames, MakePathJoinsWithThePlatformSeparator) {
  struct Case {
    const char* directory;
    const char* file;
    const char* expected;
  };
  // '%' in the expected text is the platform's separator: a backslash on Windows, '/' elsewhere.
  const Case cases[] = {
      {"", "f.txt", "f.txt"},
      {"dir", "f.txt", "dir%f.txt"},
      {"dir/", "f.txt", "dir/%f.txt"},  // no check for a separator already there
      {"dir\\", "f.txt", "dir\\%f.txt"},
      {"dir", "", "dir%"},
  };
  for (const Case& c : cases) {
    std::string expected = c.expected;
    // Replacing '%' with the platform separator lets one table serve every platform.
    for (char& ch : expected)
      if (ch == '%') ch = OrvoInternal::kPlatformPathSeparator;
    EXPECT_EQ(OrvoMakePath(c.directory, c.file).str(), expected) << c.directory;
  }
}

// --- File copy -------------------------------------------------------------------------------

class OrvoCopyFileTest : public ::testing::Test {
 protected:
  // The random seed and the test name make the directory unique per run and per test. remove_all
  // first clears anything left by an earlier run that did not reach TearDown.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("OrvoCopyFile_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  OrvoString Path(const char* name) const { return (dir_ / name).string().c_str(); }
  // Binary mode avoids newline translation. The temporary ofstream closes at the end of the
  // statement, so the bytes are flushed before any later copy or read.
  static void Write(const OrvoString& path, const std::string& text) {
    std::ofstream(path.str(), std::ios::binary) << text;
  }
  // The file is read whole in binary mode through rdbuf, so embedded zero bytes survive.
  static std::string Read(const OrvoString& path) {
    std::ifstream in(path.str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
};

TEST_F(OrvoCopyFileTest, CopiesAndReplacesTheTarget) {
  // The explicit length 20 keeps the embedded '\0' and the "binary" after it: 7 + 6 + 1 + 6
  // characters. The longer old target shows the copy truncates instead of overwriting in place.
  std::string content("line 1\nline 2\0binary", 20);
  Write(Path("source.txt"), content);
  Write(Path("target.txt"), "an older and longer text that must disappear");
  OrvoCopyFile(Path("source.txt"), Path("target.txt"));
  EXPECT_EQ(Read(Path("target.txt")), content);
  // A target that does not exist yet is created.
  OrvoCopyFile(Path("source.txt"), Path("new.txt"));
  EXPECT_EQ(Read(Path("new.txt")), content);
}

// Each failing copy must return without throwing or creating a target: a missing source, a missing
// target directory, and empty names.
TEST_F(OrvoCopyFileTest, FailureIsSilent) {
  OrvoCopyFile(Path("missing.txt"), Path("target.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "target.txt"));
  Write(Path("source.txt"), "x");
  OrvoCopyFile(Path("source.txt"), Path("no/such/dir/target.txt"));
  OrvoCopyFile("", "");
}

}  // namespace
