// SPDX-License-Identifier: MIT
// The self-deletion: "Delme.bat" at the root of the install folder's drive deletes the
// executable once its process has ended, then removes the install folder; the batch file itself
// is registered for deletion at the next start. The program tells the batch that it still runs
// by a marker folder beside the batch file ("Delme.run" for "Delme.bat"): once the batch is
// started, the marker is the program's current directory until the process is gone, and the
// batch waits while the marker cannot be removed. The batch process starts suspended at idle
// priority, and the program raises its own priority before letting it run, so the batch gets the
// processor only when the program does not need it.
//
// An uninstaller that runs at the level of the user who starts it (its manifest asks for
// "asInvoker": a product installed for that user alone) may write neither the drive's root nor
// the list of deletions at the next start, which an administrator keeps. Its batch file goes into
// the user's folder for temporary files instead, and deletes itself as its last line; so does
// the batch of an uninstaller whom the drive's root refuses it (a product for all users
// uninstalled without an administrator's rights).
#include "selfdelete/self_deletion.h"

#include <string.h>

#include "common/memory.h"
#include "common/paths.h"
#include "common/separator.h"
#include "selfdelete/batch_text.h"
#include "selfdelete/wininit_scan.h"
#include "shell/globals.h"
#include "windows.h"

static const char BatchName[] = "Delme.bat";
// Names for a batch file while the one of that name still has work to do for another run.
static const char NumberedBatchName[] = "Delme%d.bat";
static const int BatchNames = 100;
// The named mutex that runs choosing and writing a batch file hold, one at a time.
static const char BatchMutex[] = "Tidalix.Delme";
static const char MarkerExtension[] = "run";
static const char ProfileName[] = "\\WININIT.INI";
// The size a 32-bit program gives its start-up record; the batch process is started as one would.
static const DWORD StartupRecordSize = 68;

// The manifest resource's id for a program's own manifest, and the level a per-user product's
// uninstaller asks for in it.
static const WORD ManifestId = 1;
static const char InvokerLevel[] = "\"asInvoker\"";

// Whether the program's manifest asks to run at the level of the user who starts it.
static int RunsAsInvoker(void) {
  HRSRC found = FindResourceA(AppInstance, MAKEINTRESOURCEA(ManifestId), RT_MANIFEST);
  if (found == NULL) return 0;
  HGLOBAL loaded = LoadResource(AppInstance, found);
  const char* text = loaded ? (const char*)LockResource(loaded) : NULL;
  DWORD size = SizeofResource(AppInstance, found);
  DWORD length = sizeof InvokerLevel - 1;
  if (text == NULL) return 0;
  for (DWORD at = 0; at + length <= size; ++at)
    if (memcmp(text + at, InvokerLevel, length) == 0) return 1;
  return 0;
}

// The user's folder for temporary files, with its trailing backslash, into `folder`: 0 when the
// system cannot tell it or it leaves no room for a batch file's name.
static int UserTempFolder(char* folder) {
  DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH - 16) {
    folder[0] = 0;
    return 0;
  }
  // Its short form, so that the batch's command line holds no blank where the volume has them.
  GetShortPathNameA(folder, folder, MAX_PATH);
  return lstrlenA(folder) < MAX_PATH - 16;
}

// Changes this run's xyz=BATCH-PATH entry of WININIT.INI into NUL=BATCH-PATH in the raw file.
// Any failure leaves the file as the profile functions wrote it.
static void PatchProfile(const char* profilePath, const char* batchPath) {
  HFILE file = _lopen(profilePath, OF_READWRITE);
  if (file == HFILE_ERROR) return;
  LONG size = _llseek(file, 0, FILE_END);
  _llseek(file, 0, FILE_BEGIN);
  char* block = NULL;
  if (size != HFILE_ERROR && AllocBlock((size_t)size + 512, &block)) {
    if (_lread(file, block, (UINT)size) == (UINT)size) {
      long at = FindRenameEntry(block, size, batchPath);
      if (at >= 0) {
        block[at] = 'N';
        block[at + 1] = 'U';
        block[at + 2] = 'L';
        _llseek(file, 0, FILE_BEGIN);
        _lwrite(file, block, (UINT)size);
      }
    }
    FreeAndClear(&block);
  }
  _lclose(file);
}

// Whether the batch file at `batchPath` is another run's whose work is not done: the executable
// its "del" line names is still there, so its batch is waiting to delete it (or about to start).
// Writing over it would make that batch run this text and leave its own program behind. One that
// names this program (left by an earlier run of it that was stopped before it could register
// the file for deletion) is this run's to write over: its work is this run's work.
static int BatchStillPending(const char* batchPath) {
  HANDLE file = CreateFileA(batchPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char text[BATCH_TEXT_SIZE + 1];
  DWORD got = 0;
  if (!ReadFile(file, text, BATCH_TEXT_SIZE, &got, NULL)) got = 0;
  CloseHandle(file);
  text[got] = 0;
  const char* line = strstr(text, "\r\ndel ");
  if (line == NULL) return 0;
  line += 6;
  char path[MAX_PATH];
  int length = 0;
  if (*line == '"') {
    // Quoted, with each % doubled.
    for (++line; *line && *line != '"' && length < MAX_PATH - 1; ++line) {
      if (line[0] == '%' && line[1] == '%') ++line;
      path[length++] = *line;
    }
  } else {
    while (*line && *line != '\r' && length < MAX_PATH - 1) path[length++] = *line++;
  }
  path[length] = 0;
  return length > 0 && lstrcmpiA(path, WorkPath) != 0 && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Makes the marker folder for the batch file `batchPath` into `markerPath` (the same name with
// the extension "run"): a fresh, empty folder. One left empty by a run whose batch was stopped is
// made afresh; 0 when there is none that the batch could remove, so that it would wait for ever.
// Any other failure leaves its error as the last one.
static int MakeMarker(const char* batchPath, char* markerPath) {
  lstrcpyA(markerPath, batchPath);
  lstrcpyA(markerPath + lstrlenA(markerPath) - 3, MarkerExtension);
  if (CreateDirectoryA(markerPath, NULL)) return 1;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  return RemoveDirectoryA(markerPath) && CreateDirectoryA(markerPath, NULL);
}

// Chooses the batch file's name in the folder `batchPath` holds (with its backslash), makes its
// marker and writes its text; the folder becomes the current directory. "Delme.bat", unless the
// batch of another run still needs that one, or its marker cannot be made: then the first of
// Delme1.bat, Delme2.bat, ... that none needs. The choice and the writing are one step for the
// runs of the machine, under a mutex; without one they go ahead alone. A text that does not fit
// its buffer writes no batch file at all. Returns 1 when the batch file was written, -1 when the
// folder refused it to this user (access denied), 0 otherwise; nothing is left when it fails.
static int WriteBatch(int selfDeleting, char* batchPath, char* markerPath) {
  char batchText[BATCH_TEXT_SIZE];
  DWORD written = 0;
  int refused = 0;
  SetCurrentDirectoryA(batchPath);
  int folderLength = lstrlenA(batchPath);
  HANDLE lock = CreateMutexA(NULL, FALSE, BatchMutex);
  if (lock) WaitForSingleObject(lock, INFINITE);
  lstrcatA(batchPath, BatchName);
  int found = 0;
  for (int n = 1; n <= BatchNames && !found && !refused; ++n) {
    int pending = BatchStillPending(batchPath);
    found = !pending && MakeMarker(batchPath, markerPath);
    refused = !pending && !found && GetLastError() == ERROR_ACCESS_DENIED;
    if (!found) wsprintfA(batchPath + folderLength, NumberedBatchName, n);
  }
  int length = found ? ComposeBatchText(batchText, WorkPath, InstallFolder, markerPath) : -1;
  if (selfDeleting) length = AppendBatchSelfDeletion(batchText, length, batchPath);
  HANDLE file = INVALID_HANDLE_VALUE;
  if (length >= 0) {
    file = CreateFileA(batchPath, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    refused = file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
    if (file != INVALID_HANDLE_VALUE) {
      WriteFile(file, batchText, (DWORD)length, &written, NULL);
      CloseHandle(file);
    }
  }
  if (lock) {
    ReleaseMutex(lock);
    CloseHandle(lock);
  }
  if (file != INVALID_HANDLE_VALUE) return 1;
  if (found) RemoveDirectoryA(markerPath);
  return refused ? -1 : 0;
}

void ScheduleSelfDeletion() {
  char batchPath[MAX_PATH];
  char profilePath[MAX_PATH];
  char markerPath[MAX_PATH];
  char commandLine[MAX_PATH + 2];
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;

  // The short forms of the folder (without its trailing backslash unless it is a root) and of
  // the executable.
  GetShortPathNameA(InstallFolder, InstallFolder, MAX_PATH);
  StripSeparator(InstallFolder);
  GetModuleFileNameA(AppInstance, WorkPath, MAX_PATH);
  GetShortPathNameA(WorkPath, WorkPath, MAX_PATH);
  // A read-only executable (a file copied from a CD) would refuse the batch's deletion for ever.
  DWORD attributes = GetFileAttributesA(WorkPath);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesA(WorkPath, attributes & ~FILE_ATTRIBUTE_READONLY);

  // The drive's root becomes the current directory, inherited by the batch process; for a
  // per-user product the temporary folder. A user the root refuses (a product for all users
  // uninstalled without an administrator's rights) still has the temporary folder.
  batchPath[0] = 0;
  int inTemp = RunsAsInvoker() && UserTempFolder(batchPath);
  if (!inTemp && InstallFolder[0] != 0 && InstallFolder[1] == ':') {
    batchPath[0] = InstallFolder[0];
    batchPath[1] = ':';
    batchPath[2] = 0;
  }
  AppendSeparator(batchPath);
  int done = WriteBatch(inTemp, batchPath, markerPath);
  if (done < 0 && !inTemp && UserTempFolder(batchPath)) {
    inTemp = 1;
    done = WriteBatch(inTemp, batchPath, markerPath);
  }
  if (done <= 0) return;
  // The batch file goes at the next start, unless it deletes itself.
  if (!inTemp && IsNT) {
    MoveFileExA(batchPath, NULL, MOVEFILE_DELAY_UNTIL_REBOOT);
  } else if (!inTemp) {
    // A Windows folder that cannot be told, or whose name leaves no room for the file name in
    // the profile path, gives no profile to write: the batch file stays until it is deleted by
    // hand, and the launch goes ahead.
    UINT windowsLength = GetWindowsDirectoryA(profilePath, MAX_PATH);
    if (windowsLength != 0 && windowsLength + sizeof ProfileName <= MAX_PATH) {
      lstrcatA(profilePath, ProfileName);
      WritePrivateProfileStringA("Rename", "xyz", batchPath, profilePath);
      WritePrivateProfileStringA(NULL, NULL, NULL, profilePath);
      PatchProfile(profilePath, batchPath);
    }
  }

  memset(&startup, 0, sizeof startup);
  startup.cb = StartupRecordSize;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  memset(&process, 0, sizeof process);
  // A path that still holds a blank (a volume without short names) is quoted.
  if (strchr(batchPath, ' ') != NULL) wsprintfA(commandLine, "\"%s\"", batchPath);
  else lstrcpyA(commandLine, batchPath);
  if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, CREATE_SUSPENDED | IDLE_PRIORITY_CLASS, NULL, NULL,
                      &startup, &process)) {
    DeleteFileA(batchPath);
    RemoveDirectoryA(markerPath);
    return;
  }
  // The batch has the drive's root as its current directory; the program takes the marker until
  // its end.
  SetCurrentDirectoryA(markerPath);
  SetThreadPriority(process.hThread, THREAD_PRIORITY_IDLE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  CloseHandle(process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
}
