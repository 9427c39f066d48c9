// orvo env: which options the environment really sets, with their defaults and sources.
#include <algorithm>
#include <string>
#include <vector>

#include "OrvoJSONStream.h"
#include "OrvoOptionCatalog.h"
#include "OrvoSystem.h"
#include "OrvoTool.h"
#include "OrvoVersion.h"

namespace OrvoTool {
namespace {

// Every writer in this file prints through Out(), and RunEnv flushes it once at the end; error
// messages go through PrintError, under this command name.
constexpr char kCommand[] = "env";
// These are the only three options that ParseCommand in RunEnv accepts for this command. Any NAME
// arrives as a positional argument, and only the first one is read.
constexpr OptionSpec kOptions[] = {{"--json", false}, {"--all", false}, {"--reference", false}};
constexpr char kHelp[] =
    "usage: orvo env [--json] [--all] [NAME]\n"
    "       orvo env --reference\n"
    "\n"
    "Lists the options of OrvoUtilities as this process sees them: each key with its effective\n"
    "value, its default and its source (process environment, custom environment or default),\n"
    "then the configuration levels and whether developer mode is on. Values are spelled as the\n"
    "environment sets them. When the reading rules made something else of a setting (not a\n"
    "number, not a word of its rule, out of range, past a bound, needs developer mode), the\n"
    "line says so. A key that starts like an option but is none is listed with the options\n"
    "nearest to it. Secret values are never shown.\n"
    "\n"
    "  NAME         the whole entry of one option: meaning, type, what it takes, default, its\n"
    "               keywords or bits, what reads it, and its value now\n"
    "  --all        list every option with its meaning, also those at their default (otherwise\n"
    "               only changed ones)\n"
    "  --json       write a JSON document instead of text\n"
    "  --reference  write the options reference in Markdown (docs/options.md)\n";
// Printed in place of an empty value or default, so a column never looks blank.
constexpr char kEmpty[] = "(empty)";
// Nine is the seven letters of "default" plus two blanks. The source column is padded to this
// width only with --all, where the meaning follows it. WriteUnknown pads its source column with
// the same literal 9.
constexpr std::size_t kSourceWidth = 9;  // "default" and two blanks
constexpr char kOn[] = "on";
constexpr char kOff[] = "off";

// Column widths are measured on the shown text as well, so an empty value still takes the seven
// characters of "(empty)".
std::string Shown(const OrvoString& text) {
  return text.isEmpty() ? kEmpty : text.str();
}

// The pointers point into the catalog, so the catalog must outlive the result. Catalog order is
// kept, and with all set every entry is returned.
std::vector<const OrvoOptionCatalog::Entry*> Listed(const OrvoOptionCatalog& catalog, bool all) {
  std::vector<const OrvoOptionCatalog::Entry*> entries;
  for (int i = 0; i < catalog.GetCount(); ++i)
    if (all || catalog.GetEntry(i).changed) entries.push_back(&catalog.GetEntry(i));
  return entries;
}

// Counts over the whole catalog, not only the listed entries. The "not as set" summary line and
// notAsSetCount both use this number.
int CountNoted(const OrvoOptionCatalog& catalog) {
  int noted = 0;
  for (int i = 0; i < catalog.GetCount(); ++i) noted += catalog.GetEntry(i).note.isEmpty() ? 0 : 1;
  return noted;
}

// Also counts over the whole catalog. The text summary and the JSON changedCount report it even
// without --all.
int CountChanged(const OrvoOptionCatalog& catalog) {
  int changed = 0;
  for (int i = 0; i < catalog.GetCount(); ++i) changed += catalog.GetEntry(i).changed ? 1 : 0;
  return changed;
}

// Declared here because WriteText calls it before its definition.
void WriteTable(const std::vector<const OrvoOptionCatalog::Entry*>& entries, bool all);

// For example {A, B} gives "did you mean A or B?", and an empty list gives "no option is near it".
std::string NearestText(const std::vector<OrvoString>& nearest) {
  std::string text;
  for (std::size_t i = 0; i < nearest.size(); ++i)
    text += std::string(i == 0 ? "did you mean " : " or ") + nearest[i].str();
  return nearest.empty() ? "no option is near it" : text + "?";
}

// Prints nothing when there are no unknown keys. The key column is as wide as the longest key plus
// two blanks, so the sources line up.
void WriteUnknown(const OrvoOptionCatalog& catalog) {
  OrvoStream& out = Out();
  if (catalog.GetUnknownCount() == 0) return;
  out << orvendl << "keys that start like an option but are none:" << orvendl;
  std::size_t w = 0;
  for (int i = 0; i < catalog.GetUnknownCount(); ++i)
    w = std::max(w, static_cast<std::size_t>(catalog.GetUnknown(i).key.len()));
  for (int i = 0; i < catalog.GetUnknownCount(); ++i) {
    const OrvoOptionCatalog::UnknownKey& key = catalog.GetUnknown(i);
    out << (Pad(key.key.str(), w + 2) + Pad(OrvoOptionCatalog::GetSourceName(key.source), 9) +
            NearestText(key.nearest))
               .c_str()
        << orvendl;
  }
}

void WriteText(const OrvoOptionCatalog& catalog, bool all) {
  OrvoStream& out = Out();
  // Two 16-bit numbers packed into one: the high half is the configuration level and the low half
  // is the hf level. For example 0x00030002 prints as "3 hf 2", and WriteJSON splits it the same
  // way.
  const std::uint32_t levels = catalog.GetConfigurationLevels();
  out << "OrvoUtilities " << ORVO_VERSION_STRING << " configuration (record-file format "
      << GetORVVersion() << ")" << orvendl;
  out << "configuration level: " << static_cast<unsigned>(levels >> 16) << " hf "
      << static_cast<unsigned>(levels & 0xFFFFu) << orvendl;
  out << "developer mode:      " << (catalog.IsDeveloperMode() ? kOn : kOff) << orvendl;
  const int noted = CountNoted(catalog);
  out << "options:             " << CountChanged(catalog) << " of " << catalog.GetCount()
      << " changed" << (all ? "" : " (--all lists every option)") << orvendl;
  // These summary lines appear only when their count is above zero, which keeps the header short
  // in the common case.
  if (noted > 0)
    out << "not as set:          " << noted << (noted == 1 ? " option" : " options")
        << " (marked with !)" << orvendl;
  const int unknown = catalog.GetUnknownCount();
  if (unknown > 0)
    out << "not options:         " << unknown << (unknown == 1 ? " key" : " keys")
        << " (listed at the end)" << orvendl;

  // The table comes first and the unknown keys after it, which is what the "listed at the end"
  // summary line promises.
  const std::vector<const OrvoOptionCatalog::Entry*> entries = Listed(catalog, all);
  WriteTable(entries, all);
  WriteUnknown(catalog);
}

void WriteTable(const std::vector<const OrvoOptionCatalog::Entry*>& entries, bool all) {
  OrvoStream& out = Out();
  if (entries.empty()) return;
  // Widths start at the lengths of the header words, so a header is never wider than its column.
  std::size_t w[3] = {3, 5, 7};  // "key", "value", "default"
  for (const OrvoOptionCatalog::Entry* e : entries) {
    w[0] = std::max<std::size_t>(w[0], e->key.len());
    w[1] = std::max(w[1], Shown(e->value).size());
    w[2] = std::max(w[2], Shown(e->defaultValue).size());
  }
  out << orvendl;
  std::string head = Pad("key", w[0] + 2) + Pad("value", w[1] + 2) + Pad("default", w[2] + 2);
  // With --all, the source is padded and followed by the meaning. Otherwise the source is the last
  // column and gets no padding.
  head += all ? Pad("source", kSourceWidth) + "meaning" : "source";
  out << head.c_str() << orvendl;
  for (const OrvoOptionCatalog::Entry* e : entries) {
    std::string line = Pad(e->key.str(), w[0] + 2) + Pad(Shown(e->value), w[1] + 2) +
                       Pad(Shown(e->defaultValue), w[2] + 2);
    const char* source = OrvoOptionCatalog::GetSourceName(e->source);
    line += all ? Pad(source, kSourceWidth) + e->meaning.str() : source;
    // Show what the environment said when the option table made something else of it, and why.
    if (e->source != OrvoOptionCatalog::SourceDefault && !(e->setting == e->value)) {
      // The setting and its note are shown only for a non-default source whose setting differs
      // from the effective value. So a note on an entry whose setting was kept as is never appears
      // in the table; WriteEntry shows it.
      line += std::string(" (set to \"") + e->setting.str() + "\")";
      if (!e->note.isEmpty()) line += std::string(" ! ") + e->note.str();
    }
    out << line.c_str() << orvendl;
  }
}

// Writes members only; the caller opens and closes the object around them. Without whole the
// members match what the list needs. With whole it adds type, takes (from range), readBy and the
// choices, for WriteOne. An empty note becomes null, not an empty string.
void WriteEntryFields(OrvoJSONStream& json, const OrvoOptionCatalog::Entry& e, bool whole) {
  json.Write<OrvoString>("key", e.key);
  json.Write<OrvoString>("value", e.value);
  json.Write<OrvoString>("default", e.defaultValue);
  json.Write<const char*>("source", OrvoOptionCatalog::GetSourceName(e.source));
  json.Write<OrvoString>("setting", e.setting);
  json.WriteBool("secret", e.secret != 0);
  if (e.note.isEmpty())
    json.WriteNull("note");
  else
    json.Write<OrvoString>("note", e.note);
  json.Write<OrvoString>("meaning", e.meaning);
  if (!whole) return;
  json.Write<OrvoString>("type", e.type);
  json.Write<OrvoString>("takes", e.range);
  json.Write<OrvoString>("readBy", e.readBy);
  json.WriteArrayStart("choices");
  for (const OrvoOptionCatalog::Entry::Choice& choice : e.choices) {
    json.WriteObjectStart("", true);
    json.Write<OrvoString>("name", choice.name);
    json.Write<OrvoString>("meaning", choice.meaning);
    json.WriteObjectEnd();
  }
  json.WriteArrayEnd();
}

// Unlike the text form, unknownKeys is always written, even as an empty array. Only the options
// array follows --all; the three counts always cover the whole catalog.
void WriteJSON(const OrvoOptionCatalog& catalog, bool all) {
  const std::uint32_t levels = catalog.GetConfigurationLevels();
  OrvoJSONStream json(Out(), OrvoJSONStream::LayoutClean);
  json.WriteObjectStart("", false);
  json.Write<const char*>("library", "OrvoUtilities");
  json.Write<const char*>("version", ORVO_VERSION_STRING);
  json.Write<const char*>("fileFormat", GetORVVersion());
  json.WriteInteger("level", levels >> 16);
  json.WriteInteger("hfLevel", levels & 0xFFFFu);
  json.WriteBool("developerMode", catalog.IsDeveloperMode() != 0);
  json.WriteInteger("optionCount", catalog.GetCount());
  json.WriteInteger("changedCount", CountChanged(catalog));
  json.WriteInteger("notAsSetCount", CountNoted(catalog));
  json.WriteArrayStart("options");
  for (const OrvoOptionCatalog::Entry* e : Listed(catalog, all)) {
    json.WriteObjectStart("", true);
    WriteEntryFields(json, *e, false);
    json.WriteObjectEnd();
  }
  json.WriteArrayEnd();
  json.WriteArrayStart("unknownKeys");
  for (int i = 0; i < catalog.GetUnknownCount(); ++i) {
    const OrvoOptionCatalog::UnknownKey& key = catalog.GetUnknown(i);
    json.WriteObjectStart("", false);
    json.Write<OrvoString>("key", key.key);
    json.Write<const char*>("source", OrvoOptionCatalog::GetSourceName(key.source));
    json.WriteArrayStart("nearest");
    for (const OrvoString& near : key.nearest) json.Write<OrvoString>("", near);
    json.WriteArrayEnd();
    json.WriteObjectEnd();
  }
  json.WriteArrayEnd();
  json.WriteObjectEnd();
}

// --- One option's whole entry -----------------------------------------------------------------
void WriteField(const char* label, const std::string& text) {
  // An empty text prints no line, so fields an entry lacks are left out. Labels are padded to 11
  // so that values line up under the longest label, "keywords:".
  if (!text.empty()) Out() << Pad(label, 11).c_str() << text.c_str() << orvendl;
}

void WriteChoices(const OrvoOptionCatalog::Entry& e) {
  if (e.choices.empty()) return;
  std::size_t w = 0;
  for (const OrvoOptionCatalog::Entry::Choice& choice : e.choices)
    w = std::max(w, static_cast<std::size_t>(choice.name.len()));
  // The choices are labelled as bits when the type is spelled "int" or "bit set", and as keywords
  // otherwise.
  const bool bits = std::string(e.type.str()) == "int" || std::string(e.type.str()) == "bit set";
  const char* label = bits ? "bits:" : "keywords:";
  for (const OrvoOptionCatalog::Entry::Choice& choice : e.choices) {
    std::string line = Pad(choice.name.str(), w + 2) + choice.meaning.str();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    WriteField(label, line);
    // Only the first choice carries the label. Later ones get an empty label padded to 11, so they
    // line up under the first.
    label = "";
  }
}

void WriteEntry(const OrvoOptionCatalog::Entry& e) {
  Out() << e.key << orvendl;
  WriteField("meaning:", e.meaning.str());
  WriteField("type:", e.type.str());
  WriteField("takes:", e.range.str());
  WriteField("default:", Shown(e.defaultValue));
  WriteChoices(e);
  WriteField("read by:", e.readBy.str());
  // The source appears in parentheses. The setting is quoted only when the source is not the
  // default. The note follows "!" whenever there is one, unlike the table, which also needs the
  // setting to differ from the value.
  std::string value = Shown(e.value) + " (" + OrvoOptionCatalog::GetSourceName(e.source);
  if (e.source != OrvoOptionCatalog::SourceDefault)
    value += std::string(", set to \"") + e.setting.str() + "\"";
  value += ")";
  if (!e.note.isEmpty()) value += std::string(" ! ") + e.note.str();
  WriteField("value:", value);
}

// For an unknown name nothing goes to Out; the error gives the nearest keys and the result is
// kExitError. With json, one object with the whole entry is written.
int WriteOne(const OrvoOptionCatalog& catalog, const std::string& name, bool json) {
  const OrvoOptionCatalog::Entry* e = catalog.FindEntry(name.c_str());
  if (!e) {
    PrintError(kCommand, "no option is named " + name + "; " +
                             NearestText(OrvoOptionCatalog::GetNearestKeys(name.c_str())));
    return kExitError;
  }
  if (json) {
    OrvoJSONStream out(Out(), OrvoJSONStream::LayoutClean);
    out.WriteObjectStart("", false);
    WriteEntryFields(out, *e, true);
    out.WriteObjectEnd();
  } else {
    WriteEntry(*e);
  }
  return kExitOk;
}

// --- The options reference in Markdown --------------------------------------------------------
constexpr char kReferenceHead[] =
    "# Options reference\n"
    "\n"
    "<!-- Generated by `orvo env --reference` from the option table of the library\n"
    "     (OrvoGlobalParametersCustomValues.cpp, OrvoOptionCatalog.cpp): edit the table, then\n"
    "     `orvo env --reference > docs/options.md`. A ctest (docs_options) fails when they differ. "
    "-->\n"
    "\n"
    "Every option is an environment variable of that name, read once, when "
    "`GetGlobalParameters()`\n"
    "first runs; `OrvoSetEnv` sets one in-process, and a variable of the real environment "
    "always wins.\n"
    "`orvo env` lists the options in effect, `orvo env --all` every option with its meaning, "
    "and\n"
    "`orvo env NAME` one whole entry. A key that starts like an option (`Orvo...`, `Nex...`) "
    "but is\n"
    "none is reported, with the nearest option keys, by `orvo env` and once on standard error "
    "when\n"
    "the options are first read.\n"
    "\n"
    "How a value is read: a *flag* takes `TRUE` or `FALSE` (another word leaves it as it was); "
    "a\n"
    "*true-only flag* is `TRUE` only when set to `TRUE`; an *int* takes what `atoi` reads; a *bit "
    "set*\n"
    "takes a number from 0 to its bound (another number leaves it); a *keyword* takes one of its "
    "words,\n"
    "exactly as spelled; a *text* is taken as it stands. An empty or absent variable leaves the "
    "default,\n"
    "except for the keys marked *always read*. `orvo env` marks with `!` every setting that was "
    "not\n"
    "taken as it stands, and says why.\n";

// Escapes '|' so it cannot split a Markdown table cell. The search resumes two places on, past the
// inserted backslash and pipe, so "a|b" becomes "a\|b" and no pipe is escaped twice.
std::string Cell(const OrvoString& text) {
  std::string cell = text.isEmpty() ? std::string("(empty)") : std::string(text.str());
  for (std::size_t at = cell.find('|'); at != std::string::npos; at = cell.find('|', at + 2))
    cell.replace(at, 1, "\\|");
  return cell;
}

void WriteReferenceTable(const std::vector<const OrvoOptionCatalog::Entry*>& entries) {
  OrvoStream& out = Out();
  out << "| key | type | default | takes | meaning | read by |" << orvendl;
  out << "|---|---|---|---|---|---|" << orvendl;
  for (const OrvoOptionCatalog::Entry* e : entries) {
    std::string row = "| `" + std::string(e->key.str()) + "` | " + Cell(e->type) + " | " +
                      Cell(e->defaultValue) + " | " + Cell(e->range) + " | " + Cell(e->meaning) +
                      " | " + Cell(e->readBy) + " |";
    out << row.c_str() << orvendl;
  }
}

// An entry gets a section only if at least one of its choices has a meaning. Once it does, every
// choice is listed, and one without a meaning shows as "(empty)".
void WriteReferenceChoices(const std::vector<const OrvoOptionCatalog::Entry*>& entries) {
  OrvoStream& out = Out();
  for (const OrvoOptionCatalog::Entry* e : entries) {
    bool described = false;
    for (const OrvoOptionCatalog::Entry::Choice& choice : e->choices)
      described = described || !choice.meaning.isEmpty();
    if (!described) continue;
    out << orvendl << "### " << e->key << orvendl << orvendl << e->meaning << "." << orvendl
        << orvendl;
    for (const OrvoOptionCatalog::Entry::Choice& choice : e->choices)
      out << "- `" << choice.name << "`: " << Cell(choice.meaning).c_str() << orvendl;
  }
}

// Splits the entries by whether readBy starts with the solver mark, keeping catalog order in each
// group. Each heading shows its group's count, and both groups' choices come after both tables.
void WriteReference(const OrvoOptionCatalog& catalog) {
  std::vector<const OrvoOptionCatalog::Entry*> library;
  std::vector<const OrvoOptionCatalog::Entry*> solver;
  const std::string solverMark = "the solver modules, through ";
  for (int i = 0; i < catalog.GetCount(); ++i) {
    const OrvoOptionCatalog::Entry& e = catalog.GetEntry(i);
    // rfind from position 0 only matches at the start, so this is a prefix test.
    const bool forSolver = std::string(e.readBy.str()).rfind(solverMark, 0) == 0;
    (forSolver ? solver : library).push_back(&e);
  }
  OrvoStream& out = Out();
  out << kReferenceHead << orvendl;
  out << "## Options that this library reads (" << static_cast<int>(library.size()) << ")"
      << orvendl << orvendl;
  WriteReferenceTable(library);
  out << orvendl << "## Options of the solver modules (" << static_cast<int>(solver.size()) << ")"
      << orvendl << orvendl
      << "This library stores these and serves them through their accessors; the modules that "
         "read them"
      << orvendl
      << "give them their meaning, which the one-liners below only spell out from the name."
      << orvendl << orvendl;
  WriteReferenceTable(solver);
  out << orvendl << "## Keywords and bits" << orvendl;
  WriteReferenceChoices(library);
  WriteReferenceChoices(solver);
}

}  // namespace

// --reference wins over everything else, then a NAME, then --json, and text is the default. Only
// WriteOne can return an error status.
int RunEnv(std::span<char* const> args) {
  ParsedArgs parsed;
  // When the optional holds a value, parsing has already decided the outcome, and that exit status
  // is returned as it is.
  if (const auto done = ParseCommand(kCommand, args, kOptions, 1, kHelp, parsed)) return *done;
  // The catalog is built once here, and every writer reads this single instance.
  const OrvoOptionCatalog catalog;
  int status = kExitOk;
  if (parsed.Has("--reference"))
    WriteReference(catalog);
  else if (!parsed.positional.empty())
    status = WriteOne(catalog, parsed.positional[0], parsed.Has("--json"));
  else if (parsed.Has("--json"))
    WriteJSON(catalog, parsed.Has("--all"));
  else
    WriteText(catalog, parsed.Has("--all"));
  Out().Flush();
  return status;
}

}  // namespace OrvoTool
