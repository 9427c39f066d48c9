// The solve of `orvo demo` (demo_solve.cpp): a chain of rigid bodies joined by ball joints whose
// anchors are slightly apart, and the operators that solve it under the run protocol. The
// top-level operator builds the linearised constraint Jacobian (one twist of six unknowns per
// body; the first body fixed; a few redundant rows mixed in, so the Jacobian is rank deficient)
// and runs three nested operators: the rank by SVD, the Gauss-Jordan solution with its kernel
// and minimum-norm correction, and the rigid-motion update of the bodies by their twists.
// Everything random comes from one fixed seed, so every run writes the same record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Orvo3Vector.h"
#include "OrvoMatrix.h"
#include "OrvoOperator.h"
#include "OrvoStream.h"
#include "OrvoTransformation.h"

namespace OrvoTool::Demo {

constexpr int kBodies = 10;        // a chain; body 0 is fixed to the ground
constexpr int kTwist = 6;          // unknowns per body: omega (3), then v (3)
constexpr int kRedundantRows = 4;  // combinations of other rows: they make the rank deficient
constexpr std::uint64_t kSeed = 20240607;
constexpr double kGapSize = 1e-3;  // distance between the two anchors of a joint
// Residuals of J x = b and J K^T = 0 above this mean the solve went wrong: the entries of J are
// O(1), so a sound solve leaves rounding noise only.
constexpr double kSolvedBound = 1e-9;

// A fixed-seed generator, the same on every platform (unlike the std distributions).
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_state(seed) {}
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  Orvo3Vector Direction();

 private:
  std::uint64_t Next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t m_state;
};

struct Joint {
  int a, b;                      // bodies
  Orvo3Vector anchorA, anchorB;  // in the frames of a and b
};

struct Scene {
  std::vector<OrvoTransformation> poses;  // body frame -> world
  std::vector<Joint> joints;
};

Scene MakeScene(Random& random);

// A number with three significant digits, as the demo prints it.
std::string Short(double x);

// The record of an operator kind; each lives as long as the process (the list of kinds only
// points to it).
OperatorInfo& Kind(const char* name);

// The common frame of the demo's operators: names, level and sectioned records.
class DemoOperator : public OrvoOperator {
 public:
  explicit DemoOperator(const char* name);
  OrvoString GetNameOfStream() const override { return m_name; }
  OrvoString GetName() const override { return m_name; }
  int GetVersionOfStream() const override;
  OperatorInfo* GetOperatorInfo() const override { return &Kind(m_name); }
  void ClearData() override {}
  void WriteInput(OrvoStream& record) const override;
  void WriteOutput(OrvoStream& record) const override;

 protected:
  virtual void AddInput(OrvoStream& record) const = 0;
  virtual void AddOutput(OrvoStream& record) const = 0;

 private:
  const char* m_name;
};

// Rank of the Jacobian by its singular values.
class RankOperator : public DemoOperator {
 public:
  RankOperator() : DemoOperator("RankBySVD") {}
  const OrvoMatrix* jacobian = nullptr;
  int rank = 0;
  double largest = 0.0, smallestKept = 0.0, largestDropped = 0.0;
  int RunOperator() override;

 protected:
  void AddInput(OrvoStream& record) const override;
  void AddOutput(OrvoStream& record) const override;
};

// Minimum-norm solution and kernel by the sparse Gauss-Jordan solver.
class GaussJordanOperator : public DemoOperator {
 public:
  GaussJordanOperator() : DemoOperator("GaussJordan") {}
  const OrvoMatrix* jacobian = nullptr;
  const std::vector<double>* rhs = nullptr;
  std::vector<double> x;
  OrvoMatrix kernel;
  int RunOperator() override;

 protected:
  void AddInput(OrvoStream& record) const override;
  void AddOutput(OrvoStream& record) const override;
};

// Moves every body by its twist: T <- exp(twist) o T.
class RigidMotionOperator : public DemoOperator {
 public:
  RigidMotionOperator() : DemoOperator("RigidMotion") {}
  Scene* scene = nullptr;
  const std::vector<double>* twists = nullptr;
  int RunOperator() override;

 protected:
  void AddInput(OrvoStream& record) const override;
  void AddOutput(OrvoStream& record) const override;
};

// The top-level solve: builds the Jacobian of the scene and runs the three steps.
class SolveOperator : public DemoOperator {
 public:
  SolveOperator() : DemoOperator("DemoSolve") {}
  Scene start;  // the input: the bodies where they stand
  Scene scene;  // where they end up
  OrvoMatrix jacobian;
  std::vector<double> rhs;
  RankOperator rankStep;
  GaussJordanOperator solveStep;
  RigidMotionOperator motionStep;
  int codes[3] = {0, 0, 0};
  double residual = 0.0, kernelResidual = 0.0, kernelComponent = 0.0, svdDifference = 0.0;
  double gapBefore = 0.0, gapAfter = 0.0;
  int RunOperator() override;

 protected:
  void AddInput(OrvoStream& record) const override;
  void AddOutput(OrvoStream& record) const override;

 private:
  std::string TwistsBody() const;
  void BuildJacobian();
  void Validate();
};

}  // namespace OrvoTool::Demo
