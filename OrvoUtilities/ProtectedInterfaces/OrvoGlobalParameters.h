// The global parameters: the process-wide configuration and the run state shared by nested
// operator runs.
//
// GetGlobalParameters() builds the one object on first use: built-in defaults, then every option
// key read through OrvoGetEnv (so OrvoSetEnv pairs count, real variables win), then the rounding
// mode of the floating-point unit. The object is never destroyed and never copied. It owns its
// five diagnostic streams: trace (standard output) and error (standard error) are created on first
// use, dump, check and status when asked for.
//
// Options live in OrvoGlobalParameters::CustomValues, a plain structure held twice (current and
// saved). Every option has a key, a reading rule and a built-in default; the keyword options
// are enumerations named after their key, numbered as the keywords are listed.
//
// Nothing here is locked: build the object and fill the custom environment before other threads
// use the library; after that the accessors may be called from any thread.
#pragma once

#include <cstdint>

#include "OrvoExport.h"
#include "OrvoString.h"

class OrvoGlobalParameters;
class OrvoStream;
class OrvoUnderPlayBack;

// The process-wide global parameters, built on the first call (see above).
ORVO_EXPORT OrvoGlobalParameters& GetGlobalParameters();
namespace OrvoInternal {
// Builds the one object for GetGlobalParameters. A class, not the function, is the friend: a
// friend declaration of a DLL-imported function would redeclare it without its import.
struct GlobalParametersMaker;
}  // namespace OrvoInternal

// --- Keyword options (value = position of the keyword in its list) ---------------------------
enum OrvoHRTwoRSMode : std::int32_t {
  OrvoHRTwoRSMode_SATISFIED = 0,
  OrvoHRTwoRSMode_SOLVE = 1,
  OrvoHRTwoRSMode_SOLVE3D = 2
};
enum OrvoHRThreeRSMode : std::int32_t {
  OrvoHRThreeRSMode_SATISFIED = 0,
  OrvoHRThreeRSMode_SOLVE = 1
};
enum OrvoDecompIMMode : std::int32_t {
  OrvoDecompIMMode_ADIMRS = 0,
  OrvoDecompIMMode_ADIM3Specs = 1
};
enum OrvoADMode : std::int32_t { OrvoADMode_HARD = 0, OrvoADMode_SOFT = 1 };
enum OrvoDOFSpaceMethod : std::int32_t {
  OrvoDOFSpaceMethod_SVD = 0,
  OrvoDOFSpaceMethod_GAUSS = 1,
  OrvoDOFSpaceMethod_REF = 2
};
// SPARSELU is an extension: the sparse Gauss-Jordan solvers hand their system to OrvoSparseLU.
enum OrvoREFOrder : std::int32_t {
  OrvoREFOrder_ROWS = 0,
  OrvoREFOrder_COLUMNS = 1,
  OrvoREFOrder_SPARSELU = 2
};
enum OrvoPureNewtonMethod : std::int32_t {
  OrvoPureNewtonMethod_SVD = 0,
  OrvoPureNewtonMethod_REF = 1
};
enum OrvoRelaxationMode : std::int32_t {
  OrvoRelaxationMode_NONE = 0,
  OrvoRelaxationMode_QUAD = 1,
  OrvoRelaxationMode_ALL = 2
};
enum OrvoPriorityOrientations : std::int32_t {
  OrvoPriorityOrientations_NONE = 0,
  OrvoPriorityOrientations_WEAK = 1,
  OrvoPriorityOrientations_STRONG = 2
};
enum OrvoInterferenceMode : std::int32_t {
  OrvoInterferenceMode_NONE = 0,
  OrvoInterferenceMode_NOMOVE = 1,
  OrvoInterferenceMode_STOP = 2,
  OrvoInterferenceMode_PUSH = 3
};
enum OrvoSMScriptMode : std::int32_t {
  OrvoSMScriptMode_NONE = 0,
  OrvoSMScriptMode_SINGLE = 1,
  OrvoSMScriptMode_FULL = 2
};
enum OrvoCSScriptMode : std::int32_t {
  OrvoCSScriptMode_NONE = 0,
  OrvoCSScriptMode_SINGLE = 1,
  OrvoCSScriptMode_FULL = 2
};
// Record-file names are generated only in mode NONE.
enum OrvoScriptMode : std::int32_t {
  OrvoScriptMode_FULL = 0,
  OrvoScriptMode_SIMPLE = 1,
  OrvoScriptMode_NONE = 2
};
enum OrvoValidateMode : std::int32_t {
  OrvoValidateMode_COMPARE = 0,
  OrvoValidateMode_VALIDATE = 1,
  OrvoValidateMode_REGRESS = 2,
  OrvoValidateMode_SIMPLECOMPARE = 3,
  OrvoValidateMode_NONE = 4
};
// What a failed precondition does (see OrvoAssertError); any other value acts as NONE.
enum OrvoAssertMode : std::int32_t {
  OrvoAssertMode_NONE = 0,
  OrvoAssertMode_TRACE = 1,
  OrvoAssertMode_ASSERT = 2,
  OrvoAssertMode_BREAK = 3
};
// What the trace-events file covers: runs and measured intervals, or also the phases of the
// two-thread sparse Gauss-Jordan solver.
enum OrvoTraceEventsDetail : std::int32_t {
  OrvoTraceEventsDetail_RUNS = 0,
  OrvoTraceEventsDetail_PHASES = 1
};

// --- Bit-set options (any value from 0 to _MAX is valid) --------------------------------------
enum OrvoGDMethods : std::int32_t { OrvoGDMethods_MAX = 127 };
enum OrvoADOMode : std::int32_t { OrvoADOMode_MAX = 31 };
enum OrvoMUCMode : std::int32_t { OrvoMUCMode_MAX = 255 };
enum OrvoRRMode : std::int32_t { OrvoRRMode_MAX = 524287 };
enum OrvoIMMode : std::int32_t { OrvoIMMode_MAX = 3 };
enum OrvoDiagOptions : std::int32_t { OrvoDiagOptions_MAX = 31 };
enum OrvoESLinearMethod : std::int32_t { OrvoESLinearMethod_MAX = 7 };
// Parallel mode 0 is sequential; any other value lets the solver run in parallel.
enum OrvoParallelMode : std::int32_t { OrvoParallelMode_MAX = 7 };

class ORVO_EXPORT OrvoGlobalParameters {
 public:
  // The options. Flags hold 0 or 1; keyword and int options are 32-bit; copies share their
  // strings as OrvoString does. A default-constructed structure holds zeros and empty strings:
  // call Initialize (defaults) and InitializeEnv (environment) to give the fields their values.
  struct ORVO_EXPORT CustomValues {
    CustomValues();

    // Every field to its built-in default, the output file excepted; establishes the developer
    // mode from OrvoUseSystemConstants.
    void Initialize();
    // Reads every option key on top of the current values, then applies the restrictions of a
    // process that is not in developer mode.
    void InitializeEnv();

    std::uint32_t ConfigurationLevels = 0;  // level in the upper 16 bits, HF level in the lower

    unsigned char UseGS = 0;
    unsigned char UseGD = 0;
    unsigned char UseIMOnly = 0;
    unsigned char UseRROnly = 0;
    std::int32_t GDMethods = 0;
    unsigned char UseNonHR = 0;
    unsigned char UseHRFormalDOF = 0;
    unsigned char UseNonHRTwoRS = 0;
    std::int32_t HRTwoRSMode = 0;
    unsigned char UseNonHRThreeRS = 0;
    std::int32_t HRThreeRSMode = 0;
    unsigned char UseNonHGD = 0;
    unsigned char UseFixationPreprocess = 0;
    unsigned char UseTO = 0;
    unsigned char KeepPtPtLnDiChirality = 0;
    unsigned char UseCMDOFRR = 0;
    std::int32_t DecompIMMode = 0;
    unsigned char UseAD = 0;
    std::int32_t ADMode = 0;
    std::int32_t ADOMode = 0;
    unsigned char UseER = 0;
    std::int32_t MUCMode = 0;
    std::int32_t RRMode = 0;
    std::int32_t IMMode = 0;
    unsigned char UseRRTransformationsForSpline = 0;
    unsigned char UseSplineDifferentiation = 0;
    std::int32_t DiagOptions = 0;
    std::int32_t DOFSpaceMethod = 0;
    std::int32_t ESLinearMethod = 0;
    unsigned char ESUseGradient = 0;
    unsigned char ESUseLevenbergMarquardt = 0;
    std::int32_t REFOrder = 0;
    std::int32_t PureNewtonMethod = 0;
    unsigned char UseNewtonDomainCorrection = 0;
    std::int32_t RelaxationMode = 0;
    std::int32_t ParallelMode = 0;
    unsigned char ExactElliptic = 0;
    unsigned char ExactEllipticDeriv = 0;
    unsigned char UseDefaultEEGradient = 0;
    unsigned char UseDSEnergyCorrection = 0;
    unsigned char UseSketchPlanes = 0;
    unsigned char UseDisCurveSmoothing = 0;
    unsigned char UseMUCPriorities = 0;
    unsigned char UseFullMUCVU = 0;
    unsigned char UseIKVU = 0;
    unsigned char PrintSubtotal = 0;
    unsigned char UseGSForGlobalRedundancy = 0;
    unsigned char UseGDForGlobalRedundancy = 0;
    std::int32_t PriorityOrientations = 0;
    std::int32_t InterferenceMode = 0;
    std::int32_t ReplayDigits = 0;
    unsigned char AssertDeprecatedAPI = 0;
    unsigned char ReadableOptions = 0;
    unsigned char WriteOldOptionsMode = 0;
    unsigned char UseOldST = 0;
    unsigned char UseCoordinatesInSM = 0;
    unsigned char UseUpdateForSMComputeState = 0;
    unsigned char UseGDForAutoDim = 0;
    unsigned char AlignementOverwriting = 0;
    std::int32_t ScaleFactor = 0;
    unsigned char PrintVersion = 0;
    unsigned char NewORVReplayChiralitiesVersion = 0;
    unsigned char ReadAllChiralities = 0;
    unsigned char ForceWriteInputMode = 0;
    std::int32_t SMScriptMode = 0;
    std::int32_t CSScriptMode = 0;
    unsigned char ProfileAutoTrimForced = 0;
    unsigned char ELNAlgorithm = 0;
    unsigned char MUCOnWelldefinedObjects = 0;
    unsigned char JavascriptDebug = 0;
    unsigned char ForceReStream = 0;
    std::int32_t Precision = 0;

    std::int32_t ReplayMode = 0;

    OrvoString ReplayMethod;
    OrvoString ReplayPath;
    OrvoString ReplayPrefix;
    OrvoString ReplaySuffix;  // no key; ".ORVReplay" unless SetReplaySuffix changed it
    OrvoString InputPath;

    unsigned char DeveloperMode = 0;  // no key; see Initialize
    unsigned char ReplayPlugMode = 0;

    OrvoString OutputFile;

    std::int32_t ScriptMode = 0;
    std::int32_t ValidateMode = 0;

    unsigned char ValidateMUC = 0;
    unsigned char ValidateDiagnostics = 0;
    unsigned char ReferenceMode = 0;
    unsigned char CheckMode = 0;
    unsigned char MeasureTime = 0;
    unsigned char GenerateStatus = 0;

    std::int32_t AssertMode = 0;

    std::int32_t TraceLevel = 0;
    std::int32_t SavedTraceLevel = 0;  // what OrvoTraceLevel gave; ResetTraceLevel returns to it

    std::int32_t RoundMode = 0;  // 0 nearest, 1 up, 2 down, 3 toward zero
    std::int32_t PrecMode = 0;   // stored only

    std::int32_t ThreadNumber = 0;

    unsigned char REFScaleAware = 0;  // OrvoREFScaleAware, an addition to the table above

    // Additions to the table above: the trace-events file and what it covers.
    OrvoString TraceEventsFile;          // OrvoTraceEventsFile; empty: no events
    std::int32_t TraceEventsDetail = 0;  // OrvoTraceEventsDetail
  };

  ~OrvoGlobalParameters();
  OrvoGlobalParameters(const OrvoGlobalParameters&) = delete;
  OrvoGlobalParameters& operator=(const OrvoGlobalParameters&) = delete;

  // --- Lifecycle ------------------------------------------------------------------------------
  // Options back to their defaults (environment not read), counters and run state restarted,
  // an open check stream closed.
  void Initialize();
  // Reads the environment again on top of the current options.
  void InitializeEnv();
  // Applies the rounding mode of the current options to the floating-point unit.
  void InitializeFPU();
  void Save();     // saved options := current options
  void Restore();  // current options := saved options (developer mode included)

  // --- Configuration levels -------------------------------------------------------------------
  std::uint32_t GetORVFullOpenConfigurationLevel() const { return m_ConfigurationLevels; }
  unsigned short GetORVOpenConfigurationLevel() const {
    return static_cast<unsigned short>(m_ConfigurationLevels >> 16);
  }
  void GetORVOpenConfigurationLevels(unsigned short& level, unsigned short& hfLevel) const {
    level = static_cast<unsigned short>(m_ConfigurationLevels >> 16);
    hfLevel = static_cast<unsigned short>(m_ConfigurationLevels & 0xFFFFu);
  }

  // --- Options --------------------------------------------------------------------------------
  unsigned char IsUseGS() const { return m_Current.UseGS; }
  unsigned char IsUseGD() const { return m_Current.UseGD; }
  unsigned char IsUseIMOnly() const { return m_Current.UseIMOnly; }
  unsigned char IsUseRROnly() const { return m_Current.UseRROnly; }
  OrvoGDMethods GetGDMethods() const { return static_cast<OrvoGDMethods>(m_Current.GDMethods); }
  unsigned char IsUseNonHR() const { return m_Current.UseNonHR; }
  unsigned char IsUseHRFormalDOF() const { return m_Current.UseHRFormalDOF; }
  unsigned char IsUseNonHRTwoRS() const { return m_Current.UseNonHRTwoRS; }
  OrvoHRTwoRSMode GetHRTwoRSMode() const {
    return static_cast<OrvoHRTwoRSMode>(m_Current.HRTwoRSMode);
  }
  unsigned char IsUseNonHRThreeRS() const { return m_Current.UseNonHRThreeRS; }
  OrvoHRThreeRSMode GetHRThreeRSMode() const {
    return static_cast<OrvoHRThreeRSMode>(m_Current.HRThreeRSMode);
  }
  unsigned char IsUseNonHGD() const { return m_Current.UseNonHGD; }
  unsigned char IsUseFixationPreprocess() const { return m_Current.UseFixationPreprocess; }
  unsigned char IsUseTO() const { return m_Current.UseTO; }
  unsigned char IsKeepPtPtLnDiChirality() const { return m_Current.KeepPtPtLnDiChirality; }
  unsigned char IsUseCMDOFRR() const { return m_Current.UseCMDOFRR; }
  OrvoDecompIMMode GetDecompIMMode() const {
    return static_cast<OrvoDecompIMMode>(m_Current.DecompIMMode);
  }
  unsigned char IsUseAD() const { return m_Current.UseAD; }
  OrvoADMode GetADMode() const { return static_cast<OrvoADMode>(m_Current.ADMode); }
  OrvoADOMode GetADOMode() const { return static_cast<OrvoADOMode>(m_Current.ADOMode); }
  unsigned char IsUseER() const { return m_Current.UseER; }
  OrvoMUCMode GetMUCMode() const { return static_cast<OrvoMUCMode>(m_Current.MUCMode); }
  OrvoRRMode GetRRMode() const { return static_cast<OrvoRRMode>(m_Current.RRMode); }
  OrvoIMMode GetIMMode() const { return static_cast<OrvoIMMode>(m_Current.IMMode); }
  unsigned char IsUseRRTransformationsForSpline() const {
    return m_Current.UseRRTransformationsForSpline;
  }
  unsigned char IsUseSplineDifferentiation() const { return m_Current.UseSplineDifferentiation; }
  OrvoDiagOptions GetDiagOptions() const {
    return static_cast<OrvoDiagOptions>(m_Current.DiagOptions);
  }
  OrvoDOFSpaceMethod GetDOFSpaceMethod() const {
    return static_cast<OrvoDOFSpaceMethod>(m_Current.DOFSpaceMethod);
  }
  OrvoESLinearMethod GetESLinearMethod() const {
    return static_cast<OrvoESLinearMethod>(m_Current.ESLinearMethod);
  }
  unsigned char IsESUseGradient() const { return m_Current.ESUseGradient; }
  unsigned char IsESUseLevenbergMarquardt() const { return m_Current.ESUseLevenbergMarquardt; }
  OrvoREFOrder GetREFOrder() const { return static_cast<OrvoREFOrder>(m_Current.REFOrder); }
  // The scale-aware mode of the Gauss-Jordan solvers (OrvoSparseMatrix); FALSE by default.
  unsigned char IsREFScaleAware() const { return m_Current.REFScaleAware; }
  // Where the run protocol writes its trace events (relative to the replay path; empty: none),
  // and whether the sparse solver's phases are among them.
  const OrvoString& GetTraceEventsFile() const { return m_Current.TraceEventsFile; }
  OrvoTraceEventsDetail GetTraceEventsDetail() const {
    return static_cast<OrvoTraceEventsDetail>(m_Current.TraceEventsDetail);
  }
  OrvoPureNewtonMethod GetPureNewtonMethod() const {
    return static_cast<OrvoPureNewtonMethod>(m_Current.PureNewtonMethod);
  }
  unsigned char IsUseNewtonDomainCorrection() const { return m_Current.UseNewtonDomainCorrection; }
  OrvoRelaxationMode GetRelaxationMode() const {
    return static_cast<OrvoRelaxationMode>(m_Current.RelaxationMode);
  }
  OrvoParallelMode GetParallelMode() const {
    return static_cast<OrvoParallelMode>(m_Current.ParallelMode);
  }
  unsigned char IsExactElliptic() const { return m_Current.ExactElliptic; }
  unsigned char IsExactEllipticDeriv() const { return m_Current.ExactEllipticDeriv; }
  unsigned char IsUseDefaultEEGradient() const { return m_Current.UseDefaultEEGradient; }
  unsigned char IsUseDSEnergyCorrection() const { return m_Current.UseDSEnergyCorrection; }
  unsigned char IsUseSketchPlanes() const { return m_Current.UseSketchPlanes; }
  unsigned char IsUseDisCurveSmoothing() const { return m_Current.UseDisCurveSmoothing; }
  unsigned char IsUseMUCPriorities() const { return m_Current.UseMUCPriorities; }
  unsigned char IsUseFullMUCVU() const { return m_Current.UseFullMUCVU; }
  unsigned char IsUseIKVU() const { return m_Current.UseIKVU; }
  unsigned char IsPrintSubtotal() const { return m_Current.PrintSubtotal; }
  unsigned char IsUseGSForGlobalRedundancy() const { return m_Current.UseGSForGlobalRedundancy; }
  unsigned char IsUseGDForGlobalRedundancy() const { return m_Current.UseGDForGlobalRedundancy; }
  OrvoPriorityOrientations GetPriorityOrientations() const {
    return static_cast<OrvoPriorityOrientations>(m_Current.PriorityOrientations);
  }
  OrvoInterferenceMode GetInterferenceMode() const {
    return static_cast<OrvoInterferenceMode>(m_Current.InterferenceMode);
  }
  // Width of the zero-padded index of record names made for a script; bounded at 255 like
  // the precision (from the environment and where the name is made).
  int GetReplayDigits() const { return m_Current.ReplayDigits; }
  unsigned char IsAssertDeprecatedAPI() const { return m_Current.AssertDeprecatedAPI; }
  unsigned char IsReadableOptions() const { return m_Current.ReadableOptions; }
  unsigned char IsWriteOldOptionsMode() const { return m_Current.WriteOldOptionsMode; }
  unsigned char IsUseOldST() const { return m_Current.UseOldST; }
  unsigned char IsUseCoordinatesInSM() const { return m_Current.UseCoordinatesInSM; }
  unsigned char IsUseUpdateForSMComputeState() const {
    return m_Current.UseUpdateForSMComputeState;
  }
  unsigned char IsUseGDForAutoDim() const { return m_Current.UseGDForAutoDim; }
  unsigned char IsAlignementOverwriting() const { return m_Current.AlignementOverwriting; }
  int GetScaleFactor() const { return m_Current.ScaleFactor; }
  unsigned char IsPrintVersion() const { return m_Current.PrintVersion; }
  unsigned char IsNewORVReplayChiralitiesVersion() const {
    return m_Current.NewORVReplayChiralitiesVersion;
  }
  unsigned char IsReadAllChiralities() const { return m_Current.ReadAllChiralities; }
  unsigned char IsForceWriteInputMode() const { return m_Current.ForceWriteInputMode; }
  OrvoSMScriptMode GetSMScriptMode() const {
    return static_cast<OrvoSMScriptMode>(m_Current.SMScriptMode);
  }
  OrvoCSScriptMode GetCSScriptMode() const {
    return static_cast<OrvoCSScriptMode>(m_Current.CSScriptMode);
  }
  unsigned char IsProfileAutoTrimForced() const { return m_Current.ProfileAutoTrimForced; }
  unsigned char IsELNAlgorithm() const { return m_Current.ELNAlgorithm; }
  unsigned char IsMUCOnWelldefinedObjects() const { return m_Current.MUCOnWelldefinedObjects; }
  unsigned char IsJavascriptDebug() const { return m_Current.JavascriptDebug; }
  unsigned char IsForceReStream() const { return m_Current.ForceReStream; }
  // Decimals of the stream's fixed-size double format. The environment's value is bounded at
  // 308 (a larger one is taken as 308); the writers apply the same bound to what SetPrecision
  // stores, so no precision can make them run out of memory.
  int GetPrecision() const { return m_Current.Precision; }
  const OrvoString& GetReplayPath() const { return m_Current.ReplayPath; }
  const OrvoString& GetInputPath() const { return m_Current.InputPath; }
  int GetReplayMode() const { return m_Current.ReplayMode; }
  const OrvoString& GetReplayMethod() const { return m_Current.ReplayMethod; }
  OrvoScriptMode GetScriptMode() const { return static_cast<OrvoScriptMode>(m_Current.ScriptMode); }
  OrvoValidateMode GetValidateMode() const {
    return static_cast<OrvoValidateMode>(m_Current.ValidateMode);
  }
  unsigned char IsValidateMUC() const { return m_Current.ValidateMUC; }
  unsigned char IsValidateDiagnostics() const { return m_Current.ValidateDiagnostics; }
  unsigned char GetReferenceMode() const { return m_Current.ReferenceMode; }
  unsigned char GetCheckMode() const { return m_Current.CheckMode; }
  unsigned char GetGenerateStatus() const { return m_Current.GenerateStatus; }
  unsigned char IsMeasureTime() const { return m_Current.MeasureTime; }
  OrvoAssertMode GetAssertMode() const { return static_cast<OrvoAssertMode>(m_Current.AssertMode); }
  int GetTraceLevel() const { return m_Current.TraceLevel; }
  unsigned char IsReplayPlugMode() const { return m_Current.ReplayPlugMode; }
  int GetThreadNumber() const { return m_Current.ThreadNumber; }

  // --- Option setters (flags store 0 or 1). Check mode, generate status, replay method, replay
  // plug mode and trace level change only in developer mode; otherwise the call is ignored. ---
  void SetAssertMode(OrvoAssertMode mode);
  void SetCSScriptMode(OrvoCSScriptMode mode);
  void SetCheckMode(unsigned char on);
  void SetELNAlgorithm(unsigned char on);
  void SetForceReStream(unsigned char on);
  void SetForceWriteInputMode(unsigned char on);
  void SetGenerateStatus(unsigned char on);
  void SetInputPath(const OrvoString& path);
  void SetJavascriptDebug(unsigned char on);
  void SetMUCOnWelldefinedObjects(unsigned char on);
  void SetMeasureTime(unsigned char on);
  void SetNewORVReplayChiralitiesVersion(unsigned char on);
  void SetPrecision(int precision);
  void SetPrintVersion(unsigned char on);
  void SetProfileAutoTrimForced(unsigned char on);
  void SetReadAllChiralities(unsigned char on);
  void SetReferenceMode(unsigned char on);
  void SetReplayMethod(const OrvoString& method);
  void SetReplayMode(int mode);
  void SetReplayPath(const OrvoString& path);
  void SetReplayPlugMode(unsigned char on);
  void SetReplayPrefix(const OrvoString& prefix);
  void SetReplaySuffix(const OrvoString& suffix);
  void SetSMScriptMode(OrvoSMScriptMode mode);
  void SetScaleFactor(int factor);
  void SetScriptMode(OrvoScriptMode mode);
  void SetThreadNumber(int number);
  void SetTraceLevel(int level);
  void SetValidateDiagnostics(unsigned char on);
  void SetValidateMUC(unsigned char on);
  void SetValidateMode(OrvoValidateMode mode);

  // --- Run state ------------------------------------------------------------------------------
  int GetNestingLevel() const { return m_NestingLevel; }
  void SetNestingLevel(int level) { m_NestingLevel = level; }
  int GetRunCount() const { return m_RunCount; }
  // A count of 0 also zeroes the spent and the lost time.
  void SetRunCount(int count);
  int IncRunCount() { return ++m_RunCount; }
  // Spent and lost time in clock ticks. Runs in parallel mode add to them at the same time, so
  // every access is atomic; sums wrap at 32 bits like the clock.
  std::int32_t GetSpentTime() const;
  void SetSpentTime(std::int32_t ticks);
  void AddSpentTime(std::int32_t ticks);
  std::int32_t GetLostTime() const;
  void SetLostTime(std::int32_t ticks);
  void AddLostTime(std::int32_t ticks);
  void ResetTraceLevel() { m_Current.TraceLevel = m_Current.SavedTraceLevel; }
  void ResetReplayMode() { m_Current.ReplayMode = m_StartReplayMode; }
  // Keeps the replay mode as the one to reset to, then switches replaying off.
  void FlushReplayMode();
  int GetCheckIndent() const { return m_CheckIndent; }
  int IncCheckIndent();  // +2
  int DecCheckIndent();  // -2
  int GetICIndent() const { return m_ICIndent; }
  int IncICIndent();  // +3 below 10, +2 from 10 on
  int DecICIndent();  // -3 below 13, -2 from 13 on
  unsigned char GetTestMode() const { return m_TestMode; }
  void SetTestMode(unsigned char on) { m_TestMode = on; }
  unsigned char IsDiagNotRun() const { return m_DiagNotRun; }
  void SetDiagNotRun(unsigned char on) { m_DiagNotRun = on; }
  const OrvoString& GetNVQMFileName() const { return m_NVQMFileName; }
  void SetNVQMFileName(const OrvoString& name) { m_NVQMFileName = name; }
  // The registered play-back object, or null; loads the play-back module on first need.
  OrvoUnderPlayBack* IsUnderPlayBack();

  // --- Record and script file names -----------------------------------------------------------
  // The prefix of record names; when empty (and not in test mode) it becomes QTR_LOG_NAME + "_",
  // or "Orvo" without that variable, computed once.
  const OrvoString& GetReplayPrefix();
  // The explicit record name, else the counter padded to 3 digits + the replay suffix.
  const OrvoString& GetReplayFileName();
  // [replay path + separator] + prefix + record name.
  OrvoString GetReplayFullName();
  // With no explicit record name and script mode NONE, advances the counter until the full
  // record name followed by extension names no existing file.
  void GenerateNextReplayName(const OrvoString& extension);
  OrvoString GetScriptFileName();
  OrvoString GetScriptFullName();
  // With no explicit script name, advances the script counter past existing files.
  void GenerateNextScriptFileName();
  void SetReplayFileName(const OrvoString& name) { m_ReplayFileName = name; }
  void SetScriptFileName(const OrvoString& name) { m_ScriptFileName = name; }
  // Record name := scriptName + "_" + index padded to GetReplayDigits() + replay suffix.
  void SetReplayFileNameForScript(const OrvoString& scriptName, int index);

  // --- Streams --------------------------------------------------------------------------------
  OrvoStream* GetTraceStream();  // standard output, created on first use
  OrvoStream* GetErrorStream();  // standard error, created on first use
  OrvoStream* GetDumpStream();   // GetReplayFullName() + ".dump", created on first use
  OrvoStream* GetCheckStream() const { return m_CheckStream; }    // may be null
  OrvoStream* GetStatusStream() const { return m_StatusStream; }  // may be null
  // Replace the slot's stream by a new file stream on fileName (emptied).
  void OpenCheckStream(const OrvoString& fileName);
  void OpenStatusStream(const OrvoString& fileName);
  void CloseCheckStream();
  void CloseStatusStream();

 private:
  friend struct OrvoInternal::GlobalParametersMaker;
  OrvoGlobalParameters();
  void ResetRunState();
  void TakeLevels() { m_ConfigurationLevels = m_Current.ConfigurationLevels; }

  std::uint32_t m_ConfigurationLevels = 0;
  std::int32_t m_StartReplayMode = 0;
  std::int32_t m_ReplayCounter = 1;
  OrvoString m_ReplayFileName;
  OrvoString m_GeneratedReplayFileName;
  OrvoString m_NVQMFileName;
  std::int32_t m_ScriptCounter = 1;
  OrvoString m_ScriptFileName;
  mutable std::int32_t m_SpentTime = 0;
  mutable std::int32_t m_LostTime = 0;
  std::int32_t m_RunCount = 0;
  std::int32_t m_NestingLevel = 0;
  unsigned char m_TestMode = 0;
  unsigned char m_DiagNotRun = 0;
  CustomValues m_Current;
  CustomValues m_Saved;
  std::int32_t m_CheckIndent = 0;
  std::int32_t m_ICIndent = 0;
  OrvoStream* m_CheckStream = nullptr;
  OrvoStream* m_StatusStream = nullptr;
  OrvoStream* m_TraceStream = nullptr;
  OrvoStream* m_ErrorStream = nullptr;
  OrvoStream* m_DumpStream = nullptr;
};
