// SPDX-License-Identifier: MIT
// A fresh machine for one fuzzing process: made in a temporary folder of its own (the tests'
// TempFolder, in memory where the host has it, so that what an input writes to the machine costs
// no disk writes), which goes when the process exits, and made the process's machine. It aborts
// when the machine cannot be made: nothing could be fuzzed.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/machine.h"
#include "platform/testing/testing.h"

namespace fuzzing {

// The temporary folder that holds the machine (at MachineBase() + "/machine").
inline std::string& MachineBase() {
  static std::string base;
  return base;
}

// A temporary folder of its own for the fuzz target `target`, removed at exit; one per process.
inline std::string MakeTemporaryFolder(const char* target) {
  static platform::testing::TempFolder folder(target, access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "");
  MachineBase() = folder.dir();
  return folder.dir();
}

// Makes the machine for the fuzz target `target` and returns its folder.
inline std::string UseFreshMachine(const char* target, const platform::MachineOptions& options = {}) {
  std::string root = MakeTemporaryFolder(target) + "/machine";
  std::string error;
  if (!platform::CreateMachine(root, options, &error) || !platform::UseMachine(root, &error)) {
    fprintf(stderr, "%s: %s\n", target, error.c_str());
    abort();
  }
  return root;
}

// The machine's log only records what programs did (nothing reads it back), and it grows with
// every input that shows a box: empties it every few thousand inputs, so that a long run keeps
// its folder small.
inline void KeepMachineLogSmall() {
  static unsigned inputs = 0;
  if (++inputs % 4096 != 0) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(MachineBase() + "/machine/log", ec))
    std::filesystem::resize_file(entry.path(), 0, ec);
}

}  // namespace fuzzing
