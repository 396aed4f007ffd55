// SPDX-License-Identifier: MIT
// OLE initialisation per thread and the task allocator: OleInitialize, OleUninitialize,
// CoTaskMemAlloc, CoTaskMemFree. Nothing here talks to other processes; the count only keeps
// the calls balanced as Windows does.
#include "platform/ole32/ole.h"

#include "platform/core/hostcalls.h"
#include "windows.h"

namespace {
thread_local int g_initCount = 0;
}

namespace platform {
int OleInitCount() { return g_initCount; }
}  // namespace platform

extern "C" HRESULT WINAPI OleInitialize(LPVOID reserved) {
  if (reserved != nullptr) return E_INVALIDARG;
  // The first call on a thread initialises; every later one succeeds with S_FALSE and still has
  // to be balanced by an OleUninitialize.
  return g_initCount++ == 0 ? S_OK : S_FALSE;
}

extern "C" void WINAPI OleUninitialize(void) {
  if (g_initCount > 0) --g_initCount;
}

extern "C" LPVOID WINAPI CoTaskMemAlloc(size_t size) {
  // A zero-byte request still gives a valid block (HostAlloc takes at least one byte).
  return platform::HostAlloc(size);
}

extern "C" void WINAPI CoTaskMemFree(LPVOID block) {
  if (block != nullptr) platform::HostFree(block);
}
