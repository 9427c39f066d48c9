#include "Orvo3x3Matrix.h"

#include <cfloat>
#include <cmath>

#include "OrvoAssertSites.h"
#include "OrvoConstants.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrixInternal.h"
#include "OrvoStream.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Tolerance of the kind tests: column dot products, determinant and column norms.
constexpr double kKindTolerance = 1e-12;
// Below this |det| a matrix is taken as singular.
constexpr double kSingularDeterminant = 1e-15;
// Round snaps coefficients this close to 0, 1 or -1.
constexpr double kRoundTolerance = 1e-15;
// Two-vector rotation: a cross product shorter than this means parallel vectors.
constexpr double kParallelCross = 1e-12;
// Angles: below this cos b the decomposition is at its singular (gimbal) point.
constexpr double kGimbalCosine = 1e-15;

// Text form of Write.
constexpr char kFirstRowOpen[] = "  [[";
constexpr char kRowOpen[] = "   [";
constexpr int kWritePrecision = 18;

// The rotation c I + vers axis axis^T + s [axis]x, where vers = 1 - c is passed separately
// so that callers can compute it without cancellation near angle 0.
void SetAxisRotation(Orvo3x3Matrix& m, const Orvo3Vector& axis, double c, double s, double vers) {
  const double x = axis.GetX(), y = axis.GetY(), z = axis.GetZ();
  m.SetCoef(vers * x * x + c, vers * x * y - s * z, vers * x * z + s * y,  //
            vers * x * y + s * z, vers * y * y + c, vers * y * z - s * x,  //
            vers * x * z - s * y, vers * y * z + s * x, vers * z * z + c);
}

// The rotation of the quaternion (w, x, y, z), which need not be of unit length but must
// not be zero.
void SetQuaternionRotation(Orvo3x3Matrix& m, double w, double x, double y, double z) {
  const double f = 2.0 / (w * w + x * x + y * y + z * z);
  m.SetCoef(1.0 - f * (y * y + z * z), f * (x * y - w * z), f * (x * z + w * y),  //
            f * (x * y + w * z), 1.0 - f * (x * x + z * z), f * (y * z - w * x),  //
            f * (x * z - w * y), f * (y * z + w * x), 1.0 - f * (x * x + y * y));
}

// a * b - c * d to within about one ulp (Kahan's method with fused multiply-adds).
double DifferenceOfProducts(double a, double b, double c, double d) {
  const double cd = c * d;
  const double error = std::fma(-c, d, cd);
  return std::fma(a, b, -cd) + error;
}

// u x v with each component to about one ulp. The plain formula loses the direction of a
// short cross product of nearly opposite vectors (each component cancels), which tilts the
// axis of a near half turn out of the plane normal to u, so that it no longer maps u onto v.
Orvo3Vector AccurateCross(const Orvo3Vector& u, const Orvo3Vector& v) {
  return Orvo3Vector(DifferenceOfProducts(u.GetY(), v.GetZ(), u.GetZ(), v.GetY()),
                     DifferenceOfProducts(u.GetZ(), v.GetX(), u.GetX(), v.GetZ()),
                     DifferenceOfProducts(u.GetX(), v.GetY(), u.GetY(), v.GetX()));
}

// Snaps v to t when within the rounding tolerance of it.
bool Snap(double& v, double t) {
  if (std::fabs(v - t) > kRoundTolerance) return false;
  v = t;
  return true;
}

}  // namespace

int OrvoInternal::Orvo3x3MatrixKind(const Orvo3x3Matrix& m) {
  const Orvo3Vector c0 = m.GetFirstColumn(), c1 = m.GetSecondColumn(), c2 = m.GetThirdColumn();
  if (std::fabs(c0 * c1) > kKindTolerance || std::fabs(c0 * c2) > kKindTolerance ||
      std::fabs(c1 * c2) > kKindTolerance)
    return 0;
  const double det = m.Determinant();
  if (!(std::fabs(det) >= kKindTolerance)) return 0;
  const int sign = det > 0.0 ? 1 : -1;
  const double n0 = c0.Norm(), n1 = c1.Norm(), n2 = c2.Norm();
  if (std::fabs(n0 - 1.0) < kKindTolerance && std::fabs(n1 - 1.0) < kKindTolerance &&
      std::fabs(n2 - 1.0) < kKindTolerance)
    return sign;
  const double r = std::cbrt(std::fabs(det));
  if (std::fabs(n0 / r - 1.0) <= kKindTolerance && std::fabs(n1 / r - 1.0) <= kKindTolerance &&
      std::fabs(n2 / r - 1.0) <= kKindTolerance)
    return 2 * sign;
  return 0;
}

// --- Construction and coefficients -------------------------------------------------------------

Orvo3x3Matrix::Orvo3x3Matrix(const double (*m)[3]) : Orvo3x3Matrix() {
  if (!m) {
    ORVO_PRECONDITION_FAILED("m != 0");
    return;
  }
  SetCoef(m);
}

bool Orvo3x3Matrix::operator==(const Orvo3x3Matrix& m) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (m_coef[i][j] != m.m_coef[i][j]) return false;
  return true;
}

void Orvo3x3Matrix::GetCoef(double (*m)[3]) const {
  if (!m) {
    ORVO_PRECONDITION_FAILED("m != 0");
    return;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = m_coef[i][j];
}

void Orvo3x3Matrix::GetCoef(double& m00, double& m01, double& m02, double& m10, double& m11,
                            double& m12, double& m20, double& m21, double& m22) const {
  m00 = m_coef[0][0];
  m01 = m_coef[0][1];
  m02 = m_coef[0][2];
  m10 = m_coef[1][0];
  m11 = m_coef[1][1];
  m12 = m_coef[1][2];
  m20 = m_coef[2][0];
  m21 = m_coef[2][1];
  m22 = m_coef[2][2];
}

void Orvo3x3Matrix::SetCoef(double m00, double m01, double m02, double m10, double m11, double m12,
                            double m20, double m21, double m22) {
  m_coef[0][0] = m00;
  m_coef[0][1] = m01;
  m_coef[0][2] = m02;
  m_coef[1][0] = m10;
  m_coef[1][1] = m11;
  m_coef[1][2] = m12;
  m_coef[2][0] = m20;
  m_coef[2][1] = m21;
  m_coef[2][2] = m22;
}

void Orvo3x3Matrix::SetCoef(const double (*m)[3]) {
  if (!m) {
    ORVO_PRECONDITION_FAILED("m != 0");
    return;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m_coef[i][j] = m[i][j];
}

// --- Algebra -----------------------------------------------------------------------------------

double Orvo3x3Matrix::Determinant() const {
  const double(&m)[3][3] = m_coef;
  return m[0][0] * m[1][1] * m[2][2] + m[0][1] * m[1][2] * m[2][0] + m[0][2] * m[1][0] * m[2][1] -
         m[0][2] * m[1][1] * m[2][0] - m[0][0] * m[1][2] * m[2][1] - m[0][1] * m[1][0] * m[2][2];
}

void Orvo3x3Matrix::Transpose(Orvo3x3Matrix& t) const {
  const Orvo3x3Matrix m = *this;  // t may be this matrix
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t.m_coef[i][j] = m.m_coef[j][i];
}

bool Orvo3x3Matrix::Inverse(Orvo3x3Matrix& result) const {
  const int kind = OrvoInternal::Orvo3x3MatrixKind(*this);
  if (kind == 1 || kind == -1) {
    Transpose(result);
    return true;
  }
  const double det = Determinant();
  if (!(std::fabs(det) > kSingularDeterminant)) return false;
  if (kind == 2 || kind == -2) {
    // (s R)^-1 = R^T / s = (s R)^T / s^2, with s = |det|^(1/3).
    const double s = std::cbrt(std::fabs(det));
    Orvo3x3Matrix t;
    Transpose(t);
    result = t * (1.0 / (s * s));
    return true;
  }
  const double(&m)[3][3] = m_coef;
  const Orvo3x3Matrix adjugate(m[1][1] * m[2][2] - m[1][2] * m[2][1],  //
                               m[0][2] * m[2][1] - m[0][1] * m[2][2],  //
                               m[0][1] * m[1][2] - m[0][2] * m[1][1],  //
                               m[1][2] * m[2][0] - m[1][0] * m[2][2],  //
                               m[0][0] * m[2][2] - m[0][2] * m[2][0],  //
                               m[0][2] * m[1][0] - m[0][0] * m[1][2],  //
                               m[1][0] * m[2][1] - m[1][1] * m[2][0],  //
                               m[0][1] * m[2][0] - m[0][0] * m[2][1],  //
                               m[0][0] * m[1][1] - m[0][1] * m[1][0]);
  result = adjugate / det;
  return true;
}

void Orvo3x3Matrix::Orthonormalize() {
  if (OrvoInternal::Orvo3x3MatrixKind(*this) == 1) return;
  // The quaternion formulas assume a unit scale (the "+ 1" of the largest component): take
  // the quaternion of the matrix divided by |det|^(1/3), so that s R gives back R exactly.
  Orvo3x3Matrix unit = *this;
  const double det = std::fabs(Determinant());
  if (det > kSingularDeterminant && det <= DBL_MAX) unit = unit * (1.0 / std::cbrt(det));
  double q0;
  Orvo3Vector q;
  unit.GetQuaternion(q0, q);
  // The rotation about q / |q| by 2 atan2(|q|, q0), built from the quaternion itself: the
  // same rotation, without dividing by |q| (zero for a scaled identity). The quaternion
  // is never zero: its largest component is at least 1.
  SetQuaternionRotation(*this, q0, q.GetX(), q.GetY(), q.GetZ());
}

void Orvo3x3Matrix::Round() {
  for (auto& row : m_coef)
    for (double& v : row)
      if (!Snap(v, 0.0) && !Snap(v, 1.0)) Snap(v, -1.0);
}

// --- Rotation parameters -----------------------------------------------------------------------

void Orvo3x3Matrix::GetQuaternion(double& q0, Orvo3Vector& q) const {
  const double(&m)[3][3] = m_coef;
  const double t[4] = {m[0][0] + m[1][1] + m[2][2], m[0][0] - m[1][1] - m[2][2],
                       m[1][1] - m[2][2] - m[0][0], m[2][2] - m[0][0] - m[1][1]};
  int k = 0;
  for (int i = 1; i < 4; ++i)
    if (t[i] > t[k]) k = i;  // strictly: ties keep the earlier index
  double w, x, y, z;
  switch (k) {
    case 0:
      w = t[0] + 1.0, x = m[2][1] - m[1][2], y = m[0][2] - m[2][0], z = m[1][0] - m[0][1];
      break;
    case 1:
      w = m[2][1] - m[1][2], x = t[1] + 1.0, y = m[1][0] + m[0][1], z = m[0][2] + m[2][0];
      break;
    case 2:
      w = m[0][2] - m[2][0], x = m[1][0] + m[0][1], y = t[2] + 1.0, z = m[2][1] + m[1][2];
      break;
    default:
      w = m[1][0] - m[0][1], x = m[0][2] + m[2][0], y = m[2][1] + m[1][2], z = t[3] + 1.0;
      break;
  }
  if (w < 0.0) w = -w, x = -x, y = -y, z = -z;  // angle in [0, pi]
  q0 = w;
  q.SetCoord(x, y, z);
}

void Orvo3x3Matrix::GetEulerAngles(double& a, double& b, double& c) const {
  const double(&m)[3][3] = m_coef;
  // R = Rz(a) Rx(b) Ry(c) has m21 = sin b and (m01, m11) = cos b (-sin a, cos a). cos b is
  // taken from the latter and b from atan2: asin(m21) would lose half the digits of b near
  // +-pi/2 (and give NaN for |m21| slightly above 1).
  const double cosB = std::hypot(m[0][1], m[1][1]);
  if (cosB > kGimbalCosine) {
    b = std::atan2(m[2][1], cosB);
    a = std::atan2(-m[0][1], m[1][1]);
    c = std::atan2(-m[2][0], m[2][2]);
    return;
  }
  // Singular point: only a + c (b = pi/2) or a - c (b = -pi/2) is defined; c = 0.
  const bool up = m[2][1] > 0.0;
  b = up ? kPi / 2 : -kPi / 2;
  c = 0.0;
  a = std::atan2(up ? m[0][2] : -m[0][2], m[0][0]);  // m02 / m21 with m21 = +-1
}

void Orvo3x3Matrix::SetRotation(const Orvo3Vector& axis, double angle) {
  // 1 - cos as 2 sin^2(angle / 2): exact to rounding also for tiny angles.
  const double h = std::sin(0.5 * angle);
  SetAxisRotation(*this, axis, std::cos(angle), std::sin(angle), 2.0 * h * h);
}

void Orvo3x3Matrix::SetRotation(double a, double b, double c) {
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cc = std::cos(c), sc = std::sin(c);
  // Rx(a) Ry(b) Rz(c)
  SetCoef(cb * cc, -cb * sc, sb,                                     //
          sa * sb * cc + ca * sc, ca * cc - sa * sb * sc, -sa * cb,  //
          sa * sc - ca * sb * cc, ca * sb * sc + sa * cc, ca * cb);
}

void Orvo3x3Matrix::SetRotation(const Orvo3Vector& u, const Orvo3Vector& v,
                                const Orvo3Vector& axis) {
  // Cosine and sine terms of the angle between the projections of u and v on the plane
  // normal to axis: their parts along the axis do not count.
  const double C = u * v - (axis * u) * (axis * v);
  const double S = axis * (u ^ v);
  const double r = std::hypot(C, S);
  if (!(r > 0.0)) {
    ORVO_PRECONDITION_FAILED("u . v != 0 || axis . (u x v) != 0");
    return;
  }
  // 1 - C/r without cancellation when C/r is near 1.
  const double vers = C >= 0.0 ? (S / r) * (S / (r + C)) : (r - C) / r;
  SetAxisRotation(*this, axis, C / r, S / r, vers);
}

void Orvo3x3Matrix::SetRotation(const Orvo3Vector& u, const Orvo3Vector& v) {
  const Orvo3Vector n = AccurateCross(u, v);
  const double length = n.Norm();
  Orvo3Vector axis;
  if (length >= kParallelCross) {
    axis = n / length;
  } else if (u * v >= 0.0) {
    *this = Orvo3x3Matrix();  // same direction
    return;
  } else {
    axis = u.GetOrthogonalVector();  // opposite: a half turn
  }
  SetRotation(u, v, axis);
}

void Orvo3x3Matrix::SetRotation(const Orvo3Vector& a, const Orvo3Vector& b, const Orvo3Vector& c,
                                const Orvo3Vector& d) {
  Orvo3Vector w1 = b - (a * b) * a;
  Orvo3Vector w2 = d - (c * d) * c;
  const double s1 = w1.SquareNorm(), s2 = w2.SquareNorm();
  if (s1 < OrvoSquareGoalAccuracy || s2 < OrvoSquareGoalAccuracy) {
    SetRotation(a, c);
    return;
  }
  // One pass leaves w off orthogonal by about eps |b| / |w|, which for a short orthogonal
  // part (b nearly along a) is far above rounding: a second pass always follows.
  w1.Normalize();
  w2.Normalize();
  w1 -= (a * w1) * a;
  w2 -= (c * w2) * c;
  w1.Normalize();
  w2.Normalize();
  Orvo3Vector e1 = a ^ w1;
  Orvo3Vector e2 = c ^ w2;
  e1.Normalize();
  e2.Normalize();
  // R = F2 F1^T with the frames F1 = [a, w1, e1] and F2 = [c, w2, e2] as columns.
  const double *pa = a.GetCoord(), *pw1 = w1.GetCoord(), *pe1 = e1.GetCoord();
  const double *pc = c.GetCoord(), *pw2 = w2.GetCoord(), *pe2 = e2.GetCoord();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m_coef[i][j] = pc[i] * pa[j] + pw2[i] * pw1[j] + pe2[i] * pe1[j];
}

// --- Text --------------------------------------------------------------------------------------

void Orvo3x3Matrix::Write(const char* label) const {
  OrvoStream& s = *GetGlobalParameters().GetTraceStream();
  s << orvsetprecision(kWritePrecision) << (label ? label : "") << orvendl;
  for (int i = 0; i < 3; ++i)
    s << (i == 0 ? kFirstRowOpen : kRowOpen) << m_coef[i][0] << ", " << m_coef[i][1] << ", "
      << m_coef[i][2] << (i == 2 ? "]]" : "],") << orvendl;
}
