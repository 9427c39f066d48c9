// libFuzzer target for the record-file round trip: the bytes decode into a storage of the shape
// the reader's header promises to read back (names without blanks, no empty body lines, no
// separator lines, the look-ahead rule for bare sections), optionally with a record header and
// custom-environment pairs. It is written with WriteSections(ReplayAll), read back, and the
// sections, header and environment must come back exactly as written, with "\n" and with
// "\r\n" line ends.
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoRecordReader.h"
#include "OrvoStorage.h"
#include "OrvoStream.h"

namespace {

using OrvoFuzz::Input;
using S = OrvoStorage;

struct Plain {
  std::string name, options, body;
  S::ReplayPart part;
  int index;
  bool operator==(const Plain& o) const {
    return name == o.name && options == o.options && body == o.body && part == o.part &&
           index == o.index;
  }
};

// A line of text without line end or zero byte that does not end with '\r'.
std::string Line(Input& in, std::size_t maxLength, bool blanks) {
  std::string s = in.Bytes(maxLength);
  for (char& c : s) {
    if (c == '\n' || c == '\0') c = '.';
    if (!blanks && c == ' ') c = '_';
  }
  if (!s.empty() && s.back() == '\r') s.back() = 'r';
  return s;
}

bool IsSeparator(const std::string& line) {
  return line.rfind("#!!=======", 0) == 0 || line == "#=======Output=======" ||
         line == "#=====Reference======";
}

std::string BodyLine(Input& in) {
  std::string line = Line(in, 30, true);
  if (line.empty()) line = "-";
  if (IsSeparator(line)) line.insert(0, "x");
  return line;
}

bool EndsWithLineEnd(const Plain& p) {
  return !p.body.empty() && p.body.back() == '\n';
}
// A section whose end the reader can only tell from what precedes it.
bool IsBare(const Plain& p) {
  return p.body.empty() || (EndsWithLineEnd(p) && p.body.find('\n') == p.body.size() - 1);
}
bool IsWritten(const Plain& p) {
  return !p.options.empty() || !p.body.empty();
}

struct Group {
  S::ReplayPart part;
  int index;
  std::vector<Plain> sections;
};

std::string Text(OrvoStream& s) {
  return static_cast<std::stringstream*>(s.GetStream())->str();
}

std::vector<Plain> Sections(const OrvoStorage& storage) {
  std::vector<Plain> all;
  for (const S::Section* s = storage.GetFirstSection(); s; s = s->next)
    all.push_back({s->name.str(), s->options.str(), s->body.str(), s->part, s->index});
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const S::ReplayPart leading = in.Bool() ? S::ReplayScript : S::ReplayInput;
  const int runs = static_cast<int>(in.Below(4));

  // Written groups in written order: script and input 0 (one text group), output 0, then
  // input k and output k. The reader files script and input 0 under the leading part.
  std::vector<Group> groups = {
      {S::ReplayScript, 0, {}}, {S::ReplayInput, 0, {}}, {S::ReplayOutput, 0, {}}};
  for (int k = 1; k <= runs; ++k) {
    groups.push_back({S::ReplayInput, k, {}});
    groups.push_back({S::ReplayOutput, k, {}});
  }
  const std::size_t writtenGroups = groups.size();
  // Groups the writer leaves out: the reference part, a numbered script, runs past a gap.
  groups.push_back({S::ReplayReference, 0, {}});
  groups.push_back({S::ReplayScript, 1, {}});
  groups.push_back({S::ReplayOutput, runs + 1, {}});
  groups.push_back({S::ReplayInput, runs + 2, {}});

  std::set<std::string> leadingNames;  // script 0 and input 0 read back as one group
  for (std::size_t g = 0; g < groups.size() && !in.AtEnd(); ++g) {
    Group& group = groups[g];
    std::set<std::string> ownNames;
    std::set<std::string>& names =
        group.index == 0 && group.part <= S::ReplayInput ? leadingNames : ownNames;
    const int n = static_cast<int>(in.Below(g < writtenGroups ? 5 : 3));
    for (int i = 0; i < n; ++i) {
      Plain p{Line(in, 10, false), "", "", group.part, group.index};
      if (p.name.empty()) p.name = "s";
      if (p.name[0] == '#') p.name[0] = 'n';
      while (!names.insert(p.name).second) p.name += '+';
      if (in.Below(8)) {  // else stored but, with nothing to write, not written
        if (in.Bool()) p.options = Line(in, 16, true);
        const int lines = static_cast<int>(in.Below(5));
        for (int l = 0; l < lines; ++l) {
          if (l) p.body += '\n';
          p.body += BodyLine(in);
        }
        if (lines > 0 && in.Bool()) p.body += '\n';
      }
      group.sections.push_back(p);
    }
  }
  // A numbered run is written only while it has an input section; a blank one suffices.
  for (std::size_t g = 3; g < writtenGroups; g += 2)
    if (groups[g].sections.empty())
      groups[g].sections.push_back({"run", "", "", S::ReplayInput, groups[g].index});

  // The look-ahead rule in written order: a bare section comes first in its text group or
  // after a body that ends with a line end. Others are made not bare.
  const Plain* previous = nullptr;
  for (std::size_t g = 0; g < writtenGroups; ++g) {
    // From output 0 on, each group with sections opens with a separator line.
    if (g >= 2) previous = nullptr;
    for (Plain& p : groups[g].sections) {
      if (!IsWritten(p)) continue;
      if (IsBare(p) && previous && !EndsWithLineEnd(*previous)) {
        if (p.body.empty())
          p.body = "-";
        else
          p.body.pop_back();
      }
      previous = &p;
    }
  }
  // Store the sections, the groups interleaved as the input says, each in its own order.
  OrvoStream stream;
  std::vector<std::size_t> next(groups.size(), 0);
  for (;;) {
    std::vector<std::size_t> open;
    for (std::size_t g = 0; g < groups.size(); ++g)
      if (next[g] < groups[g].sections.size()) open.push_back(g);
    if (open.empty()) break;
    const std::size_t g = open[in.Below(static_cast<unsigned>(open.size()))];
    const Plain& p = groups[g].sections[next[g]++];
    ORVO_FUZZ_CHECK(stream.GetStorage().AddSection(p.name.c_str(), p.options.c_str(),
                                                   p.body.c_str(), p.part, p.index));
  }

  // An optional record header with environment pairs.
  const bool header = in.Below(3) == 0;
  std::string headerName = "Run";
  const int version = static_cast<int>(in.U32());
  const std::uint32_t level = in.U32();
  std::vector<std::pair<std::string, std::string>> environment;
  if (header) {
    const int pairs = static_cast<int>(in.Below(4));
    for (int i = 0; i < pairs; ++i) {
      std::string key = "OrvoFuzzKey" + std::to_string(i);
      std::string value = Line(in, 12, true);
      if (value.empty()) value = "v";
      environment.emplace_back(key, value);
      OrvoSetEnv(key.c_str(), value.c_str());
    }
    stream.WriteHeader(headerName.c_str(), version, level);
    OrvoFlushEnv();
  }
  stream.WriteSections(S::ReplayAll);
  const std::string text = Text(stream);

  std::vector<Plain> expected;
  for (std::size_t g = 0; g < writtenGroups; ++g)
    for (const Plain& p : groups[g].sections)
      if (IsWritten(p)) {
        Plain e = p;
        if (e.index == 0 && e.part <= S::ReplayInput) e.part = leading;
        expected.push_back(e);
      }

  for (int pass = 0; pass < 2; ++pass) {
    std::string read = text;
    if (pass == 1) {
      read.clear();
      for (char c : text) {
        if (c == '\n') read += '\r';
        read += c;
      }
    }
    OrvoRecordFileReader reader;
    reader.SetLeadingPart(leading);
    OrvoStorage back;
    if (!reader.ReadText(read.data(), read.size(), "fuzz", back)) {
      std::fprintf(stderr, "%s\n---\n%s---\n", reader.GetErrorMessage().str(), read.c_str());
      OrvoFuzz::Fail("a written storage did not read back");
    }
    ORVO_FUZZ_CHECK(Sections(back) == expected);
    ORVO_FUZZ_CHECK(reader.GetSectionCount() == static_cast<int>(expected.size()));
    ORVO_FUZZ_CHECK(reader.HasHeader() == header);
    if (header) {
      ORVO_FUZZ_CHECK(reader.GetName() == headerName.c_str());
      ORVO_FUZZ_CHECK(reader.GetVersion() == version);
      if (reader.HasVersionLine()) ORVO_FUZZ_CHECK(reader.HasLevel() && reader.GetLevel() == level);
      ORVO_FUZZ_CHECK(reader.GetEnvironmentCount() == static_cast<int>(environment.size()));
      // Listed newest first.
      for (std::size_t i = 0; i < environment.size(); ++i) {
        const auto& entry = reader.GetEnvironmentEntry(static_cast<int>(i));
        const auto& pair = environment[environment.size() - 1 - i];
        ORVO_FUZZ_CHECK(entry.key == pair.first.c_str() && entry.value == pair.second.c_str());
      }
    }
  }
  return 0;
}
