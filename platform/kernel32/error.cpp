// SPDX-License-Identifier: MIT
// The thread's last-error code. Every failure of the stand-in reports through SetLastError.
#include "windows.h"

namespace {
thread_local DWORD g_lastError = 0;
}

extern "C" DWORD WINAPI GetLastError(void) { return g_lastError; }
extern "C" void WINAPI SetLastError(DWORD code) { g_lastError = code; }
