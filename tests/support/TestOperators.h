// Operators for tests and benchmarks of the run protocol: a tree of runs whose shape, return
// codes and measured parts are set by the test. NamedOperator holds what every test operator
// needs (a name, a kind, nothing to clear); RecordedOperator adds one line of input and one of
// output to the record file.
#pragma once

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "OrvoMeasureTime.h"
#include "OrvoOperator.h"
#include "OrvoStream.h"
#include "OrvoString.h"

// Named name; its stream is named name + streamSuffix. The kind must outlive the operator.
class NamedOperator : public OrvoOperator {
 public:
  NamedOperator(std::string name, OperatorInfo& info, const std::string& streamSuffix = "")
      : m_name(std::move(name)), m_streamName(m_name + streamSuffix), m_info(&info) {}

  const char* Name() const { return m_name.c_str(); }

  OrvoString GetNameOfStream() const override { return OrvoString(m_streamName.c_str()); }
  OrvoString GetName() const override { return OrvoString(m_name.c_str()); }
  void ClearData() override {}
  OperatorInfo* GetOperatorInfo() const override { return m_info; }

 private:
  std::string m_name;
  std::string m_streamName;
  OperatorInfo* m_info;
};

// Writes "input of <name>" and "output of <name>" after the standard record of each side.
class RecordedOperator : public NamedOperator {
 public:
  using NamedOperator::NamedOperator;

  void WriteInput(OrvoStream& record) const override {
    OrvoOperator::WriteInput(record);
    record.WriteString(OrvoString("input of ") + Name() + "\n");
  }
  void WriteOutput(OrvoStream& record) const override {
    OrvoOperator::WriteOutput(record);
    record.WriteString(OrvoString("output of ") + Name() + "\n");
  }
};

// Runs its children in order, optionally inside an AutoMeasureTime of another operator object
// (measureWith: its intervals must not overlap the run's own measurement of this one); returns
// returnCode. Input and output are empty.
class TreeOperator : public NamedOperator {
 public:
  TreeOperator(std::string name, OperatorInfo& info) : NamedOperator(std::move(name), info) {}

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

 private:
  void RunChildren() {
    for (TreeOperator* child : m_children) child->Run();
  }

  std::vector<TreeOperator*> m_children;
};
