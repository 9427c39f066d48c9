// libFuzzer target for OrvoHashTable: operation sequences run against a std::unordered_set<void*>
// model (plus, for tables keyed by value, the rule that equal objects are stored once). After
// every step: the size, a full walk that meets every stored object exactly once and ends with a
// null cursor, the chains against the dense entry area, and the bucket count against the
// growth and shrink rules.
#include <cstdint>
#include <set>
#include <unordered_set>
#include <vector>

#include "../tests/support/HashTableProbe.h"
#include "FuzzInput.h"
#include "OrvoHashTable.h"

namespace {

using OrvoFuzz::Input;
using OrvoInternal::HashTableProbe;

constexpr int kMaxItems = 400;
constexpr int kMaxSteps = 600;

using namespace HashTableItems;

unsigned int ScrambledHash(void* p) {
  return static_cast<Item*>(p)->key * 2654435761u;
}

// The bucket counts of the rules: nice moduli, doubling when full, shrinking below a third.
bool IsNice(long long m) {
  static const int kPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19};
  for (int p : kPrimes)
    if (p < m && m % p == 0) return false;
  return true;
}
unsigned int Nice(long long n) {
  while (!IsNice(n)) ++n;
  return static_cast<unsigned int>(n);
}

struct Model {
  bool byKey;
  OrvoHashTable::HashFunction hash;
  std::unordered_set<void*> stored;
  unsigned int buckets;

  bool Equal(void* a, void* b) const {
    return byKey ? static_cast<Item*>(a)->key == static_cast<Item*>(b)->key : a == b;
  }
  void* Find(void* obj) const {
    if (!byKey) return stored.count(obj) ? obj : nullptr;
    for (void* s : stored)
      if (Equal(s, obj)) return s;
    return nullptr;
  }
};

void CheckTable(const OrvoHashTable& table, const Model& model) {
  ORVO_FUZZ_CHECK(table.Size() == static_cast<int>(model.stored.size()));
  ORVO_FUZZ_CHECK(HashTableProbe::BucketCount(table) == model.buckets);
  ORVO_FUZZ_CHECK(HashTableProbe::ChainFault(table).empty());
  // Dense entry area: slots 0..count-1 hold exactly the stored objects.
  std::unordered_set<void*> slots;
  for (int i = 0; i < table.Size(); ++i)
    ORVO_FUZZ_CHECK(slots.insert(HashTableProbe::Get(table, i)).second);
  ORVO_FUZZ_CHECK(slots == model.stored);
  ORVO_FUZZ_CHECK(HashTableProbe::Get(table, table.Size()) == nullptr);
  ORVO_FUZZ_CHECK(HashTableProbe::Get(table, -1) == nullptr);
  // The whole-table walk.
  std::unordered_set<void*> walked;
  void* cursor = nullptr;
  for (int n = 0;; ++n) {
    ORVO_FUZZ_CHECK(n <= table.Size());
    void* obj = table.GetNextInWalk(cursor);
    if (!obj) break;
    ORVO_FUZZ_CHECK(walked.insert(obj).second);
  }
  ORVO_FUZZ_CHECK(cursor == nullptr);
  ORVO_FUZZ_CHECK(walked == model.stored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);

  // The objects: a key space small enough for many equal objects.
  const int itemCount = 1 + static_cast<int>(in.Below(kMaxItems));
  const unsigned int keySpace = 1 + in.Below(600);
  std::vector<Item> items(static_cast<std::size_t>(itemCount));
  for (int i = 0; i < itemCount; ++i)
    items[static_cast<std::size_t>(i)].key =
        (static_cast<unsigned>(i) * 7919u + in.Byte()) % keySpace;

  // The table: identity keys (default or sized) or value keys with one of four hashes.
  Model model;
  const unsigned int kind = in.Below(6);
  const int requested =
      in.Below(4) == 0 ? -static_cast<int>(in.Below(50)) : static_cast<int>(in.Below(300));
  static const OrvoHashTable::HashFunction kHashes[] = {KeyHash, KeyHashMod5, ConstantHash,
                                                        ScrambledHash};
  OrvoHashTable* table;
  if (kind == 0) {
    table = new OrvoHashTable();
    model.buckets = 11;
  } else if (kind == 1) {
    table = new OrvoHashTable(requested, nullptr, nullptr);  // falls back to identity
    model.buckets = requested < 11 ? 11 : Nice(requested);
  } else {
    model.byKey = true;
    table = new OrvoHashTable(requested, kHashes[kind - 2], KeyCompare);
    model.buckets = requested < 11 ? 11 : Nice(requested);
  }
  if (kind < 2) model.byKey = false;
  model.hash = kind < 2 ? OrvoSimpleHashIt : kHashes[kind - 2];
  CheckTable(*table, model);

  for (int step = 0; step < kMaxSteps && !in.AtEnd(); ++step) {
    void* obj = &items[in.Below(static_cast<unsigned>(itemCount))];
    switch (in.Below(8)) {
      case 0:
      case 1:
      case 2: {
        void* expected = model.Find(obj);
        if (!expected) {
          if (static_cast<int>(model.stored.size()) == static_cast<int>(model.buckets))
            model.buckets = Nice(2LL * model.buckets);
          model.stored.insert(obj);
          expected = obj;
        }
        ORVO_FUZZ_CHECK(table->Insert(obj) == expected);
        break;
      }
      case 3:
        ORVO_FUZZ_CHECK(table->Locate(obj) == model.Find(obj));
        break;
      case 4:
      case 5: {
        void* expected = model.Find(obj);
        if (expected) {
          model.stored.erase(expected);
          const int count = static_cast<int>(model.stored.size());
          if (3 * count < static_cast<int>(model.buckets) && count > 11)
            model.buckets = Nice(static_cast<int>(count * 1.1));
        }
        ORVO_FUZZ_CHECK(table->Remove(obj) == expected);
        break;
      }
      case 6: {  // the objects of one hash value, through GetFirst and GetNext
        const unsigned int h = in.Bool() ? model.hash(obj) : in.U32();
        std::unordered_set<void*> expected;
        for (void* s : model.stored)
          if (model.hash(s) == h) expected.insert(s);
        std::unordered_set<void*> seen;
        for (void* p = table->GetFirst(h); p; p = table->GetNext(static_cast<void* const&>(p))) {
          ORVO_FUZZ_CHECK(seen.insert(p).second);
          ORVO_FUZZ_CHECK(seen.size() <= model.stored.size());
        }
        ORVO_FUZZ_CHECK(seen == expected);
        break;
      }
      default:
        if (in.Below(8) == 0) {
          table->RemoveAll();
          model.stored.clear();
        }
        break;
    }
    CheckTable(*table, model);
  }
  delete table;
  return 0;
}
