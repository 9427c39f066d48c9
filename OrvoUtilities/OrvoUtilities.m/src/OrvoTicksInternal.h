// Tick arithmetic shared by the run protocol, the timing members and the global time accounts.
//
// Times are 32-bit tick counts that wrap: sums and differences are taken modulo 2^32 so that
// an interval stays right when the clock passes its largest value, and no signed overflow
// ever happens. The process-wide accounts (_sTotal, the per-kind time and calls) may be
// updated by runs in parallel mode, so they are changed through atomic references.
#pragma once

#include <atomic>
#include <cstdint>

namespace OrvoInternal {

inline std::int32_t TicksAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

inline std::int32_t TicksSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Atomic fetch_add on a signed integer wraps by definition.
inline void AtomicAdd(std::int32_t& account, std::int32_t ticks) {
  std::atomic_ref<std::int32_t>(account).fetch_add(ticks, std::memory_order_relaxed);
}

inline std::int32_t AtomicLoad(std::int32_t& account) {
  return std::atomic_ref<std::int32_t>(account).load(std::memory_order_relaxed);
}

inline void AtomicStore(std::int32_t& account, std::int32_t value) {
  std::atomic_ref<std::int32_t>(account).store(value, std::memory_order_relaxed);
}

}  // namespace OrvoInternal
