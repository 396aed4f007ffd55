// SPDX-License-Identifier: MIT
// Start-up and shut-down: the process-wide globals, OLE, the prompt's drawing objects and the
// three path buffers.
#include "common/memory.h"
#include "common/paths.h"
#include "common/separator.h"
#include "removal/remove_files.h"
#include "shell/globals.h"
#include "shell/run_log.h"
#include "shell/shell.h"

HINSTANCE AppInstance = nullptr;
int IsNT = 0;
int SilentMode = 0;
int UnattendedMode = 0;
HWND MainWindow = nullptr;
HBRUSH FaceBrush = nullptr;
HFONT DialogFont = nullptr;

void CreateFaceBrush() {
  FaceBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  if (FaceBrush == nullptr) FaceBrush = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
}

void ReleaseDialogLook() {
  if (FaceBrush != static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH))) DeleteObject(FaceBrush);
  if (DialogFont != nullptr) DeleteObject(DialogFont);
}

int StartUp(HINSTANCE instance) {
  // A run starts from the globals' initial values, also when the entry runs again in one process.
  AppInstance = instance;
  SilentMode = 0;
  UnattendedMode = 0;
  StayedCount = 0;
  LogFileName[0] = '\0';
  MainWindow = nullptr;
  DialogFont = nullptr;
  AnswerToAll = -1;
  OleInitialize(nullptr);
  CreateFaceBrush();
  AllocZeroed(PATH_BUFFER_SIZE, &ModulePath);
  AllocZeroed(PATH_BUFFER_SIZE, &WorkPath);
  AllocZeroed(PATH_BUFFER_SIZE, &InstallFolder);
  // Without its path buffers the program can do nothing safely; the entry then ends the run.
  if (ModulePath == nullptr || WorkPath == nullptr || InstallFolder == nullptr) {
    ShutDown();
    return 0;
  }
  GetModuleFileNameA(AppInstance, InstallFolder, PATH_BUFFER_SIZE);
  InstallFolder[PATH_BUFFER_SIZE - 1] = '\0';
  char* cut = nullptr;
  for (char* p = InstallFolder; *p != '\0'; ++p) {
    if (*p == '\\') cut = p;
  }
  if (cut != nullptr) *cut = '\0';
  AppendSeparator(InstallFolder);
  return 1;
}

void ShutDown() {
  CloseRunLog();
  OleUninitialize();
  // The class goes with the process on Windows; unregistering it lets the entry run again.
  UnregisterClassA(MAIN_CLASS_NAME, AppInstance);
  FreeAndClear(&ModulePath);
  FreeAndClear(&InstallFolder);
  FreeAndClear(&WorkPath);
  ReleaseDialogLook();
}
