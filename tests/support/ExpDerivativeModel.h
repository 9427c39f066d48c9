// The derivative of the exponential map of rigid transformations by central differences: the
// model the closed form is tested against, and the cost a caller without it pays (benchmark).
#pragma once

#include "Orvo3Vector.h"
#include "Orvo3x3Matrix.h"
#include "OrvoTransformation.h"

// out of OrvoTransformation::ComputeExpDerivativeAlongDirection by central differences of its
// defining property: exp(p + e d) o exp(p)^-1 = exp(e out) + O(e^2). The second-order terms
// cancel between e and -e, both in the skew part of the matrix and in the translation.
inline void CentralDifferenceExpDerivative(const double* p, const double* d, double h,
                                           double* out) {
  double plus[6], minus[6];
  for (int i = 0; i < 6; ++i) plus[i] = p[i] + h * d[i], minus[i] = p[i] - h * d[i];
  OrvoTransformation t, inverse, tp, tm;
  t.SetExponentialParameters(p);
  t.Inverse(inverse);
  tp.SetExponentialParameters(plus);
  tm.SetExponentialParameters(minus);
  const OrvoTransformation a = tp * inverse, b = tm * inverse;
  const Orvo3x3Matrix dr = a.GetMatrix() - b.GetMatrix();
  out[0] = (dr(2, 1) - dr(1, 2)) / (4 * h);
  out[1] = (dr(0, 2) - dr(2, 0)) / (4 * h);
  out[2] = (dr(1, 0) - dr(0, 1)) / (4 * h);
  const Orvo3Vector dt = (a.GetVector() - b.GetVector()) / (2 * h);
  dt.GetCoord(out + 3);
}
