/*
 * Holds the auto-constraining settings: a mode flag and, for each constraint type, a used flag, a
 * weight and a propagation length, plus one extra length slot for the default.
 * GetAutoConstrainingParameters builds one shared instance on its first call and fills the mode,
 * the used flags and the lengths from environment keys. Weights start at 1.0 and change only
 * through SetWeight. Each per-type accessor first checks the type through IsValidType, which
 * reports the matching contract site; after a failed check, getters answer a fixed invalid value
 * and setters change nothing.
 */
#include "OrvoAutoConstrainingParameters.h"

#include "OrvoAssertSites.h"
#include "OrvoConfigurationInternal.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoString.h"

namespace {

// Sizes the word table and the loops; the propagation loop writes kTypeCount + 1 length entries,
// slot 0 being the default.
constexpr int kTypeCount = OrvoAutoConstrainingParameters::TypeCount;

// The words that name the types in the environment keys, in type order.
constexpr const char* kTypeWords[kTypeCount] = {
    "Distance",  "Angle",         "Parallelism", "Perpendicularity", "Coincidence",
    "Tangency",  "Antitangency",  "Radius",      "MajorRadius",      "MinorRadius",
    "ApexAngle", "Concentricity", "Coaxiality",  "MidPoint",         "Symmetry",
};

// The mode turns on only when this key holds exactly the text TRUE.
constexpr const char* kModeKey = "ORVAutoConstraining";
// Keys are built by joining: the second type gives OrvoACPAngle for its used flag and
// OrvoACPAnglePropag for its length, while the default length has its own key.
constexpr const char* kKeyPrefix = "OrvoACP";
constexpr const char* kPropagSuffix = "Propag";
constexpr const char* kDefaultPropagKey = "OrvoACPDefaultPropag";

// Every weight starts here, and no environment key sets a weight.
constexpr double kDefaultWeight = 1.0;

// Answers of the getters for a type outside 1 to 15.
constexpr unsigned char kInvalidConstraint = 0;
// These come after the contract report, so a caller that carries on gets a fixed value instead of
// an entry read outside the tables.
constexpr double kInvalidWeight = -1.0;
constexpr short kInvalidPropagLength = -1;

using OrvoInternal::ContractSite;

// True for a type from 1 to 15; otherwise reports the broken precondition and answers false.
bool IsValidType(OrvoACType type, ContractSite site) {
  // The range runs from the first to the last enumerator, so used and weight are indexed by type -
  // 1, and length by type itself.
  if (type >= OrvoACDistance && type <= OrvoACSymmetry) return true;
  OrvoInternal::ReportContractSite(site);
  return false;
}

bool IsTrue(const OrvoString& key) {
  // Only an exact, case-sensitive match counts, so "true" or "1" both give false.
  return OrvoGetEnv(key) == OrvoInternal::kTrueText;
}

}  // namespace

// --- Nested value types ----------------------------------------------------------------------
OrvoAutoConstrainingParameters::UsedConstraintTypes::UsedConstraintTypes() {
  for (unsigned char& flag : used) flag = 0;
}

void OrvoAutoConstrainingParameters::UsedConstraintTypes::InitializeWithEnv() {
  // Every flag is overwritten, so a key that is not TRUE clears a flag that was set earlier.
  for (int i = 0; i < kTypeCount; ++i) used[i] = IsTrue(OrvoString(kKeyPrefix) + kTypeWords[i]);
}

OrvoAutoConstrainingParameters::ConstraintWeight::ConstraintWeight() {
  for (double& w : weight) w = kDefaultWeight;
}

OrvoAutoConstrainingParameters::ACPropagationLength::ACPropagationLength(short value) {
  for (short& entry : length) entry = value;
}

void OrvoAutoConstrainingParameters::ACPropagationLength::InitializeWithEnv() {
  // Entry 0 is the default length, entry i the length of type i.
  for (int i = 0; i <= kTypeCount; ++i) {
    OrvoString key = i == 0 ? OrvoString(kDefaultPropagKey)
                            : OrvoString(kKeyPrefix) + kTypeWords[i - 1] + kPropagSuffix;
    // An absent or empty key leaves the entry at the value it was built with, unlike the used
    // flags, which are always overwritten.
    if (OrvoGetEnv(key).isEmpty()) continue;
    // The integer read from the key is narrowed to short before it is stored.
    length[i] = static_cast<short>(OrvoGetEnvI(key));
  }
}

// --- Lifecycle ---------------------------------------------------------------------------------
OrvoAutoConstrainingParameters::OrvoAutoConstrainingParameters() : m_Activated(0) {}

OrvoAutoConstrainingParameters::OrvoAutoConstrainingParameters(
    const OrvoAutoConstrainingParameters& other) = default;

OrvoAutoConstrainingParameters& OrvoAutoConstrainingParameters::operator=(
    const OrvoAutoConstrainingParameters& other) = default;

OrvoAutoConstrainingParameters::~OrvoAutoConstrainingParameters() = default;

void OrvoAutoConstrainingParameters::InitializeWithEnv() {
  m_Activated = IsTrue(kModeKey);
  m_UsedConstraintTypes.InitializeWithEnv();
  m_ACPropagationLength.InitializeWithEnv();
}

OrvoAutoConstrainingParameters& GetAutoConstrainingParameters() {
  // Created on first use and never destroyed, like the global parameters.
  static OrvoAutoConstrainingParameters* singleton = nullptr;
  // The environment is read only on this first call; later changes to it are not seen, and the
  // setters change this shared instance.
  if (!singleton) {
    // Never deleted, so the reference stays valid for the rest of the process.
    singleton = new OrvoAutoConstrainingParameters;
    singleton->InitializeWithEnv();
  }
  return *singleton;
}

// --- Mode --------------------------------------------------------------------------------------
unsigned char OrvoAutoConstrainingParameters::IsActivated() const {
  return m_Activated;
}

void OrvoAutoConstrainingParameters::SetUseAutoContrainingMode(unsigned char activated) {
  m_Activated = activated;
}

// --- Per type ----------------------------------------------------------------------------------
unsigned char OrvoAutoConstrainingParameters::GetConstraint(OrvoACType type) const {
  if (!IsValidType(type, ContractSite::AutoConstrainingGetConstraint)) return kInvalidConstraint;
  // type - 1 because this table has no default slot: OrvoACDistance reads used[0].
  return m_UsedConstraintTypes.used[type - 1];
}

void OrvoAutoConstrainingParameters::SetConstraint(OrvoACType type, unsigned char used) {
  if (!IsValidType(type, ContractSite::AutoConstrainingSetConstraint)) return;
  m_UsedConstraintTypes.used[type - 1] = used;
}

double OrvoAutoConstrainingParameters::GetWeight(OrvoACType type) const {
  if (!IsValidType(type, ContractSite::AutoConstrainingGetWeight)) return kInvalidWeight;
  return m_ConstraintWeight.weight[type - 1];
}

void OrvoAutoConstrainingParameters::SetWeight(OrvoACType type, double weight) {
  if (!IsValidType(type, ContractSite::AutoConstrainingSetWeight)) return;
  m_ConstraintWeight.weight[type - 1] = weight;
}

short OrvoAutoConstrainingParameters::GetPropagLength(OrvoACType type) const {
  if (!IsValidType(type, ContractSite::AutoConstrainingGetPropagLength))
    return kInvalidPropagLength;
  // Indexed by type itself because slot 0 holds the default: OrvoACDistance reads length[1].
  return m_ACPropagationLength.length[type];
}

void OrvoAutoConstrainingParameters::SetPropagLength(OrvoACType type, short length) {
  if (!IsValidType(type, ContractSite::AutoConstrainingSetPropagLength)) return;
  m_ACPropagationLength.length[type] = length;
}

short OrvoAutoConstrainingParameters::GetDefaultPropagLength() const {
  // Slot 0 is read and written without any type check.
  return m_ACPropagationLength.length[0];
}

void OrvoAutoConstrainingParameters::SetDefaultPropagLength(short length) {
  m_ACPropagationLength.length[0] = length;
}
