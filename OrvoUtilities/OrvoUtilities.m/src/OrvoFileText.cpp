#include "OrvoFileText.h"

#include <cstdint>
#include <new>

#include "Platform/OrvoPlatform.h"

namespace OrvoInternal {
namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 16;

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
  const char* expected = size > maxBytes ? expectations.smallFile : nullptr;
  // Read in chunks up to the end rather than trusting the size: the file may grow meanwhile.
  try {
    std::string chunk(kReadChunk, '\0');
    while (!expected) {
      const long long got = PlatformReadFile(file, chunk.data(), chunk.size());
      if (got == 0) break;
      if (got < 0)
        expected = expectations.readableFile;
      else if (text.size() + static_cast<std::size_t>(got) > maxBytes)
        expected = expectations.smallFile;
      else
        text.append(chunk.data(), static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    expected = expectations.memory;
  }
  PlatformCloseFile(file);
  if (expected) text.clear();
  return expected;
}

std::string QuotedExcerpt(std::string_view text, std::size_t maxBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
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

}  // namespace OrvoInternal
