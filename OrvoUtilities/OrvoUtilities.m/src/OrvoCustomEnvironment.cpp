#include "OrvoCustomEnvironment.h"

#include <climits>
#include <cstdlib>

#include "OrvoConfigurationInternal.h"
#include "OrvoRecordLayoutInternal.h"
#include "OrvoStream.h"
#include "Platform/OrvoPlatform.h"

namespace {

constexpr char kTraceHeader[] = "Used custom environment:";
constexpr char kTraceAssign[] = " = ";

struct Entry {
  OrvoString key;
  OrvoString value;
  Entry* next;
};

// Newest first. Never freed at unload: the library keeps no destructor order for it.
Entry* gHead = nullptr;

Entry* Find(const OrvoString& key) {
  for (Entry* e = gHead; e; e = e->next)
    if (e->key == key) return e;
  return nullptr;
}

bool InProcessEnvironment(const OrvoString& key) {
  return OrvoInternal::PlatformGetEnv(key.str()) != nullptr;
}

}  // namespace

namespace OrvoInternal {

// Parses a leading decimal integer and clamps it to int: "12abc" gives 12, "99999999999" gives
// INT_MAX, and text with no digits gives 0.
int TextToInt(const char* text) {
  // strtoll saturates at the long long range, which covers every int; clamp from there.
  long long value = std::strtoll(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double TextToDouble(const char* text) {
  return std::strtod(text, nullptr);
}

std::vector<OrvoString> CustomEnvironmentKeys() {
  std::vector<OrvoString> keys;
  for (const Entry* e = gHead; e; e = e->next) keys.push_back(e->key);
  return keys;
}

}  // namespace OrvoInternal

OrvoString OrvoGetEnv(OrvoString const& key) {
  if (const char* value = OrvoInternal::PlatformGetEnv(key.str())) return OrvoString(value);
  if (const Entry* e = Find(key)) return e->value;
  return OrvoString();
}

int OrvoGetEnvI(OrvoString const& key) {
  OrvoString value = OrvoGetEnv(key);
  return value.isEmpty() ? 0 : OrvoInternal::TextToInt(value.str());
}

double OrvoGetEnvF(OrvoString const& key) {
  OrvoString value = OrvoGetEnv(key);
  return value.isEmpty() ? 0.0 : OrvoInternal::TextToDouble(value.str());
}

void OrvoSetEnv(OrvoString const& key, OrvoString const& value) {
  if (key.isEmpty() || value.isEmpty()) return;
  if (InProcessEnvironment(key)) return;  // the process variable would always win
  if (Entry* e = Find(key)) {
    e->value = value;
    return;
  }
  // New keys go to the front, so the printed list shows the latest addition first.
  gHead = new Entry{key, value, gHead};
}

void OrvoUnsetEnv(OrvoString const& key) {
  // Walking the address of each link unlinks the head and inner entries the same way. An absent
  // key changes nothing, and at most one entry is removed.
  for (Entry** link = &gHead; *link; link = &(*link)->next) {
    if ((*link)->key == key) {
      Entry* gone = *link;
      *link = gone->next;
      delete gone;
      return;
    }
  }
}

void OrvoFlushEnv() {
  while (gHead) {
    Entry* gone = gHead;
    gHead = gone->next;
    delete gone;
  }
}

void OrvoPrintEnv(OrvoStream& stream) {
  if (!gHead) return;
  stream << kTraceHeader << orvendl;
  for (const Entry* e = gHead; e; e = e->next)
    stream << " " << e->key << kTraceAssign << e->value << orvendl;
  stream << orvendl;
}

void OrvoPrintEnvSection(OrvoStream& stream) {
  if (!gHead) return;
  stream << OrvoInternal::kEnvironmentHeader << orvendl << orvendl;
  for (const Entry* e = gHead; e; e = e->next)
    stream << e->key << OrvoInternal::kEnvironmentAssign << e->value
           << OrvoInternal::kEnvironmentEnd << orvendl;
  stream << orvendl;
}
