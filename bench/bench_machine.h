// SPDX-License-Identifier: MIT
// Benchmark support: a machine in a temporary folder on a given disk, made the machine of this
// process, removed at exit; and the program's start-up state for the routines under measurement.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/process.h"
#include "shell/shell.h"
#include "windows.h"

namespace bench {

// The machine in use, and every one made, by the folder they were made below.
inline std::string& MachineRoot() {
  static std::string root;
  return root;
}

inline std::map<std::string, std::string>& BenchMachines() {
  static std::map<std::string, std::string> machines;
  return machines;
}

inline void RemoveBenchMachines() {
  std::error_code ec;
  for (const auto& m : BenchMachines()) std::filesystem::remove_all(std::filesystem::path(m.second).parent_path(), ec);
}

// Makes the machine below `base` the machine of this process, making it the first time; the
// program's executable is `exe` (a Windows path).
inline void UseBenchMachine(const std::string& exe, const std::string& base = "/tmp") {
  std::string error;
  auto found = BenchMachines().find(base);
  if (found != BenchMachines().end()) {
    MachineRoot() = found->second;
    if (!platform::UseMachine(MachineRoot(), &error)) {
      std::fprintf(stderr, "bench: %s\n", error.c_str());
      abort();
    }
  } else {
    std::string templ = base + "/tidalix-bench-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) abort();
    MachineRoot() = templ + "/machine";
    if (!platform::CreateMachine(MachineRoot(), platform::MachineOptions{}, &error) ||
        !platform::UseMachine(MachineRoot(), &error)) {
      std::fprintf(stderr, "bench: %s\n", error.c_str());
      abort();
    }
    if (BenchMachines().empty()) atexit(RemoveBenchMachines);
    BenchMachines()[base] = MachineRoot();
  }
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
