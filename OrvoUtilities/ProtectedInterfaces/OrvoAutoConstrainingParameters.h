// OrvoAutoConstrainingParameters: the settings of the solver's auto-constraining mode.
//
// A process-wide singleton, next to the global parameters, reached with
// GetAutoConstrainingParameters(): whether the mode is on, which of the fifteen constraint
// types it may use, a weight per type and a propagation length per type with a default. It is
// read from the environment (through OrvoGetEnv, so in-process overrides count) when first
// requested, may be changed through the setters afterwards and is never destroyed. The library
// only stores these values; the solver's modules interpret them.
//
// A type outside 1 to 15 is a broken precondition reported through OrvoAssertError; the
// getters then answer false, -1 or -1.0 and the setters change nothing.
// No locks: create the singleton before other threads use it; afterwards read it from any
// thread while nobody changes it.
#pragma once

#include "OrvoExport.h"

// The constraint types, numbered from 1. Any int converts, so a wrong number can be passed
// and is reported rather than being undefined.
enum OrvoACType : int {
  OrvoACDistance = 1,
  OrvoACAngle = 2,
  OrvoACParallelism = 3,
  OrvoACPerpendicularity = 4,
  OrvoACCoincidence = 5,
  OrvoACTangency = 6,
  OrvoACAntitangency = 7,
  OrvoACRadius = 8,
  OrvoACMajorRadius = 9,
  OrvoACMinorRadius = 10,
  OrvoACApexAngle = 11,
  OrvoACConcentricity = 12,
  OrvoACCoaxiality = 13,
  OrvoACMidPoint = 14,
  OrvoACSymmetry = 15,
};

class ORVO_EXPORT OrvoAutoConstrainingParameters {
 public:
  static constexpr int TypeCount = 15;

  // Whether each type may be used, in type order (index = type - 1). All off by default.
  struct ORVO_EXPORT UsedConstraintTypes {
    UsedConstraintTypes();
    // Each flag := the key "OrvoACP" + type word (OrvoACPDistance, ...) is exactly "TRUE".
    void InitializeWithEnv();
    unsigned char used[TypeCount];
  };

  // A weight per type, in type order. All 1.0 by default; never read from the environment.
  struct ORVO_EXPORT ConstraintWeight {
    ConstraintWeight();
    double weight[TypeCount];
  };

  // The default propagation length, then one per type in type order (index = type).
  struct ORVO_EXPORT ACPropagationLength {
    explicit ACPropagationLength(short length = 1);
    // OrvoACPDefaultPropag, then "OrvoACP" + type word + "Propag" (OrvoACPDistancePropag,
    // ...): a key that is absent or empty leaves its entry alone, any other text is read as
    // an integer (0 when it is not one) and kept to 16 bits.
    void InitializeWithEnv();
    short length[TypeCount + 1];
  };

  // --- Lifecycle -------------------------------------------------------------------------
  // Off, no type, weights 1.0, lengths 1.
  OrvoAutoConstrainingParameters();
  OrvoAutoConstrainingParameters(const OrvoAutoConstrainingParameters& other);
  OrvoAutoConstrainingParameters& operator=(const OrvoAutoConstrainingParameters& other);
  ~OrvoAutoConstrainingParameters();

  // Reads the mode (ORVAutoConstraining exactly "TRUE"), the types and the lengths.
  void InitializeWithEnv();

  // --- Mode ------------------------------------------------------------------------------
  unsigned char IsActivated() const;
  void SetUseAutoContrainingMode(unsigned char activated);

  // --- Per type --------------------------------------------------------------------------
  unsigned char GetConstraint(OrvoACType type) const;
  void SetConstraint(OrvoACType type, unsigned char used);
  double GetWeight(OrvoACType type) const;
  void SetWeight(OrvoACType type, double weight);
  short GetPropagLength(OrvoACType type) const;
  void SetPropagLength(OrvoACType type, short length);

  short GetDefaultPropagLength() const;
  void SetDefaultPropagLength(short length);

 private:
  unsigned char m_Activated;
  UsedConstraintTypes m_UsedConstraintTypes;
  ConstraintWeight m_ConstraintWeight;
  ACPropagationLength m_ACPropagationLength;
};

// The singleton, created and read from the environment on the first call.
ORVO_EXPORT OrvoAutoConstrainingParameters& GetAutoConstrainingParameters();
