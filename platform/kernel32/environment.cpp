// SPDX-License-Identifier: MIT
// Environment variables, the command line, Sleep and ExitProcess. The environment is the host
// process's own, so processes started later inherit what was set; names are matched without
// regard to the case of A-Z, as Windows matches them.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/path.h"
#include "platform/core/process.h"
#include "platform/kernel32/process_log.h"
#include "windows.h"

extern char** environ;

namespace {

// The spelling under which `name` is in the environment: the exact one first, else the first
// that matches without regard to case; "" when there is none.
std::string FindName(const char* name) {
  if (std::getenv(name) != nullptr) return name;
  size_t length = std::strlen(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* equals = std::strchr(*entry, '=');
    if (equals == nullptr || static_cast<size_t>(equals - *entry) != length) continue;
    std::string candidate(*entry, length);
    if (platform::EqualNoCase(candidate, name)) return candidate;
  }
  return "";
}

bool ValidName(const char* name) { return name != nullptr && *name != 0 && std::strchr(name, '=') == nullptr; }

}  // namespace

// The value's length when it fits with its NUL; otherwise the size needed, NUL included.
extern "C" DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  if (!ValidName(name)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::string found = FindName(name);
  const char* value = found.empty() ? nullptr : std::getenv(found.c_str());
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  size_t length = std::strlen(value);
  if (buffer == nullptr || size <= length) return static_cast<DWORD>(length + 1);
  std::memcpy(buffer, value, length + 1);
  return static_cast<DWORD>(length);
}

// A null value removes the variable; removing one that does not exist succeeds.
extern "C" BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!ValidName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string existing = FindName(name);
  if (!existing.empty()) unsetenv(existing.c_str());
  if (value == nullptr) return TRUE;
  // An existing variable keeps the spelling it had.
  if (setenv(existing.empty() ? name : existing.c_str(), value, 1) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

// The same buffer on every call, as Windows hands it out; it follows the recorded command line
// only when that changes (the host entry sets it once, before the program runs).
extern "C" LPSTR WINAPI GetCommandLineA(void) {
  static std::string line;
  if (line != platform::CommandLine()) line = platform::CommandLine();
  return line.data();
}

// Sleep(0) gives up the rest of the time slice; INFINITE never returns.
extern "C" void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Ends the process with the code as its exit status, running the process's clean-up (open
// files closed, in-use marks released) on the way out.
extern "C" void WINAPI ExitProcess(UINT code) {
  platform::RecordExitCode(code);
  std::fflush(nullptr);
  std::exit(static_cast<int>(code));
}
