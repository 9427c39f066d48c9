#include "OrvoUnderPlayBack.h"

#include <atomic>
#include <mutex>

#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"
#include "Platform/OrvoPlatform.h"

namespace {

// The environment variable whose presence asks for the play-back module.
constexpr const char* kPlayBackVariable = "PlayBack_zip";

// The module's bare name; the platform makes the file name and the loader's own search path
// finds it (the current directory is not searched).
constexpr const char* kPlayBackModule = "OrvoUnderPlayBack";

// Written on the trace stream when the module cannot be loaded.
constexpr const char* kLoadFailedLine = "<** OrvoUnderPlayBack";

// Whether PlayBack_zip has been looked at: it is read once per process.
std::atomic<bool> g_EnvironmentConsulted{false};

// Serialises the first look-up (reading the variable, loading the module), which parallel-mode
// runs may reach from several threads at once. Recursive: a module's start-up code may ask for
// the singleton while it is being loaded. Made on first use, so no load order can reach it unmade.
std::recursive_mutex& LookUpMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace

std::atomic<OrvoUnderPlayBack*> OrvoUnderPlayBack::s_Singleton{nullptr};
std::atomic<unsigned char> OrvoUnderPlayBack::s_DynamicLoadingHasBeenTried{0};

OrvoUnderPlayBack::OrvoUnderPlayBack() {
  OrvoUnderPlayBack* none = nullptr;
  s_Singleton.compare_exchange_strong(none, this);
}

OrvoUnderPlayBack::OrvoUnderPlayBack(const OrvoUnderPlayBack&) {}

OrvoUnderPlayBack& OrvoUnderPlayBack::operator=(const OrvoUnderPlayBack&) {
  return *this;
}

OrvoUnderPlayBack::~OrvoUnderPlayBack() {
  OrvoUnderPlayBack* self = this;
  s_Singleton.compare_exchange_strong(self, nullptr);
}

OrvoUnderPlayBack* OrvoUnderPlayBack::GetRegisteredObject() {
  return s_Singleton.load();
}

unsigned char OrvoUnderPlayBack::HasDynamicLoadingBeenTried() {
  return s_DynamicLoadingHasBeenTried.load();
}

OrvoUnderPlayBack* OrvoUnderPlayBack::GetSingleton(unsigned char force) {
  if (OrvoUnderPlayBack* registered = s_Singleton.load()) return registered;
  // Once the environment was read (and a forced load tried, if asked), nothing is left to do.
  if (g_EnvironmentConsulted.load() && (!force || s_DynamicLoadingHasBeenTried.load()))
    return s_Singleton.load();

  std::lock_guard<std::recursive_mutex> lock(LookUpMutex());
  if (OrvoUnderPlayBack* registered = s_Singleton.load()) return registered;
  if (!force || s_DynamicLoadingHasBeenTried.load()) {
    if (g_EnvironmentConsulted.load()) return s_Singleton.load();
    const bool requested = OrvoInternal::PlatformGetEnv(kPlayBackVariable) != nullptr;
    g_EnvironmentConsulted.store(true);
    if (!requested) return nullptr;
    // A forced load may have failed before the variable was first read: not again.
    if (s_DynamicLoadingHasBeenTried.load()) return s_Singleton.load();
  }
  s_DynamicLoadingHasBeenTried.store(1);
  if (!OrvoInternal::PlatformLoadModule(kPlayBackModule))
    *GetGlobalParameters().GetTraceStream() << kLoadFailedLine << orvendl;
  // The module's object registered itself while the module was loading.
  return s_Singleton.load();
}
