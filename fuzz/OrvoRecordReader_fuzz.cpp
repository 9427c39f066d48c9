// libFuzzer target for the record-file reader: any bytes must give a result (never a crash,
// a hang or a leak), and a failed read must leave the storage as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OrvoRecordReader.h"
#include "OrvoStorage.h"

namespace {

int Count(const OrvoStorage& storage) {
  int n = 0;
  for (const OrvoStorage::Section* s = storage.GetFirstSection(); s; s = s->next) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OrvoStorage storage;
  storage.AddSection("Kept", "", "k", OrvoStorage::ReplayOutput, 1);
  OrvoRecordFileReader reader;
  // The first byte picks the leading part, so script files are exercised too.
  if (size > 0) reader.SetLeadingPart(static_cast<OrvoStorage::ReplayPart>(data[0] % 5));
  const bool ok = reader.ReadText(reinterpret_cast<const char*>(data), size, "fuzz", storage);
  const int expected = ok ? 1 + reader.GetSectionCount() : 1;
  if (Count(storage) != expected) std::abort();
  if (!ok && (reader.GetErrorMessage().isEmpty() || !reader.HasError())) std::abort();
  // Sections read are unique per part, run and name: reading the same text again must fail
  // on the first duplicate unless nothing was read.
  if (ok && reader.GetSectionCount() > 0) {
    OrvoRecordFileReader again;
    again.SetLeadingPart(reader.GetLeadingPart());
    if (again.ReadText(reinterpret_cast<const char*>(data), size, "fuzz", storage)) std::abort();
    if (Count(storage) != expected) std::abort();
  }
  return 0;
}
