// White-box access to OrvoHashTable (a friend of it) and the keyed objects that tests and the
// fuzz target store in it.
#pragma once

#include <set>
#include <string>

#include "OrvoHashTable.h"

namespace OrvoInternal {

struct HashTableProbe {
  static unsigned int BucketCount(const OrvoHashTable& t) { return t.m_bucketCount; }
  static int UpToNiceModulo(int n) { return OrvoHashTable::UpToNiceModulo(n); }
  static void* Get(const OrvoHashTable& t, int slot) { return t.Get(slot); }
  static void* NextElem(const OrvoHashTable& t, void* obj) { return t.NextElem(obj); }

  // Every occupied slot hangs in exactly one chain, the one of its object's bucket; chains end
  // in null and hold nothing but occupied slots. Empty when that holds, else what is wrong.
  static std::string ChainFault(const OrvoHashTable& t) {
    if (t.m_block == nullptr) return "no block";
    if (t.m_count < 0 || t.m_count > static_cast<int>(t.m_bucketCount))
      return "more entries than buckets";
    void** first = t.Entry(0);
    void** end = t.Entry(t.m_count);
    std::set<void**> seen;
    for (unsigned int b = 0; b < t.m_bucketCount; ++b) {
      for (void** e = static_cast<void**>(t.m_block[b]); e != nullptr;
           e = static_cast<void**>(e[1])) {
        if (!(e >= first && e < end && (e - first) % 2 == 0)) return "entry outside slots";
        if (!seen.insert(e).second) return "entry in two chains or a cycle";
        if (t.Bucket(e[0]) != b) return "entry in the wrong bucket";
      }
    }
    if (static_cast<int>(seen.size()) != t.m_count) return "occupied slot in no chain";
    return std::string();
  }
};

}  // namespace OrvoInternal

namespace HashTableItems {

// Objects with a key: equal when their keys are equal, hashed by a chosen rule.
struct Item {
  unsigned int key;
};
inline unsigned int KeyHash(void* p) {
  return static_cast<Item*>(p)->key;
}
inline unsigned int KeyHashMod5(void* p) {
  return static_cast<Item*>(p)->key % 5;
}
inline unsigned int ConstantHash(void*) {
  return 7;
}
inline int KeyCompare(void* a, void* b) {
  return static_cast<Item*>(a)->key == static_cast<Item*>(b)->key;
}

}  // namespace HashTableItems
