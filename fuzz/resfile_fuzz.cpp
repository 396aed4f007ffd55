// SPDX-License-Identifier: MIT
// Any bytes as the .res file the resource compiler makes: refused with the byte at fault, or read
// into resources whose data lies inside the file, from which the stand-in's table is written.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/restable/res_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::vector<restable::Resource> resources;
  std::string error;
  if (!restable::ReadResFile(bytes, "fuzz.res", &resources, &error)) {
    if (error.rfind("fuzz.res: at byte ", 0) != 0 || !resources.empty()) std::abort();
    return 0;
  }
  // Each entry takes a 32-byte header at least, besides its data.
  size_t total = 0;
  for (const restable::Resource& r : resources) {
    if (r.type == 0) std::abort();
    total += 32 + r.data.size();
  }
  if (total > size) std::abort();
  std::string source = restable::TableSource(resources, "fuzz.res");
  if (source.find("return {kEntries, " + std::to_string(resources.size()) + "};") == std::string::npos) std::abort();
  return 0;
}
