// The constants shared by the solver's modules: accuracies and tolerances, sentinel values,
// integer limits and the tokens of the record files.
//
// Every constant is one object in the shared library, so all modules compare against the
// same value. All are read-only except OrvoValidativeAccuracy, which callers may change at
// run time (process-wide, unguarded: change it before other threads read it).
// OrvoSqrtGoalAccuracy is computed when the library is loaded: read it only after static
// initialisation, not from another library's static initialiser.
// The 'long' limits are 32 bits wide on every platform, like the library's times.
#pragma once

#include <cstdint>

#include "OrvoExport.h"

// --- Accuracies and tolerances -----------------------------------------------------------
ORVO_EXPORT extern const double OrvoEpsilon;                  // 1e-15
ORVO_EXPORT extern const double OrvoGoalAccuracy;             // 1e-12
ORVO_EXPORT extern const double OrvoSquareGoalAccuracy;       // OrvoGoalAccuracy squared, 1e-24
ORVO_EXPORT extern const double OrvoSqrtGoalAccuracy;         // square root of OrvoGoalAccuracy
ORVO_EXPORT extern const double OrvoMinAccuracy;              // 1e-8
ORVO_EXPORT extern double OrvoValidativeAccuracy;             // 1e-4, writable
ORVO_EXPORT extern const double OrvoRRGaussAccuracy;          // 1e-10
ORVO_EXPORT extern const double OrvoRRNormalizingFactor;      // 1e-8
ORVO_EXPORT extern const double OrvoGausPivThreshold;         // 1 + 5e-11
ORVO_EXPORT extern const double OrvoOverDefinedRatio;         // 1e-6
ORVO_EXPORT extern const double OrvoDomainInfinity;           // 1e12
ORVO_EXPORT extern const double OrvoDefaultTolerance;         // 1e-9
ORVO_EXPORT extern const double OrvoDefaultLinearTolerance;   // 1e-6
ORVO_EXPORT extern const double OrvoDefaultAngularTolerance;  // 1e-9
ORVO_EXPORT extern const double OrvoDefaultGoalDiscrepancy;   // 1.0

// --- Sentinel values ---------------------------------------------------------------------
ORVO_EXPORT extern const double OrvoBadStiffness;  // -1.0
ORVO_EXPORT extern const double OrvoNotSoft;       // -1.0, the same value
ORVO_EXPORT extern const double OrvoMandatory;     // 1000.0
// Discrepancies that name an outcome, far above any measured one.
ORVO_EXPORT extern const double OrvoDiscrepancy_MissedValidation;        // 9999.0
ORVO_EXPORT extern const double OrvoDiscrepancy_ChiralityChanged;        // 8888.0
ORVO_EXPORT extern const double OrvoDiscrepancy_UnsupportedConstraints;  // 7777.0
ORVO_EXPORT extern const double OrvoDiscrepancy_NotMoved;                // 6666.0
ORVO_EXPORT extern const double OrvodoubleMax;  // the largest finite double

// --- Integer limits ------------------------------------------------------------------------
ORVO_EXPORT extern const signed char OrvocharMax;
ORVO_EXPORT extern const signed char OrvocharMin;
ORVO_EXPORT extern const unsigned char OrvoucharMax;
ORVO_EXPORT extern const std::int16_t OrvoshortMax;
ORVO_EXPORT extern const std::int16_t OrvoshortMin;
ORVO_EXPORT extern const std::uint16_t OrvoushortMax;
ORVO_EXPORT extern const int OrvointMax;
ORVO_EXPORT extern const int OrvointMin;
ORVO_EXPORT extern const unsigned int OrvouintMax;
ORVO_EXPORT extern const std::int32_t OrvolongMax;
ORVO_EXPORT extern const std::int32_t OrvolongMin;
ORVO_EXPORT extern const std::uint32_t OrvoulongMax;
ORVO_EXPORT extern const std::int32_t Orvoint32Max;
ORVO_EXPORT extern const std::int32_t Orvoint32Min;
ORVO_EXPORT extern const std::uint32_t Orvouint32Max;
ORVO_EXPORT extern const long long Orvoint64Max;
ORVO_EXPORT extern const long long Orvoint64Min;
ORVO_EXPORT extern const unsigned long long Orvouint64Max;

// --- Record-file tokens --------------------------------------------------------------------
ORVO_EXPORT extern const char* const chReplayExt;           // ".ORVReplay"
ORVO_EXPORT extern const char* const chScriptExt;           // ".ORVScript"
ORVO_EXPORT extern const char* const chOutputSeparator;     // "=======Output======="
ORVO_EXPORT extern const char* const chReferenceSeparator;  // "=====Reference======"
ORVO_EXPORT extern const char* const chLineComment;         // "#"
ORVO_EXPORT extern const char* const chRigidSetPrefix;      // "rs"
ORVO_EXPORT extern const char* const chSketchPrefix;        // "sk"
ORVO_EXPORT extern const char* const chAxisPrefix;          // "ax"
ORVO_EXPORT extern const char* const chOpeningBrace;        // "["
ORVO_EXPORT extern const char* const chClosingBrace;        // "]"
