// Matrix Market coordinate files (.mtx), the exchange format of the sparse-matrix collections:
// a banner "%%MatrixMarket matrix coordinate <field> <symmetry>", comment lines starting with
// '%', a line "rows columns entries", then one line "i j [value]" per entry, indices from 1.
// Read: fields real, integer and pattern (every entry 1), symmetries general, symmetric and
// skew-symmetric (the lower triangle stored, the other one mirrored). Array (dense) files and
// complex values get an error that says so.
#pragma once

#include <string>
#include <vector>

namespace OrvoTool {

struct MatrixMarket {
  int m = 0, n = 0;
  std::vector<int> rows, cols;  // from 0, mirrored entries included
  std::vector<double> values;
  std::string error;       // "FILE:LINE: what" when reading failed
  bool nonFinite = false;  // the error is a value that is not a finite number
};

// The file starts with the Matrix Market banner.
bool IsMatrixMarketFile(const std::string& file);

// Reads the file; false with out.error set when it is not a coordinate file that can be read.
bool ReadMatrixMarket(const std::string& file, MatrixMarket& out);

}  // namespace OrvoTool
