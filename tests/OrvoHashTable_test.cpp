/*
 * Exercises OrvoHashTable, a set of caller-owned object pointers that finds objects through a hash
 * function and a compare function, and falls back to pointer identity when these are null or not
 * given. Objects sit in a dense slot array and are linked into per-bucket chains; the bucket count
 * is rounded up to a "nice" modulo, grows past eleven objects in eleven buckets and shrinks when a
 * removal leaves the table less than a third full. HashTableProbe reads the internals (bucket
 * count, slots, chain links, a consistency check). A replacement nothrow array new lets tests make
 * growth, shrinking or construction fail, and a parameterized property test checks the table
 * against std::unordered_set.
 */
#include "OrvoHashTable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/HashTableProbe.h"

// --- Allocation failure switch ---------------------------------------------------------------
// The table allocates with nothrow new[]; this replacement lets a test make it fail.
namespace {
// While true, every nothrow array new in the process returns null; tests clear it right after the
// calls under test, before any assertion.
bool g_failNothrowArrayNew = false;
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (g_failNothrowArrayNew) return nullptr;
  try {
    // Goes through the throwing form and turns any exception into null, so the replacement keeps
    // its noexcept promise.
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

using OrvoInternal::HashTableProbe;

namespace {

using namespace HashTableItems;

void ExpectConsistent(const OrvoHashTable& t) {
  // ChainFault returns an empty string when the slots and chains agree, and a description of the
  // first fault otherwise.
  EXPECT_EQ(HashTableProbe::ChainFault(t), "");
}

std::vector<void*> Walk(const OrvoHashTable& table) {
  std::vector<void*> seen;
  void* cursor = nullptr;
  // The cursor starts at null, and GetNextInWalk moves it forward; it must be back at null once
  // the walk ends.
  for (void* obj = table.GetNextInWalk(cursor); obj != nullptr; obj = table.GetNextInWalk(cursor)) {
    seen.push_back(obj);
    if (seen.size() > 100000) break;  // a cycle would never end
  }
  EXPECT_EQ(cursor, nullptr);
  return seen;
}

std::vector<Item> MakeItems(unsigned int n) {
  std::vector<Item> items(n);
  // Keys 0 to n-1 are all distinct, so KeyCompare never treats two of these items as equal.
  for (unsigned int i = 0; i < n; ++i) items[i].key = i;
  return items;
}

// --- Bucket counts ------------------------------------------------------------------------------

TEST(OrvoHashTableBuckets, NiceModulo) {
  const struct {
    int request, nice;
  } cases[] = {{2, 2},   {3, 3},   {4, 5},     {9, 11},    {11, 11},
               {12, 13}, {13, 13}, {14, 17},   {17, 17},   {19, 19},
               {20, 23}, {21, 23}, {22, 23},   {23, 23},   {25, 29},
               {29, 29}, {49, 53}, {100, 101}, {529, 529}, {2147483647, 2147483647}};
  for (const auto& c : cases) {
    EXPECT_EQ(HashTableProbe::UpToNiceModulo(c.request), c.nice) << c.request;
  }
}

TEST(OrvoHashTableBuckets, ConstructorSizes) {
  const struct {
    int size;
    unsigned int buckets;
  } cases[] = {{-5, 11}, {0, 11}, {1, 11}, {10, 11}, {11, 11}, {12, 13}, {61, 61}, {100, 101}};
  for (const auto& c : cases) {
    OrvoHashTable table(c.size, KeyHash, KeyCompare);
    EXPECT_EQ(HashTableProbe::BucketCount(table), c.buckets) << c.size;
    EXPECT_EQ(table.Size(), 0);
  }
  OrvoHashTable byIdentity;
  EXPECT_EQ(HashTableProbe::BucketCount(byIdentity), 11u);
}

TEST(OrvoHashTableBuckets, TwelfthInsertGrowsTo23) {
  std::vector<Item> items = MakeItems(12);
  OrvoHashTable table(0, KeyHash, KeyCompare);
  for (int i = 0; i < 11; ++i) ASSERT_EQ(table.Insert(&items[i]), &items[i]);
  // Eleven objects still fit in eleven buckets; the twelfth insert re-buckets to 23 before it
  // stores the object.
  EXPECT_EQ(HashTableProbe::BucketCount(table), 11u);
  ASSERT_EQ(table.Insert(&items[11]), &items[11]);
  EXPECT_EQ(HashTableProbe::BucketCount(table), 23u);
  EXPECT_EQ(table.Size(), 12);
  for (Item& item : items) EXPECT_EQ(table.Locate(&item), &item);
  ExpectConsistent(table);
}

TEST(OrvoHashTableBuckets, ShrinksWhenLessThanAThirdFull) {
  std::vector<Item> items = MakeItems(30);
  OrvoHashTable table(61, KeyHash, KeyCompare);
  for (Item& item : items) table.Insert(&item);
  for (int i = 0; i < 9; ++i) {
    // With 61 buckets, 21 objects left is not under a third (3 × 21 = 63), so the first nine
    // removals keep 61.
    table.Remove(&items[i]);
    EXPECT_EQ(HashTableProbe::BucketCount(table), 61u) << "size " << table.Size();
  }
  table.Remove(&items[9]);  // 20 left: 3 x 20 < 61, re-bucketed to nice(22)
  EXPECT_EQ(table.Size(), 20);
  EXPECT_EQ(HashTableProbe::BucketCount(table), 23u);
  for (int i = 10; i < 30; ++i) EXPECT_EQ(table.Locate(&items[i]), &items[i]);
  ExpectConsistent(table);
  for (int i = 10; i < 30; ++i) table.Remove(&items[i]);  // 3 x n < 23 only below 12
  // The 23-bucket table is never shrunk again: by the time 3 × n falls below 23, n is 7 or less.
  EXPECT_EQ(HashTableProbe::BucketCount(table), 23u);
}

TEST(OrvoHashTableBuckets, SmallCountsNeverShrink) {
  std::vector<Item> items = MakeItems(13);
  OrvoHashTable table(101, KeyHash, KeyCompare);
  for (Item& item : items) table.Insert(&item);
  // The shrink target is nice(12) = 13.
  table.Remove(&items[0]);  // 12 left: 36 < 101, re-bucketed to nice(13)
  EXPECT_EQ(HashTableProbe::BucketCount(table), 13u);

  OrvoHashTable small(101, KeyHash, KeyCompare);
  for (int i = 0; i < 12; ++i) small.Insert(&items[i]);
  for (int i = 0; i < 12; ++i) {
    // Starting from 12 objects, each removal leaves 11 or fewer, and a table that small is not
    // re-bucketed even at 101 buckets.
    small.Remove(&items[i]);
    EXPECT_EQ(HashTableProbe::BucketCount(small), 101u);
  }
}

// --- Contents -----------------------------------------------------------------------------------

TEST(OrvoHashTable, InsertOfAnEqualObjectReturnsTheStoredOne) {
  Item stored{42}, twin{42}, other{43};
  OrvoHashTable table(0, KeyHash, KeyCompare);
  EXPECT_EQ(table.Insert(&stored), &stored);
  // An equal object is not stored a second time: Insert returns the object already held, and
  // Locate and Remove through the twin reach that same stored object.
  EXPECT_EQ(table.Insert(&twin), &stored);
  EXPECT_EQ(table.Size(), 1);
  EXPECT_EQ(table.Locate(&twin), &stored);
  EXPECT_EQ(table.Locate(&other), nullptr);
  EXPECT_EQ(table.Remove(&twin), &stored);
  EXPECT_EQ(table.Size(), 0);
}

TEST(OrvoHashTable, RemoveFromOneObjectAndOfAbsentObjects) {
  Item a{1}, b{2};
  OrvoHashTable table(0, KeyHash, KeyCompare);
  // Remove returns null for an absent object whether the table is empty, holds one object or holds
  // several.
  EXPECT_EQ(table.Remove(&a), nullptr);  // empty
  table.Insert(&a);
  EXPECT_EQ(table.Remove(&b), nullptr);  // count 1, other object
  EXPECT_EQ(table.Size(), 1);
  EXPECT_EQ(table.Remove(&a), &a);
  EXPECT_EQ(table.Size(), 0);
  EXPECT_EQ(table.Locate(&a), nullptr);
  EXPECT_TRUE(Walk(table).empty());
  table.Insert(&a);
  table.Insert(&b);
  Item absent{3};
  EXPECT_EQ(table.Remove(&absent), nullptr);
  EXPECT_EQ(table.Size(), 2);
}

TEST(OrvoHashTable, RemoveKeepsEntriesDense) {
  // One chain: removing its head moves the last slot into slot 0.
  std::vector<Item> items = MakeItems(4);
  // ConstantHash puts every object in one chain, so the removal exercises slot compaction inside a
  // single chain.
  OrvoHashTable table(0, ConstantHash, KeyCompare);
  for (Item& item : items) table.Insert(&item);
  EXPECT_EQ(table.Remove(&items[0]), &items[0]);
  EXPECT_EQ(HashTableProbe::Get(table, 0), &items[3]);
  EXPECT_EQ(HashTableProbe::Get(table, 2), &items[2]);
  // The last slot is emptied after the move, so slots stay dense with no gap to skip.
  EXPECT_EQ(HashTableProbe::Get(table, 3), nullptr);
  EXPECT_EQ(HashTableProbe::NextElem(table, nullptr), &items[3]);
  EXPECT_EQ(HashTableProbe::NextElem(table, &items[1]), &items[2]);
  EXPECT_EQ(HashTableProbe::NextElem(table, &items[2]), nullptr);
  ExpectConsistent(table);
  // Chain order is untouched: 1, 2, 3.
  EXPECT_EQ(Walk(table), (std::vector<void*>{&items[1], &items[2], &items[3]}));
}

TEST(OrvoHashTable, RemoveAllKeepsTheBlock) {
  std::vector<Item> items = MakeItems(40);
  OrvoHashTable table(0, KeyHash, KeyCompare);
  for (Item& item : items) table.Insert(&item);
  const unsigned int buckets = HashTableProbe::BucketCount(table);
  // RemoveAll empties the table but keeps its bucket block, so the next Insert needs no
  // allocation.
  table.RemoveAll();
  EXPECT_EQ(table.Size(), 0);
  EXPECT_EQ(HashTableProbe::BucketCount(table), buckets);
  EXPECT_EQ(table.Locate(&items[5]), nullptr);
  EXPECT_EQ(table.GetFirst(5), nullptr);
  EXPECT_TRUE(Walk(table).empty());
  EXPECT_EQ(table.Insert(&items[5]), &items[5]);
  EXPECT_EQ(Walk(table), std::vector<void*>{&items[5]});
}

TEST(OrvoHashTable, GetFirstAndGetNextListOneHashValue) {
  // hash = key mod 5: hashes 0..4 land in buckets 0..4 whatever the bucket count, so each
  // chain holds one hash value; hash 16 has a bucket of its own and finds nothing.
  std::vector<Item> items = MakeItems(30);
  OrvoHashTable table(0, KeyHashMod5, KeyCompare);
  for (Item& item : items) table.Insert(&item);
  for (unsigned int h = 0; h < 5; ++h) {
    std::multiset<unsigned int> keys;
    for (void* obj = table.GetFirst(h); obj != nullptr;
         obj = table.GetNext(static_cast<Item*>(obj))) {
      EXPECT_EQ(static_cast<Item*>(obj)->key % 5, h);
      keys.insert(static_cast<Item*>(obj)->key);
    }
    // The 30 keys give 6 per residue; the set check below confirms that no object was listed
    // twice.
    EXPECT_EQ(keys.size(), 6u) << h;
    EXPECT_EQ(std::set<unsigned int>(keys.begin(), keys.end()).size(), 6u);
  }
  EXPECT_EQ(table.GetFirst(16), nullptr);
  Item absent{100};
  // GetNext of an object that is not stored returns null.
  EXPECT_EQ(table.GetNext(&absent), nullptr);
}

TEST(OrvoHashTable, GetFirstSkipsOtherHashesInTheSameBucket) {
  // Keys 3 and 14 share bucket 3 of 11 but not their hash.
  Item a{3}, b{14}, c{25};
  OrvoHashTable table(0, KeyHash, KeyCompare);
  table.Insert(&b);
  table.Insert(&a);
  table.Insert(&c);
  EXPECT_EQ(table.GetFirst(3), &a);
  EXPECT_EQ(table.GetNext(&a), nullptr);
  EXPECT_EQ(table.GetFirst(14), &b);
  EXPECT_EQ(table.GetNext(&b), nullptr);
  EXPECT_EQ(table.GetFirst(25), &c);
}

TEST(OrvoHashTable, SimpleHashFunctions) {
  // 0x1000 gives 0x200, that is the address shifted right by three bits.
  EXPECT_EQ(OrvoSimpleHashIt(reinterpret_cast<void*>(std::uintptr_t{0x1000})), 0x200u);
  EXPECT_EQ(OrvoSimpleHashIt(nullptr), 0u);
  if (sizeof(void*) == 8) {
    const std::uintptr_t wide = static_cast<std::uintptr_t>(0x123456789ULL << 3);
    // (0x123456789 << 3) shifted back gives 0x123456789; the 32-bit result drops the top digit.
    EXPECT_EQ(OrvoSimpleHashIt(reinterpret_cast<void*>(wide)), 0x23456789u);  // truncated
  }
  long long pair[2] = {0, 0};  // 8 bytes apart: different hashes
  long long &x = pair[0], &y = pair[1];
  EXPECT_EQ(OrvoSimpleHashCompare(&x, &x), 1);
  // The compare looks at addresses only, so two objects both holding 0 are still different.
  EXPECT_EQ(OrvoSimpleHashCompare(&x, &y), 0);

  OrvoHashTable byIdentity;
  EXPECT_EQ(byIdentity.Insert(&x), &x);
  EXPECT_EQ(byIdentity.Insert(&y), &y);
  EXPECT_EQ(byIdentity.Locate(&x), &x);
  EXPECT_EQ(byIdentity.GetFirst(OrvoSimpleHashIt(&y)), &y);
}

TEST(OrvoHashTable, NullFunctionsFallBackToPointerIdentity) {
  int x = 0;
  // Null hash and compare functions make the table compare by address, as the default constructor
  // does.
  OrvoHashTable table(0, nullptr, nullptr);
  EXPECT_EQ(table.Insert(&x), &x);
  EXPECT_EQ(table.Locate(&x), &x);
}

// --- Allocation failure
// ---------------------------------------------------------------------------

TEST(OrvoHashTableAllocation, FailedGrowthLeavesTheTableAsItWas) {
  std::vector<Item> items = MakeItems(12);
  OrvoHashTable table(0, KeyHash, KeyCompare);
  for (int i = 0; i < 11; ++i) table.Insert(&items[i]);
  g_failNothrowArrayNew = true;
  // Growth to 23 buckets cannot allocate, so the insert fails with null and the table keeps its
  // eleven objects and eleven buckets.
  void* result = table.Insert(&items[11]);
  // An object already stored is found before any growth is needed, so this insert still succeeds
  // during the failure.
  void* duplicate = table.Insert(&items[3]);  // found without growing
  g_failNothrowArrayNew = false;
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(duplicate, &items[3]);
  EXPECT_EQ(table.Size(), 11);
  EXPECT_EQ(HashTableProbe::BucketCount(table), 11u);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(table.Locate(&items[i]), &items[i]);
  ExpectConsistent(table);
  EXPECT_EQ(table.Insert(&items[11]), &items[11]);
}

TEST(OrvoHashTableAllocation, FailedShrinkStillRemoves) {
  std::vector<Item> items = MakeItems(13);
  OrvoHashTable table(101, KeyHash, KeyCompare);
  for (Item& item : items) table.Insert(&item);
  g_failNothrowArrayNew = true;
  // The shrink to 13 buckets cannot allocate, but the removal still happens and the table stays at
  // 101 buckets.
  void* removed = table.Remove(&items[0]);
  g_failNothrowArrayNew = false;
  EXPECT_EQ(removed, &items[0]);
  EXPECT_EQ(table.Size(), 12);
  EXPECT_EQ(HashTableProbe::BucketCount(table), 101u);
  ExpectConsistent(table);
}

TEST(OrvoHashTableAllocation, FailedConstructionRetriesOnInsert) {
  g_failNothrowArrayNew = true;
  // Construction gets no block; every query below must answer as for an empty table instead of
  // crashing.
  OrvoHashTable table(0, KeyHash, KeyCompare);
  Item a{1};
  void* result = table.Insert(&a);
  g_failNothrowArrayNew = false;
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(table.Locate(&a), nullptr);
  EXPECT_EQ(table.Remove(&a), nullptr);
  EXPECT_EQ(table.GetFirst(1), nullptr);
  EXPECT_TRUE(Walk(table).empty());
  // The first insert after the failure ends builds the missing block.
  EXPECT_EQ(table.Insert(&a), &a);
  EXPECT_EQ(table.Locate(&a), &a);
}

// --- Property: the table behaves as a set
// ---------------------------------------------------------

struct PropertyCase {
  // Used only to name the test instance.
  const char* name;
  OrvoHashTable::HashFunction hash;
};

class OrvoHashTableProperty : public ::testing::TestWithParam<PropertyCase> {};

// Random inserts, removes and lookups against std::unordered_set; after every step the
// sizes agree, a full walk visits every stored object once, and the block is consistent.
// Phases of mostly inserting and mostly removing cross the growth and shrink thresholds.
TEST_P(OrvoHashTableProperty, MatchesUnorderedSet) {
  // 400 distinct keys; a fixed seed makes every run take the same steps.
  std::vector<Item> pool = MakeItems(400);
  OrvoHashTable table(0, GetParam().hash, KeyCompare);
  std::unordered_set<void*> model;
  std::mt19937 random(20240607u);
  const int steps = 6000;
  unsigned int buckets = HashTableProbe::BucketCount(table);
  int grown = 0, shrunk = 0;
  for (int step = 0; step < steps; ++step) {
    // Phases of 1000 steps alternate: while growing, inserts take 7 of 10 ops, removes 2 and
    // lookups 1; while shrinking, inserts take 1, removes 8 and lookups 1.
    const bool growing = (step / 1000) % 2 == 0;
    Item* item = &pool[random() % pool.size()];
    const unsigned int op = random() % 10;
    if (op < (growing ? 7u : 1u)) {
      // Pool items have distinct keys, so even inserting an item already stored returns the item
      // itself.
      ASSERT_EQ(table.Insert(item), item);
      model.insert(item);
    } else if (op < 9) {
      void* expected = model.erase(item) != 0 ? item : nullptr;
      ASSERT_EQ(table.Remove(item), expected);
    } else {
      ASSERT_EQ(table.Locate(item), model.count(item) != 0 ? item : nullptr);
    }
    ASSERT_EQ(table.Size(), static_cast<int>(model.size())) << "step " << step;
    std::vector<void*> walked = Walk(table);
    ASSERT_EQ(walked.size(), model.size()) << "step " << step;
    ASSERT_EQ(std::unordered_set<void*>(walked.begin(), walked.end()), model) << "step " << step;
    ASSERT_NO_FATAL_FAILURE(ExpectConsistent(table)) << "step " << step;
    const unsigned int now = HashTableProbe::BucketCount(table);
    // Counts bucket changes in each direction.
    grown += now > buckets;
    shrunk += now < buckets;
    buckets = now;
  }
  EXPECT_GT(grown, 2);  // the sequence really crossed both thresholds
  EXPECT_GT(shrunk, 2);
  for (void* obj : model) ASSERT_EQ(table.Locate(obj), obj);
}

// The three hash rules cover distinct hashes per key, only five hash values, and one chain for
// everything; the lambda turns each case name into the test name.
INSTANTIATE_TEST_SUITE_P(HashRules, OrvoHashTableProperty,
                         ::testing::Values(PropertyCase{"Key", KeyHash},
                                           PropertyCase{"KeyMod5", KeyHashMod5},
                                           PropertyCase{"Constant", ConstantHash}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
