// SPDX-License-Identifier: MIT
// The handle table and CloseHandle, shared by every kind of kernel object.
#include "platform/kernel32/handles.h"

#include <atomic>
#include <map>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<KernelObject>> g_table;
uintptr_t g_next = 0x100;

// Holds the object of handles_internal::t_last, so that a close on another thread cannot destroy
// it under a call in progress here; it goes with this thread's next look-up, close or exit. The
// fast path reads only plain thread-local words.
thread_local std::shared_ptr<KernelObject> t_held;

}  // namespace

namespace handles_internal {

constinit thread_local LastUsed t_last = {0, 0, nullptr};
// A thread's last-used handle is good while the count is what it was.
std::atomic<uint64_t> g_closes{0};

}  // namespace handles_internal

using handles_internal::g_closes;
using handles_internal::t_last;

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  uintptr_t value = g_next;
  g_next += 4;  // handle values are multiples of four, as Windows gives them
  g_table[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle, HandleKind kind) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
  if (it == g_table.end() || it->second->kind != kind) return nullptr;
  return it->second;
}

// UseHandle when the thread's last-used handle does not answer.
KernelObject* handles_internal::LookUp(HANDLE handle, HandleKind kind) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  std::shared_ptr<KernelObject> old = std::move(t_held);  // released outside the lock
  std::lock_guard<std::mutex> lock(g_mutex);
  t_last = {value, g_closes.load(std::memory_order_acquire), nullptr};
  auto it = g_table.find(value);
  if (it == g_table.end()) return nullptr;
  t_held = it->second;
  KernelObject* object = t_last.object = t_held.get();
  return object->kind == kind ? object : nullptr;
}

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;  // destroyed outside the lock
  std::shared_ptr<KernelObject> last;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
  if (it == g_table.end()) return false;
  object = std::move(it->second);
  g_table.erase(it);
  g_closes.fetch_add(1, std::memory_order_acq_rel);
  if (t_last.object == object.get()) {
    last = std::move(t_held);
    t_last.object = nullptr;
  }
  return true;
}

}  // namespace platform

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  if (object == platform::CurrentProcessPseudoHandle() || object == platform::CurrentThreadPseudoHandle()) return TRUE;
  if (platform::RemoveHandle(object)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
