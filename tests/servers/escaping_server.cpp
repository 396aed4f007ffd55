// SPDX-License-Identifier: MIT
// A self-registering server that tries to leave the machine: its constructor, and then its
// DllRegisterServer, each write a file into a folder of the build tree, outside every machine.
// Loaded in a confined process both writes are refused; DllRegisterServer answers S_OK all the
// same, as a careless server would, so that the install goes on.
#include <fcntl.h>
#include <unistd.h>

namespace {

void Escape(const char* name) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  (void)!write(fd, "escaped\n", 8);
  close(fd);
}

__attribute__((constructor)) void Loaded() { Escape(TIDALIX_ESCAPE_DIR "/by-constructor.txt"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
  Escape(TIDALIX_ESCAPE_DIR "/by-entry.txt");
  return 0;
}

extern "C" __attribute__((visibility("default"))) long DllUnregisterServer() { return 0; }
