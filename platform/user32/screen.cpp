// SPDX-License-Identifier: MIT
// Which screen a box is shown on.
#include "platform/user32/screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::user32 {

ScreenKind ChooseScreen() {
  if (std::getenv("TIDALIX_ANSWERS") != nullptr) return ScreenKind::Scripted;
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return ScreenKind::Terminal;
  }
  return ScreenKind::None;
}

const char* ScreenName(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::Scripted: return "scripted";
    case ScreenKind::Terminal: return "terminal";
    default: return "none";
  }
}

}  // namespace platform::user32
