/*
 * Keeps the process-wide options and run state in one instance, made on the first call to
 * GetGlobalParameters. That instance holds a current option set and a saved copy, and Save and
 * Restore copy between the two. Several setters act only in developer mode. The class also builds
 * record and script file names from a prefix, a counter and a suffix, and advances the counters
 * past files that already exist. It creates its trace, error, check, status and dump streams
 * lazily and owns them. Spent and lost time are kept in tick counters.
 */
#include "OrvoGlobalParameters.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "OrvoConfigurationInternal.h"
#include "OrvoConstants.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoStream.h"
#include "OrvoStreamInternal.h"
#include "OrvoSystem.h"
#include "OrvoTicksInternal.h"
#include "OrvoUnderPlayBack.h"
#include "Platform/OrvoPlatform.h"

namespace {

constexpr char kLogNameKey[] = "QTR_LOG_NAME";
constexpr char kDefaultReplayPrefix[] = "Orvo";
constexpr char kDumpExtension[] = ".dump";
constexpr int kReplayCounterWidth = 3;  // record names count 001, 002, ...

constexpr int kCheckIndentStep = 2;
// The IC indent grows by 3 up to 9, then by 2; the decrement retraces the same values.
constexpr int kICIndentWideStep = 3;
constexpr int kICIndentNarrowStep = 2;
constexpr int kICIndentIncrementLimit = 10;
constexpr int kICIndentDecrementLimit = 13;

OrvoGlobalParameters* gGlobalParameters = nullptr;

// The check, status and dump files are made new: a taken name gives way to name-2, name-3, ...
OrvoStream* NewFileStream(const OrvoString& name) {
  return OrvoInternal::NewCreatedFileStream(OrvoInternal::NumberedNames(name.str()), nullptr);
}

}  // namespace

namespace OrvoInternal {
struct GlobalParametersMaker {
  static OrvoGlobalParameters* Make() { return new OrvoGlobalParameters(); }
};
}  // namespace OrvoInternal

OrvoGlobalParameters& GetGlobalParameters() {
  if (!gGlobalParameters) {
    // Stored before it is filled, so that anything reached while reading the environment
    // finds the same object.
    gGlobalParameters = OrvoInternal::GlobalParametersMaker::Make();
    // The steps run in order: defaults first, then the environment overrides them, then the
    // rounding mode they chose is applied to the floating-point unit.
    gGlobalParameters->Initialize();
    gGlobalParameters->InitializeEnv();
    gGlobalParameters->InitializeFPU();
  }
  return *gGlobalParameters;
}

OrvoGlobalParameters::OrvoGlobalParameters() = default;

// The object owns every stream it holds, so callers must not delete a stream they obtained from
// it.
OrvoGlobalParameters::~OrvoGlobalParameters() {
  delete m_CheckStream;
  delete m_StatusStream;
  delete m_TraceStream;
  delete m_ErrorStream;
  delete m_DumpStream;
}

// --- Lifecycle ------------------------------------------------------------------------------

void OrvoGlobalParameters::Initialize() {
  // Resets the options to defaults, the counters to 1, the indents to 0 and the run state, and
  // closes any open check stream. TakeLevels follows every wholesale change of m_Current, here as
  // well as in InitializeEnv and Restore.
  m_Current.Initialize();
  TakeLevels();
  m_ReplayCounter = 1;
  m_StartReplayMode = m_Current.ReplayMode;
  m_ScriptCounter = 1;
  m_CheckIndent = 0;
  m_ICIndent = 0;
  CloseCheckStream();
  ResetRunState();
}

void OrvoGlobalParameters::ResetRunState() {
  m_SpentTime = 0;
  m_LostTime = 0;
  m_RunCount = 0;
  m_NestingLevel = 0;
  m_TestMode = 0;
  m_DiagNotRun = 0;
}

void OrvoGlobalParameters::InitializeEnv() {
  m_Current.InitializeEnv();
  TakeLevels();
  m_StartReplayMode = m_Current.ReplayMode;
}

void OrvoGlobalParameters::InitializeFPU() {
  using OrvoInternal::PlatformRounding;
  switch (m_Current.RoundMode) {
    case 0:
      OrvoInternal::PlatformSetRounding(PlatformRounding::Nearest);
      break;
    case 1:
      OrvoInternal::PlatformSetRounding(PlatformRounding::Up);
      break;
    case 2:
      OrvoInternal::PlatformSetRounding(PlatformRounding::Down);
      break;
    case 3:
      OrvoInternal::PlatformSetRounding(PlatformRounding::TowardZero);
      break;
    default:  // any other value leaves the unit as it is
      break;
  }
}

// Save and Restore copy the whole option set. Counters, indents, file names and streams are not
// part of it.
void OrvoGlobalParameters::Save() {
  m_Saved = m_Current;
}

void OrvoGlobalParameters::Restore() {
  m_Current = m_Saved;
  TakeLevels();
}

// --- Option setters -------------------------------------------------------------------------

namespace {
// Normalizes any nonzero flag to 1: 255 gives 1.
unsigned char AsFlag(unsigned char on) {
  return on ? 1 : 0;
}
}  // namespace

void OrvoGlobalParameters::SetAssertMode(OrvoAssertMode mode) {
  m_Current.AssertMode = mode;
}
void OrvoGlobalParameters::SetCSScriptMode(OrvoCSScriptMode mode) {
  m_Current.CSScriptMode = mode;
}
// Check mode, status generation, replay method, plug mode and trace level change only in developer
// mode; otherwise the call is ignored.
void OrvoGlobalParameters::SetCheckMode(unsigned char on) {
  if (m_Current.DeveloperMode) m_Current.CheckMode = AsFlag(on);
}
void OrvoGlobalParameters::SetELNAlgorithm(unsigned char on) {
  m_Current.ELNAlgorithm = AsFlag(on);
}
void OrvoGlobalParameters::SetForceReStream(unsigned char on) {
  m_Current.ForceReStream = AsFlag(on);
}
void OrvoGlobalParameters::SetForceWriteInputMode(unsigned char on) {
  m_Current.ForceWriteInputMode = AsFlag(on);
}
void OrvoGlobalParameters::SetGenerateStatus(unsigned char on) {
  if (m_Current.DeveloperMode) m_Current.GenerateStatus = AsFlag(on);
}
void OrvoGlobalParameters::SetInputPath(const OrvoString& path) {
  m_Current.InputPath = path;
}
void OrvoGlobalParameters::SetJavascriptDebug(unsigned char on) {
  m_Current.JavascriptDebug = AsFlag(on);
}
void OrvoGlobalParameters::SetMUCOnWelldefinedObjects(unsigned char on) {
  m_Current.MUCOnWelldefinedObjects = AsFlag(on);
}
void OrvoGlobalParameters::SetMeasureTime(unsigned char on) {
  m_Current.MeasureTime = AsFlag(on);
}
void OrvoGlobalParameters::SetNewORVReplayChiralitiesVersion(unsigned char on) {
  m_Current.NewORVReplayChiralitiesVersion = AsFlag(on);
}
void OrvoGlobalParameters::SetPrecision(int precision) {
  m_Current.Precision = precision;
}
void OrvoGlobalParameters::SetPrintVersion(unsigned char on) {
  m_Current.PrintVersion = AsFlag(on);
}
void OrvoGlobalParameters::SetProfileAutoTrimForced(unsigned char on) {
  m_Current.ProfileAutoTrimForced = AsFlag(on);
}
void OrvoGlobalParameters::SetReadAllChiralities(unsigned char on) {
  m_Current.ReadAllChiralities = AsFlag(on);
}
void OrvoGlobalParameters::SetReferenceMode(unsigned char on) {
  m_Current.ReferenceMode = AsFlag(on);
}
void OrvoGlobalParameters::SetReplayMethod(const OrvoString& method) {
  if (m_Current.DeveloperMode) m_Current.ReplayMethod = method;
}
void OrvoGlobalParameters::SetReplayMode(int mode) {
  m_Current.ReplayMode = mode;
}
void OrvoGlobalParameters::SetReplayPath(const OrvoString& path) {
  m_Current.ReplayPath = path;
}
void OrvoGlobalParameters::SetReplayPlugMode(unsigned char on) {
  if (m_Current.DeveloperMode) m_Current.ReplayPlugMode = AsFlag(on);
}
void OrvoGlobalParameters::SetReplayPrefix(const OrvoString& prefix) {
  m_Current.ReplayPrefix = prefix;
}
void OrvoGlobalParameters::SetReplaySuffix(const OrvoString& suffix) {
  m_Current.ReplaySuffix = suffix;
}
void OrvoGlobalParameters::SetSMScriptMode(OrvoSMScriptMode mode) {
  m_Current.SMScriptMode = mode;
}
void OrvoGlobalParameters::SetScaleFactor(int factor) {
  m_Current.ScaleFactor = factor;
}
void OrvoGlobalParameters::SetScriptMode(OrvoScriptMode mode) {
  m_Current.ScriptMode = mode;
}
void OrvoGlobalParameters::SetThreadNumber(int number) {
  m_Current.ThreadNumber = number;
}
void OrvoGlobalParameters::SetTraceLevel(int level) {
  if (m_Current.DeveloperMode) m_Current.TraceLevel = level;
}
void OrvoGlobalParameters::SetValidateDiagnostics(unsigned char on) {
  m_Current.ValidateDiagnostics = AsFlag(on);
}
void OrvoGlobalParameters::SetValidateMUC(unsigned char on) {
  m_Current.ValidateMUC = AsFlag(on);
}
void OrvoGlobalParameters::SetValidateMode(OrvoValidateMode mode) {
  m_Current.ValidateMode = mode;
}

// --- Run state ------------------------------------------------------------------------------

void OrvoGlobalParameters::SetRunCount(int count) {
  m_RunCount = count;
  // Setting the count to zero also clears the spent and lost time.
  if (count == 0) {
    m_SpentTime = 0;
    m_LostTime = 0;
  }
}

// Remembers the current replay mode as the start mode, then switches replaying off.
void OrvoGlobalParameters::FlushReplayMode() {
  m_StartReplayMode = m_Current.ReplayMode;
  m_Current.ReplayMode = 0;
}

int OrvoGlobalParameters::IncCheckIndent() {
  return m_CheckIndent += kCheckIndentStep;
}

int OrvoGlobalParameters::DecCheckIndent() {
  return m_CheckIndent -= kCheckIndentStep;
}

int OrvoGlobalParameters::IncICIndent() {
  // Going up from 0 the indent takes the values 3, 6, 9, then 12 (9 is under 10, so the step is
  // 3), then 14 and 16. Going down from 16 it takes 14 and 12, then 9 (12 is under 13), then 6, 3
  // and 0. These are the same values in reverse.
  m_ICIndent += m_ICIndent < kICIndentIncrementLimit ? kICIndentWideStep : kICIndentNarrowStep;
  return m_ICIndent;
}

int OrvoGlobalParameters::DecICIndent() {
  m_ICIndent -= m_ICIndent < kICIndentDecrementLimit ? kICIndentWideStep : kICIndentNarrowStep;
  return m_ICIndent;
}

OrvoUnderPlayBack* OrvoGlobalParameters::IsUnderPlayBack() {
  return OrvoUnderPlayBack::GetSingleton(0);
}

// --- Record and script file names -----------------------------------------------------------
// Names are only ever used to open the file they name.

const OrvoString& OrvoGlobalParameters::GetReplayPrefix() {
  // Outside test mode, an empty prefix is filled once with QTR_LOG_NAME plus an underscore. When
  // that variable is unset or empty the prefix becomes Orvo instead. The result is stored, so the
  // environment is read only while no prefix exists.
  if (!m_TestMode && m_Current.ReplayPrefix.isEmpty()) {
    OrvoString prefix = OrvoGetEnv(kLogNameKey) + "_";
    m_Current.ReplayPrefix = prefix == "_" ? OrvoString(kDefaultReplayPrefix) : prefix;
  }
  return m_Current.ReplayPrefix;
}

const OrvoString& OrvoGlobalParameters::GetReplayFileName() {
  if (!m_ReplayFileName.isEmpty()) return m_ReplayFileName;
  // When no explicit name is set, counter 7 with suffix .rec gives 007.rec. The returned reference
  // points at a member that the next call rewrites.
  m_GeneratedReplayFileName =
      FillString(OrvoString(m_ReplayCounter), kReplayCounterWidth, '0') + m_Current.ReplaySuffix;
  return m_GeneratedReplayFileName;
}

OrvoString OrvoGlobalParameters::GetReplayFullName() {
  OrvoString name = GetReplayPrefix() + GetReplayFileName();
  return OrvoMakePath(m_Current.ReplayPath, name);
}

void OrvoGlobalParameters::GenerateNextReplayName(const OrvoString& extension) {
  // Only generated names advance: with an explicit name set, or a script mode other than none, the
  // counter stays where it is. Otherwise the counter climbs while prefix, number, suffix and
  // extension name a file that already exists in the replay path.
  if (!m_ReplayFileName.isEmpty() || m_Current.ScriptMode != OrvoScriptMode_NONE) return;
  // Stop short of overflowing the counter rather than wrap to names already taken.
  while (m_ReplayCounter < INT32_MAX &&
         OrvoInternal::PlatformFileExists((GetReplayFullName() + extension).str()))
    ++m_ReplayCounter;
}

OrvoString OrvoGlobalParameters::GetScriptFileName() {
  if (!m_ScriptFileName.isEmpty()) return m_ScriptFileName;
  // Script names use the bare counter with no padding: counter 2 gives 2 followed by the script
  // extension. In test mode the script is named after the explicit replay name instead.
  if (!m_TestMode) return OrvoString(m_ScriptCounter) + chScriptExt;
  return m_ReplayFileName + chScriptExt;
}

OrvoString OrvoGlobalParameters::GetScriptFullName() {
  OrvoString name = GetReplayPrefix() + GetScriptFileName();
  return OrvoMakePath(m_Current.ReplayPath, name);
}

void OrvoGlobalParameters::GenerateNextScriptFileName() {
  if (!m_ScriptFileName.isEmpty()) return;
  // In test mode the name does not follow the counter: counting on could never free it.
  if (m_TestMode) return;
  while (m_ScriptCounter < INT32_MAX && OrvoInternal::PlatformFileExists(GetScriptFullName().str()))
    ++m_ScriptCounter;
}

void OrvoGlobalParameters::SetReplayFileNameForScript(const OrvoString& scriptName, int index) {
  // A setter may have stored any width: past the bound it is taken as the bound.
  const int digits = std::min(m_Current.ReplayDigits, OrvoInternal::kMaxReplayDigits);
  // Example: script s, index 4, three digits and suffix .rec give s_004.rec.
  m_ReplayFileName =
      scriptName + "_" + FillString(OrvoString(index), digits, '0') + m_Current.ReplaySuffix;
}

// --- Streams --------------------------------------------------------------------------------

OrvoStream* OrvoGlobalParameters::GetTraceStream() {
  if (!m_TraceStream) m_TraceStream = new OrvoStream(&std::cout);
  return m_TraceStream;
}

OrvoStream* OrvoGlobalParameters::GetErrorStream() {
  if (!m_ErrorStream) m_ErrorStream = new OrvoStream(&std::cerr);
  return m_ErrorStream;
}

OrvoStream* OrvoGlobalParameters::GetDumpStream() {
  // The dump stream is created on first use and named after the replay full name at that moment,
  // so later counter changes do not rename it.
  if (!m_DumpStream) m_DumpStream = NewFileStream(GetReplayFullName() + kDumpExtension);
  return m_DumpStream;
}

void OrvoGlobalParameters::OpenCheckStream(const OrvoString& fileName) {
  // Any check stream that is already open is deleted before the new one is made, so at most one is
  // held at a time.
  CloseCheckStream();
  m_CheckStream = NewFileStream(fileName);
}

void OrvoGlobalParameters::OpenStatusStream(const OrvoString& fileName) {
  CloseStatusStream();
  m_StatusStream = NewFileStream(fileName);
}

void OrvoGlobalParameters::CloseCheckStream() {
  delete m_CheckStream;
  m_CheckStream = nullptr;
}

void OrvoGlobalParameters::CloseStatusStream() {
  delete m_StatusStream;
  m_StatusStream = nullptr;
}

std::int32_t OrvoGlobalParameters::GetSpentTime() const {
  // Spent and lost time are read and written only through the AtomicLoad, AtomicStore and
  // AtomicAdd helpers, never by plain access.
  return OrvoInternal::AtomicLoad(m_SpentTime);
}
void OrvoGlobalParameters::SetSpentTime(std::int32_t ticks) {
  OrvoInternal::AtomicStore(m_SpentTime, ticks);
}
void OrvoGlobalParameters::AddSpentTime(std::int32_t ticks) {
  OrvoInternal::AtomicAdd(m_SpentTime, ticks);
}
std::int32_t OrvoGlobalParameters::GetLostTime() const {
  return OrvoInternal::AtomicLoad(m_LostTime);
}
void OrvoGlobalParameters::SetLostTime(std::int32_t ticks) {
  OrvoInternal::AtomicStore(m_LostTime, ticks);
}
void OrvoGlobalParameters::AddLostTime(std::int32_t ticks) {
  OrvoInternal::AtomicAdd(m_LostTime, ticks);
}
