// The whole exported API of OrvoUtilities in one include.
#pragma once

#include "OrvoExport.h"
