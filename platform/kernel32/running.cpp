// SPDX-License-Identifier: MIT
// The running executable's in-use mark: taken at start, held until the process ends.
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/kernel32/inuse_locks.h"

namespace platform {

void HoldRunningExecutable() {
  const std::string& module = ModulePath();
  if (module.empty()) return;
  ResolvedPath r;
  if (ResolvePath(module.c_str(), &r) != 0 || !r.exists || r.isDirectory || r.isLink) return;
  // Deliberately never closed: the marks go when the process does. Not through the host-call
  // table, so that a test's planned failure never meets the start of a program.
  int fd = ::open(r.host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  TakeRunningMark(fd);
}

}  // namespace platform
