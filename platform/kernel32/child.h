// SPDX-License-Identifier: MIT
// A child process the stand-in started, as its process and thread handles hold it: CreateProcessA
// (process.cpp) makes it, the waits and exit codes (process.cpp) and the priorities (priority.cpp)
// act on it.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "platform/kernel32/handles.h"
#include "windows.h"

namespace platform {

// The exit code of an ended child: the host keeps only its low byte `low`, the child's own
// "exit" line in the log (written since its "create" line) keeps all 32 bits.
DWORD FullExitCode(pid_t pid, DWORD low);

struct Child {
  std::mutex mutex;
  pid_t pid = 0;
  bool reaped = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD priorityClass = NORMAL_PRIORITY_CLASS;
  int threadPriority = THREAD_PRIORITY_NORMAL;
  // Write end of the pipe a suspended child waits on; -1 once resumed. A child that nobody can
  // resume any more stays suspended while a handle of it is open: the pipe closes only with the
  // last handle (or with this process), and the child then ends without having run.
  int resumeFd = -1;

  ~Child() {
    if (resumeFd >= 0) close(resumeFd);
  }

  // Collects the exit status when the child has ended (waiting for it when `block`).
  bool Ended(bool block) {
    std::lock_guard<std::mutex> lock(mutex);
    if (reaped) return true;
    int status = 0;
    pid_t r;
    do r = waitpid(pid, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r != pid) return false;
    reaped = true;
    if (WIFEXITED(status)) exitCode = FullExitCode(pid, static_cast<DWORD>(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status)) exitCode = 0xC000013Au;  // ended from outside, as by a console break
    return true;
  }
};

struct ProcessObject : KernelObject {
  explicit ProcessObject(std::shared_ptr<Child> c) : KernelObject(HandleKind::Process), child(std::move(c)) {}
  std::shared_ptr<Child> child;
};

struct ThreadObject : KernelObject {
  explicit ThreadObject(std::shared_ptr<Child> c) : KernelObject(HandleKind::Thread), child(std::move(c)) {}
  std::shared_ptr<Child> child;
};

// The child behind a process or thread handle; null for any other handle.
std::shared_ptr<Child> ChildOfProcess(HANDLE h);
std::shared_ptr<Child> ChildOfThread(HANDLE h);

}  // namespace platform
