// OrvoMatrixReader: reads matrices back from the text form that OrvoMatrix::Write writes.
//
// Extension: the reader is an addition to the classic interface of this library.
//
// Accepted text: any number of statements
//     [name] := matrix(m, n, [[v, v, ...], [v, v, ...], ...]);
// with blanks and line ends anywhere between the pieces and "#" comments up to the line end.
// This covers the dense form of OrvoMatrix::Write (one row per line, fixed-size doubles such as
// 123.46, 1.23e8, 12346. or 1e200.) and the sparse matrix's form ("[ v, v] ]);"). A name is a
// run of characters other than blanks and ":;#,()[]="; it may be absent, as in the writer's
// output for a null name. Counts are decimal, rows first; exactly m rows of n values each must
// follow, except that a matrix without values may give no row at all ("[]"). Values are
// decimal numbers (sign, digits, point, exponent, a point after the exponent), inf or nan.
//
// The text is outside data: a malformed statement stops the read with an error that names the
// source, the line and column (1-based, bytes) and what was expected there; the matrices of an
// earlier successful read are then gone. Any input is taken without crash or hang; memory grows
// with the values actually present, never with the counts announced, and files above 64 MiB
// are refused.
//
// Unlike a general parser it keeps nothing but names and values: row and column names of
// OrvoMatrix are not part of the text form. One reader reads one text at a time; no locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvoExport.h"
#include "OrvoMatrix.h"
#include "OrvoString.h"

class ORVO_EXPORT OrvoMatrixReader {
 public:
  OrvoMatrixReader();
  ~OrvoMatrixReader();
  OrvoMatrixReader(const OrvoMatrixReader&) = delete;
  OrvoMatrixReader& operator=(const OrvoMatrixReader&) = delete;

  // --- Reading ------------------------------------------------------------------------------
  // Reads every statement of the file. False on any error (see GetErrorMessage); no matrix is
  // kept then.
  unsigned char ReadFile(const OrvoString& fileName);
  // The same for size bytes at data; sourceName names the text in errors.
  unsigned char ReadText(const char* data, std::size_t size, const OrvoString& sourceName);

  // --- The matrices of the last read, in text order ------------------------------------------
  int GetMatrixCount() const { return static_cast<int>(m_matrices.size()); }
  // The name before ":=" (may be empty); an empty name for an index out of range.
  const OrvoString& GetName(int i) const;
  // An empty matrix for an index out of range.
  const OrvoMatrix& GetMatrix(int i) const;

  // --- Errors of the last read --------------------------------------------------------------
  unsigned char HasError() const { return m_hasError; }
  const OrvoString& GetErrorSource() const { return m_errorSource; }
  int GetErrorLine() const { return m_errorLine; }      // 0 when the whole file is concerned
  int GetErrorColumn() const { return m_errorColumn; }  // 0 when the whole file is concerned
  const OrvoString& GetErrorExpected() const { return m_errorExpected; }
  // What stood there: a quoted excerpt or "the end of the input"; may be empty.
  const OrvoString& GetErrorFound() const { return m_errorFound; }
  // "source:line:column: expected ..., found ..." (no position for line 0, no found part when
  // it is empty); empty without an error.
  OrvoString GetErrorMessage() const;

 private:
  void Reset();

  std::vector<OrvoString> m_names;
  std::vector<std::unique_ptr<OrvoMatrix>> m_matrices;

  unsigned char m_hasError;
  OrvoString m_errorSource;
  std::int32_t m_errorLine;
  std::int32_t m_errorColumn;
  OrvoString m_errorExpected;
  OrvoString m_errorFound;
};
