// OrvoUnderPlayBack: the marker of a solver running under a play-back tool.
//
// The play-back tool ships a separate module, OrvoUnderPlayBack (libOrvoUnderPlayBack.so on
// Linux), that constructs one object of a class derived from this one while it loads; that
// object registers itself as the singleton. The library loads the module on demand, when the
// environment variable PlayBack_zip is set, and hands the object the input and output text of
// every top-level operator run.
//
// The module is looked up by its file name through the platform loader's own search path
// (on Linux the dynamic loader's: LD_LIBRARY_PATH, the run paths, the system directories;
// never the current directory). The environment is consulted and the module loaded at most
// once per process; a failed load is not retried. That first look-up is made once even when
// several threads ask at the same time (parallel-mode runs do); later calls only read. The
// library never deletes the play-back object; it stays registered until it is destroyed.
#pragma once

#include <atomic>

#include "OrvoExport.h"

class OrvoOperator;
class OrvoStream;

class ORVO_EXPORT OrvoUnderPlayBack {
 public:
  // --- Play-back interface -----------------------------------------------------------------
  // Whether the top-level run starting now is to be captured.
  virtual unsigned char IsActive() = 0;
  // Phase 0: the operator's input has been written to stream; phase 1: its output. The
  // stream is deleted right after the call; its result is not used.
  virtual int OnOperatorStream(int phase, OrvoOperator* op, OrvoStream* stream) = 0;
  // Operations of the play-back module that the library never calls.
  virtual int ClientOperation2(void* data) = 0;
  virtual int ClientOperation3(void* data) = 0;

  // Unregisters the object if it is the singleton. Virtual (after the four slots above, which
  // keep their places) so that a module may delete its object through this class.
  virtual ~OrvoUnderPlayBack();

  // Neither registers nor copies anything.
  OrvoUnderPlayBack(const OrvoUnderPlayBack& other);
  OrvoUnderPlayBack& operator=(const OrvoUnderPlayBack& other);

  // --- Singleton ---------------------------------------------------------------------------
  // The registered object, or null. Loads the module on demand: without force only when
  // PlayBack_zip is set, with force on the first forced call whatever the environment.
  static OrvoUnderPlayBack* GetSingleton(unsigned char force);
  // The registered object, or null, without looking for the module.
  static OrvoUnderPlayBack* GetRegisteredObject();
  // Whether loading the module has been tried (once per process at most).
  static unsigned char HasDynamicLoadingBeenTried();

 protected:
  // Registers this object as the singleton unless one is registered already.
  OrvoUnderPlayBack();

 private:
  static std::atomic<OrvoUnderPlayBack*> s_Singleton;  // the registered object, null at load
  static std::atomic<unsigned char> s_DynamicLoadingHasBeenTried;
};
