/*
 * Defines the library-wide numbers: accuracies and tolerances, sentinel values, fixed-width
 * integer limits and the tokens of record files. Most are constants; the two square roots are
 * computed by static initialisers when the library loads, and OrvoValidativeAccuracy is not const,
 * so it can change at run time.
 */
#include "OrvoConstants.h"

#include <cmath>
#include <limits>

#include "OrvoConstantsInternal.h"

// --- Accuracies and tolerances -----------------------------------------------------------
const double OrvoEpsilon = 1e-15;
const double OrvoGoalAccuracy = 1e-12;
// Equal to OrvoGoalAccuracy squared: (1e-12)^2 = 1e-24.
const double OrvoSquareGoalAccuracy = 1e-24;
// Computed by a static initialiser when the library is loaded.
const double OrvoSqrtGoalAccuracy = std::sqrt(OrvoGoalAccuracy);
const double OrvoMinAccuracy = 1e-8;
// Unlike its neighbours this is writable, so code can change it while the library runs.
double OrvoValidativeAccuracy = 1e-4;
const double OrvoRRGaussAccuracy = 1e-10;
const double OrvoRRNormalizingFactor = 1e-8;
const double OrvoGausPivThreshold = 1.00000000005;
const double OrvoOverDefinedRatio = 1e-6;
const double OrvoDomainInfinity = 1e12;
const double OrvoDefaultTolerance = 1e-9;
const double OrvoDefaultLinearTolerance = 1e-6;
const double OrvoDefaultAngularTolerance = 1e-9;
const double OrvoDefaultGoalDiscrepancy = 1.0;

// --- Sentinel values ---------------------------------------------------------------------
const double OrvoBadStiffness = -1.0;
// Shares the value -1.0 with OrvoBadStiffness.
const double OrvoNotSoft = -1.0;
const double OrvoMandatory = 1000.0;
// Four distinct sentinel discrepancies, each far above the default goal discrepancy of 1.0.
const double OrvoDiscrepancy_MissedValidation = 9999.0;
const double OrvoDiscrepancy_ChiralityChanged = 8888.0;
const double OrvoDiscrepancy_UnsupportedConstraints = 7777.0;
const double OrvoDiscrepancy_NotMoved = 6666.0;
// The largest finite double.
const double OrvodoubleMax = std::numeric_limits<double>::max();

// --- Integer limits ------------------------------------------------------------------------
const signed char OrvocharMax = std::numeric_limits<signed char>::max();
const signed char OrvocharMin = std::numeric_limits<signed char>::min();
const unsigned char OrvoucharMax = std::numeric_limits<unsigned char>::max();
const std::int16_t OrvoshortMax = std::numeric_limits<std::int16_t>::max();
const std::int16_t OrvoshortMin = std::numeric_limits<std::int16_t>::min();
const std::uint16_t OrvoushortMax = std::numeric_limits<std::uint16_t>::max();
// Taken from the 32-bit limits; the static_assert below ties int to 32 bits, so these equal int's
// own limits.
const int OrvointMax = std::numeric_limits<std::int32_t>::max();
const int OrvointMin = std::numeric_limits<std::int32_t>::min();
const unsigned int OrvouintMax = std::numeric_limits<std::uint32_t>::max();
// The "long" constants hold 32-bit limits whatever width the platform gives long.
const std::int32_t OrvolongMax = std::numeric_limits<std::int32_t>::max();
const std::int32_t OrvolongMin = std::numeric_limits<std::int32_t>::min();
const std::uint32_t OrvoulongMax = std::numeric_limits<std::uint32_t>::max();
const std::int32_t Orvoint32Max = std::numeric_limits<std::int32_t>::max();
const std::int32_t Orvoint32Min = std::numeric_limits<std::int32_t>::min();
const std::uint32_t Orvouint32Max = std::numeric_limits<std::uint32_t>::max();
const long long Orvoint64Max = std::numeric_limits<std::int64_t>::max();
const long long Orvoint64Min = std::numeric_limits<std::int64_t>::min();
const unsigned long long Orvouint64Max = std::numeric_limits<std::uint64_t>::max();

// If int or long long had another width, the limits above would not match their declared types, so
// the build stops here.
static_assert(sizeof(int) == 4, "the library's int is 32 bits wide");
static_assert(sizeof(long long) == 8, "the library's 64-bit integers are long long");

// --- Record-file tokens --------------------------------------------------------------------
const char* const chReplayExt = ".ORVReplay";
// Pointer and characters are both const, so these tokens cannot be reassigned or edited.
const char* const chScriptExt = ".ORVScript";
const char* const chOutputSeparator = "=======Output=======";
const char* const chReferenceSeparator = "=====Reference======";
const char* const chLineComment = "#";
const char* const chRigidSetPrefix = "rs";
const char* const chSketchPrefix = "sk";
const char* const chAxisPrefix = "ax";
const char* const chOpeningBrace = "[";
const char* const chClosingBrace = "]";

// --- Internal ------------------------------------------------------------------------------
namespace OrvoInternal {
// sqrt(1.01) is about 1.005, computed when the library loads, like OrvoSqrtGoalAccuracy.
const double SqrtOnePointZeroOne = std::sqrt(1.01);
}  // namespace OrvoInternal
