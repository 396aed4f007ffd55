// SPDX-License-Identifier: MIT
// restable FILE.res OUTPUT.cpp: writes the resources of a .res file (windres's output) as the
// stand-in's resource table; on a malformed file prints where and why and exits with 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/restable/res_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE.res OUTPUT.cpp\n", argc > 0 ? argv[0] : "restable");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string name = argv[1];
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::vector<restable::Resource> resources;
  std::string error;
  if (!restable::ReadResFile(bytes, name, &resources, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string temp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << restable::TableSource(resources, name);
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
