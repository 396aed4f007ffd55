// Benchmark support: a machine in a temporary folder, made the machine of this process, removed
// at exit; and the program's start-up state for the routines under measurement.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/process.h"
#include "shell/shell.h"
#include "windows.h"

namespace bench {

inline std::string& MachineRoot() {
  static std::string root;
  return root;
}

inline void RemoveBenchMachine() {
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(MachineRoot()).parent_path(), ec);
}

// Makes the machine once; the program's executable is `exe` (a Windows path).
inline void UseBenchMachine(const std::string& exe) {
  if (!MachineRoot().empty()) return;
  char templ[] = "/tmp/tidalix-bench-XXXXXX";
  if (mkdtemp(templ) == nullptr) abort();
  MachineRoot() = std::string(templ) + "/machine";
  std::string error;
  if (!platform::CreateMachine(MachineRoot(), platform::MachineOptions{}, &error) ||
      !platform::UseMachine(MachineRoot(), &error)) {
    std::fprintf(stderr, "bench: %s\n", error.c_str());
    abort();
  }
  atexit(RemoveBenchMachine);
  setenv("TIDALIX_ANSWERS", "", 1);
  unsetenv("TIDALIX_TRANSCRIPT");
  platform::SetCurrentDirectoryPath("C:\\");
  platform::SetModulePath(exe);
}

// Host path of a Windows path on drive C: of the machine.
inline std::string HostPath(const std::string& windowsPath) {
  std::string host = MachineRoot() + "/drive_c";
  for (size_t i = 2; i < windowsPath.size(); ++i) host += windowsPath[i] == '\\' ? '/' : windowsPath[i];
  return host;
}

}  // namespace bench
