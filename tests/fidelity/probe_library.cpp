// SPDX-License-Identifier: MIT
// The probe's library: a self-registering server in its smallest form. DllUnregisterServer
// answers a fixed code, so the probe can tell that the export it found is the one it called.
#include "windows.h"

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI DllUnregisterServer(void) { return 0x00051234; }
