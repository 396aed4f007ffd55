// SPDX-License-Identifier: MIT
// The width of the console the tool's standard output goes to, on Windows.
#include <windows.h>

#include "tools/tidalix/uninstall_log.h"

namespace tidalix {

size_t OutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;  // no console
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace tidalix
