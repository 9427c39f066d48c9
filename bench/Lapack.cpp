// The LAPACK implementations of the comparisons, each loaded by path with dlopen so that one
// process can hold two of them and every line can say which one it used. orvo_compare links no
// LAPACK or BLAS of its own: with none in the global scope, each library's internal calls
// (dgesvd_ to dbdsqr_, dgemm_, ...) resolve within its own dependencies.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "Compare.h"

namespace {

constexpr const char* kOpenBlasPath = "/usr/lib/x86_64-linux-gnu/openblas-pthread/libopenblas.so.0";
constexpr const char* kReferenceBlasPath = "/usr/lib/x86_64-linux-gnu/blas/libblas.so.3";
constexpr const char* kReferenceLapackPath = "/usr/lib/x86_64-linux-gnu/lapack/liblapack.so.3";

using IlaverFunction = void (*)(int*, int*, int*);

std::string LapackVersion(void* handle) {
  auto ilaver = reinterpret_cast<IlaverFunction>(dlsym(handle, "ilaver_"));
  if (!ilaver) return "";
  int major = 0, minor = 0, patch = 0;
  ilaver(&major, &minor, &patch);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// The file a symbol reached through handle comes from.
std::string FileOf(void* handle, const char* symbol) {
  void* address = dlsym(handle, symbol);
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname) return "?";
  return info.dli_fname;
}

void Bind(OrvoBench::LapackImpl& impl, void* handle) {
  impl.dgesvd = reinterpret_cast<OrvoBench::DgesvdFunction>(dlsym(handle, "dgesvd_"));
  impl.dgelsy = reinterpret_cast<OrvoBench::DgelsyFunction>(dlsym(handle, "dgelsy_"));
  if (!impl.Loaded()) impl.error = "dgesvd_ or dgelsy_ missing";
}

OrvoBench::LapackImpl LoadOpenBlas() {
  OrvoBench::LapackImpl impl;
  impl.side = "openblas";
  // Read when the library starts its thread pool; the call below settles it in any case.
  setenv("OPENBLAS_NUM_THREADS", "1", 1);
  void* handle = dlopen(kOpenBlasPath, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    impl.error = std::string("cannot load ") + kOpenBlasPath + " (libopenblas0-pthread)";
    impl.label = "OpenBLAS (not loaded)";
    return impl;
  }
  if (auto setThreads = reinterpret_cast<void (*)(int)>(dlsym(handle, "openblas_set_num_threads")))
    setThreads(1);
  std::string config = "OpenBLAS";
  if (auto getConfig = reinterpret_cast<const char* (*)()>(dlsym(handle, "openblas_get_config"))) {
    config = getConfig();
    // "OpenBLAS 0.3.21 DYNAMIC_ARCH NO_AFFINITY Haswell MAX_THREADS=64": name and version.
    const std::size_t second = config.find(' ', config.find(' ') + 1);
    if (second != std::string::npos) config.resize(second);
  }
  impl.label =
      config + " (LAPACK " + LapackVersion(handle) + ", one thread, " + kOpenBlasPath + ")";
  Bind(impl, handle);
  return impl;
}

OrvoBench::LapackImpl LoadReference() {
  OrvoBench::LapackImpl impl;
  impl.side = "reflapack";
  // The reference BLAS first: LAPACK's need for "libblas.so.3" then binds to it (a loaded
  // library answers for its soname) rather than to whatever the system link points at.
  void* blas = dlopen(kReferenceBlasPath, RTLD_NOW | RTLD_LOCAL);
  void* handle = blas ? dlopen(kReferenceLapackPath, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!handle) {
    impl.error = std::string("cannot load ") + kReferenceBlasPath + " and " + kReferenceLapackPath +
                 " (libblas3, liblapack3)";
    impl.label = "reference LAPACK (not loaded)";
    return impl;
  }
  impl.label = "reference LAPACK " + LapackVersion(handle) + " (" + kReferenceLapackPath +
               ", BLAS " + FileOf(handle, "dgemm_") + ")";
  Bind(impl, handle);
  return impl;
}

}  // namespace

const OrvoBench::LapackImpl& OrvoBench::OpenBlasLapack() {
  static const LapackImpl impl = LoadOpenBlas();
  return impl;
}

const OrvoBench::LapackImpl& OrvoBench::ReferenceLapack() {
  static const LapackImpl impl = LoadReference();
  return impl;
}
