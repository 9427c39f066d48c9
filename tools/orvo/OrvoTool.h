// Shared pieces of the orvo command-line tool: exit statuses, argument parsing, error lines
// and the record-file listing used by both `sections` and `demo`.
//
// The tool links the shared library and sees only its exported API; everything it prints goes
// through OrvoStream (text) or OrvoJSONStream (--json).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "OrvoRecordReader.h"
#include "OrvoStorage.h"
#include "OrvoStream.h"
#include "OrvoString.h"

namespace OrvoTool {

// --- Exit statuses ----------------------------------------------------------------------------
constexpr int kExitOk = 0;
constexpr int kExitDiffer = 1;  // compare: the files differ
constexpr int kExitError = 2;   // usage, missing or malformed input

// --- Subcommands (argv holds the arguments after the subcommand's name) -------------------------
int RunEnv(std::span<char* const> args);
int RunSections(std::span<char* const> args);
int RunCompare(std::span<char* const> args);
int RunMatrix(std::span<char* const> args);
int RunDemo(std::span<char* const> args);
int RunProfile(std::span<char* const> args);

// --- Arguments --------------------------------------------------------------------------------
struct OptionSpec {
  const char* name;  // with the dashes: "--json"
  bool takesValue;
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // in command-line order
  bool help = false;

  bool Has(const char* name) const;
  // The value of the last occurrence; empty when absent.
  std::string Get(const char* name) const;
};

// Accepts "--name", "--name value" and "--name=value"; "--" ends the options; "-h" and "--help"
// ask for help. Positional arguments beyond maxPositional, unknown options and missing values
// are reported as one line on standard error; false then.
bool ParseArgs(const char* command, std::span<char* const> args, std::span<const OptionSpec> specs,
               std::size_t maxPositional, ParsedArgs& parsed);

// ParseArgs, then -h/--help answered with the command's help text. The exit status when the
// command ends there (kExitError for bad arguments, kExitOk after the help); nothing when it
// goes on.
std::optional<int> ParseCommand(const char* command, std::span<char* const> args,
                                std::span<const OptionSpec> specs, std::size_t maxPositional,
                                const char* help, ParsedArgs& parsed);

// "orvo <command>: <message>" on standard error.
void PrintError(const char* command, const std::string& message);

// A whole text as a finite double, whatever the locale; false for anything else.
bool ParseDouble(const std::string& text, double& value);

// The standard output and standard error as library streams.
OrvoStream& Out();
OrvoStream& Err();

// --- Record files -----------------------------------------------------------------------------
// "script", "input", "output", "reference".
const char* PartName(OrvoStorage::ReplayPart part);
int CountLines(const OrvoString& body);

// Reads fileName into storage; on failure prints the reader's message and returns false.
bool ReadRecord(const char* command, const std::string& fileName, OrvoRecordFileReader& reader,
                OrvoStorage& storage);

// The header, environment (secret values masked) and section table of a record that was read.
void WriteRecordListing(OrvoStream& out, const std::string& fileName,
                        const OrvoRecordFileReader& reader, const OrvoStorage& storage,
                        const char* indent);
void WriteRecordListingJSON(OrvoStream& out, const std::string& fileName,
                            const OrvoRecordFileReader& reader, const OrvoStorage& storage);

// Left-aligned text in a field of width characters (never cut).
std::string Pad(const std::string& text, std::size_t width);

// --- Version ----------------------------------------------------------------------------------
// The release of the library and the format of its record files are two things; every command
// that shows both says so in these words: "record-file format ORV_16W16 (the token ...)".
constexpr char kFormatLine[] = "record-file format ";
constexpr char kFormatExplained[] =
    " (the token in the header of every record file; it changes with the file format only)";

}  // namespace OrvoTool
