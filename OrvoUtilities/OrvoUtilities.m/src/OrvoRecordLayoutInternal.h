// Tokens of the record-file layout, shared by the writers (record header, stored sections,
// custom environment) and the record reader, so that what one writes the other reads.
#pragma once

namespace OrvoInternal {

// "# ORV version <version> level <level> hf<hot-fix>"
constexpr char kRecordVersionLine[] = "# ORV version ";
constexpr char kRecordLevel[] = " level ";
constexpr char kRecordHotFix[] = " hf";

// Part separator: the open token, the part word (" Input ", ...), the index and a blank when it
// is not 0, the close token.
constexpr char kRecordSeparatorOpen[] = "#!!=======";
constexpr char kRecordSeparatorClose[] = "=======";

// "#!ENVIRONMENT", an empty line, then one "key=value;" line per variable.
constexpr char kEnvironmentHeader[] = "#!ENVIRONMENT";
constexpr char kEnvironmentAssign = '=';
constexpr char kEnvironmentEnd = ';';

}  // namespace OrvoInternal
