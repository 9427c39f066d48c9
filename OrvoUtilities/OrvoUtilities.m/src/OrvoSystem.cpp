#include "OrvoSystem.h"

#include <algorithm>

#include "Platform/OrvoPlatform.h"

namespace {

constexpr std::int32_t kClockTicksPerSecond = 100000;
constexpr const char* kVersionTag = "ORV_16W16";

// Composed paths use the platform's separator: a backslash on POSIX would not make a
// directory but a file name containing it.
constexpr char kPathSeparator = OrvoInternal::kPlatformPathSeparator;

// The directory under which OrvoExtractFullFileName cuts, and how much it skips after it:
// the name and the one separator that follows.
constexpr const char* kInputDataDirectory = "InputData";
constexpr int kInputDataSkip = 10;

// Index of the later of the last '\' and the last '/', -1 when there is none.
int LastSeparator(const OrvoString& path) {
  return std::max(path.findLast('\\'), path.findLast('/'));
}

// Index of the last '.' when no separator follows it, else -1.
int ExtensionDot(const OrvoString& path) {
  int dot = path.findLast('.');
  if (dot < 0 || LastSeparator(path) > dot) return -1;
  return dot;
}

}  // namespace

// --- Clock ---------------------------------------------------------------------------------
std::int32_t OrvoClock() {
  return OrvoInternal::PlatformClockTicks();
}

std::int32_t OrvoClockPerSec() {
  return kClockTicksPerSecond;
}

// --- File names ----------------------------------------------------------------------------
OrvoString OrvoChangeFileExt(OrvoString const& path, OrvoString const& ext) {
  int dot = ExtensionDot(path);
  OrvoString base = dot >= 0 ? path.subString(0, dot) : path;
  return base + ext;
}

OrvoString OrvoGetFileExt(OrvoString const& path) {
  int dot = ExtensionDot(path);
  return dot >= 0 ? path.subString(dot, -1) : OrvoString();
}

OrvoString OrvoRemoveExt(OrvoString const& path) {
  int dot = path.findLast('.');
  if (dot > 1) return path.subString(0, dot);
  if (dot == 0) return OrvoString();
  return path;
}

OrvoString OrvoExtractDirName(OrvoString const& path) {
  int separator = LastSeparator(path);
  return separator >= 0 ? path.subString(0, separator + 1) : OrvoString();
}

OrvoString OrvoExtractFileFolder(OrvoString const& path) {
  return OrvoExtractDirName(path);
}

OrvoString OrvoExtractFileName(OrvoString const& path) {
  int separator = LastSeparator(path);
  return separator >= 0 ? path.subString(separator + 1, -1) : path;
}

OrvoString OrvoExtractFullFileName(OrvoString const& path) {
  int inputData = path.find(OrvoString(kInputDataDirectory), 0);
  if (inputData < 0) {
    OrvoString whole = path;
    whole.replace('\\', '/');
    return whole;
  }
  OrvoString tail = path.subString(inputData + kInputDataSkip, -1);
  tail.replace('\\', '/');
  int start = tail.find('/', 0) + 1;  // 0 when the tail has no '/'
  if (start > 0) {
    while (start < tail.len() && tail[start] == '/') ++start;
  }
  return tail.subString(start, -1);
}

OrvoString OrvoMakePath(OrvoString const& directory, OrvoString const& file) {
  if (directory.isEmpty()) return file;
  OrvoString path = directory;
  path += kPathSeparator;
  path += file;
  return path;
}

// --- Files ---------------------------------------------------------------------------------
void OrvoCopyFile(OrvoString const& source, OrvoString const& target) {
  OrvoInternal::PlatformCopyFile(source.str(), target.str(), false);
}

// --- Version -------------------------------------------------------------------------------
const char* GetORVVersion() {
  return kVersionTag;
}
