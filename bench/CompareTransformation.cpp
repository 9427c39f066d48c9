// OrvoTransformation: composition, the exponential map and its inverse, the screw parameters
// and the derivative of the exponential map. References: a plain 4 x 4 homogeneous product for
// composition, the textbook Rodrigues exponential (axis, cos, sin) and the trace-and-arccos
// logarithm (which loses digits near 0 and pi, where ours does not), and a central difference of
// two exponentials for the derivative. No targets: listed in the summary.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "Compare.h"
#include "OrvoTransformation.h"
#include "../tests/support/ExpDerivativeModel.h"

namespace {

constexpr int kCount = 256;  // inputs cycled through, so no single value is cached

struct Twist {
  double p[6];
};

std::vector<Twist> RandomTwists() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  std::vector<Twist> twists(kCount);
  for (Twist& t : twists)
    for (double& value : t.p) value = u(rng);
  return twists;
}

std::vector<OrvoTransformation> RandomTransformations() {
  std::vector<OrvoTransformation> result(kCount);
  const std::vector<Twist> twists = RandomTwists();
  for (int i = 0; i < kCount; ++i) result[i].SetExponentialParameters(twists[i].p);
  return result;
}

// --- Composition ---------------------------------------------------------------------------

void OrvoCompose(benchmark::State& state) {
  const std::vector<OrvoTransformation> t = RandomTransformations();
  int i = 0;
  for (auto _ : state) {
    OrvoTransformation c = t[i] * t[(i + 1) % kCount];
    benchmark::DoNotOptimize(c);
    i = (i + 1) % kCount;
  }
}

void OrvoMultiplyInPlace(benchmark::State& state) {
  const std::vector<OrvoTransformation> t = RandomTransformations();
  OrvoTransformation c;
  int i = 0;
  for (auto _ : state) {
    c.Multiply(t[i], 1);  // rounding drift of the running product stays near eps sqrt(n)
    benchmark::DoNotOptimize(c);
    i = (i + 1) % kCount;
  }
}

void HomogeneousCompose(benchmark::State& state) {
  const std::vector<OrvoTransformation> t = RandomTransformations();
  std::vector<std::array<double, 16>> h(kCount);
  for (int k = 0; k < kCount; ++k) {
    h[k].fill(0.0);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) h[k][4 * r + c] = t[k].GetMatrix()(r, c);
      h[k][4 * r + 3] = t[k].GetVector().GetCoord(r);
    }
    h[k][15] = 1.0;
  }
  int i = 0;
  for (auto _ : state) {
    const std::array<double, 16>&a = h[i], &b = h[(i + 1) % kCount];
    std::array<double, 16> c;
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col)
        c[4 * r + col] = a[4 * r] * b[col] + a[4 * r + 1] * b[4 + col] + a[4 * r + 2] * b[8 + col] +
                         a[4 * r + 3] * b[12 + col];
    benchmark::DoNotOptimize(c);
    i = (i + 1) % kCount;
  }
}

// --- Exponential and logarithm -----------------------------------------------------------------

void OrvoExp(benchmark::State& state) {
  const std::vector<Twist> twists = RandomTwists();
  OrvoTransformation t;
  int i = 0;
  for (auto _ : state) {
    t.SetExponentialParameters(twists[i].p);
    benchmark::DoNotOptimize(t);
    i = (i + 1) % kCount;
  }
}

// R = I + sin K + (1 - cos) K^2 with K = [n]x, t = V v.
void RodriguesExp(benchmark::State& state) {
  const std::vector<Twist> twists = RandomTwists();
  int i = 0;
  for (auto _ : state) {
    const double* p = twists[i].p;
    const Orvo3Vector w(p), v(p + 3);
    const double a = w.Norm();
    const Orvo3Vector n = w / a;
    Orvo3x3Matrix r;
    r.SetRotation(n, a);
    const Orvo3Vector nv = n ^ v;
    const Orvo3Vector t = v + ((1 - std::cos(a)) / a) * nv + ((a - std::sin(a)) / a) * (n ^ nv);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(t);
    i = (i + 1) % kCount;
  }
}

void OrvoLog(benchmark::State& state) {
  const std::vector<OrvoTransformation> t = RandomTransformations();
  double p[6];
  int i = 0;
  for (auto _ : state) {
    t[i].GetExponentialParameters(p);
    benchmark::DoNotOptimize(p);
    i = (i + 1) % kCount;
  }
}

// angle = acos((trace - 1) / 2), axis from the skew part over 2 sin, v = V^-1 t.
void ArccosLog(benchmark::State& state) {
  const std::vector<OrvoTransformation> t = RandomTransformations();
  int i = 0;
  for (auto _ : state) {
    const Orvo3x3Matrix& r = t[i].GetMatrix();
    const double a = std::acos(0.5 * (r(0, 0) + r(1, 1) + r(2, 2) - 1.0));
    const Orvo3Vector w = (a / (2.0 * std::sin(a))) *
                          Orvo3Vector(r(2, 1) - r(1, 2), r(0, 2) - r(2, 0), r(1, 0) - r(0, 1));
    const Orvo3Vector& tr = t[i].GetVector();
    const Orvo3Vector wt = w ^ tr;
    const double half = 0.5 * a;
    const Orvo3Vector v = tr - 0.5 * wt + ((1.0 - half / std::tan(half)) / (a * a)) * (w ^ wt);
    benchmark::DoNotOptimize(w);
    benchmark::DoNotOptimize(v);
    i = (i + 1) % kCount;
  }
}

void OrvoHelicalRoundTrip(benchmark::State& state) {
  const std::vector<OrvoTransformation> t = RandomTransformations();
  Orvo3Vector point, axis;
  double angle, slide;
  OrvoTransformation back;
  int i = 0;
  for (auto _ : state) {
    t[i].GetHelicalParameters(point, axis, angle, slide);
    back.SetHelicalParameters(point, axis, angle, slide);
    benchmark::DoNotOptimize(back);
    i = (i + 1) % kCount;
  }
}

// --- Derivative of the exponential map ----------------------------------------------------------

void OrvoExpDerivative(benchmark::State& state) {
  const std::vector<Twist> twists = RandomTwists();
  double out[6];
  int i = 0;
  for (auto _ : state) {
    OrvoTransformation::ComputeExpDerivativeAlongDirection(twists[i].p, twists[(i + 1) % kCount].p,
                                                           out);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kCount;
  }
}

// Two exponentials, one inverse and two products: what a caller without the closed form pays.
void CentralDifferenceDerivative(benchmark::State& state) {
  const std::vector<Twist> twists = RandomTwists();
  double out[6];
  int i = 0;
  for (auto _ : state) {
    CentralDifferenceExpDerivative(twists[i].p, twists[(i + 1) % kCount].p, 1e-5, out);
    benchmark::DoNotOptimize(out);
    i = (i + 1) % kCount;
  }
}

}  // namespace

void OrvoBench::RegisterTransformationBenchmarks() {
  Register("transformation_compose/ours", OrvoCompose);
  Register("transformation_compose/homogeneous", HomogeneousCompose);
  Register("transformation_multiply_in_place/ours", OrvoMultiplyInPlace);
  Register("transformation_exp/ours", OrvoExp);
  Register("transformation_exp/rodrigues", RodriguesExp);
  Register("transformation_log/ours", OrvoLog);
  Register("transformation_log/arccos", ArccosLog);
  Register("transformation_helical_round_trip/ours", OrvoHelicalRoundTrip);
  Register("transformation_exp_derivative/ours", OrvoExpDerivative);
  Register("transformation_exp_derivative/central_difference", CentralDifferenceDerivative);
}
