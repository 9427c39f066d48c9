// The platform layer: the only code of the library that calls the operating system.
// Everything here is internal (hidden in the shared library) and free of locale effects.
// One interface, two sides chosen by the build: OrvoPlatformPosix.cpp and OrvoPlatformWin32.cpp.
// Paths are narrow strings as the rest of the library holds them (on Windows in the ANSI code
// page, as the C runtime's narrow file functions read them).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#if defined(__MINGW32__)
#define ORVO_PLATFORM_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#elif defined(__GNUC__)
#define ORVO_PLATFORM_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ORVO_PLATFORM_PRINTF(f, a)
#endif

namespace OrvoInternal {

// --- Names -------------------------------------------------------------------------
// Separator of the paths the library composes; parsing accepts both on every platform.
#if defined(_WIN32)
inline constexpr char kPlatformPathSeparator = '\\';
#else
inline constexpr char kPlatformPathSeparator = '/';
#endif

// --- Clock -------------------------------------------------------------------------
// Monotonic clock ticks of 1/100000 second, truncated to 32 bits (wraps after ~11.9 h).
std::int32_t PlatformClockTicks();

// --- Files ---------------------------------------------------------------------------
// True when anything stands at path: a file, a folder, a device or a symbolic link (even one
// whose target is missing), so that a free name is one that nothing holds.
bool PlatformFileExists(const char* path);
// Copies a regular file; with failIfExists an existing target is left alone and false returned.
// A target that is the source itself (under any name) is left alone too, and false returned.
bool PlatformCopyFile(const char* from, const char* to, bool failIfExists);
// Opens a regular file for reading and tells its size. Anything else (a directory, pipe,
// device, ...) is turned away without being read, and opening it does not block.
enum class PlatformOpenResult { Opened, NotFound, NotRegular, Unreadable };
using PlatformFileHandle = std::intptr_t;
PlatformOpenResult PlatformOpenRegularFile(const char* path, PlatformFileHandle& file,
                                           std::uint64_t& size);
// Reads up to size bytes: the count read, 0 at the end of the file, -1 on an error.
long long PlatformReadFile(PlatformFileHandle file, char* buffer, std::size_t size);
void PlatformCloseFile(PlatformFileHandle file);

// Creates a new file for writing (O_CREAT | O_EXCL | O_NOFOLLOW; CREATE_NEW on Windows): what
// stands at path already is never opened, emptied or written through.
//   Created  the file is new and open in file.
//   Taken    a regular file or a symbolic link (even a dangling one) holds the name; nothing
//            is opened: the caller tries another name.
//   Special  a device, pipe or other non-regular file stands there and takes writes: it is
//            open in file, as the user named it. A pipe without a reader does not take them.
//   Refused  a folder, or a non-regular file that cannot take writes; reason says why.
//   Failed   the file cannot be made (missing folder, permissions, a name too long, ...);
//            reason says why.
// Reasons are short fixed texts ("no such folder", "permission denied", ...).
enum class PlatformCreateResult { Created, Taken, Special, Refused, Failed };
PlatformCreateResult PlatformCreateFile(const char* path, PlatformFileHandle& file,
                                        const char*& reason);
// Writes all size bytes, retrying short writes; false on an error.
bool PlatformWriteFile(PlatformFileHandle file, const char* data, std::size_t size);

// --- Environment and date --------------------------------------------------------------
const char* PlatformGetEnv(const char* name);  // null when unset
struct PlatformDate {
  int year, month, day;  // month 1..12
};
PlatformDate PlatformLocalDate();

// --- Modules ---------------------------------------------------------------------------
// Loads the shared module of that bare name ("Name" is Name.dll on Windows, libName.so or
// libName.dylib elsewhere) through the system loader's own search path, never from the current
// directory. Null on failure. Never unloaded by the library.
void* PlatformLoadModule(const char* name);

// --- Floating point rounding ------------------------------------------------------------
enum class PlatformRounding { Nearest, Down, Up, TowardZero };
PlatformRounding PlatformGetRounding();
bool PlatformSetRounding(PlatformRounding mode);

// --- Byte search -------------------------------------------------------------------------
// First occurrence of the m bytes at what within the n bytes at text (memmem), null when absent
// or m is 0. Linear in n + m.
const char* PlatformFindBytes(const char* text, std::size_t n, const char* what, std::size_t m);

// --- Number text ------------------------------------------------------------------------
// printf-style formatting that always uses '.' as decimal separator, whatever the process
// locale. Returns what vsnprintf returns.
int PlatformFormat(char* buffer, std::size_t size, const char* format, ...)
    ORVO_PLATFORM_PRINTF(3, 4);
int PlatformFormatV(char* buffer, std::size_t size, const char* format, va_list args);

// --- Threads ----------------------------------------------------------------------------
using PlatformThreadFunction = unsigned int (*)(void*);

// Creates a thread that waits at a start gate until PlatformThreadResume; its 32-bit
// system id is known (and returned in *id) before this returns. Null on failure.
void* PlatformThreadCreateSuspended(PlatformThreadFunction function, void* data, std::uint32_t* id);
void PlatformThreadResume(void* thread);
// Waits until every thread of the array has ended. False on a null handle.
bool PlatformThreadWaitAll(void* const* threads, int count);
// Releases a handle. A thread never resumed is released from its gate without running its
// function; a running thread is waited for first, so no thread outlives its handle.
void PlatformThreadClose(void* thread);
std::uint32_t PlatformCurrentThreadId();
int PlatformProcessorCount();
// Offers the rest of the calling thread's time slice to another ready thread.
void PlatformThreadYield();

// Manual-reset event: stays set until reset; Wait returns at once while it is set.
class PlatformEvent {
 public:
  PlatformEvent();
  ~PlatformEvent();
  PlatformEvent(const PlatformEvent&) = delete;
  PlatformEvent& operator=(const PlatformEvent&) = delete;
  void Set();
  void Reset();
  void Wait();

 private:
  struct State;
  State* m_state;
};

// --- Diagnostics --------------------------------------------------------------------------
// The C runtime's failed-assertion routine: reports expression, file and line on standard
// error and aborts the process.
void PlatformAssertFail(const char* expression, const char* file, unsigned int line,
                        const char* function);
// Raises a debugger breakpoint trap (SIGTRAP; a breakpoint exception on Windows); without a
// debugger the process ends.
void PlatformBreakpoint();

}  // namespace OrvoInternal
