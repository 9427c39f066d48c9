#include "OrvoAssert.h"

// The reporter sits in the foundation but writes to the trace stream of the global
// parameters: that dependency stays here, in the source, and never reaches a header.
#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"
#include "Platform/OrvoPlatform.h"

namespace {

// The report line: "Assertion failed: <condition>, file <file>, line <line>".
constexpr const char* kAssertionFailed = "Assertion failed: ";
constexpr const char* kFileLabel = ", file ";
constexpr const char* kLineLabel = ", line ";

// What the runtime's own report of mode ASSERT names: this reporter, not the caller, whose
// place the trace line has already given. CONTRACT: fixed texts and line, like the table of
// OrvoAssertSites.cpp; the line is not this file's and must not be "corrected".
constexpr const char* kRuntimeExpression = "0";
constexpr const char* kReporterSource = "OrvoUtilities/OrvoUtilities.m/src/OrvoAssert";
constexpr unsigned int kReporterLine = 45;
constexpr const char* kReporterFunction = "OrvoAssertError";

void WriteReport(const char* condition, const char* file, unsigned int line) {
  *GetGlobalParameters().GetTraceStream()
      << kAssertionFailed << condition << kFileLabel << file << kLineLabel << line << orvendl;
}

}  // namespace

void OrvoAssertError(const char* condition, const char* file, unsigned int line) {
  switch (static_cast<int>(GetGlobalParameters().GetAssertMode())) {
    case OrvoAssertMode_TRACE:
      WriteReport(condition, file, line);
      return;
    case OrvoAssertMode_ASSERT:
      WriteReport(condition, file, line);
      OrvoInternal::PlatformAssertFail(kRuntimeExpression, kReporterSource, kReporterLine,
                                       kReporterFunction);
      return;
    case OrvoAssertMode_BREAK:
      OrvoInternal::PlatformBreakpoint();
      return;
    default:  // "NONE" and any value outside the four modes
      return;
  }
}
