// libFuzzer target for the trace-events reader and call tree of `orvo profile`: any bytes give a
// result (never a crash, a hang or a leak), read alike in any chunk size, with every name valid
// UTF-8, every time finite and in range, and sums that stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json_reader.h"
#include "profile_model.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the chunk size, so that every boundary is met.
  const std::size_t chunk = 1 + data[0] % 17;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  OrvoTool::ProblemLog problems;
  OrvoTool::TraceEventReader reader(OrvoTool::TextSourceOf(text, chunk), &problems);
  OrvoTool::ProfileBuilder builder(problems);
  long long events = 0;
  for (OrvoTool::TraceEvent e; reader.Next(e); ++events) {
    Check(OrvoTool::ValidUtf8(e.name) == e.name && OrvoTool::ValidUtf8(e.kind) == e.kind);
    Check(std::fabs(e.ts) <= OrvoTool::kMaxMicroseconds);
    Check(e.phase != 'X' || (e.dur >= 0.0 && e.dur <= OrvoTool::kMaxMicroseconds));
    Check(e.line >= 1);
    builder.Add(e);
  }
  Check(reader.Ending() != OrvoTool::TraceEventReader::End::NotYet);
  const OrvoTool::Profile profile = builder.Build();
  Check(std::isfinite(profile.all) && profile.all >= 0.0);
  Check(profile.events <= events);
  Check(!problems.Any() || problems.FirstLine() >= 1);
  for (const OrvoTool::PathNode& node : profile.nodes)
    Check(std::isfinite(node.totals.total) && std::isfinite(node.totals.self));

  // In one piece: the same events.
  OrvoTool::TraceEventReader whole(OrvoTool::TextSourceOf(text));
  long long again = 0;
  for (OrvoTool::TraceEvent e; whole.Next(e);) ++again;
  Check(again == events && whole.Ending() == reader.Ending());
  return 0;
}
