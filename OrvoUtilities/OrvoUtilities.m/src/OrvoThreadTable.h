// Internal view of the process-wide thread-id table filled by OrvoThreadManager (not exported).
#pragma once

#include <cstdint>

namespace OrvoInternal {

// Entry `index` (0..63) of the table: the system id of the thread started index-th by the
// latest batch that reached that index; 0 when no batch did. 0 for an index out of range.
std::uint32_t ThreadTableEntry(int index);

}  // namespace OrvoInternal
