// The numerical kernels at every width (OrvoSimd.h) against their scalar model, bit for bit:
// the sparse Gauss-Jordan row update over a pivot-row plan. Values include -0.0, infinities,
// NaNs and subnormals, so a lane that a mask keeps must keep its exact bits and a lane that it
// takes must round exactly as the scalar expression.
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

bool SameBits(const Rows& a, const Rows& b) {
  return std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0 &&
         a.flags == b.flags;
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
