// Runs a solver operation under the library's run protocol: a plane fit whose operator runs a
// nested one; the top-level run is recorded to a file, both are timed per operator kind.
// The settings come from the custom environment, as they would from environment variables.
//
//   operator_run [DIR]      (default: operator-run in the working directory; must be empty)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoMeasureTime.h"
#include "OrvoOperator.h"
#include "OrvoRecordReader.h"
#include "OrvoStream.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPoints = 6;

// One record per operator kind, alive as long as the process: the list of kinds points to it.
OperatorInfo& FitKind() {
  static OperatorInfo info("FitPlane", "FitPlane", nullptr);
  return info;
}
OperatorInfo& NormalKind() {
  static OperatorInfo info("PlaneNormal", "PlaneNormal", nullptr);
  return info;
}

OrvoString Numbers(const double* x, int n) {
  std::ostringstream os;
  OrvoStream text(&os);
  for (int k = 0; k < n; ++k) {
    if (k > 0) text << " ";
    text.WriteDouble(x[k]);  // reads back to the same double
  }
  return os.str().c_str();
}

// Names, version and the record sections shared by both operators.
class ExampleOperator : public OrvoOperator {
 public:
  // The level written into the record header: the configuration level of this process.
  ExampleOperator() { SetORVLevel(GetGlobalParameters().GetORVFullOpenConfigurationLevel()); }
  OrvoString GetNameOfStream() const override { return GetOperatorInfo()->name; }
  OrvoString GetName() const override { return GetOperatorInfo()->name; }
  int GetVersionOfStream() const override { return 1; }
  void ClearData() override {}

  void WriteInput(OrvoStream& record) const override {
    OrvoOperator::WriteInput(record);  // the header
    AddInput(record.GetStorage());
    record.WriteSections(OrvoStorage::ReplayInput);
  }
  void WriteOutput(OrvoStream& record) const override {
    OrvoOperator::WriteOutput(record);  // the output separator
    AddOutput(record.GetStorage());
    record.WriteSections(OrvoStorage::ReplayOutput);
  }

 protected:
  virtual void AddInput(OrvoStorage& storage) const = 0;
  virtual void AddOutput(OrvoStorage& storage) const = 0;
};

// The unit normal of the plane through centred points: the right singular vector of the
// smallest singular value.
class PlaneNormal : public ExampleOperator {
 public:
  OrvoMatrix centred;  // input, one point per row
  double normal[3] = {0, 0, 0};

  OperatorInfo* GetOperatorInfo() const override { return &NormalKind(); }
  int RunOperator() override {
    OrvoMatrix u, v;
    double w[3];
    if (!centred.FactorisationSVD(u, w, v)) return 1;
    const int k = static_cast<int>(std::min_element(w, w + 3) - w);
    const double sign = v(2, k) < 0 ? -1.0 : 1.0;  // pointing up
    for (int j = 0; j < 3; ++j) normal[j] = sign * v(j, k);
    return 0;
  }
  void AddInput(OrvoStorage& storage) const override {
    OrvoString body;
    for (int i = 0; i < centred.GetNbOfRow(); ++i) body << Numbers(centred.GetRow(i), 3) << "\n";
    storage.AddSection("Centred", OrvoString(centred.GetNbOfRow()), body, OrvoStorage::ReplayInput,
                       0);
  }
  void AddOutput(OrvoStorage& storage) const override {
    storage.AddSection("Normal", "", Numbers(normal, 3) << "\n", OrvoStorage::ReplayOutput, 0);
  }
};

// Centroid and normal of a point set; the normal comes from a nested run.
class FitPlane : public ExampleOperator {
 public:
  OrvoMatrix points;  // input
  double centroid[3] = {0, 0, 0};
  PlaneNormal normalStep;
  int nestedCode = -1;

  OperatorInfo* GetOperatorInfo() const override { return &FitKind(); }
  int RunOperator() override {
    const int n = points.GetNbOfRow();
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < 3; ++j) centroid[j] += points(i, j) / n;
    normalStep.centred = points;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < 3; ++j) normalStep.centred(i, j) -= centroid[j];
    nestedCode = normalStep.Run();  // a nested run: it takes the next run number
    return nestedCode;
  }
  void AddInput(OrvoStorage& storage) const override {
    OrvoString body;
    for (int i = 0; i < points.GetNbOfRow(); ++i) body << Numbers(points.GetRow(i), 3) << "\n";
    storage.AddSection("Points", OrvoString(points.GetNbOfRow()), body, OrvoStorage::ReplayInput,
                       0);
  }
  void AddOutput(OrvoStorage& storage) const override {
    storage.AddSection("Centroid", "", Numbers(centroid, 3) << "\n", OrvoStorage::ReplayOutput, 0);
    storage.AddSection("Normal", "", Numbers(normalStep.normal, 3) << "\n",
                       OrvoStorage::ReplayOutput, 0);
  }
};

const char* const kPartNames[] = {"script", "input", "output", "reference"};

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? argv[1] : "operator-run";
  std::error_code error;
  fs::create_directories(dir, error);
  if (!fs::is_directory(dir) || !fs::is_empty(dir)) {
    std::printf("%s must be an empty or new directory\n", dir.string().c_str());
    return 1;
  }

  // --- Settings: before anything builds the global parameters (they read them once) ----------
  OrvoSetEnv("OrvoReplayMode", "3");  // record input and output
  OrvoSetEnv("OrvoReplayPath", dir.string().c_str());
  OrvoSetEnv("OrvoMeasureTime", "TRUE");
  OrvoGlobalParameters& gp = GetGlobalParameters();
  std::printf("recording: mode %d (input and output of top-level runs); time measurement %s\n",
              gp.GetReplayMode(), gp.IsMeasureTime() ? "on" : "off");

  // --- The run ------------------------------------------------------------------------------
  // Points of the plane z = 0.5 x + 0.25 y + 1.
  const double xy[kPoints][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 1}, {1, 3}, {-1, 2}};
  FitPlane fit;
  fit.points.Resize(kPoints, 3);
  for (int i = 0; i < kPoints; ++i) {
    fit.points(i, 0) = xy[i][0];
    fit.points(i, 1) = xy[i][1];
    fit.points(i, 2) = 0.5 * xy[i][0] + 0.25 * xy[i][1] + 1.0;
  }
  const int rc = fit.Run();
  std::printf("FitPlane returned %d, nested PlaneNormal %d; %d runs\n", rc, fit.nestedCode,
              gp.GetRunCount());
  std::printf("normal (%.6f, %.6f, %.6f)\n", fit.normalStep.normal[0], fit.normalStep.normal[1],
              fit.normalStep.normal[2]);

  // Work outside Run can be timed into an operator's account too.
  {
    AutoMeasureTime timer(&fit);
    double length = 0.0;
    for (double c : fit.normalStep.normal) length += c * c;
    std::printf("|normal| - 1 below 1e-12: %s\n", std::fabs(length - 1.0) < 1e-12 ? "yes" : "no");
  }

  // --- The record files, read back --------------------------------------------------------
  std::vector<std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  bool readable = !files.empty();
  for (const std::string& name : files) {
    OrvoRecordFileReader reader;
    OrvoStorage storage;
    if (!reader.ReadFile((dir / name).string().c_str(), storage)) {
      std::printf("%s\n", reader.GetErrorMessage().str());
      readable = false;
      continue;
    }
    std::printf("%s: %s, version %d\n", name.c_str(), reader.GetName().str(), reader.GetVersion());
    for (const OrvoStorage::Section* s = storage.GetFirstSection(); s; s = s->next)
      std::printf("  %-6s %s%s%s\n", kPartNames[s->part], s->name.str(),
                  s->options.isEmpty() ? "" : " ", s->options.str());
  }

  // --- Time per operator kind -----------------------------------------------------------
  // Each operator folds its own time into its kind; the table lists the kinds, newest first,
  // and starts their accounts afresh. Own times are measured in clock ticks of 10 us, net of
  // the nested runs: a kind that does almost nothing itself may show a tick more or less.
  fit.FixTime();
  fit.normalStep.FixTime();
  bool counted = true;
  for (const OperatorInfo* kind : {&FitKind(), &NormalKind()}) {
    counted = counted && kind->calls == 1;
    std::printf("%s: %d call(s)\n", kind->id.str(), kind->calls);
  }
  std::printf("elapsed time per operator kind (seconds; the figures vary from run to run):");
  std::fflush(stdout);
  std::ostringstream table;
  OrvoStream tableStream(&table);
  OrvoOperator::PrintElapsedTimes(&tableStream);
  std::printf("%s", table.str().c_str());

  const bool ok = rc == 0 && readable && files.size() == 1 && counted;
  return ok ? 0 : 1;
}
