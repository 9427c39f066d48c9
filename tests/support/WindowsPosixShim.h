// Force-included into the test programs of a Windows build: the few POSIX calls the tests use
// to arrange their situation (process environment, scratch directories, heap block sizes), on
// the C runtime; defined in WindowsPosixShim.cpp. The library itself never needs this: its
// Win32 side lives in the platform layer.
#pragma once

#if defined(_WIN32)

#include <stddef.h>

// _putenv_s underneath: unlike POSIX, an empty value removes the variable. LD_LIBRARY_PATH, by
// which tests point the loader at a module's directory, also adds or removes that directory as
// a DLL directory of the process, the Windows loader's counterpart.
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
// Replaces the trailing "XXXXXX" with a fresh suffix and makes that directory.
char* mkdtemp(char* pattern);
// The usable size of a heap block, as glibc reports it.
size_t malloc_usable_size(void* block);

#endif
