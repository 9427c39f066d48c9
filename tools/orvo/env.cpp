// orvo env: which options the environment really sets, with their defaults and sources.
#include <algorithm>
#include <string>
#include <vector>

#include "OrvoJSONStream.h"
#include "OrvoOptionCatalog.h"
#include "OrvoSystem.h"
#include "OrvoTool.h"

namespace OrvoTool {
namespace {

constexpr char kCommand[] = "env";
constexpr OptionSpec kOptions[] = {{"--json", false}, {"--all", false}};
constexpr char kHelp[] =
    "usage: orvo env [--json] [--all]\n"
    "\n"
    "Lists the options of OrvoUtilities as this process sees them: each key with its effective\n"
    "value, its default and its source (process environment, custom environment or default),\n"
    "then the configuration levels and whether developer mode is on. Values are spelled as the\n"
    "environment sets them. When the reading rules made something else of a setting (not a\n"
    "number, not a word of its rule, out of range, past a bound, needs developer mode), the\n"
    "line says so. Secret values are never shown.\n"
    "\n"
    "  --all    list every option, also those at their default (otherwise only changed ones)\n"
    "  --json   write a JSON document instead of text\n";
constexpr char kEmpty[] = "(empty)";
constexpr char kOn[] = "on";
constexpr char kOff[] = "off";

std::string Shown(const OrvoString& text) {
  return text.isEmpty() ? kEmpty : text.str();
}

std::vector<const OrvoOptionCatalog::Entry*> Listed(const OrvoOptionCatalog& catalog, bool all) {
  std::vector<const OrvoOptionCatalog::Entry*> entries;
  for (int i = 0; i < catalog.GetCount(); ++i)
    if (all || catalog.GetEntry(i).changed) entries.push_back(&catalog.GetEntry(i));
  return entries;
}

int CountNoted(const OrvoOptionCatalog& catalog) {
  int noted = 0;
  for (int i = 0; i < catalog.GetCount(); ++i) noted += catalog.GetEntry(i).note.isEmpty() ? 0 : 1;
  return noted;
}

int CountChanged(const OrvoOptionCatalog& catalog) {
  int changed = 0;
  for (int i = 0; i < catalog.GetCount(); ++i) changed += catalog.GetEntry(i).changed ? 1 : 0;
  return changed;
}

void WriteText(const OrvoOptionCatalog& catalog, bool all) {
  OrvoStream& out = Out();
  const std::uint32_t levels = catalog.GetConfigurationLevels();
  out << "OrvoUtilities " << GetORVVersion() << " configuration" << orvendl;
  out << "configuration level: " << static_cast<unsigned>(levels >> 16) << " hf "
      << static_cast<unsigned>(levels & 0xFFFFu) << orvendl;
  out << "developer mode:      " << (catalog.IsDeveloperMode() ? kOn : kOff) << orvendl;
  const int noted = CountNoted(catalog);
  out << "options:             " << CountChanged(catalog) << " of " << catalog.GetCount()
      << " changed" << (all ? "" : " (--all lists every option)") << orvendl;
  if (noted > 0)
    out << "not as set:          " << noted << (noted == 1 ? " option" : " options")
        << " (marked with !)" << orvendl;

  const std::vector<const OrvoOptionCatalog::Entry*> entries = Listed(catalog, all);
  if (entries.empty()) return;
  std::size_t w[3] = {3, 5, 7};  // "key", "value", "default"
  for (const OrvoOptionCatalog::Entry* e : entries) {
    w[0] = std::max<std::size_t>(w[0], e->key.len());
    w[1] = std::max(w[1], Shown(e->value).size());
    w[2] = std::max(w[2], Shown(e->defaultValue).size());
  }
  out << orvendl;
  out << (Pad("key", w[0] + 2) + Pad("value", w[1] + 2) + Pad("default", w[2] + 2) + "source")
             .c_str()
      << orvendl;
  for (const OrvoOptionCatalog::Entry* e : entries) {
    std::string line = Pad(e->key.str(), w[0] + 2) + Pad(Shown(e->value), w[1] + 2) +
                       Pad(Shown(e->defaultValue), w[2] + 2) +
                       OrvoOptionCatalog::GetSourceName(e->source);
    // Show what the environment said when the option table made something else of it, and why.
    if (e->source != OrvoOptionCatalog::SourceDefault && !(e->setting == e->value)) {
      line += std::string(" (set to \"") + e->setting.str() + "\")";
      if (!e->note.isEmpty()) line += std::string(" ! ") + e->note.str();
    }
    out << line.c_str() << orvendl;
  }
}

void WriteJSON(const OrvoOptionCatalog& catalog, bool all) {
  const std::uint32_t levels = catalog.GetConfigurationLevels();
  OrvoJSONStream json(Out(), OrvoJSONStream::LayoutClean);
  json.WriteObjectStart("", false);
  json.Write<const char*>("library", "OrvoUtilities");
  json.Write<const char*>("version", GetORVVersion());
  json.WriteInteger("level", levels >> 16);
  json.WriteInteger("hfLevel", levels & 0xFFFFu);
  json.WriteBool("developerMode", catalog.IsDeveloperMode() != 0);
  json.WriteInteger("optionCount", catalog.GetCount());
  json.WriteInteger("changedCount", CountChanged(catalog));
  json.WriteInteger("notAsSetCount", CountNoted(catalog));
  json.WriteArrayStart("options");
  for (const OrvoOptionCatalog::Entry* e : Listed(catalog, all)) {
    json.WriteObjectStart("", true);
    json.Write<OrvoString>("key", e->key);
    json.Write<OrvoString>("value", e->value);
    json.Write<OrvoString>("default", e->defaultValue);
    json.Write<const char*>("source", OrvoOptionCatalog::GetSourceName(e->source));
    json.Write<OrvoString>("setting", e->setting);
    json.WriteBool("secret", e->secret != 0);
    if (e->note.isEmpty())
      json.WriteNull("note");
    else
      json.Write<OrvoString>("note", e->note);
    json.WriteObjectEnd();
  }
  json.WriteArrayEnd();
  json.WriteObjectEnd();
}

}  // namespace

int RunEnv(std::span<char* const> args) {
  ParsedArgs parsed;
  if (const auto done = ParseCommand(kCommand, args, kOptions, 0, kHelp, parsed)) return *done;
  const OrvoOptionCatalog catalog;
  if (parsed.Has("--json"))
    WriteJSON(catalog, parsed.Has("--all"));
  else
    WriteText(catalog, parsed.Has("--all"));
  Out().Flush();
  return kExitOk;
}

}  // namespace OrvoTool
