// System functions of the library: the tick clock, file-name functions on OrvoString, a file
// copy and the version tag.
//
// The clock counts ticks of 1/100000 second (10 microseconds) as a 32-bit value that wraps:
// take differences of two readings and divide by OrvoClockPerSec() to get seconds. It is
// monotonic and safe from any thread.
//
// File names: parsing accepts both '\' and '/' as separators and never fails, whatever the
// text. Paths the library composes (OrvoMakePath) use the platform's own separator, '/' on
// POSIX and '\' on Windows. Unlike std::filesystem::path, the functions work on the text
// alone, never touch the file system and keep the library's historical rules, spelled out at
// each function.
#pragma once

#include <cstdint>

#include "OrvoExport.h"
#include "OrvoString.h"

// --- Clock ---------------------------------------------------------------------------------
// Current tick count; 0 when the platform has no high-resolution clock.
ORVO_EXPORT std::int32_t OrvoClock();
// Ticks per second: always 100000.
ORVO_EXPORT std::int32_t OrvoClockPerSec();

// --- File names ----------------------------------------------------------------------------
// The path without the extension that follows its last '.', then ext appended as given (the
// caller includes the dot). When no '.' follows the last separator, ext is appended to the
// whole path: a/b.txt with .dat gives a/b.dat, dir.d/file gives dir.d/file.x.
ORVO_EXPORT OrvoString OrvoChangeFileExt(OrvoString const& path, OrvoString const& ext);
// The text from the last '.' (included) when no separator follows it, else empty.
ORVO_EXPORT OrvoString OrvoGetFileExt(OrvoString const& path);
// The text before the last '.', separators not considered, when that dot stands at index 2 or
// later; empty when it is the first character; the path unchanged otherwise (so a.txt stays
// a.txt and dir.old/file gives dir).
ORVO_EXPORT OrvoString OrvoRemoveExt(OrvoString const& path);
// The text up to and including the last separator; empty when there is none.
ORVO_EXPORT OrvoString OrvoExtractDirName(OrvoString const& path);
// Same as OrvoExtractDirName.
ORVO_EXPORT OrvoString OrvoExtractFileFolder(OrvoString const& path);
// The text after the last separator; the whole path when there is none.
ORVO_EXPORT OrvoString OrvoExtractFileName(OrvoString const& path);
// The part of a path below the first directory level under "InputData", with '/' only:
// D:/tests/InputData/Sketch/Case12/model.ORVReplay gives Case12/model.ORVReplay.
// A path without "InputData" is returned whole, with its backslashes made '/'.
ORVO_EXPORT OrvoString OrvoExtractFullFileName(OrvoString const& path);
// directory + separator + file; just file when directory is empty. The separator is added
// even when directory already ends with one.
ORVO_EXPORT OrvoString OrvoMakePath(OrvoString const& directory, OrvoString const& file);

// --- Files ---------------------------------------------------------------------------------
// Copies source to target, replacing an existing target. A failed copy is not reported.
ORVO_EXPORT void OrvoCopyFile(OrvoString const& source, OrvoString const& target);

// --- Version -------------------------------------------------------------------------------
// The static text "ORV_16W16".
ORVO_EXPORT const char* GetORVVersion();
