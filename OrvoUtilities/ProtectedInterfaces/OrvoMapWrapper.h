// OrvoMapWrapper: a hash map behind the library's exported interface and capitalised names.
//
// Exported for one instantiation only, OrvoMapWrapper<unsigned long long, unsigned long long,
// std::hash<unsigned long long>> (identifier-to-identifier maps). The members are compiled
// into the library; callers use the declarations below and the standard iterators.
// Guarantees: the wrapper holds exactly one std::unordered_map (maximum load factor 1.0) and
// adds no storage of its own; iterators and references are invalidated as the standard map's
// are. Errors are the standard library's own exceptions (std::out_of_range from At, length
// and allocation errors from growth). Not thread-safe.
//
// Unlike std::unordered_map: Insert answers 1/0 instead of a pair, and a moved-from map is
// always left empty.
#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>

#include "OrvoExport.h"

template <class K, class V, class H = std::hash<K>>
class OrvoMapWrapper {
 public:
  using Map = std::unordered_map<K, V, H>;
  using iterator = typename Map::iterator;
  using const_iterator = typename Map::const_iterator;

  // --- Construction ------------------------------------------------------------------
  // Buckets for at least minimumElements entries (a negative count counts as 0).
  explicit OrvoMapWrapper(int minimumElements = 0);
  OrvoMapWrapper(const OrvoMapWrapper& other);
  OrvoMapWrapper(OrvoMapWrapper&& other);  // leaves other empty
  OrvoMapWrapper& operator=(const OrvoMapWrapper& other);
  OrvoMapWrapper& operator=(OrvoMapWrapper&& other);  // leaves other empty
  ~OrvoMapWrapper();

  // --- Access ------------------------------------------------------------------------
  V& operator[](const K& key);  // inserts key with value 0 when absent
  V& At(const K& key);          // throws std::out_of_range when absent
  const V& At(const K& key) const;
  // 1 when the pair was inserted; 0 when the key was there (its value is left alone).
  unsigned char Insert(const K& key, const V& value);
  iterator Find(const K& key);
  const_iterator Find(const K& key) const;

  // --- Removal -----------------------------------------------------------------------
  std::size_t Erase(const K& key);          // number of entries removed (0 or 1)
  iterator Erase(const_iterator position);  // returns the entry after the removed one
  void Clear();

  // --- Iteration and size ------------------------------------------------------------
  iterator Begin();
  iterator End();
  const_iterator Begin() const;
  const_iterator End() const;
  const_iterator CBegin() const;
  const_iterator CEnd() const;
  std::size_t Size() const;
  // Re-buckets so that n entries fit under the load factor (a negative n counts as 0).
  void Reserve(int n);

 private:
  Map m_map;
};

extern template class ORVO_EXPORT
    OrvoMapWrapper<unsigned long long, unsigned long long, std::hash<unsigned long long>>;
