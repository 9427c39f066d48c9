// libFuzzer target for the configuration: random keys and values go through OrvoSetEnv (and
// OrvoUnsetEnv) into InitializeEnv. Every option field, and every accessor of the global
// parameters, must then hold what an independent model of the reading rules makes of the custom
// environment (flags, true-only, atoi with saturation, ranges compared unsigned, exact keywords,
// texts, the level rule, the restrictions outside developer mode), which keeps every accessor
// within its documented range. OrvoGetEnvI and OrvoGetEnvF must read values as atoi and atof do.
// The numbers that size what the library writes are bounded: whatever the text, the fixed-size
// double writer stays within its width. The catalog's notes tell exactly where a setting was not
// taken as it stands.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoOptionCatalog.h"
#include "OrvoStream.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"

namespace {

using OrvoFuzz::Input;
using OrvoInternal::OptionRow;
using OrvoInternal::OptionRule;
using P = OrvoGlobalParameters;

// The accessor of each key that has one, as a number (flags, ints and keyword enumerations).
using Accessor = std::function<long long(P&)>;
// Maps an option key to a lambda that calls the matching getter on the global parameters and
// widens its result to long long. Flags, ints and keyword enumerations can then be compared with
// the model's expected number. Keys with no entry here are checked only through their CustomValues
// field.
const std::map<std::string, Accessor>& Accessors() {
#define ORVO_ACCESSOR(key, call)                    \
  {                                                 \
    key, [](P& p) -> long long { return p.call(); } \
  }
  // Built once, on the first call, as a function-local static. Each macro use becomes one map
  // entry whose lambda calls the named member of P.
  static const std::map<std::string, Accessor> kAccessors = {
      ORVO_ACCESSOR("OrvoUseGS", IsUseGS),
      ORVO_ACCESSOR("OrvoUseGD", IsUseGD),
      ORVO_ACCESSOR("OrvoUseIMOnly", IsUseIMOnly),
      ORVO_ACCESSOR("OrvoUseRROnly", IsUseRROnly),
      ORVO_ACCESSOR("OrvoGDMethods", GetGDMethods),
      ORVO_ACCESSOR("OrvoUseNonHR", IsUseNonHR),
      ORVO_ACCESSOR("OrvoUseHRFormalDOF", IsUseHRFormalDOF),
      ORVO_ACCESSOR("OrvoUseNonHRTwoRS", IsUseNonHRTwoRS),
      ORVO_ACCESSOR("OrvoHRTwoRSMode", GetHRTwoRSMode),
      ORVO_ACCESSOR("OrvoUseNonHRThreeRS", IsUseNonHRThreeRS),
      ORVO_ACCESSOR("OrvoHRThreeRSMode", GetHRThreeRSMode),
      ORVO_ACCESSOR("OrvoUseNonHGD", IsUseNonHGD),
      ORVO_ACCESSOR("OrvoUseFixationPreprocess", IsUseFixationPreprocess),
      ORVO_ACCESSOR("OrvoUseTO", IsUseTO),
      ORVO_ACCESSOR("OrvoKeepPtPtLnDiChirality", IsKeepPtPtLnDiChirality),
      ORVO_ACCESSOR("OrvoUseCMDOFRR", IsUseCMDOFRR),
      ORVO_ACCESSOR("OrvoDecompIMMode", GetDecompIMMode),
      ORVO_ACCESSOR("OrvoUseAD", IsUseAD),
      ORVO_ACCESSOR("OrvoADMode", GetADMode),
      ORVO_ACCESSOR("OrvoADOMode", GetADOMode),
      ORVO_ACCESSOR("OrvoUseER", IsUseER),
      ORVO_ACCESSOR("OrvoMUCMode", GetMUCMode),
      ORVO_ACCESSOR("OrvoRRMode", GetRRMode),
      ORVO_ACCESSOR("OrvoIMMode", GetIMMode),
      ORVO_ACCESSOR("OrvoUseRRTransformationsForSpline", IsUseRRTransformationsForSpline),
      ORVO_ACCESSOR("OrvoUseSplineDifferentiation", IsUseSplineDifferentiation),
      ORVO_ACCESSOR("OrvoDiagOptions", GetDiagOptions),
      ORVO_ACCESSOR("OrvoDOFSpaceMethod", GetDOFSpaceMethod),
      ORVO_ACCESSOR("OrvoESLinearMethod", GetESLinearMethod),
      ORVO_ACCESSOR("OrvoESUseGradient", IsESUseGradient),
      ORVO_ACCESSOR("OrvoESUseLevenbergMarquardt", IsESUseLevenbergMarquardt),
      ORVO_ACCESSOR("OrvoREFOrder", GetREFOrder),
      ORVO_ACCESSOR("OrvoPureNewtonMethod", GetPureNewtonMethod),
      ORVO_ACCESSOR("OrvoUseNewtonDomainCorrection", IsUseNewtonDomainCorrection),
      ORVO_ACCESSOR("OrvoRelaxationMode", GetRelaxationMode),
      ORVO_ACCESSOR("OrvoParallelMode", GetParallelMode),
      ORVO_ACCESSOR("OrvoExactElliptic", IsExactElliptic),
      ORVO_ACCESSOR("OrvoExactEllipticDeriv", IsExactEllipticDeriv),
      ORVO_ACCESSOR("OrvoUseDefaultEEGradient", IsUseDefaultEEGradient),
      ORVO_ACCESSOR("OrvoUseDSEnergyCorrection", IsUseDSEnergyCorrection),
      ORVO_ACCESSOR("OrvoUseSketchPlanes", IsUseSketchPlanes),
      ORVO_ACCESSOR("OrvoUseDisCurveSmoothing", IsUseDisCurveSmoothing),
      ORVO_ACCESSOR("OrvoUseMUCPriorities", IsUseMUCPriorities),
      ORVO_ACCESSOR("OrvoUseFullMUCVU", IsUseFullMUCVU),
      ORVO_ACCESSOR("OrvoUseIKVU", IsUseIKVU),
      ORVO_ACCESSOR("OrvoPrintSubtotal", IsPrintSubtotal),
      ORVO_ACCESSOR("OrvoUseGSForGlobalRedundancy", IsUseGSForGlobalRedundancy),
      ORVO_ACCESSOR("OrvoUseGDForGlobalRedundancy", IsUseGDForGlobalRedundancy),
      ORVO_ACCESSOR("OrvoPriorityOrientations", GetPriorityOrientations),
      ORVO_ACCESSOR("OrvoInterferenceMode", GetInterferenceMode),
      ORVO_ACCESSOR("OrvoReplayDigits", GetReplayDigits),
      ORVO_ACCESSOR("OrvoAssertDeprecatedAPI", IsAssertDeprecatedAPI),
      ORVO_ACCESSOR("OrvoReadableOptions", IsReadableOptions),
      ORVO_ACCESSOR("OrvoWriteOldOptionsMode", IsWriteOldOptionsMode),
      ORVO_ACCESSOR("OrvoUseOldST", IsUseOldST),
      ORVO_ACCESSOR("OrvoUseCoordinatesInSM", IsUseCoordinatesInSM),
      ORVO_ACCESSOR("OrvoUseUpdateForSMComputeState", IsUseUpdateForSMComputeState),
      ORVO_ACCESSOR("OrvoUseGDForAutoDim", IsUseGDForAutoDim),
      ORVO_ACCESSOR("OrvoAlignementOverwriting", IsAlignementOverwriting),
      ORVO_ACCESSOR("OrvoScaleFactor", GetScaleFactor),
      ORVO_ACCESSOR("OrvoPrintVersion", IsPrintVersion),
      ORVO_ACCESSOR("OrvoNewORVReplayChiralitiesVersion", IsNewORVReplayChiralitiesVersion),
      ORVO_ACCESSOR("OrvoReadAllChiralities", IsReadAllChiralities),
      ORVO_ACCESSOR("OrvoForceWriteInputMode", IsForceWriteInputMode),
      ORVO_ACCESSOR("OrvoSMScriptMode", GetSMScriptMode),
      ORVO_ACCESSOR("OrvoCSScriptMode", GetCSScriptMode),
      ORVO_ACCESSOR("OrvoProfileAutoTrimForced", IsProfileAutoTrimForced),
      ORVO_ACCESSOR("OrvoELNAlgorithm", IsELNAlgorithm),
      ORVO_ACCESSOR("OrvoMUCOnWelldefinedObjects", IsMUCOnWelldefinedObjects),
      ORVO_ACCESSOR("OrvoJavascriptDebug", IsJavascriptDebug),
      ORVO_ACCESSOR("OrvoForceReStream", IsForceReStream),
      ORVO_ACCESSOR("OrvoPrecision", GetPrecision),
      ORVO_ACCESSOR("OrvoReplayMode", GetReplayMode),
      ORVO_ACCESSOR("OrvoScriptMode", GetScriptMode),
      ORVO_ACCESSOR("OrvoValidateMode", GetValidateMode),
      ORVO_ACCESSOR("OrvoValidateMUC", IsValidateMUC),
      ORVO_ACCESSOR("OrvoValidateDiagnostics", IsValidateDiagnostics),
      ORVO_ACCESSOR("OrvoReferenceMode", GetReferenceMode),
      ORVO_ACCESSOR("OrvoCheckMode", GetCheckMode),
      ORVO_ACCESSOR("OrvoGenerateStatus", GetGenerateStatus),
      ORVO_ACCESSOR("OrvoMeasureTime", IsMeasureTime),
      ORVO_ACCESSOR("OrvoAssertMode", GetAssertMode),
      ORVO_ACCESSOR("OrvoTraceLevel", GetTraceLevel),
      ORVO_ACCESSOR("OrvoReplayPlugMode", IsReplayPlugMode),
      ORVO_ACCESSOR("OrvoThreadNumber", GetThreadNumber),
  };
#undef ORVO_ACCESSOR
  return kAccessors;
}

// --- The model of the reading rules
// ---------------------------------------------------------------

// atoi: leading white space, a sign, digits; saturating outside the int range.
int Atoi(const std::string& text) {
  // Mirrors atoi step by step. " 12abc" skips the blank, reads 12 and stops at 'a', giving 12.
  // "0x10" stops at 'x' and gives 0. "1e3" stops at 'e' and gives 1.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // Only one sign is taken. In "+-5" the '-' is not a digit, so the result is 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap keeps the long long from overflowing on long digit strings such as the 23-digit text
    // in Value. A capped value is still above INT_MAX, so the clamp below gives the same result.
    if (value > 1LL << 40) value = 1LL << 40;  // far outside the int range: saturated below
  }
  if (negative) value = -value;
  // Saturation: "2147483648" gives INT_MAX, and "-2147483649" becomes -2147483649 and then
  // INT_MIN.
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// What the model expects for one option row: number for flag, int and keyword rows, text for text
// rows.
struct Expected {
  long long number = 0;  // flag and number rows
  std::string text;      // text rows
};

// Holds only the pairs the library is expected to keep: a nonempty key and value, each cut at its
// first zero byte.
struct Model {
  std::map<std::string, std::string> env;  // the custom environment

  // Returns a pointer into the map, or null when the key is absent. The pointer stays valid until
  // env changes.
  const std::string* Get(const std::string& key) const {
    auto it = env.find(key);
    return it == env.end() ? nullptr : &it->second;
  }

  // Developer mode needs OrvoUseSystemConstants, read with atoi, to equal the access code derived
  // from the platform's local date. An absent key gives false.
  bool DeveloperMode() const {
    const std::string* code = Get("OrvoUseSystemConstants");
    return code &&
           Atoi(*code) == OrvoInternal::DeveloperAccessCode(OrvoInternal::PlatformLocalDate());
  }

  // OrvoLevel can only lower the level, and the comparison is unsigned, so "-1" becomes 0xFFFFFFFF
  // and changes nothing. OrvoHFLevel is capped at the open HF level while the level stays open;
  // otherwise its low 16 bits are taken. Example: OrvoLevel "3" with OrvoHFLevel "65536" gives hf
  // 0 and levels 3 << 16 = 196608. The reset keyword in NexCX_MEMORY overrides both, leaving the
  // open level with hf 0.
  std::uint32_t Levels() const {
    const std::uint32_t openLevel = OrvoInternal::kOpenConfigurationLevel;
    std::uint32_t level = openLevel;
    std::uint32_t hf = OrvoInternal::kOpenConfigurationHFLevel;
    if (const std::string* v = Get("OrvoLevel")) {
      const std::uint32_t asked = static_cast<std::uint32_t>(Atoi(*v));
      if (asked < level) level = asked;
    }
    if (const std::string* v = Get("OrvoHFLevel")) {
      const std::uint32_t asked = static_cast<std::uint32_t>(Atoi(*v));
      if (level == openLevel)
        hf = asked < hf ? asked : hf;
      else
        hf = asked & 0xFFFFu;
    }
    std::uint32_t levels = (level << 16) | (hf & 0xFFFFu);
    if (const std::string* v = Get("NexCX_MEMORY"))
      if (*v == OrvoInternal::LevelResetKeyword()) levels = openLevel << 16;
    return levels;
  }

  // Starts from the row's default, or 0 for text rows. An absent or empty value keeps that default
  // unless the row is alwaysRead. In that case the rule runs on empty text: TrueOnly gives 0, Int
  // gives atoi("") = 0.
  Expected Value(const OptionRow& row) const {
    Expected e;
    e.number = row.defaultValue;
    if (row.rule == OptionRule::Text) e.number = 0;
    // The assert mode default becomes ASSERT only when NexDevelopmentStage is exactly "TRUE". An
    // explicit OrvoAssertMode keyword read below still replaces it.
    if (std::strcmp(row.key, "OrvoAssertMode") == 0) {
      const std::string* stage = Get("NexDevelopmentStage");
      if (stage && *stage == "TRUE") e.number = OrvoAssertMode_ASSERT;
    }
    const std::string* v = Get(row.key);
    const std::string text = v ? *v : std::string();
    if (text.empty() && !row.alwaysRead) return e;
    switch (row.rule) {
      // Only the exact texts "TRUE" and "FALSE" change a flag. "true", " TRUE" and "TRUE " keep
      // the default.
      case OptionRule::Flag:
        if (text == "TRUE") e.number = 1;
        if (text == "FALSE") e.number = 0;
        break;
      // Any text but exactly "TRUE" gives 0, even when the default is 1.
      case OptionRule::TrueOnly:
        e.number = text == "TRUE";
        break;
      // There is no lower limit: "-1" stays -1. A positive bound caps from above, so with bound
      // 255 the text "256" gives 255.
      case OptionRule::Int:
        e.number = Atoi(text);
        if (row.bound > 0 && e.number > row.bound) e.number = row.bound;
        break;
      // A value outside [0, maximum] is ignored and the default kept. With maximum 31, "32" and
      // "-1" both leave the default.
      case OptionRule::IntRange: {
        const int value = Atoi(text);
        if (value >= 0 && value <= row.maximum) e.number = value;
        break;
      }
      // The first keyword whose word equals the whole text wins. No match keeps the default, so
      // case and blanks matter.
      case OptionRule::Keyword:
        for (const auto& keyword : row.keywords)
          if (text == keyword.word) {
            e.number = keyword.value;
            break;
          }
        break;
      case OptionRule::Text:
        e.text = text;
        break;
    }
    // Outside developer mode, three keys read 0 whatever was set, and OrvoReplayMethod keeps only
    // "SI" or "SS".
    if (!DeveloperMode()) {
      const std::string key = row.key;
      if (key == "OrvoTraceLevel" || key == "OrvoCheckMode" || key == "OrvoReplayPlugMode")
        e.number = 0;
      if (key == "OrvoReplayMethod" && e.text != "SI" && e.text != "SS") e.text.clear();
    }
    return e;
  }
};

// The documented range of a row's values, when it has one.
bool InRange(const OptionRow& row, long long value) {
  // Flag rows take 0 or 1. Int rows have only an upper bound, and only when the bound is positive.
  // Text rows and other rules always pass.
  switch (row.rule) {
    case OptionRule::Flag:
    case OptionRule::TrueOnly:
      return value == 0 || value == 1;
    case OptionRule::IntRange:
      return value >= 0 && value <= row.maximum;
    case OptionRule::Int:
      return row.bound <= 0 || value <= row.bound;
    case OptionRule::Keyword:
      for (const auto& keyword : row.keywords)
        if (keyword.value == value) return true;
      // ASSERT is allowed for OrvoAssertMode even when it is not one of its keywords, because the
      // development stage can give that default.
      return std::strcmp(row.key, "OrvoAssertMode") == 0 && value == OrvoAssertMode_ASSERT;
    default:
      return true;
  }
}

// A row names either a bool member or a numeric member of CustomValues through a pointer to
// member. A row with neither reads as 0.
long long Field(const P::CustomValues& values, const OptionRow& row) {
  return row.flag ? values.*row.flag : row.number ? values.*row.number : 0;
}

// --- Decoding ------------------------------------------------------------------------------------

std::vector<std::string> g_keys;

// One step in sixteen takes up to 12 raw bytes as the key, which may be empty or hold zero bytes.
// Otherwise it picks a known key, so known options are both set and overwritten.
std::string Key(Input& in) {
  if (in.Below(16) == 0) return in.Bytes(12);
  return g_keys[in.Below(static_cast<unsigned>(g_keys.size()))];
}

// For a keyword row, a coin flip may pick one of its valid words. The coin is drawn only for keys
// that match such a row.
std::string Value(Input& in, const std::string& key) {
  for (const OptionRow& row : OrvoInternal::OptionTable())
    if (key == row.key && !row.keywords.empty() && in.Bool())
      return row.keywords[in.Below(static_cast<unsigned>(row.keywords.size()))].word;
  // Texts at the edges of the reading rules: case and blanks around TRUE, signs, int limits, an
  // overlong number, leading blanks, and hex and exponent forms that atoi cuts short.
  static const char* const kTexts[] = {
      "TRUE",   "FALSE", "true",       "0",          "1",           "-1",
      "3",      "7",     "31",         "32",         "127",         "128",
      "255",    "256",   "524287",     "524288",     "730",         "700",
      "65535",  "65536", "2147483647", "2147483648", "-2147483649", "99999999999999999999999",
      " 12abc", "+5",    "\t-0",       "0x10",       "1e3",         "SI",
      "SS",     "SX",    "NONE",       "FULL",       "ASSERT",      "SOLVE3D",
      " TRUE",  "TRUE "};
  // There are 38 fixed texts. Pick 44 gives the level reset keyword and 45 today's developer code.
  // Picks 38 to 43, 46 and 47 give up to 10 raw bytes.
  const unsigned pick = in.Below(48);
  if (pick < std::size(kTexts)) return kTexts[pick];
  if (pick == 44) return OrvoInternal::LevelResetKeyword();
  if (pick == 45)
    return std::to_string(OrvoInternal::DeveloperAccessCode(OrvoInternal::PlatformLocalDate()));
  return in.Bytes(10);
}

}  // namespace

// Removes every key the model reads from the process environment. A process value would otherwise
// win over the custom one, which the model does not know.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The model knows the custom environment only: no option may come from the process.
  g_keys = {"OrvoLevel", "OrvoHFLevel", "NexCX_MEMORY", "NexDevelopmentStage",
            "OrvoUseSystemConstants"};
  // The option table's keys follow the five keys that steer levels, assert mode and developer
  // mode.
  for (const OptionRow& row : OrvoInternal::OptionTable()) g_keys.push_back(row.key);
  for (const std::string& key : g_keys) ::unsetenv(key.c_str());
  return 0;
}

// Applies up to 64 set or unset steps to both the library and the model, then compares every
// reading of them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  // The custom environment starts this run matching the empty model.
  OrvoFlushEnv();
  Model model;
  for (int step = 0; step < 64 && !in.AtEnd(); ++step) {
    const std::string key = Key(in);
    // Keys and values are C strings to the environment: they end at a zero byte.
    const std::string k = key.c_str();
    // One step in six unsets. The library gets the full key bytes, while the model erases the key
    // cut at its first zero byte.
    if (in.Below(6) == 0) {
      OrvoUnsetEnv(OrvoString(key.data(), key.size()));
      model.env.erase(k);
      continue;
    }
    const std::string value = Value(in, key);
    // Empty keys or values are ignored.
    const std::string v = value.c_str();
    // A raw key can name a variable the process already has. It is skipped, since its process
    // value would win and the model keeps only custom values.
    if (!k.empty() && std::getenv(k.c_str())) continue;  // a process variable would win
    OrvoSetEnv(OrvoString(key.data(), key.size()), OrvoString(value.data(), value.size()));
    // The library is still called with empty keys or values, but the model records the pair only
    // when both survive the zero-byte cut.
    if (!k.empty() && !v.empty()) model.env[k] = v;
  }

  // Reading back through the environment functions.
  for (const auto& [key, value] : model.env) {
    // Each stored value must read back as text, as atoi and as strtod. NaN is compared separately
    // because NaN never equals itself.
    ORVO_FUZZ_CHECK(OrvoGetEnv(key.c_str()) == value.c_str());
    ORVO_FUZZ_CHECK(OrvoGetEnvI(key.c_str()) == Atoi(value));
    const double expected = std::strtod(value.c_str(), nullptr);
    const double got = OrvoGetEnvF(key.c_str());
    ORVO_FUZZ_CHECK((std::isnan(expected) && std::isnan(got)) || expected == got);
  }

  // A structure of its own, then the global parameters, read the environment.
  P::CustomValues values;
  // A standalone CustomValues reads the environment first. The global parameters then read the
  // same environment, so both are checked against one model.
  values.Initialize();
  values.InitializeEnv();
  P& parameters = GetGlobalParameters();
  parameters.Initialize();
  parameters.InitializeEnv();
  parameters.InitializeFPU();

  const bool developer = model.DeveloperMode();
  // Levels are compared in the packed form of Model::Levels: level in the high 16 bits, HF level
  // in the low 16.
  ORVO_FUZZ_CHECK(values.DeveloperMode == developer);
  ORVO_FUZZ_CHECK(values.ConfigurationLevels == model.Levels());
  ORVO_FUZZ_CHECK(parameters.GetORVFullOpenConfigurationLevel() == model.Levels());
  ORVO_FUZZ_CHECK(parameters.GetORVOpenConfigurationLevel() <=
                  OrvoInternal::kOpenConfigurationLevel);
  // Text rows are compared as text. Every other row must match the model's number, stay within its
  // range, agree with its mirrored field and agree with its accessor.
  for (const OptionRow& row : OrvoInternal::OptionTable()) {
    const Expected e = model.Value(row);
    if (row.text) {
      ORVO_FUZZ_CHECK(values.*row.text == e.text.c_str());
      continue;
    }
    const long long field = Field(values, row);
    // Prints the key and both numbers before failing, so the log names the option that was read
    // wrongly.
    if (field != e.number) {
      std::fprintf(stderr, "%s: %lld, expected %lld\n", row.key, field, e.number);
      OrvoFuzz::Fail("an option was read against its rule");
    }
    ORVO_FUZZ_CHECK(InRange(row, field));
    // Rows with alsoSets write a second member that must hold the same number.
    if (row.alsoSets) ORVO_FUZZ_CHECK(values.*row.alsoSets == e.number);
    const auto accessor = Accessors().find(row.key);
    if (accessor != Accessors().end()) {
      const long long got = accessor->second(parameters);
      if (got != e.number) {
        std::fprintf(stderr, "accessor of %s: %lld, expected %lld\n", row.key, got, e.number);
        OrvoFuzz::Fail("an accessor disagrees with its option");
      }
    }
  }
  // The text options with an accessor.
  for (const OptionRow& row : OrvoInternal::OptionTable()) {
    // The table is searched by key for the three text options that have accessors. Each accessor
    // must return the model's text.
    if (std::strcmp(row.key, "OrvoReplayPath") == 0)
      ORVO_FUZZ_CHECK(parameters.GetReplayPath() == model.Value(row).text.c_str());
    if (std::strcmp(row.key, "OrvoInputPath") == 0)
      ORVO_FUZZ_CHECK(parameters.GetInputPath() == model.Value(row).text.c_str());
    if (std::strcmp(row.key, "OrvoReplayMethod") == 0)
      ORVO_FUZZ_CHECK(parameters.GetReplayMethod() == model.Value(row).text.c_str());
  }
  const OrvoString method = parameters.GetReplayMethod();
  // Outside developer mode, the replay method can only be empty, "SI" or "SS".
  if (!developer) ORVO_FUZZ_CHECK(method.isEmpty() || method == "SI" || method == "SS");

  // The catalog makes the same reading.
  OrvoOptionCatalog catalog;
  // The catalog reads the environment itself and must reach the same levels and developer mode.
  ORVO_FUZZ_CHECK(catalog.GetConfigurationLevels() == model.Levels());
  ORVO_FUZZ_CHECK(catalog.IsDeveloperMode() == developer);
  for (int i = 0; i < catalog.GetCount(); ++i) ORVO_FUZZ_CHECK(!catalog.GetEntry(i).key.isEmpty());
  for (const OptionRow& row : OrvoInternal::OptionTable()) {
    const OrvoOptionCatalog::Entry* entry = catalog.FindEntry(row.key);
    ORVO_FUZZ_CHECK(entry != nullptr);
    const std::string setting = entry->setting.str();
    const std::string value = entry->value.str();
    // An empty setting means the key was not set, so no note may appear.
    if (setting.empty()) {
      ORVO_FUZZ_CHECK(entry->note.isEmpty());
      continue;
    }
    // Without a note the setting was taken as it stands: the same text, or for numbers the
    // same number (atoi of a whole integer).
    bool asSet = value == setting;
    // For numeric rows, "as set" needs the whole setting to be an optionally signed integer within
    // int range, shown as its decimal form. "+5" shown as "5" needs no note. " 12abc" and
    // "2147483648" need one, as does "-1" on a range row if it shows another value.
    if (row.rule == OptionRule::Int || row.rule == OptionRule::IntRange) {
      std::size_t i = 0;
      while (i < setting.size() && std::isspace(static_cast<unsigned char>(setting[i]))) ++i;
      if (i < setting.size() && (setting[i] == '+' || setting[i] == '-')) ++i;
      // A setting of only blanks or a sign, such as "+", is not whole.
      bool whole = i < setting.size();
      for (; i < setting.size(); ++i) whole = whole && setting[i] >= '0' && setting[i] <= '9';
      const long long wide = whole ? std::strtoll(setting.c_str(), nullptr, 10) : 0;
      asSet = whole && wide >= INT_MIN && wide <= INT_MAX && value == std::to_string(wide);
    }
    // Fails both ways: a note on a setting taken as it stands, or no note on one that was changed.
    if (asSet != entry->note.isEmpty()) {
      std::fprintf(stderr, "%s=\"%s\" -> %s, note \"%s\"\n", row.key, setting.c_str(),
                   value.c_str(), entry->note.str());
      OrvoFuzz::Fail("the catalog's note disagrees with what was made of the setting");
    }
  }

  // The writers stay within the precision's width, however it was set.
  {
    // The width is the precision clamped to [0, kMaxPrecision], plus 3. A precision of -1 gives
    // width 3, so each written double may take at most 8 characters.
    const long long precision = parameters.GetPrecision();
    const long long width =
        std::min<long long>(std::max<long long>(precision, 0), OrvoInternal::kMaxPrecision) + 3;
    // The samples include huge, tiny and subnormal values, plus one near a rounding carry.
    for (double x : {0.0, -1.5, 123.456, 1e300, -1e-300, 5e-324, 99.99999999, 1e10}) {
      OrvoStream text;
      text.WriteFixedSizeDouble(x);
      ORVO_FUZZ_CHECK(text.GetText().len() <= width + 5);
    }
    // The replay file name built from a one-letter script name and a number must stay within the
    // bound made of kMaxReplayDigits.
    parameters.SetReplayFileNameForScript("s", 7);
    ORVO_FUZZ_CHECK(parameters.GetReplayFileName().len() <=
                    2 + OrvoInternal::kMaxReplayDigits + 16);
  }

  // Clears the environment and reads it again, so this run's options do not stay in the global
  // parameters for the next run.
  OrvoFlushEnv();
  parameters.Initialize();
  parameters.InitializeEnv();
  parameters.InitializeFPU();  // back to rounding to nearest
  return 0;
}
