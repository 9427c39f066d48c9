// The record-file members of OrvoStream: the record header and the stored sections.
#include <iterator>
#include <ostream>

#include "OrvoConstants.h"
#include "OrvoCustomEnvironment.h"
#include "OrvoGlobalParameters.h"
#include "OrvoRecordLayoutInternal.h"
#include "OrvoStream.h"
#include "OrvoSystem.h"

namespace {

using OrvoInternal::kRecordHotFix;
using OrvoInternal::kRecordLevel;
using OrvoInternal::kRecordSeparatorClose;
using OrvoInternal::kRecordSeparatorOpen;
using OrvoInternal::kRecordVersionLine;

// The ORV level holds the level in its high 16 bits and the hot-fix number in its low 16.
constexpr unsigned int kLevelShift = 16;
constexpr unsigned int kHotFixMask = 0xFFFFu;

// The word of each part in a separator line; other values have none.
constexpr const char* kPartWords[] = {" Script ", " Input ", " Output ", " Reference "};

// Out-of-range part values get an empty word, so the separator line still closes.
const char* PartWord(OrvoStorage::ReplayPart part) {
  const int i = static_cast<int>(part);
  return (i >= 0 && i < static_cast<int>(std::size(kPartWords))) ? kPartWords[i] : "";
}

// Whether the global parameters ask for the version line in this header.
bool PrintsVersionLine() {
  OrvoGlobalParameters& parameters = GetGlobalParameters();
  // The version line is written only at nesting level 0, so nested records carry no version line.
  return parameters.IsPrintVersion() && parameters.GetNestingLevel() == 0;
}

}  // namespace

void OrvoStream::ChooseReplayPart(OrvoStorage::ReplayPart part) {
  // Passing index 0 leaves the storage's current run unchanged.
  m_storage.ChooseReplayPart(part, 0);
}

void OrvoStream::ChooseReplayPart(OrvoStorage::ReplayPart part, int index) {
  m_storage.ChooseReplayPart(part, index);
}

// --- Record header ------------------------------------------------------------------------

void OrvoStream::WriteHeader(const OrvoString& name, int version) {
  *this << chLineComment << name << '\n';
  *this << chLineComment << version << '\n';
  // The optional version line is followed by a blank line and then the environment section, so the
  // header ends the same way with or without it.
  if (PrintsVersionLine()) *this << kRecordVersionLine << GetORVVersion() << '\n';
  *this << '\n';
  OrvoPrintEnvSection(*this);
}

void OrvoStream::WriteHeader(const OrvoString& name, int version, unsigned int level) {
  *this << chLineComment << name << '\n';
  *this << chLineComment << version << '\n';
  if (PrintsVersionLine()) {
    *this << kRecordVersionLine << GetORVVersion() << kRecordLevel << (level >> kLevelShift);
    // The level is split here. For level 0x00050003, the shift gives level 5 and the mask gives
    // hot fix 3; a hot fix of 0 is omitted.
    const unsigned int hotFix = level & kHotFixMask;
    if (hotFix != 0) *this << kRecordHotFix << hotFix;
    *this << '\n';
  }
  *this << '\n';
  OrvoPrintEnvSection(*this);
}

// --- Sections -----------------------------------------------------------------------------

void OrvoStream::WriteSections(OrvoStorage::ReplayPart part) {
  if (part != OrvoStorage::ReplayAll) {
    DoWriteSections(part, 0);
    return;
  }
  // The order is: script, the input of run 0, an optional output separator, then the output of run
  // 0.
  DoWriteSections(OrvoStorage::ReplayScript, 0);
  DoWriteSections(OrvoStorage::ReplayInput, 0);
  if (m_storage.HasSections(OrvoStorage::ReplayOutput, 0))
    DoWritePartSeparator(OrvoStorage::ReplayOutput, 0);
  DoWriteSections(OrvoStorage::ReplayOutput, 0);
  // Numbered runs follow as long as their input exists.
  for (int k = 1; m_storage.HasSections(OrvoStorage::ReplayInput, k); ++k) {
    DoWritePartSeparator(OrvoStorage::ReplayInput, k);
    DoWriteSections(OrvoStorage::ReplayInput, k);
    DoWritePartSeparator(OrvoStorage::ReplayOutput, k);
    DoWriteSections(OrvoStorage::ReplayOutput, k);
  }
}

void OrvoStream::WriteSections(OrvoStorage::ReplayPart part, int index) {
  if (part != OrvoStorage::ReplayAll) {
    DoWriteSections(part, index);
    return;
  }
  // Run 0 opens with its script; any other run opens with an input separator in its place.
  if (index == 0)
    DoWriteSections(OrvoStorage::ReplayScript, 0);
  else
    DoWritePartSeparator(OrvoStorage::ReplayInput, index);
  DoWriteSections(OrvoStorage::ReplayInput, index);
  if (m_storage.HasSections(OrvoStorage::ReplayOutput, index))
    DoWritePartSeparator(OrvoStorage::ReplayOutput, index);
  DoWriteSections(OrvoStorage::ReplayOutput, index);
}

// The line is built from the open mark, the part word, the index and a space (only when the index
// is nonzero), and the close mark.
void OrvoStream::DoWritePartSeparator(OrvoStorage::ReplayPart part, int index) {
  *this << kRecordSeparatorOpen << PartWord(part);
  if (index != 0) *this << index << ' ';
  *this << kRecordSeparatorClose << orvendl;
}

// The index is matched exactly here; 0 is not resolved to the current run. Sections come out in
// chain order.
void OrvoStream::DoWriteSections(OrvoStorage::ReplayPart part, int index) {
  for (const OrvoStorage::Section* s = m_storage.GetFirstSection(); s; s = s->next) {
    if (s->part != part || s->index != index) continue;
    // A section with neither options nor body is left out entirely, name included.
    if (s->body.isEmpty() && s->options.isEmpty()) continue;
    *this << s->name;
    if (!s->options.isEmpty()) *this << ' ' << s->options;
    *this << orvendl << orvendl;
    if (!s->body.isEmpty()) *this << s->body << orvendl;
  }
}
