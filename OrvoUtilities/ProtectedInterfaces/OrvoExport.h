// ORVO_EXPORT marks the library's exported API. The library is built with hidden
// visibility, so only what carries this macro is visible to its users, as in a DLL's
// export list.
#pragma once

#if defined(_WIN32)
#if defined(ORVO_BUILDING_LIBRARY)
#define ORVO_EXPORT __declspec(dllexport)
#else
#define ORVO_EXPORT __declspec(dllimport)
#endif
#else
#define ORVO_EXPORT __attribute__((visibility("default")))
#endif
