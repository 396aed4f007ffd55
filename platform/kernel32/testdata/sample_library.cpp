// SPDX-License-Identifier: MIT
// A self-registering server in miniature: it exports DllUnregisterServer and a counter of its
// calls, and sets the caller's last error through the stand-in to show that a loaded library
// reaches the Win32 functions of the program that loaded it.
#include "windows.h"

namespace {
int g_unregisterCalls = 0;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer(void) {
  ++g_unregisterCalls;
  SetLastError(0x5A17u);
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) int SampleUnregisterCalls(void) { return g_unregisterCalls; }
