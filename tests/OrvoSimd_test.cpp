// The numerical kernels at every width (OrvoSimd.h) against their scalar model, bit for bit:
// the sparse Gauss-Jordan row update over a pivot-row plan, and the SVD's row update, pair
// rotation and row-by-row rotation of column pairs. Values include -0.0, infinities,
// NaNs and subnormals, so a lane that a mask keeps must keep its exact bits and a lane that it
// takes must round exactly as the scalar expression (a NaN matches any NaN).
//
// Run with ORVO_PORTABLE_KERNELS=1 (as CI does once), the library's own choice is the portable
// width; the other tests of that run then solve with the portable kernels.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ORVMathematics.m/src/OrvoMatrixSVDInternal.h"
#include "ORVMathematics.m/src/OrvoSimd.h"
#include "ORVMathematics.m/src/OrvoSparseGaussJordanInternal.h"

namespace {

using OrvoInternal::SparseGaussJordan::PivotRowPlan;
using OrvoInternal::SparseGaussJordan::PlanApplier;
using OrvoInternal::SparseGaussJordan::PlanApplierOfWidth;
using OrvoInternal::SparseGaussJordan::RowBlocks;

constexpr unsigned kSeed = 20240801u;
constexpr int kWidths[] = {1, 2, 4};

// A value of every kind the kernels may meet.
double AnyValue(std::mt19937& rng) {
  static const double kSpecial[] = {0.0,
                                    -0.0,
                                    1.0,
                                    -3.5,
                                    std::numeric_limits<double>::infinity(),
                                    -std::numeric_limits<double>::infinity(),
                                    std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::denorm_min(),
                                    1e300,
                                    -1e-300};
  std::uniform_int_distribution<int> pick(0, 19);
  const int k = pick(rng);
  if (k < 10) return kSpecial[k];
  return std::uniform_real_distribution<double>(-4.0, 4.0)(rng);
}

struct Rows {
  int n = 0;
  std::vector<double> values;  // row 0 the target, row 1 the pivot row
  std::vector<unsigned char> flags;
};

// A target row of any values and flags, a pivot row whose flags come in runs and gaps of every
// length (so that plans have full groups, masked groups and tails) and whose unflagged entries
// are +0.0, as the solver keeps them.
Rows MakeRows(std::mt19937& rng, int n) {
  Rows r;
  r.n = n;
  r.values.resize(2 * static_cast<std::size_t>(n));
  r.flags.resize(2 * static_cast<std::size_t>(n));
  std::uniform_int_distribution<int> run(0, 20);
  std::bernoulli_distribution coin(0.5);
  for (int j = 0; j < n; ++j) {
    r.values[j] = AnyValue(rng);
    r.flags[j] = coin(rng);
  }
  bool flagged = coin(rng);
  for (int j = 0; j < n;) {
    const int length = run(rng);
    for (int k = 0; k < length && j < n; ++k, ++j) {
      r.flags[n + j] = flagged;
      r.values[n + j] = flagged ? AnyValue(rng) : 0.0;
    }
    flagged = !flagged;
  }
  return r;
}

// SubtractRowByFactor from column from on: the scalar model every width must match.
void Model(Rows& r, int from, double factor) {
  for (int j = from; j < r.n; ++j) {
    if (!r.flags[r.n + j]) continue;
    r.values[j] -= factor * r.values[r.n + j];
    r.flags[j] = 1;
  }
}

void Apply(PlanApplier apply, Rows& r, int from, double factor) {
  RowBlocks blocks;
  blocks.Build(r.values.data(), r.flags.data(), 2, r.n);
  PivotRowPlan plan(r.n);
  plan.Build(r.flags.data(), blocks, r.n, 1, from);
  apply(plan, r.values.data(), r.flags.data(), r.values.data() + r.n, r.flags.data() + r.n, factor);
}

// The same bits, or both NaN: which operand's NaN payload a sum or product passes on depends
// on the order in which the compiler puts the operands, even in scalar code.
bool SameValue(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
         (std::isnan(a) && std::isnan(b));
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameValue(a[i], b[i])) return false;
  return true;
}

bool SameBits(const Rows& a, const Rows& b) {
  return SameBits(a.values, b.values) && a.flags == b.flags;
}

TEST(OrvoSimd, EveryWidthOfThePlanUpdateMatchesTheScalarModelBitForBit) {
  std::mt19937 rng(kSeed);
  int widthsRun = 0;
  for (const int width : kWidths) {
    const PlanApplier apply = PlanApplierOfWidth(width);
    // Not in this build, or not on this processor.
    if (!apply || width > OrvoInternal::Simd::WidestKernelWidth()) continue;
    ++widthsRun;
    for (int trial = 0; trial < 600; ++trial) {
      const int n = 1 + trial % 70;
      const Rows start = MakeRows(rng, n);
      const int from = std::uniform_int_distribution<int>(0, n)(rng);
      const double factor = trial % 7 == 0 ? -0.0 : AnyValue(rng);
      Rows expected = start;
      Model(expected, from, factor);
      Rows actual = start;
      Apply(apply, actual, from, factor);
      ASSERT_TRUE(SameBits(expected, actual))
          << "width " << width << ", n " << n << ", from " << from << ", trial " << trial;
    }
  }
  EXPECT_GE(widthsRun, 1);
}

std::vector<double> AnyValues(std::mt19937& rng, int count) {
  std::vector<double> v(static_cast<std::size_t>(count));
  for (double& x : v) x = AnyValue(rng);
  return v;
}

TEST(OrvoSimd, EveryWidthOfTheSvdRotationsMatchesTheScalarModelBitForBit) {
  namespace Svd = OrvoInternal::Svd;
  std::mt19937 rng(kSeed + 1);
  const int widest = OrvoInternal::Simd::WidestKernelWidth();
  for (int trial = 0; trial < 300; ++trial) {
    const int count = trial % 23;
    const double c = AnyValue(rng);
    const double s = AnyValue(rng);
    const std::vector<double> x0 = AnyValues(rng, count);
    const std::vector<double> y0 = AnyValues(rng, count);
    // Pair rotation: x = x c + y s, y = y c - x s.
    std::vector<double> ex = x0, ey = y0;
    for (int t = 0; t < count; ++t) {
      ex[t] = x0[t] * c + y0[t] * s;
      ey[t] = y0[t] * c - x0[t] * s;
    }
    for (const int width : kWidths) {
      const Svd::PairRotation rotate = Svd::PairRotationOfWidth(width);
      if (!rotate || width > widest) continue;
      std::vector<double> x = x0, y = y0;
      rotate(x.data(), y.data(), count, c, s);
      ASSERT_TRUE(SameBits(ex, x) && SameBits(ey, y)) << "width " << width << ", trial " << trial;
    }
    // Row update: y += x * a.
    std::vector<double> ay = y0;
    for (int t = 0; t < count; ++t) ay[t] += x0[t] * c;
    for (const int width : {1, 2}) {
      std::vector<double> y = y0;
      Svd::AddScaled(width, y.data(), x0.data(), c, count);
      ASSERT_TRUE(SameBits(ay, y)) << "width " << width << ", trial " << trial;
    }
  }
}

TEST(OrvoSimd, EveryWidthOfTheSvdRowRotationsMatchesTheScalarModelBitForBit) {
  namespace Svd = OrvoInternal::Svd;
  std::mt19937 rng(kSeed + 2);
  for (int trial = 0; trial < 100; ++trial) {
    const int rows = trial % 11;
    const int cols = 2 + trial % 9;
    const int first = trial % (cols - 1);
    const int last = cols - 2;
    const std::vector<double> start = AnyValues(rng, rows * cols);
    const std::vector<double> c = AnyValues(rng, cols);
    const std::vector<double> s = AnyValues(rng, cols);
    // The rotations one by one, down the columns.
    std::vector<double> expected = start;
    for (int j = first; j <= last; ++j)
      for (int r = 0; r < rows; ++r) {
        double* row = expected.data() + static_cast<std::size_t>(r) * cols;
        const double x = row[j];
        const double y = row[j + 1];
        row[j] = x * c[j] + y * s[j];
        row[j + 1] = y * c[j] - x * s[j];
      }
    for (const int width : {1, 2}) {
      std::vector<double> a = start;
      Svd::RotateRows(width, a.data(), rows, cols, first, last, c.data(), s.data());
      ASSERT_TRUE(SameBits(expected, a)) << "width " << width << ", trial " << trial;
    }
  }
}

TEST(OrvoSimd, ThePortableSwitchChoosesTheScalarKernels) {
  const char* portable = std::getenv("ORVO_PORTABLE_KERNELS");
  const int width = OrvoInternal::Simd::KernelWidth();
  if (portable && std::strcmp(portable, "0") != 0 && *portable) {
    EXPECT_EQ(width, 1);
  } else {
    EXPECT_EQ(width, OrvoInternal::Simd::WidestKernelWidth());
  }
  EXPECT_NE(PlanApplierOfWidth(width), nullptr);
}

}  // namespace
