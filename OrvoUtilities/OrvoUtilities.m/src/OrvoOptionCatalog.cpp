// The option catalog: one walk over the option table that spells each field as the environment
// would set it, beside its default and the origin of its text.
#include "OrvoOptionCatalog.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "OrvoConfigurationInternal.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "Platform/OrvoPlatform.h"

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

constexpr char kSecretMask[] = "(hidden)";
constexpr const char* kSourceNames[] = {"default", "process", "custom"};

// Keys outside the table's rows that the configuration reads.
constexpr const char* kSecretKeys[] = {kLevelResetKey, kDeveloperCodeKey};

const OrvoOptionCatalog::Entry kNoEntry{};

OrvoString FlagText(unsigned char flag) {
  return flag ? kTrueText : kFalseText;
}

// The field of row in values, spelled as a setting of its key.
OrvoString FieldText(const Values& values, const OptionRow& row) {
  switch (row.rule) {
    case OptionRule::Flag:
    case OptionRule::TrueOnly:
      return FlagText(values.*row.flag);
    case OptionRule::Int:
    case OptionRule::IntRange:
      return OrvoString(static_cast<int>(values.*row.number));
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
      text += row.rule == OptionRule::TrueOnly ? " (taken as " : " (kept ";
      text += shown + ")";
      break;
    }
    case OptionNote::OutOfRange:
      text = "out of range 0.." + std::to_string(row.maximum) + " (ignored, kept " + shown + ")";
      break;
    case OptionNote::Clamped:
      text = "out of range (taken as " + shown + ")";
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
  if (entry.secret) {
    const bool set = !entry.setting.isEmpty();
    entry.setting = set ? kSecretMask : "";
    entry.value = entry.setting;
    entry.defaultValue = "";
  } else {
    entry.value = value;
    entry.defaultValue = defaultValue;
  }
  entry.changed =
      entry.source != OrvoOptionCatalog::SourceDefault || !(entry.value == entry.defaultValue);
  return entry;
}

}  // namespace

OrvoOptionCatalog::OrvoOptionCatalog() : m_levels(0), m_developerMode(0) {
  Values defaults;
  defaults.Initialize();
  Values current;
  current.Initialize();
  const auto table = OrvoInternal::OptionTable();
  std::vector<OrvoInternal::OptionNote> notes(table.size(), OrvoInternal::OptionNote::None);
  OrvoInternal::ReadEnvironment(current, notes);
  m_levels = current.ConfigurationLevels;
  m_developerMode = current.DeveloperMode;

  m_entries.reserve(table.size() + 5);
  m_entries.push_back(
      MakeEntry(kLevelKey, OrvoString(static_cast<unsigned int>(m_levels >> 16)),
                OrvoString(static_cast<unsigned int>(defaults.ConfigurationLevels >> 16))));
  m_entries.push_back(
      MakeEntry(kHFLevelKey, OrvoString(static_cast<unsigned int>(m_levels & 0xFFFFu)),
                OrvoString(static_cast<unsigned int>(defaults.ConfigurationLevels & 0xFFFFu))));
  for (Entry& level : m_entries) {
    // The levels can only be lowered, and the HF level follows the level: say so when the
    // setting did not become the level.
    if (level.setting.isEmpty() || level.setting == level.value) continue;
    if (!OrvoInternal::IsWholeInt(level.setting.str()))
      level.note =
          OrvoString(("not a number (read as " + std::string(level.value.str()) + ")").c_str());
    else if (!(OrvoString(OrvoInternal::TextToInt(level.setting.str())) == level.value))
      level.note = "kept by the level rule (levels can only be lowered)";
  }
  m_entries.push_back(MakeEntry(kLevelResetKey, OrvoString(), OrvoString()));
  for (std::size_t i = 0; i < table.size(); ++i) {
    const OptionRow& row = table[i];
    m_entries.push_back(MakeEntry(row.key, FieldText(current, row), FieldText(defaults, row)));
    Entry& entry = m_entries.back();
    if (!entry.secret) entry.note = NoteText(row, notes[i], entry.value);
  }
  // The keys Initialize reads: the development stage only steers the default assertion mode.
  m_entries.push_back(MakeEntry(kDevelopmentStageKey,
                                FlagText(OrvoGetEnv(kDevelopmentStageKey) == kTrueText ? 1 : 0),
                                FlagText(0)));
  const Entry& stage = m_entries.back();
  if (!stage.setting.isEmpty() && !(stage.setting == stage.value))
    m_entries.back().note = "not TRUE (taken as FALSE)";
  m_entries.push_back(MakeEntry(kDeveloperCodeKey, OrvoString(), OrvoString()));
}

OrvoOptionCatalog::~OrvoOptionCatalog() = default;

const OrvoOptionCatalog::Entry& OrvoOptionCatalog::GetEntry(int i) const {
  if (i < 0 || i >= GetCount()) return kNoEntry;
  return m_entries[static_cast<std::size_t>(i)];
}

const OrvoOptionCatalog::Entry* OrvoOptionCatalog::FindEntry(const OrvoString& key) const {
  for (const Entry& entry : m_entries)
    if (entry.key == key) return &entry;
  return nullptr;
}

const char* OrvoOptionCatalog::GetSourceName(Source source) {
  if (source < SourceDefault || source > SourceCustom) return kSourceNames[SourceDefault];
  return kSourceNames[source];
}

unsigned char OrvoOptionCatalog::IsSecretKey(const OrvoString& key) {
  for (const char* secret : kSecretKeys)
    if (key == secret) return 1;
  return 0;
}

const char* OrvoOptionCatalog::GetSecretMask() {
  return kSecretMask;
}
