// External objects: the reference-counted base of the objects that the solver's clients
// implement and hand to the solver, with its two kinds, a shape and a collision detector.
//
// A new object holds one reference, its creator's. Each further holder calls AddRef, each
// holder calls Release when done, and the last Release deletes the object through its
// virtual destructor. The destructor is protected: objects are released, not deleted.
// Misuse is reported with a plain line on standard output and the program goes on: a
// Release on a count already at 0 or below, or destroying an object whose count is not 0.
// Unlike std::shared_ptr the count lives in the object, is not atomic (one thread at a time
// references and releases a given object) and is copied with the object.
//
// The operations that the library does not implement belong to the client interfaces; the
// library never calls them. They keep their places in the virtual table: slots 0 and 1 of
// every external object, slots 3 to 13 of the collision detector.
#pragma once

#include "OrvoExport.h"

class ORVO_EXPORT OrvoExternalObject {
 public:
  OrvoExternalObject();
  // A copy starts with the source's count.
  OrvoExternalObject(const OrvoExternalObject& other);
  OrvoExternalObject& operator=(const OrvoExternalObject& other);

  // --- Reference counting ----------------------------------------------------------------
  void AddRef();
  // Drops one reference and deletes the object when it was the last one.
  void Release();

  // --- Client operations ----------------------------------------------------------------
  virtual int ClientOperation0(void* data) = 0;
  virtual int ClientOperation1(void* data) = 0;

 protected:
  virtual ~OrvoExternalObject();

 private:
  int m_RefCounter;
};

// A client shape: its precision and a sphere that bounds it.
class ORVO_EXPORT OrvoExternalShape : public OrvoExternalObject {
 public:
  OrvoExternalShape();

  // 0.0 unless the shape says otherwise.
  virtual double GetShapePrecision();
  // The bounding sphere as radius and centre; by default radius 1.0 around the origin.
  virtual void GetBoundingSphere(double& radius, double& x, double& y, double& z);

 protected:
  ~OrvoExternalShape() override;
};

// A client collision-detection service.
class ORVO_EXPORT OrvoExternalCollisionDetection : public OrvoExternalObject {
 public:
  OrvoExternalCollisionDetection();

  // --- Client operations ----------------------------------------------------------------
  virtual int ClientOperation3(void* data) = 0;
  virtual int ClientOperation4(void* data) = 0;
  virtual int ClientOperation5(void* data) = 0;
  virtual int ClientOperation6(void* data) = 0;
  virtual int ClientOperation7(void* data) = 0;
  virtual int ClientOperation8(void* data) = 0;
  virtual int ClientOperation9(void* data) = 0;
  virtual int ClientOperation10(void* data) = 0;
  virtual int ClientOperation11(void* data) = 0;
  virtual int ClientOperation12(void* data) = 0;
  virtual int ClientOperation13(void* data) = 0;

 protected:
  ~OrvoExternalCollisionDetection() override;
};
