// OrvoOptionCatalog: a read-only report of every configuration key, for tools and diagnostics.
//
// Extension: the catalog is an addition to the classic interface of this library.
//
// A catalog is a snapshot taken when it is built: for each key of the option table (in reading
// order, the configuration levels first, then the two keys that Initialize reads) it holds the
// value the option table makes of the environment as it is now, the built-in default, the text
// the environment gave and where that text came from (process environment, custom environment
// or nowhere). Values are spelled the way the environment would set them: flags as TRUE and
// FALSE, keyword options by their keyword, numbers in decimal, texts as they stand.
//
// The values come from a fresh reading (defaults, then every key through OrvoGetEnv, then the
// restrictions outside developer mode), exactly as GetGlobalParameters() reads them when it is
// built; they differ from what the global parameters hold only where a setter changed an option
// since, or where the environment changed after the global parameters were built. Building a
// catalog neither builds nor changes the global parameters.
//
// Each entry also says why its value differs from its setting, when the reading rules (which
// never report anything themselves) ignored, bounded or held back what the environment said.
//
// Each entry also says what the option is: its type, what it takes, its meaning in one line,
// the meaning of each keyword and of each bit this library reads, and what reads it. This is the
// options reference (`orvo env NAME`, docs/options.md). Most options steer the solver modules
// and are only stored here; their entries say so and name the accessor that reads them.
//
// Keys of the environment that start like an option (Orvo..., Nex...) but that the library never
// reads are listed too, each with the option keys nearest to it, so that a misspelled key does
// not go unnoticed (the library also notes each such key once on standard error when it first
// reads its options).
//
// Secrets never leave the catalog: the values of the developer access code key and of the
// level-reset key are replaced by a mask; only whether they are set is told.
// Not thread-safe while the custom environment changes (like OrvoGetEnv itself).
#pragma once

#include <cstdint>
#include <vector>

#include "OrvoExport.h"
#include "OrvoString.h"

class ORVO_EXPORT OrvoOptionCatalog {
 public:
  // Where the text of a key came from; a real process variable always wins.
  enum Source : std::int32_t {
    SourceDefault = 0,  // set nowhere: the option keeps its default
    SourceProcess = 1,  // the process environment (even when set to an empty text)
    SourceCustom = 2,   // the custom environment (OrvoSetEnv)
  };

  struct Entry {
    OrvoString key;
    OrvoString value;         // effective value; the mask for a secret that is set
    OrvoString defaultValue;  // what the option is when its key is set nowhere
    OrvoString setting;       // the text the environment gave; the mask for a secret
    Source source = SourceDefault;
    unsigned char secret = 0;  // value and setting are masked
    // Set somewhere, or not at its default: what a report of "changed options" lists.
    unsigned char changed = 0;
    // Why the effective value is not what the setting says, when the reading rules made
    // something else of it: "not a number (read as 7)", "not one of TRUE, FALSE (kept
    // FALSE)", "out of range 0..127 (ignored)", "past the bound 308 (taken as 308)", "needs
    // developer mode". Empty when the setting was taken as it stands; never set for secrets.
    OrvoString note;

    // --- What the option is -------------------------------------------------------------------
    // A keyword and what it means, or a bit ("bit 0 (1)") and what it does.
    struct Choice {
      OrvoString name;
      OrvoString meaning;
    };
    OrvoString type;     // "flag", "true-only flag", "int", "bit set", "keyword", "text", ...
    OrvoString range;    // what it takes: "TRUE, FALSE", "0..127", "any int, at most 308", ...
    OrvoString meaning;  // one line
    OrvoString readBy;   // what in the library reads it, or the accessor for the solver modules
    std::vector<Choice> choices;  // its keywords, or the bits that this library reads
  };

  // A key of the environment that starts like an option but is none.
  struct UnknownKey {
    OrvoString key;
    Source source = SourceProcess;
    std::vector<OrvoString> nearest;  // the option keys nearest to it (at most three)
  };

  // Reads the environment now (see above).
  OrvoOptionCatalog();
  ~OrvoOptionCatalog();

  // --- The snapshot ---------------------------------------------------------------------------
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  // Entries in reading order; an empty entry for an index out of range.
  const Entry& GetEntry(int i) const;
  // The entry of key, null when the catalog does not know it.
  const Entry* FindEntry(const OrvoString& key) const;
  // Level in the upper 16 bits, HF level in the lower, as the environment sets them.
  std::uint32_t GetConfigurationLevels() const { return m_levels; }
  unsigned char IsDeveloperMode() const { return m_developerMode; }
  // The keys that start like an option but are none (see above).
  int GetUnknownCount() const { return static_cast<int>(m_unknown.size()); }
  const UnknownKey& GetUnknown(int i) const;
  // The option keys nearest to key, letter case aside (at most three; none when none is near).
  static std::vector<OrvoString> GetNearestKeys(const OrvoString& key);

  // --- Spelling -------------------------------------------------------------------------------
  // "default", "process" or "custom".
  static const char* GetSourceName(Source source);
  // True for keys whose values are secrets (the developer access code, the level reset).
  static unsigned char IsSecretKey(const OrvoString& key);
  // The text that stands for a secret value: "(hidden)".
  static const char* GetSecretMask();

 private:
  std::vector<Entry> m_entries;
  std::vector<UnknownKey> m_unknown;
  std::uint32_t m_levels;
  unsigned char m_developerMode;
};
