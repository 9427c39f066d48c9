// The names of the process environment's variables (internal).
#pragma once

#include <string>
#include <vector>

namespace OrvoInternal {

// Every name the process environment holds now, in its own order.
std::vector<std::string> PlatformEnvironmentNames();

}  // namespace OrvoInternal
