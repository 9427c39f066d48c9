// OrvoTransformation: a rigid motion of space, p -> R p + t, with which the solver places and
// moves rigid sets, sketches and axes.
//
// A plain value: the rotation R (an Orvo3x3Matrix, stored first so the transformation can stand
// where its matrix is expected), the translation t, and a zero flag. Nothing is allocated.
// Besides composition, inversion and application to points and vectors it converts to and from
// three parameterisations: exponential (twist) parameters, helical (screw) parameters and Euler
// angles. Twist coordinates are always six doubles in the order rotation part, then translation
// part. It also gives the 6 x 6 adjoint map between left and right twist coordinates and the
// derivative of the exponential map. Conversions are accurate to a few ulps at every angle,
// including angles near 0 and near pi; below fixed thresholds a rotation counts as none.
//
// The zero flag (false unless SetZero sets it) makes a transformation behave as a pure
// displacement in Multiply: composed inside another motion, it is rotated, but the outer
// translation is not added. Only Multiply reads it; assignment copies it, operator* clears it.
//
// Unlike a 4 x 4 homogeneous matrix, the linear part is assumed to be a rotation wherever
// parameters or angles are extracted, and comparisons can be tolerant (IsEqual, IsIdentity).
// Threads: a transformation is a value; distinct objects may be used from distinct threads.
//
// Example:
//
//   const double quarter = 1.5707963267948966;  // pi / 2
//   Orvo3x3Matrix r;
//   r.SetRotation(Orvo3Vector(0, 0, 1), quarter);
//   const OrvoTransformation turn(r, Orvo3Vector(0, 0, 0));   // a quarter turn about z
//   const OrvoTransformation shift(Orvo3Vector(1, 0, 0));     // a translation along x
//   const Orvo3Point p = (shift * turn) * Orvo3Point(1, 0, 0);  // turn first: (1, 1, 0)
//
//   OrvoTransformation back;
//   turn.Inverse(back);                        // (back * turn) is the identity
//   double twist[6];                           // rotation part first: (0, 0, pi/2, 0, 0, 0)
//   turn.GetExponentialParameters(twist);
//   OrvoTransformation half = turn;
//   half.Pow(0.5);                             // half-way along the screw: an eighth turn
//   const bool same = (half * half).IsEqual(turn, 1e-12, 1e-12) != 0;
//   std::printf("%g %g %g %d\n", p.GetX(), p.GetY(), twist[2], same);
#pragma once

#include "Orvo3Point.h"
#include "Orvo3Vector.h"
#include "Orvo3x3Matrix.h"
#include "OrvoExport.h"

class OrvoMatrix;
class OrvoStream;

class ORVO_EXPORT OrvoTransformation {
 public:
  // --- Construction ----------------------------------------------------------------------
  // The identity.
  OrvoTransformation() : m_matrix(), m_vector(), m_zero(0) {}
  // A pure translation.
  explicit OrvoTransformation(const Orvo3Vector& t) : m_matrix(), m_vector(t), m_zero(0) {}
  OrvoTransformation(const Orvo3x3Matrix& r, const Orvo3Vector& t)
      : m_matrix(r), m_vector(t), m_zero(0) {}
  OrvoTransformation(const OrvoTransformation& other) = default;
  // Copies matrix, translation and zero flag.
  OrvoTransformation& operator=(const OrvoTransformation& other) = default;

  // Exact equality of matrix and translation (the zero flag is not compared).
  bool operator==(const OrvoTransformation& other) const {
    return m_matrix == other.m_matrix && m_vector == other.m_vector;
  }
  bool operator!=(const OrvoTransformation& other) const { return !(*this == other); }

  // --- Parts -----------------------------------------------------------------------------
  Orvo3x3Matrix& GetMatrix() { return m_matrix; }
  const Orvo3x3Matrix& GetMatrix() const { return m_matrix; }
  void GetMatrix(Orvo3x3Matrix& r) const { r = m_matrix; }
  void SetMatrix(const Orvo3x3Matrix& r) { m_matrix = r; }
  Orvo3Vector& GetVector() { return m_vector; }
  const Orvo3Vector& GetVector() const { return m_vector; }
  void GetVector(Orvo3Vector& t) const { t = m_vector; }
  void GetVector(double* t) const;
  void SetVector(const Orvo3Vector& t) { m_vector = t; }
  // The nine matrix coefficients row by row, and the three translation components.
  void GetCoef(double (*r)[3], double* t) const;
  // The planar homogeneous matrix [[R00, R01, tx], [R10, R11, ty], [0, 0, 1]].
  void GetTransformation2D(double (*m)[3]) const;

  // Sets the zero flag and returns its previous value.
  unsigned char SetZero(unsigned char zero) {
    const unsigned char previous = m_zero;
    m_zero = zero ? 1 : 0;
    return previous;
  }

  // --- Composition -----------------------------------------------------------------------
  // left true: this becomes other o this (other applied after this); left false: this
  // becomes this o other. When the transformation applied first carries the zero flag, the
  // translation of the one applied after is not added. The flag becomes the OR of both.
  void Multiply(const OrvoTransformation& other, unsigned char left);
  // result = the inverse motion (R^T, -R^T t); result's zero flag is left as it was. result
  // may be this transformation.
  void Inverse(OrvoTransformation& result) const;
  // Multiplies the translation by s; the matrix is unchanged.
  void Scale(double s) { m_vector *= s; }
  // Repairs a matrix that drifted from a rotation.
  void Orthonormalize() { m_matrix.Orthonormalize(); }

  // --- Tolerant comparisons (angles in radians) -------------------------------------------
  // |t| <= tol.
  unsigned char IsNullVector(double tol) const;
  // The rotation angle of the matrix is at most angTol.
  unsigned char IsIdentityMatrix(double angTol) const;
  unsigned char IsIdentity(double linTol, double angTol) const;
  // The relative motion this^-1 o other moves by at most linTol and turns by at most angTol.
  unsigned char IsEqual(const OrvoTransformation& other, double linTol, double angTol) const;

  // --- Parameterisations -------------------------------------------------------------------
  // A null input array stands for zeros; a null output array is reported and left alone.
  //
  // Twist (omega, v) -> exp: rotation by |omega| about omega, translation
  // v_par + (sin a / a) v_perp + ((1 - cos a) / a^2) omega x v. Below |omega| = 1e-15 there
  // is no rotation and the translation is v.
  void SetExponentialParameters(const double* p);
  // The inverse (the logarithm), with |omega| in [0, pi].
  void GetExponentialParameters(double* p) const;
  // The s-th power of the motion along its screw: the twist scaled by s.
  void Pow(double s);
  // Screw motion: rotation by angle about the line through point with direction axis (of unit
  // length), then a slide along axis. A zero axis gives no rotation and no slide.
  void SetHelicalParameters(const Orvo3Vector& point, const Orvo3Vector& axis, double angle,
                            double slide);
  // The screw of the motion: point is the point of the screw axis nearest the origin, angle in
  // [0, pi]. Below a rotation of about 1e-12 it is a pure slide: angle 0, point at the origin,
  // axis along t, or (1, 0, 0) when t is zero too.
  void GetHelicalParameters(Orvo3Vector& point, Orvo3Vector& axis, double& angle,
                            double& slide) const;
  // R = Rx(p[0]) Ry(p[1]) Rz(p[2]), t = (p[3], p[4], p[5]).
  void SetEulerParameters(const double* p);
  // Origin p[0..2], first axis u = p[3..5], second axis w = p[6..8]: the matrix columns are
  // u, w and u x w, used as they are (not normalised); the translation is the origin.
  void SetSketch(const double* p);
  // n = 3: a translation by p[0..2]. n = 6: the rotation turning (1, 0, 0) onto the direction
  // (p[3], p[4], p[5]), then the translation by p[0..2]. Another n changes nothing.
  void SetLeftAdjustment(int n, const double* p);
  // The inverse of SetLeftAdjustment with the same parameters.
  void SetRightAdjustment(int n, const double* p);

  // --- Derivatives ---------------------------------------------------------------------------
  // m becomes the 6 x 6 adjoint [[R, 0], [[t]x R, R]]: it maps a twist (omega, v) to
  // (R omega, t x R omega + R v).
  void GetLeftToRightLieAlgebraMapping(OrvoMatrix& m) const;
  // out = the twist delta with exp(p + e d) = exp(e delta) o exp(p) + O(e^2): the left
  // Jacobian of the exponential map at p applied to d. Null p or d stand for zeros.
  static void ComputeExpDerivativeAlongDirection(const double* p, const double* d, double* out);

  // --- Text ------------------------------------------------------------------------------------
  // The three matrix rows in round-trip notation, or " identity; " without rotation, then
  // "[tx, ty, tz]" or "null".
  void Write(OrvoStream& stream) const;
  // The label, ":" and the same on the trace stream with 18 significant digits (the precision
  // stays set on that stream); rotations below 1e-12 and translations below 1e-12 count as
  // none.
  void Write(const char* label) const;

 private:
  Orvo3x3Matrix m_matrix;
  Orvo3Vector m_vector;
  unsigned char m_zero;
};

// --- Application and composition ---------------------------------------------------------------
// R p + t.
inline Orvo3Point operator*(const OrvoTransformation& a, const Orvo3Point& p) {
  return a.GetMatrix() * p + a.GetVector();
}
// R v: vectors are not translated.
inline Orvo3Vector operator*(const OrvoTransformation& a, const Orvo3Vector& v) {
  return a.GetMatrix() * v;
}
// a o b (b applied first); the zero flag of the result is false.
inline OrvoTransformation operator*(const OrvoTransformation& a, const OrvoTransformation& b) {
  return OrvoTransformation(a.GetMatrix() * b.GetMatrix(),
                            a.GetMatrix() * b.GetVector() + a.GetVector());
}
