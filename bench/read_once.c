// SPDX-License-Identifier: MIT
/* The limit of the block-load benchmark: a C program that reads the last bytes of a file, from a
   given offset to its end, with one read into memory just obtained, and exits. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  off_t offset = (off_t)strtoll(argv[2], NULL, 10);
  if (offset < 0 || offset > st.st_size) return 1;
  size_t size = (size_t)(st.st_size - offset);
  char* buffer = malloc(size ? size : 1);
  if (buffer == NULL) return 1;
  if (pread(fd, buffer, size, offset) != (ssize_t)size) return 1;
  close(fd);
  free(buffer);
  return 0;
}
