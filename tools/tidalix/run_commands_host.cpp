// SPDX-License-Identifier: MIT
// `tidalix run` (a program of the machine in the foreground, by its Windows path) and
// `tidalix hold` (a file of the machine kept in use until standard input closes).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/tidalix/commands.h"
#include "tools/tidalix/machine_access.h"
#include "tools/tidalix/run_program.h"
#include "windows.h"

namespace tidalix {

int RunCommand(const std::string& machine, const std::string& program, const std::vector<std::string>& args) {
  std::string error;
  if (!OpenMachine(machine, &error)) {
    std::fprintf(stderr, "tidalix run: %s\n", error.c_str());
    return 1;
  }
  std::string ansi;
  if (!ArgumentToAnsi(program, &ansi, &error)) {
    std::fprintf(stderr, "tidalix run: %s\n", error.c_str());
    return 1;
  }
  return ExecProgram(ansi, args, "run");
}

int HoldCommand(const std::string& machine, const std::string& path) {
  std::string error;
  if (!OpenMachine(machine, &error)) {
    std::fprintf(stderr, "tidalix hold: %s\n", error.c_str());
    return 1;
  }
  std::string ansi;
  if (!ArgumentToAnsi(path, &ansi, &error)) {
    std::fprintf(stderr, "tidalix hold: %s\n", error.c_str());
    return 1;
  }
  SetLastError(0);
  HANDLE h = CreateFileA(ansi.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "tidalix hold: %s cannot be opened (%s)\n", path.c_str(), ErrorText(GetLastError()).c_str());
    return 1;
  }
  std::printf("holding %s until standard input closes\n", path.c_str());
  std::fflush(stdout);
  char buf[256];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
  CloseHandle(h);
  return 0;
}

}  // namespace tidalix
