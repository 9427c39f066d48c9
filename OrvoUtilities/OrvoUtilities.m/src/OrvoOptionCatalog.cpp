// The option catalog: one walk over the option table that spells each field as the environment
// would set it, beside its default and the origin of its text.
#include "OrvoOptionCatalog.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iostream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "OrvoConfigurationInternal.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"
#include "Platform/OrvoPlatform.h"
#include "Platform/OrvoPlatformEnvironment.h"

namespace {

using Values = OrvoGlobalParameters::CustomValues;
using OrvoInternal::kDeveloperCodeKey;
using OrvoInternal::kDevelopmentStageKey;
using OrvoInternal::kFalseText;
using OrvoInternal::kHFLevelKey;
using OrvoInternal::kLevelKey;
using OrvoInternal::kLevelResetKey;
using OrvoInternal::kTrueText;
using OrvoInternal::OptionRow;
using OrvoInternal::OptionRule;

// Shown in place of a secret key's setting when it is set; MakeEntry copies it into both the
// setting and the value, so neither the catalog nor its users see the real text.
constexpr char kSecretMask[] = "(hidden)";
// Indexed by OrvoOptionCatalog::Source, so the order must match that enum: default, process,
// custom.
constexpr const char* kSourceNames[] = {"default", "process", "custom"};

// Keys outside the table's rows that the configuration reads.
constexpr const char* kSecretKeys[] = {kLevelResetKey, kDeveloperCodeKey};

// Returned by GetEntry and GetUnknown for an index out of range, so callers always get a
// reference, never an exception or a null.
const OrvoOptionCatalog::Entry kNoEntry{};
const OrvoOptionCatalog::UnknownKey kNoUnknownKey{};

// --- What the options are ---------------------------------------------------------------------
constexpr char kStoredOnly[] = "; this library only stores it";
constexpr char kFlagRange[] = "TRUE, FALSE";

// The keys read besides the table's rows, with what the reference says of them.
struct ExtraKey {
  const char* key;
  const char* type;
  const char* range;
  const char* meaning;
  const char* readBy;
};
constexpr char kLevelsReader[] =
    "the solver modules, through GetORVOpenConfigurationLevel(s) and "
    "GetORVFullOpenConfigurationLevel; this library only stores it";
// Descriptions for the five keys that MakeEntry adds outside the option table; the constructor's
// last pass copies them over whatever those entries held.
constexpr ExtraKey kExtraKeys[] = {
    {kLevelKey, "level", "any int, lowers only",
     "the open configuration level (730): a value below it lowers it, never raises it",
     kLevelsReader},
    {kHFLevelKey, "level", "any int",
     "the hot-fix level: lowers it while the level stays, sets it once the level was lowered",
     kLevelsReader},
    {kLevelResetKey, "secret", "a keyword of the build",
     "the right keyword resets the levels to 730 and 0, whatever the other two keys say",
     kLevelsReader},
    {kDevelopmentStageKey, "true-only flag", kFlagRange,
     "TRUE makes ASSERT the default of OrvoAssertMode instead of NONE", "OrvoAssertMode's default"},
    {kDeveloperCodeKey, "secret", "the access code of the day",
     "developer mode: the code of the day lets OrvoTraceLevel, OrvoCheckMode, OrvoReplayPlugMode "
     "and any OrvoReplayMethod through",
     "the reading of the options"},
};

// Linear search by exact, case-sensitive text; nullptr for every key of the option table.
const ExtraKey* FindExtraKey(const char* key) {
  for (const ExtraKey& extra : kExtraKeys)
    if (std::string(extra.key) == key) return &extra;
  return nullptr;
}

// Keys of a family that the auto-constraining parameters read (OrvoACP<type>, ...Propag).
constexpr char kAutoConstrainingPrefix[] = "OrvoACP";
// Variables of the library's own build and test set-up, not options.
constexpr char kBuildVariablePrefix[] = "ORVO_";
// Keys that start like these are taken for options.
constexpr const char* kOptionStarts[] = {"orvo", "nex"};

// Builds the accessor name by dropping the key's first four characters, so the key must have at
// least four: a Flag row keyed "OrvoFoo" gives "IsFoo()", an Int row gives "GetFoo()".
std::string Accessor(const OptionRow& row) {
  const bool flag = row.rule == OptionRule::Flag || row.rule == OptionRule::TrueOnly;
  return std::string(flag ? "Is" : "Get") + (row.key + 4) + "()";  // after "Orvo"
}

// The trailing empty return only serves a rule value outside the enum; every listed rule returns
// inside the switch.
std::string TypeOf(const OptionRow& row) {
  switch (row.rule) {
    case OptionRule::Flag:
      return "flag";
    case OptionRule::TrueOnly:
      return row.alwaysRead ? "true-only flag, always read" : "true-only flag";
    case OptionRule::Int:
      return row.alwaysRead ? "int, always read" : "int";
    case OptionRule::IntRange:
      return "bit set";
    case OptionRule::Keyword:
      return "keyword";
    case OptionRule::Text:
      return "text";
  }
  return "";
}

// An Int row with bound 0 or less has no upper limit; a Keyword row lists its words in table
// order, comma-separated.
std::string RangeOf(const OptionRow& row) {
  switch (row.rule) {
    case OptionRule::Flag:
      return std::string(kFlagRange) + "; another word leaves the value";
    case OptionRule::TrueOnly:
      return "TRUE; anything else is FALSE";
    case OptionRule::Int:
      return row.bound > 0 ? "any int, at most " + std::to_string(row.bound) : "any int";
    case OptionRule::IntRange:
      return "0.." + std::to_string(row.maximum) + "; another number leaves the value";
    case OptionRule::Keyword: {
      std::string words;
      for (const OrvoInternal::OptionKeyword& keyword : row.keywords)
        words += (words.empty() ? "" : ", ") + std::string(keyword.word);
      return words;
    }
    case OptionRule::Text:
      return "any text";
  }
  return "";
}

// Fills the descriptive fields of a table row's entry; keyword choices come first, then one choice
// per documented bit.
void Describe(OrvoOptionCatalog::Entry& entry, const OptionRow& row) {
  entry.type = TypeOf(row).c_str();
  entry.range = RangeOf(row).c_str();
  entry.meaning = row.doc.meaning;
  // An empty readBy in the row's doc falls back to a sentence naming the generated accessor, e.g.
  // "the solver modules, through GetFoo(); this library only stores it".
  const std::string readBy = *row.doc.readBy
                                 ? std::string(row.doc.readBy)
                                 : "the solver modules, through " + Accessor(row) + kStoredOnly;
  entry.readBy = readBy.c_str();
  for (const OrvoInternal::OptionKeyword& keyword : row.keywords)
    entry.choices.push_back({OrvoString(keyword.word), OrvoString(keyword.meaning)});
  for (const OrvoInternal::OptionBit& bit : row.doc.bits) {
    int index = 0;
    while ((1 << index) < bit.value) ++index;
    const std::string name =
        "bit " + std::to_string(index) + " (" + std::to_string(bit.value) + ")";
    entry.choices.push_back({OrvoString(name.c_str()), OrvoString(bit.meaning)});
  }
}

// The extra keys carry no keywords or bits, so the choices list is left as it is.
void Describe(OrvoOptionCatalog::Entry& entry, const ExtraKey& extra) {
  entry.type = extra.type;
  entry.range = extra.range;
  entry.meaning = extra.meaning;
  entry.readBy = extra.readBy;
}

// --- Keys that are none -----------------------------------------------------------------------
std::string Lower(const char* text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Compares only the prefix; a text shorter than start compares unequal, so it never counts as
// starting with it.
bool StartsWith(const std::string& text, const char* start) {
  return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

// Extra keys first, then table rows; this order decides which near keys NearestKeys keeps when
// more than three tie.
std::vector<const char*> KnownKeys() {
  std::vector<const char*> keys;
  for (const ExtraKey& extra : kExtraKeys) keys.push_back(extra.key);
  for (const OptionRow& row : OrvoInternal::OptionTable()) keys.push_back(row.key);
  return keys;
}

// Case-sensitive, unlike StartsLikeAnOption: "ORVOTRACE" starts like an option once lowered, yet
// matches no known key, so it is reported; anything starting "ORVO_" or "OrvoACP" is taken as
// known.
bool IsKnown(const char* key) {
  if (StartsWith(key, kAutoConstrainingPrefix) || StartsWith(key, kBuildVariablePrefix))
    return true;
  for (const char* known : KnownKeys())
    if (std::string(known) == key) return true;
  return false;
}

bool StartsLikeAnOption(const char* key) {
  const std::string lower = Lower(key);
  for (const char* start : kOptionStarts)
    if (StartsWith(lower, start)) return true;
  return false;
}

// Edits (insert, delete, replace, swap of neighbours) that turn a into b.
std::size_t Distance(const std::string& a, const std::string& b) {
  // Full table of (a.size()+1) by (b.size()+1) counts; row 0 and column 0 hold the cost of
  // building a prefix from nothing.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // The extra case lets a swap of two neighbouring letters cost one edit instead of two: "ab"
      // to "ba" gives 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// A key further than this from every option key is not taken for a misspelling of one: a few
// letters, and more in a long key.
std::size_t NearEnough(std::size_t length) {
  // Keys up to 14 letters allow 2 edits; a 23-letter key allows 4.
  constexpr std::size_t kLettersPerEdit = 5;
  return std::max<std::size_t>(2, length / kLettersPerEdit);
}

// NearestKeys returns no more than this many suggestions.
constexpr std::size_t kMostNearest = 3;

}  // namespace

namespace OrvoInternal {

// Compares lowered texts, so case differences cost nothing; the suggestions keep the known key's
// own spelling.
std::vector<OrvoString> NearestKeys(const char* key) {
  const std::string lower = Lower(key);
  std::size_t best = NearEnough(lower.size()) + 1;
  std::vector<OrvoString> nearest;
  for (const char* known : KnownKeys()) {
    const std::size_t d = Distance(lower, Lower(known));
    // A farther key is skipped, a nearer one clears the list and lowers the limit, an equal one
    // joins the list while it holds fewer than three keys.
    if (d > best) continue;
    if (d < best) nearest.clear();
    best = d;
    if (nearest.size() < kMostNearest) nearest.emplace_back(known);
  }
  return nearest;
}

std::vector<UnknownKey> FindUnknownKeys() {
  std::vector<UnknownKey> unknown;
  // Keys not starting like an option are ignored outright; a key already listed is skipped, so one
  // set both in the process and in the custom environment appears once, marked as a process key
  // because those are walked first.
  auto consider = [&](const std::string& key, bool custom) {
    if (!StartsLikeAnOption(key.c_str()) || IsKnown(key.c_str())) return;
    for (const UnknownKey& seen : unknown)
      if (seen.key == key.c_str()) return;
    unknown.push_back({OrvoString(key.c_str()), custom, NearestKeys(key.c_str())});
  };
  for (const std::string& key : PlatformEnvironmentNames()) consider(key, false);
  for (const OrvoString& key : CustomEnvironmentKeys()) consider(key.str(), true);
  return unknown;
}

void NoteUnknownKeys() {
  // Options are read while no other thread uses the library (see OrvoGlobalParameters.h).
  static std::set<std::string> noted;
  // The scan runs on each call; the static set below keeps each key from being printed more than
  // once in the process.
  const std::vector<UnknownKey> unknown = FindUnknownKeys();
  if (unknown.empty()) return;
  OrvoStream err(&std::cerr);
  for (const UnknownKey& key : unknown) {
    // insert reports false for a key already noted, which skips it.
    if (!noted.insert(key.key.str()).second) continue;
    err << "OrvoUtilities: note: " << key.key << " is no option";
    for (std::size_t i = 0; i < key.nearest.size(); ++i)
      err << (i == 0 ? "; did you mean " : " or ") << key.nearest[i];
    // Two suggestions print as "; did you mean A or B?"; with none, the line points to the listing
    // command instead.
    err << (key.nearest.empty() ? " (orvo env --all lists them)" : "?") << orvendl;
  }
}

}  // namespace OrvoInternal

namespace {

// Any non-zero byte counts as true.
OrvoString FlagText(unsigned char flag) {
  return flag ? kTrueText : kFalseText;
}

// The field of row in values, spelled as a setting of its key.
OrvoString FieldText(const Values& values, const OptionRow& row) {
  // Reads the field through the row's member pointer, so one routine serves every row of the
  // table, for defaults and current values alike.
  switch (row.rule) {
    case OptionRule::Flag:
    case OptionRule::TrueOnly:
      return FlagText(values.*row.flag);
    case OptionRule::Int:
    case OptionRule::IntRange:
      return OrvoString(static_cast<int>(values.*row.number));
    // A number that no keyword stands for is shown as the number itself, not dropped.
    case OptionRule::Keyword: {
      const std::int32_t number = values.*row.number;
      for (const OrvoInternal::OptionKeyword& keyword : row.keywords)
        if (keyword.value == number) return keyword.word;
      return OrvoString(static_cast<int>(number));
    }
    case OptionRule::Text:
      return values.*row.text;
  }
  return OrvoString();
}

OrvoOptionCatalog::Source SourceOf(const char* key) {
  // A process variable takes precedence; a custom value counts only when non-empty.
  if (OrvoInternal::PlatformGetEnv(key)) return OrvoOptionCatalog::SourceProcess;
  if (!OrvoGetEnv(key).isEmpty()) return OrvoOptionCatalog::SourceCustom;
  return OrvoOptionCatalog::SourceDefault;
}

std::string Words(std::span<const OrvoInternal::OptionKeyword> keywords) {
  std::string words;
  for (const OrvoInternal::OptionKeyword& keyword : keywords)
    words += (words.empty() ? "" : ", ") + std::string(keyword.word);
  return words;
}

// The note of a row whose reading made value of its setting.
OrvoString NoteText(const OptionRow& row, OrvoInternal::OptionNote note, const OrvoString& value) {
  using OrvoInternal::OptionNote;
  // An empty reading is written out as "empty", so the note never ends in "()".
  const std::string shown = value.isEmpty() ? std::string("empty") : std::string(value.str());
  std::string text;
  switch (note) {
    case OptionNote::None:
      return OrvoString();
    case OptionNote::NotANumber:
      text = "not a number (read as " + shown + ")";
      break;
    case OptionNote::NotAKeyword: {
      const bool flag = row.rule == OptionRule::Flag || row.rule == OptionRule::TrueOnly;
      text =
          "not one of " + (flag ? std::string(kTrueText) + ", " + kFalseText : Words(row.keywords));
      // A TrueOnly row turns a wrong word into FALSE, so the note says "taken as"; a Flag row
      // keeps its previous value, so it says "kept".
      text += row.rule == OptionRule::TrueOnly ? " (taken as " : " (kept ";
      text += shown + ")";
      break;
    }
    case OptionNote::OutOfRange:
      text = "out of range 0.." + std::to_string(row.maximum) + " (ignored, kept " + shown + ")";
      break;
    case OptionNote::Clamped:
      text = "out of range (taken as " + shown + ")";
      // With a positive bound the note names it, e.g. "past the bound 8 (taken as 8)"; otherwise a
      // generic out-of-range text stands.
      if (row.bound > 0)
        text = "past the bound " + std::to_string(row.bound) + " (taken as " + shown + ")";
      break;
    case OptionNote::DeveloperOnly:
      text = "needs developer mode (taken as " + shown + ")";
      break;
  }
  return OrvoString(text.c_str());
}

OrvoOptionCatalog::Entry MakeEntry(const char* key, const OrvoString& value,
                                   const OrvoString& defaultValue) {
  OrvoOptionCatalog::Entry entry;
  entry.key = key;
  entry.source = SourceOf(key);
  entry.setting = OrvoGetEnv(key);
  entry.secret = OrvoOptionCatalog::IsSecretKey(entry.key);
  // Secret entries expose only whether they are set: setting and value become the mask or empty,
  // and the default is cleared.
  if (entry.secret) {
    const bool set = !entry.setting.isEmpty();
    entry.setting = set ? kSecretMask : "";
    entry.value = entry.setting;
    entry.defaultValue = "";
  } else {
    entry.value = value;
    entry.defaultValue = defaultValue;
  }
  // An entry counts as changed if anything set it, even to its default, or if its value differs
  // from the default.
  entry.changed =
      entry.source != OrvoOptionCatalog::SourceDefault || !(entry.value == entry.defaultValue);
  return entry;
}

}  // namespace

// Builds every entry once, in a fixed order: the two levels, the reset key, the table rows, the
// development stage, the developer code.
OrvoOptionCatalog::OrvoOptionCatalog() : m_levels(0), m_developerMode(0) {
  Values defaults;
  defaults.Initialize();
  Values current;
  current.Initialize();
  const auto table = OrvoInternal::OptionTable();
  // ReadEnvironment fills one note per table row, at the row's index, so notes[i] belongs to
  // table[i] in the loop below.
  std::vector<OrvoInternal::OptionNote> notes(table.size(), OrvoInternal::OptionNote::None);
  OrvoInternal::ReadEnvironment(current, notes);
  // The level is kept in the upper 16 bits and the hot-fix level in the lower 16: a word of (700
  // << 16) | 5 shows as "700" and "5".
  m_levels = current.ConfigurationLevels;
  m_developerMode = current.DeveloperMode;

  // Room for the table rows plus the five keys added outside it.
  m_entries.reserve(table.size() + 5);
  m_entries.push_back(
      MakeEntry(kLevelKey, OrvoString(static_cast<unsigned int>(m_levels >> 16)),
                OrvoString(static_cast<unsigned int>(defaults.ConfigurationLevels >> 16))));
  m_entries.push_back(
      MakeEntry(kHFLevelKey, OrvoString(static_cast<unsigned int>(m_levels & 0xFFFFu)),
                OrvoString(static_cast<unsigned int>(defaults.ConfigurationLevels & 0xFFFFu))));
  // Runs while m_entries holds only the two level entries, so it must stay before the reset key is
  // pushed.
  for (Entry& level : m_entries) {
    // The levels can only be lowered, and the HF level follows the level: say so when the
    // setting did not become the level.
    if (level.setting.isEmpty() || level.setting == level.value) continue;
    // A numeric setting that differs from the level only in its spelling, such as "0700" against
    // "700", converts to the same number and gets no note; a setting of "800" against a level of
    // "730" gets the level-rule note.
    if (!OrvoInternal::IsWholeInt(level.setting.str()))
      level.note =
          OrvoString(("not a number (read as " + std::string(level.value.str()) + ")").c_str());
    else if (!(OrvoString(OrvoInternal::TextToInt(level.setting.str())) == level.value))
      level.note = "kept by the level rule (levels can only be lowered)";
  }
  // The reset key has no value of its own; MakeEntry masks it as a secret.
  m_entries.push_back(MakeEntry(kLevelResetKey, OrvoString(), OrvoString()));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionRow& row = table[i];
    m_entries.push_back(MakeEntry(row.key, FieldText(current, row), FieldText(defaults, row)));
    Entry& entry = m_entries.back();
    // Secret rows get no note, since the note would quote the reading.
    if (!entry.secret) entry.note = NoteText(row, notes[i], entry.value);
    Describe(entry, row);
  }
  // The keys Initialize reads: the development stage only steers the default assertion mode.
  m_entries.push_back(MakeEntry(kDevelopmentStageKey,
                                FlagText(OrvoGetEnv(kDevelopmentStageKey) == kTrueText ? 1 : 0),
                                FlagText(0)));
  // Only the exact text TRUE sets the stage: "true" is noted, while "FALSE" equals the value and
  // goes without a note.
  const Entry& stage = m_entries.back();
  if (!stage.setting.isEmpty() && !(stage.setting == stage.value))
    m_entries.back().note = "not TRUE (taken as FALSE)";
  m_entries.push_back(MakeEntry(kDeveloperCodeKey, OrvoString(), OrvoString()));
  for (Entry& entry : m_entries)
    if (const ExtraKey* extra = FindExtraKey(entry.key.str())) Describe(entry, *extra);

  // Takes a fresh scan, so the catalog lists unknown keys even after NoteUnknownKeys has printed
  // them.
  for (const OrvoInternal::UnknownKey& key : OrvoInternal::FindUnknownKeys())
    m_unknown.push_back({key.key, key.custom ? SourceCustom : SourceProcess, key.nearest});
}

OrvoOptionCatalog::~OrvoOptionCatalog() = default;

const OrvoOptionCatalog::Entry& OrvoOptionCatalog::GetEntry(int i) const {
  if (i < 0 || i >= GetCount()) return kNoEntry;
  return m_entries[static_cast<std::size_t>(i)];
}

const OrvoOptionCatalog::UnknownKey& OrvoOptionCatalog::GetUnknown(int i) const {
  if (i < 0 || i >= GetUnknownCount()) return kNoUnknownKey;
  return m_unknown[static_cast<std::size_t>(i)];
}

std::vector<OrvoString> OrvoOptionCatalog::GetNearestKeys(const OrvoString& key) {
  return OrvoInternal::NearestKeys(key.str());
}

const OrvoOptionCatalog::Entry* OrvoOptionCatalog::FindEntry(const OrvoString& key) const {
  for (const Entry& entry : m_entries)
    if (entry.key == key) return &entry;
  return nullptr;
}

// A source outside the enum is named as "default" rather than read out of bounds.
const char* OrvoOptionCatalog::GetSourceName(Source source) {
  if (source < SourceDefault || source > SourceCustom) return kSourceNames[SourceDefault];
  return kSourceNames[source];
}

// Exact comparison with the two secret keys, so a key differing only in case is not masked.
unsigned char OrvoOptionCatalog::IsSecretKey(const OrvoString& key) {
  for (const char* secret : kSecretKeys)
    if (key == secret) return 1;
  return 0;
}

const char* OrvoOptionCatalog::GetSecretMask() {
  return kSecretMask;
}
