// SPDX-License-Identifier: MIT
// The program's allocations: every block comes from the process heap through these, and a
// failed request is tried once more after the heap has been compacted.
#pragma once

#include <cstddef>

// Takes a block of `size` bytes (contents undefined) into *slot; null after two failures.
// Returns 1 for a block, 0 for none. The slot is written in every case.
int AllocBlock(size_t size, void** slot);
// The same with a zero-filled block.
int AllocZeroed(size_t size, void** slot);
// Frees the block in *slot and sets the slot to null; an empty slot is left alone.
void FreeAndClear(void** slot);

// Typed forms, so callers keep their own pointer types.
template <class T>
int AllocBlock(size_t size, T** slot) {
  void* block = nullptr;
  int ok = AllocBlock(size, &block);
  *slot = static_cast<T*>(block);
  return ok;
}
template <class T>
int AllocZeroed(size_t size, T** slot) {
  void* block = nullptr;
  int ok = AllocZeroed(size, &block);
  *slot = static_cast<T*>(block);
  return ok;
}
template <class T>
void FreeAndClear(T** slot) {
  void* block = const_cast<void*>(static_cast<const void*>(*slot));
  FreeAndClear(&block);
  *slot = static_cast<T*>(block);
}
