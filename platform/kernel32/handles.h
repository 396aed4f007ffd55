// The kernel object handles of a process: one table for every kind of handle (files, processes,
// threads), so that CloseHandle and each function that takes a handle find the object behind it
// and its kind. An object lives as long as a handle to it is open; closing the last one destroys
// it, and its destructor releases what it holds on the host.
#pragma once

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

// The object behind an open handle of the given kind, or null, for the length of one call on
// this thread: the thread keeps the handle it used last, so a run of calls on one handle (the
// many small reads of a parser) costs no lock and no table look-up. Any close on any thread
// makes every thread look again. The pointer stays good until this thread's next UseHandle or
// CloseHandle.
KernelObject* UseHandle(HANDLE handle, HandleKind kind);

template <class T>
T* UseHandleAs(HANDLE handle, HandleKind kind) {
  return static_cast<T*>(UseHandle(handle, kind));
}

// Removes an open handle (what CloseHandle does); false when it names none.
bool RemoveHandle(HANDLE handle);

}  // namespace platform
