// Accuracy of the scale-aware Gauss-Jordan solve against LAPACK, on matrices of known rank:
// dense from known singular values and 5% sparse, square, tall and wide, 20 to 300, scaled from
// 1e-9 to 1e9, and graded by rows or columns over 1e-8 .. 1e8. The lines compare the largest
// backward error of consistent solves with dgelsy's (QR with column pivoting), apart for the
// graded matrices (where dgelsy's rank decision, relative to the whole matrix, drops the small
// rows or columns), and the kernel with the null vectors of dgesvd. A rank that differs from
// the constructed one on an ungraded matrix counts as a failure.
#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Compare.h"
#include "OrvoMatrix.h"
#include "OrvoSparseMatrix.h"
#include "../tests/support/TestMatrices.h"

namespace {

using Values = std::vector<double>;

constexpr double kPivotTolerance = 1e-9;  // ours, relative in the scale-aware mode
constexpr double kLapackRcond = 1e-9;     // dgelsy's, relative to R's largest diagonal

struct Problem {
  int m = 0, n = 0, rank = 0;
  bool graded = false;  // rows or columns graded: the rank is not compared
  Values a, b;
};

// Factors of density d give a product of density about 1 - (1 - d^2)^r: about 5% here.
Values SparseOfRank(std::mt19937_64& rng, int m, int n, int r) {
  return OrvoTestMatrices::SparseLowRankValues(rng, m, n, r, std::sqrt(0.05 / r));
}

const std::vector<Problem>& Family() {
  static const std::vector<Problem> family = [] {
    struct Shape {
      int m, n;
    };
    const Shape shapes[] = {{20, 20}, {60, 40}, {40, 60}, {100, 100}, {300, 300}, {300, 200}};
    std::mt19937_64 rng(20261213u);
    std::normal_distribution<double> normal;
    std::vector<Problem> out;
    for (const Shape& s : shapes)
      for (const bool sparse : {false, true})
        for (const double scale : {1e-9, 1e-3, 1.0, 1e3, 1e9})
          for (int grading = 0; grading < 3; ++grading) {
            if (grading != 0 && scale != 1.0) continue;
            Problem p;
            p.m = s.m;
            p.n = s.n;
            p.rank = std::min(s.m, s.n) * 3 / 4;
            p.graded = grading != 0;
            p.a = sparse ? SparseOfRank(rng, s.m, s.n, p.rank)
                         : OrvoTestMatrices::MakeKnownSvd(
                               s.m, s.n, OrvoTestMatrices::Spectrum::kRankDeficient, 1e6, 1.0, rng,
                               p.rank)
                               .a;
            for (int i = 0; i < s.m; ++i)
              for (int j = 0; j < s.n; ++j) {
                double f = scale;
                if (grading == 1) f *= std::pow(1e8, 2.0 * i / (s.m - 1) - 1.0);
                if (grading == 2) f *= std::pow(1e8, 2.0 * j / (s.n - 1) - 1.0);
                p.a[static_cast<std::size_t>(i) * s.n + j] *= f;
              }
            Values x0(static_cast<std::size_t>(s.n));
            for (double& v : x0) v = normal(rng);
            p.b.assign(static_cast<std::size_t>(s.m), 0.0);
            for (int i = 0; i < s.m; ++i)
              for (int j = 0; j < s.n; ++j)
                p.b[i] += p.a[static_cast<std::size_t>(i) * s.n + j] * x0[j];
            out.push_back(std::move(p));
          }
    return out;
  }();
  return family;
}

// max_i |A x - b|_i / ((|A|_inf |x|_inf + |b|_inf) eps), the products in long double.
double BackwardError(const Problem& p, const double* x) {
  double worst = 0.0, normA = 0.0, normB = 0.0, normX = 0.0;
  for (int j = 0; j < p.n; ++j) normX = std::max(normX, std::fabs(x[j]));
  for (int i = 0; i < p.m; ++i) {
    long double s = 0.0L;
    double row = 0.0;
    for (int j = 0; j < p.n; ++j) {
      const double aij = p.a[static_cast<std::size_t>(i) * p.n + j];
      s += static_cast<long double>(aij) * x[j];
      row += std::fabs(aij);
    }
    worst = std::max(worst, static_cast<double>(std::fabs(s - p.b[i])));
    normA = std::max(normA, row);
    normB = std::max(normB, std::fabs(p.b[i]));
  }
  if (std::isnan(worst)) return INFINITY;
  return worst / ((normA * normX + normB) * OrvoTestMatrices::kEpsilon);
}

struct Figures {
  double residual = 0.0;        // ungraded problems
  double gradedResidual = 0.0;  // graded problems
  double kernel = 0.0;          // ungraded problems
  int rankMisses = 0;           // ungraded problems whose rank differs from the constructed one
  int failures = 0;
};

// max over the rows k of K of |A k|_inf / (|A|_inf |k|_inf eps), the products in long double.
double KernelQuality(const Problem& p, const OrvoMatrix& kernel) {
  double worst = 0.0, normA = 0.0;
  for (int i = 0; i < p.m; ++i) {
    double row = 0.0;
    for (int j = 0; j < p.n; ++j) row += std::fabs(p.a[static_cast<std::size_t>(i) * p.n + j]);
    normA = std::max(normA, row);
  }
  for (int q = 0; q < kernel.GetNbOfRow(); ++q) {
    const double* k = kernel.GetRow(q);
    double normK = 0.0, largest = 0.0;
    for (int j = 0; j < p.n; ++j) normK = std::max(normK, std::fabs(k[j]));
    for (int i = 0; i < p.m; ++i) {
      long double s = 0.0L;
      for (int j = 0; j < p.n; ++j)
        s += static_cast<long double>(p.a[static_cast<std::size_t>(i) * p.n + j]) * k[j];
      largest = std::max(largest, static_cast<double>(std::fabs(s)));
    }
    worst = std::max(worst, largest / (normA * normK * OrvoTestMatrices::kEpsilon));
  }
  return worst;
}

void Note(Figures& f, const Problem& p, double residual) {
  if (p.graded)
    f.gradedResidual = std::max(f.gradedResidual, residual);
  else
    f.residual = std::max(f.residual, residual);
}

Figures Ours() {
  Figures f;
  for (const Problem& p : Family()) {
    OrvoSparseMatrix a(p.m, p.n, p.a.data());
    Values x(static_cast<std::size_t>(p.n));
    OrvoMatrix kernel;
    a.SolveGaussJordan(0, p.b.data(), x.data(), &kernel, kPivotTolerance, 1);
    Note(f, p, BackwardError(p, x.data()));
    if (p.graded) continue;
    f.kernel = std::max(f.kernel, KernelQuality(p, kernel));
    if (p.n - kernel.GetNbOfRow() != p.rank) ++f.rankMisses;
  }
  return f;
}

Figures Lapack(const OrvoBench::LapackImpl& lapack) {
  Figures f;
  for (const Problem& p : Family()) {
    // Column-major A (m x n) and b padded to max(m, n).
    Values a(static_cast<std::size_t>(p.m) * p.n), b(static_cast<std::size_t>(std::max(p.m, p.n)));
    for (int i = 0; i < p.m; ++i)
      for (int j = 0; j < p.n; ++j)
        a[static_cast<std::size_t>(j) * p.m + i] = p.a[static_cast<std::size_t>(i) * p.n + j];
    std::copy(p.b.begin(), p.b.end(), b.begin());
    std::vector<int> jpvt(static_cast<std::size_t>(p.n), 0);
    const int nrhs = 1, ldb = std::max(p.m, p.n);
    int rank = 0, info = 0, lwork = -1;
    double query = 0.0;
    lapack.dgelsy(&p.m, &p.n, &nrhs, a.data(), &p.m, b.data(), &ldb, jpvt.data(), &kLapackRcond,
                  &rank, &query, &lwork, &info);
    lwork = std::max(1, static_cast<int>(query));
    Values work(static_cast<std::size_t>(lwork));
    lapack.dgelsy(&p.m, &p.n, &nrhs, a.data(), &p.m, b.data(), &ldb, jpvt.data(), &kLapackRcond,
                  &rank, work.data(), &lwork, &info);
    if (info != 0) {
      ++f.failures;
      continue;
    }
    Note(f, p, BackwardError(p, b.data()));
    if (p.graded) continue;
    if (rank != p.rank) ++f.rankMisses;
    // The null vectors of the SVD: rows rank .. n - 1 of V^T. Our row-major A is, column-major,
    // A^T (n x m) = U' S V'^T, so A's right singular vectors are the columns of U'.
    const int rows = p.n, cols = p.m, q = std::min(p.m, p.n);
    Values at(p.a), s(static_cast<std::size_t>(q)), u(static_cast<std::size_t>(rows) * rows), vt(1);
    const int one = 1;
    int svdInfo = 0, svdWork = -1;
    double svdQuery = 0.0;
    lapack.dgesvd("A", "N", &rows, &cols, at.data(), &rows, s.data(), u.data(), &rows, vt.data(),
                  &one, &svdQuery, &svdWork, &svdInfo, 1, 1);
    svdWork = std::max(1, static_cast<int>(svdQuery));
    Values svdScratch(static_cast<std::size_t>(svdWork));
    lapack.dgesvd("A", "N", &rows, &cols, at.data(), &rows, s.data(), u.data(), &rows, vt.data(),
                  &one, svdScratch.data(), &svdWork, &svdInfo, 1, 1);
    if (svdInfo != 0) {
      ++f.failures;
      continue;
    }
    OrvoMatrix kernel(p.n - p.rank, p.n, nullptr);
    for (int r = p.rank; r < p.n; ++r)
      for (int j = 0; j < p.n; ++j)
        kernel(r - p.rank, j) = u[static_cast<std::size_t>(r) * rows + j];
    f.kernel = std::max(f.kernel, KernelQuality(p, kernel));
  }
  return f;
}

// One line: which figure of ours against which of the reference.
void AddLine(const OrvoBench::LapackImpl& lapack, const std::string& name, const std::string& what,
             const char* routine, double Figures::*figure) {
  const std::string suffix = lapack.side == "openblas" ? "lapack" : lapack.side;
  OrvoBench::AddAccuracy(name + "_" + suffix, what, 10.0, [&lapack, routine, figure] {
    static const Figures ours = Ours();
    OrvoBench::AccuracyResult r;
    r.cases = static_cast<int>(Family().size());
    r.ours = ours.*figure;
    r.oursFailures = ours.failures + ours.rankMisses;
    if (!lapack.Loaded()) {
      r.reference = NAN;
      r.referenceUsed = lapack.error;
      return r;
    }
    static std::map<const OrvoBench::LapackImpl*, Figures> measured;
    if (!measured.count(&lapack)) measured[&lapack] = Lapack(lapack);
    const Figures& theirs = measured[&lapack];
    r.reference = theirs.*figure;
    r.referenceFailures = theirs.failures + theirs.rankMisses;
    r.referenceUsed = lapack.label + " " + routine;
    return r;
  });
}

void RegisterLines(const OrvoBench::LapackImpl& lapack, bool graded) {
  AddLine(lapack, "gj_scaled_residual",
          "largest |A x − b| / ((|A| |x| + |b|) ε) of the scale-aware Gauss-Jordan on consistent "
          "systems of known rank (dense and 5% sparse, 20–300, square, tall, wide, scaled "
          "1e-9…1e9), vs dgelsy's; failures: ranks other than the constructed one",
          "dgelsy", &Figures::residual);
  AddLine(lapack, "gj_scaled_kernel",
          "largest |A k| / (|A| |k| ε) over the kernel rows of the scale-aware Gauss-Jordan, vs "
          "dgesvd's null vectors, on the same matrices",
          "dgesvd", &Figures::kernel);
  if (graded)
    AddLine(lapack, "gj_scaled_graded_residual",
            "as gj_scaled_residual with rows or columns graded over 1e-8…1e8 (dgelsy's rank "
            "decision drops the small ones; rank not compared)",
            "dgelsy", &Figures::gradedResidual);
}

}  // namespace

void OrvoBench::RegisterGaussJordanAccuracy() {
  RegisterLines(OrvoBench::OpenBlasLapack(), true);
  RegisterLines(OrvoBench::ReferenceLapack(), false);
}
