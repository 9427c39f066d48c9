#include "OrvoTool.h"
namespace OrvoTool {
int RunDemo(std::span<char* const>) { return kExitError; }
}
