/*
 * Thin template wrapper over a standard hash map keyed by K, offering lookup, insertion, erasure,
 * iteration and bucket reservation under its own method names. The constructor fixes the maximum
 * load factor at one entry per bucket before reserving, and Reserve rounds its bucket request
 * against that same factor. Moves leave the source empty. The member definitions live here, so
 * only the instantiation at the end is built from them.
 */
#include "OrvoMapWrapper.h"

#include <utility>

namespace {

// Entries per bucket before the map re-buckets.
constexpr float kMaxLoadFactor = 1.0f;

std::size_t NonNegative(int n) {
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace

template <class K, class V, class H>
OrvoMapWrapper<K, V, H>::OrvoMapWrapper(int minimumElements) {
  // Set before reserve so that reserve sizes the buckets for one entry each.
  m_map.max_load_factor(kMaxLoadFactor);
  // A zero or negative minimum reserves nothing.
  m_map.reserve(NonNegative(minimumElements));
}

template <class K, class V, class H>
OrvoMapWrapper<K, V, H>::OrvoMapWrapper(const OrvoMapWrapper& other) : m_map(other.m_map) {}

template <class K, class V, class H>
OrvoMapWrapper<K, V, H>::OrvoMapWrapper(OrvoMapWrapper&& other) : m_map(std::move(other.m_map)) {
  other.m_map.clear();  // a moved-from standard map is valid but not necessarily empty
}

template <class K, class V, class H>
OrvoMapWrapper<K, V, H>& OrvoMapWrapper<K, V, H>::operator=(const OrvoMapWrapper& other) {
  m_map = other.m_map;
  return *this;
}

template <class K, class V, class H>
OrvoMapWrapper<K, V, H>& OrvoMapWrapper<K, V, H>::operator=(OrvoMapWrapper&& other) {
  // A self-move must skip the clear, or it would empty the map it has just kept.
  if (this != &other) {
    m_map = std::move(other.m_map);
    other.m_map.clear();
  }
  return *this;
}

template <class K, class V, class H>
OrvoMapWrapper<K, V, H>::~OrvoMapWrapper() = default;

template <class K, class V, class H>
V& OrvoMapWrapper<K, V, H>::operator[](const K& key) {
  // A missing key is inserted with a value-initialized V.
  return m_map[key];
}

template <class K, class V, class H>
V& OrvoMapWrapper<K, V, H>::At(const K& key) {
  // A missing key throws std::out_of_range instead of being inserted.
  return m_map.at(key);
}

template <class K, class V, class H>
const V& OrvoMapWrapper<K, V, H>::At(const K& key) const {
  return m_map.at(key);
}

template <class K, class V, class H>
unsigned char OrvoMapWrapper<K, V, H>::Insert(const K& key, const V& value) {
  // 1 when the key was new; 0 when it was already present, in which case the stored value is left
  // unchanged.
  return m_map.emplace(key, value).second ? 1 : 0;
}

template <class K, class V, class H>
typename OrvoMapWrapper<K, V, H>::iterator OrvoMapWrapper<K, V, H>::Find(const K& key) {
  return m_map.find(key);
}

template <class K, class V, class H>
typename OrvoMapWrapper<K, V, H>::const_iterator OrvoMapWrapper<K, V, H>::Find(const K& key) const {
  return m_map.find(key);
}

template <class K, class V, class H>
std::size_t OrvoMapWrapper<K, V, H>::Erase(const K& key) {
  // Returns the number of elements erased, which is 0 or 1 because keys are unique.
  return m_map.erase(key);
}

template <class K, class V, class H>
typename OrvoMapWrapper<K, V, H>::iterator OrvoMapWrapper<K, V, H>::Erase(const_iterator position) {
  // Returns the iterator that follows the erased element.
  return m_map.erase(position);
}

template <class K, class V, class H>
void OrvoMapWrapper<K, V, H>::Clear() {
  m_map.clear();
}

template <class K, class V, class H>
typename OrvoMapWrapper<K, V, H>::iterator OrvoMapWrapper<K, V, H>::Begin() {
  return m_map.begin();
}

template <class K, class V, class H>
typename OrvoMapWrapper<K, V, H>::iterator OrvoMapWrapper<K, V, H>::End() {
  return m_map.end();
}

template <class K, class V, class H>
typename OrvoMapWrapper<K, V, H>::const_iterator OrvoMapWrapper<K, V, H>::Begin() const {
  return m_map.begin();
}

template <class K, class V, class H>
typename OrvoMapWrapper<K, V, H>::const_iterator OrvoMapWrapper<K, V, H>::End() const {
  return m_map.end();
}

template <class K, class V, class H>
typename OrvoMapWrapper<K, V, H>::const_iterator OrvoMapWrapper<K, V, H>::CBegin() const {
  return m_map.cbegin();
}

template <class K, class V, class H>
typename OrvoMapWrapper<K, V, H>::const_iterator OrvoMapWrapper<K, V, H>::CEnd() const {
  return m_map.cend();
}

template <class K, class V, class H>
std::size_t OrvoMapWrapper<K, V, H>::Size() const {
  return m_map.size();
}

template <class K, class V, class H>
void OrvoMapWrapper<K, V, H>::Reserve(int n) {
  // Bucket request n / load factor, rounded; computed before any conversion to unsigned.
  const double request = NonNegative(n) / static_cast<double>(kMaxLoadFactor) + 0.5;
  // Example: n 10 gives 10.5, so 10 buckets are asked for. n -3 gives 0.5 and rehash(0), which
  // only makes sure the present entries have enough buckets.
  m_map.rehash(static_cast<std::size_t>(request));
}

// The one exported instantiation; the header's extern declaration carries the export mark.
template class OrvoMapWrapper<unsigned long long, unsigned long long,
                              std::hash<unsigned long long>>;
