// SPDX-License-Identifier: MIT
// Benchmark support: a machine in a temporary folder on a given disk, made the machine of this
// process, removed at exit; and the program's start-up state for the routines under measurement.
// The temporary folders are the tests' own (platform/testing's TempFolder).
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/core/machine.h"
#include "platform/core/process.h"
#include "platform/testing/testing.h"
#include "shell/shell.h"
#include "windows.h"

namespace bench {

// The machine in use, and every one made, by the folder they were made below.
inline std::string& MachineRoot() {
  static std::string root;
  return root;
}

// The folders the machines were made in, by the folder they were made below; removed with the
// process's other statics at exit.
inline std::map<std::string, std::unique_ptr<platform::testing::TempFolder>>& BenchMachines() {
  static std::map<std::string, std::unique_ptr<platform::testing::TempFolder>> machines;
  return machines;
}

// Makes the machine below `base` the machine of this process, making it the first time; the
// program's executable is `exe` (a Windows path).
inline void UseBenchMachine(const std::string& exe, const std::string& base = "/tmp") {
  std::string error;
  auto found = BenchMachines().find(base);
  if (found != BenchMachines().end()) {
    MachineRoot() = found->second->Path("machine");
    if (!platform::UseMachine(MachineRoot(), &error)) {
      std::fprintf(stderr, "bench: %s\n", error.c_str());
      abort();
    }
  } else {
    auto& folder = BenchMachines()[base];
    folder = std::make_unique<platform::testing::TempFolder>("bench", base);
    MachineRoot() = folder->Path("machine");
    if (!platform::CreateMachine(MachineRoot(), platform::MachineOptions{}, &error) ||
        !platform::UseMachine(MachineRoot(), &error)) {
      std::fprintf(stderr, "bench: %s\n", error.c_str());
      abort();
    }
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
