// OrvoHashTable: a set of opaque pointers with caller-supplied hash and equality functions.
//
// Guarantees: the table stores pointers only; it never owns, copies or frees the objects.
// Buckets and entries live in one heap block (bucket heads, then as many two-word entries
// as there are buckets), so inserts allocate nothing until the entry area is full, and the
// load factor never exceeds 1. Entries are kept dense: removing moves the last entry into
// the hole. Bucket counts are "nice" (no factor among 2..19 below themselves), at least 11.
// Any Insert, Remove or RemoveAll invalidates walk cursors. Not thread-safe.
//
// Unlike std::unordered_set<void*>, lookups take any object that compares equal to a stored
// one (stored object first, probe second), objects sharing one hash value can be listed with
// GetFirst/GetNext, and a failed growth makes Insert return null instead of throwing.
//
// Example: a set of edges, keyed by their end points.
//
//   struct Edge { int a, b; };
//   auto hash = [](void* p) -> unsigned int {
//     const Edge* e = static_cast<const Edge*>(p);
//     return static_cast<unsigned int>(e->a) * 31u + static_cast<unsigned int>(e->b);
//   };
//   auto equal = [](void* p, void* q) -> int {
//     const Edge* e = static_cast<const Edge*>(p);
//     const Edge* f = static_cast<const Edge*>(q);
//     return e->a == f->a && e->b == f->b;
//   };
//   OrvoHashTable edges(100, hash, equal);     // lambdas without captures are plain functions
//   Edge ab{1, 2}, bc{2, 3}, probe{1, 2};
//   edges.Insert(&ab);
//   edges.Insert(&bc);
//   const Edge* found = static_cast<const Edge*>(edges.Locate(&probe));  // &ab: equal, not same
//   int count = 0;
//   void* cursor = nullptr;                    // a walk over every stored object
//   while (edges.GetNextInWalk(cursor)) ++count;
//   std::printf("%d %d\n", found == &ab, count);
#pragma once

#include "OrvoExport.h"

namespace OrvoInternal {
struct HashTableProbe;  // white-box access for the tests
}

class ORVO_EXPORT OrvoHashTable {
 public:
  using HashFunction = unsigned int (*)(void*);
  using CompareFunction = int (*)(void*, void*);  // non-zero when equal

  // --- Construction ------------------------------------------------------------------
  // Bucket count = max(11, nice modulo of size). Null functions fall back to the simple pair.
  OrvoHashTable(int size, HashFunction hash, CompareFunction compare);
  OrvoHashTable();  // 11 buckets, keyed by pointer identity
  ~OrvoHashTable();
  OrvoHashTable(const OrvoHashTable&) = delete;
  OrvoHashTable& operator=(const OrvoHashTable&) = delete;

  // --- Contents ----------------------------------------------------------------------
  // Returns the stored object equal to obj if any (obj is then not stored), else stores and
  // returns obj. Null only when the table had to grow and could not.
  void* Insert(void* obj);
  void* Locate(void* obj) const;
  // Removes and returns the stored object equal to obj; null when there is none.
  void* Remove(void* obj);
  void RemoveAll();  // keeps the block and the bucket count
  int Size() const { return m_count; }

  // --- Walks -------------------------------------------------------------------------
  // Objects whose hash is h: GetFirst(h), then GetNext(object) until null.
  void* GetFirst(unsigned int h) const;
  void* GetNext(void* obj) const;
  // Whole-table walk in bucket order, then chain order: start with a null cursor; at the
  // end null is returned and the cursor is null again.
  void* GetNext(void*& cursor) const;
  // The same walk. A void* lvalue matches both GetNext forms, so a plain `void* cursor`
  // variable cannot pick this one by overload; this name always does.
  void* GetNextInWalk(void*& cursor) const {
    void* (OrvoHashTable::*walk)(void*&) const = &OrvoHashTable::GetNext;
    return (this->*walk)(cursor);
  }

 private:
  friend struct OrvoInternal::HashTableProbe;

  void* Get(int slot) const;             // null outside 0..count-1
  void** LocateBucket(void* obj) const;  // the entry holding the equal object, or null
  void* NextElem(void* obj) const;       // object in the slot after obj's (null: slot 0)
  void** NextEmptyBucket() const;        // first free entry slot, null when full
  int ReAllocate(int n);                 // 0, or -1 with the table unchanged
  static int UpToNiceModulo(int n);      // -1 when no nice number >= n fits an int

  unsigned int Bucket(void* obj) const { return m_hash(obj) % m_bucketCount; }
  void** Entry(int slot) const { return m_block + m_bucketCount + 2 * slot; }

  CompareFunction m_compare;
  HashFunction m_hash;
  void** m_block;  // bucket heads (entry pointers), then entries {object, next entry}
  unsigned int m_bucketCount;
  int m_count;
};

// Pointer-identity keys: the address shifted right by 3 bits, truncated to 32 bits; and
// 1 when a and b are the same pointer, else 0.
ORVO_EXPORT unsigned int OrvoSimpleHashIt(void* p);
ORVO_EXPORT int OrvoSimpleHashCompare(void* a, void* b);
