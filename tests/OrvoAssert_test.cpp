// The assertion reporter in its four modes. NONE and TRACE return and are tested here;
// ASSERT and BREAK end the process and are tested in child processes.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <iostream>
#include <sstream>

#include "OrvoAssert.h"
#include "OrvoGlobalParameters.h"
#include "support/TraceCapture.h"

namespace {

class OrvoAssertTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = GetGlobalParameters().GetAssertMode(); }
  void TearDown() override { GetGlobalParameters().SetAssertMode(saved_); }
  OrvoAssertMode saved_ = OrvoAssertMode_NONE;
};

TEST_F(OrvoAssertTest, ModesThatReturnWriteTheirLineOrNothing) {
  struct Case {
    OrvoAssertMode mode;
    const char* expected;
  };
  const Case cases[] = {
      {OrvoAssertMode_NONE, ""},
      {OrvoAssertMode_TRACE, "Assertion failed: iLength >= 0, file src/Caller.cpp, line 57\n"},
      // A stored value outside the four modes acts as NONE.
      {static_cast<OrvoAssertMode>(7), ""},
      {static_cast<OrvoAssertMode>(-1), ""},
  };
  for (const Case& c : cases) {
    GetGlobalParameters().SetAssertMode(c.mode);
    TraceCapture trace;
    OrvoAssertError("iLength >= 0", "src/Caller.cpp", 57);
    EXPECT_EQ(trace.Text(), c.expected) << "mode " << static_cast<int>(c.mode);
  }
}

TEST_F(OrvoAssertTest, TraceWritesTheLineAsAnUnsignedNumber) {
  GetGlobalParameters().SetAssertMode(OrvoAssertMode_TRACE);
  TraceCapture trace;
  OrvoAssertError("a", "b", 4294967295u);
  OrvoAssertError("", "", 0);
  EXPECT_EQ(trace.Text(),
            "Assertion failed: a, file b, line 4294967295\n"
            "Assertion failed: , file , line 0\n");
}

using OrvoAssertDeathTest = OrvoAssertTest;

// A trap without a debugger ends the process; no core file is wanted from that.
void NoCoreDump() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

TEST_F(OrvoAssertDeathTest, AssertWritesTheLineThenAbortsThroughTheRuntime) {
  GetGlobalParameters().SetAssertMode(OrvoAssertMode_ASSERT);
  EXPECT_DEATH(
      {
        std::cout.rdbuf(std::cerr.rdbuf());  // the trace line joins the runtime's report
        OrvoAssertError("iIdx >= 0", "src/Caller.cpp", 174);
      },
      "Assertion failed: iIdx >= 0, file src/Caller.cpp, line 174\n"
      ".*OrvoUtilities/OrvoUtilities.m/src/OrvoAssert:45.*Assertion .0. failed");
}

TEST_F(OrvoAssertDeathTest, BreakRaisesTheTrapWithoutAnyText) {
  GetGlobalParameters().SetAssertMode(OrvoAssertMode_BREAK);
  EXPECT_EXIT(
      {
        NoCoreDump();
        std::cout.rdbuf(std::cerr.rdbuf());
        OrvoAssertError("never written", "src/Caller.cpp", 1);
      },
      ::testing::KilledBySignal(SIGTRAP), "^$");
}

}  // namespace
