// libFuzzer target for the JSON string escaper the library's JSON stream and events writer
// share, read back by the reader of `orvo profile`: any bytes give valid UTF-8 JSON without raw
// control characters, and the reader gets back the text with each ill-formed piece of UTF-8 as
// U+FFFD, that is exactly the text when it was valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "OrvoUtilities.m/src/OrvoStreamInternal.h"
#include "json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string escaped;
  OrvoInternal::AppendJSONString(escaped, text);
  if (OrvoTool::ValidUtf8(escaped) != escaped) std::abort();
  for (const char c : escaped)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();

  const std::string file = "[{\"name\":\"" + escaped + "\",\"ph\":\"X\",\"ts\":0,\"dur\":1}]";
  OrvoTool::TraceEventReader reader(OrvoTool::TextSourceOf(file, 1 + size % 5));
  OrvoTool::TraceEvent event;
  if (!reader.Next(event) || event.name != OrvoTool::ValidUtf8(text)) std::abort();
  if (reader.Next(event) || reader.Ending() != OrvoTool::TraceEventReader::End::Complete)
    std::abort();
  return 0;
}
