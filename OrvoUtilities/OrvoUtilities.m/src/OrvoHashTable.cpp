/*
 * Keeps a set of opaque object pointers in one allocated block. The first bucketCount words are
 * chain heads, followed by bucketCount two-word entries held densely in slots 0..count-1, so the
 * table holds at most as many entries as it has buckets. Each chain is singly linked through the
 * entries' second words, and the two function pointers supply hashing and equality. Insert appends
 * to the end of a chain and grows the block through ReAllocate when every slot is used, while
 * Remove unlinks an entry, moves the last slot into the hole and shrinks a sparse table. Slots
 * give an index order (Get, NextElem) and chains a bucket order (GetNext with a cursor).
 */
#include "OrvoHashTable.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>

namespace {

// Smallest table; also the count up to which a table never shrinks.
constexpr int kMinBuckets = 11;

// A bucket count is "nice" when none of these smaller than it divides it.
constexpr int kSmallPrimes[] = {2, 3, 5, 7, 11, 13, 17, 19};

// The block holds 3 words per bucket: its head and a two-word entry.
constexpr std::size_t kWordsPerBucket = 3;

// An entry is two words: the object, then the next entry of its chain (null at the end).
void** NextOf(void** entry) {
  return static_cast<void**>(entry[1]);
}

// Example: 21 fails on 3 and 23 passes. 11 and 13 pass because a prime is tested only when it is
// smaller than m, and 0 or 1 pass because nothing is tested.
bool IsNice(long long m) {
  for (int p : kSmallPrimes) {
    if (p < m && m % p == 0) return false;
  }
  return true;
}

}  // namespace

OrvoHashTable::OrvoHashTable(int size, HashFunction hash, CompareFunction compare)
    : m_compare(compare ? compare : OrvoSimpleHashCompare),
      m_hash(hash ? hash : OrvoSimpleHashIt),
      m_block(nullptr),
      m_bucketCount(0),
      m_count(0) {
  // Example: size 0 gives 0, since 0 is nice, and that is raised to 11. Size 20 gives 23, because
  // 20, 21 and 22 each have a small factor.
  int buckets = UpToNiceModulo(size);
  m_bucketCount = static_cast<unsigned int>(buckets > kMinBuckets ? buckets : kMinBuckets);
  // On failure the block stays null; the first Insert tries again.
  ReAllocate(static_cast<int>(m_bucketCount));
}

OrvoHashTable::OrvoHashTable() : OrvoHashTable(0, OrvoSimpleHashIt, OrvoSimpleHashCompare) {}

OrvoHashTable::~OrvoHashTable() {
  delete[] m_block;
}

int OrvoHashTable::UpToNiceModulo(int n) {
  // Counts up from n with a 64-bit counter so that passing INT_MAX cannot overflow. It returns -1
  // only when no nice value lies in n..INT_MAX, and returns a negative n as it is, since IsNice
  // accepts it.
  for (long long m = n; m <= INT_MAX; ++m) {
    if (IsNice(m)) return static_cast<int>(m);
  }
  return -1;
}

int OrvoHashTable::ReAllocate(int n) {
  // n below 1 means grow to twice the current bucket count; for example, 11 buckets ask for 22 and
  // get 23.
  long long request = n >= 1 ? n : 2LL * m_bucketCount;
  if (request > INT_MAX) return -1;
  int buckets = UpToNiceModulo(static_cast<int>(request));
  // The entry area is as large as the bucket count, so a count that cannot hold the present
  // entries is refused and the old block stays in use.
  if (buckets < 1 || buckets < m_count) return -1;
  const std::size_t bucketCount = static_cast<std::size_t>(buckets);
  // Keeps the byte size of 3 x buckets pointers within size_t.
  if (bucketCount > SIZE_MAX / sizeof(void*) / kWordsPerBucket) return -1;
  void** block = new (std::nothrow) void*[kWordsPerBucket * bucketCount];
  if (block == nullptr) return -1;
  for (std::size_t b = 0; b < bucketCount; ++b) block[b] = nullptr;

  // Re-insert in slot order so every chain keeps the order of its slots.
  void** entries = block + bucketCount;
  for (int slot = 0; slot < m_count; ++slot) {
    void* obj = Entry(slot)[0];
    void** entry = entries + 2 * slot;
    entry[0] = obj;
    entry[1] = nullptr;
    // Bucket positions are recomputed with the new modulus, but slot numbers stay the same, so
    // Get(i) returns the same object after a reallocation.
    void** head = block + m_hash(obj) % bucketCount;
    if (*head == nullptr) {
      *head = entry;
    } else {
      void** last = static_cast<void**>(*head);
      while (NextOf(last) != nullptr) last = NextOf(last);
      last[1] = entry;
    }
  }
  delete[] m_block;
  m_block = block;
  m_bucketCount = static_cast<unsigned int>(buckets);
  return 0;
}

void* OrvoHashTable::Get(int slot) const {
  if (m_block == nullptr || slot < 0 || slot >= m_count) return nullptr;
  return Entry(slot)[0];
}

void** OrvoHashTable::LocateBucket(void* obj) const {
  if (m_block == nullptr || m_count == 0) return nullptr;
  // Returns the matching entry's address in the block, not the object, or null. NextElem and
  // GetNext compute from that address.
  for (void** entry = static_cast<void**>(m_block[Bucket(obj)]); entry != nullptr;) {
    if (m_compare(entry[0], obj)) return entry;
    void** next = NextOf(entry);
    // An entry linked to itself ends the walk instead of looping.
    if (next == entry) break;
    entry = next;
  }
  return nullptr;
}

void* OrvoHashTable::NextElem(void* obj) const {
  // A null argument starts at slot 0. Otherwise the entry's distance from slot 0, in two-word
  // units, is its slot, and the object of the following slot is returned, or null after the last
  // slot.
  if (obj == nullptr) return Get(0);
  void** entry = LocateBucket(obj);
  if (entry == nullptr) return nullptr;
  return Get(static_cast<int>((entry - Entry(0)) / 2) + 1);
}

void** OrvoHashTable::NextEmptyBucket() const {
  // Entries fill the slots in order, so the first free slot is m_count. Null when every slot is
  // used, which makes Insert grow.
  if (m_block == nullptr || m_count >= static_cast<int>(m_bucketCount)) return nullptr;
  return Entry(m_count);
}

void* OrvoHashTable::Insert(void* obj) {
  // A block that the constructor failed to allocate is tried again here with the stored bucket
  // count.
  if (m_block == nullptr && ReAllocate(static_cast<int>(m_bucketCount)) != 0) return nullptr;
  for (;;) {
    const unsigned int bucket = Bucket(obj);
    void** last = nullptr;
    for (void** entry = static_cast<void**>(m_block[bucket]); entry != nullptr;) {
      // An equal object already present is returned instead of obj and nothing is added, so a
      // caller can spot a duplicate by comparing the result with obj.
      if (m_compare(entry[0], obj)) return entry[0];
      last = entry;
      void** next = NextOf(entry);
      if (next == entry) break;
      entry = next;
    }
    void** entry = NextEmptyBucket();
    if (entry != nullptr) {
      entry[0] = obj;
      entry[1] = nullptr;
      if (last != nullptr) {
        last[1] = entry;
      } else {
        m_block[bucket] = entry;
      }
      ++m_count;
      return obj;
    }
    // When the table is full it grows and the loop starts over, because obj's bucket changes with
    // the new count and last pointed into the freed block.
    if (ReAllocate(0) != 0) return nullptr;
  }
}

void* OrvoHashTable::Locate(void* obj) const {
  void** entry = LocateBucket(obj);
  return entry != nullptr ? entry[0] : nullptr;
}

void* OrvoHashTable::Remove(void* obj) {
  if (m_block == nullptr || m_count == 0) return nullptr;
  const unsigned int bucket = Bucket(obj);
  void** entry = static_cast<void**>(m_block[bucket]);
  // With one entry, the bucket head is the only candidate and no slot needs to move.
  if (m_count == 1) {
    if (entry == nullptr || !m_compare(entry[0], obj)) return nullptr;
    m_block[bucket] = nullptr;
    m_count = 0;
    return entry[0];
  }

  void** previous = nullptr;
  while (entry != nullptr && !m_compare(entry[0], obj)) {
    void** next = NextOf(entry);
    previous = entry;
    entry = next != entry ? next : nullptr;
  }
  if (entry == nullptr) return nullptr;
  void* removed = entry[0];
  if (previous != nullptr) {
    previous[1] = entry[1];
  } else {
    m_block[bucket] = entry[1];
  }

  // Keep the entries dense: the last one moves into the freed slot.
  void** lastEntry = Entry(m_count - 1);
  if (lastEntry != entry) {
    // Walks from the head word of lastEntry's chain along the link words (each entry's second
    // word) to the one that points at lastEntry and redirects it to the freed slot. It then copies
    // the object and link there, so the chain stays intact and the slots stay dense.
    void** link = m_block + Bucket(lastEntry[0]);  // the word pointing at lastEntry
    while (*link != nullptr && *link != lastEntry) link = static_cast<void**>(*link) + 1;
    if (*link == lastEntry) *link = entry;
    entry[0] = lastEntry[0];
    entry[1] = lastEntry[1];
  }
  --m_count;

  // Shrink a table that has become less than a third full; small tables stay.
  if (3LL * m_count < static_cast<long long>(m_bucketCount) && m_count > kMinBuckets) {
    // Example: with 101 buckets and a count that falls to 33, 99 < 101, so ReAllocate(36) runs and
    // picks 37 buckets. A failed reallocation leaves the table as it was.
    ReAllocate(static_cast<int>(m_count * 11LL / 10));  // integer part of count x 1.1
  }
  return removed;
}

void OrvoHashTable::RemoveAll() {
  if (m_block != nullptr) {
    for (unsigned int b = 0; b < m_bucketCount; ++b) m_block[b] = nullptr;
  }
  m_count = 0;
}

void* OrvoHashTable::GetFirst(unsigned int h) const {
  if (m_block == nullptr) return nullptr;
  // Other hashes share the chain that h selects, so only an object whose full hash equals h is
  // returned.
  for (void** entry = static_cast<void**>(m_block[h % m_bucketCount]); entry != nullptr;) {
    if (m_hash(entry[0]) == h) return entry[0];
    void** next = NextOf(entry);
    if (next == entry) break;
    entry = next;
  }
  return nullptr;
}

void* OrvoHashTable::GetNext(void* obj) const {
  void** entry = LocateBucket(obj);
  if (entry == nullptr) return nullptr;
  // Continues along the chain after obj to the next object with the same full hash; together with
  // GetFirst this lists every stored object of one hash.
  const unsigned int h = m_hash(obj);
  for (void** next = NextOf(entry); next != nullptr && next != entry;) {
    if (m_hash(next[0]) == h) return next[0];
    entry = next;
    next = NextOf(entry);
  }
  return nullptr;
}

void* OrvoHashTable::GetNext(void*& cursor) const {
  unsigned int bucket = 0;
  // The cursor holds the current entry's address. The walk follows that entry's chain first, then
  // moves to the next non-empty bucket after the one its object hashes to. A null cursor starts at
  // bucket 0, and null is both returned and stored once every bucket has been passed.
  if (m_block != nullptr && cursor != nullptr) {
    void** entry = static_cast<void**>(cursor);
    void** next = NextOf(entry);
    if (next != nullptr && next != entry) {
      cursor = next;
      return next[0];
    }
    bucket = Bucket(entry[0]) + 1;
  }
  if (m_block != nullptr && m_count > 0) {
    for (; bucket < m_bucketCount; ++bucket) {
      if (m_block[bucket] != nullptr) {
        cursor = m_block[bucket];
        return static_cast<void**>(cursor)[0];
      }
    }
  }
  cursor = nullptr;
  return nullptr;
}

unsigned int OrvoSimpleHashIt(void* p) {
  // The low 3 bits are zero for 8-byte-aligned objects, so shifting them out gives consecutive
  // hashes for consecutive aligned addresses. Only the bits that fit in unsigned int are kept.
  return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(p) >> 3);
}

int OrvoSimpleHashCompare(void* a, void* b) {
  return a == b ? 1 : 0;
}
