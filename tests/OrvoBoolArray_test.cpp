// OrvoBoolArray: the running count of set flags stays exact through every member.
#include "OrvoBoolArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "OrvoGlobalParameters.h"
#include "support/TraceCapture.h"

namespace {

// Copies the stored bytes, so tests see exactly what was kept, including whether a non-zero input
// became 1.
std::vector<unsigned char> Flags(const OrvoBoolArray& b) {
  return std::vector<unsigned char>(b.GetBuffer(), b.GetBuffer() + b.Size());
}

// Counts independently of Count() by asking each index; IsSet(i) == 1 counts only the flags stored
// as one.
int Recount(const OrvoBoolArray& b) {
  int count = 0;
  for (int i = 0; i < b.Size(); ++i) count += b.IsSet(i) == 1;
  return count;
}

TEST(OrvoBoolArray, CountFollowsSetAndInverse) {
  OrvoBoolArray b(5, 1);
  EXPECT_EQ(b.Size(), 5);
  EXPECT_EQ(b.Count(), 5);
  // Setting a flag to the value it already holds must keep the count at 5, and only a real change
  // moves it.
  b.Set(2, 1);
  EXPECT_EQ(b.Count(), 5);
  b.Set(2, 0);
  EXPECT_EQ(b.Count(), 4);
  EXPECT_EQ(b[2], 0);
  // Inverse flips every flag, so the count becomes Size() - Count() = 5 - 4 = 1.
  b.Inverse();
  EXPECT_EQ(b.Count(), 1);
  EXPECT_EQ(b.IsSet(2), 1);
  EXPECT_TRUE(b.IsAny());
}

TEST(OrvoBoolArray, ConstructionAndCopy) {
  const OrvoBoolArray empty;
  EXPECT_EQ(empty.Size(), 0);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_FALSE(empty.IsAny());
  const OrvoBoolArray cleared(4, 0);
  EXPECT_EQ(cleared.Count(), 0);
  EXPECT_EQ(Flags(cleared), std::vector<unsigned char>(4, 0));
  OrvoBoolArray set(100, 1);
  OrvoBoolArray copy(set);
  EXPECT_EQ(copy.Count(), 100);
  copy = cleared;
  EXPECT_EQ(copy.Size(), 4);
  EXPECT_EQ(copy.Count(), 0);
  OrvoBoolArray moved(std::move(set));
  EXPECT_EQ(moved.Count(), 100);
  // A moved-from array has size 0 and count 0, and it can take the move back below.
  EXPECT_EQ(set.Size(), 0);
  EXPECT_EQ(set.Count(), 0);
  set = std::move(moved);
  EXPECT_EQ(set.Count(), 100);
  EXPECT_EQ(moved.Count(), 0);
}

TEST(OrvoBoolArray, FillIncreaseSizeAndAppend) {
  OrvoBoolArray b(3, 1);
  // Fill replaces the whole content, and a length of 0 empties it.
  b.Fill(0, 1);
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.Count(), 0);
  b.Fill(70, 1);  // past the 64 flags held in the object
  EXPECT_EQ(b.Size(), 70);
  EXPECT_EQ(b.Count(), 70);
  b.Fill(2, 1);
  // IncreaseSize adds flags with the given value after the existing ones: 2 set plus 3 clear gives
  // size 5 and count 2.
  b.IncreaseSize(3, 0);
  EXPECT_EQ(b.Size(), 5);
  EXPECT_EQ(b.Count(), 2);
  b.IncreaseSize(2, 1);
  EXPECT_EQ(b.Count(), 4);
  b.Append(0);
  b.Append(1);
  // The expected bytes are two filled ones, three cleared, two added ones, then the appended 0 and
  // 1, which makes five set in all.
  EXPECT_EQ(Flags(b), (std::vector<unsigned char>{1, 1, 0, 0, 0, 1, 1, 0, 1}));
  EXPECT_EQ(b.Count(), 5);
}

TEST(OrvoBoolArray, NonZeroValuesAreStoredAsOne) {
  // Every non-zero input through every member is stored as 1, which keeps the count and IsSet(i)
  // == 1 in step.
  OrvoBoolArray b(2, 7);
  b.Append(200);
  b.IncreaseSize(1, 3);
  // Clearing and then setting with 9 goes through the changing path in both directions.
  b.Set(0, 0);
  b.Set(0, 9);
  EXPECT_EQ(Flags(b), (std::vector<unsigned char>{1, 1, 1, 1}));
  EXPECT_EQ(b.Count(), 4);
  const unsigned char raw[] = {0, 5, 0, 2};
  b.Set(raw);
  EXPECT_EQ(Flags(b), (std::vector<unsigned char>{0, 1, 0, 1}));
  EXPECT_EQ(b.Count(), 2);
}

TEST(OrvoBoolArray, SetFromBufferAndCheck) {
  OrvoBoolArray b(4, 0);
  // The cast selects the buffer overload. A null pointer leaves the flags and the count unchanged.
  b.Set(static_cast<const unsigned char*>(nullptr));  // does nothing
  EXPECT_EQ(b.Count(), 0);
  const unsigned char raw[] = {1, 0, 1, 1, 1};
  b.Set(raw);  // Size() flags only
  EXPECT_EQ(Flags(b), (std::vector<unsigned char>{1, 0, 1, 1}));
  EXPECT_EQ(b.Count(), 3);
  // Reading from its own buffer must disturb neither the flags nor the count.
  b.Set(b.GetBuffer());  // from its own buffer
  EXPECT_EQ(Flags(b), (std::vector<unsigned char>{1, 0, 1, 1}));
  EXPECT_EQ(b.Count(), 3);
  // Writes through the buffer need Check().
  b.GetBuffer()[1] = 1;
  // Writes through GetBuffer bypass the count. Check() recounts, and it also stores 4 as 1.
  b.GetBuffer()[3] = 4;
  b.Check();
  EXPECT_EQ(b.Count(), 4);
  EXPECT_EQ(b[3], 1);
}

TEST(OrvoBoolArray, CheckedMembersReportAndChangeNothing) {
  OrvoBoolArray b(3, 1);
  // TraceOf runs the call with reporting on. Indices past either end and a negative length each
  // write one report, and the array keeps its flags and its count.
  EXPECT_EQ(TraceOf([&] { b.Set(3, 0); }),
            "Assertion failed: 0 <= iIdx && iIdx < Size(), file "
            "OrvoUtilities/OrvoUtilities.m/src/OrvoBoolArray, line 28\n");
  EXPECT_EQ(TraceOf([&] { b.Set(-1, 0); }),
            "Assertion failed: 0 <= iIdx && iIdx < Size(), file "
            "OrvoUtilities/OrvoUtilities.m/src/OrvoBoolArray, line 28\n");
  EXPECT_EQ(TraceOf([&] { b.Fill(-2, 0); }),
            "Assertion failed: iLength >= 0, file "
            "OrvoUtilities/ProtectedInterfaces/OrvoBoolArray, line 37\n");
  EXPECT_EQ(Flags(b), (std::vector<unsigned char>{1, 1, 1}));
  EXPECT_EQ(b.Count(), 3);
  b.Set(5, 0);  // mode NONE: silent
  EXPECT_EQ(b.Count(), 3);
}

// Random members against a model, recounting after every step.
TEST(OrvoBoolArray, RandomOperationsKeepTheCountExact) {
  // A fixed seed makes any failing step reproducible.
  std::mt19937 g(7731u);
  OrvoBoolArray b;
  std::vector<unsigned char> model;
  for (int step = 0; step < 8000; ++step) {
    const int size = static_cast<int>(model.size());
    // Flags are 0, 1 or 2, with 0 the most likely, and bit is what the array should store.
    const unsigned char flag = static_cast<unsigned char>(g() % 3 == 0 ? 0 : g() % 3);
    const unsigned char bit = flag != 0;
    switch (g() % 10) {
      case 0:
      case 1:
        b.Append(flag);
        model.push_back(bit);
        break;
      case 2:
      case 3:
        if (size > 0) {
          const int i = static_cast<int>(g() % size);
          b.Set(i, flag);
          model[i] = bit;
        }
        break;
      case 4: {
        // Lengths up to 149 cross the 64 flags held in the object in both directions.
        const int n = static_cast<int>(g() % 150);
        b.Fill(n, flag);
        model.assign(n, bit);
        break;
      }
      case 5: {
        const int n = static_cast<int>(g() % 20);
        b.IncreaseSize(n, flag);
        model.insert(model.end(), n, bit);
        break;
      }
      case 6:
        b.Inverse();
        for (unsigned char& f : model) f = !f;
        break;
      case 7: {
        // The buffer holds exactly size bytes, because setting from a buffer reads Size() flags.
        std::vector<unsigned char> raw(size);
        for (unsigned char& f : raw) f = static_cast<unsigned char>(g() % 3);
        b.Set(raw.data());
        for (int i = 0; i < size; ++i) model[i] = raw[i] != 0;
        break;
      }
      case 8:
        if (size > 0) {
          const int i = static_cast<int>(g() % size);
          b.GetBuffer()[i] = flag;
          b.Check();
          model[i] = bit;
        }
        break;
      case 9: {
        // The array is copied out, reset to empty and moved back, so the count must survive copy
        // construction, assignment and move assignment.
        OrvoBoolArray copy(b);
        b = OrvoBoolArray();
        b = std::move(copy);
        break;
      }
    }
    // ASSERT stops at the first wrong step, because later steps would build on a wrong state.
    ASSERT_EQ(Flags(b), model) << "at step " << step;
    ASSERT_EQ(b.Count(), Recount(b)) << "at step " << step;
    ASSERT_EQ(b.IsAny() != 0, b.Count() != 0);
  }
}

}  // namespace
