// Test helpers for the process-wide configuration: a clean process environment, developer mode
// and whole files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoString.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"
#include "Platform/OrvoPlatform.h"

// Removes every variable of the process environment that the configuration reads.
inline void ClearProcessEnvironment() {
  std::vector<std::string> names;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name.rfind("Orvo", 0) == 0 || name.rfind("Nex", 0) == 0 || name == "QTR_LOG_NAME" ||
        name == "PlayBack_zip")
      names.push_back(name);
  }
  for (const std::string& name : names) ::unsetenv(name.c_str());
}

// Initialize with the day's developer access code in the custom environment; the code is removed
// again at once, so the custom environment is left as it was.
inline void InitializeWithDeveloperCode() {
  constexpr char kDeveloperCodeKey[] = "OrvoUseSystemConstants";
  OrvoSetEnv(kDeveloperCodeKey,
             OrvoString(OrvoInternal::DeveloperAccessCode(OrvoInternal::PlatformLocalDate())));
  GetGlobalParameters().Initialize();
  OrvoUnsetEnv(kDeveloperCodeKey);
}

// A new empty directory /tmp/<prefix>XXXXXX (the X replaced to make it unique); the empty path
// when it cannot be made. The caller removes it.
inline std::filesystem::path NewTemporaryDirectory(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
