// The choice of the kernels' width (OrvoSimd.h): once per process, on the first call.
#include "ORVMathematics.m/src/OrvoSimd.h"

#include <cstring>

#include "Platform/OrvoPlatform.h"

namespace OrvoInternal::Simd {

namespace {

// Set to anything but "0", the portable kernels run whatever the processor has.
constexpr char kPortableKernelsVariable[] = "ORVO_PORTABLE_KERNELS";

int ChooseKernelWidth() {
  const char* portable = PlatformGetEnv(kPortableKernelsVariable);
  if (portable && *portable && std::strcmp(portable, "0") != 0) return 1;
  return WidestKernelWidth();
}

}  // namespace

int WidestKernelWidth() {
#if ORVO_SIMD_HAVE_4
  if (__builtin_cpu_supports("avx")) return 4;
#endif
  return ORVO_SIMD_HAVE_2 ? 2 : 1;
}

int KernelWidth() {
  static const int width = ChooseKernelWidth();
  return width;
}

}  // namespace OrvoInternal::Simd
