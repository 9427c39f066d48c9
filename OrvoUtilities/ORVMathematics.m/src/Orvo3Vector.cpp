#include "Orvo3Vector.h"

#include <cfloat>
#include <cmath>

#include "Orvo3Point.h"
#include "OrvoAssertSites.h"
#include "OrvoConstants.h"
#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"

namespace {

// pi as the collinearity test states it.
constexpr double kPi = 3.141592653589793;

// Text form of Write: name = [x, y, z]
constexpr char kWriteOpen[] = " = [";
constexpr int kWritePrecision = 18;

}  // namespace

// --- Construction ------------------------------------------------------------------------------

Orvo3Vector::Orvo3Vector(const double* c) : m_coord{0.0, 0.0, 0.0} {
  if (c) SetCoord(c[0], c[1], c[2]);
}

Orvo3Vector::Orvo3Vector(int i) : m_coord{0.0, 0.0, 0.0} {
  if (i < 0 || i > 2) {
    ORVO_PRECONDITION_FAILED("i >= 0 && i < 3");
    return;
  }
  m_coord[i] = 1.0;
}

// --- Coordinates -------------------------------------------------------------------------------

void Orvo3Vector::SetCoord(const double* c) {
  if (!c) {
    ORVO_PRECONDITION_FAILED("c != 0");
    return;
  }
  SetCoord(c[0], c[1], c[2]);
}

void Orvo3Vector::SetCoord(unsigned int i, double v) {
  if (i > 2) {
    ORVO_PRECONDITION_FAILED("i < 3");
    return;
  }
  m_coord[i] = v;
}

void Orvo3Vector::SetCoord2D(const double* c) {
  if (!c) {
    ORVO_PRECONDITION_FAILED("c != 0");
    return;
  }
  SetCoord(c[0], c[1], 0.0);
}

double Orvo3Vector::GetCoord(int i) const {
  if (i < 0 || i > 2) {
    ORVO_PRECONDITION_FAILED("i >= 0 && i < 3");
    return 0.0;
  }
  return m_coord[i];
}

void Orvo3Vector::GetCoord(double* c) const {
  if (!c) {
    ORVO_PRECONDITION_FAILED("c != 0");
    return;
  }
  c[0] = m_coord[0];
  c[1] = m_coord[1];
  c[2] = m_coord[2];
}

Orvo3Point Orvo3Vector::AddToOrigin() const {
  return Orvo3Point(m_coord[0] + 0.0, m_coord[1] + 0.0, m_coord[2] + 0.0);
}

// --- Norms -------------------------------------------------------------------------------------

double Orvo3Vector::Norm() const {
  const double s = SquareNorm();
  if (s >= DBL_MIN && s <= DBL_MAX) return std::sqrt(s);
  if (s == 0.0 && m_coord[0] == 0.0 && m_coord[1] == 0.0 && m_coord[2] == 0.0) return 0.0;
  // The square under- or overflowed (coordinates beyond about 1e+-154): scale first.
  const double big =
      std::fmax(std::fabs(m_coord[0]), std::fmax(std::fabs(m_coord[1]), std::fabs(m_coord[2])));
  if (!(big > 0.0) || std::isinf(big)) return std::sqrt(s);  // NaN or infinite coordinates
  const double x = m_coord[0] / big, y = m_coord[1] / big, z = m_coord[2] / big;
  return big * std::sqrt(x * x + y * y + z * z);
}

double Orvo3Vector::NormInf() const {
  // Strictly greater: on ties the earlier coordinate stays (this matters for -0.0 and 0.0).
  double r = m_coord[0];
  if (m_coord[1] > r) r = m_coord[1];
  if (m_coord[2] > r) r = m_coord[2];
  return r;
}

// --- In-place changes --------------------------------------------------------------------------

void Orvo3Vector::Normalize() {
  const double s = SquareNorm();
  if (std::fabs(s - 1.0) < OrvoEpsilon) return;  // already unit
  if (s == 0.0 && m_coord[0] == 0.0 && m_coord[1] == 0.0 && m_coord[2] == 0.0) return;
  if (s >= DBL_MIN && s <= DBL_MAX) {
    const double f = 1.0 / std::sqrt(s);
    m_coord[0] *= f;
    m_coord[1] *= f;
    m_coord[2] *= f;
    return;
  }
  // The squared norm under- or overflowed (coordinates beyond about 1e+-154): scale by the
  // largest magnitude first, so such vectors still come out unit (and not zero or unchanged).
  const double big =
      std::fmax(std::fabs(m_coord[0]), std::fmax(std::fabs(m_coord[1]), std::fabs(m_coord[2])));
  if (!std::isfinite(big)) return;
  m_coord[0] /= big;
  m_coord[1] /= big;
  m_coord[2] /= big;
  const double f = 1.0 / std::sqrt(SquareNorm());
  m_coord[0] *= f;
  m_coord[1] *= f;
  m_coord[2] *= f;
}

void Orvo3Vector::Round() {
  for (double& c : m_coord)
    if (std::fabs(c) < OrvoEpsilon) c = 0.0;
}

// --- Angles ------------------------------------------------------------------------------------

double Orvo3Vector::AngleTo(const Orvo3Vector& v) const {
  // atan2 of |sin| and cos keeps full precision near 0 and pi, where acos would not.
  const double sine = ((*this) ^ v).Norm();
  const double cosine = (*this) * v;
  if (sine == 0.0 && cosine == 0.0) return 0.0;  // a zero vector (also avoids atan2(0, -0) = pi)
  return std::atan2(sine, cosine);
}

double Orvo3Vector::AngleTo(const Orvo3Vector& v, const Orvo3Vector& ref) const {
  const Orvo3Vector c = (*this) ^ v;
  const double sine = c.Norm();
  const double cosine = (*this) * v;
  if (sine == 0.0 && cosine == 0.0) return 0.0;
  const double a = std::atan2(sine, cosine);
  return c * ref < 0.0 ? -a : a;
}

bool Orvo3Vector::IsCollinear(const Orvo3Vector& v, double tol) const {
  const double a = AngleTo(v);
  return a < tol || a > kPi - tol;
}

// --- Orthogonal vectors ------------------------------------------------------------------------

Orvo3Vector Orvo3Vector::GetOrthogonalVector() const {
  const double x = m_coord[0], y = m_coord[1], z = m_coord[2];
  const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  Orvo3Vector r;
  if (ay > ax && az > ax)
    r.SetCoord(0.0, -z, y);  // x smallest
  else if (ay <= ax && az > ay)
    r.SetCoord(z, 0.0, -x);  // y smallest
  else
    r.SetCoord(-y, x, 0.0);  // z smallest
  r.Normalize();
  return r;
}

Orvo3Vector Orvo3Vector::GetOrthogonalVector(const Orvo3Vector& ref, double tol) const {
  const Orvo3Vector c = (*this) ^ ref;
  if (SquareNorm() * tol * tol >= c.SquareNorm()) return GetOrthogonalVector();
  Orvo3Vector r = c ^ (*this);
  r.Normalize();
  return r;
}

void Orvo3Vector::GetOrthogonalVectors(Orvo3Vector* out) const {
  if (!out) {
    ORVO_PRECONDITION_FAILED("out != 0");
    return;
  }
  out[0] = GetOrthogonalVector();
  out[1] = (*this) ^ out[0];
  out[1].Normalize();
}

// --- Text --------------------------------------------------------------------------------------

void Orvo3Vector::Write(const char* name) const {
  OrvoStream& s = *GetGlobalParameters().GetTraceStream();
  s << orvsetprecision(kWritePrecision) << (name ? name : "") << kWriteOpen << m_coord[0] << ", "
    << m_coord[1] << ", " << m_coord[2] << "]" << orvendl;
}
