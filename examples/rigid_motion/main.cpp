// Composes rigid motions, applies them to a point, and interpolates between two placements of a
// body along the screw motion that joins them (its twist scaled from 0 to 1).
#include <cmath>
#include <cstdio>
#include <numbers>

#include "Orvo3Point.h"
#include "Orvo3Vector.h"
#include "Orvo3x3Matrix.h"
#include "OrvoTransformation.h"

namespace {

constexpr double kLinear = 1e-12;   // lengths below it count as zero
constexpr double kAngular = 1e-12;  // angles (radians) below it count as zero

double Clean(double x) {
  return std::fabs(x) < 5e-7 ? 0.0 : x;
}  // no "-0.000000"

void Print(const char* label, const Orvo3Point& p) {
  std::printf("%s (%.6f, %.6f, %.6f)\n", label, Clean(p.GetX()), Clean(p.GetY()), Clean(p.GetZ()));
}

// A rotation by angle about a unit axis, followed by a translation.
OrvoTransformation Motion(const Orvo3Vector& axis, double angle, const Orvo3Vector& t) {
  Orvo3x3Matrix r;
  r.SetRotation(axis, angle);
  return OrvoTransformation(r, t);
}

}  // namespace

int main() {
  const double quarter = std::numbers::pi / 2;
  const Orvo3Vector z(0, 0, 1), x(1, 0, 0);
  bool ok = true;

  // --- Composition: a * b applies b first ---------------------------------------------------
  const OrvoTransformation turn = Motion(z, quarter, Orvo3Vector(0, 0, 0));  // about z
  const OrvoTransformation shift(Orvo3Vector(1, 0, 0));                      // along x
  const Orvo3Point p(1, 0, 0);
  Print("turn then shift:", (shift * turn) * p);  // (1, 1, 0)
  Print("shift then turn:", (turn * shift) * p);  // (0, 2, 0)

  // The inverse undoes the motion.
  const OrvoTransformation a = Motion(x, 0.3, Orvo3Vector(1, 2, 3)) * turn;
  OrvoTransformation inverse;
  a.Inverse(inverse);
  const bool inverseOk = (inverse * a).IsIdentity(kLinear, kAngular);
  std::printf("inverse * a is the identity: %s\n", inverseOk ? "ok" : "FAILED");
  ok = ok && inverseOk;

  // --- Twist coordinates: six doubles, rotation part then translation part -----------------
  double twist[6];
  turn.GetExponentialParameters(twist);
  std::printf("twist of the quarter turn: (%.6f, %.6f, %.6f | %.6f, %.6f, %.6f)\n", Clean(twist[0]),
              Clean(twist[1]), Clean(twist[2]), Clean(twist[3]), Clean(twist[4]), Clean(twist[5]));
  OrvoTransformation back;
  back.SetExponentialParameters(twist);
  const bool twistOk = back.IsEqual(turn, kLinear, kAngular);
  std::printf("exp(twist) gives the turn back: %s\n", twistOk ? "ok" : "FAILED");
  ok = ok && twistOk;

  // --- Interpolation: start -> end along the screw of the relative motion -------------------
  const OrvoTransformation start(Orvo3Vector(1, 1, 0));
  const OrvoTransformation end = Motion(z, quarter, Orvo3Vector(1, 1, 2));
  OrvoTransformation startInverse;
  start.Inverse(startInverse);
  const OrvoTransformation relative = end * startInverse;  // start -> end

  Orvo3Vector point, axis;
  double angle = 0.0, slide = 0.0;
  relative.GetHelicalParameters(point, axis, angle, slide);
  std::printf(
      "screw: through (%.6f, %.6f, %.6f), axis (%.6f, %.6f, %.6f), angle %.6f rad, "
      "slide %.6f\n",
      Clean(point.GetX()), Clean(point.GetY()), Clean(point.GetZ()), Clean(axis.GetX()),
      Clean(axis.GetY()), Clean(axis.GetZ()), angle, slide);

  const Orvo3Point marker(1, 0, 0);  // a point of the body
  for (int k = 0; k <= 4; ++k) {
    const double s = k / 4.0;
    OrvoTransformation step = relative;
    step.Pow(s);  // the motion s of the way along the screw
    const OrvoTransformation placement = step * start;
    char label[32];
    std::snprintf(label, sizeof label, "s = %.2f: marker at", s);
    Print(label, placement * marker);
    if (k == 4) {
      const bool endOk = placement.IsEqual(end, kLinear, kAngular);
      std::printf("s = 1 reaches the end placement: %s\n", endOk ? "ok" : "FAILED");
      ok = ok && endOk;
    }
  }
  return ok ? 0 : 1;
}
