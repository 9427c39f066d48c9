// ORVO_EXPORT marks the library's exported API. The library is built with hidden
// visibility, so only what carries this macro is visible to its users, as in a DLL's
// export list. On Windows the same mark exports from the DLL while it is built and imports
// for its users (the default: the CMake package needs to set nothing); the white-box tests,
// linked to the library's objects statically, import nothing.
#pragma once

#if defined(_WIN32)
#if defined(ORVO_BUILDING_LIBRARY)
#define ORVO_EXPORT __declspec(dllexport)
#elif defined(ORVO_STATIC_TESTING)
#define ORVO_EXPORT
#else
#define ORVO_EXPORT __declspec(dllimport)
#endif
#else
#define ORVO_EXPORT __attribute__((visibility("default")))
#endif
