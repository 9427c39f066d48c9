// The dense matrix and vector: storage, shape changes, arithmetic, norms, names, text form.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoStream.h"
#include "OrvoString.h"
#include "OrvoUtilities.m/src/OrvoConfigurationInternal.h"
#include "Platform/OrvoPlatform.h"
#include "support/TraceCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestMatrices.h"

namespace {

// Runs with the given trace level and assertion mode, restoring both afterwards.
class TraceSettings {
 public:
  // The saved level and mode are read in the initializer list, before the body changes them, so
  // the destructor can put back the values that were in force before this object existed.
  TraceSettings(int level, OrvoAssertMode mode)
      : level_(GetGlobalParameters().GetTraceLevel()),
        mode_(GetGlobalParameters().GetAssertMode()) {
    SetTraceLevel(level);
    GetGlobalParameters().SetAssertMode(mode);
  }
  // Restores both settings, even when an expectation inside the scope has failed, so one test's
  // trace settings do not leak into later tests that share the global parameters.
  ~TraceSettings() {
    SetTraceLevel(level_);
    GetGlobalParameters().SetAssertMode(mode_);
  }

 private:
  // The trace level can be set in developer mode only, entered once through its access code.
  static void SetTraceLevel(int level) {
    OrvoGlobalParameters& g = GetGlobalParameters();
    // At most two tries. The first sets the level directly. If the read-back shows it did not
    // take, developer mode is entered and the second try repeats the set.
    for (int attempt = 0; attempt < 2; ++attempt) {
      g.SetTraceLevel(level);
      // The setter gives no status, so success is judged only by reading the level back.
      if (g.GetTraceLevel() == level) return;
      InitializeWithDeveloperCode();
    }
    // FAIL() records a fatal failure and returns from this void helper. The constructor then still
    // goes on to set the assertion mode.
    FAIL() << "developer mode was not reached";
  }

  // The values in force at construction, written back by the destructor.
  int level_;
  OrvoAssertMode mode_;
};

// The cast is unchecked, so this relies on the OrvoStream wrapping a std::stringstream, as the
// streams built in these tests are expected to.
std::string Text(const OrvoStream& s) {
  return static_cast<std::stringstream*>(s.GetStream())->str();
}

// Copies GetSize() values in storage order. The checks below show that order is row by row: in a
// 2x3 matrix, element (1, 2) sits at index 1*3+2 = 5.
std::vector<double> Values(const OrvoMatrix& a) {
  return std::vector<double>(a.GetBuffer(), a.GetBuffer() + a.GetSize());
}

// Checking the size against m*n also covers vectors, which report one row and n columns.
void ExpectShape(const OrvoMatrix& a, int m, int n) {
  EXPECT_EQ(a.GetNbOfRow(), m);
  EXPECT_EQ(a.GetNbOfCol(), n);
  EXPECT_EQ(a.GetSize(), m * n);
}

// Element by element with the plain triple loop: the model of the product.
OrvoMatrix NaiveProduct(const OrvoMatrix& a, const OrvoMatrix& b) {
  // A null data pointer yields a zero-filled matrix, so each c(i, j) can simply be overwritten.
  OrvoMatrix c(a.GetNbOfRow(), b.GetNbOfCol(), nullptr);
  for (int i = 0; i < a.GetNbOfRow(); ++i) {
    for (int j = 0; j < b.GetNbOfCol(); ++j) {
      double s = 0.0;
      // Summing k upward from 0.0 fixes the rounding, which is what lets the product test compare
      // doubles with exact equality.
      for (int k = 0; k < a.GetNbOfCol(); ++k) s += a(i, k) * b(k, j);
      c(i, j) = s;
    }
  }
  return c;
}

// The same seed always gives the same sequence of matrices, so failures repeat from run to run.
OrvoMatrix RandomMatrix(std::mt19937& rng, int m, int n) {
  return OrvoMatrix(m, n, OrvoTestMatrices::RandomValues(rng, m, n).data());
}

// Read row by row as a 2x3 matrix. Its first 2, 3 or 5 values also feed smaller shapes and rows
// below.
const double k2x3[] = {1, 2, 3, 4, 5, 6};

}  // namespace

// --- Construction and names ---------------------------------------------------------------

TEST(OrvoMatrixConstruction, ShapesAndValues) {
  // A default matrix is 0x0 and has no names array.
  OrvoMatrix empty;
  ExpectShape(empty, 0, 0);
  EXPECT_EQ(empty.GetRowNames(), nullptr);

  // A null data pointer gives all zeros.
  OrvoMatrix zeros(2, 3, nullptr);
  ExpectShape(zeros, 2, 3);
  EXPECT_EQ(Values(zeros), std::vector<double>(6, 0.0));

  OrvoMatrix a(2, 3, k2x3);
  EXPECT_EQ(Values(a), std::vector<double>(k2x3, k2x3 + 6));
  // Index 1*3+2 = 5, which holds 6.
  EXPECT_EQ(a(1, 2), 6.0);
  EXPECT_EQ(a.GetElement(1, 0), 4.0);
  // GetRow(1) points at index 3, so [1] reads index 4, which holds 5.
  EXPECT_EQ(a.GetRow(1)[1], 5.0);
  a.Element(0, 1) = 9.0;
  EXPECT_EQ(a(0, 1), 9.0);

  // A single size argument builds the n by n identity.
  OrvoMatrix identity(3);
  EXPECT_EQ(Values(identity), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  // 100 values; the copy below must carry over element (9, 9) as well.
  OrvoMatrix large(10, 10, nullptr);  // beyond the in-object store
  large(9, 9) = 1.0;
  EXPECT_EQ(OrvoMatrix(large)(9, 9), 1.0);
}

TEST(OrvoMatrixConstruction, CopiesHaveNoNamesAssignmentsCopyThem) {
  const OrvoString rows[] = {"r0", "r1"};
  const OrvoString cols[] = {"c0", "c1", "c2"};
  OrvoMatrix a(2, 3, k2x3);
  a.SetNames(rows, cols);
  ASSERT_NE(a.GetRowNames(), nullptr);
  EXPECT_EQ(std::string(a.GetColumnNames()[2].str()), "c2");

  // The copy constructor copies the values but leaves both names arrays null.
  OrvoMatrix copy(a);
  EXPECT_EQ(copy.GetRowNames(), nullptr);
  EXPECT_EQ(copy.GetColumnNames(), nullptr);
  EXPECT_EQ(Values(copy), Values(a));

  OrvoMatrix assigned;
  assigned = a;
  ASSERT_NE(assigned.GetRowNames(), nullptr);
  // Different pointers show that assignment allocates names arrays of its own rather than sharing
  // the source's.
  EXPECT_NE(assigned.GetRowNames(), a.GetRowNames());  // own copies
  EXPECT_EQ(std::string(assigned.GetRowNames()[1].str()), "r1");
  EXPECT_EQ(std::string(assigned.GetColumnNames()[0].str()), "c0");
  EXPECT_EQ(Values(assigned), Values(a));

  OrvoMatrix& alias = assigned;
  // Assigning through a reference to itself must leave names and values intact.
  assigned = alias;  // self-assignment keeps everything
  EXPECT_EQ(std::string(assigned.GetRowNames()[0].str()), "r0");

  // Names may be renewed from the matrix's own arrays.
  assigned.SetNames(assigned.GetRowNames(), nullptr);
  // Passing the matrix's own array as the source still yields the old names; the null column
  // argument clears the column names.
  EXPECT_EQ(std::string(assigned.GetRowNames()[1].str()), "r1");
  EXPECT_EQ(assigned.GetColumnNames(), nullptr);

  // Names are not touched by shape changes.
  const OrvoString* kept = a.GetRowNames();
  // After Transpose and Resize the row names pointer is the very same array as before.
  a.Transpose();
  a.Resize(4, 4);
  EXPECT_EQ(a.GetRowNames(), kept);
}

TEST(OrvoMatrixConstruction, AssignFromArrayKeepsShape) {
  OrvoMatrix a(3, 2, nullptr);
  // Assigning a raw array copies GetSize() = 6 values into the existing 3x2 shape, so (2, 1) is
  // index 5, which holds 6.
  a = k2x3;
  ExpectShape(a, 3, 2);
  EXPECT_EQ(a(2, 1), 6.0);
}

// --- Rows and sub-matrices ----------------------------------------------------------------

TEST(OrvoMatrixRows, SetZeroAndIdentity) {
  OrvoMatrix a(3, 2, nullptr);
  const double row[] = {7, 8};
  // Row 1 of a 3x2 matrix is indices 2 and 3.
  a.SetRow(1, row);
  EXPECT_EQ(Values(a), (std::vector<double>{0, 0, 7, 8, 0, 0}));
  // The arguments are first row and row count: rows 1 and 2 take the first four values of k2x3.
  a.SetRows(1, 2, k2x3);
  EXPECT_EQ(Values(a), (std::vector<double>{0, 0, 1, 2, 3, 4}));
  a.ZeroRow(1);
  EXPECT_EQ(Values(a), (std::vector<double>{0, 0, 0, 0, 3, 4}));
  a.SetRows(0, 3, k2x3);
  // Zeroes rows 0 and 1, leaving only the last row, 5 and 6.
  a.ZeroRows(0, 2);
  EXPECT_EQ(Values(a), (std::vector<double>{0, 0, 0, 0, 5, 6}));
  a.SetZero();
  EXPECT_EQ(Values(a), std::vector<double>(6, 0.0));

  OrvoMatrix b(2, 3, k2x3);
  // Even with an argument of -1, the 2x3 matrix is left as it was; SetIdentity(3) then reshapes it
  // to a 3x3 identity.
  b.SetIdentity(-1);  // not square: unchanged
  EXPECT_EQ(Values(b), std::vector<double>(k2x3, k2x3 + 6));
  b.SetIdentity(3);
  ExpectShape(b, 3, 3);
  EXPECT_EQ(Values(b), Values(OrvoMatrix(3)));
}

TEST(OrvoMatrixRows, SubMatricesTakeTheColumnFirst) {
  const double v[] = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
  OrvoMatrix a(3, 4, v);
  // The start is row 2 * 4 + column 1 = index 9, so the values are 21, 22 and 23.
  OrvoMatrix s = a.GetSubMatrix(1, 2, 3, 1);  // column 1, row 2, 3 columns, 1 row
  ExpectShape(s, 1, 3);
  EXPECT_EQ(Values(s), (std::vector<double>{21, 22, 23}));
  // Column 2, row 0, two columns, two rows: indices 2, 3, 6 and 7.
  s = a.GetSubMatrix(2, 0, 2, 2);
  EXPECT_EQ(Values(s), (std::vector<double>{2, 3, 12, 13}));

  const double w[] = {-1, -2, -3, -4};
  OrvoMatrix patch(2, 2, w);
  // Writes rows 1 and 2 at columns 2 and 3, which are indices 6, 7, 10 and 11.
  EXPECT_TRUE(a.SetSubMatrix(2, 1, patch));
  EXPECT_EQ(Values(a), (std::vector<double>{0, 1, 2, 3, 10, 11, -1, -2, 20, 21, -3, -4}));

  const std::vector<double> before = Values(a);
  // Column 3 plus width 2 exceeds 4 columns, and row 2 plus height 2 exceeds 3 rows. Both are
  // refused, and the values check shows nothing was partly written.
  EXPECT_FALSE(a.SetSubMatrix(3, 0, patch));  // one column past the edge
  EXPECT_FALSE(a.SetSubMatrix(0, 2, patch));  // one row past the edge
  EXPECT_EQ(Values(a), before);
  // An empty patch is accepted even at a corner that has no element.
  EXPECT_TRUE(a.SetSubMatrix(4, 3, OrvoMatrix()));  // nothing to copy
}

// --- Shape ---------------------------------------------------------------------------------

TEST(OrvoMatrixShape, ResizeKeepsTheSequenceAndZerosNewValues) {
  OrvoMatrix a(2, 3, k2x3);
  // Resize keeps the flat sequence, not positions: 3x3 takes the six values and adds zeros at
  // indices 6 to 8.
  a.Resize(3, 3);
  EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0, 0}));
  a.Resize(2, 2);
  EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4}));
  // Indices 4 to 7 read as zero, although 5 and 6 were once stored there.
  a.Resize(2, 4);  // no re-layout; what comes back in is 0.0
  EXPECT_EQ(Values(a), (std::vector<double>{1, 2, 3, 4, 0, 0, 0, 0}));

  // Scratch values left behind by a transpose never come back as matrix values.
  OrvoMatrix t(2, 3, k2x3);
  // The 3x2 result holds 1, 4, 2, 5, 3, 6. Growing it to 12 values adds six zeros.
  t.Transpose();
  t.Resize(4, 3);
  EXPECT_EQ(Values(t), (std::vector<double>{1, 4, 2, 5, 3, 6, 0, 0, 0, 0, 0, 0}));
}

TEST(OrvoMatrixShape, AppendRows) {
  OrvoMatrix a(1, 3, k2x3);
  // The pointer starts at 4, 5, 6, which becomes row 1.
  a.AppendRow(k2x3 + 3);
  ExpectShape(a, 2, 3);
  EXPECT_EQ(Values(a), std::vector<double>(k2x3, k2x3 + 6));
  // The arguments are a row count and data: two rows, six values.
  a.AppendRows(2, k2x3);
  ExpectShape(a, 4, 3);
  EXPECT_EQ(a(3, 2), 6.0);

  OrvoMatrix empty;
  // An empty matrix takes the column count of the first block appended to it.
  empty.AppendRows(OrvoMatrix(2, 3, k2x3));  // takes the column count
  ExpectShape(empty, 2, 3);
  EXPECT_EQ(Values(empty), std::vector<double>(k2x3, k2x3 + 6));

  // A 1x2 block does not match 3 columns, so it is dropped with no change.
  empty.AppendRows(OrvoMatrix(1, 2, k2x3));  // column counts differ: ignored
  ExpectShape(empty, 2, 3);

  // A row of the matrix itself, while the store grows beyond its in-object room.
  OrvoMatrix big(12, 3, nullptr);
  big(0, 0) = 5.0;
  // The source row lies inside the buffer that must grow to 13 rows, yet row 12 still receives the
  // 5.
  big.AppendRow(big.GetRow(0));
  EXPECT_EQ(big(12, 0), 5.0);
  OrvoMatrix self(2, 3, k2x3);
  // Each pass appends the matrix to itself: 2, 4, 8, 16, 32, then 64 rows.
  for (int i = 0; i < 5; ++i) self.AppendRows(self);
  ExpectShape(self, 64, 3);
  EXPECT_EQ(self(63, 2), 6.0);
}

TEST(OrvoMatrixShape, Transpose) {
  OrvoMatrix row(1, 5, k2x3);
  row.Transpose();
  ExpectShape(row, 5, 1);
  // A single row transposes to a single column with the same flat sequence.
  EXPECT_EQ(Values(row), std::vector<double>(k2x3, k2x3 + 5));

  OrvoMatrix a(2, 3, k2x3);
  a.Transpose();
  ExpectShape(a, 3, 2);
  EXPECT_EQ(Values(a), (std::vector<double>{1, 4, 2, 5, 3, 6}));
  a.Transpose();
  EXPECT_EQ(Values(a), std::vector<double>(k2x3, k2x3 + 6));

  const double sq[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  OrvoMatrix s(3, 3, sq);
  s.Transpose();
  EXPECT_EQ(Values(s), (std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}));

  std::mt19937 rng(7);
  // The loops cover m = 1, 4, 7, 10 and n = 1, 5, 9.
  for (int m = 1; m < 12; m += 3) {
    for (int n = 1; n < 12; n += 4) {
      const OrvoMatrix r = RandomMatrix(rng, m, n);
      OrvoMatrix t(r);
      t.Transpose();
      ExpectShape(t, n, m);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) EXPECT_EQ(t(j, i), r(i, j));
    }
  }
}

TEST(OrvoMatrixShape, MergeMatrix) {
  OrvoMatrix a(2, 3, k2x3);
  const double v[] = {7, 8, 9, 10, 11, 12, 13, 14};
  OrvoMatrix b(2, 4, v);
  // Stacking needs equal column counts, and 3 and 4 differ, so the result is 0x0.
  ExpectShape(OrvoMatrix::MergeMatrix(a, b, true), 0, 0);
  // Side by side, each row of a is followed by the same row of b.
  OrvoMatrix h = OrvoMatrix::MergeMatrix(a, b, false);
  ExpectShape(h, 2, 7);
  EXPECT_EQ(Values(h), (std::vector<double>{1, 2, 3, 7, 8, 9, 10, 4, 5, 6, 11, 12, 13, 14}));

  OrvoMatrix c(1, 3, v);
  OrvoMatrix vert = OrvoMatrix::MergeMatrix(a, c, true);
  ExpectShape(vert, 3, 3);
  EXPECT_EQ(Values(vert), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Side by side needs equal row counts, and 2 and 1 differ.
  ExpectShape(OrvoMatrix::MergeMatrix(a, c, false), 0, 0);
}

// --- Arithmetic ----------------------------------------------------------------------------

TEST(OrvoMatrixArithmetic, ProductMatchesThePlainLoopBitForBit) {
  std::mt19937 rng(11);
  // Each triple is {m, k, n}: a is m by k, b is k by n.
  const int shapes[][3] = {{1, 1, 1}, {2, 3, 4}, {6, 6, 6}, {7, 1, 5}, {13, 9, 17}, {40, 30, 20}};
  for (const auto& s : shapes) {
    const OrvoMatrix a = RandomMatrix(rng, s[0], s[1]);
    const OrvoMatrix b = RandomMatrix(rng, s[1], s[2]);
    const OrvoMatrix c = a * b;
    ExpectShape(c, s[0], s[2]);
    EXPECT_EQ(Values(c), Values(NaiveProduct(a, b)));

    OrvoMatrix left(b);
    // MultiplyLeft(a) replaces b with a * b.
    left.MultiplyLeft(a);
    ExpectShape(left, s[0], s[2]);
    EXPECT_EQ(Values(left), Values(c));
  }
  OrvoMatrix square = RandomMatrix(rng, 5, 5);
  const OrvoMatrix expected = NaiveProduct(square, square);
  // The in-place square of a matrix must equal the product of unchanged copies.
  square.MultiplyLeft(square);
  EXPECT_EQ(Values(square), Values(expected));
}

TEST(OrvoMatrixArithmetic, SizeMismatchTracesAndGivesZeros) {
  const OrvoMatrix a(2, 3, k2x3);
  {
    TraceSettings settings(1, OrvoAssertMode_TRACE);
    TraceCapture capture;
    // Inner sizes 3 and 2 differ; the result keeps the 2x3 shape with zeros and traces at level 1.
    const OrvoMatrix c = a * a;
    ExpectShape(c, 2, 3);
    EXPECT_EQ(Values(c), std::vector<double>(6, 0.0));
    EXPECT_EQ(capture.Text(), "ERR: matrices size does not match (2x3) * (2x3)\n");
  }
  {
    TraceSettings settings(0, OrvoAssertMode_TRACE);
    TraceCapture capture;
    // At level 0 the result is the same, but no text is traced.
    EXPECT_EQ(Values(a * a), std::vector<double>(6, 0.0));
    EXPECT_EQ(capture.Text(), "");
  }
  {
    TraceSettings settings(1, OrvoAssertMode_TRACE);
    TraceCapture capture;
    OrvoMatrix b(4, 2, nullptr);
    b(0, 0) = 1.0;
    // The message names the left factor (3x5) first. b keeps its shape and values.
    b.MultiplyLeft(OrvoMatrix(3, 5, nullptr));  // left factor first
    ExpectShape(b, 4, 2);
    EXPECT_EQ(b(0, 0), 1.0);
    EXPECT_EQ(capture.Text(), "ERR: matrices size does not match (3x5) * (4x2)\n");
  }
}

TEST(OrvoMatrixArithmetic, VectorProducts) {
  const OrvoMatrix a(2, 3, k2x3);
  const double xv[] = {1, -1, 2};
  const OrvoVector x(3, xv);
  // y0 = 1 - 2 + 6 = 5 and y1 = 4 - 5 + 12 = 11, in a 1x2 vector.
  const OrvoVector y = a * x;
  ExpectShape(y, 1, 2);
  EXPECT_EQ(y[0], 1 - 2 + 6.0);
  EXPECT_EQ(y[1], 4 - 5 + 12.0);
  // A raw array operand is read as a vector with one entry per column.
  EXPECT_EQ(Values(a * xv), Values(y));

  const double lv[] = {2, -1};
  // z_j = 2*a(0, j) - a(1, j), giving -2, -1 and 0.
  const OrvoVector z = a.MultiplyVectorLeft(OrvoVector(2, lv));
  EXPECT_EQ(Values(z), (std::vector<double>{2 - 4.0, 4 - 5.0, 6 - 6.0}));

  TraceSettings settings(1, OrvoAssertMode_TRACE);
  TraceCapture capture;
  // A length-3 vector against 2 rows is traced as an assertion failure and gives three zeros.
  const OrvoVector bad = a.MultiplyVectorLeft(x);
  EXPECT_EQ(Values(bad), std::vector<double>(3, 0.0));
  EXPECT_EQ(
      capture.Text(),
      "Assertion failed: iVector._n == _m, file OrvoUtilities/ORVMathematics.m/src/OrvoMatrix, "
      "line 885\n");
}

TEST(OrvoMatrixArithmetic, SumsAndScaling) {
  const OrvoMatrix a(2, 3, k2x3);
  OrvoMatrix two = a + a;
  EXPECT_EQ(Values(two), (std::vector<double>{2, 4, 6, 8, 10, 12}));
  EXPECT_EQ(Values(two - a), Values(a));
  EXPECT_EQ(Values(a * 2.0), Values(two));
  EXPECT_EQ(Values(2.0 * a), Values(two));
  two -= a;
  EXPECT_EQ(Values(two), Values(a));
  two += a;
  EXPECT_EQ(two(1, 2), 12.0);

  // Shape mismatches: left operand unchanged, silently.
  const OrvoMatrix other(3, 2, k2x3);
  TraceSettings settings(1, OrvoAssertMode_TRACE);
  TraceCapture capture;
  // On shape mismatch, sums return the left operand unchanged and trace nothing, even at level 1.
  EXPECT_EQ(Values(a + other), Values(a));
  EXPECT_EQ(Values(a - other), Values(a));
  two += other;
  two -= other;
  EXPECT_EQ(two(1, 2), 12.0);
  EXPECT_EQ(capture.Text(), "");
}

// --- Norms ---------------------------------------------------------------------------------

TEST(OrvoMatrixNorms, TwoAndInfinity) {
  const double ones[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const OrvoMatrix a(3, 4, ones);
  // With -1 the norm covers all twelve entries, sqrt(12). With 1 it covers row 1 only: four ones,
  // so 2.
  EXPECT_EQ(a.GetNorm2(-1), std::sqrt(12.0));
  EXPECT_EQ(a.GetNorm2(1), 2.0);

  const double v[] = {3, -4, 0, -7, 2, 1};
  const OrvoMatrix b(2, 3, v);
  // The largest magnitude overall is 7; in row 0 {3, -4, 0} it is 4.
  EXPECT_EQ(b.GetNormInf(-1), 7.0);
  EXPECT_EQ(b.GetNormInf(0), 4.0);
  EXPECT_EQ(b.GetNorm2(0), 5.0);
  // The first two entries, 3 and -4, give 5.
  EXPECT_EQ(OrvoMatrix::Norm2(2, v), 5.0);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double nans[] = {nan, nan, nan};
  // NaN entries are skipped, so all NaN gives 0. A zero or negative count also gives 0.
  EXPECT_EQ(OrvoMatrix::NormInf(3, nans), 0.0);
  const double mixed[] = {nan, -2.0, nan};
  EXPECT_EQ(OrvoMatrix::NormInf(3, mixed), 2.0);
  EXPECT_EQ(OrvoMatrix::NormInf(0, v), 0.0);
  EXPECT_EQ(OrvoMatrix::NormInf(-3, v), 0.0);
}

// --- Text form -----------------------------------------------------------------------------

TEST(OrvoMatrixText, WritesTheMatrixForm) {
  // The values in the library's fixed-size form, whatever its precision.
  auto fixed = [](double x) {
    OrvoStream s;
    s.WriteFixedSizeDouble(x);
    return Text(s);
  };
  {
    OrvoStream s;
    // The form is name := matrix(m, n, [ followed by each row in brackets on its own line.
    OrvoMatrix(2).Write("A", &s);
    EXPECT_EQ(Text(s), "A := matrix(2, 2, [\n[" + fixed(1) + ", " + fixed(0) + "],\n[" + fixed(0) +
                           ", " + fixed(1) + "]]);\n");
  }
  {
    OrvoStream s;
    // A null name is written as nothing.
    OrvoMatrix(1, 2, k2x3).Write(nullptr, &s);
    EXPECT_EQ(Text(s), " := matrix(1, 2, [\n[" + fixed(1) + ", " + fixed(2) + "]]);\n");
  }
  {
    OrvoStream s;
    // With no rows, the list is just [].
    OrvoMatrix(0, 3, nullptr).Write("", &s);
    EXPECT_EQ(Text(s), " := matrix(0, 3, []);\n");
  }
  // A null stream writes nothing.
  OrvoMatrix(2).Write("B", nullptr);  // no stream: nothing happens

  TraceCapture capture;
  // With no stream argument, the text goes to the trace.
  OrvoMatrix(1, 1, k2x3).Write("T");
  EXPECT_EQ(capture.Text(), "T := matrix(1, 1, [\n[" + fixed(1) + "]]);\n");
}

// --- Vector --------------------------------------------------------------------------------

TEST(OrvoVectorTest, EntriesAndSize) {
  OrvoVector empty;
  // A default vector is one row with no entries.
  ExpectShape(empty, 1, 0);

  OrvoVector v(3, k2x3);
  ExpectShape(v, 1, 3);
  EXPECT_EQ(v[2], 3.0);
  v[0] = 9.0;
  EXPECT_EQ(v.GetElement(0), 9.0);
  v.Element(1) = 8.0;
  EXPECT_EQ(v(0, 1), 8.0);

  v.Resize(5);
  EXPECT_EQ(Values(v), (std::vector<double>{9, 8, 3, 0, 0}));
  // The argument is an element of v itself.
  v.Append(v[0]);
  // Entries from index 1 onward shift one place right. Inserting at index 7, the current size,
  // appends.
  v.Insert(1, -1.0);
  EXPECT_EQ(Values(v), (std::vector<double>{9, -1, 8, 3, 0, 0, 9}));
  v.Insert(7, 4.0);
  EXPECT_EQ(v[7], 4.0);
  v.Insert(0, 5.0);
  EXPECT_EQ(v[0], 5.0);
  ExpectShape(v, 1, 9);
  // Nine entries plus forty gives 49; index 48 holds 39.
  for (int i = 0; i < 40; ++i) v.Append(i);  // grows past the in-object room
  EXPECT_EQ(v[48], 39.0);

  OrvoVector w(2, nullptr);
  w = k2x3;
  EXPECT_EQ(Values(w), (std::vector<double>{1, 2}));
  OrvoVector copy(w);
  OrvoVector assigned;
  assigned = copy;
  EXPECT_EQ(Values(assigned), Values(w));
}

TEST(OrvoVectorTest, Arithmetic) {
  const double av[] = {1, 2, 3, 4, 5};
  const double bv[] = {2, 0, -1, 1, 3};
  OrvoVector a(5, av);
  const OrvoVector b(5, bv);
  // 2 + 0 - 3 + 4 + 15 = 18.
  EXPECT_EQ(a * b, 2 - 3 + 4 + 15.0);
  // Only the first three pairs count: 2 + 0 - 3 = -1.
  EXPECT_EQ(OrvoVector::ScalarProduct(3, av, bv), -1.0);
  EXPECT_EQ(OrvoVector::ScalarProduct(0, nullptr, nullptr), 0.0);

  // Adds 2*b entrywise; for example, the last entry is 5 + 2*3 = 11. A null array leaves a
  // unchanged.
  a.Add(2.0, bv);
  EXPECT_EQ(Values(a), (std::vector<double>{5, 2, 1, 6, 11}));
  a.Add(2.0, nullptr);
  EXPECT_EQ(a[4], 11.0);
  // Subtracting b gives 5-2, 2-0, 1+1, 6-1 and 11-3.
  a -= b;
  EXPECT_EQ(Values(a), (std::vector<double>{3, 2, 2, 5, 8}));
  a += bv;
  a -= bv;
  // Adding then subtracting bv cancels exactly, so only the halving shows.
  a *= 0.5;
  EXPECT_EQ(Values(a), (std::vector<double>{1.5, 1, 1, 2.5, 4}));
  // 1.5 + 2 = 3.5.
  a += b;
  EXPECT_EQ(a[0], 3.5);
}
