// orvo: the command-line face of OrvoUtilities. One subcommand per job; each has --help.
#include <cstring>
#include <span>

#include "OrvoSystem.h"
#include "OrvoTool.h"
#include "OrvoVersion.h"

namespace {

using OrvoTool::kExitError;
using OrvoTool::kExitOk;

struct Command {
  const char* name;
  int (*run)(std::span<char* const>);
  const char* summary;
};

constexpr Command kCommands[] = {
    {"env", OrvoTool::RunEnv, "the configuration: every option, its value, default and source"},
    {"sections", OrvoTool::RunSections, "the header, environment and sections of a record file"},
    {"compare", OrvoTool::RunCompare, "compare two record files within a numeric tolerance"},
    {"matrix", OrvoTool::RunMatrix,
     "rank, SVD, kernel, solution and inverse of matrices in a file"},
    {"demo", OrvoTool::RunDemo, "a small recorded and timed solve under the run protocol"},
    {"profile", OrvoTool::RunProfile,
     "where the time went: per kind and call path, from a trace-events file; timeline, flame "
     "chart"},
};

constexpr char kUsageHead[] =
    "usage: orvo <command> [options]\n"
    "\n"
    "The command-line tool of OrvoUtilities, version ";
constexpr char kUsageTail[] =
    "\n"
    "Run 'orvo <command> --help' for the options of a command.\n"
    "Exit status: 0 success, 1 compared files differ, 2 error.\n";

using OrvoTool::kFormatExplained;
using OrvoTool::kFormatLine;

void PrintUsage() {
  OrvoStream& out = OrvoTool::Out();
  out << kUsageHead << ORVO_VERSION_STRING << " (" << kFormatLine << GetORVVersion()
      << ").\n\ncommands:\n";
  for (const Command& command : kCommands)
    out << "  " << OrvoTool::Pad(command.name, 10).c_str() << command.summary << "\n";
  out << kUsageTail;
  out.Flush();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage();
    return kExitError;
  }
  const char* name = argv[1];
  if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
      std::strcmp(name, "help") == 0) {
    PrintUsage();
    return kExitOk;
  }
  if (std::strcmp(name, "--version") == 0) {
    OrvoTool::Out() << "orvo " << ORVO_VERSION_STRING << " (OrvoUtilities " << ORVO_VERSION_STRING
                    << ")" << orvendl << kFormatLine << GetORVVersion() << kFormatExplained
                    << orvendl;
    return kExitOk;
  }
  for (const Command& command : kCommands)
    if (std::strcmp(name, command.name) == 0)
      return command.run(std::span<char* const>(argv + 2, static_cast<std::size_t>(argc - 2)));
  OrvoTool::PrintError("", std::string("unknown command '") + name + "' (see orvo --help)");
  return kExitError;
}
