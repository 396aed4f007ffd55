// SPDX-License-Identifier: MIT
// The uninstaller started on a fresh machine, once per fuzzing process: a temporary folder that
// holds the machine (removed when the process exits), the program as C:\REMOVE.EXE, boxes on the
// scripted screen, each input's first box answered OK (a failed load shows one box, which then
// neither waits nor reports a missing answer). The targets that feed bytes to the uninstaller's
// own loader write them to the executable through the descriptor ProgramFile() keeps open.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "fuzz/fresh_machine.h"
#include "platform/core/machine.h"
#include "platform/core/process.h"
#include "platform/user32/screen.h"
#include "shell/shell.h"
#include "windows.h"

namespace fuzzing {

// The uninstaller's own file on the host, open for writing (-1 before the start).
inline int& ProgramFile() {
  static int fd = -1;
  return fd;
}

inline void StartUninstallerOnFreshMachine(const char* target) {
  std::string root = UseFreshMachine(target);
  setenv("TIDALIX_ANSWERS", "OK", 1);
  unsetenv("TIDALIX_TRANSCRIPT");
  platform::SetCurrentDirectoryPath("C:\\");
  platform::SetModulePath("C:\\REMOVE.EXE");
  if (!StartUp(GetModuleHandleA(nullptr))) abort();
  ProgramFile() = open((root + "/drive_c/REMOVE.EXE").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (ProgramFile() < 0) abort();
}

// Makes `image` the whole of the uninstaller's file, and gives the next box its answer again:
// what one input did leaves nothing the next one sees.
inline void SetProgramImage(const std::string& image) {
  for (size_t done = 0; done < image.size();) {
    ssize_t n = pwrite(ProgramFile(), image.data() + done, image.size() - done, static_cast<off_t>(done));
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  if (ftruncate(ProgramFile(), static_cast<off_t>(image.size())) != 0) abort();
  platform::user32::ResetScriptedAnswers();
  KeepMachineLogSmall();
}

}  // namespace fuzzing
