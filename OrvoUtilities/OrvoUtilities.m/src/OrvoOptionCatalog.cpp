// The option catalog: one walk over the option table that spells each field as the environment
// would set it, beside its default and the origin of its text.
#include "OrvoOptionCatalog.h"

#include <cstdint>

#include "OrvoConfigurationInternal.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "Platform/OrvoPlatform.h"

namespace {

using Values = OrvoGlobalParameters::CustomValues;
using OrvoInternal::OptionRow;
using OrvoInternal::OptionRule;

constexpr char kTrue[] = "TRUE";
constexpr char kFalse[] = "FALSE";
constexpr char kSecretMask[] = "(hidden)";
constexpr const char* kSourceNames[] = {"default", "process", "custom"};

// Keys outside the table's rows that the configuration reads.
constexpr char kLevelKey[] = "OrvoLevel";
constexpr char kHFLevelKey[] = "OrvoHFLevel";
constexpr char kLevelResetKey[] = "NexCX_MEMORY";
constexpr char kDevelopmentStageKey[] = "NexDevelopmentStage";
constexpr char kDeveloperCodeKey[] = "OrvoUseSystemConstants";
constexpr const char* kSecretKeys[] = {kLevelResetKey, kDeveloperCodeKey};

const OrvoOptionCatalog::Entry kNoEntry{};

OrvoString FlagText(unsigned char flag) {
  return flag ? kTrue : kFalse;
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
  current.InitializeEnv();
  m_levels = current.ConfigurationLevels;
  m_developerMode = current.DeveloperMode;

  const auto table = OrvoInternal::OptionTable();
  m_entries.reserve(table.size() + 5);
  m_entries.push_back(
      MakeEntry(kLevelKey, OrvoString(static_cast<unsigned int>(m_levels >> 16)),
                OrvoString(static_cast<unsigned int>(defaults.ConfigurationLevels >> 16))));
  m_entries.push_back(
      MakeEntry(kHFLevelKey, OrvoString(static_cast<unsigned int>(m_levels & 0xFFFFu)),
                OrvoString(static_cast<unsigned int>(defaults.ConfigurationLevels & 0xFFFFu))));
  m_entries.push_back(MakeEntry(kLevelResetKey, OrvoString(), OrvoString()));
  for (const OptionRow& row : table)
    m_entries.push_back(MakeEntry(row.key, FieldText(current, row), FieldText(defaults, row)));
  // The keys Initialize reads: the development stage only steers the default assertion mode.
  m_entries.push_back(MakeEntry(kDevelopmentStageKey,
                                FlagText(OrvoGetEnv(kDevelopmentStageKey) == kTrue ? 1 : 0),
                                FlagText(0)));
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
