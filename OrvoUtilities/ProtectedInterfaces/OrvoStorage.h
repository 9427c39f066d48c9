// OrvoStorage: the named sections of a record file, held by every OrvoStream.
//
// A section is a name, an options text, a body and its place in the record: the replay part
// (script, input, output, reference) and the run index within the part (0 for the unnumbered
// group). The storage keeps its sections in one singly linked list in insertion order; no two
// of them share part, index and name. The stream's WriteSections writes them out grouped by
// part and index, with separator lines between the groups.
//
// Ownership: the storage owns every section in its list and frees them (with their strings)
// when it is destroyed; pointers to sections stay valid until then. Sections made with
// CreateSection are not in the list and belong to the caller.
// Differences from a std::map keyed by (part, index, name): lookups are linear walks, order is
// insertion order, and an index of 0 given to AddSection or HasSections stands for the current
// index chosen with ChooseReplayPart. No locking: one thread uses a storage (and its stream).
#pragma once

#include <cstdint>

#include "OrvoExport.h"
#include "OrvoString.h"

class OrvoRecordFileReader;

class ORVO_EXPORT OrvoStorage {
 public:
  enum ReplayPart : std::int32_t {
    ReplayScript = 0,
    ReplayInput = 1,
    ReplayOutput = 2,
    ReplayReference = 3,
    ReplayAll = 4,  // only as an argument of OrvoStream::WriteSections
  };

  struct Section {
    OrvoString name;     // first word of the section's first line
    OrvoString options;  // the rest of that line; may be empty
    OrvoString body;     // the content; may hold several lines
    ReplayPart part = ReplayInput;
    std::int32_t index = 0;   // run index within the part: 0 unnumbered, then 1, 2, ...
    Section* next = nullptr;  // the next section in insertion order
  };

  // --- Construction -------------------------------------------------------------------------
  // Empty; current part input, current index 0.
  OrvoStorage();
  ~OrvoStorage();
  OrvoStorage(const OrvoStorage&) = delete;
  OrvoStorage& operator=(const OrvoStorage&) = delete;

  // --- Filling ------------------------------------------------------------------------------
  // Appends a section filed under part and index (the current index when index is 0). A name
  // already used in that part and index is refused with a trace line and false; a failed
  // allocation gives false. At trace level 6 and above the added section is traced.
  unsigned char AddSection(const OrvoString& name, const OrvoString& options,
                           const OrvoString& body, ReplayPart part, int index);
  // The part and index that FindSection(name) looks in; an index of 0 keeps the current one.
  void ChooseReplayPart(ReplayPart part, int index);
  // A new section with empty strings, the given part and index 0, not linked into the list:
  // the caller owns it. Null when the allocation fails.
  Section* CreateSection(ReplayPart part);

  // --- Lookup -------------------------------------------------------------------------------
  // The first section of the current part and index with that name; null if none.
  const Section* FindSection(const OrvoString& name) const;
  // The oldest section (walk on with next); null when the storage is empty.
  const Section* GetFirstSection() const { return m_first; }
  // True when some section has that part and index (0 standing for the current index).
  unsigned char HasSections(ReplayPart part, int index) const;
  ReplayPart GetCurrentPart() const { return m_currentPart; }
  int GetCurrentIndex() const { return m_currentIndex; }

 private:
  // The reader checks a whole file against the list, then appends its sections in one go.
  friend class OrvoRecordFileReader;

  // The first section with exactly that part, index and name; null if none.
  const Section* FindSection(const OrvoString& name, ReplayPart part, int index) const;
  // Links the chain first..last (already allocated, next pointers set) after the last section.
  void AppendChain(Section* first, Section* last);

  Section* m_first;
  Section* m_last;
  ReplayPart m_currentPart;
  std::int32_t m_currentIndex;
};
