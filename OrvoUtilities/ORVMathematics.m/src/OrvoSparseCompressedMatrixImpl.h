// What an OrvoSparseCompressedMatrix holds (not installed).
#pragma once

#include <string>

#include "OrvoSparseLU.h"
#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

struct OrvoSparseCompressedMatrix::Impl {
  OrvoInternal::SparsePattern pattern;  // by columns, rows ascending
  int duplicates = 0;
  int zeros = 0;
  std::string message;
};
