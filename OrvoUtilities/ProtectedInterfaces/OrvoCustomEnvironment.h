// The custom environment: in-process key/value pairs that stand in for environment variables.
//
// Every option of the library is read through OrvoGetEnv, which asks the process environment
// first and falls back on the pairs registered with OrvoSetEnv. The process environment always
// wins and is never changed. Unlike setenv, nothing here touches the real environment, so the
// pairs can be listed (into traces and record files) as the settings a run used.
//
// Guarantees: keys compare byte for byte; no pair has an empty key or value, no key appears
// twice, and listings go newest first. The list is process-wide and has no lock: fill it on one
// thread before the library is used from others.
#pragma once

#include "OrvoExport.h"
#include "OrvoString.h"

class OrvoStream;

// --- Reading --------------------------------------------------------------------------------
// The value of key: the process variable when it is set (even to ""), else the registered
// pair, else an empty string.
ORVO_EXPORT OrvoString OrvoGetEnv(OrvoString const& key);
// The value read as a decimal integer (atoi rules); 0 when empty. Out-of-range numbers saturate.
ORVO_EXPORT int OrvoGetEnvI(OrvoString const& key);
// The value read as a floating-point number (atof rules); 0.0 when empty.
ORVO_EXPORT double OrvoGetEnvF(OrvoString const& key);

// --- Changing -------------------------------------------------------------------------------
// Registers or replaces a pair. Ignored when key or value is empty, or when the process
// environment has the key (the pair could never be read back).
ORVO_EXPORT void OrvoSetEnv(OrvoString const& key, OrvoString const& value);
// Removes the pair of key, if any.
ORVO_EXPORT void OrvoUnsetEnv(OrvoString const& key);
// Removes every pair.
ORVO_EXPORT void OrvoFlushEnv();

// --- Listing (both write nothing at all while no pair is registered) -------------------------
// A trace block: "Used custom environment:", then " key = value" per pair, then an empty line.
ORVO_EXPORT void OrvoPrintEnv(OrvoStream& stream);
// The "#!ENVIRONMENT" section of a record file: "key=value;" per pair.
ORVO_EXPORT void OrvoPrintEnvSection(OrvoStream& stream);
