// Timing of operators: measurements of own time net of nested ones and of lost time, 32-bit
// wrapping arithmetic, the list of operator kinds, the elapsed-time table and the scope timer.
//
// Durations are never asserted: a sleep only bounds a measured time from below, and the
// checked relations (what _sTotal gains equals what the objects gain) hold at any speed.
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMeasureTime.h"
#include "OrvoOperator.h"
#include "OrvoStream.h"
#include "OrvoSystem.h"
#include "OrvoUtilities.m/src/OrvoTicksInternal.h"

namespace {

using OrvoInternal::TicksAdd;
using OrvoInternal::TicksSub;

constexpr std::int32_t kMillisecond = 100;  // clock ticks

void SleepMs(int ms) {
  ::usleep(static_cast<useconds_t>(ms) * 1000);
}

// The kinds of this executable, newest first in the list: C, B, A.
struct Kinds {
  OperatorInfo a{"KindA", "A", nullptr};
  OperatorInfo b{"KindB", "BB", nullptr};
  OperatorInfo c{"KindC", "C", nullptr};
};
Kinds& TheKinds() {
  static Kinds kinds;
  return kinds;
}

// An operator whose work is never run here; it exposes the measurement start for white-box
// tests.
class TimedOperator : public OrvoOperator {
 public:
  explicit TimedOperator(OperatorInfo* info = nullptr) : info_(info) {}
  int RunOperator() override { return 0; }
  OrvoString GetNameOfStream() const override { return "Timed"; }
  OrvoString GetName() const override { return "Timed"; }
  void ClearData() override {}
  OperatorInfo* GetOperatorInfo() const override { return info_; }

  void ShiftStartClock(std::int32_t ticks) { startClock = TicksSub(startClock, ticks); }

 private:
  OperatorInfo* info_;
};

std::string MemoryText(OrvoStream& stream) {
  return dynamic_cast<std::stringstream*>(stream.GetStream())->str();
}

class Timing : public ::testing::Test {
 protected:
  OrvoGlobalParameters& g = GetGlobalParameters();
  Kinds& kinds = TheKinds();

  void SetUp() override {
    ::unsetenv("OrvoParallelMode");
    ::unsetenv("OrvoMeasureTime");
    OrvoFlushEnv();
    g.Initialize();
    g.InitializeEnv();
    for (OperatorInfo* r = OrvoOperator::_pFirst; r; r = r->next) r->time = r->calls = 0;
  }
  void TearDown() override {
    OrvoFlushEnv();
    g.Initialize();
  }

  void SetParallelMode(const char* value) {
    OrvoSetEnv("OrvoParallelMode", value);
    g.InitializeEnv();
    OrvoUnsetEnv("OrvoParallelMode");
  }
};

// --- Measurements ---------------------------------------------------------------------------

TEST_F(Timing, NestedMeasurementIsNotCountedTwice) {
  TimedOperator outer;
  TimedOperator inner;
  const std::int32_t total = OrvoOperator::_sTotal;

  outer.BeginMeasureTime();
  SleepMs(10);
  inner.BeginMeasureTime();
  SleepMs(20);
  inner.EndMeasureTime();
  SleepMs(10);
  outer.EndMeasureTime();

  EXPECT_GE(inner.GetTime(), 20 * kMillisecond);
  EXPECT_GE(outer.GetTime(), 20 * kMillisecond);  // its own 10 + 10, not the inner 20
  EXPECT_EQ(OrvoOperator::_sTotal, TicksAdd(total, TicksAdd(outer.GetTime(), inner.GetTime())));
}

TEST_F(Timing, LostTimeIsTakenOffTheOwnTime) {
  TimedOperator op;
  const std::int32_t before = OrvoClock();
  op.BeginMeasureTime();
  g.SetLostTime(TicksAdd(g.GetLostTime(), 500 * kMillisecond));
  op.EndMeasureTime();
  const std::int32_t elapsed = TicksSub(OrvoClock(), before);

  EXPECT_GE(op.GetTime(), -500 * kMillisecond);
  EXPECT_LE(op.GetTime(), elapsed - 500 * kMillisecond);
}

TEST_F(Timing, TimesAccumulateOverMeasurements) {
  TimedOperator op;
  op.SetTime(1000);
  op.BeginMeasureTime();
  SleepMs(5);
  op.EndMeasureTime();
  EXPECT_GE(op.GetTime(), 1000 + 5 * kMillisecond);
}

// Differences and sums are taken modulo 2^32 (run under UBSan: no signed overflow).
TEST_F(Timing, ArithmeticWrapsAt32Bits) {
  EXPECT_EQ(TicksSub(INT32_MIN + 5, INT32_MAX - 10), 16);  // the clock passed its maximum
  EXPECT_EQ(TicksAdd(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(TicksSub(0, INT32_MIN), INT32_MIN);

  TimedOperator op;
  op.SetTime(INT32_MAX);
  OrvoOperator::_sTotal = INT32_MIN + 5;
  const std::int32_t total = OrvoOperator::_sTotal;
  op.BeginMeasureTime();
  op.ShiftStartClock(1000);  // an interval of at least 1000 ticks
  g.SetLostTime(INT32_MIN);  // elapsed - lost overflows as signed arithmetic
  op.EndMeasureTime();
  const std::int32_t own = TicksSub(op.GetTime(), INT32_MAX);
  EXPECT_GE(TicksSub(own, INT32_MIN), 1000);  // elapsed + 2^31, modulo 2^32
  EXPECT_LT(own, 0);
  EXPECT_EQ(OrvoOperator::_sTotal, TicksAdd(total, own));
}

// Parallel runs measure at the same time: no update of _sTotal may be lost.
TEST_F(Timing, ConcurrentMeasurementsKeepTheTotal) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<TimedOperator> ops(kThreads);
  const std::int32_t total = OrvoOperator::_sTotal;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&op = ops[t]] {
      for (int i = 0; i < kRounds; ++i) {
        op.BeginMeasureTime();
        op.EndMeasureTime();
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::int32_t sum = 0;
  for (const TimedOperator& op : ops) sum = TicksAdd(sum, op.GetTime());
  EXPECT_EQ(OrvoOperator::_sTotal, TicksAdd(total, sum));
}

// --- Scope timer ----------------------------------------------------------------------------

TEST_F(Timing, AutoMeasureTimeMeasuresItsScope) {
  g.SetMeasureTime(1);
  TimedOperator op;
  const std::int32_t total = OrvoOperator::_sTotal;
  {
    AutoMeasureTime timer(&op);
    SleepMs(5);
  }
  EXPECT_GE(op.GetTime(), 5 * kMillisecond);
  EXPECT_EQ(OrvoOperator::_sTotal, TicksAdd(total, op.GetTime()));
}

TEST_F(Timing, AutoMeasureTimeDoesNothingWhenOffOrNull) {
  TimedOperator op;
  const std::int32_t total = OrvoOperator::_sTotal;
  {
    AutoMeasureTime timer(&op);  // measurement off
    SleepMs(2);
  }
  g.SetMeasureTime(1);
  { AutoMeasureTime timer(nullptr); }
  EXPECT_EQ(op.GetTime(), 0);
  EXPECT_EQ(OrvoOperator::_sTotal, total);
}

TEST_F(Timing, AutoMeasureTimeAssignmentMovesTheEnd) {
  g.SetMeasureTime(1);
  TimedOperator first;
  TimedOperator second;
  second.BeginMeasureTime();
  {
    AutoMeasureTime a(&first);
    AutoMeasureTime b(&second);
    a = b;  // both now close second
    SleepMs(1);
  }
  EXPECT_EQ(first.GetTime(), 0);
  EXPECT_GT(second.GetTime(), 0);
}

// --- Kinds ----------------------------------------------------------------------------------

TEST_F(Timing, FixTimeFoldsTheTimeIntoTheKindOutsideParallelMode) {
  TimedOperator op(&kinds.a);
  op.SetTime(250);
  op.FixTime();
  op.FixTime();
  EXPECT_EQ(kinds.a.time, 500);

  SetParallelMode("2");
  ASSERT_NE(g.GetParallelMode(), 0);
  op.FixTime();
  EXPECT_EQ(kinds.a.time, 500);
}

TEST_F(Timing, KindsAreListedNewestFirst) {
  (void)kinds;
  std::vector<std::string> ids;
  for (OperatorInfo* r = OrvoOperator::_pFirst; r; r = r->next) ids.push_back(r->id.str());
  EXPECT_EQ(ids, (std::vector<std::string>{"C", "BB", "A"}));
  EXPECT_EQ(kinds.b.name, "KindB");
  EXPECT_EQ(kinds.b.replaySuffix, nullptr);
}

TEST_F(Timing, CopiesJoinTheListOnlyThroughAddNewOperator) {
  OperatorInfo* head = OrvoOperator::_pFirst;
  static OperatorInfo copy(kinds.b);  // must outlive every walk of the list
  EXPECT_EQ(copy.next, kinds.b.next);
  EXPECT_EQ(copy.id, "BB");
  EXPECT_EQ(OrvoOperator::_pFirst, head);

  OrvoOperator::AddNewOperator(nullptr);
  EXPECT_EQ(OrvoOperator::_pFirst, head);
  OrvoOperator::AddNewOperator(&copy);
  EXPECT_EQ(OrvoOperator::_pFirst, &copy);
  EXPECT_EQ(copy.next, head);

  OperatorInfo assigned("x", "y", ".z");
  OrvoOperator::_pFirst = head;  // take the temporary record out again before it dies
  assigned = kinds.a;
  EXPECT_EQ(assigned.id, "A");
  EXPECT_EQ(assigned.next, kinds.a.next);
}

// --- Elapsed-time table ---------------------------------------------------------------------

TEST_F(Timing, ElapsedTimeTable) {
  kinds.a.time = 150000;  // 1.5 s
  kinds.a.calls = 3;
  kinds.b.time = 50000;
  kinds.b.calls = 1;
  g.SetRunCount(7);
  OrvoStream out;

  OrvoOperator::PrintElapsedTimes(&out);
  OrvoOperator::PrintElapsedTimes(&out);

  EXPECT_EQ(MemoryText(out),
            "\n"
            "Id  Call      Time      %%\n"
            "C\n"
            "BB      1          0.5000        25.00\n"
            "A      3          1.5000        75.00\n"
            "        7          2.0000\n"
            // The second table: every count was zeroed.
            "\n"
            "Id  Call      Time      %%\n"
            "C\n"
            "BB\n"
            "A\n"
            "        7          0.0000\n");
}

TEST_F(Timing, SharesAreZeroWhenNoTimeWasSpent) {
  kinds.a.calls = 2;
  kinds.c.time = -100;  // a total that is not positive
  kinds.c.calls = 1;
  g.SetRunCount(1);
  OrvoStream out;
  OrvoOperator::PrintElapsedTimes(&out);
  EXPECT_EQ(MemoryText(out),
            "\n"
            "Id  Call      Time      %%\n"
            "C      1          -0.0010        0.00\n"
            "BB\n"
            "A      2          0.0000        0.00\n"
            "        1          -0.0010\n");
}

TEST_F(Timing, NullStreamWritesAndZeroesNothing) {
  kinds.a.time = 10;
  kinds.a.calls = 1;
  OrvoOperator::PrintElapsedTimes(nullptr);
  EXPECT_EQ(kinds.a.time, 10);
  EXPECT_EQ(kinds.a.calls, 1);
}

}  // namespace
