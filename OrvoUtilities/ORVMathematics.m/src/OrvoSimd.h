// The vector types of the library's numerical kernels (not installed).
//
// A kernel is written once, as a template on its width W (doubles per register) against the
// operations below, and instantiated per width; the callers choose the instantiation once, by
// KernelWidth():
//
//   W = 1  portable: plain doubles and 64-bit masks, for every compiler and processor; the
//          scalar twin of the wider forms, and what ORVO_PORTABLE_KERNELS=1 forces;
//   W = 2  two doubles per register through the vector extensions of GCC and Clang: SSE2 on
//          x86-64 (its baseline), NEON on aarch64, the compiler's own lowering elsewhere;
//   W = 4  four doubles per register: AVX on x86-64, where the processor has it (an
//          instantiation needs ORVO_SIMD_TARGET_4 on the function that holds it). Not on
//          Windows, whose 16-byte stack alignment GCC does not raise for these registers.
//
// Every operation is element-wise and rounds on its own, exactly as the scalar expression on
// one element does (the build never contracts a product and a sum into a fused multiply-add,
// see CMakeLists.txt): written in the order of its scalar twin, a kernel gives the same bits at
// every width. Select works on the bits, so a lane it keeps is kept bit for bit (-0.0, NaN
// payloads).
//
// Usage:
//   template <int W>
//   ORVO_SIMD_INLINE void Scale(double* x, int n, double a) {
//     const Simd::Doubles<W> aw = Simd::Broadcast<W>(a);
//     int j = 0;
//     for (; j + W <= n; j += W) Simd::Store<W>(x + j, Simd::Load<W>(x + j) * aw);
//     for (; j < n; ++j) x[j] *= a;
//   }
//   void Scale1(double* x, int n, double a) { Scale<1>(x, n, a); }
//   #if ORVO_SIMD_HAVE_4
//   ORVO_SIMD_TARGET_4 void Scale4(double* x, int n, double a) { Scale<4>(x, n, a); }
//   #endif
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
#define ORVO_SIMD_HAVE_2 1
#define ORVO_SIMD_INLINE __attribute__((always_inline)) inline
#else
#define ORVO_SIMD_HAVE_2 0
#if defined(_MSC_VER)
#define ORVO_SIMD_INLINE __forceinline
#else
#define ORVO_SIMD_INLINE inline
#endif
#endif

#if ORVO_SIMD_HAVE_2 && defined(__x86_64__) && !defined(_WIN32)
#define ORVO_SIMD_HAVE_4 1
#define ORVO_SIMD_TARGET_4 __attribute__((target("avx")))
#else
#define ORVO_SIMD_HAVE_4 0
#define ORVO_SIMD_TARGET_4
#endif

#if defined(__GNUC__) || defined(__clang__)
// In the files that include this header, four-double values pass only between always-inlined
// helpers inside AVX functions (the compiler fails the build where it cannot inline one): the
// calling convention that GCC and Clang warn about for them never applies.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace OrvoInternal::Simd {

template <int W>
struct Pack;

template <>
struct Pack<1> {
  using Doubles = double;
  using Mask = std::int64_t;
};

#if ORVO_SIMD_HAVE_2
template <>
struct Pack<2> {
  typedef double Doubles __attribute__((vector_size(16)));
  typedef std::int64_t Mask __attribute__((vector_size(16)));
};
#endif

#if ORVO_SIMD_HAVE_4
template <>
struct Pack<4> {
  typedef double Doubles __attribute__((vector_size(32)));
  typedef std::int64_t Mask __attribute__((vector_size(32)));
};
#endif

// W doubles, and W lane masks (all ones: take, 0: keep).
template <int W>
using Doubles = typename Pack<W>::Doubles;
template <int W>
using Mask = typename Pack<W>::Mask;

// Unaligned loads and stores.
template <int W>
ORVO_SIMD_INLINE Doubles<W> Load(const double* p) {
  Doubles<W> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <int W>
ORVO_SIMD_INLINE void Store(double* p, Doubles<W> v) {
  std::memcpy(p, &v, sizeof v);
}
template <int W>
ORVO_SIMD_INLINE Mask<W> LoadMask(const std::int64_t* p) {
  Mask<W> m;
  std::memcpy(&m, p, sizeof m);
  return m;
}

// x in every lane (by assignment: no arithmetic, so -0.0 stays -0.0).
template <int W>
ORVO_SIMD_INLINE Doubles<W> Broadcast(double x) {
  if constexpr (W == 1) {
    return x;
  } else {
    Doubles<W> v;
    for (int q = 0; q < W; ++q) v[q] = x;
    return v;
  }
}

// Lane q from row q: rows[q][j] (lanes across the rows of a matrix).
template <int W>
ORVO_SIMD_INLINE Doubles<W> Gather(double* const* rows, int j) {
  if constexpr (W == 1) {
    return rows[0][j];
  } else {
    Doubles<W> v;
    for (int q = 0; q < W; ++q) v[q] = rows[q][j];
    return v;
  }
}

// rows[q][j] = lane q.
template <int W>
ORVO_SIMD_INLINE void Scatter(double* const* rows, int j, Doubles<W> v) {
  if constexpr (W == 1) {
    rows[0][j] = v;
  } else {
    for (int q = 0; q < W; ++q) rows[q][j] = v[q];
  }
}

// r where the mask is all ones, else a, bit for bit: a ^ ((a ^ r) & mask) (a blend on the sign
// bits is turned into element-wise branches by some compilers without AVX2).
template <int W>
ORVO_SIMD_INLINE Doubles<W> Select(Mask<W> mask, Doubles<W> r, Doubles<W> a) {
  Mask<W> ab;
  Mask<W> rb;
  std::memcpy(&ab, &a, sizeof ab);
  std::memcpy(&rb, &r, sizeof rb);
  const Mask<W> kept = ab ^ ((ab ^ rb) & mask);
  Doubles<W> out;
  std::memcpy(&out, &kept, sizeof out);
  return out;
}

// The widest kernels that the build and the processor allow: 4 where the build has them and the
// processor has AVX, else 2 where the build has them, else 1. OrvoSimd.cpp.
int WidestKernelWidth();

// The width of the kernels to run: WidestKernelWidth(), or 1 when the environment variable
// ORVO_PORTABLE_KERNELS is set to anything but 0 (so that the tests can run the portable
// kernels on any machine). Read on the first call; the kernels' callers choose once.
int KernelWidth();

}  // namespace OrvoInternal::Simd
