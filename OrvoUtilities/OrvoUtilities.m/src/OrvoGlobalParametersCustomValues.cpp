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
// Each keyword with the number the option stores and what it means; a new keyword is one row.
constexpr OptionKeyword kHRTwoRSModeWords[] = {{"SATISFIED", OrvoHRTwoRSMode_SATISFIED},
                                               {"SOLVE", OrvoHRTwoRSMode_SOLVE},
                                               {"SOLVE3D", OrvoHRTwoRSMode_SOLVE3D}};
// Only two words here: OrvoHRThreeRSMode has no SOLVE3D, so that text is rejected for this key
// while OrvoHRTwoRSMode accepts it.
constexpr OptionKeyword kHRThreeRSModeWords[] = {{"SATISFIED", OrvoHRThreeRSMode_SATISFIED},
                                                 {"SOLVE", OrvoHRThreeRSMode_SOLVE}};
constexpr OptionKeyword kDecompIMModeWords[] = {{"ADIMRS", OrvoDecompIMMode_ADIMRS},
                                                {"ADIM3Specs", OrvoDecompIMMode_ADIM3Specs}};
constexpr OptionKeyword kADModeWords[] = {{"HARD", OrvoADMode_HARD}, {"SOFT", OrvoADMode_SOFT}};
// A keyword's optional third text describes it for the options reference; the shorter lists above
// give only the word and the stored value.
constexpr OptionKeyword kDOFSpaceMethodWords[] = {
    {"SVD", OrvoDOFSpaceMethod_SVD, "by singular value decomposition"},
    {"GAUSS", OrvoDOFSpaceMethod_GAUSS, "by Gauss elimination"},
    {"REF", OrvoDOFSpaceMethod_REF, "by Gauss-Jordan elimination (row echelon form)"}};
constexpr OptionKeyword kREFOrderWords[] = {
    {"ROWS", OrvoREFOrder_ROWS,
     "row by row: below level 704 the first element good enough, from 704 on the largest of "
     "the row where one is found"},
    {"COLUMNS", OrvoREFOrder_COLUMNS,
     "column by column: the first element good enough, whatever the level"},
    {"SPARSELU", OrvoREFOrder_SPARSELU,
     "no Gauss-Jordan: the flagged elements, b and tol go to the sparse LU (OrvoSparseLU), which "
     "fills x and the kernel with the same meanings and leaves the matrix as it was; the pivot "
     "search of FindPivot goes by rows"}};
constexpr OptionKeyword kPureNewtonMethodWords[] = {
    {"SVD", OrvoPureNewtonMethod_SVD, "Newton steps solved by singular value decomposition"},
    {"REF", OrvoPureNewtonMethod_REF, "Newton steps solved by Gauss-Jordan elimination"}};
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
constexpr OptionKeyword kScriptModeWords[] = {
    {"FULL", OrvoScriptMode_FULL, "full scripts; record-file names are not generated"},
    {"SIMPLE", OrvoScriptMode_SIMPLE, "simple scripts; record-file names are not generated"},
    {"NONE", OrvoScriptMode_NONE, "no scripts; each record file takes the next free name"}};
constexpr OptionKeyword kValidateModeWords[] = {{"COMPARE", OrvoValidateMode_COMPARE},
                                                {"VALIDATE", OrvoValidateMode_VALIDATE},
                                                {"REGRESS", OrvoValidateMode_REGRESS},
                                                {"SIMPLECOMPARE", OrvoValidateMode_SIMPLECOMPARE},
                                                {"NONE", OrvoValidateMode_NONE}};
constexpr OptionKeyword kAssertModeWords[] = {
    {"NONE", OrvoAssertMode_NONE, "nothing: the call returns at once, without output"},
    {"TRACE", OrvoAssertMode_TRACE, "the message goes to the trace stream; the call returns"},
    {"ASSERT", OrvoAssertMode_ASSERT,
     "the message goes to the trace stream, then the runtime's assertion handler runs"},
    {"BREAK", OrvoAssertMode_BREAK, "a debugger breakpoint trap, without a message"}};
// The stored values are plain numbers 0 to 3 rather than named constants, so the OrvoRoundMode
// row's default of 0 selects NEAR.
constexpr OptionKeyword kRoundModeWords[] = {{"NEAR", 0, "to nearest"},
                                             {"UP", 1, "toward plus infinity"},
                                             {"DOWN", 2, "toward minus infinity"},
                                             {"TRUNC", 3, "toward zero"}};
constexpr OptionKeyword kTraceEventsDetailWords[] = {
    {"RUNS", OrvoTraceEventsDetail_RUNS, "operator runs and measured intervals"},
    {"PHASES", OrvoTraceEventsDetail_PHASES,
     "also the search and elimination phases of the two-thread sparse Gauss-Jordan solve"}};
// Plain numbers again; the OrvoPrecMode row's default of 1 selects DOUBLE.
constexpr OptionKeyword kPrecModeWords[] = {{"SINGLE", 0}, {"DOUBLE", 1}, {"HIGH", 2}};

// --- Bits of the bit-set options that this library reads -------------------------------------
constexpr OptionBit kReplayModeBits[] = {
    {1, "the input of a recorded run is written into its record file"},
    {2, "the output of a recorded run is written into its record file"}};
// The OrvoParallelMode row's text says any non-zero value also changes the run protocol; this list
// describes only the bit with value 1.
constexpr OptionBit kParallelModeBits[] = {
    {1, "dense Gauss-Jordan solves of 100000 elements or more run on two threads"}};

// --- Who reads an option ------------------------------------------------------------------------
// Left empty: the solver modules, through the option's accessor; this library only stores it.
constexpr char kBySolver[] = "";
// These texts fill the second part of an OptionDoc, naming the code that reads a row's value.
constexpr char kByRunProtocol[] = "the operator run protocol (OrvoOperator::Run)";
constexpr char kByRecordNames[] = "the names of record and script files (OrvoGlobalParameters)";

// --- Row makers -------------------------------------------------------------------------------
constexpr OptionRow Flag(const char* key, unsigned char Values::*field, int def, OptionDoc doc) {
  // A Flag row fills only the unsigned char field pointer, leaving the number and text pointers
  // null; SetDefault, Read and Restricted use that to tell the field's kind. Positionally the row
  // holds key, rule, flag field, number field, text field, default, maximum, keywords, alwaysRead,
  // alsoSets, keptByInitialize, bound, doc.
  return {key,   OptionRule::Flag, field, nullptr, nullptr, def, 0, {},
          false, nullptr,          false, 0,       doc};
}
// Differs from Flag only in its rule: Read sets the field from any present text, so an unknown
// text turns it off instead of being ignored.
constexpr OptionRow TrueOnly(const char* key, unsigned char Values::*field, int def, OptionDoc doc,
                             bool alwaysRead = false) {
  return {key, OptionRule::TrueOnly, field,   nullptr, nullptr, def, 0,
          {},  alwaysRead,           nullptr, false,   0,       doc};
}
// alsoSets names a second int field that gets the same value, both as the default and on each
// read; OrvoTraceLevel uses it for SavedTraceLevel.
constexpr OptionRow Int(const char* key, std::int32_t Values::*field, int def, OptionDoc doc,
                        bool alwaysRead = false, std::int32_t Values::*alsoSets = nullptr) {
  return {key, OptionRule::Int, nullptr,  field, nullptr, def, 0,
          {},  alwaysRead,      alsoSets, false, 0,       doc};
}
// An int whose value sizes what the library writes: a larger value is taken as the bound.
constexpr OptionRow BoundedInt(const char* key, std::int32_t Values::*field, int def, int bound,
                               OptionDoc doc) {
  // The bound only caps from above and only when it is positive. A text above kMaxPrecision for
  // OrvoPrecision stores kMaxPrecision with a Clamped note, while a negative text goes through
  // unchanged.
  return {key, OptionRule::Int, nullptr, field, nullptr, def, 0,
          {},  false,           nullptr, false, bound,   doc};
}
// Note the argument order: the maximum comes before the default, unlike the other makers. Both are
// int, so swapping them still compiles.
constexpr OptionRow Range(const char* key, std::int32_t Values::*field, int maximum, int def,
                          OptionDoc doc) {
  return {key,     OptionRule::IntRange,
          nullptr, field,
          nullptr, def,
          maximum, {},
          false,   nullptr,
          false,   0,
          doc};
}
// words is kept as a span over the keyword array, so that array must outlive the table; every list
// above is a namespace-scope constexpr array.
constexpr OptionRow Keywords(const char* key, std::int32_t Values::*field,
                             std::span<const OptionKeyword> words, int def, OptionDoc doc) {
  return {
      key, OptionRule::Keyword, nullptr, field, nullptr, def, 0, words, false, nullptr, false, 0,
      doc};
}
// keptByInitialize makes Initialize leave the string as it is instead of clearing it; only
// OrvoOutputFile sets it in this table.
constexpr OptionRow Text(const char* key, OrvoString Values::*field, OptionDoc doc,
                         bool keptByInitialize = false) {
  return {key,   OptionRule::Text, nullptr,          nullptr, field, 0, 0, {},
          false, nullptr,          keptByInitialize, 0,       doc};
}

// Names the bool so call sites say kAlwaysRead rather than a bare true. Such rows are read even
// when their key is absent, which clears a TrueOnly flag and stores TextToInt's result for empty
// text in an Int row.
constexpr bool kAlwaysRead = true;

// Rows in reading order, each with what it means and what reads it (the options reference is
// made from them: orvo env, docs/options.md). The configuration levels (OrvoLevel, OrvoHFLevel,
// NexCX_MEMORY) are read before them by ReadLevels.
const OptionRow kOptionTable[] = {
    Flag("OrvoUseGS", &Values::UseGS, 1, {"use GS", kBySolver}),
    Flag("OrvoUseGD", &Values::UseGD, 1, {"use GD", kBySolver}),
    Flag("OrvoUseIMOnly", &Values::UseIMOnly, 0, {"use IM only", kBySolver}),
    Flag("OrvoUseRROnly", &Values::UseRROnly, 0, {"use RR only", kBySolver}),
    Range("OrvoGDMethods", &Values::GDMethods, OrvoGDMethods_MAX, 30,
          {"the GD methods, a bit set", kBySolver}),
    Flag("OrvoUseNonHR", &Values::UseNonHR, 1, {"use non-HR", kBySolver}),
    Flag("OrvoUseHRFormalDOF", &Values::UseHRFormalDOF, 1,
         {"use formal degrees of freedom in HR", kBySolver}),
    Flag("OrvoUseNonHRTwoRS", &Values::UseNonHRTwoRS, 1, {"use non-HR for TwoRS", kBySolver}),
    Keywords("OrvoHRTwoRSMode", &Values::HRTwoRSMode, kHRTwoRSModeWords, OrvoHRTwoRSMode_SOLVE3D,
             {"HR mode of TwoRS", kBySolver}),
    Flag("OrvoUseNonHRThreeRS", &Values::UseNonHRThreeRS, 0, {"use non-HR for ThreeRS", kBySolver}),
    Keywords("OrvoHRThreeRSMode", &Values::HRThreeRSMode, kHRThreeRSModeWords,
             OrvoHRThreeRSMode_SOLVE, {"HR mode of ThreeRS", kBySolver}),
    Flag("OrvoUseNonHGD", &Values::UseNonHGD, 1, {"use non-HGD", kBySolver}),
    Flag("OrvoUseFixationPreprocess", &Values::UseFixationPreprocess, 1,
         {"preprocess fixations", kBySolver}),
    Flag("OrvoUseTO", &Values::UseTO, 1, {"use TO", kBySolver}),
    Flag("OrvoKeepPtPtLnDiChirality", &Values::KeepPtPtLnDiChirality, 1,
         {"keep the PtPtLnDi chirality", kBySolver}),
    Flag("OrvoUseCMDOFRR", &Values::UseCMDOFRR, 0, {"use CMDOFRR", kBySolver}),
    Keywords("OrvoDecompIMMode", &Values::DecompIMMode, kDecompIMModeWords,
             OrvoDecompIMMode_ADIM3Specs, {"decomposition mode of IM", kBySolver}),
    Flag("OrvoUseAD", &Values::UseAD, 1, {"use AD", kBySolver}),
    Keywords("OrvoADMode", &Values::ADMode, kADModeWords, OrvoADMode_SOFT,
             {"AD hard or soft", kBySolver}),
    Range("OrvoADOMode", &Values::ADOMode, OrvoADOMode_MAX, 20, {"ADO mode, a bit set", kBySolver}),
    Flag("OrvoUseER", &Values::UseER, 1, {"use ER", kBySolver}),
    Range("OrvoMUCMode", &Values::MUCMode, OrvoMUCMode_MAX, 206,
          {"MUC mode, a bit set", kBySolver}),
    Range("OrvoRRMode", &Values::RRMode, OrvoRRMode_MAX, 1, {"RR mode, a bit set", kBySolver}),
    Range("OrvoIMMode", &Values::IMMode, OrvoIMMode_MAX, 0, {"IM mode, a bit set", kBySolver}),
    Flag("OrvoUseRRTransformationsForSpline", &Values::UseRRTransformationsForSpline, 1,
         {"use RR transformations for splines", kBySolver}),
    Flag("OrvoUseSplineDifferentiation", &Values::UseSplineDifferentiation, 1,
         {"use spline differentiation", kBySolver}),
    Range("OrvoDiagOptions", &Values::DiagOptions, OrvoDiagOptions_MAX, 15,
          {"diagnostic options, a bit set", kBySolver}),
    Keywords("OrvoDOFSpaceMethod", &Values::DOFSpaceMethod, kDOFSpaceMethodWords,
             OrvoDOFSpaceMethod_REF, {"method of the space of degrees of freedom", kBySolver}),
    Range("OrvoESLinearMethod", &Values::ESLinearMethod, OrvoESLinearMethod_MAX, 2,
          {"linear methods of ES, a bit set", kBySolver}),
    Flag("OrvoESUseGradient", &Values::ESUseGradient, 1, {"ES uses the gradient", kBySolver}),
    Flag("OrvoESUseLevenbergMarquardt", &Values::ESUseLevenbergMarquardt, 1,
         {"ES uses Levenberg-Marquardt", kBySolver}),
    Keywords("OrvoREFOrder", &Values::REFOrder, kREFOrderWords, OrvoREFOrder_ROWS,
             {"the order in which sparse Gauss-Jordan looks for its pivots",
              "OrvoSparseMatrix::SolveGaussJordan and ParallelSolveGaussJordan"}),
    // Not among the long-standing keys: the scale-aware Gauss-Jordan mode, off by default.
    Flag("OrvoREFScaleAware", &Values::REFScaleAware, 0,
         {"Gauss-Jordan solves equilibrate rows and columns by powers of two first, so that "
          "the tolerance is relative",
          "the SolveGaussJordan overloads of OrvoMatrix and OrvoSparseMatrix without scaleAware"}),
    Keywords("OrvoPureNewtonMethod", &Values::PureNewtonMethod, kPureNewtonMethodWords,
             OrvoPureNewtonMethod_REF, {"method of pure Newton steps", kBySolver}),
    Flag("OrvoUseNewtonDomainCorrection", &Values::UseNewtonDomainCorrection, 1,
         {"use the domain correction of Newton steps", kBySolver}),
    Keywords("OrvoRelaxationMode", &Values::RelaxationMode, kRelaxationModeWords,
             OrvoRelaxationMode_QUAD, {"relaxation mode", kBySolver}),
    Range("OrvoParallelMode", &Values::ParallelMode, OrvoParallelMode_MAX, 0,
          {"operators run in parallel (not 0): runs are neither recorded, checked, traced nor "
           "counted; bit 0 also splits large Gauss-Jordan solves over two threads",
           "the operator run protocol, AutoMeasureTime, OrvoMatrix::SolveGaussJordan",
           kParallelModeBits}),
    Flag("OrvoExactElliptic", &Values::ExactElliptic, 1, {"exact elliptic computation", kBySolver}),
    Flag("OrvoExactEllipticDeriv", &Values::ExactEllipticDeriv, 1,
         {"exact elliptic derivatives", kBySolver}),
    Flag("OrvoUseDefaultEEGradient", &Values::UseDefaultEEGradient, 0,
         {"use the default EE gradient", kBySolver}),
    Flag("OrvoUseDSEnergyCorrection", &Values::UseDSEnergyCorrection, 1,
         {"use the DS energy correction", kBySolver}),
    Flag("OrvoUseSketchPlanes", &Values::UseSketchPlanes, 0, {"use sketch planes", kBySolver}),
    Flag("OrvoUseDisCurveSmoothing", &Values::UseDisCurveSmoothing, 0,
         {"use DisCurve smoothing", kBySolver}),
    Flag("OrvoUseMUCPriorities", &Values::UseMUCPriorities, 0, {"use MUC priorities", kBySolver}),
    Flag("OrvoUseFullMUCVU", &Values::UseFullMUCVU, 0, {"use the full MUC VU", kBySolver}),
    Flag("OrvoUseIKVU", &Values::UseIKVU, 0, {"use IK VU", kBySolver}),
    Flag("OrvoPrintSubtotal", &Values::PrintSubtotal, 0, {"print subtotals", kBySolver}),
    Flag("OrvoUseGSForGlobalRedundancy", &Values::UseGSForGlobalRedundancy, 0,
         {"use GS for global redundancy", kBySolver}),
    Flag("OrvoUseGDForGlobalRedundancy", &Values::UseGDForGlobalRedundancy, 0,
         {"use GD for global redundancy", kBySolver}),
    Keywords("OrvoPriorityOrientations", &Values::PriorityOrientations, kPriorityOrientationsWords,
             OrvoPriorityOrientations_WEAK, {"priority of orientations", kBySolver}),
    Keywords("OrvoInterferenceMode", &Values::InterferenceMode, kInterferenceModeWords,
             OrvoInterferenceMode_NONE, {"interference mode", kBySolver}),
    BoundedInt("OrvoReplayDigits", &Values::ReplayDigits, 0, kMaxReplayDigits,
               {"width of the zero-padded index in the record names made for a script (0: no "
                "padding)",
                "OrvoGlobalParameters::SetReplayFileNameForScript"}),
    Flag("OrvoAssertDeprecatedAPI", &Values::AssertDeprecatedAPI, 0,
         {"assert on deprecated interfaces", kBySolver}),
    Flag("OrvoReadableOptions", &Values::ReadableOptions, 1, {"readable options", kBySolver}),
    Flag("OrvoWriteOldOptionsMode", &Values::WriteOldOptionsMode, 0,
         {"write options in the old form", kBySolver}),
    Flag("OrvoUseOldST", &Values::UseOldST, 0, {"use the old ST", kBySolver}),
    Flag("OrvoUseCoordinatesInSM", &Values::UseCoordinatesInSM, 1,
         {"use coordinates in SM", kBySolver}),
    Flag("OrvoUseUpdateForSMComputeState", &Values::UseUpdateForSMComputeState, 0,
         {"use updates when SM computes its state", kBySolver}),
    Flag("OrvoUseGDForAutoDim", &Values::UseGDForAutoDim, 1, {"use GD for AutoDim", kBySolver}),
    Flag("OrvoAlignementOverwriting", &Values::AlignementOverwriting, 0,
         {"alignment overwriting", kBySolver}),
    Int("OrvoScaleFactor", &Values::ScaleFactor, 1, {"scale factor", kBySolver}),
    Flag("OrvoPrintVersion", &Values::PrintVersion, 1,
         {"a record file's header holds the version line",
          "the record-file writer (OrvoStream::WriteHeader), top-level runs only"}),
    Flag("OrvoNewORVReplayChiralitiesVersion", &Values::NewORVReplayChiralitiesVersion, 1,
         {"new record-file version of chiralities", kBySolver}),
    Flag("OrvoReadAllChiralities", &Values::ReadAllChiralities, 1,
         {"read all chiralities", kBySolver}),
    Flag("OrvoForceWriteInputMode", &Values::ForceWriteInputMode, 0,
         {"force writing the input", kBySolver}),
    Keywords("OrvoSMScriptMode", &Values::SMScriptMode, kSMScriptModeWords, OrvoSMScriptMode_NONE,
             {"script mode of SM", kBySolver}),
    Keywords("OrvoCSScriptMode", &Values::CSScriptMode, kCSScriptModeWords, OrvoCSScriptMode_NONE,
             {"script mode of CS", kBySolver}),
    Flag("OrvoProfileAutoTrimForced", &Values::ProfileAutoTrimForced, 0,
         {"force the automatic trim of profiles", kBySolver}),
    Flag("OrvoELNAlgorithm", &Values::ELNAlgorithm, 0, {"use the ELN algorithm", kBySolver}),
    Flag("OrvoMUCOnWelldefinedObjects", &Values::MUCOnWelldefinedObjects, 0,
         {"MUC on well-defined objects", kBySolver}),
    Flag("OrvoJavascriptDebug", &Values::JavascriptDebug, 0, {"Javascript debugging", kBySolver}),
    Flag("OrvoForceReStream", &Values::ForceReStream, 0, {"force re-streaming", kBySolver}),
    BoundedInt("OrvoPrecision", &Values::Precision, 3, kMaxPrecision,
               {"digits after the decimal point of the fixed-size number output",
                "OrvoStream::WriteFixedSize and the << of numbers in fixed notation"}),
    Text("OrvoReplayPath", &Values::ReplayPath,
         {"folder of the record, script, check and trace-events files (empty: the current one)",
          kByRecordNames}),
    Text("OrvoReplayPrefix", &Values::ReplayPrefix,
         {"start of the record-file names (empty: QTR_LOG_NAME and _, or Orvo)", kByRecordNames}),
    Text("OrvoInputPath", &Values::InputPath, {"folder of input files", kBySolver}),
    Text("OrvoOutputFile", &Values::OutputFile,
         {"name of an output file", "nothing: it is stored only"},
         /*keptByInitialize=*/true),
    Int("OrvoReplayMode", &Values::ReplayMode, 0,
        {"what a recorded run writes into its record file (0: no record file)", kByRunProtocol,
         kReplayModeBits}),
    Text("OrvoReplayMethod", &Values::ReplayMethod,
         {"which runs are recorded: empty the top-level ones, FULL every run, an operator's name "
          "its runs (only SI and SS outside developer mode)",
          kByRunProtocol}),
    Keywords("OrvoScriptMode", &Values::ScriptMode, kScriptModeWords, OrvoScriptMode_NONE,
             {"script mode: record-file names are generated only in NONE", kByRecordNames}),
    Keywords("OrvoValidateMode", &Values::ValidateMode, kValidateModeWords,
             OrvoValidateMode_COMPARE, {"validation mode", kBySolver}),
    TrueOnly("OrvoValidateMUC", &Values::ValidateMUC, 1, {"validate MUC", kBySolver}),
    TrueOnly("OrvoValidateDiagnostics", &Values::ValidateDiagnostics, 0,
             {"validate diagnostics", kBySolver}),
    TrueOnly("OrvoReferenceMode", &Values::ReferenceMode, 0,
             {"reference mode",
              "the solver modules, through GetReferenceMode(); this library only stores it"}),
    TrueOnly("OrvoCheckMode", &Values::CheckMode, 0,
             {"each top-level run writes a check file (.cio): input and output checks, times "
              "(developer mode only)",
              kByRunProtocol}),
    TrueOnly("OrvoGenerateStatus", &Values::GenerateStatus, 0,
             {"runs write status lines on the status stream", kByRunProtocol}),
    TrueOnly("OrvoMeasureTime", &Values::MeasureTime, 0,
             {"the time of operator runs is measured, per operator kind",
              "the operator run protocol and AutoMeasureTime"}),
    Keywords("OrvoAssertMode", &Values::AssertMode, kAssertModeWords, OrvoAssertMode_NONE,
             {"what a broken precondition does (default ASSERT when NexDevelopmentStage is TRUE)",
              "OrvoAssertError"}),
    Int("OrvoTraceLevel", &Values::TraceLevel, 0,
        {"how much goes to the trace stream: 1 the runs' lines and size errors, 6 every added "
         "section (developer mode only)",
         "the operator run protocol, record files (OrvoStorage), OrvoMatrix"},
        false, &Values::SavedTraceLevel),
    Keywords("OrvoRoundMode", &Values::RoundMode, kRoundModeWords, 0,
             {"rounding of the floating-point unit, set when the options are read and by every "
              "operator",
              "OrvoGlobalParameters::InitializeFPU"}),
    Keywords("OrvoPrecMode", &Values::PrecMode, kPrecModeWords, 1,
             {"precision of the floating-point unit", "nothing: it is stored only"}),
    TrueOnly("OrvoReplayPlugMode", &Values::ReplayPlugMode, 0,
             {"replay plug mode (developer mode only)", kBySolver}, kAlwaysRead),
    Int("OrvoThreadNumber", &Values::ThreadNumber, 0,
        {"how many threads the library's clients should use (the thread manager does not read "
         "it)",
         kBySolver},
        kAlwaysRead),
    // Not among the long-standing keys: the trace-events file of the run protocol (empty: none)
    // and what it covers.
    Text("OrvoTraceEventsFile", &Values::TraceEventsFile,
         {"file of trace events (JSON) of the runs and measured intervals (empty: none); a "
          "relative name goes under OrvoReplayPath",
          "the operator run protocol, AutoMeasureTime"}),
    Keywords("OrvoTraceEventsDetail", &Values::TraceEventsDetail, kTraceEventsDetailWords,
             OrvoTraceEventsDetail_RUNS,
             {"what the trace-events file covers", "the trace events, two-thread Gauss-Jordan"}),
};

// Restores one row's built-in value. The tests work because each maker fills exactly one of flag,
// number or text, with alsoSets only beside number.
void SetDefault(Values& values, const OptionRow& row) {
  if (row.flag) values.*row.flag = static_cast<unsigned char>(row.defaultValue);
  if (row.number) values.*row.number = row.defaultValue;
  if (row.alsoSets) values.*row.alsoSets = row.defaultValue;
  // Text rows have no default string: they become empty, except OutputFile, which survives a
  // repeated Initialize.
  if (row.text && !row.keptByInitialize) (values.*row.text).clear();
}

// Every numeric write goes through here so that an alsoSets field, such as SavedTraceLevel for
// OrvoTraceLevel, always matches its main field after a read.
void SetNumber(Values& values, const OptionRow& row, std::int32_t value) {
  values.*row.number = value;
  if (row.alsoSets) values.*row.alsoSets = value;
}

// The form only chooses the note; the stored value always comes from TextToInt.
enum class NumberForm { Whole, PastInt, Other };

// How atoi's text reads: a whole integer, a whole integer past the int range (TextToInt then
// saturates), or anything else (atoi reads a prefix, or nothing).
NumberForm FormOf(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  // The skipped blanks are the C-locale whitespace set, space and tab through carriage return,
  // which atoi also skips; for example "  42" is Whole.
  const bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  // A lone sign or a leading non-digit gives Other; for example "-x" leads to a NotANumber note.
  if (*text < '0' || *text > '9') return NumberForm::Other;
  std::int64_t magnitude = 0;
  bool past = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    // The magnitude is capped at 2147483648 so the int64 never overflows however many digits
    // follow. The cap is one past INT32_MAX because "-2147483648" is still a whole int.
    if (magnitude > std::int64_t{INT32_MAX} + 1) {
      past = true;
      magnitude = std::int64_t{INT32_MAX} + 1;
    }
  }
  // Any trailing character, including trailing whitespace, makes the form Other; for example
  // "42abc" and "42 " both give Other.
  if (*text != '\0') return NumberForm::Other;
  // Worked cases: "2147483647" is Whole, "2147483648" is PastInt, "-2147483648" is Whole, and
  // "-2147483649" sets past and is PastInt.
  if (past || (!negative && magnitude > INT32_MAX)) return NumberForm::PastInt;
  return NumberForm::Whole;
}

// Reads the text of row's key into values; tells why the value differs from the text.
OptionNote Read(Values& values, const OptionRow& row) {
  // An absent or empty key returns None without touching the field, so the value from Initialize
  // stays, unless the row is always read.
  OrvoString text = OrvoGetEnv(row.key);
  if (text.isEmpty() && !row.alwaysRead) return OptionNote::None;
  // Computed once for the Flag and TrueOnly cases; the other rules ignore it.
  const bool flagWord = text == kTrueText || text == kFalseText;
  switch (row.rule) {
    case OptionRule::Flag:
      // Text that is neither the true nor the false text leaves a Flag field unchanged and only
      // yields a NotAKeyword note.
      if (text == kTrueText) values.*row.flag = 1;
      if (text == kFalseText) values.*row.flag = 0;
      return flagWord ? OptionNote::None : OptionNote::NotAKeyword;
    case OptionRule::TrueOnly:
      // Unlike Flag, any present text other than the true text clears the field, whether it is the
      // false text or a typo. Empty text gets here only for always-read rows and also clears it.
      values.*row.flag = text == kTrueText ? 1 : 0;
      return flagWord || text.isEmpty() ? OptionNote::None : OptionNote::NotAKeyword;
    case OptionRule::Int: {
      // The value comes from TextToInt whatever the form, so "12abc" stores what TextToInt reads
      // from its prefix while the note says NotANumber.
      int value = TextToInt(text.str());
      const NumberForm form = FormOf(text.str());
      OptionNote note = form == NumberForm::Whole     ? OptionNote::None
                        : form == NumberForm::PastInt ? OptionNote::Clamped
                                                      : OptionNote::NotANumber;
      if (text.isEmpty()) note = OptionNote::None;  // an always-read key that is absent
      // Only BoundedInt rows have a positive bound. Capping replaces any earlier note, including
      // NotANumber, with Clamped.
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
      // For example, with a maximum of 31, "-1" becomes 4294967295 and "32" stays 32. Both exceed
      // 31, so the field keeps its previous value and the note is OutOfRange.
      if (static_cast<std::uint32_t>(value) > static_cast<std::uint32_t>(row.maximum))
        return OptionNote::OutOfRange;
      SetNumber(values, row, value);
      // An in-range value is stored even when the text was not a whole number; for example "7x"
      // stores TextToInt's reading with a NotANumber note.
      return FormOf(text.str()) == NumberForm::Whole ? OptionNote::None : OptionNote::NotANumber;
    }
    case OptionRule::Keyword:
      // Words are compared in list order and the first equal one wins; text matching none leaves
      // the field unchanged.
      for (const OptionKeyword& keyword : row.keywords) {
        if (text == keyword.word) {
          SetNumber(values, row, keyword.value);
          return OptionNote::None;
        }
      }
      return OptionNote::NotAKeyword;
    case OptionRule::Text:
      // Any text is taken as is, so Text rows never produce a note. Empty text does not reach
      // here, because no Text row is always read.
      values.*row.text = text;
      return OptionNote::None;
  }
  // Reached only if rule holds a value that none of the cases handle.
  return OptionNote::None;
}

// The levels can only be lowered: OrvoLevel lowers the level; OrvoHFLevel lowers the HF level
// while the level stays, and sets it outright once the level was lowered. The reset keyword
// restores the open levels.
void ReadLevels(Values& values) {
  // ConfigurationLevels packs the level into the upper 16 bits and the HF level into the lower 16;
  // for example 0x00050003 is level 5 with HF level 3.
  const std::uint32_t level = values.ConfigurationLevels >> 16;
  const std::uint32_t hfLevel = values.ConfigurationLevels & 0xFFFFu;
  std::uint32_t newLevel = level;
  std::uint32_t newHFLevel = hfLevel;

  OrvoString text = OrvoGetEnv(kLevelKey);
  if (!text.isEmpty()) {
    // A negative text becomes a huge unsigned number, so it never lowers the level.
    std::uint32_t value = static_cast<std::uint32_t>(TextToInt(text.str()));
    if (value < newLevel) newLevel = value;
  }
  text = OrvoGetEnv(kHFLevelKey);
  if (!text.isEmpty()) {
    std::uint32_t value = static_cast<std::uint32_t>(TextToInt(text.str()));
    // From level 5 and HF level 3: OrvoHFLevel=9 alone keeps HF level 3. With OrvoLevel=2 also
    // set, the HF level becomes 9, masked to 16 bits.
    if (newLevel == level)
      newHFLevel = value < hfLevel ? value : hfLevel;
    else
      newHFLevel = value & 0xFFFFu;
  }
  // newLevel never exceeds the old level, which came from a 16-bit shift, so shifting it back
  // cannot spill past 32 bits.
  values.ConfigurationLevels = (newLevel << 16) | newHFLevel;

  // Checked last, so a matching reset key overrides both lowered values; any other value of the
  // key changes nothing.
  if (OrvoGetEnv(kLevelResetKey) == LevelResetKeyword())
    values.ConfigurationLevels =
        (std::uint32_t{kOpenConfigurationLevel} << 16) | kOpenConfigurationHFLevel;
}

// An exact comparison against the fixed list; an empty method matches nothing, and clearing it
// leaves it empty.
bool IsPublicReplayMethod(const OrvoString& method) {
  for (const char* allowed : kPublicReplayMethods)
    if (method == allowed) return true;
  return false;
}

// What a process outside developer mode may not choose.
void ApplyRestrictions(Values& values) {
  // DeveloperMode is set only by Initialize, so Initialize must run before the environment is read
  // for this test to hold.
  if (values.DeveloperMode) return;
  // SavedTraceLevel is cleared too, because OrvoTraceLevel writes both fields through alsoSets.
  values.TraceLevel = 0;
  values.SavedTraceLevel = 0;
  values.CheckMode = 0;
  // FULL, or any operator name other than SI and SS, is dropped; by the row's own description only
  // top-level runs are then recorded.
  if (!IsPublicReplayMethod(values.ReplayMethod)) values.ReplayMethod.clear();
  values.ReplayPlugMode = 0;
}

// Whether the restrictions changed row's field.
bool Restricted(const Values& before, const Values& after, const OptionRow& row) {
  // Only the row's own field is compared, so an alsoSets field such as SavedTraceLevel is never
  // reported on its own.
  if (row.flag) return before.*row.flag != after.*row.flag;
  if (row.number) return before.*row.number != after.*row.number;
  // Written as a negated == because only == is used on OrvoString in this code.
  if (row.text) return !(before.*row.text == after.*row.text);
  return false;
}

}  // namespace

// Gives the rows in reading order; row i here matches slot i of the notes span that
// ReadEnvironment fills.
std::span<const OptionRow> OptionTable() {
  return kOptionTable;
}

// Reads the levels first, then each row in table order, then applies the restrictions, so no
// environment value can undo a restriction.
void ReadEnvironment(Values& values, std::span<OptionNote> notes) {
  ReadLevels(values);
  // Notes are kept only when the caller passes exactly one slot per row. Any other size, including
  // the empty span from InitializeEnv, skips all notes.
  const bool noted = notes.size() == std::size(kOptionTable);
  for (std::size_t i = 0; i < std::size(kOptionTable); ++i) {
    const OptionNote note = Read(values, kOptionTable[i]);
    if (noted) notes[i] = note;
  }
  if (!noted) {
    ApplyRestrictions(values);
    return;
  }
  // A full copy taken after reading; comparing it with the restricted values shows which fields
  // the restrictions changed.
  const Values read = values;
  ApplyRestrictions(values);
  for (std::size_t i = 0; i < std::size(kOptionTable); ++i)
    if (Restricted(read, values, kOptionTable[i])) notes[i] = OptionNote::DeveloperOnly;
}

// Lets other code classify number text the same way Read chooses its notes.
bool IsWholeInt(const char* text) {
  return FormOf(text) == NumberForm::Whole;
}

// Comes from the build; ReadLevels compares the reset key's value against it.
const char* LevelResetKeyword() {
  return ORVO_LEVEL_RESET_KEYWORD;
}

// The result follows the local date passed in. Initialize passes today's date, so a given code
// matches only on the day it was derived for.
int DeveloperAccessCode(const PlatformDate& date) {
  // Any date-derived decimal number serves; the salt keeps it from being guessed from the date.
  constexpr std::int64_t kModulus = 1000000007;  // keeps the code a positive int
  constexpr std::int64_t kMultiplier = 7919;
  // Year times 10000 plus month times 100 plus day gives a distinct number for each date with
  // month and day in their usual ranges.
  const std::int64_t day =
      std::int64_t{date.year} * 10000 + std::int64_t{date.month} * 100 + date.day;
  std::int64_t code = (day * kMultiplier + std::int64_t{ORVO_DEVELOPER_CODE_SALT}) % kModulus;
  // C++ % keeps the sign of the dividend, so a negative salt could leave a negative remainder.
  // Adding the modulus moves it into 0 to 1000000006, which fits an int.
  if (code < 0) code += kModulus;
  return static_cast<int>(code);
}

}  // namespace OrvoInternal

OrvoGlobalParameters::CustomValues::CustomValues() = default;

// Sets every field to its built-in value and decides DeveloperMode. It must run before
// InitializeEnv, whose restrictions read DeveloperMode.
void OrvoGlobalParameters::CustomValues::Initialize() {
  using namespace OrvoInternal;
  // Walks the same table the environment reader uses, so a new row gets its default here without
  // extra code.
  for (const OptionRow& row : kOptionTable) SetDefault(*this, row);
  // The levels start open, and ReadLevels can then only lower them.
  ConfigurationLevels = (std::uint32_t{kOpenConfigurationLevel} << 16) | kOpenConfigurationHFLevel;
  ReplaySuffix = chReplayExt;

  // Overrides the table's NONE default for OrvoAssertMode; an OrvoAssertMode key read later by
  // InitializeEnv still wins.
  if (OrvoGetEnv(kDevelopmentStageKey) == kTrueText) AssertMode = OrvoAssertMode_ASSERT;

  // Reset first, so a repeated Initialize with a stale or removed code turns developer mode off.
  DeveloperMode = 0;
  OrvoString code = OrvoGetEnv(kDeveloperCodeKey);
  // An absent key leaves developer mode off, and so does any number other than the code for
  // today's local date.
  if (!code.isEmpty() && TextToInt(code.str()) == DeveloperAccessCode(PlatformLocalDate()))
    DeveloperMode = 1;
}

// Reads over the current values, so Initialize should come first. The empty span means no per-row
// notes are kept, though the restrictions are still applied.
void OrvoGlobalParameters::CustomValues::InitializeEnv() {
  OrvoInternal::ReadEnvironment(*this, {});
  // A misspelled key would otherwise be ignored without a word.
  OrvoInternal::NoteUnknownKeys();
}
