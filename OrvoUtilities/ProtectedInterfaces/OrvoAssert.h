// OrvoAssertError: the library's precondition reporter.
//
// Callers test a precondition themselves and, when it does not hold, call OrvoAssertError
// with the condition's source text, the source file and the line, then carry on with a
// neutral result. What the report does is chosen at run time by the assertion mode of the
// global parameters (environment key OrvoAssertMode):
//   "NONE"   nothing; the call returns at once;
//   "TRACE"  "Assertion failed: <condition>, file <file>, line <line>" on the trace stream;
//   "ASSERT" the same line, then the C runtime's failed-assertion routine (which aborts);
//   "BREAK"  a debugger breakpoint trap, no text.
// Unlike assert(), the check is never compiled out and, in the modes NONE and TRACE, the
// program goes on. The first report may create the global parameters (reading the
// environment); make sure they exist before several threads can fail preconditions.
#pragma once

#include "OrvoExport.h"

ORVO_EXPORT void OrvoAssertError(const char* condition, const char* file, unsigned int line);
