/*
 * Reads size-bounded regular files into memory and creates new files under names that cannot clash
 * with existing ones. ReadFileText maps each way that opening or reading can fail onto the
 * caller's expectation text and returns it, or returns null on success. CreateNewFile asks a
 * candidate generator for names in turn until the platform creates one of them. Failures are
 * reported through NoteFileProblem as a single line on standard error.
 */
#include "OrvoFileText.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>

#include "Platform/OrvoPlatform.h"

namespace OrvoInternal {
namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 16;
// A free name is looked for among the first this many candidates: past that, something is
// making names as fast as they are tried.
constexpr int kMaxFreeNameTries = 10000;
constexpr char kNoteHead[] = "OrvoUtilities: cannot write ";
constexpr char kNoFreeName[] = "no free name among the first 10000 tried";

}  // namespace

const char* ReadFileText(const OrvoString& fileName, std::size_t maxBytes,
                         const FileTextExpectations& expectations, std::string& text) {
  text.clear();
  PlatformFileHandle file;
  std::uint64_t size = 0;
  switch (PlatformOpenRegularFile(fileName.str(), file, size)) {
    case PlatformOpenResult::Opened:
      break;
    case PlatformOpenResult::NotFound:
      return expectations.existingFile;
    case PlatformOpenResult::NotRegular:
      return expectations.regularFile;
    case PlatformOpenResult::Unreadable:
      return expectations.readableFile;
  }
  // A file that is already larger than maxBytes fails without being read. Otherwise the loop runs
  // until end of file or until the first failure sets expected.
  const char* expected = size > maxBytes ? expectations.smallFile : nullptr;
  // Read in chunks up to the end rather than trusting the size: the file may grow meanwhile.
  try {
    std::string chunk(kReadChunk, '\0');
    while (!expected) {
      const long long got = PlatformReadFile(file, chunk.data(), chunk.size());
      if (got == 0) break;
      // A negative count means the read failed. Growth past maxBytes during reading fails the same
      // way as a file that was too large from the start.
      if (got < 0)
        expected = expectations.readableFile;
      else if (text.size() + static_cast<std::size_t>(got) > maxBytes)
        expected = expectations.smallFile;
      else
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    // Either the chunk buffer or the appended text could not be allocated.
    expected = expectations.memory;
  }
  PlatformCloseFile(file);
  // On any failure the caller gets an empty text, never a partial one.
  if (expected) text.clear();
  return expected;
}

std::string QuotedExcerpt(std::string_view text, std::size_t maxBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  // Example with maxBytes 10: the bytes a, quote, b, newline give "a\x22b\x0A". A 5-byte text with
  // maxBytes 3 gives its first 3 bytes followed by "...".
  for (std::size_t i = 0; i < text.size() && i < maxBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  if (text.size() > maxBytes) out += "...";
  out += '"';
  return out;
}

std::string NumberedName(std::string_view path, int k) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  // A leading dot (".profile") or one in a folder's name is no extension.
  const bool hasExtension = dot != std::string_view::npos &&
                            (slash == std::string_view::npos || dot > slash + 1) && dot > 0;
  // Traces: run.json gives run-2.json. dir.v2/run gives dir.v2/run-2, because its dot is in a
  // folder name. a/.profile gives a/.profile-2.
  const std::size_t cut = hasExtension ? dot : path.size();
  std::string out(path.substr(0, cut));
  out += '-';
  out += std::to_string(k);
  out += path.substr(cut);
  return out;
}

CandidateNames NumberedNames(std::string path) {
  return [path = std::move(path)](int k) { return k == 1 ? path : NumberedName(path, k); };
}

bool CreateNewFile(const CandidateNames& candidates, CreatedFile& file) {
  // The result is reset first, so a failed call leaves no handle or name from an earlier call.
  file = CreatedFile();
  std::string first;
  for (int k = 1; k <= kMaxFreeNameTries; ++k) {
    std::string path = candidates(k);
    // The first name is kept so that running out of tries is reported against the name that was
    // asked for.
    if (k == 1) first = path;
    const char* reason = "";
    const PlatformCreateResult result = PlatformCreateFile(path.c_str(), file.handle, reason);
    switch (result) {
      case PlatformCreateResult::Taken:
        continue;
      case PlatformCreateResult::Created:
      case PlatformCreateResult::Special:
        file.special = result == PlatformCreateResult::Special;
        file.path = std::move(path);
        return true;
      case PlatformCreateResult::Refused:
      case PlatformCreateResult::Failed:
        NoteFileProblem(path, reason);
        return false;
    }
  }
  NoteFileProblem(first, kNoFreeName);
  return false;
}

void NoteFileProblem(std::string_view path, std::string_view reason) {
  std::string line = kNoteHead;
  line += path;
  line += ": ";
  line += reason;
  line += '\n';
  // One write per note, so that notes of several threads do not interleave within a line.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace OrvoInternal
