// The auto-constraining settings: defaults, reading from the (custom) environment, the
// setters, and the report of an invalid type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "OrvoAutoConstrainingParameters.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "support/TraceCapture.h"

namespace {

using Parameters = OrvoAutoConstrainingParameters;

// The word for each type, in type order. Type t reads its flag from "OrvoACP" + kTypeWords[t - 1]
// and its propagation length from the same key plus "Propag", so this table must follow the
// numbering of OrvoACType.
constexpr const char* kTypeWords[Parameters::TypeCount] = {
    "Distance",  "Angle",         "Parallelism", "Perpendicularity", "Coincidence",
    "Tangency",  "Antitangency",  "Radius",      "MajorRadius",      "MinorRadius",
    "ApexAngle", "Concentricity", "Coaxiality",  "MidPoint",         "Symmetry",
};

// Converts a plain number to a type without any check, so the tests can walk 1..TypeCount and also
// build values outside that range.
OrvoACType Type(int number) {
  return static_cast<OrvoACType>(number);
}

// Every test starts from an environment without any key of this family, so that the
// in-process overrides (OrvoSetEnv) are what the parameters read.
class OrvoAutoConstrainingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process variables are cleared as well as pairs, because a process variable takes precedence
    // over an in-process pair and a leftover one would hide what OrvoSetEnv sets.
    unsetenv("ORVAutoConstraining");
    unsetenv("OrvoACPDefaultPropag");
    for (const char* word : kTypeWords) {
      unsetenv((std::string("OrvoACP") + word).c_str());
      unsetenv((std::string("OrvoACP") + word + "Propag").c_str());
    }
    // Drops every pair registered by an earlier test.
    OrvoFlushEnv();
  }
  void TearDown() override { OrvoFlushEnv(); }
};

// The values an object holds before anything is read: mode off, no type used, weight 1.0 and every
// propagation length 1.
void ExpectDefaults(const Parameters& p) {
  EXPECT_EQ(p.IsActivated(), 0);
  EXPECT_EQ(p.GetDefaultPropagLength(), 1);
  for (int t = 1; t <= Parameters::TypeCount; ++t) {
    EXPECT_EQ(p.GetConstraint(Type(t)), 0) << t;
    EXPECT_EQ(p.GetWeight(Type(t)), 1.0) << t;
    EXPECT_EQ(p.GetPropagLength(Type(t)), 1) << t;
  }
}

TEST_F(OrvoAutoConstrainingTest, DefaultsWithAnEmptyEnvironment) {
  Parameters fresh;
  ExpectDefaults(fresh);
  Parameters read;
  // Reading an empty environment must change nothing, because absent keys leave each entry as it
  // is.
  read.InitializeWithEnv();
  ExpectDefaults(read);
}

TEST_F(OrvoAutoConstrainingTest, TheSingletonIsCreatedOnceAndReadsTheEnvironment) {
  OrvoSetEnv("ORVAutoConstraining", "TRUE");
  OrvoSetEnv("OrvoACPRadius", "TRUE");
  // The first call builds the singleton from the keys set just above, and the second call must
  // return the same object.
  Parameters& first = GetAutoConstrainingParameters();
  EXPECT_EQ(&GetAutoConstrainingParameters(), &first);
  EXPECT_EQ(first.IsActivated(), 1);
  EXPECT_EQ(first.GetConstraint(OrvoACRadius), 1);
  // Later changes of the environment do not reach the existing singleton.
  OrvoSetEnv("OrvoACPAngle", "TRUE");
  EXPECT_EQ(GetAutoConstrainingParameters().GetConstraint(OrvoACAngle), 0);
}

TEST_F(OrvoAutoConstrainingTest, TheModeIsOnOnlyForTheExactWordTrue) {
  const struct {
    const char* value;
    unsigned char expected;
  } cases[] = {{"TRUE", 1}, {"true", 0}, {"True", 0}, {"TRUE ", 0}, {"1", 0}, {"FALSE", 0}};
  for (const auto& c : cases) {
    OrvoSetEnv("ORVAutoConstraining", c.value);
    Parameters p;
    // The mode is turned on first to show that reading the key overwrites it when the word is
    // anything but "TRUE".
    p.SetUseAutoContrainingMode(1);
    p.InitializeWithEnv();  // the key is always read
    EXPECT_EQ(p.IsActivated(), c.expected) << c.value;
  }
}

TEST_F(OrvoAutoConstrainingTest, EachTypeIsReadFromItsOwnKeys) {
  // Type t gets the flag when t is odd and the length 10 + t.
  for (int t = 1; t <= Parameters::TypeCount; ++t) {
    std::string word = kTypeWords[t - 1];
    // Odd t gets "TRUE" and even t gets "true", which the previous test shows counts as off. For
    // example, t = 3 ends with flag 1 and length 13.
    OrvoSetEnv(("OrvoACP" + word).c_str(), t % 2 ? "TRUE" : "true");
    OrvoSetEnv(("OrvoACP" + word + "Propag").c_str(), std::to_string(10 + t).c_str());
  }
  Parameters p;
  p.InitializeWithEnv();
  for (int t = 1; t <= Parameters::TypeCount; ++t) {
    EXPECT_EQ(p.GetConstraint(Type(t)), t % 2) << kTypeWords[t - 1];
    EXPECT_EQ(p.GetPropagLength(Type(t)), 10 + t) << kTypeWords[t - 1];
    EXPECT_EQ(p.GetWeight(Type(t)), 1.0) << "weights are never read";
  }
  // The default length has its own key, which is not set here, so it stays 1.
  EXPECT_EQ(p.GetDefaultPropagLength(), 1);
}

TEST_F(OrvoAutoConstrainingTest, PropagationLengthReadingRule) {
  const struct {
    const char* value;  // null: the key is absent
    short expected;
  } cases[] = {
      {nullptr, 5},                                // absent: the entry stays
      {"4", 4},      {"-3", -3}, {"abc", 0},       // not empty: converted, 0 when not a number
      {"12abc", 12}, {" 7", 7},  {"70000", 4464},  // kept to 16 bits
  };
  for (const auto& c : cases) {
    OrvoUnsetEnv("OrvoACPAnglePropag");
    if (c.value) OrvoSetEnv("OrvoACPAnglePropag", c.value);
    // Every entry starts at 5, so each case shows whether reading replaced the entry or left it
    // alone.
    Parameters::ACPropagationLength lengths(5);
    lengths.InitializeWithEnv();
    // The length array is indexed by the type value itself, with no minus one. The case 70000 ends
    // as 70000 − 65536 = 4464.
    EXPECT_EQ(lengths.length[OrvoACAngle], c.expected) << (c.value ? c.value : "(absent)");
  }
}

TEST_F(OrvoAutoConstrainingTest, AnEmptyProcessVariableLeavesTheLengthAlone) {
  // The process variable exists but is empty, and the entry keeps its starting value 5.
  setenv("OrvoACPDistancePropag", "", 1);
  Parameters::ACPropagationLength lengths(5);
  lengths.InitializeWithEnv();
  EXPECT_EQ(lengths.length[OrvoACDistance], 5);
  unsetenv("OrvoACPDistancePropag");
}

TEST_F(OrvoAutoConstrainingTest, TheDefaultLengthDoesNotSpreadToTheTypes) {
  // The default length is read into its own field only. Per-type lengths keep 1 and do not take
  // the default.
  OrvoSetEnv("OrvoACPDefaultPropag", "4");
  Parameters p;
  p.InitializeWithEnv();
  EXPECT_EQ(p.GetDefaultPropagLength(), 4);
  EXPECT_EQ(p.GetPropagLength(OrvoACDistance), 1);
}

TEST_F(OrvoAutoConstrainingTest, SettersChangeOneEntryAndCopiesTakeThemAll) {
  Parameters p;
  p.SetUseAutoContrainingMode(1);
  p.SetConstraint(OrvoACSymmetry, 1);
  p.SetWeight(OrvoACMidPoint, 2.5);
  p.SetPropagLength(OrvoACDistance, 9);
  p.SetDefaultPropagLength(3);

  Parameters copy;
  // Both assignment and copy construction are checked, and each result must carry every entry that
  // was set.
  copy = p;
  Parameters constructed(p);
  for (const Parameters* q : {&p, &copy, &constructed}) {
    EXPECT_EQ(q->IsActivated(), 1);
    EXPECT_EQ(q->GetConstraint(OrvoACSymmetry), 1);
    // Neighbouring entries are checked to show that each setter touches only the type it names.
    EXPECT_EQ(q->GetConstraint(OrvoACMidPoint), 0);
    EXPECT_EQ(q->GetWeight(OrvoACMidPoint), 2.5);
    EXPECT_EQ(q->GetWeight(OrvoACSymmetry), 1.0);
    EXPECT_EQ(q->GetPropagLength(OrvoACDistance), 9);
    EXPECT_EQ(q->GetPropagLength(OrvoACAngle), 1);
    EXPECT_EQ(q->GetDefaultPropagLength(), 3);
  }
}

TEST(OrvoAutoConstrainingValueTypes, ConstructorsFillEveryEntry) {
  // The length array has one more entry than the other two (indices 0 to TypeCount), which matches
  // indexing it by type value.
  Parameters::UsedConstraintTypes used;
  Parameters::ConstraintWeight weights;
  Parameters::ACPropagationLength one;
  Parameters::ACPropagationLength six(6);
  for (int i = 0; i < Parameters::TypeCount; ++i) {
    EXPECT_EQ(used.used[i], 0);
    EXPECT_EQ(weights.weight[i], 1.0);
  }
  for (int i = 0; i <= Parameters::TypeCount; ++i) {
    EXPECT_EQ(one.length[i], 1);
    EXPECT_EQ(six.length[i], 6);
  }
}

// --- Invalid types -----------------------------------------------------------------------------

TEST_F(OrvoAutoConstrainingTest, AnInvalidTypeIsReportedAndChangesNothing) {
  OrvoGlobalParameters& global = GetGlobalParameters();
  OrvoAssertMode savedMode = global.GetAssertMode();
  // TRACE makes each failed check write one report line and return, so the calls below can
  // continue.
  global.SetAssertMode(OrvoAssertMode_TRACE);

  const std::string where =
      "Assertion failed: 0, file "
      "OrvoUtilities/OrvoUtilities.m/src/OrvoAutoConstrainingParameters, line ";
  Parameters p;
  const Parameters before = p;
  // The values lie outside 1..TypeCount on both sides.
  for (int bad : {0, 16, -1, 1000}) {
    TraceCapture trace;
    EXPECT_EQ(p.GetConstraint(Type(bad)), 0);
    // For an invalid type the getters give 0 for the flag and -1 for the weight and the length.
    EXPECT_EQ(p.GetWeight(Type(bad)), -1.0);
    EXPECT_EQ(p.GetPropagLength(Type(bad)), -1);
    p.SetConstraint(Type(bad), 1);
    p.SetWeight(Type(bad), 5.0);
    p.SetPropagLength(Type(bad), 5);
    // One report per call, in call order: the three getters, then the three setters.
    EXPECT_EQ(trace.Text(), where + "316\n" + where + "375\n" + where + "442\n" + where + "289\n" +
                                where + "348\n" + where + "415\n")
        << "type " << bad;
  }
  // The setters must have written nothing, checked against the copy taken before the loop.
  for (int t = 1; t <= Parameters::TypeCount; ++t) {
    EXPECT_EQ(p.GetConstraint(Type(t)), before.GetConstraint(Type(t)));
    EXPECT_EQ(p.GetWeight(Type(t)), before.GetWeight(Type(t)));
    EXPECT_EQ(p.GetPropagLength(Type(t)), before.GetPropagLength(Type(t)));
  }
  EXPECT_EQ(p.GetDefaultPropagLength(), before.GetDefaultPropagLength());

  global.SetAssertMode(OrvoAssertMode_NONE);
  TraceCapture silent;
  // In NONE mode the same call still returns -1.0 but writes no line.
  EXPECT_EQ(p.GetWeight(Type(16)), -1.0);
  EXPECT_EQ(silent.Text(), "");
  // The mode is restored here because this fixture's TearDown does not restore it.
  global.SetAssertMode(savedMode);
}

}  // namespace
