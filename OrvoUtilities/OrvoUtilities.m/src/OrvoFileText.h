// Reading a whole text file with a size bound (internal, not installed): the record-file
// reader and the matrix reader share it, and the way their errors quote what they found.
// Also the creation of the files the library names for itself (below).
//
// Only regular files are read: a pipe or a device could block or never end. The file is read
// in chunks rather than trusting its size, since it may grow meanwhile; nothing is thrown.
//
// Usage:
//   std::string text;
//   if (const char* expected = ReadFileText(name, kMaxBytes, kExpectations, text))
//     return Fail(expected);
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "OrvoString.h"
#include "Platform/OrvoPlatform.h"

namespace OrvoInternal {

// What a reader says it expected instead, one text per way the reading can fail.
struct FileTextExpectations {
  const char* existingFile;  // no such file
  const char* regularFile;   // a directory, pipe, device, ...
  const char* readableFile;  // the file could not be examined or read
  const char* smallFile;     // more than maxBytes
  const char* memory;        // the text did not fit in memory
};

// Reads the regular file fileName into text (emptied first) if it holds at most maxBytes.
// Returns nullptr when it did, else the expectation that failed.
const char* ReadFileText(const OrvoString& fileName, std::size_t maxBytes,
                         const FileTextExpectations& expectations, std::string& text);

// The first maxBytes of text in double quotes, as an error shows what it found: bytes outside
// printable ASCII (and the quote and backslash) as \xHH, "..." after a cut.
std::string QuotedExcerpt(std::string_view text, std::size_t maxBytes);

// --- Files the library names for itself -------------------------------------------------------
// Records, check, status and dump files and the trace-events file are always made new (see
// PlatformCreateFile), never opened over what exists: processes that share a folder cannot
// take one name twice, and nothing is written through a symbolic link. A name that is taken
// gives way to the next free one; a device or a pipe standing at the name is written as the
// user named it.
//
// Usage:
//   CreatedFile file;
//   if (CreateNewFile(NumberedNames("run.json"), file))  // run.json, run-2.json, ...
//     PlatformWriteFile(file.handle, text.data(), text.size());

// name-k before the extension of the last path component: run.json gives run-2.json, a name
// without extension gets -k at its end.
std::string NumberedName(std::string_view path, int k);

// The names to try in turn, k = 1, 2, ...: the first is the name asked for.
using CandidateNames = std::function<std::string(int k)>;
// path, then NumberedName(path, k).
CandidateNames NumberedNames(std::string path);

struct CreatedFile {
  PlatformFileHandle handle = -1;
  std::string path;      // the name taken
  bool special = false;  // a device or a pipe that stood there, not a new file
};

// Makes the first free candidate. False when that cannot be done (no such folder, a folder at
// the name, a pipe without a reader, no free name among the first kMaxFreeNameTries, ...):
// then one note on standard error names the path and the reason.
bool CreateNewFile(const CandidateNames& candidates, CreatedFile& file);

// The note of a file the library could not write: one line on standard error.
void NoteFileProblem(std::string_view path, std::string_view reason);

}  // namespace OrvoInternal
