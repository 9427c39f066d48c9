// OrvoBoolArray: an array of flags that keeps a running count of the flags that are set.
//
// Guarantees:
// - Storage, growth, copy and move as ORVSTLVector<unsigned char,64>: up to 64 flags live inside
//   the object without touching the heap.
// - Every flag is stored as 0 or 1 (any non-zero value given is stored as 1), and after every
//   member of this class Count() equals the number of flags set. Code that writes through
//   GetBuffer() must call Check() afterwards to restore the count.
// - Set(index, flag) and Fill report a bad index or length through OrvoAssertError and then
//   change nothing; operator[] and IsSet do not check their index.
//
// Unlike std::vector<bool>: one byte per flag, a raw buffer, and Count() in constant time. The
// vector interface of its storage is not offered, so nothing outside this class can desynchronise
// the count. Not thread-safe.
#pragma once

#include <cstdint>

#include "OrvoArray.h"
#include "OrvoExport.h"

class ORVO_EXPORT OrvoBoolArray : private ORVSTLVector<unsigned char, 64> {
  using Base = ORVSTLVector<unsigned char, 64>;

 public:
  // --- Construction ---
  OrvoBoolArray() = default;
  OrvoBoolArray(const OrvoBoolArray& other) = default;
  OrvoBoolArray(OrvoBoolArray&& other) noexcept;
  OrvoBoolArray(int n, unsigned char flag);  // n copies of flag
  OrvoBoolArray& operator=(const OrvoBoolArray& other) = default;
  OrvoBoolArray& operator=(OrvoBoolArray&& other) noexcept;
  ~OrvoBoolArray() = default;

  // --- Reading ---
  int Size() const { return m_size; }
  int Count() const { return m_count; }
  unsigned char IsAny() const { return m_count != 0; }
  unsigned char operator[](int i) const { return m_data[i]; }
  unsigned char IsSet(int i) const { return m_data[i]; }
  // Writing through the buffer requires a call of Check() afterwards.
  unsigned char* GetBuffer() { return m_data; }
  const unsigned char* GetBuffer() const { return m_data; }

  // --- Changes ---
  void Append(unsigned char flag);
  // Checks 0 <= index < Size().
  void Set(int index, unsigned char flag);
  // Copies Size() flags from flags and recounts; a null pointer does nothing.
  void Set(const unsigned char* flags);
  // Exactly n copies of flag; checks n >= 0.
  void Fill(int n, unsigned char flag);
  // Appends n copies of flag.
  void IncreaseSize(int n, unsigned char flag);
  // Flips every flag.
  void Inverse();
  // Recounts the set flags (storing every non-zero byte as 1).
  void Check();

 private:
  std::int32_t m_count = 0;
};
