// OrvoStorage and the record-file writers of OrvoStream: filing sections by part and run,
// duplicates and their traces, the record header and the sectioned layout, byte for byte.
#include "OrvoStorage.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"
#include "Platform/OrvoPlatform.h"
#include "support/TraceCapture.h"

namespace {

using S = OrvoStorage;

// Valid only for streams that collect text in memory, where GetStream is the stringstream holding
// it; every test here calls it only on those.
std::string Text(const OrvoStream& s) {
  return static_cast<std::stringstream*>(s.GetStream())->str();
}

// The trace level of the global parameters for one test; it can only be raised in developer
// mode, entered with the day's access code through the custom environment.
class TraceLevelScope {
 public:
  // The order matters: the code is put in the environment first, Initialize then rereads it so
  // developer mode is on, and only after that does SetTraceLevel run. Setting the level before
  // Initialize would have it replaced by the reread parameters.
  explicit TraceLevelScope(int level) {
    const int code = OrvoInternal::DeveloperAccessCode(OrvoInternal::PlatformLocalDate());
    OrvoSetEnv(kCodeKey, OrvoString(code));
    GetGlobalParameters().Initialize();
    GetGlobalParameters().SetTraceLevel(level);
  }
  // Removing the key and initializing again makes later tests start from parameters read without
  // the code, so the raised level does not carry over.
  ~TraceLevelScope() {
    OrvoUnsetEnv(kCodeKey);
    GetGlobalParameters().Initialize();
  }

 private:
  // Name of the environment entry that carries the code; it is set and unset only by this class.
  static constexpr const char* kCodeKey = "OrvoUseSystemConstants";
};

// Version printing and nesting level for one test.
class HeaderScope {
 public:
  // Both settings are process-wide. The destructor restores fixed values (printing on, nesting 0),
  // not the values found on entry, so a setting made before the scope is lost.
  HeaderScope(bool printVersion, int nesting) {
    GetGlobalParameters().SetPrintVersion(printVersion ? 1 : 0);
    GetGlobalParameters().SetNestingLevel(nesting);
  }
  ~HeaderScope() {
    GetGlobalParameters().SetPrintVersion(1);
    GetGlobalParameters().SetNestingLevel(0);
  }
};

// Walks the singly linked list through next until null. Empty storage gives 0.
int Count(const OrvoStorage& storage) {
  int n = 0;
  for (const S::Section* s = storage.GetFirstSection(); s; s = s->next) ++n;
  return n;
}

// --- Storage ---------------------------------------------------------------------------------

TEST(Storage, StartsEmptyOnInputRunZero) {
  // A new storage has no sections, and its current place is input run 0.
  OrvoStorage storage;
  EXPECT_EQ(storage.GetFirstSection(), nullptr);
  EXPECT_EQ(storage.GetCurrentPart(), S::ReplayInput);
  EXPECT_EQ(storage.GetCurrentIndex(), 0);
  EXPECT_FALSE(storage.HasSections(S::ReplayInput, 0));
}

// Sections are appended at the tail: b, a, c come back in the order they were added, not sorted by
// name, part or run.
TEST(Storage, KeepsInsertionOrderAndSharesTheStrings) {
  OrvoStorage storage;
  const OrvoString body("points");
  ASSERT_TRUE(storage.AddSection("b", "", body, S::ReplayOutput, 1));
  ASSERT_TRUE(storage.AddSection("a", "x y", "", S::ReplayInput, 0));
  ASSERT_TRUE(storage.AddSection("c", "", "z", S::ReplayScript, 3));
  const S::Section* s = storage.GetFirstSection();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "b");
  EXPECT_EQ(s->body.str(), body.str());  // a shared copy, not a new block
  EXPECT_EQ(s->part, S::ReplayOutput);
  EXPECT_EQ(s->index, 1);
  s = s->next;
  EXPECT_EQ(s->name, "a");
  EXPECT_EQ(s->options, "x y");
  EXPECT_EQ(s->index, 0);
  s = s->next;
  EXPECT_EQ(s->name, "c");
  EXPECT_EQ(s->part, S::ReplayScript);
  EXPECT_EQ(s->next, nullptr);
}

// A duplicate has the same name, part and run. A second add returns false, writes one trace line
// and leaves the first section's options and body as they were.
TEST(Storage, RefusesADuplicateWithATraceLine) {
  OrvoStorage storage;
  ASSERT_TRUE(storage.AddSection("Points", "o", "b", S::ReplayInput, 1));
  {
    // The capture covers only this block, so the adds below are not checked for trace output.
    TraceCapture out;
    EXPECT_FALSE(storage.AddSection("Points", "other", "other", S::ReplayInput, 1));
    EXPECT_EQ(out.Text(), "Duplicated section Points found\n");
  }
  EXPECT_EQ(Count(storage), 1);
  EXPECT_EQ(storage.GetFirstSection()->options, "o");
  // Another part or another run is another place.
  EXPECT_TRUE(storage.AddSection("Points", "", "b", S::ReplayOutput, 1));
  EXPECT_TRUE(storage.AddSection("Points", "", "b", S::ReplayInput, 2));
  // Names are compared with case, so "points" is not a duplicate of "Points".
  EXPECT_TRUE(storage.AddSection("points", "", "b", S::ReplayInput, 1));
  // The first section plus three accepted adds gives 4.
  EXPECT_EQ(Count(storage), 4);
}

// ChooseReplayPart(Output, 2) makes run 2 current. An add with run 0 then stores run 2 but keeps
// the part it was given, Input.
TEST(Storage, RunZeroMeansTheCurrentRun) {
  OrvoStorage storage;
  storage.ChooseReplayPart(S::ReplayOutput, 2);
  ASSERT_TRUE(storage.AddSection("Points", "", "b", S::ReplayInput, 0));
  EXPECT_EQ(storage.GetFirstSection()->part, S::ReplayInput);
  EXPECT_EQ(storage.GetFirstSection()->index, 2);
  EXPECT_EQ(storage.FindSection("Points"), nullptr);  // it looks in output 2
  storage.ChooseReplayPart(S::ReplayInput, 0);        // keeps run 2
  EXPECT_EQ(storage.GetCurrentIndex(), 2);
  EXPECT_EQ(storage.FindSection("Points"), storage.GetFirstSection());
  // HasSections also resolves run 0 to the current run 2, so both queries find the one section.
  // Output 0 resolves to Output 2, which is empty.
  EXPECT_TRUE(storage.HasSections(S::ReplayInput, 0));
  EXPECT_TRUE(storage.HasSections(S::ReplayInput, 2));
  EXPECT_FALSE(storage.HasSections(S::ReplayOutput, 0));
  // A duplicate through run 0 is one too.
  TraceCapture out;
  // The stored key, Input 2, equals the resolved key of this add; the capture only keeps the
  // duplicate trace line out of the test output.
  EXPECT_FALSE(storage.AddSection("Points", "", "c", S::ReplayInput, 0));
}

// FindSection searches only the current part and run: with Input 0 current, the "a" added second
// is found, and choosing Output 0 finds the other one.
TEST(Storage, FindSectionTakesTheFirstMatch) {
  OrvoStorage storage;
  storage.AddSection("a", "", "1", S::ReplayOutput, 0);
  storage.AddSection("a", "", "2", S::ReplayInput, 0);
  EXPECT_EQ(storage.FindSection("a")->body, "2");
  storage.ChooseReplayPart(S::ReplayOutput, 0);
  EXPECT_EQ(storage.FindSection("a")->body, "1");
  // Null when the current place has no section of that name.
  EXPECT_EQ(storage.FindSection("b"), nullptr);
}

// CreateSection returns a new section with only its part set and does not link it into the list.
// The caller owns it and must delete it.
TEST(Storage, CreateSectionGivesAnUnlinkedSection) {
  OrvoStorage storage;
  S::Section* s = storage.CreateSection(S::ReplayReference);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(s->name.isEmpty() && s->options.isEmpty() && s->body.isEmpty());
  EXPECT_EQ(s->part, S::ReplayReference);
  EXPECT_EQ(s->index, 0);
  EXPECT_EQ(s->next, nullptr);
  EXPECT_EQ(storage.GetFirstSection(), nullptr);
  delete s;
}

// Each add traces three lines: the part name padded to nine columns with the resolved run, then
// options, then body, printed even when empty.
TEST(Storage, TracesAddedSectionsFromLevelSix) {
  TraceLevelScope level(6);
  // Checks that developer mode took effect, so a failure below is not caused by the level being
  // refused.
  ASSERT_EQ(GetGlobalParameters().GetTraceLevel(), 6);
  OrvoStorage storage;
  storage.ChooseReplayPart(S::ReplayOutput, 2);
  TraceCapture out;
  // Run 0 is resolved to the current run before tracing, so the line shows INPUT 2.
  ASSERT_TRUE(storage.AddSection("Points", "a b", "p1;", S::ReplayInput, 0));
  ASSERT_TRUE(storage.AddSection("Fix", "", "", S::ReplayReference, 7));
  EXPECT_EQ(out.Text(),
            "Added INPUT     2 section Points\n"
            "           with options a b\n"
            "              with body p1;\n"
            "Added REFERENCE 7 section Fix\n"
            "           with options \n"
            "              with body \n");
}

// The trace of added sections starts at level 6, so level 5 writes nothing.
TEST(Storage, TracesNothingBelowLevelSix) {
  TraceLevelScope level(5);
  OrvoStorage storage;
  TraceCapture out;
  ASSERT_TRUE(storage.AddSection("Points", "a", "b", S::ReplayInput, 0));
  EXPECT_EQ(out.Text(), "");
}

// --- Record header ---------------------------------------------------------------------------

TEST(RecordHeader, WritesTheWorkedExample) {
  // With version printing on and nesting 0, the header has the name line, the number line, the
  // version line and a blank line.
  HeaderScope scope(true, 0);
  OrvoStream s;
  // 0x50003 splits into its high 16 bits, 5, shown after "level", and its low 16 bits, 3, shown
  // after "hf".
  s.WriteHeader("Solve", 3, 0x50003u);
  EXPECT_EQ(Text(s), "#Solve\n#3\n# ORV version ORV_16W16 level 5 hf3\n\n");
}

TEST(RecordHeader, VersionLineVariants) {
  struct Case {
    bool printVersion;
    int nesting;
    bool withLevel;
    unsigned int level;
    const char* expected;
  };
  // A zero low half drops the hf field (0x50000 gives "level 5" only). Leaving out the level ends
  // the line after the version name. The version line appears only with printing on and nesting 0;
  // nesting 1 or 2 removes it even when printing is on.
  const Case cases[] = {
      {true, 0, true, 0x50000u, "#Solve\n#3\n# ORV version ORV_16W16 level 5\n\n"},
      {true, 0, true, 0xFFFFFFFFu, "#Solve\n#3\n# ORV version ORV_16W16 level 65535 hf65535\n\n"},
      {true, 0, true, 0x00000001u, "#Solve\n#3\n# ORV version ORV_16W16 level 0 hf1\n\n"},
      {true, 0, false, 0, "#Solve\n#3\n# ORV version ORV_16W16\n\n"},
      {false, 0, true, 0x50003u, "#Solve\n#3\n\n"},
      {false, 0, false, 0, "#Solve\n#3\n\n"},
      {true, 1, true, 0x50003u, "#Solve\n#3\n\n"},
      {true, 2, false, 0, "#Solve\n#3\n\n"},
  };
  for (const Case& c : cases) {
    HeaderScope scope(c.printVersion, c.nesting);
    OrvoStream s;
    if (c.withLevel)
      s.WriteHeader("Solve", 3, c.level);
    else
      s.WriteHeader("Solve", 3);
    // On failure the message shows which case it was.
    EXPECT_EQ(Text(s), c.expected) << c.printVersion << ' ' << c.nesting << ' ' << c.level;
  }
}

// The number is written as a signed value, and an empty name leaves a bare "#".
TEST(RecordHeader, NegativeVersionAndEmptyName) {
  HeaderScope scope(false, 0);
  OrvoStream s;
  s.WriteHeader("", -7);
  EXPECT_EQ(Text(s), "#\n#-7\n\n");
}

// Custom environment entries follow the header as an ENVIRONMENT block: each is written as
// NAME=VALUE; on its own line, followed by a blank line. Here GS comes before Level, though Level
// was set first.
TEST(RecordHeader, EndsWithTheCustomEnvironment) {
  HeaderScope scope(true, 0);
  OrvoSetEnv("OrvoRecordTestLevel", "3");
  OrvoSetEnv("OrvoRecordTestGS", "TRUE");
  OrvoStream s;
  s.WriteHeader("Solve", 3, 0x50003u);
  // Unset right after writing, since the text is already in the stream and later headers must not
  // include these entries.
  OrvoUnsetEnv("OrvoRecordTestLevel");
  OrvoUnsetEnv("OrvoRecordTestGS");
  EXPECT_EQ(Text(s),
            "#Solve\n#3\n# ORV version ORV_16W16 level 5 hf3\n\n"
            "#!ENVIRONMENT\n\nOrvoRecordTestGS=TRUE;\nOrvoRecordTestLevel=3;\n\n");
}

// --- Sections --------------------------------------------------------------------------------

TEST(RecordSections, WritesNameOptionsBlankLineAndBody) {
  // Each written section is the name, then a space and the options if there are any, a newline, a
  // blank line, and the body followed by a newline. A body already ending in a newline gets
  // another one, which leaves a blank line.
  OrvoStream s;
  S& st = s.GetStorage();
  st.AddSection("Points", "count 2", "p1 0 0 0;\np2 1 0 0;", S::ReplayInput, 0);
  st.AddSection("Plain", "", "body", S::ReplayInput, 0);
  st.AddSection("OptionsOnly", "x", "", S::ReplayInput, 0);
  st.AddSection("Empty", "", "", S::ReplayInput, 0);  // stored, never written
  st.AddSection("EndsWithLineEnd", "", "a;\n", S::ReplayInput, 0);
  // Run 1 is left out: this call for a single part writes run 0 only here.
  st.AddSection("Elsewhere", "", "b", S::ReplayInput, 1);
  s.WriteSections(S::ReplayInput);
  EXPECT_EQ(Text(s),
            "Points count 2\n\np1 0 0 0;\np2 1 0 0;\n"
            "Plain\n\nbody\n"
            "OptionsOnly x\n\n"
            "EndsWithLineEnd\n\na;\n\n");
  EXPECT_EQ(Count(st), 6);  // writing removes nothing
}

// With a run given, output of run 0 is headed "Output" with no number, while input of a nonzero
// run is headed with its number.
TEST(RecordSections, SeparatorLines) {
  OrvoStream s;
  S& st = s.GetStorage();
  st.AddSection("o", "", "x", S::ReplayOutput, 0);
  s.WriteSections(S::ReplayAll, 0);
  EXPECT_EQ(Text(s), "#!!======= Output =======\no\n\nx\n");

  OrvoStream t;
  t.GetStorage().AddSection("i", "", "y", S::ReplayInput, 2);
  t.WriteSections(S::ReplayAll, 2);
  EXPECT_EQ(Text(t), "#!!======= Input 2 =======\ni\n\ny\n");
}

// Script and run-0 input come first without separators. Each numbered run then writes its input
// separator and inputs, followed by its output separator and outputs.
TEST(RecordSections, AllPartsWithNumberedRuns) {
  OrvoStream s;
  S& st = s.GetStorage();
  st.AddSection("in1", "", "a", S::ReplayInput, 1);
  st.AddSection("in0", "", "b", S::ReplayInput, 0);
  st.AddSection("out1", "", "c", S::ReplayOutput, 1);
  st.AddSection("in2", "", "d", S::ReplayInput, 2);
  st.AddSection("script", "", "e", S::ReplayScript, 0);
  st.AddSection("ref", "", "f", S::ReplayReference, 0);  // never written by this form
  st.AddSection("out4", "", "g", S::ReplayOutput, 4);    // no input run 4
  s.WriteSections(S::ReplayAll);
  // No output of run 0: no unnumbered output separator. Run 2 has an output separator and
  // nothing after it.
  EXPECT_EQ(Text(s),
            "script\n\ne\n"
            "in0\n\nb\n"
            "#!!======= Input 1 =======\n"
            "in1\n\na\n"
            "#!!======= Output 1 =======\n"
            "out1\n\nc\n"
            "#!!======= Input 2 =======\n"
            "in2\n\nd\n"
            "#!!======= Output 2 =======\n");

  // Output of run 0 is detected even when it is empty, which is enough for the separator.
  OrvoStream t;
  t.GetStorage().AddSection("in0", "", "b", S::ReplayInput, 0);
  t.GetStorage().AddSection("out0", "", "", S::ReplayOutput, 0);  // counts, though unwritten
  t.WriteSections(S::ReplayAll);
  EXPECT_EQ(Text(t), "in0\n\nb\n#!!======= Output =======\n");
}

// For a nonzero run, only that run's input is written, behind its numbered separator. Script and
// run-0 input are skipped.
TEST(RecordSections, OneRunOfAllParts) {
  OrvoStream s;
  S& st = s.GetStorage();
  st.AddSection("script", "", "e", S::ReplayScript, 0);
  st.AddSection("in0", "", "b", S::ReplayInput, 0);
  st.AddSection("in3", "", "a", S::ReplayInput, 3);
  st.AddSection("script3", "", "s", S::ReplayScript, 3);  // this form writes script of run 0 only
  s.WriteSections(S::ReplayAll, 3);
  EXPECT_EQ(Text(s), "#!!======= Input 3 =======\nin3\n\na\n");

  OrvoStream t;
  t.GetStorage().AddSection("in0", "", "b", S::ReplayInput, 0);
  t.GetStorage().AddSection("out0", "", "c", S::ReplayOutput, 0);
  t.GetStorage().AddSection("script", "", "e", S::ReplayScript, 0);
  // For run 0 the order is script, input, then the Output separator and output, whatever the order
  // of adding: the script was added last.
  t.WriteSections(S::ReplayAll, 0);
  EXPECT_EQ(Text(t), "script\n\ne\nin0\n\nb\n#!!======= Output =======\nout0\n\nc\n");
}

// A single part is written with no separators, and each call appends to the same stream.
TEST(RecordSections, OnePartOneRun) {
  OrvoStream s;
  S& st = s.GetStorage();
  st.AddSection("r", "", "x", S::ReplayReference, 2);
  st.AddSection("r0", "", "y", S::ReplayReference, 0);
  s.WriteSections(S::ReplayReference, 2);
  s.WriteSections(S::ReplayReference);
  EXPECT_EQ(Text(s), "r\n\nx\nr0\n\ny\n");
}

// The unnumbered output separator asks HasSections with run 0, which means the current run.
TEST(RecordSections, OutputSeparatorFollowsTheCurrentRun) {
  // Run 2 is current, so HasSections(Output, 0) looks at output 2 and finds out2. The separator is
  // written, but out2 itself is not, being neither run 0 nor a numbered run with input.
  OrvoStream s;
  S& st = s.GetStorage();
  st.AddSection("in0", "", "b", S::ReplayInput, 0);
  st.AddSection("out2", "", "c", S::ReplayOutput, 2);
  st.ChooseReplayPart(S::ReplayInput, 2);
  s.WriteSections(S::ReplayAll);
  EXPECT_EQ(Text(s), "in0\n\nb\n#!!======= Output =======\n");
}

// The stream forwards the choice to its storage. Leaving out the run keeps the current run 4
// rather than setting 0.
TEST(RecordSections, StreamChoosesThePartOfItsStorage) {
  OrvoStream s;
  s.ChooseReplayPart(S::ReplayOutput, 4);
  EXPECT_EQ(s.GetStorage().GetCurrentPart(), S::ReplayOutput);
  EXPECT_EQ(s.GetStorage().GetCurrentIndex(), 4);
  s.ChooseReplayPart(S::ReplayScript);
  EXPECT_EQ(s.GetStorage().GetCurrentPart(), S::ReplayScript);
  EXPECT_EQ(s.GetStorage().GetCurrentIndex(), 4);
}

// Built on a null ostream: header and section writes produce no output, and the storage still
// holds its section afterwards.
TEST(RecordSections, WithoutAStreamNothingIsWritten) {
  OrvoStream s(static_cast<std::ostream*>(nullptr));
  s.GetStorage().AddSection("a", "", "b", S::ReplayInput, 1);
  s.WriteHeader("Solve", 3, 0x50003u);
  s.WriteSections(S::ReplayAll);
  s.WriteSections(S::ReplayAll, 1);
  EXPECT_EQ(s.GetOutputStream(), nullptr);
  EXPECT_EQ(Count(s.GetStorage()), 1);
}

TEST(RecordSections, StreamDestroysItsSections) {
  // Under the leak checker: the sections and their strings go with the stream.
  auto* s = new OrvoStream;
  // Fifty distinct names in runs 1 to 50, so no add is refused as a duplicate.
  for (int i = 1; i <= 50; ++i)
    s->GetStorage().AddSection(OrvoString("s") + OrvoString(i), "o", "b", S::ReplayInput, i);
  EXPECT_EQ(Count(s->GetStorage()), 50);
  delete s;
}

}  // namespace
