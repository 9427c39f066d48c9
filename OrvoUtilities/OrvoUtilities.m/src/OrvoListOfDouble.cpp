/*
 * A list of doubles built on OrvoArray<double> that appends or removes the values of another list,
 * including the list itself.
 */
#include "OrvoListOfDouble.h"

OrvoListOfDouble::OrvoListOfDouble(int n) : OrvoArray<double>(n, 0.0) {}

OrvoListOfDouble::OrvoListOfDouble(const double* values, int n) : OrvoArray<double>(n, values) {}

void OrvoListOfDouble::Append(const OrvoListOfDouble& other) {
  const int count = other.m_size;  // other may be this list
  reserve(m_size + count);
  for (int i = 0; i < count; ++i) m_data[m_size + i] = other.m_data[i];
  m_size += count;
}

int OrvoListOfDouble::Remove(const OrvoListOfDouble& other) {
  // Removing a list from itself empties it and reports every element as removed.
  if (&other == this) {
    const int count = m_size;
    RemoveAll();
    return count;
  }
  int removed = 0;
  for (int i = 0; i < other.m_size; ++i) {
    // Counts the values of other for which RemoveValue reports a hit.
    if (RemoveValue(other.m_data[i]) >= 0) ++removed;
  }
  return removed;
}
