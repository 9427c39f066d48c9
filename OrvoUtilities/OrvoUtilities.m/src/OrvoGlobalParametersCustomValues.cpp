// The option table: every option key with its reading rule, field and built-in default, and the
// two walks over it (Initialize: defaults; InitializeEnv: environment).
#include <cstdint>
#include <cstring>
#include <iterator>

#include "OrvoConfigurationInternal.h"
#include "OrvoConstants.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"

// Build settings, with their defaults in CMakeLists.txt (ORVO_LEVEL_RESET_KEYWORD,
// ORVO_DEVELOPER_CODE_SALT). Their values are never printed or traced.
#if !defined(ORVO_LEVEL_RESET_KEYWORD) || !defined(ORVO_DEVELOPER_CODE_SALT)
#error "ORVO_LEVEL_RESET_KEYWORD and ORVO_DEVELOPER_CODE_SALT come from the build (CMakeLists.txt)"
#endif

namespace OrvoInternal {
namespace {

using Values = OrvoGlobalParameters::CustomValues;

// Outside developer mode these replay methods are the only ones kept.
constexpr const char* kPublicReplayMethods[] = {"SI", "SS"};

// --- Keyword lists --------------------------------------------------------------------------
constexpr OptionKeyword kHRTwoRSModeWords[] = {{"SATISFIED", OrvoHRTwoRSMode_SATISFIED},
                                               {"SOLVE", OrvoHRTwoRSMode_SOLVE},
                                               {"SOLVE3D", OrvoHRTwoRSMode_SOLVE3D}};
constexpr OptionKeyword kHRThreeRSModeWords[] = {{"SATISFIED", OrvoHRThreeRSMode_SATISFIED},
                                                 {"SOLVE", OrvoHRThreeRSMode_SOLVE}};
constexpr OptionKeyword kDecompIMModeWords[] = {{"ADIMRS", OrvoDecompIMMode_ADIMRS},
                                                {"ADIM3Specs", OrvoDecompIMMode_ADIM3Specs}};
constexpr OptionKeyword kADModeWords[] = {{"HARD", OrvoADMode_HARD}, {"SOFT", OrvoADMode_SOFT}};
constexpr OptionKeyword kDOFSpaceMethodWords[] = {{"SVD", OrvoDOFSpaceMethod_SVD},
                                                  {"GAUSS", OrvoDOFSpaceMethod_GAUSS},
                                                  {"REF", OrvoDOFSpaceMethod_REF}};
constexpr OptionKeyword kREFOrderWords[] = {{"ROWS", OrvoREFOrder_ROWS},
                                            {"COLUMNS", OrvoREFOrder_COLUMNS}};
constexpr OptionKeyword kPureNewtonMethodWords[] = {{"SVD", OrvoPureNewtonMethod_SVD},
                                                    {"REF", OrvoPureNewtonMethod_REF}};
constexpr OptionKeyword kRelaxationModeWords[] = {{"NONE", OrvoRelaxationMode_NONE},
                                                  {"QUAD", OrvoRelaxationMode_QUAD},
                                                  {"ALL", OrvoRelaxationMode_ALL}};
constexpr OptionKeyword kPriorityOrientationsWords[] = {
    {"NONE", OrvoPriorityOrientations_NONE},
    {"WEAK", OrvoPriorityOrientations_WEAK},
    {"STRONG", OrvoPriorityOrientations_STRONG}};
constexpr OptionKeyword kInterferenceModeWords[] = {{"NONE", OrvoInterferenceMode_NONE},
                                                    {"NOMOVE", OrvoInterferenceMode_NOMOVE},
                                                    {"STOP", OrvoInterferenceMode_STOP},
                                                    {"PUSH", OrvoInterferenceMode_PUSH}};
constexpr OptionKeyword kSMScriptModeWords[] = {{"NONE", OrvoSMScriptMode_NONE},
                                                {"SINGLE", OrvoSMScriptMode_SINGLE},
                                                {"FULL", OrvoSMScriptMode_FULL}};
constexpr OptionKeyword kCSScriptModeWords[] = {{"NONE", OrvoCSScriptMode_NONE},
                                                {"SINGLE", OrvoCSScriptMode_SINGLE},
                                                {"FULL", OrvoCSScriptMode_FULL}};
constexpr OptionKeyword kScriptModeWords[] = {{"FULL", OrvoScriptMode_FULL},
                                              {"SIMPLE", OrvoScriptMode_SIMPLE},
                                              {"NONE", OrvoScriptMode_NONE}};
constexpr OptionKeyword kValidateModeWords[] = {{"COMPARE", OrvoValidateMode_COMPARE},
                                                {"VALIDATE", OrvoValidateMode_VALIDATE},
                                                {"REGRESS", OrvoValidateMode_REGRESS},
                                                {"SIMPLECOMPARE", OrvoValidateMode_SIMPLECOMPARE},
                                                {"NONE", OrvoValidateMode_NONE}};
constexpr OptionKeyword kAssertModeWords[] = {{"NONE", OrvoAssertMode_NONE},
                                              {"TRACE", OrvoAssertMode_TRACE},
                                              {"ASSERT", OrvoAssertMode_ASSERT},
                                              {"BREAK", OrvoAssertMode_BREAK}};
constexpr OptionKeyword kRoundModeWords[] = {{"NEAR", 0}, {"UP", 1}, {"DOWN", 2}, {"TRUNC", 3}};
constexpr OptionKeyword kTraceEventsDetailWords[] = {{"RUNS", OrvoTraceEventsDetail_RUNS},
                                                     {"PHASES", OrvoTraceEventsDetail_PHASES}};
constexpr OptionKeyword kPrecModeWords[] = {{"SINGLE", 0}, {"DOUBLE", 1}, {"HIGH", 2}};

// --- Row makers -------------------------------------------------------------------------------
constexpr OptionRow Flag(const char* key, unsigned char Values::*field, int def) {
  return {key, OptionRule::Flag, field, nullptr, nullptr, def, 0, {}, false, nullptr, false, 0};
}
constexpr OptionRow TrueOnly(const char* key, unsigned char Values::*field, int def,
                             bool alwaysRead = false) {
  return {key, OptionRule::TrueOnly, field,   nullptr, nullptr, def, 0,
          {},  alwaysRead,           nullptr, false,   0};
}
constexpr OptionRow Int(const char* key, std::int32_t Values::*field, int def,
                        bool alwaysRead = false, std::int32_t Values::*alsoSets = nullptr) {
  return {key, OptionRule::Int, nullptr,  field, nullptr, def, 0,
          {},  alwaysRead,      alsoSets, false, 0};
}
// An int whose value sizes what the library writes: a larger value is taken as the bound.
constexpr OptionRow BoundedInt(const char* key, std::int32_t Values::*field, int def, int bound) {
  return {key, OptionRule::Int, nullptr, field, nullptr, def, 0, {}, false, nullptr, false, bound};
}
constexpr OptionRow Range(const char* key, std::int32_t Values::*field, int maximum, int def) {
  return {
      key, OptionRule::IntRange, nullptr, field, nullptr, def, maximum, {}, false, nullptr, false,
      0};
}
constexpr OptionRow Keywords(const char* key, std::int32_t Values::*field,
                             std::span<const OptionKeyword> words, int def) {
  return {key, OptionRule::Keyword, nullptr, field, nullptr, def, 0, words, false, nullptr, false,
          0};
}
constexpr OptionRow Text(const char* key, OrvoString Values::*field,
                         bool keptByInitialize = false) {
  return {key,   OptionRule::Text, nullptr,          nullptr, field, 0, 0, {},
          false, nullptr,          keptByInitialize, 0};
}

constexpr bool kAlwaysRead = true;

// Rows in reading order. The configuration levels (OrvoLevel, OrvoHFLevel, NexCX_MEMORY) are
// read before them by ReadLevels.
const OptionRow kOptionTable[] = {
    Flag("OrvoUseGS", &Values::UseGS, 1),
    Flag("OrvoUseGD", &Values::UseGD, 1),
    Flag("OrvoUseIMOnly", &Values::UseIMOnly, 0),
    Flag("OrvoUseRROnly", &Values::UseRROnly, 0),
    Range("OrvoGDMethods", &Values::GDMethods, OrvoGDMethods_MAX, 30),
    Flag("OrvoUseNonHR", &Values::UseNonHR, 1),
    Flag("OrvoUseHRFormalDOF", &Values::UseHRFormalDOF, 1),
    Flag("OrvoUseNonHRTwoRS", &Values::UseNonHRTwoRS, 1),
    Keywords("OrvoHRTwoRSMode", &Values::HRTwoRSMode, kHRTwoRSModeWords, OrvoHRTwoRSMode_SOLVE3D),
    Flag("OrvoUseNonHRThreeRS", &Values::UseNonHRThreeRS, 0),
    Keywords("OrvoHRThreeRSMode", &Values::HRThreeRSMode, kHRThreeRSModeWords,
             OrvoHRThreeRSMode_SOLVE),
    Flag("OrvoUseNonHGD", &Values::UseNonHGD, 1),
    Flag("OrvoUseFixationPreprocess", &Values::UseFixationPreprocess, 1),
    Flag("OrvoUseTO", &Values::UseTO, 1),
    Flag("OrvoKeepPtPtLnDiChirality", &Values::KeepPtPtLnDiChirality, 1),
    Flag("OrvoUseCMDOFRR", &Values::UseCMDOFRR, 0),
    Keywords("OrvoDecompIMMode", &Values::DecompIMMode, kDecompIMModeWords,
             OrvoDecompIMMode_ADIM3Specs),
    Flag("OrvoUseAD", &Values::UseAD, 1),
    Keywords("OrvoADMode", &Values::ADMode, kADModeWords, OrvoADMode_SOFT),
    Range("OrvoADOMode", &Values::ADOMode, OrvoADOMode_MAX, 20),
    Flag("OrvoUseER", &Values::UseER, 1),
    Range("OrvoMUCMode", &Values::MUCMode, OrvoMUCMode_MAX, 206),
    Range("OrvoRRMode", &Values::RRMode, OrvoRRMode_MAX, 1),
    Range("OrvoIMMode", &Values::IMMode, OrvoIMMode_MAX, 0),
    Flag("OrvoUseRRTransformationsForSpline", &Values::UseRRTransformationsForSpline, 1),
    Flag("OrvoUseSplineDifferentiation", &Values::UseSplineDifferentiation, 1),
    Range("OrvoDiagOptions", &Values::DiagOptions, OrvoDiagOptions_MAX, 15),
    Keywords("OrvoDOFSpaceMethod", &Values::DOFSpaceMethod, kDOFSpaceMethodWords,
             OrvoDOFSpaceMethod_REF),
    Range("OrvoESLinearMethod", &Values::ESLinearMethod, OrvoESLinearMethod_MAX, 2),
    Flag("OrvoESUseGradient", &Values::ESUseGradient, 1),
    Flag("OrvoESUseLevenbergMarquardt", &Values::ESUseLevenbergMarquardt, 1),
    Keywords("OrvoREFOrder", &Values::REFOrder, kREFOrderWords, OrvoREFOrder_ROWS),
    // Not among the long-standing keys: the scale-aware Gauss-Jordan mode, off by default.
    Flag("OrvoREFScaleAware", &Values::REFScaleAware, 0),
    Keywords("OrvoPureNewtonMethod", &Values::PureNewtonMethod, kPureNewtonMethodWords,
             OrvoPureNewtonMethod_REF),
    Flag("OrvoUseNewtonDomainCorrection", &Values::UseNewtonDomainCorrection, 1),
    Keywords("OrvoRelaxationMode", &Values::RelaxationMode, kRelaxationModeWords,
             OrvoRelaxationMode_QUAD),
    Range("OrvoParallelMode", &Values::ParallelMode, OrvoParallelMode_MAX, 0),
    Flag("OrvoExactElliptic", &Values::ExactElliptic, 1),
    Flag("OrvoExactEllipticDeriv", &Values::ExactEllipticDeriv, 1),
    Flag("OrvoUseDefaultEEGradient", &Values::UseDefaultEEGradient, 0),
    Flag("OrvoUseDSEnergyCorrection", &Values::UseDSEnergyCorrection, 1),
    Flag("OrvoUseSketchPlanes", &Values::UseSketchPlanes, 0),
    Flag("OrvoUseDisCurveSmoothing", &Values::UseDisCurveSmoothing, 0),
    Flag("OrvoUseMUCPriorities", &Values::UseMUCPriorities, 0),
    Flag("OrvoUseFullMUCVU", &Values::UseFullMUCVU, 0),
    Flag("OrvoUseIKVU", &Values::UseIKVU, 0),
    Flag("OrvoPrintSubtotal", &Values::PrintSubtotal, 0),
    Flag("OrvoUseGSForGlobalRedundancy", &Values::UseGSForGlobalRedundancy, 0),
    Flag("OrvoUseGDForGlobalRedundancy", &Values::UseGDForGlobalRedundancy, 0),
    Keywords("OrvoPriorityOrientations", &Values::PriorityOrientations, kPriorityOrientationsWords,
             OrvoPriorityOrientations_WEAK),
    Keywords("OrvoInterferenceMode", &Values::InterferenceMode, kInterferenceModeWords,
             OrvoInterferenceMode_NONE),
    BoundedInt("OrvoReplayDigits", &Values::ReplayDigits, 0, kMaxReplayDigits),
    Flag("OrvoAssertDeprecatedAPI", &Values::AssertDeprecatedAPI, 0),
    Flag("OrvoReadableOptions", &Values::ReadableOptions, 1),
    Flag("OrvoWriteOldOptionsMode", &Values::WriteOldOptionsMode, 0),
    Flag("OrvoUseOldST", &Values::UseOldST, 0),
    Flag("OrvoUseCoordinatesInSM", &Values::UseCoordinatesInSM, 1),
    Flag("OrvoUseUpdateForSMComputeState", &Values::UseUpdateForSMComputeState, 0),
    Flag("OrvoUseGDForAutoDim", &Values::UseGDForAutoDim, 1),
    Flag("OrvoAlignementOverwriting", &Values::AlignementOverwriting, 0),
    Int("OrvoScaleFactor", &Values::ScaleFactor, 1),
    Flag("OrvoPrintVersion", &Values::PrintVersion, 1),
    Flag("OrvoNewORVReplayChiralitiesVersion", &Values::NewORVReplayChiralitiesVersion, 1),
    Flag("OrvoReadAllChiralities", &Values::ReadAllChiralities, 1),
    Flag("OrvoForceWriteInputMode", &Values::ForceWriteInputMode, 0),
    Keywords("OrvoSMScriptMode", &Values::SMScriptMode, kSMScriptModeWords, OrvoSMScriptMode_NONE),
    Keywords("OrvoCSScriptMode", &Values::CSScriptMode, kCSScriptModeWords, OrvoCSScriptMode_NONE),
    Flag("OrvoProfileAutoTrimForced", &Values::ProfileAutoTrimForced, 0),
    Flag("OrvoELNAlgorithm", &Values::ELNAlgorithm, 0),
    Flag("OrvoMUCOnWelldefinedObjects", &Values::MUCOnWelldefinedObjects, 0),
    Flag("OrvoJavascriptDebug", &Values::JavascriptDebug, 0),
    Flag("OrvoForceReStream", &Values::ForceReStream, 0),
    BoundedInt("OrvoPrecision", &Values::Precision, 3, kMaxPrecision),
    Text("OrvoReplayPath", &Values::ReplayPath),
    Text("OrvoReplayPrefix", &Values::ReplayPrefix),
    Text("OrvoInputPath", &Values::InputPath),
    Text("OrvoOutputFile", &Values::OutputFile, /*keptByInitialize=*/true),
    Int("OrvoReplayMode", &Values::ReplayMode, 0),
    Text("OrvoReplayMethod", &Values::ReplayMethod),
    Keywords("OrvoScriptMode", &Values::ScriptMode, kScriptModeWords, OrvoScriptMode_NONE),
    Keywords("OrvoValidateMode", &Values::ValidateMode, kValidateModeWords,
             OrvoValidateMode_COMPARE),
    TrueOnly("OrvoValidateMUC", &Values::ValidateMUC, 1),
    TrueOnly("OrvoValidateDiagnostics", &Values::ValidateDiagnostics, 0),
    TrueOnly("OrvoReferenceMode", &Values::ReferenceMode, 0),
    TrueOnly("OrvoCheckMode", &Values::CheckMode, 0),
    TrueOnly("OrvoGenerateStatus", &Values::GenerateStatus, 0),
    TrueOnly("OrvoMeasureTime", &Values::MeasureTime, 0),
    Keywords("OrvoAssertMode", &Values::AssertMode, kAssertModeWords, OrvoAssertMode_NONE),
    Int("OrvoTraceLevel", &Values::TraceLevel, 0, false, &Values::SavedTraceLevel),
    Keywords("OrvoRoundMode", &Values::RoundMode, kRoundModeWords, 0),
    Keywords("OrvoPrecMode", &Values::PrecMode, kPrecModeWords, 1),
    TrueOnly("OrvoReplayPlugMode", &Values::ReplayPlugMode, 0, kAlwaysRead),
    Int("OrvoThreadNumber", &Values::ThreadNumber, 0, kAlwaysRead),
    // Not among the long-standing keys: the trace-events file of the run protocol (empty: none)
    // and what it covers.
    Text("OrvoTraceEventsFile", &Values::TraceEventsFile),
    Keywords("OrvoTraceEventsDetail", &Values::TraceEventsDetail, kTraceEventsDetailWords,
             OrvoTraceEventsDetail_RUNS),
};

void SetDefault(Values& values, const OptionRow& row) {
  if (row.flag) values.*row.flag = static_cast<unsigned char>(row.defaultValue);
  if (row.number) values.*row.number = row.defaultValue;
  if (row.alsoSets) values.*row.alsoSets = row.defaultValue;
  if (row.text && !row.keptByInitialize) (values.*row.text).clear();
}

void SetNumber(Values& values, const OptionRow& row, std::int32_t value) {
  values.*row.number = value;
  if (row.alsoSets) values.*row.alsoSets = value;
}

enum class NumberForm { Whole, PastInt, Other };

// How atoi's text reads: a whole integer, a whole integer past the int range (TextToInt then
// saturates), or anything else (atoi reads a prefix, or nothing).
NumberForm FormOf(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  if (*text < '0' || *text > '9') return NumberForm::Other;
  std::int64_t magnitude = 0;
  bool past = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > std::int64_t{INT32_MAX} + 1) {
      past = true;
      magnitude = std::int64_t{INT32_MAX} + 1;
    }
  }
  if (*text != '\0') return NumberForm::Other;
  if (past || (!negative && magnitude > INT32_MAX)) return NumberForm::PastInt;
  return NumberForm::Whole;
}

// Reads the text of row's key into values; tells why the value differs from the text.
OptionNote Read(Values& values, const OptionRow& row) {
  OrvoString text = OrvoGetEnv(row.key);
  if (text.isEmpty() && !row.alwaysRead) return OptionNote::None;
  const bool flagWord = text == kTrueText || text == kFalseText;
  switch (row.rule) {
    case OptionRule::Flag:
      if (text == kTrueText) values.*row.flag = 1;
      if (text == kFalseText) values.*row.flag = 0;
      return flagWord ? OptionNote::None : OptionNote::NotAKeyword;
    case OptionRule::TrueOnly:
      values.*row.flag = text == kTrueText ? 1 : 0;
      return flagWord || text.isEmpty() ? OptionNote::None : OptionNote::NotAKeyword;
    case OptionRule::Int: {
      int value = TextToInt(text.str());
      const NumberForm form = FormOf(text.str());
      OptionNote note = form == NumberForm::Whole     ? OptionNote::None
                        : form == NumberForm::PastInt ? OptionNote::Clamped
                                                      : OptionNote::NotANumber;
      if (text.isEmpty()) note = OptionNote::None;  // an always-read key that is absent
      if (row.bound > 0 && value > row.bound) {
        value = row.bound;
        note = OptionNote::Clamped;
      }
      SetNumber(values, row, value);
      return note;
    }
    case OptionRule::IntRange: {
      // Unsigned comparison: a negative number is out of range like one above the maximum.
      int value = TextToInt(text.str());
      if (static_cast<std::uint32_t>(value) > static_cast<std::uint32_t>(row.maximum))
        return OptionNote::OutOfRange;
      SetNumber(values, row, value);
      return FormOf(text.str()) == NumberForm::Whole ? OptionNote::None : OptionNote::NotANumber;
    }
    case OptionRule::Keyword:
      for (const OptionKeyword& keyword : row.keywords) {
        if (text == keyword.word) {
          SetNumber(values, row, keyword.value);
          return OptionNote::None;
        }
      }
      return OptionNote::NotAKeyword;
    case OptionRule::Text:
      values.*row.text = text;
      return OptionNote::None;
  }
  return OptionNote::None;
}

// The levels can only be lowered: OrvoLevel lowers the level; OrvoHFLevel lowers the HF level
// while the level stays, and sets it outright once the level was lowered. The reset keyword
// restores the open levels.
void ReadLevels(Values& values) {
  const std::uint32_t level = values.ConfigurationLevels >> 16;
  const std::uint32_t hfLevel = values.ConfigurationLevels & 0xFFFFu;
  std::uint32_t newLevel = level;
  std::uint32_t newHFLevel = hfLevel;

  OrvoString text = OrvoGetEnv(kLevelKey);
  if (!text.isEmpty()) {
    std::uint32_t value = static_cast<std::uint32_t>(TextToInt(text.str()));
    if (value < newLevel) newLevel = value;
  }
  text = OrvoGetEnv(kHFLevelKey);
  if (!text.isEmpty()) {
    std::uint32_t value = static_cast<std::uint32_t>(TextToInt(text.str()));
    if (newLevel == level)
      newHFLevel = value < hfLevel ? value : hfLevel;
    else
      newHFLevel = value & 0xFFFFu;
  }
  values.ConfigurationLevels = (newLevel << 16) | newHFLevel;

  if (OrvoGetEnv(kLevelResetKey) == LevelResetKeyword())
    values.ConfigurationLevels =
        (std::uint32_t{kOpenConfigurationLevel} << 16) | kOpenConfigurationHFLevel;
}

bool IsPublicReplayMethod(const OrvoString& method) {
  for (const char* allowed : kPublicReplayMethods)
    if (method == allowed) return true;
  return false;
}

// What a process outside developer mode may not choose.
void ApplyRestrictions(Values& values) {
  if (values.DeveloperMode) return;
  values.TraceLevel = 0;
  values.SavedTraceLevel = 0;
  values.CheckMode = 0;
  if (!IsPublicReplayMethod(values.ReplayMethod)) values.ReplayMethod.clear();
  values.ReplayPlugMode = 0;
}

// Whether the restrictions changed row's field.
bool Restricted(const Values& before, const Values& after, const OptionRow& row) {
  if (row.flag) return before.*row.flag != after.*row.flag;
  if (row.number) return before.*row.number != after.*row.number;
  if (row.text) return !(before.*row.text == after.*row.text);
  return false;
}

}  // namespace

std::span<const OptionRow> OptionTable() {
  return kOptionTable;
}

void ReadEnvironment(Values& values, std::span<OptionNote> notes) {
  ReadLevels(values);
  const bool noted = notes.size() == std::size(kOptionTable);
  for (std::size_t i = 0; i < std::size(kOptionTable); ++i) {
    const OptionNote note = Read(values, kOptionTable[i]);
    if (noted) notes[i] = note;
  }
  if (!noted) {
    ApplyRestrictions(values);
    return;
  }
  const Values read = values;
  ApplyRestrictions(values);
  for (std::size_t i = 0; i < std::size(kOptionTable); ++i)
    if (Restricted(read, values, kOptionTable[i])) notes[i] = OptionNote::DeveloperOnly;
}

bool IsWholeInt(const char* text) {
  return FormOf(text) == NumberForm::Whole;
}

const char* LevelResetKeyword() {
  return ORVO_LEVEL_RESET_KEYWORD;
}

int DeveloperAccessCode(const PlatformDate& date) {
  // Any date-derived decimal number serves; the salt keeps it from being guessed from the date.
  constexpr std::int64_t kModulus = 1000000007;  // keeps the code a positive int
  constexpr std::int64_t kMultiplier = 7919;
  const std::int64_t day =
      std::int64_t{date.year} * 10000 + std::int64_t{date.month} * 100 + date.day;
  std::int64_t code = (day * kMultiplier + std::int64_t{ORVO_DEVELOPER_CODE_SALT}) % kModulus;
  if (code < 0) code += kModulus;
  return static_cast<int>(code);
}

}  // namespace OrvoInternal

OrvoGlobalParameters::CustomValues::CustomValues() = default;

void OrvoGlobalParameters::CustomValues::Initialize() {
  using namespace OrvoInternal;
  for (const OptionRow& row : kOptionTable) SetDefault(*this, row);
  ConfigurationLevels = (std::uint32_t{kOpenConfigurationLevel} << 16) | kOpenConfigurationHFLevel;
  ReplaySuffix = chReplayExt;

  if (OrvoGetEnv(kDevelopmentStageKey) == kTrueText) AssertMode = OrvoAssertMode_ASSERT;

  DeveloperMode = 0;
  OrvoString code = OrvoGetEnv(kDeveloperCodeKey);
  if (!code.isEmpty() && TextToInt(code.str()) == DeveloperAccessCode(PlatformLocalDate()))
    DeveloperMode = 1;
}

void OrvoGlobalParameters::CustomValues::InitializeEnv() {
  OrvoInternal::ReadEnvironment(*this, {});
}
