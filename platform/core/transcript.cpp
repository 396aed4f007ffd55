// SPDX-License-Identifier: MIT
// The transcript file named by TIDALIX_TRANSCRIPT. It is a record kept for whoever watches the
// machine, not something a program does on it, so it is written with plain host calls: planned
// failures of the host-call table and their counts must not depend on how many boxes were shown.
// Each line goes out in one append-mode write, so lines of several processes never interleave.
#include "platform/core/transcript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/core/oplog.h"

namespace platform {

bool AppendRecordLine(const std::string& path, const std::string& line, bool followLink) {
  return AppendRecordText(path, line + "\n", followLink);
}

bool AppendRecordText(const std::string& path, const std::string& text, bool followLink) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW), 0644);
  if (fd < 0) return false;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  ::close(fd);
  return left == 0;
}

void AppendTranscript(const std::string& jsonObject) {
  LogTranscriptLine(jsonObject);  // the machine's own log keeps every box as well
  const char* file = std::getenv("TIDALIX_TRANSCRIPT");
  if (file == nullptr || *file == '\0') return;
  AppendRecordLine(file, jsonObject, true);  // wherever the watcher wants it, /dev/stderr too
}

}  // namespace platform
