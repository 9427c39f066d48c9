// Argument parsing, error lines and the record-file listing shared by the subcommands.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>

#include "OrvoJSONStream.h"
#include "OrvoOptionCatalog.h"
#include "OrvoTool.h"

namespace OrvoTool {
namespace {

constexpr char kToolName[] = "orvo";
constexpr const char* kPartNames[] = {"script", "input", "output", "reference"};
constexpr char kNoHeader[] = "(none)";

const OptionSpec* FindSpec(std::span<const OptionSpec> specs, const std::string& name) {
  for (const OptionSpec& spec : specs)
    if (name == spec.name) return &spec;
  return nullptr;
}

std::string Number(long long value) {
  return std::to_string(value);
}

}  // namespace

bool ParsedArgs::Has(const char* name) const {
  for (const auto& option : options)
    if (option.first == name) return true;
  return false;
}

// Keeps overwriting, so the last occurrence wins: "--rel 1 --rel 2" gives "2". A flag without a
// value also gives "", so only Has tells it from an absent option.
std::string ParsedArgs::Get(const char* name) const {
  std::string value;
  for (const auto& option : options)
    if (option.first == name) value = option.second;
  return value;
}

bool ParseArgs(const char* command, std::span<char* const> args, std::span<const OptionSpec> specs,
               std::size_t maxPositional, ParsedArgs& parsed) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A null argv entry becomes an empty string, which then counts as a positional argument.
    const std::string arg = args[i] ? args[i] : "";
    // Only the first "--" ends the options; a later "--" is kept as positional text.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Help is only recorded and parsing goes on, so a bad argument after "-h" still fails the
    // whole parse.
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      parsed.help = true;
      continue;
    }
    // A lone "-" is one character long and falls through to the positional case. Anything longer
    // that starts with a dash must name a spec exactly, dashes included.
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      const std::size_t equals = arg.find('=');
      // "--rel=0.5" gives name "--rel" and value "0.5". Without '=', npos makes the name the whole
      // argument.
      const std::string name = arg.substr(0, equals);
      const OptionSpec* spec = FindSpec(specs, name);
      if (!spec) {
        PrintError(command, "unknown option '" + arg + "' (see orvo " + command + " --help)");
        return false;
      }
      if (!spec->takesValue) {
        if (equals != std::string::npos) {
          PrintError(command, "option " + name + " takes no value");
          return false;
        }
        parsed.options.emplace_back(name, "");
        continue;
      }
      if (equals != std::string::npos) {
        parsed.options.emplace_back(name, arg.substr(equals + 1));
      } else if (i + 1 < args.size() && args[i + 1]) {
        parsed.options.emplace_back(name, args[++i]);
      } else {
        PrintError(command, "option " + name + " needs a value");
        return false;
      }
      continue;
    }
    // Positionals are counted as they arrive, so the first surplus one is the argument reported.
    if (parsed.positional.size() >= maxPositional) {
      PrintError(command, "unexpected argument '" + arg + "' (see orvo " + command + " --help)");
      return false;
    }
    parsed.positional.push_back(arg);
  }
  return true;
}

std::optional<int> ParseCommand(const char* command, std::span<char* const> args,
                                std::span<const OptionSpec> specs, std::size_t maxPositional,
                                const char* help, ParsedArgs& parsed) {
  // ParseArgs has already printed its error line. Help is answered only after the whole command
  // line parsed.
  if (!ParseArgs(command, args, specs, maxPositional, parsed)) return kExitError;
  if (parsed.help) {
    Out() << help;
    // Flushed here because the caller returns at once with the exit status.
    Out().Flush();
    return kExitOk;
  }
  return std::nullopt;
}

void PrintError(const char* command, const std::string& message) {
  OrvoStream& err = Err();
  err << kToolName;
  // A null or empty command gives just "orvo: message".
  if (command && *command) err << " " << command;
  err << ": " << message.c_str() << orvendl;
}

bool ParseDouble(const std::string& text, double& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  // A "+" alone becomes empty and is rejected below.
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  if (first == last) return false;
  double parsed = 0.0;
  // from_chars ignores the locale. The whole text must be consumed and the value finite, so
  // "1.5x", "inf", "nan" and "1e999" (out of range) are all rejected. value is left untouched on
  // failure.
  const auto result = std::from_chars(first, last, parsed);
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

OrvoStream& Out() {
  // Built on first use; every caller shares this one stream over std::cout.
  static OrvoStream stream(&std::cout);
  return stream;
}

OrvoStream& Err() {
  static OrvoStream stream(&std::cerr);
  return stream;
}

const char* PartName(OrvoStorage::ReplayPart part) {
  // Values outside the four named parts print as "all". kPartNames is indexed by the enum value
  // itself.
  if (part < OrvoStorage::ReplayScript || part > OrvoStorage::ReplayReference) return "all";
  return kPartNames[part];
}

// Counts the newlines that have text after them, plus one: "a\nb" and "a\nb\n" both give 2, "\n"
// gives 1 and empty gives 0.
int CountLines(const OrvoString& body) {
  if (body.isEmpty()) return 0;
  int lines = 1;
  for (int i = 0; i < body.len(); ++i)
    if (body[i] == '\n' && i + 1 < body.len()) ++lines;
  return lines;
}

bool ReadRecord(const char* command, const std::string& fileName, OrvoRecordFileReader& reader,
                OrvoStorage& storage) {
  if (reader.ReadFile(OrvoString(fileName.c_str()), storage)) return true;
  // The reader's own message is printed under this command's name.
  PrintError(command, reader.GetErrorMessage().str());
  return false;
}

std::string Pad(const std::string& text, std::size_t width) {
  // Text at or over the width comes back whole: Pad("ab", 4) is "ab  ", Pad("abcde", 4) is
  // "abcde".
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

namespace {

std::string HeaderText(const OrvoRecordFileReader& reader) {
  // Without a header the name, version and version line are all skipped.
  if (!reader.HasHeader()) return kNoHeader;
  std::string text =
      std::string(reader.GetName().str()) + ", version " + Number(reader.GetVersion());
  if (reader.HasVersionLine()) {
    text += std::string(", ") + reader.GetVersionTag().str();
    if (reader.HasLevel()) {
      // The level is the upper 16 bits and the hf number the lower 16. 0x00030002 adds " level 3
      // hf2"; a zero lower half leaves out " hf".
      text += " level " + Number(reader.GetLevel() >> 16);
      if (reader.GetLevel() & 0xFFFFu) text += " hf" + Number(reader.GetLevel() & 0xFFFFu);
    }
  }
  return text;
}

// The value of an environment line as the tool may show it.
OrvoString ShownValue(const OrvoRecordFileReader::EnvironmentEntry& entry) {
  // Secret keys are masked here, so neither the text nor the JSON listing prints their values.
  return OrvoOptionCatalog::IsSecretKey(entry.key) ? OrvoString(OrvoOptionCatalog::GetSecretMask())
                                                   : entry.value;
}

struct SectionRow {
  std::string part, index, name, lines, bytes, options;
};

// Rows keep storage order, and every cell is already text so the column widths can be measured.
std::vector<SectionRow> SectionRows(const OrvoStorage& storage) {
  std::vector<SectionRow> rows;
  for (const OrvoStorage::Section* s = storage.GetFirstSection(); s; s = s->next)
    rows.push_back({PartName(s->part), Number(s->index), s->name.str(), Number(CountLines(s->body)),
                    Number(s->body.len()), s->options.str()});
  return rows;
}

}  // namespace

void WriteRecordListing(OrvoStream& out, const std::string& fileName,
                        const OrvoRecordFileReader& reader, const OrvoStorage& storage,
                        const char* indent) {
  out << indent << "file:        " << fileName.c_str() << orvendl;
  out << indent << "header:      " << HeaderText(reader).c_str() << orvendl;
  // Only printed when the reader stopped before the end of the file.
  if (reader.IsCutShort()) out << indent << "cut short:   " << reader.GetCutShortNote() << orvendl;
  out << indent << "environment: " << reader.GetEnvironmentCount()
      << (reader.GetEnvironmentCount() == 1 ? " entry" : " entries") << orvendl;
  for (int i = 0; i < reader.GetEnvironmentCount(); ++i) {
    const OrvoRecordFileReader::EnvironmentEntry& entry = reader.GetEnvironmentEntry(i);
    out << indent << "  " << entry.key << "=" << ShownValue(entry) << orvendl;
  }
  const std::vector<SectionRow> rows = SectionRows(storage);
  out << indent << "sections:    " << static_cast<int>(rows.size()) << orvendl;
  // With no sections, the table and its header row are not printed.
  if (rows.empty()) return;

  // The header labels also set the minimum width of each column.
  SectionRow head{"part", "index", "name", "lines", "bytes", "options"};
  // Only five widths: options is the last column and is never padded.
  std::size_t w[5] = {head.part.size(), head.index.size(), head.name.size(), head.lines.size(),
                      head.bytes.size()};
  for (const SectionRow& r : rows) {
    w[0] = std::max(w[0], r.part.size());
    w[1] = std::max(w[1], r.index.size());
    w[2] = std::max(w[2], r.name.size());
    w[3] = std::max(w[3], r.lines.size());
    w[4] = std::max(w[4], r.bytes.size());
  }
  auto writeRow = [&](const SectionRow& r) {
    // Each column gets its widest cell plus two blanks, so a widest name of 8 characters pads
    // every name to 10.
    std::string line = std::string(indent) + "  " + Pad(r.part, w[0] + 2) + Pad(r.index, w[1] + 2) +
                       Pad(r.name, w[2] + 2) + Pad(r.lines, w[3] + 2) + Pad(r.bytes, w[4] + 2) +
                       r.options;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Trailing blanks are trimmed before printing; an empty options cell would otherwise leave the
    // padding of the bytes column.
    out << line.c_str() << orvendl;
  };
  writeRow(head);
  for (const SectionRow& r : rows) writeRow(r);
}

void WriteRecordListingJSON(OrvoStream& out, const std::string& fileName,
                            const OrvoRecordFileReader& reader, const OrvoStorage& storage) {
  // Holds the same content as the text listing as one object. cutShort adds the two line numbers,
  // and the header fields are typed.
  OrvoJSONStream json(out, OrvoJSONStream::LayoutClean);
  json.WriteObjectStart("", false);
  json.Write<OrvoString>("file", fileName.c_str());
  // The cutShort key is left out entirely, not written as null, when the file was read to its end.
  if (reader.IsCutShort()) {
    json.WriteObjectStart("cutShort", true);
    json.WriteInteger("cutLine", reader.GetCutLine());
    json.WriteInteger("lastCompleteLine", reader.GetLastCompleteLine());
    json.Write<OrvoString>("note", reader.GetCutShortNote());
    json.WriteObjectEnd();
  }
  json.WriteObjectStart("header", true);
  json.WriteBool("present", reader.HasHeader());
  if (reader.HasHeader()) {
    json.Write<OrvoString>("name", reader.GetName());
    json.WriteInteger("version", reader.GetVersion());
    if (reader.HasVersionLine()) json.Write<OrvoString>("versionTag", reader.GetVersionTag());
    // Unlike the text listing, hf is written even when it is 0.
    if (reader.HasLevel()) {
      json.WriteInteger("level", reader.GetLevel() >> 16);
      json.WriteInteger("hf", reader.GetLevel() & 0xFFFFu);
    }
  }
  json.WriteObjectEnd();
  json.WriteArrayStart("environment");
  for (int i = 0; i < reader.GetEnvironmentCount(); ++i) {
    const OrvoRecordFileReader::EnvironmentEntry& entry = reader.GetEnvironmentEntry(i);
    json.WriteObjectStart("", true);
    json.Write<OrvoString>("key", entry.key);
    json.Write<OrvoString>("value", ShownValue(entry));
    json.WriteObjectEnd();
  }
  json.WriteArrayEnd();
  json.WriteArrayStart("sections");
  // Walks storage directly, in the same order as the text rows.
  for (const OrvoStorage::Section* s = storage.GetFirstSection(); s; s = s->next) {
    json.WriteObjectStart("", true);
    json.Write<const char*>("part", PartName(s->part));
    json.WriteInteger("index", s->index);
    json.Write<OrvoString>("name", s->name);
    json.Write<OrvoString>("options", s->options);
    json.WriteInteger("lines", CountLines(s->body));
    json.WriteInteger("bytes", s->body.len());
    json.WriteObjectEnd();
  }
  json.WriteArrayEnd();
  json.WriteObjectEnd();
}

}  // namespace OrvoTool
