// Reading a whole text file with a size bound (internal, not installed): the record-file
// reader and the matrix reader share it.
//
// Only regular files are read: a pipe or a device could block or never end. The file is read
// in chunks rather than trusting its size, since it may grow meanwhile; nothing is thrown.
//
// Usage:
//   std::string text;
//   const FileTextStatus status = ReadFileText(name, kMaxBytes, text);
//   if (const char* expected = ExpectationFor(status, kExpectations)) return Fail(expected);
#pragma once

#include <cstddef>
#include <string>

#include "OrvoString.h"

namespace OrvoInternal {

enum class FileTextStatus {
  Read,        // text holds the whole file
  Missing,     // no such file
  NotRegular,  // a directory, pipe, device, ...
  Unreadable,  // the file could not be examined or read
  TooLarge,    // more than maxBytes
  NoMemory,    // the text did not fit in memory
};

// Reads the regular file fileName into text (emptied first) if it holds at most maxBytes.
FileTextStatus ReadFileText(const OrvoString& fileName, std::size_t maxBytes, std::string& text);

// What a reader says it expected instead, one text per failure.
struct FileTextExpectations {
  const char* existingFile;
  const char* regularFile;
  const char* readableFile;
  const char* smallFile;
  const char* memory;
};

// The expectation that status failed, or nullptr when the file was read.
const char* ExpectationFor(FileTextStatus status, const FileTextExpectations& expectations);

}  // namespace OrvoInternal
