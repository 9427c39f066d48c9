// The pivot search of the sparse LU (OrvoSparseLUPivot.cpp).
#pragma once

#include <vector>

#include "ORVMathematics.m/src/OrvoSparseLUInternal.h"

namespace OrvoInternal {

class SparseLUActive;

struct SparseLUPivot {
  int row = -1, col = -1;  // -1: none found
};

// The pivot of the next step, or none. Columns whose entries all lie at or below the drop
// tolerance are appended to tinyCols instead (the caller frees them and searches again).
SparseLUPivot FindSparseLUPivot(SparseLUActive& active, const SparseLUParameters& parameters,
                                std::vector<int>& tinyCols);

// The pivot in column j, whose place in the order is fixed: of the entries within
// pivotThreshold of the column's largest magnitude and of their row's, the one in the row of
// fewest entries (the lower row of equal ones); none when no entry passes both.
SparseLUPivot FindSparseLUPivotInColumn(SparseLUActive& active,
                                        const SparseLUParameters& parameters, int j);

}  // namespace OrvoInternal
