// SPDX-License-Identifier: MIT
// A machine.ini of any content: it is refused with a reason that names the file, or read into a
// machine of one of the two platforms with a known language and its Windows and System folders.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fresh_machine.h"
#include "platform/core/machine.h"

namespace {

std::string g_dir;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) g_dir = fuzzing::MakeTemporaryFolder("machineini_fuzz");
  FILE* f = std::fopen((g_dir + "/machine.ini").c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);

  platform::MachineConfig c;
  std::string error;
  if (!platform::ReadMachineIni(g_dir, &c, &error)) {
    if (error.find("machine.ini") == std::string::npos) std::abort();
    return 0;
  }
  if (c.root.empty() || c.windows.empty() || c.system.empty()) std::abort();
  bool known = false;
  for (const std::string& l : platform::MachineLanguages()) known = known || l == c.language;
  if (!known) std::abort();
  return 0;
}
