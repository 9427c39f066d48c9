// libFuzzer target for the matrix text reader: any bytes must give either an error (with a
// message, and no matrix kept) or matrices of the announced shapes; what was read, written again
// with OrvoMatrix::Write, must read back to the same names and shapes and to values within the
// values the written text holds (read independently with strtod).
#include <cmath>
#include <cstdint>
#include <sstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "OrvoGlobalParameters.h"
#include "OrvoMatrix.h"
#include "OrvoMatrixReader.h"
#include "OrvoStream.h"

namespace {

// The numbers of a written statement, as strtod reads them: the counts, then the values.
std::vector<double> WrittenNumbers(const std::string& statement) {
  std::vector<double> numbers;
  std::size_t i = statement.find("matrix(");
  if (i == std::string::npos) return numbers;
  i += 7;
  while (i < statement.size()) {
    const char c = statement[i];
    if (c == ' ' || c == ',' || c == '[' || c == ']' || c == '\n' || c == '(' || c == ')' ||
        c == ';') {
      ++i;
      continue;
    }
    char* end = nullptr;
    numbers.push_back(std::strtod(statement.c_str() + i, &end));
    ORVO_FUZZ_CHECK(end > statement.c_str() + i);
    i = static_cast<std::size_t>(end - statement.c_str());
    while (i < statement.size() && statement[i] == '.') ++i;  // "1e200." and the like
  }
  return numbers;
}

bool SameValue(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OrvoMatrixReader reader;
  const bool ok = reader.ReadText(reinterpret_cast<const char*>(data), size, "fuzz") != 0;
  ORVO_FUZZ_CHECK(ok == !reader.HasError());
  if (!ok) {
    ORVO_FUZZ_CHECK(reader.GetMatrixCount() == 0);
    ORVO_FUZZ_CHECK(!reader.GetErrorMessage().isEmpty());
    ORVO_FUZZ_CHECK(reader.GetErrorLine() >= 0 && reader.GetErrorColumn() >= 0);
    return 0;
  }
  ORVO_FUZZ_CHECK(reader.GetErrorMessage().isEmpty());
  const int count = reader.GetMatrixCount();
  ORVO_FUZZ_CHECK(reader.GetMatrix(count).GetSize() == 0 && reader.GetName(-1).isEmpty());

  // Write what was read, then read that back. Large matrices are left out to keep runs quick.
  long long values = 0;
  for (int i = 0; i < count; ++i) {
    const OrvoMatrix& m = reader.GetMatrix(i);
    ORVO_FUZZ_CHECK(m.GetNbOfRow() >= 0 && m.GetNbOfCol() >= 0);
    // The text form writes a line per row even when rows hold no value.
    values += static_cast<long long>(m.GetNbOfRow()) * m.GetNbOfCol() + m.GetNbOfRow();
  }
  if (values > 100000) return 0;
  std::string text;
  std::vector<std::vector<double>> numbers;
  for (int i = 0; i < count; ++i) {
    OrvoStream stream;
    reader.GetMatrix(i).Write(reader.GetName(i).str(), &stream);
    const std::string statement = static_cast<std::stringstream*>(stream.GetStream())->str();
    numbers.push_back(WrittenNumbers(statement));
    text += statement;
  }

  OrvoMatrixReader again;
  if (!again.ReadText(text.data(), text.size(), "written")) {
    std::fprintf(stderr, "%s\n%s\n", again.GetErrorMessage().str(), text.c_str());
    OrvoFuzz::Fail("written matrices did not read back");
  }
  ORVO_FUZZ_CHECK(again.GetMatrixCount() == count);
  for (int i = 0; i < count; ++i) {
    const OrvoMatrix& a = reader.GetMatrix(i);
    const OrvoMatrix& b = again.GetMatrix(i);
    const std::vector<double>& written = numbers[static_cast<std::size_t>(i)];
    ORVO_FUZZ_CHECK(again.GetName(i) == reader.GetName(i));
    ORVO_FUZZ_CHECK(a.GetNbOfRow() == b.GetNbOfRow() && a.GetNbOfCol() == b.GetNbOfCol());
    ORVO_FUZZ_CHECK(written.size() == 2 + static_cast<std::size_t>(b.GetSize()));
    ORVO_FUZZ_CHECK(written[0] == b.GetNbOfRow() && written[1] == b.GetNbOfCol());
    for (int k = 0; k < b.GetSize(); ++k)
      if (!SameValue(b.GetBuffer()[k], written[2 + static_cast<std::size_t>(k)])) {
        std::fprintf(stderr, "%.17g read back as %.17g\n%s\n",
                     written[2 + static_cast<std::size_t>(k)], b.GetBuffer()[k], text.c_str());
        OrvoFuzz::Fail("a written value did not read back");
      }
  }
  return 0;
}
