/*
 * Provides an intrusive reference-counting base: an object starts with one reference, AddRef adds
 * one, and Release drops one and deletes the object when the count reaches zero. If the object is
 * deleted directly while references remain, the destructor prints a warning. The shape and
 * collision-detection bases supply defaults: a shape precision of 0 and a bounding sphere of
 * radius 1 at the origin.
 */
#include "OrvoExternalObject.h"

#include <cstdio>

namespace {

constexpr const char* kNegativeRefCounterMessage =
    "Negative ref counter in OrvoExternalObject. Is there a leak ?\n";
constexpr const char* kDeleteInsteadOfReleaseMessage =
    "You cannot delete an external object, please use 'Release'.\n";

// The default bounding sphere: radius 1 around the origin.
constexpr double kDefaultSphereRadius = 1.0;
constexpr double kDefaultShapePrecision = 0.0;

}  // namespace

// --- OrvoExternalObject --------------------------------------------------------------------
OrvoExternalObject::OrvoExternalObject() : m_RefCounter(1) {}

OrvoExternalObject::OrvoExternalObject(const OrvoExternalObject& other)
    : m_RefCounter(other.m_RefCounter) {}

OrvoExternalObject& OrvoExternalObject::operator=(const OrvoExternalObject& other) {
  m_RefCounter = other.m_RefCounter;
  return *this;
}

OrvoExternalObject::~OrvoExternalObject() {
  if (m_RefCounter != 0) std::printf("%s", kDeleteInsteadOfReleaseMessage);
}

void OrvoExternalObject::AddRef() {
  ++m_RefCounter;
}

// A count that is already zero or below is reported and then still decremented.
void OrvoExternalObject::Release() {
  if (m_RefCounter <= 0) std::printf("%s", kNegativeRefCounterMessage);
  if (--m_RefCounter == 0) delete this;
}

// --- OrvoExternalShape ---------------------------------------------------------------------
OrvoExternalShape::OrvoExternalShape() = default;
OrvoExternalShape::~OrvoExternalShape() = default;

double OrvoExternalShape::GetShapePrecision() {
  return kDefaultShapePrecision;
}

void OrvoExternalShape::GetBoundingSphere(double& radius, double& x, double& y, double& z) {
  radius = kDefaultSphereRadius;
  x = 0.0;
  y = 0.0;
  z = 0.0;
}

// --- OrvoExternalCollisionDetection ----------------------------------------------------------
OrvoExternalCollisionDetection::OrvoExternalCollisionDetection() = default;
OrvoExternalCollisionDetection::~OrvoExternalCollisionDetection() = default;
