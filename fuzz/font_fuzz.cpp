// SPDX-License-Identifier: MIT
// Font files of any content: telling a font from any other file reads only inside the file, and
// more bytes after a font never make it less of one.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/gdi32/font_file.h"

namespace {

// The bytes as a file of their own (in memory), or -1.
int AsFile(const uint8_t* data, size_t size, size_t padding) {
  int fd = memfd_create("font", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  if (padding && ftruncate(fd, static_cast<off_t>(size + padding)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = AsFile(data, size, 0);
  if (fd < 0) return 0;
  bool font = platform::HoldsFont(fd, size);
  close(fd);
  if (font) {
    int padded = AsFile(data, size, 4096);
    if (padded < 0) return 0;
    if (!platform::HoldsFont(padded, size + 4096)) std::abort();
    close(padded);
  }
  return 0;
}
