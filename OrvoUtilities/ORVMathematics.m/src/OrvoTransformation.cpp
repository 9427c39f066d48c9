#include "OrvoTransformation.h"

#include <cmath>

#include "OrvoAssertSites.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoMatrixInternal.h"
#include "OrvoStream.h"
#include "OrvoString.h"

namespace {

// Exponential parameters: a rotation vector no longer than this is no rotation.
constexpr double kNoExpRotation = 1e-15;
// Helical parameters: a quaternion vector part no longer than this is no rotation (the screw
// axis is not defined well enough to be worth reporting).
constexpr double kNoHelicalRotation = 1e-12;
// Write(label): rotations and translations below these count as none.
constexpr double kWriteAngle = 1e-12;
constexpr double kWriteSquareTranslation = 1e-24;
// Below these angles the Jacobian coefficients come from their series: the closed forms
// lose digits to cancellation there.
constexpr double kSeriesFirstCoefficients = 0.25;
constexpr double kSeriesThirdCoefficient = 0.43;

// Text forms.
constexpr char kFirstRowOpen[] = "  [[";
constexpr char kRowOpen[] = "   [";
constexpr char kLastRowClose[] = "]];";
constexpr char kIdentity[] = " identity; ";
constexpr char kNull[] = "null";
// Write(OrvoStream&) puts its line ends into the texts: no flush between the rows.
constexpr char kStreamFirstRowOpen[] = "\n  [[";
constexpr char kStreamRowOpen[] = "\n   [";
constexpr char kStreamLastRowClose[] = "]];\n   ";
constexpr int kWritePrecision = 18;

constexpr double kZeros[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

// The rotation angle 2 atan2(|q|, q0) of a matrix, in [0, pi].
double RotationAngle(const Orvo3x3Matrix& r) {
  double q0;
  Orvo3Vector q;
  r.GetQuaternion(q0, q);
  return 2.0 * std::atan2(q.Norm(), q0);
}

// The rotation of the unit quaternion (w, x, y, z).
Orvo3x3Matrix UnitQuaternionRotation(double w, double x, double y, double z) {
  return Orvo3x3Matrix(1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y - w * z), 2.0 * (x * z + w * y),
                       2.0 * (x * y + w * z), 1.0 - 2.0 * (x * x + z * z), 2.0 * (y * z - w * x),
                       2.0 * (x * z - w * y), 2.0 * (y * z + w * x), 1.0 - 2.0 * (x * x + y * y));
}

// The rotation about the two-vector rule turning (1, 0, 0) onto the direction p[3..5].
Orvo3x3Matrix AdjustmentRotation(const double* p) {
  Orvo3x3Matrix r;
  r.SetRotation(Orvo3Vector(1.0, 0.0, 0.0), Orvo3Vector(p + 3));
  return r;
}

}  // namespace

void OrvoInternal::OrvoExpJacobianCoefficients(double theta, double* coef) {
  // Half-angle forms: s = 2 sin(t/2) / t and c = cos(t/2) give (1 - cos t) / t^2 = s^2 / 2 and
  // sin t / t = s c without cancellation.
  const double half = 0.5 * theta;
  const double s = std::sin(half) / half;
  const double c = std::cos(half);
  const double x = theta * theta;
  coef[0] = 0.5 * s * s;
  if (theta < kSeriesFirstCoefficients) {
    coef[1] = 1.0 / 6 - x * (1.0 / 120 - x * (1.0 / 5040 - x * (1.0 / 362880 - x / 39916800)));
    coef[2] = -(1.0 / 12 - x * (1.0 / 180 - x * (1.0 / 6720 - x * (1.0 / 453600 - x / 47900160))));
  } else {
    coef[1] = (1.0 - s * c) / x;
    coef[2] = (c - s) * s / x;
  }
  if (theta < kSeriesThirdCoefficient) {
    coef[3] =
        -(1.0 / 60 - x * (1.0 / 1260 - x * (1.0 / 60480 - x * (1.0 / 4989600 - x / 622702080))));
  } else {
    coef[3] = -(3.0 * c * (c - s) / x + 0.25 * s * s) / x;
  }
}

// --- Parts -------------------------------------------------------------------------------------

void OrvoTransformation::GetVector(double* t) const {
  if (!t) {
    ORVO_PRECONDITION_FAILED("t != 0");
    return;
  }
  m_vector.GetCoord(t);
}

void OrvoTransformation::GetCoef(double (*r)[3], double* t) const {
  if (!r || !t) {
    ORVO_PRECONDITION_FAILED("r != 0 && t != 0");
    return;
  }
  m_matrix.GetCoef(r);
  m_vector.GetCoord(t);
}

void OrvoTransformation::GetTransformation2D(double (*m)[3]) const {
  if (!m) {
    ORVO_PRECONDITION_FAILED("m != 0");
    return;
  }
  m[0][0] = m_matrix(0, 0);
  m[0][1] = m_matrix(0, 1);
  m[0][2] = m_vector.GetX();
  m[1][0] = m_matrix(1, 0);
  m[1][1] = m_matrix(1, 1);
  m[1][2] = m_vector.GetY();
  m[2][0] = 0.0;
  m[2][1] = 0.0;
  m[2][2] = 1.0;
}

// --- Composition -------------------------------------------------------------------------------

void OrvoTransformation::Multiply(const OrvoTransformation& other, unsigned char left) {
  const OrvoTransformation o = other;  // other may be this transformation
  if (left) {
    Orvo3Vector t = o.m_matrix * m_vector;
    if (!m_zero) t += o.m_vector;
    m_vector = t;
    m_matrix = o.m_matrix * m_matrix;
  } else {
    Orvo3Vector t = m_matrix * o.m_vector;
    if (!o.m_zero) t += m_vector;
    m_vector = t;
    m_matrix = m_matrix * o.m_matrix;
  }
  m_zero = (m_zero || o.m_zero) ? 1 : 0;
}

void OrvoTransformation::Inverse(OrvoTransformation& result) const {
  Orvo3x3Matrix rt;
  m_matrix.Transpose(rt);
  const Orvo3Vector t = -(rt * m_vector);
  result.m_matrix = rt;
  result.m_vector = t;
}

// --- Tolerant comparisons ----------------------------------------------------------------------

unsigned char OrvoTransformation::IsNullVector(double tol) const {
  return m_vector.SquareNorm() <= tol * tol ? 1 : 0;
}

unsigned char OrvoTransformation::IsIdentityMatrix(double angTol) const {
  return RotationAngle(m_matrix) <= angTol ? 1 : 0;
}

unsigned char OrvoTransformation::IsIdentity(double linTol, double angTol) const {
  return IsNullVector(linTol) && IsIdentityMatrix(angTol) ? 1 : 0;
}

unsigned char OrvoTransformation::IsEqual(const OrvoTransformation& other, double linTol,
                                          double angTol) const {
  OrvoTransformation inverse;
  Inverse(inverse);
  return (inverse * other).IsIdentity(linTol, angTol);
}

// --- Parameterisations -------------------------------------------------------------------------

void OrvoTransformation::SetExponentialParameters(const double* p) {
  if (!p) p = kZeros;
  const Orvo3Vector w(p), v(p + 3);
  const double theta = w.Norm();
  if (theta <= kNoExpRotation) {
    m_matrix = Orvo3x3Matrix();
    m_vector = v;
    return;
  }
  const double half = 0.5 * theta;
  const double sh = std::sin(half) / theta;  // sin(t/2) / t
  const double x = theta * theta;
  m_matrix = UnitQuaternionRotation(std::cos(half), sh * w.GetX(), sh * w.GetY(), sh * w.GetZ());
  const Orvo3Vector parallel = ((w * v) / x) * w;
  const Orvo3Vector perpendicular = v - parallel;
  // sin t / t = 2 sin(t/2) cos(t/2) / t, (1 - cos t) / t^2 = 2 (sin(t/2) / t)^2.
  m_vector = parallel + (2.0 * sh * std::cos(half)) * perpendicular + (2.0 * sh * sh) * (w ^ v);
}

void OrvoTransformation::GetExponentialParameters(double* p) const {
  if (!p) {
    ORVO_PRECONDITION_FAILED("p != 0");
    return;
  }
  double q0;
  Orvo3Vector q;
  m_matrix.GetQuaternion(q0, q);
  const double y = q.Norm();
  if (y <= kNoExpRotation) {
    p[0] = p[1] = p[2] = 0.0;
    m_vector.GetCoord(p + 3);
    return;
  }
  const double k = 2.0 * std::atan2(y, q0) / y;
  const Orvo3Vector& t = m_vector;
  const Orvo3Vector parallel = ((t * q) / (y * y)) * q;
  // v = t_par + (t/2) cot(t/2) t_perp - (t/2) n x t, written with the quaternion itself.
  const Orvo3Vector v = parallel + (0.5 * k) * ((t ^ q) + q0 * (t - parallel));
  (k * q).GetCoord(p);
  v.GetCoord(p + 3);
}

void OrvoTransformation::Pow(double s) {
  double p[6];
  GetExponentialParameters(p);
  for (double& value : p) value *= s;
  SetExponentialParameters(p);
}

void OrvoTransformation::SetHelicalParameters(const Orvo3Vector& point, const Orvo3Vector& axis,
                                              double angle, double slide) {
  if (axis.SquareNorm() == 0.0) {
    // No axis to turn about: no rotation, and nothing to slide along.
    *this = OrvoTransformation(Orvo3x3Matrix(), Orvo3Vector());
    return;
  }
  const double h = std::sin(0.5 * angle);
  const double vers = 2.0 * h * h;  // 1 - cos, without cancellation near 0
  const double sine = std::sin(angle);
  m_matrix.SetRotation(axis, angle);
  // p - R p for p normal to the axis, as (1 - cos) p - sin axis x p (+ a term that vanishes
  // for a unit axis): the difference of the two nearly equal points would lose the digits of
  // a small rotation.
  const Orvo3Vector normal = point - (axis * point) * axis;
  m_vector =
      vers * normal - (vers * (axis * normal)) * axis - sine * (axis ^ normal) + slide * axis;
}

void OrvoTransformation::GetHelicalParameters(Orvo3Vector& point, Orvo3Vector& axis, double& angle,
                                              double& slide) const {
  double q0;
  Orvo3Vector q;
  m_matrix.GetQuaternion(q0, q);
  const double y = q.Norm();
  const Orvo3Vector& t = m_vector;
  if (y > kNoHelicalRotation) {
    angle = 2.0 * std::atan2(y, q0);
    axis = q / y;
    const double cotHalf = q0 / y;
    slide = axis * t;
    point = 0.5 * (t - slide * axis + cotHalf * (axis ^ t));
    return;
  }
  angle = 0.0;
  point = Orvo3Vector();
  slide = t.Norm();
  axis = slide > 0.0 ? t / slide : Orvo3Vector(1.0, 0.0, 0.0);
}

void OrvoTransformation::SetEulerParameters(const double* p) {
  if (!p) p = kZeros;
  m_matrix.SetRotation(p[0], p[1], p[2]);
  m_vector = Orvo3Vector(p + 3);
}

void OrvoTransformation::SetSketch(const double* p) {
  if (!p) p = kZeros;
  const Orvo3Vector u(p + 3), w(p + 6);
  m_matrix.SetFirstColumn(u);
  m_matrix.SetSecondColumn(w);
  m_matrix.SetThirdColumn(u ^ w);
  m_vector = Orvo3Vector(p);
}

void OrvoTransformation::SetLeftAdjustment(int n, const double* p) {
  if (n != 3 && n != 6) return;
  if (!p) p = kZeros;
  m_matrix = n == 6 ? AdjustmentRotation(p) : Orvo3x3Matrix();
  m_vector = Orvo3Vector(p);
}

void OrvoTransformation::SetRightAdjustment(int n, const double* p) {
  if (n != 3 && n != 6) return;
  if (!p) p = kZeros;
  // The rotation turning the direction onto (1, 0, 0) is the transpose of the one turning
  // (1, 0, 0) onto it: taken so, the two adjustments are exact inverses.
  Orvo3x3Matrix r;
  if (n == 6) AdjustmentRotation(p).Transpose(r);
  m_matrix = r;
  m_vector = -(r * Orvo3Vector(p));
}

// --- Derivatives -------------------------------------------------------------------------------

void OrvoTransformation::GetLeftToRightLieAlgebraMapping(OrvoMatrix& m) const {
  m.Resize(6, 6);
  m.SetZero();
  const Orvo3x3Matrix& r = m_matrix;
  for (int j = 0; j < 3; ++j) {
    const Orvo3Vector column(r(0, j), r(1, j), r(2, j));
    const Orvo3Vector coupled = m_vector ^ column;  // column j of [t]x R
    for (int i = 0; i < 3; ++i) {
      m(i, j) = r(i, j);
      m(i + 3, j + 3) = r(i, j);
      m(i + 3, j) = coupled.GetCoord(i);
    }
  }
}

void OrvoTransformation::ComputeExpDerivativeAlongDirection(const double* p, const double* d,
                                                            double* out) {
  if (!out) {
    ORVO_PRECONDITION_FAILED("out != 0");
    return;
  }
  if (!p) p = kZeros;
  if (!d) d = kZeros;
  const Orvo3Vector w(p), v(p + 3), dw(d), dv(d + 3);
  const double theta = w.Norm();
  if (theta <= kNoExpRotation) {
    dw.GetCoord(out);
    (dv + 0.5 * (v ^ dw)).GetCoord(out + 3);
    return;
  }
  double coef[4];
  OrvoInternal::OrvoExpJacobianCoefficients(theta, coef);
  const double a1 = coef[0];                    // (1 - cos t) / t^2
  const double a2 = coef[1];                    // (t - sin t) / t^3
  const double a3 = 0.5 * (coef[1] + coef[2]);  // (t^2 + 2 cos t - 2) / (2 t^4)
  const double a4 = -0.5 * coef[3];             // (2 t - 3 sin t + t cos t) / (2 t^5)

  // Rotation part: J u = u + a1 w x u + a2 w x (w x u), the left Jacobian of the rotation.
  const Orvo3Vector wu = w ^ dw;
  const Orvo3Vector wwu = w ^ wu;
  const Orvo3Vector rotation = dw + a1 * wu + a2 * wwu;

  // Translation part: J dv + Q dw, with W = [w]x, V = [v]x and
  // Q = V/2 + a2 (WV + VW + WVW) + a3 (WWV + VWW - 3 WVW) + a4 (WVWW + WWVW),
  // the product of how the translation J(w) v and the rotation move with w. Grouped by the
  // leading W so that each cross product is formed once.
  const Orvo3Vector wdv = w ^ dv;
  const Orvo3Vector jdv = dv + a1 * wdv + a2 * (w ^ wdv);
  const Orvo3Vector vu = v ^ dw, vwu = v ^ wu, vwwu = v ^ wwu;
  const Orvo3Vector inner = a3 * vu + a4 * vwu;
  const Orvo3Vector middle = a2 * vu + (a2 - 3.0 * a3) * vwu + a4 * vwwu + (w ^ inner);
  const Orvo3Vector coupling = 0.5 * vu + a2 * vwu + a3 * vwwu + (w ^ middle);

  rotation.GetCoord(out);
  (jdv + coupling).GetCoord(out + 3);
}

// --- Text --------------------------------------------------------------------------------------

void OrvoTransformation::Write(OrvoStream& stream) const {
  if (RotationAngle(m_matrix) > 0.0) {
    for (int i = 0; i < 3; ++i) {
      stream.WriteString(i == 0 ? kStreamFirstRowOpen : kStreamRowOpen);
      for (int j = 0; j < 3; ++j) {
        if (j > 0) stream.WriteString(", ");
        stream.WriteDouble(m_matrix(i, j));
      }
      stream.WriteString(i == 2 ? kStreamLastRowClose : "],");
    }
  } else {
    stream.WriteString(kIdentity);
  }
  if (m_vector.SquareNorm() > 0.0) {
    stream.WriteString("[");
    for (int i = 0; i < 3; ++i) {
      if (i > 0) stream.WriteString(", ");
      stream.WriteDouble(m_vector.GetCoord(i));
    }
    stream.WriteString("]");
  } else {
    stream.WriteString(kNull);
  }
}

void OrvoTransformation::Write(const char* label) const {
  OrvoStream& s = *GetGlobalParameters().GetTraceStream();
  s << orvsetprecision(kWritePrecision) << (label ? label : "") << ":";
  if (RotationAngle(m_matrix) > kWriteAngle) {
    s << orvendl;
    for (int i = 0; i < 3; ++i)
      s << (i == 0 ? kFirstRowOpen : kRowOpen) << m_matrix(i, 0) << ", " << m_matrix(i, 1) << ", "
        << m_matrix(i, 2) << (i == 2 ? kLastRowClose : "],") << orvendl;
  } else {
    s << kIdentity;
  }
  if (m_vector.SquareNorm() > kWriteSquareTranslation)
    s << "[" << m_vector.GetX() << ", " << m_vector.GetY() << ", " << m_vector.GetZ() << "];"
      << orvendl;
  else
    s << kNull << ";" << orvendl;
}
