// Internal pieces of the configuration (custom environment, option table, global parameters)
// shared by their sources and white-box tests. Nothing here is exported.
#pragma once

#include <cstdint>
#include <span>

#include "OrvoGlobalParameters.h"
#include "OrvoString.h"
#include "Platform/OrvoPlatform.h"

namespace OrvoInternal {

// --- Number text ------------------------------------------------------------------------------
// atoi as the C runtime defines it (leading blanks, optional sign, digits; 0 when nothing
// converts), except that a number out of the int range saturates instead of being undefined.
int TextToInt(const char* text);
// atof: leading blanks, then the longest prefix that reads as a double; 0.0 when none.
double TextToDouble(const char* text);

// --- Option table -------------------------------------------------------------------------------
// How the text of a key becomes a field value. An absent or empty text leaves the field alone
// unless the row is always read.
enum class OptionRule : unsigned char {
  Flag,      // "TRUE" -> 1, "FALSE" -> 0, else unchanged
  TrueOnly,  // "TRUE" -> 1, anything else -> 0
  Int,       // TextToInt, stored whatever it is
  IntRange,  // TextToInt, stored when 0 <= value <= maximum
  Keyword,   // exact match in the keyword list, else unchanged
  Text,      // stored as it stands
};

struct OptionKeyword {
  const char* word;
  std::int32_t value;
};

// One option: its key, reading rule, field and built-in default. Exactly one of flag, number
// and text names the field.
struct OptionRow {
  using Values = OrvoGlobalParameters::CustomValues;

  const char* key;
  OptionRule rule;
  unsigned char Values::*flag;
  std::int32_t Values::*number;
  OrvoString Values::*text;
  std::int32_t defaultValue;  // flag and number fields; text fields default to empty
  std::int32_t maximum;       // IntRange
  std::span<const OptionKeyword> keywords;
  bool alwaysRead;                 // read and stored even when the key is absent
  std::int32_t Values::*alsoSets;  // a second field that takes the same number
  bool keptByInitialize;           // Initialize leaves the field as it is
};

// The option keys in reading order, the configuration-level keys excepted.
std::span<const OptionRow> OptionTable();

// --- Configuration levels --------------------------------------------------------------------
constexpr std::uint16_t kOpenConfigurationLevel = 730;
constexpr std::uint16_t kOpenConfigurationHFLevel = 0;
// The value of NexCX_MEMORY that resets the levels (a build setting; never traced).
const char* LevelResetKeyword();

// --- Developer mode ----------------------------------------------------------------------------
// The access code that OrvoUseSystemConstants must hold on a given local date (a build setting
// enters it; never traced).
int DeveloperAccessCode(const PlatformDate& date);

}  // namespace OrvoInternal
