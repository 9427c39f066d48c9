// orvo matrix: the library's dense toolbox and its sparse LU on matrices written in its text
// form or in Matrix Market coordinate files.
//
// Results are written back in the same text form (name := matrix(...);) with "#" comment lines
// for counts and norms, so the output reads back with the same reader.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "OrvoMatrix.h"
#include "OrvoMatrixReader.h"
#include "OrvoSparseLU.h"
#include "OrvoTool.h"
#include "matrix_market.h"

namespace OrvoTool {
namespace {

constexpr char kCommand[] = "matrix";
constexpr OptionSpec kOptions[] = {{"--rank", false},     {"--svd", false},     {"--kernel", false},
                                   {"--solve", false},    {"--inverse", false}, {"--tol", true},
                                   {"--unscaled", false}, {"--lu", false},      {"--rhs", true}};
constexpr char kHelp[] =
    "usage: orvo matrix FILE [--rank] [--svd] [--kernel] [--solve] [--inverse] [--lu]\n"
    "                        [--rhs FILE] [--tol T] [--unscaled]\n"
    "\n"
    "Reads matrices written in the library's text form, one or more per file:\n"
    "    A := matrix(m, n, [[a11, a12, ...], [a21, ...], ...]);\n"
    "The last matrix is the right-hand side b when there are at least two and it is one row or\n"
    "one column as long as the row count of the matrix before it. Every other matrix is worked\n"
    "on; results are written in the same text form, counts and norms as '#' comments.\n"
    "Or reads one sparse matrix from a Matrix Market coordinate file (first line\n"
    "\"%%MatrixMarket matrix coordinate real|integer|pattern general|symmetric|skew-symmetric\"),\n"
    "named after the file; duplicate entries are summed.\n"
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
    "  --lu       the sparse LU (OrvoSparseLU): rank, each redundant row as the combination of\n"
    "             other rows it repeats (with b: its residual, 0 where b is consistent), the\n"
    "             free columns, the kernel dimension and the time taken; with b, the solution\n"
    "             with the free variables at 0 (NAME_lu_x). Rows and columns count from 1.\n"
    "  --rhs FILE the right-hand side b from FILE: a Matrix Market coordinate file of one\n"
    "             column or row, or the last matrix of a file in the text form (every matrix\n"
    "             of the first FILE is then worked on)\n"
    "\n"
    "Without an operation, --rank and --kernel are done, and --solve when there is a b; on a\n"
    "Matrix Market file, --lu. The dense operations take a Matrix Market matrix of at most\n"
    "4 000 000 values.\n"
    "Values are written with the library's fixed-size format: set OrvoPrecision for more digits.\n"
    "A matrix or right-hand side holding NaN or an infinity is refused (exit status 1).\n";
constexpr double kDefaultPivotTolerance = 1e-9;
constexpr double kDefaultSingularThreshold = -1.0;  // the library's own relative 2e-8
constexpr char kNameFormat[] = "M";                 // name of an unnamed matrix: M<position>
// Exit status when an input holds a value no result can be computed from (NaN, infinity).
constexpr int kExitNonFinite = 1;
// The dense operations on a Matrix Market matrix: up to 32 MB of values.
constexpr double kDenseLimit = 4e6;
// Terms of a redundant row's combination shown, and those left out as rounding of cancelled
// fill (relative to the largest).
constexpr int kShownTerms = 8;
constexpr double kTermCut = 1e-12;
// Free columns listed.
constexpr int kShownColumns = 40;

struct Settings {
  bool rank = false, svd = false, kernel = false, solve = false, inverse = false, lu = false;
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

// --- Sparse LU ----------------------------------------------------------------------------------

// "2 * row 1 - 0.5 * row 3": what redundant row k repeats (w' A = 0 with w at 1 on the row, so
// the row is minus the other terms of w), rows from 1.
std::string Combination(const OrvoSparseLU& lu, int k) {
  OrvoSparseCompressedMatrix w;
  if (lu.RedundancyOf(k, w) != OrvoSparseStatus_OK) return "?";
  const int row = lu.GetRedundantRows()[k];
  double largest = 0.0;
  for (int t = 0; t < w.GetNbOfNonZeros(); ++t)
    if (w.GetRowIndices()[t] != row) largest = std::max(largest, std::fabs(w.GetValues()[t]));
  std::string text;
  int shown = 0, terms = 0;
  for (int t = 0; t < w.GetNbOfNonZeros(); ++t) {
    const double c = -w.GetValues()[t];
    if (w.GetRowIndices()[t] == row || std::fabs(c) <= kTermCut * largest) continue;
    if (++terms > kShownTerms) continue;
    text += shown++ == 0 ? (c < 0 ? "-" : "") : (c < 0 ? " - " : " + ");
    text += Short(std::fabs(c)) + " * row " + std::to_string(w.GetRowIndices()[t] + 1);
  }
  if (terms == 0) return "0 (a row of zeros)";
  if (terms > kShownTerms) text += " + ... (" + std::to_string(terms) + " rows in all)";
  return text;
}

std::string ColumnList(const int* columns, int count) {
  std::string text;
  for (int k = 0; k < std::min(count, kShownColumns); ++k)
    text += (k ? ", " : "") + std::to_string(columns[k] + 1);
  if (count > kShownColumns) text += ", ... (" + std::to_string(count) + " in all)";
  return text;
}

// Rank, redundant rows (with b, their residuals), free columns and, with b, x.
bool WorkSparseLU(const OrvoSparseCompressedMatrix& a, const std::string& name,
                  const std::vector<double>* b) {
  OrvoSparseLU lu;
  const auto start = std::chrono::steady_clock::now();
  if (lu.Factor(a) != OrvoSparseStatus_OK) {
    PrintError(kCommand, name + ": sparse LU: " + lu.GetMessage());
    return false;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const int m = a.GetNbOfRow(), n = a.GetNbOfCol(), redundant = lu.GetNbOfRedundantRows();
  Comment(name, "sparse LU: rank " + std::to_string(lu.GetRank()) + " of " + std::to_string(m) +
                    " x " + std::to_string(n) + ", " + std::to_string(lu.GetNbOfFactorEntries()) +
                    " entries in L and U, factored in " + Short(ms) + " ms");
  const bool solve = b && static_cast<int>(b->size()) == m;
  if (b && !solve)
    Comment(name, "not solved: b has " + std::to_string(b->size()) + " entries, A " +
                      std::to_string(m) + " rows");
  std::vector<double> x(n), residuals(redundant);
  if (solve) lu.Solve(b->data(), x.data(), residuals.data());
  Comment(name, std::to_string(redundant) + " redundant row" + (redundant == 1 ? "" : "s"));
  for (int k = 0; k < redundant; ++k)
    Comment(name, "row " + std::to_string(lu.GetRedundantRows()[k] + 1) + " = " +
                      Combination(lu, k) +
                      (solve ? "; residual of b " + Short(residuals[k]) : std::string()));
  Comment(name,
          "kernel of dimension " + std::to_string(lu.GetNbOfFreeColumns()) +
              " by sparse LU; free columns: " +
              (lu.GetNbOfFreeColumns() ? ColumnList(lu.GetFreeColumns(), lu.GetNbOfFreeColumns())
                                       : std::string("none")));
  if (!solve) return true;
  double largest = 0.0;
  for (const double r : residuals) largest = std::max(largest, std::fabs(r));
  Comment(name,
          "solution of the pivot rows with the free variables at 0 by sparse LU; "
          "largest residual of b on a redundant row " +
              Short(largest));
  WriteMatrix(RowVector(x), name + "_lu_x");
  return true;
}

// --- Input --------------------------------------------------------------------------------------

// What the command works on: the text form's matrices (dense), or one Matrix Market matrix
// (sparse, made dense when a dense operation asks), and b.
struct Inputs {
  std::vector<std::string> names;
  std::vector<OrvoMatrix> dense;
  OrvoSparseCompressedMatrix sparse;
  bool matrixMarket = false;
  std::vector<double> b;
  bool hasB = false;
  std::string bName;
};

std::string NameOf(const OrvoMatrixReader& reader, int k) {
  return reader.GetName(k).isEmpty() ? kNameFormat + std::to_string(k + 1)
                                     : reader.GetName(k).str();
}

// The file's name without directories and extension, as a name the text form accepts.
std::string NameFromFile(const std::string& file) {
  std::string stem = file.substr(file.find_last_of("/\\") + 1);
  stem = stem.substr(0, stem.find('.'));
  for (char& c : stem)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  if (stem.empty() || std::isdigit(static_cast<unsigned char>(stem[0]))) stem = kNameFormat + stem;
  return stem;
}

// An exit status when reading failed (the error printed).
std::optional<int> ReadMatrixMarketInto(const std::string& file, OrvoSparseCompressedMatrix& a) {
  MatrixMarket mm;
  if (!ReadMatrixMarket(file, mm)) {
    PrintError(kCommand, mm.error);
    return mm.nonFinite ? kExitNonFinite : kExitError;
  }
  if (a.SetFromTriplets(mm.m, mm.n, static_cast<int>(mm.values.size()), mm.rows.data(),
                        mm.cols.data(), mm.values.data()) != OrvoSparseStatus_OK) {
    PrintError(kCommand, file + ": " + a.GetMessage());
    return kExitError;
  }
  return std::nullopt;
}

// The text form's matrices; the last one is b when it fits (and no --rhs gives b).
std::optional<int> ReadText(const std::string& file, bool takeB, Inputs& in) {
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
  // NaN or infinity: no result means anything; one line and nothing else.
  for (int k = 0; k < reader.GetMatrixCount(); ++k) {
    const std::string where = FirstNonFinite(reader.GetMatrix(k));
    if (where.empty()) continue;
    PrintError(kCommand, file + ": " + NameOf(reader, k) +
                             " holds a value that is not a finite number at " + where +
                             "; nothing computed");
    return kExitNonFinite;
  }
  if (takeB && count >= 2 && IsVector(reader.GetMatrix(count - 1)) &&
      reader.GetMatrix(count - 1).GetSize() == reader.GetMatrix(count - 2).GetNbOfRow()) {
    const OrvoMatrix& b = reader.GetMatrix(count - 1);
    in.b.assign(b.GetBuffer(), b.GetBuffer() + b.GetSize());
    in.hasB = true;
    in.bName = NameOf(reader, count - 1);
    --count;
  }
  for (int k = 0; k < count; ++k) {
    in.names.push_back(NameOf(reader, k));
    in.dense.push_back(reader.GetMatrix(k));
  }
  return std::nullopt;
}

// b from its own file: a Matrix Market vector or the text form's last matrix.
std::optional<int> ReadRhs(const std::string& file, Inputs& in) {
  if (IsMatrixMarketFile(file)) {
    OrvoSparseCompressedMatrix v;
    if (const auto status = ReadMatrixMarketInto(file, v)) return status;
    if (v.GetNbOfRow() != 1 && v.GetNbOfCol() != 1) {
      PrintError(kCommand, file + ": the right-hand side must be one column or one row");
      return kExitError;
    }
    OrvoMatrix dense;
    v.GetDense(dense);
    in.b.assign(dense.GetBuffer(), dense.GetBuffer() + dense.GetSize());
  } else {
    Inputs text;
    if (const auto status = ReadText(file, false, text)) return status;
    if (!IsVector(text.dense.back())) {
      PrintError(kCommand, file + ": the right-hand side must be one column or one row");
      return kExitError;
    }
    in.b.assign(text.dense.back().GetBuffer(),
                text.dense.back().GetBuffer() + text.dense.back().GetSize());
  }
  in.hasB = true;
  in.bName = NameFromFile(file);
  return std::nullopt;
}

std::optional<int> ReadInputs(const std::string& file, const ParsedArgs& parsed, Inputs& in) {
  const bool rhs = parsed.Has("--rhs");
  if (IsMatrixMarketFile(file)) {
    in.matrixMarket = true;
    in.names.push_back(NameFromFile(file));
    if (const auto status = ReadMatrixMarketInto(file, in.sparse)) return status;
  } else if (const auto status = ReadText(file, !rhs, in)) {
    return status;
  }
  if (rhs) return ReadRhs(parsed.Get("--rhs"), in);
  return std::nullopt;
}

// --- The command --------------------------------------------------------------------------------

std::optional<int> ReadSettings(const ParsedArgs& parsed, Settings& settings) {
  settings.rank = parsed.Has("--rank");
  settings.svd = parsed.Has("--svd");
  settings.kernel = parsed.Has("--kernel");
  settings.solve = parsed.Has("--solve");
  settings.inverse = parsed.Has("--inverse");
  settings.lu = parsed.Has("--lu");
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
  return std::nullopt;
}

bool Dense(const Settings& s) {
  return s.rank || s.svd || s.kernel || s.solve || s.inverse;
}

// The defaults without an operation, then what cannot be done.
std::optional<int> CompleteSettings(Settings& settings, Inputs& in) {
  if (!Dense(settings) && !settings.lu) {
    if (in.matrixMarket) {
      settings.lu = true;
    } else {
      settings.rank = settings.kernel = true;
      settings.solve = in.hasB;
    }
  }
  if (settings.solve && !in.hasB) {
    PrintError(kCommand,
               "--solve needs a right-hand side: a last matrix of one row or column with as many "
               "entries as the matrix before it has rows, or --rhs FILE");
    return kExitError;
  }
  if (in.matrixMarket && Dense(settings)) {
    const int m = in.sparse.GetNbOfRow(), n = in.sparse.GetNbOfCol();
    if (static_cast<double>(m) * n > kDenseLimit) {
      PrintError(kCommand, in.names[0] + " (" + std::to_string(m) + " x " + std::to_string(n) +
                               ") is too large for the dense operations: use --lu");
      return kExitError;
    }
    in.dense.emplace_back();
    in.sparse.GetDense(in.dense.back());
  }
  return std::nullopt;
}

// Matrix k: the dense operations asked for, then the sparse LU.
bool WorkOn(const Inputs& in, std::size_t k, const Settings& settings) {
  const std::string& name = in.names[k];
  bool ok = true;
  if (Dense(settings)) {
    const OrvoMatrix b = RowVector(in.b);
    ok = Work(in.dense[k], name, in.hasB ? &b : nullptr, settings);
  }
  if (!settings.lu) return ok;
  const std::vector<double>* b = in.hasB ? &in.b : nullptr;
  if (in.matrixMarket) {
    if (!Dense(settings))
      Comment(name, std::to_string(in.sparse.GetNbOfRow()) + " x " +
                        std::to_string(in.sparse.GetNbOfCol()) + ", " +
                        std::to_string(in.sparse.GetNbOfNonZeros()) + " entries");
    return WorkSparseLU(in.sparse, name, b) && ok;
  }
  const OrvoMatrix& dense = in.dense[k];
  if (!Dense(settings))
    Comment(name, std::to_string(dense.GetNbOfRow()) + " x " + std::to_string(dense.GetNbOfCol()));
  OrvoSparseCompressedMatrix a;
  if (a.SetFromDense(dense) != OrvoSparseStatus_OK) {
    Comment(name, "no sparse LU: the matrix has no values");
    return ok;
  }
  return WorkSparseLU(a, name, b) && ok;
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
  if (const auto status = ReadSettings(parsed, settings)) return *status;
  Inputs in;
  if (const auto status = ReadInputs(parsed.positional[0], parsed, in)) return *status;
  if (const auto status = CompleteSettings(settings, in)) return *status;

  bool ok = true;
  if (in.hasB)
    Comment(in.bName, "right-hand side b of " + std::to_string(in.b.size()) + " entries");
  for (std::size_t k = 0; k < in.names.size(); ++k) ok = WorkOn(in, k, settings) && ok;
  Out().Flush();
  return ok ? kExitOk : kExitError;
}

}  // namespace OrvoTool
