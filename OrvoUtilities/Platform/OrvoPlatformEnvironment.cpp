// The names of the process environment's variables, on POSIX and on Windows.
#include "OrvoPlatformEnvironment.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

extern char** environ;  // POSIX; declared by <unistd.h> only with the GNU extensions
#endif

namespace OrvoInternal {

#ifdef _WIN32
std::vector<std::string> PlatformEnvironmentNames() {
  std::vector<std::string> names;
  char* block = GetEnvironmentStringsA();
  if (!block) return names;
  // "name=value\0name=value\0\0"; names that start with '=' are the per-drive folders.
  for (const char* entry = block; *entry; entry += std::char_traits<char>::length(entry) + 1) {
    const char* equals =
        std::char_traits<char>::find(entry + 1, std::char_traits<char>::length(entry + 1), '=');
    if (entry[0] != '=' && equals) names.emplace_back(entry, equals);
  }
  FreeEnvironmentStringsA(block);
  return names;
}
#else
std::vector<std::string> PlatformEnvironmentNames() {
  std::vector<std::string> names;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* text = *entry;
    const char* equals = text;
    while (*equals && *equals != '=') ++equals;
    if (*equals == '=' && equals != text) names.emplace_back(text, equals);
  }
  return names;
}
#endif

}  // namespace OrvoInternal
