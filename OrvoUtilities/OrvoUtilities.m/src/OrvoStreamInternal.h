// Internal pieces shared by the stream, its manipulators and their white-box tests.
#pragma once

#include <ios>
#include <ostream>

namespace OrvoInternal {

// The global precision P used by OrvoStream::WriteFixedSizeDouble.
int FixedDoublePrecision();
// Makes FixedDoublePrecision() answer precision until ResetFixedDoublePrecisionForTesting().
void SetFixedDoublePrecisionForTesting(int precision);
void ResetFixedDoublePrecisionForTesting();

// Sets the precision, then writes an empty text (which pads to a pending width), as the
// precision manipulator does.
void SetStreamPrecision(std::ostream& os, std::streamsize precision);

}  // namespace OrvoInternal
