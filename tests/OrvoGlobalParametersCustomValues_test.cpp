// The option table: every key with its default, reading rule and accessor, the configuration
// levels, developer mode and the option setters.
//
// The expected table below is written out independently of the library's own table, so a
// wrong key, default, bound or keyword on either side shows up as a failure.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"
#include "Platform/OrvoPlatform.h"
#include "support/TestEnvironment.h"

namespace {

using G = OrvoGlobalParameters;
using Getter = long long (*)(G&);
using TextGetter = OrvoString (*)(G&);

// GET wraps an accessor in a captureless lambda, which converts to the plain Getter pointer. The
// result is widened to long long, so unsigned char flags, enums and ints all compare against one
// expected number.
#define GET(accessor) [](G& g) -> long long { return g.accessor(); }
// The lambda returns an OrvoString by value, so an accessor that returns const OrvoString& still
// fits the TextGetter pointer type.
#define GET_TEXT(accessor) [](G& g) -> OrvoString { return g.accessor(); }

// These are the reading rules the tests check. Flag stores only an exact "TRUE" or "FALSE" and
// ignores any other text. TrueOnly stores every text, as 1 for an exact "TRUE" and 0 otherwise.
// Int parses a leading number the way atoi does. Range parses the same way but ignores values
// outside 0..maximum. Keyword stores the position of an exact, case-sensitive word and ignores
// anything else.
enum class Rule { Flag, TrueOnly, Int, Range, Keyword };

// One expected numeric option: its key, its reading rule, its default as seen through the
// accessor, and the accessor itself.
struct NumericRow {
  const char* key;
  Rule rule;
  long long def;
  Getter get;
  // Only Range uses this field; it is the largest value that is kept. The other helpers leave it
  // 0.
  long long maximum;               // Range
  // For example, OrvoADMode lists {"HARD", "SOFT"}, so "SOFT" reads as 1, which is also that key's
  // default.
  std::vector<const char*> words;  // Keyword: the value of a word is its position
};

// Each helper fills one rule's row and leaves the fields that rule does not use zero or empty.
NumericRow Flag(const char* key, long long def, Getter get) {
  return {key, Rule::Flag, def, get, 0, {}};
}
NumericRow TrueOnly(const char* key, long long def, Getter get) {
  return {key, Rule::TrueOnly, def, get, 0, {}};
}
NumericRow Int(const char* key, long long def, Getter get) {
  return {key, Rule::Int, def, get, 0, {}};
}
// The bound comes before the default here, unlike in NumericRow, so the table reads key, bound,
// default, accessor.
NumericRow Range(const char* key, long long maximum, long long def, Getter get) {
  return {key, Rule::Range, def, get, maximum, {}};
}
NumericRow Keyword(const char* key, std::vector<const char*> words, long long def, Getter get) {
  return {key, Rule::Keyword, def, get, 0, words};
}

// The table is built once on first call as a function-local static and shared by every test. Its
// order is never compared with the library's; only its set of keys is.
const std::vector<NumericRow>& NumericRows() {
  static const std::vector<NumericRow> rows = {
      Flag("OrvoUseGS", 1, GET(IsUseGS)),
      Flag("OrvoUseGD", 1, GET(IsUseGD)),
      Flag("OrvoUseIMOnly", 0, GET(IsUseIMOnly)),
      Flag("OrvoUseRROnly", 0, GET(IsUseRROnly)),
      Range("OrvoGDMethods", 127, 30, GET(GetGDMethods)),
      Flag("OrvoUseNonHR", 1, GET(IsUseNonHR)),
      Flag("OrvoUseHRFormalDOF", 1, GET(IsUseHRFormalDOF)),
      Flag("OrvoUseNonHRTwoRS", 1, GET(IsUseNonHRTwoRS)),
      Keyword("OrvoHRTwoRSMode", {"SATISFIED", "SOLVE", "SOLVE3D"}, 2, GET(GetHRTwoRSMode)),
      Flag("OrvoUseNonHRThreeRS", 0, GET(IsUseNonHRThreeRS)),
      Keyword("OrvoHRThreeRSMode", {"SATISFIED", "SOLVE"}, 1, GET(GetHRThreeRSMode)),
      Flag("OrvoUseNonHGD", 1, GET(IsUseNonHGD)),
      Flag("OrvoUseFixationPreprocess", 1, GET(IsUseFixationPreprocess)),
      Flag("OrvoUseTO", 1, GET(IsUseTO)),
      Flag("OrvoKeepPtPtLnDiChirality", 1, GET(IsKeepPtPtLnDiChirality)),
      Flag("OrvoUseCMDOFRR", 0, GET(IsUseCMDOFRR)),
      Keyword("OrvoDecompIMMode", {"ADIMRS", "ADIM3Specs"}, 1, GET(GetDecompIMMode)),
      Flag("OrvoUseAD", 1, GET(IsUseAD)),
      Keyword("OrvoADMode", {"HARD", "SOFT"}, 1, GET(GetADMode)),
      Range("OrvoADOMode", 31, 20, GET(GetADOMode)),
      Flag("OrvoUseER", 1, GET(IsUseER)),
      Range("OrvoMUCMode", 255, 206, GET(GetMUCMode)),
      Range("OrvoRRMode", 524287, 1, GET(GetRRMode)),
      Range("OrvoIMMode", 3, 0, GET(GetIMMode)),
      Flag("OrvoUseRRTransformationsForSpline", 1, GET(IsUseRRTransformationsForSpline)),
      Flag("OrvoUseSplineDifferentiation", 1, GET(IsUseSplineDifferentiation)),
      Range("OrvoDiagOptions", 31, 15, GET(GetDiagOptions)),
      Keyword("OrvoDOFSpaceMethod", {"SVD", "GAUSS", "REF"}, 2, GET(GetDOFSpaceMethod)),
      Range("OrvoESLinearMethod", 7, 2, GET(GetESLinearMethod)),
      Flag("OrvoESUseGradient", 1, GET(IsESUseGradient)),
      Flag("OrvoESUseLevenbergMarquardt", 1, GET(IsESUseLevenbergMarquardt)),
      Keyword("OrvoREFOrder", {"ROWS", "COLUMNS", "SPARSELU"}, 0, GET(GetREFOrder)),
      Flag("OrvoREFScaleAware", 0, GET(IsREFScaleAware)),
      Keyword("OrvoTraceEventsDetail", {"RUNS", "PHASES"}, 0, GET(GetTraceEventsDetail)),
      Keyword("OrvoPureNewtonMethod", {"SVD", "REF"}, 1, GET(GetPureNewtonMethod)),
      Flag("OrvoUseNewtonDomainCorrection", 1, GET(IsUseNewtonDomainCorrection)),
      Keyword("OrvoRelaxationMode", {"NONE", "QUAD", "ALL"}, 1, GET(GetRelaxationMode)),
      Range("OrvoParallelMode", 7, 0, GET(GetParallelMode)),
      Flag("OrvoExactElliptic", 1, GET(IsExactElliptic)),
      Flag("OrvoExactEllipticDeriv", 1, GET(IsExactEllipticDeriv)),
      Flag("OrvoUseDefaultEEGradient", 0, GET(IsUseDefaultEEGradient)),
      Flag("OrvoUseDSEnergyCorrection", 1, GET(IsUseDSEnergyCorrection)),
      Flag("OrvoUseSketchPlanes", 0, GET(IsUseSketchPlanes)),
      Flag("OrvoUseDisCurveSmoothing", 0, GET(IsUseDisCurveSmoothing)),
      Flag("OrvoUseMUCPriorities", 0, GET(IsUseMUCPriorities)),
      Flag("OrvoUseFullMUCVU", 0, GET(IsUseFullMUCVU)),
      Flag("OrvoUseIKVU", 0, GET(IsUseIKVU)),
      Flag("OrvoPrintSubtotal", 0, GET(IsPrintSubtotal)),
      Flag("OrvoUseGSForGlobalRedundancy", 0, GET(IsUseGSForGlobalRedundancy)),
      Flag("OrvoUseGDForGlobalRedundancy", 0, GET(IsUseGDForGlobalRedundancy)),
      Keyword("OrvoPriorityOrientations", {"NONE", "WEAK", "STRONG"}, 1,
              GET(GetPriorityOrientations)),
      Keyword("OrvoInterferenceMode", {"NONE", "NOMOVE", "STOP", "PUSH"}, 0,
              GET(GetInterferenceMode)),
      Int("OrvoReplayDigits", 0, GET(GetReplayDigits)),
      Flag("OrvoAssertDeprecatedAPI", 0, GET(IsAssertDeprecatedAPI)),
      Flag("OrvoReadableOptions", 1, GET(IsReadableOptions)),
      Flag("OrvoWriteOldOptionsMode", 0, GET(IsWriteOldOptionsMode)),
      Flag("OrvoUseOldST", 0, GET(IsUseOldST)),
      Flag("OrvoUseCoordinatesInSM", 1, GET(IsUseCoordinatesInSM)),
      Flag("OrvoUseUpdateForSMComputeState", 0, GET(IsUseUpdateForSMComputeState)),
      Flag("OrvoUseGDForAutoDim", 1, GET(IsUseGDForAutoDim)),
      Flag("OrvoAlignementOverwriting", 0, GET(IsAlignementOverwriting)),
      Int("OrvoScaleFactor", 1, GET(GetScaleFactor)),
      Flag("OrvoPrintVersion", 1, GET(IsPrintVersion)),
      Flag("OrvoNewORVReplayChiralitiesVersion", 1, GET(IsNewORVReplayChiralitiesVersion)),
      Flag("OrvoReadAllChiralities", 1, GET(IsReadAllChiralities)),
      Flag("OrvoForceWriteInputMode", 0, GET(IsForceWriteInputMode)),
      Keyword("OrvoSMScriptMode", {"NONE", "SINGLE", "FULL"}, 0, GET(GetSMScriptMode)),
      Keyword("OrvoCSScriptMode", {"NONE", "SINGLE", "FULL"}, 0, GET(GetCSScriptMode)),
      Flag("OrvoProfileAutoTrimForced", 0, GET(IsProfileAutoTrimForced)),
      Flag("OrvoELNAlgorithm", 0, GET(IsELNAlgorithm)),
      Flag("OrvoMUCOnWelldefinedObjects", 0, GET(IsMUCOnWelldefinedObjects)),
      Flag("OrvoJavascriptDebug", 0, GET(IsJavascriptDebug)),
      Flag("OrvoForceReStream", 0, GET(IsForceReStream)),
      Int("OrvoPrecision", 3, GET(GetPrecision)),
      Int("OrvoReplayMode", 0, GET(GetReplayMode)),
      Keyword("OrvoScriptMode", {"FULL", "SIMPLE", "NONE"}, 2, GET(GetScriptMode)),
      Keyword("OrvoValidateMode", {"COMPARE", "VALIDATE", "REGRESS", "SIMPLECOMPARE", "NONE"}, 0,
              GET(GetValidateMode)),
      TrueOnly("OrvoValidateMUC", 1, GET(IsValidateMUC)),
      TrueOnly("OrvoValidateDiagnostics", 0, GET(IsValidateDiagnostics)),
      TrueOnly("OrvoReferenceMode", 0, GET(GetReferenceMode)),
      TrueOnly("OrvoCheckMode", 0, GET(GetCheckMode)),
      TrueOnly("OrvoGenerateStatus", 0, GET(GetGenerateStatus)),
      TrueOnly("OrvoMeasureTime", 0, GET(IsMeasureTime)),
      Keyword("OrvoAssertMode", {"NONE", "TRACE", "ASSERT", "BREAK"}, 0, GET(GetAssertMode)),
      Int("OrvoTraceLevel", 0, GET(GetTraceLevel)),
      TrueOnly("OrvoReplayPlugMode", 0, GET(IsReplayPlugMode)),
      Int("OrvoThreadNumber", 0, GET(GetThreadNumber)),
  };
  return rows;
}

// One expected text option. The default is compared with the accessor's result right after
// Initialize.
struct TextRow {
  const char* key;
  const char* def;
  TextGetter get;
};

const std::vector<TextRow>& TextRows() {
  static const std::vector<TextRow> rows = {
      {"OrvoReplayPath", "", GET_TEXT(GetReplayPath)},
      // An empty prefix is derived on first use; without QTR_LOG_NAME it is "Orvo".
      {"OrvoReplayPrefix", "Orvo", GET_TEXT(GetReplayPrefix)},
      {"OrvoInputPath", "", GET_TEXT(GetInputPath)},
      {"OrvoReplayMethod", "", GET_TEXT(GetReplayMethod)},
      {"OrvoTraceEventsFile", "", GET_TEXT(GetTraceEventsFile)},
  };
  return rows;
}

// Keys without an accessor, and the configuration-level keys.
const char* const kOtherKeys[] = {"OrvoOutputFile", "OrvoRoundMode", "OrvoPrecMode"};
// These level keys are not among the 95 keys checked against the library's option table. They feed
// the configuration levels tested further down.
const char* const kLevelKeys[] = {"OrvoLevel", "OrvoHFLevel", "NexCX_MEMORY"};

// Initialize compares this key's value with the access code for the current local date. A match
// turns on developer mode.
constexpr char kDeveloperCodeKey[] = "OrvoUseSystemConstants";

// Read and stored even when absent or empty.
bool IsAlwaysRead(const std::string& key) {
  // On every InitializeEnv these two keys are stored even when they are absent or empty, in which
  // case they reset to 0. That agrees with both of their defaults being 0.
  return key == "OrvoReplayPlugMode" || key == "OrvoThreadNumber";
}

// The code depends on the date, so it can go stale if the date changes between computing and
// checking it; EnterDeveloperMode retries for that reason.
OrvoString TodaysCode() {
  return OrvoString(OrvoInternal::DeveloperAccessCode(OrvoInternal::PlatformLocalDate()));
}

// Every test starts from a cleared process environment, a flushed custom environment and developer
// mode. The object g is the process-wide parameters object, so its state carries from one test to
// the next unless it is re-initialized.
class OptionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearProcessEnvironment();
    OrvoFlushEnv();
    EnterDeveloperMode();
  }
  void TearDown() override {
    // Initialize after the flush puts the shared object back to its defaults for whatever runs
    // next.
    OrvoFlushEnv();
    g.Initialize();
  }

  // Initialize establishes developer mode from OrvoUseSystemConstants; a retry covers a date
  // that changed between computing the code and checking it.
  void EnterDeveloperMode() {
    // Each attempt sets today's code and re-initializes. It then probes developer mode through
    // SetTraceLevel, which takes effect only in that mode, and undoes the probe by setting the
    // level back to 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
      OrvoSetEnv(kDeveloperCodeKey, TodaysCode());
      g.Initialize();
      g.SetTraceLevel(1);
      if (g.GetTraceLevel() == 1) {
        g.SetTraceLevel(0);
        return;
      }
    }
    // FAIL returns only from this helper. The calling test keeps running but is already marked
    // failed.
    FAIL() << "developer mode was not reached";
  }
  void LeaveDeveloperMode() {
    // Developer mode is decided in Initialize only, so removing the code needs a fresh Initialize
    // to take effect.
    OrvoUnsetEnv(kDeveloperCodeKey);
    g.Initialize();
  }

  // Options from their defaults, with key set to text (absent when text is null).
  void ReadWith(const char* key, const char* text) {
    // Options start from their defaults, then only this key is read. The key is unset afterwards
    // so it cannot leak into the next reading.
    g.Initialize();
    if (text) OrvoSetEnv(key, text);
    g.InitializeEnv();
    OrvoUnsetEnv(key);
  }
  // Reads text on top of what marker gave.
  void ReadOver(const char* key, const char* marker, const char* text) {
    // The marker is a value that differs from the default and is stored by the first read. A
    // second read that leaves the marker in place shows the text was ignored, not stored as the
    // default.
    g.Initialize();
    OrvoSetEnv(key, marker);
    g.InitializeEnv();
    OrvoSetEnv(key, text);
    g.InitializeEnv();
    OrvoUnsetEnv(key);
  }

  // This is a reference to the shared object, which cannot be copied, as AccessorTypes asserts.
  G& g = GetGlobalParameters();
};

// Everything here is checked at compile time; the test body only records success. It pins the
// accessor return types, the 4-byte size of two option enums, and that the parameters object
// cannot be copied.
TEST_F(OptionTable, AccessorTypes) {
  static_assert(std::is_same_v<decltype(g.IsUseGS()), unsigned char>);
  static_assert(std::is_same_v<decltype(g.GetCheckMode()), unsigned char>);
  static_assert(std::is_same_v<decltype(g.GetGenerateStatus()), unsigned char>);
  static_assert(std::is_same_v<decltype(g.GetReferenceMode()), unsigned char>);
  static_assert(std::is_same_v<decltype(g.GetREFOrder()), OrvoREFOrder>);
  static_assert(std::is_same_v<decltype(g.GetAssertMode()), OrvoAssertMode>);
  static_assert(std::is_same_v<decltype(g.GetGDMethods()), OrvoGDMethods>);
  static_assert(std::is_same_v<decltype(g.GetParallelMode()), OrvoParallelMode>);
  static_assert(std::is_same_v<decltype(g.GetReplayMethod()), const OrvoString&>);
  static_assert(std::is_same_v<decltype(g.GetReplayPrefix()), const OrvoString&>);
  static_assert(std::is_same_v<decltype(g.GetORVFullOpenConfigurationLevel()), std::uint32_t>);
  static_assert(std::is_same_v<decltype(g.GetORVOpenConfigurationLevel()), unsigned short>);
  static_assert(sizeof(OrvoAssertMode) == 4 && sizeof(OrvoRRMode) == 4);
  static_assert(!std::is_copy_constructible_v<OrvoGlobalParameters>);
  SUCCEED();
}

TEST_F(OptionTable, TheLibraryReadsExactlyTheseKeys) {
  std::set<std::string> expected;
  for (const NumericRow& row : NumericRows()) expected.insert(row.key);
  for (const TextRow& row : TextRows()) expected.insert(row.key);
  for (const char* key : kOtherKeys) expected.insert(key);
  // The count covers the numeric, text and other keys together. A key written twice in the
  // expected table would shrink the set and fail this check.
  EXPECT_EQ(expected.size(), 95u);

  std::vector<std::string> actual;
  // The library's own table, kept in its own order.
  for (const OrvoInternal::OptionRow& row : OrvoInternal::OptionTable()) actual.push_back(row.key);
  EXPECT_EQ(std::set<std::string>(actual.begin(), actual.end()), expected);
  // Equal sets plus equal sizes means no key appears twice in the library's table.
  EXPECT_EQ(actual.size(), expected.size()) << "a key is listed twice";
  // The first and last entries pin both ends of the library's order.
  EXPECT_EQ(actual.front(), "OrvoUseGS");
  EXPECT_EQ(actual.back(), "OrvoTraceEventsDetail");
}

TEST_F(OptionTable, EveryDefaultThroughItsAccessor) {
  // Defaults are checked once right after Initialize and once after reading an empty environment.
  // The second pass shows that reading with nothing set leaves every default as it was.
  for (bool readEnvironment : {false, true}) {
    g.Initialize();
    if (readEnvironment) g.InitializeEnv();  // nothing set: nothing changes
    for (const NumericRow& row : NumericRows())
      EXPECT_EQ(row.get(g), row.def) << row.key << (readEnvironment ? " after reading" : "");
    for (const TextRow& row : TextRows()) EXPECT_EQ(row.get(g), row.def) << row.key;
  }
  // CustomValues has an Initialize of its own. These fields are outside the accessor table and are
  // checked directly.
  G::CustomValues values;
  values.Initialize();
  EXPECT_EQ(values.ReplaySuffix, ".ORVReplay");
  EXPECT_EQ(values.RoundMode, 0);
  EXPECT_EQ(values.PrecMode, 1);
  EXPECT_EQ(values.SavedTraceLevel, 0);
  EXPECT_TRUE(values.OutputFile.isEmpty());
}

TEST_F(OptionTable, EveryKeyFollowsItsReadingRule) {
  struct Case {
    std::string text;
    long long expected;
  };
  for (const NumericRow& row : NumericRows()) {
    SCOPED_TRACE(row.key);
    std::vector<Case> stored;   // read from the defaults
    std::vector<Case> ignored;  // read over a marker; expected is unused
    std::string marker;
    long long markerValue = 0;
    switch (row.rule) {
      case Rule::Flag:
        // Only exact upper-case words are stored. The marker is the opposite of the default:
        // OrvoUseGS defaults to 1, so the marker is "FALSE" (value 0), and "true" read over it
        // must leave 0.
        stored = {{"TRUE", 1}, {"FALSE", 0}};
        ignored = {{"true", 0}, {"1", 0}, {"False", 0}, {"TRUE ", 0}, {"YES", 0}};
        marker = row.def ? "FALSE" : "TRUE";
        markerValue = row.def ? 0 : 1;
        break;
      case Rule::TrueOnly:
        // Every text is stored, so nothing is ignored. A wrong case or a trailing space still
        // stores 0, which is how the "TRUE" marker gets replaced.
        stored = {{"TRUE", 1}, {"FALSE", 0}, {"true", 0}, {"1", 0}, {"TRUE ", 0}};
        marker = "TRUE";
        markerValue = 1;
        break;
      case Rule::Int:
        // This is atoi-style parsing: a sign is accepted, leading spaces are skipped, trailing
        // text is dropped, and text without digits gives 0.
        stored = {{"42", 42}, {"-5", -5}, {"7x", 7}, {"abc", 0}, {" 12", 12}};
        marker = "42";
        markerValue = 42;
        break;
      case Rule::Range: {
        const std::string max = std::to_string(row.maximum);
        // Non-numeric text gives 0 and trailing text is dropped, and both are stored. A value one
        // above the maximum, a negative value, and 2^32 (one past the 32-bit range) are ignored.
        stored = {{"0", 0}, {max, row.maximum}, {"abc", 0}, {"1x", 1}};
        ignored = {{std::to_string(row.maximum + 1), 0}, {"-1", 0}, {"4294967296", 0}};
        // The marker is the maximum unless the default already equals it, in which case the marker
        // is 0. OrvoGDMethods (maximum 127, default 30) gets the marker "127", and "128" read over
        // it must leave 127.
        markerValue = row.def == row.maximum ? 0 : row.maximum;
        marker = std::to_string(markerValue);
        break;
      }
      case Rule::Keyword:
        for (std::size_t i = 0; i < row.words.size(); ++i)
          stored.push_back({row.words[i], static_cast<long long>(i)});
        // An unknown word, the first word with a trailing space, and a digit are ignored, as is
        // the lower-case form of every word.
        ignored = {{"BOGUS", 0}, {std::string(row.words[0]) + " ", 0}, {"0", 0}};
        for (const char* word : row.words) {
          std::string lower = word;
          for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          ignored.push_back({lower, 0});
        }
        // The marker is word 1 when the default is 0, otherwise word 0. OrvoHRTwoRSMode defaults
        // to 2, so its marker is "SATISFIED" (value 0). Every keyword row lists at least two
        // words, so index 1 exists.
        markerValue = row.def == 0 ? 1 : 0;
        marker = row.words[static_cast<std::size_t>(markerValue)];
        break;
    }
    for (const Case& c : stored) {
      ReadWith(row.key, c.text.c_str());
      EXPECT_EQ(row.get(g), c.expected) << "text '" << c.text << "'";
    }
    for (const Case& c : ignored) {
      ReadOver(row.key, marker.c_str(), c.text.c_str());
      EXPECT_EQ(row.get(g), markerValue) << "text '" << c.text << "' over '" << marker << "'";
    }
    // An empty value leaves the field alone, except for the keys that are always read.
    ReadWith(row.key, marker.c_str());
    ::setenv(row.key, "", 1);
    g.InitializeEnv();
    ::unsetenv(row.key);
    EXPECT_EQ(row.get(g), IsAlwaysRead(row.key) ? 0 : markerValue) << "empty over " << marker;
  }
}

// The two numbers that size what the library writes are bounded where they are read: a larger
// value is taken as the bound, anything up to it follows the int rule above.
TEST_F(OptionTable, NumbersThatSizeOutputTakeTheirBound) {
  struct Bounded {
    const char* key;
    long long bound;
    Getter get;
  };
  // Each row pairs a key with the bound applied when it is read.
  const Bounded rows[] = {{"OrvoPrecision", 308, GET(GetPrecision)},
                          {"OrvoReplayDigits", 255, GET(GetReplayDigits)}};
  for (const Bounded& row : rows) {
    SCOPED_TRACE(row.key);
    const std::string bound = std::to_string(row.bound);
    // Values at or below the bound are stored as given. Anything above it is stored as the bound,
    // including values too large for int or even for 64 bits.
    const std::pair<std::string, long long> cases[] = {
        {bound, row.bound},
        {std::to_string(row.bound - 1), row.bound - 1},
        {std::to_string(row.bound + 1), row.bound},
        {"10000000", row.bound},
        {"2147483647", row.bound},
        {"99999999999999999999", row.bound},
        {"-7", -7},  // below the range the int rule stands: the writers treat it as 0
        {"0", 0},
        {"abc", 0}};
    for (const auto& [text, expected] : cases) {
      ReadWith(row.key, text.c_str());
      EXPECT_EQ(row.get(g), expected) << "text '" << text << "'";
    }
  }
}

// Text is stored verbatim, spaces and backslashes included. OrvoReplayMethod keeps any text here
// only because the fixture runs in developer mode.
TEST_F(OptionTable, TextKeysAreStoredAsTheyStand) {
  for (const TextRow& row : TextRows()) {
    SCOPED_TRACE(row.key);
    for (const char* text : {"some/dir", " spaced ", "C:\\x\\y"}) {
      ReadWith(row.key, text);
      EXPECT_EQ(row.get(g), text);
    }
    ReadWith(row.key, "kept");
    ::setenv(row.key, "", 1);  // an empty value leaves the field alone
    g.InitializeEnv();
    ::unsetenv(row.key);
    EXPECT_EQ(row.get(g), "kept");
  }
}

// RoundMode and PrecMode are read into CustomValues fields, reached through member pointers. The
// cases share one object and are never reset between them, so an ignored word shows the previous
// case's value: "near" after "TRUNC" leaves 3, and "QUAD" after "DOUBLE" leaves 1.
TEST_F(OptionTable, OptionsWithoutAccessor) {
  ClearProcessEnvironment();
  G::CustomValues values;
  values.Initialize();
  struct Case {
    const char* key;
    const char* text;
    std::int32_t G::CustomValues::*field;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"OrvoRoundMode", "NEAR", &G::CustomValues::RoundMode, 0},
      {"OrvoRoundMode", "UP", &G::CustomValues::RoundMode, 1},
      {"OrvoRoundMode", "DOWN", &G::CustomValues::RoundMode, 2},
      {"OrvoRoundMode", "TRUNC", &G::CustomValues::RoundMode, 3},
      {"OrvoRoundMode", "near", &G::CustomValues::RoundMode, 3},  // unchanged
      {"OrvoPrecMode", "SINGLE", &G::CustomValues::PrecMode, 0},
      {"OrvoPrecMode", "HIGH", &G::CustomValues::PrecMode, 2},
      {"OrvoPrecMode", "DOUBLE", &G::CustomValues::PrecMode, 1},
      {"OrvoPrecMode", "QUAD", &G::CustomValues::PrecMode, 1},  // unchanged
  };
  for (const Case& c : cases) {
    OrvoSetEnv(c.key, c.text);
    values.InitializeEnv();
    EXPECT_EQ(values.*c.field, c.expected) << c.key << " " << c.text;
    OrvoUnsetEnv(c.key);
  }

  // The output file is stored only, and Initialize does not reset it.
  OrvoSetEnv("OrvoOutputFile", "out.txt");
  values.InitializeEnv();
  OrvoUnsetEnv("OrvoOutputFile");
  EXPECT_EQ(values.OutputFile, "out.txt");
  values.Initialize();
  EXPECT_EQ(values.OutputFile, "out.txt");
  // Initialize reset RoundMode from 3 back to 0 while OutputFile kept its text.
  EXPECT_EQ(values.RoundMode, 0);
}

TEST_F(OptionTable, ProcessVariableWinsOverCustomEnvironment) {
  // The same key holds 5 in the custom environment and 7 in the process environment, and the
  // reading returns 7.
  OrvoSetEnv("OrvoGDMethods", "5");
  ::setenv("OrvoGDMethods", "7", 1);
  g.Initialize();
  g.InitializeEnv();
  EXPECT_EQ(g.GetGDMethods(), 7);
  ::unsetenv("OrvoGDMethods");
}

// --- Configuration levels ---------------------------------------------------------------------

TEST_F(OptionTable, LevelRule) {
  // The reset keyword comes from the library rather than being written out here. Its value matters
  // only through exact matching: a trailing space or a different word does not reset.
  const std::string reset = OrvoInternal::LevelResetKeyword();
  struct Case {
    const char* level;
    const char* hfLevel;
    std::string resetWord;
    unsigned expectedLevel;
    unsigned expectedHF;
  };
  // With nothing set, the open level is 730 and the HF level is 0. A level is applied only when it
  // is strictly lower than 730, compared as unsigned. The HF level is kept to 16 bits: 70000
  // becomes 70000 & 0xFFFF, and -1 becomes 0xFFFF.
  const Case cases[] = {
      {nullptr, nullptr, "", 730, 0},
      {"800", nullptr, "", 730, 0},  // can only be lowered
      {"700", nullptr, "", 700, 0},
      {"700", "5", "", 700, 5},    // lowered level: the HF level is taken as it is
      {nullptr, "5", "", 730, 0},  // level kept: the HF level can only be lowered
      {"730", "5", "", 730, 0},    // equal is not lowered
      {"-1", "5", "", 730, 0},     // unsigned comparison
      {"abc", "3", "", 0, 3},      // atoi gives 0, which lowers
      {"700", "70000", "", 700, 70000 & 0xFFFF},
      {"700", "-1", "", 700, 0xFFFF},
      {"700", "5", reset, 730, 0},  // the reset keyword restores the open levels
      {nullptr, nullptr, reset, 730, 0},
      {"700", "5", "CMQBRHLK", 700, 5},  // exact match only
      {"700", "5", reset + " ", 700, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.level ? c.level : "-") << " / " << (c.hfLevel ? c.hfLevel : "-")
                 << " / reset " << (c.resetWord == reset ? "keyword" : c.resetWord));
    // Each case starts from Initialize because InitializeEnv keeps the lowest level it has seen,
    // as the next test shows.
    g.Initialize();
    if (c.level) OrvoSetEnv("OrvoLevel", c.level);
    if (c.hfLevel) OrvoSetEnv("OrvoHFLevel", c.hfLevel);
    if (!c.resetWord.empty()) OrvoSetEnv("NexCX_MEMORY", c.resetWord.c_str());
    g.InitializeEnv();
    // All three level keys are unset so the next case starts without any of them.
    for (const char* key : kLevelKeys) OrvoUnsetEnv(key);

    // Both outputs start at 1, so the checks prove GetORVOpenConfigurationLevels writes each of
    // them.
    unsigned short level = 1, hf = 1;
    g.GetORVOpenConfigurationLevels(level, hf);
    EXPECT_EQ(level, c.expectedLevel);
    EXPECT_EQ(hf, c.expectedHF);
    EXPECT_EQ(g.GetORVOpenConfigurationLevel(), c.expectedLevel);
    // The full level packs the level into the high 16 bits and the HF level into the low 16. For
    // example, 700 and 5 give 700 << 16 | 5 = 45875205.
    EXPECT_EQ(g.GetORVFullOpenConfigurationLevel(), (c.expectedLevel << 16) | c.expectedHF);
  }
}

// The second reading, 720, is not lower than the 700 already stored, so it is not applied.
TEST_F(OptionTable, RepeatedReadingKeepsTheLowestLevel) {
  g.Initialize();
  OrvoSetEnv("OrvoLevel", "700");
  g.InitializeEnv();
  OrvoSetEnv("OrvoLevel", "720");
  g.InitializeEnv();
  EXPECT_EQ(g.GetORVOpenConfigurationLevel(), 700);
  OrvoUnsetEnv("OrvoLevel");
  g.Initialize();  // back to the open level
  // The HF level is 0 after Initialize, so only the shifted 730 remains.
  EXPECT_EQ(g.GetORVFullOpenConfigurationLevel(), 730u << 16);
}

// --- Assertion mode default -----------------------------------------------------------------

TEST_F(OptionTable, DevelopmentStageMakesAssertTheDefault) {
  // An exact "TRUE" for NexDevelopmentStage makes ASSERT the default assert mode; "true" does not.
  // OrvoAssertMode still follows its keyword rule on top, so an unknown word keeps whichever
  // default applies.
  struct Case {
    const char* stage;
    const char* mode;
    OrvoAssertMode expected;
  };
  const Case cases[] = {
      {"TRUE", nullptr, OrvoAssertMode_ASSERT},
      {"TRUE", "WHATEVER", OrvoAssertMode_ASSERT},  // unknown word keeps the default
      {"TRUE", "TRACE", OrvoAssertMode_TRACE},
      {"true", nullptr, OrvoAssertMode_NONE},
      {"FALSE", nullptr, OrvoAssertMode_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stage << " " << (c.mode ? c.mode : "-"));
    OrvoSetEnv("NexDevelopmentStage", c.stage);
    if (c.mode) OrvoSetEnv("OrvoAssertMode", c.mode);
    g.Initialize();
    g.InitializeEnv();
    EXPECT_EQ(g.GetAssertMode(), c.expected);
    OrvoUnsetEnv("NexDevelopmentStage");
    OrvoUnsetEnv("OrvoAssertMode");
  }
}

// --- Developer mode -------------------------------------------------------------------------

TEST_F(OptionTable, OutsideDeveloperModeDiagnosticOptionsAreHeldBack) {
  // Outside developer mode, the trace level, check mode and replay plug mode read from the
  // environment end up 0. The generate status read keeps its value.
  LeaveDeveloperMode();
  OrvoSetEnv("OrvoTraceLevel", "3");
  OrvoSetEnv("OrvoCheckMode", "TRUE");
  OrvoSetEnv("OrvoReplayPlugMode", "TRUE");
  OrvoSetEnv("OrvoGenerateStatus", "TRUE");
  g.InitializeEnv();
  EXPECT_EQ(g.GetTraceLevel(), 0);
  // ResetTraceLevel restores the saved copy of the trace level, and that copy was held at 0 as
  // well.
  g.ResetTraceLevel();
  EXPECT_EQ(g.GetTraceLevel(), 0) << "the saved copy is cleared too";
  EXPECT_EQ(g.GetCheckMode(), 0);
  EXPECT_EQ(g.IsReplayPlugMode(), 0);
  EXPECT_EQ(g.GetGenerateStatus(), 1) << "only its setter is held back";

  struct Case {
    const char* method;
    const char* kept;
  };
  // Outside developer mode, only an exact "SS" or "SI" is kept as the replay method. Any other
  // text, including a wrong case or an extra letter, leaves the method empty.
  const Case cases[] = {{"SS", "SS"}, {"SI", "SI"}, {"FULL", ""}, {"ss", ""}, {"SSX", ""}};
  for (const Case& c : cases) {
    // ReadWith re-initializes, but the access code stays unset, so developer mode stays off.
    ReadWith("OrvoReplayMethod", c.method);
    EXPECT_EQ(g.GetReplayMethod(), c.kept) << c.method;
  }
}

TEST_F(OptionTable, InDeveloperModeTheyKeepWhatTheEnvironmentGave) {
  OrvoSetEnv("OrvoTraceLevel", "3");
  OrvoSetEnv("OrvoCheckMode", "TRUE");
  OrvoSetEnv("OrvoReplayPlugMode", "TRUE");
  OrvoSetEnv("OrvoReplayMethod", "FULL");
  g.InitializeEnv();
  EXPECT_EQ(g.GetTraceLevel(), 3);
  EXPECT_EQ(g.GetCheckMode(), 1);
  EXPECT_EQ(g.IsReplayPlugMode(), 1);
  EXPECT_EQ(g.GetReplayMethod(), "FULL");
  // Setting 0 and then resetting brings back 3, the copy saved when OrvoTraceLevel was read.
  g.SetTraceLevel(0);
  g.ResetTraceLevel();
  EXPECT_EQ(g.GetTraceLevel(), 3) << "the saved copy holds what OrvoTraceLevel gave";
}

TEST_F(OptionTable, WrongOrMissingAccessCodeIsNotDeveloperMode) {
  const int code = OrvoInternal::DeveloperAccessCode(OrvoInternal::PlatformLocalDate());
  // The codes tried are one above the right code, text that is not a number, and the right digits
  // with an extra "0". None of them turns developer mode on, so only the whole value matches.
  for (OrvoString text : {OrvoString(code + 1), OrvoString("abc"), OrvoString(code) + "0"}) {
    SCOPED_TRACE(text.str());
    OrvoSetEnv(kDeveloperCodeKey, text);
    g.Initialize();
    g.SetTraceLevel(4);
    EXPECT_EQ(g.GetTraceLevel(), 0);
  }
  // The code is read by Initialize only: setting it later changes nothing until then.
  OrvoSetEnv(kDeveloperCodeKey, TodaysCode());
  // InitializeEnv does not look at the access code, so developer mode stays off until the next
  // Initialize.
  g.InitializeEnv();
  g.SetTraceLevel(4);
  EXPECT_EQ(g.GetTraceLevel(), 0);
}

TEST_F(OptionTable, AccessCodeFollowsTheDate) {
  using OrvoInternal::DeveloperAccessCode;
  // The code is positive and the same date always gives the same code. Changing only the day, only
  // the month, or only the year gives a different code.
  const int code = DeveloperAccessCode({2024, 5, 17});
  EXPECT_GT(code, 0);
  EXPECT_EQ(DeveloperAccessCode({2024, 5, 17}), code);
  EXPECT_NE(DeveloperAccessCode({2024, 5, 18}), code);
  EXPECT_NE(DeveloperAccessCode({2024, 6, 17}), code);
  EXPECT_NE(DeveloperAccessCode({2025, 5, 17}), code);
}

TEST_F(OptionTable, AlwaysReadKeysResetWhenAbsent) {
  // Once OrvoReplayPlugMode is absent, the next reading resets it to 0 instead of keeping the
  // stored 1.
  OrvoSetEnv("OrvoReplayPlugMode", "TRUE");
  g.InitializeEnv();
  ASSERT_EQ(g.IsReplayPlugMode(), 1);
  OrvoUnsetEnv("OrvoReplayPlugMode");
  g.InitializeEnv();
  EXPECT_EQ(g.IsReplayPlugMode(), 0);

  // A reading with OrvoThreadNumber absent overwrites the setter's 6 with 0. OrvoPrecision, which
  // is not always read, keeps the setter's 6.
  g.SetThreadNumber(6);
  g.InitializeEnv();
  EXPECT_EQ(g.GetThreadNumber(), 0);
  // Other keys keep what a setter stored when absent.
  g.SetPrecision(6);
  g.InitializeEnv();
  EXPECT_EQ(g.GetPrecision(), 6);
}

// --- Setters --------------------------------------------------------------------------------

TEST_F(OptionTable, EverySetterStoresIntoTheCurrentOptions) {
  struct Case {
    const char* name;
    void (*set)(G&);
    Getter get;
    long long expected;
    bool developerOnly;
  };
  // Text setters are checked through a comparison, giving 1 on a match. SetMeasureTime(7) reads
  // back as 1. The suffix is checked through GetReplayFileName, which gives "001.x" from the
  // options right after Initialize.
  const Case cases[] = {
      {"SetAssertMode", [](G& g) { g.SetAssertMode(OrvoAssertMode_TRACE); }, GET(GetAssertMode), 1,
       false},
      {"SetCSScriptMode", [](G& g) { g.SetCSScriptMode(OrvoCSScriptMode_FULL); },
       GET(GetCSScriptMode), 2, false},
      {"SetCheckMode", [](G& g) { g.SetCheckMode(1); }, GET(GetCheckMode), 1, true},
      {"SetELNAlgorithm", [](G& g) { g.SetELNAlgorithm(1); }, GET(IsELNAlgorithm), 1, false},
      {"SetForceReStream", [](G& g) { g.SetForceReStream(1); }, GET(IsForceReStream), 1, false},
      {"SetForceWriteInputMode", [](G& g) { g.SetForceWriteInputMode(1); },
       GET(IsForceWriteInputMode), 1, false},
      {"SetGenerateStatus", [](G& g) { g.SetGenerateStatus(1); }, GET(GetGenerateStatus), 1, true},
      {"SetJavascriptDebug", [](G& g) { g.SetJavascriptDebug(1); }, GET(IsJavascriptDebug), 1,
       false},
      {"SetMUCOnWelldefinedObjects", [](G& g) { g.SetMUCOnWelldefinedObjects(1); },
       GET(IsMUCOnWelldefinedObjects), 1, false},
      {"SetMeasureTime", [](G& g) { g.SetMeasureTime(7); }, GET(IsMeasureTime), 1, false},
      {"SetNewORVReplayChiralitiesVersion", [](G& g) { g.SetNewORVReplayChiralitiesVersion(0); },
       GET(IsNewORVReplayChiralitiesVersion), 0, false},
      {"SetPrecision", [](G& g) { g.SetPrecision(6); }, GET(GetPrecision), 6, false},
      {"SetPrintVersion", [](G& g) { g.SetPrintVersion(0); }, GET(IsPrintVersion), 0, false},
      {"SetProfileAutoTrimForced", [](G& g) { g.SetProfileAutoTrimForced(1); },
       GET(IsProfileAutoTrimForced), 1, false},
      {"SetReadAllChiralities", [](G& g) { g.SetReadAllChiralities(0); }, GET(IsReadAllChiralities),
       0, false},
      {"SetReferenceMode", [](G& g) { g.SetReferenceMode(1); }, GET(GetReferenceMode), 1, false},
      {"SetReplayMode", [](G& g) { g.SetReplayMode(2); }, GET(GetReplayMode), 2, false},
      {"SetReplayPlugMode", [](G& g) { g.SetReplayPlugMode(1); }, GET(IsReplayPlugMode), 1, true},
      {"SetSMScriptMode", [](G& g) { g.SetSMScriptMode(OrvoSMScriptMode_SINGLE); },
       GET(GetSMScriptMode), 1, false},
      {"SetScaleFactor", [](G& g) { g.SetScaleFactor(4); }, GET(GetScaleFactor), 4, false},
      {"SetScriptMode", [](G& g) { g.SetScriptMode(OrvoScriptMode_FULL); }, GET(GetScriptMode), 0,
       false},
      {"SetThreadNumber", [](G& g) { g.SetThreadNumber(8); }, GET(GetThreadNumber), 8, false},
      {"SetTraceLevel", [](G& g) { g.SetTraceLevel(5); }, GET(GetTraceLevel), 5, true},
      {"SetValidateDiagnostics", [](G& g) { g.SetValidateDiagnostics(1); },
       GET(IsValidateDiagnostics), 1, false},
      {"SetValidateMUC", [](G& g) { g.SetValidateMUC(0); }, GET(IsValidateMUC), 0, false},
      {"SetValidateMode", [](G& g) { g.SetValidateMode(OrvoValidateMode_REGRESS); },
       GET(GetValidateMode), 2, false},
      {"SetInputPath", [](G& g) { g.SetInputPath("in"); },
       [](G& g) -> long long { return g.GetInputPath() == "in"; }, 1, false},
      {"SetReplayMethod", [](G& g) { g.SetReplayMethod("FULL"); },
       [](G& g) -> long long { return g.GetReplayMethod() == "FULL"; }, 1, true},
      {"SetReplayPath", [](G& g) { g.SetReplayPath("dir"); },
       [](G& g) -> long long { return g.GetReplayPath() == "dir"; }, 1, false},
      {"SetReplayPrefix", [](G& g) { g.SetReplayPrefix("P_"); },
       [](G& g) -> long long { return g.GetReplayPrefix() == "P_"; }, 1, false},
      {"SetReplaySuffix", [](G& g) { g.SetReplaySuffix(".x"); },
       [](G& g) -> long long { return g.GetReplayFileName() == "001.x"; }, 1, false},
  };
  // The setters run once in developer mode and then once outside it. The fixture's teardown
  // restores the defaults afterwards.
  for (bool developer : {true, false}) {
    if (developer)
      EnterDeveloperMode();
    else
      LeaveDeveloperMode();
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << (developer ? "" : " outside developer mode"));
      // Initialize keeps the current mode, since the access code is set or unset only when the
      // outer loop switches.
      g.Initialize();
      const long long before = c.get(g);
      c.set(g);
      // Outside developer mode, a developer-only setter leaves the value it had after Initialize.
      // Every other setter stores its value in both modes.
      EXPECT_EQ(c.get(g), !developer && c.developerOnly ? before : c.expected);
    }
  }
}

}  // namespace
