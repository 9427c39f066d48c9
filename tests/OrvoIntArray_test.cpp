// OrvoIntArray (table view, index maps) and OrvoListOfDouble.
#include "OrvoIntArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "OrvoBoolArray.h"
#include "OrvoGlobalParameters.h"
#include "support/TraceCapture.h"
#include "OrvoListOfDouble.h"

namespace {

// The exact trace text expected when a negative length reaches the array. It is compared whole, so
// any change in the reported file or line text fails NegativeLengthsAreReported.
constexpr const char* kLengthReport =
    "Assertion failed: iLength >= 0, file OrvoUtilities/ProtectedInterfaces/OrvoIntArray, "
    "line 57\n";

// Builds a flat array by appending each value in order; an empty vector gives an empty array with
// the default single column.
OrvoIntArray Ints(const std::vector<int>& values) {
  OrvoIntArray a;
  for (int v : values) a.Append(v);
  return a;
}

// Copies Size() elements from GetBuffer(), so tables are compared as their row-by-row storage
// whatever their column count.
std::vector<int> Elements(const OrvoIntArray& a) {
  return std::vector<int>(a.GetBuffer(), a.GetBuffer() + a.Size());
}

std::vector<double> Elements(const OrvoListOfDouble& a) {
  return std::vector<double>(a.GetBuffer(), a.GetBuffer() + a.Size());
}

// --- OrvoIntArray ---------------------------------------------------------------------------

TEST(OrvoIntArray, ConstructionKeepsOrCopiesTheColumns) {
  EXPECT_EQ(OrvoIntArray().GetNbOfColumns(), 1);
  const OrvoIntArray flat(4, 7);
  EXPECT_EQ(Elements(flat), std::vector<int>(4, 7));
  EXPECT_EQ(flat.GetNbOfColumns(), 1);
  // Two rows of three columns, all 5: 2 * 3 = 6 stored elements.
  const OrvoIntArray table(2, 3, 5);
  EXPECT_EQ(Elements(table), std::vector<int>(6, 5));
  EXPECT_EQ(table.GetNbOfColumns(), 3);
  OrvoIntArray copy(table);
  EXPECT_EQ(copy.GetNbOfColumns(), 3);
  OrvoIntArray assigned;
  assigned = table;
  EXPECT_EQ(assigned.GetNbOfColumns(), 3);
  EXPECT_EQ(Elements(assigned), Elements(table));
  OrvoIntArray moved(std::move(copy));
  EXPECT_EQ(moved.GetNbOfColumns(), 3);
  EXPECT_EQ(moved.Size(), 6);
  // Asking for zero columns still gives one column.
  EXPECT_EQ(OrvoIntArray(2, 0, 1).GetNbOfColumns(), 1);  // no table without columns
}

TEST(OrvoIntArray, TableView) {
  OrvoIntArray t(2, 3, 0);
  // Storage is row by row: (1, 2) is element 1 * 3 + 2 = 5 and (0, 1) is element 1, giving {0, 4,
  // 0, 0, 0, 8}.
  t(1, 2) = 8;
  t(0, 1) = 4;
  EXPECT_EQ(Elements(t), (std::vector<int>{0, 4, 0, 0, 0, 8}));
  const OrvoIntArray& view = t;
  EXPECT_EQ(view(1, 2), 8);
  // The same six elements are re-read as three rows of two, so element 5 becomes (2, 1).
  t.SetDimension(2);
  EXPECT_EQ(t.GetNbOfColumns(), 2);
  EXPECT_EQ(t(2, 1), 8);
  // Zero and negative column counts leave the dimension unchanged.
  t.SetDimension(0);
  t.SetDimension(-4);
  EXPECT_EQ(t.GetNbOfColumns(), 2);
}

TEST(OrvoIntArray, GetRowGrowsWithZeros) {
  OrvoIntArray t;
  t.SetDimension(3);
  // Row 2 of an empty three-column array needs 3 rows, so the array grows to 9 zeros and the row
  // starts at element 2 * 3 = 6.
  int* row = t.GetRow(2);
  EXPECT_EQ(Elements(t), std::vector<int>(9, 0));
  EXPECT_EQ(row, t.GetBuffer() + 6);
  row[1] = 5;
  EXPECT_EQ(t(2, 1), 5);
  EXPECT_EQ(t.GetRow(0), t.GetBuffer());  // no growth needed
  EXPECT_EQ(t.Size(), 9);
}

TEST(OrvoIntArray, FillResizeAndSet) {
  OrvoIntArray a = Ints({1, 2, 3});
  // Fill sets the length to 2 and every element to 9, dropping the third element.
  a.Fill(2, 9);
  EXPECT_EQ(Elements(a), (std::vector<int>{9, 9}));
  a.Resize(4, 1);  // the flag has no effect: zeros
  EXPECT_EQ(Elements(a), (std::vector<int>{9, 9, 0, 0}));
  a.Resize(1, 1);
  EXPECT_EQ(Elements(a), (std::vector<int>{9}));
  OrvoIntArray s;
  // Setting index 3 of an empty array pads indices 0 to 2 with zeros.
  s.Set(3, 7);
  EXPECT_EQ(Elements(s), (std::vector<int>{0, 0, 0, 7}));
}

TEST(OrvoIntArray, NegativeLengthsAreReported) {
  OrvoIntArray a = Ints({1, 2});
  // The report is written and the array keeps its contents.
  EXPECT_EQ(TraceOf([&] { a.Fill(-1, 0); }), kLengthReport);
  EXPECT_EQ(Elements(a), (std::vector<int>{1, 2}));
  OrvoIntArray inverse = Ints({4});
  EXPECT_EQ(TraceOf([&] { a.BuildInverseMap(-3, inverse); }), kLengthReport);
  EXPECT_EQ(Elements(inverse), (std::vector<int>{4}));
}

TEST(OrvoIntArray, InheritedMembers) {
  OrvoIntArray a = Ints({3, 3, 1, 4});
  a.RemoveDuplicates();
  EXPECT_EQ(Elements(a), (std::vector<int>{3, 1, 4}));
  // After duplicates are removed, 4 sits at index 2.
  EXPECT_EQ(a.Locate(4, 0), 2);
  a.RemoveAt(0);
  a.Reverse();
  EXPECT_EQ(Elements(a), (std::vector<int>{4, 1}));
  a[1] = 6;
  EXPECT_EQ(a[1], 6);
  a.Reserve(100);
  EXPECT_EQ(a.Capacity(), 100);
}

TEST(OrvoIntArray, SortAndSearchMatchTheStandardAlgorithms) {
  // A fixed seed keeps the 200 rounds reproducible. Sizes run from 0 to 79 and values from -20 to
  // 19, so searching -22 to 22 also tries absent values.
  std::mt19937 g(99u);
  for (int round = 0; round < 200; ++round) {
    std::vector<int> model(g() % 80);
    for (int& v : model) v = static_cast<int>(g() % 40) - 20;
    OrvoIntArray a = Ints(model);
    a.QuickSort();
    std::sort(model.begin(), model.end());
    ASSERT_EQ(Elements(a), model);
    for (int v = -22; v <= 22; ++v) {
      const auto it = std::lower_bound(model.begin(), model.end(), v);
      // With duplicates present, the expected index is the first occurrence (lower_bound), or -1
      // when the value is absent.
      const int expected =
          it != model.end() && *it == v ? static_cast<int>(it - model.begin()) : -1;
      ASSERT_EQ(a.BinarySearch(v), expected);
    }
  }
}

TEST(OrvoIntArray, IndexMaps) {
  OrvoBoolArray flags;
  for (unsigned char f : {0, 1, 1, 0, 1}) flags.Append(f);
  OrvoIntArray idx = Ints({9, 9, 9, 9, 9, 9});
  // The old six 9s are replaced by the positions of the nonzero flags, 1, 2 and 4, and the count 3
  // is returned.
  EXPECT_EQ(idx.FillIdxFrom(flags), 3);
  EXPECT_EQ(Elements(idx), (std::vector<int>{1, 2, 4}));

  OrvoIntArray positive = Ints({0, 5, -1, 3});
  // Keeps the indices of values above zero: 5 at index 1 and 3 at index 3. Zero does not count.
  EXPECT_EQ(positive.MapIdxOfPositive(), 2);
  EXPECT_EQ(Elements(positive), (std::vector<int>{1, 3}));

  const OrvoIntArray map = Ints({3, -1, 0});
  OrvoIntArray inverse = Ints({7, 7, 7, 7, 7, 7, 7});
  // Each i with map[i] >= 0 sets inverse[map[i]] = i: map[0] = 3 gives inverse[3] = 0, and map[2]
  // = 0 gives inverse[0] = 2. Every other slot is -1, and the length becomes 5.
  map.BuildInverseMap(5, inverse);
  EXPECT_EQ(Elements(inverse), (std::vector<int>{2, -1, -1, 0, -1}));
  // Values outside -1..n-1 break the precondition; they are skipped.
  Ints({9, 1, -5}).BuildInverseMap(3, inverse);
  EXPECT_EQ(Elements(inverse), (std::vector<int>{-1, 1, -1}));
  // The inverse may be the map itself.
  OrvoIntArray self = Ints({2, 0, 1});
  // {2, 0, 1} inverts to {1, 2, 0}, so each map value must be read before its slot is overwritten.
  self.BuildInverseMap(3, self);
  EXPECT_EQ(Elements(self), (std::vector<int>{1, 2, 0}));
}

TEST(OrvoIntArray, IntersectAppendsInThisArraysOrder) {
  const OrvoIntArray a = Ints({4, 1, 9});
  const OrvoIntArray sorted = Ints({1, 2, 4});
  OrvoIntArray result = Ints({8});
  // The result keeps its 8. The elements of a found in sorted are appended in a's order: 4, then
  // 1; 9 is absent.
  a.Intersect(sorted, result);
  EXPECT_EQ(Elements(result), (std::vector<int>{8, 4, 1}));
  // The result may be either operand.
  OrvoIntArray self = Ints({4, 1, 9});
  // Elements appended to self are not scanned again, so only 4 and 1 are added once.
  self.Intersect(sorted, self);
  EXPECT_EQ(Elements(self), (std::vector<int>{4, 1, 9, 4, 1}));
  OrvoIntArray other = Ints({1, 2, 4});
  a.Intersect(other, other);
  EXPECT_EQ(Elements(other), (std::vector<int>{1, 2, 4, 4, 1}));
}

// --- OrvoListOfDouble -------------------------------------------------------------------------

TEST(OrvoListOfDouble, Construction) {
  EXPECT_EQ(OrvoListOfDouble().Size(), 0);
  // A sized list starts as zeros.
  EXPECT_EQ(Elements(OrvoListOfDouble(3)), std::vector<double>(3, 0.0));
  const double raw[] = {1.5, 2.5, 3.5};
  // Only the first two of the three raw values are copied.
  const OrvoListOfDouble list(raw, 2);
  EXPECT_EQ(Elements(list), (std::vector<double>{1.5, 2.5}));
  OrvoListOfDouble copy(list);
  EXPECT_TRUE(copy == list);
  copy.Set(0, 9.0);
  EXPECT_TRUE(copy != list);
  copy = list;
  EXPECT_TRUE(copy == list);
}

TEST(OrvoListOfDouble, SizeAppendAndInsert) {
  OrvoListOfDouble a(2);
  a.Size(4);
  // Growing with a value fills only the new slot; the earlier growth padded with zeros.
  a.Size(5, 2.0);
  EXPECT_EQ(Elements(a), (std::vector<double>{0, 0, 0, 0, 2}));
  a.Size(2);
  OrvoListOfDouble b;
  b.Append(1.0);
  b.Append(2.0);
  b.Append(3.0);
  a.Append(b);
  EXPECT_EQ(a.Size(), 5);
  EXPECT_EQ(Elements(a), (std::vector<double>{0, 0, 1, 2, 3}));
  // Appending a list to itself doubles it from 5 to 10 elements.
  a.Append(a);
  EXPECT_EQ(a.Size(), 10);
  a.Size(2);
  a.Insert(7.0, 1);  // value first, index second
  // An index past the end appends: with three elements, 8 lands at index 3.
  a.Insert(8.0, 10);
  EXPECT_EQ(Elements(a), (std::vector<double>{0, 7, 0, 8}));
  a.RemovePosition(1);
  a.RemovePosition(9);  // ignored
  EXPECT_EQ(Elements(a), (std::vector<double>{0, 0, 8}));
  a.RemoveAll();
  EXPECT_EQ(a.Size(), 0);
}

TEST(OrvoListOfDouble, RemoveByValue) {
  OrvoListOfDouble a;
  for (double v : {1.0, 0.0, 2.0, 1.0, -0.0}) a.Append(v);
  // The search starts at index 1, so the 1.0 at index 0 is passed over and 3 is returned.
  EXPECT_EQ(a.Locate(1.0, 1), 3);
  EXPECT_EQ(a.RemoveValue(5.0), -1);
  // Both 0.0 and -0.0 count as nulls, so 2 are removed and {1, 2, 1} is left.
  EXPECT_EQ(a.RemoveNulls(), 2);
  OrvoListOfDouble gone;
  for (double v : {1.0, 7.0, 1.0, 1.0}) gone.Append(v);
  // Every element equal to any entry of gone is removed: the two 1.0s. 7 is absent, and the
  // repeated 1.0s in gone add nothing to the count.
  EXPECT_EQ(a.Remove(gone), 2);
  EXPECT_EQ(Elements(a), (std::vector<double>{2.0}));
  gone.Append(std::nan(""));
  // Removing a list from itself empties it, NaN included, even though NaN never compares equal
  // with ==.
  EXPECT_EQ(gone.Remove(gone), 5);
  EXPECT_EQ(gone.Size(), 0);
}

}  // namespace
