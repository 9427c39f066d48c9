// The Win32 side of the platform layer. Narrow paths are converted from the ANSI code page, as
// the C runtime's narrow file functions read them, and passed to the wide calls.
#include "OrvoPlatform.h"

#include <windows.h>
#include <float.h>
#include <io.h>
#include <locale.h>
#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace OrvoInternal {

namespace {

// Narrow text in the ANSI code page as a wide string; false when it does not convert.
bool Widen(const char* text, std::wstring& wide) {
  const int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (n <= 0) return false;
  wide.assign(static_cast<std::size_t>(n), L'\0');
  if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, wide.data(), n) != n)
    return false;
  wide.resize(static_cast<std::size_t>(n - 1));  // without the terminating zero
  return true;
}

// Volume and file index of an existing file: the same pair means the same file, whatever the
// names (hard links, short names, case).
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
  HANDLE file =
      ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = ::GetFileInformationByHandle(file, &info) != 0;
  ::CloseHandle(file);
  return ok;
}

}  // namespace

// --- Clock -------------------------------------------------------------------------------------

std::int32_t PlatformClockTicks() {
  constexpr long long kTicksPerSecond = 100000;
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  if (!::QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
  if (!::QueryPerformanceCounter(&counter)) return 0;
  // Whole seconds and the remainder apart, so that counter * 100000 cannot overflow.
  const long long f = frequency.QuadPart;
  const long long c = counter.QuadPart;
  const long long ticks = (c / f) * kTicksPerSecond + (c % f) * kTicksPerSecond / f;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ticks));
}

// --- Files -------------------------------------------------------------------------------------

bool PlatformFileExists(const char* path) {
  std::wstring wide;
  // The attributes of a link itself: a link whose target is missing holds its name too.
  return path && Widen(path, wide) && ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool PlatformCopyFile(const char* from, const char* to, bool failIfExists) {
  std::wstring source;
  std::wstring target;
  if (!from || !to || !Widen(from, source) || !Widen(to, target)) return false;
  BY_HANDLE_FILE_INFORMATION in;
  if (!FileIdentity(source, in) || (in.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // Copying a file onto itself (under any name) would empty it first.
  BY_HANDLE_FILE_INFORMATION out;
  if (FileIdentity(target, out) && out.dwVolumeSerialNumber == in.dwVolumeSerialNumber &&
      out.nFileIndexHigh == in.nFileIndexHigh && out.nFileIndexLow == in.nFileIndexLow)
    return false;
  return ::CopyFileW(source.c_str(), target.c_str(), failIfExists ? TRUE : FALSE) != 0;
}

PlatformOpenResult PlatformOpenRegularFile(const char* path, PlatformFileHandle& file,
                                           std::uint64_t& size) {
  file = -1;
  std::wstring wide;
  if (!path || !Widen(path, wide)) return PlatformOpenResult::NotFound;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
               ? PlatformOpenResult::NotFound
               : PlatformOpenResult::Unreadable;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PlatformOpenResult::NotRegular;
  HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return PlatformOpenResult::Unreadable;
  LARGE_INTEGER length;
  const PlatformOpenResult result =
      ::GetFileType(handle) != FILE_TYPE_DISK ? PlatformOpenResult::NotRegular
      : !::GetFileSizeEx(handle, &length)     ? PlatformOpenResult::Unreadable
                                              : PlatformOpenResult::Opened;
  if (result != PlatformOpenResult::Opened) {
    ::CloseHandle(handle);
    return result;
  }
  file = reinterpret_cast<PlatformFileHandle>(handle);
  size = static_cast<std::uint64_t>(length.QuadPart);
  return result;
}

long long PlatformReadFile(PlatformFileHandle file, char* buffer, std::size_t size) {
  DWORD got = 0;
  const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  if (!::ReadFile(reinterpret_cast<HANDLE>(file), buffer, want, &got, nullptr)) return -1;
  return got;
}

void PlatformCloseFile(PlatformFileHandle file) {
  if (file != -1) ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

namespace {

struct ErrorReason {
  DWORD error;
  const char* text;
};
constexpr ErrorReason kErrorReasons[] = {
    {ERROR_PATH_NOT_FOUND, "no such folder"},
    {ERROR_FILE_NOT_FOUND, "no such folder"},
    {ERROR_DIRECTORY, "a part of the path is not a folder"},
    {ERROR_ACCESS_DENIED, "permission denied"},
    {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
    {ERROR_INVALID_NAME, "the name is not valid"},
    {ERROR_WRITE_PROTECT, "a read-only file system"},
    {ERROR_DISK_FULL, "no space left on the device"},
    {ERROR_HANDLE_DISK_FULL, "no space left on the device"},
    {ERROR_SHARING_VIOLATION, "the file is busy"},
    {ERROR_PIPE_BUSY, "nothing reads from it"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many open files"},
};

const char* ReasonOf(DWORD error) {
  for (const ErrorReason& r : kErrorReasons)
    if (r.error == error) return r.text;
  thread_local char text[40];
  std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(error));
  return text;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What stands at a taken name: a regular file or a link keeps it; a device or a pipe is opened
// as it is when it takes writes.
PlatformCreateResult OpenExisting(const std::wstring& path, PlatformFileHandle& file,
                                  const char*& reason) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PlatformCreateResult::Taken;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PlatformCreateResult::Taken;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    reason = "a folder stands there";
    return PlatformCreateResult::Refused;
  }
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = ReasonOf(::GetLastError());
    return PlatformCreateResult::Refused;
  }
  if (::GetFileType(handle) == FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return PlatformCreateResult::Taken;
  }
  file = reinterpret_cast<PlatformFileHandle>(handle);
  return PlatformCreateResult::Special;
}

}  // namespace

PlatformCreateResult PlatformCreateFile(const char* path, PlatformFileHandle& file,
                                        const char*& reason) {
  file = -1;
  reason = "";
  std::wstring wide;
  if (!path || !*path || !Widen(path, wide)) {
    reason = "the name is not valid";
    return PlatformCreateResult::Failed;
  }
  // CREATE_NEW never opens what exists, and a link at the name counts as existing.
  HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    file = reinterpret_cast<PlatformFileHandle>(handle);
    // Device names (NUL, CON, ...) open as the device whatever the disposition.
    return ::GetFileType(handle) == FILE_TYPE_DISK ? PlatformCreateResult::Created
                                                   : PlatformCreateResult::Special;
  }
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
    return OpenExisting(wide, file, reason);
  // A folder at the name is reported as access denied.
  if (error == ERROR_ACCESS_DENIED) {
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return OpenExisting(wide, file, reason);
  }
  reason = ReasonOf(error);
  return PlatformCreateResult::Failed;
}

bool PlatformWriteFile(PlatformFileHandle file, const char* data, std::size_t size) {
  if (file == -1) return false;
  constexpr std::size_t kMaxChunk = 0x40000000u;  // one WriteFile takes a 32-bit count
  while (size > 0) {
    const DWORD want = static_cast<DWORD>(size > kMaxChunk ? kMaxChunk : size);
    DWORD put = 0;
    if (!::WriteFile(reinterpret_cast<HANDLE>(file), data, want, &put, nullptr) || put == 0)
      return false;
    data += put;
    size -= put;
  }
  return true;
}

// --- Environment and date ----------------------------------------------------------------------

const char* PlatformGetEnv(const char* name) {
  return name ? std::getenv(name) : nullptr;
}

PlatformDate PlatformLocalDate() {
  const __time64_t now = ::_time64(nullptr);
  std::tm local{};
  if (::_localtime64_s(&local, &now) != 0) return {1970, 1, 1};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// --- Modules -----------------------------------------------------------------------------------

void* PlatformLoadModule(const char* name) {
  std::wstring file;
  if (!name || !Widen(name, file)) return nullptr;
  file += L".dll";
  // The application's directory, System32 and the directories added by the process: never the
  // current directory nor PATH, where anybody may have left a file of that name.
  return reinterpret_cast<void*>(
      ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
}

// --- Floating point rounding --------------------------------------------------------------------

PlatformRounding PlatformGetRounding() {
  unsigned int control = 0;
  if (::_controlfp_s(&control, 0, 0) != 0) return PlatformRounding::Nearest;
  switch (control & _MCW_RC) {
    case _RC_DOWN:
      return PlatformRounding::Down;
    case _RC_UP:
      return PlatformRounding::Up;
    case _RC_CHOP:
      return PlatformRounding::TowardZero;
    default:
      return PlatformRounding::Nearest;
  }
}

bool PlatformSetRounding(PlatformRounding mode) {
  unsigned int flag = _RC_NEAR;
  switch (mode) {
    case PlatformRounding::Nearest:
      flag = _RC_NEAR;
      break;
    case PlatformRounding::Down:
      flag = _RC_DOWN;
      break;
    case PlatformRounding::Up:
      flag = _RC_UP;
      break;
    case PlatformRounding::TowardZero:
      flag = _RC_CHOP;
      break;
  }
  unsigned int control = 0;
  return ::_controlfp_s(&control, flag, _MCW_RC) == 0;
}

// --- Byte search -------------------------------------------------------------------------------

// The C runtime has no memmem: Knuth-Morris-Pratt, linear in n + m whatever the bytes.
const char* PlatformFindBytes(const char* text, std::size_t n, const char* what, std::size_t m) {
  if (!m || m > n) return nullptr;
  std::vector<std::size_t> border(m, 0);  // border[i]: longest proper border of what[0..i]
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k && what[i] != what[k]) k = border[k - 1];
    if (what[i] == what[k]) ++k;
    border[i] = k;
  }
  for (std::size_t i = 0, k = 0; i < n; ++i) {
    while (k && text[i] != what[k]) k = border[k - 1];
    if (text[i] == what[k] && ++k == m) return text + i + 1 - m;
  }
  return nullptr;
}

// --- Number text -------------------------------------------------------------------------------

int PlatformFormatV(char* buffer, std::size_t size, const char* format, va_list args) {
  // The numeric category of this thread alone is switched to "C" for the call, so that other
  // threads keep theirs and the decimal separator is '.'.
  const int previousMode = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  const char* current = std::setlocale(LC_NUMERIC, nullptr);
  const std::string previous = current ? current : "C";
  std::setlocale(LC_NUMERIC, "C");
  const int n = std::vsnprintf(buffer, size, format, args);
  std::setlocale(LC_NUMERIC, previous.c_str());
  if (previousMode != _ENABLE_PER_THREAD_LOCALE) ::_configthreadlocale(previousMode);
  return n;
}

int PlatformFormat(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = PlatformFormatV(buffer, size, format, args);
  va_end(args);
  return n;
}

// --- Threads -----------------------------------------------------------------------------------

namespace {

// A thread starts suspended inside this record's entry; a handle closed before the thread was
// resumed lets it end without calling the function.
struct ThreadRecord {
  PlatformThreadFunction function = nullptr;
  void* data = nullptr;
  HANDLE handle = nullptr;
  bool resumed = false;
  volatile LONG cancelled = 0;
};

unsigned int __stdcall ThreadEntry(void* argument) {
  auto* record = static_cast<ThreadRecord*>(argument);
  if (::InterlockedCompareExchange(&record->cancelled, 0, 0)) return 0;
  return record->function(record->data);
}

}  // namespace

std::uint32_t PlatformCurrentThreadId() {
  return ::GetCurrentThreadId();
}

void* PlatformThreadCreateSuspended(PlatformThreadFunction function, void* data,
                                    std::uint32_t* id) {
  if (!function) return nullptr;
  auto* record = new ThreadRecord;
  record->function = function;
  record->data = data;
  unsigned int threadId = 0;
  // _beginthreadex rather than CreateThread: the C runtime sets up its per-thread state.
  const std::uintptr_t handle =
      ::_beginthreadex(nullptr, 0, &ThreadEntry, record, CREATE_SUSPENDED, &threadId);
  if (handle == 0) {
    delete record;
    return nullptr;
  }
  record->handle = reinterpret_cast<HANDLE>(handle);
  if (id) *id = threadId;
  return record;
}

void PlatformThreadResume(void* thread) {
  auto* record = static_cast<ThreadRecord*>(thread);
  if (!record || record->resumed) return;
  record->resumed = true;
  ::ResumeThread(record->handle);
}

bool PlatformThreadWaitAll(void* const* threads, int count) {
  if (!threads) return false;
  for (int i = 0; i < count; ++i)
    if (!threads[i]) return false;
  // WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS handles at a time.
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  for (int first = 0; first < count; first += MAXIMUM_WAIT_OBJECTS) {
    const int n = count - first < MAXIMUM_WAIT_OBJECTS ? count - first : MAXIMUM_WAIT_OBJECTS;
    for (int i = 0; i < n; ++i) handles[i] = static_cast<ThreadRecord*>(threads[first + i])->handle;
    if (::WaitForMultipleObjects(static_cast<DWORD>(n), handles, TRUE, INFINITE) == WAIT_FAILED)
      return false;
  }
  return true;
}

void PlatformThreadClose(void* thread) {
  auto* record = static_cast<ThreadRecord*>(thread);
  if (!record) return;
  if (!record->resumed) {
    ::InterlockedExchange(&record->cancelled, 1);
    record->resumed = true;
    ::ResumeThread(record->handle);
  }
  ::WaitForSingleObject(record->handle, INFINITE);
  ::CloseHandle(record->handle);
  delete record;
}

int PlatformProcessorCount() {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

void PlatformThreadYield() {
  ::SwitchToThread();
}

// --- Events ------------------------------------------------------------------------------------

struct PlatformEvent::State {
  HANDLE event = nullptr;
};

PlatformEvent::PlatformEvent() : m_state(new State) {
  // Manual reset, not signalled at first.
  m_state->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_state->event) {
    std::fputs("OrvoUtilities: CreateEventW failed\n", stderr);
    std::abort();
  }
}

PlatformEvent::~PlatformEvent() {
  ::CloseHandle(m_state->event);
  delete m_state;
}

void PlatformEvent::Set() {
  ::SetEvent(m_state->event);
}
void PlatformEvent::Reset() {
  ::ResetEvent(m_state->event);
}
void PlatformEvent::Wait() {
  ::WaitForSingleObject(m_state->event, INFINITE);
}

// --- Diagnostics -------------------------------------------------------------------------------

void PlatformAssertFail(const char* expression, const char* file, unsigned int line,
                        const char* function) {
  // The same text on every platform, also in builds where assert is compiled out.
  std::fprintf(stderr, "%s:%u: %s: Assertion `%s' failed.\n", file, line, function, expression);
  std::fflush(stderr);
  std::abort();
}

void PlatformBreakpoint() {
  ::DebugBreak();
}

}  // namespace OrvoInternal
