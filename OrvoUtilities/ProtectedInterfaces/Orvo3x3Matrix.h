// Orvo3x3Matrix: a 3 x 3 matrix of doubles, mostly used as a rotation of space (also for
// similarities and general linear maps), and the linear part of a rigid transformation.
//
// A plain value of nine doubles in row-major order (row i, column j at index 3i + j);
// nothing is allocated. Besides arithmetic it builds rotations from an axis and angle, from
// two or four direction vectors and from three angles, extracts a quaternion and angles,
// inverts (transposing rotations, scaling the transpose of similarities) and repairs a
// rotation that drifted. Rotations are built and read back to machine precision at every
// angle, including angles near 0 and near pi.
//
// Unlike a general dense matrix (OrvoMatrix) its size is fixed and it never allocates.
// The default constructor gives the identity, not zeros.
// Threads: a matrix is a value; distinct objects may be used from distinct threads.
#pragma once

#include "OrvoExport.h"
#include "Orvo3Point.h"
#include "Orvo3Vector.h"

class ORVO_EXPORT Orvo3x3Matrix {
 public:
  // --- Construction --------------------------------------------------------------------
  // The identity.
  Orvo3x3Matrix() : m_coef{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}} {}
  // d on the diagonal, 0 elsewhere.
  explicit Orvo3x3Matrix(double d) : m_coef{{d, 0.0, 0.0}, {0.0, d, 0.0}, {0.0, 0.0, d}} {}
  // The coefficients row by row.
  Orvo3x3Matrix(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
                double m21, double m22)
      : m_coef{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}
  explicit Orvo3x3Matrix(const double (*m)[3]);
  Orvo3x3Matrix(const Orvo3x3Matrix& m) = default;
  Orvo3x3Matrix& operator=(const Orvo3x3Matrix& m) = default;

  // Exact equality of the nine coefficients.
  bool operator==(const Orvo3x3Matrix& m) const;
  bool operator!=(const Orvo3x3Matrix& m) const { return !(*this == m); }

  // --- Coefficients --------------------------------------------------------------------
  double operator()(int i, int j) const { return m_coef[i][j]; }
  double& operator()(int i, int j) { return m_coef[i][j]; }
  void GetCoef(double (*m)[3]) const;
  void GetCoef(double& m00, double& m01, double& m02, double& m10, double& m11, double& m12,
               double& m20, double& m21, double& m22) const;
  void SetCoef(double m00, double m01, double m02, double m10, double m11, double m12, double m20,
               double m21, double m22);
  void SetCoef(const double (*m)[3]);
  void SetMatrix(const Orvo3x3Matrix& m) { *this = m; }

  Orvo3Vector GetFirstLine() const { return Row(0); }
  Orvo3Vector GetSecondLine() const { return Row(1); }
  Orvo3Vector GetThirdLine() const { return Row(2); }
  Orvo3Vector GetFirstColumn() const { return Column(0); }
  Orvo3Vector GetSecondColumn() const { return Column(1); }
  Orvo3Vector GetThirdColumn() const { return Column(2); }
  void SetFirstLine(const Orvo3Vector& v) { SetRow(0, v); }
  void SetSecondLine(const Orvo3Vector& v) { SetRow(1, v); }
  void SetThirdLine(const Orvo3Vector& v) { SetRow(2, v); }
  void SetFirstColumn(const Orvo3Vector& v) { SetColumn(0, v); }
  void SetSecondColumn(const Orvo3Vector& v) { SetColumn(1, v); }
  void SetThirdColumn(const Orvo3Vector& v) { SetColumn(2, v); }

  // --- Algebra -------------------------------------------------------------------------
  // By the rule of Sarrus.
  double Determinant() const;
  // Writes the transpose into t (t may be this matrix).
  void Transpose(Orvo3x3Matrix& t) const;
  // Writes the inverse into result (which may be this matrix) and returns true: the
  // transpose for a rotation or reflection, the scaled transpose for a similarity, else the
  // adjugate over the determinant. False, result untouched, when |det| <= 1e-15.
  bool Inverse(Orvo3x3Matrix& result) const;
  // Replaces a matrix that is not an exact rotation (to 1e-12) by the rotation of its
  // quaternion; a rotation is left unchanged.
  void Orthonormalize();
  // Sets every coefficient within 1e-15 of 0, 1 or -1 to exactly that value.
  void Round();

  // --- Rotation parameters -------------------------------------------------------------
  // The quaternion (q0, q) of the rotation, not normalised, with q0 >= 0: the angle is
  // 2 atan2(|q|, q0) and the axis q / |q|. The identity gives (4, (0, 0, 0)).
  void GetQuaternion(double& q0, Orvo3Vector& q) const;
  // The angles (a, b, c) of R = Rz(a) Rx(b) Ry(c), b in [-pi/2, pi/2]; at b = +-pi/2 c is 0.
  // Not the order SetRotation(a, b, c) builds.
  void GetEulerAngles(double& a, double& b, double& c) const;

  // Rotation by angle about axis (of unit length), counterclockwise seen from its tip.
  void SetRotation(const Orvo3Vector& axis, double angle);
  // R = Rx(a) Ry(b) Rz(c).
  void SetRotation(double a, double b, double c);
  // Rotation about axis (of unit length) by the angle from the projection of u to that of
  // v on the plane normal to axis. u and v need not be unit vectors, but u x v and u . v must
  // not both vanish along axis: that case is reported and leaves the matrix unchanged.
  void SetRotation(const Orvo3Vector& u, const Orvo3Vector& v, const Orvo3Vector& axis);
  // Rotation turning the direction of u onto that of v about their common normal: the
  // identity for parallel vectors, a half turn about u.GetOrthogonalVector() for opposite
  // ones.
  void SetRotation(const Orvo3Vector& u, const Orvo3Vector& v);
  // Rotation turning a onto c and the plane of (a, b) onto the plane of (c, d); a and c of
  // unit length. Falls back to SetRotation(a, c) when b is along a or d along c.
  void SetRotation(const Orvo3Vector& a, const Orvo3Vector& b, const Orvo3Vector& c,
                   const Orvo3Vector& d);

  // --- Text ----------------------------------------------------------------------------
  // The label and the three rows "  [[m00, m01, m02]," ... on the trace stream, 18
  // significant digits (the precision stays set on that stream).
  void Write(const char* label) const;

 private:
  Orvo3Vector Row(int i) const { return Orvo3Vector(m_coef[i][0], m_coef[i][1], m_coef[i][2]); }
  Orvo3Vector Column(int j) const { return Orvo3Vector(m_coef[0][j], m_coef[1][j], m_coef[2][j]); }
  void SetRow(int i, const Orvo3Vector& v) {
    m_coef[i][0] = v.GetX();
    m_coef[i][1] = v.GetY();
    m_coef[i][2] = v.GetZ();
  }
  void SetColumn(int j, const Orvo3Vector& v) {
    m_coef[0][j] = v.GetX();
    m_coef[1][j] = v.GetY();
    m_coef[2][j] = v.GetZ();
  }

  double m_coef[3][3];
};

// --- Arithmetic ------------------------------------------------------------------------------
inline Orvo3Vector operator*(const Orvo3x3Matrix& m, const Orvo3Vector& v) {
  const double x = v.GetX(), y = v.GetY(), z = v.GetZ();
  return Orvo3Vector(m(0, 0) * x + m(0, 1) * y + m(0, 2) * z,
                     m(1, 0) * x + m(1, 1) * y + m(1, 2) * z,
                     m(2, 0) * x + m(2, 1) * y + m(2, 2) * z);
}
// A point is multiplied like a vector (no translation).
inline Orvo3Point operator*(const Orvo3x3Matrix& m, const Orvo3Point& p) {
  const double x = p.GetX(), y = p.GetY(), z = p.GetZ();
  return Orvo3Point(m(0, 0) * x + m(0, 1) * y + m(0, 2) * z,
                    m(1, 0) * x + m(1, 1) * y + m(1, 2) * z,
                    m(2, 0) * x + m(2, 1) * y + m(2, 2) * z);
}
inline Orvo3x3Matrix operator*(const Orvo3x3Matrix& a, const Orvo3x3Matrix& b) {
  Orvo3x3Matrix r(0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = a(i, 0) * b(0, j) + a(i, 1) * b(1, j) + a(i, 2) * b(2, j);
  return r;
}
inline Orvo3x3Matrix operator+(const Orvo3x3Matrix& a, const Orvo3x3Matrix& b) {
  Orvo3x3Matrix r(0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = a(i, j) + b(i, j);
  return r;
}
inline Orvo3x3Matrix operator-(const Orvo3x3Matrix& a, const Orvo3x3Matrix& b) {
  Orvo3x3Matrix r(0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = a(i, j) - b(i, j);
  return r;
}
inline Orvo3x3Matrix operator*(const Orvo3x3Matrix& a, double s) {
  Orvo3x3Matrix r(0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = a(i, j) * s;
  return r;
}
inline Orvo3x3Matrix operator*(double s, const Orvo3x3Matrix& a) {
  return a * s;
}
// Multiplies by 1 / s.
inline Orvo3x3Matrix operator/(const Orvo3x3Matrix& a, double s) {
  return a * (1.0 / s);
}
