// SPDX-License-Identifier: MIT
// The run's own log file, written through the system's file calls with no runtime beneath them.
#include "shell/run_log.h"

#include "res/resource.h"  // IDC_YESALL, IDC_NOALL

// Every report passes through LogLine, which does nothing while no log is open, whereas the stayed
// count and the refused names are kept regardless, since the exit code and the completion box need
// them. Failed deletions go from LogKey to LogNotRemoved and on to LogStayed, by way of LogRefused
// when access was denied.
int StayedCount = 0;
char RefusedNames[REFUSED_NAMES_SIZE] = "";
char LogFileName[MAX_PATH] = "";

static HANDLE LogFile = INVALID_HANDLE_VALUE;

void OpenRunLog() {
  if (LogFileName[0] == '\0') return;
  LogFile =
      CreateFileA(LogFileName, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Also works when no log was opened; resetting the handle turns later LogLine calls into no-ops.
void CloseRunLog() {
  if (LogFile != INVALID_HANDLE_VALUE) CloseHandle(LogFile);
  LogFile = INVALID_HANDLE_VALUE;
}

static void Write(const char* text) {
  DWORD written = 0;
  if (!WriteFile(LogFile, text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr)) return;
}

void LogLine(const char* what, const char* subject, const char* why) {
  if (LogFile == INVALID_HANDLE_VALUE) return;
  Write(what);
  Write(" ");
  Write(subject);
  if (why != nullptr) {
    Write(" (");
    Write(why);
    Write(")");
  }
  Write("\r\n");
}

void LogStayed(const char* subject, const char* why) {
  ++StayedCount;
  LogLine("kept", subject, why);
}

void LogRefused(const char* subject, const char* why) {
  // Once set, further names are still logged and counted but no longer listed.
  static int cut = 0;
  LogStayed(subject, why);
  if (cut) return;
  // The 5 covers two line breaks and the three dots; the >= leaves the terminating NUL its byte.
  // With 700 bytes used, a 62-byte name still fits and a 63-byte one is cut.
  int used = lstrlenA(RefusedNames);
  // Room for the name, its line break, and a line "..." after it.
  cut = used + lstrlenA(subject) + 5 >= REFUSED_NAMES_SIZE;
  if (used > 0) lstrcatA(RefusedNames, "\n");
  lstrcatA(RefusedNames, cut ? "..." : subject);
}

void LogNotRemoved(const char* subject, DWORD error) {
  if (error == ERROR_ACCESS_DENIED) {
    LogRefused(subject, "refused: access denied, error 5");
    return;
  }
  // The text takes 25 characters and a 32-bit number at most 10, so 36 bytes with the NUL.
  char why[40];
  wsprintfA(why, "in use or refused, error %lu", static_cast<unsigned long>(error));
  LogStayed(subject, why);
}

void LogKey(ULONG_PTR root, const char* subKey, LONG status) {
  static const char* const RootNames[] = {"HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\", "HKEY_LOCAL_MACHINE\\",
                                          "HKEY_USERS\\"};
  char name[MAX_PATH + 24];
  // The predefined keys are consecutive, so HKEY_LOCAL_MACHINE gives 2; a lower root wraps to a
  // huge unsigned value and gets no prefix.
  ULONG_PTR index = root - reinterpret_cast<ULONG_PTR>(HKEY_CLASSES_ROOT);
  lstrcpyA(name, index < 4 ? RootNames[index] : "");
  char* out = name + lstrlenA(name);
  for (int i = 0; subKey[i] != '\0' && i < MAX_PATH; ++i) *out++ = subKey[i];
  *out = '\0';
  if (status == ERROR_SUCCESS) LogLine("removed key", name, nullptr);
  else if (status == ERROR_FILE_NOT_FOUND) LogLine("gone key", name, "not there");
  else LogNotRemoved(name, static_cast<DWORD>(status));
}

const char* AnswerName(int answer) {
  switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDYES: return "Yes";
    case IDNO: return "No";
    case IDC_YESALL: return "Yes to all";
    case IDC_NOALL: return "No to all";
    default: return "no answer";
  }
}
