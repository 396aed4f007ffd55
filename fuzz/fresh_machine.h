// A fresh machine for one fuzzing process: made in a temporary folder of its own (below TMPDIR,
// else /tmp), which goes when the process exits, and made the process's machine. It aborts when
// the machine cannot be made: nothing could be fuzzed.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/machine.h"

namespace fuzzing {

// The temporary folder that holds the machine (at MachineBase() + "/machine").
inline std::string& MachineBase() {
  static std::string base;
  return base;
}

inline void RemoveMachineBase() {
  std::error_code ec;
  std::filesystem::remove_all(MachineBase(), ec);
}

// Makes the machine for the fuzz target `target` and returns its folder.
inline std::string UseFreshMachine(const char* target, const platform::MachineOptions& options = {}) {
  const char* tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tidalix-" + target + "-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) abort();
  MachineBase() = templ;
  atexit(RemoveMachineBase);
  std::string root = templ + "/machine";
  std::string error;
  if (!platform::CreateMachine(root, options, &error) || !platform::UseMachine(root, &error)) {
    fprintf(stderr, "%s: %s\n", target, error.c_str());
    abort();
  }
  return root;
}

}  // namespace fuzzing
