#include "OrvoStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <vector>

#include "OrvoAssert.h"
#include "OrvoAssertSites.h"
#include "OrvoConfigurationInternal.h"
#include "OrvoGlobalParameters.h"
#include "OrvoStreamInternal.h"
#include "OrvoStringInternal.h"
#include "Platform/OrvoPlatform.h"

namespace {

bool gHasTestPrecision = false;
int gTestPrecision = 0;

constexpr char kDelimiter[] = ";\n";

// Room for any "%.17g" text of a double (at least the string formatter's buffer size).
constexpr std::size_t kDoubleTextSize = 112;
static_assert(kDoubleTextSize >= OrvoInternal::kStringDoubleTextSize);
// Significant digits of WriteDouble: enough for any double to read back unchanged.
constexpr std::size_t kRoundTripDigits = 17;
// 10^308 is the largest finite power of ten: below 1e-308 the scaling factor of a very small
// value would overflow, so such values are first brought up by kSubnormalScale.
constexpr int kLargestFinitePowerOfTen = 308;
constexpr int kSubnormalScaleExponent = 16;
constexpr double kSubnormalScale = 1e16;
// The fixed text of the largest double (309 digits) and its terminator.
constexpr std::size_t kIntegerTextSize = 320;
// 2^63: the rounded integers of the fixed-size format below it fit a 64-bit integer.
constexpr double kInt64Bound = 9223372036854775808.0;

// factor^n by square-and-multiply, n >= 0; the same products as the record-file writer has
// always used, so the mantissa digits stay identical.
double PowerBySquaring(double factor, int n) {
  double product = 1.0;
  while (n != 0) {
    if ((n & 1) != 0) product *= factor;
    factor *= factor;
    n >>= 1;
  }
  return product;
}

// Writes floor(x + 0.5) with the integer inserter; values too large for 64 bits (global
// precisions of 18 and more) are written with the same digits from the double itself.
void WriteRoundedInteger(std::ostream& os, double x) {
  const double rounded = std::floor(x + 0.5);
  if (rounded < kInt64Bound) {
    os << static_cast<long long>(rounded);
    return;
  }
  char buffer[kIntegerTextSize];
  const std::to_chars_result r =
      std::to_chars(buffer, buffer + sizeof buffer - 1, rounded, std::chars_format::fixed, 0);
  *r.ptr = '\0';
  os << buffer;
}

// Bytes gathered before a file stream on a created file writes them out.
constexpr std::size_t kFileBufferBytes = 16 * 1024;

// The output buffer of a file made by CreateNewFile, written through its platform handle. A
// failed write puts the stream in error, as a file stream's would, and drops the rest.
class HandleBuffer final : public std::streambuf {
 public:
  explicit HandleBuffer(OrvoInternal::PlatformFileHandle handle)
      : m_handle(handle), m_buffer(kFileBufferBytes) {
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
  }
  ~HandleBuffer() override {
    WriteOut();
    OrvoInternal::PlatformCloseFile(m_handle);
  }

 protected:
  int_type overflow(int_type c) override {
    if (!WriteOut()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  int sync() override { return WriteOut() ? 0 : -1; }

 private:
  bool WriteOut() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
    if (m_failed) return false;
    if (n && !OrvoInternal::PlatformWriteFile(m_handle, m_buffer.data(), n)) m_failed = true;
    return !m_failed;
  }

  OrvoInternal::PlatformFileHandle m_handle;
  std::vector<char> m_buffer;
  bool m_failed = false;
};

// Constructed before the OrvoStream base that points at its stream, destroyed after it.
struct HandleStreamParts {
  explicit HandleStreamParts(OrvoInternal::PlatformFileHandle handle)
      : buffer(handle), stream(&buffer) {}
  HandleBuffer buffer;
  std::iostream stream;
};

class CreatedFileStream final : private HandleStreamParts, public OrvoStream {
 public:
  explicit CreatedFileStream(OrvoInternal::PlatformFileHandle handle)
      : HandleStreamParts(handle), OrvoStream(&stream) {}
  ~CreatedFileStream() override { stream.flush(); }
};

}  // namespace

namespace OrvoInternal {

OrvoStream* NewCreatedFileStream(const CandidateNames& candidates, std::string* taken) {
  CreatedFile file;
  const bool made = CreateNewFile(candidates, file);
  if (taken) *taken = made ? file.path : std::string();
  if (!made) return new OrvoStream(static_cast<std::ostream*>(nullptr));
  return new CreatedFileStream(file.handle);
}

int FixedDoublePrecision() {
  // A setter may have stored any number: past the bound it is taken as the bound, as when the
  // environment gives it.
  const int precision = gHasTestPrecision ? gTestPrecision : GetGlobalParameters().GetPrecision();
  return std::min(precision, kMaxPrecision);
}

void SetFixedDoublePrecisionForTesting(int precision) {
  gHasTestPrecision = true;
  gTestPrecision = precision;
}

void ResetFixedDoublePrecisionForTesting() {
  gHasTestPrecision = false;
}

void SetStreamPrecision(std::ostream& os, std::streamsize precision) {
  os.precision(precision);
  os << "";
}

}  // namespace OrvoInternal

// --- Construction ---------------------------------------------------------------------------

OrvoStream::OrvoStream(const OrvoString& name, OrvoStreamType type, bool append)
    : m_stream(nullptr), m_type(type) {
  switch (type) {
    case OrvoFileStream:
      // Files are opened shared: other processes may open them at the same time.
      m_stream =
          new std::fstream(name.str(), std::ios::out | (append ? std::ios::app : std::ios::trunc));
      break;
    case OrvoMemoryStream:
      // A memory stream is made by the default constructor only.
      OrvoInternal::ReportContractSite(OrvoInternal::ContractSite::StreamMemoryKind);
      break;
    default:
      break;
  }
}

OrvoStream::OrvoStream(std::ostream* os) : m_stream(os), m_type(OrvoExternalStream) {}

OrvoStream::OrvoStream()
    : m_stream(new std::stringstream(std::ios::out)), m_type(OrvoMemoryStream) {}

OrvoStream::~OrvoStream() {
  if (m_type != OrvoExternalStream) delete m_stream;
}

// --- Access ---------------------------------------------------------------------------------

std::basic_iostream<char>* OrvoStream::GetStream() const {
  return dynamic_cast<std::basic_iostream<char>*>(m_stream);
}

OrvoString OrvoStream::GetText() const {
  const auto* text = dynamic_cast<const std::stringstream*>(m_stream);
  if (!text) return OrvoString();
  const std::string contents = text->str();
  return OrvoString(contents.data(), contents.size());
}

bool OrvoStream::good() const {
  return m_stream != nullptr && m_stream->good();
}

void OrvoStream::clear() {
  if (m_stream) m_stream->clear();
}

void OrvoStream::Flush() {
  if (m_stream) m_stream->flush();
}

// --- Writing --------------------------------------------------------------------------------

OrvoStream& OrvoStream::operator<<(const OrvoString& s) {
  if (m_stream) *m_stream << s.str();
  return *this;
}

OrvoStream& OrvoStream::operator<<(const char* s) {
  if (m_stream && s) *m_stream << s;
  return *this;
}

OrvoStream& OrvoStream::operator<<(char c) {
  if (m_stream) *m_stream << c;
  return *this;
}

OrvoStream& OrvoStream::operator<<(int value) {
  if (m_stream) *m_stream << value;
  return *this;
}

OrvoStream& OrvoStream::operator<<(unsigned int value) {
  if (m_stream) *m_stream << value;
  return *this;
}

OrvoStream& OrvoStream::operator<<(long value) {
  if (m_stream) *m_stream << value;
  return *this;
}

OrvoStream& OrvoStream::operator<<(unsigned long value) {
  if (m_stream) *m_stream << value;
  return *this;
}

OrvoStream& OrvoStream::operator<<(long long value) {
  if (m_stream) *m_stream << value;
  return *this;
}

OrvoStream& OrvoStream::operator<<(unsigned long long value) {
  if (m_stream) *m_stream << value;
  return *this;
}

OrvoStream& OrvoStream::operator<<(double value) {
  if (m_stream) *m_stream << value;
  return *this;
}

OrvoStream& OrvoStream::operator<<(const void* p) {
  if (m_stream) *m_stream << p;
  return *this;
}

OrvoStream& OrvoStream::operator<<(OrvoStream& (*function)(OrvoStream&)) {
  return function(*this);
}

void OrvoStream::WriteString(const OrvoString& s) {
  *this << s;
}

void OrvoStream::WriteInt(int value) {
  *this << value;
}

void OrvoStream::WriteLong(std::int32_t value) {
  *this << value;
}

void OrvoStream::WriteShort(short value) {
  if (m_stream) *m_stream << value;
}

void OrvoStream::WriteLine(const OrvoString& s) {
  if (m_stream) *m_stream << s.str() << std::endl;
}

void OrvoStream::WriteDelimiter() {
  if (m_stream) *m_stream << kDelimiter;
}

void OrvoStream::WriteDouble(double x) {
  if (!m_stream) return;
  // The same text as "%.17g" in the "C" locale, without the locale switch and printf's
  // general machinery (the string's number formatter never consults a locale).
  char buffer[kDoubleTextSize];
  OrvoInternal::StringFormatDouble(buffer, x, kRoundTripDigits);
  *m_stream << buffer;
}

// Writes x in P + 3 characters. w is the number of digits after the leading one that fit;
// the exponent e of x picks the form: mantissa-and-exponent when e is out of range, else
// plain fixed notation with as many decimals as fit.
void OrvoStream::WriteFixedSizeDouble(double x) {
  if (!m_stream) return;
  std::ostream& os = *m_stream;
  // A negative precision has no width to fill; 64-bit arithmetic keeps any P from overflowing.
  const long long p = std::max(OrvoInternal::FixedDoublePrecision(), 0);
  long long w = p + 1;
  os.setf(std::ios::fixed);

  if (!std::isfinite(x)) {
    os << x;
    return;
  }
  if (x == 0.0) {
    OrvoInternal::SetStreamPrecision(os, w);
    os << 0.0;
    return;
  }
  if (x < 0.0) {
    os << "-";
    w = p;
    x = -x;
  }

  const int e = static_cast<int>(std::floor(std::log10(x)));
  if (e > w) {
    // Too many integer digits: mantissa in [1, 10), then the exponent.
    const long long d = static_cast<long long>(std::ceil(std::log10(static_cast<double>(e))));
    const long long q = w - 1 - d;
    OrvoInternal::SetStreamPrecision(os, std::max(q, 0LL));
    os << x * PowerBySquaring(0.1, e);
    os << "e" << e;
    if (q == 0) os << ".";
  } else if (e == w) {
    WriteRoundedInteger(os, x);
    os << ".";
  } else if (e >= 1) {
    OrvoInternal::SetStreamPrecision(os, w - e);
    os << x;
  } else if (e >= -w) {
    OrvoInternal::SetStreamPrecision(os, w);
    os << x;
  } else {
    // Very small values: mantissa in [1, 10), then the negative exponent.
    const long long d = static_cast<long long>(std::ceil(std::log10(static_cast<double>(-e))));
    const long long q = w - 2 - d;
    OrvoInternal::SetStreamPrecision(os, std::max(q, 0LL));
    double scaled = x;
    int n = -e;
    if (n > kLargestFinitePowerOfTen) {
      scaled *= kSubnormalScale;
      n -= kSubnormalScaleExponent;
    }
    os << scaled * PowerBySquaring(10.0, n);
    if (q == 0) os << ".";
    os << "e" << e;
  }
}
