// OrvoListOfDouble: a list of values.
//
// Guarantees: everything of OrvoArray<double> (up to 36 values inside the object without touching
// the heap, growth N -> N+1 -> doubling, plain-value copies, comparison by value so NaN is never
// equal). Indices are not checked; a removal outside the list is ignored.
//
// Unlike OrvoArray<double>: Insert takes the value first and the index second, and Size(n) and
// Size(n, v) resize. Unlike std::vector<double>: Remove and RemoveValue work by value and report
// what they found. Not thread-safe.
#pragma once

#include "OrvoArray.h"
#include "OrvoExport.h"

class ORVO_EXPORT OrvoListOfDouble : public OrvoArray<double> {
 public:
  // --- Construction ---
  OrvoListOfDouble() = default;
  OrvoListOfDouble(const OrvoListOfDouble& other) = default;
  OrvoListOfDouble(OrvoListOfDouble&& other) noexcept = default;
  explicit OrvoListOfDouble(int n);               // n zeros
  OrvoListOfDouble(const double* values, int n);  // n values copied from values
  OrvoListOfDouble& operator=(const OrvoListOfDouble& other) = default;
  OrvoListOfDouble& operator=(OrvoListOfDouble&& other) noexcept = default;
  ~OrvoListOfDouble() = default;

  // --- Size ---
  int Size() const { return m_size; }
  void Size(int n) { OrvoArray<double>::Resize(n, 0.0); }  // new values 0.0
  void Size(int n, double value) { OrvoArray<double>::Resize(n, value); }

  // --- Changes ---
  void Append(double value) { push_back(value); }
  void Append(const OrvoListOfDouble& other);
  // Inserts before index; an index at or past the end appends.
  void Insert(double value, int index) { InsertAt(index, value); }
  void RemovePosition(int index) { RemoveIndex(index); }
  // Given this very list, empties it and returns the former size; otherwise removes the first
  // occurrence of each value of other and returns how many were found.
  int Remove(const OrvoListOfDouble& other);
};
