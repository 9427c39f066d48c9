// Internals of OrvoString shared with the white-box tests; not part of the exported API.
#pragma once

#include <cstddef>
#include <cstdint>

class OrvoString;

namespace OrvoInternal {

// Size in bytes of the heap block that holds a text of `length` characters: 0 (no block)
// for the empty text, 64 up to 59 characters, 256 up to 251, then the smallest multiple
// of 4096 strictly greater than length + 5 (count, characters and terminator).
std::size_t StringBlockSize(std::uint64_t length);

// Number of strings sharing s's block; 0 for an empty string.
std::uint32_t StringShareCount(const OrvoString& s);

// "%.*g" text of d, as printf writes it in the C locale, with precision handled as the
// string does it: the low 32 bits as a signed value, capped at 18. Writes a terminated
// text into buffer (at least kStringDoubleTextSize bytes) and returns its length.
constexpr std::size_t kStringDoubleTextSize = 64;
std::size_t StringFormatDouble(char* buffer, double d, std::size_t precision);

}  // namespace OrvoInternal
