// How the library's own sources report a broken precondition (internal, not installed).
//
// Every report goes through OrvoAssertError, in one of two ways:
// - ORVO_PRECONDITION_FAILED("i < 3") at an ordinary site: the condition text as written, the
//   source file relative to the repository (the build maps the source directory away, so no
//   path of the build machine reaches a trace or the shared library) and the macro's line.
// - ReportContractSite(ContractSite::ArrayInsert) at a site whose condition text, file and line
//   are part of the library's published output. Those three come from one table in
//   OrvoAssertSites.cpp and stay as they are whatever this source's layout becomes.
//
// Usage:
//   if (i > 2) {
//     ORVO_PRECONDITION_FAILED("i < 3");
//     return 0.0;
//   }
#pragma once

#include "OrvoAssert.h"

namespace OrvoInternal {

// The sites whose report text is fixed; one row each in the table of OrvoAssertSites.cpp.
enum class ContractSite : int {
  ArrayInsert,
  ArrayRemovePosition,
  BoolArraySet,
  BoolArrayFill,
  IntArrayLength,
  StreamMemoryKind,
  AutoConstrainingSetConstraint,
  AutoConstrainingGetConstraint,
  AutoConstrainingSetWeight,
  AutoConstrainingGetWeight,
  AutoConstrainingSetPropagLength,
  AutoConstrainingGetPropagLength,
  MatrixMultiplyVectorLeft,
  MatrixInverseSVD,
  MatrixInverseQR,
  MatrixSimplex,
};

// Reports the contract site's condition, file and line through OrvoAssertError.
void ReportContractSite(ContractSite site);

}  // namespace OrvoInternal

// Reports a broken precondition at this place of this source (see above).
#define ORVO_PRECONDITION_FAILED(condition) ::OrvoAssertError((condition), __FILE__, __LINE__)
