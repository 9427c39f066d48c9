// Internal pieces shared by the stream, its manipulators and their white-box tests.
#pragma once

#include <cstddef>
#include <ios>
#include <ostream>
#include <string>
#include <string_view>

#include "OrvoFileText.h"

class OrvoStream;

namespace OrvoInternal {

// The global precision P used by OrvoStream::WriteFixedSizeDouble.
int FixedDoublePrecision();
// Makes FixedDoublePrecision() answer precision until ResetFixedDoublePrecisionForTesting().
void SetFixedDoublePrecisionForTesting(int precision);
void ResetFixedDoublePrecisionForTesting();

// Sets the precision, then writes an empty text (which pads to a pending width), as the
// precision manipulator does.
void SetStreamPrecision(std::ostream& os, std::streamsize precision);

// --- JSON text: the one escaper of the JSON stream and the trace-events writer ---------------
// U+FFFD REPLACEMENT CHARACTER in UTF-8: what stands for an ill-formed piece of UTF-8.
inline constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The well-formed UTF-8 sequence at text (n > 0 bytes): its length, 1 to 4 (no overlong forms,
// no surrogates, nothing above U+10FFFF). 0 when the bytes there form none; invalid is then
// the length of the ill-formed piece that one U+FFFD replaces: the bytes that could still
// begin a well-formed sequence, at least 1 (the "maximal subpart" of Unicode's practice).
std::size_t Utf8Sequence(const unsigned char* text, std::size_t n, std::size_t& invalid);

// Appends text as the contents of a JSON string (without the quotes): well-formed UTF-8 as it
// is, each ill-formed piece as U+FFFD, the quote and the backslash escaped, control characters
// (C0, DEL, C1) and U+2028/U+2029 as \uXXXX (\b \f \n \r \t by name). The result is valid UTF-8;
// a JSON reader gets back exactly a text that was well-formed UTF-8.
void AppendJSONString(std::string& out, std::string_view text);

// A file stream on the first free candidate, made new (CreateNewFile): what stands at a taken
// name is never emptied. *taken (when given) receives the name taken, or is emptied when none
// could be made; the stream then drops everything (the failure was noted on standard error).
// The caller owns the stream; like the file kind it writes through a buffer, flushed by Flush,
// orvendl and the destructor.
OrvoStream* NewCreatedFileStream(const CandidateNames& candidates, std::string* taken);

}  // namespace OrvoInternal
