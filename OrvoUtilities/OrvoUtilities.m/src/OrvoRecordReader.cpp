// The record reader: reads a file whole, has its text parsed (OrvoRecordParser.cpp), keeps what
// a cut-short file still holds complete, and adds the sections to the storage all at once.
#include "OrvoRecordReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "OrvoConstants.h"
#include "OrvoFileText.h"
#include "OrvoRecordParserInternal.h"

namespace {

using OrvoInternal::RecordParse::Cut;
using OrvoInternal::RecordParse::kFoundEnd;
using OrvoInternal::RecordParse::ParseError;
using OrvoInternal::RecordParse::ParseResult;
using OrvoInternal::RecordParse::StagedSection;

// OrvoString measures its texts with int: a larger file could not be held section by section.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;
// --- What the reader expected, where it failed ----------------------------------------------
constexpr const char* kExpectExistingFile = "an existing file";
constexpr const char* kExpectRegularFile = "a regular file";
constexpr const char* kExpectReadableFile = "a readable file";
constexpr const char* kExpectSmallFile = "a file of at most 1073741824 bytes";
constexpr const char* kExpectMemory = "enough memory to hold the file";
// ReadFileText returns null on success, or one of these texts on failure; ReadFile then stores
// that text as what was expected.
constexpr OrvoInternal::FileTextExpectations kFileExpectations = {
    kExpectExistingFile, kExpectRegularFile, kExpectReadableFile, kExpectSmallFile, kExpectMemory};
constexpr const char* kExpectedLabel = ": expected ";
constexpr const char* kFoundLabel = ", found ";
constexpr const char* kCutShortLabel = ": cut short; read up to line ";
constexpr const char* kCutShortEnd = ", the end of its last complete section";
constexpr const char* kCutShortNothing = ": cut short; no complete section";

OrvoString ToOrvo(std::string_view text) {
  return OrvoString(text.data(), text.size());
}

// Returned for an out-of-range index, so GetEnvironmentEntry always has a reference to give back.
const OrvoRecordFileReader::EnvironmentEntry kEmptyEntry{};

bool EndsWith(const OrvoString& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  const std::size_t len = static_cast<std::size_t>(text.len());
  // A suffix longer than the text gives false before memcmp could read in front of the text.
  return len >= n && std::memcmp(text.str() + len - n, suffix, n) == 0;
}

}  // namespace

// ReplayAll means no fixed leading part, so LeadingPartFor picks one from each source name.
OrvoRecordFileReader::OrvoRecordFileReader() : m_leadingPart(OrvoStorage::ReplayAll) {
  Reset();
}

OrvoRecordFileReader::~OrvoRecordFileReader() = default;

void OrvoRecordFileReader::Reset() {
  m_hasHeader = 0;
  m_name.clear();
  m_version = 0;
  m_hasVersionLine = 0;
  m_versionTag.clear();
  m_hasLevel = 0;
  m_level = 0;
  m_environment.clear();
  m_sectionCount = 0;
  m_cutShort = 0;
  m_cutLine = 0;
  m_lastCompleteLine = 0;
  m_cutFile.clear();
  m_hasError = 0;
  m_errorFile.clear();
  m_errorLine = 0;
  m_errorExpected.clear();
  m_errorFound.clear();
}

void OrvoRecordFileReader::SetLeadingPart(OrvoStorage::ReplayPart part) {
  // Values outside ReplayScript..ReplayAll are ignored and the previous setting stays.
  if (part >= OrvoStorage::ReplayScript && part <= OrvoStorage::ReplayAll) m_leadingPart = part;
}

OrvoStorage::ReplayPart OrvoRecordFileReader::LeadingPartFor(const OrvoString& sourceName) const {
  if (m_leadingPart != OrvoStorage::ReplayAll) return m_leadingPart;
  // A source name ending in chScriptExt starts in the script part; any other name starts in the
  // input part.
  return EndsWith(sourceName, chScriptExt) ? OrvoStorage::ReplayScript : OrvoStorage::ReplayInput;
}

const OrvoRecordFileReader::EnvironmentEntry& OrvoRecordFileReader::GetEnvironmentEntry(
    int i) const {
  if (i < 0 || i >= GetEnvironmentCount()) return kEmptyEntry;
  return m_environment[static_cast<std::size_t>(i)];
}

unsigned char OrvoRecordFileReader::ReadFile(const OrvoString& fileName, OrvoStorage& storage) {
  Reset();
  std::string text;
  const char* expected =
      OrvoInternal::ReadFileText(fileName, kMaxFileBytes, kFileExpectations, text);
  // On success ReadText parses the text; ReadText resets the reader again itself.
  if (!expected) return ReadText(text.data(), text.size(), fileName, storage);
  m_hasError = 1;
  m_errorFile = fileName;
  m_errorExpected = expected;
  return 0;
}

unsigned char OrvoRecordFileReader::ReadText(const char* data, std::size_t size,
                                             const OrvoString& sourceName, OrvoStorage& storage) {
  Reset();
  // Resets first, so a failure leaves only the error and no header, environment or cut note from
  // this read. The line is clamped to OrvointMax because it is stored as int32.
  auto fail = [&](std::size_t line, const std::string& expected, const std::string& found) {
    Reset();
    m_hasError = 1;
    m_errorFile = sourceName;
    m_errorLine = static_cast<std::int32_t>(std::min<std::size_t>(line, OrvointMax));
    m_errorExpected = ToOrvo(expected);
    m_errorFound = ToOrvo(found);
    return static_cast<unsigned char>(0);
  };
  if (size > kMaxFileBytes) return fail(0, kExpectSmallFile, std::string());
  // Null data is read as an empty text.
  const std::string_view text = data ? std::string_view(data, size) : std::string_view();

  try {
    ParseResult result;
    ParseError error;
    const Cut cut = OrvoInternal::RecordParse::FindCut(text);
    // Only whole lines are parsed; the cut line is dropped.
    const bool parsed = OrvoInternal::RecordParse::ParseRecord(
        text.substr(0, cut.kept), LeadingPartFor(sourceName), storage, result, error);
    // A parse that runs out of lines where the layout needs more met a cut at a line end.
    if (!parsed && error.found != kFoundEnd) return fail(error.line, error.expected, error.found);
    // Both a cut inside a line and a parse that ran out of lines count as cut short; every other
    // parse failure has already returned above.
    const bool cutShort = cut.inLine || !parsed;
    const std::size_t cutLine =
        cutShort ? OrvoInternal::RecordParse::LineNumberAt(text, cut.kept) : 0;
    if (cutShort) OrvoInternal::RecordParse::KeepComplete(result, cutLine - 1);

    // Everything is allocated before the first section is linked, so a failure adds nothing.
    std::vector<std::unique_ptr<OrvoStorage::Section>> made;
    // A bad_alloc from any allocation in this block lands in the catch below while the storage is
    // still untouched.
    made.reserve(result.sections.size());
    for (StagedSection& staged : result.sections) {
      std::unique_ptr<OrvoStorage::Section> s(new OrvoStorage::Section);
      s->name = ToOrvo(staged.name);
      s->options = ToOrvo(staged.options);
      s->body = OrvoString(staged.body.data(), staged.body.size());
      s->part = staged.part;
      s->index = staged.index;
      made.push_back(std::move(s));
    }
    std::vector<EnvironmentEntry> environment;
    environment.reserve(result.environment.size());
    for (const auto& [key, value] : result.environment)
      environment.push_back(EnvironmentEntry{ToOrvo(key), ToOrvo(value)});

    m_hasHeader = result.hasHeader;
    m_name = ToOrvo(result.name);
    m_version = result.version;
    m_hasVersionLine = result.hasVersionLine;
    m_versionTag = ToOrvo(result.versionTag);
    m_hasLevel = result.hasLevel;
    m_level = result.level;
    m_environment.swap(environment);
    m_sectionCount = static_cast<std::int32_t>(made.size());
    if (cutShort) {
      m_cutShort = 1;
      // If the cut falls inside a line, that line is named. Otherwise the parse ran out of lines,
      // and the line its error points to is named.
      const std::size_t line = cut.inLine ? cutLine : error.line;
      m_cutLine = static_cast<std::int32_t>(std::min<std::size_t>(line, OrvointMax));
      // Uses the last kept section's end; 0 means no section stayed, which GetCutShortNote reports
      // as no complete section.
      m_lastCompleteLine = result.sections.empty()
                               ? 0
                               : static_cast<std::int32_t>(std::min<std::size_t>(
                                     result.sections.back().lastLine, OrvointMax));
      m_cutFile = sourceName;
    }

    // From here nothing can fail.
    if (!made.empty()) {
      // The sections are linked in order, then released from their unique_ptrs so that clearing
      // made does not delete them. The chain handed to AppendChain then holds them.
      for (std::size_t i = 0; i + 1 < made.size(); ++i) made[i]->next = made[i + 1].get();
      OrvoStorage::Section* first = made.front().get();
      OrvoStorage::Section* last = made.back().get();
      for (auto& s : made) s.release();
      storage.AppendChain(first, last);
    }
    return 1;
  } catch (const std::bad_alloc&) {
    // Through fail, the reader keeps only the error; no section has been linked yet.
    return fail(0, kExpectMemory, std::string());
  }
}

OrvoString OrvoRecordFileReader::GetCutShortNote() const {
  if (!m_cutShort) return OrvoString();
  OrvoString note = m_cutFile;
  note << ":" << m_cutLine;
  if (m_lastCompleteLine > 0)
    note << kCutShortLabel << m_lastCompleteLine << kCutShortEnd;
  else
    note << kCutShortNothing;
  return note;
}

OrvoString OrvoRecordFileReader::GetErrorMessage() const {
  if (!m_hasError) return OrvoString();
  OrvoString message = m_errorFile;
  // The line is left out when it is 0, as for a size or memory failure, and the found part is left
  // out when it is empty.
  if (m_errorLine > 0) message << ":" << m_errorLine;
  message << kExpectedLabel << m_errorExpected;
  if (!m_errorFound.isEmpty()) message << kFoundLabel << m_errorFound;
  return message;
}
