// Reads a fuzzer's bytes as a stream of small decisions. Past the end every read gives zero,
// so any input, even an empty one, decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace OrvoFuzz {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  bool AtEnd() const { return m_pos >= m_size; }
  std::size_t Remaining() const { return m_pos < m_size ? m_size - m_pos : 0; }

  std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  bool Bool() { return Byte() & 1; }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | (std::uint32_t{U16()} << 16); }
  std::uint64_t U64() { return std::uint64_t{U32()} | (std::uint64_t{U32()} << 32); }
  // A value in [0, n), n >= 1.
  unsigned Below(unsigned n) { return n <= 256 ? Byte() % n : U32() % n; }
  // A value in [lo, hi].
  int Range(int lo, int hi) {
    return lo + static_cast<int>(Below(static_cast<unsigned>(hi - lo + 1)));
  }
  double Double() {
    const std::uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // Up to maxLength raw bytes (zero bytes included).
  std::string Bytes(std::size_t maxLength) {
    std::size_t n = Below(static_cast<unsigned>(maxLength + 1));
    if (n > Remaining()) n = Remaining();
    std::string s(reinterpret_cast<const char*>(m_data + m_pos), n);
    m_pos += n;
    return s;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_pos = 0;
};

// Ends the run so that libFuzzer keeps the input: a divergence is a finding like a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace OrvoFuzz

#define ORVO_FUZZ_CHECK(condition)    \
  ((condition) ? static_cast<void>(0) \
               : ::OrvoFuzz::Fail(#condition " at line " ORVO_FUZZ_STR(__LINE__)))
#define ORVO_FUZZ_STR(x) ORVO_FUZZ_STR2(x)
#define ORVO_FUZZ_STR2(x) #x
