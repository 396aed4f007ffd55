// SPDX-License-Identifier: MIT
// The kernel object handles of a process: one table for every kind of handle (files, processes,
// threads), so that CloseHandle and each function that takes a handle find the object behind it
// and its kind. An object lives as long as a handle to it is open; closing the last one destroys
// it, and its destructor releases what it holds on the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "windows.h"

namespace platform {

enum class HandleKind { File, Process, Thread, Mutex, Other };

struct KernelObject {
  explicit KernelObject(HandleKind k) : kind(k) {}
  virtual ~KernelObject() = default;
  const HandleKind kind;
};

// The pseudo-handles of GetCurrentProcess and GetCurrentThread; they name no table entry and
// closing them does nothing.
inline HANDLE CurrentProcessPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }
inline HANDLE CurrentThreadPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2)); }

// Enters an object and returns its new handle (never null, never a pseudo-handle).
HANDLE AddHandle(std::shared_ptr<KernelObject> object);

// The object behind an open handle when it is of the given kind; null otherwise.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle, HandleKind kind);

template <class T>
std::shared_ptr<T> FindHandleAs(HANDLE handle, HandleKind kind) {
  return std::static_pointer_cast<T>(FindHandle(handle, kind));
}

namespace handles_internal {

// The handle this thread used last: its value and object, and the close count when it was
// looked up (handles.cpp).
struct LastUsed {
  uintptr_t value;
  uint64_t closes;
  KernelObject* object;
};
extern constinit thread_local LastUsed t_last;
extern std::atomic<uint64_t> g_closes;  // counts the closes of every thread

KernelObject* LookUp(HANDLE handle, HandleKind kind);

}  // namespace handles_internal

// The object behind an open handle of the given kind, or null, for the length of one call on
// this thread: the thread keeps the handle it used last, so a run of calls on one handle (the
// many small reads of a parser) costs no lock and no table look-up, a few plain loads here.
// Any close on any thread makes every thread look again. The pointer stays good until this
// thread's next UseHandle or CloseHandle, even when another thread closes the handle meanwhile.
inline KernelObject* UseHandle(HANDLE handle, HandleKind kind);

// The object of UseHandle when the handle is the one this thread used last and still open, of
// any kind; null when it is not (UseHandle then looks it up).
inline KernelObject* LastUsedHandle(HANDLE handle) {
  const handles_internal::LastUsed& last = handles_internal::t_last;
  KernelObject* object = last.object;
  if (object == nullptr || last.value != reinterpret_cast<uintptr_t>(handle) ||
      last.closes != handles_internal::g_closes.load(std::memory_order_acquire)) [[unlikely]]
    return nullptr;
  return object;
}

inline KernelObject* UseHandle(HANDLE handle, HandleKind kind) {
  KernelObject* object = LastUsedHandle(handle);
  if (object == nullptr) [[unlikely]]
    return handles_internal::LookUp(handle, kind);
  return object->kind == kind ? object : nullptr;
}

template <class T>
T* UseHandleAs(HANDLE handle, HandleKind kind) {
  return static_cast<T*>(UseHandle(handle, kind));
}

// Removes an open handle (what CloseHandle does); false when it names none.
bool RemoveHandle(HANDLE handle);

}  // namespace platform
