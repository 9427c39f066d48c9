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

// The pieces that the string's sources share (OrvoString.cpp).
// A fresh block for `length` characters with count 1; returns its buffer.
char* NewStringBlock(std::uint64_t length);
// A string made of two pieces in one new block (neither piece empty).
OrvoString StringConcat(const char* a, std::uint64_t la, const char* b, std::uint64_t lb);
// Length of the first n bytes at s cut at the first zero byte; reads no byte past that zero.
std::uint64_t StringCutLength(const char* s, std::uint64_t n);
// strstr's answer within the n bytes at text: the first occurrence of what (cut at its first
// zero byte) before text's first zero byte; -1 when absent. memmem stays linear where some
// strstr builds are quadratic in the lengths, and only the bytes up to the hit are checked for
// a zero, so scanning a text line by line stays linear too.
std::size_t StringFind(const char* text, std::uint64_t n, const char* what, std::uint64_t m);

}  // namespace OrvoInternal
