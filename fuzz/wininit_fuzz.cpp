// SPDX-License-Identifier: MIT
// Feeds arbitrary WININIT.INI contents to the self-deletion's entry scan and to the restart's
// reader of the [Rename] section. A match must be a whole xyz=PATH line inside the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/reboot.h"
#include "selfdelete/wininit_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the batch path, so that both short and long ones are tried.
  static const char* const paths[] = {"C:\\Delme.bat", "Delme.bat", "D:\\", "C:\\A B\\Delme.bat"};
  const char* path = paths[size ? data[0] % 4 : 0];
  // An exact-size copy, so that a read past the end is caught.
  std::vector<char> block(data + (size ? 1 : 0), data + size);
  long n = static_cast<long>(block.size());
  long at = FindRenameEntry(block.empty() ? nullptr : block.data(), n, path);
  if (at >= 0) {
    long length = static_cast<long>(std::strlen(path));
    if (at + 4 + length > n) std::abort();
    if (at > 0 && block[static_cast<size_t>(at - 1)] != '\n') std::abort();
    if (std::memcmp(&block[static_cast<size_t>(at)], "xyz=", 4) != 0) std::abort();
    if (std::memcmp(&block[static_cast<size_t>(at + 4)], path, static_cast<size_t>(length)) != 0) std::abort();
  }
  platform::ReadRenameSection(std::string_view(block.data(), block.size()));
  platform::ReadPendingOperations(std::string_view(block.data(), block.size()));
  return 0;
}
