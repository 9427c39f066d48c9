// The trace-events reader of `orvo profile`: pulls the timed events out of a file of the Trace
// Event Format (a JSON array of events, or an object whose "traceEvents" member is one), as the
// library's OrvoTraceEventsFile writes it, whatever the file holds.
//
// Guarantees, for any bytes:
// - linear time and memory bounded by the largest event (at most kMaxEventBytes), never by the
//   file: the text is read in chunks and each event is dropped once handed out; nesting of JSON
//   values is walked without recursion;
// - every string handed out is valid UTF-8: escapes are decoded, a surrogate pair becomes its
//   character, a lone surrogate and each ill-formed piece of raw UTF-8 become U+FFFD;
// - numbers are finite and in range: a time or duration outside +-kMaxMicroseconds, a thread
//   or run that is not an integer of at most 2^53 makes the event skipped, never cast;
// - every event skipped is counted in the problem log with its line and the reason.
// A text that breaks off inside an event (a crash while writing) ends the events there: the
// events before it stand. Elements that are not timed events ("M" metadata, instant and counter
// events) are passed over without a note; the names "thread_name" metadata gives threads are
// kept (one text per thread named).
//
// Usage:
//   TraceEventReader reader(FileSource(file));
//   TraceEvent event;
//   while (reader.Next(event)) Use(event);
//   if (reader.Ending() == TraceEventReader::End::NotEvents) Fail(reader.EndReason());
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace OrvoTool {

// Times beyond 10^15 microseconds (about 31 years) are no times of a solver run; below it every
// sum of a file's durations stays finite.
constexpr double kMaxMicroseconds = 1e15;
// Thread and run numbers are integers a double holds exactly.
constexpr double kMaxInteger = 9007199254740992.0;  // 2^53
// One event larger than this is not an event of a trace (the reader would have to hold it).
constexpr std::size_t kMaxEventBytes = std::size_t{64} << 20;

// One timed event: "X" (complete, with its duration), "B" (begin) or "E" (end).
struct TraceEvent {
  char phase = 'X';
  std::string name, kind;  // "name" and "cat", valid UTF-8 (empty when absent)
  double ts = 0.0;         // microseconds
  double dur = 0.0;        // "X" only
  std::int64_t tid = 0;
  bool hasRun = false;  // args.run, the run number of an operator run
  std::int64_t run = 0;
  bool measured = false;  // args.measured: an interval measured inside a run
  std::size_t line = 0;   // where the event starts, 1-based
};

// What was skipped or re-nested, and the first such place in the file.
class ProblemLog {
 public:
  void Skipped(std::size_t line, std::string_view reason) { Note(m_skipped, line, reason); }
  void Renested(std::size_t line, std::string_view reason) { Note(m_renested, line, reason); }
  long long SkippedCount() const { return m_skipped; }
  long long RenestedCount() const { return m_renested; }
  bool Any() const { return m_skipped + m_renested > 0; }
  std::size_t FirstLine() const { return m_firstLine; }
  const std::string& FirstReason() const { return m_firstReason; }

 private:
  void Note(long long& count, std::size_t line, std::string_view reason) {
    ++count;
    if (m_firstReason.empty() || line < m_firstLine) {
      m_firstLine = line;
      m_firstReason.assign(reason);
    }
  }
  long long m_skipped = 0;
  long long m_renested = 0;
  std::size_t m_firstLine = 0;
  std::string m_firstReason;
};

// Fills buffer with up to size bytes: the count, 0 at the end, -1 on an error.
using TextSource = std::function<long long(char* buffer, std::size_t size)>;
// The bytes of text, handed out at most chunk bytes at a time.
TextSource TextSourceOf(std::string_view text, std::size_t chunk = std::size_t{1} << 16);

class TraceEventReader {
 public:
  enum class End {
    NotYet,     // Next has not returned false yet
    Complete,   // the array was closed
    Empty,      // no text at all (blanks only): a process that finished no run
    CutShort,   // the text breaks off inside the array: read up to the last whole event
    Broken,     // the text stops being JSON inside the array: read up to there
    NotEvents,  // not an array of events, nor an object with "traceEvents"
    TooLarge,   // one event of more than kMaxEventBytes
    ReadError,  // the source failed
  };

  explicit TraceEventReader(TextSource source, ProblemLog* problems = nullptr);

  // The next timed event, in file order; false once there is none (see Ending()).
  bool Next(TraceEvent& event);

  End Ending() const { return m_end; }
  // Where and why reading stopped, for Broken, NotEvents and TooLarge.
  std::size_t EndLine() const { return m_endLine; }
  const std::string& EndReason() const { return m_endReason; }
  // Elements of the events array read whole, timed or not.
  long long Elements() const { return m_elements; }
  // The names "thread_name" metadata events gave, by thread id (the last one given wins).
  const std::map<std::int64_t, std::string>& ThreadNames() const { return m_threadNames; }

 private:
  enum class Step { Ok, Broken, Ran };  // Ran: the text ended first
  // What an event's members said beyond the event itself.
  struct EventFields {
    std::string phase;
    std::string argName;  // args.name: what a metadata event names
    bool hasPhase = false, hasTs = false, hasDur = false, hasArgName = false;
    const char* problem = nullptr;  // the first reason to skip the event
    void Problem(const char* reason) {
      if (!problem) problem = reason;
    }
  };
  // Longer number texts are no times or counts (and are read as out of range).
  static constexpr std::size_t kMaxNumberChars = 64;

  int Peek();
  int PeekAt(std::size_t ahead);
  bool Fill();
  void Take() { ++m_at; }
  void Blanks();
  bool Eat(char c);
  Step Fail(const char* reason);
  Step Expected(const char* what);
  Step Word(std::string_view word);
  Step String(std::string* out);
  long CodeUnit();
  Step Escape(std::string* out);
  Step Number(double& value);
  Step Scalar();
  Step Skip();
  Step NumberField(double& value, bool& isNumber);
  Step Field(std::string_view key, TraceEvent& event, EventFields& fields);
  Step Args(TraceEvent& event, EventFields& fields);
  Step Element(TraceEvent& event, bool& timed);
  bool Start();
  bool Finish(Step step, End broken);
  bool Stop(End end, std::string reason);

  TextSource m_source;
  ProblemLog* m_problems;
  ProblemLog m_ownProblems;
  std::string m_text;              // text not read yet (and some read, dropped at the next fill)
  std::size_t m_at = 0;            // read position in m_text
  std::size_t m_dropped = 0;       // bytes dropped before m_text
  std::size_t m_elementStart = 0;  // where the current element starts, counted from the file's
  std::size_t m_line = 1;
  bool m_sourceDone = false;
  bool m_readError = false;
  bool m_tooLarge = false;
  bool m_started = false;
  bool m_firstElement = true;
  End m_end = End::NotYet;
  std::size_t m_endLine = 0;
  std::string m_endReason;
  const char* m_failure = nullptr;  // what the JSON lacked where it broke off
  long long m_elements = 0;
  std::vector<char> m_closers;  // of the values being skipped
  std::string m_key;
  std::map<std::int64_t, std::string> m_threadNames;
};

// Well-formed UTF-8 as it is, each ill-formed piece as U+FFFD (as the reader reads raw bytes).
std::string ValidUtf8(std::string_view text);

}  // namespace OrvoTool
