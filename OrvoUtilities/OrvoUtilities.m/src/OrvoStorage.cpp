/*
 * Keeps named sections, each tagged with a replay part and a run index, in a singly linked chain
 * that the storage owns and frees in its destructor. AddSection refuses a second section with the
 * same name, part and index, and appends the rest at the tail, so the chain keeps insertion order.
 * ChooseReplayPart sets a current part and index. An index of 0 in AddSection and HasSections
 * means the current index, and the one-argument FindSection searches the current part and index.
 * Refusals are always traced, and additions are traced from trace level 6 on.
 */
#include "OrvoStorage.h"

#include <iterator>
#include <new>

// The storage traces through the global parameters; that dependency stays in this source.
#include "OrvoGlobalParameters.h"
#include "OrvoStream.h"

namespace {

constexpr const char* kDuplicatedSection = "Duplicated section ";
constexpr const char* kDuplicatedFound = " found";
constexpr const char* kAdded = "Added ";
constexpr const char* kSectionLabel = " section ";
// Both prefixes are 24 characters wide, so options and body start in the same column.
constexpr const char* kWithOptions = "           with options ";
constexpr const char* kWithBody = "              with body ";
// From this trace level on, every added section is traced.
constexpr int kTraceAddedLevel = 6;

// Labels of the parts in the trace of AddSection, nine characters each.
constexpr const char* kPartLabels[] = {"SCRIPT   ", "INPUT    ", "OUTPUT   ", "REFERENCE"};

// Any part value outside 0 to 3 gets an empty label, so the trace line still prints.
const char* PartLabel(OrvoStorage::ReplayPart part) {
  const int i = static_cast<int>(part);
  return (i >= 0 && i < static_cast<int>(std::size(kPartLabels))) ? kPartLabels[i] : "";
}

}  // namespace

OrvoStorage::OrvoStorage()
    : m_first(nullptr), m_last(nullptr), m_currentPart(ReplayInput), m_currentIndex(0) {}

// Takes next before the delete, because s->next cannot be read once s is freed.
OrvoStorage::~OrvoStorage() {
  Section* s = m_first;
  while (s) {
    Section* next = s->next;
    delete s;
    s = next;
  }
  m_first = m_last = nullptr;
}

unsigned char OrvoStorage::AddSection(const OrvoString& name, const OrvoString& options,
                                      const OrvoString& body, ReplayPart part, int index) {
  // 0 stands for the current index. With current index 2, AddSection(name, options, body, part, 0)
  // stores the section under index 2.
  const int i = index != 0 ? index : m_currentIndex;
  // The duplicate check uses the resolved index, so the same name may appear once in each part and
  // run.
  if (FindSection(name, part, i)) {
    if (OrvoStream* trace = GetGlobalParameters().GetTraceStream())
      *trace << kDuplicatedSection << name << kDuplicatedFound << orvendl;
    return 0;
  }
  // On allocation failure this returns 0, the same as for a duplicate, rather than throwing.
  Section* section = new (std::nothrow) Section;
  if (!section) return 0;

  OrvoGlobalParameters& parameters = GetGlobalParameters();
  if (parameters.GetTraceLevel() >= kTraceAddedLevel) {
    if (OrvoStream* trace = parameters.GetTraceStream()) {
      *trace << kAdded << PartLabel(part) << ' ' << i << kSectionLabel << name << orvendl;
      *trace << kWithOptions << options << orvendl;
      *trace << kWithBody << body << orvendl;
    }
  }

  section->name = name;
  section->options = options;
  section->body = body;
  section->part = part;
  section->index = i;
  // A lone section is a chain of one; AppendChain ends it by clearing its next.
  AppendChain(section, section);
  return 1;
}

void OrvoStorage::ChooseReplayPart(ReplayPart part, int index) {
  m_currentPart = part;
  // An index of 0 keeps the current run, so the part can be switched alone.
  if (index != 0) m_currentIndex = index;
}

// The section is not linked into the chain; only AppendChain puts it there. Returns null when
// allocation fails.
OrvoStorage::Section* OrvoStorage::CreateSection(ReplayPart part) {
  Section* section = new (std::nothrow) Section;
  if (section) section->part = part;
  return section;
}

const OrvoStorage::Section* OrvoStorage::FindSection(const OrvoString& name) const {
  return FindSection(name, m_currentPart, m_currentIndex);
}

const OrvoStorage::Section* OrvoStorage::FindSection(const OrvoString& name, ReplayPart part,
                                                     int index) const {
  // A linear search in insertion order. AddSection keeps each name, part and index unique, so at
  // most one section matches.
  for (const Section* s = m_first; s; s = s->next)
    if (s->part == part && s->index == index && s->name == name) return s;
  return nullptr;
}

unsigned char OrvoStorage::HasSections(ReplayPart part, int index) const {
  // The index is resolved as in AddSection: 0 stands for the current index.
  const int i = index != 0 ? index : m_currentIndex;
  for (const Section* s = m_first; s; s = s->next)
    if (s->part == part && s->index == i) return 1;
  return 0;
}

// first to last must already be linked through next. Resetting last->next keeps the tail
// terminated, and an empty storage takes first as its head.
void OrvoStorage::AppendChain(Section* first, Section* last) {
  if (!first) return;
  last->next = nullptr;
  if (m_last)
    m_last->next = first;
  else
    m_first = first;
  m_last = last;
}
