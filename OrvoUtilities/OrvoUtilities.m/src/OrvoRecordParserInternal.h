// The parse of a record file's text (internal, not installed): the header, the environment
// section and the sections staged with their part and run, checked against the layout that the
// writers follow (OrvoRecordLayoutInternal.h). OrvoRecordParser.cpp parses; the reader
// (OrvoRecordReader.cpp) turns the result into its fields and the storage's sections. Texts of
// the result point into the parsed text, except the section bodies, which are copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrvoStorage.h"

namespace OrvoInternal::RecordParse {

using Part = OrvoStorage::ReplayPart;

// What a parse that ran out of lines names as found.
constexpr const char* kFoundEnd = "the end of the file";

struct StagedSection {
  std::string_view name;
  std::string_view options;
  std::string body;
  Part part;
  std::int32_t index;
  std::size_t lastLine;   // the section's last line in the file
  std::size_t decidedAt;  // the last line that deciding where the body ends looked at
};

struct ParseError {
  std::size_t line = 0;
  std::string expected;
  std::string found;
};

struct ParseResult {
  bool headerRead = false;       // the header (if any) was read whole
  bool environmentRead = false;  // the environment section (if any) was read whole
  bool hasHeader = false;
  std::string_view name;
  std::int32_t version = 0;
  bool hasVersionLine = false;
  std::string_view versionTag;
  bool hasLevel = false;
  std::uint32_t level = 0;
  std::vector<std::pair<std::string_view, std::string_view>> environment;
  std::vector<StagedSection> sections;
};

// Parses text, whole lines only (see FindCut); false with error set where the text does not
// follow the layout. A section name must be new in its part and run, also against the sections
// already in storage; sections before any separator belong to leadingPart.
bool ParseRecord(std::string_view text, Part leadingPart, const OrvoStorage& storage,
                 ParseResult& result, ParseError& error);

// The 1-based number of the line that holds the byte at offset.
std::size_t LineNumberAt(std::string_view text, std::size_t offset);

// Where a text cut by a crash breaks off: its last line without a line end, or a tail of zero
// bytes (what a file system may leave of data it had not written yet). The text before the cut
// line is parsed; the cut line is lost.
struct Cut {
  std::size_t kept = 0;  // bytes before the cut line (all when there is no cut)
  bool inLine = false;
};

Cut FindCut(std::string_view text);

// Fits what a parse of a cut text of `lines` lines gave to what is known complete: the section
// the cut falls in goes, and so does any whose end was decided by looking past the cut (where
// the lack of lines may have ended a body early or run it on); a header or environment section
// cut in its middle counts as absent.
void KeepComplete(ParseResult& result, std::size_t lines);

}  // namespace OrvoInternal::RecordParse
