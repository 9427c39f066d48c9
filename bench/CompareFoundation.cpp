// Foundation pairs: OrvoString, OrvoStream, OrvoArray and OrvoHashTable against what a user would
// otherwise take (std::string, snprintf, std::vector, std::unordered_set).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchAllocations.h"
#include "Compare.h"
#include "OrvoArray.h"
#include "OrvoHashTable.h"
#include "OrvoStream.h"
#include "OrvoString.h"

namespace {

using benchmark::State;
using OrvoBench::AllocationCounter;

// Sizes shared by the fixed-name cases registered below: 1000 characters is the "1k" in
// string_copy_1k, and kDoubleDigits of 17 is the precision passed both to OrvoString's double
// constructor and to snprintf's "%.*g".
constexpr int kCopyLength = 1000;
constexpr int kAppendedChars = 10000;
constexpr int kSmallAppends = 32;
constexpr int kLargeAppends = 1000000;
// Size of the static object pools whose addresses feed every hash case; HashObjects(n) takes the
// first n entries of its pool, so no sized hash case may use an n above this.
constexpr int kHashObjects = 100000;
// Number texts cycle through this many random doubles; a stream is emptied after as many writes.
constexpr std::size_t kDoubleCount = 4096;
constexpr int kDoubleDigits = 17;

// Random finite doubles over a wide range of magnitudes, both signs.
const std::vector<double>& RandomDoubles() {
  // Built once on first call and shared by every double case, so the "ours" and reference sides
  // format exactly the same numbers; the fixed seed makes the sequence repeat from run to run.
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(11u);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    // Each value is a mantissa in [-1, 1) times a power of ten from 1e-40 to 1e40, e.g. 0.5 with
    // exponent -3 gives 0.0005, so magnitudes reach at most 1e40 and stay finite.
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::vector<double> v(kDoubleCount);
    for (double& d : v) d = mantissa(rng) * std::pow(10.0, exponent(rng));
    return v;
  }();
  return values;
}

// --- Strings --------------------------------------------------------------------------------

void StringCopyOurs(State& state) {
  const OrvoString source(std::string(kCopyLength, 'x').c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString copy(source);
    // DoNotOptimize on the buffer and ClobberMemory keep the compiler from treating the copy as
    // dead and removing it.
    benchmark::DoNotOptimize(copy.str());
    benchmark::ClobberMemory();
  }
}

void StringCopyStd(State& state) {
  const std::string source(kCopyLength, 'x');
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::string copy(source);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

void StringAppendOurs(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString s;
    // Each iteration starts from an empty string and grows it one character at a time, cycling 'a'
    // to 'z': i = 27 appends 'b'.
    for (int i = 0; i < kAppendedChars; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s.str());
    benchmark::ClobberMemory();
  }
}

void StringAppendStd(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < kAppendedChars; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
}

void StringFromDoubleOurs(State& state) {
  const std::vector<double>& values = RandomDoubles();
  // i keeps counting across iterations and is taken modulo kDoubleCount, so consecutive iterations
  // format different values and iteration 4096 returns to values[0].
  std::size_t i = 0;
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString s(values[i++ % kDoubleCount], kDoubleDigits);
    benchmark::DoNotOptimize(s.str());
    benchmark::ClobberMemory();
  }
}

void StringFromDoubleSnprintf(State& state) {
  const std::vector<double>& values = RandomDoubles();
  std::size_t i = 0;
  // 64 bytes holds the longest %.17g text these values produce: a sign, 17 digits, a point and an
  // exponent such as "e-40" make 23 characters plus the terminator.
  char buffer[64];
  AllocationCounter allocs(state);
  for (auto _ : state) {
    // Formats into the stack buffer and builds no string object.
    std::snprintf(buffer, sizeof buffer, "%.*g", kDoubleDigits, values[i++ % kDoubleCount]);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
}

// --- Streams --------------------------------------------------------------------------------

void StreamWriteDoubleOurs(State& state) {
  const std::vector<double>& values = RandomDoubles();
  OrvoStream stream;  // memory kind
  // The cast reaches the std::stringstream's str(), which the loop needs in order to empty the
  // text; if the stream is of any other type, the case reports an error and measures nothing.
  auto* text = dynamic_cast<std::stringstream*>(stream.GetStream());
  if (!text) {
    state.SkipWithError("the memory stream is not a std::stringstream");
    return;
  }
  std::size_t i = 0;
  AllocationCounter allocs(state);
  for (auto _ : state) {
    stream.WriteDouble(values[i % kDoubleCount]);
    // The pre-increment resets the text right after values[4095] is written, and again every 4096
    // writes, so memory stays bounded however many iterations run; the reset's cost is timed about
    // once per 4096 writes.
    if (++i % kDoubleCount == 0) text->str(std::string());
  }
}

void StreamWriteDoubleSnprintf(State& state) {
  const std::vector<double>& values = RandomDoubles();
  std::stringstream text;
  char buffer[112];
  std::size_t i = 0;
  AllocationCounter allocs(state);
  for (auto _ : state) {
    // The process runs in the "C" locale, so plain snprintf writes a decimal point.
    std::snprintf(buffer, sizeof buffer, "%.17g", values[i % kDoubleCount]);
    text << buffer;
    // Same reset rhythm as the "ours" side, so both streams hold texts of equal length.
    if (++i % kDoubleCount == 0) text.str(std::string());
  }
}

// --- Arrays ---------------------------------------------------------------------------------

void ArraySmallOurs(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoArray<int> a;
    // A fresh array per iteration, so the time covers growth from empty through 32 elements.
    for (int i = 0; i < kSmallAppends; ++i) a.Append(i);
    benchmark::DoNotOptimize(a.GetBuffer());
    benchmark::ClobberMemory();
  }
}

void ArraySmallStd(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < kSmallAppends; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
}

void ArrayLargeOurs(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoArray<int> a;
    // One million appends per iteration; the array is rebuilt from empty each time, so growth from
    // the first element is timed along with the appends.
    for (int i = 0; i < kLargeAppends; ++i) a.Append(i);
    benchmark::DoNotOptimize(a.GetBuffer());
    benchmark::ClobberMemory();
  }
}

void ArrayLargeStd(State& state) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < kLargeAppends; ++i) v.push_back(i);
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
}

// --- Hash set -------------------------------------------------------------------------------

// Addresses of the objects of one array, as the solver's objects would arrive: insertion, lookup
// and removal each walk them in a different shuffled order.
struct HashOrders {
  // Each vector is a permutation of the same addresses, so each address is inserted, located and
  // removed exactly once.
  std::vector<void*> insert, locate, remove;
};

const HashOrders& Orders() {
  static const HashOrders orders = [] {
    // Static so the addresses stored in the orders remain valid after the lambda returns; a local
    // vector would leave them dangling.
    static std::vector<double> objects(kHashObjects);
    HashOrders o;
    for (double& d : objects) o.insert.push_back(&d);
    // One engine drives all three shuffles in sequence, so locate and remove get orders that
    // differ from insert and from each other, yet are the same on every run.
    std::mt19937 rng(3u);
    std::shuffle(o.insert.begin(), o.insert.end(), rng);
    o.locate = o.insert;
    std::shuffle(o.locate.begin(), o.locate.end(), rng);
    o.remove = o.insert;
    std::shuffle(o.remove.begin(), o.remove.end(), rng);
    return o;
  }();
  return orders;
}

void HashMixedOurs(State& state) {
  const HashOrders& o = Orders();
  AllocationCounter allocs(state);
  for (auto _ : state) {
    // Built anew per iteration: 100000 inserts, 100000 lookups that all find their address, then
    // 100000 removals that leave the table empty.
    OrvoHashTable table;
    for (void* p : o.insert) benchmark::DoNotOptimize(table.Insert(p));
    for (void* p : o.locate) benchmark::DoNotOptimize(table.Locate(p));
    for (void* p : o.remove) benchmark::DoNotOptimize(table.Remove(p));
  }
}

void HashMixedStd(State& state) {
  const HashOrders& o = Orders();
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::unordered_set<void*> set;
    // The standard side repeats the same three passes in the same orders.
    for (void* p : o.insert) benchmark::DoNotOptimize(set.insert(p));
    for (void* p : o.locate) benchmark::DoNotOptimize(set.find(p));
    for (void* p : o.remove) benchmark::DoNotOptimize(set.erase(p));
  }
}

// --- Without targets: listed in the summary ----------------------------------------------------

constexpr const char* kPiece = "section-name ";

// These two overloads let the templates below take a C string from either string type.
const char* Text(const OrvoString& s) {
  return s.str();
}
const char* Text(const std::string& s) {
  return s.c_str();
}

template <class S>
void AppendChars(State& state, int n) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    // S needs a default constructor and += with a char; unlike the fixed cases above, these loops
    // call no ClobberMemory.
    S s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    benchmark::DoNotOptimize(Text(s));
  }
}

void AppendPiecesOurs(State& state, int n) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString s;
    // Each piece is 13 characters, so with n = 1000 the string ends at 13000 characters.
    for (int i = 0; i < n; ++i) s << kPiece;
    benchmark::DoNotOptimize(s.str());
  }
}

void AppendPiecesStd(State& state, int n) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kPiece;
    benchmark::DoNotOptimize(s.c_str());
  }
}

template <class S>
void CopyString(State& state, int n) {
  // Both types are built from the same const char*; the temporary std::string lives to the end of
  // the full expression, so the pointer stays valid while the source is constructed.
  const S source(std::string(n, 'x').c_str());
  AllocationCounter allocs(state);
  for (auto _ : state) {
    S copy(source);
    benchmark::DoNotOptimize(Text(copy));
  }
}

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Splitting a text at a two-character separator: the time per line must not grow with the text.
void GetLinesOurs(State& state, int n) {
  const OrvoString text(NumberedLines(n).c_str());
  const OrvoString separator("\r\n");
  for (auto _ : state) {
    // Declared inside the loop, so each iteration starts a new token and the split runs until
    // getLine returns false.
    OrvoString::token t;
    while (text.getLine(t, separator)) benchmark::DoNotOptimize(t.getToken().str());
  }
}

void GetLinesStd(State& state, int n) {
  const std::string text = NumberedLines(n);
  for (auto _ : state) {
    std::string line;
    for (std::size_t p = 0, at; p < text.size(); p = at + 2) {
      at = text.find("\r\n", p);
      if (at == std::string::npos) at = text.size();
      line.assign(text, p, at - p);
      benchmark::DoNotOptimize(line.c_str());
    }
  }
}

void IntegerTextOurs(State& state) {
  // v grows by 7919 before each use, so every iteration formats a new value: the first is
  // -123448870, and the 15590th step crosses zero to 421.
  long long v = -123456789;
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoString s(v += 7919);
    benchmark::DoNotOptimize(s.str());
  }
}

void IntegerTextSnprintf(State& state) {
  long long v = -123456789;
  // 48 bytes covers any long long; the longest, "-9223372036854775808", is 20 characters.
  char buffer[48];
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::snprintf(buffer, sizeof buffer, "%lld", v += 7919);
    // Copied into a std::string so this side also ends with a string object, as the OrvoString
    // side does.
    std::string s(buffer);
    benchmark::DoNotOptimize(s.c_str());
  }
}

// Element by element, inside the in-object storage (16) and well beyond it.
template <class T>
void AppendArrayOurs(State& state, int n) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoArray<T> a;
    // Called with double and unsigned char; for unsigned char the cast wraps past 255, so i = 300
    // stores 44.
    for (int i = 0; i < n; ++i) a.Append(static_cast<T>(i));
    benchmark::DoNotOptimize(a.GetBuffer());
  }
}

template <class T>
void AppendArrayStd(State& state, int n) {
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::vector<T> v;
    for (int i = 0; i < n; ++i) v.push_back(static_cast<T>(i));
    benchmark::DoNotOptimize(v.data());
  }
}

void CopyArrayOurs(State& state, int n) {
  // The source is filled before timing, so only construction of the copy is measured.
  OrvoArray<int> source;
  for (int i = 0; i < n; ++i) source.Append(i);
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoArray<int> copy(source);
    benchmark::DoNotOptimize(copy.GetBuffer());
  }
}

void CopyArrayStd(State& state, int n) {
  std::vector<int> source;
  for (int i = 0; i < n; ++i) source.push_back(i);
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::vector<int> copy(source);
    benchmark::DoNotOptimize(copy.data());
  }
}

// The addresses of n neighbouring objects, shuffled.
std::vector<void*> HashObjects(int n) {
  // Static so the returned addresses remain valid, and shared by every call, so n neighbouring
  // entries are sizeof(double) apart; indexing requires n not above kHashObjects.
  static std::vector<double> storage(kHashObjects);
  std::vector<void*> objects;
  for (int i = 0; i < n; ++i) objects.push_back(&storage[i]);
  // A fresh engine with a fixed seed gives the same order for the same n, so both sides see
  // identical input.
  std::shuffle(objects.begin(), objects.end(), std::mt19937(1u));
  return objects;
}

void HashInsertOurs(State& state, int n) {
  const std::vector<void*> objects = HashObjects(n);
  AllocationCounter allocs(state);
  for (auto _ : state) {
    OrvoHashTable table;
    for (void* p : objects) benchmark::DoNotOptimize(table.Insert(p));
  }
}

void HashInsertStd(State& state, int n) {
  const std::vector<void*> objects = HashObjects(n);
  AllocationCounter allocs(state);
  for (auto _ : state) {
    std::unordered_set<void*> set;
    for (void* p : objects) benchmark::DoNotOptimize(set.insert(p));
  }
}

void HashLocateOurs(State& state, int n) {
  const std::vector<void*> objects = HashObjects(n);
  OrvoHashTable table;
  // Filled before timing, so only lookups are measured, and each one finds its address.
  for (void* p : objects) table.Insert(p);
  AllocationCounter allocs(state);
  for (auto _ : state)
    for (void* p : objects) benchmark::DoNotOptimize(table.Locate(p));
}

void HashLocateStd(State& state, int n) {
  const std::vector<void*> objects = HashObjects(n);
  const std::unordered_set<void*> set(objects.begin(), objects.end());
  AllocationCounter allocs(state);
  for (auto _ : state)
    for (void* p : objects) benchmark::DoNotOptimize(set.find(p));
}

void HashWalkOurs(State& state, int n) {
  const std::vector<void*> objects = HashObjects(n);
  OrvoHashTable table;
  for (void* p : objects) table.Insert(p);
  AllocationCounter allocs(state);
  for (auto _ : state) {
    // The cursor is set to nullptr anew each iteration, and the walk ends when GetNextInWalk
    // returns null.
    void* cursor = nullptr;
    while (void* p = table.GetNextInWalk(cursor)) benchmark::DoNotOptimize(p);
  }
}

void HashWalkStd(State& state, int n) {
  const std::vector<void*> objects = HashObjects(n);
  const std::unordered_set<void*> set(objects.begin(), objects.end());
  AllocationCounter allocs(state);
  for (auto _ : state)
    for (void* p : set) benchmark::DoNotOptimize(p);
}

// A case "<name>_<n>" with its two sides, each called with n.
void RegisterSized(const std::string& name, int n, const char* reference, void (*ours)(State&, int),
                   void (*other)(State&, int)) {
  // With name "hashset_locate", n = 16 and reference "std", this registers
  // "hashset_locate_16/ours" and "hashset_locate_16/std".
  const std::string p = name + "_" + std::to_string(n) + "/";
  // n is captured by value because it is a parameter that ends when RegisterSized returns; a
  // reference capture would dangle.
  OrvoBench::Register(p + "ours", [ours, n](State& s) { ours(s, n); });
  OrvoBench::Register(p + reference, [other, n](State& s) { other(s, n); });
}

}  // namespace

void OrvoBench::RegisterFoundationBenchmarks() {
  Register("string_copy_1k/ours", StringCopyOurs);
  Register("string_copy_1k/std", StringCopyStd);
  Register("string_append_chars/ours", StringAppendOurs);
  Register("string_append_chars/std", StringAppendStd);
  Register("string_from_double/ours", StringFromDoubleOurs);
  Register("string_from_double/snprintf", StringFromDoubleSnprintf);
  Register("stream_write_double/ours", StreamWriteDoubleOurs);
  Register("stream_write_double/snprintf", StreamWriteDoubleSnprintf);
  Register("array_small_append/ours", ArraySmallOurs);
  Register("array_small_append/std", ArraySmallStd);
  Register("array_large_append/ours", ArrayLargeOurs);
  Register("array_large_append/std", ArrayLargeStd);
  Register("hashset_mixed/ours", HashMixedOurs);
  Register("hashset_mixed/std", HashMixedStd);

  RegisterSized("string_append_chars", 50, "std", AppendChars<OrvoString>,
                AppendChars<std::string>);
  RegisterSized("string_append_pieces", 1000, "std", AppendPiecesOurs, AppendPiecesStd);
  RegisterSized("string_copy", 16, "std", CopyString<OrvoString>, CopyString<std::string>);
  RegisterSized("string_get_lines", 100000, "std", GetLinesOurs, GetLinesStd);
  Register("string_from_integer/ours", IntegerTextOurs);
  Register("string_from_integer/snprintf", IntegerTextSnprintf);
  // Three pairs per size over two sizes, twelve cases in all; each lambda keeps its own n.
  for (const int n : {16, 4096}) {
    RegisterSized("array_append_double", n, "std", AppendArrayOurs<double>, AppendArrayStd<double>);
    RegisterSized("array_append_uchar", n, "std", AppendArrayOurs<unsigned char>,
                  AppendArrayStd<unsigned char>);
    RegisterSized("array_copy_int", n, "std", CopyArrayOurs, CopyArrayStd);
  }
  RegisterSized("hashset_insert", 4096, "std", HashInsertOurs, HashInsertStd);
  RegisterSized("hashset_locate", 16, "std", HashLocateOurs, HashLocateStd);
  // The same functions registered again with n = 4096; the size suffix keeps the two names
  // distinct.
  RegisterSized("hashset_locate", 4096, "std", HashLocateOurs, HashLocateStd);
  RegisterSized("hashset_walk", 4096, "std", HashWalkOurs, HashWalkStd);
}
