// Constants that the library shares between its own sources but does not export.
#pragma once

namespace OrvoInternal {

// The square root of 1.01, computed when the library is loaded: the sparse solver takes a
// pivot above it as good enough and stops searching.
extern const double SqrtOnePointZeroOne;

}  // namespace OrvoInternal
