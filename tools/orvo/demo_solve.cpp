// The solve of `orvo demo`: the scene, its record sections and the operators (demo_solve.h).
#include "demo_solve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Orvo3x3Matrix.h"
#include "OrvoConstants.h"
#include "OrvoGlobalParameters.h"
#include "OrvoString.h"

namespace OrvoTool::Demo {
namespace {

// Body k's center sits at x = 2k, so the middle between bodies k and k + 1 is at x = 2k + 1, which
// is where MakeScene puts that joint's anchors.
constexpr double kSpacing = 2.0;             // distance between neighbouring bodies along x
constexpr double kPivotTolerance = 1e-10;    // Gauss-Jordan; the Jacobian's entries are O(1)
// Both ZeroingSVD in RankOperator and SolveSVD in Validate take this value, so the SVD rank and
// the SVD comparison solution drop the same singular values.
constexpr double kSingularThreshold = -1.0;  // the library's relative 2e-8
// Every DemoOperator reports this one stream version, whatever its kind.
constexpr int kStreamVersion = 1;

// Maps a point given in the body's frame to world coordinates: rotate by the pose's matrix, then
// add its translation.
Orvo3Vector World(const OrvoTransformation& pose, const Orvo3Vector& local) {
  return pose.GetMatrix() * local + pose.GetVector();
}

// The anchor of body a minus the anchor of body b, in world coordinates.
Orvo3Vector Gap(const Scene& scene, const Joint& j) {
  // Zero exactly when the joint is closed; LargestGap reports the largest norm of this over all
  // joints.
  return World(scene.poses[j.a], j.anchorA) - World(scene.poses[j.b], j.anchorB);
}

// Gives 0.0 for a scene without joints.
double LargestGap(const Scene& scene) {
  double largest = 0.0;
  for (const Joint& j : scene.joints) largest = std::max(largest, Gap(scene, j).Norm());
  return largest;
}

// --- Text of record sections (exact round-trip numbers) ------------------------------------------
std::string Exact(double x) {
  return OrvoString(x, 17).str();
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// Space-separated numbers with no trailing space; a count of 0 gives an empty line.
std::string NumbersLine(const double* values, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line += (i ? " " : "") + Exact(values[i]);
  return line;
}

// Reads each row through GetRow(i) as GetNbOfCol() consecutive values.
std::string MatrixBody(const OrvoMatrix& m) {
  std::vector<std::string> lines;
  for (int i = 0; i < m.GetNbOfRow(); ++i)
    lines.push_back(NumbersLine(m.GetRow(i), m.GetNbOfCol()));
  return JoinLines(lines);
}

// Twelve numbers per pose: the nine rotation entries row by row, then the three of the
// translation.
std::string PosesBody(const Scene& scene) {
  std::vector<std::string> lines;
  for (const OrvoTransformation& pose : scene.poses) {
    double values[12];
    double r[3][3];
    // GetCoef fills the rotation into r and the translation into values[9..11].
    pose.GetCoef(r, values + 9);
    // Row-major copy: i = 5 gives r[1][2].
    for (int i = 0; i < 9; ++i) values[i] = r[i / 3][i % 3];
    lines.push_back(NumbersLine(values, 12));
  }
  return JoinLines(lines);
}

// One line per joint: the two body indices, then anchorA's x y z and anchorB's x y z.
std::string JointsBody(const Scene& scene) {
  std::vector<std::string> lines;
  for (const Joint& j : scene.joints) {
    const double values[6] = {j.anchorA.GetX(), j.anchorA.GetY(), j.anchorA.GetZ(),
                              j.anchorB.GetX(), j.anchorB.GetY(), j.anchorB.GetZ()};
    lines.push_back(std::to_string(j.a) + " " + std::to_string(j.b) + " " + NumbersLine(values, 6));
  }
  return JoinLines(lines);
}

void AddSection(OrvoStream& record, const char* name, const std::string& options,
                const std::string& body, OrvoStorage::ReplayPart part) {
  // Only collects the section in the stream's storage; the WriteSections call in WriteInput or
  // WriteOutput puts the collected sections of that part into the record.
  record.GetStorage().AddSection(name, options.c_str(), body.c_str(), part, 0);
}

// A matrix as a section: "rows columns" as its options, one line of numbers per row.
void AddMatrixSection(OrvoStream& record, const char* name, const OrvoMatrix& m,
                      OrvoStorage::ReplayPart part) {
  // For example, a 3 x 4 matrix gets the options "3 4" and a body of three lines of four numbers.
  AddSection(record, name, std::to_string(m.GetNbOfRow()) + " " + std::to_string(m.GetNbOfCol()),
             MatrixBody(m), part);
}

}  // namespace

Orvo3Vector Random::Direction() {
  // Rejects draws shorter than 0.1 so Normalize never divides by a near-zero length; the result is
  // drawn from a cube, so its directions are not evenly spread over the sphere.
  Orvo3Vector v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
  while (v.Norm() < 0.1) v = Orvo3Vector(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
  v.Normalize();
  return v;
}

Scene MakeScene(Random& random) {
  Scene scene;
  for (int k = 0; k < kBodies; ++k) {
    Orvo3x3Matrix rotation;
    // A random axis and an angle in [-3, 3] give each body its own orientation.
    rotation.SetRotation(random.Direction(), random.Uniform(-3.0, 3.0));
    const Orvo3Vector center(kSpacing * k, random.Uniform(-0.2, 0.2), random.Uniform(-0.2, 0.2));
    scene.poses.emplace_back(rotation, center);
  }
  for (int k = 0; k + 1 < kBodies; ++k) {
    // The joint's two anchors sit near the middle between the bodies, kGapSize apart.
    const Orvo3Vector middle(kSpacing * k + kSpacing / 2, random.Uniform(-0.3, 0.3),
                             random.Uniform(-0.3, 0.3));
    // The two anchors are kGapSize apart in world coordinates, so each joint starts with a gap of
    // exactly kGapSize.
    const Orvo3Vector other = middle + kGapSize * random.Direction();
    OrvoTransformation inverseA, inverseB;
    // The inverse poses express the world anchors in each body's own frame, so World(pose, local)
    // gives back middle and other.
    scene.poses[k].Inverse(inverseA);
    scene.poses[k + 1].Inverse(inverseB);
    // AddToOrigin turns the vector into a point, so the inverse transformation applies its
    // translation as well as its rotation.
    const Orvo3Point localA = inverseA * middle.AddToOrigin();
    const Orvo3Point localB = inverseB * other.AddToOrigin();
    scene.joints.push_back({k, k + 1, Orvo3Vector(localA.GetX(), localA.GetY(), localA.GetZ()),
                            Orvo3Vector(localB.GetX(), localB.GetY(), localB.GetZ())});
  }
  return scene;
}

std::string Short(double x) {
  return OrvoString(x, 3).str();
}

// One OperatorInfo per name, made on the first call and kept for the life of the process; later
// calls with the same name return the same object.
OperatorInfo& Kind(const char* name) {
  static std::map<std::string, OperatorInfo*> kinds;
  OperatorInfo*& info = kinds[name];
  if (!info) info = new OperatorInfo(name, name, nullptr);
  return *info;
}

// --- The operators -------------------------------------------------------------------------------

DemoOperator::DemoOperator(const char* name) : m_name(name) {
  // Calls GetGlobalParameters, so constructing any demo operator builds the global parameters if
  // they are not built yet.
  SetORVLevel(GetGlobalParameters().GetORVFullOpenConfigurationLevel());
}

int DemoOperator::GetVersionOfStream() const {
  return kStreamVersion;
}

// The base class's input goes first, then this operator's sections; they must all be added before
// WriteSections writes the input part.
void DemoOperator::WriteInput(OrvoStream& record) const {
  OrvoOperator::WriteInput(record);
  AddInput(record);
  record.WriteSections(OrvoStorage::ReplayInput);
}

void DemoOperator::WriteOutput(OrvoStream& record) const {
  OrvoOperator::WriteOutput(record);
  AddOutput(record);
  record.WriteSections(OrvoStorage::ReplayOutput);
}

// Returns 1 if the factorisation fails, leaving rank and the singular-value figures as they were.
// A kept value is one ZeroingSVD leaves nonzero. If it zeroes only the third of {5, 1, 1e-12},
// then rank = 2, largest = 5, smallestKept = 1 and largestDropped = 1e-12. With nothing kept,
// smallestKept stays OrvodoubleMax.
int RankOperator::RunOperator() {
  const int n = jacobian->GetNbOfCol();
  std::vector<double> w(static_cast<std::size_t>(n));
  OrvoMatrix u, v;
  if (!jacobian->FactorisationSVD(u, w.data(), v)) return 1;
  const std::vector<double> all = w;
  // Works on a temporary copy, so the Jacobian is left untouched; only w is changed. The unchanged
  // values in all give the magnitudes.
  OrvoMatrix(*jacobian).ZeroingSVD(w.data(), kSingularThreshold);
  rank = 0;
  largest = 0.0;
  smallestKept = OrvodoubleMax;
  largestDropped = 0.0;
  for (int j = 0; j < n; ++j) {
    largest = std::max(largest, all[j]);
    if (w[j] != 0.0) {
      ++rank;
      smallestKept = std::min(smallestKept, all[j]);
    } else {
      largestDropped = std::max(largestDropped, all[j]);
    }
  }
  return 0;
}

void RankOperator::AddInput(OrvoStream& record) const {
  AddMatrixSection(record, "Jacobian", *jacobian, OrvoStorage::ReplayInput);
}

void RankOperator::AddOutput(OrvoStream& record) const {
  // The threshold in the record is the literal 2e-8, not read from kSingularThreshold.
  AddSection(record, "Rank", std::to_string(rank), "threshold " + Exact(2e-8),
             OrvoStorage::ReplayOutput);
}

// Solves on a copy, since the solve works on the matrix it is given. x starts as n zeros. The code
// is 0 whatever the solver finds; RunDemo judges success from Validate's residuals.
int GaussJordanOperator::RunOperator() {
  OrvoMatrix work(*jacobian);
  x.assign(static_cast<std::size_t>(jacobian->GetNbOfCol()), 0.0);
  work.SolveGaussJordan(0, rhs->data(), x.data(), 1, &kernel, nullptr, kPivotTolerance);
  return 0;
}

void GaussJordanOperator::AddInput(OrvoStream& record) const {
  AddMatrixSection(record, "Jacobian", *jacobian, OrvoStorage::ReplayInput);
  AddSection(record, "RightHandSide", std::to_string(rhs->size()),
             NumbersLine(rhs->data(), static_cast<int>(rhs->size())), OrvoStorage::ReplayInput);
}

void GaussJordanOperator::AddOutput(OrvoStream& record) const {
  AddSection(record, "Solution", std::to_string(x.size()),
             NumbersLine(x.data(), static_cast<int>(x.size())), OrvoStorage::ReplayOutput);
  // A system with an empty kernel records no Kernel section.
  if (kernel.GetNbOfRow() > 0)
    AddMatrixSection(record, "Kernel", kernel, OrvoStorage::ReplayOutput);
}

int RigidMotionOperator::RunOperator() {
  for (int k = 0; k < kBodies; ++k) {
    // Each body owns kTwist consecutive unknowns, omega first and then v. twists must hold kTwist
    // * kBodies values, as GaussJordanOperator's x does.
    const double* t = twists->data() + kTwist * k;
    // The unknowns move the body about its own center c: dp = v + omega x (p - c). About the
    // origin that twist is (omega, v - omega x c).
    const Orvo3Vector omega(t[0], t[1], t[2]);
    const Orvo3Vector v(t[3], t[4], t[5]);
    // Here ^ is the cross product. For omega = (0,0,1), c = (2,0,0) and v = 0, omega x c =
    // (0,2,0), so moved = (0,-2,0).
    const Orvo3Vector moved = v - (omega ^ scene->poses[k].GetVector());
    const double spatial[kTwist] = {t[0], t[1], t[2], moved.GetX(), moved.GetY(), moved.GetZ()};
    OrvoTransformation step;
    // The exponential of the spatial twist is the rigid step, which is applied to the body's pose
    // in place.
    step.SetExponentialParameters(spatial);
    scene->poses[k].Multiply(step, 1);
  }
  return 0;
}

void RigidMotionOperator::AddInput(OrvoStream& record) const {
  AddSection(record, "Poses", std::to_string(kBodies), PosesBody(*scene), OrvoStorage::ReplayInput);
}

void RigidMotionOperator::AddOutput(OrvoStream& record) const {
  AddSection(record, "Poses", std::to_string(kBodies), PosesBody(*scene),
             OrvoStorage::ReplayOutput);
}

int SolveOperator::RunOperator() {
  // Each run starts again from start, so repeated runs see the same scene.
  scene = start;
  BuildJacobian();
  gapBefore = LargestGap(scene);

  rankStep.jacobian = &jacobian;
  codes[0] = rankStep.Run();

  solveStep.jacobian = &jacobian;
  solveStep.rhs = &rhs;
  codes[1] = solveStep.Run();
  // The checks run before the motion, on the Jacobian and right-hand side that were solved.
  Validate();

  motionStep.scene = &scene;
  motionStep.twists = &solveStep.x;
  codes[2] = motionStep.Run();
  gapAfter = LargestGap(scene);
  // Any nonzero code from a nested run becomes DemoSolve's code.
  return std::max({codes[0], codes[1], codes[2]});
}

void SolveOperator::AddInput(OrvoStream& record) const {
  AddSection(record, "Scene",
             std::to_string(kBodies) + " bodies " + std::to_string(kBodies - 1) + " joints",
             "seed " + std::to_string(kSeed) + "\nredundant " + std::to_string(kRedundantRows) +
                 "\ntolerance " + Exact(kPivotTolerance),
             OrvoStorage::ReplayInput);
  AddSection(record, "Poses", std::to_string(kBodies), PosesBody(start), OrvoStorage::ReplayInput);
  AddSection(record, "Joints", std::to_string(start.joints.size()), JointsBody(start),
             OrvoStorage::ReplayInput);
}

void SolveOperator::AddOutput(OrvoStream& record) const {
  AddMatrixSection(record, "Jacobian", jacobian, OrvoStorage::ReplayOutput);
  // The options carry the SVD rank and the body the Gauss-Jordan rank, n minus the kernel rows: 30
  // unknowns with a kernel of 5 rows give 25.
  AddSection(
      record, "Rank", std::to_string(rankStep.rank),
      "gauss-jordan " + std::to_string(jacobian.GetNbOfCol() - solveStep.kernel.GetNbOfRow()),
      OrvoStorage::ReplayOutput);
  AddSection(record, "Twists", std::to_string(kBodies), TwistsBody(), OrvoStorage::ReplayOutput);
  AddSection(record, "Poses", std::to_string(kBodies), PosesBody(scene), OrvoStorage::ReplayOutput);
  AddSection(record, "Residuals", "",
             "linear " + Exact(residual) + "\ngap-before " + Exact(gapBefore) + "\ngap-after " +
                 Exact(gapAfter),
             OrvoStorage::ReplayOutput);
}

std::string SolveOperator::TwistsBody() const {
  std::vector<std::string> lines;
  // Empty when the solve left no solution.
  for (int k = 0; k < kBodies && !solveStep.x.empty(); ++k)
    lines.push_back(NumbersLine(solveStep.x.data() + kTwist * k, kTwist));
  return JoinLines(lines);
}

// Rows: the first body fixed (6), three per joint (the anchors move together and close the
// gap), then redundant combinations of earlier rows.
void SolveOperator::BuildJacobian() {
  // A seed of its own keeps the redundant rows deterministic and apart from the draws MakeScene
  // made.
  Random random(kSeed + 1);
  const int n = kTwist * kBodies;
  jacobian = OrvoMatrix(0, n, nullptr);
  rhs.clear();
  std::vector<double> row(static_cast<std::size_t>(n));
  auto append = [&](double b) {
    jacobian.AppendRow(row.data());
    rhs.push_back(b);
  };
  // The first kTwist rows pin each unknown of body 0 to zero.
  for (int i = 0; i < kTwist; ++i) {
    std::fill(row.begin(), row.end(), 0.0);
    row[i] = 1.0;
    append(0.0);
  }
  // dp = v + omega x r = v - [r]x omega, with r the anchor relative to the body's center.
  for (const Joint& j : scene.joints) {
    const Orvo3Vector ra = World(scene.poses[j.a], j.anchorA) - scene.poses[j.a].GetVector();
    const Orvo3Vector rb = World(scene.poses[j.b], j.anchorB) - scene.poses[j.b].GetVector();
    const Orvo3Vector gap = Gap(scene, j);
    for (int axis = 0; axis < 3; ++axis) {
      std::fill(row.begin(), row.end(), 0.0);
      const Orvo3Vector e(axis);
      // d(p_a - p_b) . e = omega_a . (r_a x e) + v_a . e - omega_b . (r_b x e) - v_b . e
      const Orvo3Vector ca = ra ^ e, cb = rb ^ e;
      for (int c = 0; c < 3; ++c) {
        row[kTwist * j.a + c] = ca.GetCoord(c);
        row[kTwist * j.b + c] = -cb.GetCoord(c);
      }
      row[kTwist * j.a + 3 + axis] = 1.0;
      row[kTwist * j.b + 3 + axis] = -1.0;
      // The right-hand side is minus the gap, so a step that satisfies the linear rows closes the
      // gap to first order.
      append(-gap.GetCoord(axis));
    }
  }
  // 6 + 3 * (kBodies - 1) rows so far; only these are combined.
  const int independent = jacobian.GetNbOfRow();
  for (int r = 0; r < kRedundantRows; ++r) {
    // i may equal k, which gives (fi + fk) times row i. The right-hand side is combined with the
    // same factors, so the system stays consistent.
    const int i = random.Below(independent), k = random.Below(independent);
    const double fi = random.Uniform(-1.0, 1.0), fk = random.Uniform(-1.0, 1.0);
    for (int c = 0; c < n; ++c) row[c] = fi * jacobian(i, c) + fk * jacobian(k, c);
    append(fi * rhs[i] + fk * rhs[k]);
  }
}

// Checks of the solution: J x = b, J K^T = 0, K x = 0 (x has no kernel part), and agreement
// with the minimum-norm solution by SVD.
void SolveOperator::Validate() {
  const std::vector<double>& x = solveStep.x;
  const OrvoMatrix& k = solveStep.kernel;
  const int m = jacobian.GetNbOfRow(), n = jacobian.GetNbOfCol();
  OrvoVector jx = jacobian * x.data();
  jx -= rhs.data();
  // The largest absolute entry of J x - b.
  residual = jx.GetNormInf(-1);
  kernelResidual = 0.0;
  kernelComponent = 0.0;
  // With no kernel rows, both figures stay 0.
  for (int r = 0; r < k.GetNbOfRow(); ++r) {
    const OrvoVector jk = jacobian * k.GetRow(r);
    kernelResidual = std::max(kernelResidual, jk.GetNormInf(-1));
    kernelComponent =
        std::max(kernelComponent, std::fabs(OrvoVector::ScalarProduct(n, k.GetRow(r), x.data())));
  }
  // SolveSVD works on this copy, leaving the Jacobian as it is.
  OrvoMatrix copy(jacobian);
  std::vector<double> xs(static_cast<std::size_t>(n), 0.0);
  // Stays -1 when the Jacobian has no rows or the SVD solve fails; otherwise it becomes the
  // largest difference between the two solutions in any unknown.
  svdDifference = -1.0;
  if (m > 0 && copy.SolveSVD(rhs.data(), xs.data(), kSingularThreshold)) {
    svdDifference = 0.0;
    for (int c = 0; c < n; ++c) svdDifference = std::max(svdDifference, std::fabs(xs[c] - x[c]));
  }
}

}  // namespace OrvoTool::Demo
