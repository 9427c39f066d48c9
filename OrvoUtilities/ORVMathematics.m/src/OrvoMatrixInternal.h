// Internal declarations of the mathematics sources (not installed).
//
// StackOrHeapArray<N>: n doubles, on the stack when n <= N, else one heap block freed on every
// way out, so that small factorisations allocate nothing. The contents start uninitialised.
//
// Usage:
//   OrvoInternal::StackOrHeapArray<256> work(2 * n);
//   double* w = work.get();
//
// Below it, the steps that one source defines and the white-box tests call directly (they link
// the static test build, where these hidden symbols are visible).
#pragma once

#include <cstddef>
#include <memory>

class Orvo3x3Matrix;

namespace OrvoInternal {

template <int StackDoubles>
class StackOrHeapArray {
 public:
  explicit StackOrHeapArray(int n) {
    if (n > StackDoubles) {
      m_heap.reset(new double[static_cast<std::size_t>(n)]);
      m_data = m_heap.get();
    }
  }
  StackOrHeapArray(const StackOrHeapArray&) = delete;
  StackOrHeapArray& operator=(const StackOrHeapArray&) = delete;
  double* get() { return m_data; }

 private:
  double m_stack[StackDoubles];
  std::unique_ptr<double[]> m_heap;
  double* m_data = m_stack;
};

// Kind of a matrix, from its columns: 0 general, +1/-1 orthonormal with positive/negative
// determinant (rotation/reflection), +2/-2 similarity (orthogonal columns of a common norm
// |det|^(1/3)) with positive/negative determinant. Orvo3x3Matrix.cpp.
int Orvo3x3MatrixKind(const Orvo3x3Matrix& m);

// The factorisation behind OrvoMatrix::QRFactors, on a plain m x n row-major array: a becomes
// the compact form (R on and above the diagonal, the Householder vectors without their leading
// 1 below it), tau the n reflector scalars, so that A = H_0 ... H_(n-1) R with
// H_j = I - tau[j] v_j v_j^T. Requires m >= n. False for an empty shape or a rank deficiency.
// OrvoMatrixQR.cpp.
unsigned char HouseholderQR(int m, int n, double* a, double* tau);

// The coefficients of the left Jacobian of the exponential map at the rotation angle theta:
// coef[0] = (1 - cos t) / t^2, coef[1] = (t - sin t) / t^3,
// coef[2] = (t sin t + 2 cos t - 2) / t^4, coef[3] = -(2 + cos t - 3 sin t / t) / t^4.
// theta must be positive. OrvoTransformation.cpp.
void OrvoExpJacobianCoefficients(double theta, double* coef);

}  // namespace OrvoInternal
