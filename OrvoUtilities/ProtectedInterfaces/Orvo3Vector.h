// Orvo3Vector: a free vector of three doubles (x, y, z), the direction and displacement
// vocabulary of the geometry classes.
//
// A plain value: copying copies the three coordinates, nothing is allocated, and no invariant
// binds the coordinates. A 2D vector is stored as (x, y, 0) so that Orvo3x3Matrix can act on
// 2D points and vectors homogeneously. The elementary arithmetic is inline below: + and -,
// scaling, `a * b` for the dot product and `a ^ b` for the cross product.
//
// Unlike a std::array<double, 3>, the vector has geometric members (norms, normalisation,
// signed angles, orthogonal frames) and is compared exactly, coordinate by coordinate.
// Threads: a vector is a value; distinct objects may be used from distinct threads.
#pragma once

#include "OrvoExport.h"

class Orvo3Point;

class ORVO_EXPORT Orvo3Vector {
 public:
  // --- Construction --------------------------------------------------------------------
  Orvo3Vector() : m_coord{0.0, 0.0, 0.0} {}
  Orvo3Vector(double x, double y, double z) : m_coord{x, y, z} {}
  // (0, 0, 0) when c is null.
  explicit Orvo3Vector(const double* c);
  // The unit vector of axis i (0 for x, 1 for y, 2 for z).
  explicit Orvo3Vector(int i);
  Orvo3Vector(const Orvo3Vector& v) = default;
  Orvo3Vector& operator=(const Orvo3Vector& v) = default;

  // --- Coordinates ---------------------------------------------------------------------
  void SetCoord(double x, double y, double z) {
    m_coord[0] = x;
    m_coord[1] = y;
    m_coord[2] = z;
  }
  // c must not be null; a null c is reported and leaves the vector as it was.
  void SetCoord(const double* c);
  // Index 0 for x, 1 for y, 2 for z; another index is reported and ignored.
  void SetCoord(unsigned int i, double v);
  // (c[0], c[1], 0): a 2D vector.
  void SetCoord2D(const double* c);
  void SetX(double x) { m_coord[0] = x; }
  void SetY(double y) { m_coord[1] = y; }
  void SetZ(double z) { m_coord[2] = z; }

  double GetX() const { return m_coord[0]; }
  double GetY() const { return m_coord[1]; }
  double GetZ() const { return m_coord[2]; }
  // Index 0 for x, 1 for y, 2 for z; another index is reported and gives 0.
  double GetCoord(int i) const;
  void GetCoord(double& x, double& y, double& z) const {
    x = m_coord[0];
    y = m_coord[1];
    z = m_coord[2];
  }
  void GetCoord(double* c) const;
  // The three coordinates, contiguous.
  double* GetCoord() { return m_coord; }
  const double* GetCoord() const { return m_coord; }
  void GetCoord2D(double& x, double& y) const {
    x = m_coord[0];
    y = m_coord[1];
  }

  // The point at the origin plus this vector.
  Orvo3Point AddToOrigin() const;

  // --- Comparison (exact) ---------------------------------------------------------------
  bool operator==(const Orvo3Vector& v) const {
    return m_coord[0] == v.m_coord[0] && m_coord[1] == v.m_coord[1] && m_coord[2] == v.m_coord[2];
  }
  bool operator!=(const Orvo3Vector& v) const { return !(*this == v); }

  // --- Norms ---------------------------------------------------------------------------
  double SquareNorm() const {
    return m_coord[0] * m_coord[0] + m_coord[1] * m_coord[1] + m_coord[2] * m_coord[2];
  }
  double Norm() const;
  // The largest coordinate as a signed value, max(x, y, z) - not the largest magnitude.
  // On ties the earlier coordinate's value is returned.
  double NormInf() const;

  // --- In-place changes ----------------------------------------------------------------
  // Scales to unit length. A vector already within 1e-15 of unit squared length, and the
  // zero vector, are left exactly as they are.
  void Normalize();
  // Sets to 0.0 every coordinate whose magnitude is below OrvoEpsilon.
  void Round();

  // --- Angles --------------------------------------------------------------------------
  // Unsigned angle in [0, pi]; 0 when either vector is zero.
  double AngleTo(const Orvo3Vector& v) const;
  // Signed angle in [-pi, pi]: positive when the turn from this to v is counterclockwise
  // seen from the tip of ref.
  double AngleTo(const Orvo3Vector& v, const Orvo3Vector& ref) const;
  // True when the angle to v is below tol or above pi - tol.
  bool IsCollinear(const Orvo3Vector& v, double tol) const;

  // --- Orthogonal vectors ----------------------------------------------------------------
  // A unit vector orthogonal to this one, made by zeroing the coordinate of smallest
  // magnitude (ties go to the later rule: y/z before x/z before x/y). Zero for the zero
  // vector.
  Orvo3Vector GetOrthogonalVector() const;
  // The unit direction of the part of ref orthogonal to this vector; when that part is
  // not longer than tol (relative to |this|), the rule above.
  Orvo3Vector GetOrthogonalVector(const Orvo3Vector& ref, double tol) const;
  // out[0] = GetOrthogonalVector() and out[1] = this x out[0] made unit: with this vector
  // they form a right-handed frame.
  void GetOrthogonalVectors(Orvo3Vector* out) const;

  // --- Arithmetic ------------------------------------------------------------------------
  Orvo3Vector& operator+=(const Orvo3Vector& v) {
    m_coord[0] += v.m_coord[0];
    m_coord[1] += v.m_coord[1];
    m_coord[2] += v.m_coord[2];
    return *this;
  }
  Orvo3Vector& operator-=(const Orvo3Vector& v) {
    m_coord[0] -= v.m_coord[0];
    m_coord[1] -= v.m_coord[1];
    m_coord[2] -= v.m_coord[2];
    return *this;
  }
  Orvo3Vector& operator*=(double s) {
    m_coord[0] *= s;
    m_coord[1] *= s;
    m_coord[2] *= s;
    return *this;
  }
  Orvo3Vector& operator/=(double s) {
    m_coord[0] /= s;
    m_coord[1] /= s;
    m_coord[2] /= s;
    return *this;
  }

  // --- Text ----------------------------------------------------------------------------
  // One line "name = [x, y, z]" on the trace stream, 18 significant digits (the precision
  // stays set on that stream).
  void Write(const char* name) const;

 private:
  double m_coord[3];
};

// --- Vector arithmetic ---------------------------------------------------------------------
inline Orvo3Vector operator+(const Orvo3Vector& a, const Orvo3Vector& b) {
  return Orvo3Vector(a.GetX() + b.GetX(), a.GetY() + b.GetY(), a.GetZ() + b.GetZ());
}
inline Orvo3Vector operator-(const Orvo3Vector& a, const Orvo3Vector& b) {
  return Orvo3Vector(a.GetX() - b.GetX(), a.GetY() - b.GetY(), a.GetZ() - b.GetZ());
}
inline Orvo3Vector operator-(const Orvo3Vector& a) {
  return Orvo3Vector(-a.GetX(), -a.GetY(), -a.GetZ());
}
inline Orvo3Vector operator*(double s, const Orvo3Vector& a) {
  return Orvo3Vector(s * a.GetX(), s * a.GetY(), s * a.GetZ());
}
inline Orvo3Vector operator*(const Orvo3Vector& a, double s) {
  return Orvo3Vector(a.GetX() * s, a.GetY() * s, a.GetZ() * s);
}
inline Orvo3Vector operator/(const Orvo3Vector& a, double s) {
  return Orvo3Vector(a.GetX() / s, a.GetY() / s, a.GetZ() / s);
}
// Dot product.
inline double operator*(const Orvo3Vector& a, const Orvo3Vector& b) {
  return a.GetX() * b.GetX() + a.GetY() * b.GetY() + a.GetZ() * b.GetZ();
}
// Cross product. Mind the precedence of ^ (below + and ==): parenthesise it.
inline Orvo3Vector operator^(const Orvo3Vector& a, const Orvo3Vector& b) {
  return Orvo3Vector(a.GetY() * b.GetZ() - a.GetZ() * b.GetY(),
                     a.GetZ() * b.GetX() - a.GetX() * b.GetZ(),
                     a.GetX() * b.GetY() - a.GetY() * b.GetX());
}

// Brings in the point, which this header's AddToOrigin returns.
#include "Orvo3Point.h"
