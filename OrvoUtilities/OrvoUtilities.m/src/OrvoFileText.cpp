#include "OrvoFileText.h"

#include "Platform/OrvoPlatform.h"

namespace OrvoInternal {

const char* ReadFileText(const OrvoString& fileName, std::size_t maxBytes,
                         const FileTextExpectations& expectations, std::string& text) {
  switch (PlatformReadRegularFile(fileName.str(), maxBytes, text)) {
    case PlatformReadResult::Read:
      return nullptr;
    case PlatformReadResult::NotFound:
      return expectations.existingFile;
    case PlatformReadResult::NotRegular:
      return expectations.regularFile;
    case PlatformReadResult::TooLarge:
      return expectations.smallFile;
    case PlatformReadResult::NoMemory:
      return expectations.memory;
    case PlatformReadResult::Unreadable:
      break;
  }
  return expectations.readableFile;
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
