// SPDX-License-Identifier: MIT
// Counters shared by every process of a machine, in MACHINE/counters mapped into memory. Each
// counts the changes of one kind of machine-wide state; a process bumps it after such a change,
// so another that read the same value before it looked at that state and again later knows the
// state is as it saw it then, and can answer from what it saw without a system call.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/machine.h"

namespace platform {

enum SharedCounter {
  kHintsTaken = 0,           // in-use hints taken (kernel32/inuse_locks.cpp)
  kFontTable = 1,            // writes of the loaded-font table (gdi32/font_resources.cpp)
  kRegistryWritesBegun = 2,  // registry write transactions started (advapi32/regstore.h)
  kRegistryWritesDone = 3,   // and ended, committed or not
};

// The counter's value in the current machine; kNoCounter when there is no machine or its
// counters cannot be mapped, a reading no answer may be trusted on.
constexpr uint64_t kNoCounter = ~uint64_t{0};
uint64_t ReadCounter(SharedCounter which);

// A reading of a counter together with the machine it was read in, for a caller that keeps an
// answer from one call to the next: the answer still holds while a later stamp is the same.
struct CounterStamp {
  uint64_t value = kNoCounter;
  uint64_t machine = 0;  // MachineGeneration() of the reading
};

namespace counters_internal {

// The current machine's page as last mapped, for the generation of the machine it was mapped in
// (counters.cpp); records are never given back.
struct Mapped {
  uint64_t generation;
  uint64_t* words;         // null when the machine's counters cannot be mapped
  const Mapped* previous;  // keeps every record reachable
};
extern std::atomic<const Mapped*> g_mapped;

CounterStamp StampAfterMapping(SharedCounter which);

}  // namespace counters_internal

// A few loads while the process stays on one machine.
inline CounterStamp StampCounter(SharedCounter which) {
  uint64_t generation = MachineGeneration();
  const counters_internal::Mapped* r = counters_internal::g_mapped.load(std::memory_order_acquire);
  if (r == nullptr || r->generation != generation || r->words == nullptr) [[unlikely]]
    return counters_internal::StampAfterMapping(which);
  uint64_t v = std::atomic_ref<uint64_t>(r->words[which]).load(std::memory_order_acquire);
  return {v == kNoCounter ? kNoCounter - 1 : v, generation};
}

// Whether nothing was counted between `then` and `now`, in the same machine; never for a
// reading of kNoCounter.
inline bool Unchanged(const CounterStamp& then, const CounterStamp& now) {
  return now.value != kNoCounter && then.value == now.value && then.machine == now.machine;
}

// Counts one change (after it is made).
void BumpCounter(SharedCounter which);

}  // namespace platform
