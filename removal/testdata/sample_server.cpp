// SPDX-License-Identifier: MIT
// A self-registering server in miniature: unregistering it removes its own registry key.
#include "windows.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer(void) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Classes\\SampleServer");
  return S_OK;
}
