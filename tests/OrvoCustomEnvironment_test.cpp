// The custom environment: in-process pairs behind the process environment, and their listings.
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "OrvoCustomEnvironment.h"
#include "OrvoStream.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"

namespace {

// Keys that only this test uses, so that no real variable of the machine interferes.
constexpr char kKeyA[] = "OrvoCETestA";
constexpr char kKeyB[] = "OrvoCETestB";
constexpr char kKeyC[] = "OrvoCETestC";
// The only key that the tests also set in the process environment, used to check how the two
// sources interact.
constexpr char kProcessKey[] = "OrvoCETestProcess";

class CustomEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process variables are cleared too, because they take precedence over the pairs.
    for (const char* key : {kKeyA, kKeyB, kKeyC, kProcessKey}) ::unsetenv(key);
    OrvoFlushEnv();
  }
  void TearDown() override {
    ::unsetenv(kProcessKey);
    OrvoFlushEnv();
  }

  // Captures the readable listing that OrvoPrintEnv writes.
  static std::string Trace() {
    std::ostringstream os;
    OrvoStream stream(&os);
    OrvoPrintEnv(stream);
    return os.str();
  }
  // Captures the section listing that OrvoPrintEnvSection writes.
  static std::string Section() {
    std::ostringstream os;
    OrvoStream stream(&os);
    OrvoPrintEnvSection(stream);
    return os.str();
  }
};

TEST_F(CustomEnvironment, AbsentKeyReadsAsEmptyAndZero) {
  // An absent key reads as an empty string, and both number readers return 0 for it.
  EXPECT_TRUE(OrvoGetEnv(kKeyA).isEmpty());
  EXPECT_EQ(OrvoGetEnvI(kKeyA), 0);
  EXPECT_EQ(OrvoGetEnvF(kKeyA), 0.0);
  EXPECT_TRUE(OrvoGetEnv("").isEmpty());
}

TEST_F(CustomEnvironment, RegisteredPairIsReadBack) {
  OrvoSetEnv(kKeyA, "TRUE");
  EXPECT_EQ(OrvoGetEnv(kKeyA), "TRUE");
  EXPECT_TRUE(OrvoGetEnv(kKeyB).isEmpty());
}

TEST_F(CustomEnvironment, EmptyKeyOrValueIsIgnored) {
  OrvoSetEnv("", "x");
  OrvoSetEnv(kKeyA, "");
  // Neither call registers a pair, so the listing stays empty.
  EXPECT_EQ(Trace(), "");
  // An empty value does not remove an existing pair either.
  OrvoSetEnv(kKeyA, "1");
  OrvoSetEnv(kKeyA, "");
  EXPECT_EQ(OrvoGetEnv(kKeyA), "1");
}

TEST_F(CustomEnvironment, SettingTwiceReplacesTheValueInPlace) {
  OrvoSetEnv(kKeyA, "1");
  OrvoSetEnv(kKeyB, "2");
  OrvoSetEnv(kKeyA, "3");
  EXPECT_EQ(OrvoGetEnv(kKeyA), "3");
  // Replacing a value keeps A in its old place, so B, registered later, is still listed first.
  EXPECT_EQ(Section(), "#!ENVIRONMENT\n\nOrvoCETestB=2;\nOrvoCETestA=3;\n\n");
}

TEST_F(CustomEnvironment, ProcessEnvironmentAlwaysWins) {
  ::setenv(kProcessKey, "process", 1);
  OrvoSetEnv(kProcessKey, "custom");
  // The process value is read instead of the pair.
  EXPECT_EQ(OrvoGetEnv(kProcessKey), "process");
  EXPECT_EQ(Trace(), "") << "a pair that could never be read back is not registered";
}

TEST_F(CustomEnvironment, EmptyProcessVariableHidesAnEntry) {
  OrvoSetEnv(kProcessKey, "custom");  // registered while the process has no such variable
  ::setenv(kProcessKey, "", 1);
  // The pair was registered first, and an empty process variable set afterwards still hides it.
  EXPECT_TRUE(OrvoGetEnv(kProcessKey).isEmpty());
  EXPECT_EQ(OrvoGetEnvI(kProcessKey), 0);
  // And while it is set, even to "", no pair is registered for it.
  OrvoFlushEnv();
  OrvoSetEnv(kProcessKey, "custom");
  EXPECT_EQ(Trace(), "");
}

TEST_F(CustomEnvironment, UnsetRemovesWhereverTheEntryStands) {
  struct Case {
    const char* remove;
    const char* expectedSection;
  };
  // Registered A, B, C: listed newest first, C B A.
  const Case cases[] = {
      {kKeyC, "#!ENVIRONMENT\n\nOrvoCETestB=b;\nOrvoCETestA=a;\n\n"},  // newest
      {kKeyB, "#!ENVIRONMENT\n\nOrvoCETestC=c;\nOrvoCETestA=a;\n\n"},  // middle
      {kKeyA, "#!ENVIRONMENT\n\nOrvoCETestC=c;\nOrvoCETestB=b;\n\n"},  // oldest
      {"OrvoCETestUnknown", "#!ENVIRONMENT\n\nOrvoCETestC=c;\nOrvoCETestB=b;\nOrvoCETestA=a;\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    // Each case starts from the same three pairs, so only the position of the removed one differs.
    OrvoFlushEnv();
    OrvoSetEnv(kKeyA, "a");
    OrvoSetEnv(kKeyB, "b");
    OrvoSetEnv(kKeyC, "c");
    OrvoUnsetEnv(c.remove);
    EXPECT_EQ(Section(), c.expectedSection);
    // An unknown key leaves the list whole and still reads as empty.
    EXPECT_TRUE(OrvoGetEnv(c.remove).isEmpty());
  }
}

TEST_F(CustomEnvironment, UnsetOfTheOnlyEntryEmptiesTheList) {
  OrvoSetEnv(kKeyA, "a");
  OrvoUnsetEnv(kKeyA);
  EXPECT_TRUE(OrvoGetEnv(kKeyA).isEmpty());
  EXPECT_EQ(Trace(), "");
  // After the last entry is removed, a new pair can be registered and read back.
  OrvoSetEnv(kKeyB, "b");  // the list is usable again
  EXPECT_EQ(OrvoGetEnv(kKeyB), "b");
}

TEST_F(CustomEnvironment, FlushRemovesEverything) {
  OrvoSetEnv(kKeyA, "a");
  OrvoSetEnv(kKeyB, "b");
  OrvoFlushEnv();
  EXPECT_TRUE(OrvoGetEnv(kKeyA).isEmpty());
  EXPECT_TRUE(OrvoGetEnv(kKeyB).isEmpty());
  // With no pairs, not even the section header is written.
  EXPECT_EQ(Section(), "");
}

TEST_F(CustomEnvironment, NumbersFollowTheRuntimeConversions) {
  struct Case {
    const char* text;
    int asInt;
    double asDouble;
  };
  const Case cases[] = {
      {"12abc", 12, 12.0},
      {"abc", 0, 0.0},
      {"  -7", -7, -7.0},
      {"+5", 5, 5.0},
      {"1e-3", 1, 0.001},
      {"2.75", 2, 2.75},
      {"0x10", 0, 16.0},                        // strtod reads hexadecimal, atoi stops at the x
      {"99999999999", INT_MAX, 99999999999.0},  // saturates instead of being undefined
      {"-99999999999", INT_MIN, -99999999999.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OrvoSetEnv(kKeyA, c.text);
    EXPECT_EQ(OrvoGetEnvI(kKeyA), c.asInt);
    EXPECT_DOUBLE_EQ(OrvoGetEnvF(kKeyA), c.asDouble);
    // TextToInt gives the same integers as OrvoGetEnvI, including the saturation to INT_MAX and
    // INT_MIN.
    EXPECT_EQ(OrvoInternal::TextToInt(c.text), c.asInt);
  }
}

TEST_F(CustomEnvironment, TraceListingFormat) {
  OrvoSetEnv("OrvoLevel", "3");
  OrvoSetEnv("OrvoUseGS", "TRUE");
  // The readable listing has a header, then one " key = value" line per pair with the newest
  // first, then a blank line.
  EXPECT_EQ(Trace(), "Used custom environment:\n OrvoUseGS = TRUE\n OrvoLevel = 3\n\n");
}

TEST_F(CustomEnvironment, SectionListingFormat) {
  OrvoSetEnv("OrvoLevel", "3");
  OrvoSetEnv("OrvoUseGS", "TRUE");
  // The section listing has the "#!ENVIRONMENT" header and a blank line, then "key=value;" per
  // pair with the newest first, then a closing blank line.
  EXPECT_EQ(Section(), "#!ENVIRONMENT\n\nOrvoUseGS=TRUE;\nOrvoLevel=3;\n\n");
}

TEST_F(CustomEnvironment, EmptyListWritesNothingAtAll) {
  EXPECT_EQ(Trace(), "");
  EXPECT_EQ(Section(), "");
}

TEST_F(CustomEnvironment, KeysCompareByteForByte) {
  OrvoSetEnv(kKeyA, "upper");
  // Differences in letter case or a trailing space both miss the pair.
  EXPECT_TRUE(OrvoGetEnv("orvocetesta").isEmpty());
  EXPECT_TRUE(OrvoGetEnv("OrvoCETestA ").isEmpty());
}

}  // namespace
