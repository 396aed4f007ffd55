// SPDX-License-Identifier: MIT
// The program's allocations, with one retry after compacting the heap.
#include "common/memory.h"

#include "windows.h"

namespace {

// AllocBlock and AllocZeroed both allocate through this and differ only in the flags they pass.
int Take(size_t size, DWORD flags, void** slot) {
  HANDLE heap = GetProcessHeap();
  void* block = HeapAlloc(heap, flags, size);
  if (block == nullptr) {
    HeapCompact(heap, 0);
    // Repeats the same flags, so a block from the retry is zero-filled too when AllocZeroed asked.
    block = HeapAlloc(heap, flags, size);
  }
  *slot = block;
  return block != nullptr;
}

}  // namespace

int AllocBlock(size_t size, void** slot) { return Take(size, 0, slot); }

int AllocZeroed(size_t size, void** slot) { return Take(size, HEAP_ZERO_MEMORY, slot); }

void FreeAndClear(void** slot) {
  if (*slot == nullptr) return;
  // Must name the heap that Take allocates from, so the slot may hold only a block from there.
  HeapFree(GetProcessHeap(), 0, *slot);
  *slot = nullptr;
}
