// SPDX-License-Identifier: MIT
// Priority classes and thread priorities, of this process and of the children it started: they
// map onto host nice values where the host allows it; what was asked for is recorded in any case
// (process_log.h) and read back from there, so a process sees what its parent set while it was
// suspended.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/kernel32/child.h"
#include "platform/kernel32/handles.h"
#include "platform/kernel32/priority.h"
#include "platform/kernel32/process_log.h"
#include "windows.h"

namespace platform {

bool IsPriorityClass(DWORD c) {
  return c == IDLE_PRIORITY_CLASS || c == BELOW_NORMAL_PRIORITY_CLASS || c == NORMAL_PRIORITY_CLASS ||
         c == ABOVE_NORMAL_PRIORITY_CLASS || c == HIGH_PRIORITY_CLASS || c == REALTIME_PRIORITY_CLASS;
}

// The host nice value of a class and a thread priority within it.
int NiceFor(DWORD priorityClass, int threadPriority) {
  if (threadPriority == THREAD_PRIORITY_IDLE) return 19;
  if (threadPriority == THREAD_PRIORITY_TIME_CRITICAL) return -20;
  int base = 0;
  switch (priorityClass) {
    case IDLE_PRIORITY_CLASS: base = 19; break;
    case BELOW_NORMAL_PRIORITY_CLASS: base = 10; break;
    case ABOVE_NORMAL_PRIORITY_CLASS: base = -5; break;
    case HIGH_PRIORITY_CLASS: base = -10; break;
    case REALTIME_PRIORITY_CLASS: base = -20; break;
    default: base = 0; break;
  }
  return std::clamp(base - 2 * threadPriority, -20, 19);
}

void ApplyNice(pid_t tid, int nice) { (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice); }

namespace {

bool IsThreadPriority(int p) {
  return (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST) || p == THREAD_PRIORITY_IDLE ||
         p == THREAD_PRIORITY_TIME_CRITICAL;
}

pid_t CurrentTid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// --- The priorities of this process -------------------------------------------------------

std::mutex g_selfMutex;
bool g_selfLoaded = false;
DWORD g_selfClass = NORMAL_PRIORITY_CLASS;
int g_selfThread = THREAD_PRIORITY_NORMAL;

// What the log says of this process since it was created (its parent may have changed the
// priorities while it was suspended); the defaults for a process the stand-in did not start.
void LoadSelf() {
  if (g_selfLoaded) return;
  g_selfLoaded = true;
  long long value = 0;
  for (const ProcessEvent& e : ProcessEvents(getpid())) {
    if (e.what == "create") {
      g_selfClass = NORMAL_PRIORITY_CLASS;
      g_selfThread = THREAD_PRIORITY_NORMAL;
    } else if (e.what == "class" && EventNumber(e, &value) && IsPriorityClass(static_cast<DWORD>(value))) {
      g_selfClass = static_cast<DWORD>(value);
    } else if (e.what == "thread" && EventNumber(e, &value) && IsThreadPriority(static_cast<int>(value))) {
      g_selfThread = static_cast<int>(value);
    }
  }
}

}  // namespace
}  // namespace platform

using namespace platform;

extern "C" {

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
  if (!IsThreadPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (thread == CurrentThreadPseudoHandle()) {
    std::lock_guard<std::mutex> lock(g_selfMutex);
    LoadSelf();
    g_selfThread = priority;
    ApplyNice(CurrentTid(), NiceFor(g_selfClass, priority));
    RecordProcessEvent(getpid(), "thread", std::to_string(priority));
    return TRUE;
  }
  auto child = ChildOfThread(thread);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(child->mutex);
  child->threadPriority = priority;
  if (!child->reaped) ApplyNice(child->pid, NiceFor(child->priorityClass, priority));
  RecordProcessEvent(child->pid, "thread", std::to_string(priority));
  return TRUE;
}

int WINAPI GetThreadPriority(HANDLE thread) {
  if (thread == CurrentThreadPseudoHandle()) {
    std::lock_guard<std::mutex> lock(g_selfMutex);
    LoadSelf();
    return g_selfThread;
  }
  auto child = ChildOfThread(thread);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> lock(child->mutex);
  return child->threadPriority;
}

BOOL WINAPI SetPriorityClass(HANDLE process, DWORD priorityClass) {
  if (!IsPriorityClass(priorityClass)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (process == CurrentProcessPseudoHandle()) {
    std::lock_guard<std::mutex> lock(g_selfMutex);
    LoadSelf();
    g_selfClass = priorityClass;
    ApplyNice(getpid(), NiceFor(priorityClass, g_selfThread));
    RecordProcessEvent(getpid(), "class", std::to_string(priorityClass));
    return TRUE;
  }
  auto child = ChildOfProcess(process);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(child->mutex);
  child->priorityClass = priorityClass;
  if (!child->reaped) ApplyNice(child->pid, NiceFor(priorityClass, child->threadPriority));
  RecordProcessEvent(child->pid, "class", std::to_string(priorityClass));
  return TRUE;
}

DWORD WINAPI GetPriorityClass(HANDLE process) {
  if (process == CurrentProcessPseudoHandle()) {
    std::lock_guard<std::mutex> lock(g_selfMutex);
    LoadSelf();
    return g_selfClass;
  }
  auto child = ChildOfProcess(process);
  if (!child) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> lock(child->mutex);
  return child->priorityClass;
}

}  // extern "C"
