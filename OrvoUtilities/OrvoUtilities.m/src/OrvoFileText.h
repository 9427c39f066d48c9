// Reading a whole text file with a size bound (internal, not installed): the record-file
// reader and the matrix reader share it, and the way their errors quote what they found.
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
#include <string>
#include <string_view>

#include "OrvoString.h"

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

}  // namespace OrvoInternal
