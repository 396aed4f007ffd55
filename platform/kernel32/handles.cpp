// The handle table and CloseHandle, shared by every kind of kernel object.
#include "platform/kernel32/handles.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<KernelObject>> g_table;
uintptr_t g_next = 0x100;

}  // namespace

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

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
  if (it == g_table.end()) return false;
  object = std::move(it->second);
  g_table.erase(it);
  return true;
}

}  // namespace platform

extern "C" BOOL WINAPI CloseHandle(HANDLE object) {
  if (object == platform::CurrentProcessPseudoHandle() || object == platform::CurrentThreadPseudoHandle())
    return TRUE;
  if (platform::RemoveHandle(object)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
