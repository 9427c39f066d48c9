// Internals of OrvoString shared with the white-box tests; not part of the exported API.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OrvoString.h"

namespace OrvoInternal {

// StringBlockSize (the block size of a text length) is in OrvoString.h.

// Number of strings sharing s's block; 0 for an empty string.
std::uint32_t StringShareCount(const OrvoString& s);

// "%.*g" text of d, as printf writes it in the C locale, with precision handled as the
// string does it: the low 32 bits as a signed value, capped at 18. Writes a terminated
// text into buffer (at least kStringDoubleTextSize bytes) and returns its length.
constexpr std::size_t kStringDoubleTextSize = 64;
std::size_t StringFormatDouble(char* buffer, double d, std::size_t precision);

// Most significant digits StringFormatDoubleFast handles.
constexpr int kStringFastDigits = 17;
// The same text for 1 to kStringFastDigits digits where a quick computation can decide it
// (OrvoStringNumberText.cpp); 0, with nothing written, where it cannot.
std::size_t StringFormatDoubleFast(char* buffer, double d, int digits);

}  // namespace OrvoInternal
