// Assembly Jacobians: the systems a constraint solver factors, as triplets. Rigid bodies (6
// unknowns each: translation, then rotation) stand in a width x height grid; neighbours are held
// by ball joints (3 rows per joint: +I and -[ra]x on one body, -I and +[rb]x on the other, ra
// and rb the arms from the bodies' centres to the joint point, which lies a few units around the
// middle of the pair); body 0 is fixed (6 rows). Loops close chains of four bodies along a
// diagonal at one common point each: one loop in the plain family (3 redundant rows), many in
// the many-loops family. Header-only and independent of
// the library, so that tests and benchmarks share it.
//
//   AssemblyMatrix s = MakeAssembly(20, 20, 1, seed);   // 400 bodies, one loop: 3 redundant rows
//   ... s.rows / s.cols / s.values (triplets), s.b = A x0 for a random x0 ...
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <random>
#include <vector>

namespace OrvoTestMatrices {

struct AssemblyMatrix {
  int m = 0, n = 0;
  // Rows that the loops make redundant: 3 for one loop (its closing joint repeats the others).
  // More loops close over bodies that the grid and the other loops may already hold, so that
  // more of their rows can repeat others: count them with an SVD there.
  int redundant = 0;
  std::vector<int> rows, cols;
  std::vector<double> values;
  std::vector<double> b;  // A x0 for a random x0: consistent
};

// loops: how many loops of four bodies each (at most (width / 4) x (height / 4)).
inline AssemblyMatrix MakeAssembly(int width, int height, int loops, unsigned seed) {
  constexpr double kSpacing = 2.0;  // between neighbouring bodies
  constexpr double kSpread = 1.5;   // joint points lie within this of the middle of a pair
  constexpr int kLoopBodies = 4;
  const int bodies = width * height;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> spread(-kSpread, kSpread);
  std::vector<std::array<double, 3>> centre(bodies);
  for (int k = 0; k < bodies; ++k)
    centre[k] = {kSpacing * (k % width), kSpacing * (k / width), 0.0};
  struct Joint {
    int a, b;
    std::array<double, 3> p;
  };
  std::vector<Joint> joints;
  auto around = [&](const std::array<double, 3>& q) {
    return std::array<double, 3>{q[0] + spread(rng), q[1] + spread(rng), q[2] + spread(rng)};
  };
  auto middle = [&](int a, int b) {
    return std::array<double, 3>{0.5 * (centre[a][0] + centre[b][0]),
                                 0.5 * (centre[a][1] + centre[b][1]),
                                 0.5 * (centre[a][2] + centre[b][2])};
  };
  for (int k = 0; k < bodies; ++k) {
    const int x = k % width, y = k / width;
    if (x + 1 < width) joints.push_back({k, k + 1, around(middle(k, k + 1))});
    if (y + 1 < height) joints.push_back({k, k + width, around(middle(k, k + width))});
  }
  // Loop t: four bodies along a diagonal from (x0, y0), held at one point, the last back to the
  // first. Loops are spread over the grid so that they share no body.
  AssemblyMatrix s;
  int made = 0;
  for (int y0 = 0; y0 + kLoopBodies <= height && made < loops; y0 += kLoopBodies)
    for (int x0 = 0; x0 + kLoopBodies <= width && made < loops; x0 += kLoopBodies, ++made) {
      auto body = [&](int t) { return (y0 + t) * width + x0 + t; };
      const std::array<double, 3> common = around(middle(body(0), body(kLoopBodies - 1)));
      for (int t = 0; t < kLoopBodies; ++t)
        joints.push_back({body(t), body((t + 1) % kLoopBodies), common});
    }
  s.redundant = 3 * made;
  s.n = 6 * bodies;
  s.m = 6 + 3 * static_cast<int>(joints.size());
  auto set = [&](int i, int j, double v) {
    if (v == 0.0) return;
    s.rows.push_back(i);
    s.cols.push_back(j);
    s.values.push_back(v);
  };
  for (int d = 0; d < 6; ++d) set(d, d, 1.0);
  int row = 6;
  for (const Joint& j : joints) {
    for (int sideOfJoint = 0; sideOfJoint < 2; ++sideOfJoint) {
      const int body = sideOfJoint == 0 ? j.a : j.b;
      const double sign = sideOfJoint == 0 ? 1.0 : -1.0;
      const double r[3] = {j.p[0] - centre[body][0], j.p[1] - centre[body][1],
                           j.p[2] - centre[body][2]};
      // Rows of sign (I, -[r]x): the velocity of the joint point on this body.
      const double cross[3][3] = {{0.0, r[2], -r[1]}, {-r[2], 0.0, r[0]}, {r[1], -r[0], 0.0}};
      for (int d = 0; d < 3; ++d) {
        set(row + d, 6 * body + d, sign);
        for (int e = 0; e < 3; ++e) set(row + d, 6 * body + 3 + e, sign * cross[d][e]);
      }
    }
    row += 3;
  }
  std::normal_distribution<double> normal;
  std::vector<double> x0(s.n);
  for (double& v : x0) v = normal(rng);
  s.b.assign(s.m, 0.0);
  for (std::size_t t = 0; t < s.values.size(); ++t) s.b[s.rows[t]] += s.values[t] * x0[s.cols[t]];
  return s;
}

}  // namespace OrvoTestMatrices
