// OrvoOperator: the base of every solver operation, with the fixed protocol under which each
// one runs; OperatorInfo: the record of one operator kind; OrvoInterruptInterface: the object a
// client gives an operator to stop a run before it starts.
//
// A derived operator supplies its work (RunOperator), its names and the record of its kind;
// Run wraps the work in the same steps for every operation: record the input and output to a
// record file, check them into the ".cio" check file shared by nested runs, trace each phase,
// report it on the status stream, time it, and hand the text of top-level runs to a play-back
// module. Every switch comes from the global parameters.
//
// Guarantees and limits:
// - Run never fails because of a file: a record or check file that cannot be opened takes
//   nothing and changes neither the return code nor the other phases.
// - Outside parallel mode Run updates process-wide state (nesting level, run count, trace
//   level, record-file naming, check stream): one thread at a time. In parallel mode it only
//   times the work, writes status lines and captures top-level runs for play-back. _sTotal and
//   the per-kind time and calls are updated atomically; the spent and lost time of the global
//   parameters are read and set through their plain accessors, so runs that overlap in
//   parallel mode may lose updates of those two.
// - OperatorInfo records are linked into one process-wide list that only points to them: a
//   record must outlive every walk of the list (keep it static), and must not be added twice.
// - The library throws nothing; an exception from RunOperator leaves the run state raised.
//
// Example: an operation and its run.
//
//   class Centroid : public OrvoOperator {
//    public:
//     OrvoMatrix points;                       // input, one point per row
//     double centroid[3] = {0, 0, 0};          // output
//     int RunOperator() override {
//       const int n = points.GetNbOfRow();
//       for (int i = 0; i < n; ++i)
//         for (int j = 0; j < 3; ++j) centroid[j] += points(i, j) / n;
//       return n > 0 ? 0 : 1;
//     }
//     OrvoString GetNameOfStream() const override { return "Centroid"; }
//     OrvoString GetName() const override { return "Centroid"; }
//     void ClearData() override { points.Resize(0, 0); }
//     OperatorInfo* GetOperatorInfo() const override {
//       static OperatorInfo kind("Centroid", "Centroid", nullptr);  // lives as long as the process
//       return &kind;
//     }
//     // Override WriteInput and WriteOutput (calling the base first) to record the data.
//   };
//   Centroid op;
//   const double xyz[] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
//   op.points = OrvoMatrix(3, 3, xyz);
//   const int rc = op.Run();                   // recorded, checked, traced and timed as the
//   op.FixTime();                              // options say; FixTime folds the time into the kind
//   std::printf("%d %g\n", rc, op.centroid[0]);
#pragma once

#include <cstdint>

#include "OrvoExport.h"
#include "OrvoString.h"

class OrvoStream;

// Implemented by clients. The library calls only IsInterrupted, once per run.
class ORVO_EXPORT OrvoInterruptInterface {
 public:
  // True when the run about to start must not start (Run then returns 4).
  virtual unsigned char IsInterrupted() = 0;
  virtual ~OrvoInterruptInterface();
};

// The record of one operator kind, linked at construction into the list headed by
// OrvoOperator::_pFirst (newest first). Plain fields: the run protocol and the timing table
// read and update them.
class ORVO_EXPORT OperatorInfo {
 public:
  // Shares both strings and pushes the record at the head of the list. replaySuffix is not
  // owned and may be null.
  OperatorInfo(const OrvoString& name, const OrvoString& id, const char* replaySuffix);
  // Copies all fields, next included; a copy joins the list only through AddNewOperator.
  OperatorInfo(const OperatorInfo& other);
  OperatorInfo& operator=(const OperatorInfo& other);
  // Does not unlink the record.
  ~OperatorInfo();

  OrvoString name;           // never read by the library
  OrvoString id;             // the Id column of the elapsed-time table
  const char* replaySuffix;  // when non-null, record files of this kind end with it
  OperatorInfo* next;
  std::int32_t time;   // own time folded in by FixTime, clock ticks
  std::int32_t calls;  // measured runs
};

class ORVO_EXPORT OrvoOperator {
 public:
  // No interrupt object, time 0, level 0xFFFFFFFF; applies the configured FPU rounding mode.
  OrvoOperator();

  // --- Virtual slots, in this order ---
  virtual ~OrvoOperator();  // clears the interrupt pointer only
  virtual void InitWithEnv();
  virtual void SetInterrupt(OrvoInterruptInterface* interrupt);  // not owned
  // The operation's work; its result is the return code of Run.
  virtual int RunOperator() = 0;
  // The version written into the record header.
  virtual int GetVersionOfStream() const;
  // The checks write their findings to the check stream and answer whether they passed.
  virtual unsigned char CheckInput(OrvoStream& check) const;
  virtual unsigned char CheckOutput(OrvoStream& check) const;
  // The record header; a derived operator writes its input data after calling this.
  virtual void WriteInput(OrvoStream& record) const;
  // The output separator line; a derived operator writes its output data after calling this.
  virtual void WriteOutput(OrvoStream& record) const;
  // The name in the record header.
  virtual OrvoString GetNameOfStream() const = 0;
  // The name in trace and check lines, and the name a replay method selects.
  virtual OrvoString GetName() const = 0;
  virtual void SetORVLevel(unsigned int level);
  // Drops the operator's input and output so that the object can be filled anew. Never
  // called by the library.
  virtual void ClearData() = 0;
  // The record of the operator's kind.
  virtual OperatorInfo* GetOperatorInfo() const = 0;

  // --- Running ---
  // Runs RunOperator under the protocol and returns its code, or 4 when the interrupt object
  // stopped the run before it began.
  int Run();

  // --- Accessors ---
  // ORV level in the high 16 bits, hot-fix number in the low 16 bits.
  unsigned int GetORVLevel() const { return level; }
  std::int32_t GetTime() const { return time; }  // accumulated own time, clock ticks
  void SetTime(std::int32_t ticks) { time = ticks; }

  // --- Timing (OrvoMeasureTime.cpp) ---
  // Opens a measurement of this object; intervals of one object must not overlap.
  void BeginMeasureTime() const;
  // Closes it: the elapsed time less the own time measured inside and the lost time that
  // arose meanwhile is added to _sTotal and to this object's time (modulo 2^32).
  void EndMeasureTime() const;
  // Folds this object's time into its kind's record; nothing in parallel mode.
  void FixTime();
  // Pushes a record that is not yet in the list at its head; null is ignored.
  static void AddNewOperator(OperatorInfo* info);
  // Writes the elapsed-time table per kind and zeroes every kind's time and calls. A null
  // stream writes and zeroes nothing.
  static void PrintElapsedTimes(OrvoStream* stream);

  // Head of the list of operator kinds, null when empty.
  static OperatorInfo* _pFirst;
  // Sum of every own time measured in the process, clock ticks; wraps modulo 2^32.
  static std::int32_t _sTotal;

 protected:
  OrvoInterruptInterface* interrupt;
  unsigned char flag;  // free for the derived operator; the library never reads it
  mutable std::int32_t time;
  // Start of the open measurement: clock, _sTotal and lost time.
  mutable std::int32_t startClock;
  mutable std::int32_t startTotal;
  mutable std::int32_t startLost;
  unsigned int level;

 private:
  // The measurement of Begin/EndMeasureTime without the interval's trace event: Run measures
  // the work itself and writes one event for the whole run.
  void OpenMeasurement() const;
  void CloseMeasurement() const;
};
