// SPDX-License-Identifier: MIT
// The program's entry: the fixed order of one uninstall, from recording the platform to the
// exit code. An unattended run (/S) shows no box: the write-protected files go, a shared file
// whose count reaches 0 stays, and the exit code tells whether anything listed stayed. What the
// system refused to the user is named in the completion of a confirmed run.
#include "common/memory.h"
#include "data/uninstall_data.h"
#include "removal/registry_keys.h"
#include "removal/remove_files.h"
#include "removal/shortcuts.h"
#include "removal/sweep.h"
#include "selfdelete/self_deletion.h"
#include "shell/globals.h"
#include "shell/messages.h"
#include "shell/run_log.h"
#include "shell/shell.h"

// The completion. When the system refused something listed to this user (a key or file of all
// users, and no administrator's rights), the box warns instead, and names each such thing below
// the product's text: the uninstall is not reported whole when it is not.
static void ShowCompletion() {
  const char* done = GetMessageText(0, MSG_DONE);
  if (RefusedNames[0] == '\0') {
    ShowMessage(done, MB_ICONINFORMATION);
    return;
  }
  char* text = nullptr;
  if (!AllocZeroed(static_cast<size_t>(lstrlenA(done) + lstrlenA(RefusedNames) + 3), &text)) {
    ShowMessage(done, MB_ICONWARNING);
    return;
  }
  lstrcpyA(text, done);
  lstrcatA(text, "\n\n");
  lstrcatA(text, RefusedNames);
  ShowMessage(text, MB_ICONWARNING);
  FreeAndClear(&text);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExA(&version);
  IsNT = version.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;

  if (!StartUp(instance)) return 0;
  ScanCommandLine(commandLine);
  OpenRunLog();
  if (UnattendedMode) AnswerToAll = 1;

  // A missing block ends the run silently; a damaged one was reported by the loader.
  if (!LoadUninstallData()) {
    ReleaseUninstallData();
    ShutDown();
    return -1;
  }
  if (!RegisterMainClass() || !CreateMainWindow()) {
    ReleaseUninstallData();
    ShutDown();
    return -1;
  }

  int quiet = SilentMode || UnattendedMode;
  int answer = IDOK;
  if (!quiet) answer = ShowMessage(GetMessageText(0, MSG_CONFIRM), MB_OKCANCEL | MB_ICONINFORMATION);
  if (answer == IDOK) {
    RemoveInstalledFiles();
    RemoveShortcuts();
    SweepEmptyFolders();
    RemoveRegistryKeys();
    if (!quiet) ShowCompletion();
  }

  CloseMainWindow();
  ReleaseUninstallData();
  if (answer == IDOK && !SilentMode) {
    ScheduleSelfDeletion();
    LogLine("later", "the program and its folder", "by the batch file, once the program has ended");
  }
  int code = UnattendedMode && StayedCount > 0 ? EXIT_SOMETHING_STAYED : 0;
  ShutDown();
  return code;
}
