// Orvo3Point: a point of space as three doubles (x, y, z).
//
// A plain value: copying copies the three coordinates, nothing is allocated. A 2D point is
// stored as (x, y, 1) so that Orvo3x3Matrix can act on it homogeneously. Points and vectors
// combine affinely (inline below): point - point is a vector, point +/- vector a point.
//
// Unlike a std::array<double, 3>, the point measures distances to points, lines and planes
// and projects onto lines and planes. A line or plane whose direction or normal is exactly
// zero degenerates to its base point.
// Threads: a point is a value; distinct objects may be used from distinct threads.
#pragma once

#include "OrvoExport.h"
#include "Orvo3Vector.h"

class ORVO_EXPORT Orvo3Point {
 public:
  // --- Construction --------------------------------------------------------------------
  Orvo3Point() : m_coord{0.0, 0.0, 0.0} {}
  Orvo3Point(double x, double y, double z) : m_coord{x, y, z} {}
  // (0, 0, 0) when c is null.
  explicit Orvo3Point(const double* c);
  Orvo3Point(const Orvo3Point& p) = default;
  Orvo3Point& operator=(const Orvo3Point& p) = default;

  static Orvo3Point GetOrigin() { return Orvo3Point(); }

  // --- Coordinates ---------------------------------------------------------------------
  void SetCoord(double x, double y, double z) {
    m_coord[0] = x;
    m_coord[1] = y;
    m_coord[2] = z;
  }
  // c must not be null; a null c is reported and leaves the point as it was.
  void SetCoord(const double* c);
  // Index 0 for x, 1 for y, 2 for z; another index is reported and ignored.
  void SetCoord(unsigned int i, double v);
  // (c[0], c[1], 1): a 2D point.
  void SetCoord2D(const double* c);
  void SetX(double x) { m_coord[0] = x; }
  void SetY(double y) { m_coord[1] = y; }
  void SetZ(double z) { m_coord[2] = z; }

  double GetX() const { return m_coord[0]; }
  double GetY() const { return m_coord[1]; }
  double GetZ() const { return m_coord[2]; }
  // Index 0 for x, 1 for y, 2 for z; another index is reported and gives 0.
  double GetCoord(unsigned int i) const;
  // Same as above; lets a literal index such as 0 pick this overload rather than the
  // pointer one.
  double GetCoord(int i) const { return GetCoord(static_cast<unsigned int>(i)); }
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

  // The vector from the origin to this point.
  Orvo3Vector MinusOrigin() const {
    return Orvo3Vector(m_coord[0] - 0.0, m_coord[1] - 0.0, m_coord[2] - 0.0);
  }

  // --- Distances -----------------------------------------------------------------------
  double SquareDistanceTo(const Orvo3Point& p) const;
  double DistanceTo(const Orvo3Point& p) const;
  // Distance to the nearest of the n points; its position goes to index (the lowest on
  // ties). n must be at least 1: otherwise the call is reported, index is -1 and the result
  // -1.0.
  double DistanceTo(const Orvo3Point* points, int n, int& index) const;
  // Distance to the line through p with direction d (to p itself when d is zero).
  double DistanceToLine(const Orvo3Point& p, const Orvo3Vector& d) const;
  // Signed distance to the plane through p with normal n, positive on the side n points
  // to (the distance to p when n is zero).
  double DistanceToPlane(const Orvo3Point& p, const Orvo3Vector& n) const;

  // --- Projections (the point itself is not changed) ------------------------------------
  // The foot of the perpendicular from this point to the line through p with direction d.
  [[nodiscard]] Orvo3Point ProjectOnLine(const Orvo3Point& p, const Orvo3Vector& d) const;
  // The orthogonal projection of this point on the plane through p with normal n.
  [[nodiscard]] Orvo3Point ProjectOnPlane(const Orvo3Point& p, const Orvo3Vector& n) const;

  // --- Arithmetic ------------------------------------------------------------------------
  Orvo3Point& operator+=(const Orvo3Vector& v) {
    m_coord[0] += v.GetX();
    m_coord[1] += v.GetY();
    m_coord[2] += v.GetZ();
    return *this;
  }
  Orvo3Point& operator-=(const Orvo3Vector& v) {
    m_coord[0] -= v.GetX();
    m_coord[1] -= v.GetY();
    m_coord[2] -= v.GetZ();
    return *this;
  }

  // --- Text ----------------------------------------------------------------------------
  // One line "name = [x, y, z]" on the trace stream, 18 significant digits (the precision
  // stays set on that stream).
  void Write(const char* name) const;

 private:
  double m_coord[3];
};

// --- Affine arithmetic -----------------------------------------------------------------------
inline Orvo3Vector operator-(const Orvo3Point& a, const Orvo3Point& b) {
  return Orvo3Vector(a.GetX() - b.GetX(), a.GetY() - b.GetY(), a.GetZ() - b.GetZ());
}
inline Orvo3Point operator+(const Orvo3Point& a, const Orvo3Vector& v) {
  return Orvo3Point(a.GetX() + v.GetX(), a.GetY() + v.GetY(), a.GetZ() + v.GetZ());
}
inline Orvo3Point operator+(const Orvo3Vector& v, const Orvo3Point& a) {
  return Orvo3Point(v.GetX() + a.GetX(), v.GetY() + a.GetY(), v.GetZ() + a.GetZ());
}
inline Orvo3Point operator-(const Orvo3Point& a, const Orvo3Vector& v) {
  return Orvo3Point(a.GetX() - v.GetX(), a.GetY() - v.GetY(), a.GetZ() - v.GetZ());
}
