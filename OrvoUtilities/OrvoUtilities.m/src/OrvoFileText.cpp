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

const char* ReadFileText(const OrvoString& fileName, std::size_t maxBytes,
                         const FileTextExpectations& expectations, std::string& text) {
  text.clear();
  const std::filesystem::path path(fileName.str());
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return expectations.existingFile;
  if (ec) return expectations.readableFile;
  if (!std::filesystem::is_regular_file(status)) return expectations.regularFile;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return expectations.readableFile;
  if (size > maxBytes) return expectations.smallFile;

  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return expectations.readableFile;
    std::string chunk(kReadChunk, '\0');
    while (in) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      const std::streamsize got = in.gcount();
      if (got <= 0) break;
      if (text.size() + static_cast<std::size_t>(got) > maxBytes) {
        text.clear();
        return expectations.smallFile;
      }
      text.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (in.bad()) return expectations.readableFile;
  } catch (const std::bad_alloc&) {
    text.clear();
    return expectations.memory;
  }
  return nullptr;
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
