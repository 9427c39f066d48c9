/*
 * Keeps a byte array of 0/1 flags together with m_count, the number of set flags, and holds the
 * two in step through every change. Each mutator passes its input through AsFlag so stored bytes
 * stay 0 or 1, then either adjusts the count by the change or recounts with std::count. Check
 * restores both after bytes were written directly.
 */
#include "OrvoBoolArray.h"

#include <algorithm>
#include <functional>

#include "OrvoAssertSites.h"

namespace {

// Any nonzero byte, such as 7, becomes 1, so that counting the value 1 sees it.
unsigned char AsFlag(unsigned char value) {
  return value != 0 ? 1 : 0;
}

}  // namespace

OrvoBoolArray::OrvoBoolArray(OrvoBoolArray&& other) noexcept
    : Base(static_cast<Base&&>(other)), m_count(other.m_count) {
  // The moved-from array no longer counts the flags it handed over.
  other.m_count = 0;
}

OrvoBoolArray::OrvoBoolArray(int n, unsigned char flag) : Base(n, AsFlag(flag)) {
  m_count = flag != 0 ? m_size : 0;
}

OrvoBoolArray& OrvoBoolArray::operator=(OrvoBoolArray&& other) noexcept {
  if (this == &other) return *this;
  Base::operator=(static_cast<Base&&>(other));
  m_count = other.m_count;
  other.m_count = 0;
  return *this;
}

void OrvoBoolArray::Append(unsigned char flag) {
  push_back(AsFlag(flag));
  m_count += AsFlag(flag);
}

void OrvoBoolArray::Set(int index, unsigned char flag) {
  if (!(0 <= index && index < Size())) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::BoolArraySet);
    return;
  }
  const unsigned char value = AsFlag(flag);
  // Returning on an unchanged value keeps the count right: setting 1 on a 1 would otherwise add
  // one.
  if (m_data[index] == value) return;
  m_data[index] = value;
  m_count += value != 0 ? 1 : -1;
}

void OrvoBoolArray::Set(const unsigned char* flags) {
  // Otherwise m_size bytes are read from flags; std::less below orders the pointers even when they
  // point into different arrays.
  if (flags == nullptr) return;
  // flags may point into this array: walk in the direction that reads each byte before it is
  // overwritten.
  if (std::less<const unsigned char*>()(flags, m_data)) {
    for (int i = m_size - 1; i >= 0; --i) m_data[i] = AsFlag(flags[i]);
  } else {
    for (int i = 0; i < m_size; ++i) m_data[i] = AsFlag(flags[i]);
  }
  m_count = static_cast<std::int32_t>(std::count(m_data, m_data + m_size, 1));
}

void OrvoBoolArray::Fill(int n, unsigned char flag) {
  if (!(n >= 0)) {
    OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::BoolArrayFill);
    return;
  }
  // Zeroing the size first makes resize give all n entries the new flag, instead of keeping the
  // old ones.
  m_size = 0;
  resize(n, AsFlag(flag));
  m_count = flag != 0 ? n : 0;
}

void OrvoBoolArray::IncreaseSize(int n, unsigned char flag) {
  if (n <= 0) return;
  resize(m_size + n, AsFlag(flag));
  if (flag != 0) m_count += n;
}

void OrvoBoolArray::Inverse() {
  for (int i = 0; i < m_size; ++i) m_data[i] = m_data[i] == 0 ? 1 : 0;
  // For example, 5 flags with 2 set become 5 flags with 3 set.
  m_count = m_size - m_count;
}

void OrvoBoolArray::Check() {
  for (int i = 0; i < m_size; ++i) m_data[i] = AsFlag(m_data[i]);
  m_count = static_cast<std::int32_t>(std::count(m_data, m_data + m_size, 1));
}
