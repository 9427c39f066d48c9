// orvo demo: a small but real solve under the run protocol, recorded and timed.
//
// A chain of rigid bodies hangs together by ball joints whose anchor points are slightly apart.
// The top-level operator builds the linearised constraint Jacobian (one twist of six unknowns
// per body; the first body fixed; a few redundant rows mixed in, so the Jacobian is rank
// deficient) and runs three nested operators: the rank by SVD, the Gauss-Jordan solution with
// its kernel and minimum-norm correction, and the rigid-motion update of the bodies by their
// twists. Recording and time measurement are switched on through the custom environment.
// Everything random comes from one fixed seed, so every run writes the same record.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Orvo3Vector.h"
#include "Orvo3x3Matrix.h"
#include "OrvoConstants.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoOperator.h"
#include "OrvoSystem.h"
#include "OrvoTool.h"
#include "OrvoTransformation.h"

namespace OrvoTool {
namespace {

namespace fs = std::filesystem;

constexpr char kCommand[] = "demo";
constexpr OptionSpec kOptions[] = {{"--help", false}};
constexpr char kHelp[] =
    "usage: orvo demo [DIR]\n"
    "\n"
    "Runs a small solve of OrvoUtilities under its operator run protocol, with recording and time\n"
    "measurement switched on through the custom environment (OrvoSetEnv): a chain of rigid\n"
    "bodies joined by ball joints, its rank-deficient constraint Jacobian, the rank by SVD, the\n"
    "Gauss-Jordan solution with kernel and minimum-norm correction, and the rigid-motion update\n"
    "of the bodies by their twists. Prints what it did, the residuals, the record files it wrote\n"
    "(read back with the library's reader) and the elapsed time per operator kind. The runs'\n"
    "trace events go to orvo-events.json beside the records: a timeline for a trace viewer,\n"
    "or a report and a flame chart with `orvo profile`.\n"
    "\n"
    "DIR receives the record files; by default a new folder orvo-demo[-N] in the current\n"
    "directory. The run is deterministic (fixed seed): its records compare equal to themselves.\n";

// --- The scene ----------------------------------------------------------------------------------
constexpr int kBodies = 10;        // a chain; body 0 is fixed to the ground
constexpr int kTwist = 6;          // unknowns per body: omega (3), then v (3)
constexpr int kRedundantRows = 4;  // combinations of other rows: they make the rank deficient
constexpr std::uint64_t kSeed = 20240607;
constexpr double kGapSize = 1e-3;            // distance between the two anchors of a joint
constexpr double kSpacing = 2.0;             // distance between neighbouring bodies along x
constexpr double kPivotTolerance = 1e-10;    // Gauss-Jordan; the Jacobian's entries are O(1)
constexpr double kSingularThreshold = -1.0;  // the library's relative 2e-8
constexpr int kStreamVersion = 1;
// Residuals of J x = b and J K^T = 0 above this mean the solve went wrong: the entries of J are
// O(1), so a sound solve leaves rounding noise only.
constexpr double kSolvedBound = 1e-9;

// --- The settings the demo makes through the custom environment ---------------------------------
constexpr char kReplayModeKey[] = "OrvoReplayMode";
constexpr char kReplayModeValue[] = "3";  // record input and output
constexpr char kReplayPathKey[] = "OrvoReplayPath";
constexpr char kMeasureTimeKey[] = "OrvoMeasureTime";
constexpr char kMeasureTimeValue[] = "TRUE";
constexpr char kDefaultDirectory[] = "orvo-demo";
constexpr char kRecordExtension[] = ".ORVReplay";
constexpr char kTraceEventsKey[] = "OrvoTraceEventsFile";
constexpr char kTraceEventsValue[] = "orvo-events.json";  // relative: beside the records
constexpr char kTraceEventsStem[] = "orvo-events";
constexpr char kTraceEventsExtension[] = ".json";

// A fixed-seed generator, the same on every platform (unlike the std distributions).
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_state(seed) {}
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  Orvo3Vector Direction() {
    Orvo3Vector v(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    while (v.Norm() < 0.1) v = Orvo3Vector(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
    v.Normalize();
    return v;
  }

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

Scene MakeScene(Random& random) {
  Scene scene;
  for (int k = 0; k < kBodies; ++k) {
    Orvo3x3Matrix rotation;
    rotation.SetRotation(random.Direction(), random.Uniform(-3.0, 3.0));
    const Orvo3Vector center(kSpacing * k, random.Uniform(-0.2, 0.2), random.Uniform(-0.2, 0.2));
    scene.poses.emplace_back(rotation, center);
  }
  for (int k = 0; k + 1 < kBodies; ++k) {
    // The joint's two anchors sit near the middle between the bodies, kGapSize apart.
    const Orvo3Vector middle(kSpacing * k + kSpacing / 2, random.Uniform(-0.3, 0.3),
                             random.Uniform(-0.3, 0.3));
    const Orvo3Vector other = middle + kGapSize * random.Direction();
    OrvoTransformation inverseA, inverseB;
    scene.poses[k].Inverse(inverseA);
    scene.poses[k + 1].Inverse(inverseB);
    const Orvo3Point localA = inverseA * middle.AddToOrigin();
    const Orvo3Point localB = inverseB * other.AddToOrigin();
    scene.joints.push_back({k, k + 1, Orvo3Vector(localA.GetX(), localA.GetY(), localA.GetZ()),
                            Orvo3Vector(localB.GetX(), localB.GetY(), localB.GetZ())});
  }
  return scene;
}

Orvo3Vector World(const OrvoTransformation& pose, const Orvo3Vector& local) {
  return pose.GetMatrix() * local + pose.GetVector();
}

// The anchor of body a minus the anchor of body b, in world coordinates.
Orvo3Vector Gap(const Scene& scene, const Joint& j) {
  return World(scene.poses[j.a], j.anchorA) - World(scene.poses[j.b], j.anchorB);
}

double LargestGap(const Scene& scene) {
  double largest = 0.0;
  for (const Joint& j : scene.joints) largest = std::max(largest, Gap(scene, j).Norm());
  return largest;
}

// --- Text of record sections (exact round-trip numbers) ------------------------------------------
std::string Exact(double x) {
  return OrvoString(x, 17).str();
}

std::string Short(double x) {
  return OrvoString(x, 3).str();
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::string NumbersLine(const double* values, int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line += (i ? " " : "") + Exact(values[i]);
  return line;
}

std::string MatrixBody(const OrvoMatrix& m) {
  std::vector<std::string> lines;
  for (int i = 0; i < m.GetNbOfRow(); ++i)
    lines.push_back(NumbersLine(m.GetRow(i), m.GetNbOfCol()));
  return JoinLines(lines);
}

std::string PosesBody(const Scene& scene) {
  std::vector<std::string> lines;
  for (const OrvoTransformation& pose : scene.poses) {
    double values[12];
    double r[3][3];
    pose.GetCoef(r, values + 9);
    for (int i = 0; i < 9; ++i) values[i] = r[i / 3][i % 3];
    lines.push_back(NumbersLine(values, 12));
  }
  return JoinLines(lines);
}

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
  record.GetStorage().AddSection(name, options.c_str(), body.c_str(), part, 0);
}

// A matrix as a section: "rows columns" as its options, one line of numbers per row.
void AddMatrixSection(OrvoStream& record, const char* name, const OrvoMatrix& m,
                      OrvoStorage::ReplayPart part) {
  AddSection(record, name, std::to_string(m.GetNbOfRow()) + " " + std::to_string(m.GetNbOfCol()),
             MatrixBody(m), part);
}

// --- The operators -------------------------------------------------------------------------

// Each kind's record lives as long as the process (the list of kinds only points to it).
OperatorInfo& Kind(const char* name) {
  static std::map<std::string, OperatorInfo*> kinds;
  OperatorInfo*& info = kinds[name];
  if (!info) info = new OperatorInfo(name, name, nullptr);
  return *info;
}

// The common frame of the demo's operators: names, level and sectioned records.
class DemoOperator : public OrvoOperator {
 public:
  explicit DemoOperator(const char* name) : m_name(name) {
    SetORVLevel(GetGlobalParameters().GetORVFullOpenConfigurationLevel());
  }
  OrvoString GetNameOfStream() const override { return m_name; }
  OrvoString GetName() const override { return m_name; }
  int GetVersionOfStream() const override { return kStreamVersion; }
  OperatorInfo* GetOperatorInfo() const override { return &Kind(m_name); }
  void ClearData() override {}

  void WriteInput(OrvoStream& record) const override {
    OrvoOperator::WriteInput(record);
    AddInput(record);
    record.WriteSections(OrvoStorage::ReplayInput);
  }
  void WriteOutput(OrvoStream& record) const override {
    OrvoOperator::WriteOutput(record);
    AddOutput(record);
    record.WriteSections(OrvoStorage::ReplayOutput);
  }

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

  int RunOperator() override {
    const int n = jacobian->GetNbOfCol();
    std::vector<double> w(static_cast<std::size_t>(n));
    OrvoMatrix u, v;
    if (!jacobian->FactorisationSVD(u, w.data(), v)) return 1;
    const std::vector<double> all = w;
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

 protected:
  void AddInput(OrvoStream& record) const override {
    AddMatrixSection(record, "Jacobian", *jacobian, OrvoStorage::ReplayInput);
  }
  void AddOutput(OrvoStream& record) const override {
    AddSection(record, "Rank", std::to_string(rank), "threshold " + Exact(2e-8),
               OrvoStorage::ReplayOutput);
  }
};

// Minimum-norm solution and kernel by the sparse Gauss-Jordan solver.
class GaussJordanOperator : public DemoOperator {
 public:
  GaussJordanOperator() : DemoOperator("GaussJordan") {}
  const OrvoMatrix* jacobian = nullptr;
  const std::vector<double>* rhs = nullptr;
  std::vector<double> x;
  OrvoMatrix kernel;

  int RunOperator() override {
    OrvoMatrix work(*jacobian);
    x.assign(static_cast<std::size_t>(jacobian->GetNbOfCol()), 0.0);
    work.SolveGaussJordan(0, rhs->data(), x.data(), 1, &kernel, nullptr, kPivotTolerance);
    return 0;
  }

 protected:
  void AddInput(OrvoStream& record) const override {
    AddMatrixSection(record, "Jacobian", *jacobian, OrvoStorage::ReplayInput);
    AddSection(record, "RightHandSide", std::to_string(rhs->size()),
               NumbersLine(rhs->data(), static_cast<int>(rhs->size())), OrvoStorage::ReplayInput);
  }
  void AddOutput(OrvoStream& record) const override {
    AddSection(record, "Solution", std::to_string(x.size()),
               NumbersLine(x.data(), static_cast<int>(x.size())), OrvoStorage::ReplayOutput);
    if (kernel.GetNbOfRow() > 0)
      AddMatrixSection(record, "Kernel", kernel, OrvoStorage::ReplayOutput);
  }
};

// Moves every body by its twist: T <- exp(twist) o T.
class RigidMotionOperator : public DemoOperator {
 public:
  RigidMotionOperator() : DemoOperator("RigidMotion") {}
  Scene* scene = nullptr;
  const std::vector<double>* twists = nullptr;

  int RunOperator() override {
    for (int k = 0; k < kBodies; ++k) {
      const double* t = twists->data() + kTwist * k;
      // The unknowns move the body about its own center c: dp = v + omega x (p - c). About the
      // origin that twist is (omega, v - omega x c).
      const Orvo3Vector omega(t[0], t[1], t[2]);
      const Orvo3Vector v(t[3], t[4], t[5]);
      const Orvo3Vector moved = v - (omega ^ scene->poses[k].GetVector());
      const double spatial[kTwist] = {t[0], t[1], t[2], moved.GetX(), moved.GetY(), moved.GetZ()};
      OrvoTransformation step;
      step.SetExponentialParameters(spatial);
      scene->poses[k].Multiply(step, 1);
    }
    return 0;
  }

 protected:
  void AddInput(OrvoStream& record) const override {
    AddSection(record, "Poses", std::to_string(kBodies), PosesBody(*scene),
               OrvoStorage::ReplayInput);
  }
  void AddOutput(OrvoStream& record) const override {
    AddSection(record, "Poses", std::to_string(kBodies), PosesBody(*scene),
               OrvoStorage::ReplayOutput);
  }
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

  int RunOperator() override {
    scene = start;
    BuildJacobian();
    gapBefore = LargestGap(scene);

    rankStep.jacobian = &jacobian;
    codes[0] = rankStep.Run();

    solveStep.jacobian = &jacobian;
    solveStep.rhs = &rhs;
    codes[1] = solveStep.Run();
    Validate();

    motionStep.scene = &scene;
    motionStep.twists = &solveStep.x;
    codes[2] = motionStep.Run();
    gapAfter = LargestGap(scene);
    return std::max({codes[0], codes[1], codes[2]});
  }

 protected:
  void AddInput(OrvoStream& record) const override {
    AddSection(record, "Scene",
               std::to_string(kBodies) + " bodies " + std::to_string(kBodies - 1) + " joints",
               "seed " + std::to_string(kSeed) + "\nredundant " + std::to_string(kRedundantRows) +
                   "\ntolerance " + Exact(kPivotTolerance),
               OrvoStorage::ReplayInput);
    AddSection(record, "Poses", std::to_string(kBodies), PosesBody(start),
               OrvoStorage::ReplayInput);
    AddSection(record, "Joints", std::to_string(start.joints.size()), JointsBody(start),
               OrvoStorage::ReplayInput);
  }
  void AddOutput(OrvoStream& record) const override {
    AddMatrixSection(record, "Jacobian", jacobian, OrvoStorage::ReplayOutput);
    AddSection(
        record, "Rank", std::to_string(rankStep.rank),
        "gauss-jordan " + std::to_string(jacobian.GetNbOfCol() - solveStep.kernel.GetNbOfRow()),
        OrvoStorage::ReplayOutput);
    AddSection(record, "Twists", std::to_string(kBodies), TwistsBody(), OrvoStorage::ReplayOutput);
    AddSection(record, "Poses", std::to_string(kBodies), PosesBody(scene),
               OrvoStorage::ReplayOutput);
    AddSection(record, "Residuals", "",
               "linear " + Exact(residual) + "\ngap-before " + Exact(gapBefore) + "\ngap-after " +
                   Exact(gapAfter),
               OrvoStorage::ReplayOutput);
  }

 private:
  std::string TwistsBody() const {
    std::vector<std::string> lines;
    for (int k = 0; k < kBodies && !solveStep.x.empty(); ++k)
      lines.push_back(NumbersLine(solveStep.x.data() + kTwist * k, kTwist));
    return JoinLines(lines);
  }

  // Rows: the first body fixed (6), three per joint (the anchors move together and close the
  // gap), then redundant combinations of earlier rows.
  void BuildJacobian() {
    Random random(kSeed + 1);
    const int n = kTwist * kBodies;
    jacobian = OrvoMatrix(0, n, nullptr);
    rhs.clear();
    std::vector<double> row(static_cast<std::size_t>(n));
    auto append = [&](double b) {
      jacobian.AppendRow(row.data());
      rhs.push_back(b);
    };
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
        append(-gap.GetCoord(axis));
      }
    }
    const int independent = jacobian.GetNbOfRow();
    for (int r = 0; r < kRedundantRows; ++r) {
      const int i = random.Below(independent), k = random.Below(independent);
      const double fi = random.Uniform(-1.0, 1.0), fk = random.Uniform(-1.0, 1.0);
      for (int c = 0; c < n; ++c) row[c] = fi * jacobian(i, c) + fk * jacobian(k, c);
      append(fi * rhs[i] + fk * rhs[k]);
    }
  }

  // Checks of the solution: J x = b, J K^T = 0, K x = 0 (x has no kernel part), and agreement
  // with the minimum-norm solution by SVD.
  void Validate() {
    const std::vector<double>& x = solveStep.x;
    const OrvoMatrix& k = solveStep.kernel;
    const int m = jacobian.GetNbOfRow(), n = jacobian.GetNbOfCol();
    OrvoVector jx = jacobian * x.data();
    jx -= rhs.data();
    residual = jx.GetNormInf(-1);
    kernelResidual = 0.0;
    kernelComponent = 0.0;
    for (int r = 0; r < k.GetNbOfRow(); ++r) {
      const OrvoVector jk = jacobian * k.GetRow(r);
      kernelResidual = std::max(kernelResidual, jk.GetNormInf(-1));
      kernelComponent =
          std::max(kernelComponent, std::fabs(OrvoVector::ScalarProduct(n, k.GetRow(r), x.data())));
    }
    OrvoMatrix copy(jacobian);
    std::vector<double> xs(static_cast<std::size_t>(n), 0.0);
    svdDifference = -1.0;
    if (m > 0 && copy.SolveSVD(rhs.data(), xs.data(), kSingularThreshold)) {
      svdDifference = 0.0;
      for (int c = 0; c < n; ++c) svdDifference = std::max(svdDifference, std::fabs(xs[c] - x[c]));
    }
  }
};

// --- Files ---------------------------------------------------------------------------------------
using Snapshot = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

Snapshot Take(const fs::path& dir) {
  Snapshot files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e1, e2;
    if (!it->is_regular_file(e1)) continue;
    files[it->path().filename().string()] = {it->file_size(e1), it->last_write_time(e2)};
  }
  return files;
}

std::vector<std::string> Written(const Snapshot& before, const Snapshot& after) {
  std::vector<std::string> names;
  for (const auto& [name, stamp] : after) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != stamp) names.push_back(name);
  }
  return names;
}

bool ChooseDirectory(const ParsedArgs& parsed, fs::path& dir) {
  std::error_code ec;
  if (!parsed.positional.empty()) {
    dir = parsed.positional[0];
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
      PrintError(kCommand, dir.string() + ": not a directory");
      return false;
    }
  } else {
    // The first free name, counting from 1 as the library's record names do: orvo-demo, then
    // orvo-demo-1, orvo-demo-2, ...
    dir = kDefaultDirectory;
    for (int k = 1; fs::exists(dir, ec); ++k)
      dir = std::string(kDefaultDirectory) + "-" + std::to_string(k);
  }
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) {
    PrintError(kCommand, dir.string() + ": cannot create the directory");
    return false;
  }
  return true;
}

// --- The time table -------------------------------------------------------------------------
// The check file of a measured run ends with the library's own elapsed-time table; the demo
// prints the same accounts as an aligned table with units, and says what each total measures.
std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds * 1e3);
  return text;
}

void WriteTimeTable(OrvoStream& out, double wallSeconds, std::int32_t lostTicks) {
  struct Row {
    std::string kind, calls, ms, share;
  };
  const double perSecond = OrvoClockPerSec();
  double totalTicks = 0.0;
  long long totalCalls = 0;
  for (const char* kind : {"DemoSolve", "RankBySVD", "GaussJordan", "RigidMotion"}) {
    totalTicks += Kind(kind).time;
    totalCalls += Kind(kind).calls;
  }
  std::vector<Row> rows = {{"kind", "calls", "own time (ms)", "share"}};
  char share[32];
  for (const char* kind : {"DemoSolve", "RankBySVD", "GaussJordan", "RigidMotion"}) {
    const OperatorInfo& info = Kind(kind);
    std::snprintf(share, sizeof share, "%.1f %%",
                  totalTicks > 0.0 ? info.time * 100.0 / totalTicks : 0.0);
    rows.push_back({kind, std::to_string(info.calls), Milliseconds(info.time / perSecond), share});
  }
  rows.push_back({"total", std::to_string(totalCalls), Milliseconds(totalTicks / perSecond),
                  totalTicks > 0.0 ? "100.0 %" : "0.0 %"});
  std::size_t w[4] = {0, 0, 0, 0};
  for (const Row& r : rows) {
    w[0] = std::max(w[0], r.kind.size());
    w[1] = std::max(w[1], r.calls.size());
    w[2] = std::max(w[2], r.ms.size());
    w[3] = std::max(w[3], r.share.size());
  }
  auto right = [](const std::string& text, std::size_t width) {
    return std::string(width - text.size(), ' ') + text;
  };
  out << "time per operator kind (own time: each run's time less the runs nested in it):"
      << orvendl;
  for (const Row& r : rows)
    out << ("  " + Pad(r.kind, w[0]) + "  " + right(r.calls, w[1]) + "  " + right(r.ms, w[2]) +
            "  " + right(r.share, w[3]))
               .c_str()
        << orvendl;
  out << "run protocol:  " << Milliseconds(lostTicks / perSecond).c_str()
      << " ms (recording, checking and timing around the runs; not in the own times)" << orvendl;
  out << "wall clock:    " << Milliseconds(wallSeconds).c_str()
      << " ms (the whole top-level run: own times, run protocol and clock reading)" << orvendl;
}

// Registers key=value in the custom environment; tells when the process environment wins.
void Set(const char* key, const std::string& value, std::vector<std::string>& notes) {
  OrvoSetEnv(key, value.c_str());
  const OrvoString effective = OrvoGetEnv(key);
  if (!(effective == value.c_str()))
    notes.push_back(std::string(key) + " is set in the process environment to \"" +
                    effective.str() + "\", which wins over the demo's " + value);
}

}  // namespace

int RunDemo(std::span<char* const> args) {
  ParsedArgs parsed;
  if (const auto done = ParseCommand(kCommand, args, kOptions, 1, kHelp, parsed)) return *done;
  fs::path dir;
  if (!ChooseDirectory(parsed, dir)) return kExitError;
  OrvoStream& out = Out();

  // Before anything builds the global parameters: they read the environment once.
  std::vector<std::string> notes;
  Set(kReplayModeKey, kReplayModeValue, notes);
  Set(kReplayPathKey, dir.string(), notes);
  Set(kMeasureTimeKey, kMeasureTimeValue, notes);
  Set(kTraceEventsKey, kTraceEventsValue, notes);
  OrvoGlobalParameters& gp = GetGlobalParameters();

  out << "orvo demo: a small solve under the run protocol of OrvoUtilities " << GetORVVersion()
      << orvendl;
  out << "directory:  " << dir.string().c_str() << orvendl;
  out << "settings:   " << kReplayModeKey << "=" << kReplayModeValue << " " << kReplayPathKey << "="
      << dir.string().c_str() << " " << kMeasureTimeKey << "=" << kMeasureTimeValue << " "
      << kTraceEventsKey << "=" << kTraceEventsValue << " (custom environment, OrvoSetEnv)"
      << orvendl;
  for (const std::string& note : notes) out << "note:       " << note.c_str() << orvendl;

  Random random(kSeed);
  SolveOperator solve;
  solve.start = MakeScene(random);
  // Register the kinds in a fixed order: the elapsed-time table lists the newest first.
  for (const char* kind : {"RigidMotion", "GaussJordan", "RankBySVD", "DemoSolve"}) Kind(kind);

  const Snapshot before = Take(dir);
  const auto started = std::chrono::steady_clock::now();
  const int rc = solve.Run();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const Snapshot after = Take(dir);

  const int n = solve.jacobian.GetNbOfCol();
  const int kernelRows = solve.solveStep.kernel.GetNbOfRow();
  out << orvendl;
  out << "scene:      " << kBodies << " rigid bodies in a chain, " << kBodies - 1
      << " ball joints with gaps of " << Short(kGapSize).c_str() << ", body 0 fixed; seed "
      << static_cast<unsigned long long>(kSeed) << orvendl;
  out << "Jacobian:   " << solve.jacobian.GetNbOfRow() << " rows (" << kRedundantRows
      << " redundant) x " << n << " unknowns (a twist per body)" << orvendl;
  out << "runs:       DemoSolve returned " << rc << "; nested RankBySVD " << solve.codes[0]
      << ", GaussJordan " << solve.codes[1] << ", RigidMotion " << solve.codes[2] << " ("
      << gp.GetRunCount() << " runs)" << orvendl;
  out << "rank:       " << solve.rankStep.rank << " by SVD (singular values "
      << Short(solve.rankStep.largest).c_str() << " .. "
      << Short(solve.rankStep.smallestKept).c_str() << " kept, at most "
      << Short(solve.rankStep.largestDropped).c_str() << " dropped), " << n - kernelRows
      << " by Gauss-Jordan" << orvendl;
  out << "solution:   minimum-norm twists by Gauss-Jordan; kernel of dimension " << kernelRows
      << orvendl;
  out << "residual:   |J x - b| = " << Short(solve.residual).c_str()
      << ", |J K^T| = " << Short(solve.kernelResidual).c_str()
      << ", |K x| = " << Short(solve.kernelComponent).c_str() << ", SVD solution differs by "
      << Short(solve.svdDifference).c_str() << orvendl;
  out << "motion:     bodies moved by their twists; largest joint gap "
      << Short(solve.gapBefore).c_str() << " before, " << Short(solve.gapAfter).c_str()
      << " after (second order in the step)" << orvendl;

  // The records: read back with the library's reader.
  out << orvendl << "files written in " << dir.string().c_str() << ":" << orvendl;
  bool readable = true;
  const std::vector<std::string> files = Written(before, after);
  if (files.empty()) out << "  (none: recording is off)" << orvendl;
  for (const std::string& name : files) {
    const std::string path = (dir / name).string();
    // orvo-events.json, or orvo-events-2.json and so on when the directory had one already.
    if (name.starts_with(kTraceEventsStem) && name.ends_with(kTraceEventsExtension)) {
      out << "  events:      " << path.c_str() << orvendl;
      out << "               a timeline of the runs: open it at https://ui.perfetto.dev or in"
          << " chrome://tracing," << orvendl;
      out << "               or see where the time went: orvo profile " << path.c_str()
          << " --svg flame.svg" << orvendl;
      continue;
    }
    if (!std::string_view(name).ends_with(kRecordExtension)) {
      out << "  file:        " << path.c_str() << orvendl;
      continue;
    }
    OrvoRecordFileReader reader;
    OrvoStorage storage;
    if (!ReadRecord(kCommand, path, reader, storage)) {
      readable = false;
      continue;
    }
    WriteRecordListing(out, path, reader, storage, "  ");
  }

  // Fold each operator's own time into its kind, then the table per kind.
  out << orvendl;
  if (gp.IsMeasureTime()) {
    for (OrvoOperator* op : std::initializer_list<OrvoOperator*>{
             &solve, &solve.rankStep, &solve.solveStep, &solve.motionStep})
      op->FixTime();
    WriteTimeTable(out, seconds, gp.GetLostTime());
  } else {
    out << "time per operator kind: (time measurement is off); the run took "
        << Milliseconds(seconds).c_str() << " ms" << orvendl;
  }
  out.Flush();

  const bool solved =
      rc == 0 && solve.residual < kSolvedBound && solve.kernelResidual < kSolvedBound;
  if (!solved) PrintError(kCommand, "the solve did not succeed (see above)");
  return solved && readable ? kExitOk : kExitError;
}

}  // namespace OrvoTool
