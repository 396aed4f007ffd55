// SPDX-License-Identifier: MIT
// The installed-file removal pass.
#include "removal/remove_files.h"

#include <cstdint>

#include "common/memory.h"
#include "common/paths.h"
#include "data/uninstall_data.h"
#include "removal/entry_path.h"
#include "removal/write_protected.h"
#include "shell/globals.h"
#include "shell/messages.h"
#include "shell/run_log.h"

int32_t AnswerToAll = -1;

int IsAccessFailure(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_FAIL_I24:
    case ERROR_DRIVE_LOCKED:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_NOT_LOCKED:
    case ERROR_LOCK_FAILED: return 1;
    default: return error >= ERROR_WRITE_PROTECT && error <= ERROR_SHARING_BUFFER_EXCEEDED;
  }
}

namespace {

// Asks whether to delete a shared file that no other program uses any more: 1 for Yes, or
// when no buffer is available for the question; 0 otherwise. An unattended run keeps the file
// without asking: a shared file goes only when a person says so.
int AskShared() {
  if (UnattendedMode) {
    LogStayed(WorkPath, "shared, no other program counted; kept since nobody was asked");
    return 0;
  }
  char* buffer = nullptr;
  if (!AllocZeroed(MESSAGE_BUFFER_SIZE, &buffer)) return 1;
  FormatMessageText(buffer, MSG_ASK_SHARED, WorkPath);
  int proceed = ShowMessage(buffer, MB_YESNO | MB_ICONQUESTION) == IDYES;
  FreeAndClear(&buffer);
  if (!proceed) LogStayed(WorkPath, "shared, no other program counted; the answer was No");
  return proceed;
}

// Counts one use of a shared file off its SharedDLLs value. Returns 1 when the file is to be
// removed: its count reached 0 and was stored, or no count exists at all, and the user agreed.
// A count that exists but cannot be read (the key or the value busy, refused or damaged), or
// whose lowered value could not be stored, keeps the file without a question: nothing proves
// that no other product still uses it. The count is lowered by one write at most, so a kept file
// never leaves it lowered twice.
int ReleaseSharedFile() {
  HKEY key = nullptr;
  LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, SHARED_DLLS_KEY, 0, KEY_ALL_ACCESS, &key);
  if (opened != ERROR_SUCCESS) {
    if (opened == ERROR_FILE_NOT_FOUND) return AskShared();
    if (opened == ERROR_ACCESS_DENIED)
      LogRefused(WorkPath, "shared: its count is refused to this user (access denied)");
    else LogStayed(WorkPath, "shared: its count could not be read or stored");
    return 0;
  }
  // The count is read and written back under the machine-wide mutex: another uninstall of a
  // product sharing the file may be doing the same. Without the mutex it is done as before.
  HANDLE lock = CreateMutexA(nullptr, FALSE, SHARED_DLLS_MUTEX);
  if (lock) WaitForSingleObject(lock, INFINITE);
  // Data of up to 4 bytes lands in the low bytes of a count that starts as 1.
  uint32_t count = 1;
  DWORD size = sizeof count;
  DWORD type = REG_DWORD;
  LONG queried = RegQueryValueExA(key, WorkPath, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size);
  LONG stored = ERROR_SUCCESS;
  if (queried == ERROR_SUCCESS) {
    if (count != 0) --count;
    stored = RegSetValueExA(key, WorkPath, 0, type, reinterpret_cast<const BYTE*>(&count), size);
  }
  if (lock) {
    ReleaseMutex(lock);
    CloseHandle(lock);
  }
  int known = queried == ERROR_SUCCESS && stored == ERROR_SUCCESS && count == 0;
  int absent = queried == ERROR_FILE_NOT_FOUND;
  if (!known && !absent) {
    // Still used by another program, or its count is not known to have reached 0: it stays.
    if (queried == ERROR_SUCCESS && stored == ERROR_SUCCESS)
      LogLine("kept", WorkPath, "shared: another program uses it");
    else if (queried == ERROR_ACCESS_DENIED || stored == ERROR_ACCESS_DENIED)
      LogRefused(WorkPath, "shared: its count is refused to this user (access denied)");
    else LogStayed(WorkPath, "shared: its count could not be read or stored");
    RegCloseKey(key);
    return 0;
  }
  int proceed = AskShared();
  if (proceed) RegDeleteValueA(key, WorkPath);
  RegCloseKey(key);
  return proceed;
}

// Logs a folder entry's removal, or that it stays (a folder that still holds anything stays by
// design and is not counted).
void LogFolder(BOOL removed) {
  if (removed) {
    LogLine("removed folder", WorkPath, nullptr);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND) {
    LogLine("kept folder", WorkPath, "not empty or refused");
  }
}

// Logs a deletion that failed for another reason than access: a file already gone, or one that
// stays.
void LogGone(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) LogLine("gone", WorkPath, "not there");
  else LogNotRemoved(WorkPath, error);
}

// The last try of a write-protected file once its attribute is cleared.
void LogDeleted() {
  if (DeleteFileA(WorkPath)) LogLine("removed", WorkPath, "write-protected");
  else LogNotRemoved(WorkPath, GetLastError());
}

void ClearReadOnly() {
  DWORD attributes = GetFileAttributesA(WorkPath);
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(WorkPath, attributes & ~FILE_ATTRIBUTE_READONLY);
}

void UnregisterServer() {
  HMODULE library = LoadLibraryA(WorkPath);
  if (reinterpret_cast<uintptr_t>(library) < 32) return;
  FARPROC entry = GetProcAddress(library, "DllUnregisterServer");
  if (entry != nullptr) reinterpret_cast<HRESULT(WINAPI*)(void)>(reinterpret_cast<void*>(entry))();
  FreeLibrary(library);
}

void RemoveOneFile(const FileEntry* entry) {
  if (!ResolveEntryFolder(entry->Folder)) return;
  if (entry->Name[0] == '\0') {
    // The entry stands for its folder, which goes if it is empty; flags do nothing here.
    LogFolder(RemoveDirectoryA(WorkPath));
    return;
  }
  if (!AppendEntryName(entry->Name)) return;
  if ((entry->Flags & FE_SHARED) && !ReleaseSharedFile()) return;
  for (;;) {
    if (entry->Flags & FE_FONT) {
      RemoveFontResourceA(WorkPath);
      SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    }
    if (entry->Flags & FE_SELFREG) UnregisterServer();
    if (DeleteFileA(WorkPath)) {
      LogLine("removed", WorkPath, nullptr);
      return;
    }
    DWORD error = GetLastError();
    if (!IsAccessFailure(error)) {
      LogGone(error);
      return;
    }
    if (AnswerToAll == 0) {
      LogStayed(WorkPath, "write-protected, No to all");
      return;
    }
    if (AnswerToAll == 1) {
      ClearReadOnly();
      LogDeleted();
      return;
    }
    int answer = AskWriteProtected(WorkPath);
    LogLine("asked", WorkPath, AnswerName(answer));
    if (answer == IDYES) {
      // Try again from the font step; a file still refused asks again.
      ClearReadOnly();
      continue;
    }
    if (answer == IDC_YESALL) {
      AnswerToAll = 1;
      ClearReadOnly();
      LogDeleted();
      return;
    }
    if (answer == IDC_NOALL) AnswerToAll = 0;
    LogStayed(WorkPath, "write-protected, kept by the answer");
    return;
  }
}

}  // namespace

void RemoveInstalledFiles() {
  if (UninstallData.Files == nullptr) return;
  for (uint32_t i = 0; i < UninstallData.FileCount; ++i) {
    if (UninstallData.Files[i] != nullptr) RemoveOneFile(UninstallData.Files[i]);
  }
}
