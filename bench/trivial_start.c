// SPDX-License-Identifier: MIT
/* The limit of the start-up benchmark: a trivial C program that reads its own file and exits. */
#include <fcntl.h>
#include <unistd.h>

int main(void) {
  char buffer[65536];
  int fd = open("/proc/self/exe", O_RDONLY);
  if (fd < 0) return 1;
  while (read(fd, buffer, sizeof buffer) > 0) {}
  close(fd);
  return 0;
}
