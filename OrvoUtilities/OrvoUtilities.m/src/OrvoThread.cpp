/*
 * Holds a thread's id, function pointer and opaque data pointer behind plain setters and getters;
 * the methods here only store and return these values and start nothing.
 */
#include "OrvoThread.h"

OrvoThread::OrvoThread() : _id(-1), _threadFunction(nullptr), _threadData(nullptr), _reserved(-1) {}

OrvoThread::OrvoThread(int id)
    : _id(id), _threadFunction(nullptr), _threadData(nullptr), _reserved(-1) {}

OrvoThread::OrvoThread(const OrvoThread& other) = default;

OrvoThread& OrvoThread::operator=(const OrvoThread& other) = default;

OrvoThread::~OrvoThread() {
  // Clears the data pointer without deleting what it points to.
  _threadData = nullptr;
}

void OrvoThread::SetThreadFunction(ThreadFunction function) {
  _threadFunction = function;
}

OrvoThread::ThreadFunction OrvoThread::GetThreadFunction() const {
  return _threadFunction;
}

void OrvoThread::SetThreadData(void* data) {
  _threadData = data;
}

void* OrvoThread::GetThreadData() const {
  return _threadData;
}

void OrvoThread::SetId(int id) {
  _id = id;
}

int OrvoThread::GetId() const {
  return _id;
}
