// Operators for tests and benchmarks of the run protocol: a tree of runs whose shape, return
// codes and measured parts are set by the test.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "OrvoMeasureTime.h"
#include "OrvoOperator.h"
#include "OrvoString.h"

// Runs its children in order, optionally inside an AutoMeasureTime of another operator object
// (measureWith: its intervals must not overlap the run's own measurement of this one); returns
// returnCode. Input and output are empty.
class TreeOperator : public OrvoOperator {
 public:
  TreeOperator(std::string name, OperatorInfo& info) : m_name(std::move(name)), m_info(&info) {}

  void Add(TreeOperator& child) { m_children.push_back(&child); }

  int returnCode = 0;
  int sleepMicroseconds = 0;                  // spent before the children
  const OrvoOperator* measureWith = nullptr;  // the children run inside its AutoMeasureTime
  int workIterations = 0;                     // a little arithmetic before the children
  volatile double sink = 0.0;                 // keeps the arithmetic

  int RunOperator() override {
    if (sleepMicroseconds > 0) ::usleep(static_cast<useconds_t>(sleepMicroseconds));
    double x = 1.0;
    for (int i = 0; i < workIterations; ++i) x = x * 1.0000001 + 1e-9;
    sink = x;
    if (measureWith) {
      AutoMeasureTime part(measureWith);
      RunChildren();
    } else {
      RunChildren();
    }
    return returnCode;
  }
  OrvoString GetNameOfStream() const override { return OrvoString(m_name.c_str()); }
  OrvoString GetName() const override { return OrvoString(m_name.c_str()); }
  void ClearData() override {}
  OperatorInfo* GetOperatorInfo() const override { return m_info; }

 private:
  void RunChildren() {
    for (TreeOperator* child : m_children) child->Run();
  }

  std::string m_name;
  OperatorInfo* m_info;
  std::vector<TreeOperator*> m_children;
};
