// The resource compiler's command: rc SCRIPT.rc OUTPUT.cpp. Compiles the script and writes the
// resource table as C++ source; on an error prints "file:line: reason" and exits with 1.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/rc/rc_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SCRIPT.rc OUTPUT.cpp\n", argc > 0 ? argv[0] : "rc");
    return 2;
  }
  std::vector<rc::Resource> resources;
  std::string error;
  if (!rc::CompileFile(argv[1], &resources, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string script = argv[1];
  size_t slash = script.find_last_of('/');
  std::string source = rc::TableSource(resources, slash == std::string::npos ? script : script.substr(slash + 1));
  std::string temp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[2]) != 0) {
    std::fprintf(stderr, "%s: cannot write\n", argv[2]);
    return 1;
  }
  return 0;
}
