#include "OrvoAutoConstrainingParameters.h"

#include "OrvoAssert.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoString.h"

namespace {

constexpr int kTypeCount = OrvoAutoConstrainingParameters::TypeCount;

// The words that name the types in the environment keys, in type order.
constexpr const char* kTypeWords[kTypeCount] = {
    "Distance",  "Angle",         "Parallelism", "Perpendicularity", "Coincidence",
    "Tangency",  "Antitangency",  "Radius",      "MajorRadius",      "MinorRadius",
    "ApexAngle", "Concentricity", "Coaxiality",  "MidPoint",         "Symmetry",
};

constexpr const char* kModeKey = "ORVAutoConstraining";
constexpr const char* kKeyPrefix = "OrvoACP";
constexpr const char* kPropagSuffix = "Propag";
constexpr const char* kDefaultPropagKey = "OrvoACPDefaultPropag";
constexpr const char* kTrue = "TRUE";

constexpr double kDefaultWeight = 1.0;

// Answers of the getters for a type outside 1 to 15.
constexpr unsigned char kInvalidConstraint = 0;
constexpr double kInvalidWeight = -1.0;
constexpr short kInvalidPropagLength = -1;

// How an invalid type is reported: the place of each check in this source.
constexpr const char* kInvalidTypeCondition = "0";
constexpr const char* kSource = "OrvoUtilities/OrvoUtilities.m/src/OrvoAutoConstrainingParameters";
constexpr unsigned int kSetConstraintLine = 289;
constexpr unsigned int kGetConstraintLine = 316;
constexpr unsigned int kSetWeightLine = 348;
constexpr unsigned int kGetWeightLine = 375;
constexpr unsigned int kSetPropagLengthLine = 415;
constexpr unsigned int kGetPropagLengthLine = 442;

// True for a type from 1 to 15; otherwise reports the broken precondition and answers false.
bool IsValidType(OrvoACType type, unsigned int line) {
  if (type >= OrvoACDistance && type <= OrvoACSymmetry) return true;
  OrvoAssertError(kInvalidTypeCondition, kSource, line);
  return false;
}

bool IsTrue(const OrvoString& key) {
  return OrvoGetEnv(key) == kTrue;
}

}  // namespace

// --- Nested value types ----------------------------------------------------------------------
OrvoAutoConstrainingParameters::UsedConstraintTypes::UsedConstraintTypes() {
  for (unsigned char& flag : used) flag = 0;
}

void OrvoAutoConstrainingParameters::UsedConstraintTypes::InitializeWithEnv() {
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
    if (OrvoGetEnv(key).isEmpty()) continue;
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
  if (!singleton) {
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
  if (!IsValidType(type, kGetConstraintLine)) return kInvalidConstraint;
  return m_UsedConstraintTypes.used[type - 1];
}

void OrvoAutoConstrainingParameters::SetConstraint(OrvoACType type, unsigned char used) {
  if (!IsValidType(type, kSetConstraintLine)) return;
  m_UsedConstraintTypes.used[type - 1] = used;
}

double OrvoAutoConstrainingParameters::GetWeight(OrvoACType type) const {
  if (!IsValidType(type, kGetWeightLine)) return kInvalidWeight;
  return m_ConstraintWeight.weight[type - 1];
}

void OrvoAutoConstrainingParameters::SetWeight(OrvoACType type, double weight) {
  if (!IsValidType(type, kSetWeightLine)) return;
  m_ConstraintWeight.weight[type - 1] = weight;
}

short OrvoAutoConstrainingParameters::GetPropagLength(OrvoACType type) const {
  if (!IsValidType(type, kGetPropagLengthLine)) return kInvalidPropagLength;
  return m_ACPropagationLength.length[type];
}

void OrvoAutoConstrainingParameters::SetPropagLength(OrvoACType type, short length) {
  if (!IsValidType(type, kSetPropagLengthLine)) return;
  m_ACPropagationLength.length[type] = length;
}

short OrvoAutoConstrainingParameters::GetDefaultPropagLength() const {
  return m_ACPropagationLength.length[0];
}

void OrvoAutoConstrainingParameters::SetDefaultPropagLength(short length) {
  m_ACPropagationLength.length[0] = length;
}
