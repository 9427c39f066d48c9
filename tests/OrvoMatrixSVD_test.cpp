// The singular value decomposition and its users: examples, properties over random shapes, a
// bit-for-bit comparison with the textbook column loops, and non-finite input.
#include <gtest/gtest.h>

#include "support/TestMatrices.h"
#include "support/TextbookSvd.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "support/TraceCapture.h"

// Counts heap allocations, to show that small matrices stay in their in-object stores.
static std::atomic<long> g_allocations{0};

// Replaces the global allocator for the whole test binary, so each allocation anywhere, including
// in the test framework, bumps the counter. A size of 0 is mapped to 1 because malloc(0) may
// return null, which would otherwise be mistaken for failure and throw bad_alloc.
__attribute__((noinline)) void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, so each array allocation is counted exactly once.
__attribute__((noinline)) void* operator new[](std::size_t size) {
  return ::operator new(size);
}
// Releases with free to match the malloc in operator new. The counter is never decremented, so it
// counts allocations made, not blocks still live.
__attribute__((noinline)) void operator delete(void* p) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept {
  std::free(p);
}
// The sized forms also go to free, so every deallocation path matches the malloc used above.
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

// Epsilon scales the rounding bounds in the property tests. NaN and infinity are the injected bad
// entries.
constexpr double kEps = std::numeric_limits<double>::epsilon();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Copies the buffer in storage order, so EXPECT_EQ on two results compares every bit rather than
// within a tolerance.
std::vector<double> Values(const OrvoMatrix& a) {
  return std::vector<double>(a.GetBuffer(), a.GetBuffer() + a.GetSize());
}

// Used as the magnitude of A in the error bounds below.
double Frobenius(const OrvoMatrix& a) {
  return a.GetNorm2(-1);
}

// Largest |entry| of a - b (same shapes).
double MaxDifference(const OrvoMatrix& a, const OrvoMatrix& b) {
  // Reads only a.GetSize() entries of b, so b must be at least as large as a.
  double d = 0.0;
  for (int i = 0; i < a.GetSize(); ++i)
    d = std::max(d, std::fabs(a.GetBuffer()[i] - b.GetBuffer()[i]));
  return d;
}

OrvoMatrix Transposed(const OrvoMatrix& a) {
  // Transposes a copy, leaving the argument unchanged.
  OrvoMatrix t(a);
  t.Transpose();
  return t;
}

// U diag(w) V^T.
OrvoMatrix Reconstruct(const OrvoMatrix& U, const double* w, const OrvoMatrix& V) {
  // Multiplying column j of U by w[j] gives U diag(w) without building the diagonal. With w = {1,
  // 2}, column 1 is doubled and column 0 is unchanged.
  OrvoMatrix scaled(U);
  for (int i = 0; i < scaled.GetNbOfRow(); ++i)
    for (int j = 0; j < scaled.GetNbOfCol(); ++j) scaled(i, j) *= w[j];
  return scaled * Transposed(V);
}

OrvoMatrix RandomMatrix(std::mt19937& rng, int m, int n) {
  // The temporary vector lives until the end of the full expression, so its data pointer is valid
  // while the constructor reads it.
  return OrvoMatrix(m, n, OrvoTestMatrices::RandomValues(rng, m, n).data());
}

// Rank min(m, n, r) by construction: an m x r times an r x n matrix.
OrvoMatrix RandomOfRank(std::mt19937& rng, int m, int n, int r) {
  // The product of an m x r and an r x n matrix has rank at most r. Random factors reach r in
  // practice.
  return RandomMatrix(rng, m, r) * RandomMatrix(rng, r, n);
}

// Values of rank at or above min(m, n) are never used to shape a product; MakeMatrix then draws a
// plain random matrix.
struct Shape {
  int m, n, rank;  // rank < min(m, n): rank-deficient by construction; else random full rank
};

// Tall, wide, square and rank-deficient shapes up to 60 x 60.
std::vector<Shape> PropertyShapes() {
  std::vector<Shape> shapes = {{1, 1, 1},    {1, 5, 1},    {5, 1, 5},    {2, 3, 2},    {3, 2, 2},
                               {3, 3, 2},    {6, 6, 6},    {6, 6, 3},    {12, 12, 12}, {12, 5, 5},
                               {5, 12, 5},   {20, 7, 3},   {7, 20, 4},   {36, 36, 36}, {40, 25, 25},
                               {25, 40, 25}, {60, 60, 60}, {60, 60, 45}, {60, 17, 9},  {17, 60, 11},
                               {60, 1, 1},   {1, 60, 1}};
  // The fixed seed makes the 20 extra shapes identical on each call, so every property test walks
  // the same list.
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> size(1, 60);
  for (int i = 0; i < 20; ++i) {
    const int m = size(rng), n = size(rng);
    std::uniform_int_distribution<int> rank(1, std::min(m, n));
    // Odd i forces full rank. Even i draws a rank in 1..min(m, n), which can equal min(m, n) and
    // then also yields full rank. For m = 10, n = 4, a draw of 4 gives a plain 10 x 4 random
    // matrix.
    shapes.push_back({m, n, i % 2 ? std::min(m, n) : rank(rng)});
  }
  return shapes;
}

OrvoMatrix MakeMatrix(std::mt19937& rng, const Shape& s) {
  // Takes the product path only when the rank is strictly below both dimensions.
  return s.rank < std::min(s.m, s.n) ? RandomOfRank(rng, s.m, s.n, s.rank)
                                     : RandomMatrix(rng, s.m, s.n);
}

}  // namespace

// --- Examples ------------------------------------------------------------------------------

TEST(OrvoMatrixSVD, EmptyShapesSucceedWithoutWriting) {
  // Both shapes have zero columns, so there is nothing to write into U, w, V, x or K. The 7.0
  // sentinels and the size of 1 show that nothing was resized or overwritten.
  const int shapes[][2] = {{0, 0}, {3, 0}};
  for (const auto& s : shapes) {
    OrvoMatrix a(s[0], s[1], nullptr);
    OrvoMatrix U(1, 1, nullptr), V(1, 1, nullptr);
    U(0, 0) = V(0, 0) = 7.0;
    double w[1] = {7.0};
    EXPECT_TRUE(a.FactorisationSVD(U, w, V));
    EXPECT_EQ(U.GetSize(), 1);
    EXPECT_EQ(U(0, 0), 7.0);
    EXPECT_EQ(V(0, 0), 7.0);
    EXPECT_EQ(w[0], 7.0);
    double x[1] = {7.0};
    const double b[3] = {1, 2, 3};
    // b holds three entries to match the three rows of the 3 x 0 case.
    EXPECT_TRUE(a.SolveSVD(b, x, -1.0));
    EXPECT_EQ(x[0], 7.0);
    OrvoMatrix K(1, 1, nullptr);
    EXPECT_TRUE(a.KernelSVD(K, -1.0));
    EXPECT_EQ(K.GetSize(), 1);
  }
  // No rows: the solution is zero, the kernel untouched.
  OrvoMatrix wide(0, 3, nullptr);
  // With zero rows, b is never read, so null is accepted and every unknown is set to 0.
  double x[3] = {7, 7, 7};
  EXPECT_TRUE(wide.SolveSVD(nullptr, x, -1.0));
  EXPECT_EQ(std::vector<double>(x, x + 3), std::vector<double>(3, 0.0));
  OrvoMatrix K(1, 1, nullptr);
  EXPECT_TRUE(wide.KernelSVD(K, -1.0));
  EXPECT_EQ(K.GetSize(), 1);
  OrvoMatrix inverse;
  // A default-constructed matrix inverts successfully into an empty result.
  EXPECT_TRUE(OrvoMatrix().InverseSVD(inverse));
  EXPECT_EQ(inverse.GetSize(), 0);
}

TEST(OrvoMatrixSVD, ValuesAreNotSortedAndSignsGoToV) {
  const double d[] = {1, 0, 0, -2};
  const OrvoMatrix a(2, 2, d);
  OrvoMatrix U, V;
  double w[2];
  ASSERT_TRUE(a.FactorisationSVD(U, w, V));
  // The values come back in column order, 1 before 2, not in descending order. The sign of the -2
  // is absorbed by a factor, as the checks below allow.
  EXPECT_EQ(w[0], 1.0);
  EXPECT_EQ(w[1], 2.0);
  // Every entry is exact here: the factors are signed permutation-free diagonals.
  EXPECT_EQ(Values(Reconstruct(U, w, V)), Values(a));
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::fabs(V(i, i)), 1.0);
    EXPECT_EQ(std::fabs(U(i, i)), 1.0);
  }
  EXPECT_EQ(V(0, 1), 0.0);
  EXPECT_EQ(V(1, 0), 0.0);
}

TEST(OrvoMatrixSVD, DecomposesInPlaceWithTheSameBits) {
  std::mt19937 rng(5);
  const OrvoMatrix a = RandomMatrix(rng, 7, 5);
  OrvoMatrix U, V1, V2;
  double w1[5], w2[5];
  ASSERT_TRUE(a.FactorisationSVD(U, w1, V1));
  OrvoMatrix inPlace(a);
  // Passing the matrix itself as U overwrites it in place with the same bits as the out-of-place
  // call.
  ASSERT_TRUE(inPlace.FactorisationSVD(inPlace, w2, V2));
  EXPECT_EQ(Values(inPlace), Values(U));
  EXPECT_EQ(Values(V2), Values(V1));
  EXPECT_EQ(std::vector<double>(w1, w1 + 5), std::vector<double>(w2, w2 + 5));
}

TEST(OrvoMatrixSVD, RankDeficientSquareHasAKernelOfOneRow) {
  const double r[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // row 3 = 2 row 2 - row 1
  OrvoMatrix a(3, 3, r);
  OrvoMatrix U, V;
  double w[3];
  ASSERT_TRUE(a.FactorisationSVD(U, w, V));
  const double wmax = std::max({w[0], w[1], w[2]});
  const std::vector<double> before(w, w + 3);
  // A negative tolerance uses the threshold 2e-8 times the largest value, as the zeroing cases
  // below show. Exactly one of the three values should fall below it.
  a.ZeroingSVD(w, -1.0);
  EXPECT_EQ(std::count(w, w + 3, 0.0), 1);
  for (int j = 0; j < 3; ++j) {
    if (w[j] == 0.0) {
      // Zeroed entries must have been under the threshold, and kept entries must be unchanged to
      // the bit.
      EXPECT_LT(before[j], 2e-8 * wmax);
    } else {
      EXPECT_EQ(w[j], before[j]);
    }
  }

  OrvoMatrix K;
  ASSERT_TRUE(a.KernelSVD(K, -1.0));
  ASSERT_EQ(K.GetNbOfRow(), 1);
  ASSERT_EQ(K.GetNbOfCol(), 3);
  // The null space is spanned by (1, -2, 1) / sqrt(6).
  const double sign = K(0, 0) > 0 ? 1.0 : -1.0;
  EXPECT_NEAR(sign * K(0, 0), 1 / std::sqrt(6.0), 1e-14);
  EXPECT_NEAR(sign * K(0, 1), -2 / std::sqrt(6.0), 1e-14);
  EXPECT_NEAR(sign * K(0, 2), 1 / std::sqrt(6.0), 1e-14);
}

TEST(OrvoMatrixSVD, KernelShapes) {
  std::mt19937 rng(3);
  OrvoMatrix K;
  // A full-rank matrix yields zero kernel rows, but K still gets its 4 columns.
  OrvoMatrix full = RandomMatrix(rng, 4, 4);
  ASSERT_TRUE(full.KernelSVD(K, -1.0));
  EXPECT_EQ(K.GetNbOfRow(), 0);
  EXPECT_EQ(K.GetNbOfCol(), 4);

  // A 2 x 3 matrix: three values, the third exactly 0, a kernel of one row.
  const double v[] = {1, 2, 3, 4, 5, 6};
  OrvoMatrix wide(2, 3, v);
  OrvoMatrix U, V;
  double w[3];
  ASSERT_TRUE(wide.FactorisationSVD(U, w, V));
  // With more columns than rows, the extra value comes out as exactly 0.0, not as a rounding
  // residue.
  EXPECT_EQ(w[2], 0.0);
  EXPECT_GT(w[0], 0.0);
  EXPECT_GT(w[1], 0.0);
  ASSERT_TRUE(wide.KernelSVD(K, -1.0));
  ASSERT_EQ(K.GetNbOfRow(), 1);
  // A K^T must vanish to rounding level, since K's rows lie in the null space.
  const OrvoMatrix product = wide * Transposed(K);
  EXPECT_LT(product.GetNormInf(-1), 1e-14);
  EXPECT_NEAR(K.GetNorm2(0), 1.0, 1e-15);

  // A tolerance of 0 keeps even a rank-deficient matrix's tiny values.
  const double r[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  OrvoMatrix deficient(3, 3, r);
  ASSERT_TRUE(deficient.FactorisationSVD(U, w, V));
  // A tolerance of 0 zeroes nothing, as the 1e-30 case below shows. The kernel is therefore
  // expected to be empty only when the factorisation left no exact zero, which rounding may or may
  // not produce.
  if (std::count(w, w + 3, 0.0) == 0) {
    ASSERT_TRUE(deficient.KernelSVD(K, 0.0));
    EXPECT_EQ(K.GetNbOfRow(), 0);
  }
}

TEST(OrvoMatrixSVD, ZeroingIsRelativeToTheLargestValue) {
  // ZeroingSVD reads as many values as a has columns, here 4.
  OrvoMatrix a(1, 4, nullptr);  // only the column count matters
  struct Case {
    double tolerance;
    std::vector<double> in, out;
  };
  // Each threshold is tolerance times the largest value, and only entries strictly below it become
  // 0. At -1, 1.9e-8 is dropped while 2e-8 stays. At -5, the threshold is 200, so 100 goes and
  // 200.1 stays. At 0.5, the threshold is 5, so 4.99 goes and 5 stays. At 2.0, the threshold is 2
  // and every 1 goes.
  const Case cases[] = {
      {0.0, {4, 1e-30, 0, 2}, {4, 1e-30, 0, 2}},
      {-1.0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {-1.0, {1, 1.9e-8, 2e-8, 0.5}, {1, 0, 2e-8, 0.5}},       // threshold 2e-8
      {-5.0, {1e10, 100, 300, 200.1}, {1e10, 0, 300, 200.1}},  // any negative: 2e-8
      {0.5, {10, 5, 4.99, 6}, {10, 5, 0, 6}},
      {2.0, {1, 1, 1, 1}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<double> w = c.in;
    a.ZeroingSVD(w.data(), c.tolerance);
    EXPECT_EQ(w, c.out) << "tolerance " << c.tolerance;
  }
}

TEST(OrvoMatrixSVD, ResolveFlushesTinyEntries) {
  // OrvoMatrix(n) is used in this file as the n x n identity. With identity factors and w[0] = 1,
  // x[0] is just b[0].
  const OrvoMatrix U(2), V(2);
  const double w[] = {1, 0};
  double x[2] = {7, 7};
  // Each pair is the input b[0] and the expected x[0]. Magnitudes under 1e-20 are flushed to 0,
  // while 1e-20 itself survives.
  const double cases[][2] = {{1e-21, 0.0}, {-9.9e-21, 0.0}, {1e-20, 1e-20}, {-3.0, -3.0}};
  for (const auto& c : cases) {
    const double b[] = {c[0], 5.0};  // the second direction has a zero value: dropped
    // The factors come from the arguments. The object it is called on plays no visible part here.
    U.ResolveSVD(U, w, V, b, x);
    EXPECT_EQ(x[0], c[1]);
    EXPECT_EQ(x[1], 0.0);
  }
  // Without rows the solution is zero; without columns nothing is written.
  double y[2] = {7, 7};
  // A U with no rows yields the zero solution without reading b.
  U.ResolveSVD(OrvoMatrix(0, 2, nullptr), w, V, nullptr, y);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 0.0);
  y[0] = 7.0;
  // A U with no columns writes nothing, so the sentinel stays.
  U.ResolveSVD(OrvoMatrix(2, 0, nullptr), w, V, nullptr, y);
  EXPECT_EQ(y[0], 7.0);
}

TEST(OrvoMatrixSVD, InverseOfSquareMatrices) {
  std::mt19937 rng(9);
  for (int n : {1, 2, 6, 13, 30}) {
    const OrvoMatrix a = RandomMatrix(rng, n, n);
    OrvoMatrix inverse;
    ASSERT_TRUE(a.InverseSVD(inverse));
    ASSERT_EQ(inverse.GetNbOfRow(), n);
    ASSERT_EQ(inverse.GetNbOfCol(), n);
    // Compares the product with the identity entry by entry.
    EXPECT_LT(MaxDifference(inverse * a, OrvoMatrix(n)), 1e-10) << n;
  }
  // A singular matrix divides by its zero value: no finite inverse.
  const double s[] = {1, 0, 0, 0};
  OrvoMatrix singular(2, 2, s), inverse;
  singular.InverseSVD(inverse);
  bool finite = true;
  for (double v : Values(inverse)) finite = finite && std::isfinite(v);
  EXPECT_FALSE(finite);
}

TEST(OrvoMatrixSVD, InverseOfNonSquareIsReported) {
  // The previous mode is restored before the captured text is checked, so a failing expectation
  // cannot leave TRACE mode set for later tests.
  const OrvoAssertMode saved = GetGlobalParameters().GetAssertMode();
  GetGlobalParameters().SetAssertMode(OrvoAssertMode_TRACE);
  const OrvoMatrix a(2, 3, nullptr);
  OrvoMatrix inverse(1, 1, nullptr);
  inverse(0, 0) = 7.0;
  TraceCapture capture;
  EXPECT_FALSE(a.InverseSVD(inverse));
  GetGlobalParameters().SetAssertMode(saved);
  EXPECT_EQ(capture.Text(),
            "Assertion failed: _m == _n, file OrvoUtilities/ORVMathematics.m/src/OrvoMatrix, line "
            "555\n");
  // A failed inversion leaves the output matrix untouched.
  EXPECT_EQ(inverse.GetSize(), 1);
  EXPECT_EQ(inverse(0, 0), 7.0);
}

// A 6 x 6 matrix must fit the in-object stores. The baseline is read after a, b and x are built,
// so only the calls inside the block are counted.
TEST(OrvoMatrixSVD, SmallMatricesNeverTouchTheHeap) {
  std::mt19937 rng(8);
  OrvoMatrix a = RandomMatrix(rng, 6, 6);
  const OrvoMatrix b = RandomMatrix(rng, 6, 6);
  const OrvoVector x(6, b.GetRow(0));
  const long before = g_allocations.load();
  {
    OrvoMatrix U, V, K, inverse;
    double w[6], y[6];
    EXPECT_TRUE(a.FactorisationSVD(U, w, V));
    a.ResolveSVD(U, w, V, b.GetRow(1), y);
    EXPECT_TRUE(a.SolveSVD(b.GetRow(1), y, -1.0));
    EXPECT_TRUE(a.KernelSVD(K, -1.0));
    EXPECT_TRUE(a.InverseSVD(inverse));
    OrvoMatrix product = a * b;
    product += a;
    product = product - b;
    product.Transpose();
    OrvoVector column = a * x;
    column = a.MultiplyVectorLeft(x);
    EXPECT_EQ(column.GetSize(), 6);
  }
  EXPECT_EQ(g_allocations.load() - before, 0);
}

// --- Properties over random shapes ---------------------------------------------------------

TEST(OrvoMatrixSVDProperties, MatchesTheTextbookLoopsBitForBit) {
  // TextbookSVD works in place: ua starts as A's values and ends holding U, while wa and va are
  // filled.
  std::mt19937 rng(77);
  for (const Shape& s : PropertyShapes()) {
    const OrvoMatrix a = MakeMatrix(rng, s);
    OrvoMatrix U, V;
    std::vector<double> w(s.n);
    const bool ok = a.FactorisationSVD(U, w.data(), V);
    std::vector<double> ua = Values(a), wa, va;
    const bool okModel = TextbookSVD(s.m, s.n, ua, wa, va);
    // The success flags must agree before the outputs are compared bit for bit.
    ASSERT_EQ(ok, okModel);
    EXPECT_EQ(Values(U), ua) << s.m << "x" << s.n;
    EXPECT_EQ(w, wa) << s.m << "x" << s.n;
    EXPECT_EQ(Values(V), va) << s.m << "x" << s.n;
  }
}

TEST(OrvoMatrixSVDProperties, MatchesTheTextbookLoopsBitForBitOnLargerShapes) {
  // Every remainder of the four-row and two-column groupings, and spectra that need many
  // sweeps and cancellations (graded, rank-deficient, clustered).
  using OrvoTestMatrices::Spectrum;
  struct Case {
    int m, n;
    Spectrum spectrum;
  };
  const Case cases[] = {{101, 37, Spectrum::kGraded},     {37, 101, Spectrum::kGraded},
                        {130, 130, Spectrum::kLogRandom}, {67, 66, Spectrum::kRankDeficient},
                        {66, 67, Spectrum::kClustered},   {2, 130, Spectrum::kArithmetic},
                        {130, 3, Spectrum::kGraded},      {99, 98, Spectrum::kRankDeficient}};
  std::mt19937_64 rng(5150);
  for (const Case& c : cases) {
    const OrvoTestMatrices::KnownSvd k =
        OrvoTestMatrices::MakeKnownSvd(c.m, c.n, c.spectrum, 1e10, 1.0, rng);
    const OrvoMatrix a(c.m, c.n, k.a.data());
    OrvoMatrix U, V;
    std::vector<double> w(c.n);
    const bool ok = a.FactorisationSVD(U, w.data(), V);
    std::vector<double> ua = k.a, wa, va;
    // Both implementations must succeed on these finite, well-scaled inputs before the comparison.
    ASSERT_TRUE(TextbookSVD(c.m, c.n, ua, wa, va)) << c.m << "x" << c.n;
    ASSERT_TRUE(ok);
    EXPECT_EQ(Values(U), ua) << c.m << "x" << c.n;
    EXPECT_EQ(w, wa) << c.m << "x" << c.n;
    EXPECT_EQ(Values(V), va) << c.m << "x" << c.n;
  }
}

TEST(OrvoMatrixSVDProperties, FactorsReconstructAndAreOrthogonal) {
  std::mt19937 rng(1);
  for (const Shape& s : PropertyShapes()) {
    SCOPED_TRACE(::testing::Message() << s.m << "x" << s.n << " rank " << s.rank);
    const OrvoMatrix a = MakeMatrix(rng, s);
    OrvoMatrix U, V;
    std::vector<double> w(s.n);
    ASSERT_TRUE(a.FactorisationSVD(U, w.data(), V));
    ASSERT_EQ(U.GetNbOfRow(), s.m);
    ASSERT_EQ(U.GetNbOfCol(), s.n);
    ASSERT_EQ(V.GetNbOfRow(), s.n);
    ASSERT_EQ(V.GetNbOfCol(), s.n);
    // Every bound grows with the larger dimension, which counts the roundings per entry.
    const double size = std::max(s.m, s.n);
    const double norm = Frobenius(a);
    for (double v : w) EXPECT_GE(v, 0.0);
    // Wide matrices: at least n - m values vanish (one of them to rounding level only).
    const int tiny = static_cast<int>(
        std::count_if(w.begin(), w.end(), [&](double v) { return v <= size * kEps * norm; }));
    EXPECT_GE(tiny, s.n - s.m);

    EXPECT_LE(MaxDifference(Reconstruct(U, w.data(), V), a), 4 * size * kEps * norm);
    EXPECT_LE(MaxDifference(Transposed(V) * V, OrvoMatrix(s.n)), 4 * size * kEps);

    // The columns of U that belong to values above rounding level are orthonormal.
    const double wmax = *std::max_element(w.begin(), w.end());
    // This uses the same 2e-8 relative threshold as a negative tolerance. Columns of U for values
    // under it are not checked.
    auto significant = [&](int j) { return w[j] > 2e-8 * wmax; };
    for (int i = 0; i < s.n; ++i) {
      if (!significant(i)) continue;
      // Starting j at i visits each pair once, with the diagonal included.
      for (int j = i; j < s.n; ++j) {
        if (!significant(j)) continue;
        double d = 0.0;
        for (int k = 0; k < s.m; ++k) d += U(k, i) * U(k, j);
        EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 4 * size * kEps);
      }
    }
  }
}

TEST(OrvoMatrixSVDProperties, KernelsAreOrthonormalNullSpaces) {
  std::mt19937 rng(2);
  for (const Shape& s : PropertyShapes()) {
    SCOPED_TRACE(::testing::Message() << s.m << "x" << s.n << " rank " << s.rank);
    OrvoMatrix a = MakeMatrix(rng, s);
    OrvoMatrix K;
    ASSERT_TRUE(a.KernelSVD(K, -1.0));
    EXPECT_EQ(K.GetNbOfCol(), s.n);
    // The kernel has n minus the effective rank rows. For 20 x 7 of rank 3 that is 4 rows, and for
    // 1 x 60 it is 59.
    EXPECT_EQ(K.GetNbOfRow(), s.n - std::min({s.m, s.n, s.rank}));
    if (K.GetNbOfRow() == 0) continue;
    const double size = std::max(s.m, s.n);
    EXPECT_LE((a * Transposed(K)).GetNormInf(-1), 8 * size * kEps * Frobenius(a));
    // The kernel rows must be orthonormal: K K^T is the identity of their count.
    EXPECT_LE(MaxDifference(K * Transposed(K), OrvoMatrix(K.GetNbOfRow())), 4 * size * kEps);
  }
}

TEST(OrvoMatrixSVDProperties, SolveGivesTheMinimumNormLeastSquaresSolution) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (const Shape& s : PropertyShapes()) {
    SCOPED_TRACE(::testing::Message() << s.m << "x" << s.n << " rank " << s.rank);
    OrvoMatrix a = MakeMatrix(rng, s);
    OrvoVector b(s.m, nullptr);
    for (int i = 0; i < s.m; ++i) b[i] = value(rng);
    OrvoVector x(s.n, nullptr);
    ASSERT_TRUE(a.SolveSVD(b.GetBuffer(), x.GetBuffer(), -1.0));

    // Least squares: the residual is orthogonal to the range, A^T (A x - b) = 0.
    // Minimum norm: x has no component in the null space.
    OrvoMatrix U, V;
    std::vector<double> w(s.n);
    ASSERT_TRUE(a.FactorisationSVD(U, w.data(), V));
    double wmax = 0.0, wmin = kInf;
    for (double v : w) wmax = std::max(wmax, v);
    // wmin is the smallest value that survives the 2e-8 cut, so wmax / wmin is the condition of
    // the part that is actually inverted.
    for (double v : w)
      if (v >= 2e-8 * wmax) wmin = std::min(wmin, v);
    const double condition = wmax / wmin;
    const double size = std::max(s.m, s.n);

    OrvoVector residual = a * x;
    residual -= b;
    // This applies A^T to the residual, as the normal-equation check above needs.
    const OrvoVector normal = a.MultiplyVectorLeft(residual);
    const double scale = wmax * (wmax * x.GetNorm2(-1) + b.GetNorm2(-1));
    EXPECT_LE(normal.GetNormInf(-1), 16 * size * kEps * condition * scale);

    OrvoMatrix K;
    ASSERT_TRUE(a.KernelSVD(K, -1.0));
    if (K.GetNbOfRow() > 0) {
      // Minimum norm means K x is zero to within the scaled rounding bound.
      EXPECT_LE((K * x).GetNormInf(-1), 16 * size * kEps * condition * x.GetNorm2(-1));
    }
  }
}

TEST(OrvoMatrixSVDProperties, SolveOfSquareSystemsMatchesTheInverse) {
  std::mt19937 rng(4);
  for (int n : {3, 6, 12}) {
    const OrvoMatrix a = RandomMatrix(rng, n, n);
    // The first and only row of a 1 x n random matrix supplies the exact solution.
    const OrvoVector xTrue(n, RandomMatrix(rng, 1, n).GetBuffer());
    const OrvoVector b = a * xTrue;
    OrvoMatrix copy(a), inverse;
    OrvoVector x(n, nullptr);
    // A tolerance of 0 keeps every value, which is fine for a random square matrix of full rank.
    ASSERT_TRUE(copy.SolveSVD(b.GetBuffer(), x.GetBuffer(), 0.0));
    ASSERT_TRUE(a.InverseSVD(inverse));
    const OrvoVector viaInverse = inverse * b;
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(x[i], xTrue[i], 1e-11);
      EXPECT_NEAR(viaInverse[i], xTrue[i], 1e-11);
    }
    EXPECT_EQ(Values(copy), Values(a));  // the matrix itself is not touched
  }
}

// --- Non-finite input ----------------------------------------------------------------------

TEST(OrvoMatrixSVDBadInput, EndsInFalseOrNaNNeverHangs) {
  struct Case {
    int m, n;
    int at;  // index of the bad entry
    double bad;
  };
  // Each index lies inside the m x n buffer, for example 1234 < 3600.
  const Case cases[] = {{1, 1, 0, kNaN},  {1, 1, 0, kInf},     {3, 1, 2, kNaN},
                        {1, 3, 1, -kInf}, {2, 2, 3, kNaN},     {3, 3, 4, kInf},
                        {4, 4, 0, kNaN},  {6, 6, 35, -kInf},   {8, 5, 17, kNaN},
                        {5, 8, 39, kInf}, {12, 12, 70, kNaN},  {3, 3, 8, 1e308},
                        {2, 3, 0, kNaN},  {60, 60, 1234, kNaN}};
  std::mt19937 rng(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.m << "x" << c.n << " entry " << c.at << " = " << c.bad);
    OrvoMatrix a = RandomMatrix(rng, c.m, c.n);
    a.GetBuffer()[c.at] = c.bad;
    // The 1e308 case refills every entry with alternating ±1e308, so sums and products overflow to
    // infinity even though the input is finite.
    if (c.bad == 1e308) {  // finite but overflowing: every entry huge
      for (int i = 0; i < a.GetSize(); ++i) a.GetBuffer()[i] = (i % 2 ? -1e308 : 1e308);
    }
    auto hasNaN = [](const double* v, int k) {
      for (int i = 0; i < k; ++i)
        if (std::isnan(v[i])) return true;
      return false;
    };

    OrvoMatrix U, V;
    std::vector<double> w(c.n);
    const bool factored = a.FactorisationSVD(U, w.data(), V);
    // Two outcomes are accepted: reporting failure, or returning true with a NaN in the output.
    // Success with all-finite output is rejected. Each call must also return, not loop.
    EXPECT_FALSE(factored && !hasNaN(w.data(), c.n));

    std::vector<double> b(c.m, 1.0), x(c.n, 7.0);
    const bool solved = a.SolveSVD(b.data(), x.data(), -1.0);
    EXPECT_FALSE(solved && !hasNaN(x.data(), c.n));

    OrvoMatrix K;
    const bool kernel = a.KernelSVD(K, -1.0);
    EXPECT_FALSE(kernel && !hasNaN(K.GetBuffer(), K.GetSize()));

    // Only square matrices are inverted, since non-square input triggers the assertion tested
    // above.
    if (c.m == c.n) {
      OrvoMatrix inverse;
      const bool inverted = a.InverseSVD(inverse);
      EXPECT_FALSE(inverted && !hasNaN(inverse.GetBuffer(), inverse.GetSize()));
    }
  }
}
