/*
 * Provides manipulators for OrvoStream. Each factory packs a function and an int into an
 * OrvoManip, and operator<< calls that function with the stream and the int. Each function acts on
 * the stream's std::ostream and does nothing when there is none.
 */
#include <ostream>

#include "OrvoStream.h"
#include "OrvoStreamInternal.h"

namespace {

OrvoStream& SetWidth(OrvoStream& s, int n) {
  if (std::ostream* os = s.GetOutputStream()) {
    // The empty text takes the whole width: n fill characters are written now.
    os->width(n);
    *os << "";
  }
  return s;
}

OrvoStream& SetFill(OrvoStream& s, int c) {
  if (std::ostream* os = s.GetOutputStream()) {
    os->fill(static_cast<char>(c));
    *os << "";
  }
  return s;
}

OrvoStream& SetPrecision(OrvoStream& s, int n) {
  if (std::ostream* os = s.GetOutputStream()) OrvoInternal::SetStreamPrecision(*os, n);
  return s;
}

// The argument is unused, and fixed notation stays set on the stream until it is unset.
OrvoStream& SetFixedFloatField(OrvoStream& s, int) {
  if (std::ostream* os = s.GetOutputStream()) os->setf(std::ios::fixed);
  return s;
}

}  // namespace

namespace OrvoInternal {
// Gives operator<< one place that reads the manipulator's stored function and argument.
struct ManipAccess {
  static OrvoStream& Apply(OrvoStream& s, const OrvoManip& m) {
    return m.m_function(s, m.m_argument);
  }
};
}  // namespace OrvoInternal

OrvoStream& operator<<(OrvoStream& s, const OrvoManip& m) {
  return OrvoInternal::ManipAccess::Apply(s, m);
}

OrvoStream& orvendl(OrvoStream& s) {
  if (std::ostream* os = s.GetOutputStream()) *os << std::endl;
  return s;
}

OrvoManip orvsetw(int n) {
  return OrvoManip(&SetWidth, n);
}

OrvoManip orvsetfill(char c) {
  return OrvoManip(&SetFill, c);
}

OrvoManip orvsetprecision(int n) {
  return OrvoManip(&SetPrecision, n);
}

OrvoManip orvsetfixedfloatfield() {
  return OrvoManip(&SetFixedFloatField, 0);
}
