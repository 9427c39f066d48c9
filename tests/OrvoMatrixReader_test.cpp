// OrvoMatrixReader: the matrix text form read back (writer round trip, the number forms of the
// fixed-size writer, the sparse form, empty matrices), malformed text reported with line,
// column and what was expected, and damaged text taken without crash or hang.
#include "OrvoMatrixReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoStream.h"

namespace {

namespace fs = std::filesystem;

// Every read in these tests names its source "text", and that name becomes the prefix of the error
// message, as in "text:1:3: ...".
bool Read(OrvoMatrixReader& reader, const std::string& text) {
  return reader.ReadText(text.data(), text.size(), "text");
}

// Gets the text that Write produces for m by casting the stream's GetStream() to a
// std::stringstream. A null name writes a matrix that reads back with an empty name.
std::string Written(const OrvoMatrix& m, const char* name) {
  OrvoStream stream;
  m.Write(name, &stream);
  return static_cast<std::stringstream*>(stream.GetStream())->str();
}

// A fixed-seed generator, the same on every platform.
struct SplitMix {
  std::uint64_t state;
  std::uint64_t Next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform(double lo, double hi) {
    // Shifting right by 11 keeps the top 53 bits, and scaling by 2^-53 maps them to [0, 1). For
    // example, Next() >> 11 == 2^52 gives lo + (hi - lo) / 2.
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53;
  }
  // The result lies in [0, n) by modulo, so n must be positive. Below(5) yields 0 to 4.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
};

class MatrixReaderTest : public ::testing::Test {
 protected:
  // The precision is global and the tests change it, so SetUp saves it and TearDown puts it back,
  // keeping later tests unaffected. The initial 3 is always overwritten by SetUp.
  void SetUp() override { saved_ = GetGlobalParameters().GetPrecision(); }
  void TearDown() override { GetGlobalParameters().SetPrecision(saved_); }
  int saved_ = 3;
};

// --- Reading what the library writes -----------------------------------------------------------

TEST_F(MatrixReaderTest, ReadsBackWhatWriteWrote) {
  // Property: any matrix written at precision P reads back to within half a unit of the last
  // written digit (P + 1 significant digits for the values drawn here).
  SplitMix rng{20240607};
  for (int precision : {3, 6}) {
    GetGlobalParameters().SetPrecision(precision);
    // The bound is relative to max(1, |a|). At precision 3 and a = -250, the bound is 0.6e-3 * 250
    // = 0.15, a little over half a unit of the last written digit.
    const double tolerance = 0.6 * std::pow(10.0, -precision);
    for (int trial = 0; trial < 40; ++trial) {
      // Below(5) can return 0, so matrices with no rows or no columns are part of the property.
      const int m = rng.Below(5), n = rng.Below(5);
      OrvoMatrix a(m, n, nullptr);
      for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) a(i, j) = rng.Uniform(-999.0, 999.0);
      OrvoMatrixReader reader;
      // A named and an unnamed copy are concatenated, so the reader must parse two statements back
      // to back and keep their order and names.
      const std::string text = Written(a, "A") + Written(a, nullptr);
      ASSERT_TRUE(Read(reader, text)) << reader.GetErrorMessage().str() << "\n" << text;
      ASSERT_EQ(reader.GetMatrixCount(), 2);
      EXPECT_STREQ(reader.GetName(0).str(), "A");
      EXPECT_STREQ(reader.GetName(1).str(), "");
      for (int k = 0; k < 2; ++k) {
        const OrvoMatrix& b = reader.GetMatrix(k);
        ASSERT_EQ(b.GetNbOfRow(), m);
        ASSERT_EQ(b.GetNbOfCol(), n);
        for (int i = 0; i < m; ++i)
          for (int j = 0; j < n; ++j)
            EXPECT_NEAR(b(i, j), a(i, j), tolerance * std::max(1.0, std::fabs(a(i, j)))) << text;
      }
    }
  }
}

TEST_F(MatrixReaderTest, ReadsEveryNumberFormOfTheFixedSizeWriter) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"123.46", 123.46}, {"-123.5", -123.5}, {"0.0500", 0.05},
      {"2.0000", 2.0},    {"1234.4", 1234.4}, {"12346.", 12346.0},
      {"1.23e8", 1.23e8}, {"1.5e-8", 1.5e-8}, {"1e200.", 1e200},
      {"1.e-20", 1e-20},  {"-1e200", -1e200}, {"0.0000", 0.0},
      {"1.00e10", 1e10},  {"+7", 7.0},        {"0.10000000000000001", 0.1},
      {"inf", inf},       {"-inf", -inf},
  };
  for (const auto& c : cases) {
    OrvoMatrixReader reader;
    // Each number form is wrapped in a 1 x 1 statement. EXPECT_EQ then demands the exact double
    // that the C++ literal gives, not a near one.
    const std::string text = std::string("x := matrix(1, 1, [[") + c.text + "]]);";
    ASSERT_TRUE(Read(reader, text)) << c.text << ": " << reader.GetErrorMessage().str();
    EXPECT_EQ(reader.GetMatrix(0)(0, 0), c.value) << c.text;
  }
  OrvoMatrixReader reader;
  // NaN is checked apart from the table because NaN never compares equal to itself.
  ASSERT_TRUE(Read(reader, "x := matrix(1, 1, [[nan]]);"));
  EXPECT_TRUE(std::isnan(reader.GetMatrix(0)(0, 0)));
}

TEST_F(MatrixReaderTest, ReadsTheSparseFormAndEmptyMatrices) {
  OrvoMatrixReader reader;
  const std::string text =
      "M := matrix(2, 2, [\n[ 1.0000, 2.0000],\n[ 3.0000, 4.0000] ]);\n"  // sparse layout
      " := matrix(0, 3, []);\n"                                           // no name, no rows
      "E := matrix(2, 0, [\n[],\n[]]);\n"                                 // dense: empty rows
      "F := matrix(2, 0, []);\n"                                          // sparse: no rows
      "# a comment line\n"
      "v:=matrix(1,3,[[1,2,3]]); # and one after a statement\n";
  ASSERT_TRUE(Read(reader, text)) << reader.GetErrorMessage().str();
  // Six statements hold five matrices; the comment lines add none.
  ASSERT_EQ(reader.GetMatrixCount(), 5);
  const OrvoMatrix& m = reader.GetMatrix(0);
  EXPECT_EQ(m(0, 1), 2.0);
  EXPECT_EQ(m(1, 0), 3.0);
  const struct {
    int rows, cols;
    const char* name;
  } shapes[] = {{2, 2, "M"}, {0, 3, ""}, {2, 0, "E"}, {2, 0, "F"}, {1, 3, "v"}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(reader.GetMatrix(k).GetNbOfRow(), shapes[k].rows) << k;
    EXPECT_EQ(reader.GetMatrix(k).GetNbOfCol(), shapes[k].cols) << k;
    EXPECT_STREQ(reader.GetName(k).str(), shapes[k].name) << k;
  }
  // v was written with no spaces at all; its last entry confirms that whitespace is optional
  // between tokens.
  EXPECT_EQ(reader.GetMatrix(4)(0, 2), 3.0);
  // Out of range: empty answers.
  EXPECT_EQ(reader.GetMatrix(5).GetSize(), 0);
  EXPECT_EQ(reader.GetMatrix(-1).GetSize(), 0);
  EXPECT_STREQ(reader.GetName(9).str(), "");
}

TEST_F(MatrixReaderTest, EmptyTextHasNoMatrix) {
  OrvoMatrixReader reader;
  // Both reads reuse one reader, and the counts checked below belong to the second read.
  EXPECT_TRUE(Read(reader, ""));
  EXPECT_TRUE(Read(reader, "  \n# only a comment\n"));
  EXPECT_EQ(reader.GetMatrixCount(), 0);
  EXPECT_FALSE(reader.HasError());
  EXPECT_STREQ(reader.GetErrorMessage().str(), "");
}

// --- Malformed text ----------------------------------------------------------------------------

TEST_F(MatrixReaderTest, ReportsLineColumnAndWhatWasExpected) {
  // Lines and columns are 1-based. For "A := matrix(1 1, ...", the characters "A := matrix(" fill
  // columns 1-12, the first 1 is column 13, the space 14, and the unexpected 1 is column 15. Only
  // a piece of the expectation is stored, matched with find.
  const struct {
    std::string text;
    int line, column;
    const char* expected;  // a piece of the expectation
    const char* found;
  } cases[] = {
      {"A = matrix(1, 1, [[1]]);", 1, 3, "\":=\"", "\"=\""},
      {"A := matrix[1, 1, [[1]]);", 1, 12, "\"(\"", "\"[\""},
      {"A := mat(1, 1, [[1]]);", 1, 6, "\"matrix\"", "\"mat\""},
      {"A := matrix(-1, 1, [[1]]);", 1, 13, "row count", "\"-1\""},
      {"A := matrix(1 1, [[1]]);", 1, 15, "\",\" after the row count", "\"1\""},
      {"A := matrix(1, x, [[1]]);", 1, 16, "column count", "\"x\""},
      {"A := matrix(1, 1 [[1]]);", 1, 18, "\",\" after the column count", "\"[\""},
      {"A := matrix(1, 1, 1);", 1, 19, "\"[\" opening the rows", "\"1\""},
      {"A := matrix(1, 1, [1]);", 1, 20, "\"[\" opening a row", "\"1\""},
      {"A := matrix(1, 2, [[1]]);", 1, 22, "fewer values", "\"]\""},
      {"A := matrix(1, 2, [[1, 2, 3]]);", 1, 25, "as many values", "\",\""},
      {"A := matrix(2, 1, [[1]]);", 1, 23, "fewer rows", "\"]\""},
      {"A := matrix(1, 1, [[1], [2]]);", 1, 23, "as many rows", "\",\""},
      {"A := matrix(1, 1, [[x]]);", 1, 21, "a number", "\"x\""},
      {"A := matrix(1, 1, [[1.2.3]]);", 1, 21, "a number", "\"1.2.3\""},
      {"A := matrix(1, 1, [[1e999]]);", 1, 21, "range of a double", "\"1e999\""},
      {"A := matrix(1, 1, [[1]])", 1, 25, "\";\"", "the end of the input"},
      {"A := matrix(1, 1, [[1]];", 1, 24, "\")\"", "\";\""},
      {"A := matrix(99999999999, 1, []);", 1, 13, "row count", "\"99999999999\""},
      {"A := matrix(65536, 65536, []);", 1, 20, "at most 2147483647 values", "\"65536\""},
      {"A := matrix(1, 1,\n  [[1],\n   [2]]);", 2, 7, "as many rows", "\",\""},
      {"ok := matrix(1, 1, [[1]]);\n\n  B := matrix(1, 1, [[\x01]]);", 3, 23, "a number",
       "\"\\x01\""},
      {std::string("A := matrix(1, 1, [[1\0]]);", 26), 1, 22, "closing the row", "a zero byte"},
  };
  for (const auto& c : cases) {
    OrvoMatrixReader reader;
    ASSERT_FALSE(Read(reader, c.text)) << c.text;
    EXPECT_TRUE(reader.HasError());
    EXPECT_EQ(reader.GetErrorLine(), c.line) << c.text;
    EXPECT_EQ(reader.GetErrorColumn(), c.column) << c.text;
    EXPECT_NE(std::string(reader.GetErrorExpected().str()).find(c.expected), std::string::npos)
        << c.text << " -> " << reader.GetErrorExpected().str();
    EXPECT_STREQ(reader.GetErrorFound().str(), c.found) << c.text;
    // Even the case whose first statement "ok" parsed ends with no matrices: a failed read keeps
    // none.
    EXPECT_EQ(reader.GetMatrixCount(), 0) << c.text;
  }
}

TEST_F(MatrixReaderTest, MessageNamesSourceLineAndColumn) {
  OrvoMatrixReader reader;
  const std::string text = "A := matrix(1, 1, [[1]]);\nB := matrix(1, 1, [[y]]);\n";
  ASSERT_FALSE(reader.ReadText(text.data(), text.size(), "in.txt"));
  // The message joins source, line and column with colons, then "expected ..., found ...".
  EXPECT_STREQ(reader.GetErrorMessage().str(), "in.txt:2:21: expected a number, found \"y\"");
}

TEST_F(MatrixReaderTest, AFailedReadDropsTheMatricesOfTheLastOne) {
  OrvoMatrixReader reader;
  ASSERT_TRUE(Read(reader, "A := matrix(1, 1, [[1]]);"));
  ASSERT_EQ(reader.GetMatrixCount(), 1);
  // The failure both reports an error and discards the matrix from the earlier successful read.
  // The next success clears the error.
  ASSERT_FALSE(Read(reader, "A := matrix(1, 1, [[1]]); B :="));
  EXPECT_EQ(reader.GetMatrixCount(), 0);
  ASSERT_TRUE(Read(reader, "C := matrix(1, 1, [[2]]);"));
  EXPECT_FALSE(reader.HasError());
  EXPECT_EQ(reader.GetMatrix(0)(0, 0), 2.0);
}

TEST_F(MatrixReaderTest, DamagedTextNeverCrashes) {
  // Every prefix, and random byte edits, of a valid text: each read ends with success or with
  // an error whose position lies inside the text.
  GetGlobalParameters().SetPrecision(3);
  OrvoMatrix a(3, 4, nullptr);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) a(i, j) = (i + 1) * 10.5 - j * 1e-9;
  const std::string valid = Written(a, "A") + "# note\n" + Written(a, nullptr);
  // A successful read needs no further check. A failed one must point inside the text, where the
  // column may be size + 1 for the end of input. An ASSERT here ends only this call of the lambda.
  auto check = [](const std::string& text) {
    OrvoMatrixReader reader;
    if (reader.ReadText(text.data(), text.size(), "damaged")) return;
    ASSERT_GE(reader.GetErrorLine(), 1);
    ASSERT_GE(reader.GetErrorColumn(), 1);
    ASSERT_LE(static_cast<std::size_t>(reader.GetErrorColumn()), text.size() + 1);
    ASSERT_FALSE(reader.GetErrorExpected().isEmpty());
  };
  // The prefixes run from the empty text to the whole one, cutting every token and statement at
  // each possible point.
  for (std::size_t k = 0; k <= valid.size(); ++k) check(valid.substr(0, k));
  SplitMix rng{7};
  // sizeof bytes - 1 drops the array's terminating null but keeps the embedded zero byte, so edits
  // can insert zero and 0xff bytes among the syntax characters.
  const char bytes[] = "[](),;:=# \n.e-+0123456789xmatri\0\xff";
  for (int trial = 0; trial < 3000; ++trial) {
    std::string text = valid;
    // Each trial applies 1 to 4 edits, each a replacement, an insertion or a deletion.
    for (int edit = 1 + rng.Below(4); edit > 0; --edit) {
      // at lies in [0, size), a valid position for replace, insert and erase alike.
      const std::size_t at = static_cast<std::size_t>(rng.Below(static_cast<int>(text.size())));
      const char c = bytes[rng.Below(sizeof bytes - 1)];
      switch (rng.Below(3)) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          text.erase(at, 1);
          break;
      }
    }
    check(text);
  }
}

TEST_F(MatrixReaderTest, NullDataIsAnEmptyText) {
  OrvoMatrixReader reader;
  // A null pointer with length 0 reads as an empty text and succeeds.
  EXPECT_TRUE(reader.ReadText(nullptr, 0, "null"));
  EXPECT_EQ(reader.GetMatrixCount(), 0);
}

// --- Files ---------------------------------------------------------------------------------------

TEST_F(MatrixReaderTest, ReadsFilesAndRefusesWhatIsNoFile) {
  const fs::path dir = fs::temp_directory_path() / "OrvoMatrixReader_test";
  fs::create_directories(dir);
  const fs::path file = dir / "m.txt";
  {
    std::ofstream out(file);
    // The layout puts each row on its own line.
    out << "J := matrix(2, 2, [\n[1.0000, 2.0000],\n[2.0000, 4.0000]]);\n";
  }
  OrvoMatrixReader reader;
  ASSERT_TRUE(reader.ReadFile(file.string().c_str())) << reader.GetErrorMessage().str();
  EXPECT_EQ(reader.GetMatrix(0)(1, 1), 4.0);

  // One byte over the limit (a sparse file: nothing large is written to the disk).
  const fs::path big = dir / "big.txt";
  std::ofstream(big).put('\n');
  // The file is extended to (64 << 20) + 1 = 67108865 bytes, one over the 64 MiB limit, without
  // writing its contents.
  fs::resize_file(big, (std::uintmax_t{64} << 20) + 1);

  const struct {
    fs::path path;
    const char* expected;
  } cases[] = {{dir / "missing.txt", "an existing file"},
               {dir, "a regular file"},
               {big, "at most 64 MiB of text"}};
  for (const auto& c : cases) {
    ASSERT_FALSE(reader.ReadFile(c.path.string().c_str()));
    EXPECT_EQ(reader.GetErrorLine(), 0);
    EXPECT_EQ(reader.GetErrorMessage(), (c.path.string() + ": expected " + c.expected).c_str());
  }
#ifndef _WIN32
  // A pipe without a writer is turned away at once: opening it for reading must not block.
  const fs::path pipe = dir / "pipe.txt";
  // mkfifo returns 0 on success. With no writer attached, the read must fail on the file type
  // instead of waiting for one.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_FALSE(reader.ReadFile(pipe.string().c_str()));
  EXPECT_EQ(reader.GetErrorMessage(), (pipe.string() + ": expected a regular file").c_str());
#endif
  // Removes the whole directory tree, including the large file and the pipe.
  fs::remove_all(dir);
}

}  // namespace
