// Writes a record file with an input and an output part, then reads it back with the
// library's reader and checks that every section came back as it was written.
//
//   record_file [FILE]      (default: example.ORVReplay in the working directory)
#include <cstdio>
#include <sstream>

#include "OrvoRecordReader.h"
#include "OrvoStorage.h"
#include "OrvoStream.h"
#include "OrvoString.h"

namespace {

// A section body: one line per point, written with the round-trip double format.
OrvoString PointsBody(const double (*points)[3], int count) {
  std::ostringstream os;
  OrvoStream text(&os);  // writes into os, which stays ours
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      if (k > 0) text << " ";
      text.WriteDouble(points[i][k]);
    }
    text << "\n";
  }
  return os.str().c_str();
}

bool SameSection(const OrvoStorage::Section& a, const OrvoStorage::Section& b) {
  return a.name == b.name && a.options == b.options && a.body == b.body && a.part == b.part &&
         a.index == b.index;
}

}  // namespace

int main(int argc, char** argv) {
  const OrvoString fileName = argc > 1 ? argv[1] : "example.ORVReplay";
  const double points[3][3] = {{0.0, 0.0, 0.0}, {1.0, 0.5, -2.25}, {0.1, 1e-300, 3.0e8}};

  // --- Writing: sections go into the stream's storage, then out in one go ------------------
  OrvoStorage written;  // what we expect to read back
  {
    OrvoStream record(fileName, OrvoStream::OrvoFileStream, false);
    if (!record.good()) {
      std::printf("cannot write %s\n", fileName.str());
      return 1;
    }
    OrvoStorage& storage = record.GetStorage();
    storage.AddSection("Points", "3", PointsBody(points, 3), OrvoStorage::ReplayInput, 0);
    storage.AddSection("Tolerance", "", "1e-09\n", OrvoStorage::ReplayInput, 0);
    storage.AddSection("Centroid", "1", PointsBody(points, 1), OrvoStorage::ReplayOutput, 0);
    record.WriteHeader("PointCloud", 2);
    record.WriteSections(OrvoStorage::ReplayAll);
    for (const OrvoStorage::Section* s = storage.GetFirstSection(); s; s = s->next)
      written.AddSection(s->name, s->options, s->body, s->part, s->index);
  }  // the file is closed here

  // --- Reading back -------------------------------------------------------------------------
  OrvoRecordFileReader reader;
  OrvoStorage read;
  if (!reader.ReadFile(fileName, read)) {
    std::printf("%s\n", reader.GetErrorMessage().str());
    return 1;
  }
  std::printf("header: %s, version %d\n", reader.GetName().str(), reader.GetVersion());
  const int count = reader.GetSectionCount();
  std::printf("sections: %d\n", count);
  const char* partNames[] = {"script", "input", "output", "reference"};
  int same = 0;
  const OrvoStorage::Section* w = written.GetFirstSection();
  for (const OrvoStorage::Section* s = read.GetFirstSection(); s; s = s->next, w = w->next) {
    const bool equal = w && SameSection(*s, *w);
    same += equal ? 1 : 0;
    std::printf("  %-6s %-9s options \"%s\", %d bytes%s\n", partNames[s->part], s->name.str(),
                s->options.str(), s->body.len(), equal ? "" : "  DIFFERS");
  }

  // A section of the current part (input, index 0) by name.
  const OrvoStorage::Section* tolerance = read.FindSection("Tolerance");
  std::printf("Tolerance: %s", tolerance ? tolerance->body.str() : "(missing)\n");

  // A damaged file is refused with the line and what was expected there.
  const char damaged[] = "#PointCloud\n#2\n\nPoints 1\n\n0 0 0\n\n#!!======= Output 7 =======\n";
  OrvoStorage untouched;
  if (!reader.ReadText(damaged, sizeof damaged - 1, "damaged.ORVReplay", untouched))
    std::printf("damaged: %s\n", reader.GetErrorMessage().str());

  const bool ok = same == count && count == 3 && tolerance != nullptr;
  std::printf("%s\n", ok ? "read back exactly" : "MISMATCH");
  return ok ? 0 : 1;
}
