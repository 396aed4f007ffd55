// SPDX-License-Identifier: MIT
// The process heap. Every allocation counts as one host call through the host-call table, so a
// test can make any allocation fail; compaction hands the allocator's free memory back to the
// system.
//
// Small blocks, the records a loader makes by the hundred thousand, come from lists of freed
// blocks by size class, and else from chunks cut in turn: a few instructions each, against the
// host allocator's full search. Every block has a header in front that says its class (0 for a
// block of the host allocator), so HeapFree finds its list. Under the address sanitizer the
// headers, the free blocks and the unused end of a chunk are poisoned, so that a write past a
// block or into a freed one still shows.
#include <malloc.h>
#include <pthread.h>
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/core/hostcalls.h"
#include "platform/kernel32/call_lock.h"
#include "windows.h"

namespace {

// The one heap of a process. Its address is the handle; nothing is stored in it.
char g_processHeap;

HANDLE ProcessHeap() { return &g_processHeap; }

// A 32-bit process never gets a block of 2 GB or more; larger requests (a size taken from a
// damaged file, say) fail here instead of reaching the host allocator.
constexpr size_t kLargestBlock = 0x7FFF0000u;

constexpr size_t kHeader = 16;   // keeps every block 16-byte aligned
constexpr size_t kStep = 16;     // class c holds blocks of c * kStep bytes
constexpr size_t kClasses = 16;  // up to 256 bytes
constexpr size_t kChunk = 64 * 1024;

struct Header {
  uint32_t sizeClass;  // 0: a block of the host allocator
};

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  platform::CallLock lock;
  FreeBlock* lists[kClasses + 1] = {};
  size_t freeBytes = 0;          // in the lists
  unsigned char* cut = nullptr;  // the unused rest of the current chunk
  size_t left = 0;
  void* chunks = nullptr;  // every chunk, each linked through its first word, kept for good
};
Pool g_pool;

// A child forked while another thread held the lock would wait for it for ever: the fork waits
// for the lock, and both sides let go of it after.
[[maybe_unused]] const int g_forkSafe =
    pthread_atfork([] { g_pool.lock.lock(); }, [] { g_pool.lock.unlock(); }, [] { g_pool.lock.unlock(); });

// The sanitizer's allocator fills a plain block with a pattern, so that a reader of bytes nobody
// wrote sees garbage rather than zeros; small blocks are filled alike in that build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFillPlainBlocks = true;
#else
constexpr bool kFillPlainBlocks = false;
#endif

Header* HeaderOf(void* block) { return reinterpret_cast<Header*>(static_cast<unsigned char*>(block) - kHeader); }

// A block of class `c` with its header, from the lists or the current chunk (the lock held); null
// when no chunk can be had.
void* TakeSmall(uint32_t c) {
  size_t bytes = c * kStep;
  if (FreeBlock* b = g_pool.lists[c]) {
    ASAN_UNPOISON_MEMORY_REGION(b, bytes);
    g_pool.lists[c] = b->next;
    g_pool.freeBytes -= bytes;
    return b;
  }
  if (g_pool.left < kHeader + bytes) {
    auto* chunk = static_cast<unsigned char*>(std::malloc(kChunk));
    if (chunk == nullptr) return nullptr;
    *reinterpret_cast<void**>(chunk) = g_pool.chunks;
    g_pool.chunks = chunk;
    g_pool.cut = chunk + kHeader;  // the link takes the first slot
    g_pool.left = kChunk - kHeader;
    ASAN_POISON_MEMORY_REGION(g_pool.cut, g_pool.left);
  }
  unsigned char* header = g_pool.cut;
  g_pool.cut += kHeader + bytes;
  g_pool.left -= kHeader + bytes;
  ASAN_UNPOISON_MEMORY_REGION(header, kHeader);
  reinterpret_cast<Header*>(header)->sizeClass = c;
  ASAN_POISON_MEMORY_REGION(header, kHeader);
  ASAN_UNPOISON_MEMORY_REGION(header + kHeader, bytes);
  return header + kHeader;
}

uint32_t ClassOf(void* block) {
  Header* h = HeaderOf(block);
  ASAN_UNPOISON_MEMORY_REGION(h, kHeader);
  uint32_t c = h->sizeClass;
  ASAN_POISON_MEMORY_REGION(h, kHeader);
  return c;
}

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
  if (platform::HostCallFails(platform::HC_ALLOC)) return nullptr;
  void* block;
  size_t usable = bytes == 0 ? 1 : bytes;
  if (usable <= kClasses * kStep) {
    uint32_t c = static_cast<uint32_t>((usable + kStep - 1) / kStep);
    std::lock_guard<platform::CallLock> guard(g_pool.lock);
    block = TakeSmall(c);
  } else {
    auto* header = static_cast<unsigned char*>(std::malloc(kHeader + usable));
    if (header == nullptr) return nullptr;
    reinterpret_cast<Header*>(header)->sizeClass = 0;
    ASAN_POISON_MEMORY_REGION(header, kHeader);
    block = header + kHeader;
  }
  if (block != nullptr && (flags & HEAP_ZERO_MEMORY)) std::memset(block, 0, usable);
  else if (block != nullptr && kFillPlainBlocks && usable <= kClasses * kStep) std::memset(block, 0xbe, usable);
  return block;
}

extern "C" BOOL WINAPI HeapFree(HANDLE heap, DWORD flags, LPVOID memory) {
  if (heap != ProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (memory == nullptr) return TRUE;
  uint32_t c = ClassOf(memory);
  if (c == 0) {
    Header* h = HeaderOf(memory);
    ASAN_UNPOISON_MEMORY_REGION(h, kHeader);
    std::free(h);
    return TRUE;
  }
  std::lock_guard<platform::CallLock> guard(g_pool.lock);
  auto* b = static_cast<FreeBlock*>(memory);
  b->next = g_pool.lists[c];
  g_pool.lists[c] = b;
  g_pool.freeBytes += c * kStep;
  ASAN_POISON_MEMORY_REGION(b, c * kStep);
  return TRUE;
}

// Gives the allocator's free pages back to the system and reports the free space that stays
// in the heap (the host allocator's and the small blocks' lists). A heap with no free space at
// all answers 0 with NO_ERROR, as Windows does.
extern "C" size_t WINAPI HeapCompact(HANDLE heap, DWORD flags) {
  if (heap != ProcessHeap()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  malloc_trim(0);
  size_t freeBytes = mallinfo2().fordblks;
  {
    std::lock_guard<platform::CallLock> guard(g_pool.lock);
    freeBytes += g_pool.freeBytes;
  }
  if (freeBytes == 0) SetLastError(NO_ERROR);
  return freeBytes;
}
