// SPDX-License-Identifier: MIT
// The lock of one kernel object's state across a call: the calls of several threads on one
// handle (a file's position and read-ahead) take their turns, as the platform runs the
// synchronous calls on one open file one after another. Taking it when nobody holds it is one
// atomic exchange; a thread that finds it held sleeps until it is let go.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

class CallLock {
 public:
  void lock() {
    uint32_t free = kFree;
    if (!state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire)) [[unlikely]]
      Wait();
  }
  // Takes the lock only when nobody holds it.
  bool try_lock() {
    uint32_t free = kFree;
    return state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire);
  }
  void unlock() {
    if (release()) [[unlikely]]
      Wake();
  }
  // unlock() in two steps, for a caller that wakes the waiters at its end: lets go, and tells
  // whether a thread waits (Wake() must then be called).
  [[nodiscard]] bool release() { return state_.exchange(kFree, std::memory_order_release) == kHeldWithWaiters; }
  [[gnu::noinline]] void Wake() { state_.notify_all(); }

 private:
  static constexpr uint32_t kFree = 0, kHeld = 1, kHeldWithWaiters = 2;
  // A thread that waits marks the lock, so that the holder wakes it when it lets go.
  [[gnu::noinline]] void Wait() {
    while (state_.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
      state_.wait(kHeldWithWaiters, std::memory_order_relaxed);
  }
  std::atomic<uint32_t> state_{kFree};
};

}  // namespace platform
