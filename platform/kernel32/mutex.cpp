// SPDX-License-Identifier: MIT
// Mutexes: CreateMutexA, ReleaseMutex and the wait on one. A named mutex is one object for
// every process of the machine: its handles open MACHINE/mutex/<name in hex> and ownership is an
// exclusive open-file-description lock on its first byte, so a wait in one process sees the owner
// in another, and an owner that ends, however, leaves the mutex free for the next. An unnamed
// mutex is the same on a file of its own that no other process can name.
//
// Within a process, the owning thread may wait again (ownership counts up) and must release as
// often. What differs from Windows: the stand-in cannot tell a mutex abandoned by an owner that
// ended from a released one (both are WAIT_OBJECT_0), and two handles of one process to the same
// name are two objects (a thread waiting on the second while owning the first waits for itself).
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/machine.h"
#include "platform/core/hostcalls.h"
#include "platform/kernel32/errno_map.h"
#include "platform/kernel32/handles.h"
#include "windows.h"

namespace platform {
namespace {

struct MutexObject : KernelObject {
  MutexObject() : KernelObject(HandleKind::Mutex) {}
  ~MutexObject() override {
    if (count > 0) threads.unlock();  // closed while owned: the other processes see it free
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  std::timed_mutex threads;  // held by the owning thread: the other threads of this process wait
  std::mutex lock;           // guards owner and count between threads of this process
  std::thread::id owner;     // the owning thread, while count > 0
  unsigned count = 0;
};

bool Lock(int fd, bool wait) {
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 1;
  int rc;
  do rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l);
  while (rc != 0 && errno == EINTR && wait);
  return rc == 0;
}

void Unlock(int fd) {
  struct flock l = {};
  l.l_type = F_UNLCK;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &l);
}

// Takes ownership for this thread; false when the time ran out first.
bool Acquire(MutexObject* m, DWORD milliseconds) {
  {
    std::lock_guard<std::mutex> guard(m->lock);
    if (m->count > 0 && m->owner == std::this_thread::get_id()) {
      ++m->count;
      return true;
    }
  }
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  auto elapsed = [&] {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
  };
  // First the other threads of this process, then the other processes.
  if (milliseconds == INFINITE) m->threads.lock();
  else if (!m->threads.try_lock_for(std::chrono::milliseconds(milliseconds))) return false;
  bool locked;
  if (milliseconds == INFINITE) {
    locked = Lock(m->fd, true);
  } else {
    while (!(locked = Lock(m->fd, false)) && elapsed() < milliseconds) {
      timespec pause{0, 1000000};  // a millisecond between looks
      nanosleep(&pause, nullptr);
    }
  }
  if (!locked) {
    m->threads.unlock();
    return false;
  }
  std::lock_guard<std::mutex> guard(m->lock);
  m->owner = std::this_thread::get_id();
  m->count = 1;
  return true;
}

}  // namespace

// The wait on a mutex handle, for WaitForSingleObject: WAIT_OBJECT_0, WAIT_TIMEOUT, or
// WAIT_FAILED when `handle` is no mutex.
DWORD WaitForMutex(HANDLE handle, DWORD milliseconds) {
  auto m = FindHandleAs<MutexObject>(handle, HandleKind::Mutex);
  if (!m) return WAIT_FAILED;
  return Acquire(m.get(), milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

}  // namespace platform

using platform::MutexObject;

extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  const platform::MachineConfig* machine = platform::CurrentMachine();
  if (machine == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  if (name != nullptr && std::strlen(name) > MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::string folder = machine->root + "/mutex";
  if (platform::HostMkdirAt(AT_FDCWD, folder.c_str(), 0755) != 0 && errno != EEXIST) {
    SetLastError(platform::Win32ErrorFromErrno(errno));
    return nullptr;
  }
  auto m = std::make_shared<MutexObject>();
  bool existed = false;
  if (name != nullptr) {
    // The name in hex: any byte of any code page, never a path of its own.
    static const char kHex[] = "0123456789abcdef";
    std::string file = folder + "/";
    for (const char* p = name; *p; ++p) {
      file += kHex[static_cast<unsigned char>(*p) >> 4];
      file += kHex[static_cast<unsigned char>(*p) & 15];
    }
    if (*name == 0) file += "-";
    m->fd = platform::HostOpenAt(AT_FDCWD, file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    if (m->fd < 0 && errno == EEXIST) {
      existed = true;
      m->fd = platform::HostOpenAt(AT_FDCWD, file.c_str(), O_RDWR | O_NOFOLLOW);
    }
  } else {
    m->fd = platform::HostOpenAt(AT_FDCWD, folder.c_str(), O_RDWR | O_TMPFILE, 0600);
  }
  if (m->fd < 0) {
    SetLastError(platform::Win32ErrorFromErrno(errno));
    return nullptr;
  }
  if (initialOwner) platform::Acquire(m.get(), INFINITE);
  // Every handle holds a shared lock on the second byte: a name another handle holds is one that
  // exists, as Windows tells its second creator.
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = 1;
  l.l_len = 1;
  existed = existed && fcntl(m->fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  l.l_type = F_RDLCK;
  fcntl(m->fd, F_OFD_SETLK, &l);
  HANDLE h = platform::AddHandle(m);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  auto m = platform::FindHandleAs<MutexObject>(mutex, platform::HandleKind::Mutex);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(m->lock);
  if (m->count == 0 || m->owner != std::this_thread::get_id()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--m->count == 0) {
    m->owner = std::thread::id();
    platform::Unlock(m->fd);
    m->threads.unlock();
  }
  return TRUE;
}
