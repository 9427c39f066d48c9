// Internal pieces of the configuration (custom environment, option table, global parameters)
// shared by their sources and white-box tests. Nothing here is exported.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "OrvoGlobalParameters.h"
#include "OrvoString.h"
#include "Platform/OrvoPlatform.h"

namespace OrvoInternal {

// --- Words of the configuration ------------------------------------------------------------------
// The two words of a flag setting.
constexpr char kTrueText[] = "TRUE";
constexpr char kFalseText[] = "FALSE";
// Keys the configuration reads besides the rows of the option table.
constexpr char kLevelKey[] = "OrvoLevel";
constexpr char kHFLevelKey[] = "OrvoHFLevel";
constexpr char kLevelResetKey[] = "NexCX_MEMORY";
constexpr char kDevelopmentStageKey[] = "NexDevelopmentStage";
constexpr char kDeveloperCodeKey[] = "OrvoUseSystemConstants";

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

// A keyword of a keyword option: the word, the number the field stores and what it means (one
// line; empty where only the solver modules give it a meaning).
struct OptionKeyword {
  const char* word;
  std::int32_t value;
  const char* meaning = "";
};

// A bit of a bit-set option that this library reads, and what it does.
struct OptionBit {
  std::int32_t value;
  const char* meaning;
};

// What the options reference says of an option (orvo env, docs/options.md).
struct OptionDoc {
  const char* meaning;  // one line
  // What in the library reads it; empty for the options that only the solver modules read
  // (through the option's accessor), which this library stores and serves only.
  const char* readBy;
  std::span<const OptionBit> bits = {};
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
  std::int32_t bound = 0;          // Int rows with a bound: a larger value is taken as it (0: none)
  OptionDoc doc = {"", ""};
};

// The option keys in reading order, the configuration-level keys excepted.
std::span<const OptionRow> OptionTable();

// --- Bounds of the numbers that size what the library writes ------------------------------------
// OrvoPrecision: from 308 on every finite double already has its own plain fixed form (no
// exponent), so a larger precision would only add digits; the bound also keeps the standard
// inserter's digit buffer (sized by the precision, on the stack) small.
constexpr std::int32_t kMaxPrecision = 308;
// OrvoReplayDigits: the zero-padded index of a record name; no file name holds more.
constexpr std::int32_t kMaxReplayDigits = 255;

// --- Why an option's value differs from what was set ------------------------------------------
enum class OptionNote : unsigned char {
  None,
  NotANumber,     // the text is not a whole integer; atoi read its prefix (or 0)
  NotAKeyword,    // not a word of the row's rule: TRUE/FALSE or its keyword list
  OutOfRange,     // a number outside the row's range: ignored
  Clamped,        // a number past the row's bound: taken as the bound
  DeveloperOnly,  // held back outside developer mode
};

// Reads the environment into values as CustomValues::InitializeEnv does (same rules, same
// result); when notes is given it has one slot per row of OptionTable() and receives why each
// row's value differs from its text.
void ReadEnvironment(OrvoGlobalParameters::CustomValues& values, std::span<OptionNote> notes);

// True for a whole decimal integer as atoi reads it (leading blanks, a sign, digits, nothing
// after) that fits an int.
bool IsWholeInt(const char* text);

// --- Keys that start like an option but are none ----------------------------------------------
// The keys of the custom environment, newest first.
std::vector<OrvoString> CustomEnvironmentKeys();

struct UnknownKey {
  OrvoString key;
  bool custom;                      // set by OrvoSetEnv, not in the process environment
  std::vector<OrvoString> nearest;  // the option keys nearest to it, at most three
};
// Keys of the process and custom environments that start like an option key (Orvo..., Nex...)
// but that the library never reads.
std::vector<UnknownKey> FindUnknownKeys();
// The known keys nearest to key (letter case aside), at most three; none when no key is near.
std::vector<OrvoString> NearestKeys(const char* key);
// Writes one note on standard error for each unknown key not noted before in this process.
void NoteUnknownKeys();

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
