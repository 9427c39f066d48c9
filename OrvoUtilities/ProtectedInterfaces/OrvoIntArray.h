// OrvoIntArray: index lists and index maps, optionally seen as a row-major table.
//
// Guarantees:
// - Everything of OrvoArray<int>: up to 32 ints live inside the object without touching the heap,
//   growth N -> N+1 -> doubling, plain-value copies.
// - As a table, element (row, column) lives at index row * GetNbOfColumns() + column. The number
//   of columns (1 unless set) changes only through the three-argument constructor, copying and
//   SetDimension; other members treat the array as a flat list.
// - Fill and BuildInverseMap report a negative length through OrvoAssertError and then change
//   nothing. operator() and the index-map members do not check their arguments.
//
// Unlike std::vector<int>: Resize(n, flag) always fills with zeros (the flag is ignored), and
// Fill, Resize and Set hide the OrvoArray<int> members of the same name. Not thread-safe.
#pragma once

#include <cstdint>

#include "OrvoArray.h"
#include "OrvoExport.h"

class OrvoBoolArray;

class ORVO_EXPORT OrvoIntArray : public OrvoArray<int> {
 public:
  // --- Construction ---
  OrvoIntArray() = default;
  OrvoIntArray(const OrvoIntArray& other) = default;
  OrvoIntArray(OrvoIntArray&& other) noexcept = default;
  OrvoIntArray(int n, int value);  // n copies of value, 1 column
  // rows * columns copies of value; a column count below 1 is taken as 1.
  OrvoIntArray(int rows, int columns, int value);
  OrvoIntArray& operator=(const OrvoIntArray& other) = default;
  OrvoIntArray& operator=(OrvoIntArray&& other) noexcept = default;
  ~OrvoIntArray() = default;

  // --- Table view ---
  int operator()(int row, int column) const { return m_data[row * m_columns + column]; }
  int& operator()(int row, int column) { return m_data[row * m_columns + column]; }
  int GetNbOfColumns() const { return m_columns; }
  // Sets the number of columns when columns > 0; otherwise keeps the current one.
  void SetDimension(int columns);
  // Grows with zeros to at least (row + 1) rows and returns the address of the row's first
  // element; like every pointer into the array, it is invalidated by the next growth.
  int* GetRow(int row);

  // --- Whole array ---
  // Exactly n copies of value; checks n >= 0.
  void Fill(int n, int value);
  // Grows (with zeros) or shrinks to n elements; the flag has no effect.
  void Resize(int n, unsigned char flag);
  void QuickSort();  // ascending, not stable
  // On an ascending array: index of the first element equal to value, or -1.
  int BinarySearch(int value) const;

  // --- Index maps ---
  // Replaces the contents by the ascending indices of the set flags; returns their number.
  int FillIdxFrom(const OrvoBoolArray& flags);
  // Replaces the contents by the ascending indices of the elements > 0; returns their number.
  int MapIdxOfPositive();
  // inverse becomes n times -1, then inverse[e] = i for every element e (other than -1) at index
  // i. Elements are expected in -1..n-1; others are skipped. Checks n >= 0.
  void BuildInverseMap(int n, OrvoIntArray& inverse) const;
  // Appends to result, in this array's order, the elements that other (ascending) contains;
  // result is not cleared first.
  void Intersect(const OrvoIntArray& other, OrvoIntArray& result) const;

 private:
  std::int32_t m_columns = 1;
};
