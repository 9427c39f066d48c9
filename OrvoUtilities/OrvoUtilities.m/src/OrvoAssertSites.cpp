#include "OrvoAssertSites.h"

#include <iterator>

namespace OrvoInternal {
namespace {

struct ContractSiteText {
  ContractSite site;
  const char* condition;
  const char* file;
  unsigned int line;
};

// CONTRACT: callers see these exact condition texts, files and lines in their trace. They are
// fixed by the published behaviour, not by where the check sits in today's sources: a line
// number that no longer matches its file is not stale, and none of these may be "corrected".
constexpr const char* kArraySource = "OrvoUtilities/OrvoUtilities.m/src/OrvoArray";
constexpr const char* kBoolArraySource = "OrvoUtilities/OrvoUtilities.m/src/OrvoBoolArray";
constexpr const char* kBoolArrayHeader = "OrvoUtilities/ProtectedInterfaces/OrvoBoolArray";
constexpr const char* kIntArrayHeader = "OrvoUtilities/ProtectedInterfaces/OrvoIntArray";
constexpr const char* kStreamSource = "OrvoUtilities/OrvoUtilities.m/src/OrvoStream";
constexpr const char* kAutoConstrainingSource =
    "OrvoUtilities/OrvoUtilities.m/src/OrvoAutoConstrainingParameters";
constexpr const char* kMatrixSource = "OrvoUtilities/ORVMathematics.m/src/OrvoMatrix";

constexpr ContractSiteText kContractSites[] = {
    {ContractSite::ArrayInsert, "iIdx >= 0 && iIdx <= Size()", kArraySource, 194},
    {ContractSite::ArrayRemovePosition, "iIdx >= 0 && iIdx < Size()", kArraySource, 174},
    {ContractSite::BoolArraySet, "0 <= iIdx && iIdx < Size()", kBoolArraySource, 28},
    {ContractSite::BoolArrayFill, "iLength >= 0", kBoolArrayHeader, 37},
    {ContractSite::IntArrayLength, "iLength >= 0", kIntArrayHeader, 57},
    {ContractSite::StreamMemoryKind, "0", kStreamSource, 99},
    {ContractSite::AutoConstrainingSetConstraint, "0", kAutoConstrainingSource, 289},
    {ContractSite::AutoConstrainingGetConstraint, "0", kAutoConstrainingSource, 316},
    {ContractSite::AutoConstrainingSetWeight, "0", kAutoConstrainingSource, 348},
    {ContractSite::AutoConstrainingGetWeight, "0", kAutoConstrainingSource, 375},
    {ContractSite::AutoConstrainingSetPropagLength, "0", kAutoConstrainingSource, 415},
    {ContractSite::AutoConstrainingGetPropagLength, "0", kAutoConstrainingSource, 442},
    {ContractSite::MatrixMultiplyVectorLeft, "iVector._n == _m", kMatrixSource, 885},
    {ContractSite::MatrixInverseSVD, "_m == _n", kMatrixSource, 555},
    {ContractSite::MatrixInverseQR, "_m >= _n", kMatrixSource, 583},
    {ContractSite::MatrixSimplex, "_m <= _n", kMatrixSource, 353},
};

// The table is indexed by the enumeration: every row in enumeration order.
constexpr bool RowsInOrder() {
  int i = 0;
  for (const ContractSiteText& row : kContractSites)
    if (static_cast<int>(row.site) != i++) return false;
  return true;
}
static_assert(RowsInOrder(), "kContractSites must list the sites in enumeration order");
static_assert(std::size(kContractSites) ==
                  static_cast<std::size_t>(ContractSite::MatrixSimplex) + 1,
              "every contract site needs its row");

}  // namespace

void ReportContractSite(ContractSite site) {
  const ContractSiteText& row = kContractSites[static_cast<int>(site)];
  OrvoAssertError(row.condition, row.file, row.line);
}

}  // namespace OrvoInternal
