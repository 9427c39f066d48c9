#include "OrvoFileText.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

namespace OrvoInternal {
namespace {

constexpr std::size_t kReadChunk = std::size_t{1} << 16;

}  // namespace

FileTextStatus ReadFileText(const OrvoString& fileName, std::size_t maxBytes, std::string& text) {
  text.clear();
  const std::filesystem::path path(fileName.str());
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return FileTextStatus::Missing;
  if (ec) return FileTextStatus::Unreadable;
  if (!std::filesystem::is_regular_file(status)) return FileTextStatus::NotRegular;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return FileTextStatus::Unreadable;
  if (size > maxBytes) return FileTextStatus::TooLarge;

  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return FileTextStatus::Unreadable;
    std::string chunk(kReadChunk, '\0');
    while (in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      const std::streamsize got = in.gcount();
      if (got <= 0) break;
      if (text.size() + static_cast<std::size_t>(got) > maxBytes) {
        text.clear();
        return FileTextStatus::TooLarge;
      }
      text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (in.bad()) return FileTextStatus::Unreadable;
  } catch (const std::bad_alloc&) {
    text.clear();
    return FileTextStatus::NoMemory;
  }
  return FileTextStatus::Read;
}

const char* ExpectationFor(FileTextStatus status, const FileTextExpectations& expectations) {
  switch (status) {
    case FileTextStatus::Read:
      return nullptr;
    case FileTextStatus::Missing:
      return expectations.existingFile;
    case FileTextStatus::NotRegular:
      return expectations.regularFile;
    case FileTextStatus::Unreadable:
      return expectations.readableFile;
    case FileTextStatus::TooLarge:
      return expectations.smallFile;
    case FileTextStatus::NoMemory:
      return expectations.memory;
  }
  return expectations.readableFile;
}

}  // namespace OrvoInternal
