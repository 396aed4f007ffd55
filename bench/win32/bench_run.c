// SPDX-License-Identifier: MIT
/* BENCHRUN.EXE PROGRAM [ARGS]: times one Windows program as a whole process, from just before
   CreateProcessA to its first box and to its exit, inside Wine (or Windows), so that what Wine
   itself takes to start the timer is in neither time. The first visible dialog window of the
   program's process is its first box: it is answered Cancel as soon as it is seen. Prints one
   line, "BOX_MS EXIT_MS EXIT_CODE", BOX_MS -1 when the program showed no box; exit code 0, or
   2 when the program cannot be started. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef struct {
  DWORD process;
  HWND box;
} Finder;

static BOOL CALLBACK FindBox(HWND window, LPARAM param) {
  Finder* f = (Finder*)param;
  DWORD process = 0;
  char name[16] = "";
  GetWindowThreadProcessId(window, &process);
  if (process != f->process || !IsWindowVisible(window)) return TRUE;
  GetClassNameA(window, name, sizeof name);
  if (strcmp(name, "#32770") != 0) return TRUE;
  f->box = window;
  return FALSE;
}

/* The command line after this program's own name, as CreateProcessA takes it. */
static char* CommandTail(char* line) {
  int quoted = 0;
  while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
    if (*line == '"') quoted = !quoted;
    ++line;
  }
  while (*line == ' ' || *line == '\t') ++line;
  return line;
}

int main(void) {
  char* command = CommandTail(GetCommandLineA());
  if (*command == '\0') {
    fprintf(stderr, "usage: BENCHRUN.EXE PROGRAM [ARGS]\n");
    return 2;
  }
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  STARTUPINFOA startup;
  PROCESS_INFORMATION process;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  QueryPerformanceCounter(&start);
  if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
    fprintf(stderr, "BENCHRUN.EXE: cannot start %s (error %lu)\n", command, GetLastError());
    return 2;
  }
  double box = -1;
  Finder finder = {process.dwProcessId, NULL};
  while (WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
    EnumWindows(FindBox, (LPARAM)&finder);
    if (finder.box == NULL) continue;
    QueryPerformanceCounter(&now);
    box = (double)(now.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart;
    PostMessageA(finder.box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(finder.box, IDCANCEL));
    break;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  QueryPerformanceCounter(&now);
  double exit = (double)(now.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart;
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  printf("%.3f %.3f %lu\n", box, exit, code);
  return 0;
}
