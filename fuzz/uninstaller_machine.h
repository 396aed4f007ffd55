// The uninstaller started on a fresh machine, once per fuzzing process: a temporary folder that
// holds the machine (removed when the process exits), the program as C:\REMOVE.EXE, boxes on the
// scripted screen with no answers so that a failure's message fails at once instead of waiting.
// The targets that feed bytes to the uninstaller's own loader write them to the returned host
// path of its executable.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "fuzz/fresh_machine.h"
#include "platform/core/machine.h"
#include "platform/core/process.h"
#include "shell/shell.h"
#include "windows.h"

namespace fuzzing {

inline std::string StartUninstallerOnFreshMachine(const char* target) {
  std::string root = UseFreshMachine(target);
  setenv("TIDALIX_ANSWERS", "", 1);
  unsetenv("TIDALIX_TRANSCRIPT");
  platform::SetCurrentDirectoryPath("C:\\");
  platform::SetModulePath("C:\\REMOVE.EXE");
  if (!StartUp(GetModuleHandleA(nullptr))) abort();
  return root + "/drive_c/REMOVE.EXE";
}

}  // namespace fuzzing
