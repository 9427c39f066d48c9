// OrvoStream: the library's text output channel, and OrvoManip, its manipulators.
//
// An OrvoStream wraps one standard output stream of one of three kinds: a file it opens and
// owns, an in-memory string stream it owns, or a std::ostream the caller owns and keeps alive.
// Unlike a std::ostream it may have no underlying stream at all; every write is then a no-op,
// so optional channels (check, status, dump files) are written to without tests. Numbers and
// texts go through the standard inserters, so width, fill, precision and notation of the
// underlying stream apply; two formats of its own serve record files: WriteDouble (exact,
// locale-independent round-trip text) and WriteFixedSizeDouble (fixed-width columns).
// Manipulators leave their settings on the underlying stream for the writes that follow.
// Not copyable (it may own its stream); no locking: one thread writes to a stream at a time.
//
// Example:
//
//   std::ostringstream text;
//   OrvoStream out(&text);                     // writes into text, which stays the caller's
//   out << "x = " << 0.1 << orvendl;           // "x = 0.1": the standard inserter's precision
//   out.WriteDouble(0.1);                      // "0.10000000000000001": reads back exactly
//   out << orvendl << orvsetw(4) << "indented by four" << orvendl;
//
//   OrvoStream none(nullptr);                  // no stream: every write is dropped, so an
//   none << "not written" << orvendl;          // optional channel needs no test
//   // OrvoStream log("run.log", OrvoStream::OrvoFileStream, false) opens and owns a file.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "OrvoExport.h"
#include "OrvoStorage.h"
#include "OrvoString.h"

class ORVO_EXPORT OrvoStream {
 public:
  enum OrvoStreamType : std::int32_t {
    OrvoFileStream = 0,      // a file opened by the stream; owned
    OrvoMemoryStream = 1,    // an in-memory string stream; owned
    OrvoExternalStream = 2,  // a std::ostream owned by the caller
  };

  // --- Construction ---------------------------------------------------------------------
  // File kind: opens name for writing, appending when append is true, else emptying it.
  // The memory kind cannot be made this way (it leaves the object without a stream), and the
  // external kind made this way has no stream and drops everything.
  OrvoStream(const OrvoString& name, OrvoStreamType type, bool append);
  // External kind over os, which the caller keeps owning; null gives a stream that drops all.
  explicit OrvoStream(std::ostream* os);
  // Memory kind: an owned, empty string stream opened for output.
  OrvoStream();
  virtual ~OrvoStream();

  OrvoStream(const OrvoStream&) = delete;
  OrvoStream& operator=(const OrvoStream&) = delete;

  // --- Access -----------------------------------------------------------------------------
  std::ostream* GetOutputStream() const { return m_stream; }
  // The stream as a read-and-write stream: the file or string stream of the owned kinds (the
  // text of a memory stream is reached through it); for the external kind, the caller's
  // stream when it is a std::iostream. Null when there is none.
  std::basic_iostream<char>* GetStream() const;
  // The text written so far to a memory stream (or to an external std::stringstream); empty
  // for the other kinds. A copy: later writes do not change it.
  OrvoString GetText() const;
  OrvoStorage& GetStorage() { return m_storage; }
  const OrvoStorage& GetStorage() const { return m_storage; }

  // False without a stream; else true exactly when the stream's error state is clear.
  bool good() const;
  void clear();
  void Flush();

  // --- Writing (all no-ops without a stream) ---------------------------------------------
  OrvoStream& operator<<(const OrvoString& s);
  OrvoStream& operator<<(const char* s);  // a null text writes nothing
  OrvoStream& operator<<(char c);
  OrvoStream& operator<<(int value);
  OrvoStream& operator<<(unsigned int value);
  OrvoStream& operator<<(long value);
  OrvoStream& operator<<(unsigned long value);
  OrvoStream& operator<<(long long value);
  OrvoStream& operator<<(unsigned long long value);
  OrvoStream& operator<<(double value);  // current notation and precision of the stream
  OrvoStream& operator<<(const void* p);
  OrvoStream& operator<<(OrvoStream& (*function)(OrvoStream&));

  void WriteString(const OrvoString& s);
  void WriteInt(int value);
  void WriteLong(std::int32_t value);
  void WriteShort(short value);
  void WriteLine(const OrvoString& s);  // the text, a line end and a flush
  void WriteDelimiter();                // ";\n", no flush
  // "%.17g" with '.' as decimal separator whatever the locale: reads back to the same double.
  void WriteDouble(double x);
  // A text of P + 3 characters, P being the global precision; leaves the stream in fixed
  // notation with the last precision it set. Infinities and NaN are written as operator<<
  // writes them.
  void WriteFixedSizeDouble(double x);

  // --- Record files (the writes are no-ops without a stream) ------------------------------
  // The storage's ChooseReplayPart; the first form keeps the current index.
  void ChooseReplayPart(OrvoStorage::ReplayPart part);
  void ChooseReplayPart(OrvoStorage::ReplayPart part, int index);
  // "#name", "#version", the version line (only when the global parameters print the version
  // and no run is nested; the first form writes no level), an empty line, then the custom
  // environment section. Plain "\n" line ends, no flush.
  void WriteHeader(const OrvoString& name, int version);
  void WriteHeader(const OrvoString& name, int version, unsigned int level);
  // The stored sections of part with index 0; ReplayAll writes script and input, the output,
  // then each numbered input run with its output, separator lines between the groups.
  void WriteSections(OrvoStorage::ReplayPart part);
  // The same for one run index (ReplayAll: that run's input and output).
  void WriteSections(OrvoStorage::ReplayPart part, int index);

 private:
  // "#!!======= Part [index ]=======" and a flushed line end.
  void DoWritePartSeparator(OrvoStorage::ReplayPart part, int index);
  // Every section with exactly that part and index that has options or a body.
  void DoWriteSections(OrvoStorage::ReplayPart part, int index);

  std::ostream* m_stream;
  OrvoStreamType m_type;
  OrvoStorage m_storage;
};

class OrvoManip;
ORVO_EXPORT OrvoStream& operator<<(OrvoStream& s, const OrvoManip& m);
namespace OrvoInternal {
// What the inserter above reads of a manipulator. A class, not the function, is the friend: a
// friend declaration of a DLL-imported function would redeclare it without its import.
struct ManipAccess;
}  // namespace OrvoInternal

// A manipulator: a function applied to the stream with one int argument.
class ORVO_EXPORT OrvoManip {
 public:
  using Function = OrvoStream& (*)(OrvoStream&, int);

  OrvoManip(Function function, int argument) : m_function(function), m_argument(argument) {}
  OrvoManip(const OrvoManip&) = default;
  OrvoManip& operator=(const OrvoManip&) = default;

  friend struct OrvoInternal::ManipAccess;

 private:
  Function m_function;
  int m_argument;
};

// A line end and a flush.
ORVO_EXPORT OrvoStream& orvendl(OrvoStream& s);
// Writes n fill characters at once: it indents, it does not align the next item.
ORVO_EXPORT OrvoManip orvsetw(int n);
// Sets the fill character (written at once only if a width is pending).
ORVO_EXPORT OrvoManip orvsetfill(char c);
ORVO_EXPORT OrvoManip orvsetprecision(int n);
// Adds the fixed flag; other floating-point flags stay as they are.
ORVO_EXPORT OrvoManip orvsetfixedfloatfield();
