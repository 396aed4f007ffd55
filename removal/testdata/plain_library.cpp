// SPDX-License-Identifier: MIT
// A library that is no self-registering server: it exports nothing by the name
// DllUnregisterServer, so the file pass loads it, finds no such entry and frees it again.
#include "windows.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow(void) { return S_OK; }
