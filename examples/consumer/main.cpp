// A user of the installed package: includes the umbrella header, links the shared library
// and uses a few of its families.
#include <cstdio>
#include <sstream>

#include "OrvoUtilities.h"

int main() {
  OrvoString greeting("OrvoUtilities");
  greeting << " " << 1 << "." << 0;
  std::ostringstream text;
  OrvoStream out(&text);
  out << greeting << orvendl;
  out.WriteDouble(0.1);
  out << orvendl;

  OrvoString::token t;
  OrvoString csv("a,b,,c");
  int fields = 0;
  while (csv.getToken(t, ",")) ++fields;

  std::printf("%s", text.str().c_str());
  std::printf("fields: %d\n", fields);
  return fields == 3 && text.str() == "OrvoUtilities 1.0\n0.10000000000000001\n" ? 0 : 1;
}
