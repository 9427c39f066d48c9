// OrvoRecordFileReader: reading record and script files back into a storage, the round trip
// with the writer, and damaged files (each rejected with file, line and what was expected,
// leaving the caller's storage alone).
#include "OrvoRecordReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"

namespace {

using S = OrvoStorage;
namespace fs = std::filesystem;

// The fixture directory, taken from the ORVO_TEST_FIXTURES macro.
const std::string kFixtures = std::string(ORVO_TEST_FIXTURES) + "/records/";

// A section as plain values, for comparisons and messages.
struct Plain {
  std::string name, options, body;
  // part holds an S::ReplayPart as an int; index is the run within that part.
  int part;
  int index;
  // The defaulted comparison checks all five fields, so vectors of Plain compare section by
  // section in EXPECT_EQ.
  bool operator==(const Plain&) const = default;
};

// Lets gtest print a Plain in failure messages: part, run, then name, options and body in quotes.
std::ostream& operator<<(std::ostream& os, const Plain& p) {
  return os << '{' << p.part << ' ' << p.index << " \"" << p.name << "\" \"" << p.options << "\" \""
            << p.body << "\"}";
}

// Walks the sections from the first one along next, in the storage's own order.
std::vector<Plain> Sections(const OrvoStorage& storage) {
  std::vector<Plain> out;
  for (const S::Section* s = storage.GetFirstSection(); s; s = s->next)
    out.push_back(
        {s->name.str(), s->options.str(), s->body.str(), static_cast<int>(s->part), s->index});
  return out;
}

// Relies on a default-constructed OrvoStream writing into a std::stringstream; the cast is not
// checked.
std::string Text(const OrvoStream& s) {
  return static_cast<std::stringstream*>(s.GetStream())->str();
}

// source is the name put in front of messages, as in "a.ORVReplay:2: ...".
bool Read(OrvoRecordFileReader& reader, const std::string& text, OrvoStorage& storage,
          const char* source = "memory") {
  return reader.ReadText(text.data(), text.size(), source, storage);
}

std::string Message(const OrvoRecordFileReader& reader) {
  return reader.GetErrorMessage().str();
}

// --- Reading what the writer writes ----------------------------------------------------------

TEST(RecordReader, ReadsAnOperatorRecord) {
  OrvoRecordFileReader reader;
  OrvoStorage storage;
  const std::string file = kFixtures + "operator_record.ORVReplay";
  // On failure, the reader's message is printed.
  ASSERT_TRUE(reader.ReadFile(file.c_str(), storage)) << reader.GetErrorMessage().str();
  EXPECT_FALSE(reader.HasError());
  EXPECT_TRUE(reader.HasHeader());
  EXPECT_EQ(reader.GetName(), "Solve");
  EXPECT_EQ(reader.GetVersion(), 3);
  EXPECT_TRUE(reader.HasVersionLine());
  EXPECT_EQ(reader.GetVersionTag(), "ORV_16W16");
  EXPECT_TRUE(reader.HasLevel());
  EXPECT_EQ(reader.GetLevel(), 0x50003u);
  ASSERT_EQ(reader.GetEnvironmentCount(), 2);
  EXPECT_EQ(reader.GetEnvironmentEntry(0).key, "OrvoUseGS");
  EXPECT_EQ(reader.GetEnvironmentEntry(0).value, "TRUE");
  EXPECT_EQ(reader.GetEnvironmentEntry(1).key, "OrvoLevel");
  EXPECT_EQ(reader.GetEnvironmentEntry(1).value, "3");
  // An index past the end or below zero gives an empty entry instead of failing.
  EXPECT_TRUE(reader.GetEnvironmentEntry(2).key.isEmpty());
  EXPECT_TRUE(reader.GetEnvironmentEntry(-1).key.isEmpty());
  EXPECT_EQ(reader.GetSectionCount(), 3);
  // Sections before any separator go to the input part, those after an output separator to the
  // output part; all are in run 0.
  const std::vector<Plain> expected = {
      {"Points", "count 2", "p1 0 0 0;\np2 1 0 0;\n", S::ReplayInput, 0},
      {"Tolerance", "", "1e-06", S::ReplayInput, 0},
      {"Result", "ok", "rank 3;\n", S::ReplayOutput, 0},
  };
  EXPECT_EQ(Sections(storage), expected);
}

TEST(RecordReader, ScriptFilesLeadWithTheScriptPart) {
  const std::string file = kFixtures + "script_file.ORVScript";
  {
    OrvoRecordFileReader reader;
    OrvoStorage storage;
    ASSERT_TRUE(reader.ReadFile(file.c_str(), storage)) << reader.GetErrorMessage().str();
    // The script file has no header.
    EXPECT_FALSE(reader.HasHeader());
    // Without SetLeadingPart, the sections before the first separator of this file go to the
    // script part.
    const std::vector<Plain> expected = {
        {"Load", "model.ORVReplay", "step 1;\nstep 2;\n", S::ReplayScript, 0},
        {"Status", "", "done", S::ReplayOutput, 0},
    };
    EXPECT_EQ(Sections(storage), expected);
  }
  {
    OrvoRecordFileReader reader;
    // The leading part decides where sections before any separator go.
    reader.SetLeadingPart(S::ReplayReference);
    OrvoStorage storage;
    ASSERT_TRUE(reader.ReadFile(file.c_str(), storage));
    EXPECT_EQ(storage.GetFirstSection()->part, S::ReplayReference);
    reader.SetLeadingPart(static_cast<S::ReplayPart>(9));  // ignored
    EXPECT_EQ(reader.GetLeadingPart(), S::ReplayReference);
  }
}

// What OrvoStream::WriteHeader writes must read back: the name with a blank, a negative version,
// levels up to 0xFFFFFFFF, and the environment.
TEST(RecordReader, ReadsWhatWriteHeaderWrites) {
  struct Case {
    bool printVersion;
    bool withLevel;
    unsigned int level;
  };
  const Case cases[] = {{true, true, 0x50003u},
                        {true, true, 0x50000u},
                        {true, true, 0xFFFFFFFFu},
                        {true, false, 0},
                        {false, true, 0x50003u}};
  // An environment value holding '=' and ';', to show that neither splits the entry.
  OrvoSetEnv("OrvoRecordReaderKey", "a=b;c");
  for (const Case& c : cases) {
    // A global switch; with it off, no version line is written.
    GetGlobalParameters().SetPrintVersion(c.printVersion ? 1 : 0);
    OrvoStream s;
    if (c.withLevel)
      s.WriteHeader("Solve it", -12, c.level);
    else
      s.WriteHeader("Solve it", -12);
    s.GetStorage().AddSection("A", "", "x", S::ReplayInput, 0);
    s.WriteSections(S::ReplayAll);

    OrvoRecordFileReader reader;
    OrvoStorage storage;
    ASSERT_TRUE(Read(reader, Text(s), storage)) << reader.GetErrorMessage().str();
    EXPECT_TRUE(reader.HasHeader());
    EXPECT_EQ(reader.GetName(), "Solve it");
    EXPECT_EQ(reader.GetVersion(), -12);
    EXPECT_EQ(reader.HasVersionLine() != 0, c.printVersion);
    // The level is read from the version line, so without that line there is no level even when
    // one was passed.
    EXPECT_EQ(reader.HasLevel() != 0, c.printVersion && c.withLevel);
    if (reader.HasLevel()) {
      EXPECT_EQ(reader.GetLevel(), c.level);
    }
    ASSERT_EQ(reader.GetEnvironmentCount(), 1);
    EXPECT_EQ(reader.GetEnvironmentEntry(0).key, "OrvoRecordReaderKey");
    EXPECT_EQ(reader.GetEnvironmentEntry(0).value, "a=b;c");
    EXPECT_EQ(Sections(storage), (std::vector<Plain>{{"A", "", "x", S::ReplayInput, 0}}));
  }
  // Undoes both global changes, so later tests see no extra entry and the version line back on.
  OrvoUnsetEnv("OrvoRecordReaderKey");
  GetGlobalParameters().SetPrintVersion(1);
}

// A separator names a part and, after a blank, a run. "Output 1" with nothing under it adds no
// section. "#=====Reference======" is a shorter form without "!!" and gives run 0.
TEST(RecordReader, NumberedRunsAndTheReferencePart) {
  const std::string text =
      "A\n\na\n"
      "#!!======= Output =======\n"
      "B opt\n\n"
      "#!!======= Input 1 =======\n"
      "C\n\nc\n"
      "#!!======= Output 1 =======\n"
      "#!!======= Input -3 =======\n"
      "D  two  blanks \n\nd1\nd2\n"
      "#=====Reference======\n"
      "E\n\ne\n"
      "#!!======= Reference 2 =======\n"
      "F\n\nf\n"
      "#!!======= Script =======\n"
      "G\n\ng\n";
  OrvoRecordFileReader reader;
  OrvoStorage storage;
  ASSERT_TRUE(Read(reader, text, storage)) << reader.GetErrorMessage().str();
  // Only the first blank after the name splits it from the options; the other blanks, the trailing
  // one included, stay in the options. A line end before a separator belongs to a body only when
  // an empty line stands between them.
  const std::vector<Plain> expected = {
      {"A", "", "a", S::ReplayInput, 0},     {"B", "opt", "", S::ReplayOutput, 0},
      {"C", "", "c", S::ReplayInput, 1},     {"D", " two  blanks ", "d1\nd2", S::ReplayInput, -3},
      {"E", "", "e", S::ReplayReference, 0}, {"F", "", "f", S::ReplayReference, 2},
      {"G", "", "g", S::ReplayScript, 0},
  };
  EXPECT_EQ(Sections(storage), expected);
}

// Each "\r\n" counts as one line end, and no '\r' is kept. A's body keeps its last line end
// because an empty line follows it; B's last line is followed only by the end.
TEST(RecordReader, AcceptsCarriageReturnLineEnds) {
  const std::string text =
      "#Solve\r\n#3\r\n\r\nA x\r\n\r\nl1\r\nl2\r\n\r\n#!!======= Output =======\r\nB\r\n\r\nb\r\n";
  OrvoRecordFileReader reader;
  OrvoStorage storage;
  ASSERT_TRUE(Read(reader, text, storage)) << reader.GetErrorMessage().str();
  EXPECT_EQ(reader.GetName(), "Solve");
  const std::vector<Plain> expected = {{"A", "x", "l1\nl2\n", S::ReplayInput, 0},
                                       {"B", "", "b", S::ReplayOutput, 0}};
  EXPECT_EQ(Sections(storage), expected);
}

// The layout puts no mark after a body: "x y" followed by an empty line may be a section of
// its own or the last line of a body that ends with a line end. The reader takes the second
// reading when nothing but a new section, a separator or the end follows the empty line.
TEST(RecordReader, AmbiguousLinesEndTheBody) {
  struct Case {
    const char* text;
    std::vector<Plain> sections;
  };
  // In the first case, "q 2;" could head a section with options "2;" and no body. A new section
  // follows its empty line, so it ends A's body with a line end instead. In the third case, the
  // empty line after "B o" closes A's body, so "C o" can only head a section of its own.
  const Case cases[] = {
      // Body lines ending with a line end, the common form.
      {"A\n\np 1;\nq 2;\n\nB\n\nr 3;\n\n",
       {{"A", "", "p 1;\nq 2;\n", 1, 0}, {"B", "", "r 3;\n", 1, 0}}},
      // A line followed by an empty line and then a body line heads a section.
      {"A\n\np 1;\nB o\n\nr 3;\n", {{"A", "", "p 1;", 1, 0}, {"B", "o", "r 3;", 1, 0}}},
      // Options-only sections after the first are read as body lines of the one before.
      {"A o\n\nB o\n\nC o\n\n", {{"A", "o", "B o\n", 1, 0}, {"C", "o", "", 1, 0}}},
  };
  for (const Case& c : cases) {
    OrvoRecordFileReader reader;
    OrvoStorage storage;
    ASSERT_TRUE(Read(reader, c.text, storage)) << c.text;
    EXPECT_EQ(Sections(storage), c.sections) << c.text;
  }
}

TEST(RecordReader, EmptyTextHasNoSections) {
  OrvoRecordFileReader reader;
  OrvoStorage storage;
  EXPECT_TRUE(Read(reader, "", storage));
  // A null pointer with length zero reads as empty text, just like "".
  EXPECT_TRUE(reader.ReadText(nullptr, 0, "none", storage));
  EXPECT_EQ(storage.GetFirstSection(), nullptr);
  EXPECT_FALSE(reader.HasHeader());
}

TEST(RecordReader, BinaryBytesAndLongLinesAreText) {
  // An 8 MiB line (8 << 20 bytes) with a control byte and a 0xFF inside, after options of high
  // bytes: none of it is rejected or split.
  std::string longLine(8u << 20, 'x');
  longLine[12345] = '\x01';
  longLine[777777] = '\xFF';
  const std::string text = "Bin \x80\xFE\n\n" + longLine + "\n";
  OrvoRecordFileReader reader;
  OrvoStorage storage;
  ASSERT_TRUE(Read(reader, text, storage)) << reader.GetErrorMessage().str();
  const S::Section* s = storage.GetFirstSection();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->options.str()), "\x80\xFE");
  EXPECT_EQ(static_cast<std::size_t>(s->body.len()), longLine.size());
  // Compared over the body's full length.
  EXPECT_EQ(std::string(s->body.str(), s->body.len()), longLine);
}

// Sections land after those already there, with the run read (0 stays 0).
TEST(RecordReader, AppendsWithTheRunsAsRead) {
  OrvoStorage storage;
  storage.AddSection("Old", "", "o", S::ReplayInput, 5);
  // The storage's current part and run must neither steer the reading nor be changed by it.
  storage.ChooseReplayPart(S::ReplayOutput, 2);
  OrvoRecordFileReader reader;
  // A section before any separator takes run 0, not 2 or 5. "Input 5" reuses Old's run, and the
  // names differ, so nothing is a duplicate.
  ASSERT_TRUE(Read(reader, "A\n\na\n#!!======= Input 5 =======\nNew\n\nn\n", storage));
  const std::vector<Plain> expected = {{"Old", "", "o", S::ReplayInput, 5},
                                       {"A", "", "a", S::ReplayInput, 0},
                                       {"New", "", "n", S::ReplayInput, 5}};
  EXPECT_EQ(Sections(storage), expected);
  EXPECT_EQ(storage.GetCurrentPart(), S::ReplayOutput);
  EXPECT_EQ(storage.GetCurrentIndex(), 2);
  // Only the two sections this read added are counted.
  EXPECT_EQ(reader.GetSectionCount(), 2);
}

// --- Damaged input ---------------------------------------------------------------------------

struct Damaged {
  const char* file;
  int line;
  // file is a fixture name, and line is where the error must be reported.
  const char* expected;  // the start of the expected text
};

// Each fixture holds one kind of damage.
const Damaged kDamaged[] = {
    {"bad_version.ORVReplay", 2, "'#' followed by the stream version"},
    {"bad_version_line.ORVReplay", 3, "'# ORV version <tag>[ level <n>[ hf<n>]]' with numbers"},
    {"header_without_gap.ORVReplay", 3, "an empty line or the line '# ORV version"},
    {"version_line_without_gap.ORVReplay", 4, "an empty line after the record header"},
    {"environment_without_gap.ORVReplay", 5, "an empty line after '#!ENVIRONMENT'"},
    {"environment_bad_entry.ORVReplay", 4, "an environment entry"},
    {"missing_section_gap.ORVReplay", 5, "an empty line after the section name"},
    {"blank_line_instead_of_section.ORVReplay", 5, "a section name, a part separator"},
    {"bad_separator_word.ORVReplay", 4, "a part separator"},
    {"truncated_separator.ORVReplay", 4, "a part separator"},
    {"separator_run_zero.ORVReplay", 4, "a part separator"},
    {"separator_run_not_a_number.ORVReplay", 4, "a part separator"},
    {"missing_input_separator.ORVReplay", 15, "the input separator of the same run"},
    {"duplicate_section.ORVReplay", 7, "a section name not used before"},
    {"zero_byte.ORVReplay", 3, "text without zero bytes"},
};

// Each storage starts with one section, "Kept", which a failed read must leave alone; the header,
// environment and section counts must be reset too.
TEST(RecordReaderDamaged, EachFileNamesItsLineAndLeavesTheStorageAlone) {
  for (const Damaged& d : kDamaged) {
    SCOPED_TRACE(d.file);
    const std::string file = kFixtures + d.file;
    ASSERT_TRUE(fs::is_regular_file(file));
    OrvoStorage storage;
    storage.AddSection("Kept", "", "k", S::ReplayInput, 0);
    OrvoRecordFileReader reader;
    EXPECT_FALSE(reader.ReadFile(file.c_str(), storage));
    EXPECT_TRUE(reader.HasError());
    EXPECT_EQ(reader.GetErrorFile(), file.c_str());
    EXPECT_EQ(reader.GetErrorLine(), d.line);
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(std::string(reader.GetErrorExpected().str()).rfind(d.expected, 0), 0u)
        << reader.GetErrorExpected().str();
    EXPECT_EQ(Sections(storage), (std::vector<Plain>{{"Kept", "", "k", S::ReplayInput, 0}}));
    EXPECT_FALSE(reader.HasHeader());
    EXPECT_EQ(reader.GetEnvironmentCount(), 0);
    EXPECT_EQ(reader.GetSectionCount(), 0);
  }
}

// Files cut short, as a crash leaves them: read up to the last complete section, with a note.
struct CutShort {
  const char* file;
  // cutLine is where the text breaks off; lastCompleteLine is the last line of the last complete
  // section, 0 when there is none.
  int cutLine, lastCompleteLine;
  bool header;
  int environment;
  std::vector<Plain> sections;  // after "Kept"
};

TEST(RecordReaderDamaged, FilesCutShortAreReadUpToTheirLastCompleteSection) {
  const CutShort cases[] = {
      // The cut falls in the body of the only section.
      {"truncated_mid_line.ORVReplay", 6, 0, true, 0, {}},
      // ... in the header, or in the environment: neither counts.
      {"truncated_after_name.ORVReplay", 2, 0, false, 0, {}},
      {"environment_unclosed.ORVReplay", 7, 0, true, 0, {}},
      // A section name with nothing after it: the sections before it are whole.
      {"section_name_at_end.ORVReplay", 6, 3, false, 0, {{"Points", "", "p1;", S::ReplayInput, 0}}},
  };
  for (const CutShort& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = kFixtures + c.file;
    OrvoStorage storage;
    storage.AddSection("Kept", "", "k", S::ReplayInput, 0);
    OrvoRecordFileReader reader;
    // A cut file reads successfully, unlike a damaged one: there is no error, only the cut flag.
    ASSERT_TRUE(reader.ReadFile(file.c_str(), storage)) << reader.GetErrorMessage().str();
    EXPECT_FALSE(reader.HasError());
    EXPECT_TRUE(reader.IsCutShort());
    EXPECT_EQ(reader.GetCutLine(), c.cutLine);
    EXPECT_EQ(reader.GetLastCompleteLine(), c.lastCompleteLine);
    EXPECT_EQ(static_cast<bool>(reader.HasHeader()), c.header);
    EXPECT_EQ(reader.GetEnvironmentCount(), c.environment);
    std::vector<Plain> expected = {{"Kept", "", "k", S::ReplayInput, 0}};
    // The sections read come after "Kept".
    expected.insert(expected.end(), c.sections.begin(), c.sections.end());
    EXPECT_EQ(Sections(storage), expected);
    EXPECT_EQ(reader.GetSectionCount(), static_cast<int>(c.sections.size()));
  }
  OrvoRecordFileReader reader;
  OrvoStorage storage;
  // The note says where the text breaks off and how far it was read.
  EXPECT_TRUE(Read(reader, "#Solve\n", storage, "b.ORVReplay"));
  EXPECT_EQ(std::string(reader.GetCutShortNote().str()),
            "b.ORVReplay:2: cut short; no complete section");
  EXPECT_TRUE(Read(reader, "A\n\na\n#!!======= Output =======\nB\n\nb\nb", storage, "c"));
  EXPECT_EQ(std::string(reader.GetCutShortNote().str()),
            "c:8: cut short; read up to line 3, the end of its last complete section");
  // A tail of zero bytes (data a file system had not written) is a cut too.
  EXPECT_TRUE(Read(
      reader, std::string("D\n\nd\n#!!======= Output =======\nE\n\ne\n") + std::string(5, '\0'),
      storage, "d"));
  EXPECT_EQ(std::string(reader.GetCutShortNote().str()),
            "d:8: cut short; read up to line 3, the end of its last complete section");
  // A whole file has no note.
  EXPECT_TRUE(Read(reader, "F\n\nf\n", storage, "e"));
  // A whole read clears the cut flag and the note left by the previous read on the same reader.
  EXPECT_FALSE(reader.IsCutShort());
  EXPECT_TRUE(reader.GetCutShortNote().isEmpty());
}

TEST(RecordReaderDamaged, MessageNamesFileLineExpectedAndFound) {
  // Messages take the form source:line: expected what, found the line in quotes.
  OrvoRecordFileReader reader;
  OrvoStorage storage;
  // The name line is followed at once by a body line instead of an empty line.
  EXPECT_FALSE(Read(reader, "Points count 2\np1 0 0 0;\n", storage, "a.ORVReplay"));
  EXPECT_EQ(Message(reader),
            "a.ORVReplay:2: expected an empty line after the section name, found \"p1 0 0 0;\"");
  // "#Solve" is taken as a header, so the next line must give the version.
  EXPECT_FALSE(Read(reader, "#Solve\n#x\n", storage, "b.ORVReplay"));
  EXPECT_EQ(Message(reader),
            "b.ORVReplay:2: expected '#' followed by the stream version (a decimal number), "
            "found \"#x\"");
  // An empty line straight after a separator is neither a section name nor the end.
  EXPECT_FALSE(Read(reader, "A\n\na\n#!!======= Output =======\n\n", storage, "c"));
  EXPECT_EQ(Message(reader),
            "c:5: expected a section name, a part separator or the end of the file, found an "
            "empty line");
  // Long and binary lines are cut and escaped.
  EXPECT_FALSE(Read(reader, std::string("\x01\"") + std::string(60, 'y') + "\nz\n", storage, "d"));
  EXPECT_EQ(Message(reader), "d:2: expected an empty line after the section name, found \"z\"");
  EXPECT_FALSE(
      Read(reader, std::string("#!!=======\x01\"") + std::string(60, 'y') + "\n", storage, "e"));
  // The line shown is cut to its first 40 bytes (10 of the separator start, the two odd bytes, 28
  // 'y') and ends with "..."; the control byte and the quote appear as \x escapes.
  EXPECT_EQ(Message(reader),
            "e:1: expected a part separator '#!!======= <Script|Input|Output|Reference> [<run> "
            "]=======', found \"#!!=======\\x01\\x22" +
                std::string(28, 'y') + "...\"");
  // None of these failed reads added anything.
  EXPECT_EQ(storage.GetFirstSection(), nullptr);
}

TEST(RecordReaderDamaged, FilesThatCannotBeRead) {
  OrvoRecordFileReader reader;
  OrvoStorage storage;
  const std::string missing = kFixtures + "no_such_file.ORVReplay";
  EXPECT_FALSE(reader.ReadFile(missing.c_str(), storage));
  // A missing file fails before any line is read, so its line is 0.
  EXPECT_EQ(reader.GetErrorLine(), 0);
  EXPECT_EQ(Message(reader), missing + ": expected an existing file");

  // kFixtures names a directory.
  EXPECT_FALSE(reader.ReadFile(kFixtures.c_str(), storage));
  EXPECT_EQ(reader.GetErrorExpected(), "a regular file");
  // An empty path fails too.
  EXPECT_FALSE(reader.ReadFile("", storage));
  EXPECT_EQ(storage.GetFirstSection(), nullptr);

  // A later good read clears the error.
  const std::string good = kFixtures + "operator_record.ORVReplay";
  EXPECT_TRUE(reader.ReadFile(good.c_str(), storage));
  EXPECT_FALSE(reader.HasError());
  EXPECT_TRUE(reader.GetErrorMessage().isEmpty());
}

TEST(RecordReaderDamaged, DuplicatesOfTheCallersSections) {
  OrvoStorage storage;
  storage.AddSection("A", "", "old", S::ReplayOutput, 0);
  OrvoRecordFileReader reader;
  EXPECT_FALSE(Read(reader, "B\n\nb\n#=======Output=======\nA\n\nnew\n", storage));
  EXPECT_EQ(reader.GetErrorLine(), 5);
  EXPECT_EQ(Sections(storage), (std::vector<Plain>{{"A", "", "old", S::ReplayOutput, 0}}));
}

// Every cut of a good file reads: the sections read are those of the whole file. A cut at a
// line end is not seen: a shorter body cannot be told from a cut one, and where the last bodies
// end is decided on the lines there are, so the last two sections may differ.
TEST(RecordReaderDamaged, EveryPrefixOfAGoodFile) {
  std::ifstream in(kFixtures + "operator_record.ORVReplay", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Run 1 groups are appended, so cuts also fall inside numbered runs.
  text += "#!!======= Input 1 =======\nC x\n\nc\n#!!======= Output 1 =======\nD\n\nd\n";
  OrvoStorage whole;
  OrvoRecordFileReader reader;
  ASSERT_TRUE(Read(reader, text, whole)) << reader.GetErrorMessage().str();
  const std::vector<Plain> all = Sections(whole);
  int cut = 0;
  // Every prefix length, from empty to whole.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    SCOPED_TRACE(n);
    OrvoStorage storage;
    storage.AddSection("Kept", "", "k", S::ReplayInput, 0);
    // Every prefix must read without error into a storage that already holds "Kept".
    ASSERT_TRUE(reader.ReadText(text.data(), n, "cut", storage)) << reader.GetErrorMessage().str();
    std::vector<Plain> read = Sections(storage);
    // The storage holds Kept plus exactly the sections the reader says it added.
    ASSERT_EQ(static_cast<int>(read.size()), 1 + reader.GetSectionCount());
    read.erase(read.begin());
    ASSERT_LE(read.size(), all.size());
    // A prefix that ends inside a line must be reported as cut.
    if (n > 0 && text[n - 1] != '\n') {
      EXPECT_TRUE(reader.IsCutShort());
    }
    cut += reader.IsCutShort();
    // A cut read must match the whole file's sections in full; a read that looks whole may differ
    // only in its last two sections.
    const std::size_t same =
        reader.IsCutShort() ? read.size() : read.size() - std::min<std::size_t>(read.size(), 2);
    for (std::size_t i = 0; i < same; ++i) EXPECT_EQ(read[i], all[i]) << i;
  }
  // At least one prefix was reported as cut.
  EXPECT_GT(cut, 0);
}

// Random bytes changed, inserted and removed: same guarantees.
TEST(RecordReaderDamaged, MutatedFiles) {
  std::ifstream in(kFixtures + "operator_record.ORVReplay", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Bytes that matter to the layout (line ends, a blank, header and separator characters, a zero
  // byte, a high byte, a digit) and plain text.
  const char pieces[] = {'\n', '\r', ' ', '#', '!', '=', '\0', ';', 'x', '\xFF', '1'};
  std::mt19937 rng(20240611u);
  for (int round = 0; round < 3000; ++round) {
    std::string text = good;
    // One to four edits. Each replaces or inserts a byte, or erases 1 to 8 bytes; erase stops at
    // the end of the text.
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = rng() % text.size();
      const char c = pieces[rng() % sizeof pieces];
      switch (rng() % 3) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
          break;
        default:
          text.erase(at, 1 + rng() % 8);
          break;
      }
    }
    OrvoStorage storage;
    storage.AddSection("Kept", "", "k", S::ReplayInput, 0);
    OrvoRecordFileReader reader;
    // Either the read succeeds and the storage holds Kept plus the sections the reader counts, or
    // it fails with a message and Kept stays alone.
    if (reader.ReadText(text.data(), text.size(), "mutated", storage)) {
      EXPECT_EQ(static_cast<int>(Sections(storage).size()), 1 + reader.GetSectionCount());
    } else {
      EXPECT_EQ(Sections(storage).size(), 1u);
      EXPECT_FALSE(reader.GetErrorMessage().isEmpty());
    }
  }
}

// --- Round trip ------------------------------------------------------------------------------

// Random storages of the shape that reads back exactly (see the reader's header): names
// without blanks that do not start with '#', bodies without empty lines, and a section with an
// empty body or a single line ending with a line end only first in its group or after a body
// that ends with a line end.
class StorageMaker {
 public:
  explicit StorageMaker(unsigned seed) : m_rng(seed) {}

  // Fills storage; returns the sections WriteSections(ReplayAll) writes, in written order.
  std::vector<Plain> Fill(OrvoStorage& storage, S::ReplayPart leading) {
    // From 0 to 3 numbered runs after run 0.
    const int runs = Pick(4);
    // Written groups in written order: leading, output 0, then input k and output k.
    std::vector<Group> groups;
    groups.push_back({leading, 0, true});
    groups.push_back({S::ReplayOutput, 0, true});
    for (int k = 1; k <= runs; ++k) {
      groups.push_back({S::ReplayInput, k, true});
      groups.push_back({S::ReplayOutput, k, true});
    }
    // Groups the writer leaves out.
    groups.push_back({S::ReplayReference, 0, false});
    groups.push_back({S::ReplayReference, 1, false});
    groups.push_back({S::ReplayScript, 2, false});
    groups.push_back({S::ReplayOutput, runs + 1, false});
    groups.push_back({S::ReplayInput, runs + 2, false});

    for (Group& g : groups) {
      // Written groups get 0..5 sections, the others 0..2.
      const int n = Pick(g.written ? 6 : 3);
      if (g.written && g.part == S::ReplayInput && g.index > 0 && n == 0) {
        // A numbered run exists only while it has an input section; a blank one is enough.
        g.sections.push_back({Name(g), "", "", g.part, g.index});
      }
      bool previousEndsWithLineEnd = true;  // first in the group
      for (int i = 0; i < n; ++i) {
        Plain p{Name(g), "", "", g.part, g.index};
        if (g.written && Pick(8) == 0) {  // stored but not written
          g.sections.push_back(p);
          continue;
        }
        MakeContent(p, previousEndsWithLineEnd);
        // Only sections that get content update this, since a section left empty is not written
        // and puts nothing between its neighbours.
        previousEndsWithLineEnd = !p.body.empty() && p.body.back() == '\n';
        g.sections.push_back(p);
      }
    }

    // Insert the groups interleaved at random, each in its own order.
    std::vector<std::size_t> next(groups.size(), 0);
    // Sections go into the storage with groups mixed at random but each group's order kept, so the
    // writer must sort them by part and run itself.
    for (;;) {
      std::vector<std::size_t> open;
      for (std::size_t i = 0; i < groups.size(); ++i)
        if (next[i] < groups[i].sections.size()) open.push_back(i);
      if (open.empty()) break;
      const std::size_t gi = open[m_rng() % open.size()];
      const Plain& p = groups[gi].sections[next[gi]++];
      // Names are unique within each group, so every add succeeds.
      EXPECT_TRUE(storage.AddSection(p.name.c_str(), p.options.c_str(), p.body.c_str(),
                                     static_cast<S::ReplayPart>(p.part), p.index));
    }

    std::vector<Plain> written;
    for (const Group& g : groups) {
      if (!g.written) continue;
      for (const Plain& p : g.sections)
        if (!p.options.empty() || !p.body.empty()) written.push_back(p);
    }
    return written;
  }

 private:
  // names keeps each group's section names distinct.
  struct Group {
    S::ReplayPart part;
    int index;
    bool written;
    std::vector<Plain> sections = {};
    std::set<std::string> names = {};
  };

  // Returns a value in 0..n-1; n must be positive.
  int Pick(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }

  // Printable and high bytes, '#', '=', '!', ';' and tabs, but never a line end or '\r'.
  char Char(bool blank) {
    static const std::string kChars =
        "abcXYZ019_.;:=!#[]()+-*/\t\x80\xA9\xFF"
        "LongerRunOfLetters";
    const int total = static_cast<int>(kChars.size()) + (blank ? 6 : 0);
    const int i = Pick(total);
    return i < static_cast<int>(kChars.size()) ? kChars[static_cast<std::size_t>(i)] : ' ';
  }

  // From one to maxLength characters, so a word is never empty.
  std::string Word(int maxLength, bool blanks) {
    std::string w;
    const int n = 1 + Pick(maxLength);
    for (int i = 0; i < n; ++i) w += Char(blanks);
    return w;
  }

  // Names have no blanks, since the first blank ends the name, and never start with '#', which
  // begins header and separator lines. Drawing repeats until the name is new in its group.
  std::string Name(Group& g) {
    for (;;) {
      std::string name = Word(10, false);
      if (name[0] == '#') name[0] = 'n';
      if (g.names.insert(name).second) return name;
    }
  }

  // A body line that is not a separator.
  std::string BodyLine() {
    // Words are never empty, so a body never holds an empty line.
    std::string line = Word(24, true);
    // A line that starts like a separator gets an 'x' in front.
    if (line.rfind("#!!", 0) == 0 || line.rfind("#=", 0) == 0) line.insert(0, "x");
    return line;
  }

  // Options half the time, then 0..4 body lines joined by line ends, with a final line end half
  // the time. A draw with neither options nor body is repeated. So is a bare body (none, or one
  // line ending with a line end) after a body without a final line end, the shape that would read
  // back differently.
  void MakeContent(Plain& p, bool previousEndsWithLineEnd) {
    for (;;) {
      p.options = Pick(2) ? Word(16, true) : "";
      const int lines = Pick(5);
      p.body.clear();
      for (int i = 0; i < lines; ++i) {
        if (i) p.body += '\n';
        p.body += BodyLine();
      }
      if (lines > 0 && Pick(2)) p.body += '\n';
      if (p.options.empty() && p.body.empty()) continue;
      const bool bare = lines == 0 || (lines == 1 && p.body.back() == '\n');
      if (bare && !previousEndsWithLineEnd) continue;
      return;
    }
  }

  // Seeded in the constructor, so one seed always gives the same storages.
  std::mt19937 m_rng;
};

TEST(RecordReaderRoundTrip, RandomStoragesReadBackAsWritten) {
  // Counts of the shapes written, checked at the end so the random storages are known to cover
  // them.
  struct {
    int sections = 0, optionsOnly = 0, endingWithLineEnd = 0, singleLineWithLineEnd = 0,
        numbered = 0;
  } seen;
  StorageMaker maker(7919u);
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    // Every third round leads with the script part, the rest with the input part.
    const S::ReplayPart leading = round % 3 == 0 ? S::ReplayScript : S::ReplayInput;
    OrvoStream s;
    // Filled on the stream's own storage, so WriteSections writes it.
    const std::vector<Plain> written = maker.Fill(s.GetStorage(), leading);
    s.WriteSections(S::ReplayAll);
    const std::string text = Text(s);

    OrvoRecordFileReader reader;
    // The reader is given the same leading part the storage was filled with.
    reader.SetLeadingPart(leading);
    OrvoStorage back;
    ASSERT_TRUE(Read(reader, text, back)) << reader.GetErrorMessage().str() << "\n" << text;
    ASSERT_EQ(Sections(back), written) << text;

    for (const Plain& p : written) {
      const bool endsWithLineEnd = !p.body.empty() && p.body.back() == '\n';
      seen.sections++;
      seen.optionsOnly += p.body.empty();
      seen.endingWithLineEnd += endsWithLineEnd;
      seen.singleLineWithLineEnd += endsWithLineEnd && p.body.find('\n') == p.body.size() - 1;
      seen.numbered += p.index != 0;
    }

    // The same text with "\r\n" line ends.
    std::string crlf;
    // Every '\n' becomes "\r\n"; the text must still read back the same.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    OrvoStorage back2;
    ASSERT_TRUE(Read(reader, crlf, back2)) << reader.GetErrorMessage().str();
    ASSERT_EQ(Sections(back2), written);
  }
  // The storages covered the shapes that take the reader's look-ahead.
  EXPECT_GT(seen.sections, 2000);
  EXPECT_GT(seen.optionsOnly, 100);
  EXPECT_GT(seen.endingWithLineEnd, 500);
  EXPECT_GT(seen.singleLineWithLineEnd, 100);
  EXPECT_GT(seen.numbered, 500);
}

TEST(RecordReaderRoundTrip, ThroughAFile) {
  const fs::path path = fs::temp_directory_path() / "OrvoRecordReader_round_trip.ORVReplay";
  std::vector<Plain> written;
  {
    // The stream lives only in this block, so it is gone before the file is read.
    OrvoStream s(OrvoString(path.string().c_str()), OrvoStream::OrvoFileStream, false);
    // The version line must be written for the level to appear.
    GetGlobalParameters().SetPrintVersion(1);
    s.WriteHeader("Solve", 3, 0x2DA0001u);
    StorageMaker maker(11u);
    written = maker.Fill(s.GetStorage(), S::ReplayInput);
    s.WriteSections(S::ReplayAll);
  }
  OrvoRecordFileReader reader;
  OrvoStorage back;
  ASSERT_TRUE(reader.ReadFile(path.string().c_str(), back)) << reader.GetErrorMessage().str();
  // The file is removed before the checks, so a failing EXPECT does not leave it behind.
  fs::remove(path);
  EXPECT_EQ(reader.GetLevel(), 0x2DA0001u);
  EXPECT_EQ(Sections(back), written);
}

}  // namespace
