// SPDX-License-Identifier: MIT
// The fidelity probe's ole32 cases: initialisation and the task allocator.
#include "probe.h"

namespace probe {

void OleCases() {
  HRESULT first = OleInitialize(NULL);
  HRESULT second = OleInitialize(NULL);
  Add("first=0x%lx second=0x%lx", (unsigned long)first, (unsigned long)second);
  OleUninitialize();
  OleUninitialize();
  void* p = CoTaskMemAlloc(100);
  Add(" alloc=%s", p ? "block" : "NULL");
  CoTaskMemFree(p);
  CoTaskMemFree(NULL);
}

}  // namespace probe
