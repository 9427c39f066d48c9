/*
 * Holds a point's three coordinates and measures its distance to points, lines and planes, and
 * projects it onto lines and planes. Accessors given a null pointer or an index above 2 report a
 * precondition failure and change nothing. The geometry subtracts points into an Orvo3Vector and
 * uses its dot product (*), cross product (^) and norms. A zero direction or normal collapses the
 * line or plane to p.
 */
#include "Orvo3Point.h"

#include <cmath>

#include "OrvoAssertSites.h"
#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"

namespace {

// Text form of Write: name = [x, y, z]
constexpr char kWriteOpen[] = " = [";
constexpr int kWritePrecision = 18;

}  // namespace

// --- Construction and coordinates --------------------------------------------------------------

Orvo3Point::Orvo3Point(const double* c) : m_coord{0.0, 0.0, 0.0} {
  // A null pointer leaves the point at the origin and reports no failure, unlike SetCoord.
  if (c) SetCoord(c[0], c[1], c[2]);
}

void Orvo3Point::SetCoord(const double* c) {
  if (!c) {
    ORVO_PRECONDITION_FAILED("c != 0");
    return;
  }
  SetCoord(c[0], c[1], c[2]);
}

void Orvo3Point::SetCoord(unsigned int i, double v) {
  if (i > 2) {
    ORVO_PRECONDITION_FAILED("i < 3");
    return;
  }
  m_coord[i] = v;
}

void Orvo3Point::SetCoord2D(const double* c) {
  if (!c) {
    ORVO_PRECONDITION_FAILED("c != 0");
    return;
  }
  // The third coordinate is set to 1.0 rather than read from c.
  SetCoord(c[0], c[1], 1.0);
}

double Orvo3Point::GetCoord(unsigned int i) const {
  if (i > 2) {
    ORVO_PRECONDITION_FAILED("i < 3");
    return 0.0;
  }
  return m_coord[i];
}

void Orvo3Point::GetCoord(double* c) const {
  if (!c) {
    ORVO_PRECONDITION_FAILED("c != 0");
    return;
  }
  c[0] = m_coord[0];
  c[1] = m_coord[1];
  c[2] = m_coord[2];
}

// --- Distances ---------------------------------------------------------------------------------

double Orvo3Point::SquareDistanceTo(const Orvo3Point& p) const {
  return ((*this) - p).SquareNorm();
}

double Orvo3Point::DistanceTo(const Orvo3Point& p) const {
  return std::sqrt(SquareDistanceTo(p));
}

double Orvo3Point::DistanceTo(const Orvo3Point* points, int n, int& index) const {
  if (!points || n < 1) {
    ORVO_PRECONDITION_FAILED("points != 0 && n >= 1");
    index = -1;
    return -1.0;
  }
  // Compares squared distances and takes one square root at the end. Example: squared distances 4,
  // 1, 1 give index 1 and result 1.
  double best = SquareDistanceTo(points[0]);
  index = 0;
  for (int i = 1; i < n; ++i) {
    const double d = SquareDistanceTo(points[i]);
    if (best > d) {  // strictly: ties keep the lowest index
      best = d;
      index = i;
    }
  }
  return std::sqrt(best);
}

double Orvo3Point::DistanceToLine(const Orvo3Point& p, const Orvo3Vector& d) const {
  const Orvo3Vector q = (*this) - p;
  const double s = d.SquareNorm();
  if (s == 0.0) return q.Norm();  // the line degenerates to p
  // |d x q| / |d| is the length of q's part normal to d; dividing the squares first needs only one
  // square root.
  return std::sqrt((d ^ q).SquareNorm() / s);
}

double Orvo3Point::DistanceToPlane(const Orvo3Point& p, const Orvo3Vector& n) const {
  const Orvo3Vector q = (*this) - p;
  const double s = n.SquareNorm();
  if (s == 0.0) return q.Norm();  // the plane degenerates to p
  // The result is signed, positive on the side n points to. Example: p at the origin, n = (0, 0,
  // 2) and the point (0, 0, 3) give 6 / 2 = 3.
  return (q * n) / std::sqrt(s);
}

// --- Projections -------------------------------------------------------------------------------

Orvo3Point Orvo3Point::ProjectOnLine(const Orvo3Point& p, const Orvo3Vector& d) const {
  const double s = d.SquareNorm();
  if (s == 0.0) return p;
  // Dividing by |d|^2 lets d keep any length; t is the foot's parameter along d.
  const double t = (((*this) - p) * d) / s;
  return p + t * d;
}

Orvo3Point Orvo3Point::ProjectOnPlane(const Orvo3Point& p, const Orvo3Vector& n) const {
  const double s = n.SquareNorm();
  if (s == 0.0) return p;
  // t n cancels exactly the part of (this - p) along n, leaving the point in the plane.
  const double t = ((p - (*this)) * n) / s;
  return (*this) + t * n;
}

// --- Text --------------------------------------------------------------------------------------

void Orvo3Point::Write(const char* name) const {
  OrvoStream& s = *GetGlobalParameters().GetTraceStream();
  s << orvsetprecision(kWritePrecision) << (name ? name : "") << kWriteOpen << m_coord[0] << ", "
    << m_coord[1] << ", " << m_coord[2] << "]" << orvendl;
}
