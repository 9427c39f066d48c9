// OrvoOptionCatalog: the report of every configuration key (value, default, setting, source),
// checked against the option table and the global parameters, with secrets masked.
#include "OrvoOptionCatalog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "Platform/OrvoPlatform.h"

namespace {

using Catalog = OrvoOptionCatalog;

// Every key a test here sets, cleared before and after each test.
const char* const kKeys[] = {"OrvoUseGS",
                             "OrvoGDMethods",
                             "OrvoHRTwoRSMode",
                             "OrvoReplayPath",
                             "OrvoTraceLevel",
                             "OrvoReplayMethod",
                             "OrvoLevel",
                             "OrvoHFLevel",
                             "NexCX_MEMORY",
                             "OrvoUseSystemConstants",
                             "NexDevelopmentStage",
                             "OrvoAssertMode",
                             "OrvoPrecision",
                             "OrvoMeasureTime",
                             "OrvoScaleFactor",
                             "OrvoCheckMode",
                             "OrvoReplayPlugMode",
                             "OrvoReplayDigits",
                             "OrvoMeasureTimes",
                             "orvoreplaymode",
                             "OrvoNoSuchThing",
                             "OrvoACPDistance",
                             "ORVO_PORTABLE_KERNELS"};

// Each test starts and ends with the custom environment flushed and every key of kKeys removed
// from the process environment, so a catalog built in one test never sees the settings of another.
class OptionCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  // Only keys listed in kKeys are removed from the process environment: a test that sets a key
  // missing from that list would leave it set for the tests after it. OrvoFlushEnv empties the
  // custom environment, whatever keys it holds.
  static void Clear() {
    OrvoFlushEnv();
    for (const char* key : kKeys) unsetenv(key);
  }
  // A missing key yields the text "<no entry>" instead of a null dereference, so a comparison
  // against an expected value fails with a readable message.
  static std::string Value(const Catalog& c, const char* key) {
    const Catalog::Entry* e = c.FindEntry(key);
    return e ? e->value.str() : "<no entry>";
  }
};

// With nothing set, the catalog lists three keys before the option table's rows and two after
// them, and every entry stands at its default.
TEST_F(OptionCatalogTest, ListsEveryKeyInReadingOrderAtItsDefault) {
  const Catalog catalog;
  // The three level keys, the table's rows, then the two keys Initialize reads.
  const auto table = OrvoInternal::OptionTable();
  // The 5 is the three leading keys (OrvoLevel, OrvoHFLevel, NexCX_MEMORY) plus the two trailing
  // ones read by Initialize; a table of 20 rows gives 25 entries.
  ASSERT_EQ(catalog.GetCount(), static_cast<int>(table.size()) + 5);
  EXPECT_STREQ(catalog.GetEntry(0).key.str(), "OrvoLevel");
  EXPECT_STREQ(catalog.GetEntry(1).key.str(), "OrvoHFLevel");
  EXPECT_STREQ(catalog.GetEntry(2).key.str(), "NexCX_MEMORY");
  for (std::size_t i = 0; i < table.size(); ++i)
    EXPECT_STREQ(catalog.GetEntry(static_cast<int>(i) + 3).key.str(), table[i].key);
  EXPECT_STREQ(catalog.GetEntry(catalog.GetCount() - 2).key.str(), "NexDevelopmentStage");
  EXPECT_STREQ(catalog.GetEntry(catalog.GetCount() - 1).key.str(), "OrvoUseSystemConstants");

  // Default state of every entry: its source is the default, its value equals its default value,
  // it is not marked changed, and its setting is empty.
  for (int i = 0; i < catalog.GetCount(); ++i) {
    const Catalog::Entry& e = catalog.GetEntry(i);
    EXPECT_EQ(e.source, Catalog::SourceDefault) << e.key.str();
    EXPECT_EQ(e.value, e.defaultValue) << e.key.str();
    EXPECT_FALSE(e.changed) << e.key.str();
    EXPECT_TRUE(e.setting.isEmpty()) << e.key.str();
  }
  // The levels are packed with OrvoLevel in the upper 16 bits and the HF level in the lower 16, so
  // the defaults 730 and 0 give 730 << 16, which is 47841280.
  EXPECT_EQ(catalog.GetConfigurationLevels(), 730u << 16);
  EXPECT_FALSE(catalog.IsDeveloperMode());
  // An index past either end (the count itself, or -1) returns an entry with an empty key instead
  // of failing, and an unknown name gives a null entry.
  EXPECT_TRUE(catalog.GetEntry(catalog.GetCount()).key.isEmpty());
  EXPECT_TRUE(catalog.GetEntry(-1).key.isEmpty());
  EXPECT_EQ(catalog.FindEntry("NoSuchKey"), nullptr);
}

// Values are spelled as an environment setting would spell them: booleans as TRUE or FALSE,
// keyword options by their keyword, and numbers in decimal.
TEST_F(OptionCatalogTest, SpellsValuesAsTheEnvironmentSetsThem) {
  const struct {
    const char* key;
    const char* value;
  } defaults[] = {
      {"OrvoUseGS", "TRUE"},
      {"OrvoUseIMOnly", "FALSE"},
      {"OrvoGDMethods", "30"},
      {"OrvoHRTwoRSMode", "SOLVE3D"},
      {"OrvoValidateMode", "COMPARE"},
      {"OrvoRoundMode", "NEAR"},
      {"OrvoPrecMode", "DOUBLE"},
      {"OrvoReplayPath", ""},
      {"OrvoPrecision", "3"},
      {"OrvoLevel", "730"},
      {"OrvoHFLevel", "0"},
      {"OrvoValidateMUC", "TRUE"},
  };
  const Catalog catalog;
  for (const auto& d : defaults) EXPECT_EQ(Value(catalog, d.key), d.value) << d.key;
}

// A key set with setenv is reported as coming from the process and one set with OrvoSetEnv as
// custom. The effective value can differ from the setting: 128 for OrvoGDMethods leaves 30, and 5
// for OrvoTraceLevel becomes 0 outside developer mode.
TEST_F(OptionCatalogTest, TellsSourceSettingAndEffectiveValue) {
  setenv("OrvoUseGS", "FALSE", 1);
  OrvoSetEnv("OrvoGDMethods", "128");  // out of range: ignored by the table
  OrvoSetEnv("OrvoHRTwoRSMode", "SOLVE");
  OrvoSetEnv("OrvoReplayPath", "/records");
  setenv("OrvoTraceLevel", "5", 1);  // developer mode only
  setenv("OrvoPrecision", "", 1);    // set, but empty
  OrvoSetEnv("OrvoLevel", "700");
  OrvoSetEnv("OrvoHFLevel", "4");
  const Catalog catalog;

  const struct {
    const char* key;
    const char* value;
    const char* setting;
    Catalog::Source source;
  } cases[] = {
      {"OrvoUseGS", "FALSE", "FALSE", Catalog::SourceProcess},
      {"OrvoGDMethods", "30", "128", Catalog::SourceCustom},
      {"OrvoHRTwoRSMode", "SOLVE", "SOLVE", Catalog::SourceCustom},
      {"OrvoReplayPath", "/records", "/records", Catalog::SourceCustom},
      {"OrvoTraceLevel", "0", "5", Catalog::SourceProcess},
      {"OrvoPrecision", "3", "", Catalog::SourceProcess},
      {"OrvoLevel", "700", "700", Catalog::SourceCustom},
      {"OrvoHFLevel", "4", "4", Catalog::SourceCustom},
  };
  // Every case is marked changed, even where the effective value equals the default (OrvoGDMethods
  // stays 30, OrvoPrecision stays 3): changed records that a setting was present, not that the
  // value moved.
  for (const auto& c : cases) {
    const Catalog::Entry* e = catalog.FindEntry(c.key);
    ASSERT_NE(e, nullptr) << c.key;
    EXPECT_STREQ(e->value.str(), c.value) << c.key;
    EXPECT_STREQ(e->setting.str(), c.setting) << c.key;
    EXPECT_EQ(e->source, c.source) << c.key;
    EXPECT_TRUE(e->changed) << c.key;
  }
  // The two level settings pack as (700 << 16) | 4, the same layout as the default levels.
  EXPECT_EQ(catalog.GetConfigurationLevels(), (700u << 16) | 4u);
  EXPECT_STREQ(Catalog::GetSourceName(Catalog::SourceProcess), "process");
  EXPECT_STREQ(Catalog::GetSourceName(Catalog::SourceCustom), "custom");
  EXPECT_STREQ(Catalog::GetSourceName(Catalog::SourceDefault), "default");
}

// Each setting the reading rules do not take as it stands gets a note with the reason and what
// the option became; a setting taken as it stands gets none.
TEST_F(OptionCatalogTest, NotesWhySettingsWereNotTakenAsTheyStand) {
  // In each row the note names the reason and the outcome. "12x" is read as its leading digits,
  // 12. Precision is clamped to 308 even when the number is too large for an int. A scale factor
  // beyond the int range saturates to 2147483647 or -2147483648. An OrvoLevel of 800 is refused
  // because it is above the default 730.
  const struct {
    const char* key;
    const char* setting;
    const char* note;  // empty: no note
  } cases[] = {
      {"OrvoUseGS", "FALSE", ""},
      {"OrvoUseGS", "true", "not one of TRUE, FALSE (kept TRUE)"},
      {"OrvoMeasureTime", "yes", "not one of TRUE, FALSE (taken as FALSE)"},
      {"OrvoMeasureTime", "FALSE", ""},
      {"OrvoHRTwoRSMode", "solve", "not one of SATISFIED, SOLVE, SOLVE3D (kept SOLVE3D)"},
      {"OrvoHRTwoRSMode", "SOLVE", ""},
      {"OrvoGDMethods", "128", "out of range 0..127 (ignored, kept 30)"},
      {"OrvoGDMethods", "-1", "out of range 0..127 (ignored, kept 30)"},
      {"OrvoGDMethods", "12x", "not a number (read as 12)"},
      {"OrvoGDMethods", " +12", ""},
      {"OrvoPrecision", "abc", "not a number (read as 0)"},
      {"OrvoPrecision", "-4", ""},
      {"OrvoPrecision", "308", ""},
      {"OrvoPrecision", "10000000", "past the bound 308 (taken as 308)"},
      {"OrvoPrecision", "99999999999", "past the bound 308 (taken as 308)"},
      {"OrvoReplayDigits", "256", "past the bound 255 (taken as 255)"},
      {"OrvoScaleFactor", "99999999999", "out of range (taken as 2147483647)"},
      {"OrvoScaleFactor", "-99999999999", "out of range (taken as -2147483648)"},
      {"OrvoScaleFactor", "-2147483648", ""},
      {"OrvoTraceLevel", "2", "needs developer mode (taken as 0)"},
      {"OrvoTraceLevel", "0", ""},
      {"OrvoCheckMode", "TRUE", "needs developer mode (taken as FALSE)"},
      {"OrvoReplayMethod", "XYZ", "needs developer mode (taken as empty)"},
      {"OrvoReplayMethod", "SS", ""},
      {"OrvoReplayPlugMode", "TRUE", "needs developer mode (taken as FALSE)"},
      {"OrvoLevel", "800", "kept by the level rule (levels can only be lowered)"},
      {"OrvoLevel", "700", ""},
      {"OrvoLevel", "7x", "not a number (read as 7)"},
      {"NexDevelopmentStage", "yes", "not TRUE (taken as FALSE)"},
      {"NexCX_MEMORY", "wrong", ""},  // secrets get no note
  };
  // Each case clears everything first, so exactly one key is set. The inner loop then confirms
  // that this setting put a note on no other entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.setting);
    Clear();
    OrvoSetEnv(c.key, c.setting);
    const Catalog catalog;
    const Catalog::Entry* e = catalog.FindEntry(c.key);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->note.str(), c.note);
    // Only this key is set: no other entry carries a note.
    for (int i = 0; i < catalog.GetCount(); ++i) {
      if (!(catalog.GetEntry(i).key == c.key)) {
        EXPECT_TRUE(catalog.GetEntry(i).note.isEmpty()) << catalog.GetEntry(i).key.str();
      }
    }
  }
}

// The developer access code is derived from the local date. If the date changes between computing
// the code and building the catalog, developer mode is not reached, so the test is skipped rather
// than failed.
TEST_F(OptionCatalogTest, InDeveloperModeNothingIsHeldBack) {
  OrvoSetEnv("OrvoUseSystemConstants",
             OrvoString(OrvoInternal::DeveloperAccessCode(OrvoInternal::PlatformLocalDate())));
  OrvoSetEnv("OrvoTraceLevel", "2");
  OrvoSetEnv("OrvoReplayMethod", "XYZ");
  const Catalog catalog;
  if (!catalog.IsDeveloperMode()) GTEST_SKIP() << "the date changed while entering developer mode";
  EXPECT_EQ(Value(catalog, "OrvoTraceLevel"), "2");
  EXPECT_TRUE(catalog.FindEntry("OrvoTraceLevel")->note.isEmpty());
  EXPECT_TRUE(catalog.FindEntry("OrvoReplayMethod")->note.isEmpty());
}

// Initialize followed by InitializeEnv rebuilds the global parameters from the same custom
// environment the catalog reads, so the catalog's values must match the accessors and the packed
// configuration level.
TEST_F(OptionCatalogTest, AgreesWithTheGlobalParametersBuiltFromTheSameEnvironment) {
  OrvoSetEnv("OrvoUseGS", "FALSE");
  OrvoSetEnv("OrvoPrecision", "6");
  GetGlobalParameters().Initialize();
  GetGlobalParameters().InitializeEnv();
  const Catalog catalog;
  EXPECT_EQ(Value(catalog, "OrvoUseGS"), GetGlobalParameters().IsUseGS() ? "TRUE" : "FALSE");
  EXPECT_EQ(Value(catalog, "OrvoPrecision"), std::to_string(GetGlobalParameters().GetPrecision()));
  EXPECT_EQ(catalog.GetConfigurationLevels(),
            GetGlobalParameters().GetORVFullOpenConfigurationLevel());
  // The global parameters are reset after the test, because the fixture clears only the
  // environment and later tests would otherwise inherit UseGS FALSE and precision 6.
  OrvoFlushEnv();
  GetGlobalParameters().Initialize();
}

// Both secret keys are set here, with developer mode entered through the process environment and
// the reset keyword stored in the custom environment. Their value and setting must both show only
// the mask while still being reported as changed.
TEST_F(OptionCatalogTest, NeverShowsSecrets) {
  const std::string code =
      std::to_string(OrvoInternal::DeveloperAccessCode(OrvoInternal::PlatformLocalDate()));
  setenv("OrvoUseSystemConstants", code.c_str(), 1);
  OrvoSetEnv("NexCX_MEMORY", OrvoInternal::LevelResetKeyword());
  OrvoSetEnv("OrvoLevel", "700");
  const Catalog catalog;
  EXPECT_TRUE(catalog.IsDeveloperMode());
  // The reset keyword restored the open levels.
  EXPECT_EQ(catalog.GetConfigurationLevels(), 730u << 16);
  for (const char* key : {"OrvoUseSystemConstants", "NexCX_MEMORY"}) {
    const Catalog::Entry* e = catalog.FindEntry(key);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->secret) << key;
    EXPECT_STREQ(e->value.str(), Catalog::GetSecretMask()) << key;
    EXPECT_STREQ(e->setting.str(), Catalog::GetSecretMask()) << key;
    EXPECT_TRUE(e->changed) << key;
  }
  // Every entry's value and setting is searched, not only those of the secret keys, so secret text
  // copied into any other entry would also be caught.
  for (int i = 0; i < catalog.GetCount(); ++i) {
    const Catalog::Entry& e = catalog.GetEntry(i);
    for (const std::string& secret : {code, std::string(OrvoInternal::LevelResetKeyword())}) {
      EXPECT_EQ(std::string(e.value.str()).find(secret), std::string::npos) << e.key.str();
      EXPECT_EQ(std::string(e.setting.str()).find(secret), std::string::npos) << e.key.str();
    }
  }
  EXPECT_TRUE(Catalog::IsSecretKey("OrvoUseSystemConstants"));
  EXPECT_TRUE(Catalog::IsSecretKey("NexCX_MEMORY"));
  EXPECT_FALSE(Catalog::IsSecretKey("OrvoUseGS"));
  // An unset secret reads as empty, not as the mask.
  unsetenv("OrvoUseSystemConstants");
  const Catalog clean;
  EXPECT_TRUE(clean.FindEntry("OrvoUseSystemConstants")->value.isEmpty());
  // With the key removed, the entry is no longer marked changed and its value is empty rather than
  // the mask.
  EXPECT_FALSE(clean.FindEntry("OrvoUseSystemConstants")->changed);
}

// A TRUE development stage makes ASSERT the default of OrvoAssertMode. The value therefore equals
// the default, and the entry stays unchanged although another key altered that default.
TEST_F(OptionCatalogTest, DevelopmentStageChangesTheAssertionDefault) {
  setenv("NexDevelopmentStage", "TRUE", 1);
  const Catalog catalog;
  EXPECT_EQ(Value(catalog, "NexDevelopmentStage"), "TRUE");
  const Catalog::Entry* assert = catalog.FindEntry("OrvoAssertMode");
  ASSERT_NE(assert, nullptr);
  EXPECT_STREQ(assert->value.str(), "ASSERT");
  EXPECT_STREQ(assert->defaultValue.str(), "ASSERT");
  EXPECT_FALSE(assert->changed);
}

// --- What each option is ---------------------------------------------------------------------

TEST_F(OptionCatalogTest, EveryOptionSaysWhatItIsAndWhatReadsIt) {
  // Every entry, including the level keys and the secret keys, must carry a non-empty meaning,
  // type, range and reader description.
  const Catalog catalog;
  for (int i = 0; i < catalog.GetCount(); ++i) {
    const Catalog::Entry& e = catalog.GetEntry(i);
    EXPECT_FALSE(e.meaning.isEmpty()) << e.key.str();
    EXPECT_FALSE(e.type.isEmpty()) << e.key.str();
    EXPECT_FALSE(e.range.isEmpty()) << e.key.str();
    EXPECT_FALSE(e.readBy.isEmpty()) << e.key.str();
  }
  // Every keyword of a keyword option is listed, in the table's order.
  for (const OrvoInternal::OptionRow& row : OrvoInternal::OptionTable()) {
    const Catalog::Entry* e = catalog.FindEntry(row.key);
    ASSERT_NE(e, nullptr) << row.key;
    // Only rows read by the keyword rule carry choices to compare; rows read by any other rule are
    // skipped after the existence check.
    if (row.rule != OrvoInternal::OptionRule::Keyword) continue;
    ASSERT_EQ(e->choices.size(), row.keywords.size()) << row.key;
    for (std::size_t k = 0; k < row.keywords.size(); ++k)
      EXPECT_STREQ(e->choices[k].name.str(), row.keywords[k].word) << row.key;
  }
}

// A bit-set option lists one choice per bit the library reads, named "bit n (v)" with v = 1 << n.
// Bit 0 shows as 1 and bit 1 as 2, so OrvoReplayMode lists two choices and OrvoParallelMode one.
TEST_F(OptionCatalogTest, BitSetsSpellTheBitsThatTheLibraryReads) {
  const Catalog catalog;
  const struct {
    const char* key;
    std::vector<std::string> bits;
  } cases[] = {
      {"OrvoReplayMode", {"bit 0 (1)", "bit 1 (2)"}},
      {"OrvoParallelMode", {"bit 0 (1)"}},
  };
  for (const auto& c : cases) {
    const Catalog::Entry* e = catalog.FindEntry(c.key);
    ASSERT_NE(e, nullptr) << c.key;
    ASSERT_EQ(e->choices.size(), c.bits.size()) << c.key;
    for (std::size_t b = 0; b < c.bits.size(); ++b) {
      EXPECT_EQ(e->choices[b].name.str(), c.bits[b]) << c.key;
      EXPECT_FALSE(e->choices[b].meaning.isEmpty()) << c.key;
    }
  }
  // Range texts are compared word for word, so any change to their wording in the catalog must be
  // made here as well.
  EXPECT_STREQ(catalog.FindEntry("OrvoGDMethods")->range.str(),
               "0..127; another number leaves the value");
  EXPECT_STREQ(catalog.FindEntry("OrvoPrecision")->range.str(), "any int, at most 308");
  // Options only the solver modules read name the accessor that serves them.
  EXPECT_STREQ(catalog.FindEntry("OrvoUseGS")->readBy.str(),
               "the solver modules, through IsUseGS(); this library only stores it");
}

// --- Keys that start like an option but are none --------------------------------------------

TEST_F(OptionCatalogTest, MisspelledKeysAreListedWithTheNearestOptions) {
  setenv("OrvoMeasureTimes", "TRUE", 1);    // one letter too many
  setenv("orvoreplaymode", "3", 1);         // letter case
  setenv("OrvoACPDistance", "TRUE", 1);     // read by the auto-constraining parameters
  setenv("ORVO_PORTABLE_KERNELS", "1", 1);  // a set-up variable, not an option
  OrvoSetEnv("OrvoNoSuchThing", "1");
  OrvoSetEnv("OrvoUseGS", "FALSE");
  const Catalog catalog;
  // Six keys are set, but only three count as unknown. OrvoUseGS is a real option, and
  // OrvoACPDistance and ORVO_PORTABLE_KERNELS are not reported, as their comments say.
  ASSERT_EQ(catalog.GetUnknownCount(), 3);
  struct Expected {
    const char* key;
    Catalog::Source source;
    std::vector<std::string> nearest;
  };
  const Expected expected[] = {
      {"OrvoMeasureTimes", Catalog::SourceProcess, {"OrvoMeasureTime"}},
      {"orvoreplaymode", Catalog::SourceProcess, {"OrvoReplayMode"}},
      {"OrvoNoSuchThing", Catalog::SourceCustom, {}},
  };
  // Each expected unknown key is looked up by name, so the test does not depend on the order in
  // which unknown keys are listed. OrvoNoSuchThing comes from the custom environment and has no
  // option close enough to suggest.
  for (const Expected& x : expected) {
    const Catalog::UnknownKey* found = nullptr;
    for (int i = 0; i < catalog.GetUnknownCount(); ++i)
      if (catalog.GetUnknown(i).key == x.key) found = &catalog.GetUnknown(i);
    ASSERT_NE(found, nullptr) << x.key;
    EXPECT_EQ(found->source, x.source) << x.key;
    std::vector<std::string> nearest;
    for (const OrvoString& near : found->nearest) nearest.emplace_back(near.str());
    EXPECT_EQ(nearest, x.nearest) << x.key;
  }
  // Index 3 equals the unknown count, so it lies past the end and yields an entry with an empty
  // key.
  EXPECT_TRUE(catalog.GetUnknown(3).key.isEmpty());
  // A misspelled option is still ignored: the real one keeps its default.
  EXPECT_EQ(Value(catalog, "OrvoMeasureTime"), "FALSE");
}

// GetNearestKeys is static and reads no environment. A difference in letter case alone still
// counts as near. When several options are equally close, all of them are returned in reading
// order: "OrvoUseG" lacks one letter of both OrvoUseGS and OrvoUseGD.
TEST_F(OptionCatalogTest, NearestKeysAreTheClosestWithinAFewEdits) {
  const struct {
    const char* key;
    std::vector<std::string> nearest;
  } cases[] = {
      {"OrvoUseGs", {"OrvoUseGS"}},              // case only
      {"OrvoMaesureTime", {"OrvoMeasureTime"}},  // two letters swapped
      {"OrvoUseG", {"OrvoUseGS", "OrvoUseGD"}},  // ties, in reading order
      {"OrvoPrecison", {"OrvoPrecision"}},       // a letter missing
      {"NexDevelopmentStag", {"NexDevelopmentStage"}},
      {"OrvoCompletelyDifferent", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> nearest;
    for (const OrvoString& near : Catalog::GetNearestKeys(c.key)) nearest.emplace_back(near.str());
    EXPECT_EQ(nearest, c.nearest) << c.key;
  }
}

// The misspelled key is set in the process environment and read by a local CustomValues object.
// Reading the environment twice must write the note to standard error only once, so the captured
// text holds exactly one line.
TEST_F(OptionCatalogTest, ReadingTheOptionsNotesAnUnknownKeyOnce) {
  setenv("OrvoMeasureTimes", "TRUE", 1);
  OrvoGlobalParameters::CustomValues values;
  values.Initialize();
  ::testing::internal::CaptureStderr();
  values.InitializeEnv();
  values.InitializeEnv();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "OrvoUtilities: note: OrvoMeasureTimes is no option; did you mean "
            "OrvoMeasureTime?\n");
}

}  // namespace
