// OrvoRecordFileReader: reads a record or script file written by this library back into an
// OrvoStorage.
//
// Extension: the reader is an addition to the classic interface of this library.
//
// Accepted layout, in order (every part optional):
//   the record header    "#name", "#version", maybe "# ORV version <tag>[ level <n>[ hf<n>]]",
//                        then an empty line;
//   the environment      "#!ENVIRONMENT", an empty line, "key=value;" lines, an empty line;
//   sections             "name[ options]", an empty line, then the body lines;
//   separator lines      "#!!======= Input 2 =======" and the like, "#=======Output=======" and
//                        "#=====Reference======", which file the sections after them under
//                        their part and run index.
// Sections before any separator go to the leading part: input, or script for ".ORVScript"
// files, unless SetLeadingPart chose one. A file whose first line starts with '#' (other than a
// separator or "#!ENVIRONMENT") opens with the record header. A line that starts with
// "#!!=======" must be a well-formed separator, and "#!!======= Output k =======" (k not 0)
// must follow the input part of run k. A name ends at the first blank of its line; the rest is
// the options text. Lines may end with "\n" or "\r\n".
//
// Where sections end: the writer puts no mark after a body, so a line followed by an empty
// line may begin a section or be the last line of a body that ends with a line end. Inside a
// body, such a line is taken as the body's last line (the empty line being its final line end)
// when what follows the empty line is the end of the file, a separator, or again a line
// followed by an empty line; otherwise it begins a new section. Consequently a storage written
// with WriteSections(ReplayAll) reads back exactly when
// - names are not empty, have no blank and do not start with '#';
// - names, options and body lines hold no line end and do not end with '\r';
// - bodies have no empty line (one final line end is fine) and no line that is a separator;
// - a section whose body is empty or a single line ending with a line end is the first of its
//   group (at the start of the sections or after a separator) or follows a section whose body
//   ends with a line end.
// Script and input sections of run 0 are written without a separator between them and come
// back together in the leading part.
//
// The file is outside data: a missing or unreadable file, a line where another was expected, a
// zero byte or a duplicated section gives false and an error naming the file, the line and what
// was expected there; the caller's storage is then left exactly as it was.
// A file cut short, as a crash while writing leaves it (its last line without a line end, a
// tail of zero bytes, or the end of the file where the layout needs more lines), is read up to
// its last complete section: the read succeeds, IsCutShort() tells, and GetCutShortNote() says
// where the text breaks off and up to which line it was read. The section the cut falls in is
// left out; a header or environment section that the cut falls in counts as absent. A cut at
// a line end inside a body cannot be told from a shorter body and reads as one.
// Sections are added with their part and index as read (an index of 0 stays 0, whatever the
// storage's current index), after every section already in the storage.
// A file is read whole into memory and may hold at most 1 GiB (the library's strings measure
// their texts with int); only regular files are read, so a pipe or a device cannot block.
// One reader reads one file at a time; it keeps the header and environment of the last read.
//
// Example:
//
//   OrvoRecordFileReader reader;
//   OrvoStorage storage;
//   if (!reader.ReadFile("Orvo001.ORVReplay", storage)) {
//     std::printf("%s\n", reader.GetErrorMessage().str());  // "file:line: expected ..., found ..."
//     return;
//   }
//   std::printf("%s version %d\n", reader.GetName().str(), reader.GetVersion());
//   for (const OrvoStorage::Section* s = storage.GetFirstSection(); s; s = s->next)
//     std::printf("%d %s: %d bytes\n", static_cast<int>(s->part), s->name.str(), s->body.len());
//   storage.ChooseReplayPart(OrvoStorage::ReplayOutput, 0);  // where FindSection looks
//   if (const OrvoStorage::Section* normal = storage.FindSection("Normal"))
//     std::printf("%s", normal->body.str());
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrvoExport.h"
#include "OrvoStorage.h"
#include "OrvoString.h"

class ORVO_EXPORT OrvoRecordFileReader {
 public:
  // One "key=value;" line of the "#!ENVIRONMENT" section.
  struct EnvironmentEntry {
    OrvoString key;
    OrvoString value;
  };

  OrvoRecordFileReader();
  ~OrvoRecordFileReader();
  OrvoRecordFileReader(const OrvoRecordFileReader&) = delete;
  OrvoRecordFileReader& operator=(const OrvoRecordFileReader&) = delete;

  // --- Setting up ---------------------------------------------------------------------------
  // The part of the sections before any separator; ReplayAll (the default) chooses script for
  // file names ending in ".ORVScript" and input otherwise. Other values are ignored.
  void SetLeadingPart(OrvoStorage::ReplayPart part);
  OrvoStorage::ReplayPart GetLeadingPart() const { return m_leadingPart; }

  // --- Reading ------------------------------------------------------------------------------
  // Reads the file and adds its sections to storage. False on any error (see GetErrorMessage),
  // the storage then unchanged.
  unsigned char ReadFile(const OrvoString& fileName, OrvoStorage& storage);
  // The same for size bytes of text at data; sourceName names it in errors and, like a file
  // name, chooses the default leading part.
  unsigned char ReadText(const char* data, std::size_t size, const OrvoString& sourceName,
                         OrvoStorage& storage);

  // --- The last read ------------------------------------------------------------------------
  // Header and environment stay empty when the read failed.
  unsigned char HasHeader() const { return m_hasHeader; }
  const OrvoString& GetName() const { return m_name; }
  int GetVersion() const { return m_version; }
  unsigned char HasVersionLine() const { return m_hasVersionLine; }
  const OrvoString& GetVersionTag() const { return m_versionTag; }  // "ORV_16W16"
  unsigned char HasLevel() const { return m_hasLevel; }
  // Level in the high 16 bits, hot-fix number in the low 16, as WriteHeader takes it.
  std::uint32_t GetLevel() const { return m_level; }
  int GetEnvironmentCount() const { return static_cast<int>(m_environment.size()); }
  // Entries in file order; an empty entry for an index out of range.
  const EnvironmentEntry& GetEnvironmentEntry(int i) const;
  // Sections added to the storage (0 after a failed read).
  int GetSectionCount() const { return m_sectionCount; }

  // --- A file cut short (see above) -------------------------------------------------------
  unsigned char IsCutShort() const { return m_cutShort; }
  // 1-based line in which the text breaks off.
  int GetCutLine() const { return m_cutLine; }
  // The last line of the last complete section read; 0 when no section was complete.
  int GetLastCompleteLine() const { return m_lastCompleteLine; }
  // "file:N: cut short; read up to line M, the end of its last complete section" ("...; no
  // complete section" when there was none); empty when the file was whole.
  OrvoString GetCutShortNote() const;

  // --- Errors of the last read --------------------------------------------------------------
  unsigned char HasError() const { return m_hasError; }
  const OrvoString& GetErrorFile() const { return m_errorFile; }
  // 1-based; 0 when the error concerns the file as a whole.
  int GetErrorLine() const { return m_errorLine; }
  const OrvoString& GetErrorExpected() const { return m_errorExpected; }
  // What stood there instead: a quoted excerpt, "an empty line" or "the end of the file".
  const OrvoString& GetErrorFound() const { return m_errorFound; }
  // "file:line: expected ..., found ..." (no line part for line 0, no found part when empty).
  OrvoString GetErrorMessage() const;

 private:
  void Reset();
  OrvoStorage::ReplayPart LeadingPartFor(const OrvoString& sourceName) const;

  OrvoStorage::ReplayPart m_leadingPart;

  unsigned char m_hasHeader;
  OrvoString m_name;
  std::int32_t m_version;
  unsigned char m_hasVersionLine;
  OrvoString m_versionTag;
  unsigned char m_hasLevel;
  std::uint32_t m_level;
  std::vector<EnvironmentEntry> m_environment;
  std::int32_t m_sectionCount;
  unsigned char m_cutShort;
  std::int32_t m_cutLine;
  std::int32_t m_lastCompleteLine;
  OrvoString m_cutFile;

  unsigned char m_hasError;
  OrvoString m_errorFile;
  std::int32_t m_errorLine;
  OrvoString m_errorExpected;
  OrvoString m_errorFound;
};
