// The dynamic array family: growth and in-object storage, copy/move/swap, every member of
// OrvoArray<T> for its four element types, and random operation sequences against std::vector.
#include "OrvoArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "OrvoGlobalParameters.h"
#include "support/ArrayModel.h"
#include "support/TraceCapture.h"

// --- Heap use: every allocation of this test program is counted ----------------------------
// Arrays take their blocks from malloc (growth may extend a block in place), so the count is
// taken at the allocator: under a sanitizer through its allocation hook, otherwise by
// replacing malloc and its relatives with counting wrappers around the C library's own.

namespace {
// Tests a small-buffer dynamic array, OrvoArray<T>, and its vector-style wrapper for four element
// types, while every heap allocation of the program is counted to show when storage leaves the
// object. Values<T> gives each type a small pool of random values, an ordinal sequence and an
// equality for comparing states. Holds checks an array against a std::vector model, including that
// in-object storage is in use exactly when capacity equals kN. Fixed tests cover growth, copy,
// move, swap and each member, with trace capture for the two asserting members. A seeded driver
// then runs thousands of random steps on two array/model pairs and checks contents and predicted
// capacity after each one. The counter only rises: tests read it before and after a block and
// compare the difference.
std::atomic<long> g_allocations{0};
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers with these macros, and Clang through __has_feature below. Under
// either, the sanitizer runtime supplies malloc itself, so counting goes through its hook instead
// of replacing malloc.
#define ORVO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ORVO_TEST_SANITIZED 1
#endif
#endif

#ifdef ORVO_TEST_SANITIZED
// The sanitizer runtimes' allocation hook (not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
// Called by the runtime for each allocation. The size is ignored because the tests count blocks,
// not bytes.
void CountAllocation(const volatile void*, std::size_t) {
  ++g_allocations;
}
// Frees are not subtracted: the counter measures allocations made, not blocks still alive.
void IgnoreFree(const volatile void*) {}
// Installed during static initialization, so the hook is in place before any test body runs. The
// stored value only exists so that the call runs.
const int g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
}  // namespace
#else
#include "support/LibcAllocator.h"

extern "C" {

// Each allocation entry point below adds one and forwards to the C library's own routine. A
// realloc counts once even when it extends or shrinks the block in place.
void* malloc(std::size_t size) noexcept {
  ++g_allocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  ++g_allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  ++g_allocations;
  return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  ++g_allocations;
  return __libc_memalign(alignment, size);
}
// aligned_alloc is served by the same aligned routine as memalign.
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  ++g_allocations;
  return __libc_memalign(alignment, size);
}
// On failure this returns ENOMEM and leaves *p unwritten; *p is set only when a block was
// obtained.
int posix_memalign(void** p, std::size_t alignment, std::size_t size) noexcept {
  ++g_allocations;
  void* block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *p = block;
  return 0;
}
// Not counted, matching the sanitizer path where frees are ignored.
void free(void* p) noexcept {
  __libc_free(p);
}
}  // extern "C"
#endif

namespace {

// --- Element values: a few distinct ones so that duplicates, zeros and misses are common ----

template <class T>
struct Values;

template <>
struct Values<unsigned char> {
  // Only four values, 0 to 3, so zero (a null) comes up one time in four and duplicates are
  // frequent.
  static unsigned char Pick(std::mt19937& g) { return static_cast<unsigned char>(g() % 4); }
  // Wraps modulo 256, so long ordinal runs, such as 5 * 64 elements, repeat values.
  static unsigned char Ordinal(int i) { return static_cast<unsigned char>(i); }
  static bool Same(unsigned char a, unsigned char b) { return a == b; }
};

template <>
struct Values<int> {
  // g() % 6 - 2 gives -2 to 3, so zero comes up one time in six.
  static int Pick(std::mt19937& g) { return static_cast<int>(g() % 6) - 2; }
  static int Ordinal(int i) { return i; }
  static bool Same(int a, int b) { return a == b; }
};

template <>
struct Values<double> {
  static double Pick(std::mt19937& g) {
    // Both signed zeros and a NaN are in the pool, so the steps meet the cases where == disagrees
    // with identical bits.
    static const double pool[] = {0.0, -0.0, 1.5, -2.25, 7.0, std::nan("")};
    return pool[g() % 6];
  }
  static double Ordinal(int i) { return i; }
  // Identical bits: tells -0.0 from 0.0 and lets NaN match itself when comparing states.
  static bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
};

// Only the addresses of these ints are used, as distinct pointer element values.
int g_objects[64];

template <>
struct Values<void*> {
  static void* Pick(std::mt19937& g) {
    // k in 0 to 4: a null one time in five, otherwise one of four addresses. Index 0 is never
    // picked here.
    const unsigned k = g() % 5;
    return k == 0 ? nullptr : &g_objects[k];
  }
  // Wraps every 64, so Ordinal(64) is &g_objects[0] again.
  static void* Ordinal(int i) { return &g_objects[i % 64]; }
  static bool Same(void* a, void* b) { return a == b; }
};

// The in-object capacity of each element type; InObjectCapacities pins the four values.
template <class T>
constexpr int kN = OrvoArray<T>::kInlineCapacity;

// The documented growth rule, for checking Capacity() after every step.
using ArrayModel::GrownCapacity;

// True when the buffer pointer lies inside the array object's own bytes, meaning the in-object
// buffer is in use rather than a heap block.
template <class T>
bool UsesInObjectStorage(const OrvoArray<T>& a) {
  const auto object = reinterpret_cast<std::uintptr_t>(&a);
  const auto buffer = reinterpret_cast<std::uintptr_t>(a.GetBuffer());
  return buffer >= object && buffer < object + sizeof(a);
}

template <class T>
::testing::AssertionResult Holds(const OrvoArray<T>& a, const std::vector<T>& model) {
  if (a.Size() != static_cast<int>(model.size())) {
    return ::testing::AssertionFailure() << "size " << a.Size() << ", expected " << model.size();
  }
  for (int i = 0; i < a.Size(); ++i) {
    if (!Values<T>::Same(a[i], model[i])) return ::testing::AssertionFailure() << "at " << i;
  }
  if (a.Size() > a.Capacity()) return ::testing::AssertionFailure() << "size above capacity";
  if (UsesInObjectStorage(a) != (a.Capacity() == kN<T>)) {
    return ::testing::AssertionFailure() << "in-object storage not in use exactly at capacity N";
  }
  return ::testing::AssertionSuccess();
}

template <class T>
OrvoArray<T> Make(const std::vector<T>& values) {
  OrvoArray<T> a;
  for (const T& v : values) a.Append(v);
  return a;
}

template <class T>
OrvoArray<T> Ordinals(int n) {
  OrvoArray<T> a;
  for (int i = 0; i < n; ++i) a.Append(Values<T>::Ordinal(i + 1));
  return a;
}

template <class T>
class OrvoArrayTyped : public ::testing::Test {};
using ElementTypes = ::testing::Types<unsigned char, int, double, void*>;
// Runs every TYPED_TEST below once for each of the four element types.
TYPED_TEST_SUITE(OrvoArrayTyped, ElementTypes);

// --- Storage and growth ----------------------------------------------------------------------

TEST(OrvoArray, InObjectCapacities) {
  EXPECT_EQ(OrvoArray<unsigned char>().Capacity(), 64);
  EXPECT_EQ(OrvoArray<int>().Capacity(), 32);
  EXPECT_EQ(OrvoArray<double>().Capacity(), 36);
  EXPECT_EQ(OrvoArray<void*>().Capacity(), 16);
}

TYPED_TEST(OrvoArrayTyped, SmallArraysNeverTouchTheHeap) {
  using T = TypeParam;
  // Everything in the block below stays within N elements until the final insert.
  const long before = g_allocations.load();
  {
    OrvoArray<T> a;
    for (int i = 0; i < kN<T>; ++i) a.Append(Values<T>::Ordinal(i));
    OrvoArray<T> copy(a);
    OrvoArray<T> assigned;
    assigned = copy;
    OrvoArray<T> moved(std::move(copy));
    assigned.Swap(moved);
    a.Set(kN<T> - 1, Values<T>::Ordinal(3));
    a.Resize(kN<T>, Values<T>::Ordinal(1));
    a.Fill(kN<T>, Values<T>::Ordinal(2));
    // Built with kN elements. The allocation count below allows no block for it, so it too stays
    // in object storage.
    ORVSTLVector<T, kN<T>> v(kN<T>, Values<T>::Ordinal(5));
    v.insert(v.begin(), Values<T>::Ordinal(6));  // N + 1: the first heap block
  }
  // Exactly one: only the insert that takes the vector to N + 1 elements leaves object storage.
  // Copy, assignment, move, swap, Set, Resize and Fill within N allocate nothing.
  EXPECT_EQ(g_allocations.load() - before, 1);
}

TYPED_TEST(OrvoArrayTyped, GrowthIsNThenNPlusOneThenDoubling) {
  using T = TypeParam;
  const int n = kN<T>;
  OrvoArray<T> a;
  EXPECT_EQ(a.Size(), 0);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Capacity(), n);
  std::vector<int> capacities;
  // 4 * n + 5 appends pass every step. For int, n = 32: capacity is 32, becomes 33 on the 33rd
  // append, 66 on the 34th, 132 on the 67th and 264 on the 133rd.
  for (int i = 0; i < 4 * n + 5; ++i) {
    a.Append(Values<T>::Ordinal(i));
    if (capacities.empty() || capacities.back() != a.Capacity()) {
      capacities.push_back(a.Capacity());
    }
  }
  EXPECT_EQ(capacities, (std::vector<int>{n, n + 1, 2 * n + 2, 4 * n + 4, 8 * n + 8}));
  // Nothing shrinks the capacity.
  a.RemoveAll();
  // Resize back to 1 after RemoveAll still leaves the largest block in place.
  a.Resize(1, Values<T>::Ordinal(0));
  EXPECT_EQ(a.Capacity(), 8 * n + 8);
  // A first growth straight past N takes exactly what is asked.
  OrvoArray<T> b;
  // From N, a request of 3n + 1 is taken as asked (97 for int). The next request, one more,
  // doubles that to 6n + 2 (194).
  b.Reserve(3 * n + 1);
  EXPECT_EQ(b.Capacity(), 3 * n + 1);
  b.Reserve(3 * n + 2);
  EXPECT_EQ(b.Capacity(), 6 * n + 2);
}

// --- Copy, move and swap ---------------------------------------------------------------------

TYPED_TEST(OrvoArrayTyped, CopyTakesTheSourceSizeAsCapacity) {
  using T = TypeParam;
  const int n = kN<T>;
  // Ordinals(3n) ends with capacity 4n + 4 after growth. The copy instead takes exactly the source
  // size, 3n.
  const OrvoArray<T> big = Ordinals<T>(3 * n);
  OrvoArray<T> copy(big);
  EXPECT_EQ(copy.Capacity(), 3 * n);
  EXPECT_TRUE(copy == big);
  OrvoArray<T> small = Ordinals<T>(2);
  // Assigning a larger array raises the target's capacity to the source size.
  small = big;
  EXPECT_EQ(small.Capacity(), 3 * n);
  const OrvoArray<T>& same = small;
  small = same;  // self-assignment changes nothing
  EXPECT_EQ(small.Size(), 3 * n);
  EXPECT_TRUE(small == big);
  const OrvoArray<T> one = Ordinals<T>(1);
  // The 3n block is kept: capacity does not follow a smaller source down.
  copy = one;  // copying a smaller array keeps the block
  EXPECT_EQ(copy.Capacity(), 3 * n);
  EXPECT_EQ(copy.Size(), 1);
}

TYPED_TEST(OrvoArrayTyped, MovingAnInlineArrayCopiesIntoTheTargetsOwnStorage) {
  using T = TypeParam;
  OrvoArray<T> source = Ordinals<T>(3);
  // The source's elements sit inside its own object, so they are copied. The source is left empty,
  // back in its in-object storage at capacity kN.
  OrvoArray<T> target(std::move(source));
  EXPECT_EQ(source.Size(), 0);
  EXPECT_EQ(source.Capacity(), kN<T>);
  EXPECT_TRUE(UsesInObjectStorage(source));
  EXPECT_TRUE(UsesInObjectStorage(target));
  EXPECT_TRUE(target == Ordinals<T>(3));
  source.Append(Values<T>::Ordinal(9));  // a moved-from array is usable
  EXPECT_EQ(source.Size(), 1);
}

TYPED_TEST(OrvoArrayTyped, MovingAHeapArrayTransfersTheBlock) {
  using T = TypeParam;
  OrvoArray<T> source = Ordinals<T>(100);
  const T* block = source.GetBuffer();
  const int capacity = source.Capacity();
  // Ordinals(2n) has a heap block of capacity 2n + 2, which the move assignment below must
  // release.
  OrvoArray<T> target = Ordinals<T>(2 * kN<T>);  // its own block is freed
  const long before = g_allocations.load();
  target = std::move(source);
  // No new allocation: the source's block pointer itself changes hands, and the freed target block
  // is not counted.
  EXPECT_EQ(g_allocations.load(), before);
  EXPECT_EQ(target.GetBuffer(), block);
  EXPECT_EQ(target.Capacity(), capacity);
  EXPECT_TRUE(target == Ordinals<T>(100));
  EXPECT_EQ(source.Size(), 0);
  EXPECT_EQ(source.Capacity(), kN<T>);
  OrvoArray<T>& alias = target;
  // A self-move keeps the block and elements instead of resetting to empty.
  target = std::move(alias);  // self-move changes nothing
  EXPECT_EQ(target.GetBuffer(), block);
  EXPECT_EQ(target.Size(), 100);
}

TYPED_TEST(OrvoArrayTyped, SwapInlineWithHeap) {
  using T = TypeParam;
  OrvoArray<T> small = Ordinals<T>(3);
  OrvoArray<T> big = Ordinals<T>(100);
  const T* block = big.GetBuffer();
  // The heap block moves to small unchanged, while big's three elements are copied into its
  // in-object storage at capacity kN.
  big.Swap(small);
  EXPECT_TRUE(small == Ordinals<T>(100));
  EXPECT_EQ(small.GetBuffer(), block);
  EXPECT_TRUE(big == Ordinals<T>(3));
  EXPECT_EQ(big.Size(), 3);
  EXPECT_EQ(big.Capacity(), kN<T>);
  EXPECT_TRUE(UsesInObjectStorage(big));
  small.Swap(big);  // and back
  EXPECT_TRUE(UsesInObjectStorage(small));
  EXPECT_EQ(big.GetBuffer(), block);
  EXPECT_EQ(small.Size(), 3);
}

TYPED_TEST(OrvoArrayTyped, SwapOfTwoInlineArraysAndOfTwoHeapArrays) {
  using T = TypeParam;
  OrvoArray<T> a = Ordinals<T>(2);
  OrvoArray<T> b = Ordinals<T>(kN<T>);
  // Two in-object arrays exchange elements by copying; each keeps its own storage.
  a.Swap(b);
  EXPECT_TRUE(a == Ordinals<T>(kN<T>));
  EXPECT_TRUE(b == Ordinals<T>(2));
  EXPECT_EQ(b.Size(), 2);
  EXPECT_TRUE(UsesInObjectStorage(a) && UsesInObjectStorage(b));
  OrvoArray<T> c = Ordinals<T>(kN<T> + 1);
  OrvoArray<T> d = Ordinals<T>(5 * kN<T>);
  const T* cBlock = c.GetBuffer();
  const T* dBlock = d.GetBuffer();
  // Two heap arrays exchange block pointers, along with capacities.
  c.Swap(d);
  EXPECT_EQ(c.GetBuffer(), dBlock);
  EXPECT_EQ(d.GetBuffer(), cBlock);
  EXPECT_EQ(c.Size(), 5 * kN<T>);
  // c was built by appends to exactly kN + 1, the first heap capacity, and d now holds that block.
  EXPECT_EQ(d.Capacity(), kN<T> + 1);
  // Swapping an array with itself leaves it as it was.
  c.Swap(c);
  EXPECT_EQ(c.Size(), 5 * kN<T>);
}

// --- Members of the table ----------------------------------------------------------------------

TYPED_TEST(OrvoArrayTyped, AccessorsAndConstruction) {
  using T = TypeParam;
  const T one = Values<T>::Ordinal(1);
  const T two = Values<T>::Ordinal(2);
  OrvoArray<T> a = Ordinals<T>(3);
  EXPECT_TRUE(Values<T>::Same(a.Front(), one));
  EXPECT_TRUE(Values<T>::Same(a.Get(1), two));
  EXPECT_TRUE(Values<T>::Same(a.Back(), Values<T>::Ordinal(3)));
  EXPECT_EQ(a.begin(), a.GetBuffer());
  EXPECT_EQ(a.end(), a.GetBuffer() + 3);
  EXPECT_FALSE(a.IsEmpty());
  if constexpr (std::is_pointer_v<T>) {
    // For pointer arrays the count constructor gives five null pointers.
    const OrvoArray<T> nulls(5);
    EXPECT_EQ(nulls.Size(), 5);
    EXPECT_EQ(std::count(nulls.begin(), nulls.end(), nullptr), 5);
  } else {
    const OrvoArray<T> copies(4, two);
    EXPECT_TRUE(Holds(copies, std::vector<T>(4, two)));
    const T raw[] = {two, one, two};
    // Constructs from a count and a raw pointer, copying three elements from raw.
    const OrvoArray<T> fromRaw(3, raw);
    EXPECT_TRUE(Holds(fromRaw, std::vector<T>{two, one, two}));
    // operator=(const T*) overwrites the current elements and keeps the size.
    OrvoArray<T> b = Ordinals<T>(2);
    // Only two elements are read, since b keeps its size of 2: the result is [two, one].
    b = raw;
    EXPECT_TRUE(Holds(b, std::vector<T>{two, one}));
    // ...even from its own buffer.
    OrvoArray<T> c = Ordinals<T>(4);
    const std::vector<T> shiftedDown{Values<T>::Ordinal(2), Values<T>::Ordinal(3),
                                     Values<T>::Ordinal(4), Values<T>::Ordinal(4)};
    c.Resize(3, one);
    // c holds [1, 2, 3] with 4 still in slot 3. Reading from one slot ahead gives [2, 3, 4], so
    // the copy must handle overlapping source and target.
    c = c.GetBuffer() + 1;  // reads elements 1..3 of a buffer that still holds the 4th
    EXPECT_TRUE(Holds(c, std::vector<T>(shiftedDown.begin(), shiftedDown.begin() + 3)));
  }
}

TYPED_TEST(OrvoArrayTyped, SetGrowsWithZeros) {
  using T = TypeParam;
  const T v = Values<T>::Ordinal(7);
  OrvoArray<T> a;
  // Setting index 3 of an empty array fills indices 0 to 2 with T() first.
  a.Set(3, v);
  EXPECT_TRUE(Holds(a, std::vector<T>{T(), T(), T(), v}));
  a.Set(1, v);
  EXPECT_TRUE(Holds(a, std::vector<T>{T(), v, T(), v}));
  a.Set(-1, v);  // ignored
  EXPECT_EQ(a.Size(), 4);
}

TYPED_TEST(OrvoArrayTyped, FillResizeAndSize) {
  using T = TypeParam;
  const T v = Values<T>::Ordinal(4);
  const T w = Values<T>::Ordinal(5);
  OrvoArray<T> a = Ordinals<T>(6);
  // Fill sets both the size and every element, here shrinking from 6 to 3.
  a.Fill(3, v);
  EXPECT_TRUE(Holds(a, std::vector<T>(3, v)));
  // Resize keeps existing elements and fills only the added slots with w.
  a.Resize(5, w);
  EXPECT_TRUE(Holds(a, std::vector<T>{v, v, v, w, w}));
  a.Size(2, w);  // shrinking only lowers the size
  EXPECT_TRUE(Holds(a, std::vector<T>{v, v}));
  a.Fill(0, v);
  EXPECT_TRUE(a.IsEmpty());
  // A negative count cannot make a negative size.
  a.Fill(-3, v);
  EXPECT_EQ(a.Size(), 0);
  a.Append(v);
  a.Resize(-1, v);
  EXPECT_EQ(a.Size(), 0);
}

// Locate(value, start) returns the first index from start or -1. RemoveValue returns the removed
// index or -1. RemoveNulls returns how many T() elements it dropped.
TYPED_TEST(OrvoArrayTyped, RemoveValueLocateAndRemoveNulls) {
  using T = TypeParam;
  const T a1 = Values<T>::Ordinal(1);
  const T a2 = Values<T>::Ordinal(2);
  const T a9 = Values<T>::Ordinal(9);
  OrvoArray<T> a = Make<T>({a1, a2, T(), a1, T()});
  EXPECT_EQ(a.Locate(a1, 0), 0);
  EXPECT_EQ(a.Locate(a1, 1), 3);
  EXPECT_EQ(a.Locate(a9, 0), -1);
  // A search starting at Size() finds nothing.
  EXPECT_EQ(a.Locate(a1, a.Size()), -1);
  EXPECT_EQ(a.RemoveValue(a9), -1);
  EXPECT_EQ(a.Size(), 5);
  EXPECT_EQ(a.RemoveValue(a1), 0);  // only the first goes
  EXPECT_TRUE(Holds(a, std::vector<T>{a2, T(), a1, T()}));
  EXPECT_EQ(a.RemoveNulls(), 2);
  EXPECT_TRUE(Holds(a, std::vector<T>{a2, a1}));
  EXPECT_EQ(a.RemoveNulls(), 0);
}

TYPED_TEST(OrvoArrayTyped, ComparisonRunsOverTheLeftOperand) {
  using T = TypeParam;
  const OrvoArray<T> shortOne = Ordinals<T>(2);
  const OrvoArray<T> longOne = Ordinals<T>(3);
  // Equality compares only as many elements as the left operand holds. The first two match, so
  // this is equal, and an empty left side equals any array.
  EXPECT_TRUE(shortOne == longOne);
  EXPECT_FALSE(shortOne != longOne);
  EXPECT_TRUE(OrvoArray<T>() == longOne);
  // A right operand shorter than the left is unequal (it holds no element to compare).
  EXPECT_FALSE(longOne == shortOne);
  EXPECT_TRUE(longOne != shortOne);
  OrvoArray<T> other = Ordinals<T>(3);
  other.Set(1, Values<T>::Ordinal(8));
  EXPECT_FALSE(longOne == other);
}

TYPED_TEST(OrvoArrayTyped, VectorInterface) {
  using T = TypeParam;
  using Vector = ORVSTLVector<T, kN<T>>;
  const T a = Values<T>::Ordinal(1);
  const T b = Values<T>::Ordinal(2);
  const T c = Values<T>::Ordinal(3);
  const T range[] = {a, b, c};
  // From the range a b c. The inserts give a c b c, then a c b c a, then a c b c a b; the insert
  // before the start is dropped, and erasing begin gives c b c a b.
  Vector v(range, range + 3);
  EXPECT_EQ(v.size(), 3);
  v.insert(v.begin() + 1, c);  // [a c b c]
  v.insert(v.end(), a);        // at the end: appends
  v.insert(v.end() + 2, b);    // past the end: appends
  v.insert(v.begin() - 1, b);  // before the start: ignored
  v.erase(v.begin());          // [c b c a b]
  v.erase(v.end());            // not an element: ignored
  T expected[] = {c, b, c, a, b};
  ASSERT_EQ(v.size(), 5);
  EXPECT_TRUE(
      std::equal(v.begin(), v.end(), expected, [](T x, T y) { return Values<T>::Same(x, y); }));
  // Reversed: b a c b c, so v[0] is b and v[4] is c.
  v.reverse();
  EXPECT_TRUE(Values<T>::Same(v[0], b) && Values<T>::Same(v[4], c));
  v.resize(7, a);
  EXPECT_TRUE(Values<T>::Same(v[6], a));
  const int capacity = v.capacity();
  // clear only resets the size; the capacity stays.
  v.clear();
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(v.capacity(), capacity);
  Vector filled(3, b);
  Vector copy(filled);
  EXPECT_TRUE(copy == filled);
  Vector moved(std::move(copy));
  EXPECT_EQ(copy.size(), 0);
  EXPECT_EQ(moved.size(), 3);
  T value = c;
  moved.push_back(std::move(value));
  EXPECT_TRUE(Values<T>::Same(moved[3], c));
  moved.swap(filled);
  EXPECT_EQ(filled.size(), 4);
  // A negative count, or a range whose end comes before its start, builds an empty vector.
  EXPECT_EQ(Vector(-2, a).size(), 0);
  EXPECT_EQ(Vector(range + 2, range).size(), 0);
}

TYPED_TEST(OrvoArrayTyped, IndexWritesOutsideTheArrayAreIgnored) {
  using T = TypeParam;
  OrvoArray<T> a = Ordinals<T>(3);
  // Pointer arrays only have the index-checked RemovePosition here. Its out-of-range calls change
  // nothing, but they report, as the checked-member tests show.
  if constexpr (std::is_pointer_v<T>) {
    a.RemovePosition(-1);
    a.RemovePosition(3);
  } else {
    a.RemoveAt(-1);
    a.RemoveAt(3);
    a.Insert(-1, Values<T>::Ordinal(9));
    // Appends 4 as a fourth element, which RemoveAt(3) then takes away to restore the original
    // three.
    a.Insert(7, Values<T>::Ordinal(4));  // past the end: appends
    EXPECT_TRUE(Values<T>::Same(a.Back(), Values<T>::Ordinal(4)));
    a.RemoveAt(3);
  }
  EXPECT_TRUE(a == Ordinals<T>(3));
  EXPECT_EQ(a.Size(), 3);
}

// Values passed by reference may live in the block a growth frees.
TYPED_TEST(OrvoArrayTyped, ValuesFromTheArrayItselfSurviveGrowth) {
  using T = TypeParam;
  const int n = kN<T>;
  // Ordinals(n + 1) ends with capacity exactly n + 1, so each of the calls below must grow. The
  // value passed refers into the block that growth replaces.
  OrvoArray<T> a = Ordinals<T>(n + 1);  // full heap block of N + 1
  a.Append(a[0]);
  EXPECT_TRUE(Values<T>::Same(a.Back(), Values<T>::Ordinal(1)));
  OrvoArray<T> b = Ordinals<T>(n + 1);
  // Set at 5n grows the block and zero-fills the gap; the last element must still be the old b[1].
  b.Set(5 * n, b[1]);
  EXPECT_TRUE(Values<T>::Same(b.Back(), Values<T>::Ordinal(2)));
  OrvoArray<T> c = Ordinals<T>(n + 1);
  c.Resize(3 * n, c[2]);
  EXPECT_TRUE(Values<T>::Same(c.Back(), Values<T>::Ordinal(3)));
  OrvoArray<T> d = Ordinals<T>(n + 1);
  d.Fill(4 * n, d[3]);
  EXPECT_TRUE(Values<T>::Same(d.Back(), Values<T>::Ordinal(4)));
  OrvoArray<T> e = Ordinals<T>(n + 1);
  // e[n] is the last element; inserting it at 1 shifts the old e[1] to index 2.
  e.insert(e.begin() + 1, e[n]);  // the position too is taken before the growth
  EXPECT_TRUE(Values<T>::Same(e[1], Values<T>::Ordinal(n + 1)));
  EXPECT_TRUE(Values<T>::Same(e[2], Values<T>::Ordinal(2)));
  if constexpr (std::is_pointer_v<T>) {
    OrvoArray<T> f = Ordinals<T>(n + 1);
    // Appending the array to itself reads its own elements across the growth: size doubles to 2n +
    // 2, and the copy starts at n + 1.
    f.Append(f);
    EXPECT_EQ(f.Size(), 2 * n + 2);
    EXPECT_EQ(f[n + 1], f[0]);
  } else {
    OrvoArray<T> f = Ordinals<T>(n + 1);
    // Inserting the current last element at the front must keep the value taken before the shift
    // and growth.
    f.Insert(0, f.Back());
    EXPECT_TRUE(Values<T>::Same(f[0], Values<T>::Ordinal(n + 1)));
  }
}

// --- Element-type specific members ------------------------------------------------------------

TEST(OrvoArray, RemoveDuplicatesCollapsesRuns) {
  // Only adjacent equal elements collapse: {1, 1, 2, 1} becomes {1, 2, 1}, keeping the final 1.
  OrvoArray<int> a = Make<int>({1, 1, 2, 1});
  a.RemoveDuplicates();
  EXPECT_TRUE(Holds(a, {1, 2, 1}));
  OrvoArray<int> single = Make<int>({5});
  single.RemoveDuplicates();
  EXPECT_TRUE(Holds(single, {5}));
  const double nan = std::nan("");
  OrvoArray<double> d = Make<double>({nan, nan, 0.0, -0.0, 2.0, 2.0});
  // Holds compares bits, so the zero that survives must be the first one, +0.0.
  d.RemoveDuplicates();  // NaN never equals its neighbour; the signed zeros are equal
  EXPECT_TRUE(Holds(d, {nan, nan, 0.0, 2.0}));
}

TEST(OrvoArray, RemoveNullsOfDoublesKeepsNaN) {
  const double nan = std::nan("");
  OrvoArray<double> d = Make<double>({0.0, -0.0, nan, 2.0});
  // Both signed zeros compare equal to 0.0 and are removed; the NaN is not.
  EXPECT_EQ(d.RemoveNulls(), 2);
  EXPECT_TRUE(Holds(d, {nan, 2.0}));
  // Locate compares with ==, so it cannot find a NaN.
  EXPECT_EQ(d.Locate(nan, 0), -1);
  EXPECT_FALSE(d == d);  // by value: NaN is never equal
}

TEST(OrvoArray, PointerRemoveGivenItself) {
  OrvoArray<void*> a = Ordinals<void*>(5);
  // Removing an array from itself takes out each of its five elements and returns 5.
  EXPECT_EQ(a.Remove(a), 5);
  EXPECT_TRUE(a.IsEmpty());
}

TEST(OrvoArray, PointerRemoveCountsTheValuesFound) {
  int x = 0, y = 0, z = 0;
  OrvoArray<void*> a = Make<void*>({&x, &y, &x, &z});
  // a holds x twice. gone's three x find two to remove and then none, and g_objects[0] is absent,
  // so the count is 2.
  const OrvoArray<void*> gone = Make<void*>({&x, &g_objects[0], &x, &x});
  EXPECT_EQ(a.Remove(gone), 2);
  EXPECT_TRUE(Holds(a, {&y, &z}));
  OrvoArray<void*> more = Make<void*>({&x});
  a.Append(more);
  EXPECT_TRUE(Holds(a, {&y, &z, &x}));
}

int CompareObjects(const void* a, const void* b) {
  // qsort-style three-way compare of the pointed-to ints. It uses comparisons rather than
  // subtraction, so large values cannot overflow.
  const int* p = static_cast<const int*>(a);
  const int* q = static_cast<const int*>(b);
  return *p < *q ? -1 : (*p > *q ? 1 : 0);
}

TEST(OrvoArray, PointerQuickSortAndBinarySearch) {
  static int values[] = {50, 10, 40, 20, 30};
  OrvoArray<void*> a;
  for (int& v : values) a.Append(&v);
  // Sorts the pointers by the ints they point to, not by address.
  a.QuickSort(CompareObjects);
  ASSERT_EQ(a.Size(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*static_cast<int*>(a[i]), 10 * (i + 1));
  int probe = 40;
  // After sorting, the values run 10 to 50, so 40 is at index 3. BinarySearch gives -1 for any
  // value not present, between elements, beyond either end or in an empty array.
  EXPECT_EQ(a.BinarySearch(&probe, CompareObjects), 3);
  probe = 10;
  EXPECT_EQ(a.BinarySearch(&probe, CompareObjects), 0);
  probe = 25;  // between two elements
  EXPECT_EQ(a.BinarySearch(&probe, CompareObjects), -1);
  probe = 60;  // beyond the last
  EXPECT_EQ(a.BinarySearch(&probe, CompareObjects), -1);
  probe = 5;
  EXPECT_EQ(a.BinarySearch(&probe, CompareObjects), -1);
  EXPECT_EQ(OrvoArray<void*>().BinarySearch(&probe, CompareObjects), -1);
}

TEST(OrvoArray, PointerBinarySearchFindsTheFirstOfEqualElements) {
  static int values[] = {1, 2, 2, 2, 3};
  OrvoArray<void*> a;
  for (int& v : values) a.Append(&v);
  int probe = 2;
  // With 2 at indices 1 to 3, the search returns the lowest, 1.
  EXPECT_EQ(a.BinarySearch(&probe, CompareObjects), 1);
}

// --- The two checked members ------------------------------------------------------------------

TEST(OrvoArray, PointerInsertChecksItsIndex) {
  int x = 0;
  OrvoArray<void*> a = Ordinals<void*>(2);
  // Pointer arrays take the value first and the index second. An index equal to Size() appends.
  a.Insert(&x, 2);  // at Size(): appends
  a.Insert(&x, 0);
  EXPECT_TRUE(Holds(a, {&x, &g_objects[1], &g_objects[2], &x}));
  // TraceOf captures what the call reports. An index above Size() gives the assertion text and
  // inserts nothing.
  EXPECT_EQ(TraceOf([&] { a.Insert(&x, 5); }),
            "Assertion failed: iIdx >= 0 && iIdx <= Size(), file "
            "OrvoUtilities/OrvoUtilities.m/src/OrvoArray, line 194\n");
  EXPECT_EQ(TraceOf([&] { a.Insert(&x, -1); }),
            "Assertion failed: iIdx >= 0 && iIdx <= Size(), file "
            "OrvoUtilities/OrvoUtilities.m/src/OrvoArray, line 194\n");
  EXPECT_EQ(a.Size(), 4);
  // After the captured reports, an out-of-range insert still leaves the size at 4.
  a.Insert(&x, 9);  // mode NONE: silent, nothing inserted
  EXPECT_EQ(a.Size(), 4);
}

TEST(OrvoArray, PointerRemovePositionChecksItsIndex) {
  OrvoArray<void*> a = Ordinals<void*>(3);
  a.RemovePosition(1);
  EXPECT_TRUE(Holds(a, {&g_objects[1], &g_objects[3]}));
  EXPECT_EQ(TraceOf([&] { a.RemovePosition(2); }),
            "Assertion failed: iIdx >= 0 && iIdx < Size(), file "
            "OrvoUtilities/OrvoUtilities.m/src/OrvoArray, line 174\n");
  // -1 also reports; the exact text is not compared here.
  EXPECT_NE(TraceOf([&] { a.RemovePosition(-1); }), "");
  EXPECT_EQ(a.Size(), 2);
}

TEST(OrvoArray, UncheckedInsertReportsNothing) {
  OrvoArray<int> a = Make<int>({1, 2});
  // For int arrays Insert takes the index first: index 9 is past the end, so 3 is appended without
  // any report.
  EXPECT_EQ(TraceOf([&] { a.Insert(9, 3); }), "");
  EXPECT_TRUE(Holds(a, {1, 2, 3}));
}

// --- Random operation sequences against std::vector --------------------------------------------

template <class T>
struct Subject {
  OrvoArray<T> array;
  std::vector<T> model;
  // Tracked separately from the array by applying GrownCapacity at each step that can grow. A
  // growth bug then shows up as a mismatch against Capacity().
  int capacity = kN<T>;  // what the growth rule predicts
};

template <class T>
void Step(std::mt19937& g, Subject<T>& s, Subject<T>& other) {
  constexpr bool kPointer = std::is_pointer_v<T>;
  constexpr int n = kN<T>;
  OrvoArray<T>& a = s.array;
  std::vector<T>& m = s.model;
  const int size = static_cast<int>(m.size());
  const T v = Values<T>::Pick(g);
  // Uses ==, as the array's by-value searches do, so a NaN never matches and -0.0 matches 0.0.
  auto equal = [&v](const T& e) { return e == v; };
  // Appends have two of the 17 cases, so the arrays tend to grow over the run.
  switch (g() % 17) {
    case 0:
    case 1:
      a.Append(v);
      m.push_back(v);
      s.capacity = GrownCapacity(s.capacity, size + 1, n);
      break;
    case 2: {
      // Kept within 0 to size, so the checked pointer Insert never reports.
      const int i = static_cast<int>(g() % (size + 1));
      if constexpr (kPointer) {
        a.Insert(v, i);
        m.insert(m.begin() + i, v);
      } else {
        // One time in four the index lands up to three past the end. The array appends, and the
        // model clamps the index to the end.
        const int at = i + (g() % 4 == 0 ? 3 : 0);  // sometimes past the end: appends
        a.Insert(at, v);
        m.insert(m.begin() + std::min(at, size), v);
      }
      s.capacity = GrownCapacity(s.capacity, size + 1, n);
      break;
    }
    case 3:
      if (size > 0) {
        const int i = static_cast<int>(g() % size);
        if constexpr (kPointer) {
          a.RemovePosition(i);
        } else {
          a.RemoveAt(i);
        }
        m.erase(m.begin() + i);
      }
      break;
    case 4: {
      const auto it = std::find_if(m.begin(), m.end(), equal);
      const int expected = it == m.end() ? -1 : static_cast<int>(it - m.begin());
      ASSERT_EQ(a.RemoveValue(v), expected);
      if (it != m.end()) m.erase(it);
      break;
    }
    case 5: {
      // e == T() treats -0.0 as a null and keeps NaN, matching RemoveNulls on doubles.
      const auto kept = std::remove_if(m.begin(), m.end(), [](const T& e) { return e == T(); });
      const int removed = static_cast<int>(m.end() - kept);
      m.erase(kept, m.end());
      ASSERT_EQ(a.RemoveNulls(), removed);
      break;
    }
    case 6:
      if constexpr (kPointer) {
        // Remove(other): the first occurrence of each of its elements, in its order.
        int found = 0;
        for (T e : other.model) {
          const auto it = std::find(m.begin(), m.end(), e);
          if (it != m.end()) {
            m.erase(it);
            ++found;
          }
        }
        ASSERT_EQ(a.Remove(other.array), found);
      } else {
        // std::unique with == removes only adjacent repeats, mirroring RemoveDuplicates.
        const auto last =
            std::unique(m.begin(), m.end(), [](const T& x, const T& y) { return x == y; });
        m.erase(last, m.end());
        a.RemoveDuplicates();
      }
      break;
    case 7: {
      // start ranges up to size + 1, so searches starting at and beyond the end are also checked.
      const int start = static_cast<int>(g() % (size + 2));
      int expected = -1;
      for (int i = start; i < size; ++i) {
        if (m[i] == v) {
          expected = i;
          break;
        }
      }
      ASSERT_EQ(a.Locate(v, start), expected);
      break;
    }
    case 8: {
      // Counts below 3n cover in-object sizes, the first heap block and later growth.
      const int count = static_cast<int>(g() % (3 * n));
      a.Fill(count, v);
      m.assign(count, v);
      s.capacity = GrownCapacity(s.capacity, count, n);
      break;
    }
    case 9: {
      const int count = static_cast<int>(g() % (3 * n));
      // Resize and the two-argument Size are both expected to act as vector::resize with a fill
      // value.
      if (g() % 2) {
        a.Resize(count, v);
      } else {
        a.Size(count, v);
      }
      m.resize(count, v);
      s.capacity = GrownCapacity(s.capacity, count, n);
      break;
    }
    case 10: {
      // i can reach n - 1 past the end, so Set often extends with T() padding first.
      const int i = static_cast<int>(g() % (size + n));
      a.Set(i, v);
      if (i >= size) m.resize(i + 1, T());
      m[i] = v;
      s.capacity = GrownCapacity(s.capacity, i + 1, n);
      break;
    }
    case 11:
      a.Reverse();
      std::reverse(m.begin(), m.end());
      break;
    case 12:
      // Clears only one time in eight, so arrays usually keep growing.
      if (g() % 8 == 0) {
        a.RemoveAll();
        m.clear();
      }
      break;
    case 13: {
      // Copy out and back in, and compare.
      OrvoArray<T> copy(a);
      ASSERT_TRUE(Holds(copy, m));
      // A copy's capacity is predicted from kN and the size alone, independent of how the source
      // grew.
      ASSERT_EQ(copy.Capacity(), GrownCapacity(n, size, n));
      // By-value == fails whenever a NaN is present, so equality is only required without one.
      ASSERT_TRUE(copy == a || std::any_of(m.begin(), m.end(), [](T e) { return e != e; }));
      // Assigning back keeps a's own block, since the copy's size fits, so s.capacity needs no
      // update.
      a = copy;
      break;
    }
    case 14: {
      // Move out and back in.
      OrvoArray<T> moved(std::move(a));
      ASSERT_EQ(a.Size(), 0);
      ASSERT_EQ(a.Capacity(), n);
      ASSERT_TRUE(Holds(moved, m));
      // Moving back restores a's original block and capacity, so s.capacity stays right.
      a = std::move(moved);
      break;
    }
    case 15:
      a.Swap(other.array);
      std::swap(m, other.model);
      // The predicted capacities travel with the arrays. other is checked here because the final
      // checks cover only s.
      std::swap(s.capacity, other.capacity);
      ASSERT_TRUE(Holds(other.array, other.model));
      break;
    case 16:
      if constexpr (kPointer) {
        // Taken before the append, so the prediction uses the other array's length as it was.
        const int added = static_cast<int>(other.model.size());
        a.Append(other.array);
        m.insert(m.end(), other.model.begin(), other.model.end());
        s.capacity = GrownCapacity(s.capacity, size + added, n);
      } else if (size > 0 && static_cast<int>(other.model.size()) >= size) {
        a = other.array.GetBuffer();
        std::copy(other.model.begin(), other.model.begin() + size, m.begin());
      }
      break;
  }
  ASSERT_TRUE(Holds(a, m));
  // Checked every step, so the first operation that strays from the growth rule fails.
  ASSERT_EQ(a.Capacity(), s.capacity);
}

TYPED_TEST(OrvoArrayTyped, RandomOperationsMatchStdVector) {
  using T = TypeParam;
  // A fixed seed makes every run take the same steps, so a failing step can be reproduced.
  std::mt19937 g(20240611u);
  Subject<T> first;
  Subject<T> second;
  for (int step = 0; step < 6000; ++step) {
    // The second subject is stepped one time in three, so the pair diverge in size and storage
    // kind.
    if (g() % 3 == 0) {
      Step(g, second, first);
    } else {
      Step(g, first, second);
    }
    // An ASSERT failing inside Step returns only from Step, so the loop stops here and reports the
    // step number.
    if (::testing::Test::HasFatalFailure()) {
      FAIL() << "at step " << step;
    }
  }
}

}  // namespace
