// OrvoSparseCompressedMatrix: building compressed columns from triplets, columns or a dense
// matrix (indices checked, duplicates summed in the order given), and the plain operations.
#include <climits>
#include <new>
#include <string>

#include "OrvoMatrix.h"
#include "OrvoSparseLU.h"
#include "ORVMathematics.m/src/OrvoSparseCompressedMatrixImpl.h"

using OrvoInternal::SparsePattern;

namespace {

// Empties the pattern, leaving one column start of 0 so that the accessors still return a valid
// array, clears both counters, stores the message and passes the status through to the caller.
OrvoSparseStatus Fail(OrvoSparseCompressedMatrix::Impl& impl, OrvoSparseStatus status,
                      std::string message) {
  impl.pattern = SparsePattern();
  impl.pattern.start.assign(1, 0);
  impl.duplicates = impl.zeros = 0;
  impl.message = std::move(message);
  return status;
}

// For example, Describe("row", 3, 7, 5) gives "row 7 at entry 3 is outside 0 .. 4".
std::string Describe(const char* what, long long k, long long value, long long bound) {
  return std::string(what) + " " + std::to_string(value) + " at entry " + std::to_string(k) +
         " is outside 0 .. " + std::to_string(bound - 1);
}

}  // namespace

namespace OrvoInternal {

// Rows ascending within each column: a counting sort by row, then a stable one by column, so
// that entries of one position meet in the order given and are summed in that order.
OrvoSparseStatus BuildCompressed(OrvoSparseCompressedMatrix::Impl& impl, int m, int n,
                                 long long count, const int* rows, const int* columns,
                                 const double* values) {
  // The caller has already checked every index, so rowStart and colStart are indexed without
  // further bounds checks.
  std::vector<int> byRow(count);
  std::vector<int> rowStart(m + 1, 0);
  for (long long k = 0; k < count; ++k) ++rowStart[rows[k] + 1];
  for (int i = 0; i < m; ++i) rowStart[i + 1] += rowStart[i];
  for (long long k = 0; k < count; ++k) byRow[rowStart[rows[k]]++] = static_cast<int>(k);
  std::vector<int> colStart(n + 1, 0);
  for (long long k = 0; k < count; ++k) ++colStart[columns[k] + 1];
  for (int j = 0; j < n; ++j) colStart[j + 1] += colStart[j];
  std::vector<int> order(count);
  // Fill positions are taken from a copy, because colStart itself must stay intact for the walk
  // over each column below.
  std::vector<int> next(colStart.begin(), colStart.end() - 1);
  // Walking byRow keeps the rows ascending inside each column. Example: entries k0 (row 1, col 0),
  // k1 (0, 0) and k2 (1, 0) give byRow [1, 0, 2] and order [1, 0, 2]. Column 0 then holds row 0 =
  // v1 and row 1 = v0 + v2, summed in the order given.
  for (const int k : byRow) order[next[columns[k]]++] = k;

  SparsePattern& p = impl.pattern;
  p = SparsePattern();
  p.m = m;
  p.n = n;
  p.start.assign(n + 1, 0);
  p.index.reserve(count);
  p.value.reserve(count);
  impl.duplicates = impl.zeros = 0;
  for (int j = 0; j < n; ++j) {
    const int first = static_cast<int>(p.index.size());
    for (int t = colStart[j]; t < colStart[j + 1]; ++t) {
      const int k = order[t];
      // Rows ascend within the column, so a duplicate always directly follows its twin. The first
      // check stops a merge with the last entry of the previous column.
      if (static_cast<int>(p.index.size()) > first && p.index.back() == rows[k]) {
        p.value.back() += values[k];
        ++impl.duplicates;
        continue;
      }
      p.index.push_back(rows[k]);
      p.value.push_back(values[k]);
    }
    p.start[j + 1] = static_cast<int>(p.index.size());
  }
  // Zeros are counted after summing, so duplicates that cancel to 0 also count. They stay in the
  // pattern.
  for (const double v : p.value) impl.zeros += v == 0.0;
  impl.message.clear();
  if (impl.duplicates > 0 || impl.zeros > 0)
    impl.message = std::to_string(impl.duplicates) + " duplicate entries summed, " +
                   std::to_string(impl.zeros) + " explicit zeros kept in the pattern";
  return OrvoSparseStatus_OK;
}

}  // namespace OrvoInternal

// The single start of 0 makes an empty matrix look like a valid pattern with no columns.
OrvoSparseCompressedMatrix::OrvoSparseCompressedMatrix() : m_impl(new Impl) {
  m_impl->pattern.start.assign(1, 0);
}

OrvoSparseCompressedMatrix::OrvoSparseCompressedMatrix(const OrvoSparseCompressedMatrix& other)
    : m_impl(new Impl(*other.m_impl)) {}

OrvoSparseCompressedMatrix& OrvoSparseCompressedMatrix::operator=(
    const OrvoSparseCompressedMatrix& other) {
  // The whole Impl is copied, including the message and the duplicate count.
  if (this != &other) *m_impl = *other.m_impl;
  return *this;
}

OrvoSparseCompressedMatrix::~OrvoSparseCompressedMatrix() {
  delete m_impl;
}

OrvoSparseStatus OrvoSparseCompressedMatrix::SetFromTriplets(int m, int n, int count,
                                                             const int* rows, const int* columns,
                                                             const double* values) {
  Impl& impl = *m_impl;
  // Every check runs before anything is built, and any failure empties the matrix rather than
  // keeping its previous contents.
  if (m <= 0 || n <= 0 || count < 0)
    return Fail(impl, OrvoSparseStatus_BAD_SIZE,
                "sizes must be positive: " + std::to_string(m) + " x " + std::to_string(n) + ", " +
                    std::to_string(count) + " entries");
  if (count > 0 && (!rows || !columns || !values))
    return Fail(impl, OrvoSparseStatus_BAD_PARAMETER, "null array for a non-zero count");
  for (int k = 0; k < count; ++k) {
    if (rows[k] < 0 || rows[k] >= m)
      return Fail(impl, OrvoSparseStatus_BAD_INDEX, Describe("row", k, rows[k], m));
    if (columns[k] < 0 || columns[k] >= n)
      return Fail(impl, OrvoSparseStatus_BAD_INDEX, Describe("column", k, columns[k], n));
  }
  // Memory failures in the sorting vectors become a status. Fail then leaves the matrix empty.
  try {
    return OrvoInternal::BuildCompressed(impl, m, n, count, rows, columns, values);
  } catch (const std::bad_alloc&) {
    return Fail(impl, OrvoSparseStatus_OUT_OF_MEMORY, "out of memory");
  }
}

OrvoSparseStatus OrvoSparseCompressedMatrix::SetFromColumns(int m, int n, const int* columnStarts,
                                                            const int* rowIndices,
                                                            const double* values) {
  Impl& impl = *m_impl;
  if (m <= 0 || n <= 0)
    return Fail(impl, OrvoSparseStatus_BAD_SIZE,
                "sizes must be positive: " + std::to_string(m) + " x " + std::to_string(n));
  if (!columnStarts) return Fail(impl, OrvoSparseStatus_BAD_PARAMETER, "null column starts");
  // columnStarts must have n + 1 entries. The last one, columnStarts[n], is the entry count.
  if (columnStarts[0] != 0)
    return Fail(impl, OrvoSparseStatus_BAD_INDEX, "column starts must begin at 0");
  for (int j = 0; j < n; ++j)
    if (columnStarts[j + 1] < columnStarts[j])
      return Fail(impl, OrvoSparseStatus_BAD_INDEX,
                  "column starts descend at column " + std::to_string(j));
  const int count = columnStarts[n];
  if (count > 0 && (!rowIndices || !values))
    return Fail(impl, OrvoSparseStatus_BAD_PARAMETER, "null array for a non-zero count");
  try {
    // Each entry is given its column, and the rest goes through SetFromTriplets. Row indices are
    // checked there, and repeated rows within a column are summed as duplicates.
    std::vector<int> columns(count);
    for (int j = 0; j < n; ++j)
      for (int t = columnStarts[j]; t < columnStarts[j + 1]; ++t) columns[t] = j;
    return SetFromTriplets(m, n, count, rowIndices, columns.data(), values);
  } catch (const std::bad_alloc&) {
    return Fail(impl, OrvoSparseStatus_OUT_OF_MEMORY, "out of memory");
  }
}

OrvoSparseStatus OrvoSparseCompressedMatrix::SetFromDense(const OrvoMatrix& a) {
  const int m = a.GetNbOfRow();
  const int n = a.GetNbOfCol();
  try {
    std::vector<int> rows, columns;
    std::vector<double> values;
    // Only entries that compare unequal to 0.0 become triplets. A -0.0 is therefore skipped, and a
    // NaN is kept. An all-zero matrix gives a count of 0 and an empty pattern.
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j)
        if (a(i, j) != 0.0) {
          rows.push_back(i);
          columns.push_back(j);
          values.push_back(a(i, j));
        }
    return SetFromTriplets(m, n, static_cast<int>(values.size()), rows.data(), columns.data(),
                           values.data());
  } catch (const std::bad_alloc&) {
    return Fail(*m_impl, OrvoSparseStatus_OUT_OF_MEMORY, "out of memory");
  }
}

int OrvoSparseCompressedMatrix::GetNbOfRow() const {
  return m_impl->pattern.m;
}
int OrvoSparseCompressedMatrix::GetNbOfCol() const {
  return m_impl->pattern.n;
}
int OrvoSparseCompressedMatrix::GetNbOfNonZeros() const {
  return static_cast<int>(m_impl->pattern.index.size());
}
const int* OrvoSparseCompressedMatrix::GetColumnStarts() const {
  return m_impl->pattern.start.data();
}
const int* OrvoSparseCompressedMatrix::GetRowIndices() const {
  return m_impl->pattern.index.data();
}
const double* OrvoSparseCompressedMatrix::GetValues() const {
  return m_impl->pattern.value.data();
}
double* OrvoSparseCompressedMatrix::GetValues() {
  return m_impl->pattern.value.data();
}
int OrvoSparseCompressedMatrix::GetNbOfDuplicates() const {
  return m_impl->duplicates;
}
// The zeros are recounted from the current values, so edits made through the non-const GetValues
// show up here. GetNbOfDuplicates, by contrast, stays as it was at build time.
int OrvoSparseCompressedMatrix::GetNbOfExplicitZeros() const {
  int zeros = 0;
  for (const double v : m_impl->pattern.value) zeros += v == 0.0;
  return zeros;
}
const char* OrvoSparseCompressedMatrix::GetMessage() const {
  return m_impl->message.c_str();
}

// Computes y = A x, with x of length n and y of length m. y is zeroed first, then each column adds
// its share in order.
void OrvoSparseCompressedMatrix::Multiply(const double* x, double* y) const {
  const SparsePattern& p = m_impl->pattern;
  for (int i = 0; i < p.m; ++i) y[i] = 0.0;
  for (int j = 0; j < p.n; ++j)
    for (int t = p.start[j]; t < p.start[j + 1]; ++t) y[p.index[t]] += p.value[t] * x[j];
}

void OrvoSparseCompressedMatrix::GetDense(OrvoMatrix& a) const {
  const SparsePattern& p = m_impl->pattern;
  a.Resize(p.m, p.n);
  a.SetZero();
  // Plain assignment is enough, because building has merged duplicates and each position appears
  // only once.
  for (int j = 0; j < p.n; ++j)
    for (int t = p.start[j]; t < p.start[j + 1]; ++t) a(p.index[t], j) = p.value[t];
}
