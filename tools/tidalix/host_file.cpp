// SPDX-License-Identifier: MIT
// A whole host file read through the piecewise reader of each build (host_file_host.cpp,
// host_file_win32.cpp).
#include "tools/tidalix/host_file.h"

namespace tidalix {

bool AppendHostFile(const std::string& hostPath, size_t spare, std::string* out, std::string* error) {
  HostFileReader file;
  if (!file.Open(hostPath, error)) return false;
  out->reserve(out->size() + static_cast<size_t>(file.Size()) + spare);
  char buffer[65536];
  for (size_t got; (got = file.Read(buffer, sizeof buffer)) > 0;) out->append(buffer, got);
  if (file.failed()) {
    if (error) *error = hostPath + ": cannot be read";
    return false;
  }
  return true;
}

}  // namespace tidalix
