// libFuzzer target for the dynamic arrays: the first byte picks one of the four OrvoArray
// instantiations, the rest decodes into operations on two arrays run against std::vector models
// that also follow the capacity rule (N in the object, then exactly what is asked, then
// doubling). After every step both arrays must hold their model's elements bit for bit and the
// model's capacity. Values handed in by reference often point into the array itself.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "../tests/support/ArrayModel.h"
#include "FuzzInput.h"
#include "OrvoArray.h"
#include "OrvoGlobalParameters.h"

namespace {

using OrvoFuzz::Input;
constexpr int kMaxSteps = 300;
constexpr int kMaxLength = 3000;  // sizes asked for stay below this

int g_pointees[8];

template <class T>
T Value(Input& in) {
  if constexpr (std::is_same_v<T, double>) {
    static const double kPalette[] = {0.0,  -0.0, std::numeric_limits<double>::quiet_NaN(), 1.0,
                                      -1.0, 2.5,  std::numeric_limits<double>::infinity()};
    const unsigned pick = in.Below(9);
    return pick < 7 ? kPalette[pick] : in.Double();
  } else if constexpr (std::is_pointer_v<T>) {
    const unsigned pick = in.Below(10);
    return pick == 0 ? nullptr : static_cast<void*>(&g_pointees[pick % 8]);
  } else if constexpr (std::is_same_v<T, int>) {
    return in.Below(4) ? static_cast<int>(in.Below(6)) - 1 : static_cast<int>(in.U32());
  } else {
    return static_cast<T>(in.Below(4) ? in.Below(4) : in.Byte());
  }
}

// Bitwise for copies; the element rules (value equality for doubles) for searches.
template <class T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}
template <class T>
bool Equal(const T& a, const T& b) {
  return a == b;
}

using ArrayModel::Model;

template <class T>
void Check(const OrvoArray<T>& a, const Model<T>& m) {
  ORVO_FUZZ_CHECK(a.Size() == static_cast<int>(m.v.size()));
  ORVO_FUZZ_CHECK(a.size() == a.Size());
  ORVO_FUZZ_CHECK(a.Capacity() == m.capacity);
  ORVO_FUZZ_CHECK(a.IsEmpty() == m.v.empty());
  ORVO_FUZZ_CHECK(a.end() - a.begin() == a.Size());
  for (int i = 0; i < a.Size(); ++i)
    ORVO_FUZZ_CHECK(Same(a.Get(i), m.v[static_cast<std::size_t>(i)]));
  if (!m.v.empty()) {
    ORVO_FUZZ_CHECK(Same(a.Front(), m.v.front()));
    ORVO_FUZZ_CHECK(Same(a.Back(), m.v.back()));
  }
}

int ComparePointers(const void* a, const void* b) {
  const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a),
                       y = reinterpret_cast<std::uintptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

template <class T>
void Step(OrvoArray<T>* arrays, Model<T>* models, Input& in) {
  const int which = static_cast<int>(in.Below(2));
  OrvoArray<T>& a = arrays[which];
  Model<T>& m = models[which];
  OrvoArray<T>& b = arrays[1 - which];
  Model<T>& mb = models[1 - which];
  const int size = a.Size();
  // An index around the array, now and then far outside it.
  auto index = [&]() {
    return in.Below(8) == 0 ? static_cast<int>(in.Below(kMaxLength)) - kMaxLength / 2
                            : static_cast<int>(in.Below(static_cast<unsigned>(size + 3))) - 1;
  };
  // A value, now and then one that lives in the array itself (passed by reference).
  const bool inner = size > 0 && in.Below(3) == 0;
  const int innerIndex = inner ? static_cast<int>(in.Below(static_cast<unsigned>(size))) : 0;
  const T fresh = Value<T>(in);
  const T& value = inner ? a[innerIndex] : fresh;
  const T expected = value;

  switch (in.Below(22)) {
    case 0:
    case 1:
      if (size >= kMaxLength) break;
      m.Reserve(size + 1);
      m.v.push_back(expected);
      if constexpr (std::is_pointer_v<T>)
        a.Append(value);
      else if (in.Bool())
        a.Append(value);
      else
        a.push_back(value);
      break;
    case 2: {
      if (size >= kMaxLength) break;
      const int i = index();
      if constexpr (std::is_pointer_v<T>) {
        // Checked: an index outside 0..Size() is reported and nothing is inserted.
        if (i >= 0 && i <= size) m.Insert(i, expected);
        a.Insert(value, i);
      } else {
        m.Insert(i, expected);
        a.Insert(i, value);
      }
      break;
    }
    case 3: {
      const int i = index();
      m.RemoveIndex(i);
      if constexpr (std::is_pointer_v<T>)
        a.RemovePosition(i);
      else if (i >= 0 && i < size)  // unchecked: the index is the caller's precondition
        a.RemoveAt(i);
      break;
    }
    case 4: {
      const int at = m.Locate(expected, 0);
      if (at >= 0) m.v.erase(m.v.begin() + at);
      ORVO_FUZZ_CHECK(a.RemoveValue(value) == at);
      break;
    }
    case 5: {
      const int start = static_cast<int>(in.Below(static_cast<unsigned>(size + 2)));
      ORVO_FUZZ_CHECK(a.Locate(value, start) == m.Locate(expected, start));
      break;
    }
    case 6: {
      std::vector<T> kept;
      for (const T& x : m.v)
        if (!Equal(x, T())) kept.push_back(x);
      const int removed = static_cast<int>(m.v.size() - kept.size());
      m.v = kept;
      ORVO_FUZZ_CHECK(a.RemoveNulls() == removed);
      break;
    }
    case 7:
      if constexpr (!std::is_pointer_v<T>) {
        std::vector<T> kept;
        for (const T& x : m.v)
          if (kept.empty() || !Equal(x, kept.back())) kept.push_back(x);
        m.v = kept;
        a.RemoveDuplicates();
      }
      break;
    case 8: {
      const int n = static_cast<int>(in.Below(kMaxLength / 4));
      m.v.clear();
      m.Resize(n, expected);
      a.Fill(n, value);
      break;
    }
    case 9: {
      const int n = static_cast<int>(in.Below(kMaxLength)) - 10;
      m.Resize(n, expected);
      if (in.Bool())
        a.Resize(n, value);
      else
        a.resize(n, value);
      break;
    }
    case 10: {
      const int i = index();
      if (i >= 0) {
        if (i >= size) m.Resize(i + 1, T());
        m.v[static_cast<std::size_t>(i)] = expected;
      }
      a.Set(i, value);
      break;
    }
    case 11: {
      const int n = static_cast<int>(in.Below(kMaxLength)) - 10;
      m.Reserve(n);
      a.Reserve(n);
      break;
    }
    case 12:
      std::reverse(m.v.begin(), m.v.end());
      a.Reverse();
      break;
    case 13:
      std::swap(m, mb);
      if (in.Bool())
        a.Swap(b);
      else
        a.swap(b);
      break;
    case 14:  // copy assignment and construction
      if (in.Bool()) {
        m.v = mb.v;
        m.Reserve(static_cast<int>(mb.v.size()));
        a = b;
      } else {
        OrvoArray<T> copy(b);
        Model<T> mc;
        mc.v = mb.v;
        mc.Reserve(static_cast<int>(mb.v.size()));
        Check(copy, mc);
        m = mc;
        a = static_cast<OrvoArray<T>&&>(copy);
        Check(copy, Model<T>());
      }
      break;
    case 15:  // move assignment: the source is left empty with its in-object storage
      m = mb;
      mb = Model<T>();
      a = static_cast<OrvoArray<T>&&>(b);
      break;
    case 16: {  // comparison over the left operand's size
      bool equal = mb.v.size() >= m.v.size();
      for (std::size_t i = 0; equal && i < m.v.size(); ++i) equal = Equal(m.v[i], mb.v[i]);
      ORVO_FUZZ_CHECK((a == b) == equal);
      ORVO_FUZZ_CHECK((a != b) == !equal);
      break;
    }
    case 17:
      m.v.clear();
      if (in.Bool())
        a.RemoveAll();
      else
        a.clear();
      break;
    case 18: {  // the vector interface's insert and erase by position
      const int i = index();
      if (in.Bool()) {
        if (size >= kMaxLength) break;
        if (i < 0 || i > size) break;  // positions outside [begin, end] cannot be formed
        m.Insert(i, expected);
        a.insert(a.begin() + i, value);
      } else {
        if (i >= 0 && i <= size) {
          m.RemoveIndex(i);
          a.erase(a.begin() + i);
        }
      }
      break;
    }
    case 19: {  // construction from values
      const int n = static_cast<int>(in.Below(200)) - 5;
      if constexpr (std::is_pointer_v<T>) {
        OrvoArray<T> made(n);
        Model<T> mm;
        mm.Resize(n, nullptr);
        Check(made, mm);
        // Copy assignment keeps a's storage and grows it by the rule.
        m.v = mm.v;
        m.Reserve(static_cast<int>(mm.v.size()));
        a = made;
      } else {
        std::vector<T> values(static_cast<std::size_t>(n > 0 ? n : 0));
        for (T& x : values) x = Value<T>(in);
        OrvoArray<T> made(n, values.data());
        Model<T> mm;
        if (n > 0) {
          mm.Reserve(n);
          mm.v = values;
        }
        Check(made, mm);
        OrvoArray<T> filled(n, value);
        Model<T> mf;
        mf.Resize(n, expected);
        Check(filled, mf);
        m = mm;
        a = static_cast<OrvoArray<T>&&>(made);
      }
      break;
    }
    case 20:
      if constexpr (!std::is_pointer_v<T>) {  // overwrite the elements from raw values
        if (b.Size() >= size && in.Bool()) {
          for (int i = 0; i < size; ++i)
            m.v[static_cast<std::size_t>(i)] = mb.v[static_cast<std::size_t>(i)];
          a = b.GetBuffer();
        } else {
          std::vector<T> values(static_cast<std::size_t>(size));
          for (T& x : values) x = Value<T>(in);
          m.v = values;
          a = values.data();
        }
      }
      break;
    default:
      if constexpr (std::is_pointer_v<T>) {
        switch (in.Below(4)) {
          case 0: {  // append another array, or itself
            OrvoArray<T>& other = in.Bool() ? a : b;
            Model<T>& mo = &other == &a ? m : mb;
            if (size + other.Size() > kMaxLength) break;
            const std::vector<T> added = mo.v;
            m.Reserve(size + static_cast<int>(added.size()));
            m.v.insert(m.v.end(), added.begin(), added.end());
            a.Append(other);
            break;
          }
          case 1: {  // remove the elements of another array, or all of itself
            if (in.Bool()) {
              ORVO_FUZZ_CHECK(a.Remove(a) == size);
              m.v.clear();
            } else {
              int removed = 0;
              for (const T& x : mb.v) {
                const int at = m.Locate(x, 0);
                if (at >= 0) {
                  m.v.erase(m.v.begin() + at);
                  ++removed;
                }
              }
              ORVO_FUZZ_CHECK(a.Remove(b) == removed);
            }
            break;
          }
          default: {  // sort, then search
            std::sort(m.v.begin(), m.v.end(), [](T x, T y) { return ComparePointers(x, y) < 0; });
            a.QuickSort(ComparePointers);
            int expectedAt = -1;
            for (int i = 0; i < static_cast<int>(m.v.size()); ++i)
              if (m.v[static_cast<std::size_t>(i)] == expected) {
                expectedAt = i;
                break;
              }
            ORVO_FUZZ_CHECK(a.BinarySearch(expected, ComparePointers) == expectedAt);
            break;
          }
        }
      }
      break;
  }
  Check(arrays[0], models[0]);
  Check(arrays[1], models[1]);
}

template <class T>
void Run(Input& in) {
  OrvoArray<T> arrays[2];
  Model<T> models[2];
  for (int step = 0; step < kMaxSteps && !in.AtEnd(); ++step) Step(arrays, models, in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Reported index errors of the pointer array are expected here: no trace, no abort.
  GetGlobalParameters().SetAssertMode(OrvoAssertMode_NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  switch (in.Below(4)) {
    case 0:
      Run<unsigned char>(in);
      break;
    case 1:
      Run<int>(in);
      break;
    case 2:
      Run<double>(in);
      break;
    default:
      Run<void*>(in);
      break;
  }
  return 0;
}
