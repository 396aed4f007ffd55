// SPDX-License-Identifier: MIT
// The width of the terminal the tool's standard output goes to, on the host.
#include <sys/ioctl.h>
#include <unistd.h>

#include "tools/tidalix/uninstall_log.h"

namespace tidalix {

size_t OutputColumns() {
  winsize size{};
  if (!::isatty(1) || ::ioctl(1, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace tidalix
