// orvo matrix: the library's dense toolbox on matrices written in its text form.
//
// Results are written back in the same text form (name := matrix(...);) with "#" comment lines
// for counts and norms, so the output reads back with the same reader.
#include <cmath>
#include <string>
#include <vector>

#include "OrvoMatrix.h"
#include "OrvoMatrixReader.h"
#include "OrvoTool.h"

namespace OrvoTool {
namespace {

constexpr char kCommand[] = "matrix";
constexpr OptionSpec kOptions[] = {{"--rank", false},    {"--svd", false},     {"--kernel", false},
                                   {"--solve", false},   {"--inverse", false}, {"--tol", true},
                                   {"--unscaled", false}};
constexpr char kHelp[] =
    "usage: orvo matrix FILE [--rank] [--svd] [--kernel] [--solve] [--inverse] [--tol T]\n"
    "                        [--unscaled]\n"
    "\n"
    "Reads matrices written in the library's text form, one or more per file:\n"
    "    A := matrix(m, n, [[a11, a12, ...], [a21, ...], ...]);\n"
    "The last matrix is the right-hand side b when there are at least two and it is one row or\n"
    "one column as long as the row count of the matrix before it. Every other matrix is worked\n"
    "on; results are written in the same text form, counts and norms as '#' comments.\n"
    "\n"
    "  --rank     numerical rank by singular values and by Gauss-Jordan elimination\n"
    "  --svd      singular value decomposition A = U diag(w) V^T (NAME_w, NAME_U, NAME_V)\n"
    "  --kernel   a basis of the null space by sparse Gauss-Jordan, one vector per row\n"
    "  --solve    minimum-norm solution of A x = b by sparse Gauss-Jordan, with its residual\n"
    "  --inverse  the QR (pseudo-)inverse of a matrix of full column rank\n"
    "  --tol T    pivot tolerance of Gauss-Jordan and relative threshold of singular values\n"
    "             (defaults 1e-9 and 2e-8)\n"
    "  --unscaled Gauss-Jordan on the values as given: pivot test and tolerance in absolute\n"
    "             terms, the library's default rule. Without it the solve is scale-aware: rows\n"
    "             and columns are first scaled by powers of two to a largest magnitude near 1,\n"
    "             so the tolerance is relative and the answer does not depend on the units.\n"
    "\n"
    "Without an operation, --rank and --kernel are done, and --solve when there is a b.\n"
    "Values are written with the library's fixed-size format: set OrvoPrecision for more digits.\n"
    "A matrix or right-hand side holding NaN or an infinity is refused (exit status 1).\n";
constexpr double kDefaultPivotTolerance = 1e-9;
constexpr double kDefaultSingularThreshold = -1.0;  // the library's own relative 2e-8
constexpr char kNameFormat[] = "M";                 // name of an unnamed matrix: M<position>
// Exit status when an input holds a value no result can be computed from (NaN, infinity).
constexpr int kExitNonFinite = 1;

struct Settings {
  bool rank = false, svd = false, kernel = false, solve = false, inverse = false;
  bool scaleAware = true;  // Gauss-Jordan equilibrated first; --unscaled: as specified
  double pivotTolerance = kDefaultPivotTolerance;
  double singularThreshold = kDefaultSingularThreshold;
};

std::string Short(double x) {
  return OrvoString(x, 3).str();
}

// The largest magnitude, NaN as soon as one value is NaN (unlike OrvoMatrix::NormInf, which
// passes NaN over: a residual must not look like 0 then).
double MaxNorm(const OrvoMatrix& m) {
  double largest = 0.0;
  for (int i = 0; i < m.GetSize(); ++i) {
    const double x = std::fabs(m.GetBuffer()[i]);
    if (std::isnan(x)) return x;
    if (x > largest) largest = x;
  }
  return largest;
}

// The position "(row, column)" of the first value that is not finite, or "" if all are.
std::string FirstNonFinite(const OrvoMatrix& m) {
  for (int i = 0; i < m.GetNbOfRow(); ++i)
    for (int j = 0; j < m.GetNbOfCol(); ++j)
      if (!std::isfinite(m(i, j)))
        return "(" + std::to_string(i + 1) + ", " + std::to_string(j + 1) + ")";
  return "";
}

void Comment(const std::string& name, const std::string& text) {
  Out() << "# " << name.c_str() << ": " << text.c_str() << orvendl;
}

void WriteMatrix(const OrvoMatrix& m, const std::string& name) {
  m.Write(name.c_str(), &Out());
  Out().Flush();
}

OrvoVector RowVector(const std::vector<double>& values) {
  return OrvoVector(static_cast<int>(values.size()), values.empty() ? nullptr : values.data());
}

// Singular values at or above the threshold (the library's ZeroingSVD rule).
int RankBySVD(const OrvoMatrix& a, double threshold, bool& converged) {
  const int n = a.GetNbOfCol();
  std::vector<double> w(static_cast<std::size_t>(n));
  OrvoMatrix u, v;
  converged = a.FactorisationSVD(u, w.data(), v);
  if (!converged) return -1;
  OrvoMatrix copy(a);
  copy.ZeroingSVD(w.data(), threshold);
  int rank = 0;
  for (double x : w) rank += x != 0.0 ? 1 : 0;
  return rank;
}

OrvoMatrix KernelByGaussJordan(const OrvoMatrix& a, const Settings& settings) {
  OrvoMatrix work(a);
  OrvoMatrix kernel;
  work.SolveGaussJordan(0, nullptr, nullptr, 0, &kernel, nullptr, settings.pivotTolerance,
                        settings.scaleAware);
  return kernel;
}

bool Work(const OrvoMatrix& a, const std::string& name, const OrvoMatrix* b,
          const Settings& settings) {
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol();
  Comment(name, std::to_string(m) + " x " + std::to_string(n));
  bool ok = true;

  if (settings.rank) {
    bool converged = true;
    const int svdRank = RankBySVD(a, settings.singularThreshold, converged);
    const OrvoMatrix kernel = KernelByGaussJordan(a, settings);
    const int gjRank = n - kernel.GetNbOfRow();
    if (!converged) {
      PrintError(kCommand, name + ": the singular value decomposition did not converge");
      ok = false;
      Comment(name, "rank " + std::to_string(gjRank) + " by Gauss-Jordan");
    } else {
      Comment(name, "rank " + std::to_string(svdRank) + " by SVD, " + std::to_string(gjRank) +
                        " by Gauss-Jordan");
    }
  }

  if (settings.svd) {
    OrvoMatrix u, v;
    std::vector<double> w(static_cast<std::size_t>(n));
    if (!a.FactorisationSVD(u, w.data(), v)) {
      PrintError(kCommand, name + ": the singular value decomposition did not converge");
      ok = false;
    } else {
      Comment(name, "singular value decomposition A = U diag(w) V^T (w not sorted)");
      WriteMatrix(RowVector(w), name + "_w");
      WriteMatrix(u, name + "_U");
      WriteMatrix(v, name + "_V");
    }
  }

  if (settings.kernel) {
    const OrvoMatrix kernel = KernelByGaussJordan(a, settings);
    Comment(name, "kernel of dimension " + std::to_string(kernel.GetNbOfRow()) +
                      " by Gauss-Jordan, one basis vector per row");
    WriteMatrix(kernel, name + "_kernel");
  }

  if (settings.solve && b) {
    if (b->GetSize() != m) {
      Comment(name, "not solved: b has " + std::to_string(b->GetSize()) + " entries, A " +
                        std::to_string(m) + " rows");
    } else {
      OrvoMatrix work(a);
      std::vector<double> x(static_cast<std::size_t>(n), 0.0);
      work.SolveGaussJordan(0, b->GetBuffer(), x.data(), 1, nullptr, nullptr,
                            settings.pivotTolerance, settings.scaleAware);
      const OrvoVector solution = RowVector(x);
      OrvoVector residual = a * solution;
      residual -= b->GetBuffer();
      Comment(name, "minimum-norm solution of A x = b by Gauss-Jordan; residual |A x - b| = " +
                        Short(residual.GetNorm2(-1)) + " (2-norm), " + Short(MaxNorm(residual)) +
                        " (max)");
      WriteMatrix(solution, name + "_x");
      WriteMatrix(residual, name + "_residual");
    }
  }

  if (settings.inverse) {
    OrvoMatrix inverse;
    if (m == 0 || n == 0) {
      Comment(name, "no QR inverse: the matrix has no values");
    } else if (m < n) {
      Comment(name, "no QR inverse: more columns than rows");
    } else if (!a.InverseQR(inverse)) {
      Comment(name, "no QR inverse: the columns are not independent");
    } else {
      Comment(name, m == n ? "inverse by QR" : "pseudo-inverse by QR (R^-1 Q^T)");
      WriteMatrix(inverse, name + "_inverse");
    }
  }
  return ok;
}

bool IsVector(const OrvoMatrix& m) {
  return m.GetNbOfRow() == 1 || m.GetNbOfCol() == 1;
}

}  // namespace

int RunMatrix(std::span<char* const> args) {
  ParsedArgs parsed;
  if (const auto done = ParseCommand(kCommand, args, kOptions, 1, kHelp, parsed)) return *done;
  if (parsed.positional.empty()) {
    PrintError(kCommand, "missing FILE (see orvo matrix --help)");
    return kExitError;
  }
  Settings settings;
  settings.rank = parsed.Has("--rank");
  settings.svd = parsed.Has("--svd");
  settings.kernel = parsed.Has("--kernel");
  settings.solve = parsed.Has("--solve");
  settings.inverse = parsed.Has("--inverse");
  settings.scaleAware = !parsed.Has("--unscaled");
  if (parsed.Has("--tol")) {
    double tol = 0.0;
    if (!ParseDouble(parsed.Get("--tol"), tol) || tol <= 0.0) {
      PrintError(kCommand, "option --tol needs a number > 0, not '" + parsed.Get("--tol") + "'");
      return kExitError;
    }
    settings.pivotTolerance = tol;
    settings.singularThreshold = tol;
  }

  const std::string& file = parsed.positional[0];
  OrvoMatrixReader reader;
  if (!reader.ReadFile(file.c_str())) {
    PrintError(kCommand, reader.GetErrorMessage().str());
    return kExitError;
  }
  int count = reader.GetMatrixCount();
  if (count == 0) {
    PrintError(kCommand, file + ": no matrix in the file");
    return kExitError;
  }
  const OrvoMatrix* b = nullptr;
  if (count >= 2 && IsVector(reader.GetMatrix(count - 1)) &&
      reader.GetMatrix(count - 1).GetSize() == reader.GetMatrix(count - 2).GetNbOfRow()) {
    b = &reader.GetMatrix(count - 1);
    --count;
  }
  const bool anyOperation =
      settings.rank || settings.svd || settings.kernel || settings.solve || settings.inverse;
  if (!anyOperation) {
    settings.rank = settings.kernel = true;
    settings.solve = b != nullptr;
  }
  if (settings.solve && !b) {
    PrintError(kCommand,
               "--solve needs a right-hand side: a last matrix of one row or column with as many "
               "entries as the matrix before it has rows");
    return kExitError;
  }

  // NaN or infinity: no result means anything; one line and nothing else.
  for (int k = 0; k < reader.GetMatrixCount(); ++k) {
    const std::string where = FirstNonFinite(reader.GetMatrix(k));
    if (where.empty()) continue;
    const std::string name =
        reader.GetName(k).isEmpty() ? kNameFormat + std::to_string(k + 1) : reader.GetName(k).str();
    PrintError(kCommand, file + ": " + name + " holds a value that is not a finite number at " +
                             where + "; nothing computed");
    return kExitNonFinite;
  }

  bool ok = true;
  if (b) {
    const std::string bName = reader.GetName(count).isEmpty()
                                  ? kNameFormat + std::to_string(count + 1)
                                  : reader.GetName(count).str();
    Comment(bName, "right-hand side b of " + std::to_string(b->GetSize()) + " entries");
  }
  for (int k = 0; k < count; ++k) {
    const std::string name =
        reader.GetName(k).isEmpty() ? kNameFormat + std::to_string(k + 1) : reader.GetName(k).str();
    ok = Work(reader.GetMatrix(k), name, b, settings) && ok;
  }
  Out().Flush();
  return ok ? kExitOk : kExitError;
}

}  // namespace OrvoTool
