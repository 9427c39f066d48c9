#include "OrvoTool.h"
namespace OrvoTool {
int RunMatrix(std::span<char* const>) { return kExitError; }
}
