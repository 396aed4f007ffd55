// The process heap. Blocks come from the host allocator through the host-call table, so a test
// can make any allocation fail; compaction hands the allocator's free memory back to the system.
#include <malloc.h>

#include <cstring>

#include "platform/core/hostcalls.h"
#include "windows.h"

namespace {

// The one heap of a process. Its address is the handle; nothing is stored in it.
char g_processHeap;

HANDLE ProcessHeap() { return &g_processHeap; }

// A 32-bit process never gets a block of 2 GB or more; larger requests (a size taken from a
// damaged file, say) fail here instead of reaching the host allocator.
constexpr size_t kLargestBlock = 0x7FFF0000u;

}  // namespace

extern "C" HANDLE WINAPI GetProcessHeap(void) { return ProcessHeap(); }

// Returns null when the request cannot be met. As on Windows, a failed allocation leaves the
// last error alone (the caller sees only the null block), but a foreign heap handle sets it.
extern "C" LPVOID WINAPI HeapAlloc(HANDLE heap, DWORD flags, size_t bytes) {
  if (heap != ProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (bytes > kLargestBlock) return nullptr;
  void* block = platform::HostAlloc(bytes);
  if (block != nullptr && (flags & HEAP_ZERO_MEMORY)) std::memset(block, 0, bytes == 0 ? 1 : bytes);
  return block;
}

extern "C" BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory) {
  if (heap != ProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  platform::HostFree(memory);
  return TRUE;
}

// Gives the allocator's free pages back to the system and reports the free space that stays
// in the heap. A heap with no free space at all answers 0 with NO_ERROR, as Windows does.
extern "C" size_t WINAPI HeapCompact(HANDLE heap, DWORD flags) {
  if (heap != ProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  malloc_trim(0);
  size_t freeBytes = mallinfo2().fordblks;
  if (freeBytes == 0) SetLastError(NO_ERROR);
  return freeBytes;
}
