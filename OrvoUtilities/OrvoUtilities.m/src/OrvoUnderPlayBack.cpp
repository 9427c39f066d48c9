#include "OrvoUnderPlayBack.h"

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
bool g_EnvironmentConsulted = false;

}  // namespace

OrvoUnderPlayBack* OrvoUnderPlayBack::_Singleton = nullptr;
unsigned char OrvoUnderPlayBack::_DynamicLoadingHasBeenTried = 0;

OrvoUnderPlayBack::OrvoUnderPlayBack() {
  if (!_Singleton) _Singleton = this;
}

OrvoUnderPlayBack::OrvoUnderPlayBack(const OrvoUnderPlayBack&) {}

OrvoUnderPlayBack& OrvoUnderPlayBack::operator=(const OrvoUnderPlayBack&) {
  return *this;
}

OrvoUnderPlayBack::~OrvoUnderPlayBack() {
  if (_Singleton == this) _Singleton = nullptr;
}

OrvoUnderPlayBack* OrvoUnderPlayBack::GetSingleton(unsigned char force) {
  if (_Singleton) return _Singleton;
  if (!force || _DynamicLoadingHasBeenTried) {
    if (g_EnvironmentConsulted) return _Singleton;
    g_EnvironmentConsulted = true;
    if (!OrvoInternal::PlatformGetEnv(kPlayBackVariable)) return nullptr;
    // A forced load may have failed before the variable was first read: not again.
    if (_DynamicLoadingHasBeenTried) return _Singleton;
  }
  _DynamicLoadingHasBeenTried = 1;
  if (!OrvoInternal::PlatformLoadModule(kPlayBackModule))
    *GetGlobalParameters().GetTraceStream() << kLoadFailedLine << orvendl;
  // The module's object registered itself while the module was loading.
  return _Singleton;
}
