/*
 * Provides the POSIX calls the tests use, on the Windows C runtime. setenv and unsetenv go through
 * _putenv_s. For LD_LIBRARY_PATH they also keep a single loader directory registered for the
 * process in g_LoaderDirectory, dropping the previous one first. mkdtemp fills the six-character
 * suffix from the process id and a counter, retrying until _mkdir succeeds. malloc_usable_size
 * reports _msize.
 */
#include "WindowsPosixShim.h"

#include <windows.h>
#include <direct.h>
#include <malloc.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kLoaderPathVariable = "LD_LIBRARY_PATH";
// At most one directory is registered at a time; a null cookie means none is.
DLL_DIRECTORY_COOKIE g_LoaderDirectory = nullptr;

void DropLoaderDirectory() {
  if (g_LoaderDirectory) ::RemoveDllDirectory(g_LoaderDirectory);
  g_LoaderDirectory = nullptr;
}

// AddDllDirectory takes a full path only; "/work/..." names a folder of the current drive.
void UseLoaderDirectory(const char* directory) {
  DropLoaderDirectory();
  wchar_t wide[MAX_PATH];
  wchar_t full[MAX_PATH];
  if (!::MultiByteToWideChar(CP_ACP, 0, directory, -1, wide, MAX_PATH)) return;
  const DWORD n = ::GetFullPathNameW(wide, MAX_PATH, full, nullptr);
  // A result of MAX_PATH or more means the full path did not fit, so nothing is registered.
  if (n == 0 || n >= MAX_PATH) return;
  g_LoaderDirectory = ::AddDllDirectory(full);
}

}  // namespace

int setenv(const char* name, const char* value, int overwrite) {
  // With overwrite 0 and the variable already set, nothing changes, not even the loader directory.
  if (!overwrite && getenv(name)) return 0;
  if (strcmp(name, kLoaderPathVariable) == 0) UseLoaderDirectory(value);
  return _putenv_s(name, value) == 0 ? 0 : -1;
}

int unsetenv(const char* name) {
  if (strcmp(name, kLoaderPathVariable) == 0) DropLoaderDirectory();
  return _putenv_s(name, "") == 0 ? 0 : -1;
}

char* mkdtemp(char* pattern) {
  const size_t n = strlen(pattern);
  if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The counter makes every attempt and call differ, e.g. pid 100 on the first try gives 791901.
    const unsigned id = static_cast<unsigned>(_getpid()) * 7919u + ++counter;
    // Writes six digits and the terminator over "XXXXXX", e.g. id 12 gives "000012".
    std::snprintf(pattern + n - 6, 7, "%06u", id % 1000000u);
    if (_mkdir(pattern) == 0) return pattern;
    // Any failure other than an existing name ends the search, leaving _mkdir's errno.
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

size_t malloc_usable_size(void* block) {
  return block ? _msize(block) : 0;
}
