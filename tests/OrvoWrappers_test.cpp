/*
 * Tests the hash map wrapper against the behaviour of std::map and the priority queue wrapper
 * against ordering by a comparison object. The map tests cover default insertion by operator[],
 * Insert keeping an existing value, At throwing std::out_of_range, erasing while iterating, copy
 * and move, and a randomized run against std::map. The queue tests go through OrvoMore, which
 * holds a reference-counted OrvoComparisonObject. The fixture creates one such object, counts live
 * instances in m_alive, and releases its own reference in TearDown; a test that releases it
 * earlier must null m_comparison.
 */
#include "OrvoMapWrapper.h"
#include "OrvoPriorityQueueWrapper.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using IdMap = OrvoMapWrapper<unsigned long long, unsigned long long, std::hash<unsigned long long>>;
using Queue = OrvoPriorityQueueWrapper<void*, OrvoMore<void*>>;

// Copies into an ordered std::map so that comparisons do not depend on the wrapper's iteration
// order.
std::map<unsigned long long, unsigned long long> Contents(const IdMap& map) {
  std::map<unsigned long long, unsigned long long> out;
  for (auto it = map.CBegin(); it != map.CEnd(); ++it) out.insert(*it);
  return out;
}

// --- Map
// ------------------------------------------------------------------------------------------

TEST(OrvoMapWrapper, IndexInsertsZeroForAnAbsentKey) {
  IdMap map(0);
  EXPECT_EQ(map[7], 0u);
  EXPECT_EQ(map.Size(), 1u);
  map[7] = 70;
  EXPECT_EQ(map[7], 70u);
  EXPECT_EQ(map.Size(), 1u);
}

TEST(OrvoMapWrapper, InsertKeepsAnExistingValue) {
  IdMap map(4);
  // Insert answers 1 when it adds the pair and 0 when the key is already present, and in that case
  // it leaves the old value 10 in place.
  EXPECT_EQ(map.Insert(1, 10), 1);
  EXPECT_EQ(map.Insert(1, 99), 0);
  EXPECT_EQ(map.At(1), 10u);
  EXPECT_EQ(map.Size(), 1u);
}

TEST(OrvoMapWrapper, AtOfAnAbsentKeyThrowsOutOfRange) {
  IdMap map(0);
  map.Insert(1, 10);
  EXPECT_THROW(map.At(2), std::out_of_range);
  const IdMap& constMap = map;
  EXPECT_EQ(constMap.At(1), 10u);
  EXPECT_THROW(constMap.At(2), std::out_of_range);
  // Non-const At returns a writable reference, so this assignment changes the stored value.
  map.At(1) = 11;
  EXPECT_EQ(constMap.At(1), 11u);
  EXPECT_EQ(map.Size(), 1u);
}

TEST(OrvoMapWrapper, FindEraseAndIterate) {
  IdMap map(0);
  for (unsigned long long k = 0; k < 10; ++k) map.Insert(k, k * k);
  EXPECT_EQ(map.Find(3)->second, 9u);
  EXPECT_TRUE(map.Find(42) == map.End());
  const IdMap& constMap = map;
  EXPECT_TRUE(constMap.Find(42) == constMap.End());

  EXPECT_EQ(map.Erase(3), 1u);
  EXPECT_EQ(map.Erase(3), 0u);
  // Erasing by iterator answers the next entry: erase everything that way.
  std::size_t erased = 0;
  // After an erase the loop does not advance, because Erase already returned the next entry. With
  // 3 gone, keys 0, 2, 4, 6 and 8 are erased, which makes 5, and 1, 5, 7 and 9 remain.
  for (auto it = map.Begin(); it != map.End();) {
    if (it->first % 2 == 0) {
      it = map.Erase(it);
      ++erased;
    } else {
      ++it;
    }
  }
  EXPECT_EQ(erased, 5u);
  const std::map<unsigned long long, unsigned long long> odd{{1, 1}, {5, 25}, {7, 49}, {9, 81}};
  EXPECT_EQ(Contents(map), odd);
  map.Clear();
  EXPECT_EQ(map.Size(), 0u);
  EXPECT_TRUE(map.Begin() == map.End());
}

TEST(OrvoMapWrapper, CopyAndMove) {
  IdMap map(0);
  for (unsigned long long k = 0; k < 5; ++k) map.Insert(k, k + 100);
  IdMap copy(map);
  copy[0] = 0;
  EXPECT_EQ(map.At(0), 100u);

  IdMap moved(std::move(copy));
  EXPECT_EQ(copy.Size(), 0u);  // NOLINT(bugprone-use-after-move): left empty on purpose
  EXPECT_EQ(moved.Size(), 5u);
  EXPECT_EQ(moved.At(0), 0u);

  IdMap assigned(0);
  assigned.Insert(77, 77);
  assigned = map;
  EXPECT_EQ(Contents(assigned), Contents(map));
  IdMap target(0);
  target = std::move(assigned);
  EXPECT_EQ(assigned.Size(), 0u);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(Contents(target), Contents(map));
  copy.Insert(1, 2);  // a moved-from map is usable
  EXPECT_EQ(copy.Size(), 1u);
}

TEST(OrvoMapWrapper, ReserveKeepsContents) {
  IdMap map(-3);  // a negative size counts as 0
  // These 100 keys differ only above bit 31 (1 << 32 = 4294967296), so all of their low 32 bits
  // are zero.
  for (unsigned long long k = 0; k < 100; ++k) map[k << 32] = k;
  const auto before = Contents(map);
  map.Reserve(1000);
  // Reserve with -1 or 0 must neither drop nor change any entry.
  map.Reserve(-1);
  map.Reserve(0);
  EXPECT_EQ(Contents(map), before);
}

TEST(OrvoMapWrapper, MatchesStdMap) {
  IdMap map(0);
  std::map<unsigned long long, unsigned long long> model;
  // The fixed seed makes the 3000 steps reproducible, and drawing keys from 0 to 199 makes repeats
  // and absent-key cases frequent.
  std::mt19937_64 random(7u);
  for (int step = 0; step < 3000; ++step) {
    const unsigned long long key = random() % 200;
    switch (random() % 4) {
      case 0:
        // std::map::emplace does not overwrite either, so its bool turned into 1 or 0 must match
        // Insert.
        ASSERT_EQ(map.Insert(key, step), model.emplace(key, step).second ? 1 : 0);
        break;
      case 1:
        ASSERT_EQ(map.Erase(key), model.erase(key));
        break;
      case 2:
        // Both containers default-insert 0 for an absent key, so their sizes stay equal here too.
        ASSERT_EQ(map[key], model[key]);
        break;
      default:
        ASSERT_EQ(map.Find(key) == map.End(), model.count(key) == 0);
    }
    ASSERT_EQ(map.Size(), model.size());
  }
  EXPECT_EQ(Contents(map), model);
}

// --- Priority queue ------------------------------------------------------------------------------

// Orders pointers to doubles, larger values first; counts live objects.
class ByValueDescending : public OrvoComparisonObject {
 public:
  explicit ByValueDescending(int* alive) : m_alive(alive) { ++*m_alive; }
  ~ByValueDescending() override { --*m_alive; }
  // Returns nonzero when the first double is larger; the element that comes first is on top, so
  // 9.0 pops before 5.0.
  unsigned char ComesBefore(void* first, void* second) const override {
    return *static_cast<double*>(first) > *static_cast<double*>(second);
  }

 private:
  int* m_alive;
};

class OrvoPriorityQueueWrapperTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // By this point the test's queues are destroyed, so dropping the fixture's reference should
    // bring the count to zero.
    if (m_comparison != nullptr) m_comparison->Release();
    EXPECT_EQ(m_alive, 0) << "comparison object leaked or released twice";
  }
  OrvoMore<void*> More() {
    if (m_comparison == nullptr) m_comparison = new ByValueDescending(&m_alive);
    return OrvoMore<void*>(m_comparison);
  }

  int m_alive = 0;
  ByValueDescending* m_comparison = nullptr;
};

TEST_F(OrvoPriorityQueueWrapperTest, TopIsTheFirstInComparisonOrder) {
  double values[] = {3.0, 9.0, 1.0, 5.0};
  Queue queue(More());
  for (double& v : values) queue.Push(&v);
  std::vector<double> popped;
  while (!queue.Empty()) {
    popped.push_back(*static_cast<double*>(queue.Top()));
    queue.Pop();
  }
  EXPECT_EQ(popped, (std::vector<double>{9.0, 5.0, 3.0, 1.0}));
  EXPECT_EQ(queue.Top(), nullptr);  // empty: null, and Pop does nothing
  queue.Pop();
  EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(OrvoPriorityQueueWrapperTest, EquivalentElementsAreQueuedOnce) {
  double a = 2.0, twin = 2.0, b = 4.0;
  Queue queue(More());
  queue.Push(&a);
  queue.Push(&a);
  EXPECT_EQ(queue.Size(), 1u);
  // Neither 2.0 comes before the other, so they are equivalent and twin is not added. Later,
  // Remove(&twin) removes a.
  queue.Push(&twin);  // equal value: equivalent
  EXPECT_EQ(queue.Size(), 1u);
  queue.Push(&b);
  EXPECT_EQ(queue.Size(), 2u);
  queue.Remove(&twin);  // removes the equivalent a
  EXPECT_EQ(queue.Size(), 1u);
  EXPECT_EQ(queue.Top(), &b);
  queue.Remove(&a);  // absent: nothing
  EXPECT_EQ(queue.Size(), 1u);
  queue.Clear();
  EXPECT_EQ(queue.Empty(), 1);
}

TEST_F(OrvoPriorityQueueWrapperTest, InsertQueuesTheAddressesOfAnArray) {
  struct Object {
    double value;
    char padding[16];
  };
  static_assert(sizeof(Object) == 24);
  Object objects[4] = {{1.0, {}}, {4.0, {}}, {2.0, {}}, {3.0, {}}};
  char* first = reinterpret_cast<char*>(objects);
  // Insert(first, last, stride) queues first, first + stride, and so on below last. For 96/24 that
  // gives offsets 0, 24, 48, 72 (4 entries); 90/24 also gives 4; 72/24 gives 3; 96/48 gives 0 and
  // 48 (2 entries). An empty range or a zero or negative stride queues nothing.
  const struct {
    int length, stride;
    std::size_t queued;
  } cases[] = {{96, 24, 4}, {0, 24, 0}, {90, 24, 4}, {72, 24, 3},
               {96, 48, 2}, {96, 0, 0}, {96, -24, 0}};
  for (const auto& c : cases) {
    Queue queue(More());
    queue.Insert(first, first + c.length, c.stride);
    EXPECT_EQ(queue.Size(), c.queued) << c.length << " / " << c.stride;
  }
  Queue queue(More());
  queue.Insert(first, first + 96, 24);
  // objects[1] holds 4.0, the largest value.
  EXPECT_EQ(queue.Top(), &objects[1]);
  queue.Insert(first + 96, first, 24);  // last before first: nothing
  EXPECT_EQ(queue.Size(), 4u);
}

TEST_F(OrvoPriorityQueueWrapperTest, CopiesShareTheComparisonObject) {
  double a = 1.0, b = 2.0;
  {
    Queue queue(More());
    EXPECT_EQ(m_comparison->RefCount(), 2);  // ours and the queue's
    queue.Push(&a);
    Queue copy(queue);
    EXPECT_EQ(m_comparison->RefCount(), 3);
    copy.Push(&b);
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_EQ(copy.Top(), &b);
    Queue assigned(OrvoMore<void*>(nullptr));
    assigned = copy;
    EXPECT_EQ(m_comparison->RefCount(), 4);
    const Queue& same = assigned;
    // Self-assignment takes no extra reference, so the count stays at 4.
    assigned = same;
    EXPECT_EQ(m_comparison->RefCount(), 4);
    EXPECT_EQ(assigned.Size(), 2u);
  }
  // The three queues have released their references, which leaves only the fixture's.
  EXPECT_EQ(m_comparison->RefCount(), 1);
}

TEST_F(OrvoPriorityQueueWrapperTest, TheLastReleaseDeletesTheComparisonObject) {
  double a = 1.0;
  {
    Queue queue(More());
    queue.Push(&a);
    // Nulling the pointer keeps TearDown from releasing a second time.
    m_comparison->Release();  // give up our reference; the queue keeps the object alive
    m_comparison = nullptr;
    EXPECT_EQ(m_alive, 1);
    EXPECT_EQ(queue.Top(), &a);
  }
  EXPECT_EQ(m_alive, 0);
}

TEST(OrvoMore, WithoutAComparisonObjectOrdersByDescendingAddress) {
  int values[3] = {0, 0, 0};
  Queue queue{OrvoMore<void*>(nullptr)};
  for (int& v : values) queue.Push(&v);
  // Elements of an array rise in address, so the last element is on top.
  EXPECT_EQ(queue.Top(), &values[2]);
}

}  // namespace
