// OrvoJSONStream: writes a JSON document onto an OrvoStream as a sequence of calls (start an
// object or array, write named text values, end the container).
//
// Extension: the typed writers (WriteNumber, WriteBool, WriteNull) are an addition to the
// classic interface of this library.
//
// It keeps no tree: only whether the current container has an item yet (for the separators),
// the indentation depth and whether the current object is written on one line. Objects and
// arrays are written one item per line, indented by two spaces per level; an object started
// as compact is written on one line. Write puts every value as a JSON string, as the library
// always has; the typed writers add numbers, booleans and null for documents that other
// programs read:
//
//   OrvoStream out;                                  // memory stream
//   {
//     OrvoJSONStream json(out, OrvoJSONStream::LayoutClean);
//     json.WriteObjectStart("", false);
//     json.Write<const char*>("name", "J");           // "name": "J"
//     json.WriteInteger("rank", 2);                   // "rank": 2
//     json.WriteNumber("residual", 0.1);              // "residual": 0.1 (reads back exactly)
//     json.WriteBool("solved", true);                 // "solved": true
//     json.WriteNull("kernel");                       // "kernel": null
//     json.WriteObjectEnd();
//   }
//   out.GetText();                                   // the document
//
// Layouts: LayoutClassic (the default) ends every item line with ", " (a comma and a blank),
// as the library has always written it; LayoutClean ends them with "," alone, so that no line
// ends with a blank. Both are the same JSON to a parser.
//
// Guarantees: names and values are escaped as JSON requires (quote, backslash and control
// characters, and U+2028/U+2029), well-formed UTF-8 is kept, and each piece that is not
// well-formed UTF-8 is written as U+FFFD, so the text is valid UTF-8 JSON whatever bytes the
// caller passes, and a reader gets back every well-formed text exactly; text without such
// characters is written unchanged. Escaped() gives the same escaping to other writers. It checks no
// nesting: the caller pairs every start with its end, and gives names inside objects and empty
// names inside arrays.
//
// The stream is not owned and must outlive this object; the destructor ends the document
// with a line end. Writing to an OrvoStream without an underlying stream produces nothing.
// No locking: one thread writes a document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OrvoExport.h"
#include "OrvoStream.h"
#include "OrvoString.h"

class ORVO_EXPORT OrvoJSONStream {
 public:
  enum Layout : std::int32_t {
    LayoutClassic = 0,  // ", " before each line end
    LayoutClean = 1,    // "," before each line end: no trailing blanks
  };

  explicit OrvoJSONStream(OrvoStream& s);
  OrvoJSONStream(OrvoStream& s, Layout layout);
  ~OrvoJSONStream();  // writes a line end

  OrvoJSONStream(const OrvoJSONStream&) = delete;
  OrvoJSONStream& operator=(const OrvoJSONStream&) = delete;

  // --- Indentation depth, in levels of two spaces ---
  int GetIndent() const { return _indent; }
  void SetIndent(int indent) { _indent = indent; }

  // --- Containers ---
  // A compact object is written on the line of its key. The compact state is one flag, not
  // a stack: a container started inside a compact object is written on its own lines, and
  // the end of any container turns compact off for the rest of the enclosing one.
  void WriteObjectStart(const OrvoString& name, bool compact);
  void WriteObjectEnd();
  void WriteArrayStart(const OrvoString& name);  // arrays are never compact
  void WriteArrayEnd();

  // --- Values: a string value, with its key unless the name is empty (an array item) ---
  // Defined for const char* (null writes "") and OrvoString.
  template <class T>
  void Write(const OrvoString& name, const T& value);

  // --- Typed values, unquoted, with their key unless the name is empty ---
  // The shortest decimal text that reads back as the same double; NaN and infinities, which
  // JSON cannot hold, are written as null.
  void WriteNumber(const OrvoString& name, double value);
  void WriteInteger(const OrvoString& name, long long value);
  void WriteBool(const OrvoString& name, bool value);  // true or false
  void WriteNull(const OrvoString& name);

  // --- The escaping of names and values, for other writers of JSON ---
  // The contents of a JSON string (without the quotes) for size bytes of text, escaped as
  // above. Null text gives an empty string.
  static OrvoString Escaped(const char* text, std::size_t size);

 private:
  void WriteBare(const OrvoString& name, const char* text);
  void WriteField(const OrvoString& name);
  void WriteStart(const OrvoString& name, char bracket, bool compact);
  void WriteEnd(char bracket);
  void WriteIndentation();
  void WriteKey(const OrvoString& name);
  void WriteQuoted(const char* text, std::uint64_t length);

  OrvoStream* _stream;
  bool _first;
  std::int32_t _indent;
  bool _compact;
  Layout m_layout = LayoutClassic;
};

template <>
ORVO_EXPORT void OrvoJSONStream::Write<const char*>(const OrvoString& name,
                                                    const char* const& value);
template <>
ORVO_EXPORT void OrvoJSONStream::Write<OrvoString>(const OrvoString& name, const OrvoString& value);
