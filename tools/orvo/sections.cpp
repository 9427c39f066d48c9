// orvo sections: what a record or script file holds, as the library's reader sees it.
#include "OrvoTool.h"

namespace OrvoTool {
namespace {

constexpr char kCommand[] = "sections";
constexpr OptionSpec kOptions[] = {{"--json", false}};
constexpr char kHelp[] =
    "usage: orvo sections FILE [--json]\n"
    "\n"
    "Reads a record (.ORVReplay) or script (.ORVScript) file with the library's record-file\n"
    "reader and lists its header, its environment section and every section with its part,\n"
    "run index, name, options and body size (lines and bytes). A malformed file is reported\n"
    "with its line and what was expected there. A file cut short (as a crash leaves it) is\n"
    "listed up to its last complete section, with a line saying where it breaks off.\n"
    "\n"
    "  --json   write a JSON document instead of text\n";

}  // namespace

int RunSections(std::span<char* const> args) {
  ParsedArgs parsed;
  // A returned value means the command ends here with that exit code; otherwise parsed holds the
  // options and positional arguments read from args.
  if (const auto done = ParseCommand(kCommand, args, kOptions, 1, kHelp, parsed)) return *done;
  // This check keeps the positional[0] read below within range when no FILE was given.
  if (parsed.positional.empty()) {
    PrintError(kCommand, "missing FILE (see orvo sections --help)");
    return kExitError;
  }
  const std::string& file = parsed.positional[0];
  // The reader and storage are filled together by ReadRecord and then handed as a pair to
  // whichever listing writer runs.
  OrvoRecordFileReader reader;
  OrvoStorage storage;
  // On a false result no listing is written and the command exits with kExitError.
  if (!ReadRecord(kCommand, file, reader, storage)) return kExitError;
  if (parsed.Has("--json"))
    WriteRecordListingJSON(Out(), file, reader, storage);
  else
    WriteRecordListing(Out(), file, reader, storage, "");
  // Flushing before returning makes sure the whole listing is written out ahead of the success
  // exit code.
  Out().Flush();
  return kExitOk;
}

}  // namespace OrvoTool
