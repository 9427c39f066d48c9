// A user of the installed package: includes the umbrella header, links the shared library and
// uses a few of its families. It builds as C++17 (the least the headers need) and later, with
// CMake's package or with pkg-config.
#include <cstdio>
#include <sstream>

#include "OrvoUtilities.h"
#include "OrvoVersion.h"

static_assert(ORVO_VERSION >= 10000, "OrvoVersion.h gives the release of the package");

int main() {
  OrvoString greeting("OrvoUtilities");
  greeting << " consumer " << 2 << "/" << 3;
  std::ostringstream text;
  OrvoStream out(&text);
  out << greeting << orvendl;
  out.WriteDouble(0.1);
  out << orvendl;

  OrvoString::token t;
  OrvoString csv("a,b,,c");
  int fields = 0;
  while (csv.getToken(t, ",")) ++fields;

  // Arrays of values and of pointers: their members differ by element type.
  OrvoArray<int> ids;
  ids.Append(4);
  ids.Insert(0, 7);
  OrvoArray<void*> objects;
  objects.Append(&fields);
  objects.Append(nullptr);
  objects.RemoveNulls();

  std::printf("%s", text.str().c_str());
  std::printf("fields: %d\n", fields);
  std::printf("ids: %d %d, objects: %d\n", ids.Get(0), ids.Get(1), objects.Size());
  const bool ok = fields == 3 && ids.Size() == 2 && objects.Size() == 1 &&
                  text.str() == "OrvoUtilities consumer 2/3\n0.10000000000000001\n";
  return ok ? 0 : 1;
}
