// SPDX-License-Identifier: MIT
// The host entry of a program of the machine: finds the machine, builds the Win32 command line
// from the host arguments, calls WinMain with the module's instance and returns its result as
// the exit status (the log keeps the whole code where the host's status keeps its low byte).
#include <cstdio>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/process.h"
#include "platform/kernel32/process_log.h"
#include "windows.h"

int main(int argc, char** argv) {
  if (platform::CurrentMachine() == nullptr) {
    std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "program", platform::WhyNoMachine().c_str());
    return 120;
  }
  platform::StartProcess(platform::JoinCommandLine(argc - 1, argv + 1));
  std::string line = platform::CommandLine();
  int code = WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
  platform::RecordExitCode(static_cast<UINT>(code));
  return code;
}
